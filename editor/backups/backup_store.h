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

class QIODevice;

namespace partyforge::backups {

// The user's backup folder, AppLocalDataLocation + "/backups" (on Linux
// ~/.local/share/Partyforge/backups).
QString DefaultBackupDirectory();

// The backups of all states in one folder: each an ordinary gzip file that gunzip restores,
// named after its state and time, and an index (index.json) that records for each its state's
// full path, time, sizes, occasion and content hash. Changes hold the lock index.lock.
class BackupStore {
public:
    // directory empty: DefaultBackupDirectory(). known, when given, holds the hashes of
    // contents seen already, shared with the sequences that learn them.
    explicit BackupStore(const QString& directory = {}, BackupLimits limits = {},
                         std::shared_ptr<KnownContent> known = {});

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
    // recorded size and hash. Returns false with a reason when the backup is missing or
    // damaged, or target cannot be written. carryOn, when given, is asked now and then; once
    // it answers false, extract stops and fails as Cancelled.
    [[nodiscard]] bool extract(const Backup& backup, QIODevice& target,
                               failure::Failure* error = nullptr,
                               const failure::CarryOn& carryOn = {}) const;

private:
    // Prunes backups, records them and removes the files pruned. Returns false with a reason
    // when the index cannot be written; the files all stay then.
    bool writeIndex(QList<Backup>& backups, bool* overLimit, QString* why = nullptr) const;

    QString directory_;
    BackupLimits limits_;
    std::shared_ptr<KnownContent> known_;
};

} // namespace partyforge::backups
