#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <ctime>
#include <functional>

class QIODevice;

namespace partyforge::gzip {

// Takes one block of bytes; returns false with a reason to stop.
using Sink = std::function<bool(const char* data, qsizetype size, QString* why)>;

// Hands everything in holds, from its start, to take in blocks. Returns false with a reason
// when reading or take fails.
[[nodiscard]] bool ReadAll(QIODevice& in, const Sink& take, QString* why);

// Writes all size bytes to out. Returns false with the system's reason when one cannot be put.
[[nodiscard]] bool WriteWhole(QIODevice& out, const char* data, qsizetype size, QString* why);

enum class Gunzipped {
    Whole,   // every member ended with its checks passed
    Damaged, // zlib refused the data, or it ended within a member; *why says how
    Failed,  // take failed; *why says why
};

// Decompresses every gzip member that in holds, from its start, handing the plain bytes to take:
// a file and memory (a QBuffer) alike. Bytes after a member that do not begin another one are
// ignored, as zlib's gzread ignores them.
[[nodiscard]] Gunzipped Gunzip(QIODevice& in, const Sink& take, QString* why);

// Whether data begin as a gzip member does.
bool IsGzip(QByteArrayView data);

enum class Inflated {
    Whole,   // one complete zlib stream that used every byte given, within the bound
    Damaged, // zlib refused the data, the stream ended early or late; *why says how
    TooLong, // it inflates to more than the bound; nothing beyond the bound was handed on
    Failed,  // reading or take failed; *why says why
};

// Inflates the next length bytes of in, from where it stands, as one zlib stream (zlib's
// wrapper, not gzip), handing at most most plain bytes to take: an rzip chunk. Leaves in just
// after those bytes when they were read whole.
[[nodiscard]] Inflated InflateZlibStream(QIODevice& in, qint64 length, qint64 most,
                                         const Sink& take, QString* why);

// The items of a gzip header that a member may carry beyond zlib's default one.
struct GzipHeader {
    QByteArray name;
    QByteArray comment;
    time_t modified = 0;
};

// The header items of the gzip member at in's start (read from there, then back at the start);
// empty items when in holds no readable gzip header.
GzipHeader HeaderOf(QIODevice& in);

// Compresses everything in holds into out as one gzip member at level (0 to 9), with header's
// items or, without one, zlib's default header, asking carryOn (when given) before each block:
// the Cancel question, failure::CarryOn, spelled out here since gzip names no library above it.
// Returns false with a reason when reading, zlib or out fails, or carryOn says to stop
// ("cancelled").
[[nodiscard]] bool Gzip(QIODevice& in, QIODevice& out, int level, const GzipHeader* header,
                        QString* why, const std::function<bool()>& carryOn = {});

} // namespace partyforge::gzip
