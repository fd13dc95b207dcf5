#include "restore_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace partyforge::window {

using backups::Backup;
using backups::BackupOccasion;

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

frmRestore::frmRestore(const QString& statePath, QList<Backup> backups, QWidget* parent)
    : QDialog(parent), backups_(std::move(backups)) {
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(tr("Restore Backup"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* lblBackups =
        new QLabel(tr("Backups of %1, newest first:").arg(QFileInfo(statePath).fileName()), this);
    lblBackups->setObjectName(QStringLiteral("lblBackups"));
    layout->addWidget(lblBackups);

    lstBackups_ = new QTreeWidget(this);
    lstBackups_->setObjectName(QStringLiteral("lstBackups"));
    lstBackups_->setAccessibleName(tr("Backups"));
    lstBackups_->setColumnCount(3);
    lstBackups_->setHeaderLabels({tr("Taken"), tr("Size"), tr("Content")});
    lstBackups_->setRootIsDecorated(false);
    lstBackups_->setUniformRowHeights(true);
    lstBackups_->setSelectionMode(QAbstractItemView::SingleSelection);
    lblBackups->setBuddy(lstBackups_);
    const QLocale locale;
    for (const Backup& backup : backups_) {
        auto* item = new QTreeWidgetItem(
            lstBackups_,
            {backup.taken.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             locale.formattedDataSize(backup.size), DescribeOccasion(backup)});
        item->setToolTip(1, tr("%1 bytes").arg(backup.size));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int column = 0; column < lstBackups_->columnCount(); ++column)
        lstBackups_->resizeColumnToContents(column);
    // Wide enough for every column whole, with room for the scroll bar that many backups bring;
    // a list view's own size hint knows nothing of its columns.
    lstBackups_->setMinimumWidth(lstBackups_->header()->length() + 2 * lstBackups_->frameWidth() +
                                 style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    layout->addWidget(lstBackups_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* restore = buttons->addButton(tr("&Restore"), QDialogButtonBox::AcceptRole);
    restore->setObjectName(QStringLiteral("cmdRestore"));
    restore->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Return in the list reaches the dialog, and so the default button; a double click picks too.
    connect(lstBackups_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(lstBackups_, &QTreeWidget::itemSelectionChanged, restore,
            [this, restore] { restore->setEnabled(selected().has_value()); });
    if (QTreeWidgetItem* newest = lstBackups_->topLevelItem(0))
        lstBackups_->setCurrentItem(newest);
    restore->setEnabled(selected().has_value());
    lstBackups_->setFocus();
}

std::optional<Backup> frmRestore::selected() const {
    const QList<QTreeWidgetItem*> items = lstBackups_->selectedItems();
    if (items.size() != 1)
        return std::nullopt;
    const int row = lstBackups_->indexOfTopLevelItem(items.front());
    if (row < 0 || row >= backups_.size())
        return std::nullopt;
    return backups_[row];
}

std::optional<Backup> ChooseBackup(QWidget* parent, const QString& statePath,
                                   const QList<Backup>& backups) {
    frmRestore dialog(statePath, backups, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selected();
}

} // namespace partyforge::window
