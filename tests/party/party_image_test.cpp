#include "party/party_image.h"
#include "party/value_codecs.h"
#include "test_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace partyforge::party;
using partyforge::test::ReadFile;
using partyforge::test::WriteFile;

namespace {

// Offsets written out independently of the layout table, so a slip there shows.
constexpr std::int64_t kNames = 79939;
constexpr std::int64_t kLucre = 79975;
constexpr std::int64_t kRecords = 195125;
constexpr std::int64_t kStateEnd = 197429;

std::int64_t recordOffset(int member) {
    return kRecords + (member - 1) * 768;
}

QByteArray patternState(qsizetype length, int seed) {
    QByteArray bytes(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) &
                                     0xFF); // odd stride: any 256 in a row hold every value
    return bytes;
}

std::uint8_t at(const QByteArray& bytes, std::int64_t offset) {
    return static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(offset)]);
}

void put(QByteArray& bytes, std::int64_t offset, int value) {
    bytes[static_cast<qsizetype>(offset)] = static_cast<char>(value);
}

class PlainStateFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QString writeFile(const QString& name, const QByteArray& bytes) {
        WriteFile(path(name), bytes);
        return path(name);
    }

    static bool load(PartyImage& image, const QString& p,
                     partyforge::failure::Failure* error = nullptr) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return image.readRegions(f, error);
    }

    static bool save(const PartyImage& image, const QString& p) {
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        return image.writeRegions(f);
    }

    QTemporaryDir dir_;
};

TEST_F(PlainStateFile, RegionsRoundTripEveryByteValueAtEveryPlace) {
    // Over all seeds every region byte, opaque stretches and name companion bytes included,
    // takes every value 0..255 once.
    for (int seed = 0; seed < 256; ++seed) {
        SCOPED_TRACE(seed);
        const QByteArray source = patternState(kStateEnd + 100, seed);
        const QString sourcePath = writeFile("source.000", source);

        // The target differs from the source in every region byte but not in Lucre,
        // which writeRegions leaves to WriteTriple.
        QByteArray target = source;
        for (std::int64_t i = kNames; i < kNames + 36; ++i)
            put(target, i, ~at(source, i));
        for (std::int64_t i = kRecords; i < kStateEnd; ++i)
            put(target, i, ~at(source, i));
        const QString targetPath = writeFile("target.000", target);

        PartyImage image;
        ASSERT_TRUE(load(image, sourcePath));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.namesBlock().data()), 36),
                  source.mid(kNames, 36));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.lucre().data()), 3),
                  source.mid(kLucre, 3));
        for (int m = 1; m <= 3; ++m)
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(
                                     image.memberRecord(*memberFromNumber(m)).data()),
                                 768),
                      source.mid(recordOffset(m), 768));

        ASSERT_TRUE(save(image, targetPath));
        const QByteArray written = ReadFile(targetPath);
        ASSERT_EQ(written.size(), source.size());
        if (written != source) {
            for (qsizetype i = 0; i < written.size(); ++i)
                ASSERT_EQ(at(written, i), at(source, i)) << "first difference at offset " << i;
        }
    }
}

