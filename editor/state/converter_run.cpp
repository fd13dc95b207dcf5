#include "converter_run.h"

#include "packrelay_protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

namespace protocol = packrelay::protocol;

QString protocolText(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool entryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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

QString secondsText(std::chrono::milliseconds bound) {
    if (bound.count() % 1000 == 0)
        return QString::number(bound.count() / 1000);
    return QString::number(static_cast<double>(bound.count()) / 1000.0, 'f', 1);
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
            base + QStringLiteral("partyforge.lock")};
}

bool RemoveWithRetry(const QString& path) {
    for (int attempt = 0; attempt < kFlagRemovalAttempts; ++attempt) {
        if (!entryExists(path) || QFile::remove(path))
            return true;
        QThread::msleep(kPollMilliseconds);
    }
    return !entryExists(path);
}

ConverterRun RunConverter(const ConverterPaths& paths, const QString& statePath,
                          std::chrono::milliseconds bound, int lockDescriptor, qint64 expectedSize,
                          const ProgressReport& progress) {
    ConverterRun run;
    QProcess process;
    process.setProgram(paths.converter);
    // An argument list reaches the program unchanged: no shell, no quoting.
    process.setArguments({protocolText(protocol::kDecompressMode), statePath});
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
    const auto keepGoing = [&] {
        if (!progress || sinceReport.elapsed() < kReportMilliseconds)
            return true;
        sinceReport.restart();
        return progress(QFileInfo(paths.workFile).size(), expectedSize);
    };
    bool flagSeen = false;
    while (true) {
        if (!flagSeen && QFileInfo::exists(paths.flag))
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
        if (!keepGoing()) {
            run.end = ConverterEnd::Cancelled;
            break;
        }
        process.waitForFinished(kPollMilliseconds);
    }

    if (run.end == ConverterEnd::TimedOut || run.end == ConverterEnd::Cancelled) {
        if (process.processId() > 0)
            ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.kill();
        process.waitForFinished(static_cast<int>(kExitGrace.count()));
    } else {
        // It may have created the flag just before it exited.
        flagSeen = flagSeen || QFileInfo::exists(paths.flag);
        run.end = flagSeen ? ConverterEnd::Finished : ConverterEnd::NoFlag;
        run.crashed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
    }
    run.detail = errorLines(process.readAllStandardError());
    RemoveWithRetry(paths.flag);
    return run;
}

failure::Failure DescribeConverterFailure(const ConverterRun& run, bool inputIsGzip,
                                          std::chrono::milliseconds bound) {
    switch (run.end) {
    case ConverterEnd::FailedToStart:
        return {.reason = withDetail(QStringLiteral("converter could not be started"), run.detail)};
    case ConverterEnd::TimedOut:
        return {.kind = FailureKind::ConverterTimedOut,
                .reason =
                    QStringLiteral("converter did not finish in %1 s").arg(secondsText(bound)),
                .waited = bound};
    case ConverterEnd::Cancelled:
        return failure::CancelledFailure();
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
    if (run.exitCode == protocol::Code(ExitStatus::InputFailed))
        return inputIsGzip
                   ? Failure{.kind = FailureKind::StateDamaged,
                             .reason = withDetail(QStringLiteral("state file is damaged: its "
                                                                 "compressed data cannot be read"),
                                                  run.detail)}
                   : Failure{.reason = withDetail(QStringLiteral("converter could not copy the "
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
