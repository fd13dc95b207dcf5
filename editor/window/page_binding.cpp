#include "page_binding.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointF>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdlib>
#include <optional>

namespace partyforge::window {

using page::PageField;

namespace {

// The sign in the upper right corner of a field whose text is not what Save writes: a corner
// turned down, in the colour of the text, so that it reads by its shape alone. It takes no
// input; the field's tooltip says what it means.
class FieldSign final : public QWidget {
public:
    explicit FieldSign(QLineEdit* field) : QWidget(field) {
        setObjectName(field->objectName() + QStringLiteral("_sign"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    void place() {
        const int side = std::max(6, parentWidget()->height() / 2);
        setGeometry(parentWidget()->width() - side, 0, side, side);
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Text));
        const QPointF corner[] = {
            {0.0, 0.0}, {double(width()), 0.0}, {double(width()), double(height())}};
        painter.drawPolygon(corner, 3);
    }
};

} // namespace

PageBinding::PageBinding(page::MemberPage& page, const PageWidgets& widgets, QObject* parent)
    : QObject(parent), page_(page), widgets_(widgets) {
    for (const page::PageFieldInfo& info : page::kPageFields) {
        const PageField f = info.field;
        if (info.rule == page::FieldRule::Class) {
            connect(classBox(), &QComboBox::activated, this, &PageBinding::userChoseClass);
            continue;
        }
        // textChanged, not textEdited: a change from outside the keyboard (an accessibility
        // tool, an input method) must reach the rule too. The page's own texts arrive under a
        // signal blocker, and equal texts are no change.
        connect(lineEdit(f), &QLineEdit::textChanged, this, [this, f](const QString& text) {
            if (text != page_.text(f))
                userEdited(f, text);
        });
    }
    connect(&page_, &page::MemberPage::textSet, this, &PageBinding::showText);
    connect(&page_, &page::MemberPage::classSet, this, &PageBinding::showClass);
    connect(&page_, &page::MemberPage::marksChanged, this, &PageBinding::showMarks);
}

QString PageBinding::markOf(PageField f) const {
    if (const std::optional<QString> stored = page_.cappedFrom(f))
        return tr("stored %1, Save writes %2").arg(*stored, page_.text(f));
    if (page_.textIsNotANumber(f))
        return tr("not a number: Save stores 0");
    return {};
}

void PageBinding::showMarks() {
    for (const page::PageFieldInfo& info : page::kPageFields) {
        if (info.rule == page::FieldRule::Class || info.rule == page::FieldRule::Name)
            continue;
        QLineEdit* edit = lineEdit(info.field);
        auto* sign = edit->findChild<FieldSign*>(QString(), Qt::FindDirectChildrenOnly);
        if (!sign)
            sign = new FieldSign(edit);
        const QString mark = markOf(info.field);
        // Said in words too: the tooltip for the pointer, the description for a screen reader.
        edit->setToolTip(mark);
        edit->setAccessibleDescription(mark);
        sign->place();
        sign->setVisible(!mark.isEmpty());
    }
}

QLineEdit* PageBinding::lineEdit(PageField f) const {
    auto* edit = qobject_cast<QLineEdit*>(widgets_[page::fieldIndex(f)]);
    if (!edit)
        std::abort();
    return edit;
}

QComboBox* PageBinding::classBox() const {
    auto* box = qobject_cast<QComboBox*>(widgets_[page::fieldIndex(PageField::cboClass)]);
    if (!box)
        std::abort();
    return box;
}

void PageBinding::userEdited(PageField f, const QString& text) {
    if (page_.edit(f, text))
        return; // the rule has run; a text it replaced has come back through showText
    // Refused: the field goes back to the page's text, the caret to where the edit began.
    QLineEdit* edit = lineEdit(f);
    const QString kept = page_.text(f);
    const int caret = edit->cursorPosition() - static_cast<int>(text.size() - kept.size());
    const QSignalBlocker blocker(edit);
    edit->setText(kept);
    edit->setCursorPosition(qBound(0, caret, static_cast<int>(kept.size())));
}

void PageBinding::userChoseClass(int index) {
    if (page_.chooseClass(index))
        return;
    const QSignalBlocker blocker(classBox());
    classBox()->setCurrentIndex(page_.classIndex());
}

void PageBinding::showText(PageField f, const QString& text) {
    QLineEdit* edit = lineEdit(f);
    // The page has already run the rule for this text; the widget must not report it back.
    const QSignalBlocker blocker(edit);
    edit->setText(text);
    edit->setCursorPosition(static_cast<int>(text.size()));
}

void PageBinding::showClass(int index) {
    const QSignalBlocker blocker(classBox());
    classBox()->setCurrentIndex(index);
}

} // namespace partyforge::window
