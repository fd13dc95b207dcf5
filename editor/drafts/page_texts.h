#pragma once

#include "page/member_page.h"
#include "page/page_fields.h"
#include "party/party_image.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace partyforge::drafts {

// The text of every field of every member and of the money, as the member page shows them.
struct PageTexts {
    std::array<std::array<QString, page::kPageFieldCount>, 3> members; // txtLuc unused
    QString money;

    // member empty: the money, whatever field says.
    const QString& text(std::optional<party::Member> member, page::PageField field) const;
    QString& text(std::optional<party::Member> member, page::PageField field);
};

// What a fill of each member shows of image, with money as a load sets it: the page's rules
// applied, so a stored Level 99 shows 98, as it would on the screen.
PageTexts ShownByFill(const party::PartyImage& image, std::int32_t money);

// What page shows now: its own texts for the member on the page and the money, what a fill
// would show for the other members. Empty texts before a load.
PageTexts ShownNow(const page::MemberPage& page);

} // namespace partyforge::drafts
