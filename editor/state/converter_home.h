#pragma once

#include "failure/failure.h"

#include <QString>
#include <functional>
#include <optional>

namespace partyforge::state {

// Where the converter runs for this user. It writes its work file and flag beside itself, so
// that directory must be one the user may write.
struct ConverterHome {
    QString installed;        // the installed converter, symbolic links resolved
    QString directory;        // where it runs: its own directory, or the private workspace
    bool privateCopy = false; // directory is the workspace and holds a copy of installed
};

// Returns the user's private workspace for the converter: a directory under the user's cache
// directory, or an empty text when there is none.
QString PrivateWorkspace();

// Finds the converter in programDirectory (through a symbolic link, to the real file) and
// chooses where it runs: its own directory when this user may write it, else the private
// workspace, which it makes (mode 0700) when missing. Returns nothing, with a reason, when there
// is no converter or the workspace cannot be made or is not the user's own.
[[nodiscard]] std::optional<ConverterHome> FindConverterHome(const QString& programDirectory,
                                                             failure::Failure* error = nullptr);

// Makes the workspace's copy of the converter the same as the installed one (size and
// modification time), copying it anew when it differs. Returns false with a reason when the
// copy cannot be made, with ConverterChanging when the installed file changes while it is read
// or is not a whole program (an update writes it); does nothing for a converter that runs
// where it is installed. afterRead is for tests only: it runs once the installed file is read,
// before the checks that it stayed the same.
[[nodiscard]] bool RefreshConverterCopy(const ConverterHome& home,
                                        failure::Failure* error = nullptr,
                                        const std::function<void()>& afterRead = {});

} // namespace partyforge::state
