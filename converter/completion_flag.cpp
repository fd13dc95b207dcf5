#include "completion_flag.h"

#include "posix_file.h"

#include <cerrno>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace packrelay {

void WriteCompletionFlag(const std::string& directory, int value) {
    const std::string path = directory + kCompletionFlagName;

    PosixFile created = PosixFile::CreateForWriting(path);
    if (!created.IsOpen() || !created.Close()) {
        throw std::system_error(errno, std::generic_category(), "Can't create " + path);
    }

    PosixFile flag = PosixFile::OpenForWriting(path);
    if (!flag.IsOpen()) {
        throw std::system_error(errno, std::generic_category(), "Can't open " + path);
    }
    // Linux has no sharing modes; an exclusive advisory lock is the nearest thing, and it must
    // not wait, since a converter that blocks here would keep its caller waiting for ever.
    if (::flock(flag.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
        throw std::system_error(errno, std::generic_category(), "Can't lock " + path);
    }
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    const ssize_t put = ::pwrite(flag.Descriptor(), &byte, 1, 0);
    const bool written = put == 1;
    const int writeError = put < 0 ? errno : EIO;
    const bool closed = flag.Close();
    if (!written) {
        throw std::system_error(writeError, std::generic_category(), "Can't write " + path);
    }
    if (!closed) {
        throw std::system_error(errno, std::generic_category(), "Can't close " + path);
    }
}

} // namespace packrelay
