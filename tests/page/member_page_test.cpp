/*
 * Tests of MemberPage, which shows and edits one of three party members of a loaded PartyImage,
 * the member chosen by tab. Each test builds a sound image from opaque bytes with soundImage and
 * hands it to a fresh page through the LoadedPage fixture. An Observer is connected before the tab
 * is selected and the state is accepted, so it records every text and class the page sets during
 * the fill. The tests then drive the page with edit, chooseClass and selectTab. They check the
 * shown text, the stored field values and, through changedBytes and fieldBytes, that no byte
 * outside the expected fields moved.
 */
#include "page/member_page.h"
#include "party/party_plausibility.h"
#include "party/value_codecs.h"
#include "qt_printers.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

using namespace partyforge::page;
using partyforge::party::fieldLayout;
using partyforge::party::Member;
using partyforge::party::memberFromNumber;
using partyforge::party::NameField;
using partyforge::party::PartyImage;
using partyforge::party::RecordField;

namespace {

// Size of the opaque buffer soundImage passes to readRegions; the tests rely only on readRegions
// accepting a buffer of this length.
constexpr qsizetype kStateLength = 197429;

// Copies the values into the name field one byte each, in order, and leaves the remaining bytes
// zero. Callers must give at most as many values as the field holds; every call here gives twelve.
NameField nameBytes(std::initializer_list<int> values) {
    NameField out{};
    std::size_t i = 0;
    for (int v : values)
        out[i++] = static_cast<std::uint8_t>(v);
    return out;
}

// Sound values for every shown field of every member, over opaque bytes of every value;
// each member differs from the others.
PartyImage soundImage() {
    // Each byte gets (i*131+7)&0xFF, so bytes the page must leave alone hold varied nonzero values
    // and any stray write shows up in changedBytes. For example, i=1 gives 138.
    QByteArray bytes(kStateLength, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    QBuffer buffer(&bytes);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    PartyImage image;
    EXPECT_TRUE(image.readRegions(buffer));

    // One name per member in member order; names[n - 1] goes with memberFromNumber(n).
    const NameField names[] = {
        nameBytes({0x46, 0, 0x61, 0, 0x6C, 0, 0x63, 0, 0x6F, 0, 0x6E, 0}), // Falcon
        nameBytes({0x42, 0, 0x6F, 0, 0x62, 0, 0, 0, 0, 0x20, 0x20, 0x20}), // Bob
        nameBytes({0x45, 0, 0x6D, 0, 0x62, 0, 0x65, 0, 0x72, 0, 0, 0x20}), // Ember
    };
    // Values depend on n so the three members differ, and all stay inside the page's limits so a
    // fill writes nothing back. For member 2: Level 32, Luck 32 at its limit, DefR 998 just under
    // 999, and HPR equal to HPRCopy at 180.
    for (int n = 1; n <= 3; ++n) {
        // The result is dereferenced without a check; 1 to 3 are the only numbers the tests use.
        const Member m = *memberFromNumber(n);
        image.setNameField(m, names[n - 1]);
        const std::pair<RecordField, int> values[] = {
            {RecordField::HPL, 100 * n},    {RecordField::MPL, 20 * n},
            {RecordField::Str, 10 + n},     {RecordField::Agl, 20 + n},
            {RecordField::Vit, 3 * n},      {RecordField::Int, 4 * n},
            {RecordField::Spirit, 5 * n},   {RecordField::Luck, 32},
            {RecordField::ExpHigh, 2 * n},  {RecordField::ExpLow, 23456 + n},
            {RecordField::HPR, 90 * n},     {RecordField::MPR, 15 * n},
            {RecordField::Level, 30 + n},   {RecordField::Class, n + 1},
            {RecordField::ATKL, 50 + n},    {RecordField::EvdRateL, 200 + n},
            {RecordField::DefL, 60 + n},    {RecordField::MagDefL, 70 + n},
            {RecordField::ATKR, 80 + n},    {RecordField::EvdRateR, 250 + n},
            {RecordField::DefR, 998},       {RecordField::MagDefR, n},
            {RecordField::HPRCopy, 90 * n}, {RecordField::MPRCopy, 15 * n},
        };
        // These writes land on top of the bytes readRegions produced, so every other record byte
        // keeps its opaque value.
        for (const auto& [field, value] : values)
            image.setField(m, field, value);
    }
    return image;
}

// Every text and class choice the page makes itself, in the order it makes them.
struct Observer {
    // The lambdas capture this without a context object, so the Observer must outlive any signal
    // the page emits. load() replaces page_ before observer_, so an old observer is destroyed only
    // after the page it listens to.
    explicit Observer(MemberPage& page) {
        // Each textSet is kept with its field, and the field is also appended to order. Class
        // signals append cboClass to the same order, so order interleaves both kinds as the page
        // emitted them.
        QObject::connect(&page, &MemberPage::textSet, [this](PageField f, const QString& t) {
            texts.emplace_back(f, t);
            order.push_back(f);
        });
        QObject::connect(&page, &MemberPage::classSet, [this](int index) {
            classes.push_back(index);
            order.push_back(PageField::cboClass);
        });
    }
    // Lets a test discard the fill's signals and see only what follows.
    void clear() {
        texts.clear();
        classes.clear();
        order.clear();
    }
    // All texts set on one field, in emission order, such as a fill's text followed by its clamp.
    std::vector<QString> textsOf(PageField f) const {
        std::vector<QString> out;
        for (const auto& [field, text] : texts)
            if (field == f)
                out.push_back(text);
        return out;
    }
    std::vector<std::pair<PageField, QString>> texts;
    std::vector<int> classes;
    std::vector<PageField> order;
};

// Offsets of the whole image (names, then lucre, then records) that differ.
std::set<int> changedBytes(const PartyImage& before, const PartyImage& after) {
    std::set<int> out;
    for (int i = 0; i < 36; ++i)
        if (before.namesBlock()[i] != after.namesBlock()[i])
            out.insert(i);
    for (int i = 0; i < 3; ++i)
        if (before.lucre()[i] != after.lucre()[i])
            out.insert(36 + i);
    for (int n = 1; n <= 3; ++n)
        for (int i = 0; i < 768; ++i)
            if (before.memberRecord(*memberFromNumber(n))[i] !=
                after.memberRecord(*memberFromNumber(n))[i])
                out.insert(39 + (n - 1) * 768 + i);
    return out;
}

// Uses the same numbering as changedBytes for one field, taking offset and width from fieldLayout.
// A 2-byte field at record offset 10 of member 3 gives {1585, 1586}.
std::set<int> fieldBytes(int member, RecordField f) {
    const auto& info = fieldLayout(f);
    std::set<int> out;
    for (int i = 0; i < info.width; ++i)
        out.insert(39 + (member - 1) * 768 + info.offset + i);
    return out;
}

// A page that has been handed a loaded party, watched from before the load.
class LoadedPage : public ::testing::Test {
protected:
    // Every call makes a new page and observer, so signals and state from an earlier case never
    // carry over. The observer connects before selectTab and acceptLoadedState so the fill is
    // recorded. The asserts require that loading marks the page loaded and selects member tab+1.
    void load(const PartyImage& image, int tab = 0, std::int32_t money = 1234) {
        page_ = std::make_unique<MemberPage>();
        observer_ = std::make_unique<Observer>(*page_);
        page_->selectTab(tab);
        page_->acceptLoadedState(image, money);
        ASSERT_TRUE(page_->isLoaded());
        ASSERT_EQ(page_->SelectedMember(), tab + 1);
    }
    // Reads from the page's own image, for whichever member is selected at the time of the call.
    int stored(RecordField f) const {
        return page_->image().field(*memberFromNumber(page_->SelectedMember()), f);
    }

    std::unique_ptr<MemberPage> page_;
    std::unique_ptr<Observer> observer_;
};

// edit receives the whole field text, so "1", "15", "150" stand for three keystrokes. 150 exceeds
// Str's limit of 32: the page stores 32, replaces the text with "32", and that is the only textSet
// seen. The user's own texts "1" and "15" produce none.
TEST_F(LoadedPage, TypingIntoStrKeyByKeyClampsOnTheThirdKey) {
    load(soundImage());
    observer_->clear();
    const struct {
        const char* typed;
        const char* shown;
        int stored;
        std::vector<QString> pageTexts;
    } keys[] = {
        {"1", "1", 1, {}},
        {"15", "15", 15, {}},
        {"150", "32", 32, {QStringLiteral("32")}},
    };
    // The observer is cleared after each key so each step's signals are counted alone.
    for (const auto& key : keys) {
        SCOPED_TRACE(key.typed);
        ASSERT_TRUE(page_->edit(PageField::txtStr, QString::fromLatin1(key.typed)));
        EXPECT_EQ(page_->text(PageField::txtStr), QString::fromLatin1(key.shown));
        EXPECT_EQ(stored(RecordField::Str), key.stored);
        // The user's own text is not echoed; only the clamp's text is, once.
        EXPECT_EQ(observer_->textsOf(PageField::txtStr), key.pageTexts);
        EXPECT_EQ(observer_->texts.size(), key.pageTexts.size());
        observer_->clear();
    }
}

// Each case loads member 2 afresh. Fractions round half to even (12.5 to 12, 13.5 to 14, 0.5 to
// 0), and the text stays as typed unless a clamp rewrites it. A leading number is read ("12abc" is
// 12, " 7" is 7), and a text with none stores 0.
TEST_F(LoadedPage, EditedTextsStoreTheirRoundedClampedValue) {
    struct Case {
        PageField field;
        const char* typed;
        const char* shown;
        RecordField record;
        int stored;
    };
    // Clamp examples: 256 for EvdRateR shows 255, 99 for Level shows 98, and "1e999" overflows to
    // infinity and shows 999. 999.5 rounds to 1000 and is clamped to 999, while 998.5 rounds to
    // 998 with no clamp, so its text stays. "-0" stores 0 without a clamp and keeps its text.
    const Case cases[] = {
        {PageField::txtStr, "12.5", "12.5", RecordField::Str, 12},
        {PageField::txtStr, "13.5", "13.5", RecordField::Str, 14},
        {PageField::txtStr, "0.5", "0.5", RecordField::Str, 0},
        {PageField::txtStr, "31.6", "31.6", RecordField::Str, 32},
        {PageField::txtDefL, "abc", "abc", RecordField::DefL, 0},
        {PageField::txtDefL, "", "", RecordField::DefL, 0},
        {PageField::txtDefL, "-5", "0", RecordField::DefL, 0},
        {PageField::txtDefL, "-0", "-0", RecordField::DefL, 0},
        {PageField::txtATKR, "12abc", "12abc", RecordField::ATKR, 12},
        {PageField::txtATKR, " 7", " 7", RecordField::ATKR, 7},
        {PageField::txtEvdRateR, "256", "255", RecordField::EvdRateR, 255},
        {PageField::txtLevel, "99", "98", RecordField::Level, 98},
        {PageField::txtHPL, "1e999", "999", RecordField::HPL, 999},
        {PageField::txtMPL, "-1e999", "0", RecordField::MPL, 0},
        {PageField::txtMagDefR, "998.5", "998.5", RecordField::MagDefR, 998},
        {PageField::txtMagDefR, "999.5", "999", RecordField::MagDefR, 999},
    };
    // Besides the stored value, every changed byte must lie inside the edited field of member 2,
    // so an edit touches no neighbour and no other member.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << pageFieldInfo(c.field).name << " \"" << c.typed << '"');
        load(soundImage(), 1);
        const PartyImage before = page_->image();
        ASSERT_TRUE(page_->edit(c.field, QString::fromLatin1(c.typed)));
        EXPECT_EQ(page_->text(c.field), QString::fromLatin1(c.shown));
        EXPECT_EQ(stored(c.record), c.stored);
        const std::set<int> changed = changedBytes(before, page_->image());
        const std::set<int> allowed = fieldBytes(2, c.record);
        for (int offset : changed)
            EXPECT_TRUE(allowed.count(offset)) << "byte " << offset << " changed";
    }
}

// The two fields with a second copy round a fraction half to even and read a text without a
// number as 0, in the field and in its copy alike.
TEST_F(LoadedPage, FractionsAndTextsWithoutANumberReachBothCopies) {
    // HPR and MPR each have a copy field, and an edit must write the same value to both.
    struct Case {
        PageField field;
        RecordField record;
        RecordField copy;
        const char* typed;
        int stored;
    };
    const Case cases[] = {
        {PageField::txtHPR, RecordField::HPR, RecordField::HPRCopy, "12.5", 12},
        {PageField::txtHPR, RecordField::HPR, RecordField::HPRCopy, "13.5", 14},
        {PageField::txtHPR, RecordField::HPR, RecordField::HPRCopy, "abc", 0},
        {PageField::txtHPR, RecordField::HPR, RecordField::HPRCopy, "", 0},
        {PageField::txtHPR, RecordField::HPR, RecordField::HPRCopy, "998.5", 998},
        {PageField::txtMPR, RecordField::MPR, RecordField::MPRCopy, "12.5", 12},
        {PageField::txtMPR, RecordField::MPR, RecordField::MPRCopy, "13.5", 14},
        {PageField::txtMPR, RecordField::MPR, RecordField::MPRCopy, "abc", 0},
        {PageField::txtMPR, RecordField::MPR, RecordField::MPRCopy, "", 0},
        {PageField::txtMPR, RecordField::MPR, RecordField::MPRCopy, "7abc", 7},
    };
    // Member 3 is used here. No case exceeds a limit, so the typed text stays, no textSet is
    // emitted, and only the field and its copy may change.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << pageFieldInfo(c.field).name << " \"" << c.typed << '"');
        load(soundImage(), 2);
        const PartyImage before = page_->image();
        observer_->clear();
        ASSERT_TRUE(page_->edit(c.field, QString::fromLatin1(c.typed)));
        EXPECT_EQ(page_->text(c.field), QString::fromLatin1(c.typed));
        EXPECT_TRUE(observer_->texts.empty()) << "no clamp, so no text of the page's own";
        EXPECT_EQ(stored(c.record), c.stored);
        EXPECT_EQ(stored(c.copy), c.stored);
        std::set<int> allowed = fieldBytes(3, c.record);
        allowed.merge(fieldBytes(3, c.copy));
        for (int offset : changedBytes(before, page_->image()))
            EXPECT_TRUE(allowed.count(offset)) << "byte " << offset << " changed";
    }
}

