// The rzip modes of the real program, on the states RetroArch wrote and on damage made from them.
#include "converter_test_support.h"
#include "packrelay_program_fixture.h"
#include "packrelay_protocol.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace packrelay {
namespace {

using namespace packrelay::testing;
using protocol::Code;
using protocol::ExitStatus;

const std::string kRzdec(protocol::kRzipDecompressMode);
const std::string kRzcom(protocol::kRzipCompressMode);
const std::string kRzipFile(protocol::kRzipFileName);
const fs::path kSamples = PARTYFORGE_RETROARCH_SAMPLES;
const std::string kRealChunk = "131072";

std::uint64_t Little(const std::string& bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
    }
    return value;
}

std::string LittleBytes(std::uint64_t value, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// plain deflated at level 6 with windowBits (15 the zlib wrapper, 31 gzip's, -15 none).
std::string Deflated(const std::string& plain, int windowBits = 15) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string out(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return out;
}

std::string Inflated(const std::string& stream, std::size_t size) {
    std::string plain(size, '\0');
    uLongf length = size;
    if (uncompress(reinterpret_cast<Bytef*>(plain.data()), &length,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK) {
        throw std::runtime_error("uncompress");
    }
    plain.resize(length);
    return plain;
}

// An rzip file taken apart, read here on its own so that the converter is not its own judge.
struct RzipImage {
    std::string header; // 20 bytes
    std::vector<std::string> chunks;

    static RzipImage Of(const std::string& file) {
        RzipImage image{file.substr(0, 20), {}};
        for (std::size_t at = 20; at < file.size();) {
            const std::size_t length = Little(file, at, 4);
            image.chunks.push_back(file.substr(at + 4, length));
            at += 4 + length;
        }
        return image;
    }

    std::uint32_t ChunkSize() const { return static_cast<std::uint32_t>(Little(header, 8, 4)); }
    std::uint64_t Total() const { return Little(header, 12, 8); }
    void SetChunkSize(std::uint64_t size) { header.replace(8, 4, LittleBytes(size, 4)); }
    void SetTotal(std::uint64_t total) { header.replace(12, 8, LittleBytes(total, 8)); }

    // Where chunk index's length field lies in the file.
    std::uint64_t ChunkAt(std::size_t index) const {
        std::uint64_t at = 20;
        for (std::size_t i = 0; i < index; ++i) {
            at += 4 + chunks[i].size();
        }
        return at;
    }

    std::string Plain(std::size_t index) const { return Inflated(chunks[index], ChunkSize()); }

    std::string Bytes() const {
        std::string file = header;
        for (const std::string& chunk : chunks) {
            file += LittleBytes(chunk.size(), 4) + chunk;
        }
        return file;
    }
};

// The same content packed as RetroArch packs it: chunk by chunk, each at level 6.
std::string PackedAsRetroArch(const std::string& plain, std::uint32_t chunkSize) {
    RzipImage image{std::string("#RZIPv\x01#", 8) + LittleBytes(chunkSize, 4) +
                        LittleBytes(plain.size(), 8),
                    {}};
    for (std::size_t at = 0; at < plain.size(); at += chunkSize) {
        image.chunks.push_back(Deflated(plain.substr(at, chunkSize)));
    }
    return image.Bytes();
}

class RzipTest : public PackrelayTest {
protected:
    // The real state of the folder, or nothing (the test then skips).
    std::optional<std::string> Sample(const std::string& name) const {
        const fs::path path = kSamples / "states" / name;
        if (!fs::is_regular_file(path)) {
            return std::nullopt;
        }
        return ReadBytes(path);
    }

    // Exactly one line on standard error, containing part.
    void ExpectOneLine(const std::string& part) const {
        EXPECT_EQ(std::count(errors_.begin(), errors_.end(), '\n'), 1) << errors_;
        EXPECT_NE(errors_.find(part), std::string::npos) << errors_;
    }
};

#define SKIP_WITHOUT(sample)                                                                       \
    if (!(sample)) {                                                                               \
        GTEST_SKIP() << "no RetroArch states in " << kSamples                                      \
                     << " (set PARTYFORGE_RETROARCH_SAMPLES)";                                     \
    }

// Every rzip state RetroArch wrote unpacks to its header's total and packs back, with its own
// chunk size, into exactly the file RetroArch wrote: the content is exactly what it compressed.
TEST_F(RzipTest, RealStatesUnpackAndPackBackByteForByte) {
    for (const std::string name :
         {"rzip/pftest.state", "rzip/pftest.state1", "rzip/pftest.state.auto", "noisy/pftest.state",
          "bsnes-rzip/pftest.state"}) {
        const std::optional<std::string> state = Sample(name);
        SKIP_WITHOUT(state);
        const std::string path = (kSamples / "states" / name).string();
        EXPECT_EQ(Run({kRzdec, path}), Code(ExitStatus::Done)) << name << errors_;
        EXPECT_EQ(errors_, "");
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
        const std::string plain = ReadBytes(Out(kWorkFile));
        EXPECT_EQ(plain.size(), RzipImage::Of(*state).Total()) << name;

        WriteBytes(root_ / "plain", plain);
        EXPECT_EQ(Run({kRzcom, root_ / "plain", kRealChunk}), Code(ExitStatus::Done)) << errors_;
        EXPECT_TRUE(ReadBytes(Out(kRzipFile)) == *state) << name << " packed differently";
    }
}

// The compressed slot 0 holds what the uncompressed one does where it matters: the work RAM
// at the same place, in a content of the same length (the two were saved at other moments, so
// a few timer bytes differ).
TEST_F(RzipTest, RealStateHoldsTheWorkRamOfItsUncompressedTwin) {
    const std::optional<std::string> state = Sample("rzip/pftest.state");
    const std::optional<std::string> raw = Sample("raw/pftest.state");
    const std::optional<std::string> ram = Sample("expected_ram.bin");
    SKIP_WITHOUT(state && raw && ram);
    ASSERT_EQ(Run({kRzdec, (kSamples / "states/rzip/pftest.state").string()}),
              Code(ExitStatus::Done));
    const std::string plain = ReadBytes(Out(kWorkFile));
    const std::size_t at = raw->find(*ram);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(plain.size(), raw->size());
    EXPECT_EQ(plain.substr(0, 8), std::string("RASTATE\x01"));
    EXPECT_TRUE(plain.substr(at, ram->size()) == *ram);
}

// Content of any length packs as RetroArch would pack it (each chunk's output full but the
// last's) and unpacks to itself, across the converter's own block size and chunk boundaries.
TEST_F(RzipTest, ContentPacksAsRetroArchWouldAndBack) {
    struct Case {
        std::size_t size;
        std::uint32_t chunk;
    };
    for (const Case c : {Case{1, 131072}, Case{131071, 131072}, Case{131072, 131072},
                         Case{131073, 131072}, Case{70000, 16383}, Case{70000, 16384},
                         Case{70000, 16385}, Case{100000, 1000}, Case{300, 1}}) {
        const std::string what =
            std::to_string(c.size) + " in chunks of " + std::to_string(c.chunk);
        const std::string content = SampleData(c.size, static_cast<std::uint32_t>(c.size));
        WriteBytes(root_ / "plain", content);
        ASSERT_EQ(Run({kRzcom, root_ / "plain", std::to_string(c.chunk)}), Code(ExitStatus::Done))
            << what << errors_;
        const std::string packed = ReadBytes(Out(kRzipFile));
        EXPECT_TRUE(packed == PackedAsRetroArch(content, c.chunk)) << what;

        EXPECT_EQ(Run({kRzdec, Out(kRzipFile)}), Code(ExitStatus::Done)) << what << errors_;
        EXPECT_TRUE(ReadBytes(Out(kWorkFile)) == content) << what;
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
    }
}

// An rzip state given to the gzip mode is no gzip, so it is copied as it is.
TEST_F(RzipTest, GzipModeCopiesRzipUnchanged) {
    const std::optional<std::string> state = Sample("rzip/pftest.state");
    SKIP_WITHOUT(state);
    EXPECT_EQ(Run({kDec, (kSamples / "states/rzip/pftest.state").string()}),
              Code(ExitStatus::Done));
    EXPECT_TRUE(ReadBytes(Out(kWorkFile)) == *state);
}

struct Crafted {
    std::string file;
    std::optional<std::uint64_t> damageAt; // the byte the line names, for InputDamaged
};

struct DamageCase {
    const char* name;
    ExitStatus status;
    bool refusedByHeader; // no work file is made at all
    std::function<Crafted(RzipImage)> craft;
};

// Damage made from the real slot 0, each refused with its status, the flag written, one line
// naming the byte for damaged data, and never a work file longer than the header's total.
TEST_F(RzipTest, CraftedDamageIsRefused) {
    const std::optional<std::string> state = Sample("rzip/pftest.state");
    SKIP_WITHOUT(state);
    const std::string zeros(8 << 20, '\0');
    const auto last = [](const RzipImage& image) { return image.chunks.size() - 1; };
    const std::vector<DamageCase> cases = {
        {"LengthPastTheEnd", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             std::string file = image.Bytes();
             const std::uint64_t at = image.ChunkAt(last(image));
             file.replace(at, 4, LittleBytes(image.chunks.back().size() + 1, 4));
             return Crafted{file, at};
         }},
        {"FileEndsInsideALength", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             const std::uint64_t at = image.ChunkAt(1);
             return Crafted{image.Bytes().substr(0, at + 2), at};
         }},
        {"LengthZero", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             std::string file = image.Bytes();
             const std::uint64_t at = image.ChunkAt(1);
             file.insert(at, 4, '\0');
             return Crafted{file, at};
         }},
        {"ChunkInflatesBeyondChunkSize", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             image.SetChunkSize(65536);
             return Crafted{image.Bytes(), 20};
         }},
        {"TwoStreamsInAChunk", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             const std::string plain = image.Plain(last(image));
             image.chunks.back() = Deflated(plain.substr(0, 1000)) + Deflated(plain.substr(1000));
             return Crafted{image.Bytes(), image.ChunkAt(last(image))};
         }},
        {"GarbageAfterTheStream", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.chunks.back() += "junk";
             return Crafted{image.Bytes(), image.ChunkAt(last(image))};
         }},
        {"StreamCutShort", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.chunks.back().resize(image.chunks.back().size() - 4);
             return Crafted{image.Bytes(), image.ChunkAt(last(image))};
         }},
        {"GzipWrapper", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.chunks.back() = Deflated(image.Plain(last(image)), 31);
             return Crafted{image.Bytes(), image.ChunkAt(last(image))};
         }},
        {"RawDeflate", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.chunks.back() = Deflated(image.Plain(last(image)), -15);
             return Crafted{image.Bytes(), image.ChunkAt(last(image))};
         }},
        {"CorruptStream", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             image.chunks[1][100] ^= 0x55;
             return Crafted{image.Bytes(), image.ChunkAt(1)};
         }},
        {"TotalTooLarge", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             image.SetTotal(image.Total() + 1);
             const std::string file = image.Bytes();
             return Crafted{file, file.size()};
         }},
        {"TotalTooSmall", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.SetTotal(image.Total() - 1);
             return Crafted{image.Bytes(), image.ChunkAt(last(image))};
         }},
        {"TotalZero", ExitStatus::InputBeingWritten, true,
         [](RzipImage image) {
             image.SetTotal(0);
             return Crafted{image.Bytes(), {}};
         }},
        {"ByteAfterTheLastChunk", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             const std::string file = image.Bytes();
             return Crafted{file + '\0', file.size()};
         }},
        {"ChunkAfterTheLastChunk", ExitStatus::InputDamaged, false,
         [](RzipImage image) {
             const std::uint64_t at = image.Bytes().size();
             image.chunks.push_back(Deflated("more"));
             return Crafted{image.Bytes(), at};
         }},
        {"Version2", ExitStatus::InputUnsupported, true,
         [](RzipImage image) {
             image.header[6] = '\x02';
             return Crafted{image.Bytes(), {}};
         }},
        {"ChunkSizeZero", ExitStatus::InputDamaged, true,
         [](RzipImage image) {
             image.SetChunkSize(0);
             return Crafted{image.Bytes(), 8};
         }},
        {"ChunkSizeAboveTheLimit", ExitStatus::InputUnsupported, true,
         [](RzipImage image) {
             image.SetChunkSize(protocol::kRzipChunkSizeLimit + 1);
             return Crafted{image.Bytes(), {}};
         }},
        {"HeaderCutShort", ExitStatus::InputDamaged, true,
         [](RzipImage image) {
             return Crafted{image.Bytes().substr(0, 12), 12};
         }},
        {"NoMagic", ExitStatus::InputDamaged, true,
         [](RzipImage image) {
             image.header[5] = 'V';
             return Crafted{image.Bytes(), 0};
         }},
        {"NoHashAfterTheVersion", ExitStatus::InputDamaged, true,
         [](RzipImage image) {
             image.header[7] = '$';
             return Crafted{image.Bytes(), 7};
         }},
        // A huge total and a second chunk of a few KiB that would inflate to 8 MiB: stopped at
        // its chunk size.
        {"BombBehindAHugeTotal", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.SetTotal(std::uint64_t{1} << 62);
             image.chunks.resize(1);
             image.chunks.push_back(Deflated(zeros));
             return Crafted{image.Bytes(), image.ChunkAt(1)};
         }},
        // The largest chunk size and the same chunk: stopped at the header's total.
        {"BombBehindTheLargestChunkSize", ExitStatus::InputDamaged, false,
         [&](RzipImage image) {
             image.SetChunkSize(protocol::kRzipChunkSizeLimit);
             image.SetTotal(150000);
             image.chunks.resize(1);
             image.chunks.push_back(Deflated(zeros));
             return Crafted{image.Bytes(), image.ChunkAt(1)};
         }},
    };

    const RzipImage real = RzipImage::Of(*state);
    ASSERT_GE(real.chunks.size(), 3U);
    const std::string path = root_ / "damaged.state";
    for (const DamageCase& c : cases) {
        const Crafted crafted = c.craft(real);
        WriteBytes(path, crafted.file);
        fs::remove(Out(kWorkFile));
        fs::remove(Out(kFlagFile));
        EXPECT_EQ(Run({kRzdec, path}), Code(c.status)) << c.name << ": " << errors_;
        EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag) << c.name;
        if (c.status == ExitStatus::InputDamaged) {
            ExpectOneLine("at byte " + std::to_string(*crafted.damageAt) + ":");
        } else {
            ExpectOneLine(path);
        }
        if (c.refusedByHeader) {
            EXPECT_FALSE(fs::exists(Out(kWorkFile))) << c.name;
        } else {
            const std::uint64_t total = Little(crafted.file, 12, 8);
            EXPECT_LE(fs::file_size(Out(kWorkFile)), std::min<std::uint64_t>(total, 1 << 20))
                << c.name;
        }
        EXPECT_TRUE(ReadBytes(path) == crafted.file) << c.name;
    }
}

