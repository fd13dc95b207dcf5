#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <type_traits>

namespace packrelay {

// Returns errno as an error code, for the reason of the system call that just failed.
inline std::error_code LastSystemError() noexcept {
    return {errno, std::generic_category()};
}

// Why a file that the system would open is refused all the same: anything but a regular file
// can block an open, a read or a write for ever or never end (a FIFO, /dev/zero), a destination
// that is the source would be truncated before it is read, and a destination that is a symbolic
// link, belongs to another user or has another hard link leads to a file that is not the
// writer's own to overwrite.
enum class FileRefusal {
    NotRegularFile = 1,
    SameFileAsSource = 2,
    SymbolicLink = 3,
    OwnedByAnotherUser = 4,
    HasOtherLinks = 5,
};

// Which existing files CreateForWriting may empty: only a file of the effective user's own with
// no other hard link, or any regular file.
enum class Replaceable { OwnFileOnly, AnyRegularFile };

// The category of FileRefusal codes, whose messages say why the file was refused.
const std::error_category& FileRefusalCategory() noexcept;

std::error_code make_error_code(FileRefusal refusal) noexcept;

// Device and inode of an open file: two paths lead to the same file exactly when these agree.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Owns one open file descriptor and closes it on destruction, so that every path out of an
// operation (returns and exceptions alike) leaves no file open. Only regular files are opened,
// and files opened for writing never through a symbolic link; failures of the other calls keep
// errno set.
class PosixFile {
public:
    PosixFile() = default;
    PosixFile(PosixFile&& other) noexcept;
    PosixFile& operator=(PosixFile&& other) noexcept;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile();

    // Opens an existing regular file for reading, without waiting on a FIFO or device. Returns a
    // closed object and sets error on failure (EISDIR for a directory, FileRefusal otherwise).
    static PosixFile OpenForReading(const std::string& path, std::error_code& error);

    // Creates a regular file for writing, or empties an existing one that replaceable allows,
    // without waiting on a FIFO or device; a symbolic link, a file whose identity is source and
    // a refused file are left untouched. Returns a closed object and sets error on failure.
    static PosixFile CreateForWriting(const std::string& path, std::error_code& error,
                                      const FileIdentity* source = nullptr,
                                      Replaceable replaceable = Replaceable::OwnFileOnly);

    // Opens an existing regular file for writing without truncating it, refusing a symbolic
    // link; returns a closed object and sets error on failure.
    static PosixFile OpenForWriting(const std::string& path, std::error_code& error);

    bool IsOpen() const noexcept { return fd_ >= 0; }
    int Descriptor() const noexcept { return fd_; }

    // Returns the identity of the open file, taken when it was opened.
    FileIdentity Identity() const noexcept { return identity_; }

    // Gives up ownership, for handing the descriptor to a library that closes it itself.
    int Release() noexcept;

    // Reads up to size bytes, retrying interrupted calls; returns the count, 0 at the end, -1 on
    // failure.
    ssize_t Read(void* buffer, std::size_t size) noexcept;

    // Writes all bytes, retrying short and interrupted writes; returns false on failure.
    bool WriteAll(const void* data, std::size_t size) noexcept;

    // Writes all bytes at offset, leaving the file position as it is; returns false on failure.
    bool WriteAllAt(const void* data, std::size_t size, std::uint64_t offset) noexcept;

    // Returns the size of the open file in bytes, or throws std::system_error naming path.
    std::uint64_t Size(const std::string& path) const;

    // Closes the descriptor; returns false when the close reported failure (the file is closed
    // either way).
    bool Close() noexcept;

private:
    static PosixFile Open(const std::string& path, int flags, std::error_code& error,
                          const FileIdentity* source, Replaceable replaceable);

    int fd_ = -1;
    FileIdentity identity_;
};

} // namespace packrelay

template <> struct std::is_error_code_enum<packrelay::FileRefusal> : std::true_type {};
