// Loaded into Packrelay with LD_PRELOAD: close() of the work file newstate.dec reports EIO, as a
// network disk that runs out of room at close does, while the file is closed all the same.
#include "packrelay_protocol.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <dlfcn.h>
#include <string_view>
#include <unistd.h>

namespace {

bool IsWorkFile(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length < 0) {
        return false;
    }
    const std::string_view path(target, static_cast<std::size_t>(length));
    const std::string_view name = packrelay::protocol::kWorkFileName;
    return path.size() > name.size() && path.ends_with(name) &&
           path[path.size() - name.size() - 1] == '/';
}

} // namespace

extern "C" int close(int fd) {
    using CloseFunction = int (*)(int);
    static const auto realClose = reinterpret_cast<CloseFunction>(::dlsym(RTLD_NEXT, "close"));
    const bool workFile = IsWorkFile(fd);
    const int result = realClose(fd);
    if (workFile && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
