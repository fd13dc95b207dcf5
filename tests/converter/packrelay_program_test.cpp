#include "completion_flag.h"
#include "converter_test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace packrelay {
namespace {

using namespace packrelay::testing;

const std::string kFlag(1, '\x01');

// Runs a copy of the real program from a directory of its own, started from a different current
// directory and through a relative path, so that any output found beside the copy got there
// through the executable's own location.
class PackrelayTest : public ::testing::Test {
protected:
    PackrelayTest() {
        fs::create_directory(bin());
        fs::create_directory(cwd());
        fs::copy_file(PACKRELAY_EXECUTABLE, bin() / "Packrelay");
    }

    fs::path bin() const { return root_.Path() / "bin"; }
    fs::path cwd() const { return root_.Path() / "elsewhere"; }
    std::string Out(const std::string& name) const { return (bin() / name).string(); }

    // Returns the exit status; fails the test and kills the program if it does not end.
    int Run(const std::vector<std::string>& args) {
        const std::string errorsPath = root_ / "stderr.txt";
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(cwd().c_str()) != 0) {
                ::_exit(126);
            }
            const int errors = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(errors, STDERR_FILENO);
            std::vector<char*> argv;
            std::string program = "../bin/Packrelay";
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& arg : copies) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "Packrelay did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        errors_ = ReadBytes(errorsPath);
        EXPECT_TRUE(WIFEXITED(status)) << "Packrelay crashed";
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> BinEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(bin())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void ExpectNothingInCurrentDirectory() const {
        EXPECT_TRUE(fs::is_empty(cwd())) << "output went to the current directory";
    }

