// Any bytes as an rzip state: the converter's reader never crashes, leaks or hangs, answers with
// one of its statuses, never writes beyond the header's total, and what it accepts packs back
// with the same chunk size into a file it reads as the same content.
#include "packrelay_protocol.h"
#include "rzip_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using packrelay::protocol::ExitStatus;

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

const std::string& workDirectory() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/rzip_fuzz.XXXXXX";
        check(mkdtemp(pattern) != nullptr);
        return std::string(pattern);
    }();
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint64_t little(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source = workDirectory() + "/state.rz";
    const std::string plain =
        workDirectory() + "/" + std::string(packrelay::protocol::kWorkFileName);
    const std::string packed =
        workDirectory() + "/" + std::string(packrelay::protocol::kRzipFileName);
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        check(out.good());
    }
    std::remove(plain.c_str());

    const packrelay::RzipOutcome outcome = packrelay::RzipUnpackFile(source, plain);
    constexpr ExitStatus kStatuses[] = {ExitStatus::Done, ExitStatus::InputDamaged,
                                        ExitStatus::InputBeingWritten,
                                        ExitStatus::InputUnsupported};
    check(std::find(std::begin(kStatuses), std::end(kStatuses), outcome.status) !=
          std::end(kStatuses));
    check((outcome.status == ExitStatus::Done) == outcome.line.empty());
    if (size < 20) {
        check(outcome.status != ExitStatus::Done);
        return 0;
    }
    const std::uint32_t chunkSize = static_cast<std::uint32_t>(little(data + 8, 4));
    const std::uint64_t total = little(data + 12, 8);
    std::error_code ignored;
    const auto written = std::filesystem::file_size(plain, ignored);
    check(ignored || written <= total);
    if (outcome.status != ExitStatus::Done)
        return 0;

    check(written == total);
    const std::string content = readFile(plain);
    check(packrelay::RzipPackFile(plain, packed, chunkSize).status == ExitStatus::Done);
    check(packrelay::RzipUnpackFile(packed, plain).status == ExitStatus::Done);
    check(readFile(plain) == content);
    return 0;
}