// For each numeric field on each tab, typing max+1 must be clamped: the text is rewritten to max
// exactly once and max is stored, in the copy as well where there is one. Typing "7" afterwards
// must store 7.
TEST_F(LoadedPage, EveryNumericFieldWritesItsRecordFieldUpToItsLimit) {
    struct Case {
        PageField field;
        RecordField record;
        int max;
        std::optional<RecordField> copy;
    };
    const Case cases[] = {
        {PageField::txtHPL, RecordField::HPL, 999, {}},
        {PageField::txtMPL, RecordField::MPL, 999, {}},
        {PageField::txtStr, RecordField::Str, 32, {}},
        {PageField::txtAgl, RecordField::Agl, 32, {}},
        {PageField::txtVit, RecordField::Vit, 32, {}},
        {PageField::txtInt, RecordField::Int, 32, {}},
        {PageField::txtSpirit, RecordField::Spirit, 32, {}},
        {PageField::txtLuck, RecordField::Luck, 32, {}},
        {PageField::txtHPR, RecordField::HPR, 999, RecordField::HPRCopy},
        {PageField::txtMPR, RecordField::MPR, 999, RecordField::MPRCopy},
        {PageField::txtLevel, RecordField::Level, 98, {}},
        {PageField::txtATKL, RecordField::ATKL, 999, {}},
        {PageField::txtEvdRateL, RecordField::EvdRateL, 255, {}},
        {PageField::txtDefL, RecordField::DefL, 999, {}},
        {PageField::txtMagDefL, RecordField::MagDefL, 999, {}},
        {PageField::txtATKR, RecordField::ATKR, 999, {}},
        {PageField::txtEvdRateR, RecordField::EvdRateR, 255, {}},
        {PageField::txtDefR, RecordField::DefR, 999, {}},
        {PageField::txtMagDefR, RecordField::MagDefR, 999, {}},
    };
    for (const Case& c : cases) {
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(testing::Message() << pageFieldInfo(c.field).name << " tab " << tab);
            load(soundImage(), tab);
            const PartyImage before = page_->image();
            observer_->clear();

            // For example, Str receives "33" and must show and store 32; HPL receives "1000" and
            // ends at 999.
            ASSERT_TRUE(page_->edit(c.field, QString::number(c.max + 1)));
            EXPECT_EQ(page_->text(c.field), QString::number(c.max));
            EXPECT_EQ(observer_->textsOf(c.field), std::vector<QString>{QString::number(c.max)});
            EXPECT_EQ(stored(c.record), c.max);
            if (c.copy) {
                EXPECT_EQ(stored(*c.copy), c.max);
            }

            // 7 lies inside every range, so no clamp occurs. The byte check compares against the
            // state before both edits; both touched only this field and its copy.
            ASSERT_TRUE(page_->edit(c.field, QStringLiteral("7")));
            EXPECT_EQ(stored(c.record), 7);
            std::set<int> allowed = fieldBytes(tab + 1, c.record);
            if (c.copy) {
                EXPECT_EQ(stored(*c.copy), 7);
                allowed.merge(fieldBytes(tab + 1, *c.copy));
            }
            // allowed covers only the selected member's field and copy, so a write to another
            // tab's member fails here.
            for (int offset : changedBytes(before, page_->image()))
                EXPECT_TRUE(allowed.count(offset)) << "byte " << offset << " changed";
        }
    }
}

