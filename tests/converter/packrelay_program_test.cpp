#include "completion_flag.h"
#include "converter_test_support.h"
#include "packrelay_program_fixture.h"
#include "packrelay_protocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sched.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace packrelay {
namespace {

using namespace packrelay::testing;
using protocol::Code;
using protocol::ExitStatus;

struct DecCase {
    const char* name;
    bool compressed;
    const char* stateName;
    bool relativePath;
    std::vector<std::string> extraArgs;
};

class DecompressModeTest : public PackrelayTest, public ::testing::WithParamInterface<DecCase> {};

TEST_P(DecompressModeTest, WritesWorkFileThenFlag) {
    const DecCase& c = GetParam();
    const std::string state = SampleData(100000, 11);
    fs::create_directory(root_.Path() / "my states");
    const std::string plainPath = root_ / "plain";
    WriteBytes(plainPath, state);
    const std::string statePath = (root_.Path() / "my states" / c.stateName).string();
    if (c.compressed) {
        ASSERT_EQ(Shell("gzip -c " + Quote(plainPath) + " > " + Quote(statePath)), 0);
    } else {
        WriteBytes(statePath, state);
    }
    std::vector<std::string> args = {
        kDec, c.relativePath ? "../my states/" + std::string(c.stateName) : statePath};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());

    EXPECT_EQ(Run(args), Code(ExitStatus::Done));
    EXPECT_TRUE(ReadBytes(Out(kWorkFile)) == state);
    EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
    EXPECT_EQ(BinEntries(), (std::vector<std::string>{kProgram, kFlagFile, kWorkFile}));
    EXPECT_TRUE(fs::exists(statePath)) << "the state must never be deleted";
    EXPECT_EQ(errors_, "");
    ExpectNothingInCurrentDirectory();
}

