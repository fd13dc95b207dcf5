// What a load or save replaces is kept first, in the user's backup folder, and can be brought
// back: by gunzip as well as by RestoreBackup. Backups are never written twice, stay within
// their limits, and one that cannot be written stops the replacement.
#include "backups/backup_store.h"
#include "other_user.h"
#include "party/party_layout.h"
#include "party/value_codecs.h"
#include "private_mounts.h"
#include "sequence_test_support.h"
#include "state/state_backups.h"
#include "state/state_party.h"
#include "storage/private_folder.h"
#include "storage/resolved_path.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace partyforge::test {
namespace {

using namespace partyforge::state;
using namespace partyforge::party;
using namespace partyforge::failure;
using namespace partyforge::storage;
using namespace partyforge::backups;

const qint64 kPage = ::sysconf(_SC_PAGESIZE);

// One gzip member taken apart with zlib: its plain bytes and its header's name and comment.
struct Gunzipped {
    bool whole = false;
    QByteArray data;
    QByteArray name;
    QByteArray comment;
};

Gunzipped GunzipMember(const QByteArray& gzip) {
    Gunzipped result;
    z_stream stream{};
    if (inflateInit2(&stream, MAX_WBITS + 16) != Z_OK)
        return result;
    char name[512] = {};
    char comment[4096] = {};
    gz_header header{};
    header.name = reinterpret_cast<Bytef*>(name);
    header.name_max = sizeof name - 1;
    header.comment = reinterpret_cast<Bytef*>(comment);
    header.comm_max = sizeof comment - 1;
    EXPECT_EQ(inflateGetHeader(&stream, &header), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = static_cast<uInt>(gzip.size());
    char block[64 * 1024];
    int code = Z_OK;
    while (code == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block);
        stream.avail_out = sizeof block;
        code = inflate(&stream, Z_NO_FLUSH);
        result.data.append(block, static_cast<qsizetype>(sizeof block - stream.avail_out));
    }
    result.whole = code == Z_STREAM_END && stream.avail_in == 0;
    EXPECT_EQ(inflateEnd(&stream), Z_OK);
    result.name = name;
    result.comment = comment;
    return result;
}

// What `gzip -dc` makes of the file at path, as a user restoring by hand would run it.
QByteArray GunzipByHand(const QString& path) {
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    if (!gzip.waitForFinished(30000) || gzip.exitStatus() != QProcess::NormalExit ||
        gzip.exitCode() != 0) {
        ADD_FAILURE() << "gzip -dc " << path.toStdString() << ": "
                      << gzip.readAllStandardError().toStdString();
        return {};
    }
    return gzip.readAllStandardOutput();
}

// Bytes that no compression makes smaller, so that each backup's size is known.
QByteArray Noise(qsizetype length, quint32 seed) {
    std::vector<quint32> words(static_cast<std::size_t>(length / 4));
    QRandomGenerator(seed).fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), length);
}

class BackupTest : public StateFileTest {
protected:
    void SetUp() override {
        StateFileTest::SetUp();
        ASSERT_TRUE(CopyProgram(QStringLiteral(PACKRELAY_PATH),
                                ProgramDir() + QStringLiteral("/Packrelay")));
    }

    // The backups of the state at path in the user's backup folder, newest first.
    QList<Backup> BackupsOf(const QString& path, const BackupStore& store = BackupStore()) const {
        Failure error;
        const std::optional<QList<Backup>> backups = store.backupsOf(path, &error);
        EXPECT_TRUE(backups.has_value()) << error.reason.toStdString();
        return backups.value_or(QList<Backup>());
    }

    QString FileOf(const Backup& backup, const BackupStore& store = BackupStore()) const {
        return store.directory() + QLatin1Char('/') + backup.file;
    }

    // Flips the bits of one byte in the middle of the backup's file.
    void Damage(const Backup& backup) const {
        QByteArray damaged = ReadFile(FileOf(backup));
        damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x5a);
        WriteFile(FileOf(backup), damaged);
    }

    // The state's bytes as the backup holds them, through the store.
    QByteArray Extracted(const Backup& backup, const BackupStore& store = BackupStore()) const {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Failure error;
        EXPECT_TRUE(store.extract(backup, buffer, &error)) << error.reason.toStdString();
        return bytes;
    }

    QStringList BackupFolder(const BackupStore& store = BackupStore()) const {
        return QDir(store.directory())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QByteArray SavedWith(std::uint32_t seed, std::uint32_t money) const {
        return WithRegions(ReadFile(statePath_),
                           RegionsOf(MakePlainState(kMinimumStateLength, seed)), money);
    }
    // Saves the regions of a donor made from seed and the money; returns the state's new bytes.
    QByteArray SaveDonor(std::uint32_t seed, std::uint32_t money) {
        const QByteArray expected = SavedWith(seed, money);
        const SaveResult save = Save(
            statePath_, RegionsOf(MakePlainState(kMinimumStateLength, seed)), money, Settings());
        EXPECT_TRUE(save.ok) << save.failure.reason.toStdString();
        EXPECT_TRUE(ReadFile(statePath_) == expected);
        return expected;
    }
};

TEST_F(BackupTest, BackupFolderLiesInTheUsersDataFolder) {
    const QString folder = BackupStore().directory();
    EXPECT_EQ(folder, DefaultBackupDirectory());
    EXPECT_EQ(folder,
              QStringLiteral("%1/%2/backups").arg(DataDir(), QCoreApplication::applicationName()));
}

