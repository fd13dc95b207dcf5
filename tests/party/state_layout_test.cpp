#include "demo/demo_party.h"
#include "party/party_plausibility.h"
#include "party/state_layout.h"
#include "party/value_codecs.h"
#include "snapshot_builder.h"

#include <QBuffer>
#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace partyforge::party;
using namespace partyforge::test;

namespace {

std::optional<StateLayout> layoutOf(QByteArray bytes, LayoutProblem* problem = nullptr) {
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::ReadOnly));
    return StateLayout::of(buffer, problem);
}

QByteArray nameOf(int length) {
    return QByteArray(length - 1, 'n') + '\0';
}

struct Shape {
    std::string name;
    std::function<QByteArray()> bytes;
    qint64 ramBegin;
};

void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}

QByteArray shaped(int version, const QByteArray& nam,
                  const std::function<void(std::vector<SnapshotBlock>&)>& change = {}) {
    auto blocks = EssentialBlocks(nam, WorkRam());
    if (change)
        change(blocks);
    blocks.push_back({"SRA", QByteArray(0x2000, 's')});
    return SnapshotBytes(version, blocks);
}

// clang-format off
const Shape kShapes[] = {
    {"release_1_63", [] { return shaped(12, QByteArray("Removed", 8)); }, 68503},
    {"name_of_1_byte", [] { return shaped(11, nameOf(1)); }, 68496},
    {"name_of_25_bytes", [] { return shaped(11, nameOf(25)); }, 68520},
    {"name_of_200_bytes", [] { return shaped(11, nameOf(200)); }, 68695},
    {"large_form_ram", [] {
         return shaped(11, nameOf(25), [](auto& b) { b.back().largeForm = true; }); }, 68520},
    {"large_form_video_ram", [] {
         return shaped(11, nameOf(53), [](auto& b) { b[5].largeForm = true; }); }, 68548},
    {"ram_ends_with_the_records", [] {
         return SnapshotBytes(11, EssentialBlocks(nameOf(25), WorkRam()))
             .left(68520 + kRamRecords + 3 * 768); }, 68520},
};
// clang-format on

class LayoutShape : public ::testing::TestWithParam<Shape> {};

TEST_P(LayoutShape, FindsThePartyAtTheSameRamOffset) {
    const Shape& s = GetParam();
    const QByteArray bytes = s.bytes();
    const std::optional<StateLayout> layout = layoutOf(bytes);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->kind(), LayoutKind::Snes9x);
    EXPECT_EQ(layout->ramBegin(), s.ramBegin);
    EXPECT_EQ(layout->shift(), s.ramBegin - 68503);
    EXPECT_EQ(layout->namesOffset() - s.ramBegin, kRamNames);
    EXPECT_EQ(layout->lucreOffset() - s.ramBegin, kRamNames + 36);
    EXPECT_EQ(layout->lucrePosition(), layout->lucreOffset() + 1);
    EXPECT_EQ(layout->recordsOffset() - s.ramBegin, kRamRecords);
    EXPECT_EQ(layout->minimumLength(), layout->recordsOffset() + 3 * 768);
    EXPECT_LE(layout->minimumLength(), bytes.size());
    EXPECT_EQ(bytes.mid(layout->namesOffset(), 39), WorkRamBytes(kRamNames, 39));
    EXPECT_EQ(bytes.mid(layout->recordsOffset(), 3 * 768), WorkRamBytes(kRamRecords, 3 * 768));
}

INSTANTIATE_TEST_SUITE_P(Shapes, LayoutShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.name; });

TEST(StateLayout, ARelease163StateKeepsTheFixedOffsets) {
    const auto layout = layoutOf(shaped(12, QByteArray("Removed", 8)));
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->namesOffset(), 79939);
    EXPECT_EQ(layout->lucreOffset(), 79975);
    EXPECT_EQ(layout->recordsOffset(), 195125);
    EXPECT_EQ(layout->minimumLength(), 197429);
    EXPECT_EQ(layout->snapshotVersion(), 12);
    EXPECT_EQ(layout->romName(), "Removed");
}

