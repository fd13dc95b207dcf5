// The editor's one inflate loop reads a file and a buffer alike: every member, damage and
// truncation told apart from a reader or a taker that failed; its deflate loop writes what
// zlib reads back with the header asked for; and a zlib stream of a given length (an rzip
// chunk) is inflated exactly, within its bound.
#include "gzip/gzip_stream.h"
#include "qt_printers.h"
#include "test_files.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

namespace partyforge::test {
namespace {

using gzip::Gunzipped;

// Bytes that compress, yet differ all along, so that a block read twice or left out shows.
QByteArray PlainBytes(qsizetype length, int seed) {
    QByteArray bytes(length, Qt::Uninitialized);
    quint32 x = 2463534242U + static_cast<quint32>(seed);
    for (qsizetype i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(i % 7 == 0 ? x : i / 1000);
    }
    return bytes;
}

// One member as zlib writes it, independent of the stream under test.
QByteArray ZlibMember(const QByteArray& plain) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, plain.size())), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.truncate(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

struct Unpacked {
    Gunzipped result = Gunzipped::Failed;
    QByteArray plain;
    QString why;
};

Unpacked UnpackFrom(QIODevice& in) {
    Unpacked got;
    got.result = gzip::Gunzip(
        in,
        [&got](const char* data, qsizetype size, QString*) {
            got.plain.append(data, size);
            return true;
        },
        &got.why);
    return got;
}

struct StreamCase {
    const char* name;
    QByteArray packed;
    Gunzipped result;
    QByteArray plain;   // for a whole stream
    const char* reason; // a part of the reason, for a damaged one
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

const QByteArray kFirst = PlainBytes(700 * 1024, 1); // more than two blocks of the loop
const QByteArray kSecond = PlainBytes(3000, 2);

QByteArray WithFlippedByte(QByteArray bytes, qsizetype fromEnd) {
    bytes[bytes.size() - fromEnd] = static_cast<char>(~bytes[bytes.size() - fromEnd]);
    return bytes;
}

// Hands out one byte per read, as a pipe hands out whatever has arrived.
class TrickleDevice : public QIODevice {
public:
    explicit TrickleDevice(const QByteArray& data) : data_(data) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return data_.size(); }

protected:
    qint64 readData(char* to, qint64 most) override {
        if (most <= 0 || pos() >= data_.size())
            return 0;
        *to = data_[pos()];
        return 1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
};

class GunzipTest : public ::testing::TestWithParam<StreamCase> {};

// The same bytes from a file, from memory and a byte at a time give the same result and the
// same plain bytes.
TEST_P(GunzipTest, FileAndBufferGiveTheSameBytes) {
    const StreamCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.000"));
    WriteFile(path, c.packed);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.read(5); // the stream reads from the start, wherever the device stands
    QByteArray held = c.packed;
    QBuffer buffer(&held);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TrickleDevice trickle(c.packed);
    ASSERT_TRUE(trickle.open(QIODevice::ReadOnly | QIODevice::Unbuffered));

    for (QIODevice* in : {static_cast<QIODevice*>(&file), static_cast<QIODevice*>(&buffer),
                          static_cast<QIODevice*>(&trickle)}) {
        SCOPED_TRACE(in == &file ? "file" : in == &buffer ? "buffer" : "a byte at a time");
        const Unpacked got = UnpackFrom(*in);
        EXPECT_EQ(got.result, c.result) << got.why.toStdString();
        if (c.result == Gunzipped::Whole)
            EXPECT_TRUE(got.plain == c.plain) << got.plain.size() << " of " << c.plain.size();
        else
            EXPECT_TRUE(got.why.contains(QLatin1String(c.reason))) << got.why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, GunzipTest,
    ::testing::Values(
        StreamCase{"OneMember", ZlibMember(kFirst), Gunzipped::Whole, kFirst, ""},
        StreamCase{"TwoMembers", ZlibMember(kFirst) + ZlibMember(kSecond), Gunzipped::Whole,
                   kFirst + kSecond, ""},
        StreamCase{"EmptyMemberBetween", ZlibMember(kSecond) + ZlibMember({}) + ZlibMember(kSecond),
                   Gunzipped::Whole, kSecond + kSecond, ""},
        StreamCase{"BytesAfterAMemberAreIgnored", ZlibMember(kSecond) + QByteArray(100, '\0'),
                   Gunzipped::Whole, kSecond, ""},
        StreamCase{"OneByteAfterAMember", ZlibMember(kSecond) + QByteArray(1, '\x1f'),
                   Gunzipped::Whole, kSecond, ""},
        StreamCase{"CutWithinTheData",
                   ZlibMember(kFirst).left(20000),
                   Gunzipped::Damaged,
                   {},
                   "ends early"},
        StreamCase{"CutWithinTheTrailer",
                   ZlibMember(kFirst).chopped(3),
                   Gunzipped::Damaged,
                   {},
                   "ends early"},
        StreamCase{"SecondMemberCut",
                   ZlibMember(kSecond) + ZlibMember(kFirst).left(30),
                   Gunzipped::Damaged,
                   {},
                   "ends early"},
        StreamCase{"SecondMemberOnlyBegun",
                   ZlibMember(kSecond) + QByteArray("\x1f\x8b", 2),
                   Gunzipped::Damaged,
                   {},
                   "ends early"},
        StreamCase{"WrongCheck",
                   WithFlippedByte(ZlibMember(kSecond), 6),
                   Gunzipped::Damaged,
                   {},
                   "incorrect data check"},
        StreamCase{"WrongLength",
                   WithFlippedByte(ZlibMember(kSecond), 1),
                   Gunzipped::Damaged,
                   {},
                   "incorrect length check"},
        StreamCase{"NotGzip", kSecond, Gunzipped::Damaged, {}, "incorrect header check"},
        StreamCase{"Empty", {}, Gunzipped::Damaged, {}, "ends early"}),
    [](const auto& info) { return std::string(info.param.name); });

// A taker that refuses ends the stream as failed with its own reason, and is not asked again.
TEST(GunzipStopTest, RefusingTakerFailsWithItsReason) {
    QByteArray packed = ZlibMember(kFirst);
    QBuffer in(&packed);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    int asked = 0;
    QString why;
    const Gunzipped result = gzip::Gunzip(
        in,
        [&asked](const char*, qsizetype, QString* reason) {
            ++asked;
            *reason = QStringLiteral("enough");
            return false;
        },
        &why);
    EXPECT_EQ(result, Gunzipped::Failed);
    EXPECT_EQ(why, QStringLiteral("enough"));
    EXPECT_EQ(asked, 1);
}

// A device that cannot be read is a failure of the reader, not damage.
TEST(GunzipStopTest, UnreadableDeviceFails) {
    QFile closed(QStringLiteral("/nonexistent/state.000"));
    QString why;
    EXPECT_EQ(gzip::Gunzip(
                  closed, [](const char*, qsizetype, QString*) { return true; }, &why),
              Gunzipped::Failed);
    EXPECT_FALSE(why.isEmpty());
}

// What Gzip writes, zlib reads back: the plain bytes, and the name, comment and time asked for.
TEST(GzipTest, WritesOneMemberWithTheHeaderAskedFor) {
    QByteArray plain = kFirst;
    QBuffer in(&plain);
    QByteArray packed;
    QBuffer out(&packed);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    const gzip::GzipHeader header{"game.000", "/home/a/game.000", 1700000000};
    QString why;
    ASSERT_TRUE(gzip::Gzip(in, out, 9, &header, &why)) << why.toStdString();

    z_stream stream{};
    ASSERT_EQ(inflateInit2(&stream, MAX_WBITS + 16), Z_OK);
    char name[64] = {};
    char comment[64] = {};
    gz_header items{};
    items.name = reinterpret_cast<Bytef*>(name);
    items.name_max = sizeof name - 1;
    items.comment = reinterpret_cast<Bytef*>(comment);
    items.comm_max = sizeof comment - 1;
    ASSERT_EQ(inflateGetHeader(&stream, &items), Z_OK);
    QByteArray back(plain.size() + 1, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(back.data());
    stream.avail_out = static_cast<uInt>(back.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0U); // one member, nothing after it
    back.truncate(back.size() - stream.avail_out);
    inflateEnd(&stream);
    EXPECT_TRUE(back == plain);
    EXPECT_STREQ(name, "game.000");
    EXPECT_STREQ(comment, "/home/a/game.000");
    EXPECT_EQ(items.time, 1700000000U);
    EXPECT_EQ(items.os, 3); // Unix
}

// Asked to stop between blocks, Gzip stops as cancelled.
TEST(GzipTest, StopsWhenToldTo) {
    QByteArray plain = kFirst;
    QBuffer in(&plain);
    QByteArray packed;
    QBuffer out(&packed);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    int asked = 0;
    QString why;
    EXPECT_FALSE(gzip::Gzip(in, out, 6, nullptr, &why, [&asked] { return ++asked < 2; }));
    EXPECT_EQ(why, QStringLiteral("cancelled"));
    EXPECT_EQ(asked, 2);
}

} // namespace
} // namespace partyforge::test

namespace partyforge::test {
namespace {

using gzip::Inflated;

struct ZlibChunkCase {
    std::string name;
    // The chunk's bytes from one zlib stream, and the length and bound it is read with.
    std::function<QByteArray(const QByteArray& stream)> bytes;
    qint64 extraLength; // added to the stream's own length
    qint64 most;        // -1: the plain size
    Inflated result;
};

void PrintTo(const ZlibChunkCase& c, std::ostream* os) {
    *os << c.name;
}

// clang-format off
const ZlibChunkCase kZlibChunks[] = {
    {"whole", [](const QByteArray& s) { return s; }, 0, -1, Inflated::Whole},
    {"bound_is_the_plain_size", [](const QByteArray& s) { return s; }, 0, 300000, Inflated::Whole},
    {"one_byte_beyond_the_bound", [](const QByteArray& s) { return s; }, 0, 299999, Inflated::TooLong},
    {"stream_ends_before_the_length", [](const QByteArray& s) { return s + "xyz"; }, 3, -1, Inflated::Damaged},
    {"length_ends_within_the_stream", [](const QByteArray& s) { return s; }, -1, -1, Inflated::Damaged},
    {"stream_cut_short", [](const QByteArray& s) { return s.left(s.size() - 1); }, 0, -1, Inflated::Damaged},
    {"gzip_wrapper", [](const QByteArray&) { return Gzip(QByteArray(300000, 'g')); }, 0, -1, Inflated::Damaged},
};
// clang-format on

class ZlibChunk : public ::testing::TestWithParam<ZlibChunkCase> {};

TEST_P(ZlibChunk, InflatesExactlyItsLengthWithinItsBound) {
    const ZlibChunkCase& c = GetParam();
    const QByteArray plain = PlainBytes(300000, 3);
    QByteArray stream(static_cast<qsizetype>(compressBound(plain.size())), Qt::Uninitialized);
    uLongf size = static_cast<uLongf>(stream.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                        reinterpret_cast<const Bytef*>(plain.constData()), plain.size(), 6),
              Z_OK);
    stream.truncate(static_cast<qsizetype>(size));
    // A chunk in the middle of a file: the bytes before it are not read, those after it not.
    QByteArray file = "before" + c.bytes(stream) + "after";
    QBuffer in(&file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(in.seek(6));
    const qint64 length = c.bytes(stream).size() - (c.extraLength < 0 ? 1 : 0);
    const qint64 most = c.most < 0 ? plain.size() : c.most;
    QByteArray out;
    QString why;
    const auto take = [&](const char* data, qsizetype count, QString*) {
        out.append(data, count);
        return true;
    };
    const Inflated result = gzip::InflateZlibStream(in, length, most, take, &why);
    EXPECT_EQ(result, c.result) << why.toStdString();
    EXPECT_LE(out.size(), most);
    if (result == Inflated::Whole) {
        EXPECT_EQ(out, plain);
        EXPECT_EQ(in.pos(), 6 + length);
    } else {
        EXPECT_FALSE(why.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZlibChunk, ::testing::ValuesIn(kZlibChunks),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace partyforge::test
