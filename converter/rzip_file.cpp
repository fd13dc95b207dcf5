#include "rzip_file.h"

#include "posix_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>
#include <zlib.h>

namespace packrelay {

namespace {

using protocol::ExitStatus;

constexpr std::size_t kBlock = 16384;
constexpr std::string_view kMagic = "#RZIPv";
constexpr unsigned char kVersion = 1;
constexpr unsigned char kHeaderEnd = '#';
constexpr std::size_t kVersionAt = 6;
constexpr std::size_t kHeaderEndAt = 7;
constexpr std::size_t kChunkSizeAt = 8;
constexpr std::size_t kTotalAt = 12;
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kLengthSize = 4;
constexpr int kLevel = 6;

std::uint64_t ReadLittle(const unsigned char* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

void PutLittle(unsigned char* bytes, std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

std::string Bytes(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

struct InflateEnder {
    void operator()(z_stream* stream) const noexcept { inflateEnd(stream); }
};

struct DeflateEnder {
    void operator()(z_stream* stream) const noexcept { deflateEnd(stream); }
};

// Reads a file in blocks and counts how far it has come, so that a length field costs no read
// of its own, and hands out no more than asked, so that a chunk's stream never sees the next.
class BlockReader {
public:
    explicit BlockReader(PosixFile& file) : file_(file), block_(kBlock) {}

    // Returns up to most bytes, at least one unless the file has ended (an empty span), or
    // nothing when the read failed (errno set).
    std::optional<std::span<const unsigned char>> Next(std::size_t most) {
        if (at_ == end_) {
            const ssize_t got = file_.Read(block_.data(), block_.size());
            if (got < 0) {
                return std::nullopt;
            }
            at_ = 0;
            end_ = static_cast<std::size_t>(got);
        }
        const std::size_t count = std::min(most, end_ - at_);
        const std::span<const unsigned char> piece(block_.data() + at_, count);
        at_ += count;
        return piece;
    }

    // Fills bytes as far as the file goes; returns how many it got, or -1 when a read failed.
    ssize_t Exact(std::span<unsigned char> bytes) {
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const auto piece = Next(bytes.size() - filled);
            if (!piece) {
                return -1;
            }
            if (piece->empty()) {
                break;
            }
            std::copy(piece->begin(), piece->end(), bytes.begin() + static_cast<long>(filled));
            filled += piece->size();
        }
        return static_cast<ssize_t>(filled);
    }

private:
    PosixFile& file_;
    std::vector<unsigned char> block_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// The lines of one conversion, each naming its file as the caller gave it.
class Lines {
public:
    Lines(const std::string& source, const std::string& destination)
        : source_(source), destination_(destination) {}

    RzipOutcome Unreadable(const std::error_code& reason) const {
        return {ExitStatus::InputUnreadable, "can't read " + source_ + ": " + reason.message()};
    }
    RzipOutcome Damaged(std::uint64_t at, const std::string& what) const {
        return {ExitStatus::InputDamaged, "can't read " + source_ + ": damaged rzip data at byte " +
                                              std::to_string(at) + ": " + what};
    }
    RzipOutcome Unsupported(const std::string& what) const {
        return {ExitStatus::InputUnsupported, "can't read " + source_ + ": " + what};
    }
    RzipOutcome BeingWritten() const {
        return {ExitStatus::InputBeingWritten, "can't read " + source_ +
                                                   " yet: RetroArch is still writing it (the "
                                                   "rzip header's total is 0)"};
    }
    RzipOutcome Unwritable(const std::error_code& reason) const {
        return {ExitStatus::OutputFailed, "can't write " + destination_ + ": " + reason.message()};
    }

private:
    const std::string& source_;
    const std::string& destination_;
};

struct Header {
    std::uint32_t chunkSize = 0;
    std::uint64_t total = 0;
};

// Checks the header in the file's first bytes; returns the outcome of a refusal, or nothing.
std::optional<RzipOutcome> CheckHeader(std::span<const unsigned char> bytes, const Lines& lines,
                                       Header& header) {
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return lines.Damaged(0, "not an rzip header");
    }
    if (bytes.size() > kVersionAt && bytes[kVersionAt] != kVersion) {
        return lines.Unsupported("rzip version " + std::to_string(bytes[kVersionAt]) +
                                 " is not supported (only version " + std::to_string(kVersion) +
                                 ")");
    }
    if (bytes.size() < kHeaderSize) {
        return lines.Damaged(bytes.size(), "the file ends inside the rzip header");
    }
    if (bytes[kHeaderEndAt] != kHeaderEnd) {
        return lines.Damaged(kHeaderEndAt, "not an rzip header");
    }
    header.chunkSize = static_cast<std::uint32_t>(ReadLittle(&bytes[kChunkSizeAt], 4));
    header.total = ReadLittle(&bytes[kTotalAt], 8);
    if (header.total == 0) {
        return lines.BeingWritten();
    }
    if (header.chunkSize == 0) {
        return lines.Damaged(kChunkSizeAt, "a chunk size of 0");
    }
    if (header.chunkSize > protocol::kRzipChunkSizeLimit) {
        return lines.Unsupported("an rzip chunk size of " + Bytes(header.chunkSize) +
                                 " is above the limit of " + Bytes(protocol::kRzipChunkSizeLimit));
    }
    return std::nullopt;
}

// Inflates the chunks that follow the header, up to the file's size taken at the start.
RzipOutcome UnpackChunks(BlockReader& reader, std::uint64_t size, const Header& header,
                         PosixFile& destination, const Lines& lines) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return lines.Unreadable(std::make_error_code(std::errc::not_enough_memory));
    }
    const std::unique_ptr<z_stream, InflateEnder> ender(&stream);
    std::vector<unsigned char> out(kBlock);
    std::uint64_t position = kHeaderSize;
    std::uint64_t produced = 0;
    while (position < size) {
        const std::uint64_t at = position;
        if (produced == header.total) {
            return lines.Damaged(at, Bytes(size - at) + " after the last chunk");
        }
        std::array<unsigned char, kLengthSize> field{};
        const ssize_t got = reader.Exact(field);
        if (got < 0) {
            return lines.Unreadable(LastSystemError());
        }
        if (static_cast<std::size_t>(got) < field.size()) {
            return lines.Damaged(at, "the file ends inside a chunk's length");
        }
        position += kLengthSize;
        const std::uint64_t length = ReadLittle(field.data(), field.size());
        if (length == 0) {
            return lines.Damaged(at, "a chunk of length 0");
        }
        if (length > size - position) {
            return lines.Damaged(at, "a chunk of " + Bytes(length) + " runs past the end of the " +
                                         Bytes(size) + " of the file");
        }
        if (inflateReset(&stream) != Z_OK) {
            return lines.Unreadable(std::make_error_code(std::errc::not_enough_memory));
        }
        std::uint64_t left = length;
        std::uint64_t chunkProduced = 0;
        int status = Z_OK;
        do {
            const auto piece =
                reader.Next(static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock)));
            if (!piece) {
                return lines.Unreadable(LastSystemError());
            }
            if (piece->empty()) {
                return lines.Damaged(at, "the file ends inside the chunk");
            }
            left -= piece->size();
            position += piece->size();
            // zlib's interface is not const-correct; it only reads its input.
            stream.next_in = const_cast<Bytef*>(piece->data());
            stream.avail_in = static_cast<uInt>(piece->size());
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                status = inflate(&stream, Z_NO_FLUSH);
                if (status == Z_MEM_ERROR) {
                    return lines.Unreadable(std::make_error_code(std::errc::not_enough_memory));
                }
                if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_STREAM_ERROR) {
                    return lines.Damaged(at, std::string("not a zlib stream (") +
                                                 (stream.msg != nullptr ? stream.msg : "zlib") +
                                                 ")");
                }
                const std::size_t made = out.size() - stream.avail_out;
                // Checked before the write: a bomb never gets past the header's promises.
                if (made > header.chunkSize - chunkProduced) {
                    return lines.Damaged(at, "the chunk inflates to more than the chunk size of " +
                                                 Bytes(header.chunkSize));
                }
                if (made > header.total - produced) {
                    return lines.Damaged(at,
                                         "the chunks inflate to more than the header's total of " +
                                             Bytes(header.total));
                }
                if (!destination.WriteAll(out.data(), made)) {
                    return lines.Unwritable(LastSystemError());
                }
                chunkProduced += made;
                produced += made;
            } while (stream.avail_out == 0 && status != Z_STREAM_END);
        } while (status != Z_STREAM_END && left > 0);
        if (status != Z_STREAM_END) {
            return lines.Damaged(at, "the chunk ends inside its zlib stream");
        }
        if (stream.avail_in > 0 || left > 0) {
            return lines.Damaged(at,
                                 Bytes(stream.avail_in + left) + " after the chunk's zlib stream");
        }
    }
    if (produced != header.total) {
        return lines.Damaged(position, "the chunks hold " + Bytes(produced) +
                                           ", the header's total is " + Bytes(header.total));
    }
    return {};
}

