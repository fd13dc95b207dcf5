#pragma once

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
    std::int32_t max; // clamp limit of numeric, experience and money fields; 0 otherwise
    std::optional<party::RecordField> record;
    std::optional<party::RecordField> copy; // second copy written by the same rule
};

using party::RecordField;

// clang-format off
inline constexpr std::array<PageFieldInfo, kPageFieldCount> kPageFields = {{
    {PageField::txtName, "txtName", FieldRule::Name, 0, std::nullopt, std::nullopt},
    {PageField::txtExp, "txtExp", FieldRule::Experience, 99999999, std::nullopt, std::nullopt},
    {PageField::txtHPL, "txtHPL", FieldRule::Numeric, 999, RecordField::HPL, std::nullopt},
    {PageField::txtMPL, "txtMPL", FieldRule::Numeric, 999, RecordField::MPL, std::nullopt},
    {PageField::txtStr, "txtStr", FieldRule::Numeric, 32, RecordField::Str, std::nullopt},
    {PageField::txtAgl, "txtAgl", FieldRule::Numeric, 32, RecordField::Agl, std::nullopt},
    {PageField::txtVit, "txtVit", FieldRule::Numeric, 32, RecordField::Vit, std::nullopt},
    {PageField::txtInt, "txtInt", FieldRule::Numeric, 32, RecordField::Int, std::nullopt},
    {PageField::txtSpirit, "txtSpirit", FieldRule::Numeric, 32, RecordField::Spirit, std::nullopt},
    {PageField::txtLuck, "txtLuck", FieldRule::Numeric, 32, RecordField::Luck, std::nullopt},
    {PageField::txtHPR, "txtHPR", FieldRule::Numeric, 999, RecordField::HPR, RecordField::HPRCopy},
    {PageField::txtMPR, "txtMPR", FieldRule::Numeric, 999, RecordField::MPR, RecordField::MPRCopy},
    {PageField::txtLevel, "txtLevel", FieldRule::Numeric, 98, RecordField::Level, std::nullopt},
    {PageField::cboClass, "cboClass", FieldRule::Class, 0, RecordField::Class, std::nullopt},
    {PageField::txtATKL, "txtATKL", FieldRule::Numeric, 999, RecordField::ATKL, std::nullopt},
    {PageField::txtEvdRateL, "txtEvdRateL", FieldRule::Numeric, 255, RecordField::EvdRateL, std::nullopt},
    {PageField::txtDefL, "txtDefL", FieldRule::Numeric, 999, RecordField::DefL, std::nullopt},
    {PageField::txtMagDefL, "txtMagDefL", FieldRule::Numeric, 999, RecordField::MagDefL, std::nullopt},
    {PageField::txtATKR, "txtATKR", FieldRule::Numeric, 999, RecordField::ATKR, std::nullopt},
    {PageField::txtEvdRateR, "txtEvdRateR", FieldRule::Numeric, 255, RecordField::EvdRateR, std::nullopt},
    {PageField::txtDefR, "txtDefR", FieldRule::Numeric, 999, RecordField::DefR, std::nullopt},
    {PageField::txtMagDefR, "txtMagDefR", FieldRule::Numeric, 999, RecordField::MagDefR, std::nullopt},
    {PageField::txtLuc, "txtLuc", FieldRule::Money, 9999999, std::nullopt, std::nullopt},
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

inline constexpr int kNameMaxLength = 6;

// The entries of `cboClass`; an entry's index is the `Class` byte.
inline constexpr std::array<std::string_view, 6> kClassEntries = {
    "0-Fighter", "1-Grappler", "2-Thief", "3-Magician", "4-Cleric", "5-Amazoness",
};

} // namespace partyforge::page
