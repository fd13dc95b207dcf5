#include "state_sequence.h"

#include "converter_run.h"
#include "failure.h"
#include "party_layout.h"
#include "sequence_scope.h"
#include "state_replacement.h"
#include "value_codecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <optional>

namespace partyforge::state {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGzipTrailer = 8;

struct StateFacts {
    qint64 size = 0;
    bool gzip = false;
    qint64 recordedSize = 0; // gzip ISIZE: a size hint only (modulo 2^32, last member only)
};

std::optional<StateFacts> inspectState(const QString& statePath, QString* error) {
    const QFileInfo info(statePath);
    if (!info.exists()) {
        Fail(error, QStringLiteral("state file not found: %1").arg(statePath));
        return std::nullopt;
    }
    if (!info.isFile()) {
        Fail(error, QStringLiteral("state path is not a file: %1").arg(statePath));
        return std::nullopt;
    }
    QFile file(statePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(error, QStringLiteral("cannot read the state file: %1").arg(file.errorString()));
        return std::nullopt;
    }
    StateFacts facts;
    facts.size = file.size();
    facts.gzip = file.read(2) == QByteArrayLiteral("\x1f\x8b");
    if (facts.gzip && facts.size >= kGzipTrailer && file.seek(facts.size - 4)) {
        const QByteArray trailer = file.read(4);
        if (trailer.size() == 4)
            facts.recordedSize = qFromLittleEndian<quint32>(trailer.constData());
    }
    return facts;
}

std::chrono::milliseconds waitBound(const SequenceSettings& settings, const StateFacts& facts) {
    // A highly compressed state expands far beyond its own size; the recorded size helps.
    const qint64 bytes = std::max(facts.size, facts.recordedSize);
    const auto perMiB = settings.waitPerMiB.count();
    return settings.waitFloor + std::chrono::milliseconds((perMiB * bytes + kMiB - 1) / kMiB);
}

QString programDirectoryOf(const SequenceSettings& settings) {
    if (!settings.programDirectory.isEmpty())
        return settings.programDirectory;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Removes an earlier sequence's leftover, which could otherwise pass for this run's output.
bool removeLeftover(const QString& path, const QString& what, QString* error) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    return Fail(error, QStringLiteral("cannot remove the leftover %1 %2 of an earlier run: %3")
                           .arg(what, path, file.errorString()));
}

// Whether statePath names the converter or one of the files it writes and the sequence deletes:
// such a state would be deleted as a leftover or overwritten by the converter.
bool isConvertersOwnFile(const QString& statePath, const QString& directory,
                         const ConverterPaths& paths) {
    const QString state = QFileInfo(statePath).canonicalFilePath();
    const QString dir = QDir(directory).canonicalPath();
    if (state.isEmpty() || dir.isEmpty())
        return false;
    for (const QString& own : {paths.converter, paths.workFile, paths.flag})
        if (state == dir + QLatin1Char('/') + QFileInfo(own).fileName())
            return true;
    return false;
}

// Makes the complete plain copy of the state in the work file, or says why there is none.
bool convertState(const QString& statePath, const StateFacts& facts,
                  const SequenceSettings& settings, const ConverterPaths& paths, QString* error) {
    const std::chrono::milliseconds bound = waitBound(settings, facts);
    const ConverterRun run = RunConverter(paths, QFileInfo(statePath).absoluteFilePath(), bound);
    if (run.end != ConverterEnd::Finished || run.crashed || run.exitCode != 0)
        return Fail(error, DescribeConverterFailure(run, facts.gzip, bound));
    // Exit code 0 means the whole input was converted; the lengths catch a converter that
    // claims so wrongly.
    const QFileInfo work(paths.workFile);
    if (!work.isFile())
        return Fail(error, QStringLiteral("converter left no work file %1").arg(paths.workFile));
    const qint64 length = work.size();
    if (!facts.gzip && length != facts.size)
        return Fail(error,
                    QStringLiteral("the converter's copy of the state file is incomplete (%1 of %2 bytes)")
                        .arg(length)
                        .arg(facts.size));
    if (length < kMinimumStateLength)
        return Fail(error, QStringLiteral("state file is damaged: its plain form holds %1 bytes, "
                                          "fewer than the %2 of the party data")
                               .arg(length)
                               .arg(kMinimumStateLength));
    return true;
}

// The steps both sequences share up to a complete work file in scope's paths.
bool prepareWorkFile(const QString& statePath, const SequenceSettings& settings, bool forSave,
                     SequenceScope& scope, QString* error) {
    const std::optional<StateFacts> facts = inspectState(statePath, error);
    if (!facts)
        return false;
    if (forSave && IsReadOnlyState(statePath))
        return Fail(error, QStringLiteral("state file is read-only"));

    const QString directory = programDirectoryOf(settings);
    ConverterPaths& paths = scope.paths;
    paths = ConverterPathsIn(directory);
    const QFileInfo converter(paths.converter);
    if (directory.isEmpty() || !converter.isFile() || !converter.isExecutable())
        return Fail(error, QStringLiteral("converter not found next to the editor"));
    if (isConvertersOwnFile(statePath, directory, paths))
        return Fail(error, QStringLiteral("the state file cannot be one of the converter's own files: %1")
                               .arg(QFileInfo(statePath).canonicalFilePath()));
    if (!QFileInfo(directory).isWritable())
        return Fail(error, QStringLiteral("the program directory %1 is not writable").arg(directory));
    if (!removeLeftover(paths.flag, QStringLiteral("completion flag"), error) ||
        !removeLeftover(paths.workFile, QStringLiteral("work file"), error))
        return false;
    scope.cleanup.emplace(paths);
    return convertState(statePath, *facts, settings, paths, error);
}

bool refuseEmptyPath(const QString& statePath, QString* error) {
    return statePath.isEmpty() && !Fail(error, QStringLiteral("no state file was given"));
}

// Puts image's names and records and the money bytes into the work file.
bool writeParty(const QString& workFile, const PartyImage& image, double money, QString* error) {
    QFile work(workFile);
    QString why;
    bool written = work.open(QIODevice::ReadWrite) && image.writeRegions(work, &why);
    if (written) {
        work.close();
        written = work.error() == QFileDevice::NoError;
    }
    if (!written)
        return Fail(error, QStringLiteral("cannot write the work file %1: %2")
                               .arg(workFile, why.isEmpty() ? work.errorString() : why));
    // Three bytes hold 0..16777215; a value the field let through beyond that is held there.
    const double held = std::isnan(money) ? 0.0 : std::clamp(money, 0.0, 16777215.0);
    if (!WriteTriple(kLucrePosition, held, workFile, &why))
        return Fail(error, QStringLiteral("cannot write the work file %1: %2").arg(workFile, why));
    return true;
}

} // namespace

