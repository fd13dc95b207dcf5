#include "demo_party.h"

#include "party/party_layout.h"
#include "party/state_layout.h"
#include "party/value_codecs.h"

#include <QBuffer>
#include <QString>
#include <optional>
#include <utility>

namespace partyforge::demo {

using party::Member;
using party::PartyImage;
using party::RecordField;

// clang-format off
const Party kDemoParty = {{
    {"Aldren", 24, 0, 412380, 286, 312, 12, 12, 27, 18, 25, 9, 11, 14,
     148, 96, 34, 12, 121, 58, 44, 20},
    {"Tessa", 22, 2, 331975, 198, 204, 46, 46, 16, 30, 15, 17, 14, 28,
     102, 88, 71, 40, 74, 36, 52, 27},
    {"Maelis", 23, 4, 365010, 171, 190, 139, 152, 12, 15, 14, 24, 31, 19,
     64, 30, 25, 10, 68, 31, 118, 62},
}};
// clang-format on

bool SetMember(PartyImage& image, Member m, const MemberValues& v) {
    party::NameField name{};
    if (!party::StoreNameText(party::PackName(QString::fromLatin1(v.name)), name))
        return false;
    image.setNameField(m, name);
    const auto exp = party::SplitExperience(v.experience);
    // clang-format off
    const std::pair<RecordField, int> values[] = {
        {RecordField::HPL, v.hpl},           {RecordField::MPL, v.mpl},
        {RecordField::Str, v.str},           {RecordField::Agl, v.agl},
        {RecordField::Vit, v.vit},           {RecordField::Int, v.intelligence},
        {RecordField::Spirit, v.spirit},     {RecordField::Luck, v.luck},
        {RecordField::ExpHigh, exp.ExpHigh}, {RecordField::ExpLow, exp.ExpLow},
        {RecordField::HPR, v.hpr},           {RecordField::MPR, v.mpr},
        {RecordField::Level, v.level},       {RecordField::Class, v.classIndex},
        {RecordField::ATKL, v.atkl},         {RecordField::EvdRateL, v.evdl},
        {RecordField::DefL, v.defl},         {RecordField::MagDefL, v.magdefl},
        {RecordField::ATKR, v.atkr},         {RecordField::EvdRateR, v.evdr},
        {RecordField::DefR, v.defr},         {RecordField::MagDefR, v.magdefr},
        {RecordField::HPRCopy, v.hpr},       {RecordField::MPRCopy, v.mpr},
    };
    // clang-format on
    static_assert(sizeof(values) / sizeof(values[0]) == party::kRecordFieldCount,
                  "every record field is set");
    for (const auto& [field, value] : values)
        image.setField(m, field, value);
    return true;
}

namespace {

// Where the party lies in state: by its snapshot headers, or at the fixed offsets.
std::optional<party::StateLayout> layoutOf(const QByteArray& state) {
    QByteArray bytes = state;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return party::StateLayout::of(buffer);
}

} // namespace

bool PutLucre(QByteArray& state, std::uint32_t value) {
    const std::optional<party::StateLayout> layout = layoutOf(state);
    if (!layout || state.size() < layout->lucreOffset() + party::kLucreSize)
        return false;
    for (int i = 0; i < party::kLucreSize; ++i)
        state[static_cast<qsizetype>(layout->lucreOffset() + i)] =
            static_cast<char>((value >> (8 * i)) & 0xFF);
    return true;
}

bool ChangeParty(QByteArray& state, const std::function<void(PartyImage&)>& change) {
    const std::optional<party::StateLayout> layout = layoutOf(state);
    QByteArray bytes = state;
    QBuffer buffer(&bytes);
    PartyImage image;
    // Reading first keeps the opaque stretches of the records.
    if (!layout || !buffer.open(QIODevice::ReadWrite) || !image.readRegions(buffer, *layout))
        return false;
    change(image);
    if (!image.writeRegions(buffer, *layout))
        return false;
    buffer.close();
    state = bytes;
    return true;
}

bool PlaceParty(QByteArray& state, const Party& party, std::uint32_t lucre) {
    bool named = true;
    const bool placed = ChangeParty(state, [&](PartyImage& image) {
        for (std::size_t i = 0; i < party.size(); ++i)
            named = SetMember(image, party::kMembers[i], party[i]) && named;
    });
    return placed && named && PutLucre(state, lucre);
}

QByteArray Snes9xState(const QByteArray& namText, const QByteArray& ram) {
    // The sizes every release since 1.60 gives the blocks before RAM; the blocks after it are
    // the emulator's own, which the editor never reads.
    struct Block {
        const char* name;
        qsizetype size;
    };
    constexpr Block kBefore[] = {
        {"CPU", 48}, {"REG", 16}, {"PPU", 2652}, {"DMA", 152}, {"VRA", 65536}};
    constexpr Block kAfter[] = {
        {"SRA", 131072}, {"FIL", 32768}, {"SND", 66560}, {"CTL", 18}, {"TIM", 72}};
    std::uint32_t x = 0x2545F491u;
    // 4 KiB blocks of noise between runs of zeros, as an emulator's memory looks to a
    // compressor.
    const auto noise = [&x](qsizetype size) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            if ((i / 4096) % 3 != 2)
                bytes[i] = static_cast<char>(x & 0xFF);
        }
        return bytes;
    };
    const auto block = [](const char* name, const QByteArray& data) {
        return QByteArray(name) + ':' + QByteArray::number(data.size()).rightJustified(6, '0') +
               ':' + data;
    };
    QByteArray state = QByteArrayLiteral("#!s9xsnp:0012\n") + block("NAM", namText + '\0');
    for (const Block& b : kBefore)
        state += block(b.name, noise(b.size));
    state += block("RAM", ram);
    for (const Block& b : kAfter)
        state += block(b.name, noise(b.size));
    return state;
}

QByteArray DemoState() {
    // Zeros with a little noise, as a game's work RAM looks.
    QByteArray ram(kRamBlockSize, '\0');
    std::uint32_t x = 0x9E3779B9u;
    for (qsizetype i = 0; i < ram.size(); i += 7) {
        x = x * 1664525u + 1013904223u;
        ram[i] = static_cast<char>(x >> 24);
    }
    QByteArray state = Snes9xState(QByteArrayLiteral("Removed"), ram);
    if (!PlaceParty(state, kDemoParty, kDemoLucre))
        return {};
    return state;
}

} // namespace partyforge::demo
