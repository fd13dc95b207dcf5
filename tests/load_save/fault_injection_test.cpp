// The sequences when the system around them fails: a program directory that cannot be written,
// a full disk or a file size limit, a state file that goes away, a converter killed by a signal,
// and a long run of sequences. The mounts live in a private mount namespace of this process.
#include "other_user.h"
#include "packrelay_protocol.h"
#include "party/party_layout.h"
#include "private_mounts.h"
#include "sequence_test_support.h"
#include "state/converter_home.h"
#include "state/converter_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FAULT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAULT_TEST_SANITIZED 1
#endif
#endif

namespace partyforge::test {
namespace {

#ifdef FAULT_TEST_SANITIZED
// A sanitized converter spends some 50 ms on each run in its leak check at exit.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using namespace partyforge::state;
using namespace partyforge::party;
using namespace partyforge::failure;
using namespace partyforge::storage;
using namespace partyforge::backups;

// tmpfs counts its size in pages.
const qint64 kPage = ::sysconf(_SC_PAGESIZE);
// The real converter's own name when a script stands in its place.
const QString kRealConverter = QStringLiteral("packrelay.bin");

qint64 Pages(qint64 bytes) {
    return (bytes + kPage - 1) / kPage;
}

std::string Errno(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The immutable attribute stops root as well; it is taken away again on every path.
class Immutable {
public:
    Immutable() = default;
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    ~Immutable() {
        if (fd_ >= 0) {
            int flags = 0;
            if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
            }
            ::close(fd_);
        }
    }

    bool Set(const QString& dir, std::string* why) {
        fd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            *why = Errno("FS_IOC_GETFLAGS");
            return false;
        }
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(fd_, FS_IOC_SETFLAGS, &flags) != 0) {
            *why = Errno("chattr +i");
            return false;
        }
        return true;
    }

private:
    int fd_ = -1;
};

struct ChildEnd {
    bool exited = false; // by itself, not by a signal
    int code = -1;       // exit status, or the signal
    QByteArray out;
    QByteArray err;
};

// Runs program; setup runs in the child between fork and exec, so it may only make system calls.
// A child of another user starts in a folder that user can reach.
ChildEnd RunChild(const QString& program, const QStringList& args,
                  const std::function<void()>& setup = {}, const QString& workingDirectory = {}) {
    QProcess process;
    if (setup)
        process.setChildProcessModifier(setup);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    ChildEnd end;
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not run to its end";
        process.kill();
        process.waitForFinished();
        return end;
    }
    end.exited = process.exitStatus() == QProcess::NormalExit;
    end.code = process.exitCode();
    end.out = process.readAllStandardOutput();
    end.err = process.readAllStandardError();
    return end;
}

struct HelperOutcome {
    bool ran = false; // the helper ended by itself and reported
    bool ok = false;
    Failure failure;
    SequenceNotice notice;
};

HelperOutcome OutcomeOf(const ChildEnd& end) {
    HelperOutcome outcome;
    const QStringList lines = QString::fromUtf8(end.out).split(QLatin1Char('\n'));
    if (!end.exited || end.code != 0 || lines.size() < 3) {
        ADD_FAILURE() << "the sequence did not end by itself: "
                      << (end.exited ? "exit status " : "signal ") << end.code << ", "
                      << end.err.toStdString();
        return outcome;
    }
    outcome.ran = true;
    outcome.ok = lines[0] == QStringLiteral("ok");
    // "error: KIND REASON", "notice: KIND REASON"
    const auto kindAndReason = [](const QString& line, auto& into) {
        const QString rest = line.section(QLatin1Char(' '), 1);
        into.kind = static_cast<decltype(into.kind)>(rest.section(QLatin1Char(' '), 0, 0).toInt());
        into.reason = rest.section(QLatin1Char(' '), 1);
    };
    kindAndReason(lines[1], outcome.failure);
    kindAndReason(lines[2], outcome.notice);
    return outcome;
}

HelperOutcome RunHelper(const QStringList& args, const std::function<void()>& setup) {
    return OutcomeOf(RunChild(QStringLiteral(SEQUENCE_HELPER_PATH), args, setup));
}

// Runs helper, a copy in the folder shared that user nobody can reach, as that user.
HelperOutcome RunHelperAsNobody(const QString& helper, const QString& shared,
                                const QStringList& args) {
    return OutcomeOf(RunChild(helper, args, BecomeNobody, shared));
}

// Child setups; each runs between fork and exec.
void LimitFileSize(rlim_t bytes) {
    // Only the soft limit, so that a converter script can lift it again for itself.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::signal(SIGXFSZ, SIG_DFL);
}