INSTANTIATE_TEST_SUITE_P(
    Dec, DecompressModeTest,
    ::testing::Values(DecCase{"GzipState", true, "game.000", false, {}},
                      DecCase{"PlainState", false, "game.000", false, {}},
                      DecCase{"PathWithBlanks", true, "slot one .000", false, {}},
                      DecCase{"RelativePathFromCurrentDirectory", true, "game.001", true, {}},
                      DecCase{"ThirdArgumentIgnored", true, "game.000", false, {kCom, "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the exact mode texts select anything; otherwise nothing is read, written or created.
TEST_F(PackrelayTest, UnknownModeDoesNothing) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, "state");
    const std::vector<std::vector<std::string>> runs = {
        {},          {"-DEC", state}, {"-decx", state}, {"-de", state},
        {"", state}, {"-Com", state}, {"dec", state},   {" -dec", state}};
    for (const auto& args : runs) {
        EXPECT_EQ(Run(args), Code(ExitStatus::Done)) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(BinEntries(), std::vector<std::string>{kProgram})
            << (args.empty() ? "(none)" : args[0]);
    }
    ExpectNothingInCurrentDirectory();
}

// Without a readable input the flag still ends the caller's wait, the failure shows in the exit
// status, and no work file is created or changed.
TEST_F(PackrelayTest, MissingInputWritesFlagAndLeavesWorkFileAlone) {
    const std::vector<std::vector<std::string>> runs = {{kDec},
                                                        {kDec, ""},
                                                        {kDec, (root_ / "no-such.000")},
                                                        {kDec, cwd().string()},
                                                        {kCom},
                                                        {kCom, (root_ / "no-such.000")}};
    for (const bool earlierWorkFiles : {false, true}) {
        for (const auto& args : runs) {
            const std::string what = args[0] + " " + (args.size() > 1 ? args[1] : "(none)");
            fs::remove(Out(kFlagFile));
            if (earlierWorkFiles) {
                WriteBytes(Out(kWorkFile), "earlier dec");
                WriteBytes(Out(kCompressedFile), "earlier 000");
            }
            EXPECT_EQ(Run(args), Code(ExitStatus::InputUnreadable)) << what;
            EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag) << what;
            if (earlierWorkFiles) {
                EXPECT_EQ(ReadBytes(Out(kWorkFile)), "earlier dec") << what;
                EXPECT_EQ(ReadBytes(Out(kCompressedFile)), "earlier 000") << what;
            } else {
                EXPECT_EQ(BinEntries(), (std::vector<std::string>{kProgram, kFlagFile})) << what;
            }
        }
    }
}

TEST_F(PackrelayTest, StaleFlagBecomesOneByte) {
    for (const std::string& stale :
         {std::string("left from an earlier run"), std::string(), std::string(1, '\x01')}) {
        WriteBytes(Out(kFlagFile), stale);
        WriteBytes(root_ / "game.000", "plain state");
        EXPECT_EQ(Run({kDec, root_ / "game.000"}), Code(ExitStatus::Done));
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
    }
}

// The compress mode writes the fixed header with the input's own name, and GNU gzip agrees with
// the result; an empty input is no exception.
TEST_F(PackrelayTest, CompressModeWritesGzipWithNameItem) {
    fs::create_directory(root_.Path() / "states");
    const std::string input = root_ / "states/game.000";
    for (const std::string& content : {SampleData(70000, 4), std::string()}) {
        WriteBytes(input, content);
        EXPECT_EQ(Run({kCom, input}), Code(ExitStatus::Done));
        const std::string gz = ReadBytes(Out(kCompressedFile));
        EXPECT_EQ(gz.substr(0, 19), std::string("\x1F\x8B\x08\x08\0\0\0\0\0\0game.000\0", 19));
        EXPECT_EQ(Shell("gzip -t " + Quote(Out(kCompressedFile))), 0);
        EXPECT_EQ(Shell("gzip -dc " + Quote(Out(kCompressedFile)) + " > " + Quote(root_ / "back")),
                  0);
        EXPECT_TRUE(ReadBytes(root_ / "back") == content);
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
        EXPECT_TRUE(fs::exists(input));
    }
    ExpectNothingInCurrentDirectory();
}

// Damaged data and an input that cannot be read end the program with statuses of their own (a
// read that the system fails says nothing of the data), once the flag has ended the caller's
// wait; the reason is one line, and the input stays as it was.
TEST_F(PackrelayTest, DamagedDataAreToldFromAnInputThatCannotBeRead) {
    enum class Damage { None, Data, CheckSum, CutShort };
    const struct {
        const char* name;
        std::string mode;
        bool compressed;
        Damage damage;
        bool failingRead; // a read after the first block fails, as on a bad sector
        ExitStatus status;
        const char* reason;
    } cases[] = {
        {"a byte of its data changed", kDec, true, Damage::Data, false, ExitStatus::InputDamaged,
         "damaged or truncated gzip data"},
        {"its check sum wrong", kDec, true, Damage::CheckSum, false, ExitStatus::InputDamaged,
         "damaged or truncated gzip data"},
        {"cut short", kDec, true, Damage::CutShort, false, ExitStatus::InputDamaged,
         "damaged or truncated gzip data"},
        {"gzip on a bad sector", kDec, true, Damage::None, true, ExitStatus::InputUnreadable,
         "Input/output error"},
        {"plain on a bad sector", kDec, false, Damage::None, true, ExitStatus::InputUnreadable,
         "Input/output error"},
        {"compressing from a bad sector", kCom, false, Damage::None, true,
         ExitStatus::InputUnreadable, "Input/output error"},
    };
    const std::string plain = root_ / "plain";
    WriteBytes(plain, SampleData(100000, 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string state = root_ / (c.failingRead ? "unreadable.000" : "game.000");
        if (c.compressed) {
            ASSERT_EQ(Shell("gzip -c " + Quote(plain) + " > " + Quote(state)), 0);
        } else {
            fs::copy_file(plain, state, fs::copy_options::overwrite_existing);
        }
        std::string bytes = ReadBytes(state);
        switch (c.damage) {
        case Damage::None:
            break;
        case Damage::Data:
            bytes[bytes.size() / 2] ^= 0x55;
            break;
        case Damage::CheckSum:
            bytes[bytes.size() - 6] ^= 0x10;
            break;
        case Damage::CutShort:
            bytes.resize(bytes.size() - 100);
            break;
        }
        WriteBytes(state, bytes);
        fs::remove(Out(kFlagFile));

        EXPECT_EQ(Run({c.mode, state}, kDefaultFileSizeLimit,
                      c.failingRead ? PACKRELAY_FAILING_READ : ""),
                  Code(c.status));
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
        EXPECT_NE(errors_.find(state), std::string::npos) << errors_;
        EXPECT_NE(errors_.find(c.reason), std::string::npos) << errors_;
        EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
        EXPECT_TRUE(ReadBytes(state) == bytes);
        fs::remove(state);
    }
}

// Failed writes end the program with a status of their own (a full disk is not damaged input),
// also when it is the gzip header that cannot be written, and the flag, written after the work
// file was closed, still ends the caller's wait.
TEST_F(PackrelayTest, WriteFailuresEndWithStatusAndFlag) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, SampleData(100000, 2));
    struct Case {
        std::string mode;
        std::string workFile;
        rlim_t limit;
    };
    for (const Case& c : {Case{kDec, kWorkFile, 20000}, Case{kCom, kCompressedFile, 20000},
                          Case{kCom, kCompressedFile, 5}}) {
        SCOPED_TRACE(c.mode + " limit " + std::to_string(c.limit));
        fs::remove(Out(kFlagFile));
        EXPECT_EQ(Run({c.mode, state}, c.limit), Code(ExitStatus::OutputFailed));
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
        EXPECT_EQ(fs::file_size(Out(c.workFile)), c.limit);
        EXPECT_NE(errors_.find("File too large"), std::string::npos) << errors_;
        EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
        EXPECT_EQ(errors_.back(), '\n');
        fs::remove(Out(c.workFile));
    }
}

