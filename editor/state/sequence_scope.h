#pragma once

#include "converter_home.h"
#include "converter_lock.h"
#include "converter_run.h"
#include "party/state_layout.h"
#include "sequence_settings.h"
#include "storage/state_identity.h"

#include <QFile>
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

// Everything a sequence holds from its start to its end; members end in reverse order, so the
// work files are gone before the window hears that the sequence has finished.
struct SequenceScope {
    explicit SequenceScope(const SequenceSettings& settings) : announced(settings) {}
    const SequenceSignals announced;
    const FileSizeSignalIgnored sizeLimitFails;
    std::optional<ConverterHome> home; // holds the converter's folder open for all below
    ConverterPaths paths;
    std::optional<ConverterLock> lock; // held from the leftovers' removal to the clean-up
    std::optional<WorkFileCleanup> cleanup;
    std::optional<storage::StateIdentity>
        state;  // the state file as the converter was about to read it
    QFile work; // the work file whose length was verified, open
    qint64 workLength = 0;
    std::optional<party::StateLayout> layout; // where the party lies in the work file
};

} // namespace partyforge::state
