#include "demo_party.h"

#include "party/party_layout.h"
#include "party/value_codecs.h"

#include <QBuffer>
#include <QString>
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

bool PutLucre(QByteArray& state, std::uint32_t value) {
    if (state.size() < party::kLucreOffset + party::kLucreSize)
        return false;
    for (int i = 0; i < party::kLucreSize; ++i)
        state[static_cast<qsizetype>(party::kLucreOffset + i)] =
            static_cast<char>((value >> (8 * i)) & 0xFF);
    return true;
}

bool ChangeParty(QByteArray& state, const std::function<void(PartyImage&)>& change) {
    QByteArray bytes = state;
    QBuffer buffer(&bytes);
    PartyImage image;
    // Reading first keeps the opaque stretches of the records.
    if (!buffer.open(QIODevice::ReadWrite) || !image.readRegions(buffer))
        return false;
    change(image);
    if (!image.writeRegions(buffer))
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

QByteArray DemoState() {
    constexpr int kLength = 256 * 1024; // room beyond the last member record
    // 4 KiB blocks of noise between runs of zeros.
    QByteArray bytes(kLength, '\0');
    std::uint32_t x = 0x2545F491u;
    for (int i = 0; i < kLength; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if ((i / 4096) % 3 != 2)
            bytes[i] = static_cast<char>(x & 0xFF);
    }
    if (!PlaceParty(bytes, kDemoParty, kDemoLucre))
        return {};
    return bytes;
}

} // namespace partyforge::demo
