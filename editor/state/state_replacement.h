#pragma once

#include <QString>

namespace partyforge::state {

// Tells whether the state file must never be replaced: it has no write permission bit at all
// (which counts also for root), or this process may not write it.
bool IsReadOnlyState(const QString& statePath);

// Puts the content of contentPath in the place of the state file: written to a temporary file
// beside it (through a symlink, beside its target), flushed to disk, given the state file's
// permission bits and, where allowed, its owner and group, and renamed over it. Returns false
// with a reason when anything fails; the state file then keeps its previous content and no
// temporary file is left.
bool ReplaceStateFile(const QString& statePath, const QString& contentPath, QString* error);

} // namespace partyforge::state