class FaultTest : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        // The regions a save writes, in a file that a helper run as another user can read too.
        ASSERT_TRUE(donorDir_.isValid());
        ASSERT_TRUE(ShareWithEveryone(donorDir_.path()));
        donor_ = MakePlainState(kMinimumStateLength, 2);
        donorPath_ = donorDir_.filePath(QStringLiteral("donor"));
        WriteFile(donorPath_, donor_);
    }

    // The real converter in the program directory.
    void InstallPackrelay() {
        ASSERT_TRUE(CopyProgram(QStringLiteral(PACKRELAY_PATH),
                                ProgramDir() + QStringLiteral("/Packrelay")));
    }

    // The real converter beside a script of that name, which runs prefix and then the converter;
    // the converter's own directory is still the program directory.
    void InstallWrappedPackrelay(const QByteArray& prefix) {
        ASSERT_TRUE(CopyProgram(QStringLiteral(PACKRELAY_PATH),
                                ProgramDir() + QLatin1Char('/') + kRealConverter));
        InstallScript(prefix + "\nexec \"$d/" + kRealConverter.toUtf8() + "\" \"$@\"");
    }

    QStringList Leftovers() const {
        QStringList names = ProgramLeftovers();
        names.removeAll(kRealConverter);
        names += StateLeftovers({QFileInfo(statePath_).fileName()});
        return names;
    }

    // The state file holds content exactly, and neither directory holds anything else.
    void ExpectWhole(const QByteArray& content) {
        EXPECT_TRUE(ReadFile(statePath_) == content)
            << "the state file holds " << QFileInfo(statePath_).size() << " bytes";
        EXPECT_EQ(Leftovers(), QStringList());
    }

    QStringList LoadArgs() const { return {QStringLiteral("load"), ProgramDir(), statePath_}; }
    QStringList SaveArgs() const {
        return {QStringLiteral("save"), ProgramDir(), statePath_, donorPath_,
                QStringLiteral("40000")};
    }
    QByteArray Saved(const QByteArray& plain) const {
        return WithRegions(plain, RegionsOf(donor_), 40000);
    }

    QTemporaryDir donorDir_;
    QByteArray donor_;
    QString donorPath_;
};

enum class Unwritable { ReadOnlyMount, ImmutableDirectory, AnotherUsersDirectory };

std::string Name(Unwritable way) {
    switch (way) {
    case Unwritable::ReadOnlyMount:
        return "ReadOnlyMount";
    case Unwritable::ImmutableDirectory:
        return "ImmutableDirectory";
    case Unwritable::AnotherUsersDirectory:
        break;
    }
    return "AnotherUsersDirectory";
}

void PrintTo(Unwritable way, std::ostream* os) {
    *os << Name(way);
}

class UnwritableProgramDirectoryTest : public FaultTest,
                                       public ::testing::WithParamInterface<Unwritable> {};

// Root passes every permission check, so the directory is made unwritable in ways that hold for
// root too, or the sequence runs as a user who may not write it. Either way the sequence runs
// in the user's private workspace and the program directory stays as it was.
TEST_P(UnwritableProgramDirectoryTest, SequenceRunsInThePrivateWorkspace) {
    InstallPackrelay();
    ASSERT_TRUE(ShareWithEveryone(ProgramDir() + QStringLiteral("/Packrelay")));
    const QByteArray converter = ReadFile(ProgramDir() + QStringLiteral("/Packrelay"));
    QString workspace = PrivateWorkspace();

    std::string why;
    Mounts mounts;
    Immutable immutable;
    // What the sequence runs as another user lies in the test's own folders, which that user
    // may enter; the helper program is copied into one, as the build tree may be closed to it.
    QTemporaryDir shared;
    QString helper;
    switch (GetParam()) {
    case Unwritable::ReadOnlyMount:
        if (!PrivateMounts(&why) || !mounts.Bind(ProgramDir(), &why) ||
            !Mounts::SetReadOnly(ProgramDir(), true, &why))
            GTEST_SKIP() << "cannot mount the program directory read-only: " << why;
        break;
    case Unwritable::ImmutableDirectory:
        if (!immutable.Set(ProgramDir(), &why))
            GTEST_SKIP() << "the file system takes no immutable attribute: " << why;
        break;
    case Unwritable::AnotherUsersDirectory: {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run the sequence as another user";
        ASSERT_TRUE(shared.isValid());
        ASSERT_TRUE(ShareWithEveryone(shared.path()));
        helper = shared.filePath(QStringLiteral("sequence_helper"));
        ASSERT_TRUE(CopyProgram(QStringLiteral(SEQUENCE_HELPER_PATH), helper));
        ASSERT_TRUE(ShareWithEveryone(ProgramDir()));
        ASSERT_EQ(::chown(QFile::encodeName(StateDir()).constData(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(statePath_).constData(), kNobody, kNogroup), 0);
        // The other user's cache folder lies in the shared folder too.
        const QString cache = shared.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(cache));
        ASSERT_EQ(::chown(QFile::encodeName(cache).constData(), kNobody, kNogroup), 0);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        // And so does its data folder, which holds the backups.
        const QString data = shared.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_EQ(::chown(QFile::encodeName(data).constData(), kNobody, kNogroup), 0);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        workspace = cache + QStringLiteral("/sequence_helper/converter");
        // clang-format off
        const std::pair<QString, bool> needed[] = { // a path, and whether it is run
            {helper, true},
            {ProgramDir() + QStringLiteral("/Packrelay"), true},
            {StateDir(), false},
            {statePath_, false},
            {donorPath_, false},
        };
        // clang-format on
        for (const auto& [path, program] : needed) {
            const QString unreachable = WhyUnreachable(path, kNobody, kNogroup, program);
            if (!unreachable.isEmpty())
                GTEST_SKIP() << "user nobody cannot reach the test's folders: "
                             << unreachable.toStdString()
                             << " (TMPDIR must name a folder every user may enter)";
        }
        break;
    }
    }

    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "save");
        HelperOutcome outcome;
        if (!helper.isEmpty()) {
            outcome = RunHelperAsNobody(helper, shared.path(), load ? LoadArgs() : SaveArgs());
            ASSERT_TRUE(outcome.ran);
        } else if (load) {
            const LoadResult loaded = Load(statePath_, Settings());
            outcome = {true, loaded.ok, loaded.failure, loaded.notice};
        } else {
            const SaveResult saved = Save(statePath_, RegionsOf(donor_), 40000, Settings());
            outcome = {true, saved.ok, saved.failure, saved.notice};
        }
        EXPECT_TRUE(outcome.ok) << outcome.failure.reason.toStdString();
        ExpectWhole(load ? original_ : Saved(original_));
        EXPECT_TRUE(ReadFile(ProgramDir() + QStringLiteral("/Packrelay")) == converter);
        EXPECT_EQ(QDir(workspace).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Packrelay")});
        EXPECT_TRUE(ReadFile(workspace + QStringLiteral("/Packrelay")) == converter);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, UnwritableProgramDirectoryTest,
                         ::testing::Values(Unwritable::ReadOnlyMount,
                                           Unwritable::ImmutableDirectory,
                                           Unwritable::AnotherUsersDirectory),
                         [](const auto& info) { return Name(info.param); });

