#pragma once

#include <QString>
#include <cstdint>

namespace partyforge::state {

// What a sequence that succeeded has to tell (a save or a restore: BackupsOverLimit only): its
// kind, and the reason for "Show Details…".
enum class NoticeKind : std::uint8_t {
    None,
    ReadOnly,     // the state is read-only and was not rewritten
    NotRewritten, // the plain copy could not take the state file's place
    HoldsNoParty, // the file does not look like a state of the game and was not rewritten
    // Rewritten, but the backups stay beyond their total limit: each is the newest content of
    // a state, which is never removed for room.
    BackupsOverLimit,
};

struct SequenceNotice {
    NoticeKind kind = NoticeKind::None;
    QString reason;
    QString folder; // BackupsOverLimit: the backup folder, where the user can make room
};

} // namespace partyforge::state
