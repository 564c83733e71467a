/*
 * Pins down how a grid id is packed into 32 bits and what the table schema answers for known and
 * unknown table ids. Both tests are lists of cases run against free functions and static lookups,
 * with no files or shared state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "grid/GridSchema.h"

TEST(GridId, FieldsOfAnId) {
    struct Case {
        uint32_t id;
        uint32_t level, layer, cell, nibble;
    };
    // Level is bits 30-31, layer bits 28-29 and cell the low 28 bits. The file nibble is the top
    // four bits: 0x9FFFFFFF has level 2 and layer 1, so 2 * 4 + 1 = 9.
    const Case cases[] = {
        {0x00000000, 0, 0, 0, 0},
        {0x40001234, 1, 0, 0x1234, 4},
        {0x9FFFFFFF, 2, 1, 0x0FFFFFFF, 9},
        {0xF0000003, 3, 3, 3, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GridLevel(c.id), c.level) << std::hex << c.id;
        EXPECT_EQ(GridLayer(c.id), c.layer) << std::hex << c.id;
        EXPECT_EQ(GridCell(c.id), c.cell) << std::hex << c.id;
        EXPECT_EQ(GridHashKey(c.id), c.cell) << std::hex << c.id;
        EXPECT_EQ(GridFileNibble(c.id), c.nibble) << std::hex << c.id;
        EXPECT_EQ(GridLevelBits(c.id), c.level << 30) << std::hex << c.id;
        // Putting the fields together again must give the same id, so no bit is lost or shared.
        EXPECT_EQ(MakeGridId(c.level, c.layer, c.cell), c.id) << std::hex << c.id;
    }
    // The first step of the cell path is in bits 0-1: south-east, then north-east.
    EXPECT_EQ(GridCellStepAt(0x0000000B, 0), uint32_t(kStepSouthEast));
    EXPECT_EQ(GridCellStepAt(0x0000000B, 1), uint32_t(kStepNorthEast));
    // 0x60000001 is level 1, layer 2; clearing bits 28-29 leaves level and cell.
    EXPECT_EQ(GridWithoutLayer(0x60000001), 0x40000001u);
}

TEST(GridSchema, EntriesNamesAndDefaults) {
    struct Case {
        uint32_t id;
        const char* name;
        uint32_t length;
        bool keyed;
    };
    // Ids without a name, and even 99, answer with an empty string and length 0 instead of
    // failing.
    const Case cases[] = {
        {0, "Unknown", 0, false},
        {1, "Node Coords", 12, false},
        {4, "Link Shape", 8, true},
        {16, "Street Names", 1, false},
        {39, "Lane Marker", 0, false},
        {42, "Link TravelTime", 20, true},
        {43, "Default Speeds", 36, false},
        {44, "", 4, true},
        {48, "", 36, false},
        {55, "", 0, false},
        {57, "Viaducts", 0, false},
        {99, "", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GridSchema::TableName(c.id), c.name) << c.id;
        EXPECT_EQ(GridSchema::RecordLength(c.id), c.length) << c.id;
        EXPECT_EQ(GridSchema::IsKeyed(c.id), c.keyed) << c.id;
        // A default record exists exactly when the record length is not zero, so callers can test
        // either.
        EXPECT_EQ(GridSchema::DefaultRecord(c.id) != nullptr, c.length != 0) << c.id;
    }
    const uint8_t* time = GridSchema::DefaultRecord(GridTableId::kRestrictionTime);
    EXPECT_EQ(LoadU32(time + 4), 0x7FFFFFFFu);
    EXPECT_EQ(LoadU32(time + 8), 0x7FFFFFFFu);
    EXPECT_EQ(LoadU16(time + 12), 0x0FFFu);
    EXPECT_EQ(LoadU32(time + 16), 0u);
    EXPECT_EQ(GridSchema::DefaultRecord(GridTableId::kLinkBase)[5], 24);
    EXPECT_EQ(LoadU16(GridSchema::DefaultRecord(GridTableId::kTurnData) + 8), 12607);
    EXPECT_EQ(LoadU32(GridSchema::DefaultRecord(GridTableId::kNameInfo) + 8), 0x800000u);
    EXPECT_EQ(LoadU32(GridSchema::DefaultRecord(GridTableId::kLinkSignPost) + 8), 0xFFFFFFFFu);
    EXPECT_EQ(GridSchema::KeyOf(nullptr), GridSchema::kNoKey);
    EXPECT_EQ(&GetGridSchema(), &GetGridSchema());
}
