#include "state_replacement.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace partyforge::state {

namespace {

constexpr qint64 kCopyBlock = 4 * 1024 * 1024;

bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

bool IsReadOnlyState(const QString& statePath) {
    const QFileInfo info(statePath); // a symlink counts by its target
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return (info.permissions() & anyWrite) == 0 || !info.isWritable();
}

bool ReplaceStateFile(const QString& statePath, const QString& contentPath, QString* error) {
    QFile source(contentPath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read the work file %1: %2")
                               .arg(contentPath, source.errorString()));

    // QSaveFile refuses to fall back to writing the state file in place, so a failure at any
    // step leaves the old content whole; its destructor removes the temporary file.
    QSaveFile target(statePath);
    if (!target.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write beside the state file: %1")
                               .arg(target.errorString()));

    QByteArray block(static_cast<qsizetype>(kCopyBlock), Qt::Uninitialized);
    while (true) {
        const qint64 got = source.read(block.data(), kCopyBlock);
        if (got < 0)
            return fail(error, QStringLiteral("cannot read the work file %1: %2")
                                   .arg(contentPath, source.errorString()));
        if (got == 0)
            break;
        if (target.write(block.constData(), got) != got)
            return fail(error, QStringLiteral("cannot write beside the state file: %1")
                                   .arg(target.errorString()));
    }
    if (!target.commit())
        return fail(error, QStringLiteral("cannot replace the state file: %1")
                               .arg(target.errorString()));
    return true;
}

} // namespace partyforge::state
