// A state that expands beyond what any state holds is refused before the disk fills: from its
// gzip trailer, while the converter writes, and in the readers without a sequence; and a work
// file that cannot fit is refused before a byte of it is written. Every converter here writes on
// a small file system of the test's own, so that a bound that failed fills nothing else.
#include "gzip/gzip_stream.h"
#include "private_mounts.h"
#include "sequence_test_support.h"
#include "state/state_party.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <unistd.h>
#include <zlib.h>

namespace partyforge::test {
namespace {

using namespace partyforge::state;
using failure::Failure;
using failure::FailureKind;

const qint64 kPage = ::sysconf(_SC_PAGESIZE);
constexpr qint64 kMiB = qint64(1) << 20;

qint64 Pages(qint64 bytes) {
    return (bytes + kPage - 1) / kPage;
}

QByteArray Unpacked(const QByteArray& packed) {
    QByteArray copy = packed;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QByteArray plain;
    QString why;
    EXPECT_EQ(gzip::Gunzip(
                  in,
                  [&plain](const char* data, qsizetype size, QString*) {
                      plain.append(data, size);
                      return true;
                  },
                  &why),
              gzip::Gunzipped::Whole)
        << why.toStdString();
    return plain;
}

class StateSizeTest : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        donor_ = MakePlainState(kStateLength, 2);
    }

    // The real converter in a program directory that is a file system of room bytes.
    void InstallPackrelayWithRoom(qint64 room) {
        std::string why;
        const qint64 converterPages = Pages(QFileInfo(QStringLiteral(PACKRELAY_PATH)).size());
        ASSERT_TRUE(mounts_.Tmpfs(ProgramDir(), (converterPages + Pages(room)) * kPage, &why))
            << why;
        ASSERT_TRUE(CopyProgram(QStringLiteral(PACKRELAY_PATH),
                                ProgramDir() + QStringLiteral("/Packrelay")));
    }

    // Loads and saves the state, which must fail with the same failure and leave it as stored.
    Failure LoadAndSaveFail(const QByteArray& stored, const SequenceSettings& settings) {
        WriteFile(statePath_, stored);
        LoadedState loaded;
        Failure load;
        EXPECT_FALSE(LoadState(statePath_, settings, loaded, &load));
        Failure save;
        EXPECT_FALSE(SaveState(statePath_, RegionsOf(donor_), 40000, settings, &save));
        EXPECT_EQ(save.kind, load.kind) << save.reason.toStdString();
        EXPECT_TRUE(ReadFile(statePath_) == stored)
            << "the state file holds " << QFileInfo(statePath_).size() << " bytes";
        EXPECT_EQ(ProgramLeftovers(), QStringList());
        EXPECT_EQ(StateLeftovers({QFileInfo(statePath_).fileName()}), QStringList());
        return load;
    }

    QByteArray donor_;
    Mounts mounts_;
};

// The bombs build as they should: the plain bytes of a small one are the head and its zeros.
TEST(GzipBombTest, HoldsItsHeadAndZeros) {
    const QByteArray head = MakePlainState(5000, 3);
    EXPECT_TRUE(Unpacked(GzipBomb(head, 3 * kMiB)) == head + QByteArray(3 * kMiB, '\0'));
    EXPECT_LT(GzipBomb(head, 2048 * kMiB).size(), 3 * kMiB);
}

// A state of 2.3 MB whose trailer tells of 2 GiB is refused before the converter writes: the
// count is the trailer's own.
TEST_F(StateSizeTest, TrailerTellsOfTheBombBeforeAByteIsWritten) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    InstallPackrelayWithRoom(48 * kMiB);
    const Failure failure = LoadAndSaveFail(GzipBomb(original_, 2048 * kMiB), Settings());
    EXPECT_EQ(failure.kind, FailureKind::StateTooLarge) << failure.reason.toStdString();
    EXPECT_EQ(failure.count, kStateLength + 2048 * kMiB);
    EXPECT_EQ(failure.needed, kMostStateBytes);
}

struct HiddenBomb {
    const char* name;
    qint64 zeros; // behind the state in the first member; a small member follows
    qint64 most;  // the bound of the settings
    FailureKind kind;
};

void PrintTo(const HiddenBomb& c, std::ostream* os) {
    *os << c.name;
}

class HiddenBombTest : public StateSizeTest, public ::testing::WithParamInterface<HiddenBomb> {};

// A second member hides the bomb from the trailer: the converter is stopped once its work file
// passes the bound, long before the file system is full; a plain file beyond the bound never
// reaches the converter.
TEST_P(HiddenBombTest, IsStoppedAtTheBound) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const HiddenBomb& c = GetParam();
    constexpr qint64 kRoom = 256 * kMiB; // room to spare for a late look, none for the bomb
    InstallPackrelayWithRoom(kRoom);
    SequenceSettings settings = Settings();
    settings.mostStateBytes = c.most;
    const QByteArray stored = c.zeros > 0
                                  ? GzipBomb(original_, c.zeros) + Gzip(QByteArray(1000, 'x'))
                                  : original_ + QByteArray(c.most - kStateLength + 1, '\0');
    const Failure failure = LoadAndSaveFail(stored, settings);
    EXPECT_EQ(failure.kind, FailureKind::StateTooLarge) << failure.reason.toStdString();
    EXPECT_EQ(failure.needed, c.most);
    EXPECT_GT(failure.count, c.most);
    EXPECT_LT(failure.count, kRoom);
}

