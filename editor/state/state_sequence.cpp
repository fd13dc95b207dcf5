#include "state_sequence.h"

#include "converter_run.h"
#include "party_layout.h"
#include "state_replacement.h"
#include "value_codecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#endif

namespace partyforge::state {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGzipTrailer = 8;

// Tells the window that a sequence runs, for exactly as long as it lives.
class SequenceGuard {
public:
    explicit SequenceGuard(const SequenceSettings& settings) : settings_(settings) {
        if (settings_.started)
            settings_.started();
    }
    ~SequenceGuard() {
        if (settings_.finished)
            settings_.finished();
    }
    SequenceGuard(const SequenceGuard&) = delete;
    SequenceGuard& operator=(const SequenceGuard&) = delete;

private:
    const SequenceSettings& settings_;
};

// A write beyond the file size limit fails with EFBIG while a sequence runs, instead of ending
// the editor (and the converter, which inherits this) by SIGXFSZ half way through a file.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
#ifdef SIGXFSZ
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        restore_ = sigaction(SIGXFSZ, &ignore, &previous_) == 0;
#endif
    }
    ~FileSizeSignalIgnored() {
#ifdef SIGXFSZ
        if (restore_)
            sigaction(SIGXFSZ, &previous_, nullptr);
#endif
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
#ifdef SIGXFSZ
    struct sigaction previous_ {};
    bool restore_ = false;
#endif
};

// The work file and flag are this sequence's own once the leftovers are gone: delete them
// whichever way the sequence ends.
class WorkFileCleanup {
public:
    explicit WorkFileCleanup(const ConverterPaths& paths) : paths_(paths) {}
    ~WorkFileCleanup() {
        RemoveWithRetry(paths_.workFile);
        RemoveWithRetry(paths_.flag);
    }
    WorkFileCleanup(const WorkFileCleanup&) = delete;
    WorkFileCleanup& operator=(const WorkFileCleanup&) = delete;

private:
    const ConverterPaths& paths_;
};

struct StateFacts {
    qint64 size = 0;
    bool gzip = false;
    qint64 recordedSize = 0; // gzip ISIZE: a size hint only (modulo 2^32, last member only)
};

std::optional<StateFacts> inspectState(const QString& statePath, QString& error) {
    const QFileInfo info(statePath);
    if (!info.exists()) {
        error = QStringLiteral("state file not found: %1").arg(statePath);
        return std::nullopt;
    }
    if (!info.isFile()) {
        error = QStringLiteral("state path is not a file: %1").arg(statePath);
        return std::nullopt;
    }
    QFile file(statePath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the state file: %1").arg(file.errorString());
        return std::nullopt;
    }
    StateFacts facts;
    facts.size = file.size();
    const QByteArray magic = file.read(2);
    facts.gzip = magic == QByteArrayLiteral("\x1f\x8b");
    if (facts.gzip && facts.size >= kGzipTrailer && file.seek(facts.size - 4)) {
        const QByteArray trailer = file.read(4);
        if (trailer.size() == 4)
            for (int i = 3; i >= 0; --i)
                facts.recordedSize = facts.recordedSize * 256 + static_cast<quint8>(trailer[i]);
    }
    return facts;
}

std::chrono::milliseconds waitBound(const SequenceSettings& settings, const StateFacts& facts) {
    // A highly compressed state expands far beyond its own size; the recorded size helps.
    const qint64 bytes = std::max(facts.size, facts.recordedSize);
    const auto perMiB = settings.waitPerMiB.count();
    return settings.waitFloor +
           std::chrono::milliseconds((perMiB * bytes + kMiB - 1) / kMiB);
}

QString secondsText(std::chrono::milliseconds bound) {
    if (bound.count() % 1000 == 0)
        return QString::number(bound.count() / 1000);
    return QString::number(static_cast<double>(bound.count()) / 1000.0, 'f', 1);
}

QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString programDirectoryOf(const SequenceSettings& settings) {
    if (!settings.programDirectory.isEmpty())
        return settings.programDirectory;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Removes an earlier sequence's leftover, which could otherwise pass for this run's output.
bool removeLeftover(const QString& path, const QString& what, QString& error) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    error = QStringLiteral("cannot remove the leftover %1 %2 of an earlier run: %3")
                .arg(what, path, file.errorString());
    return false;
}

