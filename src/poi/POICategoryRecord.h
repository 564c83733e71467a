// The 76-byte record in which a POI set stores one category of its tree ("poi.typ2"): each top-level
// category followed by its subtree in preorder, the set's own root not stored.
//
//   offset size  field
//        0    2  category id (u16)
//        2    2  parent category id (u16)
//        4   30  name: translation key, UTF-8, NUL-padded, at most 29 bytes of text
//       34   30  the category's own type key (not its icon key), the same form
//       64    4  POIs of this category itself in the set (s32)
//       68    4  type mask as written: the effective mask, override word included (s32)
//       72    1  map level
//       73    1  map rank
//       74    2  zero
//
// Plain value; Read and Write take the bytes field by field, little-endian, never the struct's memory.
#pragma once

#include <cstdint>
#include <cstring>

struct POICategoryRecord {
    static constexpr uint32_t kSize = 76;
    static constexpr uint32_t kTextBytes = 30; // field width; the text itself holds at most 29 bytes

    uint16_t id = 0;
    uint16_t parentId = 0;
    char name[kTextBytes] = {};
    char key[kTextBytes] = {};
    int32_t count = 0;
    int32_t typeMask = 0;
    uint8_t level = 0;
    uint8_t rank = 0;

    static POICategoryRecord Default() { return {}; }
    // From kSize bytes.
    void Read(const uint8_t* bytes) {
        id = uint16_t(bytes[0] | (bytes[1] << 8));
        parentId = uint16_t(bytes[2] | (bytes[3] << 8));
        std::memcpy(name, bytes + 4, kTextBytes);
        std::memcpy(key, bytes + 34, kTextBytes);
        count = ReadInt(bytes + 64);
        typeMask = ReadInt(bytes + 68);
        level = bytes[72];
        rank = bytes[73];
    }
    // Into kSize bytes.
    void Write(uint8_t* bytes) const {
        std::memset(bytes, 0, kSize);
        bytes[0] = uint8_t(id);
        bytes[1] = uint8_t(id >> 8);
        bytes[2] = uint8_t(parentId);
        bytes[3] = uint8_t(parentId >> 8);
        std::memcpy(bytes + 4, name, kTextBytes);
        std::memcpy(bytes + 34, key, kTextBytes);
        WriteInt(bytes + 64, count);
        WriteInt(bytes + 68, typeMask);
        bytes[72] = level;
        bytes[73] = rank;
    }

private:
    static int32_t ReadInt(const uint8_t* p) {
        return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
    }
    static void WriteInt(uint8_t* p, int32_t value) {
        const uint32_t v = uint32_t(value);
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
};
