// The sequences against the project's own converter.
#include "demo/demo_party.h"
#include "page/member_page.h"
#include "party/party_layout.h"
#include "party/value_codecs.h"
#include "sequence_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace partyforge::test {
namespace {

using namespace partyforge::state;
using namespace partyforge::party;
using namespace partyforge::failure;
using namespace partyforge::storage;
using namespace partyforge::backups;

constexpr QFile::Permissions kReadWrite = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
constexpr QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;

// Returns a copy of plain with value written into its money bytes by demo::PutLucre, and fails the
// test without stopping it when PutLucre reports that it could not place the value.
QByteArray WithLucre(QByteArray plain, std::uint32_t value) {
    EXPECT_TRUE(demo::PutLucre(plain, value));
    return plain;
}

// Cuts out the stored money, kLucreSize bytes from kLucreOffset, so tests can compare it with the
// little-endian bytes they expect.
QByteArray LucreBytes(const QByteArray& plain) {
    return plain.mid(kLucreOffset, kLucreSize);
}

// Both kReadWrite and kReadOnly hold only owner, group and other flags, so a mode read back here
// can be compared with them directly.
QFile::Permissions ModeBits(const QString& path) {
    // The per-user bits depend on who asks; the owner, group and other bits are the file's.
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

class RealConverterTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        // Load and Save find the converter in ProgramDir(), so each test copies it there first,
        // and stops at once if the copy fails.
        ASSERT_TRUE(CopyProgram(QStringLiteral(PACKRELAY_PATH),
                                ProgramDir() + QStringLiteral("/Packrelay")));
    }

    // Checks that no temporary files remain in the program directory or the state directory, apart
    // from the state files the test names itself.
    void ExpectNothingLeft(const QStringList& stateFiles) {
        EXPECT_EQ(ProgramLeftovers(), QStringList());
        EXPECT_EQ(StateLeftovers(stateFiles), QStringList());
    }
};

TEST_F(RealConverterTest, GzipStateLoadsAndIsLeftPlain) {
    // A 512 KiB state holding 123456 as money, stored three ways in turn in the same file.
    const QByteArray plain = WithLucre(MakePlainState(512 * 1024, 3), 123456);
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {
        {"one member", Gzip(plain)},
        // Its trailer records only the last member's length: exit code 0 is what counts.
        {"two members", Gzip(plain.left(300000)) + Gzip(plain.mid(300000))},
        {"plain", plain},
    };
    const QString path = StatePath(QStringLiteral("Arkhaven.000"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.stored);
        // Gives the file a known mode before each load, so that the check after the load shows the
        // load kept the file's mode.
        QFile::setPermissions(path, kReadWrite);
        const LoadResult load = Load(path, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.notice.kind, NoticeKind::None) << load.notice.reason.toStdString();
        EXPECT_EQ(load.image, RegionsOf(plain));
        EXPECT_EQ(load.money, 123456);
        // Whatever the stored form, the file holds the plain state after a successful load.
        EXPECT_TRUE(ReadFile(path) == plain);
        EXPECT_EQ(ModeBits(path), kReadWrite);
        ExpectNothingLeft({QStringLiteral("Arkhaven.000")});
    }
    ExpectSequences(3);
}

