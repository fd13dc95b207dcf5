#include "private_folder.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace partyforge::storage {

bool MakePrivateFolder(const QString& directory, const QString& what, QString* why) {
    constexpr mode_t kPrivateFolder = 0700;
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (info.exists() || info.isSymLink())
        return fail(QStringLiteral("the %1 %2 is not a folder").arg(what, directory));
    const QString parent = info.absolutePath();
    if (parent != directory && !MakePrivateFolder(parent, what, why))
        return false;
    if (::mkdir(QFile::encodeName(directory).constData(), kPrivateFolder) != 0 && errno != EEXIST)
        return fail(QStringLiteral("cannot make the %1 %2: %3")
                        .arg(what, directory, qt_error_string(errno)));
    return true;
}

} // namespace partyforge::storage
