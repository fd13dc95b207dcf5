// Loaded into Packrelay with LD_PRELOAD: a read of a file whose name holds "unreadable" reports
// EIO once the first block has been read, as a disk with a bad sector does.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string_view>
#include <unistd.h>

namespace {

bool IsUnreadable(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length < 0) {
        return false;
    }
    const std::string_view path(target, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1).find("unreadable") !=
           std::string_view::npos;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    using ReadFunction = ssize_t (*)(int, void*, std::size_t);
    static const auto realRead = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (::lseek(fd, 0, SEEK_CUR) > 0 && IsUnreadable(fd)) {
        errno = EIO;
        return -1;
    }
    return realRead(fd, buffer, count);
}