TEST(StateLayout, AFileThatIsNoSnapshotKeepsTodaysOffsets) {
    for (const QByteArray& bytes :
         {QByteArray(262144, '\x5a'), QByteArray(197429, '\xff'), QByteArray()}) {
        const auto layout = layoutOf(bytes);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(*layout, StateLayout::fixed());
        EXPECT_EQ(layout->kind(), LayoutKind::Fixed);
        EXPECT_EQ(layout->shift(), 0);
        EXPECT_EQ(layout->namesOffset(), 79939);
        EXPECT_EQ(layout->lucreOffset(), 79975);
        EXPECT_EQ(layout->lucrePosition(), 79976);
        EXPECT_EQ(layout->recordsOffset(), 195125);
        EXPECT_EQ(layout->minimumLength(), 197429);
        EXPECT_EQ(layout->ramBegin(), -1);
    }
}

struct Refusal {
    std::string name;
    std::function<QByteArray()> bytes;
    LayoutRefusal reason;
    qint64 ramHeld;
};

void PrintTo(const Refusal& r, std::ostream* os) {
    *os << r.name;
}

// clang-format off
const Refusal kRefusals[] = {
    {"no_ram_block", [] {
         auto blocks = EssentialBlocks(nameOf(25), WorkRam());
         blocks.pop_back();
         return SnapshotBytes(11, blocks); }, LayoutRefusal::NoRamBlock, 0},
    {"header_before_ram_lies", [] {
         return shaped(11, nameOf(25), [](auto& b) { b[4].claimedLength = 150; }); },
     LayoutRefusal::NoRamBlock, 0},
    {"ram_cut_inside_the_records", [] {
         return SnapshotBytes(11, EssentialBlocks(nameOf(25), WorkRam()))
             .left(68520 + kRamRecords + 3 * 768 - 1); },
     LayoutRefusal::RamBlockTooShort, kRamRecords + 3 * 768 - 1},
    {"ram_cut_before_the_names", [] {
         return SnapshotBytes(11, EssentialBlocks(nameOf(25), WorkRam())).left(68520 + 100); },
     LayoutRefusal::RamBlockTooShort, 100},
    {"ram_block_too_small", [] {
         return shaped(11, nameOf(25), [](auto& b) { b.back().data.resize(4096); }); },
     LayoutRefusal::RamBlockTooShort, 4096},
};
// clang-format on

class LayoutRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(LayoutRefused, SaysWhyWithTheByteCounts) {
    const Refusal& r = GetParam();
    LayoutProblem problem;
    EXPECT_FALSE(layoutOf(r.bytes(), &problem).has_value());
    EXPECT_EQ(problem.reason, r.reason);
    EXPECT_EQ(problem.snapshotVersion, 11);
    EXPECT_EQ(problem.ramNeeded, kRamRecords + 3 * 768);
    EXPECT_EQ(problem.ramHeld, r.ramHeld);
}

INSTANTIATE_TEST_SUITE_P(Refusals, LayoutRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

TEST(StateLayout, DescriptionNamesVersionRamStartAndShift) {
    EXPECT_EQ(layoutOf(shaped(11, nameOf(25)))->description(),
              "Snes9x snapshot version 11, RAM at 68520 (offsets +17)");
    EXPECT_EQ(layoutOf(shaped(11, nameOf(1)))->description(),
              "Snes9x snapshot version 11, RAM at 68496 (offsets -7)");
    EXPECT_EQ(layoutOf(shaped(12, QByteArray("Removed", 8)))->description(),
              "Snes9x snapshot version 12, RAM at 68503 (offsets +0)");
    EXPECT_EQ(StateLayout::fixed().description(), "fixed offsets, no Snes9x snapshot header");
}

} // namespace

// What a new user first opens is what the emulator writes: a 1.63 state whose RAM data begin
// where the fixed offsets lie, holding a party the check does not doubt.
TEST(StateLayout, TheDemoStateIsAStateOfRelease163) {
    QByteArray demo = partyforge::demo::DemoState();
    QBuffer buffer(&demo);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const auto layout = StateLayout::of(buffer);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->kind(), LayoutKind::Snes9x);
    EXPECT_EQ(layout->shift(), 0);
    EXPECT_EQ(layout->romName(), "Removed");
    partyforge::party::PartyImage image;
    ASSERT_TRUE(image.readRegions(buffer, *layout));
    EXPECT_FALSE(partyforge::party::CheckParty(image).holdsNoParty);
    EXPECT_EQ(partyforge::party::ReadTriple(image.lucreWord(), image.lucreHigh()),
              static_cast<std::int32_t>(partyforge::demo::kDemoLucre));
}
