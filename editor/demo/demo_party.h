#pragma once

#include "party/party_image.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <functional>

namespace partyforge::demo {

// Every record field of one member; the two copies of `HPR` and `MPR` take the same value.
struct MemberValues {
    const char* name;
    int level, classIndex, experience; // classIndex: 0-Fighter ... 5-Amazoness
    int hpl, hpr, mpl, mpr;
    int str, agl, vit, intelligence, spirit, luck;
    int atkl, atkr, evdl, evdr, defl, defr, magdefl, magdefr;
};

using Party = std::array<MemberValues, 3>; // members 1 to 3

// A plausible party of three; every value lies inside the editor's limits, so showing a
// member changes none of its bytes.
extern const Party kDemoParty;
inline constexpr std::uint32_t kDemoLucre = 48215;

// Stores v's name and every record field for member m. Returns false, leaving the image
// unchanged, when the name holds a character outside ISO 8859-1.
bool SetMember(party::PartyImage& image, party::Member m, const MemberValues& v);

// Writes the low 24 bits of value as the `Lucre` bytes of a plain state, where its layout
// places them. Returns false, leaving state unchanged, when state cannot hold them.
bool PutLucre(QByteArray& state, std::uint32_t value);

// Applies change to the party regions of a plain state, where its layout places them; every
// other byte stays. Returns
// false, leaving state unchanged, when state is too short to hold the regions.
bool ChangeParty(QByteArray& state, const std::function<void(party::PartyImage&)>& change);

// Puts party and lucre into a plain state. Returns false when state is too short to hold
// them or a name cannot be stored; state may then hold part of the party.
bool PlaceParty(QByteArray& state, const Party& party, std::uint32_t lucre);

// The bytes of the game's work RAM in a state: the RAM block of a Snes9x state.
inline constexpr qsizetype kRamBlockSize = 131072;

// A plain Snes9x state as release 1.63 and later write it: the magic line, the blocks NAM
// (namText and a zero byte), CPU, REG, PPU, DMA, VRA, RAM (ram), then SRA, FIL, SND, CTL and
// TIM, every block but RAM and NAM filled with what looks like an emulator's memory. With a
// NAM text of 7 characters, RAM data begin at byte 68503, where the fixed offsets lie.
QByteArray Snes9xState(const QByteArray& namText, const QByteArray& ram);

// The plain demo state: kDemoParty and kDemoLucre in the work RAM of a Snes9x 1.63 state.
// Returns an empty array when the party cannot be placed.
QByteArray DemoState();

} // namespace partyforge::demo
