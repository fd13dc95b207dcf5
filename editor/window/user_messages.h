#pragma once

#include <QString>

namespace partyforge::window {

// What a failed or noteworthy load, save or restore tells the user: a sentence in the user's
// words that names the state once and says what to do next, and the technical reason, which
// the message box keeps under "Show Details…".
struct UserMessage {
    QString text;
    QString details;
};

enum class Command { Load, Save, Restore };

// Returns the message for reason, a failure of command on the state at statePath as the state
// layer gave it; programDirectory is where the converter should lie. A reason the table does
// not know gets a general sentence.
UserMessage MessageForFailure(Command command, const QString& statePath, const QString& reason,
                              const QString& programDirectory);

// Returns the message for the notice of a load that succeeded.
UserMessage MessageForNotice(const QString& statePath, const QString& notice);

} // namespace partyforge::window
