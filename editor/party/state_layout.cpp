#include "state_layout.h"

#include "snes9x_snapshot.h"

namespace partyforge::party {

// The names block comes first; with kRamBytesNeeded held, every region lies inside the RAM data.
static_assert(kFixedLayoutRamBegin <= kNamesOffset && kNamesOffset < kLucreOffset &&
              kLucreOffset < kRecordsOffset);

StateLayout StateLayout::fixed() {
    return StateLayout();
}

std::optional<StateLayout> StateLayout::of(QIODevice& plainState, LayoutProblem* problem) {
    const std::optional<Snes9xSnapshot> snapshot = ReadSnes9xSnapshot(plainState);
    if (!snapshot)
        return fixed();
    const qint64 held = snapshot->ramBegin < 0 ? 0 : snapshot->ramEnd - snapshot->ramBegin;
    if (snapshot->ramBegin < 0 || held < kRamBytesNeeded) {
        if (problem)
            *problem = {snapshot->ramBegin < 0 ? LayoutRefusal::NoRamBlock
                                               : LayoutRefusal::RamBlockTooShort,
                        snapshot->version, kRamBytesNeeded, held};
        return std::nullopt;
    }
    StateLayout layout;
    layout.kind_ = LayoutKind::Snes9x;
    layout.shift_ = snapshot->ramBegin - kFixedLayoutRamBegin;
    layout.version_ = snapshot->version;
    layout.romName_ = snapshot->romName;
    layout.ramBegin_ = snapshot->ramBegin;
    return layout;
}

QString StateLayout::description() const {
    if (kind_ == LayoutKind::Fixed)
        return QStringLiteral("fixed offsets, no Snes9x snapshot header");
    return QStringLiteral("Snes9x snapshot version %1, RAM at %2 (offsets %3%4)")
        .arg(version_)
        .arg(ramBegin_)
        .arg(shift_ < 0 ? QString() : QStringLiteral("+"))
        .arg(shift_);
}

} // namespace partyforge::party
