#include "state_identity.h"

#include <QFile>
#include <sys/stat.h>

namespace partyforge::storage {

namespace {

StateIdentity identityFrom(const struct stat& info) {
    return StateIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                         info.st_mtim.tv_nsec};
}

} // namespace

std::optional<StateIdentity> IdentityOf(const QString& statePath) {
    struct stat info {};
    if (::stat(QFile::encodeName(statePath).constData(), &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

std::optional<StateIdentity> IdentityOfOpenFile(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return identityFrom(info);
}

} // namespace partyforge::storage
