#include "backup_store.h"

#include "failure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <xxhash.h>
#include <zlib.h>

namespace partyforge::state {

namespace {

constexpr qint64 kBlock = 256 * 1024;
constexpr int kLockWaitMilliseconds = 10000;
constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;
// A file name holds at most 255 bytes; the path hash, time, counter and ".gz" need some 35.
constexpr qsizetype kStateNameBytes = 200;
constexpr int kUnixSystem = 3; // the gzip header's OS item
// The hash that tells two contents apart: XXH3 with 128 bits, since it is taken of the whole
// state on loads and saves and reads at the speed of memory. No one gains by forging a
// collision between two of a user's own states, so it need not be cryptographic.
constexpr qsizetype kContentHashHexLength = 32;

class ContentHash {
public:
    ContentHash() : state_(XXH3_createState()) { reset(); }
    ~ContentHash() { XXH3_freeState(state_); }
    ContentHash(const ContentHash&) = delete;
    ContentHash& operator=(const ContentHash&) = delete;

    void reset() { XXH3_128bits_reset(state_); }
    void addData(QByteArrayView data) { XXH3_128bits_update(state_, data.data(), data.size()); }
    QByteArray result() const {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_));
        return QByteArray(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
    }

private:
    XXH3_state_t* state_;
};

const QString kIndexName = QStringLiteral("index.json");
const QString kLockName = QStringLiteral("index.lock");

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

QString zlibReason(const char* step, int code, const z_stream& stream) {
    return QStringLiteral("%1: %2").arg(QLatin1String(step),
                                        QLatin1String(stream.msg ? stream.msg : zError(code)));
}

// Takes one block of bytes; returns false with a reason to stop.
using Sink = std::function<bool(const char* data, qsizetype size, QString* why)>;

QString readFailure(const QIODevice& in) {
    const auto* file = qobject_cast<const QFileDevice*>(&in);
    return QStringLiteral("cannot read %1: %2")
        .arg(file ? QFileInfo(file->fileName()).fileName() : QStringLiteral("the data"),
             in.errorString());
}

// Hands everything in holds, from its start, to take in blocks.
bool readAll(QIODevice& in, const Sink& take, QString* why) {
    if (!in.seek(0))
        return Fail(why, readFailure(in));
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0)
            return Fail(why, readFailure(in));
        if (got == 0)
            return true;
        if (!take(block.constData(), got, why))
            return false;
    }
}

// A short write (the disk filled up) sets no error; the write of the rest fails with the
// system's reason.
bool writeWhole(QIODevice& out, const char* data, qsizetype size, QString* why) {
    for (qsizetype done = 0; done < size;) {
        const qint64 put = out.write(data + done, size - done);
        if (put <= 0)
            return Fail(why, out.errorString());
        done += put;
    }
    return true;
}

Sink writingTo(QIODevice& out) {
    return [&out](const char* data, qsizetype size, QString* why) {
        return writeWhole(out, data, size, why);
    };
}

enum class Inflated {
    Whole,   // every member ended with its checks passed
    Damaged, // zlib refused the data, or it ended within a member; *why says how
    Failed,  // reading, or take, failed; *why says why
};

