#pragma once

#include "file_bytes.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace packrelay::testing {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "packrelay-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    const fs::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

using partyforge::test::ReadBytes;
using partyforge::test::WriteBytes;

// State-like content: runs of repetitive text (which deflate shrinks) alternating with random
// bytes (which it cannot), so both kinds of deflate block occur.
inline std::string SampleData(std::size_t size, std::uint32_t seed = 1) {
    std::mt19937 random(seed);
    std::string data;
    data.reserve(size);
    const std::string words[] = {"party ", "level ", "Arkhaven ", "member ", "gold ", "hp "};
    while (data.size() < size) {
        for (int i = 0; i < 300 && data.size() < size; ++i) {
            data += words[random() % 6];
        }
        for (int i = 0; i < 1500 && data.size() < size; ++i) {
            data += static_cast<char>(random() & 0xFF);
        }
    }
    data.resize(size);
    return data;
}

inline std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// Runs a shell command line; returns its exit status, or -1 when it did not exit normally.
inline int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The user and group nobody, to whom a test running as root gives a file of its own folder.
inline constexpr uid_t kNobody = 65534;

// What a test puts at the name of a file to be written: nothing, a file of its own, a symbolic
// link to another file or to one that does not exist, a second hard link of another file, or a
// file given to nobody.
enum class Occupant { Nothing, OwnFile, LinkToFile, DanglingLink, HardLink, NobodysFile };

// Puts occupant at path, holding content; other is the other file, which a link leads to. Returns
// false, having placed nothing, when the occupant needs root and the test does not run as root;
// throws when a step fails.
inline bool PlaceOccupant(Occupant occupant, const std::string& path, const std::string& other,
                          const std::string& content) {
    switch (occupant) {
    case Occupant::Nothing:
        break;
    case Occupant::OwnFile:
        WriteBytes(path, content);
        break;
    case Occupant::LinkToFile:
        WriteBytes(other, content);
        fs::create_symlink(other, path);
        break;
    case Occupant::DanglingLink:
        fs::create_symlink(other, path);
        break;
    case Occupant::HardLink:
        WriteBytes(other, content);
        fs::create_hard_link(other, path);
        break;
    case Occupant::NobodysFile:
        if (::geteuid() != 0) {
            return false;
        }
        WriteBytes(path, content);
        if (::chown(path.c_str(), kNobody, kNobody) != 0) {
            throw std::system_error(errno, std::generic_category(), "chown " + path);
        }
        break;
    }
    return true;
}

} // namespace packrelay::testing
