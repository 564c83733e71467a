// What the OpenStreetMap importer (OsmImport.h) reads from the tags of one way: whether a car can drive
// it at all, its road class and form, its direction, speed, names, route numbers, toll and vehicle
// access (into a RoadLinkSpec), and the attributes RoadLinkSpec has no field for yet (truck limits,
// lanes, destination signs: OsmWayAttributes). The texts are outside input written by hand by many
// mappers, so every reader here takes any text and answers "not given" for what it cannot read; none
// of them fails otherwise.
//
// Stateless and thread-safe; nothing here knows libosmium (the importer hands tags in through
// OsmTagSource), so the tag rules are tested on plain key/value tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "region/RouteCoder.h"
#include "tools/mapset/RoadNetwork.h"

// The tags of one OSM object, by key.
class OsmTagSource {
public:
    virtual ~OsmTagSource() = default;
    // The value of the key; null when the object has no such tag.
    virtual const char* Get(const char* key) const = 0;
};

// Declared road classes the importer gives each kind of road, as the route engine reads them: 1
// freeways, 3 divided highways, 4 primary highways, 6 secondary roads, 8 local streets (its speeds and
// cost factors are per class, and the hierarchy puts classes 1-4 on the upper levels). Class 2, a
// second freeway class, is left unused; 5 and 7 are the data's ferries and ramps, which the form
// gives, never a kind: snapping leaves ramps out, so a street stored as class 7 could not be snapped to.
namespace OsmRoadClass {
constexpr uint8_t kMotorway = 1;
constexpr uint8_t kTrunk = 3;
constexpr uint8_t kPrimary = 4;
constexpr uint8_t kSecondary = 6;
constexpr uint8_t kTertiary = 6;
constexpr uint8_t kLocal = kRoadClassLocal; // unclassified, residential, living street, service, unknown road
} // namespace OsmRoadClass

// Vehicle bits of a link's access that the importer sets or clears (the rest of kRoadAccessAll are the
// other vehicles, which follow the general access tag). Buses have the bit the turn restrictions give
// them: a bus-only road (access=no with bus=yes or psv=yes) is closed to cars and open to buses.
constexpr uint16_t kOsmAccessCars = 0x0001;
constexpr uint16_t kOsmAccessBuses = 0x0008;
constexpr uint16_t kOsmAccessTrucks = 0x0030;
constexpr uint16_t kOsmAccessOthers = kRoadAccessAll & ~(kOsmAccessCars | kOsmAccessBuses | kOsmAccessTrucks);

// The kind of road a way is, from highway, junction and route.
struct OsmRoadKind {
    bool drivable = false; // a road a car may be routed over (access aside)
    uint8_t roadClass = OsmRoadClass::kLocal;
    RoadForm form = RoadForm::kPlain;
    bool impliedOneway = false; // motorways, their ramps, roundabouts
};

// Truck limits, lanes and destination signs of a way, in metric units; 0 or empty: not given.
struct OsmWayAttributes {
    uint32_t maxWeightKg = 0;
    uint32_t maxHeightCm = 0;
    uint32_t maxWidthCm = 0;
    uint32_t maxLengthCm = 0;
    // The hazardous-material rule as Link Truck's route type: hazmat=no 4 (prohibited), hazmat:water=no
    // 6 (goods hazardous to water prohibited), hazmat=designated 3; 0 none.
    uint8_t hazmatRouteType = 0;
    uint8_t lanes = 0;
    uint8_t lanesForward = 0;
    uint8_t lanesBackward = 0;
    std::vector<std::string> destinations;    // destination, split on ';'
    std::vector<std::string> destinationRefs; // destination:ref, split on ';'
    // turn:lanes, turn:lanes:forward, turn:lanes:backward as tagged; empty: not given.
    std::string turnLanes;
    std::string turnLanesForward;
    std::string turnLanesBackward;
    bool operator==(const OsmWayAttributes&) const = default;
};