// An update writes the installed converter in place while a user loads: the half-written file
// is never copied into the workspace nor run; once it is whole, the load goes on.
TEST_F(FaultTest, ConverterBeingInstalledIsNotCopied) {
    InstallPackrelay();
    const QString installed = ProgramDir() + QStringLiteral("/Packrelay");
    const QByteArray whole = ReadFile(installed);
    std::string why;
    Immutable immutable;
    if (!immutable.Set(ProgramDir(), &why))
        GTEST_SKIP() << "the file system takes no immutable attribute: " << why;
    const QString workspace = PrivateWorkspace();

    WriteFile(installed, whole.left(whole.size() / 2)); // in place, as `cp` over it writes
    LoadedState loaded;
    Failure error;
    EXPECT_FALSE(LoadState(statePath_, Settings(), loaded, &error));
    EXPECT_EQ(error.kind, FailureKind::ConverterChanging) << error.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(workspace + QStringLiteral("/Packrelay")));
    ExpectWhole(original_);

    WriteFile(installed, whole);
    EXPECT_TRUE(LoadState(statePath_, Settings(), loaded, &error)) << error.reason.toStdString();
    EXPECT_TRUE(ReadFile(workspace + QStringLiteral("/Packrelay")) == whole);
}

// An update that writes the installed converter while it is being copied into the workspace:
// the copy is refused as changing, and the workspace keeps what it had (a whole earlier copy or
// nothing), never the bytes that were read; the next copy, once the update is done, takes the
// new converter.
TEST_F(FaultTest, ConverterChangingWhileItIsCopiedIsNotCopied) {
    InstallPackrelay();
    constexpr QFile::Permissions kProgram = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString installed =
        QFileInfo(ProgramDir() + QStringLiteral("/Packrelay")).canonicalFilePath();
    const QByteArray whole = ReadFile(installed);
    // Trailing bytes leave a program whole: what an update writes, told apart by its size.
    const QByteArray updated = whole + QByteArray(4096, '\x5a');
    const auto writeInPlace = [&] { WriteFile(installed, updated); };
    const struct {
        const char* name;
        bool earlierCopy; // the workspace holds a copy of a converter installed before
        std::function<void()> change;
    } cases[] = {
        {"written in place", false, writeInPlace},
        {"written in place, over an earlier copy", true, writeInPlace},
        {"given a new time, as the same bytes written again", true,
         [&] {
             const struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 1, 0}};
             EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(installed).constData(), later, 0),
                       0);
         }},
        {"replaced by another file", true,
         [&] {
             const QString next = installed + QStringLiteral(".new");
             WriteFile(next, updated);
             ASSERT_TRUE(QFile::setPermissions(next, kProgram));
             EXPECT_EQ(::rename(QFile::encodeName(next).constData(),
                                QFile::encodeName(installed).constData()),
                       0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(installed, whole);
        ASSERT_TRUE(QFile::setPermissions(installed, kProgram));
        QTemporaryDir workspace;
        ASSERT_TRUE(workspace.isValid());
        ConverterHome home{installed, workspace.path(), true};
        const QString copy = ConverterPathsIn(workspace.path()).converter;
        const QByteArray earlier = whole + QByteArray(1, '\0');
        if (c.earlierCopy) {
            WriteFile(copy, earlier);
            ASSERT_TRUE(QFile::setPermissions(copy, kProgram));
        }
        const QDateTime earlierTime = QFileInfo(copy).lastModified();

        Failure error;
        EXPECT_FALSE(RefreshConverterCopy(home, &error, c.change));
        EXPECT_EQ(error.kind, FailureKind::ConverterChanging) << error.reason.toStdString();
        EXPECT_EQ(error.path, installed);
        // Nothing of what was read is left to run, in the copy's place or beside it.
        EXPECT_EQ(
            QDir(workspace.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            c.earlierCopy ? QStringList{QStringLiteral("Packrelay")} : QStringList());
        if (c.earlierCopy) {
            EXPECT_TRUE(ReadFile(copy) == earlier);
            EXPECT_EQ(QFileInfo(copy).lastModified(), earlierTime);
        }

        EXPECT_TRUE(RefreshConverterCopy(home, &error)) << error.reason.toStdString();
        EXPECT_TRUE(ReadFile(copy) == ReadFile(installed));
        EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(installed).lastModified());
        EXPECT_TRUE(QFileInfo(copy).isExecutable());
    }
}

// A workspace that cannot be made is a failure with its reason, before anything is touched.
TEST_F(FaultTest, WorkspaceThatCannotBeMadeFails) {
    std::string why;
    Immutable immutable;
    InstallPackrelay();
    if (!immutable.Set(ProgramDir(), &why))
        GTEST_SKIP() << "the file system takes no immutable attribute: " << why;
    const QString notAFolder = StatePath(QStringLiteral("cache"));
    WriteFile(notAFolder, "a file where the cache folder should be");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(notAFolder));

    const LoadResult load = Load(statePath_, Settings());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, FailureKind::WorkspaceUnavailable)
        << load.failure.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == original_);
}

