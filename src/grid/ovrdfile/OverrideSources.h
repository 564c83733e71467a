// What an override set needs from outside itself, behind two small interfaces so that sets can be
// made and tested without the Grid module:
//
//   OverrideGridIndex   the grid numbers of the level indexes: .oix entry n belongs to the grid whose
//                       number in its level's index is n, and a new set gets one entry per grid of its
//                       level. The Grid module hands in its index set; tests hand in a table.
//   OverrideDataSource  the installed map data's three identifying strings (a set made for other map
//                       data is not used) and today's local date (a set outside its validity days is
//                       not used). ProgramOverrideDataSource reads the Config module's data set and the
//                       local clock.
//
// Both are called with the set's locks held and must not call back into override sets. The program's
// source asks the Config module's data set on the caller's thread; after its first set-up the data set
// only answers what it found.
#pragma once

#include <cstdint>

#include "grid/ovrdfile/OverrideFileFormat.h"

class OverrideGridIndex {
public:
    static constexpr int32_t kNotInIndex = -1;

    virtual ~OverrideGridIndex() = default;
    // The grid's number in the index of its level (its top 2 bits), or kNotInIndex.
    virtual int32_t FindGrid(uint32_t gridId) const = 0;
    // The number of grids in the index of the level (0, 0x40000000, 0x80000000 or 0xC0000000).
    virtual uint32_t GridCount(uint32_t levelBits) const = 0;
};

class OverrideDataSource {
public:
    using MapStrings = char[OverrideFormat::kMapStringCount][OverrideFormat::kTextFieldBytes];

    virtual ~OverrideDataSource() = default;
    // Fills the three strings (each at most 127 characters); false when the installed data set cannot
    // be set up, and no set is then loaded.
    virtual bool GetMapStrings(MapStrings& out) = 0;
    // Today's local date as yyyymmdd.
    virtual uint32_t Today() = 0;
};

// The installed data set of the Config module (product name, data version and data format while its
// data format is the program's) and the local date.
OverrideDataSource& ProgramOverrideDataSource();
