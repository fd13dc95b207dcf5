#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace partyforge::party {

// Fixed places of the party in a plain (decompressed) state; 0-based file offsets.
inline constexpr std::int64_t kNamesOffset = 79939;
inline constexpr std::int64_t kLucreOffset = 79975;
inline constexpr std::int64_t kRecordsOffset = 195125;

inline constexpr int kNameFieldSize = 12;
inline constexpr int kNamesBlockSize = 3 * kNameFieldSize;
inline constexpr int kLucreSize = 3;
inline constexpr int kMemberRecordSize = 768;
inline constexpr int kRecordsSize = 3 * kMemberRecordSize;

// A plain state must reach the end of the third member record.
inline constexpr std::int64_t kMinimumStateLength = kRecordsOffset + kRecordsSize;

// 1-based position of the first `Lucre` byte, as `WriteTriple` takes it.
inline constexpr std::int64_t kLucrePosition = kLucreOffset + 1;

// Member number 1..3; the enum keeps other numbers out of every image operation.
enum class Member : std::uint8_t { First = 1, Second = 2, Third = 3 };

inline constexpr std::array<Member, 3> kMembers = {Member::First, Member::Second, Member::Third};

// Returns the member for 1..3, nothing for any other number.
constexpr std::optional<Member> memberFromNumber(int number) {
    if (number < 1 || number > 3)
        return std::nullopt;
    return static_cast<Member>(number);
}

constexpr int memberNumber(Member m) {
    return static_cast<int>(m);
}

enum class FieldType : std::uint8_t { Signed16, Unsigned16, Unsigned8, Opaque };

// The named fields of a `MemberRecord`.
// clang-format off
enum class RecordField : std::uint8_t {
    HPL, MPL, Str, Agl, Vit, Int, Spirit, Luck, ExpHigh, ExpLow, HPR, MPR, Level, Class,
    ATKL, EvdRateL, DefL, MagDefL, ATKR, EvdRateR, DefR, MagDefR, HPRCopy, MPRCopy,
};
// clang-format on

inline constexpr int kRecordFieldCount = 24;

struct FieldLayout {
    std::string_view name;
    int offset;
    int width;
    FieldType type;
    std::optional<RecordField> field; // empty for an opaque stretch
};

// The whole 768-byte record in order, opaque stretches included, so the layout can be
// checked for gaps and overlaps and every field is described exactly once.
inline constexpr std::array<FieldLayout, 34> kMemberRecordLayout = {{
    {"HPL", 0, 2, FieldType::Signed16, RecordField::HPL},
    {"MPL", 2, 2, FieldType::Signed16, RecordField::MPL},
    {"Str", 4, 1, FieldType::Unsigned8, RecordField::Str},
    {"Agl", 5, 1, FieldType::Unsigned8, RecordField::Agl},
    {"Vit", 6, 1, FieldType::Unsigned8, RecordField::Vit},
    {"Int", 7, 1, FieldType::Unsigned8, RecordField::Int},
    {"Spirit", 8, 1, FieldType::Unsigned8, RecordField::Spirit},
    {"Luck", 9, 1, FieldType::Unsigned8, RecordField::Luck},
    {"Opaque10", 10, 1, FieldType::Opaque, std::nullopt},
    {"ExpHigh", 11, 2, FieldType::Signed16, RecordField::ExpHigh},
    {"ExpLow", 13, 2, FieldType::Unsigned16, RecordField::ExpLow},
    {"Opaque15", 15, 1, FieldType::Opaque, std::nullopt},
    {"HPR", 16, 2, FieldType::Signed16, RecordField::HPR},
    {"MPR", 18, 2, FieldType::Signed16, RecordField::MPR},
    {"Opaque20", 20, 11, FieldType::Opaque, std::nullopt},
    {"Level", 31, 1, FieldType::Unsigned8, RecordField::Level},
    {"Opaque32", 32, 1, FieldType::Opaque, std::nullopt},
    {"Class", 33, 1, FieldType::Unsigned8, RecordField::Class},
    {"Opaque34", 34, 47, FieldType::Opaque, std::nullopt},
    {"ATKL", 81, 2, FieldType::Signed16, RecordField::ATKL},
    {"Opaque83", 83, 5, FieldType::Opaque, std::nullopt},
    {"EvdRateL", 88, 1, FieldType::Unsigned8, RecordField::EvdRateL},
    {"DefL", 89, 2, FieldType::Signed16, RecordField::DefL},
    {"MagDefL", 91, 2, FieldType::Signed16, RecordField::MagDefL},
    {"Opaque93", 93, 4, FieldType::Opaque, std::nullopt},
    {"ATKR", 97, 2, FieldType::Signed16, RecordField::ATKR},
    {"Opaque99", 99, 5, FieldType::Opaque, std::nullopt},
    {"EvdRateR", 104, 1, FieldType::Unsigned8, RecordField::EvdRateR},
    {"DefR", 105, 2, FieldType::Signed16, RecordField::DefR},
    {"MagDefR", 107, 2, FieldType::Signed16, RecordField::MagDefR},
    {"Opaque109", 109, 104, FieldType::Opaque, std::nullopt},
    {"HPRCopy", 213, 2, FieldType::Signed16, RecordField::HPRCopy},
    {"MPRCopy", 215, 2, FieldType::Signed16, RecordField::MPRCopy},
    {"Opaque217", 217, 551, FieldType::Opaque, std::nullopt},
}};

// Returns the layout entry of a named field.
constexpr const FieldLayout& fieldLayout(RecordField f) {
    for (const FieldLayout& info : kMemberRecordLayout)
        if (info.field == f)
            return info;
    throw "every RecordField is in kMemberRecordLayout"; // unreachable; fails constant evaluation
}

constexpr bool layoutIsContiguous() {
    int next = 0;
    int named = 0;
    for (const FieldLayout& info : kMemberRecordLayout) {
        if (info.offset != next || info.width <= 0)
            return false;
        const int expectedWidth = info.type == FieldType::Unsigned8 ? 1
                                  : info.type == FieldType::Opaque  ? info.width
                                                                    : 2;
        if (info.width != expectedWidth ||
            info.field.has_value() == (info.type == FieldType::Opaque))
            return false;
        named += info.field.has_value() ? 1 : 0;
        next += info.width;
    }
    return next == kMemberRecordSize && named == kRecordFieldCount;
}
static_assert(layoutIsContiguous(), "member record layout must cover 768 bytes without gaps");

} // namespace partyforge::party
