#pragma once

#include "backups/backup_store.h"
#include "state_sequence.h"
#include "storage/state_identity.h"
#include "storage/state_replacement.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace partyforge::state {

// Whether the sequence may go on with a long step before its replacement (a copy): false once
// the user has cancelled.
std::function<bool()> CarryingOn(const SequenceSettings& settings);

// Whether the state file is still the one taken; changed is what the check says when it is not.
// unchanged, asked once the user may no longer cancel: a sequence the user cancelled before
// its replacement fails as cancelled, and nothing is replaced.
storage::StillCurrent UnlessCancelled(const SequenceSettings& settings,
                                      storage::StillCurrent unchanged);

storage::StillCurrent UnchangedSince(const QString& statePath,
                                     const std::optional<storage::StateIdentity>& taken,
                                     const failure::Failure& changed);

// The check before a replacement that keeps a backup: once unchanged agrees, the state's
// content (the file taken describes) is kept. Returns a check that fails with unchanged's
// reason, or with "cannot keep a backup of NAME: why" (for a save or a restore followed by
// "; the state was not changed"), when the state must stay. *overLimit (when given) tells
// whether the backups stay beyond their total limit, none of them being one that may go.
storage::StillCurrent KeepingBackup(const QString& statePath, backups::BackupOccasion occasion,
                                    const std::optional<storage::StateIdentity>& taken,
                                    const SequenceSettings& settings,
                                    storage::StillCurrent unchanged, bool* overLimit = nullptr);

// The notice of a sequence whose backup left the backups beyond settings' total limit.
LoadNotice BackupsOverLimitNotice(const SequenceSettings& settings);

// Returns the backups of the state at statePath, newest first; nothing, with a reason, when
// they cannot be listed.
std::optional<QList<backups::Backup>> BackupsOfState(const QString& statePath,
                                                     const SequenceSettings& settings,
                                                     failure::Failure* error = nullptr);

// Puts the content that backup, one of the state's own, holds in the place of the state file
// at statePath, through the same safe replacement as a save, after keeping the state's
// current content as a backup. Returns false with a reason when the state was not replaced;
// it then keeps its content. *notice (when given) tells what a restore that succeeded has to
// tell, as a load's notice does.
[[nodiscard]] bool RestoreBackup(const QString& statePath, const backups::Backup& backup,
                                 const SequenceSettings& settings,
                                 failure::Failure* error = nullptr, LoadNotice* notice = nullptr);

} // namespace partyforge::state
