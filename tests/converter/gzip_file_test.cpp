#include "converter_test_support.h"
#include "gzip_file.h"
#include "packrelay_protocol.h"
#include "posix_file.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <vector>
#include <zlib.h>

namespace packrelay {
namespace {

using namespace packrelay::testing;
using protocol::Code;
using protocol::GzipResult;

constexpr std::size_t kBlock = 16384;
constexpr int kDone = Code(GzipResult::Done);

// What zlib itself makes of the data as a raw deflate stream with the given settings.
std::string RawDeflate(const std::string& data, int level, int strategy) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string LittleEndian32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Caps the size of every file the process writes while it exists, with SIGXFSZ ignored so that a
// write beyond the cap fails with EFBIG instead of ending the tests.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) {
            throw std::system_error(errno, std::generic_category(), "getrlimit");
        }
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            const int error = errno;
            std::signal(SIGXFSZ, savedHandler_);
            throw std::system_error(error, std::generic_category(), "setrlimit");
        }
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

// Keeps the tests' standard error clean unless a test asks for the error lines.
class GzipFileTest : public ::testing::Test {
protected:
    GzipFileTest() { gzip_.SetWindowOnError(false); }

    void Configure(const std::string& source, const std::string& destination) {
        gzip_.SetFileSource(source);
        gzip_.SetFileDestination(destination);
    }

    TempDir dir_;
    TGzip gzip_;
};

TEST(TGzipSettings, DefaultsRangesAndSwap) {
    TGzip gzip;
    EXPECT_EQ(gzip.GzipHeader(), THeader{THeaderItem::filename});
    EXPECT_EQ(gzip.GzipHeader().Bits(), 0x01);
    EXPECT_EQ((THeader{THeaderItem::filename, THeaderItem::comment}.Bits()), 0x03);
    EXPECT_FALSE(gzip.DeleteSource());
    EXPECT_EQ(gzip.FileSource(), "data.dat");
    EXPECT_EQ(gzip.FileDestination(), "data.dat.gz");
    EXPECT_FALSE(gzip.Comments().empty());
    EXPECT_EQ(gzip.CompressionLevel(), 6);
    EXPECT_EQ(gzip.CompressionType(), TCompressionType::Standard);
    EXPECT_TRUE(gzip.WindowOnError());
    EXPECT_EQ(gzip.ProgressStep(), 0);
    EXPECT_EQ(gzip.Progress(), 0);

    EXPECT_THROW(gzip.SetCompressionLevel(0), std::out_of_range);
    EXPECT_THROW(gzip.SetCompressionLevel(10), std::out_of_range);
    EXPECT_THROW(gzip.SetProgressStep(-1), std::out_of_range);
    EXPECT_THROW(gzip.SetProgressStep(101), std::out_of_range);
    EXPECT_EQ(gzip.CompressionLevel(), 6);

    gzip.SwapFiles();
    EXPECT_EQ(gzip.FileSource(), "data.dat.gz");
    EXPECT_EQ(gzip.FileDestination(), "data.dat");
    gzip.SwapFiles();
    EXPECT_EQ(gzip.FileSource(), "data.dat");
    EXPECT_EQ(gzip.FileDestination(), "data.dat.gz");
}

struct HeaderCase {
    std::string name;
    THeader header;
    std::string comments;
    int level;
    TCompressionType type;
    int zlibStrategy;
    std::string expectedHead; // everything before the deflate data
};

std::string Fixed(unsigned char flags) {
    return std::string("\x1F\x8B\x08", 3) + static_cast<char>(flags) + std::string(6, '\0');
}

const std::string kName = std::string("game.000") + '\0';

class GzipHeaderTest : public GzipFileTest, public ::testing::WithParamInterface<HeaderCase> {};

