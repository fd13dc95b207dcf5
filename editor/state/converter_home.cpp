#include "converter_home.h"

#include "converter_run.h"
#include "failure/failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::state {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool mayWrite(const QString& directory) {
    // access() also answers for a read-only mount and an immutable directory, even for root.
    return ::access(native(directory).constData(), W_OK | X_OK) == 0;
}

// The workspace must be a real directory of this user that nobody else may enter; a link or
// another user's directory there would hand the converter's files to someone else.
bool makeWorkspace(const QString& workspace, Failure* error) {
    const auto failed = [&](const QString& why) {
        return Fail(
            error,
            {.kind = FailureKind::WorkspaceUnavailable,
             .reason =
                 QStringLiteral("cannot make the private workspace %1: %2").arg(workspace, why),
             .path = workspace,
             .cause = why});
    };
    if (!QDir().mkpath(workspace))
        return failed(QStringLiteral("the folder cannot be created"));
    struct stat info {};
    if (::lstat(native(workspace).constData(), &info) != 0)
        return failed(qt_error_string(errno));
    if (!S_ISDIR(info.st_mode))
        return failed(QStringLiteral("it is not a folder"));
    if (info.st_uid != ::geteuid())
        return failed(QStringLiteral("it belongs to another user"));
    if ((info.st_mode & 07777) != S_IRWXU && ::chmod(native(workspace).constData(), S_IRWXU) != 0)
        return failed(qt_error_string(errno));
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
    if (mayWrite(home.directory))
        return home;

    home.directory = PrivateWorkspace();
    home.privateCopy = true;
    if (home.directory.isEmpty()) {
        Fail(error,
             {.reason = QStringLiteral("the program directory %1 is not writable and there is no "
                                       "cache folder for a private workspace")
                            .arg(QFileInfo(home.installed).absolutePath())});
        return std::nullopt;
    }
    if (!makeWorkspace(home.directory, error))
        return std::nullopt;
    return home;
}

bool RefreshConverterCopy(const ConverterHome& home, Failure* error,
                          const std::function<void()>& afterRead) {
    if (!home.privateCopy)
        return true;
    const QString copy = ConverterPathsIn(home.directory).converter;
    const auto failed = [&](const QString& why) {
        return Fail(
            error, {.reason = QStringLiteral("cannot copy the converter into the private workspace "
                                             "%1: %2")
                                  .arg(home.directory, why)});
    };
    struct stat installed {};
    if (::stat(native(home.installed).constData(), &installed) != 0)
        return failed(qt_error_string(errno));
    struct stat current {};
    if (::lstat(native(copy).constData(), &current) == 0 && S_ISREG(current.st_mode) &&
        (current.st_mode & S_IXUSR) && sameFile(current, installed))
        return true;

    QFile source(home.installed);
    if (!source.open(QIODevice::ReadOnly))
        return failed(source.errorString());
    // An update that writes the installed file in place must not hand a half of it to the run:
    // the file must stay the same while it is read, and be a whole program.
    struct stat opened {};
    if (::fstat(source.handle(), &opened) != 0)
        return failed(qt_error_string(errno));
    const QByteArray bytes = source.readAll();
    if (afterRead)
        afterRead();
    struct stat after {};
    struct stat named {};
    if (!sameFile(opened, installed) || ::fstat(source.handle(), &after) != 0 ||
        !sameFile(after, opened) || ::stat(native(home.installed).constData(), &named) != 0 ||
        !sameFile(named, opened) || named.st_ino != opened.st_ino ||
        bytes.size() != opened.st_size || !looksWhole(bytes))
        return Fail(error, {.kind = FailureKind::ConverterChanging,
                            .reason = QStringLiteral("the installed converter %1 is changing or "
                                                     "incomplete; try again")
                                          .arg(home.installed),
                            .path = home.installed});
    // Renamed into place whole, so no run ever starts a half-written converter.
    QSaveFile target(copy);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() ||
        !target.setPermissions(kOwnerOnly))
        return failed(target.errorString());
    const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
    if (::futimens(target.handle(), times) != 0)
        return failed(qt_error_string(errno));
    if (!target.commit())
        return failed(target.errorString());
    return true;
}

} // namespace partyforge::state