TEST_F(PlainStateFile, FieldsComposeFromTheirFileOffsets) {
    struct Case {
        int member;
        RecordField field;
        std::int64_t fileOffset;
        int width;
    };
    const Case cases[] = {
        {2, RecordField::HPL, 195893, 2},           {1, RecordField::DefL, 195214, 2},
        {1, RecordField::HPL, 195125, 2},           {1, RecordField::ExpLow, 195125 + 13, 2},
        {2, RecordField::ExpHigh, 195893 + 11, 2},  {3, RecordField::MPRCopy, 196661 + 215, 2},
        {3, RecordField::MagDefR, 196661 + 107, 2}, {3, RecordField::Class, 196661 + 33, 1},
        {2, RecordField::Level, 195893 + 31, 1},    {1, RecordField::EvdRateR, 195125 + 104, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "member " << c.member << " offset " << c.fileOffset);
        // A fresh state for every case, so that one case's fault does not spread to the next.
        QByteArray bytes = patternState(kStateEnd, 0);
        put(bytes, c.fileOffset, 0x34);
        if (c.width == 2)
            put(bytes, c.fileOffset + 1, 0x12);
        const QString statePath = writeFile("state.000", bytes);
        PartyImage image;
        ASSERT_TRUE(load(image, statePath));
        EXPECT_EQ(image.field(*memberFromNumber(c.member), c.field), c.width == 2 ? 0x1234 : 0x34);

        // Setting the field and saving changes exactly its bytes in the file.
        image.setField(*memberFromNumber(c.member), c.field, c.width == 2 ? 0x5678 : 0x78);
        ASSERT_TRUE(save(image, statePath));
        const QByteArray saved = ReadFile(statePath);
        ASSERT_EQ(saved.size(), bytes.size());
        std::vector<std::int64_t> changed;
        for (qsizetype i = 0; i < saved.size(); ++i)
            if (saved[i] != bytes[i])
                changed.push_back(i);
        const std::vector<std::int64_t> expected =
            c.width == 2 ? std::vector<std::int64_t>{c.fileOffset, c.fileOffset + 1}
                         : std::vector<std::int64_t>{c.fileOffset};
        EXPECT_EQ(changed, expected);
        EXPECT_EQ(at(saved, c.fileOffset), 0x78);
        if (c.width == 2) {
            EXPECT_EQ(at(saved, c.fileOffset + 1), 0x56);
        }
    }
}

TEST_F(PlainStateFile, NameFieldsAndLastRecordByteSitAtTheirOffsets) {
    QByteArray bytes = patternState(kStateEnd, 5);
    put(bytes, kStateEnd - 1, 0xA5);
    const QString statePath = writeFile("exact.000", bytes); // exactly long enough
    PartyImage image;
    ASSERT_TRUE(load(image, statePath));
    EXPECT_EQ(image.memberRecord(Member::Third)[767], 0xA5);

    const std::int64_t nameOffsets[] = {79939, 79951, 79963};
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        const NameField name = image.nameField(*memberFromNumber(m));
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(name[i], at(bytes, nameOffsets[m - 1] + i));
    }

    NameField bob{0x42, 0x00, 0x6F, 0x00, 0x62, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20};
    image.setNameField(Member::Second, bob);
    ASSERT_TRUE(save(image, statePath));
    const QByteArray saved = ReadFile(statePath);
    ASSERT_EQ(saved.size(), bytes.size());
    for (qsizetype i = 0; i < saved.size(); ++i) {
        if (i >= 79951 && i < 79963) {
            EXPECT_EQ(at(saved, i), bob[i - 79951]) << i;
        } else if (saved[i] != bytes[i]) {
            ADD_FAILURE() << "byte changed at " << i;
        }
    }
}

TEST(PartyImageFields, FFFFReadsSignedOrUnsignedByType) {
    struct Case {
        RecordField field;
        int offset;
        int expected;
    };
    const Case cases[] = {
        {RecordField::HPL, 0, -1},
        {RecordField::MPL, 2, -1},
        {RecordField::ExpHigh, 11, -1},
        {RecordField::ExpLow, 13, 65535},
        {RecordField::HPR, 16, -1},
        {RecordField::MPR, 18, -1},
        {RecordField::ATKL, 81, -1},
        {RecordField::DefL, 89, -1},
        {RecordField::MagDefL, 91, -1},
        {RecordField::ATKR, 97, -1},
        {RecordField::DefR, 105, -1},
        {RecordField::MagDefR, 107, -1},
        {RecordField::HPRCopy, 213, -1},
        {RecordField::MPRCopy, 215, -1},
        // 8-bit fields are unsigned.
        {RecordField::Str, 4, 255},
        {RecordField::Agl, 5, 255},
        {RecordField::Vit, 6, 255},
        {RecordField::Int, 7, 255},
        {RecordField::Spirit, 8, 255},
        {RecordField::Luck, 9, 255},
        {RecordField::Level, 31, 255},
        {RecordField::Class, 33, 255},
        {RecordField::EvdRateL, 88, 255},
        {RecordField::EvdRateR, 104, 255},
    };
    for (const Case& c : cases) {
        for (int m = 1; m <= 3; ++m) {
            SCOPED_TRACE(testing::Message() << "offset " << c.offset << " member " << m);
            QByteArray bytes(kStateEnd, '\0');
            const std::int64_t width = c.expected == 255 ? 1 : 2;
            for (std::int64_t i = 0; i < width; ++i)
                put(bytes, recordOffset(m) + c.offset + i, 0xFF);
            // A non-zero byte right after the field, so that a read of the wrong width shows.
            put(bytes, recordOffset(m) + c.offset + width, 0x5A);
            QBuffer buffer(&bytes);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            PartyImage image;
            ASSERT_TRUE(image.readRegions(buffer));
            EXPECT_EQ(image.field(*memberFromNumber(m), c.field), c.expected);
            // The same pattern written back as the read value gives the same bytes.
            PartyImage copy = image;
            copy.setField(*memberFromNumber(m), c.field, c.expected);
            EXPECT_EQ(copy, image);
        }
    }
}

