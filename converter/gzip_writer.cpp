/*
 * Writes one gzip member whose header the caller supplies. Create opens the file and a raw deflate
 * stream, WriteHeaderBytes must come before the first Write, Write compresses each block while
 * tracking CRC-32 and length, and Close finishes the stream and appends the eight-byte trailer. A
 * failed deflate or file write sets failed_, after which Write and Close return false. Release,
 * run by Create and the destructor, ends deflate and closes the file without a trailer.
 */
#include "gzip_writer.h"

#include <array>

namespace packrelay {

namespace {

constexpr std::size_t kOutBlock = 16384;
// Negative window bits make zlib produce raw deflate data with a 32 KiB window and no wrapper of
// its own.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

// Stores value at out in the byte order of the gzip trailer, least significant byte first.
void StoreLittleEndian32(std::uint32_t value, unsigned char* out) noexcept {
    for (int i = 0; i < 4; ++i) {
        // Example: 0x12345678 is stored as the bytes 78 56 34 12.
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace

GzipWriter::~GzipWriter() {
    Release();
}

std::error_code GzipWriter::Create(const std::string& path, const FileIdentity& source, int level,
                                   int strategy) {
    // A second Create first drops the stream and file of the previous one.
    Release();
    std::error_code error;
    file_ = PosixFile::CreateForWriting(path, error, &source);
    if (!file_.IsOpen()) {
        return error;
    }
    stream_ = z_stream{};
    if (deflateInit2(&stream_, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel, strategy) != Z_OK) {
        file_.Close();
        return std::make_error_code(std::errc::not_enough_memory);
    }
    streamReady_ = true;
    failed_ = false;
    crc_ = crc32(0L, Z_NULL, 0);
    lengthModulo_ = 0;
    out_.resize(kOutBlock);
    return {};
}

bool GzipWriter::WriteHeaderBytes(const void* data, std::size_t size) {
    return file_.WriteAll(data, size);
}

bool GzipWriter::Write(const void* data, std::size_t size) {
    if (failed_ || !streamReady_) {
        return false;
    }
    // zlib's interface is not const-correct; deflate only reads the input.
    stream_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    if (!Deflate(Z_NO_FLUSH)) {
        return false;
    }
    crc_ = crc32(crc_, static_cast<const Bytef*>(data), static_cast<uInt>(size));
    // Wraps on overflow, which is what the gzip length field holds: the input size modulo 2^32.
    lengthModulo_ += static_cast<std::uint32_t>(size);
    return true;
}

bool GzipWriter::Close() {
    bool ok = !failed_ && streamReady_ && Deflate(Z_FINISH);
    if (ok) {
        std::array<unsigned char, 8> trailer{};
        StoreLittleEndian32(static_cast<std::uint32_t>(crc_), trailer.data());
        StoreLittleEndian32(lengthModulo_, trailer.data() + 4);
        ok = file_.WriteAll(trailer.data(), trailer.size());
    }
    // Runs even when finishing failed, so deflate's memory is freed on every path.
    if (streamReady_) {
        deflateEnd(&stream_);
        streamReady_ = false;
    }
    const bool closed = file_.Close();
    return ok && closed;
}

bool GzipWriter::Deflate(int flush) {
    // Every full output block goes out at once, so memory stays one block whatever the input.
    int status;
    do {
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<uInt>(out_.size());
        status = deflate(&stream_, flush);
        if (status == Z_STREAM_ERROR) {
            failed_ = true;
            return false;
        }
        const std::size_t have = out_.size() - stream_.avail_out;
        if (have > 0 && !file_.WriteAll(out_.data(), have)) {
            failed_ = true;
            return false;
        }
    } while (stream_.avail_out == 0);
    // With Z_FINISH the member is complete only when the last deflate call reported Z_STREAM_END.
    return flush != Z_FINISH || status == Z_STREAM_END;
}

void GzipWriter::Release() {
    if (streamReady_) {
        deflateEnd(&stream_);
        streamReady_ = false;
    }
    file_.Close();
}

} // namespace packrelay
