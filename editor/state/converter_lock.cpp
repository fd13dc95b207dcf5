#include "converter_lock.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::state {

namespace {

constexpr int kReleaseAttempts = 100;
constexpr unsigned long kReleasePollMilliseconds = 2;

// Read access is enough for flock, so a lock file another user made stays usable.
int openLockFile(const QByteArray& path) {
    return ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
}

bool sameInode(int fd, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

ConverterLock::Attempt ConverterLock::tryTake() {
    const QByteArray path = QFile::encodeName(path_);
    // A holder that ends removes the file; a lock taken on the removed file keeps nobody out.
    for (;;) {
        const int fd = openLockFile(path);
        if (fd < 0) {
            errno_ = errno;
            return Attempt::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK || why == EINTR)
                return Attempt::Held;
            errno_ = why;
            return Attempt::Failed;
        }
        if (sameInode(fd, path)) {
            fd_ = fd;
            return Attempt::Taken;
        }
        ::close(fd);
    }
}

ConverterLock::~ConverterLock() {
    if (fd_ < 0)
        return;
    // Never LOCK_UN: that would release the lock for a converter still holding the descriptor.
    ::close(fd_);
    // Only a file nobody holds may go; a process left behind keeps it as the lock.
    const QByteArray path = QFile::encodeName(path_);
    const int probe = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (probe < 0)
        return;
    // Processes of a run that was stopped are killed but take a moment to end.
    for (int attempt = 0; attempt < kReleaseAttempts; ++attempt) {
        if (::flock(probe, LOCK_EX | LOCK_NB) == 0) {
            if (sameInode(probe, path))
                ::unlink(path.constData());
            break;
        }
        QThread::msleep(kReleasePollMilliseconds);
    }
    ::close(probe);
}

} // namespace partyforge::state
