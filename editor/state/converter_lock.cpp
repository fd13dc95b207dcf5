#include "converter_lock.h"

#include <QFile>
#include <QFileInfo>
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

// Read access is enough for flock, so a lock file another user made stays usable. Without
// O_NONBLOCK a pipe of that name would hold the open until someone writes to it.
int openLockFile(int folder, const QByteArray& name, int flags) {
    return ::openat(folder, name.constData(),
                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | flags, 0666);
}

bool isRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool sameInode(int fd, int folder, const QByteArray& name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 &&
           ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

} // namespace

ConverterLock::ConverterLock(int folder, QString path)
    : folder_(folder), path_(std::move(path)),
      name_(QFile::encodeName(folder == AT_FDCWD ? path_ : QFileInfo(path_).fileName())) {}

ConverterLock::Attempt ConverterLock::tryTake() {
    // A holder that ends removes the file; a lock taken on the removed file keeps nobody out.
    for (;;) {
        const int fd = openLockFile(folder_, name_, O_CREAT);
        if (fd < 0) {
            errno_ = errno;
            return errno_ == ELOOP ? Attempt::NotRegular : Attempt::Failed;
        }
        if (!isRegular(fd)) {
            ::close(fd);
            return Attempt::NotRegular;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK || why == EINTR)
                return Attempt::Held;
            errno_ = why;
            return Attempt::Failed;
        }
        if (sameInode(fd, folder_, name_)) {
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
    const int probe = openLockFile(folder_, name_, 0);
    if (probe < 0)
        return;
    if (!isRegular(probe)) {
        ::close(probe);
        return;
    }
    // Processes of a run that was stopped are killed but take a moment to end.
    for (int attempt = 0; attempt < kReleaseAttempts; ++attempt) {
        if (::flock(probe, LOCK_EX | LOCK_NB) == 0) {
            if (sameInode(probe, folder_, name_))
                ::unlinkat(folder_, name_.constData(), 0);
            break;
        }
        QThread::msleep(kReleasePollMilliseconds);
    }
    ::close(probe);
}

} // namespace partyforge::state
