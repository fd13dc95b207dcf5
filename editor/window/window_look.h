#pragma once

#include <QFont>
#include <QIcon>

namespace partyforge::window {

// The face of every text of the main window but its menus: Arial 8.25 pt, or Debian's
// metric-compatible Liberation Sans where Arial is missing.
QFont EditorFont();

// The condensed heavy face of the About window at the given size: Haettenschweiler, or
// Liberation Sans Narrow in bold where it is missing.
QFont AboutFont(double points);

// The program's icon from the compiled-in resources; a null icon if they are missing.
QIcon ProgramIcon();

} // namespace partyforge::window