// Whether and how a car drives the way: highway=motorway ... residential/service/living_street and their
// *_link ramps, junction=roundabout (and circular), route=ferry. Everything else (paths, tracks,
// construction, proposed, bus-only ways, and areas: area=yes) is not drivable.
OsmRoadKind ReadOsmRoadKind(const OsmTagSource& tags);

// From the oneway value (null when untagged) and whether the road kind implies one way: yes/true/1
// forward, -1/reverse backward, no/false/0 both ways even where one way is implied; any other value
// (reversible, alternating, unknown text) both ways.
RoadDirection ReadOsmDirection(const char* oneway, bool impliedOneway);

// km/h from a maxspeed value: "50", "50 km/h", "30 mph", "20 knots", country forms such as "FR:urban",
// "DE:rural", "IT:motorway", "GB:nsl_single", "DE:zone30", "walk"; the first of several values
// separated by ';'. 0 when the value gives no number (none, signals, variable, unreadable text) or one
// outside 1..kOsmMaxSpeedKph.
constexpr uint16_t kOsmMaxSpeedKph = 300;
uint16_t ParseOsmSpeedKph(std::string_view text);

// The posted limit a link stores (the fourth byte of its link-info entry), whole miles per hour: "none"
// 255 (no limit); a value tagged in mph as tagged; any other the largest whole mph not above its km/h
// (ParseOsmSpeedKph), so that rounding up to the next 10 km/h gives 30, 50, 110 back; 0 when the value
// gives no speed.
constexpr uint8_t kOsmNoSpeedLimit = 255;
uint8_t ParseOsmSpeedLimitMph(std::string_view text);

// kg from a weight: "3.5" and "3.5 t" (tonnes), "7500 kg", "10 st" (short tons), "12000 lbs". False for
// anything else (none, default, units it does not know) and for 0 or more than kOsmMaxWeightKg.
constexpr uint32_t kOsmMaxWeightKg = 1000000;
bool ParseOsmWeightKg(std::string_view text, uint32_t* kg);

// cm from a length, height or width: "3.5" and "4 m" (metres), "350 cm", "12 ft", "12'6\"" and "12'"
// (feet and inches). False for anything else and for 0 or more than kOsmMaxLengthCm.
constexpr uint32_t kOsmMaxLengthCm = 100000;
bool ParseOsmLengthCm(std::string_view text, uint32_t* cm);

// Vehicle bits from access, vehicle, motor_vehicle, motorcar and hgv: the most specific tag given for
// cars (motorcar, motor_vehicle, vehicle, access) and for trucks (hgv, motor_vehicle, vehicle, access)
// decides; the other vehicles follow access. no, private, agricultural, forestry, emergency, military,
// psv, bus and use_sidepath deny, and so do destination, delivery and customers: a road open only to
// reach a place on it is stored as closed to those vehicles, whose restriction penalty lets a route
// start or end there but not pass through. Every other value (yes, permissive, designated, ...) allows.
uint16_t ReadOsmAccess(const OsmTagSource& tags);

// What became of a way's refs: route numbers stored, and refs the route coder refused that stayed
// on their ways as names.
struct OsmRouteReport {
    uint64_t routeNumbers = 0;
    uint64_t refsKeptAsNames = 0;
};

// The refs of a way (ref and int_ref, split on ';'), each read by the route coder as a data build reads
// them (street-type words may be prefix text) for the set's country: "D 6007" is suffix D before 6007,
// "GR 653A" prefix GR with suffix A after. Repeated numbers are kept once, at most kRoadMaxRouteNumbers.
// A ref the coder refuses ("Bretelle Vistaero", "D 2204 A", "303 01") is kept as a further name of
// the way unless one of its names already says it, so no ref is lost and none is stored as a route
// number it is not.
class OsmRouteRefs {
public:
    explicit OsmRouteRefs(int32_t country, OsmRouteReport* report = nullptr);
    void Read(const OsmTagSource& tags, RoadLinkSpec* spec) const;

private:
    region::RouteCoder m_coder;
    int32_t m_country;
    OsmRouteReport* m_report;
};

