#include "state_sequence.h"

#include "changed_while_read.h"
#include "converter_home.h"
#include "converter_run.h"
#include "failure/failure.h"
#include "party/party_layout.h"
#include "party/value_codecs.h"
#include "sequence_scope.h"
#include "state_backups.h"
#include "state_party.h"
#include "state_size.h"
#include "storage/resolved_path.h"
#include "storage/state_replacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <unistd.h>

namespace partyforge::state {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;
using party::PartyImage;
using storage::StateIdentity;

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGzipTrailer = 8;

struct StateFacts {
    qint64 size = 0;
    bool gzip = false;
    qint64 recordedSize = 0; // gzip ISIZE: a size hint only (modulo 2^32, last member only)
};

std::optional<StateFacts> inspectState(const QString& statePath, Failure* error) {
    QFile file(statePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(error,
             {.reason = QStringLiteral("cannot read the state file: %1").arg(file.errorString())});
        return std::nullopt;
    }
    StateFacts facts;
    facts.size = file.size();
    facts.gzip = file.read(2) == QByteArrayLiteral("\x1f\x8b");
    if (facts.gzip && facts.size >= kGzipTrailer && file.seek(facts.size - 4)) {
        const QByteArray trailer = file.read(4);
        if (trailer.size() == 4)
            facts.recordedSize =
                PlausibleRecordedSize(facts.size, qFromLittleEndian<quint32>(trailer.constData()));
    }
    return facts;
}

std::chrono::milliseconds waitBound(const SequenceSettings& settings, const StateFacts& facts) {
    // A highly compressed state expands far beyond its own size; the recorded size helps, but
    // it is the file's own word, so it adds no more than a state may hold.
    const qint64 bytes =
        std::max(facts.size, std::min(facts.recordedSize, settings.mostStateBytes));
    const auto perMiB = settings.waitPerMiB.count();
    return settings.waitFloor + std::chrono::milliseconds((perMiB * bytes + kMiB - 1) / kMiB);
}

QString programDirectoryOf(const SequenceSettings& settings) {
    if (!settings.programDirectory.isEmpty())
        return settings.programDirectory;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Removes an earlier sequence's leftover, which could otherwise pass for this run's output.
bool removeLeftover(const ConverterPaths& paths, const QString& path, const QString& what,
                    Failure* error) {
    if (::unlinkat(paths.folder, NameIn(paths, path).constData(), 0) == 0 || errno == ENOENT)
        return true;
    return Fail(error,
                {.reason = QStringLiteral("cannot remove the leftover %1 %2 of an earlier run: %3")
                               .arg(what, path, qt_error_string(errno))});
}

// Whether statePath names the converter or one of the files beside it that the sequence
// deletes or writes: such a state would be deleted as a leftover or overwritten.
bool isConvertersOwnFile(const QString& statePath, const ConverterPaths& paths) {
    const QString state = QFileInfo(statePath).canonicalFilePath();
    if (state.isEmpty())
        return false;
    for (const QString& own : {paths.converter, paths.workFile, paths.flag, paths.lock}) {
        const QFileInfo info(own);
        if (state == QDir(info.absolutePath()).canonicalPath() + QLatin1Char('/') + info.fileName())
            return true;
    }
    return false;
}

// Waits, within bound, until no other editor runs a sequence in the converter's directory. The
// lock passes on once every process of the holding sequence has ended, its converter too when
// its editor has died; it is never broken, however long that sequence takes.
bool lockConverterDirectory(SequenceScope& scope, std::chrono::milliseconds bound, Failure* error) {
    ConverterLock& lock = scope.lock.emplace(scope.paths.folder, scope.paths.lock);
    // Tried often, so that the wait ends soon after the holder; reported in slices, so that
    // the window keeps hearing from the sequence and may cancel it.
    constexpr std::chrono::milliseconds kPoll{2};
    constexpr std::chrono::milliseconds kSlice{50};
    QElapsedTimer clock;
    clock.start();
    qint64 reported = 0;
    ConverterLock::Attempt attempt;
    while ((attempt = lock.tryTake()) == ConverterLock::Attempt::Held &&
           clock.elapsed() < bound.count()) {
        if (clock.elapsed() - reported >= kSlice.count()) {
            reported = clock.elapsed();
            if (!scope.carryOn())
                return Fail(error, failure::CancelledFailure());
        }
        QThread::msleep(kPoll.count());
    }
    if (attempt == ConverterLock::Attempt::Taken)
        return true;
    if (attempt == ConverterLock::Attempt::Held)
        return Fail(error, {.kind = FailureKind::Busy,
                            .reason = QStringLiteral(
                                "another Partyforge window is loading or saving; try again")});
    if (attempt == ConverterLock::Attempt::NotRegular)
        return Fail(
            error,
            {.kind = FailureKind::NotRegularInConverterFolder,
             .reason =
                 QStringLiteral("the lock file %1 is not a regular file").arg(scope.paths.lock),
             .path = scope.paths.lock});
    return Fail(error,
                {.reason = QStringLiteral("cannot lock the converter's folder %1: %2")
                               .arg(QFileInfo(scope.paths.lock).absolutePath(),
                                    lock.errorNumber() == EACCES || lock.errorNumber() == EPERM
                                        ? QStringLiteral("permission denied")
                                        : QStringLiteral("the lock file cannot be written"))});
}

// Makes the complete plain copy of the state in the work file and opens it, or says why
// there is none.
bool convertState(const StateFacts& facts, bool forSave, std::chrono::milliseconds bound,
                  SequenceScope& scope, Failure* error) {
    const QString& statePath = scope.statePath;
    const qint64 mostBytes = scope.settings.mostStateBytes;
    const ConverterPaths& paths = scope.paths;
    // The plain size is known for a plain state; the gzip trailer's record is a good guess.
    const qint64 expected = facts.gzip ? facts.recordedSize : facts.size;
    if (!CheckRoomFor(QFileInfo(paths.workFile).absolutePath(), expected, error))
        return false;
    const ConverterRun run = RunConverter(paths, storage::ResolvedPath(statePath), bound,
                                          scope.lock ? scope.lock->descriptor() : -1, expected,
                                          scope.settings.progress, mostBytes);
    if (run.end != ConverterEnd::Finished || run.crashed || run.exitCode != 0)
        return Fail(error, DescribeConverterFailure(run, facts.gzip, bound));
    // Exit code 0 means the whole input was converted; the lengths catch a converter that
    // claims so wrongly. What was measured is what is read, written and copied: the file stays
    // open, and a work file that is gone is never made anew.
    if (!OpenWorkFile(paths, forSave ? QIODevice::ReadWrite : QIODevice::ReadOnly, scope.work,
                      error))
        return false;
    const qint64 length = scope.work.size();
    if (length > mostBytes) // grown beyond it between two looks
        return Fail(error, TooLargeFailure(statePath, length, mostBytes));
    if (!facts.gzip && length != facts.size)
        return Fail(
            error,
            {.kind = FailureKind::CopyIncomplete,
             .reason = QStringLiteral(
                           "the converter's copy of the state file is incomplete (%1 of %2 bytes)")
                           .arg(length)
                           .arg(facts.size)});
    // Where the party lies is read from the work file in hand: the emulator may have written
    // the state again since the load, even with another release.
    scope.party = ReadPartyOf(scope.work, length, statePath, error);
    if (!scope.party)
        return false;
    scope.workLength = length;
    if (forSave || !scope.readOnly)
        storage::StartWritingOut(scope.target, scope.work, length);
    // The work file is the plain content of the state as it was taken: the backup of that
    // state knows its hash without unpacking it again.
    if (scope.state && scope.settings.knownContent)
        scope.settings.knownContent->learn(scope.target, *scope.state, scope.work);
    return true;
}

// The steps both sequences share up to a complete work file, open in scope.
bool prepareWorkFile(bool forSave, SequenceScope& scope, Failure* error) {
    const QString& statePath = scope.statePath;
    const SequenceSettings& settings = scope.settings;
    if (!storage::CheckStateFile(statePath, forSave, error))
        return false;
    const std::optional<StateFacts> facts = inspectState(statePath, error);
    if (!facts)
        return false;
    // A gzip state's trailer tells of a bomb before the converter writes a byte of it.
    if (const qint64 claimed = facts->gzip ? facts->recordedSize : facts->size;
        claimed > settings.mostStateBytes)
        return Fail(error, TooLargeFailure(statePath, claimed, settings.mostStateBytes));

    scope.home = FindConverterHome(programDirectoryOf(settings), error);
    if (!scope.home)
        return false;
    scope.paths = ConverterPathsIn(*scope.home);
    if (isConvertersOwnFile(statePath, scope.paths))
        return Fail(error,
                    {.reason = QStringLiteral(
                                   "the state file cannot be one of the converter's own files: %1")
                                   .arg(QFileInfo(statePath).canonicalFilePath())});
    const std::chrono::milliseconds bound = waitBound(settings, *facts);
    if (!lockConverterDirectory(scope, bound, error) || !RefreshConverterCopy(*scope.home, error))
        return false;
    scope.paths.program = ConverterPathsIn(*scope.home).program; // the copy just checked
    if (!removeLeftover(scope.paths, scope.paths.flag, QStringLiteral("completion flag"), error) ||
        !removeLeftover(scope.paths, scope.paths.workFile, QStringLiteral("work file"), error))
        return false;
    scope.cleanup.emplace(scope.paths);
    scope.state = storage::IdentityOf(statePath);
    return convertState(*facts, forSave, bound, scope, error) ||
           FailAsChangedWhileRead(statePath, scope.state, facts->size, forSave, error);
}

// Puts image's names and records and the money bytes into the open work file, told as name.
bool writeParty(QFile& work, const QString& name, const party::StateLayout& layout,
                const PartyImage& image, double money, Failure* error) {
    // Three bytes hold 0..16777215; a value the field let through beyond that is held there.
    const double held = std::isnan(money) ? 0.0 : std::clamp(money, 0.0, 16777215.0);
    Failure why;
    if (!image.writeRegions(work, layout, &why) ||
        !party::WriteTriple(layout.lucrePosition(), held, work, &why) || !work.flush())
        return Fail(error, {.kind = FailureKind::WorkFileNotWritten,
                            .reason = QStringLiteral("cannot write the work file %1: %2")
                                          .arg(name, why.reason.isEmpty() ? work.errorString()
                                                                          : why.reason),
                            .path = name});
    return true;
}

} // namespace

bool LoadState(const QString& statePath, const SequenceSettings& settings, LoadedState& loaded,
               Failure* error) {
    if (!HasStateGiven(statePath, error))
        return false;
    SequenceScope scope(statePath, settings);
    if (!prepareWorkFile(false, scope, error))
        return false;

    LoadedState read;
    read.image = scope.party->image;
    read.money = scope.party->money;
    read.layout = scope.party->layout;
    read.check = party::CheckParty(read.image);

    // The regions match the state file's content, so the load stands even when the plain
    // copy cannot take the state file's place.
    const Failure changed{.reason = QStringLiteral("the state file was changed by another "
                                                   "program while loading")};
    Failure notRewritten;
    bool overLimit = false;
    if (scope.readOnly) {
        read.notice = {
            NoticeKind::ReadOnly,
            QStringLiteral("state file is read-only: it was not rewritten in plain form")};
    } else if (read.check.holdsNoParty) {
        // Only a save the user agreed to writes into a file that may be no state at all.
        read.notice = {NoticeKind::HoldsNoParty,
                       QStringLiteral("the file does not look like a state of the game: it was "
                                      "not rewritten in plain form")};
    } else if (ReplaceState(scope, scope.work, scope.workLength, backups::BackupOccasion::Load,
                            changed, &overLimit, &notRewritten)) {
        if (const std::optional<StateIdentity> now = storage::IdentityOf(statePath);
            scope.state && now && settings.knownContent)
            // Its plain form, whose hash is known.
            settings.knownContent->sameContentNow(scope.target, *scope.state, *now);
        if (overLimit)
            read.notice = BackupsOverLimitNotice(settings);
    } else if (notRewritten.kind == FailureKind::Cancelled ||
               notRewritten.kind == FailureKind::SwapBackFailed) {
        // A cancelled load changes nothing, the page included; the other program's write,
        // put aside, must be told.
        return Fail(error, notRewritten);
    } else {
        read.notice = {NoticeKind::NotRewritten,
                       QStringLiteral("state file was not rewritten in plain form: %1")
                           .arg(notRewritten.reason)};
    }
    loaded = read;
    return true;
}

bool SaveState(const QString& statePath, const PartyImage& image, double money,
               const SequenceSettings& settings, Failure* error, LoadNotice* notice) {
    if (notice)
        *notice = {};
    if (!HasStateGiven(statePath, error))
        return false;
    SequenceScope scope(statePath, settings);
    const Failure changed{.kind = FailureKind::ChangedWhileSaving,
                          .reason = QStringLiteral("the state file was changed by another program "
                                                   "while saving; nothing was written — load it "
                                                   "again"),
                          .path = statePath};
    bool overLimit = false;
    if (!prepareWorkFile(true, scope, error) ||
        !writeParty(scope.work, scope.paths.workFile, scope.party->layout, image, money, error) ||
        !ReplaceState(scope, scope.work, scope.workLength, backups::BackupOccasion::Save, changed,
                      &overLimit, error))
        return false;
    if (overLimit && notice)
        *notice = BackupsOverLimitNotice(settings);
    return true;
}

} // namespace partyforge::state
