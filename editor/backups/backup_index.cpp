#include "backup_index.h"

#include "content_hash.h"
#include "failure/failure.h"
#include "gzip/gzip_stream.h"
#include "storage/private_folder.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <memory>

namespace partyforge::backups {

using gzip::WriteWhole;

const QString kIndexName = QStringLiteral("index.json");
const QString kLockName = QStringLiteral("index.lock");

namespace {

// Puts a reason where an inner step's caller asked for one.
bool fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

// Set-aside indexes are never replaced; a folder with this many has a problem of its own.
constexpr int kSetAsideNames = 1000;
// What fileNameFor makes: the state's name and path hash, the local time and a counter.
const QRegularExpression
    kBackupName(QStringLiteral("^(.+\\.[0-9a-f]{8})\\.([0-9]{8}-[0-9]{6})(?:-([0-9]+))?\\.gz$"));

// clang-format off
constexpr struct {
    BackupOccasion occasion;
    const char* name;
} kOccasionNames[] = {
    {BackupOccasion::Load,    "load"},
    {BackupOccasion::Save,    "save"},
    {BackupOccasion::Restore, "restore"},
};
// clang-format on

QString occasionName(BackupOccasion occasion) {
    for (const auto& entry : kOccasionNames)
        if (entry.occasion == occasion)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<BackupOccasion> occasionNamed(const QString& name) {
    for (const auto& entry : kOccasionNames)
        if (name == QLatin1String(entry.name))
            return entry.occasion;
    return std::nullopt;
}

QJsonObject toJson(const Backup& backup) {
    return {
        {QStringLiteral("file"), backup.file},
        {QStringLiteral("state"), backup.statePath},
        {QStringLiteral("taken"), backup.taken.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("occasion"), occasionName(backup.occasion)},
        {QStringLiteral("form"),
         backup.compressed ? QStringLiteral("gzip") : QStringLiteral("plain")},
        {QStringLiteral("size"), backup.size},
        {QStringLiteral("stored"), backup.stored},
        {QStringLiteral("xxh128"), QString::fromLatin1(backup.contentHash)},
    };
}

// A record that lacks anything, or names a file outside the folder or the index (or one set
// aside, which pruning would remove), is left out.
std::optional<Backup> fromJson(const QJsonObject& record) {
    Backup backup;
    backup.file = record.value(QStringLiteral("file")).toString();
    backup.statePath = record.value(QStringLiteral("state")).toString();
    backup.taken =
        QDateTime::fromString(record.value(QStringLiteral("taken")).toString(), Qt::ISODateWithMs);
    const std::optional<BackupOccasion> occasion =
        occasionNamed(record.value(QStringLiteral("occasion")).toString());
    const QString form = record.value(QStringLiteral("form")).toString();
    backup.compressed = form == QLatin1String("gzip");
    backup.size = record.value(QStringLiteral("size")).toInteger(-1);
    backup.stored = record.value(QStringLiteral("stored")).toInteger(-1);
    backup.contentHash = record.value(QStringLiteral("xxh128")).toString().toLatin1();
    if (backup.file.isEmpty() || backup.file.contains(QLatin1Char('/')) ||
        backup.file == QLatin1String(".") || backup.file == QLatin1String("..") ||
        backup.file.startsWith(kIndexName) || backup.file == kLockName ||
        backup.statePath.isEmpty() || !backup.taken.isValid() || !occasion ||
        (!backup.compressed && form != QLatin1String("plain")) || backup.size < 0 ||
        backup.stored < 0 || backup.contentHash.size() != ContentHash::kHexLength)
        return std::nullopt;
    backup.occasion = *occasion;
    return backup;
}

// The state's name and its full path's hash, with which every backup name of it begins.
QString namePrefix(const QString& key) {
    return storage::StateFileStem(key, 8);
}

QString fileNameFor(const QString& key, const QDateTime& taken, int counter) {
    QString stamp = taken.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (counter > 1)
        stamp += QLatin1Char('-') + QString::number(counter);
    return QStringLiteral("%1.%2.gz").arg(namePrefix(key), stamp);
}

// The record of a backup file that no record names, or nothing when name is not a backup's or
// not a regular file of this user. No more than mostPlainBytes of it are read: beyond them it is
// no state, and its record's size says so.
std::optional<Backup> adopted(const storage::PrivateFolder& folder, const QString& name,
                              const QHash<QString, QString>& keyOfPrefix, qint64 mostPlainBytes) {
    const QRegularExpressionMatch match = kBackupName.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime taken =
        QDateTime::fromString(match.captured(2), QStringLiteral("yyyyMMdd-HHmmss"));
    if (!taken.isValid())
        return std::nullopt;
    QString why;
    const std::unique_ptr<QFile> file = folder.openFile(name, &why);
    if (!file)
        return std::nullopt;
    Backup backup;
    backup.file = name;
    backup.taken = taken.toUTC();
    backup.occasion = BackupOccasion::Load;
    backup.stored = file->size();
    const QString prefix = match.captured(1);
    const QString comment = QFile::decodeName(gzip::HeaderOf(*file).comment);
    ContentHash hash;
    qint64 plain = 0;
    const gzip::Gunzipped read = gzip::Gunzip(
        *file,
        [&](const char* data, qsizetype size, QString*) {
            hash.addData(QByteArrayView(data, size));
            plain += size;
            return plain <= mostPlainBytes;
        },
        &why);
    const bool beyond = plain > mostPlainBytes;
    if ((read == gzip::Gunzipped::Whole || beyond) && comment.startsWith(QLatin1Char('/')) &&
        namePrefix(comment) == prefix) {
        // A plain state compressed by keep(), which named its path.
        backup.statePath = comment;
        backup.size = plain;
        backup.contentHash = hash.hexResult();
        return backup;
    }
    // A compressed state kept as its own bytes.
    backup.statePath = keyOfPrefix.value(prefix, prefix);
    backup.compressed = true;
    backup.size = backup.stored;
    if (read == gzip::Gunzipped::Whole || beyond) {
        backup.contentHash = hash.hexResult();
        return backup;
    }
    file->seek(0);
    const std::optional<QByteArray> content = ContentHashOf(*file, true, &why);
    if (!content)
        return std::nullopt;
    backup.contentHash = *content;
    return backup;
}

// The index is read through the folder, never through a link or from a pipe; its reason names
// it.
std::unique_ptr<QFile> openIndex(const storage::PrivateFolder& folder, QString* why,
                                 bool* missing) {
    QString reason;
    std::unique_ptr<QFile> file = folder.openFile(kIndexName, &reason, missing);
    if (!file && !*missing)
        fail(why, QStringLiteral("cannot read the backup index: %1").arg(reason));
    return file;
}

} // namespace

std::optional<QList<Backup>> ReadIndex(const storage::PrivateFolder& folder, bool setAside,
                                       QString* why, bool* setAsideNow) {
    if (setAsideNow)
        *setAsideNow = false;
    const QString path = folder.filePath(kIndexName);
    bool missing = false;
    const std::unique_ptr<QFile> file = openIndex(folder, why, &missing);
    if (!file && missing)
        return QList<Backup>();
    if (!file)
        return std::nullopt;
    const QByteArray text = file->readAll();
    if (file->error() != QFileDevice::NoError) {
        fail(why,
             QStringLiteral("cannot read the backup index %1: %2").arg(path, file->errorString()));
        return std::nullopt;
    }
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsed);
    const QJsonValue records = document.object().value(QStringLiteral("backups"));
    const bool shaped =
        parsed.error == QJsonParseError::NoError && document.isObject() && records.isArray();
    QList<Backup> backups;
    bool whole = shaped;
    QSet<QString> named;
    for (const QJsonValue record : records.toArray()) {
        const std::optional<Backup> backup =
            record.isObject() ? fromJson(record.toObject()) : std::nullopt;
        if (!backup || named.contains(backup->file)) {
            whole = false;
            continue;
        }
        named.insert(backup->file);
        if (folder.contains(backup->file))
            backups.append(*backup);
    }
    if (whole || (shaped && !setAside))
        return backups;
    if (!setAside) {
        fail(why, QStringLiteral("the backup index %1 is damaged").arg(path));
        return std::nullopt;
    }
    // Never over an earlier one: each may hold the only record of some backups.
    QString reason;
    for (int counter = 1; counter <= kSetAsideNames; ++counter) {
        QString damaged = kIndexName + QStringLiteral(".damaged");
        if (counter > 1)
            damaged += QLatin1Char('.') + QString::number(counter);
        bool taken = false;
        if (folder.renameNoReplace(kIndexName, damaged, &reason, &taken)) {
            if (setAsideNow)
                *setAsideNow = true;
            return backups;
        }
        if (!taken)
            break;
    }
    fail(why, QStringLiteral("the backup index %1 is damaged and cannot be set aside: %2")
                  .arg(path, reason));
    return std::nullopt;
}

int AdoptUnlisted(const storage::PrivateFolder& folder, QList<Backup>& backups, const QString& key,
                  qint64 mostPlainBytes) {
    QSet<QString> named;
    QHash<QString, QString> keyOfPrefix;
    const auto know = [&](const QString& path) {
        if (path.startsWith(QLatin1Char('/')))
            keyOfPrefix.insert(namePrefix(path), path);
    };
    for (const Backup& backup : backups) {
        named.insert(backup.file);
        know(backup.statePath);
    }
    know(key);
    QList<Backup> found;
    QStringList files = folder.fileNames();
    files.sort();
    for (const QString& name : files)
        if (!named.contains(name))
            if (std::optional<Backup> backup = adopted(folder, name, keyOfPrefix, mostPlainBytes)) {
                know(backup->statePath);
                found.append(*backup);
            }
    // A compressed state's file may come before the plain ones that name its path.
    for (Backup& backup : found)
        backup.statePath = keyOfPrefix.value(backup.statePath, backup.statePath);
    int changed = 0;
    for (Backup& backup : backups)
        if (!backup.statePath.startsWith(QLatin1Char('/')) &&
            keyOfPrefix.contains(backup.statePath)) {
            backup.statePath = keyOfPrefix.value(backup.statePath);
            ++changed;
        }
    // Within one second, by the counter that a later one got.
    const auto made = [](const Backup& backup) {
        return std::pair(backup.taken, kBackupName.match(backup.file).captured(3).toInt());
    };
    std::sort(found.begin(), found.end(),
              [&](const Backup& a, const Backup& b) { return made(a) < made(b); });
    for (const Backup& backup : found) {
        const auto later = std::find_if(backups.begin(), backups.end(),
                                        [&](const Backup& b) { return b.taken > backup.taken; });
        backups.insert(later, backup);
    }
    return changed + static_cast<int>(found.size());
}

bool WriteIndex(const storage::PrivateFolder& folder, const QList<Backup>& backups, QString* why) {
    QJsonArray records;
    for (const Backup& backup : backups)
        records.append(toJson(backup));
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                      {QStringLiteral("backups"), records}})
                                .toJson(QJsonDocument::Indented);
    // A link or a pipe in its place is replaced, never followed.
    return folder.replaceFile(
        kIndexName,
        [&](QFile& out, QString* reason) {
            return WriteWhole(out, text.constData(), text.size(), reason);
        },
        why);
}

