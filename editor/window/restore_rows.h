#pragma once

#include "backups/backup_store.h"
#include "failure/failure.h"
#include "party/party_image.h"
#include "state/state_party.h"

#include <QString>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace partyforge::window {

// The party a backup or the state holds, or why it cannot be read; not done while it is being
// read.
struct PartyRead {
    std::optional<state::StoredParty> party;
    failure::Failure failure;
    bool done = false;
};

// What a backup holds, in the words of the list: "as loaded", "before a save", ...
QString DescribeOccasion(const backups::Backup& backup);

// A party at a glance: "Falcon 41 · Oak 38 · Ember 40", each name with its level.
QString DescribeParty(const party::PartyImage& image);

// Gives the list of backups its columns: taken, size, content, party, money.
void SetBackupColumns(QTreeWidget& list);
// Gives the comparison its columns: the mark of a difference, member, field, both values.
void SetComparisonColumns(QTreeWidget& table);

// Adds the row of backup to list, its party as read says.
void AddBackupRow(QTreeWidget& list, const backups::Backup& backup, const PartyRead& read);
// Shows in a row of the list what read says of its backup's party.
void ShowBackupRow(QTreeWidgetItem& item, const PartyRead& read);

// Whether read's backup is never put in the state's place: not what was kept, or expanding
// beyond what a load takes.
bool IsRefusedBackup(const PartyRead& read);

// Fills table with the fields of the backup's party (read; nullptr: none chosen) beside those
// of the state now, the same ones hidden where onlyDifferences asks; returns what sums it up.
QString FillComparison(QTreeWidget& table, const PartyRead* read, const PartyRead& now,
                       bool onlyDifferences);

// The width a list needs to show every column whole, with its frame and a vertical scroll bar.
int WidthOfColumns(const QTreeWidget& list);
void FitColumns(QTreeWidget& list);

} // namespace partyforge::window
