// One run as a user would do it: a gzip state through the real converter, key presses on
// two members, Save, and the bytes that land in the state file.

#include "party/value_codecs.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

namespace partyforge::window::testing {
namespace {

using page::PageField;
using party::Member;
using party::RecordField;

class EndToEndTest : public WindowTest {};

TEST_F(EndToEndTest, EditsOfTwoMembersReachTheGzipStateAsPlainBytes) {
    const QByteArray plain = PlainState();
    const QString path = writeState(QStringLiteral("Arkhaven.000"), Gzip(plain));
    ASSERT_TRUE(ReadFile(path).startsWith("\x1f\x8b"));

    loadByKeys(path);
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
    EXPECT_EQ(ReadFile(path), plain) << "a load leaves the state in plain form";
    EXPECT_EQ(edit(PageField::txtExp)->text(), QString::number(kParty[0].experience));

    // Member 1: a shorter name, a strength over the limit, the next class by the arrow key.
    typeInto(PageField::txtName, QStringLiteral("Rolf"));
    typeInto(PageField::txtStr, QStringLiteral("150"));
    classBox()->setFocus();
    QTest::keyClick(classBox(), Qt::Key_Down);

    // Member 2: hit points, experience and the party's money.
    QTest::mouseClick(tabBar(), Qt::LeftButton, {}, tabBar()->tabRect(1).center());
    ASSERT_EQ(edit(PageField::txtName)->text(), QStringLiteral("Bob"));
    typeInto(PageField::txtHPL, QStringLiteral("250"));
    typeInto(PageField::txtMPR, QStringLiteral("1234"));
    typeInto(PageField::txtExp, QStringLiteral("1234567"));
    typeInto(PageField::txtLuc, QStringLiteral("99999"));

    pressKey(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(messages_.empty()) << messages_.front().text.toStdString();

    const QByteArray expected = WithParty(
        plain,
        [](party::PartyImage& image) {
            party::NameField rolf{};
            ASSERT_TRUE(party::StoreNameText(party::PackName(QStringLiteral("Rolf")), rolf));
            image.setNameField(Member::First, rolf);
            image.setField(Member::First, RecordField::Str, 32);
            image.setField(Member::First, RecordField::Class, kParty[0].classIndex + 1);
            image.setField(Member::Second, RecordField::HPL, 250);
            image.setField(Member::Second, RecordField::MPR, 999);
            image.setField(Member::Second, RecordField::MPRCopy, 999);
            image.setField(Member::Second, RecordField::ExpHigh, 24); // 24 * 50000 + 34567
            image.setField(Member::Second, RecordField::ExpLow, 34567);
        },
        99999);
    const QByteArray saved = ReadFile(path);
    ASSERT_EQ(saved.size(), expected.size());
    for (qsizetype i = 0; i < saved.size(); ++i)
        ASSERT_EQ(saved[i], expected[i]) << "first difference at offset " << i;
    // Four characters with their companions, a zero for each of the two missing ones, blanks.
    EXPECT_EQ(saved.mid(party::kNamesOffset, 12), QByteArray("R\0o\0l\0f\0\0\0  ", 12));
}

} // namespace
} // namespace partyforge::window::testing
