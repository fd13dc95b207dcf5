#include "gzip_stream.h"

#include "posix_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <zlib.h>

namespace packrelay {

namespace {

using protocol::GzipResult;

constexpr std::size_t kBlock = 16384;
constexpr int kGzipWindowBits = 16 + 15;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kFixedHeaderSize = 10;
constexpr std::size_t kExtraFlagsAt = 8;

int ZlibStrategy(TCompressionType type) {
    switch (type) {
    case TCompressionType::Filtered:
        return Z_FILTERED;
    case TCompressionType::HuffmanOnly:
        return Z_HUFFMAN_ONLY;
    case TCompressionType::Standard:
        break;
    }
    return Z_DEFAULT_STRATEGY;
}

// zlib's interface is not const-correct; it only reads the header's items.
Bytef* HeaderItem(const std::optional<std::string>& item) {
    return item ? reinterpret_cast<Bytef*>(const_cast<char*>(item->c_str())) : Z_NULL;
}

// Writes zlib's output into the file, each part of the header in a write of its own, so that a
// failure can name the part.
class MemberOutput {
public:
    MemberOutput(PosixFile& file, const gz_header& header) : file_(file) {
        std::size_t end = kFixedHeaderSize;
        parts_.push_back({end, "gzip header"});
        if (header.name != Z_NULL) {
            end += std::strlen(reinterpret_cast<const char*>(header.name)) + 1;
            parts_.push_back({end, "file name"});
        }
        if (header.comment != Z_NULL) {
            end += std::strlen(reinterpret_cast<const char*>(header.comment)) + 1;
            parts_.push_back({end, "comment"});
        }
    }

    // Returns false with errno set when a write failed.
    bool Write(unsigned char* data, std::size_t size) {
        // zlib derives this byte from level and strategy (2 at level 9, 4 at level 1 or
        // Huffman-only); the converter's fixed header holds 0 there.
        if (written_ <= kExtraFlagsAt && kExtraFlagsAt < written_ + size) {
            data[kExtraFlagsAt - written_] = 0;
        }
        while (size > 0) {
            const bool inHeader = next_ < parts_.size();
            const std::size_t piece =
                inHeader ? std::min(size, parts_[next_].end - written_) : size;
            if (!file_.WriteAll(data, piece)) {
                failedPart_ = inHeader ? parts_[next_].what : nullptr;
                return false;
            }
            data += piece;
            size -= piece;
            written_ += piece;
            if (inHeader && written_ == parts_[next_].end) {
                ++next_;
            }
        }
        return true;
    }

    // Returns the header part whose write failed, or nullptr.
    const char* FailedPart() const noexcept { return failedPart_; }

private:
    struct Part {
        std::size_t end; // offset just behind the part
        const char* what;
    };

    PosixFile& file_;
    std::vector<Part> parts_;
    std::size_t next_ = 0;
    std::size_t written_ = 0;
    const char* failedPart_ = nullptr;
};

struct DeflateEnder {
    void operator()(z_stream* stream) const noexcept { deflateEnd(stream); }
};

// Closes zlib's reader, and the descriptor it owns, on every way out.
struct ReaderCloser {
    void operator()(gzFile_s* reader) const noexcept { gzclose(reader); }
};

} // namespace

StreamResult GzipStream(PosixFile& source, PosixFile& destination, const GzipMember& member,
                        const StreamProgress& progress) {
    z_stream stream{};
    if (deflateInit2(&stream, member.level, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                     ZlibStrategy(member.type)) != Z_OK) {
        return {GzipResult::DestinationNotCreated,
                std::make_error_code(std::errc::not_enough_memory)};
    }
    const std::unique_ptr<z_stream, DeflateEnder> ender(&stream);
    // Modification time and operating system stay 0, so that equal input always gives equal
    // output.
    gz_header header{};
    header.name = HeaderItem(member.name);
    header.comment = HeaderItem(member.comment);
    if (deflateSetHeader(&stream, &header) != Z_OK) {
        return {GzipResult::DestinationNotCreated, {}};
    }

    MemberOutput output(destination, header);
    std::vector<unsigned char> in(kBlock);
    std::vector<unsigned char> out(kBlock);
    StreamResult result;
    std::uint64_t count = 0;
    int flush = Z_NO_FLUSH;
    int status = Z_OK;
    do {
        ssize_t got = source.Read(in.data(), in.size());
        if (got < 0) {
            // What was read still becomes a complete member.
            result = {GzipResult::ReadFailed, LastSystemError()};
            got = 0;
            flush = Z_FINISH;
        } else if (got == 0) {
            progress.ended();
            flush = Z_FINISH;
        }
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, flush);
            // Z_BUF_ERROR only says that this call could make no progress.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                return {GzipResult::CloseFailed, result.error};
            }
            if (!output.Write(out.data(), out.size() - stream.avail_out)) {
                const std::error_code writeError = LastSystemError();
                if (output.FailedPart() != nullptr) {
                    return {result.code, writeError, output.FailedPart()};
                }
                // A member that lost a block cannot be finished, as closing zlib's own gzip
                // writer would report.
                return {GzipResult::CloseFailed, result.error ? result.error : writeError};
            }
        } while (stream.avail_out == 0);
        if (flush == Z_NO_FLUSH) {
            count += static_cast<std::uint64_t>(got);
            progress.advanced(count);
        }
    } while (flush != Z_FINISH);
    if (status != Z_STREAM_END) {
        result.code = GzipResult::CloseFailed;
    }
    return result;
}

StreamResult GunzipStream(PosixFile source, PosixFile& destination,
                          const StreamProgress& progress) {
    std::unique_ptr<gzFile_s, ReaderCloser> reader(gzdopen(source.Descriptor(), "rb"));
    if (!reader) {
        return {GzipResult::SourceNotOpened, std::make_error_code(std::errc::not_enough_memory)};
    }
    source.Release();

    std::vector<unsigned char> block(kBlock);
    StreamResult result;
    for (;;) {
        const int got = gzread(reader.get(), block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            const std::error_code readError = LastSystemError();
            int zlibError = Z_OK;
            gzerror(reader.get(), &zlibError);
            // Without a reason of the system the data were at fault, unless memory ran out.
            const std::error_code reason = zlibError == Z_ERRNO ? readError
                                           : zlibError == Z_MEM_ERROR
                                               ? std::make_error_code(std::errc::not_enough_memory)
                                               : std::error_code();
            result = {GzipResult::ReadFailed, reason};
            break;
        }
        if (got == 0) {
            progress.ended();
            break;
        }
        if (!destination.WriteAll(block.data(), static_cast<std::size_t>(got))) {
            result = {GzipResult::WriteFailed, LastSystemError()};
            break;
        }
        // For plain input zlib reads ahead into its own buffer, which gzoffset counts as read;
        // what has been delivered is the true position there.
        const z_off_t position =
            gzdirect(reader.get()) ? gztell(reader.get()) : gzoffset(reader.get());
        progress.advanced(position < 0 ? 0 : static_cast<std::uint64_t>(position));
    }
    // Z_BUF_ERROR: the last member ends before its end; Z_ERRNO: closing the file failed.
    const int closed = gzclose(reader.release());
    if (closed != Z_OK) {
        if (closed == Z_ERRNO && !result.error) {
            result.error = LastSystemError();
        }
        result.code = GzipResult::CloseFailed;
    }
    return result;
}

} // namespace packrelay
