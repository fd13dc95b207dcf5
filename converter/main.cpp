// Packrelay: converts one file for the editor and tells it, through the completion flag, that it
// has finished.
//
//   Packrelay -dec path   decompresses (or copies a plain file) into newstate.dec
//   Packrelay -com path   compresses into newstate.000
//
// Both work files and the flag flag.rdy go into the directory of this executable. The names, the
// modes and the exit statuses are those of packrelay_protocol.h:
//   Done          the work file is complete; flag written. Also no arguments or an unknown
//                 mode, when nothing is read, written or created
//   CloseFailed   closing newstate.dec failed; no flag
//   InputFailed   the input cannot be opened or read (missing, or not a regular file), its gzip
//                 data is damaged, or taking its size or closing it failed
//   FlagFailed    the conversion succeeded but the flag could not be written (also when flag.rdy
//                 is a symbolic link or not a regular file, which then stays untouched), or the
//                 program directory could not be found; no flag
//   OutputFailed  the work file could not be created or written: a full disk, a file size limit,
//                 or a work file that is refused and stays untouched, together with what it leads
//                 to: one that is not a regular file, is a symbolic link (never followed), is
//                 owned by another user than the effective one, has another hard link, or is the
//                 input itself
// After InputFailed and OutputFailed the flag is written when it can be; the status keeps the
// first failure. Every failure is one line on standard error, with the system's reason where
// there is one.

#include "completion_flag.h"
#include "gzip_file.h"
#include "packrelay_protocol.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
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

// Returns the directory of this executable, ending in a separator; the current directory and
// argv[0] say nothing reliable about it. Throws std::filesystem::filesystem_error on failure.
std::string ProgramDirectory() {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    return exe.substr(0, exe.rfind('/') + 1);
}

// Runs one conversion with the converter's fixed settings; returns the exit status.
ExitStatus Convert(const std::string& mode, const std::string& path) {
    // The component's defaults are the converter's settings (the file name in the header, level
    // 6, standard strategy, no progress, the source kept), except for its error lines: the
    // converter writes lines of its own.
    packrelay::TGzip gzip;
    gzip.SetWindowOnError(false);

    std::string directory;
    try {
        directory = ProgramDirectory();
    } catch (const std::exception& error) {
        ErrorLine(std::string("can't find the program directory: ") + error.what());
        return ExitStatus::FlagFailed;
    }

    const bool decompress = mode == kDecompressMode;
    ExitStatus status = ExitStatus::Done;
    try {
        int result;
        if (decompress) {
            gzip.SetFileSource(path);
            gzip.SetFileDestination(directory + std::string(kWorkFileName));
            result = gzip.GunzipFile();
        } else {
            gzip.SetFileSource(path);
            gzip.SetFileDestination(directory + std::string(kCompressedFileName));
            result = gzip.GzipFile();
        }
        if (result != Code(GzipResult::Done)) {
            const auto failure = static_cast<GzipResult>(result);
            ErrorLine(DescribeFailure(gzip, decompress, failure));
            // The work file may be incomplete on disk, though every write succeeded: no flag.
            if (failure == GzipResult::DestinationNotClosed) {
                return ExitStatus::CloseFailed;
            }
            status = OutputFailed(decompress, failure) ? ExitStatus::OutputFailed
                                                       : ExitStatus::InputFailed;
        }
    } catch (const packrelay::TDestinationError& error) {
        // The component has closed its files while the error passed through, so the flag may
        // follow.
        ErrorLine(error.what());
        status = ExitStatus::OutputFailed;
    } catch (const std::exception& error) {
        ErrorLine(error.what());
        status = ExitStatus::InputFailed;
    }

    try {
        packrelay::WriteCompletionFlag(directory, kFlagValue);
    } catch (const std::exception& error) {
        ErrorLine(error.what());
        return status != ExitStatus::Done ? status : ExitStatus::FlagFailed;
    }
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // A write beyond the file size limit must fail with EFBIG and be reported, not end the
    // program by a signal before the flag is written.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != kDecompressMode && args[0] != kCompressMode)) {
        return Code(ExitStatus::Done);
    }
    // A missing path counts as an input that cannot be opened.
    return Code(Convert(args[0], args.size() > 1 ? args[1] : std::string()));
}
