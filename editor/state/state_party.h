#pragma once

#include "backups/backup_store.h"
#include "failure/failure.h"
#include "forms/state_forms.h"
#include "party/party_image.h"
#include "party/state_layout.h"
#include "sequence_settings.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <optional>

namespace partyforge::state {

// The party that one state file or backup holds, read without a sequence: nothing is written,
// the converter is not run.
struct StoredParty {
    party::PartyImage image;
    std::int32_t money = 0; // ReadTriple of `Lucre`
    party::StateLayout layout = party::StateLayout::fixed();
    forms::StateForm form; // the state's form: its row, file form and snapshot window
};

// The failure of a state whose snapshot has no room for the party, for the file at path.
[[nodiscard]] failure::Failure LayoutRefused(const QString& path,
                                             const party::LayoutProblem& problem);

// Reads the party from the plain content that plain holds, length bytes, of a state whose file
// form is file: its content form first (forms::FindContentForm), then the party where the
// layout of its snapshot puts it. Returns nothing with a refusal of the content form
// (StateOfOtherCore, ContainerDamaged, StateFormUnsupported), NoRamBlock, RamBlockTooShort or
// StateTooShort when plain holds no party, or Other when it cannot be read; path names the
// state in the failure.
[[nodiscard]] std::optional<StoredParty> ReadPartyOf(QIODevice& plain, qint64 length,
                                                     const QString& path,
                                                     failure::Failure* error = nullptr,
                                                     const forms::FileForm& file = {});

// The party of the file at path as it is on disk now: a state, or a backup file of the store,
// read from the file itself, or when it is gzip or rzip from its plain form in a temporary
// file of the temporary folder. Returns nothing with a refusal of its file form
// (forms::FindFileForm: StateBeingWritten, StateFormUnsupported, RzipChunkDamaged,
// StateDamaged), StateDamaged (compressed data that cannot be unpacked), StateTooLarge (a plain
// form beyond kMostStateBytes, told before it is unpacked where the file tells its size), a
// refusal of its content form, NoRamBlock, RamBlockTooShort or StateTooShort when it holds no
// readable party, or StateNotFound, StateNotAFile or Other when it cannot be read or unpacked;
// path names it.
[[nodiscard]] std::optional<StoredParty> ReadPartyOfFile(const QString& path,
                                                         failure::Failure* error = nullptr);

// The party that backup holds, taken out of the store of settings into a temporary file of the
// store's folder (and, when it is gzip or rzip, unpacked into another there) and checked against
// what was kept. Returns nothing with a failure as above, or BackupDamaged, or Cancelled once
// carryOn (asked now and then while the backup is read) says no. Touches no window and no shared
// state, so it may run in any thread.
[[nodiscard]] std::optional<StoredParty> ReadPartyOfBackup(const backups::Backup& backup,
                                                           const SequenceSettings& settings,
                                                           failure::Failure* error = nullptr,
                                                           const failure::CarryOn& carryOn = {});

} // namespace partyforge::state