QStringList Entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// An install for all users, used with a cache folder that lies in another user's folder: that
// user exchanges the workspace for a folder of their own, holding a program of the installed
// converter's size and time, after the editor has checked the workspace and before it runs the
// converter (while it waits for the workspace's lock). Their program never runs as the editor's
// user: the sequence goes on in the folder it checked. Once the cache path names their folder,
// that is refused before anything runs.
TEST_F(FaultTest, WorkspaceExchangedByAnotherUserNeverRunsTheirProgram) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    InstallPackrelay();
    std::string why;
    Immutable immutable;
    if (!immutable.Set(ProgramDir(), &why))
        GTEST_SKIP() << "the file system takes no immutable attribute: " << why;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_TRUE(ShareWithEveryone(shared.path()));
    const QString theirs = shared.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(theirs));
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), kNobody, kNogroup), 0);
    const QString unreachable = WhyUnreachable(theirs, kNobody, kNogroup, false);
    if (!unreachable.isEmpty())
        GTEST_SKIP() << "user nobody cannot reach the test's folders: " << unreachable.toStdString()
                     << " (TMPDIR must name a folder every user may enter)";
    const QString cache = theirs + QStringLiteral("/cache"); // the editor's own
    ASSERT_TRUE(QDir().mkpath(cache));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString workspace = PrivateWorkspace();
    const QString below = workspace.mid(cache.size()); // the workspace below the cache folder
    const LoadResult first = Load(statePath_, Settings());
    ASSERT_TRUE(first.ok) << first.failure.reason.toStdString();
    const QString copy = ConverterPathsIn(workspace).converter;

    // Their folder of the same shape, with a program of the copy's size and times.
    const QString marker = theirs + QStringLiteral("/their program ran");
    const QString fake = theirs + QStringLiteral("/fake");
    ASSERT_TRUE(QDir().mkpath(fake + below));
    QByteArray program = "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\nexit 0\n";
    program += QByteArray(QFileInfo(copy).size() - program.size(), '\n');
    const QString theirProgram = ConverterPathsIn(fake + below).converter;
    WriteFile(theirProgram, program);
    struct stat copied {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &copied), 0);
    const struct timespec times[2] = {copied.st_atim, copied.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(theirProgram).constData(), times, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(theirProgram).constData(), 0755), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                                {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), fake}),
              0);

    const int held = ::open(QFile::encodeName(ConverterPathsIn(workspace).lock).constData(),
                            O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    SequenceSettings settings = Settings();
    bool exchanged = false;
    settings.progress = [&](qint64 done, qint64 total) {
        if (!exchanged && done == 0 && total == 0) {
            exchanged = true;
            // As the other user, who may rename what lies in their folder.
            const ChildEnd end =
                RunChild(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"), QStringLiteral("mv cache mine && mv fake cache")},
                         BecomeNobody, theirs);
            EXPECT_TRUE(end.exited && end.code == 0) << end.err.toStdString();
            ::close(held);
        }
        return true;
    };
    const LoadResult load = Load(statePath_, settings);
    EXPECT_TRUE(exchanged) << "the sequence never waited for the lock";
    EXPECT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the other user's program ran";
    EXPECT_EQ(load.image, RegionsOf(original_));
    ExpectWhole(original_);
    EXPECT_EQ(Entries(theirs + QStringLiteral("/mine") + below),
              QStringList{QStringLiteral("Packrelay")});
    // Theirs, now in the workspace's place, is untouched.
    EXPECT_EQ(Entries(workspace), QStringList{QStringLiteral("Packrelay")});
    EXPECT_TRUE(ReadFile(copy) == program);

    LoadedState loaded;
    Failure error;
    EXPECT_FALSE(LoadState(statePath_, Settings(), loaded, &error));
    EXPECT_EQ(error.kind, FailureKind::WorkspaceUnavailable) << error.reason.toStdString();
    EXPECT_EQ(error.cause, QStringLiteral("it belongs to another user"));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the other user's program ran";
    ExpectWhole(original_);
}

// A copy in the workspace that is not the installed converter byte for byte is made anew, even
// with the installed converter's size and times: those say nothing of the content.
TEST_F(FaultTest, WorkspaceCopyCountsByItsContent) {
    InstallPackrelay();
    std::string why;
    Immutable immutable;
    if (!immutable.Set(ProgramDir(), &why))
        GTEST_SKIP() << "the file system takes no immutable attribute: " << why;
    const QString installed = ProgramDir() + QStringLiteral("/Packrelay");
    const QString copy = ConverterPathsIn(PrivateWorkspace()).converter;
    const QString marker = StatePath(QStringLiteral("other program ran"));
    const LoadResult first = Load(statePath_, Settings());
    ASSERT_TRUE(first.ok) << first.failure.reason.toStdString();
    QByteArray other = "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\nexit 0\n";
    other += QByteArray(QFileInfo(installed).size() - other.size(), '\n');
    WriteFile(copy, other);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(installed).constData(), &info), 0);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);

    const LoadResult load = Load(statePath_, Settings());
    EXPECT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker)) << "a copy of the installed size and time ran";
    EXPECT_TRUE(ReadFile(copy) == ReadFile(installed));
    EXPECT_EQ(Entries(PrivateWorkspace()), QStringList{QStringLiteral("Packrelay")});
    QFile::remove(marker);
    ExpectWhole(original_);
}

