#pragma once

#include "page/member_page.h"

#include <QObject>
#include <array>

class QComboBox;
class QLineEdit;
class QWidget;

namespace partyforge::window {

// The widget of each page field, indexed by `PageField`: a QLineEdit for every text field,
// a QComboBox for `cboClass`.
using PageWidgets = std::array<QWidget*, page::kPageFieldCount>;

// Mirrors a `MemberPage` on real controls, the same way for every field: a user's edit goes
// to the page's rule at once, and every text the page sets shows at once, caret at the end. A
// field whose text is not what Save writes (a value the fill capped, a text without a number)
// carries a sign and says so in its tooltip.
class PageBinding : public QObject {
    Q_OBJECT

public:
    // Binds every field of page to its widget; the widgets must outlive the binding. Aborts
    // when a widget is missing or of the wrong kind, a programming error.
    PageBinding(page::MemberPage& page, const PageWidgets& widgets, QObject* parent = nullptr);

private:
    void userEdited(page::PageField field, const QString& text);
    void userChoseClass(int index);
    void showText(page::PageField field, const QString& text);
    void showClass(int index);
    // Marks each field whose text is not what Save writes, with a sign and in words.
    void showMarks();
    // What a field's mark says: "stored 99, Save writes 98"; empty for none.
    QString markOf(page::PageField field) const;

    QLineEdit* lineEdit(page::PageField field) const;
    QComboBox* classBox() const;

    page::MemberPage& page_;
    PageWidgets widgets_;
};

} // namespace partyforge::window
