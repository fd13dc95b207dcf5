#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace partyforge::storage {

// Which file a state path leads to and which content it had: another program that writes or
// renames a new state into place changes at least one of these.
struct StateIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    time_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    friend bool operator==(const StateIdentity&, const StateIdentity&) = default;
};

// Returns the identity of the file statePath leads to (through symbolic links), nothing when
// it cannot be taken (the file is gone).
std::optional<StateIdentity> IdentityOf(const QString& statePath);

// Returns the identity of the open file fd, nothing when it cannot be taken.
std::optional<StateIdentity> IdentityOfOpenFile(int fd);

} // namespace partyforge::storage