TEST_F(RealConverterTest, AwkwardPathsAndSymlinksLoad) {
    // The names below hold a leading dash, quotes, blanks, a shell-style $(id) and non-ASCII
    // letters, so a converter call that split or read its arguments would fail here; the link
    // checks that a load writes through to the target.
    const QByteArray plain = MakePlainState(250000, 4);
    ASSERT_TRUE(QDir(StateDir()).mkpath(QStringLiteral("-dir with 'blanks'")));
    const QString target = StatePath(QStringLiteral("real state.000"));
    const QString link = StatePath(QStringLiteral("link to \u00e9tat.000"));
    const QString paths[] = {
        StatePath(QStringLiteral("-dir with 'blanks'/\"Zw\u00f6lf\" $(id) \u72b6\u614b.000")),
        StatePath(QStringLiteral("-dec")),
        link,
    };
    ASSERT_TRUE(QFile::link(target, link));
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        WriteFile(path, Gzip(plain)); // through the link, into its target
        const LoadResult load = Load(path, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.image, RegionsOf(plain));
        EXPECT_TRUE(ReadFile(path) == plain);
        EXPECT_EQ(ProgramLeftovers(), QStringList());
    }
    // The link is still a link, and its target was replaced beside it.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(ReadFile(target) == plain);
    // Besides the state entries named here, nothing else may be left in the state directory.
    EXPECT_EQ(StateLeftovers({QStringLiteral("-dir with 'blanks'"), QStringLiteral("-dec"),
                              QFileInfo(link).fileName(), QFileInfo(target).fileName()}),
              QStringList());
    EXPECT_EQ(QDir(StatePath(QStringLiteral("-dir with 'blanks'"))).count(),
              3u); // ., .., the state
}

// A save starts from what the state file holds at that moment, also when the emulator
// has written a new compressed state since the load, and changes only the three regions.
TEST_F(RealConverterTest, SaveChangesOnlyTheRegions) {
    const QString path = StatePath(QStringLiteral("Arkhaven.001"));
    // Runs the same edit and save against a compressed and a plain state file.
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed state" : "plain state");
        const QByteArray atLoad = MakePlainState(400000, 5);
        WriteFile(path, compressed ? Gzip(atLoad) : atLoad);
        const LoadResult load = Load(path, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();

        PartyImage edited = load.image;
        edited.setField(Member::First, RecordField::DefL, 321);
        NameField falcon;
        ASSERT_TRUE(StoreNameText(PackName(u"Falcon"), falcon));
        edited.setNameField(Member::Third, falcon);

        // The file is overwritten with a different, larger state between load and save, so the
        // expected result is built from these bytes and not from atLoad.
        const QByteArray emulatorWrote = MakePlainState(450000, 6);
        WriteFile(path, compressed ? Gzip(emulatorWrote) : emulatorWrote);
        const SaveResult save = Save(path, edited, 40000, Settings());
        ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();

        const QByteArray saved = ReadFile(path);
        EXPECT_TRUE(saved == WithRegions(emulatorWrote, edited, 40000));
        // 40000 is 0x009C40, stored low byte first as 40 9C 00.
        EXPECT_EQ(LucreBytes(saved), QByteArray("\x40\x9c\x00", 3));
        EXPECT_EQ(saved.mid(195214, 2), QByteArray("\x41\x01", 2)); // DefL of member 1: 321
        ExpectNothingLeft({QStringLiteral("Arkhaven.001")});

        const LoadResult again = Load(path, Settings());
        ASSERT_TRUE(again.ok) << again.failure.reason.toStdString();
        EXPECT_EQ(again.money, 40000);
        EXPECT_EQ(again.image.namesBlock(), edited.namesBlock());
        for (const Member m : kMembers)
            EXPECT_EQ(again.image.memberRecord(m), edited.memberRecord(m));
    }
}

// The money field's clamp decides what a save writes of a stored value beyond its limit.
TEST_F(RealConverterTest, StoredMoneyAboveTheFieldLimitSavesAsTheLimit) {
    const QString path = StatePath(QStringLiteral("rich.000"));
    // 10000000 is above the field's limit, and 16777215 is the largest value three bytes hold.
    for (const std::uint32_t stored : {10000000u, 16777215u}) {
        SCOPED_TRACE(stored);
        WriteFile(path, Gzip(WithLucre(MakePlainState(300000, 7), stored)));
        const LoadResult load = Load(path, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.money, static_cast<std::int32_t>(stored));

        page::MemberPage page;
        // The page clamps the loaded money, so its text and moneyValue() show the limit and not
        // the stored value.
        page.acceptLoadedState(load.image, load.money);
        EXPECT_EQ(page.text(page::PageField::txtLuc), QStringLiteral("9999999"));
        const SaveResult save = Save(path, page.image(), page.moneyValue(), Settings());
        ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
        // 9999999 is 0x98967F, so the save writes 7F 96 98.
        EXPECT_EQ(LucreBytes(ReadFile(path)), QByteArray("\x7f\x96\x98", 3));
    }
}

