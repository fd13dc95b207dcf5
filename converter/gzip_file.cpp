#include "gzip_file.h"

#include "gzip_writer.h"
#include "posix_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace packrelay {

namespace {

using protocol::Code;
using protocol::GzipResult;

constexpr std::size_t kBlock = 16384;
// Bits of the gzip header's flag byte.
constexpr unsigned char kHeaderHasName = 0x08;
constexpr unsigned char kHeaderHasComment = 0x10;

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

void WriteHeaderBytes(GzipWriter& writer, const void* data, std::size_t size,
                      const std::string& what) {
    if (!writer.WriteHeaderBytes(data, size)) {
        throw TDestinationError(LastSystemError(), what);
    }
}

// Header items end in a zero byte, so the terminator goes out with the text in one write.
void WriteZeroTerminated(GzipWriter& writer, const std::string& text, const std::string& what) {
    std::vector<char> item(text.begin(), text.end());
    item.push_back('\0');
    WriteHeaderBytes(writer, item.data(), item.size(), what);
}

} // namespace

TGzip::TGzip() = default;

void TGzip::SetCompressionLevel(int level) {
    if (level < 1 || level > 9) {
        throw std::out_of_range("CompressionLevel must be 1..9");
    }
    compressionLevel_ = level;
}

void TGzip::SetProgressStep(int percent) {
    if (percent < 0 || percent > 100) {
        throw std::out_of_range("ProgressStep must be 0..100");
    }
    progressStep_ = percent;
}

void TGzip::SwapFiles() noexcept {
    fileSource_.swap(fileDestination_);
}

void TGzip::NotifyProgress() {
    if (onProgress_) {
        onProgress_(*this);
    }
}

int TGzip::GzipFile() {
    lastError_.clear();
    std::error_code error;
    PosixFile source = PosixFile::OpenForReading(fileSource_, error);
    if (!source.IsOpen()) {
        lastError_ = error;
        ShowErrorBox("Can't open: " + fileSource_);
        return Code(GzipResult::SourceNotOpened);
    }

    unsigned char flags = 0;
    if (gzipHeader_.Contains(THeaderItem::filename)) {
        flags |= kHeaderHasName;
    }
    if (gzipHeader_.Contains(THeaderItem::comment)) {
        flags |= kHeaderHasComment;
    }

    GzipWriter writer;
    error = writer.Create(fileDestination_, source.Identity(), compressionLevel_,
                          ZlibStrategy(compressionType_));
    if (error) {
        lastError_ = error;
        ShowErrorBox("Can't open: " + fileDestination_);
        return Code(GzipResult::DestinationNotCreated);
    }
    // Modification time, extra flags and operating system stay 0 so that equal input always
    // gives equal output.
    const std::array<unsigned char, 10> header{0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 0, 0};
    WriteHeaderBytes(writer, header.data(), header.size(),
                     "Can't write the gzip header to " + fileDestination_);
    if (gzipHeader_.Contains(THeaderItem::filename)) {
        // The file's own name only: the directories it came from mean nothing to the reader of
        // the gzip file.
        WriteZeroTerminated(writer, std::filesystem::path(fileSource_).filename().string(),
                            "Can't write the file name to " + fileDestination_);
    }
    if (gzipHeader_.Contains(THeaderItem::comment)) {
        WriteZeroTerminated(writer, comments_, "Can't write the comment to " + fileDestination_);
    }

    const GzipResult result = CompressLoop(source, writer);
    if (result != GzipResult::Done) {
        return Code(result);
    }
    if (deleteSource_ && ::unlink(fileSource_.c_str()) != 0) {
        throw std::system_error(LastSystemError(), "Can't delete " + fileSource_);
    }
    return Code(GzipResult::Done);
}

GzipResult TGzip::CompressLoop(PosixFile& source, GzipWriter& writer) {
    BeginProgress(source.Size(fileSource_));
    std::vector<unsigned char> block(kBlock);
    std::uint64_t count = 0;
    GzipResult result = GzipResult::Done;
    for (;;) {
        const ssize_t got = source.Read(block.data(), block.size());
        if (got < 0) {
            lastError_ = LastSystemError();
            result = GzipResult::ReadFailed;
            break;
        }
        if (got == 0) {
            EndProgress();
            break;
        }
        if (!writer.Write(block.data(), static_cast<std::size_t>(got))) {
            lastError_ = LastSystemError();
            result = GzipResult::WriteFailed;
            break;
        }
        count += static_cast<std::uint64_t>(got);
        AdvanceProgress(count);
    }
    if (!source.Close()) {
        throw std::system_error(LastSystemError(), "Can't close " + fileSource_);
    }
    if (!writer.Close()) {
        if (result == GzipResult::Done) {
            lastError_ = LastSystemError();
        }
        result = GzipResult::CloseFailed;
    }
    return result;
}

