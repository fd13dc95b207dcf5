#include "state_access.h"

#include "file_attributes.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <sys/xattr.h>
#include <unistd.h>

namespace partyforge::storage {

using failure::Fail;
using failure::Failure;

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";

// The new file is created by whoever saves; an editor run as root must not take the user's
// state away from the user (the emulator could no longer write it). Without the right to
// give the file away, the group alone is kept where allowed.
void keepOwner(const struct stat& state, int target) {
    struct stat fresh {};
    if (::fstat(target, &fresh) != 0)
        return;
    if (state.st_uid == fresh.st_uid && state.st_gid == fresh.st_gid)
        return;
    if (::fchown(target, state.st_uid, state.st_gid) != 0 &&
        ::fchown(target, static_cast<uid_t>(-1), state.st_gid) != 0)
        return; // neither: the new file stays this user's
}

// The new file is there, so the folder was writable: no kind of its own.
bool cannotSet(Failure* error, const QString& what) {
    return Fail(error, {.reason = QStringLiteral("cannot give the new state file %1: %2")
                                      .arg(what, qt_error_string(errno))});
}

// A folder with a default access list passes it on to every file made in it, the new one too.
bool dropInheritedAccessList(const QByteArray& state, int target, Failure* error) {
    if (::getxattr(state.constData(), kAccessList, nullptr, 0) >= 0 ||
        (errno != ENODATA && errno != ENOTSUP))
        return true; // the state's own list, or none to be known, is copied over it
    if (::fremovexattr(target, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP)
        return true;
    return cannotSet(error, QStringLiteral("no access list of the folder's"));
}

} // namespace

bool KeepStateAccess(const QString& statePath, const struct stat& state, int target,
                     Failure* error) {
    keepOwner(state, target);
    if (!dropInheritedAccessList(QFile::encodeName(statePath), target, error) ||
        !CopyExtendedAttributes(statePath, target, error))
        return false;
    // Last: the bits are set as they are, and the access list's mask follows them.
    if (::fchmod(target, state.st_mode & 07777) != 0)
        return cannotSet(error, QStringLiteral("the permissions of the state file"));
    return true;
}

} // namespace partyforge::storage