// Whether statePath names the converter or one of the files it writes and the sequence deletes:
// such a state would be deleted as a leftover or overwritten by the converter.
bool isConvertersOwnFile(const QString& statePath, const QString& directory,
                         const ConverterPaths& paths) {
    const QString state = QFileInfo(statePath).canonicalFilePath();
    const QString dir = QDir(directory).canonicalPath();
    if (state.isEmpty() || dir.isEmpty())
        return false;
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    for (const QString& own : {paths.converter, paths.workFile, paths.flag})
        if (state.compare(dir + QLatin1Char('/') + QFileInfo(own).fileName(), names) == 0)
            return true;
    return false;
}

#ifdef Q_OS_UNIX
QString signalText(int signal) {
    const char* name = ::strsignal(signal);
    return name ? QStringLiteral("%1 (%2)").arg(signal).arg(QString::fromLocal8Bit(name))
                : QString::number(signal);
}
#endif

QString converterFailure(const ConverterRun& run, const StateFacts& facts,
                         std::chrono::milliseconds bound) {
    switch (run.end) {
    case ConverterEnd::FailedToStart:
        return withDetail(QStringLiteral("converter could not be started"), run.detail);
    case ConverterEnd::TimedOut:
        return QStringLiteral("converter did not finish in %1 s").arg(secondsText(bound));
    case ConverterEnd::NoFlag:
    case ConverterEnd::Finished:
        break;
    }
    if (run.crashed) {
#ifdef Q_OS_UNIX
        // After a crash the exit code is the signal that ended the converter.
        return withDetail(QStringLiteral("converter crashed: killed by signal %1")
                              .arg(signalText(run.exitCode)),
                          run.detail);
#else
        return withDetail(QStringLiteral("converter crashed"), run.detail);
#endif
    }
    if (run.end == ConverterEnd::NoFlag && run.exitCode == 1)
        return withDetail(QStringLiteral("cannot write the work file: the converter could not close it"),
                          run.detail);
    // The converter's own statuses: 3 no flag after a good conversion, 4 no room or no right
    // to write the work file. A flag it could not finish is deleted again, so whether it was
    // seen in that moment says nothing.
    if (run.exitCode == 3)
        return withDetail(QStringLiteral("converter could not write its completion flag in the "
                                         "program directory"),
                          run.detail);
    if (run.exitCode == 4)
        return withDetail(QStringLiteral("cannot write the work file"), run.detail);
    if (run.exitCode == 2 && facts.gzip)
        return withDetail(QStringLiteral("state file is damaged: its compressed data cannot be read"),
                          run.detail);
    if (run.exitCode == 2)
        return withDetail(QStringLiteral("converter could not copy the state file into the work file"),
                          run.detail);
    if (run.end == ConverterEnd::NoFlag)
        return withDetail(QStringLiteral("converter ended without signalling completion (exit code %1)")
                              .arg(run.exitCode),
                          run.detail);
    return withDetail(QStringLiteral("converter failed with exit code %1").arg(run.exitCode),
                      run.detail);
}

// Makes the complete plain copy of the state in the work file, or says why there is none.
bool convertState(const QString& statePath, const StateFacts& facts,
                  const SequenceSettings& settings, const ConverterPaths& paths, QString& error) {
    const std::chrono::milliseconds bound = waitBound(settings, facts);
    const ConverterRun run = RunConverter(paths, QFileInfo(statePath).absoluteFilePath(), bound);
    if (run.end != ConverterEnd::Finished || run.crashed || run.exitCode != 0) {
        error = converterFailure(run, facts, bound);
        return false;
    }
    // Exit code 0 means the whole input was converted; the lengths catch a converter that
    // claims so wrongly.
    const QFileInfo work(paths.workFile);
    if (!work.isFile()) {
        error = QStringLiteral("converter left no work file %1").arg(paths.workFile);
        return false;
    }
    const qint64 length = work.size();
    if (!facts.gzip && length != facts.size) {
        error = QStringLiteral("the converter's copy of the state file is incomplete (%1 of %2 bytes)")
                    .arg(length)
                    .arg(facts.size);
        return false;
    }
    if (length < kMinimumStateLength) {
        error = QStringLiteral("state file is damaged: its plain form holds %1 bytes, "
                               "fewer than the %2 of the party data")
                    .arg(length)
                    .arg(kMinimumStateLength);
        return false;
    }
    return true;
}

