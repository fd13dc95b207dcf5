// The sequences against small converters that misbehave on purpose.
#include "party/party_layout.h"
#include "sequence_test_support.h"
#include "state/state_backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace partyforge::test {
namespace {

using namespace partyforge::state;
using namespace partyforge::party;
using namespace partyforge::failure;
using namespace partyforge::storage;
using namespace partyforge::backups;
using namespace std::chrono_literals;

// A converter that does its work: the plain input copied, then the flag.
constexpr const char* kCopyingConverter =
    "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\nexit $status_done";

class FakeConverterTest : public StateFileTest {
protected:
    // After a failed sequence nothing may have changed and nothing may be left behind.
    void ExpectUntouched() {
        EXPECT_EQ(ReadFile(statePath_), original_);
        EXPECT_EQ(ProgramLeftovers(), QStringList());
        EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
    }
};

struct FailingConverter {
    const char* name;
    const char* script;
    FailureKind kind;
};

class FailingConverterTest : public FakeConverterTest,
                             public ::testing::WithParamInterface<FailingConverter> {};

TEST_P(FailingConverterTest, LoadAndSaveFailAndLeaveEverythingAsItWas) {
    InstallScript(GetParam().script);

    const LoadResult load = Load(statePath_, Settings());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, GetParam().kind) << load.failure.reason.toStdString();
    EXPECT_EQ(load.image, PartyImage());
    ExpectUntouched();

    const SaveResult save =
        Save(statePath_, RegionsOf(MakePlainState(kStateLength, 2)), 40000, Settings());
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, GetParam().kind) << save.failure.reason.toStdString();
    ExpectUntouched();
    ExpectSequences(2);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, FailingConverterTest,
    ::testing::Values(
        FailingConverter{"ExitsWithoutFlag", "exit $status_done", FailureKind::Other},
        FailingConverter{"CloseFailsWithoutFlag",
                         "cat \"$2\" > \"$work\"\nexit $status_close_failed",
                         FailureKind::WorkFileNotWritten},
        FailingConverter{"ShortWorkFileFlagAndStatus2",
                         "head -c 1000 \"$2\" > \"$work\"\n"
                         "printf \"$flag_byte\" > \"$flag\"\nexit $status_input_unreadable",
                         FailureKind::Other},
        FailingConverter{"WholeCopyButAStatusOfNoMeaning",
                         "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\nexit 99",
                         FailureKind::Other},
        FailingConverter{"PartialCopyClaimedComplete",
                         "head -c 197429 \"$2\" > \"$work\"\n"
                         "printf \"$flag_byte\" > \"$flag\"\nexit $status_done",
                         FailureKind::CopyIncomplete},
        FailingConverter{"FlagButNoWorkFile",
                         "printf \"$flag_byte\" > \"$flag\"\nexit $status_done",
                         FailureKind::Other},
        FailingConverter{"CrashesAfterFlag",
                         "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\n"
                         "kill -SEGV $$",
                         FailureKind::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// A compressed state is damaged only where the converter found its data so: one it cannot read
// may be whole, and its backups are no remedy.
TEST_F(FakeConverterTest, CompressedStateIsDamagedOnlyWhenItsDataAre) {
    const QByteArray compressed = Gzip(original_);
    const struct {
        const char* status;
        FailureKind kind;
    } cases[] = {
        {"$status_input_unreadable", FailureKind::Other},
        {"$status_input_damaged", FailureKind::StateDamaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        WriteFile(statePath_, compressed);
        InstallScript(QByteArray("printf \"$flag_byte\" > \"$flag\"\nexit ") + c.status);
        const LoadResult load = Load(statePath_, Settings());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, c.kind) << load.failure.reason.toStdString();
        const SaveResult save =
            Save(statePath_, RegionsOf(MakePlainState(kStateLength, 2)), 40000, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, c.kind) << save.failure.reason.toStdString();
        EXPECT_TRUE(ReadFile(statePath_) == compressed);
        EXPECT_EQ(ProgramLeftovers(), QStringList());
    }
}

// Processes other than this one whose environment holds marker: the converter and whatever it
// became by exec inherit it from their first instruction, however late they are scheduled.
QList<pid_t> ProcessesMarked(const QByteArray& marker) {
    QList<pid_t> marked;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& name : pids) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (!number || pid == ::getpid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(name));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            marked.append(pid);
    }
    return marked;
}

