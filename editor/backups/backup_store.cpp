#include "backup_store.h"

#include "failure/failure.h"
#include "forms/file_form.h"
#include "gzip/gzip_stream.h"
#include "storage/private_folder.h"
#include "storage/resolved_path.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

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

constexpr int kLockWaitMilliseconds = 10000;
// The fastest level: a backup is made on every save, and most of a state compresses well at
// any level.
constexpr int kBackupLevel = 1;
// A plain state of many MiB takes seconds to compress; Cancel is heard this often meanwhile.
constexpr qint64 kAskMilliseconds = 40;

bool lockStore(QLockFile& lock, const QString& directory, QString* why) {
    lock.setStaleLockTime(0); // a lock whose editor died is taken over at once
    if (lock.tryLock(kLockWaitMilliseconds))
        return true;
    if (lock.error() == QLockFile::LockFailedError)
        return fail(why,
                    QStringLiteral("another Partyforge window is keeping a backup; try again"));
    return fail(why, QStringLiteral("cannot lock the backup folder %1: %2")
                         .arg(directory, lock.error() == QLockFile::PermissionError
                                             ? QStringLiteral("permission denied")
                                             : QStringLiteral("the lock file cannot be written")));
}

} // namespace

QString DefaultBackupDirectory() {
    return storage::UserDataFolder(QStringLiteral("backups"));
}

BackupStore::BackupStore(const QString& directory, BackupLimits limits,
                         std::shared_ptr<KnownContent> known)
    : directory_(directory.isEmpty() ? DefaultBackupDirectory() : directory), limits_(limits),
      known_(std::move(known)) {}

namespace {

// Asks carryOn at the first block, so that even a short pass hears a Cancel that came before,
// and then at most every kAskMilliseconds; remembers a no.
class CarryOnQuestion {
public:
    explicit CarryOnQuestion(const failure::CarryOn& carryOn) : carryOn_(carryOn) {}

