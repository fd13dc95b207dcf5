#include "sequence_test_support.h"

#include "state/party_layout.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstring>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

void PrintTo(const QStringList& texts, std::ostream* os) {
    *os << '[' << texts.join(QStringLiteral(", ")).toStdString() << ']';
}

void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << bytes.size() << " bytes: " << bytes.left(16).toHex(' ').toStdString()
        << (bytes.size() > 16 ? " ..." : "");
}

namespace partyforge::test {

using namespace partyforge::state;

LoadResult Load(const QString& statePath, const SequenceSettings& settings) {
    LoadResult result;
    LoadedState loaded;
    result.ok = LoadState(statePath, settings, loaded, &result.error);
    result.notice = loaded.notice;
    result.image = loaded.image;
    result.money = loaded.money;
    return result;
}

SaveResult Save(const QString& statePath, const PartyImage& image, double money,
                const SequenceSettings& settings) {
    SaveResult result;
    result.ok = SaveState(statePath, image, money, settings, &result.error);
    return result;
}

QByteArray MakePlainState(qint64 length, std::uint32_t seed) {
    QByteArray bytes(length, Qt::Uninitialized);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (qint64 i = 0; i < length; ++i) {
        x = x * 1664525u + 1013904223u;
        // Mostly a repeating pattern, so that gzip has something to compress.
        bytes[i] = static_cast<char>((i % 1024 < 200) ? (x >> 24) : (i & 0xFF));
    }
    return bytes;
}

PartyImage RegionsOf(const QByteArray& plain) {
    QByteArray copy = plain;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    PartyImage image;
    EXPECT_TRUE(image.readRegions(buffer));
    return image;
}

QByteArray WithRegions(QByteArray plain, const PartyImage& image, std::uint32_t money) {
    std::memcpy(plain.data() + kNamesOffset, image.namesBlock().data(), kNamesBlockSize);
    for (const Member m : kMembers)
        std::memcpy(plain.data() + kRecordsOffset + (memberNumber(m) - 1) * kMemberRecordSize,
                    image.memberRecord(m).data(), kMemberRecordSize);
    plain.data()[kLucreOffset] = static_cast<char>(money & 0xFF);
    plain.data()[kLucreOffset + 1] = static_cast<char>((money >> 8) & 0xFF);
    plain.data()[kLucreOffset + 2] = static_cast<char>((money >> 16) & 0xFF);
    return plain;
}

QByteArray Gzip(const QByteArray& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, data.size())), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void SequenceTest::SetUp() {
    ASSERT_TRUE(programDir_.isValid());
    ASSERT_TRUE(stateDir_.isValid());
}

void StateFileTest::SetUp() {
    SequenceTest::SetUp();
    original_ = MakePlainState(kStateLength, 1);
    statePath_ = StatePath(QStringLiteral("game.000"));
    WriteAll(statePath_, original_);
}

void SequenceTest::InstallScript(const QByteArray& body) {
    const QString path = programDir_.filePath(QStringLiteral("Packrelay"));
    WriteAll(path, "#!/bin/sh\nd=$(dirname \"$0\")\n" + body + "\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

SequenceSettings SequenceTest::Settings() {
    SequenceSettings settings;
    settings.programDirectory = programDir_.path();
    settings.started = [this] {
        if (started_ != finished_)
            finishedAfterStart_ = false;
        ++started_;
    };
    settings.finished = [this] {
        if (finished_ + 1 != started_)
            finishedAfterStart_ = false;
        ++finished_;
    };
    return settings;
}

QStringList SequenceTest::ProgramLeftovers() const {
    QStringList names = QDir(programDir_.path())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("Packrelay"));
    return names;
}

QStringList SequenceTest::StateLeftovers(const QStringList& expected) const {
    QStringList names = QDir(stateDir_.path())
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

void SequenceTest::ExpectSequences(int count) const {
    EXPECT_EQ(started_, count);
    EXPECT_EQ(finished_, count);
    EXPECT_TRUE(finishedAfterStart_) << "start and end of a sequence came out of order";
}

} // namespace partyforge::test
