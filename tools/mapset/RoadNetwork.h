// The road network a map set is written from, declared in code: nodes with coordinates, links between
// them with their attributes and geometry, and turn restrictions over sequences of links. Tests state
// their map with it in a few lines (or through the sketch reader of testsupport), the lattice generator
// fills it by the million; the map-set writer (MapSetWriter.h) cuts it into grids.
//
// A link is declared with a RoadLinkSpec and stored compactly: its shape points go to one pool of the
// network, and its names and route numbers are kept once per distinct set, so that a million links
// that share a street name cost one copy of it. Nothing here knows grids.
//
// One network belongs to one thread. Adding never fails except by running out of memory (which ends
// the program like any other allocation); a declaration the writer cannot store is reported by
// Validate, not refused when it is added.
#pragma once

#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "dqorutil/GeoMath.h"

// Travel directions of a link, in the values the grid data stores.
enum class RoadDirection : uint8_t {
    kNone = 0,     // closed both ways
    kForward = 1,  // from node to to node only
    kBackward = 2, // to node to from node only
    kBoth = 3,
};

// The form of a link. A ramp is stored with road class 7 and a ferry with road class 5, whatever class it
// is declared with: its declared class is what places it in the road hierarchy (a motorway interchange
// declared class 1 reaches the levels that hold motorways).
enum class RoadForm : uint8_t {
    kPlain = 0,
    kRoundabout = 1,
    kRamp = 2,
    kFerry = 3,
};

// Road classes with a meaning in the stored data.
constexpr uint8_t kRoadClassFerry = 5;
constexpr uint8_t kRoadClassRamp = 7;
constexpr uint8_t kRoadClassLocal = 8;
constexpr uint8_t kRoadClassMax = 15;

// Vehicle bits of a link's access (0x0001 cars, 0x0010 and 0x0020 the truck networks, ...): every vehicle.
constexpr uint16_t kRoadAccessAll = 0x313F;

// Most names and route numbers one link can carry.
constexpr uint32_t kRoadMaxNames = 31;
constexpr uint32_t kRoadMaxRouteNumbers = 3;
// Longest name text, in bytes.
constexpr uint32_t kRoadMaxNameBytes = 255;
// Prefix characters of a route number.
constexpr uint32_t kRoadRoutePrefixBytes = 4;
// Largest declared length: 31 bits of thousandths of a mile.
constexpr uint32_t kRoadMaxLength = 0x7FFFFFFF;

// Most bytes of a phoneme text (a record of "phoneme.snm" holds 80, terminator included).
constexpr uint32_t kRoadMaxPhonemeBytes = 79;
// Words of the street-name word lists: the abbreviation and the full form, in bytes.
constexpr uint32_t kRoadWordShortBytes = 8;
constexpr uint32_t kRoadWordFullBytes = 24;

struct RoadName {
    RoadName() = default;
    // The text and language only, as most declarations give a name.
    RoadName(std::string nameText, uint8_t languageId = 0)
        : text(std::move(nameText)), language(languageId) {}

    std::string text;     // UTF-8
    uint8_t language = 0; // language id 0..51
    // Never chosen by language: only shown when it is the link's first name and nothing else fits.
    bool excluded = false;
    // The phonetic form speech reads (8-bit text, at most kRoadMaxPhonemeBytes); empty: none.
    std::string phoneme;
    // Rows of the network's word lists (AddPrefix, AddStreetType, AddSuffix); 0: no word. The base text
    // is the name without these words ("Main" with the type "Street").
    uint8_t prefix = 0;
    uint16_t streetType = 0;
    uint8_t suffix = 0;
    // Stored in the global name files ("street.snm", "phoneme.snm") instead of the grid's own tables.
    bool inNameFile = false;
    bool operator==(const RoadName&) const = default;
};

// A word of the prefix, suffix or street-type list. Flags of a street type: 0x01 before the name,
// 0x02 after it, 0x04 attached without a separator, 0x08 a space after it before the name; of a prefix or
// suffix: 0x04 attached.
struct RoadStreetWord {
    std::string shortForm; // at most kRoadWordShortBytes
    std::string fullForm;  // at most kRoadWordFullBytes
    uint16_t flags = 0;
};

// Lanes a link may have across the road (a nibble of Link LaneAssist), and the Lane Connectivity rows one
// link may own (seven bits).
constexpr uint8_t kRoadMaxLanes = 15;
constexpr uint32_t kRoadMaxLaneConnections = 127;