// The compressed state as it was, its plain form after the load and the content of the first
// save can each be brought back exactly; nothing lands beside the state.
TEST_F(BackupTest, LoadOfACompressedStateAndTwoSavesKeepEveryEarlierContent) {
    const QByteArray stored = Gzip(original_);
    WriteFile(statePath_, stored);
    const LoadResult load = Load(statePath_, Settings());
    ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_EQ(load.notice.kind, NoticeKind::None) << load.notice.reason.toStdString();
    ASSERT_TRUE(ReadFile(statePath_) == original_);
    const QByteArray first = SaveDonor(2, 100);
    SaveDonor(3, 200);

    // The first save replaced the plain form of what was loaded, which the first backup holds.
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 2);
    const Backup& beforeSave = backups[0];
    const Backup& asLoaded = backups[1];
    EXPECT_EQ(beforeSave.occasion, BackupOccasion::Save);
    EXPECT_FALSE(beforeSave.compressed);
    EXPECT_EQ(beforeSave.size, first.size());
    EXPECT_EQ(asLoaded.occasion, BackupOccasion::Load);
    EXPECT_TRUE(asLoaded.compressed);
    EXPECT_EQ(asLoaded.size, stored.size());
    EXPECT_LE(asLoaded.taken, beforeSave.taken);

    // A compressed state is kept as its own bytes; a plain one in a gzip file that names it.
    EXPECT_TRUE(ReadFile(FileOf(asLoaded)) == stored);
    EXPECT_TRUE(GunzipByHand(FileOf(asLoaded)) == original_);
    EXPECT_TRUE(GunzipByHand(FileOf(beforeSave)) == first);
    const Gunzipped member = GunzipMember(ReadFile(FileOf(beforeSave)));
    EXPECT_TRUE(member.whole);
    EXPECT_TRUE(member.data == first);
    EXPECT_EQ(member.name, QByteArray("game.000"));
    EXPECT_EQ(member.comment, QFile::encodeName(StateKey(statePath_)));
    for (const Backup& backup : backups) {
        EXPECT_EQ(backup.statePath, StateKey(statePath_));
        EXPECT_TRUE(backup.file.startsWith(QStringLiteral("game.000.")))
            << backup.file.toStdString();
        EXPECT_TRUE(backup.file.endsWith(QStringLiteral(".gz")));
        EXPECT_EQ(backup.stored, QFileInfo(FileOf(backup)).size());
    }
    QStringList files{asLoaded.file, beforeSave.file, QStringLiteral("index.json")};
    files.sort();
    EXPECT_EQ(BackupFolder(), files);
    EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
    EXPECT_EQ(ProgramLeftovers(), QStringList());
}

// A state whose content the newest backup holds already (also in its plain form) gets no second
// copy, whether it is loaded again or saved unchanged.
TEST_F(BackupTest, RepeatedLoadsAndUnchangedSavesAddNone) {
    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed state" : "plain state");
        const QString path =
            StatePath(compressed ? QStringLiteral("packed.000") : QStringLiteral("plain.000"));
        WriteFile(path, compressed ? Gzip(original_) : original_);
        for (int round = 0; round < 3; ++round) {
            const LoadResult load = Load(path, Settings());
            ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
            const SaveResult save = Save(path, load.image, load.money, Settings());
            ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
        }
        EXPECT_TRUE(ReadFile(path) == original_);
        const QList<Backup> backups = BackupsOf(path);
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(backups[0].occasion, BackupOccasion::Load);
        EXPECT_EQ(backups[0].compressed, compressed);
    }
}

// Twenty backups of a state stay; the next one removes the oldest. Backups made within one
// second keep apart by their names.
TEST_F(BackupTest, TwentyFirstBackupOfAStateRemovesTheOldest) {
    const BackupStore store;
    QStringList names;
    for (quint32 i = 0; i < 21; ++i) {
        WriteFile(statePath_, MakePlainState(kMinimumStateLength, 100 + i));
        Failure error;
        ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
            << error.reason.toStdString();
        const QList<Backup> backups = BackupsOf(statePath_, store);
        ASSERT_FALSE(backups.isEmpty());
        names << backups.front().file;
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 21);

    const QList<Backup> backups = BackupsOf(statePath_, store);
    ASSERT_EQ(backups.size(), 20);
    EXPECT_TRUE(Extracted(backups.front(), store) == MakePlainState(kMinimumStateLength, 120));
    EXPECT_TRUE(Extracted(backups.back(), store) == MakePlainState(kMinimumStateLength, 101));
    EXPECT_FALSE(QFileInfo::exists(store.directory() + QLatin1Char('/') + names.front()));
    QStringList kept = names.mid(1);
    kept << QStringLiteral("index.json");
    kept.sort();
    EXPECT_EQ(BackupFolder(store), kept);
}

// Over the total, the oldest backup of any state goes first; the newest of each state stays,
// even when they alone are above it, and the store says so.
TEST_F(BackupTest, TotalCapRemovesTheOldestOfAllStates) {
    constexpr qsizetype kLength = 64 * 1024;
    const BackupStore store(QString(), BackupLimits{20, 150 * 1024}); // room for two
    const QString a = StatePath(QStringLiteral("a.000"));
    const QString b = StatePath(QStringLiteral("b.000"));
    bool overLimit = false;
    const auto keep = [&](const QString& path, const QByteArray& content) {
        WriteFile(path, content);
        Failure error;
        EXPECT_TRUE(store.keep(path, BackupOccasion::Save, std::nullopt, &error, &overLimit))
            << error.reason.toStdString();
    };
    const auto contents = [&](const QString& path) {
        QList<QByteArray> kept;
        for (const Backup& backup : BackupsOf(path, store))
            kept << Extracted(backup, store);
        return kept;
    };
    keep(a, Noise(kLength, 1));
    keep(b, Noise(kLength, 2));
    keep(a, Noise(kLength, 3));
    EXPECT_EQ(contents(a), QList<QByteArray>{Noise(kLength, 3)});
    EXPECT_EQ(contents(b), QList<QByteArray>{Noise(kLength, 2)});
    keep(b, Noise(kLength, 4));
    EXPECT_EQ(contents(a), QList<QByteArray>{Noise(kLength, 3)});
    EXPECT_EQ(contents(b), QList<QByteArray>{Noise(kLength, 4)});

    EXPECT_FALSE(overLimit);

    keep(a, Noise(4 * kLength, 5));
    EXPECT_EQ(contents(a), QList<QByteArray>{Noise(4 * kLength, 5)});
    EXPECT_EQ(contents(b), QList<QByteArray>{Noise(kLength, 4)});
    EXPECT_TRUE(overLimit);
    EXPECT_EQ(BackupFolder(store).size(), 3); // the two backups and the index
}