// The page shows experience as ExpHigh*50000+ExpLow, limited to 99999999, and splits a typed total
// back into the two fields. For example, 123456 gives 2 and 23456, 65535 gives 1 and 15535, and
// 99999999 gives 1999 and 49999.
TEST_F(LoadedPage, ExperienceEditsSplitTheClampedTotal) {
    struct Case {
        const char* typed;
        const char* shown;
        int high;
        int low;
    };
    // "49999.5" is pinned at ExpHigh 0 and ExpLow 50000, unlike a typed 50000, which gives 1 and
    // 0. "-5" is clamped and shown as "0". "abc" stores 0 and keeps its text.
    const Case cases[] = {
        {"100000000", "99999999", 1999, 49999},
        {"99999999", "99999999", 1999, 49999},
        {"123456", "123456", 2, 23456},
        {"65535", "65535", 1, 15535},
        {"50000", "50000", 1, 0},
        {"49999.5", "49999.5", 0, 50000},
        {"-5", "0", 0, 0},
        {"abc", "abc", 0, 0},
        {"1e999", "99999999", 1999, 49999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        load(soundImage(), 2);
        const PartyImage before = page_->image();
        ASSERT_TRUE(page_->edit(PageField::txtExp, QString::fromLatin1(c.typed)));
        EXPECT_EQ(page_->text(PageField::txtExp), QString::fromLatin1(c.shown));
        EXPECT_EQ(stored(RecordField::ExpHigh), c.high);
        EXPECT_EQ(stored(RecordField::ExpLow), c.low);
        std::set<int> allowed = fieldBytes(3, RecordField::ExpHigh);
        allowed.merge(fieldBytes(3, RecordField::ExpLow));
        for (int offset : changedBytes(before, page_->image()))
            EXPECT_TRUE(allowed.count(offset)) << "byte " << offset << " changed";
    }
}

// Member 2's name field is twelve bytes, two per character: the character's Latin-1 code, then 0.
// Bytes after the last character are split evenly, zeros first, then 0x20. "Bob" uses six bytes
// and leaves three zeros and three spaces; "Alice" leaves one of each; an empty name gives six of
// each.
TEST_F(LoadedPage, NameEditsArePackedWithTheSpaceTail) {
    struct Refill {
        QString shown;
        NameField stored;
    };
    struct Case {
        QString typed;
        NameField stored;
        std::optional<Refill> refill; // where the next fill changes the name
    };
    const Case cases[] = {
        {QStringLiteral("ABCDEF"),
         nameBytes({0x41, 0, 0x42, 0, 0x43, 0, 0x44, 0, 0x45, 0, 0x46, 0}),
         {}},
        {QStringLiteral("Alice"),
         nameBytes({0x41, 0, 0x6C, 0, 0x69, 0, 0x63, 0, 0x65, 0, 0, 0x20}),
         {}},
        {QStringLiteral("Bob"),
         nameBytes({0x42, 0, 0x6F, 0, 0x62, 0, 0, 0, 0, 0x20, 0x20, 0x20}),
         {}},
        {QString(), nameBytes({0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}), {}},
        {QStringLiteral("Z\u00E9"),
         nameBytes({0x5A, 0, 0xE9, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20}),
         {}},
    };
    // A fresh load per case, so each name starts from the sound image.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toUtf8().toHex(' ').toStdString());
        load(soundImage(), 1);
        const PartyImage before = page_->image();
        ASSERT_TRUE(page_->edit(PageField::txtName, c.typed));
        EXPECT_EQ(page_->text(PageField::txtName), c.typed);
        EXPECT_EQ(page_->image().nameField(Member::Second), c.stored);
        // Offsets 12 to 23 are member 2's name field in changedBytes numbering; nothing else may
        // change.
        for (int offset : changedBytes(before, page_->image()))
            EXPECT_TRUE(offset >= 12 && offset < 24) << "byte " << offset << " changed";
        if (!c.refill)
            continue;

        page_->selectTab(0);
        observer_->clear();
        page_->selectTab(1);
        EXPECT_EQ(observer_->textsOf(PageField::txtName), std::vector<QString>{c.refill->shown});
        EXPECT_EQ(page_->text(PageField::txtName), c.refill->shown);
        EXPECT_EQ(page_->image().nameField(Member::Second), c.refill->stored);
    }
}