// A cache folder on a file system mounted noexec: the workspace goes to the runtime folder;
// where that may not run programs either, or there is none, the sequence fails naming the
// places it tried, before anything runs.
TEST_F(FaultTest, WorkspaceThatMayNotRunProgramsGivesWayToTheRuntimeFolder) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    InstallPackrelay();
    QTemporaryDir cache;
    QTemporaryDir runtime;
    ASSERT_TRUE(cache.isValid() && runtime.isValid());
    std::string why;
    Mounts mounts;
    ASSERT_TRUE(mounts.Bind(ProgramDir(), &why) && Mounts::SetReadOnly(ProgramDir(), true, &why))
        << why;
    ASSERT_TRUE(mounts.Tmpfs(cache.path(), 1 << 24, &why, MS_NOEXEC)) << why;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString cached = PrivateWorkspace();
    const QString runtimeWorkspace = RuntimeWorkspace();
    ASSERT_TRUE(runtimeWorkspace.startsWith(runtime.path() + QLatin1Char('/')))
        << runtimeWorkspace.toStdString();

    const LoadResult load = Load(statePath_, Settings());
    EXPECT_TRUE(load.ok) << load.failure.reason.toStdString();
    const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
    EXPECT_TRUE(save.ok) << save.failure.reason.toStdString();
    ExpectWhole(Saved(original_));
    EXPECT_EQ(Entries(runtimeWorkspace), QStringList{QStringLiteral("Packrelay")});
    EXPECT_EQ(Entries(cached), QStringList());

    const struct {
        const char* name;
        bool runtimeNoexec; // false: no runtime folder at all
        QString places;
    } cases[] = {
        {"no runtime folder", false, cached},
        {"runtime folder mounted noexec too", true,
         cached + QStringLiteral(", ") + runtimeWorkspace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.runtimeNoexec) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            ASSERT_TRUE(mounts.Tmpfs(runtime.path(), 1 << 24, &why, MS_NOEXEC)) << why;
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        LoadedState loaded;
        Failure error;
        EXPECT_FALSE(LoadState(statePath_, Settings(), loaded, &error));
        EXPECT_EQ(error.kind, FailureKind::WorkspaceNotExecutable) << error.reason.toStdString();
        EXPECT_EQ(error.path, c.places);
        EXPECT_TRUE(error.reason.contains(c.places)) << error.reason.toStdString();
        ExpectWhole(Saved(original_));
    }
}

// What a pipe (or a link to one) named as one of the converter's files in its folder leads to:
// an open of it would wait for a writer for good. Each sequence ends by itself, with a reason
// that names the file, or goes on without opening it; it runs in a process of its own so that
// a hang fails the test instead of holding it up.
TEST_F(FaultTest, PipeInTheConvertersFolderEndsInAMessage) {
    const QString pipe = StatePath(QStringLiteral("pipe"));
    const struct {
        const char* name;
        const char* entry; // made a pipe in the program directory before the sequence
        bool link;         // a link to a pipe instead
        QByteArray script; // the converter; empty: the real one
        bool ok;
        FailureKind kind;
    } cases[] = {
        {"the lock is a pipe",
         "partyforge.lock",
         false,
         {},
         false,
         FailureKind::NotRegularInConverterFolder},
        {"the lock is a link to a pipe",
         "partyforge.lock",
         true,
         {},
         false,
         FailureKind::NotRegularInConverterFolder},
        {"the converter is a pipe", "Packrelay", false, {}, false, FailureKind::ConverterMissing},
        {"the converter leaves a pipe as its work file", nullptr, false,
         "mkfifo \"$work\" && printf $flag_byte > \"$flag\"", false,
         FailureKind::NotRegularInConverterFolder},
        {"the converter leaves a pipe as its flag", nullptr, false,
         "cp \"$2\" \"$work\" && mkfifo \"$flag\"", true, FailureKind::Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList entries = ProgramLeftovers() << QStringLiteral("Packrelay");
        for (const QString& name : entries)
            QFile::remove(ProgramDir() + QLatin1Char('/') + name);
        QFile::remove(pipe);
        if (c.script.isEmpty())
            InstallPackrelay();
        else
            InstallScript(c.script);
        if (c.entry) {
            const QString entry = ProgramDir() + QLatin1Char('/') + QLatin1String(c.entry);
            QFile::remove(entry);
            const QByteArray made = QFile::encodeName(c.link ? pipe : entry);
            ASSERT_EQ(::mkfifo(made.constData(), 0600), 0) << Errno("mkfifo");
            if (c.link) {
                ASSERT_TRUE(QFile::link(pipe, entry));
            }
        }
        const HelperOutcome outcome = RunHelper(LoadArgs(), {});
        ASSERT_TRUE(outcome.ran);
        EXPECT_EQ(outcome.ok, c.ok) << outcome.failure.reason.toStdString();
        if (!c.ok) {
            EXPECT_EQ(outcome.failure.kind, c.kind) << outcome.failure.reason.toStdString();
        }
        EXPECT_TRUE(ReadFile(statePath_) == original_);
        QStringList expected;
        if (c.entry && QLatin1String(c.entry) != QLatin1String("Packrelay"))
            expected << QLatin1String(c.entry); // never removed: the sequence did not make it
        EXPECT_EQ(ProgramLeftovers(), expected);
    }
}

// The directory turns unwritable after the check: the converter can write neither its work
// file nor its flag. (A read-only remount is refused while the lock is open there.)
TEST_F(FaultTest, ProgramDirectoryTurningUnwritableUnderTheConverterFails) {
    {
        std::string why;
        Immutable probe;
        if (!probe.Set(StateDir(), &why))
            GTEST_SKIP() << "the file system takes no immutable attribute: " << why;
    }
    InstallWrappedPackrelay("chattr +i \"$d\" || exit 9");

    const LoadResult load = Load(statePath_, Settings());
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), ProgramDir()});
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, FailureKind::WorkFileNotWritten)
        << load.failure.reason.toStdString();
    // The lock could not be removed from the unwritable folder either; the next sequence of
    // another editor takes it over.
    QFile::remove(ConverterPathsIn(ProgramDir()).lock);
    ExpectWhole(original_);
}