// Which lane of a link leads into which lane of the next, at the node where the lane's direction arrives.
// Lanes count 1 .. total from the right-hand edge of the link's declared direction: in right-hand traffic
// lanes 1 .. forward travel from node to to node (and arrive at the to node), in left-hand traffic
// lanes total - forward + 1 .. total do (RoadNetwork::drivesOnLeft). A target link without lane counts
// counts as one lane.
struct RoadLaneConnection {
    uint32_t fromLink = 0;
    uint8_t sourceLane = 1;
    uint32_t toLink = 0;
    uint8_t targetLane = 1;
};

// A signpost on the way from one link into the next at the node they share (the from link's to node
// when they share both): guidance shows the to link's signpost there.
struct RoadSignConnection {
    uint32_t fromLink = 0;
    uint32_t toLink = 0;
};

// Truck restrictions of a link (Link Truck). Limits in the units of the trip options; 0 means none.
struct RoadTruckLimits {
    // 0x04 closed to trucks, 0x20 restricted for RVs; 0x01, 0x02, 0x08, 0x10 other truck restrictions.
    uint8_t flags = 0;
    // 0 nothing, 4 prohibited, 5 restricted, 10 tunnel, 25 radioactive prohibited, ... (the link queries'
    // table of truck route types).
    uint8_t routeType = 0;
    uint8_t length = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint16_t weight = 0;
    uint16_t weightPerAxle = 0;
    bool Any() const { return flags || routeType || length || width || height || weight || weightPerAxle; }
    bool operator==(const RoadTruckLimits&) const = default;
};

// One text of a sign: type 1, 2 or 3 (road numbers, places, ...) with its sub-type, UTF-8.
struct RoadSignText {
    uint8_t type = 1;
    uint8_t subType = 0;
    std::string text; // at most 254 bytes
};

// The signpost of an exit ramp (Link SignPost and its SignPost Description entries).
struct RoadSignPost {
    int16_t exitNumber = -1;       // below 0: no number
    int16_t formerExitNumber = -1; // below 0: none
    std::string exitPrefix;        // at most 15 characters before the number ("E" of "E7")
    std::string exitSuffix;        // after it ("A" of "12A")
    std::vector<RoadSignText> texts;
    // 8-byte values guidance reads with the sign (type-6 entries).
    std::vector<uint64_t> values;
    bool Any() const {
        return exitNumber >= 0 || formerExitNumber >= 0 || !exitPrefix.empty() || !exitSuffix.empty() ||
               !texts.empty() || !values.empty();
    }
};

// A marker of one lane of a link (Lane Marker): lane number from 1, or every lane.
struct RoadLaneMarker {
    uint8_t lane = 1;
    uint8_t value = 0; // 0..127
    bool allLanes = false;
};

// The countries, regions and states of the data set, written as country.dat, region.dat,
// jurisdiction.dat and accessrule.dat; links name their country and state by code.
struct RoadCountry {
    uint8_t code = 0;
    std::string name;     // at most 40 characters
    std::string iso3Code; // three letters
    std::string iso2Code;
    std::string shortCode;
    std::string euCode;
    std::string regionCode; // the code of its region ("NA", "EU", ...)
    uint16_t numericCode = 0;
    char side = 'R'; // 'L': traffic drives on the left
    bool present = true;
    char addressOrder = ' '; // 'A': the house number is written after the street name
};

struct RoadRegion {
    uint8_t number = 0; // 0..9
    std::string name;
    std::string code;
    bool present = true;
    bool current = false;
};

struct RoadState {
    uint16_t code = 0; // jurisdiction code
    std::string name;
    std::string abbrev; // at most 4 characters
    uint8_t country = 0;
};

struct RoadAccessRule {
    std::string code; // at most 4 characters
    uint16_t number = 0;
    double value1 = 1.0;
    double value2 = 1.0;
    double value3 = 0.0;
};

struct RoadRegions {
    std::vector<RoadRegion> regions;
    std::vector<RoadCountry> countries;
    std::vector<RoadState> states;
    std::vector<RoadAccessRule> accessRules;
    bool Empty() const {
        return regions.empty() && countries.empty() && states.empty() && accessRules.empty();
    }
};

