#pragma once

#include "party_image.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace partyforge::state {

struct SequenceSettings {
    QString programDirectory;              // where Packrelay lies and writes newstate.dec / flag.rdy; empty: the running program's directory
    std::chrono::milliseconds waitFloor{std::chrono::seconds(10)};   // least time allowed for the converter
    std::chrono::milliseconds waitPerMiB{std::chrono::seconds(1)};   // added per MiB of the state file
    std::function<void()> started;         // a sequence begins (the window shows the busy pointer)
    std::function<void()> finished;        // it has ended, on every path (pointer back)
};

struct LoadOutcome {
    bool ok = false;
    QString error;        // why it failed, for the user; empty when nothing was attempted (empty path)
    QString notice;       // set on success when something is worth telling (e.g. the read-only state was not rewritten)
    PartyImage image;     // the regions read, when ok
    std::int32_t money = 0; // ReadTriple of Lucre, when ok
};

struct SaveOutcome {
    bool ok = false;
    QString error;
};

// Runs the converter on statePath, reads the party regions and puts the plain copy in the state file's place.
// Returns ok false with a reason when the regions could not be read; the state file is then unchanged.
LoadOutcome LoadState(const QString& statePath, const SequenceSettings& settings);

// Runs the converter on statePath, writes image's names and records and the money, and replaces the state file.
// Returns ok false with a reason when the state file was not replaced; it then keeps its content.
SaveOutcome SaveState(const QString& statePath, const PartyImage& image, double money, const SequenceSettings& settings);

} // namespace partyforge::state
