// Linked into a test program, this renameat2 stands before the C library's for the editor's
// libraries in it, so that a test can make the swap back of a replacement fail.
#include "failing_swap_back.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <utility>

namespace partyforge::test {
namespace {

enum class Stage { Off, Armed, Exchanged };

Stage stage = Stage::Off;
std::function<void()> beforeExchange;

} // namespace

void FailTheNextSwapBack(std::function<void()> before) {
    beforeExchange = std::move(before);
    stage = Stage::Armed;
}

} // namespace partyforge::test

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) noexcept {
    using namespace partyforge::test;
    using RenameFunction = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto realRename =
        reinterpret_cast<RenameFunction>(::dlsym(RTLD_NEXT, "renameat2"));
    if ((flags & RENAME_EXCHANGE) != 0 && stage == Stage::Exchanged) {
        stage = Stage::Off;
        errno = EIO;
        return -1;
    }
    if ((flags & RENAME_EXCHANGE) != 0 && stage == Stage::Armed) {
        stage = Stage::Exchanged;
        if (const std::function<void()> before = std::exchange(beforeExchange, {}))
            before();
    }
    return realRename(olddirfd, oldpath, newdirfd, newpath, flags);
}
