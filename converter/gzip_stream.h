#pragma once

// zlib for the converter, behind its gzip component's two copy loops: one member written through
// zlib's gzip wrapper, and gzip (or plain) input read through zlib's gzip reader.

#include "packrelay_protocol.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace packrelay {

class PosixFile;

// The deflate strategy of GzipFile: zlib's default, filtered and Huffman-only strategies.
enum class TCompressionType { Standard, Filtered, HuffmanOnly };

// The member that GzipStream writes: deflate level 1..9, strategy, and the header's optional
// items, each written up to its first zero byte.
struct GzipMember {
    int level = 6;
    TCompressionType type = TCompressionType::Standard;
    std::optional<std::string> name;
    std::optional<std::string> comment;
};

// What a copy tells its caller: after every block, how far into the source it has come; and that
// the source has ended.
struct StreamProgress {
    std::function<void(std::uint64_t sourceBytes)> advanced;
    std::function<void()> ended;
};

// How a copy ended: its result code; the system's reason when a file step failed (empty when the
// data were at fault); and the header part whose write failed, which ends the copy at once.
struct StreamResult {
    protocol::GzipResult code = protocol::GzipResult::Done;
    std::error_code error;
    const char* failedHeaderPart = nullptr; // "gzip header", "file name" or "comment"
};

// Compresses source into destination as one gzip member, leaving both files open. Returns Done;
// ReadFailed when a read failed (the member is finished all the same); CloseFailed when the member
// could not be finished; or DestinationNotCreated when zlib could not start.
StreamResult GzipStream(PosixFile& source, PosixFile& destination, const GzipMember& member,
                        const StreamProgress& progress);

// Decompresses source member after member into destination, or copies it unchanged when it is
// not gzip; closes source and leaves destination open. Returns Done; SourceNotOpened when zlib
// could not start; ReadFailed for a failed read or damaged data; WriteFailed; or CloseFailed when
// closing the reader failed (a truncated member, or with the system's reason a failed close).
StreamResult GunzipStream(PosixFile source, PosixFile& destination, const StreamProgress& progress);

} // namespace packrelay
