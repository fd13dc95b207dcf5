#pragma once

#include "state_identity.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QIODevice;

namespace partyforge::state {

// When a backup was made: the state as a load found it, or as it was right before a save or a
// restore replaced it.
enum class BackupOccasion { Load, Save, Restore };

// How much the store keeps; the oldest backups go first.
struct BackupLimits {
    int perState = 20;                     // backups of one state
    qint64 totalBytes = qint64(256) << 20; // backup files of all states together
};

// One backup, as the store's index records it.
struct Backup {
    QString file;      // its name in the backup folder
    QString statePath; // the state it was taken of: its full path, links resolved
    QDateTime taken;   // in UTC
    BackupOccasion occasion = BackupOccasion::Load;
    bool compressed = false; // the state was a gzip file; the backup is that file as it was
    qint64 size = 0;         // bytes of the state file as it was
    qint64 stored = 0;       // bytes of the backup file
    QByteArray contentHash;  // XXH3-128 (hex) of the state's plain content: equal, same

    friend bool operator==(const Backup&, const Backup&) = default;
};

// The user's backup folder, AppLocalDataLocation + "/backups" (on Linux
// ~/.local/share/Partyforge/backups).
QString DefaultBackupDirectory();

// The full path under which the backups of the state at statePath are filed: absolute, with
// symbolic links resolved where the file exists.
QString BackupKey(const QString& statePath);

// The backups of all states in one folder: each an ordinary gzip file that gunzip restores,
// named after its state and time, and an index (index.json) that records for each its state's
// full path, time, sizes, occasion and content hash. Changes hold the lock index.lock.
class BackupStore {
public:
    // directory empty: DefaultBackupDirectory().
    explicit BackupStore(const QString& directory = {}, BackupLimits limits = {});

    const QString& directory() const { return directory_; }

    // Keeps the content of the state file at statePath unless it equals the newest backup of
    // that state, then removes the oldest backups beyond the limits. With expected, the file
    // must still be that one. Returns false with "cannot keep a backup of NAME: why" when no
    // complete backup could be kept; the store is then as it was.
    bool keep(const QString& statePath, BackupOccasion occasion,
              const std::optional<StateIdentity>& expected = std::nullopt,
              QString* error = nullptr) const;

    // Tells the store the plain content (a sequence's work file) of the state file that
    // identity describes, so that a backup of it need neither unpack nor read it again for its
    // hash. Does nothing when plain cannot be read.
    static void learnPlainContent(const QString& statePath, const StateIdentity& identity,
                                  QIODevice& plain);

    // Tells the store that the file now at statePath holds the same plain content as the one
    // that before described (a load's rewrite into plain form), so that the next backup of it
    // need not read it to know its hash.
    static void sameContentNow(const QString& statePath, const StateIdentity& before);

    // Returns the backups of the state at statePath, newest first; nothing, with a reason,
    // when the index cannot be read.
    std::optional<QList<Backup>> backupsOf(const QString& statePath,
                                           QString* error = nullptr) const;

    // Writes the bytes of the state file as backup holds it to target, checked against the
    // recorded size and hash. Returns false with a reason when the backup is missing or
    // damaged, or target cannot be written.
    bool extract(const Backup& backup, QIODevice& target, QString* error = nullptr) const;

private:
    QString directory_;
    BackupLimits limits_;
};

} // namespace partyforge::state
