#pragma once

#include "storage/private_folder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace partyforge::backups {

// When a backup was made: the state as a load found it, or as it was right before a save or a
// restore replaced it.
enum class BackupOccasion { Load, Save, Restore };

// How much the store keeps; the oldest backups go first, for room those of the states that take
// most.
struct BackupLimits {
    int perState = 20;                     // backups of one state
    qint64 totalBytes = qint64(256) << 20; // backup files of all states together
    // Each state's newest backups that no other state's backups push out for room.
    int sparedPerState = 3;
};

// What a load takes: a content that expands beyond it is no state, and is neither read further
// nor restored.
inline constexpr qint64 kMostPlainBytes = qint64(1) << 30; // 1 GiB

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

// The index file and the lock of a backup folder, which no backup may be named.
extern const QString kIndexName;
extern const QString kLockName;

// Returns the backups the index of folder records, oldest first, without those whose file is
// gone; an index that is a link, a pipe or another user's file is not read. An index that cannot be
// parsed or is not of the index's shape is set aside under a name of its own (index.json.damaged,
// then .2, ...) when setAside says so, so that backups go on and its files are adopted again; else,
// and when it cannot be read, nothing with a reason. Records of another shape, or naming a file
// twice, are left out, and with setAside the index that held them is set aside too (*setAsideNow
// tells); the others are returned.
[[nodiscard]] std::optional<QList<Backup>> ReadIndex(const storage::PrivateFolder& folder,
                                                     bool setAside, QString* why,
                                                     bool* setAsideNow = nullptr);

// Adds to backups the regular files of this user in folder that no record names but whose names
// say they are backups, in the order of their times, as taken at a load; of each, no more than
// mostPlainBytes of its plain content are read (a record beyond them tells a size beyond them).
// Each belongs to the state whose path its gzip header names or, for a compressed state's own gzip,
// to the state of the same name and path hash among backups and key; else to that name and hash
// alone
// ("game.000.3f2a9c1d"), which no state's path reaches until key is that state. Returns how many
// records it added or gave a state's path.
int AdoptUnlisted(const storage::PrivateFolder& folder, QList<Backup>& backups, const QString& key,
                  qint64 mostPlainBytes = kMostPlainBytes);

// Replaces the index of folder with one that records backups. Returns false with a reason
// when it cannot be written whole; the old one then stays.
[[nodiscard]] bool WriteIndex(const storage::PrivateFolder& folder, const QList<Backup>& backups,
                              QString* why);

// Removes from backups (oldest first) those beyond the limits, and returns them. The newest
// content of every state never goes: its newest backup and the newest one a save or restore
// took (what it replaced, which is nowhere else), and the last of backups, just made, all
// stay. For room, the states that take most lose their oldest first, and each state's newest
// sparedPerState backups and its newest taken at a load (the state as it was found) go only
// while that state takes more than its share of the total; overLimit (when given) tells
// whether what stays is beyond the total.
QList<Backup> Prune(QList<Backup>& backups, const BackupLimits& limits, bool* overLimit = nullptr);

// A name in folder for a new backup of the state at key taken at taken, used by no file and
// no record: the state's name, its full path's hash (states of one name in different folders
// stay apart), the local time and, for a second backup in the same second, a counter.
QString FreeFileName(const storage::PrivateFolder& folder, const QList<Backup>& backups,
                     const QString& key, const QDateTime& taken);

} // namespace partyforge::backups
