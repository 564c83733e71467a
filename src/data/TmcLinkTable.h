// The TMC link table: three record files that map TMC location keys to road links and back.
//   tmc.loc (file id 70), 16-byte records sorted by key (bytes compared, NUL-padded):
//       0 key text (10 bytes) | 10 uint16 number of links | 12 uint32 first link entry in tmc.dat
//   tmc.dat (71), 8-byte link entries, each location's entries one after the other:
//       0 uint32 grid id | 4 uint16 link number | 6 uint16 flags, bit 0 the direction along the link
//   tmc.idx (72), 12-byte records sorted by (grid id, link number), unsigned:
//       0 uint32 grid id | 4 uint16 link number | 6 unused | 8 uint32 tmc.loc record of a location
// All little-endian, no header.
//
// The files are read on demand (policy 2): they are open from a table's first look-up until Clear or
// the table's end. A table belongs to one thread (the traffic worker makes one on its stack).
//
// Failure: a missing or short file ends a look-up early; LinksOfLocation still answers the location's
// count, with zero items where nothing could be read. Nothing is logged.
#pragma once

#include <cstdint>

#include "data/DataFileRegistry.h"
#include "data/RecordFile.h"
#include "dqorutil/CDynArray.h"

struct TmcLink {
    uint32_t gridId = 0;
    uint16_t linkNumber = 0;
    uint8_t direction = 0; // bit 0 of the entry's flags
};

struct TmcLocationKey {
    static constexpr uint32_t kBytes = 10;
    char text[kBytes]; // NUL-padded, not terminated when all ten bytes are used
};

class TmcLinkTable {
public:
    static constexpr uint32_t kLinksGrowBy = 10;
    static constexpr uint32_t kKeysGrowBy = 8;
    // Link entries read at once by LinksOfLocation.
    static constexpr uint32_t kLinkBatch = 32;
    static constexpr uint32_t kLocationBytes = 16;
    static constexpr uint32_t kLinkEntryBytes = 8;
    static constexpr uint32_t kIndexBytes = 12;

    // Without a registry the Data module's files are read.
    explicit TmcLinkTable(DataFileRegistry* registry = nullptr);
    ~TmcLinkTable() { Clear(); }
    TmcLinkTable(const TmcLinkTable&) = delete;
    TmcLinkTable& operator=(const TmcLinkTable&) = delete;

    // Gives the three files' uses back (an on-demand file closes with its last use) and frees both
    // result arrays.
    void Clear();

    // The number of the first tmc.loc record whose key equals the text (at most 10 bytes compared),
    // or -1.
    int32_t FindLocation(const char* key);
    // Fills Links() with the road links of the location; their number (0 when the key is unknown).
    uint32_t LinksOfLocation(const char* key);
    // Fills Keys() with the key of every location that holds the link, in tmc.idx order; their number.
    uint32_t LocationsOfLink(uint32_t gridId, uint16_t linkNumber);

    const CDynArray<TmcLink>& Links() const { return m_links; }
    const CDynArray<TmcLocationKey>& Keys() const { return m_keys; }

    // Order of two keys for sorting the gathered keys: their whole texts as UTF-8, letter case ignored;
    // 0 when either is null or there is no text converter.
    static int CompareKeys(const TmcLocationKey* a, const TmcLocationKey* b);

private:
    // The location's record, or null.
    const uint8_t* Location(uint32_t n) { return m_locations.Seek(n); }
    void LoadLinks(uint32_t first, uint32_t count);

    CDynArray<TmcLink> m_links{kLinksGrowBy};
    CDynArray<TmcLocationKey> m_keys{kKeysGrowBy};
    RecordFile<kLocationBytes> m_locations;
    RecordFile<kLinkEntryBytes> m_linkList;
    RecordFile12 m_linkIndex;
};
