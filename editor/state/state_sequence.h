#pragma once

#include "backup_store.h"
#include "party_image.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

namespace partyforge::state {

struct SequenceSettings {
    // Where the converter lies and writes its work file and flag; empty: the running program's
    // directory.
    QString programDirectory;
    std::chrono::milliseconds waitFloor{
        std::chrono::seconds(10)}; // least time allowed for the converter
    std::chrono::milliseconds waitPerMiB{
        std::chrono::seconds(1)};   // added per MiB of the state file
    std::function<void()> started;  // a sequence begins (the window shows the busy pointer)
    std::function<void()> finished; // it has ended, on every path (pointer back)
    // Told now and then while the sequence waits for the lock or the converter: bytes of the
    // plain state made so far, and how many are expected (0: not known). Returning false
    // cancels the sequence, which then changes nothing.
    std::function<bool(qint64 done, qint64 total)> progress;
    // Where the content a load or save replaces is kept first; empty: the user's backup folder.
    QString backupDirectory;
    BackupLimits backupLimits; // how many backups stay
};

// What a load read from a state file.
struct LoadedState {
    PartyImage image;       // the party regions
    std::int32_t money = 0; // ReadTriple of `Lucre`
    // Something worth telling, such as a read-only state that was not rewritten.
    QString notice;
};

// Runs the converter on statePath, reads the party regions into loaded and puts the plain copy
// in the state file's place, once its content is kept as a backup (without one it stays as it
// was, and the notice says so). Returns false with a reason when the regions could not be read
// (or statePath is empty); the state file and loaded are then unchanged.
[[nodiscard]] bool LoadState(const QString& statePath, const SequenceSettings& settings,
                             LoadedState& loaded, QString* error = nullptr);

// Runs the converter on statePath, writes image's names and records and the money, keeps the
// state's content as a backup and replaces the state file. Returns false with a reason when
// the state file was not replaced (or statePath is empty); it then keeps its content.
[[nodiscard]] bool SaveState(const QString& statePath, const PartyImage& image, double money,
                             const SequenceSettings& settings, QString* error = nullptr);

} // namespace partyforge::state