// Decompresses every gzip member in holds, handing the plain bytes to take.
Inflated inflateAll(QIODevice& in, const Sink& take, QString* why) {
    if (!in.seek(0)) {
        Fail(why, readFailure(in));
        return Inflated::Failed;
    }
    z_stream stream{};
    int code = inflateInit2(&stream, MAX_WBITS + 16);
    if (code != Z_OK) {
        Fail(why, zlibReason("inflateInit2", code, stream));
        return Inflated::Failed;
    }
    QByteArray input(kBlock, Qt::Uninitialized);
    QByteArray output(kBlock, Qt::Uninitialized);
    std::optional<Inflated> result;
    while (!result) {
        const qint64 got = in.read(input.data(), input.size());
        if (got < 0) {
            result = Inflated::Failed;
            Fail(why, readFailure(in));
            break;
        }
        if (got == 0) {
            if (code != Z_STREAM_END)
                Fail(why, QStringLiteral("its compressed data ends early"));
            result = code == Z_STREAM_END ? Inflated::Whole : Inflated::Damaged;
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(got);
        do {
            if (code == Z_STREAM_END) {
                if (stream.avail_in == 0)
                    break;
                code = inflateReset(&stream); // another member follows
                if (code != Z_OK) {
                    result = Inflated::Damaged;
                    Fail(why, zlibReason("inflateReset", code, stream));
                    break;
                }
            }
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            code = inflate(&stream, Z_NO_FLUSH);
            if (code == Z_BUF_ERROR && stream.avail_in == 0) {
                code = Z_OK; // no progress without more input; nothing is wrong
                break;
            }
            if (code != Z_OK && code != Z_STREAM_END) {
                result = Inflated::Damaged;
                Fail(why, zlibReason("inflate", code, stream));
                break;
            }
            const qsizetype made = output.size() - stream.avail_out;
            if (made > 0 && !take(output.constData(), made, why)) {
                result = Inflated::Failed;
                break;
            }
        } while (stream.avail_in > 0 || stream.avail_out == 0);
    }
    code = inflateEnd(&stream);
    if (code != Z_OK && result == Inflated::Whole) {
        Fail(why, zlibReason("inflateEnd", code, stream));
        return Inflated::Failed;
    }
    return *result;
}

// Compresses everything in holds into out as one gzip member whose header names the state
// and carries its full path as the comment, so that gunzip -N and a look at the file tell it.
bool writeGzip(QIODevice& in, QIODevice& out, QByteArray name, QByteArray comment, time_t modified,
               QString* why) {
    z_stream stream{};
    // The fastest level: a backup is made on every save, and most of a state compresses well
    // at any level.
    int code =
        deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return Fail(why, zlibReason("deflateInit2", code, stream));
    gz_header header{};
    header.time = modified > 0 ? static_cast<uLong>(modified) : 0;
    header.os = kUnixSystem;
    header.name = reinterpret_cast<Bytef*>(name.data());
    header.comment = reinterpret_cast<Bytef*>(comment.data());
    code = deflateSetHeader(&stream, &header);
    bool ok = code == Z_OK || Fail(why, zlibReason("deflateSetHeader", code, stream));

    QByteArray output(kBlock, Qt::Uninitialized);
    const auto compress = [&](int flush, QString* reason) {
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            code = deflate(&stream, flush);
            if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
                return Fail(reason, zlibReason("deflate", code, stream));
            if (!writeWhole(out, output.constData(), output.size() - stream.avail_out, reason))
                return false;
        } while (stream.avail_out == 0);
        return true;
    };
    ok = ok &&
         readAll(
             in,
             [&](const char* data, qsizetype size, QString* reason) {
                 stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
                 stream.avail_in = static_cast<uInt>(size);
                 return compress(Z_NO_FLUSH, reason);
             },
             why) &&
         compress(Z_FINISH, why) &&
         (code == Z_STREAM_END || Fail(why, zlibReason("deflate", code, stream)));
    code = deflateEnd(&stream);
    if (ok && code != Z_OK)
        return Fail(why, zlibReason("deflateEnd", code, stream));
    return ok;
}

// The hash (hex) of a state's plain content, so that a gzip state and its plain form count as
// the same. A gzip state that zlib cannot decompress counts by its bytes as they are.
std::optional<QByteArray> contentHashOf(QIODevice& file, bool compressed, QString* why) {
    ContentHash hash;
    const Sink add = [&hash](const char* data, qsizetype size, QString*) {
        hash.addData(QByteArrayView(data, size));
        return true;
    };
    if (compressed) {
        switch (inflateAll(file, add, why)) {
        case Inflated::Whole:
            return hash.result().toHex();
        case Inflated::Failed:
            return std::nullopt;
        case Inflated::Damaged:
            hash.reset();
            break;
        }
    }
    if (!readAll(file, add, why))
        return std::nullopt;
    return hash.result().toHex();
}

// The plain content's hash of the files this process last saw at each state path, by their
// identity: the editor's own rewrite of a state need not be read again to be known.
struct KnownContent {
    StateIdentity identity;
    QByteArray hash;
};
QMutex gKnownMutex;
QHash<QString, KnownContent> gKnown;

