#include "state_replacement.h"

#include "failure.h"
#include "file_attributes.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::storage {

namespace {

constexpr qint64 kCopyBlock = 4 * 1024 * 1024;

// Has the disk start on what was just copied, so that the sync in commit() finds most of it
// written already rather than writing all of it then. A hint only: commit() still syncs.
void startWriteback(int fd, qint64 offset, qint64 length) {
    (void)::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

enum class KernelCopy {
    Complete,
    LeftToCaller, // no kernel copy between these files, or the source ended early
    WriteFailed,  // the target is full or at its size limit; *reason says which
};

// Copies the bytes from copied up to length of from into to, at the same offsets, inside the
// kernel: no pass through this process and no buffer. copied tells how far it got. Any
// failure that need not lie with the target is left to the caller's own copy, which reports
// read and write failures apart.
KernelCopy copyInKernel(int from, int to, qint64 length, qint64& copied, int* reason) {
    while (copied < length) {
        loff_t in = copied;
        loff_t out = copied;
        const ssize_t got = ::copy_file_range(
            from, &in, to, &out, static_cast<size_t>(std::min(kCopyBlock, length - copied)), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
            *reason = errno;
            return KernelCopy::WriteFailed;
        }
        if (got <= 0)
            return KernelCopy::LeftToCaller;
        startWriteback(to, copied, got);
        copied += got;
    }
    return KernelCopy::Complete;
}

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

bool CheckStateFile(const QString& statePath, bool forWriting, Failure* error) {
    const QFileInfo info(statePath);
    if (!info.exists())
        return Fail(error, {.kind = FailureKind::StateNotFound,
                            .reason = QStringLiteral("state file not found: %1").arg(statePath),
                            .path = statePath});
    if (!info.isFile())
        return Fail(error, {.kind = FailureKind::StateNotAFile,
                            .reason = QStringLiteral("state path is not a file: %1").arg(statePath),
                            .path = statePath});
    if (forWriting && IsReadOnlyState(statePath))
        return Fail(error, {.kind = FailureKind::StateReadOnly,
                            .reason = QStringLiteral("state file is read-only"),
                            .path = statePath});
    return true;
}

bool ReplaceStateFile(const QString& statePath, QIODevice& content, qint64 length,
                      const StillCurrent& stillCurrent, Failure* error) {
    const auto readFailed = [&] {
        return Fail(error,
                    QStringLiteral("cannot read the work file: %1").arg(content.errorString()));
    };
    if (!content.seek(0))
        return readFailed();

    // QSaveFile refuses to fall back to writing the state file in place, so a failure at any
    // step leaves the old content whole; its destructor removes the temporary file.
    QSaveFile target(statePath);
    if (!target.open(QIODevice::WriteOnly))
        return Fail(
            error,
            {.kind = FailureKind::FolderNotWritable,
             .reason =
                 QStringLiteral("cannot write beside the state file: %1").arg(target.errorString()),
             .path = statePath,
             .cause = target.errorString()});
    keepOwner(statePath, target);
    // Access the old file granted or denied must hold for the new one too.
    if (!CopyExtendedAttributes(statePath, target.handle(), error))
        return false;

    const auto writeFailed = [&](const QString& reason) {
        return Fail(error,
                    {.kind = FailureKind::FolderNotWritable,
                     .reason = QStringLiteral("cannot write beside the state file: %1").arg(reason),
                     .path = statePath,
                     .cause = reason});
    };
    // A work file on the state file's file system is copied by the kernel; this copy carries
    // on wherever that one stops.
    qint64 copied = 0;
    const auto* file = qobject_cast<const QFileDevice*>(&content);
    if (file && file->handle() >= 0 && length > 0) {
        int reason = 0;
        switch (copyInKernel(file->handle(), target.handle(), length, copied, &reason)) {
        case KernelCopy::Complete:
            break;
        case KernelCopy::WriteFailed:
            return writeFailed(qt_error_string(reason));
        case KernelCopy::LeftToCaller:
            if (copied > 0 && !content.seek(copied))
                return readFailed();
            if (copied > 0 && !target.seek(copied))
                return writeFailed(target.errorString());
            break;
        }
    }

    QByteArray block;
    if (copied < length)
        block.resize(static_cast<qsizetype>(std::min(kCopyBlock, length - copied)));
    while (copied < length) {
        const qint64 got =
            content.read(block.data(), std::min<qint64>(block.size(), length - copied));
        if (got < 0)
            return readFailed();
        if (got == 0)
            return Fail(error, QStringLiteral("the work file ended after %1 of its %2 bytes")
                                   .arg(copied)
                                   .arg(length));
        // A short write (the disk filled up, a size limit was reached) sets no error; the
        // write of the rest fails with the system's reason.
        for (qint64 done = 0; done < got;) {
            const qint64 put = target.write(block.constData() + done, got - done);
            if (put <= 0)
                return writeFailed(target.errorString());
            done += put;
        }
        startWriteback(target.handle(), copied, got);
        copied += got;
    }
    if (stillCurrent && !stillCurrent(error))
        return false;
    if (!target.commit())
        return Fail(error,
                    QStringLiteral("cannot replace the state file: %1").arg(target.errorString()));
    return true;
}

} // namespace partyforge::storage
