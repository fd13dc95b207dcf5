#pragma once

#include "backups/backup_index.h"
#include "converter_home.h"
#include "converter_lock.h"
#include "converter_run.h"
#include "failure/failure.h"
#include "sequence_settings.h"
#include "state_party.h"
#include "storage/state_identity.h"

#include <QFile>
#include <QString>
#include <csignal>
#include <memory>
#include <optional>

namespace partyforge::state {

// Tells the window that a sequence runs, for exactly as long as it lives.
class SequenceSignals {
public:
    explicit SequenceSignals(const SequenceSettings& settings);
    ~SequenceSignals();
    SequenceSignals(const SequenceSignals&) = delete;
    SequenceSignals& operator=(const SequenceSignals&) = delete;

private:
    const SequenceSettings& settings_;
};

// A write beyond the file size limit fails with EFBIG while a sequence runs, instead of ending
// the editor (and the converter, which inherits this) by SIGXFSZ half way through a file.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
    bool restore_ = false;
};

// The work file and flag are this sequence's own once the leftovers are gone: deletes them
// whichever way the sequence ends.
class WorkFileCleanup {
public:
    explicit WorkFileCleanup(const ConverterPaths& paths) : paths_(paths) {}
    ~WorkFileCleanup();
    WorkFileCleanup(const WorkFileCleanup&) = delete;
    WorkFileCleanup& operator=(const WorkFileCleanup&) = delete;

private:
    const ConverterPaths& paths_;
};

// Returns false with NoStateGiven when a sequence was given no state, which then announces
// nothing.
[[nodiscard]] bool HasStateGiven(const QString& statePath, failure::Failure* error);

// Everything a sequence holds from its start to its end; members end in reverse order, so the
// work files are gone before the window hears that the sequence has finished. What the state
// path leads to is worked out here once.
struct SequenceScope {
    SequenceScope(const QString& statePath, const SequenceSettings& settings);
    const SequenceSettings& settings;
    const SequenceSignals announced;
    const FileSizeSignalIgnored sizeLimitFails;
    const QString statePath; // as the user named it, for the failures
    // The file it leads to through symbolic links, which a replacement puts its new file
    // beside, and the key its backups are filed under.
    const QString target;
    const bool readOnly; // the state may not be replaced
    const failure::CarryOn carryOn;
    std::optional<ConverterHome> home; // holds the converter's folder open for all below
    ConverterPaths paths;
    std::optional<ConverterLock> lock; // held from the leftovers' removal to the clean-up
    std::optional<WorkFileCleanup> cleanup;
    std::optional<storage::StateIdentity> state; // the state file as the sequence took it
    QFile work;                                  // the work file whose length was verified, open
    qint64 workLength = 0;
    std::optional<StoredParty> party; // the party the work file holds, and where it lies
};

// The one replacement of every sequence: the new file is prepared from the first length bytes
// of content, the Cancel question is asked a last time, the state must still be scope.state,
// its content is kept as a backup, and only then does the new file take its place. Returns false
// with Cancelled, changed, BackupNotKept or the replacement's reason when the state was not
// replaced; it then keeps its content. *overLimit (when given) tells whether the backups stay
// beyond their total limit.
[[nodiscard]] bool ReplaceState(SequenceScope& scope, QIODevice& content, qint64 length,
                                backups::BackupOccasion occasion, const failure::Failure& changed,
                                bool* overLimit, failure::Failure* error);

} // namespace partyforge::state