// What the user changes is told as an edit once its rule has run; what the page sets itself, a
// fill or a load, is none, and neither is an edit the page refuses.
TEST_F(LoadedPage, EditsOfTheUserAreToldAndFillsAreNot) {
    // Each entry keeps the value stored at the moment edited fires. A Str value of 32 after typing
    // "150" therefore shows the signal comes after the clamp has been stored.
    std::vector<std::pair<PageField, int>> edits; // field, its stored value when told
    const auto record = [this, &edits](PageField f) {
        edits.emplace_back(f, f == PageField::cboClass ? stored(RecordField::Class)
                                                       : stored(RecordField::Str));
    };
    // Tab changes and a second load are fills the page performs itself and must not emit edited. A
    // refused edit must not emit it either.
    load(soundImage());
    QObject::connect(page_.get(), &MemberPage::edited, record);
    page_->selectTab(1);
    page_->selectTab(0);
    page_->acceptLoadedState(soundImage(), 99);
    EXPECT_TRUE(edits.empty());
    // Seven characters are refused (see NameRefusesASeventhCharacter...), so no edit is reported.
    EXPECT_FALSE(page_->edit(PageField::txtName, QStringLiteral("Falcons")));
    EXPECT_TRUE(edits.empty());

    ASSERT_TRUE(page_->edit(PageField::txtStr, QStringLiteral("150")));
    ASSERT_TRUE(page_->chooseClass(4));
    // The escape character is dropped and "A" is accepted; the stored Str is still 32, since the
    // name entry records Str like every field except class.
    ASSERT_TRUE(page_->edit(PageField::txtName, QStringLiteral("A\x1b")));
    const std::vector<std::pair<PageField, int>> told = {
        {PageField::txtStr, 32}, {PageField::cboClass, 4}, {PageField::txtName, 32}};
    EXPECT_EQ(edits, told);
}

// Control characters, pasted or typed by an input method, never reach the name: the page keeps
// the printable rest, shows it and stores it; NUL, which would end the shown name, included.
TEST_F(LoadedPage, NameKeepsOnlyPrintableCharacters) {
    const struct {
        QString typed;
        QString kept;
        NameField stored;
    } cases[] = {
        {QStringLiteral("A") + QChar(u'\0') + QStringLiteral("B"), QStringLiteral("AB"),
         nameBytes({0x41, 0, 0x42, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20})},
        {QString(6, QChar(u'\0')), QString(),
         nameBytes({0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20})},
        {QStringLiteral("\x01\x09\x7f"), QString(),
         nameBytes({0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20})},
        {QStringLiteral("Ev\x1b[1m"), QStringLiteral("Ev[1m"),
         nameBytes({0x45, 0, 0x76, 0, 0x5B, 0, 0x31, 0, 0x6D, 0, 0, 0x20})},
        {QStringLiteral("Z\u009Bq\u00AD"), QStringLiteral("Zq"),
         nameBytes({0x5A, 0, 0x71, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toUtf8().toHex(' ').toStdString());
        load(soundImage(), 1);
        observer_->clear();
        ASSERT_TRUE(page_->edit(PageField::txtName, c.typed));
        EXPECT_EQ(page_->text(PageField::txtName), c.kept);
        // Unlike a numeric edit, a name edit is echoed: the page sets the kept text back exactly
        // once, and that becomes what page_->text returns.
        EXPECT_EQ(observer_->textsOf(PageField::txtName), std::vector<QString>{c.kept});
        EXPECT_EQ(page_->image().nameField(Member::Second), c.stored);
    }
}

// Member 1's name is first set to "Falco". Each refused text must leave both the shown text and
// the whole image unchanged: seven characters, U+0151, a character outside the Basic Multilingual
// Plane, and U+20AC. "Falcon" then shows that six characters are accepted.
TEST_F(LoadedPage, NameRefusesASeventhCharacterAndCharactersOutsideLatin1) {
    load(soundImage());
    ASSERT_TRUE(page_->edit(PageField::txtName, QStringLiteral("Falco")));
    const PartyImage before = page_->image();
    const QString refused[] = {
        QStringLiteral("Falcons"),
        QStringLiteral("Falc\u0151"),
        QStringLiteral("F\U0001F600"),
        QStringLiteral("\u20AC"),
    };
    for (const QString& text : refused) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(page_->edit(PageField::txtName, text));
        EXPECT_EQ(page_->text(PageField::txtName), QStringLiteral("Falco"));
        EXPECT_EQ(page_->image(), before);
    }
    EXPECT_TRUE(page_->edit(PageField::txtName, QStringLiteral("Falcon")));
    EXPECT_EQ(page_->image().nameField(Member::First),
              nameBytes({0x46, 0, 0x61, 0, 0x6C, 0, 0x63, 0, 0x6F, 0, 0x6E, 0}));
}

// A class byte of 2 makes the fill emit classSet(2) once. chooseClass(5) stores 5 but emits
// nothing, since the user's own choice is not echoed.
TEST_F(LoadedPage, ClassIsChosenByIndexAndFilledFromTheByte) {
    PartyImage image = soundImage();
    image.setField(Member::Second, RecordField::Class, 2);
    load(image, 1);
    EXPECT_EQ(observer_->classes, std::vector<int>{2});
    EXPECT_EQ(page_->classIndex(), 2);
    EXPECT_EQ(kClassEntries[2], "2-Thief");

    observer_->clear();
    ASSERT_TRUE(page_->chooseClass(5));
    EXPECT_EQ(stored(RecordField::Class), 5);
    EXPECT_EQ(page_->classIndex(), 5);
    EXPECT_EQ(kClassEntries[5], "5-Amazoness");
    EXPECT_TRUE(observer_->order.empty());

    // Indices outside 0 to 5 are refused and leave both the stored byte and the shown index at 5.
    for (int index : {-1, 6, 255}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(page_->chooseClass(index));
        EXPECT_EQ(stored(RecordField::Class), 5);
        EXPECT_EQ(page_->classIndex(), 5);
    }
    // The class can only be changed through chooseClass; edit on cboClass is refused.
    EXPECT_FALSE(page_->edit(PageField::cboClass, QStringLiteral("3")));
    EXPECT_EQ(stored(RecordField::Class), 5);
}

TEST_F(LoadedPage, EveryClassByteShowsItsEntry) {
    const std::pair<int, const char*> entries[] = {
        {0, "0-Fighter"},  {1, "1-Grappler"}, {2, "2-Thief"},
        {3, "3-Magician"}, {4, "4-Cleric"},   {5, "5-Amazoness"},
    };
    // Asserting the count first means the loop reaches every entry of kClassEntries, not just
    // some.
    ASSERT_EQ(kClassEntries.size(), std::size(entries));
    for (const auto& [index, text] : entries) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kClassEntries[static_cast<std::size_t>(index)], text);
        PartyImage image = soundImage();
        image.setField(Member::First, RecordField::Class, index);
        load(image);
        EXPECT_EQ(observer_->classes, std::vector<int>{index});
        EXPECT_EQ(page_->classIndex(), index);
        // Bytes 0 to 5 all have an entry, so the fill writes nothing back.
        EXPECT_EQ(page_->image(), image);
    }
}