// With room for one backup only, what a restore replaced survives the next load's backup,
// which would otherwise push it out; the load says that the backups are over their limit.
TEST_F(BackupTest, WhatARestoreReplacedStaysUnderTheCap) {
    const QByteArray a = Noise(kStateLength, 61);
    WriteFile(statePath_, a);
    SequenceSettings settings = Settings();
    settings.backupLimits = BackupLimits{20, kStateLength * 3 / 2}; // room for one
    const BackupStore store = BackupStoreFor(settings);
    ASSERT_TRUE(Load(statePath_, settings).ok);
    const PartyImage party = RegionsOf(MakePlainState(kMinimumStateLength, 62));
    ASSERT_TRUE(Save(statePath_, party, 1, settings).ok);
    const QByteArray first = ReadFile(statePath_);
    ASSERT_TRUE(Save(statePath_, party, 2, settings).ok);
    const QByteArray replaced = ReadFile(statePath_);
    const QList<Backup> before = BackupsOf(statePath_, store);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(Extracted(before.front(), store) == first);

    Failure error;
    ASSERT_TRUE(RestoreBackup(statePath_, before.front(), settings, &error))
        << error.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == first);
    const LoadResult load = Load(statePath_, settings);
    ASSERT_TRUE(load.ok) << load.failure.reason.toStdString();
    EXPECT_EQ(load.notice.kind, NoticeKind::BackupsOverLimit) << load.notice.reason.toStdString();

    const QList<Backup> after = BackupsOf(statePath_, store);
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].occasion, BackupOccasion::Load);
    EXPECT_TRUE(Extracted(after[0], store) == first);
    EXPECT_EQ(after[1].occasion, BackupOccasion::Restore);
    EXPECT_TRUE(Extracted(after[1], store) == replaced);
}

// A save or restore whose backup takes the backups beyond their total, none of them one that
// may go, says so as a load does, and where to make room; one that stays within it, or finds
// them beyond it already, says nothing.
TEST_F(BackupTest, SaveOrRestoreBeyondTheCapSaysSo) {
    const struct {
        const char* name;
        bool restore;
        qint64 totalBytes;
        qsizetype otherLength; // of another state's backup, made first
        bool overLimit;
    } cases[] = {
        {"save beyond the cap", false, kStateLength * 3 / 2, kStateLength, true},
        {"save within the cap", false, kStateLength * 4, kStateLength, false},
        {"save beyond the cap already", false, kStateLength * 3 / 2, kStateLength * 2, false},
        {"restore beyond the cap", true, kStateLength * 5 / 2, kStateLength, true},
        {"restore within the cap", true, kStateLength * 4, kStateLength, false},
    };
    const PartyImage party = RegionsOf(MakePlainState(kMinimumStateLength, 62));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        SequenceSettings settings = Settings();
        settings.backupDirectory = folder.path();
        settings.backupLimits = BackupLimits{20, c.totalBytes};
        const BackupStore store = BackupStoreFor(settings);
        // The newest backup of another state, which stays whatever the cap.
        const QString other = StatePath(QStringLiteral("other.000"));
        WriteFile(other, Noise(c.otherLength, 70));
        Failure error;
        ASSERT_TRUE(store.keep(other, BackupOccasion::Save, std::nullopt, &error))
            << error.reason.toStdString();
        WriteFile(statePath_, Noise(kStateLength, 71));
        if (c.restore) {
            ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
                << error.reason.toStdString();
            // Larger than what it replaces, so that the restore's own backup takes them beyond.
            WriteFile(statePath_, Noise(kStateLength * 2, 72));
        }

        SequenceNotice notice{.kind = NoticeKind::ReadOnly, .reason = QStringLiteral("not told")};
        if (c.restore) {
            const QList<Backup> backups = BackupsOf(statePath_, store);
            ASSERT_EQ(backups.size(), 1);
            ASSERT_TRUE(RestoreBackup(statePath_, backups.front(), settings, &error, &notice))
                << error.reason.toStdString();
            EXPECT_TRUE(ReadFile(statePath_) == Noise(kStateLength, 71));
        } else {
            ASSERT_TRUE(SaveState(statePath_, party, 1, settings, &error, &notice))
                << error.reason.toStdString();
        }
        if (c.overLimit) {
            EXPECT_EQ(notice.kind, NoticeKind::BackupsOverLimit) << notice.reason.toStdString();
            EXPECT_EQ(notice.folder, folder.path());
        } else {
            EXPECT_EQ(notice.kind, NoticeKind::None) << notice.reason.toStdString();
        }
        // What the sequence replaced is kept, beyond the cap or not.
        const QList<Backup> kept = BackupsOf(statePath_, store);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(Extracted(kept.front(), store) ==
                    (c.restore ? Noise(kStateLength * 2, 72) : Noise(kStateLength, 71)));
        QFile::remove(statePath_);
    }
}

// After the clock was set back, the list is still newest first by time; equal times go by
// creation, the later first.
TEST_F(BackupTest, BackupsAreListedByTimeThenByCreation) {
    const BackupStore store;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        WriteFile(statePath_, Noise(1024, seed));
        Failure error;
        ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
            << error.reason.toStdString();
    }
    QString why;
    const std::optional<PrivateFolder> folder =
        OpenPrivateFolder(store.directory(), QStringLiteral("backup folder"), &why, nullptr);
    ASSERT_TRUE(folder) << why.toStdString();
    std::optional<QList<Backup>> index = ReadIndex(*folder, false, &why);
    ASSERT_TRUE(index && index->size() == 4) << why.toStdString();
    const QDateTime t = QDateTime::fromString(QStringLiteral("2024-03-01T12:00:00Z"), Qt::ISODate);
    const int hours[] = {0, 2, 1, 1}; // the clock went back between the second and the third
    for (int i = 0; i < 4; ++i)
        (*index)[i].taken = t.addSecs(3600 * hours[i]);
    ASSERT_TRUE(WriteIndex(*folder, *index, &why)) << why.toStdString();

    QList<QByteArray> listed;
    for (const Backup& backup : BackupsOf(statePath_, store))
        listed << Extracted(backup, store);
    EXPECT_EQ(listed,
              (QList<QByteArray>{Noise(1024, 2), Noise(1024, 4), Noise(1024, 3), Noise(1024, 1)}));
}

// An index that is a symbolic link is neither read nor written through: its target, wherever it
// lies, stays as it was.
TEST_F(BackupTest, IndexThatIsALinkIsRefused) {
    const BackupStore store;
    Failure error;
    ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
        << error.reason.toStdString();
    const QString index = store.directory() + QLatin1Char('/') + kIndexName;
    const QString outside = StatePath(QStringLiteral("elsewhere.json"));
    ASSERT_TRUE(QFile::rename(index, outside));
    ASSERT_TRUE(QFile::link(outside, index));
    const QByteArray before = ReadFile(outside);

    WriteFile(statePath_, Noise(kStateLength, 9));
    EXPECT_FALSE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error));
    EXPECT_EQ(error.kind, FailureKind::BackupNotKept) << error.reason.toStdString();
    error = {};
    EXPECT_FALSE(store.backupsOf(statePath_, &error).has_value());
    EXPECT_FALSE(error.reason.isEmpty());
    EXPECT_TRUE(ReadFile(outside) == before);
    EXPECT_TRUE(QFileInfo(index).isSymLink());
}

