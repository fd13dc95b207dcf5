// Loaded into Packrelay with LD_PRELOAD: the program stops itself (SIGSTOP) right after its first
// complete readlink, or its first open, of the path in PACKRELAY_STOP_AFTER, so that a test can
// change the program's folders at that very moment and then let it go on (SIGCONT).
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::atomic<bool> stopped{false};

void StopAfter(const char* path) {
    const char* at = ::getenv("PACKRELAY_STOP_AFTER");
    if (at != nullptr && path != nullptr && std::strcmp(at, path) == 0 && !stopped.exchange(true)) {
        ::raise(SIGSTOP);
    }
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument, which only a call that may create a file passes.
mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

} // namespace

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) {
    using ReadlinkFunction = ssize_t (*)(const char*, char*, size_t);
    static const auto realReadlink = Next<ReadlinkFunction>("readlink");
    const ssize_t result = realReadlink(path, buffer, size);
    // A cut-off answer is asked again with a larger buffer; only the answer used counts.
    if (result >= 0 && static_cast<size_t>(result) < size) {
        StopAfter(path);
    }
    return result;
}

extern "C" int open(const char* path, int flags, ...) {
    using OpenFunction = int (*)(const char*, int, ...);
    static const auto realOpen = Next<OpenFunction>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    const int result = realOpen(path, flags, mode);
    StopAfter(path);
    return result;
}

extern "C" int open64(const char* path, int flags, ...) {
    using OpenFunction = int (*)(const char*, int, ...);
    static const auto realOpen = Next<OpenFunction>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    const int result = realOpen(path, flags, mode);
    StopAfter(path);
    return result;
}
