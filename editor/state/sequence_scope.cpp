#include "sequence_scope.h"

#include "backups/backup_store.h"
#include "storage/state_replacement.h"

namespace partyforge::state {

using failure::Fail;
using failure::Failure;
using failure::FailureKind;

failure::CarryOn CarryOnOf(const SequenceSettings& settings) {
    // Total 0: no size tells how far the sequence is.
    return [progress = settings.progress] { return !progress || progress(0, 0); };
}

bool HasStateGiven(const QString& statePath, Failure* error) {
    return !statePath.isEmpty() ||
           Fail(error, {.kind = FailureKind::NoStateGiven,
                        .reason = QStringLiteral("no state file was given")});
}

SequenceScope::SequenceScope(const QString& statePath, const SequenceSettings& settings)
    : settings(settings), announced(settings), statePath(statePath),
      target(backups::BackupKey(statePath)), readOnly(storage::IsReadOnlyState(statePath)),
      carryOn(CarryOnOf(settings)) {}

bool ReplaceState(SequenceScope& scope, QIODevice& content, qint64 length,
                  backups::BackupOccasion occasion, const Failure& changed, bool* overLimit,
                  Failure* error) {
    std::optional<storage::PreparedReplacement> prepared =
        storage::PrepareReplacement({.statePath = scope.statePath,
                                     .path = scope.target,
                                     .taken = scope.state,
                                     .changed = changed},
                                    content, length, scope.carryOn, error);
    if (!prepared)
        return false;
    // The last moment the user may cancel: the backup and the exchange follow.
    if (!scope.carryOn())
        return Fail(error, failure::CancelledFailure());
    if (!scope.state || storage::IdentityOf(scope.statePath) != scope.state)
        return Fail(error, changed);
    Failure why;
    if (!BackupStoreFor(scope.settings)
             .keep(scope.statePath, occasion, scope.state, &why, overLimit, scope.carryOn)) {
        // A load's notice says itself that the state was not rewritten.
        if (occasion != backups::BackupOccasion::Load && why.kind != FailureKind::Cancelled)
            why.reason += QStringLiteral("; the state was not changed");
        return Fail(error, std::move(why));
    }
    return prepared->exchange(error);
}

SequenceSignals::SequenceSignals(const SequenceSettings& settings) : settings_(settings) {
    if (settings_.started)
        settings_.started();
}

SequenceSignals::~SequenceSignals() {
    if (settings_.finished)
        settings_.finished();
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = sigaction(SIGXFSZ, &ignore, &previous_) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    if (restore_)
        sigaction(SIGXFSZ, &previous_, nullptr);
}

WorkFileCleanup::~WorkFileCleanup() {
    RemoveWithRetry(paths_, paths_.workFile);
    RemoveWithRetry(paths_, paths_.flag);
}

} // namespace partyforge::state