// A work file whose close fails (as on a full network disk) ends the program at once without a
// flag, and the reason still reaches standard error, on one line.
TEST_F(PackrelayTest, FailedCloseOfWorkFileEndsWithCloseFailedAndOneLine) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, "plain state");
    EXPECT_EQ(Run({kDec, state}, kDefaultFileSizeLimit, PACKRELAY_FAILING_CLOSE),
              Code(ExitStatus::CloseFailed));
    EXPECT_FALSE(fs::exists(Out(kFlagFile)));
    EXPECT_EQ(ReadBytes(Out(kWorkFile)), "plain state");
    EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
    EXPECT_NE(errors_.find(Out(kWorkFile) + ": Input/output error"), std::string::npos) << errors_;
}

// A tmpfs of its own over dir, in a private mount namespace of the test process, gone with it.
// Returns the reason when it cannot be had (no privilege to unshare or to mount).
std::string PrivateTmpfs(const fs::path& dir, std::uintmax_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("private mount namespace: ") + std::strerror(errno);
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("mount tmpfs: ") + std::strerror(errno);
    }
    return {};
}

// On a full disk the work file fits and the flag does not: the program says so on one line and
// ends with its own status, and no empty flag stays behind to pass for a finished run.
TEST_F(PackrelayTest, FullDiskLeavesNoEmptyFlag) {
    const std::uintmax_t page = static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE));
    const auto pages = [page](std::uintmax_t bytes) { return (bytes + page - 1) / page; };
    const std::string plain = SampleData(300000, 4);
    const std::string state = root_ / "game.000";
    WriteBytes(state, plain);
    const std::uintmax_t room =
        (pages(fs::file_size(PACKRELAY_EXECUTABLE)) + pages(plain.size())) * page;
    if (const std::string why = PrivateTmpfs(bin(), room); !why.empty()) {
        GTEST_SKIP() << "needs a file system of its own: " << why;
    }
    fs::copy_file(PACKRELAY_EXECUTABLE, bin() / kProgram);
    fs::permissions(bin() / kProgram, fs::perms::owner_all);

    EXPECT_EQ(Run({kDec, state}), Code(ExitStatus::FlagFailed));
    EXPECT_NE(errors_.find(kFlagFile + ": No space left on device"), std::string::npos) << errors_;
    EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
    EXPECT_FALSE(fs::exists(Out(kFlagFile)));
    EXPECT_EQ(ReadBytes(Out(kWorkFile)), plain);
    ::umount2(bin().c_str(), MNT_DETACH);
}

enum class Place { Input, WorkFile, Flag };

