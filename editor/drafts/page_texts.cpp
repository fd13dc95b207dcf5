#include "page_texts.h"

#include "page/party_comparison.h"

namespace partyforge::drafts {

using page::PageField;
using party::Member;

namespace {

std::size_t memberIndex(Member m) {
    return static_cast<std::size_t>(party::memberNumber(m) - 1);
}

// The texts a page shows for its selected member: a class without an entry shows its number.
void takeShown(const page::MemberPage& page, std::array<QString, page::kPageFieldCount>& texts) {
    const auto m = party::memberFromNumber(page.SelectedMember());
    if (!m)
        return;
    for (const page::PageFieldInfo& info : page::kPageFields) {
        if (info.rule == page::FieldRule::Money)
            continue;
        texts[page::fieldIndex(info.field)] = info.rule == page::FieldRule::Class
                                                  ? page::ShownText(page.image(), *m, info.field)
                                                  : page.text(info.field);
    }
}

} // namespace

const QString& PageTexts::text(std::optional<Member> member, PageField field) const {
    return member ? members[memberIndex(*member)][page::fieldIndex(field)] : money;
}

QString& PageTexts::text(std::optional<Member> member, PageField field) {
    return member ? members[memberIndex(*member)][page::fieldIndex(field)] : money;
}

PageTexts ShownByFill(const party::PartyImage& image, std::int32_t money) {
    // A page of its own runs the very rules the window's page runs.
    page::MemberPage shown;
    shown.acceptLoadedState(image, money);
    PageTexts texts;
    texts.money = shown.text(PageField::txtLuc);
    for (const Member m : party::kMembers) {
        shown.selectTab(party::memberNumber(m) - 1);
        takeShown(shown, texts.members[memberIndex(m)]);
    }
    return texts;
}

PageTexts ShownNow(const page::MemberPage& page) {
    if (!page.isLoaded())
        return {};
    PageTexts texts = ShownByFill(page.image(), 0);
    texts.money = page.text(PageField::txtLuc);
    if (const auto m = party::memberFromNumber(page.SelectedMember()))
        takeShown(page, texts.members[memberIndex(*m)]);
    return texts;
}

} // namespace partyforge::drafts