// The wait ends at its bound and the converter does not outlive it, even when it is killed
// before it has run a line.
TEST_F(FakeConverterTest, ConverterThatNeverEndsIsKilledAtTheBound) {
    const QByteArray marker = "PARTYFORGE_TEST_CONVERTER=" + QFileInfo(statePath_).path().toUtf8();
    const QByteArray value = marker.mid(marker.indexOf('=') + 1);
    ASSERT_TRUE(qputenv("PARTYFORGE_TEST_CONVERTER", value));
    const struct {
        const char* name;
        QByteArray script;
    } cases[] = {
        {"no flag", "exec sleep 60"},
        {"flag, no exit",
         "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\nexec sleep 60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallScript(c.script);
        SequenceSettings settings = Settings();
        settings.waitFloor = 300ms;
        settings.waitPerMiB = 0ms;
        const LoadResult load = Load(statePath_, settings);
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, FailureKind::ConverterTimedOut)
            << load.failure.reason.toStdString();
        EXPECT_EQ(load.failure.waited, 300ms);
        EXPECT_EQ(ProcessesMarked(marker), QList<pid_t>());
        ExpectUntouched();
    }
    qunsetenv("PARTYFORGE_TEST_CONVERTER");
    ExpectSequences(2);
}

// A flag and a work file of an interrupted earlier run must not pass for this run's output.
// Cancel is heard after the converter too, up to the replacement: a sequence cancelled then
// replaces nothing, keeps no backup and fails as cancelled.
TEST_F(FakeConverterTest, CancelAfterTheConverterReplacesNothing) {
    InstallScript(kCopyingConverter);
    SequenceSettings settings = Settings();
    int asked = 0;
    // While the converter runs the size it should reach is known; past it, it is not.
    settings.progress = [&asked](qint64, qint64 total) {
        ++asked;
        return total != 0;
    };
    const std::optional<StateIdentity> before = IdentityOf(statePath_);

    const LoadResult load = Load(statePath_, settings);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, FailureKind::Cancelled) << load.failure.reason.toStdString();
    const SaveResult save =
        Save(statePath_, RegionsOf(MakePlainState(kStateLength, 2)), 40000, settings);
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, FailureKind::Cancelled) << save.failure.reason.toStdString();

    EXPECT_GE(asked, 2);
    EXPECT_EQ(IdentityOf(statePath_), before) << "the state file was replaced";
    const std::optional<QList<Backup>> backups = BackupsOfState(statePath_, settings);
    ASSERT_TRUE(backups.has_value());
    EXPECT_TRUE(backups->isEmpty());
    ExpectUntouched();
}

// Keeping the backup of a large state takes a while, and so does taking one out for a restore;
// Cancel is heard meanwhile: the sequence then fails as cancelled, the state and the index stay
// as they were, and no unfinished backup is left in the backup folder.
TEST_F(FakeConverterTest, CancelWhileTheBackupIsWrittenKeepsNoBackup) {
    // Unpacks a gzip state and copies a plain one.
    InstallScript("gzip -dcf \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\n"
                  "exit $status_done");
    enum class Sequence { LoadCompressed, Save, Restore };
    // Past the converter no size is known. For a load or a save the first such call is the last
    // check before the backup, the second comes from the backup being written; a restore is
    // asked first while it takes the chosen backup out, then at that check, then while it
    // hashes the state to keep it.
    const struct {
        const char* name;
        Sequence sequence;
        int cancelAt;
    } cases[] = {
        {"load of a gzip state (its bytes copied)", Sequence::LoadCompressed, 2},
        {"save (the plain state compressed)", Sequence::Save, 2},
        {"restore (the plain state compressed)", Sequence::Restore, 3},
        {"restore, while the chosen backup is taken out", Sequence::Restore, 1},
    };
    const BackupStore store = BackupStoreFor(Settings());
    // A backup of other content, to restore, so that each sequence must keep a new one.
    WriteFile(statePath_, MakePlainState(kStateLength, 7));
    Failure kept;
    ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &kept))
        << kept.reason.toStdString();
    const std::optional<QList<Backup>> backupsBefore = store.backupsOf(statePath_);
    ASSERT_TRUE(backupsBefore.has_value() && backupsBefore->size() == 1);
    const auto folder = [&] {
        return QDir(store.directory())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList folderBefore = folder();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stored =
            c.sequence == Sequence::LoadCompressed ? Gzip(original_) : original_;
        WriteFile(statePath_, stored);
        SequenceSettings settings = Settings();
        int pastTheConverter = 0;
        settings.progress = [&pastTheConverter, &c](qint64, qint64 total) {
            return total != 0 || ++pastTheConverter < c.cancelAt;
        };
        Failure error;
        bool ok = true;
        switch (c.sequence) {
        case Sequence::LoadCompressed: {
            LoadedState loaded;
            ok = LoadState(statePath_, settings, loaded, &error);
            break;
        }
        case Sequence::Save:
            ok = SaveState(statePath_, RegionsOf(MakePlainState(kStateLength, 2)), 40000, settings,
                           &error);
            break;
        case Sequence::Restore:
            ok = RestoreBackup(statePath_, backupsBefore->front(), settings, &error);
            break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error.kind, FailureKind::Cancelled) << error.reason.toStdString();
        EXPECT_EQ(error.reason, QStringLiteral("cancelled; nothing was changed"));
        EXPECT_EQ(pastTheConverter, c.cancelAt);
        EXPECT_TRUE(ReadFile(statePath_) == stored);
        EXPECT_EQ(store.backupsOf(statePath_), backupsBefore);
        EXPECT_EQ(folder(), folderBefore);
        EXPECT_EQ(ProgramLeftovers(), QStringList());
        EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
    }
    ExpectSequences(4);
}

