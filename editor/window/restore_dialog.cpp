#include "restore_dialog.h"

#include "page/party_comparison.h"
#include "party_words.h"
#include "user_messages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace partyforge::window {

using backups::Backup;
using backups::BackupOccasion;
using page::PageField;

namespace {

enum ListColumn { Taken, Size, Content, PartyColumn, Money, ListColumns };
enum ComparisonColumn { Mark, MemberColumn, Field, InBackup, Now, ComparisonColumns };

const QString kSizeKey = QStringLiteral("RestoreDialog/size");
const QString kOnlyDifferencesKey = QStringLiteral("RestoreDialog/onlyDifferences");

// The dialog's place among the user's settings: Partyforge/Partyforge.conf in the config folder.
QString settingsName() {
    return QCoreApplication::applicationName();
}

// The width a list needs to show every column whole, with its frame and a vertical scroll bar.
int widthOfColumns(const QTreeWidget& list) {
    // A little to spare, as a style may draw the scroll bar wider than its hint.
    int width = 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width() +
                2 * list.fontMetrics().averageCharWidth();
    for (int column = 0; column < list.columnCount(); ++column)
        width += list.header()->sectionSize(column);
    return width;
}

void fitColumns(QTreeWidget& list) {
    for (int column = 0; column < list.columnCount(); ++column)
        list.resizeColumnToContents(column);
}

} // namespace

QString DescribeOccasion(const Backup& backup) {
    QString text;
    switch (backup.occasion) {
    case BackupOccasion::Load:
        text = frmRestore::tr("as loaded");
        break;
    case BackupOccasion::Save:
        text = frmRestore::tr("before a save");
        break;
    case BackupOccasion::Restore:
        text = frmRestore::tr("before a restore");
        break;
    }
    return backup.compressed ? frmRestore::tr("%1, compressed").arg(text) : text;
}

QString DescribeParty(const party::PartyImage& image) {
    QStringList members;
    for (const party::Member m : party::kMembers)
        members.append(frmRestore::tr("%1 %2").arg(page::ShownText(image, m, PageField::txtName),
                                                   page::ShownText(image, m, PageField::txtLevel)));
    return members.join(QStringLiteral(" · "));
}

