#include "backup_store.h"

#include "failure/failure.h"
#include "forms/file_form.h"
#include "gzip/gzip_stream.h"
#include "storage/private_folder.h"
#include "storage/resolved_path.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::backups {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;
using gzip::Gunzip;
using gzip::Gunzipped;
using gzip::Gzip;
using gzip::GzipHeader;
using gzip::ReadAll;
using gzip::Sink;
using gzip::WriteWhole;
using storage::StateIdentity;

namespace {

// Puts a reason where an inner step's caller asked for one.
bool fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

const QString kFolderName = QStringLiteral("backup folder");
constexpr int kLockWaitMilliseconds = 10000;
constexpr unsigned long kLockPollMilliseconds = 20;
// The fastest level: a backup is made on every save, and most of a state compresses well at
// any level.
constexpr int kBackupLevel = 1;
// A plain state of many MiB takes seconds to compress; Cancel is heard this often meanwhile.
constexpr qint64 kAskMilliseconds = 40;

// Holds the store's lock for as long as it lives: an advisory lock (flock) on index.lock, a
// regular file of this user in the folder, opened without following a link or waiting for a
// pipe; the system lets it go when the editor that held it dies. The file goes with the lock,
// so a lock is held only on the file that has the name.
class StoreLock {
public:
    explicit StoreLock(const storage::PrivateFolder& folder) : folder_(folder) {}
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock() {
        if (locked_)
            ::unlinkat(folder_.descriptor(), name().constData(), 0);
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool take(QString* why) {
        const auto refuse = [&](const QString& wrong) {
            return fail(
                why,
                QStringLiteral("cannot lock the backup folder %1: %2").arg(folder_.path(), wrong));
        };
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = ::openat(folder_.descriptor(), name().constData(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
            if (fd_ < 0)
                return refuse(errno == ELOOP ? QStringLiteral("the lock file is a symbolic link")
                                             : qt_error_string(errno));
            struct stat opened {};
            if (::fstat(fd_, &opened) != 0)
                return refuse(qt_error_string(errno));
            if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
                return refuse(QStringLiteral("the lock file is not a regular file of this user"));
            while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return refuse(qt_error_string(errno));
                if (waited.elapsed() >= kLockWaitMilliseconds)
                    return fail(why, QStringLiteral("another Partyforge window is keeping a "
                                                    "backup; try again"));
                QThread::msleep(kLockPollMilliseconds);
            }
            // The holder before may have removed the file as it let go: then again, on the new.
            struct stat named {};
            if (::fstatat(folder_.descriptor(), name().constData(), &named, AT_SYMLINK_NOFOLLOW) ==
                    0 &&
                named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
                locked_ = true;
                return true;
            }
        }
    }

private:
    static QByteArray name() { return QFile::encodeName(kLockName); }

    const storage::PrivateFolder& folder_;
    int fd_ = -1;
    bool locked_ = false;
};

} // namespace

QString DefaultBackupDirectory() {
    return storage::UserDataFolder(QStringLiteral("backups"));
}

BackupStore::BackupStore(const QString& directory, BackupLimits limits,
                         std::shared_ptr<KnownContent> known, qint64 mostPlainBytes)
    : directory_(directory.isEmpty() ? DefaultBackupDirectory() : directory), limits_(limits),
      known_(std::move(known)), mostPlainBytes_(mostPlainBytes) {}

namespace {

// Asks carryOn at the first block, so that even a short pass hears a Cancel that came before,
// and then at most every kAskMilliseconds; remembers a no.
class CarryOnQuestion {
public:
    explicit CarryOnQuestion(const failure::CarryOn& carryOn) : carryOn_(carryOn) {}

