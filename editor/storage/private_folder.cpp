#include "private_folder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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

QString UserDataFolder(const QString& sub) {
    // Without an application name Qt answers the data folder that all programs share.
    const QString data =
        QCoreApplication::applicationName().isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Partyforge")
            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty() || data == QStringLiteral("/Partyforge"))
        return {};
    return data + QLatin1Char('/') + sub;
}

QString StateFileStem(const QString& statePath, int hashDigits) {
    // A file name holds at most 255 bytes; this leaves room for the hash, a time and a suffix.
    constexpr qsizetype kStateNameBytes = 200;
    QString name = QFileInfo(statePath).fileName();
    while (QFile::encodeName(name).size() > kStateNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    const QString pathHash = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(statePath), QCryptographicHash::Sha256)
            .toHex()
            .left(hashDigits));
    return name + QLatin1Char('.') + pathHash;
}

} // namespace partyforge::storage