struct FullDisk {
    const char* name;
    bool compressed;
    bool workFileFits; // only the flag finds no room
    FailureKind kind;
    qint64 needed; // NoRoom: the bytes the work file needs
};

void PrintTo(const FullDisk& c, std::ostream* os) {
    *os << c.name;
}

class FullProgramDirectoryTest : public FaultTest,
                                 public ::testing::WithParamInterface<FullDisk> {};

// A full disk under the converter: a work file that cannot fit is refused before it is begun,
// and a flag that finds no room fails the sequence.
TEST_P(FullProgramDirectoryTest, SequenceFailsAndLeavesNothing) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const FullDisk& c = GetParam();
    const QByteArray stored = c.compressed ? Gzip(original_) : original_;
    WriteFile(statePath_, stored);
    const qint64 converterPages = Pages(QFileInfo(QStringLiteral(PACKRELAY_PATH)).size());
    const qint64 roomPages = c.workFileFits ? Pages(kStateLength) : Pages(kStateLength) / 2;
    std::string why;
    Mounts mounts;
    // The sequence's lock is an empty file: it takes no page.
    ASSERT_TRUE(mounts.Tmpfs(ProgramDir(), (converterPages + roomPages) * kPage, &why)) << why;
    InstallPackrelay();

    const LoadResult load = Load(statePath_, Settings());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, c.kind) << load.failure.reason.toStdString();
    EXPECT_EQ(load.failure.needed, c.needed);
    const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, c.kind) << save.failure.reason.toStdString();
    ExpectWhole(stored);
    ExpectSequences(2);
}

INSTANTIATE_TEST_SUITE_P(
    Disks, FullProgramDirectoryTest,
    ::testing::Values(FullDisk{"PlainWorkFileDoesNotFit", false, false, FailureKind::NoRoom,
                               300000},
                      FullDisk{"GzipWorkFileDoesNotFit", true, false, FailureKind::NoRoom, 300000},
                      FullDisk{"FlagDoesNotFit", false, true, FailureKind::Other, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A file size limit stops the converter's work file part way. The converter must neither be
// killed by it nor let the state pass for damaged.
TEST_F(FaultTest, FileSizeLimitOnTheConverterFailsTheSequence) {
    InstallWrappedPackrelay("ulimit -f 200"); // 200 blocks of 512 bytes
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed state" : "plain state");
        const QByteArray stored = compressed ? Gzip(original_) : original_;
        WriteFile(statePath_, stored);
        const LoadResult load = Load(statePath_, Settings());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, FailureKind::WorkFileNotWritten)
            << load.failure.reason.toStdString();
        const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, FailureKind::WorkFileNotWritten)
            << save.failure.reason.toStdString();
        ExpectWhole(stored);
    }
}

// The converter's work file becomes the state file as it is, so a file size limit on the editor
// above the party regions, where a save writes, stops nothing; one below them fails before the
// state is touched. The editor must not die of SIGXFSZ at the limit, so the sequence runs in a
// process of its own.
TEST_F(FaultTest, FileSizeLimitHoldsOnlyWhereTheEditorWrites) {
    const QByteArray stored = Gzip(original_);
    InstallWrappedPackrelay("ulimit -S -f unlimited");
    const auto limit = [] { LimitFileSize((kMinimumStateLength + kStateLength) / 2); };

    WriteFile(statePath_, stored);
    const HelperOutcome load = RunHelper(LoadArgs(), limit);
    EXPECT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_EQ(load.notice.kind, NoticeKind::None) << load.notice.reason.toStdString();
    ExpectWhole(original_);

    const HelperOutcome save = RunHelper(SaveArgs(), limit);
    EXPECT_TRUE(save.ok) << save.failure.reason.toStdString();
    ExpectWhole(Saved(original_));

    WriteFile(statePath_, original_);
    const HelperOutcome early = RunHelper(SaveArgs(), [] { LimitFileSize(kRecordsOffset); });
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.failure.kind, FailureKind::WorkFileNotWritten)
        << early.failure.reason.toStdString();
    ExpectWhole(original_);
}

TEST_F(FaultTest, FullDiskUnderTheStateFileKeepsItWhole) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const QByteArray stored = Gzip(original_);
    InstallPackrelay();
    std::string why;
    {
        SCOPED_TRACE("load");
        Mounts mounts;
        // Room for the compressed state and half its plain form.
        const qint64 pages = Pages(stored.size()) + Pages(kStateLength) / 2;
        ASSERT_TRUE(mounts.Tmpfs(StateDir(), pages * kPage, &why)) << why;
        WriteFile(statePath_, stored);
        const LoadResult load = Load(statePath_, Settings());
        EXPECT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.image, RegionsOf(original_));
        EXPECT_EQ(load.notice.kind, NoticeKind::NotRewritten) << load.notice.reason.toStdString();
        ExpectWhole(stored);
    }
    {
        SCOPED_TRACE("save");
        Mounts mounts;
        ASSERT_TRUE(mounts.Tmpfs(StateDir(), Pages(kStateLength) * 3 / 2 * kPage, &why)) << why;
        WriteFile(statePath_, original_);
        const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, FailureKind::FolderNotWritable)
            << save.failure.reason.toStdString();
        EXPECT_EQ(save.failure.cause, QString::fromUtf8(std::strerror(ENOSPC)));
        ExpectWhole(original_);
    }
}