TEST_F(RealConverterTest, MoneyIsHeldToThreeBytes) {
    const QString path = StatePath(QStringLiteral("money.000"));
    // One plain state is rewritten before each case, so every save starts from the same bytes.
    const QByteArray plain = MakePlainState(200000, 8);
    const struct {
        double money;
        QByteArray bytes;
    } cases[] = {
        {40000, QByteArray("\x40\x9c\x00", 3)},
        {2.5, QByteArray("\x02\x00\x00", 3)},
        {3.5, QByteArray("\x04\x00\x00", 3)},
        {-7, QByteArray("\x00\x00\x00", 3)},
        {2e7, QByteArray("\xff\xff\xff", 3)},
        {std::numeric_limits<double>::infinity(), QByteArray("\xff\xff\xff", 3)},
        {std::nan(""), QByteArray("\x00\x00\x00", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.money);
        WriteFile(path, plain);
        // The regions are the file's own, so only the money bytes can differ after the save.
        const SaveResult save = Save(path, RegionsOf(plain), c.money, Settings());
        ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
        EXPECT_EQ(LucreBytes(ReadFile(path)), c.bytes);
    }
}

TEST_F(RealConverterTest, StateMustReachTheEndOfTheRecords) {
    const QString path = StatePath(QStringLiteral("short.000"));
    const struct {
        qint64 length;
        bool compressed;
        bool enough;
    } cases[] = {
        {kMinimumStateLength - 1, false, false},
        {kMinimumStateLength - 1, true, false},
        {kMinimumStateLength, false, true},
        {kMinimumStateLength, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.compressed ? " compressed" : " plain"));
        const QByteArray plain = MakePlainState(c.length, 9);
        const QByteArray stored = c.compressed ? Gzip(plain) : plain;
        WriteFile(path, stored);
        const LoadResult load = Load(path, Settings());
        // The save runs on the same file after the load, and its regions come from a full-length
        // state, so its success depends only on the length of the stored state.
        const SaveResult save =
            Save(path, RegionsOf(MakePlainState(kMinimumStateLength, 10)), 1, Settings());
        EXPECT_EQ(load.ok, c.enough) << load.failure.reason.toStdString();
        EXPECT_EQ(save.ok, c.enough) << save.failure.reason.toStdString();
        if (!c.enough) {
            EXPECT_EQ(load.failure.kind, FailureKind::StateTooShort)
                << load.failure.reason.toStdString();
            // The failure reports the length of the state it found.
            EXPECT_EQ(load.failure.count, c.length);
            // A refused load and save leave the stored bytes as they were, gzip included.
            EXPECT_TRUE(ReadFile(path) == stored);
        }
        ExpectNothingLeft({QStringLiteral("short.000")});
    }
}

TEST_F(RealConverterTest, DamagedGzipStateFailsUnchanged) {
    const QString path = StatePath(QStringLiteral("damaged.000"));
    const QByteArray good = Gzip(MakePlainState(300000, 11));
    QByteArray badCrc = good;
    // A gzip trailer ends with the CRC-32 and then the 4-byte uncompressed size, so the byte six
    // from the end lies in the CRC; flipping its bits with 0x5A damages only the checksum.
    badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x5A);
    const struct {
        const char* name;
        QByteArray stored;
    } cases[] = {{"truncated", good.left(good.size() / 2)}, {"bad checksum", badCrc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.stored);
        const LoadResult load = Load(path, Settings());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, FailureKind::StateDamaged)
            << load.failure.reason.toStdString();
        // A save on a damaged state is refused as well, and the following check shows it wrote
        // nothing.
        EXPECT_FALSE(Save(path, PartyImage(), 1, Settings()).ok);
        EXPECT_TRUE(ReadFile(path) == c.stored);
        ExpectNothingLeft({QStringLiteral("damaged.000")});
    }
}

