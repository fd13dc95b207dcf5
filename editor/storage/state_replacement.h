#pragma once

#include "failure/failure.h"
#include "state_identity.h"

#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace partyforge::storage {

// Tells whether the state file must never be replaced: it has no write permission bit at all
// (which counts also for root), or this process may not write it.
bool IsReadOnlyState(const QString& statePath);

// Tells whether statePath names a state file that a sequence may read, and with forWriting
// replace. Returns false with the reason ("state file not found: PATH", "state path is not a
// file: PATH" for a folder, "state path is not a regular file: PATH", "state file is
// read-only", or that its name is no text) when it does not.
bool CheckStateFile(const QString& statePath, bool forWriting, failure::Failure* error = nullptr);

// Asked once the new file is on the disk, before the last check; returns false with a reason
// when the state file may not be replaced (a backup of it could not be kept, for example).
using StillCurrent = std::function<bool(failure::Failure* error)>;

// What the state file must still be when the new file takes its place.
struct ReplacementGuard {
    std::optional<StateIdentity> taken; // the state file as the sequence read it; nothing: gone
    failure::Failure changed;           // told when it is no longer that file
    StillCurrent stillCurrent;          // may be empty
    std::function<bool()> carryOn;      // asked between blocks of a copy; false: cancelled
    std::function<void()> lastInstant;  // tests only: runs after the last check, before the swap
};

// Has the disk start writing content now when it will take the state file's place itself (see
// ReplaceStateFile), so that the sync before the exchange finds most of it written. A hint only.
void StartWritingOut(const QString& statePath, const QIODevice& content, qint64 length);

// Puts exactly the first length bytes of content in the place of the state file: written to a
// new file beside it (through a symlink, beside its target), or content's own file where that
// is one of exactly length bytes on the state's file system with no other name and no
// attributes of its own, which then stays the caller's to close; synced to disk, given the state
// file's permission bits, extended attributes and access list and, where allowed, its owner and
// group, and, once guard.stillCurrent agrees and the state is still guard.taken, exchanged with
// it in one step. When what was swapped out is not guard.taken after all (the emulator wrote
// in that instant) it is swapped back. A state file of more than one name (hard links) is
// refused, since the other names would keep the old content. Returns false with a reason when
// anything fails; the state file then keeps its previous content and no new file is left.
bool ReplaceStateFile(const QString& statePath, QIODevice& content, qint64 length,
                      const ReplacementGuard& guard, failure::Failure* error = nullptr);

} // namespace partyforge::storage
