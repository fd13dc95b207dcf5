#include "state_backups.h"

#include "failure.h"
#include "sequence_scope.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

namespace partyforge::state {

BackupStore BackupStoreFor(const SequenceSettings& settings) {
    return BackupStore(settings.backupDirectory, settings.backupLimits);
}

StillCurrent KeepingBackup(const QString& statePath, BackupOccasion occasion,
                           const std::optional<StateIdentity>& taken,
                           const SequenceSettings& settings, StillCurrent unchanged) {
    return [statePath, occasion, taken, store = BackupStoreFor(settings),
            unchanged = std::move(unchanged)](QString* error) {
        if (unchanged && !unchanged(error))
            return false;
        QString why;
        if (!store.keep(statePath, occasion, taken, &why))
            // A load's notice says itself that the state was not rewritten.
            return Fail(error, occasion == BackupOccasion::Load
                                   ? why
                                   : why + QStringLiteral("; the state was not changed"));
        // Keeping takes a while; the last check stays right before the rename.
        return !unchanged || unchanged(error);
    };
}

std::optional<QList<Backup>> BackupsOfState(const QString& statePath,
                                            const SequenceSettings& settings, QString* error) {
    QString why;
    std::optional<QList<Backup>> backups = BackupStoreFor(settings).backupsOf(statePath, &why);
    if (!backups)
        Fail(error, QStringLiteral("cannot list the backups: %1").arg(why));
    return backups;
}

bool RestoreBackup(const QString& statePath, const Backup& backup, const SequenceSettings& settings,
                   QString* error) {
    if (statePath.isEmpty())
        return Fail(error, QStringLiteral("no state file was given"));
    const SequenceSignals announced(settings);
    const FileSizeSignalIgnored sizeLimitFails;
    if (!CheckStateFile(statePath, true, error))
        return false;

    // The backup as the index has it now, and only one of this state's own.
    const BackupStore store = BackupStoreFor(settings);
    QString why;
    const std::optional<QList<Backup>> backups = store.backupsOf(statePath, &why);
    if (!backups)
        return Fail(error, QStringLiteral("cannot list the backups: %1").arg(why));
    const auto found = std::find_if(backups->begin(), backups->end(),
                                    [&](const Backup& kept) { return kept.file == backup.file; });
    if (found == backups->end())
        return Fail(error, QStringLiteral("%1 is no backup of %2")
                               .arg(backup.file, QFileInfo(statePath).fileName()));

    const std::optional<StateIdentity> taken = IdentityOf(statePath);
    // The content is taken out whole, and checked, before anything is replaced; it waits in
    // the backup folder, as nothing is ever written beside the state but by the replacement.
    QTemporaryFile content(store.directory() + QStringLiteral("/restore-XXXXXX"));
    if (!content.open())
        return Fail(
            error, QStringLiteral("cannot restore %1: %2").arg(backup.file, content.errorString()));
    if (!store.extract(*found, content, error))
        return false;
    if (!content.flush())
        return Fail(
            error, QStringLiteral("cannot restore %1: %2").arg(backup.file, content.errorString()));

    const QString changed = QStringLiteral("the state file was changed by another program while "
                                           "restoring; nothing was written — load it again");
    const StillCurrent unchanged = [statePath, taken, changed](QString* reason) {
        return (taken && IdentityOf(statePath) == taken) || Fail(reason, changed);
    };
    return ReplaceStateFile(
        statePath, content, found->size,
        KeepingBackup(statePath, BackupOccasion::Restore, taken, settings, unchanged), error);
}

} // namespace partyforge::state
