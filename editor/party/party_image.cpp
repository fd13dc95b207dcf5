#include "party_image.h"

#include "failure/failure.h"

#include <QIODevice>
#include <QString>
#include <QtEndian>
#include <cstdlib>
#include <cstring>

namespace partyforge::party {

namespace {

bool readExactly(QIODevice& device, std::int64_t offset, std::uint8_t* into, int size,
                 failure::Failure* error) {
    if (!device.seek(offset) || device.read(reinterpret_cast<char*>(into), size) != size)
        return failure::Fail(error,
                             {.reason = QStringLiteral("cannot read %1 bytes at offset %2: %3")
                                            .arg(size)
                                            .arg(offset)
                                            .arg(device.errorString())});
    return true;
}

bool writeExactly(QIODevice& device, std::int64_t offset, const std::uint8_t* from, int size,
                  failure::Failure* error) {
    if (!device.seek(offset) || device.write(reinterpret_cast<const char*>(from), size) != size)
        return failure::Fail(error,
                             {.reason = QStringLiteral("cannot write %1 bytes at offset %2: %3")
                                            .arg(size)
                                            .arg(offset)
                                            .arg(device.errorString())});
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

bool PartyImage::readRegions(QIODevice& plainState, const StateLayout& layout,
                             failure::Failure* error) {
    PartyImage fresh;
    std::array<std::uint8_t, kRecordsSize> records{};
    if (!readExactly(plainState, layout.namesOffset(), fresh.names_.data(), kNamesBlockSize,
                     error) ||
        !readExactly(plainState, layout.recordsOffset(), records.data(), kRecordsSize, error) ||
        !readExactly(plainState, layout.lucreOffset(), fresh.lucre_.data(), kLucreSize, error))
        return false;
    for (int i = 0; i < 3; ++i)
        std::memcpy(fresh.records_[i].data(), records.data() + i * kMemberRecordSize,
                    kMemberRecordSize);
    *this = fresh;
    return true;
}

bool PartyImage::writeRegions(QIODevice& plainState, const StateLayout& layout,
                              failure::Failure* error) const {
    std::array<std::uint8_t, kRecordsSize> records{};
    for (int i = 0; i < 3; ++i)
        std::memcpy(records.data() + i * kMemberRecordSize, records_[i].data(), kMemberRecordSize);
    return writeExactly(plainState, layout.namesOffset(), names_.data(), kNamesBlockSize, error) &&
           writeExactly(plainState, layout.recordsOffset(), records.data(), kRecordsSize, error);
}

int PartyImage::field(Member m, RecordField f) const {
    const FieldLayout& info = fieldLayout(f);
    const MemberRecord& r = records_[index(m)];
    const std::uint8_t* at = r.data() + info.offset;
    switch (info.type) {
    case FieldType::Unsigned8:
        return *at;
    case FieldType::Unsigned16:
        return qFromLittleEndian<quint16>(at);
    case FieldType::Signed16:
        return qFromLittleEndian<qint16>(at);
    case FieldType::Opaque:
        break;
    }
    std::abort();
}

void PartyImage::setField(Member m, RecordField f, int value) {
    const FieldLayout& info = fieldLayout(f);
    MemberRecord& r = records_[index(m)];
    if (info.width == 2)
        qToLittleEndian(static_cast<quint16>(value), r.data() + info.offset);
    else
        r[info.offset] = static_cast<std::uint8_t>(value);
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
    return qFromLittleEndian<qint16>(lucre_.data());
}

std::uint8_t PartyImage::lucreHigh() const {
    return lucre_[2];
}

} // namespace partyforge::party
