#pragma once

#include "failure/failure.h"
#include "party_layout.h"
#include "state_layout.h"

#include <array>
#include <cstdint>

class QIODevice;
class QString;

namespace partyforge::party {

using NameField = std::array<std::uint8_t, kNameFieldSize>;
using MemberRecord = std::array<std::uint8_t, kMemberRecordSize>;

// The editor's working copy of the three party regions of a plain state, as raw bytes.
// Every byte that no edit touches goes from load to save unchanged.
class PartyImage {
public:
    PartyImage() = default; // all zero bytes, as before any load

    // Reads the names block, the `Lucre` bytes and the member records from a plain state, where
    // layout places them. Returns false (and leaves this image unchanged) when a region cannot
    // be read whole.
    [[nodiscard]] bool readRegions(QIODevice& plainState, const StateLayout& layout,
                                   failure::Failure* error = nullptr);
    // The same at the fixed offsets.
    [[nodiscard]] bool readRegions(QIODevice& plainState, failure::Failure* error = nullptr) {
        return readRegions(plainState, StateLayout::fixed(), error);
    }

    // Writes the names block and the member records where layout places them; `Lucre` is
    // written separately from the money field. Returns false when a write fails.
    [[nodiscard]] bool writeRegions(QIODevice& plainState, const StateLayout& layout,
                                    failure::Failure* error = nullptr) const;
    [[nodiscard]] bool writeRegions(QIODevice& plainState,
                                    failure::Failure* error = nullptr) const {
        return writeRegions(plainState, StateLayout::fixed(), error);
    }

    // The value of a named field of member m, composed little-endian: -32768..32767 for
    // signed 16-bit fields, 0..65535 for `ExpLow`, 0..255 for 8-bit fields.
    int field(Member m, RecordField f) const;

    // Stores value into the field's bytes only, truncated to the field's width (its
    // two's-complement pattern for 16-bit fields).
    void setField(Member m, RecordField f, int value);

    NameField nameField(Member m) const;
    void setNameField(Member m, const NameField& bytes);

    // `Lucre` as the load reads it: a signed 16-bit word from bytes 0-1, and byte 2.
    std::int16_t lucreWord() const;
    std::uint8_t lucreHigh() const;

    const MemberRecord& memberRecord(Member m) const { return records_[index(m)]; }
    const std::array<std::uint8_t, kNamesBlockSize>& namesBlock() const { return names_; }
    const std::array<std::uint8_t, kLucreSize>& lucre() const { return lucre_; }

    friend bool operator==(const PartyImage&, const PartyImage&) = default;

private:
    static int index(Member m);

    std::array<std::uint8_t, kNamesBlockSize> names_{};
    std::array<std::uint8_t, kLucreSize> lucre_{};
    std::array<MemberRecord, 3> records_{};
};

} // namespace partyforge::party
