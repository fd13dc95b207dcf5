// Packrelay: converts one file for the editor and tells it, through the completion flag, that it
// has finished.
//
//   Packrelay -dec path   decompresses (or copies a plain file) into newstate.dec
//   Packrelay -com path   compresses into newstate.000
//
// Both work files and the flag flag.rdy go into the directory of this executable. Exit status:
//   0  the work file is complete; flag written
//   0  no arguments or an unknown mode; nothing read, written or created
//   1  closing newstate.dec failed; no flag
//   2  the conversion failed on the input side: it cannot be opened or read (missing, or not a
//      regular file), its gzip data is damaged, or taking its size or closing it failed
//   3  the conversion succeeded but the flag could not be written, or the program directory
//      could not be found; no flag
//   4  the work file could not be created or written (a full disk, a file size limit, a work
//      file that is not a regular file or is the input itself, which then stays untouched)
// After 2 and 4 the flag is written when it can be; the status keeps the first failure. Every
// failure is one line on standard error, with the system's reason where there is one.

#include "completion_flag.h"
#include "gzip_file.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailedConversion = 2;
constexpr int kExitNoFlag = 3;
constexpr int kExitOutputFailed = 4;

// One line naming the failed step of a conversion that returned result.
std::string DescribeFailure(const packrelay::TGzip& gzip, bool decompress, int result) {
    std::string text;
    switch (result) {
    case 1:
        text = "can't open " + gzip.FileSource();
        break;
    case 2:
        text = "can't create " + gzip.FileDestination();
        break;
    case 101:
        text = "can't read " + gzip.FileSource();
        break;
    case 102:
        text = "can't write " + gzip.FileDestination();
        break;
    default:
        text = "can't finish " +
               (decompress ? "reading " + gzip.FileSource() : "writing " + gzip.FileDestination());
        break;
    }
    if (gzip.LastError()) {
        return text + ": " + gzip.LastError().message();
    }
    if (decompress && (result == 101 || result == 103)) {
        return text + ": damaged or truncated gzip data";
    }
    return text;
}

// GunzipFile ends the program itself when it cannot close newstate.dec; while it runs, this is
// the component, so that such an exit still leaves its line on standard error.
const packrelay::TGzip* gGunzipping = nullptr;

void ReportExitFromGunzip() {
    if (gGunzipping != nullptr) {
        std::cerr << "Packrelay: can't close " << gGunzipping->FileDestination() << ": "
                  << gGunzipping->LastError().message() << std::endl;
    }
}

// Names the component for ReportExitFromGunzip for as long as it exists.
class GunzipInProgress {
public:
    explicit GunzipInProgress(const packrelay::TGzip& gzip) noexcept { gGunzipping = &gzip; }
    GunzipInProgress(const GunzipInProgress&) = delete;
    GunzipInProgress& operator=(const GunzipInProgress&) = delete;
    ~GunzipInProgress() { gGunzipping = nullptr; }
};

// Whether a failed result lies with the output file rather than with the input.
bool OutputFailed(bool decompress, int result) {
    return result == 2 || result == 102 || (!decompress && result == 103);
}

// Returns the directory of this executable, ending in a separator; the current directory and
// argv[0] say nothing reliable about it. Throws std::filesystem::filesystem_error on failure.
std::string ProgramDirectory() {
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    return exe.substr(0, exe.rfind('/') + 1);
}

// Runs one conversion with the converter's fixed settings; returns the exit status.
int Convert(const std::string& mode, const std::string& path) {
    packrelay::TGzip gzip;
    gzip.SetGzipHeader({packrelay::THeaderItem::filename});
    gzip.SetDeleteSource(false);
    gzip.SetCompressionLevel(6);
    gzip.SetCompressionType(packrelay::TCompressionType::Standard);
    gzip.SetWindowOnError(false);
    gzip.SetProgressStep(0);

    std::string directory;
    try {
        directory = ProgramDirectory();
    } catch (const std::exception& error) {
        std::cerr << "Packrelay: can't find the program directory: " << error.what() << '\n';
        return kExitNoFlag;
    }

    int status = 0;
    try {
        int result;
        if (mode == "-dec") {
            gzip.SetFileSource(path);
            gzip.SetFileDestination(directory + "newstate.dec");
            const GunzipInProgress reported(gzip);
            result = gzip.GunzipFile();
        } else {
            gzip.SetFileSource(directory + "newstate.000");
            gzip.SetFileDestination(path);
            gzip.SwapFiles();
            result = gzip.GzipFile();
        }
        if (result != 0) {
            const bool decompress = mode == "-dec";
            std::cerr << "Packrelay: " << DescribeFailure(gzip, decompress, result) << '\n';
            status = OutputFailed(decompress, result) ? kExitOutputFailed : kExitFailedConversion;
        }
    } catch (const packrelay::TDestinationError& error) {
        // The component has closed its files while the error passed through, so the flag may
        // follow.
        std::cerr << "Packrelay: " << error.what() << '\n';
        status = kExitOutputFailed;
    } catch (const std::exception& error) {
        std::cerr << "Packrelay: " << error.what() << '\n';
        status = kExitFailedConversion;
    }

    try {
        packrelay::WriteCompletionFlag(directory, 1);
    } catch (const std::exception& error) {
        std::cerr << "Packrelay: " << error.what() << '\n';
        return status != 0 ? status : kExitNoFlag;
    }
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // A write beyond the file size limit must fail with EFBIG and be reported, not end the
    // program by a signal before the flag is written.
    std::signal(SIGXFSZ, SIG_IGN);
    std::atexit(ReportExitFromGunzip);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != "-dec" && args[0] != "-com")) {
        return 0;
    }
    // A missing path counts as an input that cannot be opened.
    return Convert(args[0], args.size() > 1 ? args[1] : std::string());
}
