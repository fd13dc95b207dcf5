// Starts the main window as the program does, in the user's language, loads the state given
// and prints what the user reads, one `<object name> <text>` a line: what the load told
// (`message`), the caption, the menus, the tabs and the labels of the member page, and the
// text of a standard Cancel button (`standardCancel`).
//
//   window_language_helper <program folder> <state>   (offscreen unless QT_QPA_PLATFORM says)

#include "window/editor_window.h"
#include "window/translations.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <cstdio>

namespace {

void printText(const QString& name, const QString& text) {
    std::printf("%s %s\n", qPrintable(name), qPrintable(text));
}

} // namespace

int main(int argc, char* argv[]) {
    using partyforge::window::frmEditor;
    if (argc != 3) {
        std::fputs("usage: window_language_helper <program folder> <state>\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    partyforge::window::InstallTranslations(app);

    partyforge::window::EditorServices services;
    services.settings.programDirectory = QString::fromLocal8Bit(argv[1]);
    QStringList told;
    services.tell = [&told](QWidget*, QMessageBox::Icon, const QString& text, const QString&) {
        told << text;
    };
    frmEditor window(std::move(services));
    window.show();
    window.LoadPath(QString::fromLocal8Bit(argv[2]));

    for (const QString& text : told)
        printText(QStringLiteral("message"), text);
    printText(window.objectName(), window.windowTitle());
    for (const QAction* action : window.menuBar()->actions()) {
        const QMenu* menu = action->menu();
        if (!menu) {
            printText(action->objectName(), action->text());
            continue;
        }
        printText(menu->objectName(), menu->title());
        for (const QAction* item : menu->actions())
            if (!item->isSeparator())
                printText(item->objectName(), item->text());
    }
    const auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tbsOptions"));
    for (int i = 0; tabs && i < tabs->count(); ++i)
        printText(QStringLiteral("tab%1").arg(i), tabs->tabText(i));
    for (const QLabel* label : window.findChildren<QLabel*>())
        printText(label->objectName(), label->text());
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    printText(QStringLiteral("standardCancel"), buttons.button(QDialogButtonBox::Cancel)->text());
    return 0;
}
