#include "state_replacement.h"

#include "failure.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::state {

namespace {

constexpr qint64 kCopyBlock = 4 * 1024 * 1024;

// The new file is created by whoever saves; an editor run as root must not take the user's
// state away from the user (the emulator could no longer write it). Without the right to
// give the file away, the group alone is kept where allowed.
void keepOwner(const QString& statePath, QSaveFile& target) {
    struct stat state {};
    struct stat fresh {};
    if (::stat(QFile::encodeName(statePath).constData(), &state) != 0 ||
        ::fstat(target.handle(), &fresh) != 0)
        return;
    if (state.st_uid == fresh.st_uid && state.st_gid == fresh.st_gid)
        return;
    if (::fchown(target.handle(), state.st_uid, state.st_gid) != 0)
        (void)::fchown(target.handle(), static_cast<uid_t>(-1), state.st_gid);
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
        return Fail(error, QStringLiteral("cannot read the work file %1: %2")
                               .arg(contentPath, source.errorString()));

    // QSaveFile refuses to fall back to writing the state file in place, so a failure at any
    // step leaves the old content whole; its destructor removes the temporary file.
    QSaveFile target(statePath);
    if (!target.open(QIODevice::WriteOnly))
        return Fail(error, QStringLiteral("cannot write beside the state file: %1")
                               .arg(target.errorString()));
    keepOwner(statePath, target);

    QByteArray block(static_cast<qsizetype>(kCopyBlock), Qt::Uninitialized);
    while (true) {
        const qint64 got = source.read(block.data(), kCopyBlock);
        if (got < 0)
            return Fail(error, QStringLiteral("cannot read the work file %1: %2")
                                   .arg(contentPath, source.errorString()));
        if (got == 0)
            break;
        // A short write (the disk filled up, a size limit was reached) sets no error; the
        // write of the rest fails with the system's reason.
        for (qint64 done = 0; done < got;) {
            const qint64 put = target.write(block.constData() + done, got - done);
            if (put <= 0)
                return Fail(error, QStringLiteral("cannot write beside the state file: %1")
                                       .arg(target.errorString()));
            done += put;
        }
    }
    if (!target.commit())
        return Fail(error, QStringLiteral("cannot replace the state file: %1")
                               .arg(target.errorString()));
    return true;
}

} // namespace partyforge::state