// A file whose bytes hold no party of the game (a gzip of random bytes) is shown, but the load
// leaves it exactly as it was: only a save, which the window asks the user about first, writes
// into it.
TEST_F(RealConverterTest, FileThatHoldsNoPartyIsLeftAsItWasByTheLoad) {
    // A fixed seed makes the noise, and so the stored bytes, the same in every run.
    std::mt19937 random(7);
    QByteArray noise(300000, Qt::Uninitialized);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    const QString path = StatePath(QStringLiteral("noise.000"));
    const QByteArray stored = Gzip(noise);
    WriteFile(path, stored);
    // Unlike a gzip state that holds a party, which a load leaves plain, this file must keep its
    // identity through the load.
    const std::optional<StateIdentity> before = IdentityOf(path);

    LoadedState loaded;
    Failure failure;
    ASSERT_TRUE(LoadState(path, Settings(), loaded, &failure)) << failure.reason.toStdString();
    EXPECT_TRUE(loaded.check.holdsNoParty);
    EXPECT_EQ(loaded.notice.kind, NoticeKind::HoldsNoParty);
    EXPECT_TRUE(ReadFile(path) == stored);
    EXPECT_EQ(IdentityOf(path), before);

    const SaveResult save = Save(path, loaded.image, 5, Settings());
    ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
    // The loaded image came from the noise itself, so the save changes only the money bytes, to 5,
    // and writes the file plain.
    EXPECT_TRUE(ReadFile(path) == WithLucre(noise, 5));
    ExpectNothingLeft({QStringLiteral("noise.000")});
}

// Without any write bit a state is never replaced, also when the editor runs as root.
TEST_F(RealConverterTest, ReadOnlyStateLoadsAndRefusesToSave) {
    const QString path = StatePath(QStringLiteral("locked.000"));
    const QByteArray plain = MakePlainState(300000, 12);
    const QByteArray stored = Gzip(plain);
    WriteFile(path, stored);
    // No write bit is left for owner, group or other.
    ASSERT_TRUE(QFile::setPermissions(path, kReadOnly));

    const LoadResult load = Load(path, Settings());
    ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_EQ(load.image, RegionsOf(plain));
    EXPECT_EQ(load.notice.kind, NoticeKind::ReadOnly) << load.notice.reason.toStdString();

    const SaveResult save = Save(path, load.image, 5, Settings());
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, FailureKind::StateReadOnly) << save.failure.reason.toStdString();

    EXPECT_TRUE(ReadFile(path) == stored);
    // The refused save leaves both the bytes and the mode as they were.
    EXPECT_EQ(ModeBits(path), kReadOnly);
    ExpectNothingLeft({QStringLiteral("locked.000")});
    ExpectSequences(2);
}

