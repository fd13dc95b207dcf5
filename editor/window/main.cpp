// Partyforge: edits the party of Arkhaven in Snes9x save states. Everything happens in its
// main window; a state named on the command line is loaded at start.

#include "command_line.h"
#include "compare_command.h"
#include "editor_window.h"
#include "translations.h"
#include "window_look.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// The context of the program's own messages outside its classes, for the translations.
struct Program {
    Q_DECLARE_TR_FUNCTIONS(Program)
};

} // namespace

int main(int argc, char* argv[]) {
    using partyforge::window::CommandLine;
    QCoreApplication::setApplicationName(QStringLiteral("Partyforge"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARTYFORGE_VERSION));

    // The command line is answered before any window system is needed, so that --help works
    // without a display; in the user's language too, so the application object that holds the
    // translators lasts until the answer has been written.
    auto core = std::make_unique<QCoreApplication>(argc, argv);
    partyforge::window::InstallTranslations(*core);
    const CommandLine line = partyforge::window::ParseCommandLine(QCoreApplication::arguments());
    switch (line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(qPrintable(line.output), stdout);
        return 0;
    case CommandLine::Action::Compare: {
        // Files only: no window system, no converter, nothing written.
        const partyforge::window::CompareAnswer answer =
            partyforge::window::CompareStateFiles(line.comparePaths[0], line.comparePaths[1]);
        std::fputs(qPrintable(answer.output), stdout);
        std::fputs(qPrintable(answer.errors), stderr);
        return answer.status;
    }
    case CommandLine::Action::Refuse:
        std::fputs(qPrintable(line.output), stderr);
        return partyforge::window::kUsageExitStatus;
    case CommandLine::Action::Run:
        break;
    }

    core.reset(); // the window's application object takes its place, translations and all

    // Qt gets no argument of the user's: a state path such as "-reverse" after "--" must never
    // be read as one of its options. Its environment variables (QT_QPA_PLATFORM, …) still apply.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    partyforge::window::InstallTranslations(app);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.partyforge"));
    if (!partyforge::window::RegisterBundledFaces())
        std::fprintf(stderr, "%s\n",
                     qPrintable(Program::tr("Partyforge: the built-in faces could not be loaded; "
                                            "the window shows in the system's fonts.")));

    QApplication::setWindowIcon(partyforge::window::ProgramIcon());
    partyforge::window::frmEditor window;
    window.show();
    if (!line.statePath.isEmpty()) {
        const QString path = line.statePath;
        // Once the window is up, so that a failure's message has it as its parent.
        QTimer::singleShot(0, &window, [&window, path] { window.LoadPath(path); });
    }
    return app.exec();
}
