#include "snapshot_builder.h"

namespace partyforge::test {

QByteArray SnapshotBytes(int version, const std::vector<SnapshotBlock>& blocks) {
    QByteArray bytes = "#!s9xsnp:" + QByteArray::number(version).rightJustified(4, '0') + '\n';
    for (const SnapshotBlock& block : blocks) {
        const qint64 length = block.claimedLength.value_or(block.data.size());
        bytes += block.name + ':';
        if (block.largeForm) {
            bytes += "--";
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes += static_cast<char>((length >> shift) & 0xFF);
        } else {
            bytes += QByteArray::number(length).rightJustified(6, '0');
        }
        bytes += ':' + block.data;
    }
    return bytes;
}

std::vector<SnapshotBlock> EssentialBlocks(const QByteArray& namText, const QByteArray& ram) {
    const auto filled = [](qsizetype size, char value) { return QByteArray(size, value); };
    return {
        {"NAM", namText},
        {"CPU", filled(48, 'c')},
        {"REG", filled(16, 'r')},
        {"PPU", filled(2652, 'p')},
        {"DMA", filled(152, 'd')},
        {"VRA", filled(65536, 'v')},
        {"RAM", ram},
    };
}

QByteArray WorkRam() {
    QByteArray ram(kRamSize, '\0');
    for (qint64 i = 0; i < kRamSize; ++i)
        ram[i] = static_cast<char>(i % 251);
    const auto party = [&](qint64 at, qint64 size, int seed) {
        for (qint64 i = 0; i < size; ++i)
            ram[at + i] = static_cast<char>((i * 7 + seed) % 256);
    };
    party(kRamNames, 39, 101);
    party(kRamRecords, 3 * 768, 53);
    return ram;
}

QByteArray WorkRamBytes(qint64 at, qint64 size) {
    static const QByteArray ram = WorkRam();
    return ram.mid(at, size);
}

} // namespace partyforge::test