TEST(PartyImageLucre, BytesJoinIntoTheUnsignedValue) {
    struct Case {
        std::uint8_t bytes[3];
        std::int16_t word;
        std::int32_t value;
    };
    const Case cases[] = {
        {{0x40, 0x42, 0x0F}, 0x4240, 1000000}, {{0x40, 0x9C, 0x00}, -25536, 40000},
        {{0x40, 0xE2, 0x01}, -7616, 123456},   {{0x7F, 0x96, 0x98}, -27009, 9999999},
        {{0xFF, 0xFF, 0xFF}, -1, 16777215},    {{0x00, 0x00, 0x00}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QByteArray bytes(kStateEnd, '\0');
        for (int i = 0; i < 3; ++i)
            put(bytes, kLucre + i, c.bytes[i]);
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        PartyImage image;
        ASSERT_TRUE(image.readRegions(buffer));
        EXPECT_EQ(image.lucreWord(), c.word);
        EXPECT_EQ(image.lucreHigh(), c.bytes[2]);
        EXPECT_EQ(ReadTriple(image.lucreWord(), image.lucreHigh()), c.value);
    }
}

TEST(PartyImageMembers, OnlyMembersOneToThreeAreAccepted) {
    for (int n : {-1, 0, 4, 255})
        EXPECT_FALSE(memberFromNumber(n).has_value()) << n;
    for (int n : {1, 2, 3})
        EXPECT_EQ(memberNumber(*memberFromNumber(n)), n);

    // A member made by a bad cast is a programming error: every operation stops.
    for (int n : {0, 4}) {
        SCOPED_TRACE(n);
        const Member bad = static_cast<Member>(n);
        PartyImage image;
        EXPECT_DEATH(image.field(bad, RecordField::HPL), "");
        EXPECT_DEATH(image.setField(bad, RecordField::Str, 1), "");
        EXPECT_DEATH(image.nameField(bad), "");
        EXPECT_DEATH(image.setNameField(bad, NameField{}), "");
        EXPECT_DEATH(image.memberRecord(bad), "");
    }
}

TEST_F(PlainStateFile, TooShortStateFailsAndKeepsTheImage) {
    PartyImage image;
    ASSERT_TRUE(load(image, writeFile("good.000", patternState(kStateEnd, 9))));
    const PartyImage before = image;
    EXPECT_NE(before, PartyImage{});

    const qsizetype lengths[] = {0, 79938, 79974, 79977, 195125, 196000, kStateEnd - 1};
    for (const qsizetype length : lengths) {
        SCOPED_TRACE(length);
        partyforge::failure::Failure error;
        EXPECT_FALSE(load(image, writeFile("short.000", patternState(length, 200)), &error));
        EXPECT_FALSE(error.reason.isEmpty());
        EXPECT_EQ(image, before);
    }
}

} // namespace
