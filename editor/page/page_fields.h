#pragma once

#include "party/field_limits.h"
#include "party/party_layout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace partyforge::page {

// The fields of the member page, in fill order; `txtLuc` (money) is filled by a load only.
// clang-format off
enum class PageField : std::uint8_t {
    txtName, txtExp, txtHPL, txtMPL, txtStr, txtAgl, txtVit, txtInt, txtSpirit, txtLuck,
    txtHPR, txtMPR, txtLevel, cboClass, txtATKL, txtEvdRateL, txtDefL, txtMagDefL,
    txtATKR, txtEvdRateR, txtDefR, txtMagDefR, txtLuc,
};
// clang-format on

inline constexpr int kPageFieldCount = 23;

enum class FieldRule : std::uint8_t { Name, Experience, Numeric, Class, Money };

struct PageFieldInfo {
    PageField field;
    std::string_view name;
    FieldRule rule;
    std::optional<party::RecordField> record;
    std::optional<party::RecordField> copy; // second copy written by the same rule

    // The clamp limit of a numeric, experience or money field, from the party's ranges (a
    // numeric field's from its record field's); 0 otherwise.
    constexpr std::int32_t max() const {
        switch (rule) {
        case FieldRule::Experience:
            return limitOf(party::PartyRange::Experience);
        case FieldRule::Money:
            return limitOf(party::PartyRange::Money);
        case FieldRule::Numeric:
            return record && party::RangeOf(*record) ? limitOf(*party::RangeOf(*record)) : 0;
        case FieldRule::Name:
        case FieldRule::Class:
            break;
        }
        return 0;
    }

private:
    static constexpr std::int32_t limitOf(party::PartyRange range) {
        return static_cast<std::int32_t>(party::LimitsOf(range).max);
    }
};

using party::RecordField;

// clang-format off
inline constexpr std::array<PageFieldInfo, kPageFieldCount> kPageFields = {{
    {PageField::txtName, "txtName", FieldRule::Name, std::nullopt, std::nullopt},
    {PageField::txtExp, "txtExp", FieldRule::Experience, std::nullopt, std::nullopt},
    {PageField::txtHPL, "txtHPL", FieldRule::Numeric, RecordField::HPL, std::nullopt},
    {PageField::txtMPL, "txtMPL", FieldRule::Numeric, RecordField::MPL, std::nullopt},
    {PageField::txtStr, "txtStr", FieldRule::Numeric, RecordField::Str, std::nullopt},
    {PageField::txtAgl, "txtAgl", FieldRule::Numeric, RecordField::Agl, std::nullopt},
    {PageField::txtVit, "txtVit", FieldRule::Numeric, RecordField::Vit, std::nullopt},
    {PageField::txtInt, "txtInt", FieldRule::Numeric, RecordField::Int, std::nullopt},
    {PageField::txtSpirit, "txtSpirit", FieldRule::Numeric, RecordField::Spirit, std::nullopt},
    {PageField::txtLuck, "txtLuck", FieldRule::Numeric, RecordField::Luck, std::nullopt},
    {PageField::txtHPR, "txtHPR", FieldRule::Numeric, RecordField::HPR, RecordField::HPRCopy},
    {PageField::txtMPR, "txtMPR", FieldRule::Numeric, RecordField::MPR, RecordField::MPRCopy},
    {PageField::txtLevel, "txtLevel", FieldRule::Numeric, RecordField::Level, std::nullopt},
    {PageField::cboClass, "cboClass", FieldRule::Class, RecordField::Class, std::nullopt},
    {PageField::txtATKL, "txtATKL", FieldRule::Numeric, RecordField::ATKL, std::nullopt},
    {PageField::txtEvdRateL, "txtEvdRateL", FieldRule::Numeric, RecordField::EvdRateL, std::nullopt},
    {PageField::txtDefL, "txtDefL", FieldRule::Numeric, RecordField::DefL, std::nullopt},
    {PageField::txtMagDefL, "txtMagDefL", FieldRule::Numeric, RecordField::MagDefL, std::nullopt},
    {PageField::txtATKR, "txtATKR", FieldRule::Numeric, RecordField::ATKR, std::nullopt},
    {PageField::txtEvdRateR, "txtEvdRateR", FieldRule::Numeric, RecordField::EvdRateR, std::nullopt},
    {PageField::txtDefR, "txtDefR", FieldRule::Numeric, RecordField::DefR, std::nullopt},
    {PageField::txtMagDefR, "txtMagDefR", FieldRule::Numeric, RecordField::MagDefR, std::nullopt},
    {PageField::txtLuc, "txtLuc", FieldRule::Money, std::nullopt, std::nullopt},
}};
// clang-format on

// The position of a field in tables indexed by `PageField`.
constexpr std::size_t fieldIndex(PageField f) {
    return static_cast<std::size_t>(f);
}

constexpr const PageFieldInfo& pageFieldInfo(PageField f) {
    return kPageFields[fieldIndex(f)];
}

constexpr bool pageFieldsInOrder() {
    for (std::size_t i = 0; i < kPageFields.size(); ++i)
        if (fieldIndex(kPageFields[i].field) != i)
            return false;
    return true;
}
static_assert(pageFieldsInOrder(), "kPageFields is indexed by PageField");

constexpr bool numericFieldsHaveARange() {
    for (const PageFieldInfo& info : kPageFields)
        if (info.rule == FieldRule::Numeric && info.max() == 0)
            return false;
    return true;
}
static_assert(numericFieldsHaveARange(), "a numeric field's record field has a range");

inline constexpr int kNameMaxLength = 6;

// The entries of `cboClass`; an entry's index is the `Class` byte.
inline constexpr std::array<std::string_view, 6> kClassEntries = {
    "0-Fighter", "1-Grappler", "2-Thief", "3-Magician", "4-Cleric", "5-Amazoness",
};
static_assert(kClassEntries.size() == party::LimitsOf(party::PartyRange::Class).max + 1,
              "one entry for each class of the party's range");

} // namespace partyforge::page
