// Any bytes as a backup or a file to compare: the editor's inflate loop never crashes, leaks or
// hangs, calls damaged data damaged and never failed, gives the same answer however the device
// hands out its bytes (the same bytes when whole), and what it calls whole packs and unpacks
// back to the same bytes.
#include "gzip/gzip_stream.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

using partyforge::gzip::Gunzipped;

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// A device that hands out its bytes a few at a time, as a pipe or a slow disk may; the first
// byte of the input sets how many.
class DribblingDevice : public QIODevice {
public:
    DribblingDevice(const QByteArray& data, qint64 step) : data_(data), step_(step) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* to, qint64 most) override {
        const qint64 n = std::min({most, step_, data_.size() - pos()});
        std::copy_n(data_.constData() + pos(), n, to);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 step_;
};

struct Unpacked {
    Gunzipped result;
    QByteArray plain;
};

Unpacked unpack(QIODevice& in) {
    Unpacked out{Gunzipped::Failed, {}};
    QString why;
    out.result = partyforge::gzip::Gunzip(
        in,
        [&](const char* data, qsizetype size, QString*) {
            out.plain.append(data, size);
            return true;
        },
        &why);
    check(out.result == Gunzipped::Whole || !why.isEmpty());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const qint64 step = 1 + data[0] % 64;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    QBuffer whole(&bytes);
    check(whole.open(QIODevice::ReadOnly));
    const Unpacked first = unpack(whole);
    // Its sink takes everything and memory never fails to read: nothing but the data is at fault.
    check(first.result != Gunzipped::Failed);

    DribblingDevice dribbled(bytes, step);
    check(dribbled.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const Unpacked second = unpack(dribbled);
    check(second.result == first.result);
    if (first.result == Gunzipped::Whole) {
        check(second.plain == first.plain);
    } else {
        // Damage found inside a block drops what that block gave; how much came before it
        // depends on where the reads were cut, but never what it was.
        const QByteArray& shorter =
            first.plain.size() < second.plain.size() ? first.plain : second.plain;
        const QByteArray& longer = &shorter == &first.plain ? second.plain : first.plain;
        check(longer.startsWith(shorter));
    }

    // The header's reader looks at the same bytes and must survive them too.
    whole.seek(0);
    (void)partyforge::gzip::HeaderOf(whole);

    if (first.result == Gunzipped::Whole) {
        check(partyforge::gzip::IsGzip(bytes));
        QByteArray plain = first.plain;
        QBuffer in(&plain);
        QByteArray packed;
        QBuffer out(&packed);
        check(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        QString why;
        check(partyforge::gzip::Gzip(in, out, 1, nullptr, &why));
        out.close();
        check(out.open(QIODevice::ReadOnly));
        const Unpacked again = unpack(out);
        check(again.result == Gunzipped::Whole && again.plain == first.plain);
    }
    return 0;
}