// No room for the backup: a save stops before the state is touched, a load reads the party
// but leaves the state as it was; nothing is left in the backup folder or beside the state.
TEST_F(BackupTest, FullDiskUnderTheBackupFolderLeavesTheStateUntouched) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const QString folder = BackupStore().directory();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load ? "load" : "save");
        const QByteArray stored = load ? Gzip(original_) : original_;
        WriteFile(statePath_, stored);
        std::string why;
        Mounts mounts;
        // Room for the lock, not for the backup.
        ASSERT_TRUE(mounts.Tmpfs(folder, 4 * kPage, &why)) << why;
        if (load) {
            const LoadResult loaded = Load(statePath_, Settings());
            ASSERT_TRUE(loaded.ok) << loaded.failure.reason.toStdString();
            EXPECT_EQ(loaded.image, RegionsOf(original_));
            EXPECT_EQ(loaded.notice.kind, NoticeKind::NotRewritten)
                << loaded.notice.reason.toStdString();
        } else {
            const SaveResult saved =
                Save(statePath_, RegionsOf(MakePlainState(kMinimumStateLength, 2)), 1, Settings());
            EXPECT_FALSE(saved.ok);
            EXPECT_EQ(saved.failure.kind, FailureKind::BackupNotKept)
                << saved.failure.reason.toStdString();
            EXPECT_EQ(saved.failure.cause, QString::fromUtf8(std::strerror(ENOSPC)));
        }
        EXPECT_TRUE(ReadFile(statePath_) == stored);
        EXPECT_EQ(BackupFolder(), QStringList());
        EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
        EXPECT_EQ(ProgramLeftovers(), QStringList());
    }
}

// A backup folder that cannot be made stops a save the same way.
TEST_F(BackupTest, BackupFolderThatCannotBeMadeStopsTheSave) {
    const QString notAFolder = DataDir() + QStringLiteral("/file");
    WriteFile(notAFolder, "a file where the data folder should be");
    qputenv("XDG_DATA_HOME", QFile::encodeName(notAFolder));
    const SaveResult save =
        Save(statePath_, RegionsOf(MakePlainState(kMinimumStateLength, 2)), 1, Settings());
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(save.failure.kind, FailureKind::BackupNotKept) << save.failure.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == original_);
    EXPECT_EQ(StateLeftovers({QStringLiteral("game.000"), QStringLiteral("file")}), QStringList());
}

TEST_F(BackupTest, StatesOfOneNameInDifferentFoldersKeepSeparateBackups) {
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    const QString other = otherDir.filePath(QStringLiteral("game.000"));
    const QByteArray otherContent = MakePlainState(kStateLength, 7);
    WriteFile(other, otherContent);
    for (const QString& path : {statePath_, other}) {
        ASSERT_TRUE(Load(path, Settings()).ok);
        ASSERT_TRUE(
            Save(path, RegionsOf(MakePlainState(kMinimumStateLength, 8)), 5, Settings()).ok);
    }
    const QList<Backup> mine = BackupsOf(statePath_);
    const QList<Backup> theirs = BackupsOf(other);
    ASSERT_EQ(mine.size(), 1);
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_EQ(mine[0].statePath, StateKey(statePath_));
    EXPECT_EQ(theirs[0].statePath, StateKey(other));
    EXPECT_NE(mine[0].file, theirs[0].file);
    EXPECT_TRUE(Extracted(mine[0]) == original_);
    EXPECT_TRUE(Extracted(theirs[0]) == otherContent);

    const QByteArray mineNow = ReadFile(statePath_);
    Failure error;
    ASSERT_TRUE(RestoreBackup(other, theirs[0], Settings(), &error)) << error.reason.toStdString();
    EXPECT_TRUE(ReadFile(other) == otherContent);
    EXPECT_TRUE(ReadFile(statePath_) == mineNow) << "a state of the same name is not touched";
    EXPECT_FALSE(RestoreBackup(statePath_, theirs[0], Settings(), &error));
    EXPECT_EQ(error.reason, QStringLiteral("%1 is no backup of game.000").arg(theirs[0].file));
}

// A restore puts back the very bytes that were kept, compressed or plain, after keeping what
// the state holds then.
TEST_F(BackupTest, RestoreBringsBackEachBackupExactlyAndKeepsTheCurrentContentFirst) {
    const QByteArray stored = Gzip(original_);
    WriteFile(statePath_, stored);
    ASSERT_TRUE(Load(statePath_, Settings()).ok);
    const QByteArray first = SaveDonor(2, 100);
    const QByteArray second = SaveDonor(3, 200);
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 2);

    Failure error;
    ASSERT_TRUE(RestoreBackup(statePath_, backups[1], Settings(), &error))
        << error.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == stored);
    QList<Backup> now = BackupsOf(statePath_);
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now[0].occasion, BackupOccasion::Restore);
    EXPECT_TRUE(Extracted(now[0]) == second);

    ASSERT_TRUE(RestoreBackup(statePath_, backups[0], Settings(), &error))
        << error.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == first);
    const LoadResult load = Load(statePath_, Settings());
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(load.image, RegionsOf(first));
    EXPECT_EQ(load.money, 100);
    EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
    EXPECT_FALSE(BackupFolder().join(QLatin1Char(' ')).contains(QStringLiteral("restore-")));
    ExpectSequences(6);
}

// Nothing is replaced with a backup that is not whole, nor in a read-only state.
TEST_F(BackupTest, DamagedBackupOrReadOnlyStateIsNotRestored) {
    ASSERT_TRUE(Load(statePath_, Settings()).ok);
    const QByteArray current = SaveDonor(2, 100);
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 1);
    Damage(backups[0]);

    Failure error;
    EXPECT_FALSE(RestoreBackup(statePath_, backups[0], Settings(), &error));
    EXPECT_EQ(error.kind, FailureKind::BackupDamaged) << error.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == current);
    EXPECT_EQ(BackupsOf(statePath_).size(), 1);

    ASSERT_TRUE(QFile::setPermissions(statePath_, QFile::ReadOwner | QFile::ReadGroup));
    EXPECT_FALSE(RestoreBackup(statePath_, backups[0], Settings(), &error));
    EXPECT_EQ(error.reason, QStringLiteral("state file is read-only"));
    EXPECT_TRUE(ReadFile(statePath_) == current);
    EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
}

