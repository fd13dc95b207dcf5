#pragma once

#include <functional>

namespace partyforge::test {

// Arms the next exchange of two names (RENAME_EXCHANGE) in this process: before runs first, as
// another program that writes the state in that instant, then the names are exchanged, and the
// exchange after it, the swap back, fails with EIO. Every other rename is left alone.
void FailTheNextSwapBack(std::function<void()> before = {});

} // namespace partyforge::test