// The header is fixed byte for byte, the deflate data are exactly zlib's for the chosen level and
// strategy, and GNU gzip accepts the file and restores the input.
TEST_P(GzipHeaderTest, WritesFixedHeaderItemsDeflateAndTrailer) {
    const HeaderCase& c = GetParam();
    const std::string input = SampleData(3 * kBlock + 1234);
    std::filesystem::create_directory(dir_.Path() / "states");
    const std::string source = dir_ / "states/game.000";
    WriteBytes(source, input);
    Configure(source, dir_ / "out.gz");
    gzip_.SetGzipHeader(c.header);
    gzip_.SetComments(c.comments);
    gzip_.SetCompressionLevel(c.level);
    gzip_.SetCompressionType(c.type);

    ASSERT_EQ(gzip_.GzipFile(), kDone);

    const std::string written = ReadBytes(dir_ / "out.gz");
    const std::string expected =
        c.expectedHead + RawDeflate(input, c.level, c.zlibStrategy) +
        LittleEndian32(crc32(0, reinterpret_cast<const Bytef*>(input.data()),
                             static_cast<uInt>(input.size()))) +
        LittleEndian32(static_cast<std::uint32_t>(input.size()));
    EXPECT_EQ(written.substr(0, c.expectedHead.size()), c.expectedHead);
    EXPECT_TRUE(written == expected) << "deflate data or trailer differ";
    EXPECT_EQ(Shell("gzip -t " + Quote(dir_ / "out.gz")), 0);
    EXPECT_EQ(Shell("gzip -dc " + Quote(dir_ / "out.gz") + " > " + Quote(dir_ / "back")), 0);
    EXPECT_TRUE(ReadBytes(dir_ / "back") == input);
    EXPECT_TRUE(std::filesystem::exists(source)) << "DeleteSource is off";
}

INSTANTIATE_TEST_SUITE_P(
    HeaderTable, GzipHeaderTest,
    ::testing::Values(
        HeaderCase{"NoItems", THeader{}, "note", 6, TCompressionType::Standard, Z_DEFAULT_STRATEGY,
                   Fixed(0x00)},
        HeaderCase{"NameOnly", THeader{THeaderItem::filename}, "note", 6,
                   TCompressionType::Standard, Z_DEFAULT_STRATEGY, Fixed(0x08) + kName},
        HeaderCase{"CommentOnly", THeader{THeaderItem::comment}, "note", 6,
                   TCompressionType::Standard, Z_DEFAULT_STRATEGY,
                   Fixed(0x10) + std::string("note") + '\0'},
        HeaderCase{"NameAndComment", THeader{THeaderItem::filename, THeaderItem::comment}, "note",
                   6, TCompressionType::Standard, Z_DEFAULT_STRATEGY,
                   Fixed(0x18) + kName + std::string("note") + '\0'},
        HeaderCase{"EmptyCommentKeepsItsZero", THeader{THeaderItem::filename, THeaderItem::comment},
                   "", 6, TCompressionType::Standard, Z_DEFAULT_STRATEGY,
                   Fixed(0x18) + kName + '\0'},
        HeaderCase{"Level9HuffmanOnlyKeepsZeroExtraFlags", THeader{THeaderItem::filename}, "", 9,
                   TCompressionType::HuffmanOnly, Z_HUFFMAN_ONLY, Fixed(0x08) + kName},
        HeaderCase{"Level1Filtered", THeader{THeaderItem::filename}, "", 1,
                   TCompressionType::Filtered, Z_FILTERED, Fixed(0x08) + kName}),
    [](const auto& info) { return info.param.name; });

