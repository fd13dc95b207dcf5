#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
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

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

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

} // namespace packrelay::testing
