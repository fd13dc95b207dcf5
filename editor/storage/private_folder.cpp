#include "private_folder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace partyforge::storage {

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

bool fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

QByteArray native(const QString& name) {
    return QFile::encodeName(name);
}

// Makes the missing folders of directory, each private; one made meanwhile by another editor
// is no failure.
bool makeFolders(const QString& directory, const QString& what, QString* why) {
    struct stat info {};
    if (::lstat(native(directory).constData(), &info) == 0)
        return true;
    const QString parent = QFileInfo(directory).absolutePath();
    if (parent != directory && !makeFolders(parent, what, why))
        return false;
    if (::mkdir(native(directory).constData(), kPrivateFolder) != 0 && errno != EEXIST)
        return fail(why, QStringLiteral("cannot make the %1 %2: %3")
                             .arg(what, directory, qt_error_string(errno)));
    return true;
}

// The folder at directory, opened without following a link and checked to be this user's own
// and private; nothing with the reason. What was checked is the descriptor returned.
int openChecked(const QString& directory, const QString& what, QString* why, bool* missing) {
    const auto refuse = [&](const QString& wrong) {
        fail(why, QStringLiteral("the %1 %2 %3").arg(what, directory, wrong));
        return -1;
    };
    const QByteArray path = native(directory);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && missing)
            *missing = true;
        if ((error == ELOOP || error == ENOTDIR) && ::lstat(path.constData(), &link) == 0 &&
            S_ISLNK(link.st_mode))
            return refuse(QStringLiteral("is a symbolic link, which is not followed"));
        if (error == ENOTDIR)
            return refuse(QStringLiteral("is not a folder"));
        return refuse(QStringLiteral("cannot be opened: %1").arg(qt_error_string(error)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(QStringLiteral("cannot be looked at: %1").arg(qt_error_string(error)));
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse(QStringLiteral("belongs to another user"));
    }
    // Ours, but open to others (a umask, or made by hand): made private as the workspace is.
    if ((info.st_mode & 07777) != kPrivateFolder && ::fchmod(fd, kPrivateFolder) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(QStringLiteral("may be entered by other users and cannot be made private: "
                                     "%1")
                          .arg(qt_error_string(error)));
    }
    return fd;
}

} // namespace

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0)
        ::close(fd_);
}

QString PrivateFolder::filePath(const QString& name) const {
    return path_ + QLatin1Char('/') + name;
}

std::unique_ptr<QFile> PrivateFolder::openFile(const QString& name, QString* why,
                                               bool* missing) const {
    if (missing)
        *missing = false;
    const auto refuse = [&](const QString& wrong) {
        fail(why, QStringLiteral("%1 %2").arg(filePath(name), wrong));
        return nullptr;
    };
    // Not blocking: a pipe put at the name would wait for a writer forever.
    const int fd = ::openat(fd_, native(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT && missing)
            *missing = true;
        if (errno == ELOOP)
            return refuse(QStringLiteral("is a symbolic link, which is not followed"));
        return refuse(QStringLiteral("cannot be opened: %1").arg(qt_error_string(errno)));
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(QStringLiteral("cannot be opened: %1").arg(file->errorString()));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return refuse(QStringLiteral("cannot be looked at: %1").arg(qt_error_string(errno)));
    if (!S_ISREG(info.st_mode))
        return refuse(QStringLiteral("is not a regular file but a pipe, a device or a folder"));
    if (info.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user"));
    return file;
}

bool PrivateFolder::replaceFile(const QString& name,
                                const std::function<bool(QFile& out, QString* why)>& write,
                                QString* why) const {
    // A name of its own beside the file, which no other file of the folder has.
    QByteArray partial;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        partial = '.' + native(name) + '.' +
                  QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd =
            ::openat(fd_, partial.constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, kPrivateFile);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail(
            why,
            QStringLiteral("cannot make a new file in %1: %2").arg(path_, qt_error_string(errno)));
    bool whole = false;
    QString reason;
    {
        QFile out;
        // Unbuffered: each write reaches the system at once, and its failure is seen.
        if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                      QFileDevice::DontCloseHandle)) {
            reason = out.errorString();
        } else if (::fchmod(fd, kPrivateFile) != 0) {
            reason = qt_error_string(errno);
        } else if (write(out, &reason)) {
            // A full disk, a quota or EIO may show itself only here.
            if (::fsync(fd) != 0)
                reason = qt_error_string(errno);
            else
                whole = true;
        }
    }
    if (::close(fd) != 0 && whole) {
        whole = false;
        reason = qt_error_string(errno);
    }
    if (whole && ::renameat(fd_, partial.constData(), fd_, native(name).constData()) != 0) {
        whole = false;
        reason = qt_error_string(errno);
    }
    if (!whole) {
        ::unlinkat(fd_, partial.constData(), 0);
        return fail(why,
                    reason.isEmpty() ? QStringLiteral("the new file cannot be written") : reason);
    }
    // The new name is on the disk only once the folder is.
    ::fsync(fd_);
    return true;
}

