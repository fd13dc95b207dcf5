/*
 * TGzip compresses or decompresses one file into another using settings held in its fields. It
 * reports progress percentages through onProgress_ and failures as protocol codes, with lastError_
 * holding the system error behind the code. GzipFile and GunzipFile open the source, create the
 * destination with the source's identity, and hand both to GzipStream or GunzipStream. The
 * StreamProgress from ProgressReport drives AdvanceProgress and EndProgress during the copy. Open
 * failures return codes. Header write failures, source close failures and a failed delete of a
 * compressed source throw instead.
 */
#include "gzip_file.h"

#include "posix_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace packrelay {

using protocol::Code;
using protocol::GzipResult;

TGzip::TGzip() = default;

// A level outside 1..9 throws and keeps the previous level.
void TGzip::SetCompressionLevel(int level) {
    if (level < 1 || level > 9) {
        throw std::out_of_range("CompressionLevel must be 1..9");
    }
    compressionLevel_ = level;
}

// A step of 0 turns progress off entirely: BeginProgress, AdvanceProgress and EndProgress then
// never notify.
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
        return SourceNotOpened(error);
    }
    GzipMember member{compressionLevel_, compressionType_, {}, {}};
    if (gzipHeader_.Contains(THeaderItem::filename)) {
        // The file's own name only: the directories it came from mean nothing to the reader of
        // the gzip file.
        member.name = std::filesystem::path(fileSource_).filename().string();
    }
    if (gzipHeader_.Contains(THeaderItem::comment)) {
        member.comment = comments_;
    }

    const FileIdentity sourceIdentity = source.Identity();
    PosixFile destination = PosixFile::CreateForWriting(fileDestination_, error, &sourceIdentity);
    // The result starts as DestinationNotCreated with the creation error, so a destination that
    // failed to open is reported below without any stream having run.
    StreamResult copied{GzipResult::DestinationNotCreated, error};
    if (destination.IsOpen()) {
        BeginProgress(source.Size(fileSource_));
        copied = GzipStream(source, destination, member, ProgressReport());
    }
    if (copied.code == GzipResult::DestinationNotCreated) {
        lastError_ = copied.error;
        ShowErrorBox("Can't open: " + fileDestination_);
        return Code(GzipResult::DestinationNotCreated);
    }
    if (copied.failedHeaderPart != nullptr) {
        throw TDestinationError(copied.error, std::string("Can't write the ") +
                                                  copied.failedHeaderPart + " to " +
                                                  fileDestination_);
    }
    if (!source.Close()) {
        throw std::system_error(LastSystemError(), "Can't close " + fileSource_);
    }
    // A close failure after a clean copy records the close error. After an earlier stream failure,
    // that failure's error is kept and only the code becomes CloseFailed.
    if (!destination.Close()) {
        if (copied.code == GzipResult::Done) {
            copied.error = LastSystemError();
        }
        copied.code = GzipResult::CloseFailed;
    }
    lastError_ = copied.error;
    if (copied.code != GzipResult::Done) {
        return Code(copied.code);
    }
    // The source is deleted only after a Done result and a successful close of the destination.
    if (deleteSource_ && ::unlink(fileSource_.c_str()) != 0) {
        throw std::system_error(LastSystemError(), "Can't delete " + fileSource_);
    }
    return Code(GzipResult::Done);
}

int TGzip::GunzipFile() {
    lastError_.clear();
    // Only a regular file is read, and the size for the progress total comes from the very file
    // being read.
    std::error_code error;
    PosixFile source = PosixFile::OpenForReading(fileSource_, error);
    if (!source.IsOpen()) {
        return SourceNotOpened(error);
    }
    const std::uint64_t total = source.Size(fileSource_);
    const FileIdentity sourceIdentity = source.Identity();
    PosixFile destination = PosixFile::CreateForWriting(fileDestination_, error, &sourceIdentity);
    if (!destination.IsOpen()) {
        lastError_ = error;
        ShowErrorBox("Can't create: " + fileDestination_);
        return Code(GzipResult::DestinationNotCreated);
    }

    BeginProgress(total);
    // The source is moved into the stream, which then owns it. A SourceNotOpened coming back from
    // the stream is reported like a failed open here.
    const StreamResult copied = GunzipStream(std::move(source), destination, ProgressReport());
    if (copied.code == GzipResult::SourceNotOpened) {
        return SourceNotOpened(copied.error);
    }
    lastError_ = copied.error;
    // A gzclose failure is only shown at this point. The destination is still closed, and a close
    // failure then takes precedence with DestinationNotClosed.
    if (copied.code == GzipResult::CloseFailed) {
        ShowErrorBox("gzclose Error.");
    }
    if (!destination.Close()) {
        lastError_ = LastSystemError();
        ShowErrorBox("Can't close file " + fileDestination_);
        return Code(GzipResult::DestinationNotClosed);
    }
    if (copied.code != GzipResult::Done) {
        return Code(copied.code);
    }
    if (deleteSource_) {
        // The decompressed copy is complete, so a source that cannot be deleted does no harm.
        ::unlink(fileSource_.c_str());
    }
    return Code(GzipResult::Done);
}

int TGzip::SourceNotOpened(const std::error_code& reason) {
    lastError_ = reason;
    ShowErrorBox("Can't open: " + fileSource_);
    return Code(GzipResult::SourceNotOpened);
}

// Both callbacks capture this, so the returned StreamProgress must not be used after the TGzip is
// gone.
StreamProgress TGzip::ProgressReport() {
    return {[this](std::uint64_t sourceBytes) { AdvanceProgress(sourceBytes); },
            [this] { EndProgress(); }};
}

void TGzip::ShowErrorBox(const std::string& text) const {
    if (windowOnError_) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void TGzip::BeginProgress(std::uint64_t total) {
    progress_ = 0;
    progressTotal_ = total;
    if (progressStep_ > 0) {
        NotifyProgress();
    }
}

// For example, with a total of 1000 and a step of 10: a count of 95 gives 9.5 % and no notice,
// while 100 gives 10 % and sets progress_ to 10. A count of 1200 counts as complete and reports
// 100.
void TGzip::AdvanceProgress(std::uint64_t count) {
    if (progressStep_ == 0) {
        return;
    }
    // A file that grew while being read must not push the percentage past 100.
    const bool complete = count >= progressTotal_;
    // Multiplying first keeps whole percentages exact, so a step lands on the block it reaches.
    const double percent =
        complete ? 100.0 : static_cast<double>(count) * 100.0 / static_cast<double>(progressTotal_);
    // progress_ keeps the truncated percentage, so after a notice at 19.9 % the next one needs 29
    // %. Completion always gets one final notice at 100.
    if (progress_ + progressStep_ <= percent || (complete && progress_ < 100)) {
        progress_ = std::clamp(static_cast<int>(percent), 0, 100);
        NotifyProgress();
    }
}

void TGzip::EndProgress() {
    // A file that shrank while being read never reaches its total, yet its end is 100 %.
    if (progressStep_ > 0 && progress_ < 100) {
        // Setting 100 here also stops a later EndProgress from notifying twice.
        progress_ = 100;
        NotifyProgress();
    }
}

} // namespace packrelay
