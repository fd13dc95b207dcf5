#pragma once

#include <QByteArray>
#include <QString>
#include <utility>

namespace partyforge::state {

// Keeps the sequences of several editors in one converter folder apart: an advisory lock on a
// file whose descriptor the converter inherits, so that it lasts as long as any process of the
// sequence runs, even one whose editor was killed. It needs no sync, since the kernel holds it.
class ConverterLock {
public:
    enum class Attempt {
        Taken,
        Held,       // another sequence, or a process one left behind, holds it
        Failed,     // the lock file cannot be opened; errorNumber() says why
        NotRegular, // a pipe, device, folder or link has the lock file's name
    };

    // The lock file path, reached through folder by its name (AT_FDCWD: by path).
    ConverterLock(int folder, QString path);
    // Removes the lock file unless a process left behind still holds it.
    ~ConverterLock();
    ConverterLock(const ConverterLock&) = delete;
    ConverterLock& operator=(const ConverterLock&) = delete;

    // One attempt, without waiting.
    Attempt tryTake();
    int errorNumber() const { return errno_; }
    // The descriptor that holds the lock, closed on exec; -1 before it is taken. The converter's
    // start keeps it open in the converter alone.
    int descriptor() const { return fd_; }

private:
    int folder_;
    QString path_;
    QByteArray name_;
    int fd_ = -1;
    int errno_ = 0;
};

} // namespace partyforge::state
