#pragma once

#include <QString>

namespace partyforge::storage {

// Returns the absolute path of the file that the kernel opens for path: its folder with every
// link and `..` resolved as the kernel resolves them (a `..` after a link leads to the link
// target's parent, not back to the link's own folder), its last name kept as it is, so that a
// state that is itself a link stays one. Where the folder cannot be resolved (it does not
// exist), path is made absolute without any cleaning.
QString ResolvedPath(const QString& path);

} // namespace partyforge::storage