// A save killed at any moment leaves the state file holding its old or its new content.
TEST_F(RealConverterTest, KilledSaveLeavesOldOrNewContentWhole) {
    // A 4 MiB state makes a save take long enough for kills to land at different points of it.
    const QByteArray plain = MakePlainState(4 * 1024 * 1024, 13);
    const QByteArray old = Gzip(plain);
    const QByteArray donor = MakePlainState(kMinimumStateLength, 14);
    // fresh is the content a completed save must produce: the old state with the donor's regions
    // and money 40000.
    const QByteArray fresh = WithRegions(plain, RegionsOf(donor), 40000);
    const QString donorPath = StatePath(QStringLiteral("donor"));
    WriteFile(donorPath, donor);

    // Killed converters run on alone for a moment; each round keeps its own directories.
    std::vector<std::unique_ptr<QTemporaryDir>> rounds;
    // Runs one save through the helper process in fresh temporary directories and returns what the
    // state file holds afterwards; a killAfterMs below zero lets the save run to its end, and
    // tookMs, when given, receives the elapsed time.
    const auto saveOnce = [&](int killAfterMs, qint64* tookMs) {
        auto& programDir = *rounds.emplace_back(std::make_unique<QTemporaryDir>());
        auto& stateDir = *rounds.emplace_back(std::make_unique<QTemporaryDir>());
        QFile::copy(ProgramDir() + QStringLiteral("/Packrelay"), programDir.filePath("Packrelay"));
        const QString path = stateDir.filePath(QStringLiteral("game.000"));
        WriteFile(path, old);
        QProcess helper;
        helper.start(QStringLiteral(SAVE_HELPER_PATH),
                     {programDir.path(), path, donorPath, QStringLiteral("40000")});
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(helper.waitForStarted());
        if (killAfterMs >= 0) {
            QThread::msleep(static_cast<unsigned long>(killAfterMs));
            helper.kill();
        }
        EXPECT_TRUE(helper.waitForFinished(60000));
        if (tookMs)
            *tookMs = clock.elapsed();
        return ReadFile(path);
    };

    qint64 fullMs = 0;
    // The undisturbed run both checks the expected result and measures how long a full save takes.
    ASSERT_TRUE(saveOnce(-1, &fullMs) == fresh) << "an undisturbed save must succeed";

    std::mt19937 random(20240611);
    // Kill times run from 0 to 110% of the full save time, for example 0 to 550 ms when fullMs is
    // 500, so some kills land after the save has finished.
    std::uniform_int_distribution<int> delay(0, static_cast<int>(fullMs * 11 / 10));
    int keptOld = 0;
    int gotNew = 0;
    for (int round = 0; round < 20; ++round) {
        const int killAfter = delay(random);
        SCOPED_TRACE(testing::Message() << "killed after " << killAfter << " ms of " << fullMs);
        const QByteArray after = saveOnce(killAfter, nullptr);
        const bool isOld = after == old;
        const bool isNew = after == fresh;
        // Any mix of old and new content, or a cut file, fails here.
        EXPECT_TRUE(isOld || isNew) << "state file holds " << after.size() << " bytes";
        keptOld += isOld;
        gotNew += isNew;
    }
    // The counts are only reported; the test does not require that any round kept the old content
    // or got the new.
    RecordProperty("kept_old", keptOld);
    RecordProperty("got_new", gotNew);
}

// Where the game's work RAM keeps the party: names, money and member records.
constexpr qint64 kRamNames = 0x2CAC;
// The money bytes follow directly after the names block in work RAM.
constexpr qint64 kRamLucre = kRamNames + kNamesBlockSize;
constexpr qint64 kRamRecords = 0x1EE9E;

// Work RAM that holds image and money at the game's own places, in noise of its own.
QByteArray WorkRamWith(const PartyImage& image, std::uint32_t money) {
    // Noise of the RAM block's length, seed 9, surrounds the party bytes.
    QByteArray ram = MakePlainState(demo::kRamBlockSize, 9);
    const auto put = [&ram](qint64 at, const auto& bytes) {
        ram.replace(at, static_cast<qsizetype>(bytes.size()),
                    QByteArray(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<qsizetype>(bytes.size())));
    };
    put(kRamNames, image.namesBlock());
    // The three member records lie back to back from kRamRecords, in the order of kMembers.
    for (int i = 0; i < 3; ++i)
        put(kRamRecords + i * kMemberRecordSize, image.memberRecord(kMembers[i]));
    // Money is written low byte first over kLucreSize bytes.
    for (int i = 0; i < kLucreSize; ++i)
        ram[kRamLucre + i] = static_cast<char>((money >> (8 * i)) & 0xFF);
    return ram;
}

