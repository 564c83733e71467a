// The two TMC tables of the installed map data, record by record, little-endian and packed:
//   tmcevtcode.dat (file id 44, info folder), sorted by event code, one record per code:
//       0 int16 ALERT-C event code | 2 (4 bytes, not read) | 6 int8 urgency 'U', 'X' or other
//       | 7 int8 update class
//   tmcloccode.dat (file id 45, grid folder), sorted by (country, table, direction key, code), each
//   compared as its type; one location may have several consecutive records:
//       0 int8 country | 1 int8 direction key (1: direction bit 0, 0: bit set) | 2 int16 table number
//       | 4 uint16 location code | 6 (2 bytes) | 8 uint32 grid id | 12 uint32 link index (low 16 bits
//       address the link) | 16 uint16 exit number (0 none) | 18 uint8 first exit letter (0 none)
//       | 19 uint8 second exit letter (read only when the first is set)
// The writers (tools/mapset) and the readers (TmcEventList, TmcLocationTable) share these layouts.
#pragma once

#include <cstdint>

namespace TmcFileId {
constexpr int32_t kEventCodes = 44;
constexpr int32_t kLocationCodes = 45;
} // namespace TmcFileId

struct TmcEventRecord {
    static constexpr uint32_t kBytes = 8;
    int16_t code = 0;
    int8_t urgency = 0;
    int8_t updateClass = 0;

    static TmcEventRecord Read(const uint8_t* p) {
        TmcEventRecord r;
        r.code = int16_t(p[0] | (p[1] << 8));
        r.urgency = int8_t(p[6]);
        r.updateClass = int8_t(p[7]);
        return r;
    }
    void Write(uint8_t* p) const {
        p[0] = uint8_t(uint16_t(code) & 0xFF);
        p[1] = uint8_t(uint16_t(code) >> 8);
        p[2] = p[3] = p[4] = p[5] = 0;
        p[6] = uint8_t(urgency);
        p[7] = uint8_t(updateClass);
    }
};

struct TmcLocationRecord {
    static constexpr uint32_t kBytes = 20;
    int8_t country = 0;
    int8_t directionKey = 0;
    int16_t tableNumber = 0;
    uint16_t locationCode = 0;
    uint32_t gridId = 0;
    uint32_t linkIndex = 0;
    uint16_t exitNumber = 0;
    uint8_t exitLetter1 = 0;
    uint8_t exitLetter2 = 0;

    uint16_t Link() const { return uint16_t(linkIndex & 0xFFFF); }

    static TmcLocationRecord Read(const uint8_t* p) {
        auto u16 = [p](int at) { return uint16_t(p[at] | (p[at + 1] << 8)); };
        auto u32 = [p](int at) {
            return uint32_t(p[at]) | (uint32_t(p[at + 1]) << 8) | (uint32_t(p[at + 2]) << 16) |
                   (uint32_t(p[at + 3]) << 24);
        };
        TmcLocationRecord r;
        r.country = int8_t(p[0]);
        r.directionKey = int8_t(p[1]);
        r.tableNumber = int16_t(u16(2));
        r.locationCode = u16(4);
        r.gridId = u32(8);
        r.linkIndex = u32(12);
        r.exitNumber = u16(16);
        r.exitLetter1 = p[18];
        r.exitLetter2 = p[19];
        return r;
    }
    void Write(uint8_t* p) const {
        auto u16 = [p](int at, uint16_t v) {
            p[at] = uint8_t(v);
            p[at + 1] = uint8_t(v >> 8);
        };
        auto u32 = [p](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                p[at + i] = uint8_t(v >> (8 * i));
        };
        p[0] = uint8_t(country);
        p[1] = uint8_t(directionKey);
        u16(2, uint16_t(tableNumber));
        u16(4, locationCode);
        u16(6, 0);
        u32(8, gridId);
        u32(12, linkIndex);
        u16(16, exitNumber);
        p[18] = exitLetter1;
        p[19] = exitLetter2;
    }
    // The sort key of the file, each field compared as its type.
    static int Compare(int8_t country1, int16_t table1, int8_t key1, uint16_t code1, int8_t country2,
                       int16_t table2, int8_t key2, uint16_t code2) {
        if (country1 != country2) return country1 < country2 ? -1 : 1;
        if (table1 != table2) return table1 < table2 ? -1 : 1;
        if (key1 != key2) return key1 < key2 ? -1 : 1;
        if (code1 != code2) return code1 < code2 ? -1 : 1;
        return 0;
    }
};