TEST_F(LoadedPage, StoredClassWithoutAnEntryIsKeptAndTheFillGoesOn) {
    // Class bytes with no entry make the fill emit classSet(-1) and keep the byte. ATKL, which is
    // filled after the class, must still be clamped from 1000 to 999, and MagDefR, filled last,
    // must show 321. A valid chooseClass then stores normally.
    for (int stored : {6, 7, 255}) {
        SCOPED_TRACE(stored);
        PartyImage image = soundImage();
        image.setField(Member::Third, RecordField::Class, stored);
        image.setField(Member::Third, RecordField::ATKL, 1000); // after the class in fill order
        image.setField(Member::Third, RecordField::MagDefR, 321);
        load(image, 2);
        EXPECT_EQ(observer_->classes, std::vector<int>{-1});
        EXPECT_EQ(page_->classIndex(), -1);
        // this-> is needed because the loop variable stored hides the fixture's stored().
        EXPECT_EQ(this->stored(RecordField::Class), stored);
        EXPECT_EQ(page_->text(PageField::txtATKL), QStringLiteral("999"));
        EXPECT_EQ(this->stored(RecordField::ATKL), 999);
        EXPECT_EQ(page_->text(PageField::txtMagDefR), QStringLiteral("321"));

        ASSERT_TRUE(page_->chooseClass(3));
        EXPECT_EQ(this->stored(RecordField::Class), 3);
    }
}

