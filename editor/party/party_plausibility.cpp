#include "party_plausibility.h"

#include "value_codecs.h"

#include <algorithm>
#include <array>
#include <limits>

namespace partyforge::party {

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

struct FarRule {
    PartyRange range;
    std::int64_t farAbove;
};

// How far above its limits a value must lie before it shows that no party is there.
// clang-format off
constexpr std::array<FarRule, kRangeLimits.size()> kFarRules = {{
    {PartyRange::Class,       15},
    {PartyRange::Level,       127},
    {PartyRange::Statistic,   64},
    {PartyRange::Value16,     9999},
    {PartyRange::EvasionRate, kNever}, // all 8 bits are a rate the game may hold
    {PartyRange::Experience,  199999999},
    {PartyRange::Money,       kNever},
}};
// clang-format on

constexpr std::int64_t farAbove(PartyRange range) {
    return kFarRules[static_cast<std::size_t>(range)].farAbove;
}

// A value at a limit of the page is never far outside.
static_assert([] {
    for (std::size_t i = 0; i < kFarRules.size(); ++i)
        if (static_cast<std::size_t>(kFarRules[i].range) != i ||
            kFarRules[i].farAbove < LimitsOf(kFarRules[i].range).max)
            return false;
    return true;
}());

bool isFar(PartyRange range, std::int64_t value) {
    return value < 0 || value > farAbove(range);
}

bool allZero(const PartyImage& image) {
    const auto zero = [](std::uint8_t b) { return b == 0; };
    return std::all_of(image.namesBlock().begin(), image.namesBlock().end(), zero) &&
           std::all_of(kMembers.begin(), kMembers.end(), [&](Member m) {
               return std::all_of(image.memberRecord(m).begin(), image.memberRecord(m).end(), zero);
           });
}

} // namespace

PartyCheck CheckParty(const PartyImage& image) {
    PartyCheck check;
    if (allZero(image)) {
        check.holdsNoParty = check.allZero = true;
        return check;
    }
    int membersOutside = 0;
    for (const Member m : kMembers) {
        const auto before = check.outliers.size();
        for (const FieldRange& checked : kFieldRanges) {
            const int value = image.field(m, checked.field);
            if (isFar(checked.range, value))
                check.outliers.push_back({m, checked.field, checked.range, value});
        }
        const std::int64_t experience =
            JoinExperience(static_cast<std::int16_t>(image.field(m, RecordField::ExpHigh)),
                           static_cast<std::uint16_t>(image.field(m, RecordField::ExpLow)));
        if (isFar(PartyRange::Experience, experience))
            check.outliers.push_back({m, std::nullopt, PartyRange::Experience, experience});
        membersOutside += check.outliers.size() > before ? 1 : 0;
    }
    check.holdsNoParty = membersOutside >= 2;
    if (!check.holdsNoParty) {
        check.outliers.clear();
        return check;
    }
    const std::int64_t money = ReadTriple(image.lucreWord(), image.lucreHigh());
    if (money > LimitsOf(PartyRange::Money).max)
        check.outliers.push_back({std::nullopt, std::nullopt, PartyRange::Money, money});
    return check;
}

} // namespace partyforge::party
