#include "party_plausibility.h"

#include "value_codecs.h"

#include <algorithm>
#include <array>
#include <limits>

namespace partyforge::party {

namespace {

struct RangeRule {
    PartyRange range;
    RangeLimits limits;
    std::int64_t farAbove;
};

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// clang-format off
constexpr std::array<RangeRule, 6> kRangeRules = {{
    {PartyRange::Class,      {0, 5},        15},
    {PartyRange::Level,      {0, 98},       127},
    {PartyRange::Statistic,  {0, 32},       64},
    {PartyRange::Value16,    {0, 999},      9999},
    {PartyRange::Experience, {0, 99999999}, 199999999},
    {PartyRange::Money,      {0, 9999999},  kNever},
}};

struct CheckedField {
    RecordField field;
    PartyRange range;
};

constexpr std::array<CheckedField, 18> kCheckedFields = {{
    {RecordField::Class, PartyRange::Class},      {RecordField::Level, PartyRange::Level},
    {RecordField::Str, PartyRange::Statistic},    {RecordField::Agl, PartyRange::Statistic},
    {RecordField::Vit, PartyRange::Statistic},    {RecordField::Int, PartyRange::Statistic},
    {RecordField::Spirit, PartyRange::Statistic}, {RecordField::Luck, PartyRange::Statistic},
    {RecordField::HPL, PartyRange::Value16},      {RecordField::HPR, PartyRange::Value16},
    {RecordField::MPL, PartyRange::Value16},      {RecordField::MPR, PartyRange::Value16},
    {RecordField::ATKL, PartyRange::Value16},     {RecordField::ATKR, PartyRange::Value16},
    {RecordField::DefL, PartyRange::Value16},     {RecordField::DefR, PartyRange::Value16},
    {RecordField::MagDefL, PartyRange::Value16},  {RecordField::MagDefR, PartyRange::Value16},
}};
// clang-format on

constexpr const RangeRule& ruleOf(PartyRange range) {
    return kRangeRules[static_cast<std::size_t>(range)];
}

static_assert([] {
    for (std::size_t i = 0; i < kRangeRules.size(); ++i)
        if (static_cast<std::size_t>(kRangeRules[i].range) != i ||
            kRangeRules[i].farAbove < kRangeRules[i].limits.max)
            return false;
    return true;
}());

bool isFar(PartyRange range, std::int64_t value) {
    return value < 0 || value > ruleOf(range).farAbove;
}

bool allZero(const PartyImage& image) {
    const auto zero = [](std::uint8_t b) { return b == 0; };
    return std::all_of(image.namesBlock().begin(), image.namesBlock().end(), zero) &&
           std::all_of(kMembers.begin(), kMembers.end(), [&](Member m) {
               return std::all_of(image.memberRecord(m).begin(), image.memberRecord(m).end(), zero);
           });
}

} // namespace

RangeLimits LimitsOf(PartyRange range) {
    return ruleOf(range).limits;
}

PartyCheck CheckParty(const PartyImage& image) {
    PartyCheck check;
    if (allZero(image)) {
        check.holdsNoParty = check.allZero = true;
        return check;
    }
    int membersOutside = 0;
    for (const Member m : kMembers) {
        const auto before = check.outliers.size();
        for (const CheckedField& checked : kCheckedFields) {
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
