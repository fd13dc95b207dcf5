#pragma once

#include "failure/failure.h"

#include <QString>

namespace partyforge::storage {

// Puts every extended attribute of the file at fromPath (through symbolic links), its access
// list (`system.posix_acl_access`) included, onto the open file target, as `cp -a` does.
// Returns false with a reason when one cannot be read or put; a file system without extended
// attributes at fromPath, or a file that is gone, counts as a file without any.
[[nodiscard]] bool CopyExtendedAttributes(const QString& fromPath, int target,
                                          failure::Failure* error = nullptr);

} // namespace partyforge::storage