// The party of a backup is read from its file alone, as the party of the state is read from the
// file on disk: nothing is written and no sequence runs.
TEST_F(BackupTest, PartyOfEachBackupAndOfTheStateIsReadWithoutChangingAnything) {
    WriteFile(statePath_, Gzip(original_));
    ASSERT_TRUE(Load(statePath_, Settings()).ok);
    const QByteArray first = SaveDonor(2, 100);
    const QByteArray now = SaveDonor(3, 200);
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 2);
    ASSERT_FALSE(backups[0].compressed);
    ASSERT_TRUE(backups[1].compressed);
    const QStringList folder = BackupFolder();
    const QByteArray index = ReadFile(BackupStore().directory() + QStringLiteral("/index.json"));
    const int sequences = started_;

    const auto moneyOf = [](const QByteArray& plain) {
        const PartyImage image = RegionsOf(plain);
        return ReadTriple(image.lucreWord(), image.lucreHigh());
    };
    const struct {
        const Backup& backup;
        const QByteArray& plain;
    } cases[] = {{backups[0], first}, {backups[1], original_}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup.file.toStdString());
        Failure error;
        const std::optional<StoredParty> read = ReadPartyOfBackup(c.backup, Settings(), &error);
        ASSERT_TRUE(read.has_value()) << error.reason.toStdString();
        EXPECT_EQ(read->image, RegionsOf(c.plain));
        EXPECT_EQ(read->money, moneyOf(c.plain));
        EXPECT_EQ(read->layout, StateLayout::fixed());
    }
    EXPECT_EQ(moneyOf(first), 100);

    // The state as it is on disk, plain or compressed, and a backup file read as a state.
    const QString compressed = StatePath(QStringLiteral("copy.000"));
    WriteFile(compressed, Gzip(now));
    for (const QString& path : {statePath_, compressed, FileOf(backups[0])}) {
        SCOPED_TRACE(path.toStdString());
        Failure error;
        const std::optional<StoredParty> read = ReadPartyOfFile(path, &error);
        ASSERT_TRUE(read.has_value()) << error.reason.toStdString();
        EXPECT_EQ(read->image, RegionsOf(path == FileOf(backups[0]) ? first : now));
    }
    EXPECT_EQ(started_, sequences);
    EXPECT_TRUE(ReadFile(statePath_) == now);
    EXPECT_EQ(BackupFolder(), folder);
    EXPECT_TRUE(ReadFile(BackupStore().directory() + QStringLiteral("/index.json")) == index);
}

// What holds no readable party says why, by its kind.
TEST_F(BackupTest, DamagedOrShortContentGivesItsReasonInPlaceOfAParty) {
    ASSERT_TRUE(Load(statePath_, Settings()).ok);
    SaveDonor(2, 100);
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 1);
    Damage(backups[0]);
    Failure error;
    EXPECT_FALSE(ReadPartyOfBackup(backups[0], Settings(), &error).has_value());
    EXPECT_EQ(error.kind, FailureKind::BackupDamaged);
    EXPECT_EQ(error.path, FileOf(backups[0]));

    const QByteArray gzip = Gzip(original_);
    const struct {
        const char* what;
        QByteArray content;
        FailureKind kind;
    } cases[] = {
        {"cut gzip", gzip.left(gzip.size() / 2), FailureKind::StateDamaged},
        {"damaged gzip", ReadFile(FileOf(backups[0])), FailureKind::StateDamaged},
        {"short plain", original_.left(kMinimumStateLength - 1), FailureKind::StateTooShort},
        {"short gzip", Gzip(original_.left(1000)), FailureKind::StateTooShort},
        {"empty", QByteArray(), FailureKind::StateTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = StatePath(QStringLiteral("x.000"));
        WriteFile(path, c.content);
        Failure why;
        EXPECT_FALSE(ReadPartyOfFile(path, &why).has_value());
        EXPECT_EQ(why.kind, c.kind) << why.reason.toStdString();
        EXPECT_EQ(why.path, path);
    }
    EXPECT_FALSE(ReadPartyOfFile(StatePath(QStringLiteral("missing.000")), &error).has_value());
    EXPECT_EQ(error.kind, FailureKind::StateNotFound);
}

// An index that cannot be read is set aside, and backups go on.
TEST_F(BackupTest, DamagedIndexIsSetAside) {
    const QString folder = BackupStore().directory();
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(folder + QStringLiteral("/index.json"), "{ not an index");
    const LoadResult load = Load(statePath_, Settings());
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(load.notice.kind, NoticeKind::None) << load.notice.reason.toStdString();
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/index.json.damaged")),
              QByteArray("{ not an index"));
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(Extracted(backups[0]) == original_);
}

