#pragma once

#include "failure.h"

#include <QString>
#include <functional>

class QIODevice;

namespace partyforge::storage {

// Tells whether the state file must never be replaced: it has no write permission bit at all
// (which counts also for root), or this process may not write it.
bool IsReadOnlyState(const QString& statePath);

// Tells whether statePath names a state file that a sequence may read, and with forWriting
// replace. Returns false with the reason ("state file not found: PATH", "state path is not a
// file: PATH", "state file is read-only") when it does not.
bool CheckStateFile(const QString& statePath, bool forWriting, Failure* error = nullptr);

// Asked right before the rename whether the state file may still be replaced; returns false
// with a reason when it may not.
using StillCurrent = std::function<bool(Failure* error)>;

// Puts exactly the first length bytes of content in the place of the state file: written to a
// temporary file beside it (through a symlink, beside its target), flushed to disk, given the
// state file's permission bits, extended attributes and access list and, where allowed, its
// owner and group, and renamed over it once stillCurrent agrees. Returns false with a reason
// when anything fails; the state file then keeps its previous content and no temporary file
// is left.
bool ReplaceStateFile(const QString& statePath, QIODevice& content, qint64 length,
                      const StillCurrent& stillCurrent, Failure* error = nullptr);

} // namespace partyforge::storage
