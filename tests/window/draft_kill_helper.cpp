// Loads a state as `partyforge PATH` does, types a level into the page as a user would, says
// "typed" and runs until it is killed: what it kept by then is all a crash leaves.

#include "window/editor_window.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fputs("usage: draft_kill_helper PROGRAM_DIRECTORY STATE LEVEL\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Its data folder is the program's.
    QCoreApplication::setApplicationName(QStringLiteral("Partyforge"));
    partyforge::window::EditorServices services;
    services.settings.programDirectory = QString::fromLocal8Bit(argv[1]);
    services.tell = [](QWidget*, QMessageBox::Icon, const QString& text, const QString&) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    };
    partyforge::window::frmEditor window(std::move(services));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 3;
    window.LoadPath(QString::fromLocal8Bit(argv[2]));
    auto* level = window.findChild<QLineEdit*>(QStringLiteral("txtLevel"));
    if (window.loadedStatePath().isEmpty() || !level)
        return 4;
    QTest::mouseClick(level, Qt::LeftButton);
    QTest::keyClick(level, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(level, QString::fromLocal8Bit(argv[3]));
    std::puts("typed");
    std::fflush(stdout);
    return app.exec();
}