// An index that is valid JSON of another shape, or holds records of another shape, is set aside
// as a damaged one is; what it named is adopted again, so that no backup drops out of sight.
TEST_F(BackupTest, IndexOfAnotherShapeIsSetAsideAndNoBackupIsLost) {
    const QString a = StatePath(QStringLiteral("a.000"));
    const QString b = StatePath(QStringLiteral("b.000"));
    const auto withRecords = [](const QJsonArray& records) {
        return QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                         {QStringLiteral("backups"), records}})
            .toJson();
    };
    const auto without = [](QJsonObject record, const char* field) {
        record.remove(QLatin1String(field));
        return record;
    };
    const auto with = [](QJsonObject record, const char* field, const QJsonValue& value) {
        record.insert(QLatin1String(field), value);
        return record;
    };
    const struct {
        const char* what;
        std::function<QByteArray(const QJsonObject&)> index;
        bool setAside;
    } cases[] = {
        {"as written", [&](const QJsonObject& r) { return withRecords({r}); }, false},
        {"damaged JSON", [](const QJsonObject&) { return QByteArray("{ not an index"); }, true},
        {"an empty object", [](const QJsonObject&) { return QByteArray("{}"); }, true},
        {"a list", [](const QJsonObject& r) { return QJsonDocument(QJsonArray{r}).toJson(); },
         true},
        {"backups not a list",
         [](const QJsonObject& r) {
             return QJsonDocument(QJsonObject{{QStringLiteral("backups"), r}}).toJson();
         },
         true},
        {"a record without its hash",
         [&](const QJsonObject& r) { return withRecords({without(r, "xxh128")}); }, true},
        {"a size as text",
         [&](const QJsonObject& r) { return withRecords({with(r, "size", QStringLiteral("9"))}); },
         true},
        {"a record that is a number",
         [&](const QJsonObject& r) {
             return withRecords({r, 5});
         },
         true},
        {"one file named twice",
         [&](const QJsonObject& r) {
             return withRecords({r, r});
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const BackupStore store(folder.path());
        const QString index = folder.filePath(kIndexName);
        Failure error;
        WriteFile(a, Noise(4096, 1));
        ASSERT_TRUE(store.keep(a, BackupOccasion::Load, std::nullopt, &error))
            << error.reason.toStdString();
        const QJsonObject record = QJsonDocument::fromJson(ReadFile(index))
                                       .object()[QStringLiteral("backups")][0]
                                       .toObject();
        const QByteArray text = c.index(record);
        WriteFile(index, text);

        WriteFile(b, Noise(4096, 2));
        ASSERT_TRUE(store.keep(b, BackupOccasion::Save, std::nullopt, &error))
            << error.reason.toStdString();
        const QString damaged = index + QStringLiteral(".damaged");
        EXPECT_EQ(QFileInfo::exists(damaged), c.setAside);
        if (c.setAside) {
            EXPECT_TRUE(ReadFile(damaged) == text);
        }
        const QList<Backup> ofA = BackupsOf(a, store);
        ASSERT_EQ(ofA.size(), 1);
        EXPECT_TRUE(Extracted(ofA[0], store) == Noise(4096, 1));
        const QList<Backup> ofB = BackupsOf(b, store);
        ASSERT_EQ(ofB.size(), 1);
        EXPECT_TRUE(Extracted(ofB[0], store) == Noise(4096, 2));
    }
}

// A second damaged index is set aside beside the first, which stays as it was.
TEST_F(BackupTest, SecondDamageKeepsTheFirstSetAsideIndex) {
    const BackupStore store;
    const QString index = store.directory() + QLatin1Char('/') + kIndexName;
    const QByteArray texts[] = {"{ first", "{}", "[ third"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(QDir().mkpath(store.directory()));
        WriteFile(index, texts[i]);
        WriteFile(statePath_, Noise(4096, 10 + i));
        Failure error;
        ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
            << error.reason.toStdString();
    }
    EXPECT_TRUE(ReadFile(index + QStringLiteral(".damaged")) == texts[0]);
    EXPECT_TRUE(ReadFile(index + QStringLiteral(".damaged.2")) == texts[1]);
    EXPECT_TRUE(ReadFile(index + QStringLiteral(".damaged.3")) == texts[2]);
    EXPECT_EQ(BackupsOf(statePath_, store).size(), 3);
}

// Backup files that no record names (a crash between the file and the index, an index lost)
// are adopted by the next backup: they count in the limits and go oldest first. A compressed
// state's own gzip, which does not name its path, joins its state once that state is kept.
// Files not named as backups are left alone.
TEST_F(BackupTest, UnrecordedBackupFilesAreAdoptedAndPruned) {
    const BackupStore store(QString(), BackupLimits{2, qint64(1) << 30});
    const QString packed = StatePath(QStringLiteral("packed.000"));
    const QByteArray packedBytes = Gzip(Noise(4096, 30));
    Failure error;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        WriteFile(statePath_, Noise(4096, 20 + i));
        ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
            << error.reason.toStdString();
    }
    WriteFile(packed, packedBytes);
    ASSERT_TRUE(store.keep(packed, BackupOccasion::Load, std::nullopt, &error))
        << error.reason.toStdString();
    const QString notes = store.directory() + QStringLiteral("/notes.gz");
    WriteFile(notes, "the user's own");
    const QString index = store.directory() + QLatin1Char('/') + kIndexName;
    ASSERT_TRUE(QFile::remove(index));

    WriteFile(statePath_, Noise(4096, 24));
    ASSERT_TRUE(store.keep(statePath_, BackupOccasion::Save, std::nullopt, &error))
        << error.reason.toStdString();
    QList<QByteArray> kept;
    for (const Backup& backup : BackupsOf(statePath_, store))
        kept << Extracted(backup, store);
    EXPECT_EQ(kept, (QList<QByteArray>{Noise(4096, 24), Noise(4096, 23)}));

    // The compressed state's file is recorded, and counts as its backup once it is kept.
    EXPECT_EQ(BackupsOf(packed, store).size(), 0);
    ASSERT_TRUE(store.keep(packed, BackupOccasion::Load, std::nullopt, &error))
        << error.reason.toStdString();
    const QList<Backup> ofPacked = BackupsOf(packed, store);
    ASSERT_EQ(ofPacked.size(), 1);
    EXPECT_TRUE(ofPacked[0].compressed);
    EXPECT_TRUE(Extracted(ofPacked[0], store) == packedBytes);

    // Every backup file left is recorded.
    QString why;
    const std::optional<PrivateFolder> folder =
        OpenPrivateFolder(store.directory(), QStringLiteral("backup folder"), &why, nullptr);
    ASSERT_TRUE(folder) << why.toStdString();
    const std::optional<QList<Backup>> all = ReadIndex(*folder, false, &why);
    ASSERT_TRUE(all.has_value()) << why.toStdString();
    QStringList files{kIndexName, QStringLiteral("notes.gz")};
    for (const Backup& backup : *all)
        files << backup.file;
    files.sort();
    EXPECT_EQ(BackupFolder(store), files);
    EXPECT_TRUE(ReadFile(notes) == "the user's own");
}

