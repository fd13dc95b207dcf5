#include "drafts/draft_store.h"
#include "qt_printers.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace partyforge::drafts;
using partyforge::failure::Failure;
using partyforge::failure::FailureKind;
using partyforge::page::PageField;
using partyforge::party::Member;
using partyforge::test::ReadFile;
using partyforge::test::WriteFile;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

Draft draftOf(const QString& state, const QString& typed) {
    return {state,
            {{Member::First, PageField::txtLevel, QStringLiteral("10"), typed,
              QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate)}}};
}

class DraftStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QTemporaryDir dir_;
    // Made by the store, with the folders above it.
    QString folder_ = dir_.filePath(QStringLiteral("share/Partyforge/drafts"));
    DraftStore store_{folder_};
};

} // namespace

TEST_F(DraftStoreTest, KeepsOneDraftPerStateInPrivateFiles) {
    const QString a = QStringLiteral("/states/one/Game.000");
    const QString b = QStringLiteral("/states/two/Game.000"); // the same name elsewhere
    Failure error;
    ASSERT_TRUE(store_.draftOf(a, &error)) << error.reason.toStdString();
    EXPECT_TRUE(store_.draftOf(a)->isEmpty()) << "none yet";
    ASSERT_TRUE(store_.keep(draftOf(a, QStringLiteral("30")), &error))
        << error.reason.toStdString();
    ASSERT_TRUE(store_.keep(draftOf(b, QStringLiteral("40")), &error));
    EXPECT_NE(store_.fileOf(a), store_.fileOf(b));
    EXPECT_TRUE(QFileInfo(store_.fileOf(a)).fileName().startsWith(QStringLiteral("Game.000.")));
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(store_.fileOf(a)), 0600u);
    EXPECT_EQ(QDir(folder_).entryList(QDir::Files).size(), 2) << "no temporary file left";
    EXPECT_EQ(*store_.draftOf(a), draftOf(a, QStringLiteral("30")));
    EXPECT_EQ(*store_.draftOf(b), draftOf(b, QStringLiteral("40")));

    // A new draft replaces the old one; one without fields ends it, as remove does.
    ASSERT_TRUE(store_.keep(draftOf(a, QStringLiteral("31"))));
    EXPECT_EQ(*store_.draftOf(a), draftOf(a, QStringLiteral("31")));
    ASSERT_TRUE(store_.keep(Draft{a, {}}));
    EXPECT_FALSE(QFileInfo::exists(store_.fileOf(a)));
    ASSERT_TRUE(store_.remove(b));
    EXPECT_FALSE(QFileInfo::exists(store_.fileOf(b)));
    EXPECT_TRUE(store_.remove(b)) << "nothing to remove is no failure";
}

TEST_F(DraftStoreTest, AFileOfAnotherStateIsNoDraftOfThisOne) {
    const QString a = QStringLiteral("/states/Game.000");
    ASSERT_TRUE(store_.keep(draftOf(QStringLiteral("/elsewhere/Game.000"), QStringLiteral("30"))));
    ASSERT_TRUE(
        QFile::rename(store_.fileOf(QStringLiteral("/elsewhere/Game.000")), store_.fileOf(a)));
    ASSERT_TRUE(store_.draftOf(a));
    EXPECT_TRUE(store_.draftOf(a)->isEmpty());
}

TEST_F(DraftStoreTest, ADamagedDraftIsToldAndKept) {
    const QString a = QStringLiteral("/states/Game.000");
    ASSERT_TRUE(store_.keep(draftOf(a, QStringLiteral("30"))));
    WriteFile(store_.fileOf(a), QByteArrayLiteral("{\"state\": \"/states/Ga"));
    Failure error;
    EXPECT_FALSE(store_.draftOf(a, &error));
    EXPECT_TRUE(error.reason.contains(store_.fileOf(a))) << error.reason.toStdString();
    EXPECT_EQ(ReadFile(store_.fileOf(a)), QByteArrayLiteral("{\"state\": \"/states/Ga"));
}

// A link in the folder is neither read nor written through: its target could lie anywhere.
TEST_F(DraftStoreTest, ALinkIsNotFollowed) {
    const QString a = QStringLiteral("/states/Game.000");
    ASSERT_TRUE(store_.keep(draftOf(a, QStringLiteral("30"))));
    const QString target = dir_.filePath(QStringLiteral("target"));
    WriteFile(target, QByteArrayLiteral("mine"));
    ASSERT_TRUE(QFile::remove(store_.fileOf(a)));
    ASSERT_TRUE(QFile::link(target, store_.fileOf(a)));
    Failure error;
    EXPECT_FALSE(store_.keep(draftOf(a, QStringLiteral("31")), &error));
    EXPECT_EQ(error.kind, FailureKind::Other) << error.reason.toStdString();
    EXPECT_FALSE(error.reason.isEmpty());
    EXPECT_FALSE(store_.draftOf(a));
    EXPECT_EQ(ReadFile(target), QByteArrayLiteral("mine"));
}

TEST_F(DraftStoreTest, AFolderThatCannotBeMadeIsAReason) {
    WriteFile(dir_.filePath(QStringLiteral("share")), QByteArrayLiteral("a file"));
    Failure error;
    EXPECT_FALSE(
        store_.keep(draftOf(QStringLiteral("/states/Game.000"), QStringLiteral("30")), &error));
    EXPECT_EQ(error.kind, FailureKind::Other) << error.reason.toStdString();
    EXPECT_FALSE(error.reason.isEmpty());
}
