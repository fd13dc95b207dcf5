// Packrelay: converts one file for the editor and tells it, through the completion flag, that it
// has finished.
//
//   Packrelay -dec path   decompresses (or copies a plain file) into newstate.dec
//   Packrelay -com path   compresses into newstate.000
//   Packrelay -rzdec path         unpacks RetroArch's rzip form into newstate.dec
//   Packrelay -rzcom path chunk   packs into newstate.rz as rzip, chunk bytes a chunk
//
// The work files and the flag flag.rdy go into the directory of this executable, held open from
// the start: moved or exchanged later, it still gets them, and no other folder that takes its path
// does. The names, the modes and the exit statuses are those of packrelay_protocol.h:
//   Done             the work file is complete; flag written. Also no arguments or an unknown
//                    mode, when nothing is read, written or created
//   CloseFailed      closing newstate.dec failed; no flag
//   InputUnreadable  the input cannot be opened or read (missing, not a regular file, a read
//                    that the system failed), or taking its size or closing it failed
//   FlagFailed       the conversion succeeded but the flag could not be written (also when
//                    flag.rdy is a symbolic link or not a regular file, which then stays
//                    untouched), or the program directory could not be found (none found held
//                    this program); no flag
//   OutputFailed     the work file could not be created or written: a full disk, a file size
//                    limit, or a work file that is refused and stays untouched, together with
//                    what it leads to: one that is not a regular file, is a symbolic link (never
//                    followed), is owned by another user than the effective one, has another
//                    hard link, or is the input itself
//   InputDamaged     the input's gzip or rzip data are damaged or end early, which zlib finds
//                    without a failed read of the system (for rzip one line names the byte where)
//   InputBeingWritten  the rzip header's total is 0: RetroArch is still writing the file
//   InputUnsupported   another rzip version (or a chunk size above the protocol's limit)
// -rzcom with a chunk size that is not 1 to the limit is OutputFailed.
// After InputUnreadable, OutputFailed, InputDamaged and the rzip input statuses the flag is
// written when it can be; the status keeps the first failure. Every failure is one line on standard
// error, with the system's reason where there is one.

#include "completion_flag.h"
#include "gzip_file.h"
#include "packrelay_protocol.h"
#include "rzip_file.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace packrelay::protocol;

// Writes one line on standard error under the converter's name. Standard I/O rather than
// iostreams: their set-up at every start costs more than a conversion of a small state.
void ErrorLine(const std::string& text) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kConverterName.size()),
                 kConverterName.data(), text.c_str());
}

// One line naming the failed step of a conversion that returned result.
std::string DescribeFailure(const packrelay::TGzip& gzip, bool decompress, GzipResult result) {
    std::string text;
    switch (result) {
    case GzipResult::SourceNotOpened:
        text = "can't open " + gzip.FileSource();
        break;
    case GzipResult::DestinationNotCreated:
        text = "can't create " + gzip.FileDestination();
        break;
    case GzipResult::ReadFailed:
        text = "can't read " + gzip.FileSource();
        break;
    case GzipResult::WriteFailed:
        text = "can't write " + gzip.FileDestination();
        break;
    case GzipResult::DestinationNotClosed:
        text = "can't close " + gzip.FileDestination();
        break;
    default:
        text = "can't finish " +
               (decompress ? "reading " + gzip.FileSource() : "writing " + gzip.FileDestination());
        break;
    }
    if (gzip.LastError()) {
        return text + ": " + gzip.LastError().message();
    }
    if (decompress && (result == GzipResult::ReadFailed || result == GzipResult::CloseFailed)) {
        return text + ": damaged or truncated gzip data";
    }
    return text;
}

// Whether a failed result lies with the output file rather than with the input.
bool OutputFailed(bool decompress, GzipResult result) {
    return result == GzipResult::DestinationNotCreated || result == GzipResult::WriteFailed ||
           (!decompress && result == GzipResult::CloseFailed);
}

// Whether a failed read of the input lies with its data rather than with reading it: zlib tells
// damaged or cut short data without a reason of the system, which a failed read or close has.
bool InputDamaged(bool decompress, GzipResult result, const std::error_code& reason) {
    return decompress && !reason &&
           (result == GzipResult::ReadFailed || result == GzipResult::CloseFailed);
}

// The directory of this executable, held open, so that a folder that takes its path later (moved
// there, or exchanged with it) never gets a file of this run.
class ProgramDirectory {
public:
    // Takes over descriptor, an open directory whose path was path (ending in a separator).
    ProgramDirectory(int descriptor, std::string path)
        : descriptor_(descriptor), path_(std::move(path)),
          reached_("/proc/self/fd/" + std::to_string(descriptor) + "/") {}
    ProgramDirectory(ProgramDirectory&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)),
          reached_(std::move(other.reached_)) {}
    ProgramDirectory(const ProgramDirectory&) = delete;
    ProgramDirectory& operator=(const ProgramDirectory&) = delete;
    ProgramDirectory& operator=(ProgramDirectory&&) = delete;
    ~ProgramDirectory() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }

    // The directory's name through its descriptor, ending in a separator: whatever path the
    // directory has now, a file named below it lies in this very directory.
    const std::string& Reached() const noexcept { return reached_; }

    // Returns text with the held directory named by the path it had at the start instead, so
    // that a line names a file as a user can find it.
    std::string Shown(std::string text) const {
        for (std::size_t at = text.find(reached_); at != std::string::npos;
             at = text.find(reached_, at + path_.size())) {
            text.replace(at, reached_.size(), path_);
        }
        return text;
    }

private:
    int descriptor_;
    std::string path_;
    std::string reached_;
};

