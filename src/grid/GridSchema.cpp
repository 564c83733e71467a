/*
 * Answers what a table's records look like from constant arrays indexed by table id. None, Plain
 * and Keyed build the rows of kEntries, and a compile-time check ties each row's position to its
 * id, so Entry is a bounds test and one array access. Default pointers lead to static byte arrays
 * and stay valid for the whole run. Names sit in a separate, longer array, because id 57 has a
 * name but no entry.
 */
#include "grid/GridSchema.h"

namespace {

using Id = GridTableId;

// Non-zero fields of the default records, as they are stored (little-endian).
constexpr uint8_t kZeros[GridSchema::kMaxRecordLength] = {};
// Byte 5 = 24: directions 3 (both ways) in bits 3-4.
constexpr uint8_t kLinkBaseDefault[6] = {0, 0, 0, 0, 0, 24};
// Access flags 0x313F at 2: open to every vehicle.
constexpr uint8_t kLinkRoutingDefault[6] = {0, 0, 0x3F, 0x31, 0, 0};
// Exit number and former exit number -1, description offset 0xFFFFFFFF: no signpost.
constexpr uint8_t kLinkSignPostDefault[12] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
// First connectivity record 0xFFFF: no lane connectivity.
constexpr uint8_t kLinkLaneAssistDefault[6] = {0, 0, 0, 0, 0xFF, 0xFF};
// Every hour, weekday, day of the month and month; no date range.
constexpr uint8_t kRestrictionTimeDefault[20] = {0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF,
                                                 0xFF, 0x7F, 0xFF, 0x0F, 0,    0,    0,    0,    0,    0};
// Condition code 0x313F at 8: every vehicle.
constexpr uint8_t kTurnDataDefault[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x31, 0, 0};
// Name and phoneme reference 0x800000: offset 0 of the global name files.
constexpr uint8_t kNameInfoDefault[12] = {0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x80, 0};

// The null default is what makes a view fall back to ZeroRecord; Lane Marker, for instance, then
// reads four zero bytes for a missing row.
constexpr GridSchemaEntry None(uint32_t id) {
    return {id, 0, nullptr, false};
}
// Without a third argument a missing row reads as zeros from the shared array. A default passed
// here must hold at least length bytes, since readers decode a full record from it.
constexpr GridSchemaEntry Plain(uint32_t id, uint32_t length, const uint8_t* def = kZeros) {
    return {id, length, def, false};
}
// Differs from Plain only in the flag, which says that rows are found through a key map and not by
// position.
constexpr GridSchemaEntry Keyed(uint32_t id, uint32_t length, const uint8_t* def = kZeros) {
    return {id, length, def, true};
}

constexpr GridSchemaEntry kEntries[GridSchema::kEntryCount] = {
    None(0),
    Plain(Id::kNodeCoords, 12),
    Plain(Id::kLinkBase, 6, kLinkBaseDefault),
    Plain(Id::kLinkJunction, 12),
    Keyed(Id::kLinkShape, 8),
    Plain(Id::kShapePoints, 4),
    Keyed(Id::kLinkRouting, 6, kLinkRoutingDefault),
    Keyed(Id::kLinkTruck, 12),
    Keyed(Id::kLinkSignPost, 12, kLinkSignPostDefault),
    Keyed(Id::kLinkTollPoint, 8),
    Keyed(Id::kLinkLaneAssist, 6, kLinkLaneAssistDefault),
    Keyed(Id::kLinkSpecialRestr, 6),
    Plain(Id::kRestrictionTime, 20, kRestrictionTimeDefault),
    Plain(Id::kTurnData, 12, kTurnDataDefault),
    Plain(Id::kLinkInfo, 8),
    Plain(Id::kNameInfo, 12, kNameInfoDefault),
    Plain(Id::kStreetNames, 1),
    Plain(Id::kPhonemeNames, 1),
    Keyed(Id::kShortLinkAddress, 10),
    Keyed(Id::kLongLinkAddress, 20),
    Keyed(Id::kLinkRouteNum, 8),
    Plain(Id::kRouteNum, 8),
    Plain(Id::kPostalCode, 10),
    Plain(Id::kLinkJurisdiction, 4),
    Plain(Id::kLinkAngle, 2),
    Plain(Id::kCoreLinks, 4),
    Plain(Id::kLinkTiger, 16),
    Plain(Id::kFormConIndex, 4),
    Plain(Id::kFormConLink, 4),
    Plain(Id::kFormTurnCode, 1),
    Plain(Id::kFormBorderLink, 12),
    Plain(Id::kMonument, 16),
    Plain(Id::kM2MLink, 36),
    Plain(Id::kM2MCoreLink, 8),
    Plain(Id::kSpecRestr, 8),
    Plain(Id::kLaneConnectivity, 8),
    Plain(Id::kSignPostConnectivity, 8),
    Plain(Id::kSignPostDescription, 1),
    Plain(Id::kWeightPerAxle, 4),
    None(Id::kLaneMarker),
    Plain(Id::kAdminLinkRange, 8),
    Keyed(Id::kLinkPedestrian, 6),
    Keyed(Id::kLinkTravelTime, 20),
    Plain(Id::kDefaultSpeeds, 36),
    Keyed(Id::kLinkDirectionFlags, 4),
    None(45),
    None(46),
    Plain(47, 4),
    Plain(48, 36),
    None(49),
    None(50),
    None(51),
    None(52),
    None(53),
    None(54),
    None(55),
};

// Indexed by table id, so the empty strings from 44 to 56 are needed to keep "Viaducts" at 57.
// They also keep TableName from returning null for those ids.
constexpr const char* kNames[GridTableId::kLastNamed + 1] = {
    "Unknown",
    "Node Coords",
    "Link Base",
    "Link Junction",
    "Link Shape",
    "Shape Points",
    "Link Routing",
    "Link Truck",
    "Link SignPost",
    "Link TollPoint",
    "Link LaneAssist",
    "Link SpecialRestr",
    "Restriction Time",
    "Turn Data",
    "Link Info",
    "Name Info",
    "Street Names",
    "Phoneme Names",
    "ShortLink Address",
    "Long Link Address",
    "Link RouteNum",
    "Route Num",
    "Postal Code",
    "Link Jurisdiction",
    "Link Angle",
    "Core Links",
    "Link Tiger",
    "Form ConIndex",
    "Form ConLink",
    "Form TurnCode",
    "Form BorderLink",
    "Monument",
    "M2M Link",
    "M2M CoreLink",
    "SpecRestr",
    "Lane Connectivity",
    "SignPost Connectivity",
    "SignPost Description",
    "Weight Per Axle",
    "Lane Marker",
    "Admin Link Range",
    "Link Pedestrian",
    "Link TravelTime",
    "Default Speeds",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Viaducts",
};

// Also bounds the record lengths, because kZeros has only kMaxRecordLength bytes and stands in for
// a record of any table.
constexpr bool EntriesAreInIdOrder() {
    for (uint32_t i = 0; i < GridSchema::kEntryCount; ++i)
        if (kEntries[i].tableId != i || kEntries[i].recordLength > GridSchema::kMaxRecordLength) return false;
    return true;
}
// Leaving out the row for 45 would put id 46 at index 45 and stop the build. Rows missing at the
// end fail too, as they are filled with id 0.
static_assert(EntriesAreInIdOrder(), "schema entries must be indexed by their table id");

// Carries no data, as the members of GridSchema are static; it exists so that callers can be
// handed an object.
const GridSchema g_schema;

} // namespace

const GridSchemaEntry& GridSchema::Entry(uint32_t tableId) {
    // An id out of range gets the row of table 0, so the tableId in the answer is then 0 and not
    // the id asked for: 57 gives length 0 and a null default.
    return kEntries[tableId < kEntryCount ? tableId : 0];
}

const char* GridSchema::TableName(uint32_t tableId) {
    return tableId <= GridTableId::kLastNamed ? kNames[tableId] : "";
}

const uint8_t* GridSchema::ZeroRecord() {
    return kZeros;
}

const GridSchema& GetGridSchema() {
    return g_schema;
}