// Everything a sequence holds from its start to its end; members end in reverse order, so the
// work files are gone before the window hears that the sequence has finished.
struct SequenceScope {
    explicit SequenceScope(const SequenceSettings& settings) : guard(settings) {}
    const SequenceGuard guard;
    const FileSizeSignalIgnored sizeLimitFails;
    ConverterPaths paths;
    std::optional<WorkFileCleanup> cleanup;
};

// The steps both sequences share up to a complete work file in run's paths.
bool prepareWorkFile(const QString& statePath, const SequenceSettings& settings, bool forSave,
                     SequenceScope& run, QString& error) {
    ConverterPaths& paths = run.paths;
    const std::optional<StateFacts> facts = inspectState(statePath, error);
    if (!facts)
        return false;
    if (forSave && IsReadOnlyState(statePath)) {
        error = QStringLiteral("state file is read-only");
        return false;
    }

    const QString directory = programDirectoryOf(settings);
    paths = ConverterPathsIn(directory);
    const QFileInfo converter(paths.converter);
    if (directory.isEmpty() || !converter.isFile() || !converter.isExecutable()) {
        error = QStringLiteral("converter not found next to the editor");
        return false;
    }
    if (isConvertersOwnFile(statePath, directory, paths)) {
        error = QStringLiteral("the state file cannot be one of the converter's own files: %1")
                    .arg(QFileInfo(statePath).canonicalFilePath());
        return false;
    }
    if (!QFileInfo(directory).isWritable()) {
        error = QStringLiteral("the program directory %1 is not writable").arg(directory);
        return false;
    }
    if (!removeLeftover(paths.flag, QStringLiteral("completion flag"), error) ||
        !removeLeftover(paths.workFile, QStringLiteral("work file"), error))
        return false;
    run.cleanup.emplace(paths);
    return convertState(statePath, *facts, settings, paths, error);
}


} // namespace

LoadOutcome LoadState(const QString& statePath, const SequenceSettings& settings) {
    LoadOutcome outcome;
    if (statePath.isEmpty())
        return outcome;
    SequenceScope run(settings);
    if (!prepareWorkFile(statePath, settings, false, run, outcome.error))
        return outcome;
    const ConverterPaths& paths = run.paths;

    PartyImage image;
    {
        QFile work(paths.workFile);
        QString why;
        if (!work.open(QIODevice::ReadOnly) || !image.readRegions(work, &why)) {
            outcome.error = QStringLiteral("cannot read the work file %1: %2")
                                .arg(paths.workFile, why.isEmpty() ? work.errorString() : why);
            return outcome;
        }
    }

    // The regions match the state file's content, so the load stands even when the plain
    // copy cannot take the state file's place.
    if (IsReadOnlyState(statePath)) {
        outcome.notice = QStringLiteral("state file is read-only: it was not rewritten in plain form");
    } else {
        QString why;
        if (!ReplaceStateFile(statePath, paths.workFile, &why))
            outcome.notice = QStringLiteral("state file was not rewritten in plain form: %1").arg(why);
    }
    outcome.ok = true;
    outcome.image = image;
    outcome.money = ReadTriple(image.lucreWord(), image.lucreHigh());
    return outcome;
}

SaveOutcome SaveState(const QString& statePath, const PartyImage& image, double money,
                      const SequenceSettings& settings) {
    SaveOutcome outcome;
    if (statePath.isEmpty())
        return outcome;
    SequenceScope run(settings);
    if (!prepareWorkFile(statePath, settings, true, run, outcome.error))
        return outcome;
    const ConverterPaths& paths = run.paths;

    {
        QFile work(paths.workFile);
        QString why;
        bool written = work.open(QIODevice::ReadWrite) && image.writeRegions(work, &why);
        if (written) {
            work.close();
            written = work.error() == QFileDevice::NoError;
        }
        if (!written) {
            outcome.error = QStringLiteral("cannot write the work file %1: %2")
                                .arg(paths.workFile, why.isEmpty() ? work.errorString() : why);
            return outcome;
        }
    }

    // Three bytes hold 0..16777215; a value the field let through beyond that is held there.
    const double held = std::isnan(money) ? 0.0 : std::clamp(money, 0.0, 16777215.0);
    QString why;
    if (!WriteTriple(kLucrePosition, held, paths.workFile, &why)) {
        outcome.error = QStringLiteral("cannot write the work file %1: %2").arg(paths.workFile, why);
        return outcome;
    }

    if (!ReplaceStateFile(statePath, paths.workFile, &outcome.error))
        return outcome;
    outcome.ok = true;
    return outcome;
}

} // namespace partyforge::state