// A chunk size is decimal digits within the limit; anything else packs nothing.
TEST_F(RzipTest, ChunkSizeOutsideItsRangeIsRefused) {
    const std::string plain = root_ / "plain";
    WriteBytes(plain, SampleData(5000));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{kRzcom, plain},
                                               {kRzcom, plain, ""},
                                               {kRzcom, plain, "0"},
                                               {kRzcom, plain, "-1"},
                                               {kRzcom, plain, "+5"},
                                               {kRzcom, plain, " 5"},
                                               {kRzcom, plain, "5x"},
                                               {kRzcom, plain, "0x10"},
                                               {kRzcom, plain, "1073741825"},
                                               {kRzcom, plain, "99999999999999999999999"}}) {
        const std::string what = args.size() > 2 ? "\"" + args[2] + "\"" : "(none)";
        fs::remove(Out(kFlagFile));
        EXPECT_EQ(Run(args), Code(ExitStatus::OutputFailed)) << what;
        EXPECT_EQ(BinEntries(), (std::vector<std::string>{kProgram, kFlagFile})) << what;
        ExpectOneLine("chunk size");
    }
    EXPECT_EQ(Run({kRzcom, plain, "1073741824"}), Code(ExitStatus::Done)) << errors_;
    EXPECT_EQ(Run({kRzdec, Out(kRzipFile)}), Code(ExitStatus::Done)) << errors_;
    EXPECT_TRUE(ReadBytes(Out(kWorkFile)) == SampleData(5000));
}

