#pragma once

// Plain Snes9x snapshots built in memory, block by block, in the shapes the releases write and
// in shapes they never do.

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace partyforge::test {

struct SnapshotBlock {
    QByteArray name; // three characters as a rule; tests give others on purpose
    QByteArray data;
    bool largeForm = false; // "--" and a big-endian length in place of the digits
    std::optional<qint64> claimedLength =
        std::nullopt; // a header that lies; the data stay as given
};

// RAM offsets of the names block and the member records in the game's work RAM.
inline constexpr qint64 kRamNames = 0x2CAC;
inline constexpr qint64 kRamRecords = 0x1EE9E;
inline constexpr qint64 kRamSize = 131072;

// The magic line of version, then every block with its header.
QByteArray SnapshotBytes(int version, const std::vector<SnapshotBlock>& blocks);

// The blocks Snes9x writes up to and including `RAM`, with the sizes every release since 1.60
// gives them: NAM (namText as given), CPU 48, REG 16, PPU 2652, DMA 152, VRA 65536, RAM.
std::vector<SnapshotBlock> EssentialBlocks(const QByteArray& namText, const QByteArray& ram);

// 128 KiB of work RAM: a pattern, with party bytes at kRamNames (36 + 3) and kRamRecords
// (2304) that differ from the pattern around them.
QByteArray WorkRam();

// The bytes WorkRam() holds at RAM offset `at`, `size` of them.
QByteArray WorkRamBytes(qint64 at, qint64 size);

} // namespace partyforge::test
