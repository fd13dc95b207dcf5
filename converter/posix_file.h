#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace packrelay {

// Owns one open file descriptor and closes it on destruction, so that every path out of an
// operation (returns and exceptions alike) leaves no file open. Failures keep errno set.
class PosixFile {
public:
    PosixFile() = default;
    explicit PosixFile(int fd) noexcept : fd_(fd) {}
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile();

    // Opens an existing file for reading; a directory counts as a file that cannot be opened.
    // Returns a closed object on failure.
    static PosixFile OpenForReading(const std::string& path);

    // Creates the file for writing, replacing an existing one with an empty one; returns a closed
    // object on failure.
    static PosixFile CreateForWriting(const std::string& path);

    // Opens an existing file for writing without truncating it; returns a closed object on failure.
    static PosixFile OpenForWriting(const std::string& path);

    bool IsOpen() const noexcept { return fd_ >= 0; }
    int Descriptor() const noexcept { return fd_; }

    // Gives up ownership, for handing the descriptor to a library that closes it itself.
    int Release() noexcept;

    // Reads up to size bytes, retrying interrupted calls; returns the count, 0 at the end, -1 on
    // failure.
    ssize_t Read(void* buffer, std::size_t size) noexcept;

    // Writes all bytes, retrying short and interrupted writes; returns false on failure.
    bool WriteAll(const void* data, std::size_t size) noexcept;

    // Returns the size of the open file in bytes, or throws std::system_error naming path.
    std::uint64_t Size(const std::string& path) const;

    // Closes the descriptor; returns false when the close reported failure (the file is closed
    // either way).
    bool Close() noexcept;

private:
    int fd_ = -1;
};

} // namespace packrelay