frmRestore::frmRestore(const QString& statePath, QList<Backup> backups,
                       const state::SequenceSettings& settings, QWidget* parent)
    : QDialog(parent), backups_(std::move(backups)) {
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(tr("Restore Backup"));
    setModal(true);

    // Read from the files alone, in memory: nothing is written and no sequence runs.
    for (const Backup& backup : backups_) {
        Read read;
        read.party = state::ReadPartyOfBackup(backup, settings, &read.failure);
        parties_.push_back(std::move(read));
    }
    now_.party = state::ReadPartyOfFile(statePath, &now_.failure);

    auto* layout = new QVBoxLayout(this);
    auto* lblBackups =
        new QLabel(tr("Backups of %1, newest first:").arg(QFileInfo(statePath).fileName()), this);
    lblBackups->setObjectName(QStringLiteral("lblBackups"));
    layout->addWidget(lblBackups);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    lstBackups_ = new QTreeWidget(splitter);
    lstBackups_->setObjectName(QStringLiteral("lstBackups"));
    lstBackups_->setAccessibleName(tr("Backups"));
    lstBackups_->setColumnCount(ListColumns);
    lstBackups_->setHeaderLabels(
        {tr("Taken"), tr("Size"), tr("Content"), tr("Party"), tr("Money")});
    lstBackups_->setRootIsDecorated(false);
    lstBackups_->setUniformRowHeights(true);
    lstBackups_->setSelectionMode(QAbstractItemView::SingleSelection);
    lblBackups->setBuddy(lstBackups_);
    splitter->addWidget(lstBackups_);

    auto* comparison = new QWidget(splitter);
    auto* comparisonLayout = new QVBoxLayout(comparison);
    comparisonLayout->setContentsMargins(0, 0, 0, 0);
    auto* summaryLayout = new QHBoxLayout;
    lblComparison_ = new QLabel(comparison);
    lblComparison_->setObjectName(QStringLiteral("lblComparison"));
    lblComparison_->setWordWrap(true);
    summaryLayout->addWidget(lblComparison_, 1);
    chkOnlyDifferences_ = new QCheckBox(tr("&Only differences"), comparison);
    chkOnlyDifferences_->setObjectName(QStringLiteral("chkOnlyDifferences"));
    chkOnlyDifferences_->setChecked(
        QSettings(settingsName(), settingsName()).value(kOnlyDifferencesKey, false).toBool());
    summaryLayout->addWidget(chkOnlyDifferences_);
    comparisonLayout->addLayout(summaryLayout);
    tblComparison_ = new QTreeWidget(comparison);
    tblComparison_->setObjectName(QStringLiteral("tblComparison"));
    tblComparison_->setAccessibleName(tr("Comparison with the state now"));
    tblComparison_->setColumnCount(ComparisonColumns);
    tblComparison_->setHeaderLabels(
        {tr("Differs"), tr("Member"), tr("Field"), tr("In the backup"), tr("Now")});
    tblComparison_->setRootIsDecorated(false);
    tblComparison_->setUniformRowHeights(true);
    tblComparison_->setSelectionMode(QAbstractItemView::SingleSelection);
    lblComparison_->setBuddy(tblComparison_);
    comparisonLayout->addWidget(tblComparison_);
    splitter->addWidget(comparison);
    layout->addWidget(splitter, 1);

    auto* buttons = new QDialogButtonBox(this);
    cmdRestore_ = buttons->addButton(tr("&Restore"), QDialogButtonBox::AcceptRole);
    cmdRestore_->setObjectName(QStringLiteral("cmdRestore"));
    cmdRestore_->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The list, then the comparison and what it shows, then the buttons.
    setTabOrder(lstBackups_, chkOnlyDifferences_);
    setTabOrder(chkOnlyDifferences_, tblComparison_);
    setTabOrder(tblComparison_, cmdRestore_);
    setTabOrder(cmdRestore_, cancel);

    fillList();
    // Return in the list reaches the dialog, and so the default button; a double click picks too.
    connect(lstBackups_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(lstBackups_, &QTreeWidget::itemSelectionChanged, this, &frmRestore::showComparison);
    connect(chkOnlyDifferences_, &QCheckBox::toggled, this, &frmRestore::showComparison);
    if (QTreeWidgetItem* newest = lstBackups_->topLevelItem(0))
        lstBackups_->setCurrentItem(newest);
    showComparison();

    // Wide enough for every column of both lists; then as large as the user left it.
    lstBackups_->setMinimumWidth(widthOfColumns(*lstBackups_));
    // Tall enough to show one member's fields at a time.
    const QAbstractItemView& rows = *tblComparison_;
    tblComparison_->setMinimumHeight(
        tblComparison_->header()->sizeHint().height() + 2 * tblComparison_->frameWidth() +
        (page::kPageFieldCount - 1) * std::max(rows.sizeHintForRow(0), 1));
    adjustSize();
    // Beside the list where the screen has room for both, else under it, so that the dialog
    // and its buttons stay on a small screen.
    if (const QScreen* where = screen();
        where && minimumSizeHint().width() > where->availableGeometry().width()) {
        splitter->setOrientation(Qt::Vertical);
        adjustSize();
    }
    const QSize remembered = QSettings(settingsName(), settingsName()).value(kSizeKey).toSize();
    if (remembered.isValid())
        resize(remembered.expandedTo(minimumSizeHint()));
    fitToScreen();
    lstBackups_->setFocus();
}

void frmRestore::fitToScreen() {
    // The screen it opens on is its owner's; a size remembered on a larger screen is cut to it.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* where = owner ? owner->screen() : screen();
    if (!where)
        return;
    // The window manager's frame is known once shown; the owner's tells what it will take.
    const QSize frame =
        owner && owner->isVisible() ? owner->frameGeometry().size() - owner->size() : QSize(0, 0);
    const QSize room = where->availableGeometry().size() - frame;
    const int over = minimumSizeHint().height() - room.height();
    if (over > 0) // fewer rows of the comparison at a time, rather than buttons off the screen
        tblComparison_->setMinimumHeight(std::max(tblComparison_->minimumHeight() - over,
                                                  tblComparison_->header()->sizeHint().height() +
                                                      3 * tblComparison_->sizeHintForRow(0)));
    resize(size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room)));
}

void frmRestore::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed over its owner, it may still reach beyond the screen's edge: it is moved inside.
    if (const QScreen* where = screen()) {
        const QRect room = where->availableGeometry();
        QRect frame = frameGeometry();
        frame.moveRight(std::min(frame.right(), room.right()));
        frame.moveBottom(std::min(frame.bottom(), room.bottom()));
        frame.moveLeft(std::max(frame.left(), room.left()));
        frame.moveTop(std::max(frame.top(), room.top()));
        if (frame.topLeft() != frameGeometry().topLeft())
            move(frame.topLeft());
    }
}

