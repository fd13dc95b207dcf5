#pragma once

#include "backups/backup_store.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QTreeWidget;

namespace partyforge::window {

// The small dialog that lists the backups of one state, newest first with the newest
// selected, and lets the user pick one: Enter or Restore takes it, Escape or Cancel none.
class frmRestore : public QDialog {
    Q_OBJECT

public:
    frmRestore(const QString& statePath, QList<backups::Backup> backups, QWidget* parent = nullptr);

    // The backup selected now; nothing when there is none.
    std::optional<backups::Backup> selected() const;

private:
    QList<backups::Backup> backups_;
    QTreeWidget* lstBackups_ = nullptr;
};

// What a backup holds, in the words of the list: "as loaded", "before a save", ...
QString DescribeOccasion(const backups::Backup& backup);

// Shows the restore dialog over parent for the backups of the state at statePath (newest
// first); returns the backup the user picked, nothing on a cancel.
std::optional<backups::Backup> ChooseBackup(QWidget* parent, const QString& statePath,
                                            const QList<backups::Backup>& backups);

} // namespace partyforge::window
