#pragma once

#include "failure/failure.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace partyforge::state {

// A file or folder held open: what was checked through it is what is used, whatever its path
// names later.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Where the converter runs for this user. It writes its work file and flag beside itself, so
// that directory must be one the user may write.
struct ConverterHome {
    QString installed;        // the installed converter, symbolic links resolved
    QString directory;        // where it runs: its own directory, or the private workspace
    bool privateCopy = false; // directory is the workspace and holds a copy of installed
    // directory, opened once and checked; every file of the sequence there is reached through
    // it. Empty only for a home made by hand, whose directory is then opened when first used.
    std::shared_ptr<const Descriptor> folder;
    // The workspace's copy, opened and found the same as installed byte for byte; the run
    // starts this very file.
    std::shared_ptr<const Descriptor> copy;
};

// Returns the user's private workspace for the converter: a directory under the user's cache
// directory, or an empty text when there is none.
QString PrivateWorkspace();

// The place for the workspace when the cache folder's file system may not run programs (it is
// mounted noexec): a directory under $XDG_RUNTIME_DIR, or an empty text when that is not set.
QString RuntimeWorkspace();

// Finds the converter in programDirectory (through a symbolic link, to the real file) and
// chooses where it runs: its own directory when this user may write it, else the private
// workspace, which it makes (mode 0700) when missing, or, where that may not run programs, the
// runtime workspace. Returns nothing, with a reason, when there is no converter, a workspace
// cannot be made or is not the user's own, or no workspace may run programs
// (WorkspaceNotExecutable, naming the places tried).
[[nodiscard]] std::optional<ConverterHome> FindConverterHome(const QString& programDirectory,
                                                             failure::Failure* error = nullptr);

// Makes the workspace's copy of the converter the same as the installed one, byte for byte,
// copying it anew when it differs, and holds it open in home.copy. Returns false with a reason
// when the copy cannot be made, with ConverterChanging when the installed file changes while it
// is read or is not a whole program (an update writes it); does nothing for a converter that
// runs where it is installed. afterRead is for tests only: it runs once the installed file is
// read, before the checks that it stayed the same.
[[nodiscard]] bool RefreshConverterCopy(ConverterHome& home, failure::Failure* error = nullptr,
                                        const std::function<void()>& afterRead = {});

} // namespace partyforge::state