// Deflates the source chunk by chunk behind the header; returns the outcome, with total set to
// the bytes read.
RzipOutcome PackChunks(PosixFile& source, PosixFile& destination, std::uint32_t chunkSize,
                       std::uint64_t& total, const Lines& lines) {
    z_stream stream{};
    if (deflateInit(&stream, kLevel) != Z_OK) {
        return lines.Unwritable(std::make_error_code(std::errc::not_enough_memory));
    }
    const std::unique_ptr<z_stream, DeflateEnder> ender(&stream);
    std::vector<unsigned char> in(kBlock);
    std::vector<unsigned char> out(kBlock);
    std::uint64_t position = kHeaderSize;
    for (;;) {
        ssize_t got = source.Read(in.data(), std::min<std::size_t>(in.size(), chunkSize));
        if (got < 0) {
            return lines.Unreadable(LastSystemError());
        }
        if (got == 0) {
            return {};
        }
        // The length is known once the stream is; until then the field holds 0.
        const std::uint64_t lengthAt = position;
        std::array<unsigned char, kLengthSize> field{};
        if (!destination.WriteAll(field.data(), field.size()) || deflateReset(&stream) != Z_OK) {
            return lines.Unwritable(LastSystemError());
        }
        position += kLengthSize;
        std::uint64_t left = chunkSize - static_cast<std::uint64_t>(got);
        std::uint64_t compressed = 0;
        bool ended = false;
        for (;;) {
            const bool last = left == 0 || got == 0;
            stream.next_in = in.data();
            stream.avail_in = static_cast<uInt>(got);
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                if (deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) {
                    return lines.Unwritable(std::make_error_code(std::errc::invalid_argument));
                }
                const std::size_t made = out.size() - stream.avail_out;
                if (!destination.WriteAll(out.data(), made)) {
                    return lines.Unwritable(LastSystemError());
                }
                compressed += made;
            } while (stream.avail_out == 0);
            total += static_cast<std::uint64_t>(got);
            if (last) {
                ended = got == 0;
                break;
            }
            got = source.Read(in.data(),
                              static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), left)));
            if (got < 0) {
                return lines.Unreadable(LastSystemError());
            }
            left -= static_cast<std::uint64_t>(got);
        }
        // Within the limit a chunk's stream stays far below 4 GiB, even for random bytes.
        PutLittle(field.data(), compressed, field.size());
        if (!destination.WriteAllAt(field.data(), field.size(), lengthAt)) {
            return lines.Unwritable(LastSystemError());
        }
        position += compressed;
        if (ended) {
            return {};
        }
    }
}

} // namespace