// A missing input, a full disk and a refused work file are told as they are for gzip; an rzip
// file cut short while it is packed reads as one still being written, never as a whole state.
TEST_F(RzipTest, InputAndOutputFailures) {
    EXPECT_EQ(Run({kRzdec, root_ / "no-such.state"}), Code(ExitStatus::InputUnreadable));
    EXPECT_EQ(Run({kRzcom, root_ / "no-such.state", kRealChunk}),
              Code(ExitStatus::InputUnreadable));
    EXPECT_EQ(BinEntries(), (std::vector<std::string>{kProgram, kFlagFile}));

    const std::string plain = root_ / "plain";
    const std::string content = SampleData(300000, 3);
    WriteBytes(plain, content);
    EXPECT_EQ(Run({kRzcom, plain, kRealChunk}, 100000), Code(ExitStatus::OutputFailed));
    ExpectOneLine("can't write");
    EXPECT_EQ(ReadBytes(Out(kFlagFile)), kFlag);
    const std::string cut = ReadBytes(Out(kRzipFile));
    ASSERT_GE(cut.size(), 20U);
    EXPECT_EQ(Little(cut, 12, 8), 0U);
    WriteBytes(root_ / "cut.state", cut);
    EXPECT_EQ(Run({kRzdec, root_ / "cut.state"}), Code(ExitStatus::InputBeingWritten));
    ExpectOneLine("still writing");

    ASSERT_EQ(Run({kRzcom, plain, kRealChunk}), Code(ExitStatus::Done));
    WriteBytes(root_ / "whole.state", ReadBytes(Out(kRzipFile)));
    EXPECT_EQ(Run({kRzdec, root_ / "whole.state"}, 100000), Code(ExitStatus::OutputFailed));
    ExpectOneLine("can't write");

    // The work file's refusals are those of the gzip modes: a link is never followed.
    fs::remove(Out(kWorkFile));
    WriteBytes(root_ / "elsewhere.txt", "not the converter's");
    fs::create_symlink(root_ / "elsewhere.txt", Out(kWorkFile));
    EXPECT_EQ(Run({kRzdec, root_ / "whole.state"}), Code(ExitStatus::OutputFailed));
    EXPECT_EQ(ReadBytes(root_ / "elsewhere.txt"), "not the converter's");
    EXPECT_TRUE(fs::is_symlink(Out(kWorkFile)));
}

} // namespace
} // namespace packrelay