// A city, town or other named place of the city files (cities.dat and its indexes). Each further
// postcode of a place becomes a record of its own of place class 700 with the same names and point.
constexpr uint16_t kRoadPlaceCity = 100;
constexpr uint16_t kRoadPlacePostcode = 700;
constexpr int16_t kRoadNoTimeZone = INT16_MIN;
// Longest name of a place or county, in bytes (the names window of the readers).
constexpr uint32_t kRoadMaxPlaceNameBytes = 80;
// Longest postcode text, in bytes.
constexpr uint32_t kRoadMaxPostcodeBytes = 9;

struct RoadPlace {
    // Its names, one per language, the one shown when no language fits first; `excluded` names are
    // never chosen by language (name index bit 7). At most 255, each 1..80 bytes.
    std::vector<RoadName> names;
    GeoPoint point;
    uint16_t placeClass = kRoadPlaceCity;
    uint16_t sizeClass = 0; // 0 none; the readers weigh bits 0-2
    bool capital = false;   // a country's capital: in the large-city list whatever its size
    uint8_t country = 0;
    uint16_t state = 0;
    std::vector<RoadName> county; // the names of its county; empty: none
    std::vector<std::string> postcodes; // the main one first
    std::string splc; // its Standard Point Location Code (splcs.dat); empty: none
    // The admin areas (RoadAdminArea::id) it lies in; the first is the one its streets are searched
    // in (cities.ast), and every one lists it among its cities (cities.act).
    std::vector<uint32_t> areas;
    // Minutes east of UTC (whole quarter hours), kRoadNoTimeZone when none is stored.
    int16_t timeZoneMinutes = kRoadNoTimeZone;
};

// An administrative area: the links that lie in it say which grids its streets are in (cities.agt).
struct RoadAdminArea {
    uint32_t id = 0; // 1 or more, unique
    std::string name;
    uint8_t level = 0; // the source's administrative level
    std::vector<uint32_t> links;
};

// A postcode with its point (postcode.dat) and the box its links cover (zipbbs.dat).
struct RoadPostcode {
    std::string text;
    uint16_t state = 0;
    GeoPoint point;
    bool hasBox = false;
    GeoPoint boxMin;
    GeoPoint boxMax;
};

// One route number as the grid data stores it: up to four characters of prefix text and the route
// code (bits 0-15 route type x 10000 + number, bits 16-23 suffix, bits 25-27 order flags, bits 28-31
// direction).
struct RoadRouteNumber {
    std::string prefix;
    uint32_t code = 0;
    bool operator==(const RoadRouteNumber&) const = default;

    // "A7" -> prefix "A", number 7; "95" -> number 95; "E45" -> "E", 45. Letters before the digits are the
    // prefix (at most four), the digits the number (at most 9999), anything after them is not read.
    // A text without digits gives code 0 with the prefix cut to four characters.
    static RoadRouteNumber FromText(const std::string& text);
};

// The house numbers of a link's two sides (side 1 the left in the declared direction) with each side's
// postcode: from is the number at the link's start, to at its end; 0 an end not given.
struct RoadLinkAddress {
    int32_t side1From = 0;
    int32_t side1To = 0;
    int32_t side2From = 0;
    int32_t side2To = 0;
    std::string side1Postcode; // at most kRoadMaxPostcodeBytes
    std::string side2Postcode;
    bool Any() const {
        return side1From || side1To || side2From || side2To || !side1Postcode.empty() || !side2Postcode.empty();
    }
};

// What a test or generator declares for one link.
struct RoadLinkSpec {
    uint32_t from = 0; // node index
    uint32_t to = 0;
    uint8_t roadClass = kRoadClassLocal; // 0..15
    RoadForm form = RoadForm::kPlain;
    RoadDirection direction = RoadDirection::kBoth;
    // Kilometres per hour; 0: the usual speed of the road class. The data stores speed only as the slow
    // mark of a link (MapSetTables.h), which a declared speed nearer the class's slow speed sets.
    uint16_t speedKph = 0;
    // The posted limit in whole miles per hour, 255 none, 0 not known (the link-info entry's fourth byte).
    uint8_t speedLimitMph = 0;
    // Thousandths of a mile; 0: measured along the shape. A declared length is spread over the pieces a
    // link is cut into in proportion to their measured lengths.
    uint32_t length = 0;
    std::vector<GeoPoint> shape; // intermediate points, from node to to node
    std::vector<RoadName> names;
    std::vector<RoadRouteNumber> routeNumbers;
    bool toll = false;
    uint16_t access = kRoadAccessAll;
    uint8_t country = 0;      // country code
    uint8_t jurisdiction = 0; // state code
    // Link Routing byte 4 beside the toll bit (0x02: the routing flag route calculation tests).
    uint8_t routingFlags = 0;
    RoadTruckLimits truck;
    RoadSignPost signPost;
    std::vector<RoadLaneMarker> laneMarkers;
    RoadLinkAddress address;
    // Lanes across the whole road and those of them in the declared direction; 0: no lane data.
    uint8_t totalLanes = 0;
    uint8_t forwardLanes = 0;
};