std::optional<QByteArray> knownHash(const QString& key, const StateIdentity& identity) {
    const QMutexLocker locker(&gKnownMutex);
    const auto it = gKnown.constFind(key);
    if (it == gKnown.constEnd() || !(it->identity == identity))
        return std::nullopt;
    return it->hash;
}

void rememberHash(const QString& key, const StateIdentity& identity, const QByteArray& hash) {
    const QMutexLocker locker(&gKnownMutex);
    gKnown.insert(key, {identity, hash});
}

// Makes directory and every missing folder above it, private to this user.
bool makeFolder(const QString& directory, QString* why) {
    const QFileInfo info(directory);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return Fail(why, QStringLiteral("the backup folder %1 is not a folder").arg(directory));
    const QString parent = info.absolutePath();
    if (parent != directory && !makeFolder(parent, why))
        return false;
    if (::mkdir(QFile::encodeName(directory).constData(), kPrivateFolder) != 0 && errno != EEXIST)
        return Fail(why, QStringLiteral("cannot make the backup folder %1: %2")
                             .arg(directory, qt_error_string(errno)));
    return true;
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
        backup.stored < 0 || backup.contentHash.size() != kContentHashHexLength)
        return std::nullopt;
    backup.occasion = *occasion;
    return backup;
}

// The backups the index of directory records, oldest first, without those whose file is gone.
// An index that cannot be parsed is set aside as index.json.damaged when setAside says so, so
// that backups go on (the files it named stay, for gunzip by hand); else it is a failure.
std::optional<QList<Backup>> readIndex(const QString& directory, bool setAside, QString* why) {
    const QString path = directory + QLatin1Char('/') + kIndexName;
    QFile file(path);
    if (!file.exists())
        return QList<Backup>();
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(why,
             QStringLiteral("cannot read the backup index %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Fail(why,
             QStringLiteral("cannot read the backup index %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parsed);
    if (parsed.error != QJsonParseError::NoError || !document.isObject()) {
        const QString damaged = path + QStringLiteral(".damaged");
        if (!setAside) {
            Fail(why, QStringLiteral("the backup index %1 is damaged").arg(path));
            return std::nullopt;
        }
        QFile::remove(damaged);
        if (!file.rename(damaged)) {
            Fail(why, QStringLiteral("the backup index %1 is damaged and cannot be set aside: %2")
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

// Writes file content through out, a QSaveFile for a new file of this user's only; the old
// file stays as it was unless the whole new one is on the disk.
bool saveWhole(QSaveFile& out, const std::function<bool(QString*)>& write, QString* why) {
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Fail(why, out.errorString());
    if (::fchmod(out.handle(), kPrivateFile) != 0)
        return Fail(why, qt_error_string(errno));
    if (!write(why))
        return false;
    if (!out.commit())
        return Fail(why, out.errorString());
    return true;
}

bool writeIndex(const QString& directory, const QList<Backup>& backups, QString* why) {
    QJsonArray records;
    for (const Backup& backup : backups)
        records.append(toJson(backup));
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                                      {QStringLiteral("backups"), records}})
                                .toJson(QJsonDocument::Indented);
    QSaveFile out(directory + QLatin1Char('/') + kIndexName);
    return saveWhole(
        out,
        [&](QString* reason) { return writeWhole(out, text.constData(), text.size(), reason); },
        why);
}

// Removes from backups (oldest first) those beyond the limits, and returns them. The newest,
// which was just made, always stays, even when it alone is beyond the total.
QList<Backup> prune(QList<Backup>& backups, const BackupLimits& limits) {
    QList<Backup> gone;
    QHash<QString, int> left;
    for (const Backup& backup : backups)
        ++left[backup.statePath];
    const int perState = std::max(1, limits.perState);
    for (auto it = backups.begin(); it != backups.end();) {
        if (left[it->statePath] > perState) {
            --left[it->statePath];
            gone.append(*it);
            it = backups.erase(it);
        } else {
            ++it;
        }
    }
    qint64 total = 0;
    for (const Backup& backup : backups)
        total += backup.stored;
    while (total > limits.totalBytes && backups.size() > 1) {
        total -= backups.front().stored;
        gone.append(backups.takeFirst());
    }
    return gone;
}

// The state's name, its full path's hash (states of one name in different folders stay
// apart), the local time and, for a second backup in the same second, a counter.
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

QString freeFileName(const QString& directory, const QList<Backup>& backups, const QString& key,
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

bool lockStore(QLockFile& lock, const QString& directory, QString* why) {
    lock.setStaleLockTime(0); // a lock whose editor died is taken over at once
    if (lock.tryLock(kLockWaitMilliseconds))
        return true;
    if (lock.error() == QLockFile::LockFailedError)
        return Fail(why,
                    QStringLiteral("another Partyforge window is keeping a backup; try again"));
    return Fail(why, QStringLiteral("cannot lock the backup folder %1: %2")
                         .arg(directory, lock.error() == QLockFile::PermissionError
                                             ? QStringLiteral("permission denied")
                                             : QStringLiteral("the lock file cannot be written")));
}

} // namespace

QString DefaultBackupDirectory() {
    // Without an application name Qt answers the data folder that all programs share.
    const QString data =
        QCoreApplication::applicationName().isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Partyforge")
            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty() || data == QStringLiteral("/Partyforge"))
        return {};
    return data + QStringLiteral("/backups");
}

QString BackupKey(const QString& statePath) {
    const QFileInfo info(statePath);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

BackupStore::BackupStore(const QString& directory, BackupLimits limits)
    : directory_(directory.isEmpty() ? DefaultBackupDirectory() : directory), limits_(limits) {}

void BackupStore::sameContentNow(const QString& statePath, const StateIdentity& before) {
    const QString key = BackupKey(statePath);
    const std::optional<QByteArray> hash = knownHash(key, before);
    const std::optional<StateIdentity> now = IdentityOf(statePath);
    if (hash && now)
        rememberHash(key, *now, *hash);
}

void BackupStore::learnPlainContent(const QString& statePath, const StateIdentity& identity,
                                    QIODevice& plain) {
    const QString key = BackupKey(statePath);
    if (knownHash(key, identity))
        return;
    QString why;
    if (const std::optional<QByteArray> hash = contentHashOf(plain, false, &why))
        rememberHash(key, identity, *hash);
}

bool BackupStore::keep(const QString& statePath, BackupOccasion occasion,
                       const std::optional<StateIdentity>& expected, QString* error) const {
    const auto failed = [&](const QString& why) {
        return Fail(error, QStringLiteral("cannot keep a backup of %1: %2")
                               .arg(QFileInfo(statePath).fileName(), why));
    };
    if (directory_.isEmpty())
        return failed(QStringLiteral("the user's data folder is not known"));
    const QString key = BackupKey(statePath);
    QFile state(statePath);
    if (!state.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read the state file: %1").arg(state.errorString()));
    struct stat kind {};
    if (::fstat(state.handle(), &kind) != 0 || !S_ISREG(kind.st_mode))
        return failed(QStringLiteral("the state path is not a file"));
    const std::optional<StateIdentity> opened = IdentityOfOpenFile(state.handle());
    const QString changed =
        QStringLiteral("the state file was changed by another program meanwhile");
    if (!opened || (expected && *opened != *expected))
        return failed(changed);

    QString why;
    const bool compressed = state.read(2) == QByteArrayLiteral("\x1f\x8b");
    std::optional<QByteArray> hash = knownHash(key, *opened);
    if (!hash)
        hash = contentHashOf(state, compressed, &why);
    if (!hash)
        return failed(why);
    rememberHash(key, *opened, *hash);
    const auto keptAlready = [&](const QList<Backup>& backups) {
        const auto newest = std::find_if(backups.crbegin(), backups.crend(),
                                         [&](const Backup& b) { return b.statePath == key; });
        return newest != backups.crend() && newest->contentHash == *hash;
    };
    // Most loads and saves find their content kept already. Seeing that needs no lock: the
    // index is only ever replaced whole.
    QString ignored;
    if (const std::optional<QList<Backup>> current = readIndex(directory_, false, &ignored);
        current && keptAlready(*current))
        return true;

    if (!makeFolder(directory_, &why))
        return failed(why);
    QLockFile lock(directory_ + QLatin1Char('/') + kLockName);
    if (!lockStore(lock, directory_, &why))
        return failed(why);
    std::optional<QList<Backup>> backups = readIndex(directory_, true, &why);
    if (!backups)
        return failed(why);
    if (keptAlready(*backups))
        return true; // another editor kept it meanwhile

    Backup made;
    made.statePath = key;
    made.taken = QDateTime::currentDateTimeUtc();
    made.occasion = occasion;
    made.compressed = compressed;
    made.size = opened->size;
    made.contentHash = *hash;
    made.file = freeFileName(directory_, *backups, key, made.taken);
    const QString path = directory_ + QLatin1Char('/') + made.file;
    QSaveFile out(path);
    // A gzip state is kept as the very bytes it had; a plain one is compressed.
    const bool saved = saveWhole(
        out,
        [&](QString* reason) {
            const bool written =
                compressed ? readAll(state, writingTo(out), reason)
                           : writeGzip(state, out, QFile::encodeName(QFileInfo(key).fileName()),
                                       QFile::encodeName(key), opened->modifiedSeconds, reason);
            // What was read is the whole content that opened describes.
            return written &&
                   (IdentityOfOpenFile(state.handle()) == opened || Fail(reason, changed));
        },
        &why);
    if (!saved)
        return failed(why);
    made.stored = QFileInfo(path).size();

    backups->append(made);
    const QList<Backup> gone = prune(*backups, limits_);
    if (!writeIndex(directory_, *backups, &why)) {
        QFile::remove(path);
        return failed(why);
    }
    for (const Backup& backup : gone)
        QFile::remove(directory_ + QLatin1Char('/') + backup.file);
    return true;
}

std::optional<QList<Backup>> BackupStore::backupsOf(const QString& statePath,
                                                    QString* error) const {
    if (directory_.isEmpty())
        return QList<Backup>();
    QString why;
    const std::optional<QList<Backup>> all = readIndex(directory_, false, &why);
    if (!all) {
        Fail(error, why);
        return std::nullopt;
    }
    const QString key = BackupKey(statePath);
    QList<Backup> backups;
    for (auto it = all->crbegin(); it != all->crend(); ++it)
        if (it->statePath == key)
            backups.append(*it);
    return backups;
}

bool BackupStore::extract(const Backup& backup, QIODevice& target, QString* error) const {
    const auto damaged = [&](const QString& why) {
        return Fail(error, QStringLiteral("the backup %1 is damaged: %2").arg(backup.file, why));
    };
    if (backup.file.isEmpty() || backup.file.contains(QLatin1Char('/')))
        return Fail(error, QStringLiteral("no such backup: %1").arg(backup.file));
    QFile file(directory_ + QLatin1Char('/') + backup.file);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot read the backup %1: %2")
                               .arg(file.fileName(), file.errorString()));

    qint64 written = 0;
    const Sink put = [&](const char* data, qsizetype size, QString* why) {
        written += size;
        return writeWhole(target, data, size, why);
    };
    QString why;
    if (backup.compressed) {
        // The backup is the gzip state itself; its hash is taken as keep() took it.
        const std::optional<QByteArray> hash = contentHashOf(file, true, &why);
        if (!hash)
            return Fail(error, why);
        if (*hash != backup.contentHash)
            return damaged(QStringLiteral("its content differs from what was kept"));
        if (!readAll(file, put, &why))
            return Fail(error, why);
    } else {
        ContentHash hash;
        const Sink putAndHash = [&](const char* data, qsizetype size, QString* reason) {
            hash.addData(QByteArrayView(data, size));
            return put(data, size, reason);
        };
        switch (inflateAll(file, putAndHash, &why)) {
        case Inflated::Whole:
            break;
        case Inflated::Damaged:
            return damaged(why);
        case Inflated::Failed:
            return Fail(error, why);
        }
        if (hash.result().toHex() != backup.contentHash)
            return damaged(QStringLiteral("its content differs from what was kept"));
    }
    if (written != backup.size)
        return damaged(QStringLiteral("it holds %1 bytes, not %2").arg(written).arg(backup.size));
    return true;
}

} // namespace partyforge::state
