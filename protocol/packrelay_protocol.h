#pragma once

// What the editor and Packrelay agree on: the converter's name, its modes, the files it writes
// beside itself and what its exit status and the gzip component's result codes mean. No
// dependency, so that both programs, the tests and the fuzz targets can include it.

#include <cstdint>
#include <string_view>

namespace packrelay::protocol {

inline constexpr std::string_view kConverterName = "Packrelay";

// The modes, given as the first argument; the path of the file to convert follows.
inline constexpr std::string_view kDecompressMode = "-dec";
inline constexpr std::string_view kCompressMode = "-com";
// The rzip modes (RetroArch's compressed states): -rzdec path, and -rzcom path chunk-size with
// the chunk size in decimal bytes, 1 to kRzipChunkSizeLimit.
inline constexpr std::string_view kRzipDecompressMode = "-rzdec";
inline constexpr std::string_view kRzipCompressMode = "-rzcom";

// The largest rzip chunk size that -rzcom writes and -rzdec reads (RetroArch writes 131072).
inline constexpr std::uint32_t kRzipChunkSizeLimit = std::uint32_t{1} << 30;

// Files the converter writes into its own directory.
inline constexpr std::string_view kWorkFileName = "newstate.dec";       // plain form, -dec
inline constexpr std::string_view kCompressedFileName = "newstate.000"; // gzip form, -com
inline constexpr std::string_view kRzipFileName = "newstate.rz";        // rzip form, -rzcom
inline constexpr std::string_view kFlagName = "flag.rdy";

// The byte the completion flag holds once the converter has finished.
inline constexpr unsigned char kFlagValue = 0x01;

// The converter's exit status. No arguments or an unknown mode also exit with Done, having
// done nothing.
enum class ExitStatus : int {
    Done = 0,            // the work file is complete; flag written
    CloseFailed = 1,     // closing the work file failed; no flag
    InputUnreadable = 2, // the input cannot be opened or read; flag written
    FlagFailed = 3,      // the conversion succeeded but the flag could not be written
    OutputFailed = 4,    // the work file could not be created or written; flag written
    InputDamaged = 5,    // the input's compressed data are damaged or cut short; flag written
    // An rzip file whose header's total is 0: RetroArch is still writing it; flag written.
    InputBeingWritten = 6,
    // An rzip version (or chunk size) this converter does not read; flag written.
    InputUnsupported = 7,
};

// The gzip component's result codes.
enum class GzipResult : int {
    Done = 0,
    SourceNotOpened = 1,        // the source cannot be opened
    DestinationNotCreated = 2,  // the destination cannot be created
    ReadFailed = 101,           // a read failed (decompressing: damaged or truncated data)
    WriteFailed = 102,          // fewer bytes were written than read
    CloseFailed = 103,          // closing the gzip writer or reader failed
    DestinationNotClosed = 104, // decompressing: closing the destination failed
};

constexpr int Code(ExitStatus status) noexcept {
    return static_cast<int>(status);
}
constexpr int Code(GzipResult result) noexcept {
    return static_cast<int>(result);
}

} // namespace packrelay::protocol