// Two large states never take the last backups of a small one, nor the copy of it as a load
// found it; a large state that takes more than its share loses its own older backups. The
// store says once that it is beyond its limit, not at every backup after.
TEST_F(BackupTest, LargeStatesNeverTakeTheLastBackupsOfAnother) {
    constexpr qsizetype kSmall = 4 * 1024;
    constexpr qsizetype kKiB = 1024;
    const BackupStore store(QString(), BackupLimits{20, 256 * kKiB});
    const QString small = StatePath(QStringLiteral("small.000"));
    const QString large = StatePath(QStringLiteral("large.000"));
    const QString larger = StatePath(QStringLiteral("larger.000"));
    const auto keep = [&](const QString& path, BackupOccasion occasion, const QByteArray& content) {
        WriteFile(path, content);
        Failure error;
        bool overLimit = false;
        EXPECT_TRUE(store.keep(path, occasion, std::nullopt, &error, &overLimit))
            << error.reason.toStdString();
        return overLimit;
    };
    const auto contents = [&](const QString& path) {
        QList<QByteArray> kept;
        for (const Backup& backup : BackupsOf(path, store))
            kept << Extracted(backup, store);
        return kept;
    };
    keep(small, BackupOccasion::Load, Noise(kSmall, 40));
    for (std::uint32_t i = 1; i <= 3; ++i)
        EXPECT_FALSE(keep(small, BackupOccasion::Save, Noise(kSmall, 40 + i)));
    EXPECT_TRUE(keep(large, BackupOccasion::Load, Noise(300 * kKiB, 50)));
    EXPECT_FALSE(keep(larger, BackupOccasion::Load, Noise(1200 * kKiB, 60)));
    EXPECT_FALSE(keep(larger, BackupOccasion::Load, Noise(1200 * kKiB, 61)));

    EXPECT_EQ(contents(small), (QList<QByteArray>{Noise(kSmall, 43), Noise(kSmall, 42),
                                                  Noise(kSmall, 41), Noise(kSmall, 40)}));
    EXPECT_EQ(BackupsOf(small, store).back().occasion, BackupOccasion::Load);
    EXPECT_EQ(contents(large), QList<QByteArray>{Noise(300 * kKiB, 50)});
    EXPECT_EQ(contents(larger), QList<QByteArray>{Noise(1200 * kKiB, 61)});

    // Beyond its last few and its copy as loaded, the small state's backups do go for room.
    keep(small, BackupOccasion::Save, Noise(kSmall, 44));
    EXPECT_EQ(contents(small), (QList<QByteArray>{Noise(kSmall, 44), Noise(kSmall, 43),
                                                  Noise(kSmall, 42), Noise(kSmall, 40)}));
}

// Bytes this user may still write where path lies.
qint64 FreeBytes(const QString& path) {
    struct statvfs room {};
    EXPECT_EQ(::statvfs(QFile::encodeName(path).constData(), &room), 0);
    return static_cast<qint64>(room.f_bavail) * static_cast<qint64>(room.f_frsize);
}

constexpr qint64 kMiB = qint64(1) << 20;

// A backup file that no record names, adopted from the folder as a crash may leave one, that
// expands beyond the bound of a load: listed, but neither read nor restored, and nothing is
// unpacked on a file system with less room than it expands to.
TEST_F(BackupTest, AnAdoptedBombIsNeitherReadNorRestored) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const QString folder = BackupStore().directory();
    ASSERT_TRUE(QDir().mkpath(folder));
    std::string why;
    Mounts mounts;
    ASSERT_TRUE(mounts.Tmpfs(folder, 300 * kMiB, &why)) << why;
    const QString key = StateKey(statePath_);
    const QString name = StateFileStem(key, 8) + QStringLiteral(".20240101-120000.gz");
    WriteFile(folder + QLatin1Char('/') + name,
              GzipBomb(original_, 1536 * kMiB, QFile::encodeName(key)));
    // A save keeps the state's content first, and adopts the file as it does.
    const SaveResult saved =
        Save(statePath_, RegionsOf(MakePlainState(kMinimumStateLength, 2)), 1, Settings());
    ASSERT_TRUE(saved.ok) << saved.failure.reason.toStdString();
    const QByteArray state = ReadFile(statePath_);
    const QList<Backup> backups = BackupsOf(statePath_);
    const auto bomb = std::find_if(backups.begin(), backups.end(),
                                   [&](const Backup& backup) { return backup.file == name; });
    ASSERT_NE(bomb, backups.end()) << "the file was not adopted";
    const qint64 free = FreeBytes(folder);

    Failure failure;
    EXPECT_FALSE(ReadPartyOfBackup(*bomb, Settings(), &failure));
    EXPECT_EQ(failure.kind, FailureKind::StateTooLarge) << failure.reason.toStdString();
    const SaveResult restore = Restore(statePath_, *bomb, Settings());
    EXPECT_FALSE(restore.ok);
    EXPECT_EQ(restore.failure.kind, FailureKind::StateTooLarge)
        << restore.failure.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == state)
        << "the state holds " << QFileInfo(statePath_).size() << " bytes";
    EXPECT_EQ(BackupsOf(statePath_).size(), backups.size());
    EXPECT_EQ(FreeBytes(folder), free);
    EXPECT_EQ(StateLeftovers({QStringLiteral("game.000")}), QStringList());
}

// A kept backup whose file was replaced by a bomb is read no further than the size that was
// kept: damaged, and the disk never fills.
TEST_F(BackupTest, ABombInAKeptBackupsPlaceStopsAtTheSizeKept) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const QString folder = BackupStore().directory();
    ASSERT_TRUE(QDir().mkpath(folder));
    std::string why;
    Mounts mounts;
    ASSERT_TRUE(mounts.Tmpfs(folder, 64 * kMiB, &why)) << why;
    const QByteArray saved = SaveDonor(2, 100);
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 1);
    ASSERT_FALSE(backups[0].compressed);
    WriteFile(FileOf(backups[0]), GzipBomb(original_, 1536 * kMiB));
    const qint64 free = FreeBytes(folder);

    Failure failure;
    EXPECT_FALSE(ReadPartyOfBackup(backups[0], Settings(), &failure));
    EXPECT_EQ(failure.kind, FailureKind::BackupDamaged) << failure.reason.toStdString();
    const SaveResult restore = Restore(statePath_, backups[0], Settings());
    EXPECT_FALSE(restore.ok);
    EXPECT_EQ(restore.failure.kind, FailureKind::BackupDamaged)
        << restore.failure.reason.toStdString();
    EXPECT_TRUE(ReadFile(statePath_) == saved);
    EXPECT_EQ(FreeBytes(folder), free);
}

