// Prints where the window's texts lie, so that a test can compare a run with the system's
// fonts to one without them: a line for every control of the member page and one for the
// About title, each with its geometry, the width its text asks for and the face it got, then
// the font families the program could use.
//
//   window_faces_helper        (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "window/about_window.h"
#include "window/editor_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <cstdio>

namespace {

using partyforge::window::frmAbout;
using partyforge::window::frmEditor;

void printPlace(const QWidget* widget, const QString& more = QString()) {
    const QRect box = widget->geometry();
    std::printf(
        "%s %d %d %d %d hint=%d face=%s%s\n", qPrintable(widget->objectName()), box.x(), box.y(),
        box.width(), box.height(), widget->sizeHint().width(),
        qPrintable(QFontInfo(widget->font()).family().replace(QLatin1Char(' '), QLatin1Char('_'))),
        qPrintable(more));
}

// Whether the ink of a label's one line of left-aligned, vertically centred text lies inside
// the label.
bool inkInside(const QLabel* label) {
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
    const QRect ink = metrics.tightBoundingRect(label->text()).translated(room.left(), baseline);
    return room.contains(ink);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    frmEditor window;
    window.show();
    const QWidget* page = window.findChild<QWidget*>(QStringLiteral("picOptions"));
    if (!page)
        return 1;
    for (const QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        printPlace(control);

    frmAbout about(&window);
    const auto* title = about.findChild<QLabel*>(QStringLiteral("lblAbout"));
    if (!title)
        return 1;
    printPlace(title, inkInside(title) ? QStringLiteral(" whole") : QStringLiteral(" cut"));

    QStringList families = QFontDatabase::families();
    families.sort();
    std::printf("families=%s\n", qPrintable(families.join(QLatin1Char(','))));
    return 0;
}
