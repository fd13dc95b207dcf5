#pragma once

#include "failure/failure.h"
#include "sequence_settings.h"
#include "storage/state_identity.h"

#include <QString>
#include <optional>

namespace partyforge::state {

// What the one replacement of a sequence needs to know of the state it replaces.
struct TakenState {
    QString statePath; // as the user named it, for the failures
    // The file it leads to through symbolic links, which the new file is put beside, and the
    // key its backups are filed under.
    QString target;
    std::optional<storage::StateIdentity> identity; // as the sequence took it; nothing: gone
    failure::CarryOn carryOn;
    const SequenceSettings& settings;
};

} // namespace partyforge::state
