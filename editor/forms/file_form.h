#pragma once

#include "failure/failure.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>

class QIODevice;

namespace partyforge::forms {

// How a state file packs its plain content.
enum class Packing : std::uint8_t {
    Plain, // the file is its content
    Gzip,  // one or more gzip members
    Rzip,  // RetroArch's rzip: a header, then chunks that are each one zlib stream
};

// The bytes of a file's start that PackingOf needs: an rzip header's length.
inline constexpr qint64 kProbeBytes = 20;

// The rzip header: "#RZIPv", the version byte, "#", the chunk size (u32 LE) and the total of
// the plain content (u64 LE).
inline constexpr qint64 kRzipHeaderSize = 20;
inline constexpr int kRzipVersion = 1;

// The packing that a file's first bytes (up to kProbeBytes of them) tell of. An rzip header
// that is cut short still tells of rzip; FindFileForm refuses it.
Packing PackingOf(QByteArrayView start);

// The plain size that a gzip file of fileSize bytes holds by the record of its trailer, when
// deflate could have made the file from that many (it packs at most 1032 bytes into one): 0 for
// a record that cannot be true, as the last bytes of a cut file are.
qint64 BelievableGzipRecord(qint64 fileSize, qint64 recorded);

// What a state file's first bytes and, for rzip, its chunk headers say.
struct FileForm {
    Packing packing = Packing::Plain;
    qint64 fileSize = 0;
    // Gzip: ISIZE of the trailer (modulo 2^32, last member only), and whether it can be
    // believed (BelievableGzipRecord).
    qint64 gzipRecorded = 0;
    bool gzipRecordBelievable = false;
    // Rzip: the header's chunk size and total, and how many chunks the file holds.
    qint64 chunkSize = 0;
    qint64 total = 0;
    qint64 chunks = 0;

    // The plain content's size as far as the file tells it: its own size when plain, the
    // believable gzip record (0 when there is none), rzip's total.
    qint64 plainSize() const;

    friend bool operator==(const FileForm&, const FileForm&) = default;
};

// The form of the file that device holds, from its start, read without inflating anything: a
// gzip trailer is read, an rzip header checked and its chunk headers walked (each length
// non-zero and inside the file, nothing after the last chunk, enough chunks for the total). The
// device is left at its start. Returns nothing with StateBeingWritten (an rzip total of 0),
// StateFormUnsupported (an rzip version other than 1, or zstd chunks), RzipChunkDamaged (count:
// the bad chunk's byte), StateDamaged (an rzip header cut short or one its chunks cannot hold)
// or Other (it cannot be read); path names the file in the failure.
[[nodiscard]] std::optional<FileForm> FindFileForm(QIODevice& device, const QString& path,
                                                   failure::Failure* error = nullptr);

} // namespace partyforge::forms