INSTANTIATE_TEST_SUITE_P(Bombs, HiddenBombTest,
                         ::testing::Values(HiddenBomb{"BehindAMember", 1024 * kMiB, 8 * kMiB},
                                           HiddenBomb{"PlainBeyondTheBound", 0, 4 * kMiB}),
                         [](const auto& info) { return std::string(info.param.name); });

// Under the bound, a hidden bomb on a file system with less room than the bound is stopped once
// its work file outgrows the size its file tells and the room runs low: the disk never fills.
TEST_F(StateSizeTest, HiddenBombOnASmallDiskStopsBeforeItIsFull) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    constexpr qint64 kRoom = 128 * kMiB;
    InstallPackrelayWithRoom(kRoom);
    const Failure failure =
        LoadAndSaveFail(GzipBomb(original_, 1024 * kMiB) + Gzip(QByteArray(1000, 'x')), Settings());
    EXPECT_EQ(failure.kind, FailureKind::NoRoom) << failure.reason.toStdString();
    EXPECT_EQ(failure.count, Pages(kRoom) * kPage);
    EXPECT_EQ(failure.needed, 0); // not known: more than the file tells
}

// A work file that cannot fit is refused before the converter writes it, with the room there
// and the room it needs; a plain state and a gzip one alike.
TEST_F(StateSizeTest, WorkFileThatCannotFitIsRefusedBeforeItIsWritten) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    InstallPackrelayWithRoom(kStateLength / 3);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "gzip state" : "plain state");
        const Failure failure =
            LoadAndSaveFail(compressed ? Gzip(original_) : original_, Settings());
        EXPECT_EQ(failure.kind, FailureKind::NoRoom) << failure.reason.toStdString();
        EXPECT_EQ(failure.needed, kStateLength);
        EXPECT_EQ(failure.count, Pages(kStateLength / 3) * kPage);
        EXPECT_EQ(QFileInfo(failure.path).canonicalFilePath(),
                  QFileInfo(ProgramDir()).canonicalFilePath());
    }
}

// The readers without a sequence (--compare, the Restore dialog) take what a load takes: a state
// of 100 MiB, and no bomb.
TEST_F(StateSizeTest, ReadersTakeTheSizesALoadTakes) {
    const QString large = StatePath(QStringLiteral("large.000"));
    WriteFile(large, GzipBomb(original_, 100 * kMiB));
    Failure failure;
    const std::optional<StoredParty> read = ReadPartyOfFile(large, &failure);
    ASSERT_TRUE(read) << failure.reason.toStdString();
    EXPECT_TRUE(read->image == RegionsOf(original_));

    const QString bomb = StatePath(QStringLiteral("bomb.000"));
    WriteFile(bomb, GzipBomb(original_, 2048 * kMiB));
    EXPECT_FALSE(ReadPartyOfFile(bomb, &failure));
    EXPECT_EQ(failure.kind, FailureKind::StateTooLarge) << failure.reason.toStdString();
    EXPECT_EQ(failure.count, kStateLength + 2048 * kMiB);

    // Hidden from the trailer, it is stopped at the bound as it is unpacked: a backup's reader
    // takes the bound of its settings.
    const QString hidden = StatePath(QStringLiteral("hidden.000"));
    WriteFile(hidden, GzipBomb(original_, 64 * kMiB) + Gzip(QByteArray(1000, 'x')));
    SequenceSettings settings = Settings();
    settings.mostStateBytes = 16 * kMiB;
    const backups::BackupStore store = BackupStoreFor(settings);
    ASSERT_TRUE(store.keep(hidden, backups::BackupOccasion::Save, std::nullopt, &failure))
        << failure.reason.toStdString();
    const std::optional<QList<backups::Backup>> kept = store.backupsOf(hidden);
    ASSERT_TRUE(kept && kept->size() == 1);
    EXPECT_FALSE(ReadPartyOfBackup(kept->front(), settings, &failure));
    EXPECT_EQ(failure.kind, FailureKind::StateTooLarge) << failure.reason.toStdString();
    EXPECT_GT(failure.count, 16 * kMiB);
    EXPECT_LE(failure.count, 17 * kMiB);
}

// The readers without a sequence unpack a gzip state into a temporary file: room for what its
// trailer tells is looked at first, and one that outgrows that stops while room is left, so the
// disk never fills.
TEST_F(StateSizeTest, ReadersStopBeforeASmallDiskIsFull) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    constexpr qint64 kRoom = 128 * kMiB;
    std::string why;
    ASSERT_TRUE(mounts_.Tmpfs(temporary.path(), kRoom, &why)) << why;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", before); });
    const QString bomb = StatePath(QStringLiteral("bomb.000"));

    WriteFile(bomb, GzipBomb(original_, 1024 * kMiB) + Gzip(QByteArray(1000, 'x')));
    Failure failure;
    EXPECT_FALSE(ReadPartyOfFile(bomb, &failure));
    EXPECT_EQ(failure.kind, FailureKind::NoRoom) << failure.reason.toStdString();
    EXPECT_EQ(failure.needed, 0); // not known: more than the file tells

    WriteFile(bomb, GzipBomb(original_, 512 * kMiB));
    EXPECT_FALSE(ReadPartyOfFile(bomb, &failure));
    EXPECT_EQ(failure.kind, FailureKind::NoRoom) << failure.reason.toStdString();
    EXPECT_EQ(failure.needed, kStateLength + 512 * kMiB);
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

} // namespace
} // namespace partyforge::test
