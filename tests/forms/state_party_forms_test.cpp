// The read-only readers of a party (--compare, the Restore dialog) read every form of a real
// RetroArch state, refuse another core's and every damaged one with its kind, and unpack
// nothing beyond the bound.
#include "backups/backup_store.h"
#include "party/value_codecs.h"
#include "retroarch_samples.h"
#include "state/state_party.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace partyforge;
using failure::Failure;
using failure::FailureKind;
using test::ReadFile;

namespace {

class RetroArchRead : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_RETROARCH_STATES();
        ASSERT_TRUE(folder_.isValid());
        // What the readers unpack goes into the test's own folder.
        temporary_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    }
    void TearDown() override {
        if (temporary_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temporary_);
        // Nothing is left behind in the temporary folder.
        EXPECT_EQ(QDir(folder_.path()).entryList({QStringLiteral("partyforge-read-*")}),
                  QStringList());
    }

    QTemporaryDir folder_;
    QByteArray temporary_;
};

// clang-format off
const char* const kEditable[] = {
    "raw/pftest.state", "raw/pftest.state1", "raw/pftest.state.auto", "rzip/pftest.state",
    "rzip/pftest.state1", "rzip/pftest.state.auto", "noisy/pftest.state", "bare/pftest.state",
};
// clang-format on

TEST_F(RetroArchRead, ReadsThePartyOfEverySnes9xForm) {
    for (const char* name : kEditable) {
        SCOPED_TRACE(name);
        Failure failure;
        const std::optional<state::StoredParty> read =
            state::ReadPartyOfFile(test::RetroArchState(QLatin1String(name)), &failure);
        ASSERT_TRUE(read) << failure.reason.toStdString();
        EXPECT_EQ(read->money, 123456);
        EXPECT_EQ(read->image.nameField(party::Member::First)[0], 'A');
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read->image.namesBlock().data()), 36),
                  QByteArray("A\0L\0I\0C\0I\0A\0B\0E\0R\0T\0I\0L\0C\0L\0A\0R\0I\0S\0", 36));
        EXPECT_EQ(read->image.field(party::Member::First, party::RecordField::Level), 42);
        EXPECT_EQ(read->image.field(party::Member::First, party::RecordField::Class), 3);
        EXPECT_EQ(read->layout.base(), read->form.window.offset);
    }
}

TEST_F(RetroArchRead, RefusesAnotherCoresStateByName) {
    for (const char* name : {"bsnes-raw/pftest.state", "bsnes-rzip/pftest.state"}) {
        SCOPED_TRACE(name);
        const QString path = test::RetroArchState(QLatin1String(name));
        Failure failure;
        EXPECT_FALSE(state::ReadPartyOfFile(path, &failure));
        EXPECT_EQ(failure.kind, FailureKind::StateOfOtherCore) << failure.reason.toStdString();
        EXPECT_EQ(failure.cause, QStringLiteral("bsnes"));
        EXPECT_EQ(failure.path, path);
    }
}

TEST_F(RetroArchRead, RefusesAnRzipBombBeforeUnpackingIt) {
    const QByteArray rzip = ReadFile(test::RetroArchState(QStringLiteral("rzip/pftest.state")));
    ASSERT_EQ(rzip.size(), 120356);
    // A total its seven chunks could hold if each made 4 GiB: told by the header alone.
    QByteArray bomb = rzip;
    qToLittleEndian(quint32(0xffffffff), bomb.data() + 8);
    qToLittleEndian(quint64(6) * 0xffffffff, bomb.data() + 12);
    const QString path = folder_.filePath(QStringLiteral("bomb.state"));
    test::WriteFile(path, bomb);
    Failure failure;
    EXPECT_FALSE(state::ReadPartyOfFile(path, &failure));
    EXPECT_EQ(failure.kind, FailureKind::StateTooLarge) << failure.reason.toStdString();
    EXPECT_EQ(failure.count, qint64(6) * 0xffffffff);
}

TEST_F(RetroArchRead, ReadsTheBackupOfAnRzipState) {
    const QString state = folder_.filePath(QStringLiteral("pftest.state"));
    test::WriteFile(state, ReadFile(test::RetroArchState(QStringLiteral("rzip/pftest.state"))));
    state::SequenceSettings settings;
    settings.backupDirectory = folder_.filePath(QStringLiteral("backups"));
    const backups::BackupStore store = state::BackupStoreFor(settings);
    Failure failure;
    ASSERT_TRUE(store.keep(state, backups::BackupOccasion::Load, std::nullopt, &failure))
        << failure.reason.toStdString();
    const std::optional<QList<backups::Backup>> kept = store.backupsOf(state, &failure);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1);
    const std::optional<state::StoredParty> read =
        state::ReadPartyOfBackup(kept->front(), settings, &failure);
    ASSERT_TRUE(read) << failure.reason.toStdString();
    EXPECT_EQ(read->money, 123456);
    EXPECT_EQ(read->form.file.packing, forms::Packing::Rzip);
    EXPECT_EQ(read->form.rzipChunkSize(), 131072);
}

} // namespace