    TempDir root_;
    std::string errors_;
};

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
        "-dec", c.relativePath ? "../my states/" + std::string(c.stateName) : statePath};
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());

    EXPECT_EQ(Run(args), 0);
    EXPECT_TRUE(ReadBytes(Out("newstate.dec")) == state);
    EXPECT_EQ(ReadBytes(Out("flag.rdy")), kFlag);
    EXPECT_EQ(BinEntries(), (std::vector<std::string>{"Packrelay", "flag.rdy", "newstate.dec"}));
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
                      DecCase{"ThirdArgumentIgnored", true, "game.000", false, {"-com", "x"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the exact mode texts select anything; otherwise nothing is read, written or created.
TEST_F(PackrelayTest, UnknownModeDoesNothing) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, "state");
    const std::vector<std::vector<std::string>> runs = {
        {},          {"-DEC", state}, {"-decx", state}, {"-de", state},
        {"", state}, {"-Com", state}, {"dec", state},   {" -dec", state}};
    for (const auto& args : runs) {
        EXPECT_EQ(Run(args), 0) << (args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(BinEntries(), std::vector<std::string>{"Packrelay"})
            << (args.empty() ? "(none)" : args[0]);
    }
    ExpectNothingInCurrentDirectory();
}

// Without a readable input the flag still ends the caller's wait, the failure shows in the exit
// status, and no work file is created or changed.
TEST_F(PackrelayTest, MissingInputWritesFlagAndLeavesWorkFileAlone) {
    const std::vector<std::vector<std::string>> runs = {{"-dec"},
                                                        {"-dec", ""},
                                                        {"-dec", (root_ / "no-such.000")},
                                                        {"-dec", cwd().string()},
                                                        {"-com"},
                                                        {"-com", (root_ / "no-such.000")}};
    for (const bool earlierWorkFiles : {false, true}) {
        for (const auto& args : runs) {
            const std::string what = args[0] + " " + (args.size() > 1 ? args[1] : "(none)");
            fs::remove(Out("flag.rdy"));
            if (earlierWorkFiles) {
                WriteBytes(Out("newstate.dec"), "earlier dec");
                WriteBytes(Out("newstate.000"), "earlier 000");
            }
            EXPECT_EQ(Run(args), 2) << what;
            EXPECT_EQ(ReadBytes(Out("flag.rdy")), kFlag) << what;
            if (earlierWorkFiles) {
                EXPECT_EQ(ReadBytes(Out("newstate.dec")), "earlier dec") << what;
                EXPECT_EQ(ReadBytes(Out("newstate.000")), "earlier 000") << what;
            } else {
                EXPECT_EQ(BinEntries(), (std::vector<std::string>{"Packrelay", "flag.rdy"}))
                    << what;
            }
        }
    }
}

TEST_F(PackrelayTest, StaleFlagBecomesOneByte) {
    for (const std::string& stale :
         {std::string("left from an earlier run"), std::string(), std::string(1, '\x01')}) {
        WriteBytes(Out("flag.rdy"), stale);
        WriteBytes(root_ / "game.000", "plain state");
        EXPECT_EQ(Run({"-dec", root_ / "game.000"}), 0);
        EXPECT_EQ(ReadBytes(Out("flag.rdy")), kFlag);
    }
}

// The compress mode writes the fixed header with the input's own name, and GNU gzip agrees with
// the result; an empty input is no exception.
TEST_F(PackrelayTest, CompressModeWritesGzipWithNameItem) {
    fs::create_directory(root_.Path() / "states");
    const std::string input = root_ / "states/game.000";
    for (const std::string& content : {SampleData(70000, 4), std::string()}) {
        WriteBytes(input, content);
        EXPECT_EQ(Run({"-com", input}), 0);
        const std::string gz = ReadBytes(Out("newstate.000"));
        EXPECT_EQ(gz.substr(0, 19), std::string("\x1F\x8B\x08\x08\0\0\0\0\0\0game.000\0", 19));
        EXPECT_EQ(Shell("gzip -t " + Quote(Out("newstate.000"))), 0);
        EXPECT_EQ(Shell("gzip -dc " + Quote(Out("newstate.000")) + " > " + Quote(root_ / "back")),
                  0);
        EXPECT_TRUE(ReadBytes(root_ / "back") == content);
        EXPECT_EQ(ReadBytes(Out("flag.rdy")), kFlag);
        EXPECT_TRUE(fs::exists(input));
    }
    ExpectNothingInCurrentDirectory();
}

// Damaged data: the caller learns of the end through the flag and of the failure through the
// exit status.
TEST_F(PackrelayTest, DamagedGzipWritesFlagAndFails) {
    const std::string plain = root_ / "plain";
    WriteBytes(plain, SampleData(50000, 9));
    const std::string state = root_ / "game.000";
    ASSERT_EQ(Shell("gzip -c " + Quote(plain) + " > " + Quote(state)), 0);
    std::string gz = ReadBytes(state);
    gz[gz.size() - 6] ^= 0x10;
    WriteBytes(state, gz);

    EXPECT_EQ(Run({"-dec", state}), 2);
    EXPECT_EQ(ReadBytes(Out("flag.rdy")), kFlag);
    EXPECT_TRUE(ReadBytes(state) == gz);
}

// Failed writes and errors of single file steps end the program with a status, and the flag,
// written after the work file was closed, still ends the caller's wait. A work file that cannot
// be written has a status of its own (a full disk is not damaged input); an error raised by a
// file step keeps the general one.
TEST_F(PackrelayTest, WriteFailuresEndWithStatusAndFlag) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, SampleData(40000, 2));
    struct Case {
        const char* mode;
        const char* workFile;
        int status;
    };
    for (const Case& c : {Case{"-dec", "newstate.dec", 4}, Case{"-com", "newstate.000", 2}}) {
        fs::remove(Out("flag.rdy"));
        fs::create_symlink("/dev/full", Out(c.workFile));
        EXPECT_EQ(Run({c.mode, state}), c.status) << c.mode;
        EXPECT_EQ(ReadBytes(Out("flag.rdy")), kFlag) << c.mode;
        EXPECT_NE(errors_.find("No space left on device"), std::string::npos) << errors_;
        EXPECT_EQ(errors_.back(), '\n');
        fs::remove(Out(c.workFile));
    }
}

// A flag that cannot be written must not leave the program waiting or crashing: it reports and
// ends with its own status, after the work file is complete.
TEST_F(PackrelayTest, FlagThatCannotBeWrittenEndsWithError) {
    const std::string state = root_ / "game.000";
    WriteBytes(state, "plain state");

    fs::create_directory(Out("flag.rdy"));
    EXPECT_EQ(Run({"-dec", state}), 3);
    EXPECT_NE(errors_.find("flag.rdy"), std::string::npos) << errors_;
    EXPECT_EQ(ReadBytes(Out("newstate.dec")), "plain state");
    fs::remove(Out("flag.rdy"));

    // Another opener holding the flag: the converter gives up instead of waiting for it.
    WriteBytes(Out("flag.rdy"), "");
    const int holder = ::open(Out("flag.rdy").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(Run({"-dec", state}), 3);
    EXPECT_NE(errors_.find("flag.rdy"), std::string::npos) << errors_;
    ::close(holder);
}

TEST(WriteCompletionFlag, WritesTheLowByteIntoTheDirectory) {
    TempDir dir;
    const std::string directory = dir.Path().string() + "/";
    WriteBytes(directory + "flag.rdy", "older and longer content");
    WriteCompletionFlag(directory, 0x1234);
    EXPECT_EQ(ReadBytes(directory + "flag.rdy"), "\x34");
    EXPECT_THROW(WriteCompletionFlag(directory + "missing/", 1), std::system_error);
}

} // namespace
} // namespace packrelay
