// Partyforge: edits the party of Arkhaven in Snes9x save states. Everything happens in its
// main window; a state named on the command line is loaded at start.

#include "editor_window.h"
#include "window_look.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Partyforge"));
    QApplication::setApplicationVersion(QStringLiteral(PARTYFORGE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.partyforge"));
    if (!partyforge::window::RegisterBundledFaces())
        std::fprintf(stderr, "Partyforge: the built-in faces could not be loaded; the window "
                             "shows in the system's fonts.\n");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Edits the party of Arkhaven in Snes9x save states."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("state"),
                                 QStringLiteral("A state file to load at start."),
                                 QStringLiteral("[state]"));
    if (!parser.parse(QApplication::arguments()) || parser.positionalArguments().size() > 1) {
        const QString error = parser.positionalArguments().size() > 1
                                  ? QStringLiteral("Give at most one state file.")
                                  : parser.errorText();
        std::fprintf(stderr, "Partyforge: %s Try --help.\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    QApplication::setWindowIcon(partyforge::window::ProgramIcon());
    partyforge::window::frmEditor window;
    window.show();
    if (!parser.positionalArguments().isEmpty()) {
        const QString path = parser.positionalArguments().front();
        // Once the window is up, so that a failure's message has it as its parent.
        QTimer::singleShot(0, &window, [&window, path] { window.LoadPath(path); });
    }
    return app.exec();
}