    gzip::CarryOn asker() {
        return [this](QString* reason) {
            if (!carryOn_ || (sinceAsked_.isValid() && sinceAsked_.elapsed() < kAskMilliseconds))
                return !cancelled_;
            sinceAsked_.start();
            cancelled_ = !carryOn_();
            return !cancelled_ || fail(reason, QStringLiteral("cancelled"));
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
    const gzip::CarryOn ask = question.asker();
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
    // Most loads and saves find their content kept already. Seeing that needs no lock: the
    // index is only ever replaced whole.
    QString ignored;
    if (const std::optional<QList<Backup>> current = ReadIndex(directory_, false, &ignored);
        current && keptAlready(*current))
        return true;

    if (!storage::MakePrivateFolder(directory_, QStringLiteral("backup folder"), &why))
        return failed(why);
    QLockFile lock(directory_ + QLatin1Char('/') + kLockName);
    if (!lockStore(lock, directory_, &why))
        return failed(why);
    bool setAside = false;
    std::optional<QList<Backup>> backups = ReadIndex(directory_, true, &why, &setAside);
    if (!backups)
        return failed(why);
    // What a crash or a set-aside index left unrecorded counts in the limits from now on.
    const bool adopted = AdoptUnlisted(directory_, *backups, key) > 0;
    if (keptAlready(*backups)) {
        // Another editor kept it meanwhile, or it lay there unrecorded.
        if (adopted || setAside)
            writeIndex(*backups, nullptr);
        return true;
    }

    Backup made;
    made.statePath = key;
    made.taken = QDateTime::currentDateTimeUtc();
    made.occasion = occasion;
    made.compressed = compressed;
    made.size = opened->size;
    made.contentHash = *hash;
    made.file = FreeFileName(directory_, *backups, key, made.taken);
    const QString path = directory_ + QLatin1Char('/') + made.file;
    QSaveFile out(path);
    // A gzip state is kept as the very bytes it had; a plain one is compressed.
    // Named after the state, with its full path as the comment, so that gunzip -N and a look at
    // the file tell it.
    const GzipHeader header{QFile::encodeName(QFileInfo(key).fileName()), QFile::encodeName(key),
                            opened->modifiedSeconds};
    const bool saved = SavePrivateFile(
        out,
        [&](QString* reason) {
            const bool written = compressed
                                     ? ReadAll(
                                           state,
                                           [&](const char* data, qsizetype size, QString* r) {
                                               return ask(r) && WriteWhole(out, data, size, r);
                                           },
                                           reason)
                                     : Gzip(state, out, kBackupLevel, &header, reason, ask);
            // What was read is the whole content that opened describes.
            return written &&
                   (storage::IdentityOfOpenFile(state.handle()) == opened || fail(reason, changed));
        },
        &why);
    // The unfinished file goes with out, which was not committed.
    if (question.cancelled())
        return question.failCancelled(error);
    if (!saved)
        return failed(why);
    made.stored = QFileInfo(path).size();

    qint64 before = 0;
    for (const Backup& backup : *backups)
        before += backup.stored;
    backups->append(made);
    bool over = false;
    if (!writeIndex(*backups, &over, &why)) {
        QFile::remove(path);
        return failed(why);
    }
    // Told as the backups go beyond the limit, not again at every backup while they stay so.
    if (overLimit)
        *overLimit = over && before <= limits_.totalBytes;
    return true;
}

bool BackupStore::writeIndex(QList<Backup>& backups, bool* overLimit, QString* why) const {
    const QList<Backup> gone = Prune(backups, limits_, overLimit);
    if (!WriteIndex(directory_, backups, why))
        return false;
    for (const Backup& backup : gone)
        QFile::remove(directory_ + QLatin1Char('/') + backup.file);
    return true;
}

std::optional<QList<Backup>> BackupStore::backupsOf(const QString& statePath,
                                                    Failure* error) const {
    if (directory_.isEmpty())
        return QList<Backup>();
    QString why;
    const std::optional<QList<Backup>> all = ReadIndex(directory_, false, &why);
    if (!all) {
        Fail(error, {.reason = why});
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
    const auto damaged = [&](const QString& why) {
        return Fail(error,
                    {.kind = failure::FailureKind::BackupDamaged,
                     .reason = QStringLiteral("the backup %1 is damaged: %2").arg(backup.file, why),
                     .path = directory_ + QLatin1Char('/') + backup.file});
    };
    if (backup.file.isEmpty() || backup.file.contains(QLatin1Char('/')))
        return Fail(error, {.reason = QStringLiteral("no such backup: %1").arg(backup.file)});
    QFile file(directory_ + QLatin1Char('/') + backup.file);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, {.reason = QStringLiteral("cannot read the backup %1: %2")
                                          .arg(file.fileName(), file.errorString())});

    CarryOnQuestion question(carryOn);
    const gzip::CarryOn ask = question.asker();
    qint64 written = 0;
    const Sink put = [&](const char* data, qsizetype size, QString* why) {
        written += size;
        return ask(why) && WriteWhole(target, data, size, why);
    };
    QString why;
    if (backup.compressed) {
        // The backup is the gzip state itself; its hash is taken as keep() took it.
        const std::optional<QByteArray> hash = ContentHashOf(file, true, &why, ask);
        if (question.cancelled())
            return question.failCancelled(error);
        if (!hash)
            return Fail(error, {.reason = why});
        if (*hash != backup.contentHash)
            return damaged(QStringLiteral("its content differs from what was kept"));
        if (!ReadAll(file, put, &why))
            return question.cancelled() ? question.failCancelled(error)
                                        : Fail(error, {.reason = why});
    } else {
        ContentHash hash;
        const Sink putAndHash = [&](const char* data, qsizetype size, QString* reason) {
            hash.addData(QByteArrayView(data, size));
            return put(data, size, reason);
        };
        const Gunzipped read = Gunzip(file, putAndHash, &why);
        if (question.cancelled())
            return question.failCancelled(error);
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