// What takes the place of a file: a FIFO that nobody has open, a FIFO that the test holds open
// at both ends (so that an open succeeds and reads and writes wait for ever), or a device.
enum class Special { Fifo, HeldFifo, Device };

struct SpecialFileCase {
    const char* name;
    std::string mode;
    Place place;
    Special special;
    const char* device;
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SpecialFileTest : public PackrelayTest,
                        public ::testing::WithParamInterface<SpecialFileCase> {};

// Anything but a regular file is refused at once, as a file that cannot be opened or created:
// the program ends with the status of that side, leaves the file as it was and, unless the flag
// itself is at fault, writes the flag. A device in place of a file the program writes is reached
// only through a link, which is refused as a link before the device is seen.
TEST_P(SpecialFileTest, IsRefusedAndTheProgramEnds) {
    const SpecialFileCase& c = GetParam();
    const bool dec = c.mode == kDec;
    const std::string state = root_ / "game.000";
    const std::string content = SampleData(200000, 6); // more than a pipe holds
    WriteBytes(state, content);
    std::string special;
    switch (c.place) {
    case Place::Input:
        special = root_ / "special.000";
        break;
    case Place::WorkFile:
        special = Out(dec ? kWorkFile : kCompressedFile);
        break;
    case Place::Flag:
        special = Out(kFlagFile);
        break;
    }
    int holder = -1;
    if (c.special == Special::Device) {
        // Through a link of the test's own: nothing done wrong can then reach the device itself.
        fs::create_symlink(c.device, special);
    } else {
        ASSERT_EQ(::mkfifo(special.c_str(), 0644), 0);
        if (c.special == Special::HeldFifo) {
            holder = ::open(special.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(holder, 0);
        }
    }

    const int status = Run({c.mode, c.place == Place::Input ? special : state});

    const ExitStatus expected = c.place == Place::Input      ? ExitStatus::InputUnreadable
                                : c.place == Place::WorkFile ? ExitStatus::OutputFailed
                                                             : ExitStatus::FlagFailed;
    EXPECT_EQ(status, Code(expected));
    EXPECT_NE(errors_.find(special), std::string::npos) << errors_;
    const bool written = c.place != Place::Input;
    const char* reason = c.special == Special::Device && written ? "A symbolic link, not followed"
                                                                 : "Not a regular file";
    EXPECT_NE(errors_.find(reason), std::string::npos) << errors_;
    EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
    if (c.place == Place::Flag) {
        EXPECT_TRUE(ReadBytes(Out(kWorkFile)) == content);
    } else {
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
    }
    if (c.place == Place::Input) {
        EXPECT_EQ(BinEntries(), (std::vector<std::string>{kProgram, kFlagFile}));
    }
    if (c.special == Special::Device) {
        EXPECT_TRUE(fs::is_symlink(special));
    } else {
        EXPECT_TRUE(fs::is_fifo(special)) << "the FIFO was replaced or removed";
    }
    if (holder >= 0) {
        char byte;
        EXPECT_EQ(::read(holder, &byte, 1), -1) << "something was written into the FIFO";
        ::close(holder);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NotRegular, SpecialFileTest,
    ::testing::Values(
        SpecialFileCase{"DecFromFifo", kDec, Place::Input, Special::Fifo, ""},
        SpecialFileCase{"DecFromHeldFifo", kDec, Place::Input, Special::HeldFifo, ""},
        SpecialFileCase{"ComFromFifo", kCom, Place::Input, Special::Fifo, ""},
        SpecialFileCase{"DecFromDevZero", kDec, Place::Input, Special::Device, "/dev/zero"},
        SpecialFileCase{"ComFromDevZero", kCom, Place::Input, Special::Device, "/dev/zero"},
        SpecialFileCase{"DecIntoFifo", kDec, Place::WorkFile, Special::Fifo, ""},
        SpecialFileCase{"DecIntoHeldFifo", kDec, Place::WorkFile, Special::HeldFifo, ""},
        SpecialFileCase{"ComIntoHeldFifo", kCom, Place::WorkFile, Special::HeldFifo, ""},
        SpecialFileCase{"DecIntoDevNull", kDec, Place::WorkFile, Special::Device, "/dev/null"},
        SpecialFileCase{"ComIntoDevFull", kCom, Place::WorkFile, Special::Device, "/dev/full"},
        SpecialFileCase{"FlagIsFifo", kDec, Place::Flag, Special::Fifo, ""},
        SpecialFileCase{"FlagIsHeldFifo", kDec, Place::Flag, Special::HeldFifo, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An input that is the work file itself, by its own path, through a symlink either way or a
// hard link, is never truncated: the work file counts as one that cannot be created. A work file
// that links to the input is refused as a link, without being followed to the input.
TEST_F(PackrelayTest, InputThatIsTheWorkFileStaysWhole) {
    enum class Link { SamePath, WorkFileLinksToInput, InputLinksToWorkFile, HardLink };
    const std::string content = SampleData(30000, 3);
    for (const std::string& mode : {kDec, kCom}) {
        const std::string workFile = Out(mode == kDec ? kWorkFile : kCompressedFile);
        for (const Link link : {Link::SamePath, Link::WorkFileLinksToInput,
                                Link::InputLinksToWorkFile, Link::HardLink}) {
            SCOPED_TRACE(mode + " link " + std::to_string(static_cast<int>(link)));
            const std::string elsewhere = root_ / "game.000";
            std::string input = workFile;
            switch (link) {
            case Link::SamePath:
                WriteBytes(workFile, content);
                break;
            case Link::WorkFileLinksToInput:
                WriteBytes(elsewhere, content);
                fs::create_symlink(elsewhere, workFile);
                input = elsewhere;
                break;
            case Link::InputLinksToWorkFile:
                WriteBytes(workFile, content);
                fs::create_symlink(workFile, elsewhere);
                input = elsewhere;
                break;
            case Link::HardLink:
                WriteBytes(elsewhere, content);
                fs::create_hard_link(elsewhere, workFile);
                input = elsewhere;
                break;
            }

            EXPECT_EQ(Run({mode, input}), Code(ExitStatus::OutputFailed));
            EXPECT_TRUE(ReadBytes(input) == content) << "the input was changed";
            EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
            const char* reason = link == Link::WorkFileLinksToInput
                                     ? "A symbolic link, not followed"
                                     : "Same file as the source";
            EXPECT_NE(errors_.find(reason), std::string::npos) << errors_;
            fs::remove(workFile);
            fs::remove(elsewhere);
            fs::remove(Out(kFlagFile));
        }
    }
}

struct NotOwnFileCase {
    const char* name;
    std::string mode;
    bool flag; // the flag rather than the work file
    Occupant occupant;
    const char* reason; // on the one error line; nullptr when the file is replaced
};

void PrintTo(const NotOwnFileCase& c, std::ostream* os) {
    *os << c.name;
}

class NotOwnFileTest : public PackrelayTest,
                       public ::testing::WithParamInterface<NotOwnFileCase> {};

// A name in the program's directory that leads to a file not the program's own to write (through
// a symbolic link, a second hard link, or a file of another user) is refused before anything is
// written or emptied, and the program ends with the status of that file; the program's own file
// is replaced as ever.
TEST_P(NotOwnFileTest, IsRefusedAndLeftAsItWas) {
    const NotOwnFileCase& c = GetParam();
    const bool dec = c.mode == kDec;
    const std::string state = root_ / "game.000";
    const std::string content = SampleData(50000, 13);
    WriteBytes(state, content);
    const std::string name = Out(c.flag ? kFlagFile : dec ? kWorkFile : kCompressedFile);
    const std::string other = root_ / "other";
    const std::string earlier = "earlier data of another file";
    if (!PlaceOccupant(c.occupant, name, other, earlier)) {
        GTEST_SKIP() << "only root can give a file to another user";
    }

    const int status = Run({c.mode, state});

    const std::string workFile = Out(dec ? kWorkFile : kCompressedFile);
    if (c.reason == nullptr) {
        EXPECT_EQ(status, Code(ExitStatus::Done));
        EXPECT_EQ(errors_, "");
        EXPECT_TRUE(dec ? ReadBytes(workFile) == content
                        : Shell("gzip -t " + Quote(workFile)) == 0);
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
        return;
    }
    EXPECT_EQ(status, Code(c.flag ? ExitStatus::FlagFailed : ExitStatus::OutputFailed));
    EXPECT_NE(errors_.find(name + ": " + c.reason), std::string::npos) << errors_;
    EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
    if (c.flag) {
        EXPECT_TRUE(ReadBytes(workFile) == content);
    } else {
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
    }
    switch (c.occupant) {
    case Occupant::LinkToFile:
    case Occupant::DanglingLink:
        EXPECT_TRUE(fs::is_symlink(name));
        EXPECT_EQ(fs::read_symlink(name), other);
        break;
    case Occupant::HardLink:
        EXPECT_EQ(fs::hard_link_count(other), 2U);
        break;
    case Occupant::NobodysFile: {
        struct stat info {};
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(ReadBytes(name), earlier);
        break;
    }
    case Occupant::Nothing:
    case Occupant::OwnFile:
        break;
    }
    if (c.occupant == Occupant::DanglingLink) {
        EXPECT_FALSE(fs::exists(other)) << "the link was followed and its target created";
    } else if (c.occupant != Occupant::NobodysFile) {
        EXPECT_EQ(ReadBytes(other), earlier) << "the file behind the name was changed";
    }
}

constexpr const char* kLinkRefused = "A symbolic link, not followed";
constexpr const char* kOtherLinks = "Not the converter's own file: it has other hard links";
constexpr const char* kOtherUser = "Not the converter's own file: owned by another user";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    NotOwn, NotOwnFileTest,
    ::testing::Values(
        NotOwnFileCase{"DecIntoOwnFile",      kDec, false, Occupant::OwnFile,      nullptr},
        NotOwnFileCase{"ComIntoOwnFile",      kCom, false, Occupant::OwnFile,      nullptr},
        NotOwnFileCase{"DecIntoLink",         kDec, false, Occupant::LinkToFile,   kLinkRefused},
        NotOwnFileCase{"ComIntoLink",         kCom, false, Occupant::LinkToFile,   kLinkRefused},
        NotOwnFileCase{"DecIntoDanglingLink", kDec, false, Occupant::DanglingLink, kLinkRefused},
        NotOwnFileCase{"ComIntoDanglingLink", kCom, false, Occupant::DanglingLink, kLinkRefused},
        NotOwnFileCase{"DecIntoHardLink",     kDec, false, Occupant::HardLink,     kOtherLinks},
        NotOwnFileCase{"ComIntoHardLink",     kCom, false, Occupant::HardLink,     kOtherLinks},
        NotOwnFileCase{"DecIntoNobodysFile",  kDec, false, Occupant::NobodysFile,  kOtherUser},
        NotOwnFileCase{"ComIntoNobodysFile",  kCom, false, Occupant::NobodysFile,  kOtherUser},
        NotOwnFileCase{"FlagIsLink",          kDec, true,  Occupant::LinkToFile,   kLinkRefused},
        NotOwnFileCase{"FlagIsDanglingLink",  kDec, true,  Occupant::DanglingLink, kLinkRefused}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ExchangedFolderCase {
    const char* name;
    std::string mode;
    bool afterInputOpened; // else right after the program looked up its own path
};

void PrintTo(const ExchangedFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class ExchangedFolderTest : public PackrelayTest,
                            public ::testing::WithParamInterface<ExchangedFolderCase> {};

// Another folder that takes the program's folder's path while the program runs (exchanged with it
// by someone who may write their parent, here with a program of the same content of its own) gets
// nothing: the outputs go into the program's own folder under its new name, whether the exchange
// comes right after the program read its own path or after it opened its input.
TEST_P(ExchangedFolderTest, OutputsStayInTheProgramsOwnFolder) {
    const ExchangedFolderCase& c = GetParam();
    const bool dec = c.mode == kDec;
    const std::string state = root_ / "game.000";
    const std::string content = SampleData(60000, 17);
    WriteBytes(state, content);
    const fs::path other = root_.Path() / "other";
    fs::create_directory(other);
    fs::copy_file(PACKRELAY_EXECUTABLE, other / kProgram);

    ASSERT_EQ(
        ::setenv("PACKRELAY_STOP_AFTER", c.afterInputOpened ? state.c_str() : "/proc/self/exe", 1),
        0);
    int exchangeError = -1;
    const int status = Run({c.mode, state}, kDefaultFileSizeLimit, PACKRELAY_STOPPING, [&] {
        exchangeError =
            ::renameat2(AT_FDCWD, bin().c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0
                ? 0
                : errno;
    });
    ::unsetenv("PACKRELAY_STOP_AFTER");
    ASSERT_EQ(exchangeError, 0) << "the folders were not exchanged: "
                                << std::strerror(exchangeError);

    // The program's own folder now lies at the other's path, and the other at the program's.
    EXPECT_EQ(BinEntries(), std::vector<std::string>{kProgram}) << "the other folder got files";
    EXPECT_EQ(status, Code(ExitStatus::Done));
    EXPECT_EQ(errors_, "");
    const std::string workFile = (other / (dec ? kWorkFile : kCompressedFile)).string();
    if (!dec) {
        ASSERT_EQ(Shell("gzip -dc " + Quote(workFile) + " > " + Quote(root_ / "back")), 0);
    }
    EXPECT_TRUE(ReadBytes(dec ? workFile : root_ / "back") == content);
    EXPECT_EQ(ReadBytes((other / kFlagFile).string()), kFlag);
    ExpectNothingInCurrentDirectory();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Exchanged, ExchangedFolderTest,
    ::testing::Values(
        ExchangedFolderCase{"DecAfterLookUp",      kDec, false},
        ExchangedFolderCase{"ComAfterLookUp",      kCom, false},
        ExchangedFolderCase{"DecAfterInputOpened", kDec, true},
        ExchangedFolderCase{"ComAfterInputOpened", kCom, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A program whose name is gone from its folder cannot tell that folder from another that took its
// path: it writes nothing anywhere, and says so.
TEST_F(PackrelayTest, ProgramRemovedFromItsFolderWritesNothing) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, "plain state");
    ASSERT_EQ(::setenv("PACKRELAY_STOP_AFTER", "/proc/self/exe", 1), 0);
    const int status = Run({kDec, state}, kDefaultFileSizeLimit, PACKRELAY_STOPPING,
                           [&] { fs::remove(bin() / kProgram); });
    ::unsetenv("PACKRELAY_STOP_AFTER");

    EXPECT_EQ(status, Code(ExitStatus::FlagFailed));
    EXPECT_TRUE(fs::is_empty(bin()));
    EXPECT_NE(errors_.find("can't find the program directory: " + bin().string() +
                           "/ does not hold this program"),
              std::string::npos)
        << errors_;
    EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
    ExpectNothingInCurrentDirectory();
}

// A flag that cannot be written must not leave the program waiting or crashing: it reports and
// ends with its own status, after the work file is complete.
TEST_F(PackrelayTest, FlagThatCannotBeWrittenEndsWithError) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, "plain state");

    fs::create_directory(Out(kFlagFile));
    EXPECT_EQ(Run({kDec, state}), Code(ExitStatus::FlagFailed));
    EXPECT_NE(errors_.find(kFlagFile), std::string::npos) << errors_;
    EXPECT_EQ(ReadBytes(Out(kWorkFile)), "plain state");
    fs::remove(Out(kFlagFile));

    // Another opener holding the flag: the converter gives up instead of waiting for it.
    WriteBytes(Out(kFlagFile), "");
    const int holder = ::open(Out(kFlagFile).c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(Run({kDec, state}), Code(ExitStatus::FlagFailed));
    EXPECT_NE(errors_.find(kFlagFile), std::string::npos) << errors_;
    ::close(holder);
}

TEST(WriteCompletionFlag, WritesTheLowByteIntoTheDirectory) {
    TempDir dir;
    const std::string directory = dir.Path().string() + "/";
    WriteBytes(directory + kFlagFile, "older and longer content");
    WriteCompletionFlag(directory, 0x1234);
    EXPECT_EQ(ReadBytes(directory + kFlagFile), "\x34");
    EXPECT_THROW(WriteCompletionFlag(directory + "missing/", protocol::kFlagValue),
                 std::system_error);
}

} // namespace
} // namespace packrelay