RzipOutcome RzipUnpackFile(const std::string& sourcePath, const std::string& destinationPath) {
    const Lines lines(sourcePath, destinationPath);
    std::error_code error;
    PosixFile source = PosixFile::OpenForReading(sourcePath, error);
    if (!source.IsOpen()) {
        return {ExitStatus::InputUnreadable, "can't open " + sourcePath + ": " + error.message()};
    }
    std::uint64_t size = 0;
    try {
        size = source.Size(sourcePath);
    } catch (const std::system_error& failure) {
        return {ExitStatus::InputUnreadable, failure.what()};
    }
    BlockReader reader(source);
    std::array<unsigned char, kHeaderSize> bytes{};
    const ssize_t got = reader.Exact(bytes);
    if (got < 0) {
        return lines.Unreadable(LastSystemError());
    }
    Header header;
    if (auto refused =
            CheckHeader(std::span(bytes.data(), static_cast<std::size_t>(got)), lines, header)) {
        return *refused;
    }

    const FileIdentity identity = source.Identity();
    PosixFile destination = PosixFile::CreateForWriting(destinationPath, error, &identity);
    if (!destination.IsOpen()) {
        return {ExitStatus::OutputFailed,
                "can't create " + destinationPath + ": " + error.message()};
    }
    const RzipOutcome outcome = UnpackChunks(reader, size, header, destination, lines);
    // Every write may have succeeded and the file still be incomplete on disk.
    if (!destination.Close()) {
        return {ExitStatus::CloseFailed,
                "can't close " + destinationPath + ": " + LastSystemError().message()};
    }
    return outcome;
}