// Each case writes member tab+1 before loading. pageTexts lists the fill's text and then, when a
// limit applies, the clamp's text. storedAfter gives what the fill wrote back, and nameAfter gives
// the name field after the fill. Only those bytes may change.
TEST_F(LoadedPage, FillWritesBackTheFieldsInTheirLimits) {
    struct Case {
        const char* name;
        std::vector<std::pair<RecordField, int>> storedBefore;
        std::optional<NameField> nameBefore;
        std::vector<std::pair<PageField, std::vector<QString>>> pageTexts; // fill, then clamp
        std::vector<std::pair<RecordField, int>> storedAfter;
        std::optional<NameField> nameAfter;
    };
    // Texts shared by several cases. s[1], "0", is the clamp of every negative value.
    const QString s[] = {QStringLiteral("-1"), QStringLiteral("0"),  QStringLiteral("40"),
                         QStringLiteral("32"), QStringLiteral("99"), QStringLiteral("98")};
    // Fields are read as signed: HPL 0xFFFF shows -1 and is clamped to 0, DefR 0x8000 shows
    // -32768, and ATKR 0x7FFF shows 32767 and is clamped to 999. An in-range HPR of 500 still
    // overwrites its differing copy of 300, with no second text.
    const std::vector<Case> cases = {
        {"Str 40",
         {{RecordField::Str, 40}},
         {},
         {{PageField::txtStr, {s[2], s[3]}}},
         {{RecordField::Str, 32}},
         {}},
        {"Level 99",
         {{RecordField::Level, 99}},
         {},
         {{PageField::txtLevel, {s[4], s[5]}}},
         {{RecordField::Level, 98}},
         {}},
        {"Level 255",
         {{RecordField::Level, 255}},
         {},
         {{PageField::txtLevel, {QStringLiteral("255"), s[5]}}},
         {{RecordField::Level, 98}},
         {}},
        {"HPL FF FF",
         {{RecordField::HPL, 0xFFFF}},
         {},
         {{PageField::txtHPL, {s[0], s[1]}}},
         {{RecordField::HPL, 0}},
         {}},
        {"DefR 8000",
         {{RecordField::DefR, 0x8000}},
         {},
         {{PageField::txtDefR, {QStringLiteral("-32768"), s[1]}}},
         {{RecordField::DefR, 0}},
         {}},
        {"ATKR 7FFF",
         {{RecordField::ATKR, 0x7FFF}},
         {},
         {{PageField::txtATKR, {QStringLiteral("32767"), QStringLiteral("999")}}},
         {{RecordField::ATKR, 999}},
         {}},
        {"HPR 500 HPRCopy 300",
         {{RecordField::HPR, 500}, {RecordField::HPRCopy, 300}},
         {},
         {{PageField::txtHPR, {QStringLiteral("500")}}},
         {{RecordField::HPR, 500}, {RecordField::HPRCopy, 500}},
         {}},
        {"MPR 1200 MPRCopy 0",
         {{RecordField::MPR, 1200}, {RecordField::MPRCopy, 0}},
         {},
         {{PageField::txtMPR, {QStringLiteral("1200"), QStringLiteral("999")}}},
         {{RecordField::MPR, 999}, {RecordField::MPRCopy, 999}},
         {}},
        {"EvdRateL 255",
         {{RecordField::EvdRateL, 255}},
         {},
         {{PageField::txtEvdRateL, {QStringLiteral("255")}}},
         {{RecordField::EvdRateL, 255}},
         {}},
        {"ExpLow carry",
         {{RecordField::ExpHigh, 0}, {RecordField::ExpLow, 65535}},
         {},
         {{PageField::txtExp, {QStringLiteral("65535")}}},
         {{RecordField::ExpHigh, 1}, {RecordField::ExpLow, 15535}},
         {}},
        {"ExpHigh 2000",
         {{RecordField::ExpHigh, 2000}, {RecordField::ExpLow, 0}},
         {},
         {{PageField::txtExp, {QStringLiteral("100000000"), QStringLiteral("99999999")}}},
         {{RecordField::ExpHigh, 1999}, {RecordField::ExpLow, 49999}},
         {}},
        {"ExpHigh negative",
         {{RecordField::ExpHigh, -1}, {RecordField::ExpLow, 0}},
         {},
         {{PageField::txtExp, {QStringLiteral("-50000"), s[1]}}},
         {{RecordField::ExpHigh, 0}, {RecordField::ExpLow, 0}},
         {}},
        {"ExpHigh 8000",
         {{RecordField::ExpHigh, -32768}, {RecordField::ExpLow, 65535}},
         {},
         {{PageField::txtExp, {QStringLiteral("-1638334465"), s[1]}}},
         {{RecordField::ExpHigh, 0}, {RecordField::ExpLow, 0}},
         {}},
        {"Bob with zero tail",
         {},
         nameBytes({0x42, 0, 0x6F, 0, 0x62, 0, 0, 0, 0, 0, 0, 0}),
         {{PageField::txtName, {QStringLiteral("Bob")}}},
         {},
         nameBytes({0x42, 0, 0x6F, 0, 0x62, 0, 0, 0, 0, 0x20, 0x20, 0x20})},
        {"six letters, companions set",
         {},
         nameBytes({0x46, 0x11, 0x61, 0xFF, 0x6C, 0x20, 0x63, 0x80, 0x6F, 0x01, 0x6E, 0x7F}),
         {{PageField::txtName, {QStringLiteral("Falcon")}}},
         {},
         nameBytes({0x46, 0, 0x61, 0, 0x6C, 0, 0x63, 0, 0x6F, 0, 0x6E, 0})},
        {"NUL in second slot",
         {},
         nameBytes({0x41, 0x41, 0, 0x41, 0x43, 0x41, 0x44, 0x41, 0x45, 0x41, 0x46, 0x41}),
         {{PageField::txtName, {QStringLiteral("A")}}},
         {},
         nameBytes({0x41, 0, 0, 0, 0, 0, 0, 0x20, 0x20, 0x20, 0x20, 0x20})},
        {"Latin-1 slots",
         {},
         nameBytes({0xC4, 0x00, 0xFF, 0x99, 0x20, 0x00, 0xE9, 0x00, 0x20, 0, 0x80, 0}),
         {{PageField::txtName, {QStringLiteral("\u00C4\u00FF \u00E9 \u0080")}}},
         {},
         nameBytes({0xC4, 0, 0xFF, 0, 0x20, 0, 0xE9, 0, 0x20, 0, 0x80, 0})},
    };
    // Experience cases: ExpHigh 0 and ExpLow 65535 show 65535 and are stored back split as 1 and
    // 15535. ExpHigh -32768 and ExpLow 65535 give -32768*50000+65535 = -1638334465, which is
    // clamped to 0. Names show up to the first NUL slot, and each slot's second byte is rewritten
    // as 0.
    for (const Case& c : cases) {
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(testing::Message() << c.name << ", tab " << tab);
            const Member m = *memberFromNumber(tab + 1);
            PartyImage image = soundImage();
            for (const auto& [field, value] : c.storedBefore)
                image.setField(m, field, value);
            if (c.nameBefore)
                image.setNameField(m, *c.nameBefore);
            load(image, tab);
            // texts.back() is the last text set, meaning the clamp's text where there is one.
            for (const auto& [field, texts] : c.pageTexts) {
                EXPECT_EQ(observer_->textsOf(field), texts);
                EXPECT_EQ(page_->text(field), texts.back());
            }
            for (const auto& [field, value] : c.storedAfter)
                EXPECT_EQ(stored(field), value);
            if (c.nameAfter) {
                EXPECT_EQ(page_->image().nameField(m), *c.nameAfter);
            }

            // Nothing else of the image moves: not the member's other bytes, not the others.
            std::set<int> allowed;
            for (const auto& [field, value] : c.storedAfter)
                allowed.merge(fieldBytes(tab + 1, field));
            // Member tab+1's name field occupies offsets tab*12 to tab*12+11.
            if (c.nameAfter)
                for (int i = 0; i < 12; ++i)
                    allowed.insert(tab * 12 + i);
            for (int offset : changedBytes(image, page_->image()))
                EXPECT_TRUE(allowed.count(offset)) << "byte " << offset << " changed";
        }
    }
}

// A sound image survives fills on every tab, in any order, unchanged. Member 2 then shows Exp
// 223458 = 4*50000+23458, HPR 180 = 90*2, and class index 3, because Class is n+1.
TEST_F(LoadedPage, FillOfSoundValuesChangesNothingAndShowsTheMember) {
    const PartyImage image = soundImage();
    load(image);
    for (int tab : {0, 1, 2, 1, 0, 2}) {
        SCOPED_TRACE(tab);
        page_->selectTab(tab);
        EXPECT_EQ(page_->SelectedMember(), tab + 1);
        EXPECT_EQ(page_->image(), image);
    }
    page_->selectTab(1);
    const struct {
        PageField field;
        const char* text;
    } shown[] = {
        {PageField::txtName, "Bob"},     {PageField::txtExp, "223458"},
        {PageField::txtHPL, "200"},      {PageField::txtMPL, "40"},
        {PageField::txtStr, "12"},       {PageField::txtAgl, "22"},
        {PageField::txtVit, "6"},        {PageField::txtInt, "8"},
        {PageField::txtSpirit, "10"},    {PageField::txtLuck, "32"},
        {PageField::txtHPR, "180"},      {PageField::txtMPR, "30"},
        {PageField::txtLevel, "32"},     {PageField::txtATKL, "52"},
        {PageField::txtEvdRateL, "202"}, {PageField::txtDefL, "62"},
        {PageField::txtMagDefL, "72"},   {PageField::txtATKR, "82"},
        {PageField::txtEvdRateR, "252"}, {PageField::txtDefR, "998"},
        {PageField::txtMagDefR, "2"},
    };
    for (const auto& s : shown) {
        SCOPED_TRACE(pageFieldInfo(s.field).name);
        EXPECT_EQ(page_->text(s.field), QString::fromLatin1(s.text));
    }
    EXPECT_EQ(page_->classIndex(), 3);
}