void TGzip::ReaderCloser::operator()(gzFile_s* reader) const noexcept {
    gzclose(reader);
}

int TGzip::GunzipFile() {
    lastError_.clear();
    // The descriptor is opened here rather than by gzopen so that only a regular file is read
    // and the size for the progress total comes from the very file being read.
    std::error_code error;
    PosixFile source = PosixFile::OpenForReading(fileSource_, error);
    Reader reader;
    std::uint64_t total = 0;
    const FileIdentity sourceIdentity = source.Identity();
    if (source.IsOpen()) {
        total = source.Size(fileSource_);
        reader.reset(gzdopen(source.Descriptor(), "rb"));
        if (!reader) {
            error = std::make_error_code(std::errc::not_enough_memory);
        }
    }
    if (!reader) {
        lastError_ = error;
        ShowErrorBox("Can't open: " + fileSource_);
        return Code(GzipResult::SourceNotOpened);
    }
    source.Release();

    PosixFile destination = PosixFile::CreateForWriting(fileDestination_, error, &sourceIdentity);
    if (!destination.IsOpen()) {
        lastError_ = error;
        ShowErrorBox("Can't create: " + fileDestination_);
        return Code(GzipResult::DestinationNotCreated);
    }

    const GzipResult result = DecompressLoop(reader, destination, total);
    if (!destination.Close()) {
        lastError_ = LastSystemError();
        ShowErrorBox("Can't close file " + fileDestination_);
        std::exit(Code(protocol::ExitStatus::CloseFailed));
    }
    if (result != GzipResult::Done) {
        return Code(result);
    }
    if (deleteSource_) {
        // The decompressed copy is complete, so a source that cannot be deleted does no harm.
        ::unlink(fileSource_.c_str());
    }
    return Code(GzipResult::Done);
}

GzipResult TGzip::DecompressLoop(Reader& reader, PosixFile& destination, std::uint64_t total) {
    BeginProgress(total);
    std::vector<unsigned char> block(kBlock);
    GzipResult result = GzipResult::Done;
    for (;;) {
        const int got = gzread(reader.get(), block.data(), static_cast<unsigned>(block.size()));
        if (got < 0) {
            const std::error_code readError = LastSystemError();
            int zlibError = Z_OK;
            gzerror(reader.get(), &zlibError);
            lastError_ = zlibError == Z_ERRNO ? readError : std::error_code();
            result = GzipResult::ReadFailed;
            break;
        }
        if (got == 0) {
            EndProgress();
            break;
        }
        if (!destination.WriteAll(block.data(), static_cast<std::size_t>(got))) {
            lastError_ = LastSystemError();
            result = GzipResult::WriteFailed;
            break;
        }
        // For plain input zlib reads ahead into its own buffer, which gzoffset counts as read;
        // what has been delivered is the true position there.
        const z_off_t position =
            gzdirect(reader.get()) ? gztell(reader.get()) : gzoffset(reader.get());
        AdvanceProgress(position < 0 ? 0 : static_cast<std::uint64_t>(position));
    }
    if (gzclose(reader.release()) != Z_OK) {
        ShowErrorBox("gzclose Error.");
        result = GzipResult::CloseFailed;
    }
    return result;
}

void TGzip::ShowErrorBox(const std::string& text) const {
    if (windowOnError_) {
        std::cerr << text << std::endl;
    }
}

void TGzip::BeginProgress(std::uint64_t total) {
    progress_ = 0;
    progressTotal_ = total;
    if (progressStep_ > 0) {
        NotifyProgress();
    }
}

void TGzip::AdvanceProgress(std::uint64_t count) {
    if (progressStep_ == 0) {
        return;
    }
    // A file that grew while being read must not push the percentage past 100.
    const bool complete = count >= progressTotal_;
    // Multiplying first keeps whole percentages exact, so a step lands on the block it reaches.
    const double percent =
        complete ? 100.0 : static_cast<double>(count) * 100.0 / static_cast<double>(progressTotal_);
    if (progress_ + progressStep_ <= percent || (complete && progress_ < 100)) {
        progress_ = std::clamp(static_cast<int>(percent), 0, 100);
        NotifyProgress();
    }
}

void TGzip::EndProgress() {
    // A file that shrank while being read never reaches its total, yet its end is 100 %.
    if (progressStep_ > 0 && progress_ < 100) {
        progress_ = 100;
        NotifyProgress();
    }
}

} // namespace packrelay
