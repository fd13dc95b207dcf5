#include "converter_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace partyforge::state {

namespace {

// Short enough that a load is not held up noticeably by the test for the flag.
constexpr int kPollMilliseconds = 2;
// The converter writes the flag as its last act; this much grace lets it exit.
constexpr std::chrono::milliseconds kExitGrace{1000};
constexpr int kFlagRemovalAttempts = 50;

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

} // namespace

ConverterPaths ConverterPathsIn(const QString& programDirectory) {
    const QString dir = QDir::fromNativeSeparators(programDirectory);
    const QString base = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
#ifdef Q_OS_WIN
    const QString converter = base + QStringLiteral("Packrelay.exe");
#else
    const QString converter = base + QStringLiteral("Packrelay");
#endif
    return {converter, base + QStringLiteral("newstate.dec"), base + QStringLiteral("flag.rdy")};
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
                          std::chrono::milliseconds bound) {
    ConverterRun run;
    QProcess process;
    process.setProgram(paths.converter);
    // An argument list reaches the program unchanged: no shell, no quoting.
    process.setArguments({QStringLiteral("-dec"), statePath});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
    // The converter is a console program; it must not flash a console window.
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif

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
        process.waitForFinished(kPollMilliseconds);
    }

    if (run.end == ConverterEnd::TimedOut) {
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

} // namespace partyforge::state
