#pragma once

#include <QIODevice>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace partyforge::fuzz {

inline void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// The input as a file that traps on any seek past its end or read beyond it.
class StrictFile : public QIODevice {
public:
    StrictFile(const std::uint8_t* data, std::size_t size)
        : data_(data), size_(static_cast<qint64>(size)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return size_; }
    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override {
        check(pos >= 0 && pos <= size_);
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* into, qint64 maxSize) override {
        check(maxSize >= 0 && pos() + maxSize <= size_);
        std::memcpy(into, data_ + pos(), static_cast<std::size_t>(maxSize));
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::uint8_t* data_;
    qint64 size_;
};

} // namespace partyforge::fuzz
