#pragma once

#include "failure/failure.h"
#include "storage/state_identity.h"

#include <QString>
#include <optional>

namespace partyforge::state {

// Tells a read of the state that failed as a state changed while it was read, when the state
// file is no longer the one taken before the converter ran, or that one was not what was
// measured before it (measuredSize): an emulator writing the state meanwhile leaves a copy
// that is cut short or whose compressed data ends in the middle, which is no damage of the
// state. forSave tells which sequence read it. A failure of anything but the state's content
// (the converter, the workspace, a cancel) stays as it is. Returns false, as a failure does.
[[nodiscard]] bool FailAsChangedWhileRead(const QString& statePath,
                                          const std::optional<storage::StateIdentity>& taken,
                                          qint64 measuredSize, bool forSave,
                                          failure::Failure* error);

} // namespace partyforge::state
