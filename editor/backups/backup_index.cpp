#include "backup_index.h"

#include "content_hash.h"
#include "failure/failure.h"
#include "gzip_stream.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace partyforge::backups {

const QString kIndexName = QStringLiteral("index.json");
const QString kLockName = QStringLiteral("index.lock");

namespace {

// Puts a reason where an inner step's caller asked for one.
bool fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

constexpr mode_t kPrivateFile = 0600;
// A file name holds at most 255 bytes; the path hash, time, counter and ".gz" need some 35.
constexpr qsizetype kStateNameBytes = 200;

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

// A record that lacks anything, or names a file outside the folder, is left out.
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
        backup.file == kIndexName || backup.file == kLockName || backup.statePath.isEmpty() ||
        !backup.taken.isValid() || !occasion ||
        (!backup.compressed && form != QLatin1String("plain")) || backup.size < 0 ||
        backup.stored < 0 || backup.contentHash.size() != ContentHash::kHexLength)
        return std::nullopt;
    backup.occasion = *occasion;
    return backup;
}

QString fileNameFor(const QString& key, const QDateTime& taken, int counter) {
    QString name = QFileInfo(key).fileName();
    while (QFile::encodeName(name).size() > kStateNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    const QString pathHash = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(key), QCryptographicHash::Sha256)
            .toHex()
            .left(8));
    QString stamp = taken.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (counter > 1)
        stamp += QLatin1Char('-') + QString::number(counter);
    return QStringLiteral("%1.%2.%3.gz").arg(name, pathHash, stamp);
}

// The index is written through QSaveFile, which would follow a link and replace its target,
// wherever that lies; a link there was put by someone else and is refused.
bool refuseLink(const QString& path, QString* why) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return fail(why, QStringLiteral("the backup index %1 is a symbolic link, which is not "
                                        "followed")
                             .arg(path));
    return true;
}

} // namespace

bool SavePrivateFile(QSaveFile& out, const std::function<bool(QString*)>& write, QString* why) {
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(why, out.errorString());
    if (::fchmod(out.handle(), kPrivateFile) != 0)
        return fail(why, qt_error_string(errno));
    if (!write(why))
        return false;
    if (!out.commit())
        return fail(why, out.errorString());
    return true;
}

std::optional<QList<Backup>> ReadIndex(const QString& directory, bool setAside, QString* why) {
    const QString path = directory + QLatin1Char('/') + kIndexName;
    if (!refuseLink(path, why))
        return std::nullopt;
    QFile file(path);
    if (!file.exists())
        return QList<Backup>();
    if (!file.open(QIODevice::ReadOnly)) {
        fail(why,
             QStringLiteral("cannot read the backup index %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(why,
             QStringLiteral("cannot read the backup index %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
        const QString damaged = path + QStringLiteral(".damaged");
        if (!setAside) {
            fail(why, QStringLiteral("the backup index %1 is damaged").arg(path));
            return std::nullopt;
        }
        QFile::remove(damaged);
        if (!file.rename(damaged)) {
            fail(why, QStringLiteral("the backup index %1 is damaged and cannot be set aside: %2")
                          .arg(path, file.errorString()));
            return std::nullopt;
        }
        return QList<Backup>();
    }
    QList<Backup> backups;
    for (const QJsonValue record : document.object().value(QStringLiteral("backups")).toArray()) {
        const std::optional<Backup> backup = fromJson(record.toObject());
        if (backup && QFileInfo::exists(directory + QLatin1Char('/') + backup->file))
            backups.append(*backup);
    }
    return backups;
}

bool WriteIndex(const QString& directory, const QList<Backup>& backups, QString* why) {
    QJsonArray records;
    for (const Backup& backup : backups)
        records.append(toJson(backup));
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                      {QStringLiteral("backups"), records}})
                                .toJson(QJsonDocument::Indented);
    const QString path = directory + QLatin1Char('/') + kIndexName;
    if (!refuseLink(path, why))
        return false;
    QSaveFile out(path);
    return SavePrivateFile(
        out,
        [&](QString* reason) { return WriteWhole(out, text.constData(), text.size(), reason); },
        why);
}

QList<Backup> Prune(QList<Backup>& backups, const BackupLimits& limits, bool* overLimit) {
    // The newest backup of each state, and the newest that a save or restore took.
    QSet<QString> kept;
    QSet<QString> newest;
    QSet<QString> newestReplaced;
    for (auto it = backups.crbegin(); it != backups.crend(); ++it) {
        if (!newest.contains(it->statePath)) {
            newest.insert(it->statePath);
            kept.insert(it->file);
        }
        if (it->occasion != BackupOccasion::Load && !newestReplaced.contains(it->statePath)) {
            newestReplaced.insert(it->statePath);
            kept.insert(it->file);
        }
    }
    if (!backups.isEmpty())
        kept.insert(backups.back().file);

    QList<Backup> gone;
    const auto drop = [&](const std::function<bool(const Backup&)>& beyond) {
        for (auto it = backups.begin(); it != backups.end();) {
            if (!kept.contains(it->file) && beyond(*it)) {
                gone.append(*it);
                it = backups.erase(it);
            } else {
                ++it;
            }
        }
    };
    QHash<QString, int> left;
    for (const Backup& backup : backups)
        ++left[backup.statePath];
    const int perState = std::max(1, limits.perState);
    drop([&](const Backup& backup) {
        if (left[backup.statePath] <= perState)
            return false;
        --left[backup.statePath];
        return true;
    });
    qint64 total = 0;
    for (const Backup& backup : backups)
        total += backup.stored;
    drop([&](const Backup& backup) {
        if (total <= limits.totalBytes)
            return false;
        total -= backup.stored;
        return true;
    });
    if (overLimit)
        *overLimit = total > limits.totalBytes;
    return gone;
}

QString FreeFileName(const QString& directory, const QList<Backup>& backups, const QString& key,
                     const QDateTime& taken) {
    for (int counter = 1;; ++counter) {
        const QString name = fileNameFor(key, taken, counter);
        const bool recorded =
            std::any_of(backups.begin(), backups.end(),
                        [&](const Backup& backup) { return backup.file == name; });
        if (!recorded && !QFileInfo(directory + QLatin1Char('/') + name).exists() &&
            !QFileInfo(directory + QLatin1Char('/') + name).isSymLink())
            return name;
    }
}

} // namespace partyforge::backups
