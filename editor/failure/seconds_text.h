#pragma once

#include <QString>
#include <chrono>

namespace partyforge::failure {

// A wait (a failure's waited) in seconds as the reason and the window's sentence both give it:
// whole seconds bare, anything else to a tenth.
inline QString SecondsText(std::chrono::milliseconds waited) {
    if (waited.count() % 1000 == 0)
        return QString::number(waited.count() / 1000);
    return QString::number(static_cast<double>(waited.count()) / 1000.0, 'f', 1);
}

} // namespace partyforge::failure