// Room for a backup's content is looked at before it is taken out: without it, neither the
// Restore dialog's reading nor a restore writes a byte.
TEST_F(BackupTest, ABackupWithoutRoomToBeTakenOutIsRefusedBeforeAnythingIsWritten) {
    SKIP_WITHOUT_PRIVATE_MOUNTS();
    const QString folder = BackupStore().directory();
    ASSERT_TRUE(QDir().mkpath(folder));
    std::string why;
    Mounts mounts;
    ASSERT_TRUE(mounts.Tmpfs(folder, 2 * kMiB, &why)) << why;
    SaveDonor(2, 100);
    const QList<Backup> backups = BackupsOf(statePath_);
    ASSERT_EQ(backups.size(), 1);
    // Leaves less room than the backup's content needs.
    const qint64 room = FreeBytes(folder);
    WriteFile(folder + QStringLiteral("/filler"),
              QByteArray(room - backups[0].size + 16 * kPage, 'x'));
    const qint64 free = FreeBytes(folder);

    Failure failure;
    EXPECT_FALSE(ReadPartyOfBackup(backups[0], Settings(), &failure));
    EXPECT_EQ(failure.kind, FailureKind::NoRoom) << failure.reason.toStdString();
    EXPECT_EQ(failure.needed, backups[0].size);
    EXPECT_EQ(failure.count, free);
    const SaveResult restore = Restore(statePath_, backups[0], Settings());
    EXPECT_EQ(restore.failure.kind, FailureKind::NoRoom) << restore.failure.reason.toStdString();
    EXPECT_EQ(FreeBytes(folder), free);
}

// A pipe as the index or as its lock is refused at once: a save says that no backup could be
// kept, the list of backups that it cannot be read, and neither waits for a writer.
TEST_F(BackupTest, APipeAsTheIndexOrItsLockIsRefusedWithoutWaiting) {
    const QString folder = BackupStore().directory();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {kIndexName, kLockName}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray pipe = QFile::encodeName(folder + QLatin1Char('/') + name);
        ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
        const SaveResult save =
            Save(statePath_, RegionsOf(MakePlainState(kMinimumStateLength, 2)), 1, Settings());
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, FailureKind::BackupNotKept)
            << save.failure.reason.toStdString();
        EXPECT_TRUE(save.failure.cause.contains(name == kIndexName ? kIndexName
                                                                   : QStringLiteral("lock file")))
            << save.failure.cause.toStdString();
        EXPECT_TRUE(ReadFile(statePath_) == original_);
        Failure error;
        const std::optional<QList<Backup>> listed = BackupsOfState(statePath_, Settings(), &error);
        EXPECT_EQ(listed.has_value(), name == kLockName) << error.reason.toStdString();
        ASSERT_EQ(::unlink(pipe.constData()), 0);
    }
}

enum class Foreign { WorldWritable, LinkIntoTheirs, MadeByThemFirst };

void PrintTo(Foreign c, std::ostream* os) {
    *os << (c == Foreign::WorldWritable    ? "WorldWritable"
            : c == Foreign::LinkIntoTheirs ? "LinkIntoTheirs"
                                           : "MadeByThemFirst");
}

class ForeignBackupFolderTest : public BackupTest, public ::testing::WithParamInterface<Foreign> {};

// Another user (nobody) who could reach the backup folder puts a backup of their own for the
// state there: it is never listed or restored. A folder of ours open to others is made private
// and used; a link into their folder and a folder they made first are refused by name, so a
// save stops with nothing written into them.
TEST_P(ForeignBackupFolderTest, AnotherUsersBackupIsNeverUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_TRUE(ShareWithEveryone(DataDir()));
    const QString unreachable = WhyUnreachable(DataDir(), kNobody, kNogroup);
    if (!unreachable.isEmpty())
        GTEST_SKIP() << "user nobody cannot reach the test's folder: " << unreachable.toStdString();
    const QString folder = BackupStore().directory();
    const QString data = QFileInfo(folder).absolutePath();
    ASSERT_TRUE(QDir().mkpath(data));
    const QString key = StateKey(statePath_);
    const QString name = StateFileStem(key, 8) + QStringLiteral(".20240101-120000.gz");
    const QByteArray planted = Gzip(MakePlainState(kStateLength, 66));
    WriteFile(DataDir() + QStringLiteral("/planted"), planted);
    ASSERT_TRUE(ShareWithEveryone(DataDir() + QStringLiteral("/planted")));
    QString why;
    QString theirs;
    switch (GetParam()) {
    case Foreign::WorldWritable:
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        theirs = folder;
        break;
    case Foreign::LinkIntoTheirs: {
        const QString shared = DataDir() + QStringLiteral("/tmp"); // as /tmp is
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        theirs = shared + QStringLiteral("/theirs");
        ASSERT_TRUE(RunAsNobody(QStringLiteral("mkdir -m 777 theirs"), shared, &why))
            << why.toStdString();
        ASSERT_TRUE(QFile::link(theirs, folder));
        break;
    }
    case Foreign::MadeByThemFirst:
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 01777), 0); // a shared data folder
        theirs = folder;
        ASSERT_TRUE(RunAsNobody(QStringLiteral("mkdir -m 777 backups"), data, &why))
            << why.toStdString();
        break;
    }
    ASSERT_TRUE(
        RunAsNobody(QStringLiteral("cp planted '%1/%2'").arg(theirs, name), DataDir(), &why))
        << why.toStdString();

    const SaveResult save =
        Save(statePath_, RegionsOf(MakePlainState(kMinimumStateLength, 2)), 1, Settings());
    Failure error;
    const std::optional<QList<Backup>> listed = BackupsOfState(statePath_, Settings(), &error);
    if (GetParam() == Foreign::WorldWritable) {
        ASSERT_TRUE(save.ok) << save.failure.reason.toStdString();
        ASSERT_TRUE(listed) << error.reason.toStdString();
        EXPECT_EQ(listed->size(), 1);
        for (const Backup& backup : *listed)
            EXPECT_NE(backup.file, name) << "their file was taken as a backup";
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    } else {
        EXPECT_FALSE(save.ok);
        EXPECT_EQ(save.failure.kind, FailureKind::BackupNotKept);
        EXPECT_TRUE(save.failure.cause.contains(folder)) << save.failure.cause.toStdString();
        EXPECT_TRUE(save.failure.cause.contains(GetParam() == Foreign::LinkIntoTheirs
                                                    ? QStringLiteral("symbolic link")
                                                    : QStringLiteral("another user")))
            << save.failure.cause.toStdString();
        EXPECT_TRUE(ReadFile(statePath_) == original_);
        EXPECT_FALSE(listed);
        EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{name});
    }
    EXPECT_TRUE(ReadFile(theirs + QLatin1Char('/') + name) == planted);
}

INSTANTIATE_TEST_SUITE_P(Folders, ForeignBackupFolderTest,
                         ::testing::Values(Foreign::WorldWritable, Foreign::LinkIntoTheirs,
                                           Foreign::MadeByThemFirst));

} // namespace
} // namespace partyforge::test
