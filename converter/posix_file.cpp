#include "posix_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace packrelay {

namespace {

class FileRefusalCategoryImpl final : public std::error_category {
public:
    const char* name() const noexcept override { return "packrelay file"; }

    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
        case FileRefusal::NotRegularFile:
            return "Not a regular file";
        case FileRefusal::SameFileAsSource:
            return "Same file as the source";
        }
        return "Refused file";
    }
};

} // namespace

const std::error_category& FileRefusalCategory() noexcept {
    static const FileRefusalCategoryImpl category;
    return category;
}

std::error_code make_error_code(FileRefusal refusal) noexcept {
    return {static_cast<int>(refusal), FileRefusalCategory()};
}

PosixFile::PosixFile(PosixFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), identity_(other.identity_) {}

PosixFile& PosixFile::operator=(PosixFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        identity_ = other.identity_;
    }
    return *this;
}

PosixFile::~PosixFile() {
    Close();
}

PosixFile PosixFile::OpenForReading(const std::string& path, std::error_code& error) {
    return Open(path, O_RDONLY, error, nullptr);
}

PosixFile PosixFile::CreateForWriting(const std::string& path, std::error_code& error,
                                      const FileIdentity* source) {
    PosixFile file = Open(path, O_WRONLY | O_CREAT, error, source);
    // Emptied only now: an O_TRUNC open would have cut the source short before the check.
    if (file.IsOpen() && ::ftruncate(file.fd_, 0) != 0) {
        error = LastSystemError();
        file.Close();
    }
    return file;
}

PosixFile PosixFile::OpenForWriting(const std::string& path, std::error_code& error) {
    return Open(path, O_WRONLY, error, nullptr);
}

PosixFile PosixFile::Open(const std::string& path, int flags, std::error_code& error,
                          const FileIdentity* source) {
    error.clear();
    PosixFile file;
    // Without O_NONBLOCK the open of a FIFO waits for its other end, possibly for ever.
    file.fd_ = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (file.fd_ < 0) {
        // The answer of a FIFO without a reader, a socket, or a device without its driver.
        error = errno == ENXIO ? make_error_code(FileRefusal::NotRegularFile) : LastSystemError();
        return file;
    }
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0) {
        error = LastSystemError();
    } else if (S_ISDIR(info.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (!S_ISREG(info.st_mode)) {
        error = FileRefusal::NotRegularFile;
    } else {
        file.identity_ = FileIdentity{info.st_dev, info.st_ino};
        if (source != nullptr && file.identity_ == *source) {
            error = FileRefusal::SameFileAsSource;
        } else {
            // Reads and writes of a regular file never wait anyway; the flag is of no further use.
            const int status = ::fcntl(file.fd_, F_GETFL);
            if (status < 0 || ::fcntl(file.fd_, F_SETFL, status & ~O_NONBLOCK) != 0) {
                error = LastSystemError();
            }
        }
    }
    if (error) {
        file.Close();
    }
    return file;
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
        throw std::system_error(LastSystemError(), "Can't take the size of " + path);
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
