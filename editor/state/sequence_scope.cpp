#include "sequence_scope.h"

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

SequenceScope::SequenceScope(const SequenceSettings& settings) : settings_(settings) {
    if (settings_.started)
        settings_.started();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restoreSignal_ = sigaction(SIGXFSZ, &ignore, &previous_) == 0;
}

SequenceScope::~SequenceScope() {
    if (restoreSignal_)
        sigaction(SIGXFSZ, &previous_, nullptr);
    if (settings_.finished)
        settings_.finished();
}

} // namespace partyforge::state
