#pragma once

#include "backup_index.h"
#include "content_hash.h"
#include "failure/failure.h"
#include "storage/state_identity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;

namespace partyforge::backups {

// The user's backup folder, AppLocalDataLocation + "/backups" (on Linux
// ~/.local/share/Partyforge/backups).
QString DefaultBackupDirectory();

// The backups of all states in one folder: each an ordinary gzip file that gunzip restores,
// named after its state and time, and an index (index.json) that records for each its state's
// full path, time, sizes, occasion and content hash. Changes hold the lock index.lock. The
// folder must be this user's own and not a link (one open to others is made private); it is
// opened once for each use and reached through that descriptor, and only regular files of this
// user are read from it.
class BackupStore {
public:
    // directory empty: DefaultBackupDirectory(). known, when given, holds the hashes of
    // contents seen already, shared with the sequences that learn them. mostPlainBytes: the
    // largest plain form of a state that a backup is read to or taken out as.
    explicit BackupStore(const QString& directory = {}, BackupLimits limits = {},
                         std::shared_ptr<KnownContent> known = {},
                         qint64 mostPlainBytes = kMostPlainBytes);

    const QString& directory() const { return directory_; }

    // Keeps the content of the state file at statePath unless it equals the newest backup of
    // that state, then removes the oldest backups beyond the limits. With expected, the file
    // must still be that one. Returns false with "cannot keep a backup of NAME: why" when no
    // complete backup could be kept; the store is then as it was. overLimit, when given, tells
    // whether this backup took the backups beyond the total (and not when they were beyond it
    // already), none of them one that may go.
    // carryOn, when given, is asked now and then while the backup is written; once it
    // answers false, keep stops and fails as Cancelled, the store as it was.
    [[nodiscard]] bool keep(const QString& statePath, BackupOccasion occasion,
                            const std::optional<storage::StateIdentity>& expected = std::nullopt,
                            failure::Failure* error = nullptr, bool* overLimit = nullptr,
                            const failure::CarryOn& carryOn = {}) const;

    // Returns the backups of the state at statePath, newest first by time and, among equal
    // times, by creation; nothing, with a reason, when the index cannot be read (or is a link).
    [[nodiscard]] std::optional<QList<Backup>> backupsOf(const QString& statePath,
                                                         failure::Failure* error = nullptr) const;

    // Writes the bytes of the state file as backup holds it to target, checked against the
    // recorded size and hash, and never more than its recorded size. Returns false with a
    // reason when the backup is missing or damaged (BackupDamaged), expands beyond the most
    // plain bytes (StateTooLarge: then nothing is written), or target cannot be written.
    // carryOn, when given, is asked now and then; once it answers false, extract stops and
    // fails as Cancelled.
    [[nodiscard]] bool extract(const Backup& backup, QIODevice& target,
                               failure::Failure* error = nullptr,
                               const failure::CarryOn& carryOn = {}) const;

    // Extracts backup as extract does into a file without a name in the backup folder, once the
    // folder has room for all of it, and returns that file at its start (it goes when closed).
    // Nothing, with a failure as extract's or with NoRoom (count: bytes free, needed: bytes of
    // the backup) before anything is written.
    [[nodiscard]] std::unique_ptr<QFile> takeOut(const Backup& backup,
                                                 failure::Failure* error = nullptr,
                                                 const failure::CarryOn& carryOn = {}) const;

private:
    // Prunes backups, records them and removes the files pruned. Returns false with a reason
    // when the index cannot be written; the files all stay then.
    bool writeIndex(const storage::PrivateFolder& folder, QList<Backup>& backups, bool* overLimit,
                    QString* why = nullptr) const;
    bool extractFrom(const storage::PrivateFolder& folder, const Backup& backup, QIODevice& target,
                     failure::Failure* error, const failure::CarryOn& carryOn) const;
    // The failure of a backup whose plain form holds count bytes or more, beyond the bound.
    failure::Failure tooLarge(const Backup& backup, qint64 count) const;

    QString directory_;
    BackupLimits limits_;
    std::shared_ptr<KnownContent> known_;
    qint64 mostPlainBytes_;
};

} // namespace partyforge::backups
