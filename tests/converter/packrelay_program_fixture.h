#pragma once

// The real Packrelay, run from a folder of its own, for the tests of the program's modes.

#include "converter_test_support.h"
#include "packrelay_protocol.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace packrelay::testing {

// The protocol's texts as strings, for argument lists and paths.
const std::string kDec(protocol::kDecompressMode);
const std::string kCom(protocol::kCompressMode);
const std::string kProgram(protocol::kConverterName);
const std::string kWorkFile(protocol::kWorkFileName);
const std::string kCompressedFile(protocol::kCompressedFileName);
const std::string kFlagFile(protocol::kFlagName);
const std::string kFlag(1, static_cast<char>(protocol::kFlagValue));

// Runs a copy of the real program from a directory of its own, started from a different current
// directory and through a relative path, so that any output found beside the copy got there
// through the executable's own location.
class PackrelayTest : public ::testing::Test {
protected:
    PackrelayTest() {
        fs::create_directory(bin());
        fs::create_directory(cwd());
        fs::copy_file(PACKRELAY_EXECUTABLE, bin() / kProgram);
    }

    fs::path bin() const { return root_.Path() / "bin"; }
    fs::path cwd() const { return root_.Path() / "elsewhere"; }
    std::string Out(const std::string& name) const { return (bin() / name).string(); }

    // Returns the exit status, with the program's standard error in errors_; fails the test and
    // kills the program if it does not end in time. Every file the program writes is capped at
    // fileSizeLimit bytes, so that a run that would never stop writing cannot fill the disk.
    // preload, when given, is loaded into the program ahead of the C library; whileStopped runs
    // whenever the program has stopped itself, which then goes on.
    int Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = kDefaultFileSizeLimit,
            const std::string& preload = {}, const std::function<void()>& whileStopped = {}) {
        // A pipe rather than a file, which the size limit would cut short.
        int errorPipe[2];
        if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return -1;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::chdir(cwd().c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
                ::dup2(errorPipe[1], STDERR_FILENO) < 0) {
                ::_exit(126);
            }
            if (!preload.empty()) {
                ::setenv("LD_PRELOAD", preload.c_str(), 1);
                // A sanitizer runtime loaded as a library of its own must accept coming second.
                const char* asan = ::getenv("ASAN_OPTIONS");
                const std::string options =
                    std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
                ::setenv("ASAN_OPTIONS", options.c_str(), 1);
            }
            std::vector<char*> argv;
            std::string program = "../bin/" + kProgram;
            argv.push_back(program.data());
            std::vector<std::string> copies = args;
            for (std::string& arg : copies) {
                argv.push_back(arg.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(errorPipe[1]);
        ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
        errors_.clear();
        const auto drain = [&] {
            char buffer[4096];
            ssize_t got;
            while ((got = ::read(errorPipe[0], buffer, sizeof buffer)) > 0) {
                errors_.append(buffer, static_cast<std::size_t>(got));
            }
        };
        int status = 0;
        bool ended = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const pid_t waited = ::waitpid(child, &status, WNOHANG | WUNTRACED);
            if (waited == child && WIFSTOPPED(status)) {
                if (whileStopped) {
                    whileStopped();
                }
                ::kill(child, SIGCONT);
                continue;
            }
            if (waited != 0) {
                break;
            }
            drain();
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ended = false;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        drain();
        ::close(errorPipe[0]);
        if (!ended) {
            ADD_FAILURE() << "Packrelay did not end";
            return -1;
        }
        EXPECT_TRUE(WIFEXITED(status)) << "Packrelay crashed";
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Far above any file the tests convert.
    static constexpr rlim_t kDefaultFileSizeLimit = 16 << 20;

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

} // namespace packrelay::testing