QList<Backup> Prune(QList<Backup>& backups, const BackupLimits& limits, bool* overLimit) {
    // Never removed: the newest backup of each state, and the newest that a save or restore
    // took. Not removed for another state's room: each state's last few backups and its newest
    // taken at a load.
    QSet<QString> kept;
    QSet<QString> spared;
    QHash<QString, int> newer;
    QSet<QString> newestReplaced;
    QSet<QString> newestLoaded;
    for (auto it = backups.crbegin(); it != backups.crend(); ++it) {
        int& count = newer[it->statePath];
        if (count == 0)
            kept.insert(it->file);
        if (count < limits.sparedPerState)
            spared.insert(it->file);
        ++count;
        QSet<QString>& newest =
            it->occasion == BackupOccasion::Load ? newestLoaded : newestReplaced;
        if (!newest.contains(it->statePath)) {
            newest.insert(it->statePath);
            (it->occasion == BackupOccasion::Load ? spared : kept).insert(it->file);
        }
    }
    if (!backups.isEmpty())
        kept.insert(backups.back().file);

    QList<Backup> gone;
    QHash<QString, int> left;
    for (const Backup& backup : backups)
        ++left[backup.statePath];
    const int perState = std::max(1, limits.perState);
    for (auto it = backups.begin(); it != backups.end();) {
        if (!kept.contains(it->file) && left[it->statePath] > perState) {
            --left[it->statePath];
            gone.append(*it);
            it = backups.erase(it);
        } else {
            ++it;
        }
    }

    QHash<QString, qint64> room;
    qint64 total = 0;
    for (const Backup& backup : backups) {
        room[backup.statePath] += backup.stored;
        total += backup.stored;
    }
    // The oldest backup that may go of the state that takes most room, while over the total.
    const auto freeRoom = [&](const std::function<bool(const Backup&)>& mayGo) {
        while (total > limits.totalBytes) {
            qsizetype chosen = -1;
            for (qsizetype i = 0; i < backups.size(); ++i)
                if (!kept.contains(backups[i].file) && mayGo(backups[i]) &&
                    (chosen < 0 || room[backups[i].statePath] > room[backups[chosen].statePath]))
                    chosen = i;
            if (chosen < 0)
                return;
            room[backups[chosen].statePath] -= backups[chosen].stored;
            total -= backups[chosen].stored;
            gone.append(backups.takeAt(chosen));
        }
    };
    freeRoom([&](const Backup& backup) { return !spared.contains(backup.file); });
    const qint64 share = limits.totalBytes / std::max<qsizetype>(1, room.size());
    freeRoom([&](const Backup& backup) { return room[backup.statePath] > share; });
    if (overLimit)
        *overLimit = total > limits.totalBytes;
    return gone;
}

QString FreeFileName(const storage::PrivateFolder& folder, const QList<Backup>& backups,
                     const QString& key, const QDateTime& taken) {
    for (int counter = 1;; ++counter) {
        const QString name = fileNameFor(key, taken, counter);
        const bool recorded =
            std::any_of(backups.begin(), backups.end(),
                        [&](const Backup& backup) { return backup.file == name; });
        if (!recorded && !folder.contains(name))
            return name;
    }
}

} // namespace partyforge::backups
