#pragma once

#include "failure/failure.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

class QIODevice;

namespace partyforge::forms {

// What the plain content of a state is.
enum class Content : std::uint8_t {
    Snes9xSnapshot,     // a Snes9x snapshot from the content's first byte
    RetroArchContainer, // `RASTATE`: blocks, one of them `MEM `, which holds a Snes9x snapshot
    FixedOffsets,       // no snapshot line: the party lies at today's fixed offsets
};

// Where the Snes9x snapshot lies in the plain content; for FixedOffsets, the whole content.
struct SnapshotWindow {
    qint64 offset = 0;
    qint64 length = 0;

    friend bool operator==(const SnapshotWindow&, const SnapshotWindow&) = default;
};

// What a content reader found.
enum class Found : std::uint8_t {
    Mine,    // the content is of the reader's kind; *window says where its snapshot lies
    NotMine, // the next reader is asked
    Refused, // it is of the reader's kind but cannot be edited; *error says why
};

// One reader of a content form: it looks at the length bytes of plain content in plain and
// says whether they are of its kind. path names the state in a failure.
using ContentReader = Found (*)(QIODevice& plain, qint64 length, const QString& path,
                                SnapshotWindow* window, failure::Failure* error);

// A Snes9x snapshot at offset 0 (the magic line "#!s9xsnp:NNNN").
Found ReadSnes9xSnapshotContent(QIODevice& plain, qint64 length, const QString& path,
                                SnapshotWindow* window, failure::Failure* error);

// A RetroArch container: `RASTATE` and version 1, then blocks (a 4-byte tag, a u32 LE length,
// the data zero-padded to a multiple of 8) up to `END ` of length 0, each inside the content,
// with exactly one `MEM `, whose data must be a Snes9x snapshot. Refuses with
// StateFormUnsupported (another version), ContainerDamaged (count: the byte of the block that
// does not fit, or of `END ` where `MEM ` is missing) or StateOfOtherCore (`MEM ` holds no
// Snes9x snapshot; cause "bsnes" when it starts as bsnes' own does), or Other when it cannot
// be read.
Found ReadRetroArchContainer(QIODevice& plain, qint64 length, const QString& path,
                             SnapshotWindow* window, failure::Failure* error);

// Anything: the party lies at the fixed offsets of the whole content.
Found ReadFixedOffsetsContent(QIODevice& plain, qint64 length, const QString& path,
                              SnapshotWindow* window, failure::Failure* error);

// The failure of a RetroArch state whose core's own state begins with start and is no Snes9x
// snapshot: StateOfOtherCore, naming the core where its start tells it.
[[nodiscard]] failure::Failure OtherCoreFailure(const QString& path, QByteArrayView start);

} // namespace partyforge::forms
