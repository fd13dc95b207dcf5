#include "party_image.h"

#include <QIODevice>
#include <QString>

#include <cstdlib>
#include <cstring>

namespace partyforge::state {

namespace {

bool readExactly(QIODevice& device, std::int64_t offset, std::uint8_t* into, int size,
                 QString* error) {
    if (!device.seek(offset) || device.read(reinterpret_cast<char*>(into), size) != size) {
        if (error)
            *error = QStringLiteral("cannot read %1 bytes at offset %2: %3")
                         .arg(size)
                         .arg(offset)
                         .arg(device.errorString());
        return false;
    }
    return true;
}

bool writeExactly(QIODevice& device, std::int64_t offset, const std::uint8_t* from, int size,
                  QString* error) {
    if (!device.seek(offset) || device.write(reinterpret_cast<const char*>(from), size) != size) {
        if (error)
            *error = QStringLiteral("cannot write %1 bytes at offset %2: %3")
                         .arg(size)
                         .arg(offset)
                         .arg(device.errorString());
        return false;
    }
    return true;
}

} // namespace

int PartyImage::index(Member m) {
    const int n = memberNumber(m);
    // A member outside 1..3 can only come from a bad cast: a programming error.
    if (n < 1 || n > 3)
        std::abort();
    return n - 1;
}

bool PartyImage::readRegions(QIODevice& plainState, QString* error) {
    PartyImage fresh;
    std::array<std::uint8_t, kRecordsSize> records{};
    if (!readExactly(plainState, kNamesOffset, fresh.names_.data(), kNamesBlockSize, error) ||
        !readExactly(plainState, kRecordsOffset, records.data(), kRecordsSize, error) ||
        !readExactly(plainState, kLucreOffset, fresh.lucre_.data(), kLucreSize, error))
        return false;
    for (int i = 0; i < 3; ++i)
        std::memcpy(fresh.records_[i].data(), records.data() + i * kMemberRecordSize,
                    kMemberRecordSize);
    *this = fresh;
    return true;
}

bool PartyImage::writeRegions(QIODevice& plainState, QString* error) const {
    std::array<std::uint8_t, kRecordsSize> records{};
    for (int i = 0; i < 3; ++i)
        std::memcpy(records.data() + i * kMemberRecordSize, records_[i].data(),
                    kMemberRecordSize);
    return writeExactly(plainState, kNamesOffset, names_.data(), kNamesBlockSize, error) &&
           writeExactly(plainState, kRecordsOffset, records.data(), kRecordsSize, error);
}

int PartyImage::field(Member m, RecordField f) const {
    const FieldLayout& info = fieldLayout(f);
    const MemberRecord& r = records_[index(m)];
    const auto lo = r[info.offset];
    switch (info.type) {
    case FieldType::Unsigned8:
        return lo;
    case FieldType::Unsigned16:
        return lo | (r[info.offset + 1] << 8);
    case FieldType::Signed16:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (r[info.offset + 1] << 8)));
    case FieldType::Opaque:
        break;
    }
    std::abort();
}

void PartyImage::setField(Member m, RecordField f, int value) {
    const FieldLayout& info = fieldLayout(f);
    MemberRecord& r = records_[index(m)];
    const auto pattern = static_cast<std::uint32_t>(value);
    r[info.offset] = static_cast<std::uint8_t>(pattern & 0xFF);
    if (info.width == 2)
        r[info.offset + 1] = static_cast<std::uint8_t>((pattern >> 8) & 0xFF);
}

NameField PartyImage::nameField(Member m) const {
    NameField out{};
    std::memcpy(out.data(), names_.data() + index(m) * kNameFieldSize, kNameFieldSize);
    return out;
}

void PartyImage::setNameField(Member m, const NameField& bytes) {
    std::memcpy(names_.data() + index(m) * kNameFieldSize, bytes.data(), kNameFieldSize);
}

std::int16_t PartyImage::lucreWord() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lucre_[0] | (lucre_[1] << 8)));
}

std::uint8_t PartyImage::lucreHigh() const { return lucre_[2]; }

} // namespace partyforge::state
