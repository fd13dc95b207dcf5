#include "resolved_path.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <cstdlib>
#include <memory>

namespace partyforge::storage {

namespace {

// realpath(3): QDir::cleanPath and QFileInfo::absoluteFilePath take `..` away as text.
QByteArray kernelResolved(const QByteArray& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(path.constData(), nullptr), &std::free);
    return resolved ? QByteArray(resolved.get()) : QByteArray();
}

} // namespace

QString ResolvedPath(const QString& path) {
    if (path.isEmpty())
        return path;
    QByteArray given = QFile::encodeName(path);
    if (!given.startsWith('/'))
        given = QFile::encodeName(QDir::currentPath()) + '/' + given;
    while (given.size() > 1 && given.endsWith('/'))
        given.chop(1);
    const qsizetype slash = given.lastIndexOf('/');
    const QByteArray name = given.mid(slash + 1);
    if (name == "." || name == "..") {
        const QByteArray whole = kernelResolved(given);
        return QFile::decodeName(whole.isEmpty() ? given : whole);
    }
    const QByteArray folder = kernelResolved(slash == 0 ? QByteArray("/") : given.left(slash));
    if (folder.isEmpty())
        return QFile::decodeName(given);
    return QFile::decodeName(folder == "/" ? '/' + name : folder + '/' + name);
}

QString StateKey(const QString& statePath) {
    const QFileInfo info(statePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace partyforge::storage
