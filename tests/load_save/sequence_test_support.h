#pragma once

#include "qt_printers.h"
#include "state/state_backups.h"
#include "state/state_sequence.h"
#include "test_files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>

namespace partyforge::failure {
// Kinds by name in what a failing assertion prints.
void PrintTo(FailureKind kind, std::ostream* os);
} // namespace partyforge::failure

namespace partyforge::state {
void PrintTo(NoticeKind kind, std::ostream* os);
} // namespace partyforge::state

namespace partyforge::test {

// A plain state of the given length: every byte value appears, and each seed gives
// different region bytes, so a misplaced or stale copy shows.
QByteArray MakePlainState(qint64 length, std::uint32_t seed);

// The regions of a plain state in a PartyImage, as a load should return them.
party::PartyImage RegionsOf(const QByteArray& plain);

// plain with image's names and records and the three money bytes put in place.
QByteArray WithRegions(QByteArray plain, const party::PartyImage& image, std::uint32_t money);

// One gzip member holding head and then zeros bytes of zero (a whole number of MiB), with the
// comment in its header when one is given; its trailer holds the true check and length.
QByteArray GzipBomb(const QByteArray& head, qint64 zeros, const QByteArray& comment = {});

// A load's result, gathered for assertions: they decide on the failure's and the notice's
// kinds, and print the reasons.
struct LoadResult {
    bool ok = false;
    failure::Failure failure;
    state::SequenceNotice notice;
    party::PartyImage image;
    std::int32_t money = 0;
};

// A save's or a restore's result.
struct SaveResult {
    bool ok = false;
    failure::Failure failure;
    state::SequenceNotice notice;
};

// Runs LoadState, SaveState or RestoreBackup and gathers what it returned.
LoadResult Load(const QString& statePath, const state::SequenceSettings& settings);
SaveResult Save(const QString& statePath, const party::PartyImage& image, double money,
                const state::SequenceSettings& settings);
SaveResult Restore(const QString& statePath, const backups::Backup& backup,
                   const state::SequenceSettings& settings);

// A program directory and a state directory of its own for every test, with counters
// that show the busy pointer's start and end.
class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Writes a shell script as the converter. In it, $d is the program directory, $work and
    // $flag the work file and flag, $flag_byte the flag's byte for printf, and
    // $status_done, $status_close_failed, ... the converter's exit statuses.
    void InstallScript(const QByteArray& body);

    state::SequenceSettings Settings();

    // Names in the program directory other than the converter itself.
    QStringList ProgramLeftovers() const;
    // Names in the state directory other than the given ones.
    QStringList StateLeftovers(const QStringList& expected) const;

    QString ProgramDir() const { return programDir_.path(); }
    // The converter's work file and flag in the program directory.
    QString WorkFilePath() const;
    QString FlagPath() const;
    QString StatePath(const QString& name) const { return stateDir_.filePath(name); }
    QString StateDir() const { return stateDir_.path(); }
    // The user's data folder of the test, XDG_DATA_HOME.
    QString DataDir() const { return dataDir_.path(); }

    // Each sequence that got a path must have signalled start and end exactly once.
    void ExpectSequences(int count) const;

    int started_ = 0;
    int finished_ = 0;
    bool finishedAfterStart_ = true;

private:
    QTemporaryDir programDir_;
    QTemporaryDir stateDir_;
    QTemporaryDir cacheDir_; // the user's cache folder, which holds a private workspace
    QTemporaryDir dataDir_;  // the user's data folder, which holds the backups
};

// A sequence test around one plain state file, game.000, of kStateLength bytes.
class StateFileTest : public SequenceTest {
protected:
    static constexpr qint64 kStateLength = 300000;

    void SetUp() override;

    QByteArray original_;
    QString statePath_;
};

} // namespace partyforge::test
