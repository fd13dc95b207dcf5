// Partyforge: edits the party of Arkhaven in Snes9x save states. It takes no arguments;
// everything happens in its main window.

#include "editor_window.h"
#include "window_look.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Partyforge"));
    QGuiApplication::setDesktopFileName(QStringLiteral("partyforge"));
    QApplication::setWindowIcon(partyforge::window::ProgramIcon());

    partyforge::window::frmEditor window;
    window.show();
    return app.exec();
}
