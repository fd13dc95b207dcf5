#pragma once

namespace partyforge::window {

// Makes screen readers meet the window's controls by what they are: a drop-down list is called
// by its accessible name (Qt on Linux calls it by its chosen entry), and a
// horizontal or vertical line is a separator, not a nameless frame. Once per program; more
// calls do nothing.
void InstallAccessibleControls();

} // namespace partyforge::window