    failure::CarryOn asker() {
        return [this] {
            if (!carryOn_ || (sinceAsked_.isValid() && sinceAsked_.elapsed() < kAskMilliseconds))
                return !cancelled_;
            sinceAsked_.start();
            cancelled_ = !carryOn_();
            return !cancelled_;
        };
    }
    bool cancelled() const { return cancelled_; }
    bool failCancelled(Failure* error) const { return Fail(error, failure::CancelledFailure()); }

private:
    const failure::CarryOn& carryOn_;
    QElapsedTimer sinceAsked_;
    bool cancelled_ = false;
};

} // namespace

bool BackupStore::keep(const QString& statePath, BackupOccasion occasion,
                       const std::optional<StateIdentity>& expected, Failure* error,
                       bool* overLimit, const failure::CarryOn& carryOn) const {
    const auto failed = [&](const QString& why) {
        return Fail(error, {.kind = FailureKind::BackupNotKept,
                            .reason = QStringLiteral("cannot keep a backup of %1: %2")
                                          .arg(QFileInfo(statePath).fileName(), why),
                            .path = statePath,
                            .cause = why});
    };
    if (directory_.isEmpty())
        return failed(QStringLiteral("the user's data folder is not known"));
    const QString key = storage::StateKey(statePath);
    QFile state(statePath);
    if (!state.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read the state file: %1").arg(state.errorString()));
    struct stat kind {};
    if (::fstat(state.handle(), &kind) != 0 || !S_ISREG(kind.st_mode))
        return failed(QStringLiteral("the state path is not a file"));
    const std::optional<StateIdentity> opened = storage::IdentityOfOpenFile(state.handle());
    const QString changed =
        QStringLiteral("the state file was changed by another program meanwhile");
    if (!opened || (expected && *opened != *expected))
        return failed(changed);

    QString why;
    CarryOnQuestion question(carryOn);
    const failure::CarryOn ask = question.asker();
    // Only gzip is kept as its own bytes; any other form, rzip too, is compressed as it is.
    const bool compressed =
        forms::PackingOf(state.read(forms::kProbeBytes)) == forms::Packing::Gzip;
    std::optional<QByteArray> hash = known_ ? known_->hashOf(key, *opened) : std::nullopt;
    if (!hash)
        hash = ContentHashOf(state, compressed, &why, ask);
    if (question.cancelled())
        return question.failCancelled(error);
    if (!hash)
        return failed(why);
    if (known_)
        known_->remember(key, *opened, *hash);
    const auto keptAlready = [&](const QList<Backup>& backups) {
        const auto newest = std::find_if(backups.crbegin(), backups.crend(),
                                         [&](const Backup& b) { return b.statePath == key; });
        return newest != backups.crend() && newest->contentHash == *hash;
    };
    const std::optional<storage::PrivateFolder> folder =
        storage::MakePrivateFolder(directory_, kFolderName, &why);
    if (!folder)
        return failed(why);
    // Most loads and saves find their content kept already. Seeing that needs no lock: the
    // index is only ever replaced whole.
    QString ignored;
    if (const std::optional<QList<Backup>> current = ReadIndex(*folder, false, &ignored);
        current && keptAlready(*current))
        return true;

    // Taken through the folder that was checked, whatever its path names by now.
    StoreLock lock(*folder);
    if (!lock.take(&why))
        return failed(why);
    bool setAside = false;
    std::optional<QList<Backup>> backups = ReadIndex(*folder, true, &why, &setAside);
    if (!backups)
        return failed(why);
    // What a crash or a set-aside index left unrecorded counts in the limits from now on.
    const bool adopted = AdoptUnlisted(*folder, *backups, key, mostPlainBytes_) > 0;
    if (keptAlready(*backups)) {
        // Another editor kept it meanwhile, or it lay there unrecorded.
        if (adopted || setAside)
            writeIndex(*folder, *backups, nullptr);
        return true;
    }

    Backup made;
    made.statePath = key;
    made.taken = QDateTime::currentDateTimeUtc();
    made.occasion = occasion;
    made.compressed = compressed;
    made.size = opened->size;
    made.contentHash = *hash;
    made.file = FreeFileName(*folder, *backups, key, made.taken);
    // A gzip state is kept as the very bytes it had; a plain one is compressed.
    // Named after the state, with its full path as the comment, so that gunzip -N and a look at
    // the file tell it.
    const GzipHeader header{QFile::encodeName(QFileInfo(key).fileName()), QFile::encodeName(key),
                            opened->modifiedSeconds};
    const bool saved = folder->replaceFile(
        made.file,
        [&](QFile& out, QString* reason) {
            const bool written =
                compressed ? ReadAll(
                                 state,
                                 [&](const char* data, qsizetype size, QString* r) {
                                     return (ask() || fail(r, QStringLiteral("cancelled"))) &&
                                            WriteWhole(out, data, size, r);
                                 },
                                 reason)
                           : Gzip(state, out, kBackupLevel, &header, reason, ask);
            made.stored = out.size();
            // What was read is the whole content that opened describes.
            return written &&
                   (storage::IdentityOfOpenFile(state.handle()) == opened || fail(reason, changed));
        },
        &why);
    // The unfinished file is gone: it never took a name of the folder.
    if (question.cancelled())
        return question.failCancelled(error);
    if (!saved)
        return failed(why);

    qint64 before = 0;
    for (const Backup& backup : *backups)
        before += backup.stored;
    backups->append(made);
    bool over = false;
    if (!writeIndex(*folder, *backups, &over, &why)) {
        (void)folder->remove(made.file);
        return failed(why);
    }
    // Told as the backups go beyond the limit, not again at every backup while they stay so.
    if (overLimit)
        *overLimit = over && before <= limits_.totalBytes;
    return true;
}

bool BackupStore::writeIndex(const storage::PrivateFolder& folder, QList<Backup>& backups,
                             bool* overLimit, QString* why) const {
    const QList<Backup> gone = Prune(backups, limits_, overLimit);
    if (!WriteIndex(folder, backups, why))
        return false;
    for (const Backup& backup : gone)
        (void)folder.remove(backup.file);
    return true;
}

std::optional<QList<Backup>> BackupStore::backupsOf(const QString& statePath,
                                                    Failure* error) const {
    if (directory_.isEmpty())
        return QList<Backup>();
    QString why;
    bool missing = false;
    const std::optional<storage::PrivateFolder> folder =
        storage::OpenPrivateFolder(directory_, kFolderName, &why, &missing);
    if (!folder && missing)
        return QList<Backup>();
    const std::optional<QList<Backup>> all =
        folder ? ReadIndex(*folder, false, &why) : std::nullopt;
    if (!all) {
        Fail(error, {.reason = why, .path = directory_, .cause = why});
        return std::nullopt;
    }
    const QString key = storage::StateKey(statePath);
    QList<Backup> backups;
    for (auto it = all->crbegin(); it != all->crend(); ++it)
        if (it->statePath == key)
            backups.append(*it);
    // By time, and by creation where the clock was set back and times do not tell.
    std::stable_sort(backups.begin(), backups.end(),
                     [](const Backup& a, const Backup& b) { return a.taken > b.taken; });
    return backups;
}

bool BackupStore::extract(const Backup& backup, QIODevice& target, Failure* error,
                          const failure::CarryOn& carryOn) const {
    QString why;
    const std::optional<storage::PrivateFolder> folder =
        storage::OpenPrivateFolder(directory_, kFolderName, &why, nullptr);
    if (!folder)
        return Fail(
            error,
            {.reason = QStringLiteral("cannot read the backup %1: %2").arg(backup.file, why)});
    return extractFrom(*folder, backup, target, error, carryOn);
}

std::unique_ptr<QFile> BackupStore::takeOut(const Backup& backup, Failure* error,
                                            const failure::CarryOn& carryOn) const {
    // Refused before anything is written: extract checks it again as it reads.
    if (backup.size > mostPlainBytes_) {
        Fail(error, tooLarge(backup, backup.size));
        return nullptr;
    }
    QString why;
    const std::optional<storage::PrivateFolder> folder =
        storage::OpenPrivateFolder(directory_, kFolderName, &why, nullptr);
    if (!folder) {
        Fail(error,
             {.reason = QStringLiteral("cannot read the backup %1: %2").arg(backup.file, why)});
        return nullptr;
    }
    // Its bytes must fit, so that taking it out never fills the disk.
    if (const std::optional<qint64> room = folder->freeBytes(); room && *room < backup.size) {
        Fail(error, {.kind = FailureKind::NoRoom,
                     .reason = QStringLiteral("no room in the backup folder %1 for the backup %2: "
                                              "it holds %3 bytes, %4 are free")
                                   .arg(directory_, backup.file)
                                   .arg(backup.size)
                                   .arg(*room),
                     .path = directory_,
                     .count = *room,
                     .needed = backup.size});
        return nullptr;
    }
    std::unique_ptr<QFile> content = folder->unnamedFile(&why);
    if (!content) {
        Fail(error,
             {.reason = QStringLiteral("cannot read the backup %1: %2").arg(backup.file, why)});
        return nullptr;
    }
    if (!extractFrom(*folder, backup, *content, error, carryOn))
        return nullptr;
    if (!content->seek(0)) {
        Fail(error, {.reason = QStringLiteral("cannot read the backup %1: %2")
                                   .arg(backup.file, content->errorString())});
        return nullptr;
    }
    return content;
}

Failure BackupStore::tooLarge(const Backup& backup, qint64 count) const {
    return {.kind = FailureKind::StateTooLarge,
            .reason = QStringLiteral("the backup %1 expands to %2 bytes or more, beyond the %3 "
                                     "that any state stays within")
                          .arg(backup.file)
                          .arg(count)
                          .arg(mostPlainBytes_),
            .path = directory_ + QLatin1Char('/') + backup.file,
            .count = count,
            .needed = mostPlainBytes_};
}

bool BackupStore::extractFrom(const storage::PrivateFolder& folder, const Backup& backup,
                              QIODevice& target, Failure* error,
                              const failure::CarryOn& carryOn) const {
    const auto damaged = [&](const QString& why) {
        return Fail(error,
                    {.kind = failure::FailureKind::BackupDamaged,
                     .reason = QStringLiteral("the backup %1 is damaged: %2").arg(backup.file, why),
                     .path = folder.filePath(backup.file)});
    };
    if (backup.file.isEmpty() || backup.file.contains(QLatin1Char('/')))
        return Fail(error, {.reason = QStringLiteral("no such backup: %1").arg(backup.file)});
    if (backup.size > mostPlainBytes_)
        return Fail(error, tooLarge(backup, backup.size));
    QString why;
    const std::unique_ptr<QFile> file = folder.openFile(backup.file, &why);
    if (!file)
        return Fail(
            error,
            {.reason = QStringLiteral("cannot read the backup %1: %2").arg(backup.file, why)});

    CarryOnQuestion question(carryOn);
    const failure::CarryOn ask = question.asker();
    // Never more than was kept: a file put in its place that holds more is stopped there.
    qint64 written = 0;
    bool beyondKept = false;
    const Sink put = [&](const char* data, qsizetype size, QString* reason) {
        written += size;
        if (written > backup.size) {
            beyondKept = true;
            return fail(
                reason,
                QStringLiteral("it holds more than the %1 bytes that were kept").arg(backup.size));
        }
        return (ask() || fail(reason, QStringLiteral("cancelled"))) &&
               WriteWhole(target, data, size, reason);
    };
    if (backup.compressed) {
        // The backup is the gzip state itself; its hash is taken as keep() took it, and no
        // further than a load reads.
        qint64 beyond = 0;
        const std::optional<QByteArray> hash =
            ContentHashOf(*file, true, &why, ask, mostPlainBytes_, &beyond);
        if (question.cancelled())
            return question.failCancelled(error);
        if (beyond > 0)
            return Fail(error, tooLarge(backup, beyond));
        if (!hash)
            return Fail(error, {.reason = why});
        if (*hash != backup.contentHash)
            return damaged(QStringLiteral("its content differs from what was kept"));
        if (!ReadAll(*file, put, &why))
            return question.cancelled() ? question.failCancelled(error)
                   : beyondKept         ? damaged(why)
                                        : Fail(error, {.reason = why});
    } else {
        ContentHash hash;
        const Sink putAndHash = [&](const char* data, qsizetype size, QString* reason) {
            hash.addData(QByteArrayView(data, size));
            return put(data, size, reason);
        };
        const Gunzipped read = Gunzip(*file, putAndHash, &why);
        if (question.cancelled())
            return question.failCancelled(error);
        if (beyondKept)
            return damaged(why);
        switch (read) {
        case Gunzipped::Whole:
            break;
        case Gunzipped::Damaged:
            return damaged(why);
        case Gunzipped::Failed:
            return Fail(error, {.reason = why});
        }
        if (hash.hexResult() != backup.contentHash)
            return damaged(QStringLiteral("its content differs from what was kept"));
    }
    if (written != backup.size)
        return damaged(QStringLiteral("it holds %1 bytes, not %2").arg(written).arg(backup.size));
    return true;
}

} // namespace partyforge::backups
