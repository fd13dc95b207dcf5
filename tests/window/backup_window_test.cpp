// File → Restore Backup…: the dialog that lists the loaded state's backups, and what a pick
// does to the state and the page.
#include "party/party_layout.h"
#include "window/restore_dialog.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace partyforge::window::testing {
namespace {

using backups::Backup;
using backups::BackupOccasion;
using page::PageField;
using party::Member;
using party::RecordField;

class BackupWindowTest : public WindowTest {
protected:
    // Loads the fixture state and saves it twice, with strength 7 and then 9; the backups are
    // the state as loaded and as it was before the second save.
    QString loadAndSaveTwice() {
        const QString path = writeState(QStringLiteral("party.000"), PlainState());
        loadByKeys(path);
        typeInto(PageField::txtStr, QStringLiteral("7"));
        pressKey(Qt::Key_S, Qt::ControlModifier);
        typeInto(PageField::txtStr, QStringLiteral("9"));
        pressKey(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
        EXPECT_EQ(ReadFile(path), withStrength(9));
        return path;
    }

    static QByteArray withStrength(int strength) {
        return WithParty(PlainState(), [strength](party::PartyImage& image) {
            image.setField(Member::First, RecordField::Str, strength);
        });
    }

    // Runs keys on the restore dialog once it is up, from the event loop of its exec(); a
    // dialog that the keys leave open fails the test and is closed.
    void onDialog(const std::function<void(frmRestore&)>& keys) {
        QTimer::singleShot(0, window_.get(), [keys] {
            auto* dialog = qobject_cast<frmRestore*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "the restore dialog is not up";
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            keys(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the keys left the restore dialog open";
                dialog->reject();
            }
        });
    }

    // A key pressed where the dialog has its focus.
    static void press(frmRestore& dialog, Qt::Key key) {
        QWidget* focus = dialog.focusWidget();
        QTest::keyClick(focus ? focus : &dialog, key);
    }
};

TEST_F(BackupWindowTest, RestoreIsEnabledOnceAStateIsLoaded) {
    EXPECT_FALSE(action("mnuFileRestore")->isEnabled());
    action("mnuFileRestore")->trigger();
    EXPECT_TRUE(backupsOffered_.empty());
    loadByKeys(writeState(QStringLiteral("party.000"), PlainState()));
    EXPECT_TRUE(action("mnuFileRestore")->isEnabled());
}

// The dialog offers the backups newest first; the one picked takes the state's place, byte for
// byte, and the page shows it.
TEST_F(BackupWindowTest, PickedBackupTakesTheStatesPlaceAndThePageShowsIt) {
    const QString path = loadAndSaveTwice();
    pickBackup_ = [](const QList<Backup>& backups) { return backups.back(); };
    pressKey(Qt::Key_F, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+F opens the File menu";
    QTest::keyClick(menu, Qt::Key_R);

    ASSERT_EQ(backupsOffered_.size(), 1u);
    const QList<Backup>& offered = backupsOffered_[0];
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].occasion, BackupOccasion::Save);
    EXPECT_EQ(offered[1].occasion, BackupOccasion::Load);
    EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_EQ(ReadFile(path), PlainState());
    EXPECT_EQ(edit(PageField::txtStr)->text(), QString::number(kParty[0].str));
    EXPECT_EQ(window_->loadedStatePath(), path);

    // What the restore replaced is a backup too, and can be brought back the same way.
    pickBackup_ = [](const QList<Backup>& backups) {
        const auto it = std::find_if(backups.begin(), backups.end(), [](const Backup& backup) {
            return backup.occasion == BackupOccasion::Restore;
        });
        return it == backups.end() ? std::nullopt : std::optional<Backup>(*it);
    };
    action("mnuFileRestore")->trigger();
    EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_EQ(ReadFile(path), withStrength(9));
    EXPECT_EQ(edit(PageField::txtStr)->text(), QStringLiteral("9"));
    EXPECT_EQ(sequencesStarted_, sequencesFinished_);
}

// The dialog itself: newest first and selected; Escape changes nothing, Enter restores the
// selected backup.
TEST_F(BackupWindowTest, DialogEscapeChangesNothingAndEnterRestoresTheSelected) {
    const QString path = loadAndSaveTwice();
    const int sequences = sequencesStarted_;
    onDialog([](frmRestore& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lstBackups"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("before a save"));
        EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("as loaded"));
        EXPECT_EQ(list->currentItem(), list->topLevelItem(0));
        EXPECT_EQ(dialog.focusWidget(), list);
        press(dialog, Qt::Key_Escape);
    });
    action("mnuFileRestore")->trigger();
    EXPECT_EQ(ReadFile(path), withStrength(9));
    EXPECT_EQ(sequencesStarted_, sequences);

    onDialog([](frmRestore& dialog) {
        press(dialog, Qt::Key_Down);
        EXPECT_EQ(dialog.selected()->occasion, BackupOccasion::Load);
        press(dialog, Qt::Key_Up);
        press(dialog, Qt::Key_Return);
    });
    action("mnuFileRestore")->trigger();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_EQ(ReadFile(path), withStrength(7));
    EXPECT_EQ(edit(PageField::txtStr)->text(), QStringLiteral("7"));
}

// The dialog opens wide enough for every column, its longest text and its header, even with
// as many backups as a state keeps, so no text is cut and the list needs no sideways scrolling.
TEST_F(BackupWindowTest, DialogOpensWideEnoughForItsColumns) {
    const BackupOccasion occasions[] = {BackupOccasion::Restore, BackupOccasion::Save,
                                        BackupOccasion::Load};
    QList<Backup> backups;
    for (int i = 0; i < backups::BackupLimits().perState; ++i) {
        Backup backup;
        backup.file = QStringLiteral("party.000.%1").arg(i);
        backup.taken = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58 - i), Qt::UTC);
        backup.occasion = occasions[i % 3];
        backup.compressed = backup.occasion != BackupOccasion::Save;
        backup.size = qint64(987654321) * 1000;
        backups.append(backup);
    }
    frmRestore dialog(stateDir_.filePath(QStringLiteral("party.000")), backups, window_.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("lstBackups"));
    ASSERT_NE(list, nullptr);
    const QHeaderView* header = list->header();
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("before a restore, compressed"));
    for (int column = 0; column < list->columnCount(); ++column) {
        SCOPED_TRACE(column);
        EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            EXPECT_GE(list->columnWidth(column),
                      list->sizeHintForIndex(list->model()->index(row, column)).width())
                << list->topLevelItem(row)->text(column).toStdString() << " is cut";
        }
    }
    EXPECT_LE(header->length(), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
}

// A read-only state is never rewritten, so it has no backups; the window says so.
TEST_F(BackupWindowTest, StateWithoutBackupsSaysSo) {
    const QString path = writeState(QStringLiteral("party.000"), PlainState());
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    loadByKeys(path);
    ASSERT_EQ(messages_.size(), 1u) << "the load tells that the state was not rewritten";
    const int sequences = sequencesStarted_;
    action("mnuFileRestore")->trigger();
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[1].icon, QMessageBox::Information);
    EXPECT_EQ(messages_[1].text,
              QStringLiteral("There are no backups of %1 yet.").arg(QFileInfo(path).fileName()));
    EXPECT_TRUE(backupsOffered_.empty());
    EXPECT_EQ(sequencesStarted_, sequences);
    EXPECT_EQ(ReadFile(path), PlainState());
}

} // namespace
} // namespace partyforge::window::testing