RzipOutcome RzipPackFile(const std::string& sourcePath, const std::string& destinationPath,
                         std::uint32_t chunkSize) {
    const Lines lines(sourcePath, destinationPath);
    if (chunkSize == 0 || chunkSize > protocol::kRzipChunkSizeLimit) {
        return {ExitStatus::OutputFailed,
                "can't write " + destinationPath + ": an rzip chunk size of " + Bytes(chunkSize) +
                    " is not 1 to " + Bytes(protocol::kRzipChunkSizeLimit)};
    }
    std::error_code error;
    PosixFile source = PosixFile::OpenForReading(sourcePath, error);
    if (!source.IsOpen()) {
        return {ExitStatus::InputUnreadable, "can't open " + sourcePath + ": " + error.message()};
    }
    const FileIdentity identity = source.Identity();
    PosixFile destination = PosixFile::CreateForWriting(destinationPath, error, &identity);
    if (!destination.IsOpen()) {
        return {ExitStatus::OutputFailed,
                "can't create " + destinationPath + ": " + error.message()};
    }

    // The total stays 0 until the last chunk is written, as RetroArch writes it: a file cut short
    // on the way reads as one still being written, never as a complete state.
    std::array<unsigned char, kHeaderSize> header{};
    std::copy(kMagic.begin(), kMagic.end(), header.begin());
    header[kVersionAt] = kVersion;
    header[kHeaderEndAt] = kHeaderEnd;
    PutLittle(&header[kChunkSizeAt], chunkSize, 4);
    RzipOutcome outcome;
    std::uint64_t total = 0;
    if (!destination.WriteAll(header.data(), header.size())) {
        outcome = lines.Unwritable(LastSystemError());
    } else {
        outcome = PackChunks(source, destination, chunkSize, total, lines);
    }
    if (outcome.status == ExitStatus::Done) {
        PutLittle(&header[kTotalAt], total, 8);
        if (!destination.WriteAllAt(&header[kTotalAt], 8, kTotalAt)) {
            outcome = lines.Unwritable(LastSystemError());
        }
    }
    if (!source.Close() && outcome.status == ExitStatus::Done) {
        outcome = {ExitStatus::InputUnreadable,
                   "can't close " + sourcePath + ": " + LastSystemError().message()};
    }
    if (!destination.Close() && outcome.status == ExitStatus::Done) {
        outcome = {ExitStatus::OutputFailed,
                   "can't close " + destinationPath + ": " + LastSystemError().message()};
    }
    return outcome;
}

std::optional<std::uint32_t> RzipChunkSize(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars alone would take a leading minus sign.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    if (failure != std::errc() || stop != end || value == 0 ||
        value > protocol::kRzipChunkSizeLimit) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace packrelay
