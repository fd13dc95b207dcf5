#include "about_window.h"

#include "twips.h"
#include "window_look.h"

#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <array>

namespace partyforge::window {

namespace {

constexpr std::array<const char16_t*, 17> kAboutLines = {
    u"Arkhaven Editor Snes9x",
    u"",
    u"Written by the Partyforge developers.",
    u"The party's places in the state file were found by",
    u"comparing many saves, byte by byte.",
    u"",
    u"Believe or not the coolest thing of this editor is the ",
    u"Experience editor. The Exp. is stored in the most weird ",
    u"way I\u00B4ve ever seen.",
    u"",
    u"Packrelay, the converter, unpacks states with zlib.",
    u"- 00* files supported (only)",
    u"- Backup your states, the game get glitchy sometimes",
    u"- Never use the editor in the same folder as the state!",
    u"",
    u"Questions and fixes: see the project page at",
    u"https://partyforge.example.org/",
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
    for (const char16_t* line : kAboutLines)
        text += QString::fromUtf16(line) + QStringLiteral("\r\n");
    return text;
}

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Arkhaven Editor Snes9x"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(TwipsToPixels(4665), TwipsToPixels(4860));
    paintWhiteOnBlack(this);

    auto* lblAbout = new QLabel(QStringLiteral("Arkhaven Editor"), this);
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
