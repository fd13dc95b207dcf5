#include "state_backups.h"

#include "failure/failure.h"
#include "sequence_scope.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

namespace partyforge::state {

using backups::Backup;
using backups::BackupOccasion;
using backups::BackupStore;
using failure::Fail;
using failure::Failure;
using failure::FailureKind;
using storage::StateIdentity;
using storage::StillCurrent;

BackupStore BackupStoreFor(const SequenceSettings& settings) {
    return BackupStore(settings.backupDirectory, settings.backupLimits, settings.knownContent);
}

StillCurrent KeepingBackup(const QString& statePath, BackupOccasion occasion,
                           const std::optional<StateIdentity>& taken,
                           const SequenceSettings& settings, StillCurrent unchanged,
                           bool* overLimit) {
    return [statePath, occasion, taken, store = BackupStoreFor(settings),
            keepGoing = CarryingOn(settings), unchanged = std::move(unchanged),
            overLimit](Failure* error) {
        if (unchanged && !unchanged(error))
            return false;
        Failure why;
        if (!store.keep(statePath, occasion, taken, &why, overLimit, keepGoing))
            // A load's notice says itself that the state was not rewritten.
            return Fail(error, why,
                        occasion == BackupOccasion::Load || why.kind == FailureKind::Cancelled
                            ? why.reason
                            : why.reason + QStringLiteral("; the state was not changed"));
        return true;
    };
}

std::function<bool()> CarryingOn(const SequenceSettings& settings) {
    // Total 0: the sequence is past the converter, where no size tells how far it is.
    return [progress = settings.progress] { return !progress || progress(0, 0); };
}

StillCurrent UnlessCancelled(const SequenceSettings& settings, StillCurrent unchanged) {
    return [carryOn = CarryingOn(settings), unchanged = std::move(unchanged)](Failure* error) {
        if (!carryOn())
            return Fail(error, failure::CancelledFailure());
        return !unchanged || unchanged(error);
    };
}

StillCurrent UnchangedSince(const QString& statePath, const std::optional<StateIdentity>& taken,
                            const Failure& changed) {
    return [statePath, taken, changed](Failure* error) {
        return (taken && storage::IdentityOf(statePath) == taken) || Fail(error, changed);
    };
}

LoadNotice BackupsOverLimitNotice(const SequenceSettings& settings) {
    const QString folder = BackupStoreFor(settings).directory();
    return {NoticeKind::BackupsOverLimit,
            QStringLiteral("the backups take more than their limit of %1 MiB: each is the newest "
                           "content of a state or one of its last few, which are not removed for "
                           "room; remove backups of states no longer needed from %2")
                .arg(settings.backupLimits.totalBytes / (1024 * 1024))
                .arg(folder),
            folder};
}

std::optional<QList<Backup>> BackupsOfState(const QString& statePath,
                                            const SequenceSettings& settings, Failure* error) {
    Failure why;
    std::optional<QList<Backup>> backups = BackupStoreFor(settings).backupsOf(statePath, &why);
    if (!backups)
        Fail(error, why, QStringLiteral("cannot list the backups: %1").arg(why.reason));
    return backups;
}

bool RestoreBackup(const QString& statePath, const Backup& backup, const SequenceSettings& settings,
                   Failure* error, LoadNotice* notice) {
    if (notice)
        *notice = {};
    if (statePath.isEmpty())
        return Fail(error, {.kind = FailureKind::NoStateGiven,
                            .reason = QStringLiteral("no state file was given")});
    const SequenceSignals announced(settings);
    const FileSizeSignalIgnored sizeLimitFails;
    if (!storage::CheckStateFile(statePath, true, error))
        return false;

    // The backup as the index has it now, and only one of this state's own.
    const BackupStore store = BackupStoreFor(settings);
    Failure why;
    const std::optional<QList<Backup>> backups = store.backupsOf(statePath, &why);
    if (!backups)
        return Fail(error, why, QStringLiteral("cannot list the backups: %1").arg(why.reason));
    const auto found = std::find_if(backups->begin(), backups->end(),
                                    [&](const Backup& kept) { return kept.file == backup.file; });
    if (found == backups->end())
        return Fail(error, QStringLiteral("%1 is no backup of %2")
                               .arg(backup.file, QFileInfo(statePath).fileName()));

    const std::optional<StateIdentity> taken = storage::IdentityOf(statePath);
    // The content is taken out whole, and checked, before anything is replaced; it waits in
    // the backup folder, as nothing is ever written beside the state but by the replacement.
    QTemporaryFile content(store.directory() + QStringLiteral("/restore-XXXXXX"));
    if (!content.open())
        return Fail(
            error, QStringLiteral("cannot restore %1: %2").arg(backup.file, content.errorString()));
    if (!store.extract(*found, content, error, CarryingOn(settings)))
        return false;
    if (!content.flush())
        return Fail(
            error, QStringLiteral("cannot restore %1: %2").arg(backup.file, content.errorString()));

    const Failure changed{.reason = QStringLiteral("the state file was changed by another "
                                                   "program while restoring; nothing was written "
                                                   "— load it again")};
    bool overLimit = false;
    if (!storage::ReplaceStateFile(
            statePath, content, found->size,
            {.taken = taken,
             .changed = changed,
             .stillCurrent = KeepingBackup(
                 statePath, BackupOccasion::Restore, taken, settings,
                 UnlessCancelled(settings, UnchangedSince(statePath, taken, changed)), &overLimit),
             .carryOn = CarryingOn(settings)},
            error))
        return false;
    if (overLimit && notice)
        *notice = BackupsOverLimitNotice(settings);
    return true;
}

} // namespace partyforge::state