bool LoadState(const QString& statePath, const SequenceSettings& settings, LoadedState& loaded,
               QString* error) {
    if (refuseEmptyPath(statePath, error))
        return false;
    SequenceScope scope(settings);
    if (!prepareWorkFile(statePath, settings, false, scope, error))
        return false;

    LoadedState read;
    {
        QFile work(scope.paths.workFile);
        QString why;
        if (!work.open(QIODevice::ReadOnly) || !read.image.readRegions(work, &why))
            return Fail(error, QStringLiteral("cannot read the work file %1: %2")
                                   .arg(scope.paths.workFile, why.isEmpty() ? work.errorString() : why));
    }
    read.money = ReadTriple(read.image.lucreWord(), read.image.lucreHigh());

    // The regions match the state file's content, so the load stands even when the plain
    // copy cannot take the state file's place.
    QString why;
    if (IsReadOnlyState(statePath))
        read.notice = QStringLiteral("state file is read-only: it was not rewritten in plain form");
    else if (!ReplaceStateFile(statePath, scope.paths.workFile, &why))
        read.notice = QStringLiteral("state file was not rewritten in plain form: %1").arg(why);
    loaded = read;
    return true;
}

bool SaveState(const QString& statePath, const PartyImage& image, double money,
               const SequenceSettings& settings, QString* error) {
    if (refuseEmptyPath(statePath, error))
        return false;
    SequenceScope scope(settings);
    return prepareWorkFile(statePath, settings, true, scope, error) &&
           writeParty(scope.paths.workFile, image, money, error) &&
           ReplaceStateFile(statePath, scope.paths.workFile, error);
}

} // namespace partyforge::state