// The window hears the end of a sequence only once its converter's files are gone, whichever
// way it ended (the failing converters leave a whole work file): a window that starts the next
// sequence at once finds the folder clear.
TEST_F(FakeConverterTest, WindowHearsTheEndOnceTheConvertersFilesAreGone) {
    constexpr const char* kFailsAfterItsCopy =
        "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\nexit 5";
    const struct {
        const char* name;
        const char* script;
        bool save;
        bool ok;
    } cases[] = {
        {"load", kCopyingConverter, false, true},
        {"save", kCopyingConverter, true, true},
        {"load whose converter failed after its copy", kFailsAfterItsCopy, false, false},
        {"save whose converter failed after its copy", kFailsAfterItsCopy, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallScript(c.script);
        SequenceSettings settings = Settings();
        std::optional<QStringList> leftAtTheEnd;
        settings.finished = [&, told = settings.finished] {
            leftAtTheEnd = ProgramLeftovers();
            told();
        };
        const bool ok = c.save ? Save(statePath_, RegionsOf(original_), 1, settings).ok
                               : Load(statePath_, settings).ok;
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(leftAtTheEnd, QStringList());
    }
    ExpectSequences(4);
}

TEST_F(FakeConverterTest, LeftoversOfAnEarlierRunAreRemovedBeforeTheStart) {
    const QByteArray stale = MakePlainState(kStateLength, 99);
    const QString sawFlag = StatePath(QStringLiteral("saw_flag"));
    const QString sawWork = StatePath(QStringLiteral("saw_work"));
    const QByteArray probe = "[ -e \"$flag\" ] && touch '" + sawFlag.toUtf8() +
                             "'\n[ -e \"$work\" ] && touch '" + sawWork.toUtf8() +
                             "'\nsleep 0.05\n";

    {
        SCOPED_TRACE("a converter that does its work");
        WriteFile(FlagPath(), "\x01");
        WriteFile(WorkFilePath(), stale);
        InstallScript(probe + kCopyingConverter);
        const LoadResult load = Load(statePath_, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.image, RegionsOf(original_));
        EXPECT_FALSE(QFileInfo::exists(sawFlag));
        EXPECT_FALSE(QFileInfo::exists(sawWork));
        ExpectUntouched();
    }
    {
        SCOPED_TRACE("a converter that fails and writes nothing but the flag");
        WriteFile(FlagPath(), "\x01");
        WriteFile(WorkFilePath(), stale);
        InstallScript("printf \"$flag_byte\" > \"$flag\"\nexit $status_done");
        EXPECT_FALSE(Load(statePath_, Settings()).ok);
        WriteFile(FlagPath(), "\x01");
        WriteFile(WorkFilePath(), stale);
        EXPECT_FALSE(Save(statePath_, RegionsOf(stale), 1, Settings()).ok);
        ExpectUntouched();
    }
    {
        // The converter opens its work file by name, so a leftover link would be written through.
        SCOPED_TRACE("a work file that is a link to another file");
        const QString victim = StatePath(QStringLiteral("victim"));
        WriteFile(victim, "keep");
        ASSERT_TRUE(QFile::link(victim, WorkFilePath()));
        InstallScript(kCopyingConverter);
        EXPECT_TRUE(Load(statePath_, Settings()).ok);
        EXPECT_EQ(ReadFile(victim), QByteArray("keep"));
        QFile::remove(victim);
        ExpectUntouched();
    }
    ExpectSequences(4);
}

TEST_F(FakeConverterTest, LeftoverThatCannotBeRemovedFailsTheSequence) {
    InstallScript(kCopyingConverter);
    ASSERT_TRUE(QDir(ProgramDir()).mkpath(QStringLiteral("newstate.dec/held")));
    const LoadResult load = Load(statePath_, Settings());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, FailureKind::Other) << load.failure.reason.toStdString();
    EXPECT_EQ(ReadFile(statePath_), original_);
    ExpectSequences(1);
}

