#pragma once

// RetroArch's compressed state form, rzip version 1: a 20-byte header ("#RZIPv", the version
// byte, "#", the chunk size as 32-bit and the plain content's total as 64-bit little-endian
// numbers), then chunks until the end of the file, each a 32-bit little-endian length and that
// many bytes of one zlib stream that inflates to at most the chunk size.

#include "packrelay_protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace packrelay {

// How an rzip conversion ended: the converter's exit status, and unless it is Done the one line
// that says why (for damage, naming the byte of the file where it was found).
struct RzipOutcome {
    protocol::ExitStatus status = protocol::ExitStatus::Done;
    std::string line;
};

// Unpacks the rzip file source into destination, streaming one block at a time and never writing
// beyond the header's total. Returns InputUnreadable when source cannot be opened or read,
// InputBeingWritten for a total of 0, InputUnsupported for another version or a chunk size above
// the protocol's limit, InputDamaged for anything else that is not exactly rzip (a header, a
// chunk's length, its zlib stream, its output, the total or bytes after the last chunk),
// OutputFailed when destination cannot be created or written, and CloseFailed when closing it
// fails. A source refused for its header leaves destination untouched. Destination is refused
// as TGzip refuses it.
RzipOutcome RzipUnpackFile(const std::string& source, const std::string& destination);

// Packs source into destination as rzip version 1 with chunkSize (1 to the protocol's limit),
// each chunk one zlib stream at level 6, the header's total filled in once the source has ended.
// Returns InputUnreadable when source cannot be opened or read, OutputFailed when destination
// cannot be created, written or closed or chunkSize is out of range.
RzipOutcome RzipPackFile(const std::string& source, const std::string& destination,
                         std::uint32_t chunkSize);

// Reads a chunk size as -rzcom takes it: decimal digits only, 1 to the protocol's limit; empty
// when text is not one.
std::optional<std::uint32_t> RzipChunkSize(std::string_view text);

} // namespace packrelay
