#include "converter_home.h"

#include "converter_run.h"
#include "failure/failure.h"
#include "packrelay_protocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace partyforge::state {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;
namespace protocol = packrelay::protocol;

Descriptor::~Descriptor() {
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

std::shared_ptr<const Descriptor> held(int fd) {
    return std::make_shared<const Descriptor>(fd);
}

bool mayWrite(const QString& directory) {
    // access() also answers for a read-only mount and an immutable directory, even for root.
    return ::access(native(directory).constData(), W_OK | X_OK) == 0;
}

// The workspace must be a real directory of this user that nobody else may write; a link or
// another user's directory there would hand the converter's files to someone else. What was
// checked is held open and used from then on, so a folder put in its place later (by whoever
// may write a folder above it) is never used.
std::shared_ptr<const Descriptor> openWorkspace(const QString& workspace, Failure* error) {
    const auto failed = [&](const QString& why) {
        Fail(error,
             {.kind = FailureKind::WorkspaceUnavailable,
              .reason =
                  QStringLiteral("cannot make the private workspace %1: %2").arg(workspace, why),
              .path = workspace,
              .cause = why});
        return nullptr;
    };
    const QByteArray path = native(workspace);
    if (!QDir().mkpath(QFileInfo(workspace).absolutePath()) ||
        (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST))
        return failed(QStringLiteral("the folder cannot be created"));
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failed(errno == ENOTDIR || errno == ELOOP ? QStringLiteral("it is not a folder")
                                                         : qt_error_string(errno));
    auto folder = held(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failed(qt_error_string(errno));
    if (!S_ISDIR(info.st_mode))
        return failed(QStringLiteral("it is not a folder"));
    if (info.st_uid != ::geteuid())
        return failed(QStringLiteral("it belongs to another user"));
    if ((info.st_mode & 07777) != S_IRWXU && ::fchmod(fd, S_IRWXU) != 0)
        return failed(qt_error_string(errno));
    return folder;
}

bool mayRunPrograms(const Descriptor& folder) {
    struct statvfs system {};
    return ::fstatvfs(folder.fd(), &system) != 0 || (system.f_flag & ST_NOEXEC) == 0;
}

// Everything fd holds from its start, or nothing when it cannot be read whole.
std::optional<QByteArray> readWhole(int fd, qint64 size) {
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
}

QByteArray protocolName(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The copy name in folder, opened, when it is this user's program with exactly bytes.
std::shared_ptr<const Descriptor> openSameCopy(const Descriptor& folder, const QByteArray& name,
                                               const QByteArray& bytes) {
    const int fd = ::openat(folder.fd(), name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    auto copy = held(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & S_IXUSR) == 0 || info.st_size != bytes.size())
        return nullptr;
    const std::optional<QByteArray> content = readWhole(fd, info.st_size);
    return content && *content == bytes ? copy : nullptr;
}

// Writes bytes as the program name in folder, with the given times: written under another
// name and renamed into place whole, so no run ever starts a half-written converter.
bool writeCopy(const Descriptor& folder, const QByteArray& name, const QByteArray& bytes,
               const struct stat& times, QString* why) {
    const QByteArray partial = '.' + name + ".new";
    ::unlinkat(folder.fd(), partial.constData(), 0); // left by an editor that was killed
    const int fd = ::openat(folder.fd(), partial.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
    if (fd < 0) {
        if (why)
            *why = qt_error_string(errno);
        return false;
    }
    bool written = true;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            written = false;
    }
    const struct timespec kept[2] = {times.st_atim, times.st_mtim};
    written =
        written && ::fchmod(fd, S_IRWXU) == 0 && ::futimens(fd, kept) == 0 && ::fsync(fd) == 0;
    const int failure = errno;
    written = ::close(fd) == 0 && written;
    if (!written ||
        ::renameat(folder.fd(), partial.constData(), folder.fd(), name.constData()) != 0) {
        const QString reason = qt_error_string(written ? errno : failure);
        ::unlinkat(folder.fd(), partial.constData(), 0);
        if (why)
            *why = reason;
        return false;
    }
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

template <typename Header> bool headerTablesWithin(const QByteArray& bytes) {
    Header header;
    if (bytes.size() < qsizetype(sizeof header))
        return false;
    std::memcpy(&header, bytes.constData(), sizeof header);
    const auto end = [](quint64 offset, quint64 count, quint64 size) {
        return offset + count * size;
    };
    const quint64 length = static_cast<quint64>(bytes.size());
    return end(header.e_phoff, header.e_phnum, header.e_phentsize) <= length &&
           end(header.e_shoff, header.e_shnum, header.e_shentsize) <= length;
}

// Whether bytes can be a whole program: a program of this machine ends with its section
// headers, which a half-written copy lacks. Anything else (a script) counts as whole.
bool looksWhole(const QByteArray& bytes) {
    if (!bytes.startsWith(ELFMAG) || bytes.size() <= EI_DATA)
        return true;
    constexpr char kNativeData =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ELFDATA2LSB : ELFDATA2MSB;
    if (bytes[EI_DATA] != kNativeData)
        return true;
    switch (bytes[EI_CLASS]) {
    case ELFCLASS64:
        return headerTablesWithin<Elf64_Ehdr>(bytes);
    case ELFCLASS32:
        return headerTablesWithin<Elf32_Ehdr>(bytes);
    default:
        return true;
    }
}

} // namespace

QString PrivateWorkspace() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/converter");
}

QString RuntimeWorkspace() {
    // Read from the environment: where it is not set, Qt would make a folder of its own in /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        return {};
    // The same folder names below it as below the cache folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = cache.startsWith(generic) ? cache.mid(generic.size()) : QString();
    return QDir::cleanPath(runtime + QLatin1Char('/') + own) + QStringLiteral("/converter");
}

std::optional<ConverterHome> FindConverterHome(const QString& programDirectory, Failure* error) {
    const QFileInfo listed(ConverterPathsIn(programDirectory).converter);
    if (programDirectory.isEmpty() || !listed.isFile() || !listed.isExecutable()) {
        Fail(error, {.kind = FailureKind::ConverterMissing,
                     .reason = QStringLiteral("converter not found next to the editor"),
                     .path = programDirectory});
        return std::nullopt;
    }
    ConverterHome home;
    home.installed = listed.canonicalFilePath();
    home.directory = QFileInfo(home.installed).absolutePath();
    if (mayWrite(home.directory)) {
        const int fd =
            ::open(native(home.directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            Fail(error, {.reason = QStringLiteral("cannot open the program directory %1: %2")
                                       .arg(home.directory, qt_error_string(errno))});
            return std::nullopt;
        }
        home.folder = held(fd);
        return home;
    }

    home.privateCopy = true;
    QStringList tried;
    for (const QString& place : {PrivateWorkspace(), RuntimeWorkspace()}) {
        if (place.isEmpty())
            continue;
        std::shared_ptr<const Descriptor> folder = openWorkspace(place, error);
        if (!folder)
            return std::nullopt;
        // A converter copied there could not be started (a cache mounted noexec).
        if (!mayRunPrograms(*folder)) {
            tried << place;
            continue;
        }
        home.directory = place;
        home.folder = std::move(folder);
        return home;
    }
    const QString programs = QFileInfo(home.installed).absolutePath();
    if (tried.isEmpty()) {
        Fail(error,
             {.reason = QStringLiteral("the program directory %1 is not writable and there is no "
                                       "cache folder for a private workspace")
                            .arg(programs)});
        return std::nullopt;
    }
    const QString places = tried.join(QStringLiteral(", "));
    Fail(error, {.kind = FailureKind::WorkspaceNotExecutable,
                 .reason = QStringLiteral("no place may run the converter: the program directory "
                                          "%1 is not writable, and %2 may not run programs "
                                          "(mounted noexec)")
                               .arg(programs, places),
                 .path = places});
    return std::nullopt;
}

bool RefreshConverterCopy(ConverterHome& home, Failure* error,
                          const std::function<void()>& afterRead) {
    if (!home.privateCopy)
        return true;
    if (!home.folder && !(home.folder = openWorkspace(home.directory, error)))
        return false;
    const QByteArray name = protocolName(protocol::kConverterName);
    const auto failed = [&](const QString& why) {
        return Fail(
            error, {.reason = QStringLiteral("cannot copy the converter into the private workspace "
                                             "%1: %2")
                                  .arg(home.directory, why)});
    };
    struct stat installed {};
    if (::stat(native(home.installed).constData(), &installed) != 0)
        return failed(qt_error_string(errno));
    const int in =
        ::open(native(home.installed).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return failed(qt_error_string(errno));
    const Descriptor source(in);
    // An update that writes the installed file in place must not hand a half of it to the run:
    // the file must stay the same while it is read, and be a whole program.
    struct stat opened {};
    if (::fstat(in, &opened) != 0)
        return failed(qt_error_string(errno));
    if (!S_ISREG(opened.st_mode))
        return failed(QStringLiteral("the installed converter is not a regular file"));
    const QByteArray bytes = readWhole(in, opened.st_size).value_or(QByteArray());
    if (afterRead)
        afterRead();
    struct stat after {};
    struct stat named {};
    if (!sameFile(opened, installed) || ::fstat(in, &after) != 0 || !sameFile(after, opened) ||
        ::stat(native(home.installed).constData(), &named) != 0 || !sameFile(named, opened) ||
        named.st_ino != opened.st_ino || bytes.size() != opened.st_size || !looksWhole(bytes))
        return Fail(error, {.kind = FailureKind::ConverterChanging,
                            .reason = QStringLiteral("the installed converter %1 is changing or "
                                                     "incomplete; try again")
                                          .arg(home.installed),
                            .path = home.installed});
    // Its content decides, never its size and time: those anyone can give a program of theirs.
    home.copy = openSameCopy(*home.folder, name, bytes);
    if (home.copy)
        return true;
    QString why;
    if (!writeCopy(*home.folder, name, bytes, opened, &why))
        return failed(why);
    home.copy = openSameCopy(*home.folder, name, bytes);
    return home.copy ? true : failed(QStringLiteral("the copy is not the installed converter"));
}

} // namespace partyforge::state
