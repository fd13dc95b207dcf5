#pragma once

#include "gzip_stream.h"
#include "packrelay_protocol.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>

namespace packrelay {

// The optional gzip header items that GzipFile writes, named as they are in the settings.
enum class THeaderItem : std::uint8_t { filename = 0, comment = 1 };

// A set of header items, held in one byte with filename as bit 0 and comment as bit 1.
class THeader {
public:
    constexpr THeader() noexcept = default;
    constexpr THeader(std::initializer_list<THeaderItem> items) noexcept {
        for (const THeaderItem item : items) {
            bits_ = static_cast<std::uint8_t>(bits_ | Bit(item));
        }
    }

    // Tells whether the item is in the set.
    constexpr bool Contains(THeaderItem item) const noexcept { return (bits_ & Bit(item)) != 0; }

    // Returns the byte that holds the set.
    constexpr std::uint8_t Bits() const noexcept { return bits_; }

    friend constexpr bool operator==(THeader, THeader) noexcept = default;

private:
    static constexpr std::uint8_t Bit(THeaderItem item) noexcept {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(item));
    }

    std::uint8_t bits_ = 0;
};

// The error raised when a file step fails on FileDestination rather than on FileSource, so that a
// caller can tell a full disk from an input that cannot be read.
class TDestinationError : public std::system_error {
public:
    using std::system_error::system_error;
};

// Gzip file component: compresses one file into a single-member gzip file with a fixed header,
// and decompresses a gzip file (member after member, or a plain file copied unchanged), streaming
// in blocks of 16384 bytes. It holds no open file between operations.
//
// Operations return the codes of protocol::GzipResult (ReadFailed is, for GunzipFile, damaged or
// truncated data). Only regular files are read and written: a directory, FIFO or device counts as
// a source that cannot be opened or a destination that cannot be created. So does a destination
// that is the source itself, a symbolic link (never followed, even when it leads nowhere yet), or
// an existing file owned by another user than the effective one or with another hard link; a
// refused destination, and what a link leads to, are left untouched.
// Failures of the other file steps throw std::system_error carrying the system's text: taking
// the size, closing or deleting the source; writing the header items, which fail on the
// destination, throw TDestinationError. Error boxes, when WindowOnError is set, are one line on
// standard error.
//
// Progress: ProgressStep 0 makes no notification at all. Otherwise each loop notifies with
// Progress 0 at its start, whenever the percentage has risen by at least ProgressStep since the
// last notification, and with Progress 100 once the whole input has been read. GzipFile measures
// bytes read against the size of the source taken before the loop. GunzipFile measures the
// position reached in the source file against its size, because the decompressed length is not
// known in advance (the gzip length field is only modulo 2^32 and covers one member only); this
// keeps the percentage within 0..100 for multi-member and plain input alike. Counts are 64-bit.
class TGzip {
public:
    using TNotifyEvent = std::function<void(TGzip& sender)>;

    TGzip();
    TGzip(const TGzip&) = delete;
    TGzip& operator=(const TGzip&) = delete;
    virtual ~TGzip() = default;

    // Compresses FileSource into FileDestination; returns the result code, or throws
    // std::system_error when a file step outside the copy loop fails (TDestinationError when it
    // is a write of the header).
    int GzipFile();

    // Decompresses or copies FileSource into FileDestination; returns the result code
    // (DestinationNotClosed, with LastError holding the reason, when closing FileDestination
    // fails, whatever the copy gave), and throws std::system_error when taking the source's size
    // fails.
    int GunzipFile();

    // Exchanges FileSource and FileDestination.
    void SwapFiles() noexcept;

    // Header items that GzipFile writes; the file name alone by default.
    THeader GzipHeader() const noexcept { return gzipHeader_; }
    void SetGzipHeader(THeader header) noexcept { gzipHeader_ = header; }

    // Whether a successful operation deletes FileSource afterwards.
    bool DeleteSource() const noexcept { return deleteSource_; }
    void SetDeleteSource(bool on) noexcept { deleteSource_ = on; }

    // Input path of either operation, used as given (relative to the current directory).
    const std::string& FileSource() const noexcept { return fileSource_; }
    void SetFileSource(std::string path) { fileSource_ = std::move(path); }

    // Output path of either operation; an existing file is replaced only when it is a regular
    // file of the effective user's own with no other hard link.
    const std::string& FileDestination() const noexcept { return fileDestination_; }
    void SetFileDestination(std::string path) { fileDestination_ = std::move(path); }

    // Text of the comment item, written only when the header set contains comment.
    const std::string& Comments() const noexcept { return comments_; }
    void SetComments(std::string text) { comments_ = std::move(text); }

    // Deflate level of GzipFile; the setter throws std::out_of_range outside 1..9.
    int CompressionLevel() const noexcept { return compressionLevel_; }
    void SetCompressionLevel(int level);

    // Deflate strategy of GzipFile.
    TCompressionType CompressionType() const noexcept { return compressionType_; }
    void SetCompressionType(TCompressionType type) noexcept { compressionType_ = type; }

    // Whether each failure shows its error line; off, the result code is the only report.
    bool WindowOnError() const noexcept { return windowOnError_; }
    void SetWindowOnError(bool on) noexcept { windowOnError_ = on; }

    // Minimum rise in percent between two notifications, 0 for none; the setter throws
    // std::out_of_range outside 0..100.
    int ProgressStep() const noexcept { return progressStep_; }
    void SetProgressStep(int percent);

    // Callback that NotifyProgress runs with the component as sender.
    const TNotifyEvent& OnProgress() const noexcept { return onProgress_; }
    void SetOnProgress(TNotifyEvent handler) { onProgress_ = std::move(handler); }

    // Returns the percentage of the last progress notification.
    int Progress() const noexcept { return progress_; }

    // Returns the reason of the file step that made the last operation return a code other than
    // Done (a system error or a FileRefusal), so that a caller can tell a full disk from damaged
    // data; an empty code when the operation succeeded or the data itself was at fault.
    const std::error_code& LastError() const noexcept { return lastError_; }

protected:
    // Called for every progress notification; calls OnProgress when one is set.
    virtual void NotifyProgress();

private:
    // Records why FileSource cannot be opened, shows its error line; returns the result code.
    int SourceNotOpened(const std::error_code& reason);
    StreamProgress ProgressReport();
    void ShowErrorBox(const std::string& text) const;
    void BeginProgress(std::uint64_t total);
    void AdvanceProgress(std::uint64_t count);
    void EndProgress();

    THeader gzipHeader_{THeaderItem::filename};
    bool deleteSource_ = false;
    std::string fileSource_ = "data.dat";
    std::string fileDestination_ = "data.dat.gz";
    std::string comments_ = "Compressed by Packrelay";
    int compressionLevel_ = 6;
    TCompressionType compressionType_ = TCompressionType::Standard;
    bool windowOnError_ = true;
    int progressStep_ = 0;
    TNotifyEvent onProgress_;
    int progress_ = 0;
    std::uint64_t progressTotal_ = 0;
    std::error_code lastError_;
};

} // namespace packrelay
