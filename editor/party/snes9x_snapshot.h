#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class QIODevice;

namespace partyforge::party {

// What the block headers of a plain Snes9x snapshot say about where the game's work RAM lies.
struct Snes9xSnapshot {
    int version = 0;      // the four digits of the magic line
    QByteArray romName;   // the `NAM` block's text, up to its first zero byte
    qint64 ramBegin = -1; // file offset of the `RAM` block's first data byte; -1: no such block
    qint64 ramEnd = -1;   // where the `RAM` data end in the file (exclusive)
    // False when the file ends before the length the `RAM` header gives; ramEnd is then the
    // file's end.
    bool ramComplete = false;

    friend bool operator==(const Snes9xSnapshot&, const Snes9xSnapshot&) = default;
};

// Reads the magic line and walks the block headers of a plain state open for reading, without
// trusting them: a header that does not parse or a length beyond the file ends the walk. Reads
// headers and the `NAM` text only and puts the device back where it was. Returns nothing when
// the device does not start with the snapshot magic.
std::optional<Snes9xSnapshot> ReadSnes9xSnapshot(QIODevice& plainState);

} // namespace partyforge::party
