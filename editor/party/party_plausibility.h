#pragma once

#include "field_limits.h"
#include "party_image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace partyforge::party {

// One value that looks wrong.
struct PartyOutlier {
    std::optional<Member> member;     // empty for the money
    std::optional<RecordField> field; // empty for the experience (two fields) and the money
    PartyRange range;
    std::int64_t value; // experience joined, money as ReadTriple gives it

    friend bool operator==(const PartyOutlier&, const PartyOutlier&) = default;
};

struct PartyCheck {
    bool holdsNoParty = false;
    bool allZero = false;               // every byte of the names and the records is zero
    std::vector<PartyOutlier> outliers; // filled only when holdsNoParty, members in order
};

// A value is far outside its range when it is negative or above: class 15, level 127, a
// statistic 64, a 16-bit value 9999, experience 199999999; the money never is, as all its 24
// bits are a value the game may hold. The image holds no party when at least two members each
// have a value far outside; the outliers are then those values and a money above 9999999. It
// holds none either when its names and its three records are all zero bytes (another core's
// state, or memory not yet used), whatever the money: no value is outside then.
PartyCheck CheckParty(const PartyImage& image);

} // namespace partyforge::party