// zlib writes 2 or 4 into the extra-flags byte at some levels and strategies; the header stays
// the fixed one at every level and strategy all the same.
std::vector<HeaderCase> EveryLevelAndStrategy() {
    struct Strategy {
        const char* name;
        TCompressionType type;
        int zlibStrategy;
    };
    const Strategy strategies[] = {{"Standard", TCompressionType::Standard, Z_DEFAULT_STRATEGY},
                                   {"Filtered", TCompressionType::Filtered, Z_FILTERED},
                                   {"HuffmanOnly", TCompressionType::HuffmanOnly, Z_HUFFMAN_ONLY}};
    std::vector<HeaderCase> cases;
    for (int level = 1; level <= 9; ++level) {
        for (const Strategy& strategy : strategies) {
            cases.push_back({"Level" + std::to_string(level) + strategy.name,
                             THeader{THeaderItem::filename}, "", level, strategy.type,
                             strategy.zlibStrategy, Fixed(0x08) + kName});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LevelsAndStrategies, GzipHeaderTest,
                         ::testing::ValuesIn(EveryLevelAndStrategy()),
                         [](const auto& info) { return info.param.name; });

struct GnuGzipCase {
    const char* name;
    std::string command; // {in} and {out} are replaced by quoted paths
};

class GunzipInteropTest : public GzipFileTest, public ::testing::WithParamInterface<GnuGzipCase> {};

// Files made by GNU gzip, including several concatenated members, decompress byte for byte.
TEST_P(GunzipInteropTest, DecompressesWhatGnuGzipWrote) {
    const std::string input = SampleData(4 * kBlock + 77, 7);
    WriteBytes(dir_ / "a.000", input.substr(0, 20000));
    WriteBytes(dir_ / "b.000", input.substr(20000));
    WriteBytes(dir_ / "empty.000", "");
    WriteBytes(dir_ / "in.000", input);
    std::string command = GetParam().command;
    for (const std::string name : {"in", "out", "a", "b", "empty"}) {
        const std::string key = "{" + name + "}";
        const std::string path = Quote(dir_ / (name == "out" ? "in.000.gz" : name + ".000"));
        for (std::size_t at; (at = command.find(key)) != std::string::npos;) {
            command.replace(at, key.size(), path);
        }
    }
    ASSERT_EQ(Shell(command), 0) << command;
    Configure(dir_ / "in.000.gz", dir_ / "plain");

    ASSERT_EQ(gzip_.GunzipFile(), kDone);
    EXPECT_TRUE(ReadBytes(dir_ / "plain") == input);
}

INSTANTIATE_TEST_SUITE_P(GnuGzip, GunzipInteropTest,
                         ::testing::Values(GnuGzipCase{"Default", "gzip -c {in} > {out}"},
                                           GnuGzipCase{"Best", "gzip -9 -c {in} > {out}"},
                                           GnuGzipCase{"Fast", "gzip -1 -c {in} > {out}"},
                                           GnuGzipCase{"NoName", "gzip -n -c {in} > {out}"},
                                           GnuGzipCase{"NameAndTime", "gzip -N -c {in} > {out}"},
                                           GnuGzipCase{
                                               "ThreeMembersOneEmpty",
                                               "gzip -c {a} > {out} && gzip -c {empty} >> {out} && "
                                               "gzip -9 -c {b} >> {out}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty input goes both ways: through GzipFile, through GunzipFile, and from GNU gzip.
TEST_F(GzipFileTest, EmptyInputBothWays) {
    WriteBytes(dir_ / "game.000", "");
    Configure(dir_ / "game.000", dir_ / "empty.gz");
    ASSERT_EQ(gzip_.GzipFile(), kDone);
    EXPECT_TRUE(ReadBytes(dir_ / "empty.gz") ==
                Fixed(0x08) + kName + std::string("\x03\x00", 2) + std::string(8, '\0'));
    EXPECT_EQ(Shell("gzip -t " + Quote(dir_ / "empty.gz")), 0);

    ASSERT_EQ(Shell("gzip -c " + Quote(dir_ / "game.000") + " > " + Quote(dir_ / "gnu.gz")), 0);
    for (const std::string source : {"empty.gz", "gnu.gz", "game.000"}) {
        WriteBytes(dir_ / "out", "earlier content");
        Configure(dir_ / source, dir_ / "out");
        EXPECT_EQ(gzip_.GunzipFile(), kDone) << source;
        EXPECT_EQ(ReadBytes(dir_ / "out"), "") << source;
    }
}

// A file that is not gzip is copied unchanged, even when it starts like one.
TEST_F(GzipFileTest, PlainInputIsCopiedByteForByte) {
    std::string everyByte;
    for (int round = 0; round < 200; ++round) {
        for (int value = 0; value < 256; ++value) {
            everyByte += static_cast<char>((value + round) & 0xFF);
        }
    }
    const std::vector<std::string> inputs = {everyByte,
                                             std::string("\x1F\x00\x8B\x08", 4) + everyByte,
                                             std::string("\x1F\x8A", 2) + everyByte,
                                             std::string("\x1F"),
                                             std::string(1, '\0'),
                                             SampleData(2 * kBlock + 5)};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        WriteBytes(dir_ / "plain.000", inputs[i]);
        Configure(dir_ / "plain.000", dir_ / "copy");
        EXPECT_EQ(gzip_.GunzipFile(), kDone) << "input " << i;
        EXPECT_TRUE(ReadBytes(dir_ / "copy") == inputs[i]) << "input " << i;
    }
}

struct DamageCase {
    const char* name;
    void (*damage)(std::string& gz);
    GzipResult expected;
    std::size_t minimumKept;   // decompressed bytes that must already be in the output
    const char* expectedError; // the error line with WindowOnError on
};

constexpr std::size_t kDamagedSize = 6 * kBlock + 100;
constexpr std::size_t kFirstMember = 2 * kBlock;

class DamagedInputTest : public GzipFileTest, public ::testing::WithParamInterface<DamageCase> {};

// Damage is reported, what came before it is kept, and the source survives DeleteSource. zlib
// reports a bad check value as a failed read but a truncated member only when it is closed, so
// both paths appear here.
TEST_P(DamagedInputTest, ReportsFailureKeepsPrefixAndSource) {
    const DamageCase& c = GetParam();
    const std::string input = SampleData(kDamagedSize, 3);
    WriteBytes(dir_ / "first", input.substr(0, kFirstMember));
    WriteBytes(dir_ / "second", input.substr(kFirstMember));
    ASSERT_EQ(Shell("gzip -n -c " + Quote(dir_ / "first") + " > " + Quote(dir_ / "state.gz") +
                    " && gzip -n -c " + Quote(dir_ / "second") + " >> " + Quote(dir_ / "state.gz")),
              0);
    std::string gz = ReadBytes(dir_ / "state.gz");
    c.damage(gz);
    WriteBytes(dir_ / "state.gz", gz);
    Configure(dir_ / "state.gz", dir_ / "out");
    gzip_.SetDeleteSource(true);
    gzip_.SetWindowOnError(true);

    ::testing::internal::CaptureStderr();
    const int code = gzip_.GunzipFile();
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(code, Code(c.expected));
    EXPECT_EQ(errors, c.expectedError);
    const std::string out = ReadBytes(dir_ / "out");
    EXPECT_GE(out.size(), c.minimumKept);
    EXPECT_TRUE(input.compare(0, out.size(), out) == 0) << "output is not a prefix of the data";
    ASSERT_TRUE(std::filesystem::exists(dir_ / "state.gz"));
    EXPECT_TRUE(ReadBytes(dir_ / "state.gz") == gz);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedInputTest,
    ::testing::Values(
        DamageCase{"BadCrc", [](std::string& gz) { gz[gz.size() - 8] ^= 0x55; },
                   GzipResult::ReadFailed, kDamagedSize - kBlock, ""},
        DamageCase{"BadLength", [](std::string& gz) { gz[gz.size() - 3] ^= 0x01; },
                   GzipResult::ReadFailed, kDamagedSize - kBlock, ""},
        DamageCase{"TruncatedTrailer", [](std::string& gz) { gz.resize(gz.size() - 5); },
                   GzipResult::CloseFailed, kDamagedSize, "gzclose Error.\n"},
        DamageCase{"TruncatedInsideDeflate",
                   [](std::string& gz) { gz.resize(gz.size() - gz.size() / 4); },
                   GzipResult::CloseFailed, kFirstMember, "gzclose Error.\n"},
        // Block type 3 does not exist, so the first member's data are invalid from the start.
        DamageCase{"CorruptDeflateData", [](std::string& gz) { gz[10] = 0x07; },
                   GzipResult::ReadFailed, 0, ""},
        DamageCase{"BadCrcInFirstMember",
                   [](std::string& gz) {
                       // The first member ends where the second one's header begins: gzip -n
                       // -6 writes no time and no name, and Unix as the system.
                       const std::string header("\x1F\x8B\x08\0\0\0\0\0\0\x03", 10);
                       gz[gz.find(header, 10) - 8] ^= 0x55;
                   },
                   GzipResult::ReadFailed, kFirstMember - kBlock, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenFailureCase {
    const char* name;
    bool gunzip;
    const char* source; // relative to the test directory; "" stays the empty path
    const char* destination;
    GzipResult expected;
    const char* expectedErrorStart; // followed by the path that failed
    bool errorNamesSource;
};

class OpenFailureTest : public GzipFileTest,
                        public ::testing::WithParamInterface<OpenFailureCase> {};

// A source that cannot be opened touches no destination, and a destination that cannot be
// created leaves the source alone; the error line names the path, and only with WindowOnError.
// Only regular files count as files, and a destination that is the source cannot be created.
TEST_P(OpenFailureTest, ReturnsCodeAndLeavesFilesAlone) {
    const OpenFailureCase& c = GetParam();
    WriteBytes(dir_ / "state.000", "the state");
    WriteBytes(dir_ / "work.dec", "earlier work file");
    std::filesystem::create_directory(dir_.Path() / "folder");
    std::filesystem::create_symlink(dir_ / "state.000", dir_ / "alias.000");
    // A device through a link of the test's own, so that even a DeleteSource gone wrong removes
    // only the link.
    std::filesystem::create_symlink("/dev/null", dir_ / "device");
    const std::string source = *c.source == '\0' ? std::string() : dir_ / c.source;
    const std::string destination = dir_ / c.destination;
    Configure(source, destination);
    gzip_.SetDeleteSource(true);

    for (const bool windowOnError : {true, false}) {
        gzip_.SetWindowOnError(windowOnError);
        ::testing::internal::CaptureStderr();
        const int code = c.gunzip ? gzip_.GunzipFile() : gzip_.GzipFile();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(code, Code(c.expected));
        const std::string named = c.errorNamesSource ? source : destination;
        EXPECT_EQ(errors, windowOnError ? c.expectedErrorStart + named + "\n" : "");
        EXPECT_EQ(ReadBytes(dir_ / "state.000"), "the state");
        EXPECT_EQ(ReadBytes(dir_ / "work.dec"), "earlier work file");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "new.dec"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"GzipMissingSource", false, "missing.000", "work.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GunzipMissingSource", true, "missing.000", "work.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GunzipEmptyPath", true, "", "work.dec", GzipResult::SourceNotOpened,
                        "Can't open: ", true},
        OpenFailureCase{"GunzipMissingSourceCreatesNothing", true, "missing.000", "new.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GzipDirectorySource", false, "folder", "work.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GunzipDirectorySource", true, "folder", "work.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GzipDestinationNotCreatable", false, "state.000", "no/such/dir/x.gz",
                        GzipResult::DestinationNotCreated, "Can't open: ", false},
        OpenFailureCase{"GunzipDestinationNotCreatable", true, "state.000", "no/such/dir/x",
                        GzipResult::DestinationNotCreated, "Can't create: ", false},
        OpenFailureCase{"GzipDeviceSource", false, "device", "work.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GunzipDeviceSource", true, "device", "work.dec",
                        GzipResult::SourceNotOpened, "Can't open: ", true},
        OpenFailureCase{"GzipDeviceDestination", false, "state.000", "device",
                        GzipResult::DestinationNotCreated, "Can't open: ", false},
        OpenFailureCase{"GunzipDeviceDestination", true, "state.000", "device",
                        GzipResult::DestinationNotCreated, "Can't create: ", false},
        OpenFailureCase{"GzipDestinationIsSource", false, "state.000", "state.000",
                        GzipResult::DestinationNotCreated, "Can't open: ", false},
        OpenFailureCase{"GunzipDestinationIsSource", true, "work.dec", "work.dec",
                        GzipResult::DestinationNotCreated, "Can't create: ", false},
        OpenFailureCase{"GzipDestinationLinksToSource", false, "state.000", "alias.000",
                        GzipResult::DestinationNotCreated, "Can't open: ", false},
        OpenFailureCase{"GunzipDestinationLinksToSource", true, "state.000", "alias.000",
                        GzipResult::DestinationNotCreated, "Can't create: ", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CreateCase {
    const char* name;
    Occupant occupant;
    Replaceable replaceable;
    std::optional<FileRefusal> refusal; // none: the file is opened and emptied
};

class CreateForWritingTest : public ::testing::TestWithParam<CreateCase> {
protected:
    TempDir dir_;
};

// CreateForWriting never follows a link and empties an existing file only when replaceable allows
// it; a refused file, and what a link leads to, keep their content.
TEST_P(CreateForWritingTest, EmptiesOnlyWhatItMay) {
    const CreateCase& c = GetParam();
    const std::string path = dir_ / "work.dec";
    const std::string other = dir_ / "other";
    if (!PlaceOccupant(c.occupant, path, other, "earlier content")) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    std::error_code error;
    PosixFile file = PosixFile::CreateForWriting(path, error, nullptr, c.replaceable);

    if (!c.refusal) {
        ASSERT_TRUE(file.IsOpen()) << error.message();
        EXPECT_TRUE(file.WriteAll("new", 3));
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(ReadBytes(path), "new");
        return;
    }
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error, make_error_code(*c.refusal)) << error.message();
    if (c.occupant == Occupant::DanglingLink) {
        EXPECT_FALSE(std::filesystem::exists(other)) << "the link was followed";
    } else {
        EXPECT_EQ(ReadBytes(c.occupant == Occupant::NobodysFile ? path : other), "earlier content");
    }
}

constexpr Replaceable kOwn = Replaceable::OwnFileOnly;
constexpr Replaceable kAny = Replaceable::AnyRegularFile;
constexpr FileRefusal kLinkRefused = FileRefusal::SymbolicLink;
constexpr FileRefusal kOtherLinks = FileRefusal::HasOtherLinks;
constexpr FileRefusal kOtherUser = FileRefusal::OwnedByAnotherUser;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Occupants, CreateForWritingTest,
    ::testing::Values(
        CreateCase{"NewFile",             Occupant::Nothing,      kOwn, std::nullopt},
        CreateCase{"OwnFile",             Occupant::OwnFile,      kOwn, std::nullopt},
        CreateCase{"Link",                Occupant::LinkToFile,   kOwn, kLinkRefused},
        CreateCase{"LinkAnyFile",         Occupant::LinkToFile,   kAny, kLinkRefused},
        CreateCase{"DanglingLinkAnyFile", Occupant::DanglingLink, kAny, kLinkRefused},
        CreateCase{"HardLink",            Occupant::HardLink,     kOwn, kOtherLinks},
        CreateCase{"HardLinkAnyFile",     Occupant::HardLink,     kAny, std::nullopt},
        CreateCase{"NobodysFile",         Occupant::NobodysFile,  kOwn, kOtherUser},
        CreateCase{"NobodysFileAnyFile",  Occupant::NobodysFile,  kAny, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Reading goes through a link, writing never does; a loop of links, on the way or the file
// itself, keeps the system's own error rather than counting as a refused link.
TEST(PosixFile, OnlyReadingFollowsLinks) {
    TempDir dir;
    WriteBytes(dir / "file", "content");
    std::filesystem::create_symlink(dir / "file", dir / "link");
    std::filesystem::create_symlink(dir / "loop", dir / "loop");
    std::error_code error;

    EXPECT_TRUE(PosixFile::OpenForReading(dir / "link", error).IsOpen()) << error.message();
    EXPECT_FALSE(PosixFile::OpenForWriting(dir / "link", error).IsOpen());
    EXPECT_EQ(error, make_error_code(FileRefusal::SymbolicLink)) << error.message();
    EXPECT_FALSE(PosixFile::CreateForWriting(dir / "loop/file", error).IsOpen());
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels) << error.message();
    EXPECT_FALSE(PosixFile::OpenForReading(dir / "loop", error).IsOpen());
    EXPECT_EQ(error, std::errc::too_many_symbolic_link_levels) << error.message();
    EXPECT_EQ(ReadBytes(dir / "file"), "content");
}

// A header item that cannot be written (here: beyond the file size limit) is an error of the
// destination, not of the source, which stays.
TEST_F(GzipFileTest, HeaderWriteFailureIsADestinationError) {
    WriteBytes(dir_ / "state.000", SampleData(kBlock + 10));
    Configure(dir_ / "state.000", dir_ / "out.gz");
    gzip_.SetDeleteSource(true);
    gzip_.SetGzipHeader({THeaderItem::filename, THeaderItem::comment});
    struct Case {
        rlim_t limit; // bytes of the header that still fit
        const char* item;
    };
    for (const Case& c : {Case{4, "gzip header"}, Case{12, "file name"}, Case{22, "comment"}}) {
        SCOPED_TRACE(c.item);
        {
            const FileSizeLimit limit(c.limit);
            try {
                gzip_.GzipFile();
                ADD_FAILURE() << "no error raised";
            } catch (const TDestinationError& error) {
                EXPECT_EQ(error.code(), std::errc::file_too_large);
                EXPECT_NE(std::string(error.what()).find(c.item), std::string::npos)
                    << error.what();
                EXPECT_NE(std::string(error.what()).find(dir_ / "out.gz"), std::string::npos);
            }
        }
        EXPECT_TRUE(std::filesystem::exists(dir_ / "state.000"));
    }
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// An error thrown by a progress callback passes through the operation, which closes every file
// on its way out, zlib's reader included, whether the callback throws at the first notification
// or in the middle of the copy.
TEST_F(GzipFileTest, ThrowingProgressCallbackLeavesNoFileOpen) {
    const std::string input = SampleData(10 * kBlock, 12);
    WriteBytes(dir_ / "plain.000", input);
    ASSERT_EQ(Shell("gzip -c " + Quote(dir_ / "plain.000") + " > " + Quote(dir_ / "state.gz")), 0);
    gzip_.SetProgressStep(10);
    struct Case {
        bool gunzip;
        const char* source;
        int throwAt; // the notification that throws, counted from 1
    };
    for (const Case& c :
         {Case{true, "state.gz", 1}, Case{true, "state.gz", 3}, Case{true, "plain.000", 3},
          Case{false, "plain.000", 1}, Case{false, "plain.000", 3}}) {
        SCOPED_TRACE(std::string(c.source) + (c.gunzip ? " gunzip" : " gzip") + " throws at " +
                     std::to_string(c.throwAt));
        Configure(dir_ / c.source, dir_ / "out");
        int notifications = 0;
        gzip_.SetOnProgress([&](TGzip&) {
            if (++notifications == c.throwAt) {
                throw std::runtime_error("stopped by the callback");
            }
        });
        const int before = OpenDescriptors();
        EXPECT_THROW(c.gunzip ? gzip_.GunzipFile() : gzip_.GzipFile(), std::runtime_error);
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_TRUE(std::filesystem::exists(dir_ / c.source));
    }
}

// Failures inside the copy loops: a source whose reads fail (reading /proc/self/mem at offset 0
// always fails), and a destination that stops growing at the file size limit. The gzip writer
// cannot finish its member after a lost block, so its close fails as well and decides the code.
TEST_F(GzipFileTest, CopyLoopFailuresReturnTheirCodes) {
    WriteBytes(dir_ / "state.000", SampleData(8 * kBlock, 8));
    gzip_.SetDeleteSource(true);
    struct Case {
        bool gunzip;
        const char* source;
        bool limitSize;
        GzipResult expected;
    };
    const Case cases[] = {{false, "/proc/self/mem", false, GzipResult::ReadFailed},
                          {true, "/proc/self/mem", false, GzipResult::ReadFailed},
                          {false, "state.000", true, GzipResult::CloseFailed},
                          {true, "state.000", true, GzipResult::WriteFailed}};
    constexpr rlim_t kLimit = 20000;
    for (const Case& c : cases) {
        const std::string source = c.source[0] == '/' ? c.source : dir_ / c.source;
        Configure(source, dir_ / "out");
        int code;
        {
            std::optional<FileSizeLimit> limit;
            if (c.limitSize) {
                limit.emplace(kLimit);
            }
            code = c.gunzip ? gzip_.GunzipFile() : gzip_.GzipFile();
        }

        EXPECT_EQ(code, Code(c.expected)) << c.source << " gunzip " << c.gunzip;
        EXPECT_TRUE(std::filesystem::exists(source)) << c.source;
        if (c.limitSize) {
            EXPECT_EQ(std::filesystem::file_size(dir_ / "out"), kLimit);
        }
    }
}

// After a successful operation DeleteSource removes the input; without it the input stays.
TEST_F(GzipFileTest, DeleteSourceAfterSuccessOnly) {
    const std::string input = SampleData(kBlock + 3);
    for (const bool deleteSource : {false, true}) {
        WriteBytes(dir_ / "state.000", input);
        gzip_.SetDeleteSource(deleteSource);
        Configure(dir_ / "state.000", dir_ / "state.gz");
        ASSERT_EQ(gzip_.GzipFile(), kDone);
        EXPECT_EQ(std::filesystem::exists(dir_ / "state.000"), !deleteSource);

        Configure(dir_ / "state.gz", dir_ / "state.dec");
        ASSERT_EQ(gzip_.GunzipFile(), kDone);
        EXPECT_EQ(std::filesystem::exists(dir_ / "state.gz"), !deleteSource);
        EXPECT_TRUE(ReadBytes(dir_ / "state.dec") == input);
    }
}

// Records every notification through the overridable hook, which must be what the loops call.
class RecordingGzip : public TGzip {
public:
    std::vector<int> seen;

protected:
    void NotifyProgress() override {
        seen.push_back(Progress());
        TGzip::NotifyProgress();
    }
};

struct ProgressCase {
    const char* name;
    bool gunzip;
    int step;
    std::size_t size;
    std::vector<int> expected;
};

class ProgressTest : public ::testing::TestWithParam<ProgressCase> {
protected:
    TempDir dir_;
};

// A plain input of exactly 25 blocks moves 4 % per block in both loops, so the notified values
// follow from the step alone: each one is the first block reaching the last value plus the step,
// and the final block always notifies with 100.
TEST_P(ProgressTest, NotifiesAtEachFurtherStepAndAtTheEnd) {
    const ProgressCase& c = GetParam();
    WriteBytes(dir_ / "state.000", SampleData(c.size));
    RecordingGzip gzip;
    gzip.SetWindowOnError(false);
    gzip.SetFileSource(dir_ / "state.000");
    gzip.SetFileDestination(dir_ / "out");
    int callbacks = 0;
    gzip.SetOnProgress([&](TGzip& sender) {
        EXPECT_EQ(&sender, &gzip);
        ++callbacks;
    });

    // A run with notifications first, so that a step of 0 must still reset Progress.
    gzip.SetProgressStep(10);
    ASSERT_EQ(c.gunzip ? gzip.GunzipFile() : gzip.GzipFile(), kDone);
    gzip.seen.clear();
    callbacks = 0;

    gzip.SetProgressStep(c.step);
    ASSERT_EQ(c.gunzip ? gzip.GunzipFile() : gzip.GzipFile(), kDone);
    EXPECT_EQ(gzip.seen, c.expected);
    EXPECT_EQ(callbacks, static_cast<int>(c.expected.size()));
    EXPECT_EQ(gzip.Progress(), c.expected.empty() ? 0 : c.expected.back());
}

const std::vector<int> kTenSteps = {0, 12, 24, 36, 48, 60, 72, 84, 96, 100};

INSTANTIATE_TEST_SUITE_P(
    Steps, ProgressTest,
    ::testing::Values(ProgressCase{"GzipStep0", false, 0, 25 * kBlock, {}},
                      ProgressCase{"GunzipStep0", true, 0, 25 * kBlock, {}},
                      ProgressCase{"GzipStep10", false, 10, 25 * kBlock, kTenSteps},
                      ProgressCase{"GunzipStep10", true, 10, 25 * kBlock, kTenSteps},
                      ProgressCase{"GzipStep25", false, 25, 25 * kBlock, {0, 28, 56, 84, 100}},
                      ProgressCase{"GunzipStep25", true, 25, 25 * kBlock, {0, 28, 56, 84, 100}},
                      // A block that lands exactly on the next step notifies.
                      ProgressCase{"GzipStep20", false, 20, 25 * kBlock, {0, 20, 40, 60, 80, 100}},
                      ProgressCase{"GunzipStep20", true, 20, 25 * kBlock, {0, 20, 40, 60, 80, 100}},
                      ProgressCase{"GzipStep100", false, 100, 25 * kBlock, {0, 100}},
                      ProgressCase{"GunzipEmpty", true, 10, 0, {0, 100}},
                      ProgressCase{"GzipEmpty", false, 10, 0, {0, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

// For gzip input the percentage follows the compressed position: it stays within 0..100, rises
// by at least the step, and ends with exactly one 100 for several members too.
TEST_F(GzipFileTest, GunzipProgressOfMultiMemberInputStaysInRange) {
    const std::string input = SampleData(40 * kBlock, 5);
    WriteBytes(dir_ / "a", input.substr(0, 10 * kBlock));
    WriteBytes(dir_ / "b", input.substr(10 * kBlock));
    ASSERT_EQ(Shell("gzip -c " + Quote(dir_ / "a") + " > " + Quote(dir_ / "s.gz") + " && gzip -c " +
                    Quote(dir_ / "b") + " >> " + Quote(dir_ / "s.gz")),
              0);
    RecordingGzip gzip;
    gzip.SetFileSource(dir_ / "s.gz");
    gzip.SetFileDestination(dir_ / "out");
    gzip.SetProgressStep(10);

    ASSERT_EQ(gzip.GunzipFile(), kDone);
    ASSERT_GE(gzip.seen.size(), 3U);
    EXPECT_EQ(gzip.seen.front(), 0);
    EXPECT_EQ(gzip.seen.back(), 100);
    for (std::size_t i = 1; i + 1 < gzip.seen.size(); ++i) {
        EXPECT_GE(gzip.seen[i] - gzip.seen[i - 1], 10) << "notification " << i;
        EXPECT_LT(gzip.seen[i], 100) << "notification " << i;
    }
    EXPECT_TRUE(ReadBytes(dir_ / "out") == input);
}

} // namespace
} // namespace packrelay