void frmRestore::fillList() {
    const QLocale locale;
    for (qsizetype row = 0; row < backups_.size(); ++row) {
        const Backup& backup = backups_[row];
        const Read& read = parties_[static_cast<std::size_t>(row)];
        auto* item = new QTreeWidgetItem(
            lstBackups_,
            {backup.taken.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             locale.formattedDataSize(backup.size), DescribeOccasion(backup),
             read.party ? DescribeParty(read.party->image) : ShortReasonFor(read.failure),
             read.party ? page::ShownMoney(read.party->money) : QString()});
        item->setToolTip(Size, tr("%1 bytes").arg(backup.size));
        item->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(Money, Qt::AlignRight | Qt::AlignVCenter);
        if (read.party) {
            item->setToolTip(PartyColumn, read.party->layout.description());
        } else {
            item->setToolTip(PartyColumn, read.failure.reason);
            QFont font = item->font(PartyColumn);
            font.setItalic(true);
            item->setFont(PartyColumn, font);
        }
    }
    fitColumns(*lstBackups_);
}

void frmRestore::showComparison() {
    tblComparison_->clear();
    const int row = selectedRow();
    const Read* read = row >= 0 ? &parties_[static_cast<std::size_t>(row)] : nullptr;
    cmdRestore_->setEnabled(read && read->failure.kind != failure::FailureKind::BackupDamaged);

    QString summary;
    if (!read) {
        summary = tr("Choose a backup to compare it with the state now.");
    } else if (!read->party) {
        summary = tr("This backup cannot be compared: %1.").arg(ShortReasonFor(read->failure));
    } else {
        const party::PartyImage& image = read->party->image;
        // Where the state cannot be read, nothing differs: every field is shown.
        const bool onlyDifferences = chkOnlyDifferences_->isChecked() && now_.party;
        const page::PartyComparison comparison =
            now_.party
                ? page::CompareParties({image, read->party->money},
                                       {now_.party->image, now_.party->money})
                : page::CompareParties({image, read->party->money}, {image, read->party->money});
        for (const page::ComparedField& compared : comparison.fields) {
            const bool differs = now_.party && compared.differs();
            const QString member =
                compared.member ? tr("%1 (%2)").arg(
                                      QString::number(party::memberNumber(*compared.member)),
                                      page::ShownText(image, *compared.member, PageField::txtName))
                                : tr("Party");
            const QString field = FieldNameOf(compared.field);
            auto* item = new QTreeWidgetItem(
                tblComparison_,
                {differs ? QStringLiteral("≠") : QString(), member, field,
                 ShownWords(compared.field, compared.oldText),
                 now_.party ? ShownWords(compared.field, compared.newText) : QString()});
            // A field that is the same is hidden, not left out, so the count stays whole.
            item->setHidden(onlyDifferences && !differs);
            item->setData(Mark, Qt::AccessibleTextRole, differs ? tr("differs") : tr("same"));
            item->setData(Field, Qt::AccessibleTextRole,
                          differs ? tr("%1, differs").arg(field) : field);
            item->setTextAlignment(Mark, Qt::AlignCenter);
            if (differs)
                for (int column = 0; column < ComparisonColumns; ++column) {
                    QFont font = item->font(column);
                    font.setBold(true);
                    item->setFont(column, font);
                }
        }
        if (!now_.party)
            summary = tr("The state now cannot be read: %1.").arg(ShortReasonFor(now_.failure));
        else if (comparison.same())
            summary = tr("The same party as the state now");
        else if (comparison.differing == 1)
            summary = tr("1 field differs from the state now");
        else
            summary = tr("%1 fields differ from the state now").arg(comparison.differing);
    }
    lblComparison_->setText(summary);
    tblComparison_->setAccessibleDescription(summary);
    fitColumns(*tblComparison_);
    tblComparison_->setMinimumWidth(
        std::max(tblComparison_->minimumWidth(), widthOfColumns(*tblComparison_)));
    for (int i = 0; i < tblComparison_->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* first = tblComparison_->topLevelItem(i); !first->isHidden()) {
            tblComparison_->setCurrentItem(first);
            break;
        }
}

int frmRestore::selectedRow() const {
    const QList<QTreeWidgetItem*> items = lstBackups_->selectedItems();
    if (items.size() != 1)
        return -1;
    const int row = lstBackups_->indexOfTopLevelItem(items.front());
    return row >= 0 && row < backups_.size() ? row : -1;
}

std::optional<Backup> frmRestore::selected() const {
    const int row = selectedRow();
    if (row < 0)
        return std::nullopt;
    return backups_[row];
}

void frmRestore::done(int result) {
    QSettings settings(settingsName(), settingsName());
    settings.setValue(kSizeKey, size());
    settings.setValue(kOnlyDifferencesKey, chkOnlyDifferences_->isChecked());
    QDialog::done(result);
}

std::optional<Backup> ChooseBackup(QWidget* parent, const QString& statePath,
                                   const QList<Backup>& backups,
                                   const state::SequenceSettings& settings) {
    frmRestore dialog(statePath, backups, settings, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selected();
}

} // namespace partyforge::window
