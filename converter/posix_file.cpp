#include "posix_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace packrelay {

PosixFile::PosixFile(PosixFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PosixFile::~PosixFile() {
    Close();
}

PosixFile PosixFile::OpenForReading(const std::string& path) {
    PosixFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.IsOpen() && ::fstat(file.fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        file.Close();
        errno = EISDIR;
    }
    return file;
}

PosixFile PosixFile::CreateForWriting(const std::string& path) {
    return PosixFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

PosixFile PosixFile::OpenForWriting(const std::string& path) {
    return PosixFile(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
}

int PosixFile::Release() noexcept {
    return std::exchange(fd_, -1);
}

ssize_t PosixFile::Read(void* buffer, std::size_t size) noexcept {
    ssize_t got;
    do {
        got = ::read(fd_, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool PosixFile::WriteAll(const void* data, std::size_t size) noexcept {
    const auto* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd_, next, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (put == 0) {
            // A device that accepts nothing would otherwise spin here for ever.
            errno = EIO;
            return false;
        }
        next += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

std::uint64_t PosixFile::Size(const std::string& path) const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        throw std::system_error(errno, std::generic_category(), "Can't take the size of " + path);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool PosixFile::Close() noexcept {
    if (fd_ < 0) {
        return true;
    }
    // Linux releases the descriptor even when close fails, so it must never be retried; an
    // interrupted close has still closed the file.
    return ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR;
}

} // namespace packrelay
