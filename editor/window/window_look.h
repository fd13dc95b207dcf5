#pragma once

#include <QFont>
#include <QIcon>

namespace partyforge::window {

// Registers the faces compiled into the program, Liberation Sans and Liberation Sans Narrow
// Bold, with the application's font database, once; returns false when there is no
// application object yet or a face cannot be registered. The fonts below call it first.
bool RegisterBundledFaces();

// The face of every text of the main window but its menus: Arial 8.25 pt, or the
// metric-compatible Liberation Sans, which the program carries, where Arial is missing.
QFont EditorFont();

// The condensed heavy face of the About window at the given size: Haettenschweiler, or
// Liberation Sans Narrow in bold, which the program carries, where it is missing.
QFont AboutFont(double points);

// The program's icon from the compiled-in resources; a null icon if they are missing.
QIcon ProgramIcon();

} // namespace partyforge::window
