// The built-in grid schema: for every table id 0..55 of a grid blob its record length, its default
// record (what a missing table, row or key reads as) and whether it is keyed (records in ascending order
// of their first 16-bit field, looked up by that key through a key map). Also the names of the tables.
//
// The schema is constant data, initialised before main and never changed, so any thread reads it
// without a lock. Ids the schema has no entry for have record length 0 and no default record.
#pragma once

#include <cstdint>

// Table ids of a grid blob. Names are the schema's.
struct GridTableId {
    static constexpr uint32_t kNodeCoords = 1;
    static constexpr uint32_t kLinkBase = 2;
    static constexpr uint32_t kLinkJunction = 3;
    static constexpr uint32_t kLinkShape = 4;
    static constexpr uint32_t kShapePoints = 5;
    static constexpr uint32_t kLinkRouting = 6;
    static constexpr uint32_t kLinkTruck = 7;
    static constexpr uint32_t kLinkSignPost = 8;
    static constexpr uint32_t kLinkTollPoint = 9;
    static constexpr uint32_t kLinkLaneAssist = 10;
    static constexpr uint32_t kLinkSpecialRestr = 11;
    static constexpr uint32_t kRestrictionTime = 12;
    static constexpr uint32_t kTurnData = 13;
    static constexpr uint32_t kLinkInfo = 14;
    static constexpr uint32_t kNameInfo = 15;
    static constexpr uint32_t kStreetNames = 16;
    static constexpr uint32_t kPhonemeNames = 17;
    static constexpr uint32_t kShortLinkAddress = 18;
    static constexpr uint32_t kLongLinkAddress = 19;
    static constexpr uint32_t kLinkRouteNum = 20;
    static constexpr uint32_t kRouteNum = 21;
    static constexpr uint32_t kPostalCode = 22;
    static constexpr uint32_t kLinkJurisdiction = 23;
    static constexpr uint32_t kLinkAngle = 24;
    static constexpr uint32_t kCoreLinks = 25;
    static constexpr uint32_t kLinkTiger = 26;
    static constexpr uint32_t kFormConIndex = 27;
    static constexpr uint32_t kFormConLink = 28;
    static constexpr uint32_t kFormTurnCode = 29;
    static constexpr uint32_t kFormBorderLink = 30;
    static constexpr uint32_t kMonument = 31;
    static constexpr uint32_t kM2MLink = 32;
    static constexpr uint32_t kM2MCoreLink = 33;
    static constexpr uint32_t kSpecRestr = 34;
    static constexpr uint32_t kLaneConnectivity = 35;
    static constexpr uint32_t kSignPostConnectivity = 36;
    static constexpr uint32_t kSignPostDescription = 37;
    static constexpr uint32_t kWeightPerAxle = 38;
    static constexpr uint32_t kLaneMarker = 39;
    static constexpr uint32_t kAdminLinkRange = 40;
    static constexpr uint32_t kLinkPedestrian = 41;
    static constexpr uint32_t kLinkTravelTime = 42;
    static constexpr uint32_t kDefaultSpeeds = 43;
    // Unnamed, 4-byte records keyed by link: a 16-bit link and a flag byte of restricted directions.
    static constexpr uint32_t kLinkDirectionFlags = 44;
    // Exists only as an override kind, never as a table of a blob.
    static constexpr uint32_t kViaducts = 57;

    // Ids a blob's tables can have.
    static constexpr uint32_t kFirst = 1;
    static constexpr uint32_t kLast = 55;
    // Ids that have a name (0 "Unknown" .. 57 "Viaducts").
    static constexpr uint32_t kLastNamed = 57;

    static constexpr bool IsBlobTable(uint32_t id) { return id >= kFirst && id <= kLast; }
};

struct GridSchemaEntry {
    uint32_t tableId;
    // 0 for ids without an entry.
    uint32_t recordLength;
    // Null for ids without an entry.
    const uint8_t* defaultRecord;
    bool keyed;
};

class GridSchema {
public:
    // Entries for table ids 0..55.
    static constexpr uint32_t kEntryCount = 56;
    // The longest record of any table (M2M Link, Default Speeds).
    static constexpr uint32_t kMaxRecordLength = 36;
    // What the key of a keyed table's missing record reads as.
    static constexpr uint32_t kNoKey = 0xFFFF;

    // The entry of an id; ids of 56 and above answer entry 0 (no length, no default, not keyed).
    static const GridSchemaEntry& Entry(uint32_t tableId);
    static uint32_t RecordLength(uint32_t tableId) { return Entry(tableId).recordLength; }
    static const uint8_t* DefaultRecord(uint32_t tableId) { return Entry(tableId).defaultRecord; }
    static bool IsKeyed(uint32_t tableId) { return Entry(tableId).keyed; }

    // The key of a record of a keyed table: its first 16-bit field; kNoKey for no record.
    static uint32_t KeyOf(const uint8_t* record) {
        return record ? uint32_t(record[0] | record[1] << 8) : kNoKey;
    }

    // The name of a table id 0..57 ("Unknown" for 0, empty for 44..56); empty for any other id.
    static const char* TableName(uint32_t tableId);

    // Record bytes of zeros, long enough for any table: the default where a view needs one and the
    // schema has none.
    static const uint8_t* ZeroRecord();
};

// The schema. The Grid module hands out the same object.
const GridSchema& GetGridSchema();