// A link as the network keeps it; its shape, names and route numbers are read through the network.
struct RoadLink {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t firstShape = 0; // index into the shape pool
    uint32_t shapeCount = 0;
    uint32_t nameSet = 0;  // 0: no names
    uint32_t routeSet = 0; // 0: no route numbers
    uint32_t length = 0;
    uint16_t speedKph = 0;
    uint8_t speedLimitMph = 0;
    uint16_t access = kRoadAccessAll;
    uint8_t roadClass = kRoadClassLocal;
    RoadForm form = RoadForm::kPlain;
    RoadDirection direction = RoadDirection::kBoth;
    bool toll = false;
    uint8_t country = 0;
    uint8_t jurisdiction = 0;
    uint8_t routingFlags = 0;
    uint8_t totalLanes = 0; // 0: no lane data
    uint8_t forwardLanes = 0;
    uint32_t extras = 0; // 0: no truck limits, signpost or lane markers; else RoadNetwork::Extras

    // The class the data stores: 7 for ramps, 5 for ferries, else the declared class.
    uint8_t StoredClass() const;
};

// No turn from the first link into the second (two links), or no driving the whole sequence (more),
// for the vehicles whose bits are set. Consecutive links must share a node.
struct RoadTurnRestriction {
    std::vector<uint32_t> links;
    uint16_t vehicles = kRoadAccessAll;
};

namespace RoadNetworkResult {
constexpr int kOk = 0;
constexpr int kBadNode = -1;      // a link names a node that does not exist
constexpr int kBadAttribute = -2; // class above 15, too many names or route numbers, a name too long
constexpr int kBadRestriction =
    -3;                            // fewer than two links, a link that does not exist, links that do not meet
constexpr int kBadCoordinate = -4; // a node or shape point outside the world rectangle
// Lane counts over 15 or forward above total, a lane outside its link's counts, more than 127
// connections from one link, a lane or sign connection between links that do not meet
constexpr int kBadLanes = -5;
} // namespace RoadNetworkResult

// The attributes few links carry, kept apart from the links.
struct RoadLinkExtras {
    RoadTruckLimits truck;
    RoadSignPost signPost;
    std::vector<RoadLaneMarker> laneMarkers;
    RoadLinkAddress address;
};

class RoadNetwork {
public:
    RoadNetwork();

    // Lanes are numbered as for left-hand traffic (RoadLaneConnection).
    bool drivesOnLeft = false;

    // The word lists names refer to; each answers the word's row (row 0 stands for no word).
    uint32_t AddPrefix(const RoadStreetWord& word) { return AddWord(m_prefixes, word); }
    uint32_t AddSuffix(const RoadStreetWord& word) { return AddWord(m_suffixes, word); }
    uint32_t AddStreetType(const RoadStreetWord& word) { return AddWord(m_streetTypes, word); }
    const std::vector<RoadStreetWord>& Prefixes() const { return m_prefixes; }
    const std::vector<RoadStreetWord>& Suffixes() const { return m_suffixes; }
    const std::vector<RoadStreetWord>& StreetTypes() const { return m_streetTypes; }

    // The data set's regions, countries, states and access rules (none: no region files are written).
    RoadRegions regions;
    // The truck weights special restrictions name by entry (bits 0-6 of their value), in the units of
    // the trip options; written as "truckweights.dat" when there are any.
    std::vector<uint16_t> truckWeights;
    // The places, admin areas and postcodes of the city files (none: no city files are written). The
    // postcodes may be left out: each postcode of a place then gets the mean point and the box of the
    // places that have it.
    std::vector<RoadPlace> places;
    std::vector<RoadAdminArea> adminAreas;
    std::vector<RoadPostcode> postcodes;

    uint32_t AddNode(int32_t x, int32_t y);
    uint32_t AddNode(GeoPoint p) { return AddNode(p.x, p.y); }
    uint32_t AddLink(const RoadLinkSpec& spec);
    uint32_t AddRestriction(const RoadTurnRestriction& restriction);
    void Reserve(uint32_t nodes, uint32_t links);