// Looks of FindProgramDirectory when the directory found keeps not holding this program, as
// while it is being moved.
constexpr int kFindAttempts = 3;

// Opens the directory of this executable; the current directory and argv[0] say nothing reliable
// about it, and the path that /proc/self/exe gives may name another folder by the time it is
// opened, so the directory opened must hold this very program under that name. Throws
// std::exception when none does.
ProgramDirectory FindProgramDirectory() {
    struct stat self {};
    if (::stat("/proc/self/exe", &self) != 0) {
        throw std::system_error(errno, std::generic_category(), "/proc/self/exe");
    }
    std::string path;
    for (int attempt = 0; attempt < kFindAttempts; ++attempt) {
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::size_t slash = exe.rfind('/');
        if (slash == std::string::npos) {
            break;
        }
        path = exe.substr(0, slash + 1);
        const std::string name = exe.substr(slash + 1);
        const int descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            continue;
        }
        ProgramDirectory directory(descriptor, path);
        struct stat found {};
        if (::fstatat(descriptor, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            found.st_dev == self.st_dev && found.st_ino == self.st_ino) {
            return directory;
        }
    }
    throw std::runtime_error(path + " does not hold this program");
}

// Writes the flag after a conversion that ended with status; returns the exit status.
template <typename Report>
ExitStatus WithFlag(const ProgramDirectory& directory, const Report& report, ExitStatus status) {
    try {
        packrelay::WriteCompletionFlag(directory.Reached(), kFlagValue);
    } catch (const std::exception& error) {
        report(error.what());
        return status != ExitStatus::Done ? status : ExitStatus::FlagFailed;
    }
    return status;
}

// Runs one rzip conversion; chunk is -rzcom's chunk size as given.
packrelay::RzipOutcome ConvertRzip(const std::string& mode, const std::string& path,
                                   const std::string& chunk, const ProgramDirectory& directory) {
    if (mode == kRzipDecompressMode) {
        return packrelay::RzipUnpackFile(path, directory.Reached() + std::string(kWorkFileName));
    }
    const std::string destination = directory.Reached() + std::string(kRzipFileName);
    const std::optional<std::uint32_t> size = packrelay::RzipChunkSize(chunk);
    if (!size) {
        return {ExitStatus::OutputFailed, "can't write " + destination + ": the chunk size \"" +
                                              chunk + "\" is not 1 to " +
                                              std::to_string(kRzipChunkSizeLimit)};
    }
    return packrelay::RzipPackFile(path, destination, *size);
}

// Runs one conversion with the converter's fixed settings; returns the exit status.
ExitStatus Convert(const std::string& mode, const std::string& path, const std::string& chunk) {
    // The component's defaults are the converter's settings (the file name in the header, level
    // 6, standard strategy, no progress, the source kept), except for its error lines: the
    // converter writes lines of its own.
    packrelay::TGzip gzip;
    gzip.SetWindowOnError(false);

    std::optional<ProgramDirectory> found;
    try {
        found.emplace(FindProgramDirectory());
    } catch (const std::exception& error) {
        ErrorLine(std::string("can't find the program directory: ") + error.what());
        return ExitStatus::FlagFailed;
    }
    const ProgramDirectory& directory = *found;
    const auto report = [&directory](const std::string& text) { ErrorLine(directory.Shown(text)); };

    if (mode == kRzipDecompressMode || mode == kRzipCompressMode) {
        const packrelay::RzipOutcome outcome = ConvertRzip(mode, path, chunk, directory);
        if (outcome.status != ExitStatus::Done) {
            report(outcome.line);
        }
        return outcome.status == ExitStatus::CloseFailed
                   ? outcome.status
                   : WithFlag(directory, report, outcome.status);
    }

    const bool decompress = mode == kDecompressMode;
    ExitStatus status = ExitStatus::Done;
    try {
        int result;
        if (decompress) {
            gzip.SetFileSource(path);
            gzip.SetFileDestination(directory.Reached() + std::string(kWorkFileName));
            result = gzip.GunzipFile();
        } else {
            gzip.SetFileSource(path);
            gzip.SetFileDestination(directory.Reached() + std::string(kCompressedFileName));
            result = gzip.GzipFile();
        }
        if (result != Code(GzipResult::Done)) {
            const auto failure = static_cast<GzipResult>(result);
            report(DescribeFailure(gzip, decompress, failure));
            // The work file may be incomplete on disk, though every write succeeded: no flag.
            if (failure == GzipResult::DestinationNotClosed) {
                return ExitStatus::CloseFailed;
            }
            status = OutputFailed(decompress, failure) ? ExitStatus::OutputFailed
                     : InputDamaged(decompress, failure, gzip.LastError())
                         ? ExitStatus::InputDamaged
                         : ExitStatus::InputUnreadable;
        }
    } catch (const packrelay::TDestinationError& error) {
        // The component has closed its files while the error passed through, so the flag may
        // follow.
        report(error.what());
        status = ExitStatus::OutputFailed;
    } catch (const std::exception& error) {
        report(error.what());
        status = ExitStatus::InputUnreadable;
    }

    return WithFlag(directory, report, status);
}

} // namespace

int main(int argc, char* argv[]) {
    // A write beyond the file size limit must fail with EFBIG and be reported, not end the
    // program by a signal before the flag is written.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != kDecompressMode && args[0] != kCompressMode &&
                         args[0] != kRzipDecompressMode && args[0] != kRzipCompressMode)) {
        return Code(ExitStatus::Done);
    }
    // A missing path counts as an input that cannot be opened.
    return Code(Convert(args[0], args.size() > 1 ? args[1] : std::string(),
                        args.size() > 2 ? args[2] : std::string()));
}
