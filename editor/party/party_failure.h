#pragma once

#include <QString>

namespace partyforge::party {

// How a routine of this library reports failure: it returns false and, when the caller passed
// somewhere to put it, a reason in words a user can read.
inline bool Fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

} // namespace partyforge::party
