#include "completion_flag.h"

#include "packrelay_protocol.h"
#include "posix_file.h"

#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace packrelay {

void WriteCompletionFlag(const std::string& directory, int value) {
    const std::string path = directory + std::string(protocol::kFlagName);

    // Only a regular file is a flag: a FIFO of that name would otherwise keep the converter
    // waiting, a device would swallow the byte, and a symbolic link would let it write elsewhere.
    std::error_code error;
    PosixFile created =
        PosixFile::CreateForWriting(path, error, nullptr, Replaceable::AnyRegularFile);
    if (!created.IsOpen()) {
        throw std::system_error(error, "Can't create " + path);
    }
    if (!created.Close()) {
        throw std::system_error(LastSystemError(), "Can't create " + path);
    }

    // A flag is one byte or nothing: the empty file just created must not outlive a failure.
    const auto fail = [&path](std::error_code reason, const char* what) {
        ::unlink(path.c_str());
        throw std::system_error(reason, what + path);
    };
    PosixFile flag = PosixFile::OpenForWriting(path, error);
    if (!flag.IsOpen()) {
        fail(error, "Can't open ");
    }
    // Linux has no sharing modes; an exclusive advisory lock is the nearest thing, and it must
    // not wait, since a converter that blocks here would keep its caller waiting for ever.
    if (::flock(flag.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
        fail(LastSystemError(), "Can't lock ");
    }
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    const ssize_t put = ::pwrite(flag.Descriptor(), &byte, 1, 0);
    const bool written = put == 1;
    const std::error_code writeError =
        put < 0 ? LastSystemError() : std::make_error_code(std::errc::io_error);
    const bool closed = flag.Close();
    const std::error_code closeError = LastSystemError();
    if (!written) {
        fail(writeError, "Can't write ");
    }
    if (!closed) {
        fail(closeError, "Can't close ");
    }
}

} // namespace packrelay
