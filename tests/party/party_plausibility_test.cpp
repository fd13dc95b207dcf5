#include "demo/demo_party.h"
#include "party/party_layout.h"
#include "party/party_plausibility.h"
#include "party/value_codecs.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace partyforge::party;

namespace {

PartyImage demoImage() {
    PartyImage image;
    for (const Member m : kMembers)
        EXPECT_TRUE(partyforge::demo::SetMember(
            image, m, partyforge::demo::kDemoParty[static_cast<int>(m) - 1]));
    return image;
}

// An image whose regions hold the given bytes: names and money first, then the records.
PartyImage imageOf(const std::vector<std::uint8_t>& regions) {
    QByteArray state(partyforge::party::kMinimumStateLength, '\0');
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::int64_t at = i < 39 ? partyforge::party::kNamesOffset + i
                                       : partyforge::party::kRecordsOffset + (i - 39);
        state[static_cast<qsizetype>(at)] = static_cast<char>(regions[i]);
    }
    QBuffer buffer(&state);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    PartyImage image;
    EXPECT_TRUE(image.readRegions(buffer));
    return image;
}

PartyImage withMoney(PartyImage image, std::uint32_t money) {
    std::vector<std::uint8_t> regions(image.namesBlock().begin(), image.namesBlock().end());
    for (int i = 0; i < 3; ++i)
        regions.push_back(static_cast<std::uint8_t>(money >> (8 * i)));
    for (const Member m : kMembers)
        regions.insert(regions.end(), image.memberRecord(m).begin(), image.memberRecord(m).end());
    return imageOf(regions);
}

void setExperience(PartyImage& image, Member m, int expHigh, int expLow) {
    image.setField(m, RecordField::ExpHigh, expHigh);
    image.setField(m, RecordField::ExpLow, expLow);
}

// Every value at the top of the page's limits.
PartyImage atLimits() {
    PartyImage image = demoImage();
    const ExperienceParts experience =
        SplitExperience(static_cast<double>(LimitsOf(PartyRange::Experience).max));
    for (const Member m : kMembers) {
        for (const FieldRange& entry : kFieldRanges)
            image.setField(m, entry.field, static_cast<int>(LimitsOf(entry.range).max));
        setExperience(image, m, experience.ExpHigh, experience.ExpLow);
    }
    return image;
}

struct Plausible {
    std::string name;
    std::function<PartyImage()> image;
};

void PrintTo(const Plausible& p, std::ostream* os) {
    *os << p.name;
}

// clang-format off
const Plausible kPlausible[] = {
    {"demo_party", demoImage},
    {"every_value_at_its_limit", atLimits},
    {"money_16777215_alone", [] { return withMoney(demoImage(), 16777215); }},
    {"money_10000000_alone", [] { return withMoney(demoImage(), 10000000); }},
    {"limits_and_money_16777215", [] { return withMoney(atLimits(), 16777215); }},
    {"one_member_far_outside", [] {
         PartyImage image = demoImage();
         image.setField(Member::Second, RecordField::Class, 200);
         image.setField(Member::Second, RecordField::Level, 180);
         image.setField(Member::Second, RecordField::HPL, -1);
         return withMoney(image, 16777215); }},
    {"two_members_just_inside_far", [] {
         PartyImage image = demoImage();
         for (const Member m : {Member::First, Member::Third}) {
             image.setField(m, RecordField::Class, 15);
             image.setField(m, RecordField::Level, 127);
             image.setField(m, RecordField::Luck, 64);
             image.setField(m, RecordField::MagDefR, 9999);
             setExperience(image, m, 3999, 49999);
         }
         return image; }},
};
// clang-format on

class PlausibleParty : public ::testing::TestWithParam<Plausible> {};

TEST_P(PlausibleParty, IsNeverDoubted) {
    const PartyCheck check = CheckParty(GetParam().image());
    EXPECT_FALSE(check.holdsNoParty);
    EXPECT_TRUE(check.outliers.empty());
}

INSTANTIATE_TEST_SUITE_P(Parties, PlausibleParty, ::testing::ValuesIn(kPlausible),
                         [](const auto& info) { return info.param.name; });

struct FarValue {
    std::string name;
    std::function<void(PartyImage&, Member)> set;
    PartyOutlier outlier; // as found in member 1
};

void PrintTo(const FarValue& f, std::ostream* os) {
    *os << f.name;
}

PartyOutlier outlier(RecordField f, PartyRange range, std::int64_t value) {
    return {Member::First, f, range, value};
}