// The fill sets fields in this order, with the class between Level and ATKL. Money (txtLuc) is not
// part of a tab change's fill.
TEST_F(LoadedPage, FillSetsTheFieldsInFillOrder) {
    load(soundImage());
    observer_->clear();
    page_->selectTab(2);
    const std::vector<PageField> expected = {
        PageField::txtName,   PageField::txtExp,     PageField::txtHPL,  PageField::txtMPL,
        PageField::txtStr,    PageField::txtAgl,     PageField::txtVit,  PageField::txtInt,
        PageField::txtSpirit, PageField::txtLuck,    PageField::txtHPR,  PageField::txtMPR,
        PageField::txtLevel,  PageField::cboClass,   PageField::txtATKL, PageField::txtEvdRateL,
        PageField::txtDefL,   PageField::txtMagDefL, PageField::txtATKR, PageField::txtEvdRateR,
        PageField::txtDefR,   PageField::txtMagDefR,
    };
    EXPECT_EQ(observer_->order, expected);
}

// Member 1's Str of 40 and member 3's HPL of 0xFFFF would be clamped if filled. With tab 1
// selected they are never shown, so their bytes must stay as loaded.
TEST_F(LoadedPage, EditsWriteOnlyTheSelectedMember) {
    PartyImage image = soundImage();
    image.setField(Member::First, RecordField::Str, 40); // would be clamped if ever shown
    image.setField(Member::Third, RecordField::HPL, 0xFFFF);
    load(image, 1);
    ASSERT_TRUE(page_->edit(PageField::txtStr, QStringLiteral("5")));
    ASSERT_TRUE(page_->edit(PageField::txtName, QStringLiteral("Kay")));
    // 777777 is stored as 15*50000 + 27777, as the checks at the end confirm.
    ASSERT_TRUE(page_->edit(PageField::txtExp, QStringLiteral("777777")));
    ASSERT_TRUE(page_->chooseClass(0));
    for (const Member m : {Member::First, Member::Third}) {
        EXPECT_EQ(page_->image().memberRecord(m), image.memberRecord(m));
        EXPECT_EQ(page_->image().nameField(m), image.nameField(m));
    }
    EXPECT_EQ(page_->image().lucre(), image.lucre());
    EXPECT_EQ(page_->image().field(Member::Second, RecordField::Str), 5);

    // Within member 2 only the edited fields moved; the sound values filled back unchanged.
    std::set<int> allowed;
    // Member 2's name bytes plus the four edited fields are all that may change.
    for (int i = 12; i < 24; ++i)
        allowed.insert(i);
    for (RecordField f :
         {RecordField::Str, RecordField::ExpHigh, RecordField::ExpLow, RecordField::Class})
        allowed.merge(fieldBytes(2, f));
    for (int offset : changedBytes(image, page_->image()))
        EXPECT_TRUE(allowed.count(offset)) << "byte " << offset << " changed";
    EXPECT_EQ(page_->image().field(Member::Second, RecordField::ExpHigh), 15);
    EXPECT_EQ(page_->image().field(Member::Second, RecordField::ExpLow), 27777);
    EXPECT_EQ(page_->image().field(Member::Second, RecordField::Class), 0);
}

// Before any load, selectTab records the tab but fills nothing, SelectedMember is 0, and every
// text and the image stay at their defaults. The later load then fills member 2 and shows the
// money.
TEST(MemberPageBeforeLoad, TabSelectionFillsNothingAndTheLoadShowsThatTab) {
    MemberPage page;
    Observer observer(page);
    std::vector<bool> loaded;
    QObject::connect(&page, &MemberPage::loadedChanged,
                     [&loaded](bool on) { loaded.push_back(on); });
    page.selectTab(1);
    EXPECT_FALSE(page.isLoaded());
    EXPECT_EQ(page.selectedTab(), 1);
    EXPECT_EQ(page.SelectedMember(), 0);
    EXPECT_TRUE(observer.order.empty());
    for (const PageFieldInfo& info : kPageFields)
        EXPECT_TRUE(page.text(info.field).isEmpty()) << info.name;
    EXPECT_EQ(page.image(), PartyImage{});

    PartyImage image = soundImage();
    page.acceptLoadedState(image, 40000);
    EXPECT_EQ(page.SelectedMember(), 2);
    EXPECT_EQ(page.text(PageField::txtName), QStringLiteral("Bob"));
    EXPECT_EQ(page.text(PageField::txtHPL), QStringLiteral("200"));
    EXPECT_EQ(page.text(PageField::txtLuc), QStringLiteral("40000"));
    ASSERT_TRUE(page.edit(PageField::txtHPL, QStringLiteral("17")));
    EXPECT_EQ(page.image().field(Member::Second, RecordField::HPL), 17);
    // Member 1 keeps its sound HPL of 100*1; only the selected member is written.
    EXPECT_EQ(page.image().field(Member::First, RecordField::HPL), 100);

    page.acceptLoadedState(image, 40000); // a further load: the page is already enabled
    // loadedChanged fires once, on the first load; a second load leaves the page enabled without
    // firing again.
    EXPECT_EQ(loaded, std::vector<bool>{true});
}

// Before a load, every edit and class choice is refused, and FillMemberPage emits nothing and
// leaves the image empty.
TEST(MemberPageBeforeLoad, EditsAreRefused) {
    MemberPage page;
    Observer observer(page);
    for (const PageFieldInfo& info : kPageFields) {
        SCOPED_TRACE(info.name);
        EXPECT_FALSE(page.edit(info.field, QStringLiteral("5")));
        EXPECT_TRUE(page.text(info.field).isEmpty());
    }
    EXPECT_FALSE(page.chooseClass(2));
    EXPECT_EQ(page.classIndex(), -1);
    page.FillMemberPage();
    EXPECT_TRUE(observer.order.empty());
    EXPECT_EQ(page.image(), PartyImage{});
    EXPECT_EQ(page.SelectedMember(), 0);
}

