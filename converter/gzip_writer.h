#pragma once

#include "posix_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>
#include <zlib.h>

namespace packrelay {

// One gzip member written through a raw deflate stream, so that the caller decides every header
// byte itself (zlib's own gzip writer would put its own header in front).
class GzipWriter {
public:
    GzipWriter() = default;
    GzipWriter(const GzipWriter&) = delete;
    GzipWriter& operator=(const GzipWriter&) = delete;
    ~GzipWriter();

    // Creates the file (an existing one is replaced only when PosixFile::CreateForWriting allows
    // it and it is not source) and prepares deflate with the given level and zlib strategy;
    // returns the reason when either fails, with no file left open, and an empty code on success.
    std::error_code Create(const std::string& path, const FileIdentity& source, int level,
                           int strategy);

    // Writes header bytes straight into the file, ahead of any compressed data; returns false
    // with errno set on failure.
    bool WriteHeaderBytes(const void* data, std::size_t size);

    // Compresses one block; returns false when the compressed data could not be written, after
    // which the member can no longer be completed.
    bool Write(const void* data, std::size_t size);

    // Finishes the deflate stream, appends CRC-32 and length and closes the file; returns false
    // on any failure, including an earlier failed Write.
    bool Close();

private:
    bool Deflate(int flush);
    void Release();

    PosixFile file_;
    z_stream stream_{};
    bool streamReady_ = false;
    bool failed_ = false;
    uLong crc_ = 0;
    std::uint32_t lengthModulo_ = 0;
    std::vector<unsigned char> out_;
};

} // namespace packrelay