// A path that names no state file is told for what it is: a folder, a pipe, a device reached
// through a link, nothing, or a name whose bytes are no text; no sequence reads it.
TEST_F(FaultTest, PathsThatAreNoStateAreToldForWhatTheyAre) {
    const QString folder = StatePath(QStringLiteral("folder.000"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = StatePath(QStringLiteral("pipe.000"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = StatePath(QStringLiteral("zero.000"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QByteArray latin1 = QFile::encodeName(StateDir()) + "/caf\xe9.000";
    const int made = ::open(latin1.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(made, 0);
    ::close(made);
    const struct {
        QString path;
        FailureKind kind;
    } cases[] = {
        {folder, FailureKind::StateNotAFile},
        {fifo, FailureKind::StateNotRegular},
        {device, FailureKind::StateNotRegular},
        {StatePath(QStringLiteral("never.000")), FailureKind::StateNotFound},
        {QFile::decodeName(latin1), FailureKind::StateNameNotText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LoadedState loaded;
        Failure load;
        EXPECT_FALSE(LoadState(c.path, Settings(), loaded, &load));
        EXPECT_EQ(load.kind, c.kind) << load.reason.toStdString();
        Failure save;
        EXPECT_FALSE(SaveState(c.path, RegionsOf(donor_), 1, Settings(), &save));
        EXPECT_EQ(save.kind, c.kind) << save.reason.toStdString();
    }
    EXPECT_EQ(ProgramLeftovers(), QStringList());
}

// Between load and save the state file may be deleted or replaced, also while the save runs.
TEST_F(FaultTest, StateFileGoneOrReplacedByADirectory) {
    const struct {
        const char* name;
        bool duringSave; // after the converter has read it, else before the save starts
        bool directory;  // replaced by a directory, else deleted
        bool saved;
        FailureKind kind;
    } cases[] = {
        {"deleted before the save", false, false, false, FailureKind::StateNotFound},
        {"directory before the save", false, true, false, FailureKind::StateNotAFile},
        {"deleted during the save", true, false, false, FailureKind::ChangedWhileSaving},
        {"directory during the save", true, true, false, FailureKind::ChangedWhileSaving},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(statePath_);
        QDir(statePath_).removeRecursively();
        WriteFile(statePath_, original_);
        InstallPackrelay();
        const LoadResult load = Load(statePath_, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();

        const QByteArray replace = c.directory ? "mkdir \"$2\"; touch \"$2/inside\"" : ":";
        if (c.duringSave) {
            InstallScript("cat \"$2\" > \"$work\"\nrm \"$2\"\n" + replace +
                          "\nprintf \"$flag_byte\" > \"$flag\"\nexit $status_done");
        } else {
            QFile::remove(statePath_);
            if (c.directory) {
                ASSERT_TRUE(QDir().mkpath(statePath_ + QStringLiteral("/inside")));
            }
        }
        const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
        EXPECT_EQ(save.ok, c.saved) << save.failure.reason.toStdString();
        if (!c.saved) {
            EXPECT_EQ(save.failure.kind, c.kind) << save.failure.reason.toStdString();
        }
        if (c.saved) {
            ExpectWhole(Saved(original_));
        } else {
            EXPECT_EQ(QFileInfo(statePath_).isDir(), c.directory);
            EXPECT_FALSE(QFileInfo(statePath_).isFile());
            EXPECT_EQ(Leftovers(), QStringList());
        }
        if (c.directory) {
            EXPECT_EQ(
                QDir(statePath_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList{QStringLiteral("inside")});
        }
    }
}

struct KilledConverter {
    const char* name;
    const char* script;
};

void PrintTo(const KilledConverter& c, std::ostream* os) {
    *os << c.name;
}

class KilledConverterTest : public FaultTest,
                            public ::testing::WithParamInterface<KilledConverter> {};

TEST_P(KilledConverterTest, SequenceFailsAndLeavesNothing) {
    InstallScript(GetParam().script);
    const LoadResult load = Load(statePath_, Settings());
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.failure.kind, FailureKind::Other) << load.failure.reason.toStdString();
    EXPECT_EQ(load.image, PartyImage());
    ExpectWhole(original_);

    const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, FailureKind::Other) << save.failure.reason.toStdString();
    ExpectWhole(original_);
    ExpectSequences(2);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, KilledConverterTest,
    ::testing::Values(KilledConverter{"KillBeforeAnyWrite", "kill -KILL $$"},
                      KilledConverter{"SegvBeforeAnyWrite", "kill -SEGV $$"},
                      KilledConverter{"KillAfterPartOfTheWorkFile",
                                      "head -c 100000 \"$2\" > \"$work\"\nkill -KILL $$"},
                      KilledConverter{"SegvAfterPartOfTheWorkFile",
                                      "head -c 100000 \"$2\" > \"$work\"\nkill -SEGV $$"},
                      KilledConverter{"KillAfterPartOfTheWorkFileAndTheFlag",
                                      "head -c 100000 \"$2\" > \"$work\"\n"
                                      "printf \"$flag_byte\" > \"$flag\"\nkill -KILL $$"},
                      KilledConverter{"SegvBetweenTheTwoStepsOfTheFlag",
                                      "cat \"$2\" > \"$work\"\n: > \"$flag\"\nkill -SEGV $$"},
                      KilledConverter{"KillAfterTheWholeWorkFileAndTheFlag",
                                      "cat \"$2\" > \"$work\"\nprintf \"$flag_byte\" > \"$flag\"\n"
                                      "kill -KILL $$"}),
    [](const auto& info) { return std::string(info.param.name); });

// A state path that names one of the converter's own files would be deleted as a leftover or
// overwritten by the converter.
TEST_F(FaultTest, ConvertersOwnFilesAreRefusedAsTheState) {
    InstallPackrelay();
    const QByteArray converter = ReadFile(ProgramDir() + QStringLiteral("/Packrelay"));
    const QString link = StatePath(QStringLiteral("link.000"));
    const struct {
        const char* name;
        QString path;
        QString file; // the file the path names
    } cases[] = {
        {"work file", WorkFilePath(), WorkFilePath()},
        {"flag", FlagPath(), FlagPath()},
        {"converter", ProgramDir() + QStringLiteral("/Packrelay"),
         ProgramDir() + QStringLiteral("/Packrelay")},
        {"link to the work file", link, WorkFilePath()},
        {"work file by a detour",
         ProgramDir() + QStringLiteral("/../") + QFileInfo(ProgramDir()).fileName() +
             QStringLiteral("//newstate.dec"),
         WorkFilePath()},
    };
    ASSERT_TRUE(QFile::link(WorkFilePath(), link));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool isConverter = c.file.endsWith(QStringLiteral("/Packrelay"));
        const QByteArray content = isConverter ? converter : original_;
        if (!isConverter)
            WriteFile(c.file, content);
        const LoadResult load = Load(c.path, Settings());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, FailureKind::Other) << load.failure.reason.toStdString();
        const SaveResult save = Save(c.path, RegionsOf(donor_), 40000, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, FailureKind::Other) << save.failure.reason.toStdString();
        EXPECT_TRUE(ReadFile(c.file) == content);
        if (!isConverter)
            QFile::remove(c.file);
        EXPECT_EQ(ProgramLeftovers(), QStringList());
    }
}

// Root rewrites a user's state file on every load and save; the user must still own it after,
// or the emulator could no longer write it, and its setuid and setgid bits stay, though a
// change of owner clears them.
TEST_F(FaultTest, StateFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the state file to another user";
    InstallPackrelay();
    const QByteArray path = QFile::encodeName(statePath_);
    for (const mode_t mode : {0644u, 04775u, 06755u}) {
        SCOPED_TRACE(mode);
        WriteFile(statePath_, Gzip(original_));
        ASSERT_EQ(::chown(path.constData(), kNobody, kNogroup), 0);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        const auto expectOwner = [&] {
            struct stat info {};
            ASSERT_EQ(::stat(path.constData(), &info), 0);
            EXPECT_EQ(info.st_uid, kNobody);
            EXPECT_EQ(info.st_gid, kNogroup);
            EXPECT_EQ(info.st_mode & 07777, mode);
        };
        const LoadResult load = Load(statePath_, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.notice.kind, NoticeKind::None) << load.notice.reason.toStdString();
        EXPECT_TRUE(ReadFile(statePath_) == original_);
        expectOwner();
        const SaveResult save = Save(statePath_, RegionsOf(donor_), 40000, Settings());
        ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
        ExpectWhole(Saved(original_));
        expectOwner();
    }
}

QStringList OpenDescriptors() {
    QStringList fds;
    const QDir dir(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        fds << fd + QStringLiteral(" -> ") + QFile::symLinkTarget(dir.filePath(fd));
    return fds;
}

QString ChildProcesses() {
    QString children;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(QStringLiteral("/proc/self/task/%1/children").arg(task));
        if (list.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(list.readAll().trimmed());
    }
    return children;
}

// Many sequences in a row hold on to nothing: no descriptor, no child, no file.
TEST_F(FaultTest, ThousandSequencesLeaveNothingBehind) {
    InstallPackrelay();
    const QByteArray plain = MakePlainState(kMinimumStateLength, 3);
    WriteFile(statePath_, plain);
    const PartyImage donors[] = {RegionsOf(MakePlainState(kMinimumStateLength, 4)),
                                 RegionsOf(MakePlainState(kMinimumStateLength, 5))};
    // The first sequence opens what Qt keeps for the whole run.
    ASSERT_TRUE(Load(statePath_, Settings()).ok);
    const QStringList descriptors = OpenDescriptors();

    constexpr int kRounds = kSanitized ? 100 : 500; // a load and a save each
    for (int round = 0; round < kRounds; ++round) {
        const PartyImage& donor = donors[round % 2];
        const SaveResult save = Save(statePath_, donor, round, Settings());
        ASSERT_TRUE(save.ok) << "round " << round << ": " << save.failure.reason.toStdString();
        const LoadResult load = Load(statePath_, Settings());
        ASSERT_TRUE(load.ok) << "round " << round << ": " << load.failure.reason.toStdString();
        ASSERT_EQ(load.image.namesBlock(), donor.namesBlock()) << "round " << round;
        ASSERT_EQ(load.money, round);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(ChildProcesses(), QString());
    ExpectWhole(WithRegions(plain, donors[(kRounds - 1) % 2], kRounds - 1));
    ExpectSequences(2 * kRounds + 1);
}

} // namespace
} // namespace partyforge::test