std::unique_ptr<QFile> PrivateFolder::unnamedFile(QString* why) const {
    int fd = ::openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateFile);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a name of its own, removed at once.
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            const QByteArray name =
                ".partyforge-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            fd = ::openat(fd_, name.constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          kPrivateFile);
            if (fd >= 0)
                ::unlinkat(fd_, name.constData(), 0);
            else if (errno != EEXIST)
                break;
        }
    }
    if (fd < 0) {
        fail(why, QStringLiteral("cannot make a temporary file in %1: %2")
                      .arg(path_, qt_error_string(errno)));
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(why, QStringLiteral("cannot make a temporary file in %1: %2")
                      .arg(path_, file->errorString()));
        return nullptr;
    }
    return file;
}

bool PrivateFolder::contains(const QString& name) const {
    struct stat info {};
    return ::fstatat(fd_, native(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PrivateFolder::remove(const QString& name, QString* why) const {
    if (::unlinkat(fd_, native(name).constData(), 0) == 0 || errno == ENOENT)
        return true;
    return fail(why,
                QStringLiteral("cannot remove %1: %2").arg(filePath(name), qt_error_string(errno)));
}

bool PrivateFolder::renameNoReplace(const QString& from, const QString& to, QString* why,
                                    bool* taken) const {
    const bool renamed = ::renameat2(fd_, native(from).constData(), fd_, native(to).constData(),
                                     RENAME_NOREPLACE) == 0;
    if (taken)
        *taken = !renamed && errno == EEXIST;
    return renamed || fail(why, qt_error_string(errno));
}

QStringList PrivateFolder::fileNames() const {
    QStringList names;
    const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        return names;
    }
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(entries)) {
        struct stat info {};
        if (::fstatat(fd_, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == self)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(entries);
    return names;
}

std::optional<qint64> PrivateFolder::freeBytes() const {
    struct statvfs room {};
    if (::fstatvfs(fd_, &room) != 0)
        return std::nullopt;
    // What an unprivileged writer may use: the blocks kept for root are not counted.
    return static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
}

std::optional<PrivateFolder> MakePrivateFolder(const QString& directory, const QString& what,
                                               QString* why) {
    if (!makeFolders(directory, what, why))
        return std::nullopt;
    const int fd = openChecked(directory, what, why, nullptr);
    if (fd < 0)
        return std::nullopt;
    return PrivateFolder(fd, directory);
}

std::optional<PrivateFolder> OpenPrivateFolder(const QString& directory, const QString& what,
                                               QString* why, bool* missing) {
    if (missing)
        *missing = false;
    const int fd = openChecked(directory, what, why, missing);
    if (fd < 0)
        return std::nullopt;
    return PrivateFolder(fd, directory);
}

QString UserDataFolder(const QString& sub) {
    // Without an application name Qt answers the data folder that all programs share.
    const QString data =
        QCoreApplication::applicationName().isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Partyforge")
            : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (data.isEmpty() || data == QStringLiteral("/Partyforge"))
        return {};
    return data + QLatin1Char('/') + sub;
}

QString StateFileStem(const QString& statePath, int hashDigits) {
    // A file name holds at most 255 bytes; this leaves room for the hash, a time and a suffix.
    constexpr qsizetype kStateNameBytes = 200;
    QString name = QFileInfo(statePath).fileName();
    while (QFile::encodeName(name).size() > kStateNameBytes) {
        name.chop(1);
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    const QString pathHash = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(statePath), QCryptographicHash::Sha256)
            .toHex()
            .left(hashDigits));
    return name + QLatin1Char('.') + pathHash;
}

} // namespace partyforge::storage