// Every release places the RAM block by the length of its NAM text: 1.63 and later write
// "Removed", older ones the ROM's path. The party is read from and written to the same bytes
// of the game's memory in each, and nothing else in the state changes.
TEST_F(RealConverterTest, PartyLiesAtTheSameBytesOfWorkRamWhateverTheRelease) {
    // Different seeds give a party to load and a different one to save, so a save that missed any
    // byte would show.
    const PartyImage party = RegionsOf(MakePlainState(kMinimumStateLength, 5));
    const PartyImage edited = RegionsOf(MakePlainState(kMinimumStateLength, 6));
    // The money the party's own `Lucre` bytes hold, so that a load gives back party whole.
    const std::uint32_t money = party.lucre()[0] | party.lucre()[1] << 8 | party.lucre()[2] << 16;
    const struct {
        const char* name;
        QByteArray nam;
    } cases[] = {
        {"1.63 and later", QByteArrayLiteral("Removed")},
        {"older, empty path", QByteArray()},
        {"older, 24-character path", QByteArrayLiteral("/home/ana/roms/game1.sfc")},
        {"older, 52-character path", QByteArray(52, 'p')},
        {"older, 199-character path", QByteArray(199, 'q')},
    };
    const QString path = StatePath(QStringLiteral("Arkhaven.000"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds the same work RAM behind a NAM block of a different length, from empty
        // to 199 bytes.
        const QByteArray state = demo::Snes9xState(c.nam, WorkRamWith(party, money));
        // The RAM data begin 68495 bytes plus the NAM block's length into the state.
        ASSERT_EQ(state.mid(68495 + c.nam.size() + 1, demo::kRamBlockSize),
                  WorkRamWith(party, money));
        WriteFile(path, Gzip(state));
        QFile::setPermissions(path, kReadWrite);

        const LoadResult load = Load(path, Settings());
        ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
        EXPECT_EQ(load.image, party);
        EXPECT_EQ(load.money, static_cast<std::int32_t>(money));
        // The load leaves the gzip state plain and otherwise unchanged.
        EXPECT_EQ(ReadFile(path), state);

        const SaveResult save = Save(path, edited, 654321, Settings());
        ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
        // The expected file is the same state rebuilt with only the party and money changed in
        // work RAM.
        EXPECT_EQ(ReadFile(path), demo::Snes9xState(c.nam, WorkRamWith(edited, 654321)));
    }
    ExpectNothingLeft({QStringLiteral("Arkhaven.000")});
}

// A state of the emulator whose memory block is missing or too short for the party is
// refused before anything is written.
TEST_F(RealConverterTest, SnapshotWithoutRoomForThePartyIsRefused) {
    const QByteArray whole =
        demo::Snes9xState(QByteArrayLiteral("Removed"), WorkRamWith(PartyImage(), 0));
    // With the 7-byte NAM text "Removed", the RAM data begin at 68495 + 7 + 1 = 68503.
    const qint64 ramBegin = 68503;
    // The 11 bytes before the RAM data are replaced by an 11-byte SRA header with 200000 bytes
    // behind it, so the state has no block that the load can take for work RAM.
    QByteArray noRam = whole.left(ramBegin - 11);
    noRam += QByteArrayLiteral("SRA:200000:") + QByteArray(200000, '\x11');
    const struct {
        const char* name;
        QByteArray state;
        FailureKind kind;
        qint64 held; // of the RAM block
    } cases[] = {
        {"RAM block cut short", whole.left(ramBegin + kRamRecords + 100),
         FailureKind::RamBlockTooShort, 126722},
        {"no RAM block", noRam, FailureKind::NoRamBlock, 0},
    };
    const QString path = StatePath(QStringLiteral("Arkhaven.000"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, Gzip(c.state));
        QFile::setPermissions(path, kReadWrite);
        // The stored gzip bytes are read back so that the last check can show neither the load nor
        // the save changed the file.
        const QByteArray stored = ReadFile(path);
        const LoadResult load = Load(path, Settings());
        EXPECT_FALSE(load.ok);
        EXPECT_EQ(load.failure.kind, c.kind) << load.failure.reason.toStdString();
        EXPECT_EQ(load.failure.count, c.held);
        // The save is refused with the same kind of failure as the load, before it writes
        // anything.
        const SaveResult save = Save(path, PartyImage(), 0, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, c.kind) << save.failure.reason.toStdString();
        EXPECT_EQ(ReadFile(path), stored);
    }
    ExpectNothingLeft({QStringLiteral("Arkhaven.000")});
}

} // namespace
} // namespace partyforge::test
