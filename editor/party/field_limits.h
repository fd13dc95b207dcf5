#pragma once

#include "party_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace partyforge::party {

// The game's ranges of a party's values: the member page holds its fields to them, and the
// plausibility check names them beside a value that looks wrong.
enum class PartyRange : std::uint8_t {
    Class,
    Level,
    Statistic,
    Value16,
    EvasionRate,
    Experience,
    Money
};

struct RangeLimits {
    std::int64_t min;
    std::int64_t max;
};

struct RangeEntry {
    PartyRange range;
    RangeLimits limits;
};

// clang-format off
inline constexpr std::array<RangeEntry, 7> kRangeLimits = {{
    {PartyRange::Class,       {0, 5}},
    {PartyRange::Level,       {0, 98}},
    {PartyRange::Statistic,   {0, 32}},
    {PartyRange::Value16,     {0, 999}},
    {PartyRange::EvasionRate, {0, 255}},
    {PartyRange::Experience,  {0, 99999999}}, // ExpHigh and ExpLow joined
    {PartyRange::Money,       {0, 9999999}},  // Lucre
}};

struct FieldRange {
    RecordField field;
    PartyRange range;
};

// The range of each record field that has one, in the order the check names them. The copies
// (`HPRCopy`) are written with their field; the experience is its two fields joined.
inline constexpr std::array<FieldRange, 20> kFieldRanges = {{
    {RecordField::Class, PartyRange::Class},          {RecordField::Level, PartyRange::Level},
    {RecordField::Str, PartyRange::Statistic},        {RecordField::Agl, PartyRange::Statistic},
    {RecordField::Vit, PartyRange::Statistic},        {RecordField::Int, PartyRange::Statistic},
    {RecordField::Spirit, PartyRange::Statistic},     {RecordField::Luck, PartyRange::Statistic},
    {RecordField::HPL, PartyRange::Value16},          {RecordField::HPR, PartyRange::Value16},
    {RecordField::MPL, PartyRange::Value16},          {RecordField::MPR, PartyRange::Value16},
    {RecordField::ATKL, PartyRange::Value16},         {RecordField::ATKR, PartyRange::Value16},
    {RecordField::DefL, PartyRange::Value16},         {RecordField::DefR, PartyRange::Value16},
    {RecordField::MagDefL, PartyRange::Value16},      {RecordField::MagDefR, PartyRange::Value16},
    {RecordField::EvdRateL, PartyRange::EvasionRate}, {RecordField::EvdRateR, PartyRange::EvasionRate},
}};
// clang-format on

constexpr RangeLimits LimitsOf(PartyRange range) {
    return kRangeLimits[static_cast<std::size_t>(range)].limits;
}

constexpr bool rangeLimitsInOrder() {
    for (std::size_t i = 0; i < kRangeLimits.size(); ++i)
        if (static_cast<std::size_t>(kRangeLimits[i].range) != i ||
            kRangeLimits[i].limits.min > kRangeLimits[i].limits.max)
            return false;
    return true;
}
static_assert(rangeLimitsInOrder(), "kRangeLimits is indexed by PartyRange");

// The range of a record field; nothing for the experience's halves and the copies.
constexpr std::optional<PartyRange> RangeOf(RecordField f) {
    for (const FieldRange& entry : kFieldRanges)
        if (entry.field == f)
            return entry.range;
    return std::nullopt;
}

} // namespace partyforge::party
