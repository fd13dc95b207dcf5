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

    // A flag is one byte or nothing: the empty file just created must not outlive a failure.
    const auto fail = [&path](int error, const char* what) {
        ::unlink(path.c_str());
        throw std::system_error(error, std::generic_category(), what + path);
    };
    PosixFile flag = PosixFile::OpenForWriting(path);
    if (!flag.IsOpen()) {
        fail(errno, "Can't open ");
    }
    // Linux has no sharing modes; an exclusive advisory lock is the nearest thing, and it must
    // not wait, since a converter that blocks here would keep its caller waiting for ever.
    if (::flock(flag.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
        fail(errno, "Can't lock ");
    }
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    const ssize_t put = ::pwrite(flag.Descriptor(), &byte, 1, 0);
    const bool written = put == 1;
    const int writeError = put < 0 ? errno : EIO;
    const bool closed = flag.Close();
    const int closeError = errno;
    if (!written) {
        fail(writeError, "Can't write ");
    }
    if (!closed) {
        fail(closeError, "Can't close ");
    }
}

} // namespace packrelay
