#pragma once

// File systems that a test mounts for itself: in a private mount namespace of the test
// process, seen by it and its children only, and gone with them.

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace partyforge::test {

// Moves this process into a private mount namespace, once; returns false with the reason
// when it cannot (no privilege to unshare or to make / private).
bool PrivateMounts(std::string* why);

// Mounts over existing directories and takes them away again, last first.
class Mounts {
public:
    Mounts() = default;
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;
    ~Mounts();

    // A tmpfs of the given size (in bytes, counted in pages) over target, with the mount flags
    // given (MS_NOEXEC, ...).
    bool Tmpfs(const QString& target, qint64 bytes, std::string* why, unsigned long flags = 0);
    // dir bound onto itself, so that it can be remounted alone.
    bool Bind(const QString& dir, std::string* why);
    static bool SetReadOnly(const QString& boundDir, bool readOnly, std::string* why);

private:
    bool Mount(const std::string& source, const QString& target, const char* type,
               unsigned long flags, const char* options, std::string* why);

    std::vector<std::string> targets_;
};

} // namespace partyforge::test

#define SKIP_WITHOUT_PRIVATE_MOUNTS()                                                              \
    do {                                                                                           \
        std::string why_;                                                                          \
        if (!::partyforge::test::PrivateMounts(&why_))                                             \
            GTEST_SKIP() << "needs a private mount namespace to mount file systems: " << why_;     \
    } while (false)
