// Which kind of failure (or notice) a load, a save and a restore report for each fault around
// them: the kind is what the window words, so each fault must reach it through every command.
#include "demo/demo_party.h"
#include "private_mounts.h"
#include "sequence_test_support.h"
#include "state/converter_run.h"
#include "state/state_backups.h"

#include <QFile>
#include <QLockFile>
#include <functional>
#include <optional>
#include <unistd.h>

namespace partyforge::test {
namespace {

using namespace partyforge::state;
using namespace partyforge::failure;
using namespace partyforge::backups;
using namespace std::chrono_literals;

constexpr const char* kCopyingConverter =
    "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\nexit $status_done";
// Where a Snes9x state of a NAM text of 7 characters has its RAM data, and where in them the
// member records begin.
constexpr qint64 kRamBegin = 68503;
constexpr qint64 kRamRecords = 0x1EE9E;

// What one command reports: a failure of a kind, or success with a notice of a kind; or the
// fault does not reach that command at all.
struct Outcome {
    bool applies = false;
    bool ok = false;
    FailureKind kind = FailureKind::Other;
    NoticeKind notice = NoticeKind::None;
};

constexpr Outcome Fails(FailureKind kind) {
    return {.applies = true, .kind = kind};
}
constexpr Outcome Succeeds(NoticeKind notice) {
    return {.applies = true, .ok = true, .notice = notice};
}
constexpr Outcome kNotReached{};

enum class Step { Load, Save, Restore };

class FailureKindTest;

struct Fault {
    const char* name;
    bool mounts; // needs a file system of the test's own
    void (FailureKindTest::*arrange)(SequenceSettings& settings);
    Outcome load;
    Outcome save;
    Outcome restore;
};

void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}

class FailureKindTest : public StateFileTest, public ::testing::WithParamInterface<Fault> {
public:
    // Each sets up one fault; what the state holds after it is what it must hold at the end,
    // unless the emulator writes meanwhile.
    void converterLockHeld(SequenceSettings& settings) {
        held_.emplace(ConverterPathsIn(ProgramDir()).lock);
        ASSERT_TRUE(held_->tryLock(0));
        shortWait(settings);
    }
    void converterNeverEnds(SequenceSettings& settings) {
        InstallScript("exec sleep 60");
        shortWait(settings);
    }
    void converterCannotCloseItsWorkFile(SequenceSettings&) {
        InstallScript("cat \"$2\" > \"$work\"\nexit $status_close_failed");
    }
    void noWorkspace(SequenceSettings&) {
        const QString notAFolder = StatePath(QStringLiteral("cache"));
        WriteFile(notAFolder, "a file where the cache folder should be");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(notAFolder));
        mount([this](Mounts& mounts, std::string* why) {
            return mounts.Bind(ProgramDir(), why) && Mounts::SetReadOnly(ProgramDir(), true, why);
        });
    }
    void stateFolderFull(SequenceSettings&) {
        // Room for the state and half of another.
        const qint64 page = ::sysconf(_SC_PAGESIZE);
        const qint64 pages = (kStateLength + page - 1) / page * 3 / 2;
        mount([&](Mounts& mounts, std::string* why) {
            return mounts.Tmpfs(StateDir(), pages * page, why);
        });
        WriteFile(statePath_, original_);
    }
    void noBackupFolder(SequenceSettings&) {
        const QString notAFolder = DataDir() + QStringLiteral("/file");
        WriteFile(notAFolder, "a file where the data folder should be");
        qputenv("XDG_DATA_HOME", QFile::encodeName(notAFolder));
    }
    void snapshotWithoutRamBlock(SequenceSettings&) {
        QByteArray state = snapshot().left(kRamBegin - 11);
        state += QByteArrayLiteral("SRA:200000:") + QByteArray(200000, '\x11');
        WriteFile(statePath_, state);
    }
    void snapshotWithShortRamBlock(SequenceSettings&) {
        WriteFile(statePath_, snapshot().left(kRamBegin + kRamRecords + 100));
    }
    void stateReadOnly(SequenceSettings&) {
        ASSERT_TRUE(QFile::setPermissions(statePath_, QFile::ReadOwner | QFile::ReadGroup));
    }
    // The emulator writes the state once the converter has read it (or, for a restore, while
    // the backup is taken out): the first question past the converter, whose size is no longer
    // known, is the moment.
    void emulatorWritesMeanwhile(SequenceSettings& settings) {
        emulatorWrote_ = false;
        settings.progress = [this](qint64, qint64 total) {
            if (total == 0 && !emulatorWrote_) {
                emulatorWrote_ = true;
                WriteFile(statePath_, emulators_);
            }
            return true;
        };
    }
    void cancelledPastTheConverter(SequenceSettings& settings) {
        settings.progress = [](qint64, qint64 total) { return total != 0; };
    }

protected:
    // Runs command with the fault arranged, on a state that holds original_, and checks what it
    // reports and that a failure leaves the state as it was.
    void run(Step command, const Outcome& expected) {
        const QByteArray home = qgetenv("XDG_CACHE_HOME");
        const QByteArray data = qgetenv("XDG_DATA_HOME");
        QFile::setPermissions(statePath_, QFile::ReadOwner | QFile::WriteOwner);
        WriteFile(statePath_, original_);
        InstallScript(kCopyingConverter);
        std::optional<Backup> backup;
        if (command == Step::Restore) {
            ASSERT_TRUE(Load(statePath_, Settings()).ok);
            const std::optional<QList<Backup>> kept = BackupsOfState(statePath_, Settings());
            ASSERT_TRUE(kept && !kept->isEmpty());
            backup = kept->front();
        }

        SequenceSettings settings = Settings();
        (this->*GetParam().arrange)(settings);
        if (HasFatalFailure() || IsSkipped())
            return;
        const QByteArray before = ReadFile(statePath_);
        SaveResult result;
        switch (command) {
        case Step::Load: {
            const LoadResult load = Load(statePath_, settings);
            result = {load.ok, load.failure, load.notice};
            break;
        }
        case Step::Save:
            result = Save(statePath_, RegionsOf(MakePlainState(kStateLength, 2)), 1, settings);
            break;
        case Step::Restore:
            result = Restore(statePath_, *backup, settings);
            break;
        }
        EXPECT_EQ(result.ok, expected.ok) << result.failure.reason.toStdString();
        if (expected.ok) {
            EXPECT_EQ(result.notice.kind, expected.notice) << result.notice.reason.toStdString();
        } else {
            EXPECT_EQ(result.failure.kind, expected.kind) << result.failure.reason.toStdString();
        }
        // A failure, and a load told that it did not rewrite the state, change nothing.
        EXPECT_TRUE(ReadFile(statePath_) == (emulatorWrote_ ? emulators_ : before));

        mounts_.reset();
        held_.reset();
        emulatorWrote_ = false;
        qputenv("XDG_CACHE_HOME", home);
        qputenv("XDG_DATA_HOME", data);
    }

private:
    static void shortWait(SequenceSettings& settings) {
        settings.waitFloor = 300ms;
        settings.waitPerMiB = 0ms;
    }
    static QByteArray snapshot() {
        return demo::Snes9xState(QByteArrayLiteral("Removed"),
                                 MakePlainState(demo::kRamBlockSize, 9));
    }
    void mount(const std::function<bool(Mounts&, std::string*)>& make) {
        std::string why;
        ASSERT_TRUE(make(mounts_.emplace(), &why)) << why;
    }

public:
    void RunAll() {
        const Fault& fault = GetParam();
        if (fault.mounts) {
            SKIP_WITHOUT_PRIVATE_MOUNTS();
        }
        const std::pair<Step, const Outcome*> commands[] = {
            {Step::Load, &fault.load},
            {Step::Save, &fault.save},
            {Step::Restore, &fault.restore},
        };
        const char* names[] = {"load", "save", "restore"};
        for (const auto& [command, expected] : commands) {
            if (!expected->applies)
                continue;
            SCOPED_TRACE(names[static_cast<int>(command)]);
            run(command, *expected);
            if (HasFatalFailure())
                return;
        }
    }

private:
    std::optional<Mounts> mounts_;
    std::optional<QLockFile> held_;
    const QByteArray emulators_ = Gzip(MakePlainState(kStateLength, 51));
    bool emulatorWrote_ = false;
};

