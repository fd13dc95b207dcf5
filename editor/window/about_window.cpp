#include "about_window.h"

#include "twips.h"
#include "window_look.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <array>

namespace partyforge::window {

namespace {

// In English; AboutText() gives them in the user's language. The project page is the same in
// every language.
constexpr std::array<const char*, 17> kAboutLines = {
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout", "Arkhaven Editor Snes9x"),
    "",
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout", "Written by the Partyforge developers."),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "The party's places in the state file were found by"),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout", "comparing many saves, byte by byte."),
    "",
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "Believe or not the coolest thing of this editor is the "),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "Experience editor. The Exp. is stored in the most weird "),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout", "way I´ve ever seen."), // U+00B4
    "",
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "Packrelay, the converter, unpacks states with zlib."),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout", "- 00* files supported (only)"),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "- Backup your states, the game get glitchy sometimes"),
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "- Never use the editor in the same folder as the state!"),
    "",
    QT_TRANSLATE_NOOP("partyforge::window::frmAbout",
                      "Questions and fixes: see the project page at"),
    "https://partyforge.example.org/",
};

void paintWhiteOnBlack(QWidget* widget) {
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::Window, QPalette::Base})
        palette.setColor(role, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text})
        palette.setColor(role, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

QString AboutText() {
    QString text;
    for (const char* line : kAboutLines)
        text += (*line ? QCoreApplication::translate("partyforge::window::frmAbout", line)
                       : QString()) +
                QStringLiteral("\r\n");
    return text;
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(tr("Arkhaven Editor Snes9x"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(TwipsToPixels(4665), TwipsToPixels(4860));
    paintWhiteOnBlack(this);

    auto* lblAbout = new QLabel(tr("Arkhaven Editor"), this);
    lblAbout->setObjectName(QStringLiteral("lblAbout"));
    lblAbout->setFont(AboutFont(26.25));
    lblAbout->setGeometry(TwipsRectToPixels(120, 120, 4335, 555));
    lblAbout->setAccessibleName(lblAbout->text());
    paintWhiteOnBlack(lblAbout);

    // Taller than the window on purpose: its last lines lie below the lower edge.
    auto* txtAbout = new QPlainTextEdit(this);
    txtAbout->setObjectName(QStringLiteral("txtAbout"));
    txtAbout->setFont(AboutFont(9.75));
    txtAbout->setGeometry(TwipsRectToPixels(120, 960, 4335, 5655));
    txtAbout->setReadOnly(true);
    txtAbout->setFocusPolicy(Qt::ClickFocus);
    txtAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtAbout->setFrameShape(QFrame::NoFrame);
    txtAbout->document()->setDocumentMargin(2);
    txtAbout->setPlainText(AboutText());
    // A screen reader reads the text itself through the editor; the name and description say
    // what it is. The keyboard may move through it once it is clicked, as a reader's caret.
    txtAbout->setAccessibleName(tr("About Arkhaven Editor"));
    txtAbout->setAccessibleDescription(tr("Remarks on the editor and its credits, read-only"));
    txtAbout->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    paintWhiteOnBlack(txtAbout);
}

} // namespace partyforge::window
