#pragma once

#include <QString>

namespace partyforge::storage {

// Returns the absolute path of the file that the kernel opens for path: its folder with every
// link and `..` resolved as the kernel resolves them (a `..` after a link leads to the link
// target's parent, not back to the link's own folder), its last name kept as it is, so that a
// state that is itself a link stays one. Where the folder cannot be resolved (it does not
// exist), path is made absolute without any cleaning.
QString ResolvedPath(const QString& path);

// The full path that a state at statePath is known by: absolute, with symbolic links resolved
// where the file exists. Its backups and its draft are filed under it, and a replacement puts
// its new file beside it.
QString StateKey(const QString& statePath);

} // namespace partyforge::storage
