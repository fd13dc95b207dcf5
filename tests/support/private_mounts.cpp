/*
 * Moves the test process into a private mount namespace once, then mounts tmpfs and bind mounts
 * through a Mounts object, which records each successful target and detaches them in reverse order
 * when destroyed.
 */
#include "private_mounts.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace partyforge::test {

namespace {

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

bool PrivateMounts(std::string* why) {
    // The static initializer runs the lambda once per process, so later calls return the first
    // outcome, success or reason, without unsharing again.
    static const std::string failure = []() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return Errno("unshare(CLONE_NEWNS)");
        // Making / recursively private keeps the mounts made here from propagating back to the
        // original namespace through shared mounts.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("mount --make-rprivate /");
        return {};
    }();
    *why = failure;
    return failure.empty();
}

Mounts::~Mounts() {
    // Reverse order takes a mount stacked on another away first; MNT_DETACH detaches lazily even
    // while files are open, and failures are ignored.
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it)
        ::umount2(it->c_str(), MNT_DETACH);
}

bool Mounts::Tmpfs(const QString& target, qint64 bytes, std::string* why, unsigned long flags) {
    // For 1048576 bytes the options are "size=1048576,mode=0755", and that mode lets other users
    // enter the tmpfs root.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return Mount("tmpfs", target, "tmpfs", flags, options.c_str(), why);
}

bool Mounts::Bind(const QString& dir, std::string* why) {
    return Mount(QFile::encodeName(dir).toStdString(), dir, nullptr, MS_BIND, nullptr, why);
}

bool Mounts::SetReadOnly(const QString& boundDir, bool readOnly, std::string* why) {
    // A remount with MS_BIND changes the flags of that bind mount alone, not of the file system
    // below it; nothing new is mounted, so nothing is recorded for unmounting.
    const unsigned long flags = MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
    if (::mount(nullptr, QFile::encodeName(boundDir).constData(), nullptr, flags, nullptr) == 0)
        return true;
    *why = Errno("remount");
    return false;
}

bool Mounts::Mount(const std::string& source, const QString& target, const char* type,
                   unsigned long flags, const char* options, std::string* why) {
    const std::string path = QFile::encodeName(target).toStdString();
    if (::mount(source.c_str(), path.c_str(), type, flags, options) != 0) {
        *why = Errno("mount");
        return false;
    }
    // Only successful mounts are recorded, so the destructor unmounts nothing it did not mount.
    targets_.push_back(path);
    return true;
}

} // namespace partyforge::test