// The real converter may still hold the flag when it is found; that never fails the load.
TEST_F(FakeConverterTest, FlagThatCannotBeDeletedDoesNotFailTheSequence) {
    InstallScript("cat \"$2\" > \"$work\"\nmkdir -p \"$flag/held\"\nexit $status_done");
    const LoadResult load = Load(statePath_, Settings());
    ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_EQ(load.image, RegionsOf(original_));
    EXPECT_FALSE(QFileInfo::exists(WorkFilePath()));
    ExpectSequences(1);
}

// The path reaches the converter as one argument, exactly, whatever it holds.
TEST_F(FakeConverterTest, StatePathArrivesAsOneArgument) {
    const QString record = StatePath(QStringLiteral("argv"));
    InstallScript("for a in \"$@\"; do printf '%s\\000' \"$a\"; done > '" + record.toUtf8() +
                  "'\n" + kCopyingConverter);
    const QString names[] = {
        QStringLiteral("state with  blanks.000"),
        QStringLiteral("quote\"d 'state'.000"),
        QStringLiteral("-dec"),
        QStringLiteral("-leading dash.000"),
        QStringLiteral("Zw\u00f6lf Gr\u00f6\u00dfe \u72b6\u614b.000"),
        QStringLiteral("$(touch pwned); echo `id` & *.000"),
        QStringLiteral("back\\slash\ttab.000"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = StatePath(name);
        WriteFile(path, original_);
        const LoadResult load = Load(path, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(ReadFile(record),
                  "-dec" + QByteArray(1, '\0') + QFile::encodeName(path) + QByteArray(1, '\0'));
        EXPECT_EQ(ReadFile(path), original_);
        QFile::remove(path);
        QFile::remove(record);
        EXPECT_EQ(ProgramLeftovers(), QStringList());
    }
    EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
}

TEST_F(FakeConverterTest, MissingConverterOrStateFailsBeforeAnythingChanges) {
    const struct {
        const char* name;
        QFile::Permissions converterMode; // empty: no converter file at all
        bool stateMissing;
        FailureKind kind;
    } cases[] = {
        {"no converter", {}, false, FailureKind::ConverterMissing},
        {"not executable", QFile::ReadOwner | QFile::WriteOwner, false,
         FailureKind::ConverterMissing},
        {"state missing", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true,
         FailureKind::StateNotFound},
    };
    int sequences = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ProgramDir() + "/Packrelay");
        if (c.converterMode) {
            InstallScript(kCopyingConverter);
            QFile::setPermissions(ProgramDir() + "/Packrelay", c.converterMode);
        }
        const QString path = c.stateMissing ? StatePath(QStringLiteral("gone.000")) : statePath_;
        const LoadResult load = Load(path, Settings());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, c.kind) << load.failure.reason.toStdString();
        const SaveResult save = Save(path, PartyImage(), 0, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, c.kind) << save.failure.reason.toStdString();
        sequences += 2;
        ExpectUntouched();
    }
    ExpectSequences(sequences);
}

TEST_F(FakeConverterTest, EmptyPathIsRefusedWithoutASequence) {
    const QString marker = StatePath(QStringLiteral("ran"));
    InstallScript("touch '" + marker.toUtf8() + "'\n" + kCopyingConverter);
    const LoadResult load = Load(QString(), Settings());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, FailureKind::NoStateGiven) << load.failure.reason.toStdString();
    const SaveResult save = Save(QString(), PartyImage(), 1, Settings());
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, FailureKind::NoStateGiven) << save.failure.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    ExpectUntouched();
    ExpectSequences(0);
}

} // namespace
} // namespace partyforge::test
