#pragma once

#include "backups/backup_index.h"
#include "failure/failure.h"
#include "taken_state.h"

#include <QIODevice>

namespace partyforge::state {

// The one replacement of every sequence: the new file is prepared from the first length bytes
// of content, the Cancel question is asked a last time, the state must still be the one taken,
// its content is kept as a backup, and only then does the new file take its place. Returns false
// with Cancelled, changed, BackupNotKept or the replacement's reason when the state was not
// replaced; it then keeps its content. *overLimit (when given) tells whether the backups stay
// beyond their total limit.
[[nodiscard]] bool ReplaceState(const TakenState& state, QIODevice& content, qint64 length,
                                backups::BackupOccasion occasion, const failure::Failure& changed,
                                bool* overLimit, failure::Failure* error);

} // namespace partyforge::state
