#include "converter_run.h"

#include "failure/seconds_text.h"
#include "packrelay_protocol.h"
#include "state_size.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace partyforge::state {

using failure::Failure;
using failure::FailureKind;

namespace {

// Short enough that a load is not held up noticeably by the test for the flag.
constexpr int kPollMilliseconds = 2;
// The converter writes the flag as its last act; this much grace lets it exit.
constexpr std::chrono::milliseconds kExitGrace{1000};
constexpr int kFlagRemovalAttempts = 50;
// Often enough for a progress bar that moves smoothly, seldom enough to cost nothing.
constexpr qint64 kReportMilliseconds = 40;
// A work file beyond its expected size (its gzip trailer understated it) is stopped while this
// much room, or half the room there was, is left: more than the converter writes between looks.
constexpr qint64 kRoomKept = qint64(64) << 20;

namespace protocol = packrelay::protocol;

QString protocolText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

qint64 sizeIn(const ConverterPaths& paths, const QString& path) {
    struct stat info {};
    return ::fstatat(paths.folder, NameIn(paths, path).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
               ? info.st_size
               : 0;
}

// The converter reports each failed step on a line of its own; the first is often the cause
// (no room for the work file) and the last its consequence (no room for the flag).
QString errorLines(const QByteArray& output) {
    QStringList lines;
    for (const QByteArray& line : output.split('\n')) {
        const QString text = QString::fromLocal8Bit(line).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    QString joined = lines.join(QStringLiteral("; "));
    if (joined.size() > 400)
        joined = joined.left(400) + QStringLiteral("...");
    return joined;
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString signalText(int signal) {
    const char* name = ::strsignal(signal);
    return name ? QStringLiteral("%1 (%2)").arg(signal).arg(QString::fromLocal8Bit(name))
                : QString::number(signal);
}

} // namespace

ConverterPaths ConverterPathsIn(const QString& directory) {
    const QString dir = QDir::fromNativeSeparators(directory);
    const QString base = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    return {base + protocolText(protocol::kConverterName),
            base + protocolText(protocol::kWorkFileName), base + protocolText(protocol::kFlagName),
            base + QStringLiteral("partyforge.lock"), base + protocolText(protocol::kRzipFileName)};
}

ConverterPaths ConverterPathsIn(const ConverterHome& home) {
    ConverterPaths paths = ConverterPathsIn(home.directory);
    if (home.folder)
        paths.folder = home.folder->fd();
    if (home.copy)
        paths.program = home.copy->fd();
    return paths;
}

QByteArray NameIn(const ConverterPaths& paths, const QString& path) {
    return QFile::encodeName(paths.folder == AT_FDCWD ? path : QFileInfo(path).fileName());
}

bool ExistsIn(const ConverterPaths& paths, const QString& path) {
    struct stat info {};
    return ::fstatat(paths.folder, NameIn(paths, path).constData(), &info, AT_SYMLINK_NOFOLLOW) ==
           0;
}

namespace {

// Opens path, one of paths' files that the converter writes (what names it), as OpenWorkFile
// says.
bool openConverterOutput(const ConverterPaths& paths, const QString& path, const QString& what,
                         QIODevice::OpenMode mode, QFile& file, Failure* error) {
    const int access = mode & QIODevice::WriteOnly ? O_RDWR : O_RDONLY;
    const int fd = ::openat(paths.folder, NameIn(paths, path).constData(),
                            access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno != ELOOP)
        return failure::Fail(error,
                             {.reason = QStringLiteral("converter left no %1 %2").arg(what, path)});
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return failure::Fail(
            error, {.kind = FailureKind::NotRegularInConverterFolder,
                    .reason = QStringLiteral("the %1 %2 is not a regular file").arg(what, path),
                    .path = path});
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure::Fail(
            error,
            {.reason =
                 QStringLiteral("cannot open the %1 %2: %3").arg(what, path, file.errorString())});
    }
    return true;
}

} // namespace

bool OpenWorkFile(const ConverterPaths& paths, QIODevice::OpenMode mode, QFile& work,
                  Failure* error) {
    return openConverterOutput(paths, paths.workFile, QStringLiteral("work file"), mode, work,
                               error);
}

bool OpenPackedFile(const ConverterPaths& paths, QFile& packed, Failure* error) {
    return openConverterOutput(paths, paths.packedFile, QStringLiteral("packed file"),
                               QIODevice::ReadOnly, packed, error);
}

bool RemoveWithRetry(const ConverterPaths& paths, const QString& path) {
    const QByteArray name = NameIn(paths, path);
    for (int attempt = 0; attempt < kFlagRemovalAttempts; ++attempt) {
        if (::unlinkat(paths.folder, name.constData(), 0) == 0 || errno == ENOENT)
            return true;
        QThread::msleep(kPollMilliseconds);
    }
    return !ExistsIn(paths, path);
}

ConverterRun RunConverter(const ConverterPaths& paths, const ConverterJob& job,
                          std::chrono::milliseconds bound, int lockDescriptor, qint64 expectedSize,
                          const ProgressReport& progress, qint64 mostBytes) {
    ConverterRun run;
    QProcess process;
    // A copy in the workspace starts as the very file whose content was checked, whatever its
    // name there leads to by now; Qt's pipes and exit status work as for any program.
    process.setProgram(paths.program >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(paths.program)
                                          : paths.converter);
    // An argument list reaches the program unchanged: no shell, no quoting.
    switch (job.mode) {
    case ConverterMode::Unpack:
        process.setArguments({protocolText(protocol::kDecompressMode), job.input});
        break;
    case ConverterMode::UnpackRzip:
        process.setArguments({protocolText(protocol::kRzipDecompressMode), job.input});
        break;
    case ConverterMode::PackRzip:
        process.setArguments(
            {protocolText(protocol::kRzipCompressMode), job.input, QString::number(job.chunkSize)});
        break;
    }
    const QString& output = job.mode == ConverterMode::PackRzip ? paths.packedFile : paths.workFile;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The converter and whatever it starts hold the sequence's lock for as long as they run; in
    // a process group of their own, they all end when the run is stopped.
    process.setChildProcessModifier([lockDescriptor] {
        ::setpgid(0, 0);
        if (lockDescriptor >= 0)
            ::fcntl(lockDescriptor, F_SETFD, 0);
    });

    const QString workFolder = QFileInfo(output).absolutePath();
    const std::optional<qint64> room = FreeBytesIn(workFolder);
    const qint64 roomKept = room ? std::min(kRoomKept, *room / 2) : 0;

    QElapsedTimer clock;
    clock.start();
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(static_cast<int>(bound.count()))) {
        run.end = ConverterEnd::FailedToStart;
        run.detail = process.errorString();
        process.kill();
        process.waitForFinished(static_cast<int>(kExitGrace.count()));
        return run;
    }

    const auto remaining = [&]() { return bound.count() - clock.elapsed(); };
    QElapsedTimer sinceReport;
    sinceReport.start();
    // The size is looked at on every poll: a compressed state of zeros expands by a gigabyte a
    // second, and the disk must not fill before the bound stops it.
    const auto mustStop = [&]() -> std::optional<ConverterEnd> {
        const qint64 written = mostBytes > 0 || progress ? sizeIn(paths, output) : 0;
        if (mostBytes > 0 && written > mostBytes) {
            run.stopped = TooLargeFailure(QString(), written, mostBytes);
            return ConverterEnd::TooLarge;
        }
        if (room && written > expectedSize) {
            if (const std::optional<qint64> left = FreeBytesIn(workFolder);
                left && *left < roomKept) {
                run.stopped = {.kind = FailureKind::NoRoom,
                               .reason = QStringLiteral("no room for the work file in %1: the "
                                                        "state's plain form grew beyond %2 bytes, "
                                                        "more than its size told, and of the %3 "
                                                        "free only %4 were left")
                                             .arg(workFolder)
                                             .arg(written)
                                             .arg(*room)
                                             .arg(*left),
                               .path = workFolder,
                               .count = *room};
                return ConverterEnd::NoRoom;
            }
        }
        if (!progress || sinceReport.elapsed() < kReportMilliseconds)
            return std::nullopt;
        sinceReport.restart();
        if (!progress(written, expectedSize))
            return ConverterEnd::Cancelled;
        return std::nullopt;
    };
    bool flagSeen = false;
    while (true) {
        if (!flagSeen && ExistsIn(paths, paths.flag))
            flagSeen = true;
        if (process.state() == QProcess::NotRunning)
            break;
        if (flagSeen) {
            // Wait for the exit code, which tells whether the work file is complete.
            const qint64 wait = std::max<qint64>(remaining(), kExitGrace.count());
            if (!process.waitForFinished(static_cast<int>(wait)) &&
                process.state() != QProcess::NotRunning) {
                run.end = ConverterEnd::TimedOut;
                break;
            }
            continue;
        }
        if (remaining() <= 0) {
            run.end = ConverterEnd::TimedOut;
            break;
        }
        if (const std::optional<ConverterEnd> stop = mustStop()) {
            run.end = *stop;
            break;
        }
        process.waitForFinished(kPollMilliseconds);
    }

    if (run.end == ConverterEnd::TimedOut || run.end == ConverterEnd::Cancelled ||
        run.end == ConverterEnd::TooLarge || run.end == ConverterEnd::NoRoom) {
        if (process.processId() > 0)
            ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.kill();
        process.waitForFinished(static_cast<int>(kExitGrace.count()));
    } else {
        // It may have created the flag just before it exited.
        flagSeen = flagSeen || ExistsIn(paths, paths.flag);
        run.end = flagSeen ? ConverterEnd::Finished : ConverterEnd::NoFlag;
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
    }
    run.detail = errorLines(process.readAllStandardError());
    RemoveWithRetry(paths, paths.flag);
    return run;
}

namespace {

// The damage the converter found in an rzip state, at the byte its line names ("... at byte N").
Failure rzipDamage(const ConverterRun& run) {
    static const QRegularExpression at(QStringLiteral("at byte ([0-9]+)"));
    const QRegularExpressionMatch found = at.match(run.detail);
    if (!found.hasMatch())
        return {.kind = FailureKind::StateDamaged,
                .reason = withDetail(QStringLiteral("state file is damaged: its compressed data "
                                                    "cannot be read"),
                                     run.detail)};
    return {.kind = FailureKind::RzipChunkDamaged,
            .reason = withDetail(QStringLiteral("state file is damaged: a damaged rzip chunk"),
                                 run.detail),
            .count = found.captured(1).toLongLong()};
}

} // namespace

failure::Failure DescribeConverterFailure(const ConverterRun& run, forms::Packing input,
                                          std::chrono::milliseconds bound) {
    const bool inputIsGzip = input == forms::Packing::Gzip;
    const bool inputIsRzip = input == forms::Packing::Rzip;
    switch (run.end) {
    case ConverterEnd::FailedToStart:
        return {.reason = withDetail(QStringLiteral("converter could not be started"), run.detail)};
    case ConverterEnd::TimedOut:
        return {
            .kind = FailureKind::ConverterTimedOut,
            .reason =
                QStringLiteral("converter did not finish in %1 s").arg(failure::SecondsText(bound)),
            .waited = bound};
    case ConverterEnd::Cancelled:
        return failure::CancelledFailure();
    case ConverterEnd::TooLarge:
    case ConverterEnd::NoRoom:
        return run.stopped;
    case ConverterEnd::NoFlag:
    case ConverterEnd::Finished:
        break;
    }
    // After a crash the exit code is the signal that ended the converter.
    if (run.crashed)
        return {.reason = withDetail(QStringLiteral("converter crashed: killed by signal %1")
                                         .arg(signalText(run.exitCode)),
                                     run.detail)};
    using protocol::ExitStatus;
    if (run.end == ConverterEnd::NoFlag && run.exitCode == protocol::Code(ExitStatus::CloseFailed))
        return {.kind = FailureKind::WorkFileNotWritten,
                .reason = withDetail(
                    QStringLiteral("cannot write the work file: the converter could not close it"),
                    run.detail)};
    // A flag the converter could not finish is deleted again, so whether it was seen in that
    // moment says nothing about these statuses.
    if (run.exitCode == protocol::Code(ExitStatus::FlagFailed))
        return {.reason = withDetail(QStringLiteral("converter could not write its completion "
                                                    "flag in the program directory"),
                                     run.detail)};
    if (run.exitCode == protocol::Code(ExitStatus::OutputFailed))
        return {.kind = FailureKind::WorkFileNotWritten,
                .reason = withDetail(QStringLiteral("cannot write the work file"), run.detail)};
    if (inputIsRzip && run.exitCode == protocol::Code(ExitStatus::InputDamaged))
        return rzipDamage(run);
    // A state the converter cannot read may be whole: only damaged data are the content's.
    if (inputIsGzip && run.exitCode == protocol::Code(ExitStatus::InputDamaged))
        return {.kind = FailureKind::StateDamaged,
                .reason = withDetail(QStringLiteral("state file is damaged: its compressed data "
                                                    "cannot be read"),
                                     run.detail)};
    if (inputIsRzip && run.exitCode == protocol::Code(ExitStatus::InputBeingWritten))
        return {.kind = FailureKind::StateBeingWritten,
                .reason = withDetail(QStringLiteral("RetroArch is writing the state"), run.detail)};
    if (inputIsRzip && run.exitCode == protocol::Code(ExitStatus::InputUnsupported))
        return {.kind = FailureKind::StateFormUnsupported,
                .reason =
                    withDetail(QStringLiteral("the converter does not read this form"), run.detail),
                .cause = run.detail};
    if (run.exitCode == protocol::Code(ExitStatus::InputUnreadable))
        return {.reason = withDetail(inputIsGzip || inputIsRzip
                                         ? QStringLiteral("converter could not read the state file")
                                         : QStringLiteral("converter could not copy the "
                                                          "state file into the work file"),
                                     run.detail)};
    if (run.end == ConverterEnd::NoFlag)
        return {.reason = withDetail(
                    QStringLiteral("converter ended without signalling completion (exit code %1)")
                        .arg(run.exitCode),
                    run.detail)};
    return {.reason =
                withDetail(QStringLiteral("converter failed with exit code %1").arg(run.exitCode),
                           run.detail)};
}

} // namespace partyforge::state
