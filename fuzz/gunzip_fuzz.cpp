// Any bytes as a state file: the converter's reader never crashes, leaks or hangs, answers
// with one of its result codes, and copies an input that is not gzip exactly.
#include "gzip_file.h"
#include "packrelay_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using packrelay::protocol::Code;
using packrelay::protocol::GzipResult;

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

const std::string& workDirectory() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/gunzip_fuzz.XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        return std::string(pattern);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source = workDirectory() + "/state.000";
    const std::string destination =
        workDirectory() + "/" + std::string(packrelay::protocol::kWorkFileName);
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        check(out.good());
    }
    std::remove(destination.c_str());

    packrelay::TGzip gzip;
    gzip.SetWindowOnError(false);
    gzip.SetFileSource(source);
    gzip.SetFileDestination(destination);
    const int result = gzip.GunzipFile();
    constexpr GzipResult kResults[] = {GzipResult::Done,
                                       GzipResult::SourceNotOpened,
                                       GzipResult::DestinationNotCreated,
                                       GzipResult::ReadFailed,
                                       GzipResult::WriteFailed,
                                       GzipResult::CloseFailed,
                                       GzipResult::DestinationNotClosed};
    check(std::any_of(std::begin(kResults), std::end(kResults),
                      [result](GzipResult known) { return result == Code(known); }));

    const bool gzipMagic = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
    if (!gzipMagic) {
        check(result == Code(GzipResult::Done));
        std::ifstream in(destination, std::ios::binary);
        const std::string copy((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        check(copy.size() == size && (size == 0 || std::memcmp(copy.data(), data, size) == 0));
    }
    return 0;
}