// Fills the class, form, direction, speed, names (name), route numbers (OsmRouteRefs; null: read for
// country 1 and not counted), toll and access of a link of the way; nodes, shape, country and state are
// the importer's. The kind must be drivable.
void ReadOsmLinkTags(const OsmTagSource& tags, const OsmRoadKind& kind, RoadLinkSpec* spec,
                     const OsmRouteRefs* refs = nullptr);

// Truck limits (maxweight, maxheight, maxwidth, maxlength), the hazardous-material rule (hazmat,
// hazmat:water; a prohibition outranks the water rule, which outranks a designation), lanes (lanes,
// lanes:forward, lanes:backward) and destination signs (destination, destination:ref).
OsmWayAttributes ReadOsmWayAttributes(const OsmTagSource& tags);

// Where a way's attributes go into its links' RoadLinkSpec: the truck limits, converted to the data's
// units (feet, inches, tens of pounds) and rounded down. Lanes and destination signs are not copied.
void ApplyOsmWayAttributes(const OsmWayAttributes& attributes, RoadLinkSpec* spec);

// The turns of each lane of a turn:lanes value, left to right in the direction of travel: per lane one
// bit (1 << code) for each of its turn codes (TurnCodes.h: through 1, slight_left 8, left 9, sharp_left
// 10, reverse 2, sharp_right 6, right 5, slight_right 4; none, an empty piece and merge_to_left/right
// read as through). False (out empty) when a value is none of these or there are more than kRoadMaxLanes
// lanes.
bool ParseOsmTurnLanes(std::string_view text, std::vector<uint16_t>* lanes);

// An exit number from a motorway_junction's ref: the first of a ';' list, letters before the digits as
// the prefix, the digits as the number, the rest as the suffix ("12A": 12 and "A"; "E7": "E" and 7). False
// for a ref without digits, a number above 32767 or a prefix or suffix longer than 15 bytes.
bool ParseOsmExitRef(std::string_view text, int16_t* number, std::string* prefix, std::string* suffix);

// Splits on ';' and trims blanks; empty pieces are dropped.
std::vector<std::string> SplitOsmList(std::string_view text);
// The house number of addr:housenumber: its leading integer, and a second one after a '-' ("4-6"):
// the count read (2, 1, or 0 for a text that does not start with digits or whose number passes
// 2^31 - 1). "5b" and "4bis" are 5 and 4, "12/1" is 12.
int ParseOsmHouseNumber(std::string_view text, int32_t* first, int32_t* second);
// addr:postcode or postal_code without its surrounding blanks; false (out empty) for an empty one,
// one longer than kRoadMaxPostcodeBytes, or one holding a control character.
bool ReadOsmPostcode(std::string_view text, std::string* out);

// At most maxBytes of a UTF-8 text, cut before a continuation byte.
std::string CutOsmText(std::string_view text, size_t maxBytes);

// The OSM language codes (as in name:xx) of the program's languages, with the language numbers of the
// language module's table.
struct OsmLanguageCode {
    const char* code;
    uint8_t language;
};
inline constexpr OsmLanguageCode kOsmLanguageCodes[] = {
    {"en", 0},  {"de", 2},  {"fr", 3},  {"es", 4},  {"it", 5},  {"nl", 7},  {"sv", 8},
    {"cs", 9},  {"da", 10}, {"pt", 11}, {"no", 12}, {"fi", 13}, {"el", 14}, {"tr", 15},
    {"pl", 16}, {"ru", 17}, {"ar", 18}, {"hu", 19}, {"sl", 20}, {"ca", 21}, {"bg", 22},
    {"ro", 23}, {"zh", 25}, {"hr", 26}, {"sr", 28}, {"sk", 29}, {"sq", 32}, {"eu", 33},
    {"be", 34}, {"bs", 35}, {"et", 37}, {"gl", 38}, {"id", 39}, {"ko", 40}, {"lv", 41},
    {"lt", 42}, {"mk", 43}, {"ms", 44}, {"mt", 45}, {"th", 48}, {"uk", 49}, {"cy", 50},
};