    uint32_t NodeCount() const { return uint32_t(m_nodes.size()); }
    uint32_t LinkCount() const { return uint32_t(m_links.size()); }
    GeoPoint Node(uint32_t node) const { return m_nodes[node]; }
    const RoadLink& Link(uint32_t link) const { return m_links[link]; }
    // The house numbers and postcodes of a link, set once they are known (an importer places its
    // addresses on the links it made).
    void SetAddress(uint32_t link, const RoadLinkAddress& address);
    // The country and state of a link, set once they are known (an importer finds them after the links).
    void SetJurisdiction(uint32_t link, uint8_t country, uint8_t state) {
        m_links[link].country = country;
        m_links[link].jurisdiction = state;
    }
    std::span<const GeoPoint> Shape(uint32_t link) const;
    // Truck limits, signpost and lane markers of a link (empty ones for most links).
    const RoadLinkExtras& Extras(uint32_t link) const { return m_extras[m_links[link].extras]; }
    const std::vector<RoadName>& Names(uint32_t link) const { return m_nameSets[m_links[link].nameSet]; }
    const std::vector<RoadRouteNumber>& RouteNumbers(uint32_t link) const {
        return m_routeSets[m_links[link].routeSet];
    }
    const std::vector<RoadTurnRestriction>& Restrictions() const { return m_restrictions; }
    // Lanes of a link and its signpost, set once they are known (an importer reads junctions after the
    // links are made).
    void SetLanes(uint32_t link, uint8_t total, uint8_t forward) {
        m_links[link].totalLanes = total;
        m_links[link].forwardLanes = forward;
    }
    void SetSignPost(uint32_t link, const RoadSignPost& signPost);
    uint32_t AddLaneConnection(const RoadLaneConnection& c);
    uint32_t AddSignConnection(const RoadSignConnection& c);
    const std::vector<RoadLaneConnection>& LaneConnections() const { return m_laneConnections; }
    const std::vector<RoadSignConnection>& SignConnections() const { return m_signConnections; }
    // The node a lane connection is made at (the node its source lane's direction arrives at), and the
    // node of a sign connection (SharedNode); -1 when the links do not meet there.
    int64_t LaneConnectionNode(const RoadLaneConnection& c) const;
    // Whether lane n of a link travels its declared direction.
    bool LaneIsForward(uint32_t link, uint8_t lane) const {
        const RoadLink& l = m_links[link];
        return drivesOnLeft ? lane > l.totalLanes - l.forwardLanes : lane <= l.forwardLanes;
    }
    // Distinct name sets (0 is the empty set), for writers that store each once.
    uint32_t NameSetCount() const { return uint32_t(m_nameSets.size()); }
    const std::vector<RoadName>& NameSet(uint32_t set) const { return m_nameSets[set]; }

    // Point i of a link's polyline: 0 the from node, 1..shapeCount the shape points, then the to node.
    GeoPoint LinkPoint(uint32_t link, uint32_t i) const;
    uint32_t LinkPointCount(uint32_t link) const { return m_links[link].shapeCount + 2; }

    // The node two consecutive links of a restriction share (the first's to node when both would do);
    // -1 when they do not meet.
    int64_t SharedNode(uint32_t first, uint32_t second) const;

    // RoadNetworkResult::kOk, or the first fault of the declaration.
    int Validate() const;

private:
    bool LanesValid() const;
    static uint32_t AddWord(std::vector<RoadStreetWord>& list, const RoadStreetWord& word);
    uint32_t InternNames(const std::vector<RoadName>& names);
    uint32_t InternRoutes(const std::vector<RoadRouteNumber>& routes);

    std::vector<GeoPoint> m_nodes;
    std::vector<RoadLink> m_links;
    std::vector<GeoPoint> m_shapePool;
    std::vector<std::vector<RoadName>> m_nameSets;
    std::vector<std::vector<RoadRouteNumber>> m_routeSets;
    std::unordered_map<std::string, uint32_t> m_nameSetIndex;
    std::unordered_map<std::string, uint32_t> m_routeSetIndex;
    std::vector<RoadTurnRestriction> m_restrictions;
    std::vector<RoadLaneConnection> m_laneConnections;
    std::vector<RoadSignConnection> m_signConnections;
    std::vector<RoadLinkExtras> m_extras;
    std::vector<RoadStreetWord> m_prefixes;
    std::vector<RoadStreetWord> m_suffixes;
    std::vector<RoadStreetWord> m_streetTypes;
};
