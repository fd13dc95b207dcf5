#pragma once

#include "failure/failure.h"
#include "sequence_settings.h"

#include <QString>
#include <csignal>

namespace partyforge::state {

// Returns false with NoStateGiven when a sequence was given no state, which then announces
// nothing.
[[nodiscard]] bool HasStateGiven(const QString& statePath, failure::Failure* error);

// A sequence runs for exactly as long as this lives: the window hears its start and its end,
// and meanwhile a write beyond the file size limit fails with EFBIG instead of ending the
// editor (and the converter, which inherits this) by SIGXFSZ half way through a file. Made
// first in a sequence, so that all else has ended when the window hears the end.
class SequenceScope {
public:
    explicit SequenceScope(const SequenceSettings& settings);
    ~SequenceScope();
    SequenceScope(const SequenceScope&) = delete;
    SequenceScope& operator=(const SequenceScope&) = delete;

private:
    const SequenceSettings& settings_;
    struct sigaction previous_ {};
    bool restoreSignal_ = false;
};

} // namespace partyforge::state
