#pragma once

#include "page_fields.h"
#include "party/party_image.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace partyforge::page {

// One party as the page shows it: the image and the money field's value.
struct ShownParty {
    const party::PartyImage& image;
    std::int32_t money;
};

// One shown field of two parties.
struct ComparedField {
    std::optional<party::Member> member; // empty for the money
    PageField field;
    QString oldText;
    QString newText;
    bool differs() const { return oldText != newText; }
};

// Every shown field of two parties, member by member in page order, then the money.
struct PartyComparison {
    std::vector<ComparedField> fields;
    int differing = 0; // how many of fields differ

    bool same() const { return differing == 0; }
    std::vector<ComparedField> differences() const;
};

// The text the member page shows in field f for member m of image: the name unpacked and cut
// at its first zero character, the experience joined, the class by its entry ("2-Thief", or
// the stored number when it has none), other fields as decimal numbers. The money field has
// no member; use ShownMoney.
QString ShownText(const party::PartyImage& image, party::Member m, PageField f);
QString ShownMoney(std::int32_t money);

// Compares what the member page shows of two parties, field by field. Never fails.
PartyComparison CompareParties(const ShownParty& oldParty, const ShownParty& newParty);

} // namespace partyforge::page
