// Loaded into Packrelay with LD_PRELOAD: close() of the work file newstate.dec reports EIO, as a
// network disk that runs out of room at close does, while the file is closed all the same.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool IsWorkFile(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    constexpr char kSuffix[] = "/newstate.dec";
    constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
    return length >= static_cast<ssize_t>(kSuffixLength) &&
           std::memcmp(target + length - kSuffixLength, kSuffix, kSuffixLength) == 0;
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
