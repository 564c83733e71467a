// One name of a link: where its text is, its language and its prefix, type and suffix words.
// Decoded field by field, little-endian, from the record bytes a view hands out; fixed size, no allocation.
#pragma once

#include <cstdint>

#include "grid/GridBytes.h"
#include "grid/GridRef.h"
#include "grid/GridSchema.h"

struct NameInfoRecord {
    static constexpr uint32_t kTableId = GridTableId::kNameInfo;
    static constexpr uint32_t kSize = 12;
    static constexpr uint32_t kNameAt = 0;
    static constexpr uint32_t kStreetTypeAt = 4;
    static constexpr uint32_t kPrefixAt = 6;
    static constexpr uint32_t kSuffixAt = 7;
    static constexpr uint32_t kPhonemeAt = 8;

    // 0: bits 0-23 name reference; bits 24-30 language id; bit 31 left out of the language choice
    uint32_t name;
    uint16_t streetType; // 4: row of the street-type list
    uint8_t prefix;      // 6: row of the prefix list
    uint8_t suffix;      // 7: row of the suffix list
    uint32_t phoneme;    // 8: bits 0-23 phoneme reference

    // A reference below this is a byte offset into the grid's own Street Names (Phoneme Names) table,
    // from it on an offset into the global name file.
    static constexpr uint32_t kGlobalReference = 0x800000;
    static constexpr uint32_t kReferenceMask = 0xFFFFFF; // bits 0-23

    uint32_t NameReference() const { return name & kReferenceMask; }
    uint32_t Language() const { return (name >> 24) & 0x7Fu; }
    bool IsExcluded() const { return (name & 0x80000000u) != 0; }
    uint32_t PhonemeReference() const { return phoneme & kReferenceMask; }

    static NameInfoRecord Read(const uint8_t* p) {
        NameInfoRecord r;
        r.name = LoadU32(p + kNameAt);
        r.streetType = LoadU16(p + kStreetTypeAt);
        r.prefix = LoadU8(p + kPrefixAt);
        r.suffix = LoadU8(p + kSuffixAt);
        r.phoneme = LoadU32(p + kPhonemeAt);
        return r;
    }

    void Write(uint8_t* p) const {
        StoreU32(p + kNameAt, name);
        StoreU16(p + kStreetTypeAt, streetType);
        StoreU8(p + kPrefixAt, prefix);
        StoreU8(p + kSuffixAt, suffix);
        StoreU32(p + kPhonemeAt, phoneme);
    }
};
static_assert(sizeof(NameInfoRecord) == NameInfoRecord::kSize, "a record struct has the stored size");

using NameInfoView = GridTableViewOf<NameInfoRecord>;
