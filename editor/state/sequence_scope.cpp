#include "sequence_scope.h"

namespace partyforge::state {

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