TEST_P(FailureKindTest, ReportsItsKind) {
    RunAll();
}

using T = FailureKindTest;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, FailureKindTest, ::testing::Values(
    Fault{"AnotherEditorHoldsTheConverter", false, &T::converterLockHeld,
          Fails(FailureKind::Busy), Fails(FailureKind::Busy), kNotReached},
    Fault{"ConverterNeverEnds", false, &T::converterNeverEnds,
          Fails(FailureKind::ConverterTimedOut), Fails(FailureKind::ConverterTimedOut), kNotReached},
    Fault{"ConverterCannotCloseItsWorkFile", false, &T::converterCannotCloseItsWorkFile,
          Fails(FailureKind::WorkFileNotWritten), Fails(FailureKind::WorkFileNotWritten), kNotReached},
    Fault{"NoWorkspaceAndNoWritableProgramFolder", true, &T::noWorkspace,
          Fails(FailureKind::WorkspaceUnavailable), Fails(FailureKind::WorkspaceUnavailable),
          kNotReached},
    Fault{"StateFolderFull", true, &T::stateFolderFull,
          Succeeds(NoticeKind::NotRewritten), Fails(FailureKind::FolderNotWritable),
          Fails(FailureKind::FolderNotWritable)},
    Fault{"BackupFolderCannotBeMade", false, &T::noBackupFolder,
          Succeeds(NoticeKind::NotRewritten), Fails(FailureKind::BackupNotKept), kNotReached},
    Fault{"SnapshotWithoutRamBlock", false, &T::snapshotWithoutRamBlock,
          Fails(FailureKind::NoRamBlock), Fails(FailureKind::NoRamBlock), kNotReached},
    Fault{"SnapshotWithShortRamBlock", false, &T::snapshotWithShortRamBlock,
          Fails(FailureKind::RamBlockTooShort), Fails(FailureKind::RamBlockTooShort), kNotReached},
    Fault{"StateReadOnly", false, &T::stateReadOnly,
          Succeeds(NoticeKind::ReadOnly), Fails(FailureKind::StateReadOnly),
          Fails(FailureKind::StateReadOnly)},
    Fault{"EmulatorWritesMeanwhile", false, &T::emulatorWritesMeanwhile,
          Succeeds(NoticeKind::NotRewritten), Fails(FailureKind::ChangedWhileSaving),
          Fails(FailureKind::ChangedWhileRestoring)},
    Fault{"CancelledPastTheConverter", false, &T::cancelledPastTheConverter,
          Fails(FailureKind::Cancelled), Fails(FailureKind::Cancelled), Fails(FailureKind::Cancelled)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace partyforge::test
