/*
 * Recasts a failed read of a state as a change made by another program, when the failure concerns
 * the state's content. The helper picks which failure kinds qualify, and the function rewrites
 * *error in place, keeping the original reason in parentheses.
 */
#include "changed_while_read.h"

namespace partyforge::state {

using failure::Failure;
using failure::FailureKind;

namespace {

// The failures that a copy of a state caught half-written gives: its content, or a plain copy
// of another length than the state had.
bool toldOfTheContent(FailureKind kind) {
    return failure::IsContentFailure(kind) || kind == FailureKind::CopyIncomplete;
}

} // namespace

bool FailAsChangedWhileRead(const QString& statePath,
                            const std::optional<storage::StateIdentity>& taken, qint64 measuredSize,
                            bool forSave, Failure* error) {
    // A null error leaves nothing to recast.
    if (!error || !toldOfTheContent(error->kind))
        return false;
    // Any one sign is enough: no identity was taken, or the taken size 4096 differs from a
    // measured 4000, or the file's identity now differs.
    const bool changed =
        !taken || taken->size != measuredSize || storage::IdentityOf(statePath) != taken;
    if (!changed)
        return false;
    // Copied first, because the assignment below replaces error's reason.
    const QString was = error->reason;
    if (forSave)
        *error = {.kind = FailureKind::ChangedWhileSaving,
                  .reason = QStringLiteral("the state file was changed by another program while "
                                           "saving; nothing was written — load it again (%1)")
                                .arg(was),
                  .path = statePath};
    else
        *error = {.kind = FailureKind::ChangedWhileLoading,
                  .reason = QStringLiteral("the state file was changed by another program while "
                                           "it was read; the emulator seems to be writing it — "
                                           "try again (%1)")
                                .arg(was),
                  .path = statePath};
    return false;
}

} // namespace partyforge::state
