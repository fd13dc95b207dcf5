// What a screen reader meets: the names of the member page's fields and the About text.

#include "page/page_fields.h"
#include "window/about_window.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>

namespace partyforge::window::testing {
namespace {

using page::PageField;

QString nameOf(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

class AccessibilityTest : public WindowTest {
protected:
    QWidget* field(PageField f) const {
        const std::string_view name = page::pageFieldInfo(f).name;
        return window_->findChild<QWidget*>(
            QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    }
};

TEST_F(AccessibilityTest, EveryFieldIsNamedByItsLabelAndEachNameIsItsOwn) {
    QSet<QString> names;
    for (const page::PageFieldInfo& info : page::kPageFields) {
        SCOPED_TRACE(std::string(info.name));
        QWidget* widget = field(info.field);
        ASSERT_NE(widget, nullptr);
        const QString name = nameOf(widget);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(names.contains(name)) << name.toStdString() << " names two fields";
        names.insert(name);
    }

    const struct {
        PageField field;
        const char* name;
    } expected[] = {
        {PageField::txtLevel, "Level"},
        {PageField::cboClass, "Class"},
        {PageField::txtName, "Name"},
        {PageField::txtHPL, "HP left"},
        {PageField::txtHPR, "HP right"},
        {PageField::txtMPR, "MP right"},
        {PageField::txtStr, "Str"},
        {PageField::txtATKL, "Attack left"},
        {PageField::txtDefR, "Defense right"},
        {PageField::txtEvdRateL, "Evd Rate left"},
        {PageField::txtMagDefR, "Mag Def right"},
        {PageField::txtExp, "Exp"},
        {PageField::txtLuc, "Luc"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(nameOf(field(e.field)), QString::fromLatin1(e.name));
    }
    QAccessibleInterface* classBox =
        QAccessible::queryAccessibleInterface(field(PageField::cboClass));
    ASSERT_NE(classBox, nullptr);
    EXPECT_EQ(classBox->role(), QAccessible::ComboBox);
}

// Once a state is loaded the class list is still called "Class", with its entry as its value
// and its entries within reach; nothing on the page is a nameless frame: the lines are
// separators.
TEST_F(AccessibilityTest, AfterALoadControlsKeepTheirLabelsAndLinesAreSeparators) {
    loadByKeys(writeState(QStringLiteral("party.000"), PlainState()));
    ASSERT_EQ(window_->loadedStatePath(), stateDir_.filePath(QStringLiteral("party.000")));

    QAccessibleInterface* classBox =
        QAccessible::queryAccessibleInterface(field(PageField::cboClass));
    ASSERT_NE(classBox, nullptr);
    EXPECT_EQ(classBox->role(), QAccessible::ComboBox);
    EXPECT_EQ(classBox->text(QAccessible::Name), QStringLiteral("Class"));
    EXPECT_EQ(classBox->text(QAccessible::Value), QStringLiteral("1-Grappler"));
    ASSERT_EQ(classBox->childCount(), 1);
    EXPECT_EQ(classBox->child(0)->childCount(), 6);
    for (const page::PageFieldInfo& info : page::kPageFields) {
        SCOPED_TRACE(std::string(info.name));
        EXPECT_EQ(nameOf(field(info.field)), field(info.field)->accessibleName());
    }

    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(picOptions());
    ASSERT_NE(page, nullptr);
    int separators = 0;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* control = page->child(i);
        const QString objectName = control->object()->objectName();
        SCOPED_TRACE(objectName.toStdString());
        if (objectName.startsWith(QStringLiteral("Line1_"))) {
            EXPECT_EQ(control->role(), QAccessible::Separator);
            ++separators;
        } else {
            EXPECT_FALSE(control->text(QAccessible::Name).isEmpty());
        }
    }
    EXPECT_EQ(separators, 4);
}

TEST_F(AccessibilityTest, AboutTextCanBeReadWholeWithItsNameAndDescription) {
    frmAbout about(window_.get());
    EXPECT_EQ(nameOf(about.findChild<QLabel*>(QStringLiteral("lblAbout"))),
              QStringLiteral("Arkhaven Editor"));

    auto* text = about.findChild<QPlainTextEdit*>(QStringLiteral("txtAbout"));
    ASSERT_NE(text, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
    QAccessibleTextInterface* reader = accessible->textInterface();
    ASSERT_NE(reader, nullptr);
    const QString read = reader->text(0, reader->characterCount());
    for (const QString& line : AboutText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(read.contains(line));
    }
    EXPECT_TRUE(text->isReadOnly());
}

} // namespace
} // namespace partyforge::window::testing
