// Writes the demo state: a plain state holding a plausible party of three, gzipped as
// Snes9x writes its states. The run command opens it; nothing in the repository is a state.
//
//   partyforge_make_demo_state <output.000>

#include "state/party_image.h"
#include "state/party_layout.h"
#include "state/value_codecs.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

using partyforge::state::Member;
using partyforge::state::PartyImage;
using partyforge::state::RecordField;

constexpr int kStateLength = 256 * 1024; // room beyond the last member record

struct DemoMember {
    Member member;
    const char* name;
    int classIndex; // 0-Fighter ... 5-Amazoness
    int level;
    int experience;
    int hpl, hpr, mpl, mpr;
    int str, agl, vit, intelligence, spirit, luck;
    int atkl, atkr, evdl, evdr, defl, defr, magdefl, magdefr;
};

// Every value lies inside the editor's limits, so showing a member changes nothing.
constexpr std::array<DemoMember, 3> kParty = {{
    {Member::First, "Aldren", 0, 24, 412380, 286, 312, 12, 12, 27, 18, 25, 9, 11, 14,
     148, 96, 34, 12, 121, 58, 44, 20},
    {Member::Second, "Tessa", 2, 22, 331975, 198, 204, 46, 46, 16, 30, 15, 17, 14, 28,
     102, 88, 71, 40, 74, 36, 52, 27},
    {Member::Third, "Maelis", 4, 23, 365010, 171, 190, 139, 152, 12, 15, 14, 24, 31, 19,
     64, 30, 25, 10, 68, 31, 118, 62},
}};

constexpr std::uint32_t kLucre = 48215;

// The rest of the state: 4 KiB blocks of noise between runs of zeros, roughly what an
// emulator's memory dump looks like to a compressor.
QByteArray Filler() {
    QByteArray bytes(kStateLength, '\0');
    std::uint32_t x = 0x2545F491u;
    for (int i = 0; i < kStateLength; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if ((i / 4096) % 3 != 2)
            bytes[i] = static_cast<char>(x & 0xFF);
    }
    return bytes;
}

bool PlaceParty(QByteArray& state) {
    QBuffer buffer(&state);
    if (!buffer.open(QIODevice::ReadWrite))
        return false;
    PartyImage image;
    if (!image.readRegions(buffer)) // keeps the opaque stretches of the records
        return false;
    for (const DemoMember& d : kParty) {
        partyforge::state::NameField name{};
        if (!partyforge::state::StoreNameText(
                partyforge::state::PackName(QString::fromLatin1(d.name)), name))
            return false;
        image.setNameField(d.member, name);
        const auto exp = partyforge::state::SplitExperience(d.experience);
        const std::array<std::pair<RecordField, int>, 24> values = {{
            {RecordField::HPL, d.hpl}, {RecordField::MPL, d.mpl},
            {RecordField::Str, d.str}, {RecordField::Agl, d.agl},
            {RecordField::Vit, d.vit}, {RecordField::Int, d.intelligence},
            {RecordField::Spirit, d.spirit}, {RecordField::Luck, d.luck},
            {RecordField::ExpHigh, exp.ExpHigh}, {RecordField::ExpLow, exp.ExpLow},
            {RecordField::HPR, d.hpr}, {RecordField::MPR, d.mpr},
            {RecordField::Level, d.level}, {RecordField::Class, d.classIndex},
            {RecordField::ATKL, d.atkl}, {RecordField::EvdRateL, d.evdl},
            {RecordField::DefL, d.defl}, {RecordField::MagDefL, d.magdefl},
            {RecordField::ATKR, d.atkr}, {RecordField::EvdRateR, d.evdr},
            {RecordField::DefR, d.defr}, {RecordField::MagDefR, d.magdefr},
            {RecordField::HPRCopy, d.hpr}, {RecordField::MPRCopy, d.mpr},
        }};
        for (const auto& [field, value] : values)
            image.setField(d.member, field, value);
    }
    if (!image.writeRegions(buffer))
        return false;
    for (int i = 0; i < partyforge::state::kLucreSize; ++i)
        state[static_cast<qsizetype>(partyforge::state::kLucreOffset + i)] =
            static_cast<char>((kLucre >> (8 * i)) & 0xFF);
    return true;
}

bool WriteGzip(const char* path, const QByteArray& bytes) {
    gzFile out = gzopen(path, "wb9");
    if (!out)
        return false;
    const bool written = gzwrite(out, bytes.constData(), static_cast<unsigned>(bytes.size())) ==
                         static_cast<int>(bytes.size());
    return gzclose(out) == Z_OK && written;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.000>\n", argv[0]);
        return 2;
    }
    QByteArray state = Filler();
    if (!PlaceParty(state)) {
        std::fprintf(stderr, "%s: cannot place the party in the state\n", argv[0]);
        return 1;
    }
    if (!WriteGzip(argv[1], state)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