const auto setTo = [](RecordField f, int value) {
    return [=](PartyImage& image, Member m) { image.setField(m, f, value); };
};

// clang-format off
const FarValue kFarValues[] = {
    {"class_16", setTo(RecordField::Class, 16), outlier(RecordField::Class, PartyRange::Class, 16)},
    {"level_128", setTo(RecordField::Level, 128), outlier(RecordField::Level, PartyRange::Level, 128)},
    {"strength_65", setTo(RecordField::Str, 65), outlier(RecordField::Str, PartyRange::Statistic, 65)},
    {"hp_10000", setTo(RecordField::HPR, 10000), outlier(RecordField::HPR, PartyRange::Value16, 10000)},
    {"defense_minus_1", setTo(RecordField::DefL, -1), outlier(RecordField::DefL, PartyRange::Value16, -1)},
    {"experience_200000000", [](PartyImage& image, Member m) { setExperience(image, m, 4000, 0); },
     {Member::First, std::nullopt, PartyRange::Experience, 200000000}},
    {"experience_negative", [](PartyImage& image, Member m) { setExperience(image, m, -2, 0); },
     {Member::First, std::nullopt, PartyRange::Experience, -100000}},
};
// clang-format on

class FarOutside : public ::testing::TestWithParam<FarValue> {};

TEST_P(FarOutside, InTwoMembersShowsThatNoPartyIsThere) {
    const FarValue& f = GetParam();
    PartyImage image = demoImage();
    f.set(image, Member::First);
    EXPECT_FALSE(CheckParty(image).holdsNoParty) << "one member alone";
    f.set(image, Member::Third);
    const PartyCheck check = CheckParty(image);
    EXPECT_TRUE(check.holdsNoParty);
    PartyOutlier third = f.outlier;
    third.member = Member::Third;
    EXPECT_EQ(check.outliers, (std::vector<PartyOutlier>{f.outlier, third}));
}

INSTANTIATE_TEST_SUITE_P(Values, FarOutside, ::testing::ValuesIn(kFarValues),
                         [](const auto& info) { return info.param.name; });

TEST(PartyCheck, ClassAndLevelOfAnotherGameAreNamedWithTheMoney) {
    PartyImage image = demoImage();
    for (const Member m : kMembers) {
        image.setField(m, RecordField::Class, 200);
        image.setField(m, RecordField::Level, 180);
    }
    const PartyCheck plain = CheckParty(image);
    EXPECT_TRUE(plain.holdsNoParty);
    std::vector<PartyOutlier> expected;
    for (const Member m : kMembers) {
        expected.push_back({m, RecordField::Class, PartyRange::Class, 200});
        expected.push_back({m, RecordField::Level, PartyRange::Level, 180});
    }
    EXPECT_EQ(plain.outliers, expected);

    const PartyCheck rich = CheckParty(withMoney(image, 16777215));
    expected.push_back({std::nullopt, std::nullopt, PartyRange::Money, 16777215});
    EXPECT_TRUE(rich.holdsNoParty);
    EXPECT_EQ(rich.outliers, expected);
}

TEST(PartyCheck, NamesAndRecordsAllZeroAreNoPartyWhateverTheMoney) {
    for (const std::uint32_t money : {0u, 123456u}) {
        const PartyCheck check = CheckParty(withMoney(PartyImage(), money));
        EXPECT_TRUE(check.holdsNoParty) << money;
        EXPECT_TRUE(check.allZero) << money;
        EXPECT_TRUE(check.outliers.empty()) << money;
    }
    // One byte of a name, or of the last record, is enough to be looked at as a party.
    PartyImage named;
    NameField name{};
    name[0] = 'A';
    named.setNameField(Member::Second, name);
    PartyImage levelled;
    levelled.setField(Member::Third, RecordField::Level, 1);
    for (const PartyImage& image : {named, levelled}) {
        const PartyCheck check = CheckParty(image);
        EXPECT_FALSE(check.holdsNoParty);
        EXPECT_FALSE(check.allZero);
    }
}

TEST(PartyCheck, RandomBytesAreDoubted) {
    std::mt19937 bytes(17);
    for (int run = 0; run < 200; ++run) {
        std::vector<std::uint8_t> regions(39 + 3 * 768);
        for (auto& b : regions)
            b = static_cast<std::uint8_t>(bytes());
        const PartyCheck check = CheckParty(imageOf(regions));
        EXPECT_TRUE(check.holdsNoParty) << run;
        EXPECT_GE(check.outliers.size(), 2u) << run;
    }
}

} // namespace
