#pragma once

#include "failure/failure.h"

#include <QString>
#include <sys/stat.h>

namespace partyforge::storage {

// Gives the open new file target exactly the access of the state file at statePath, whose
// status is state: its owner and group where this user may give them (else the group alone,
// else none), then its permission bits, setuid and setgid included (a change of owner clears
// them, so it comes first), and its extended attributes and access list; an access list that
// target took from its folder's default list goes when the state has none. Returns false
// with a reason when an attribute cannot be read or put, or the bits cannot be set.
[[nodiscard]] bool KeepStateAccess(const QString& statePath, const struct stat& state, int target,
                                   failure::Failure* error = nullptr);

} // namespace partyforge::storage