TEST_F(LoadedPage, MoneyIsClampedAndStaysAcrossTabChanges) {
    // The stored money of 20000000 is first shown as is and then clamped to 9999999, so two texts
    // are set.
    load(soundImage(), 0, 20000000); // a stored lucre above the field's limit
    EXPECT_EQ(page_->text(PageField::txtLuc), QStringLiteral("9999999"));
    EXPECT_EQ(observer_->textsOf(PageField::txtLuc),
              (std::vector<QString>{QStringLiteral("20000000"), QStringLiteral("9999999")}));

    const struct {
        const char* typed;
        const char* shown;
        double value;
    } cases[] = {
        {"10000000", "9999999", 9999999}, {"-3", "0", 0},         {"abc", "abc", 0},
        {"4567abc", "4567abc", 4567},     {"12.5", "12.5", 12.5},
    };
    // Money edits leave the image unchanged, and moneyValue is a double that is not rounded, so
    // 12.5 stays 12.5. Tab changes neither refill nor reset the money text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const PartyImage before = page_->image();
        ASSERT_TRUE(page_->edit(PageField::txtLuc, QString::fromLatin1(c.typed)));
        EXPECT_EQ(page_->text(PageField::txtLuc), QString::fromLatin1(c.shown));
        EXPECT_EQ(page_->moneyValue(), c.value);
        EXPECT_EQ(page_->image(), before);
        for (int tab : {1, 2, 0}) {
            observer_->clear();
            page_->selectTab(tab);
            EXPECT_EQ(page_->text(PageField::txtLuc), QString::fromLatin1(c.shown));
            EXPECT_TRUE(observer_->textsOf(PageField::txtLuc).empty());
        }
    }

    // A new load sets the money text from its own argument.
    load(soundImage(), 2, 40000); // a further load replaces the money
    EXPECT_EQ(page_->text(PageField::txtLuc), QStringLiteral("40000"));
}

// The check of a loaded party names the ranges the page holds its fields to, so a party that
// the page has put at every limit is never doubted when it is loaded again.
TEST_F(LoadedPage, LimitsAreThePagesLimits) {
    using partyforge::party::LimitsOf;
    using partyforge::party::PartyRange;
    // On each tab, every field with a range is given "1e999" and must show its range's maximum.
    // Name and class have no range here and are skipped. The class is then chosen at its maximum,
    // accepted, and one above, refused. CheckParty must not report the result as holding no party.
    load(soundImage());
    for (int tab = 0; tab < 3; ++tab) {
        page_->selectTab(tab);
        for (const PageFieldInfo& info : kPageFields) {
            // For numeric fields the range comes from the record the field writes, so info.record
            // is dereferenced only for that rule.
            const std::optional<PartyRange> range =
                info.rule == FieldRule::Experience ? PartyRange::Experience
                : info.rule == FieldRule::Money    ? PartyRange::Money
                : info.rule == FieldRule::Numeric  ? partyforge::party::RangeOf(*info.record)
                                                   : std::nullopt;
            if (!range)
                continue;
            SCOPED_TRACE(testing::Message() << info.name << " tab " << tab);
            ASSERT_TRUE(page_->edit(info.field, QStringLiteral("1e999")));
            EXPECT_EQ(page_->text(info.field), QString::number(LimitsOf(*range).max));
        }
        ASSERT_TRUE(page_->chooseClass(static_cast<int>(LimitsOf(PartyRange::Class).max)));
        EXPECT_FALSE(page_->chooseClass(static_cast<int>(LimitsOf(PartyRange::Class).max + 1)));
    }
    EXPECT_FALSE(partyforge::party::CheckParty(page_->image()).holdsNoParty);
}

// What the page shows but Save does not write as shown: a value the fill capped, with the value
// stored, kept across tab changes until the field is changed; a text without a number.
TEST_F(LoadedPage, CappedValuesAndTextsWithoutANumberAreKnownPerField) {
    // cappedFrom keeps the text a fill saw before clamping, for each field of the member that was
    // filled. Member 1's Level 99, HPL -1 and money 20000000 are capped; Str 20 is within range
    // and is not.
    PartyImage image = soundImage();
    image.setField(Member::First, RecordField::Level, 99);
    image.setField(Member::First, RecordField::HPL, -1);
    image.setField(Member::Second, RecordField::Str, 40);
    image.setField(Member::First, RecordField::Str, 20);
    load(image, 0, 20000000);
    int told = 0;
    // told counts marksChanged signals; the test only requires that at least one fires across the
    // fills.
    QObject::connect(page_.get(), &MemberPage::marksChanged, [&told] { ++told; });

    const auto capped = [this](PageField f) { return page_->cappedFrom(f).value_or(QString()); };
    EXPECT_EQ(capped(PageField::txtLevel), QStringLiteral("99"));
    EXPECT_EQ(capped(PageField::txtHPL), QStringLiteral("-1"));
    EXPECT_EQ(capped(PageField::txtLuc), QStringLiteral("20000000"));
    EXPECT_EQ(page_->cappedFrom(PageField::txtStr), std::nullopt);
    EXPECT_TRUE(page_->anyCapped());

    // Member 2's Str of 40 becomes a finding, and member 1's Level finding is not reported on this
    // tab.
    page_->selectTab(1);
    EXPECT_EQ(capped(PageField::txtStr), QStringLiteral("40"));
    EXPECT_EQ(page_->cappedFrom(PageField::txtLevel), std::nullopt);
    // Returning to tab 0 refills member 1 from the 98 already written, yet the first fill's
    // finding of 99 is still reported.
    page_->selectTab(0); // the image holds 98 now; the finding of the first fill stays
    EXPECT_EQ(capped(PageField::txtLevel), QStringLiteral("99"));
    EXPECT_EQ(capped(PageField::txtLuc), QStringLiteral("20000000"));
    EXPECT_GT(told, 0);

    // An edit clears the finding, and a typed value that gets clamped does not create a new one.
    ASSERT_TRUE(page_->edit(PageField::txtLevel, QStringLiteral("50")));
    EXPECT_EQ(page_->cappedFrom(PageField::txtLevel), std::nullopt);
    ASSERT_TRUE(page_->edit(PageField::txtLevel, QStringLiteral("99"))); // typed: no finding
    EXPECT_EQ(page_->cappedFrom(PageField::txtLevel), std::nullopt);

    // textIsNotANumber is true only for a non-empty text with no leading number, such as "abc123"
    // or " -x". An empty text, "123abc", ".5", "+7" and any name text are not flagged, even though
    // an empty text stores 0.
    const struct {
        PageField field;
        const char* typed;
        bool notANumber;
    } texts[] = {
        {PageField::txtExp, "abc123", true}, {PageField::txtExp, "123abc", false},
        {PageField::txtDefL, "abc", true},   {PageField::txtDefL, "", false},
        {PageField::txtLuc, " -x", true},    {PageField::txtLuc, ".5", false},
        {PageField::txtStr, "+7", false},    {PageField::txtName, "abc", false},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.typed);
        ASSERT_TRUE(page_->edit(t.field, QString::fromLatin1(t.typed)));
        EXPECT_EQ(page_->textIsNotANumber(t.field), t.notANumber);
    }
    // Loading again discards every finding.
    load(soundImage()); // a new load knows nothing capped
    EXPECT_FALSE(page_->anyCapped());
}

} // namespace
