// The tables of one grid, each written by one small function from the grid's content as the writer
// (MapSetWriter.cpp) lays it out: the nodes and links of a grid with their rows already numbered.
//
// Two kinds of grid are written. A link grid (level 0, and layer 1 of the upper levels) holds road
// links with all their attributes: Node Coords, Link Base, Link Shape, Shape Points, Link Routing, Link
// Info, Name Info, Street Names, Phoneme Names, Link RouteNum, Route Num, Link Jurisdiction, Link Angle,
// Link Truck with Weight Per Axle, Link SignPost with SignPost Description, Lane Marker, Link LaneAssist
// with Lane Connectivity, SignPost Connectivity and, at level 0, Turn Data. A core grid (layer 2 of the upper
// levels) holds the core links the route search runs on: Node Coords, Link Base, Link Info (lengths), Link
// Angle, Core Links, Link Junction and Turn Data. Tables that more issues add come as more functions beside
// these.
//
// What the data stores differently from the declaration:
// - Speed: a link is marked slow (bit 31 of its Link Info length) when its declared speed lies nearer
//   the usual slow speed of its road class than the usual speed (the two speed tables the route search
//   reads for unmarked and marked links).
// - Shape: a step between two shape points beyond the 16 bits a Shape Points record holds is split into
//   equal steps by points on the same line.
// - Names: each text is stored once per grid (or once in "street.snm" when declared inNameFile); its
//   4-byte key is the text's number in the network. Name Info carries the name's prefix, street-type and
//   suffix rows, its phoneme (Phoneme Names, or "phoneme.snm") and the exclusion bit. A grid with
//   nameless links gets one Name Info row of the default record for them, so that they do not read
//   the first name of another link.
// - Signposts, truck limits and lane markers go to every piece a declared link is cut into.
// - Headings (Link Angle): counter-clockwise from east in units of 2 degrees, of the first and of the
//   last segment, in the stored direction.
//
// Single-threaded; the functions answer kGridDone or kGridNotDone (the builder's memory or limits).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid/GridBlobBuilder.h"
#include "grid/LinkJunctionRecord.h"
#include "grid/TurnDataRecord.h"
#include "tools/mapset/RoadNetwork.h"

struct GridNodeOut {
    GeoPoint point;
    uint16_t key = 0;
    bool border = false;
};

// One link of a link grid: a piece of a declared link, stored in a direction of its own.
struct GridLinkOut {
    uint32_t link = 0; // declared link
    bool reversed = false;
    uint16_t fromNode = 0; // Node Coords rows
    uint16_t toNode = 0;
    uint32_t length = 0;          // thousandths of a mile, at least 1
    std::vector<GeoPoint> points; // from node to to node, in the stored direction
};

// A lane or sign connection from a link of the grid (its row) to a link of this or another grid. Lanes
// are numbered in the stored direction of each link.
struct GridLaneOut {
    uint16_t fromRow = 0;
    uint8_t sourceLane = 0;
    uint8_t targetLane = 0;
    uint16_t toRow = 0;
    uint32_t toGrid = 0;
};

struct LinkGridOut {
    uint32_t gridId = 0;
    std::vector<GridNodeOut> nodes;
    std::vector<GridLinkOut> links;
    std::vector<TurnDataRecord> turns;
    std::vector<GridLaneOut> lanes; // sorted by fromRow; sign connections leave their lanes 0
    std::vector<GridLaneOut> signs; // sorted by fromRow
};

// One core link of a core grid.
struct CoreLinkOut {
    uint16_t fromNode = 0;
    uint16_t toNode = 0;
    uint16_t firstLink = 0; // layer-1 rows of its chain
    uint16_t linkCount = 0;
    uint32_t length = 0;
    uint8_t roadClass = 0; // stored class
    RoadForm form = RoadForm::kPlain;
    RoadDirection direction = RoadDirection::kBoth;
    uint8_t fromHeading = 0; // units of 2 degrees
    uint8_t toHeading = 0;
};

struct CoreGridOut {
    uint32_t gridId = 0;
    std::vector<GridNodeOut> nodes;
    std::vector<CoreLinkOut> links;
    std::vector<LinkJunctionRecord> junctions;
    std::vector<TurnDataRecord> turns;
};

// Numbers of name texts over the whole network (the keys of the Street Names entries), and the global
// name files the names declared inNameFile go to: "street.snm" (name entries, offset 0 an empty entry
// that the default Name Info record reads) and "phoneme.snm" (80-byte records, record 0 empty).
class NameKeys {
public:
    static constexpr uint32_t kPhonemeRecordBytes = 80;

    NameKeys();
    // Gives every base text of the network's names its key before any is written: its rank in the
    // order of the street search's candidate list (letter case and accents ignored, then the shorter
    // text, then the bytes), so that sorting names by key sorts them alphabetically. Texts met later
    // get keys after all ranked ones.
    void RankNames(const RoadNetwork& network);
    uint32_t KeyOf(const std::string& text);
    // The 24-bit reference of a text in the global file (0x800000 + offset), -1 when the file is full.
    int64_t NameFileReference(const std::string& text);
    int64_t PhonemeFileReference(const std::string& phoneme);
    const std::vector<uint8_t>& StreetNameFile() const { return m_streetNames; }
    const std::vector<uint8_t>& PhonemeFile() const { return m_phonemes; }

private:
    std::unordered_map<std::string, uint32_t> m_keys;
    std::unordered_map<std::string, int64_t> m_nameRefs;
    std::unordered_map<std::string, int64_t> m_phonemeRefs;
    std::vector<uint8_t> m_streetNames;
    std::vector<uint8_t> m_phonemes;
};

// Heading of the segment a -> b in units of 2 degrees, counter-clockwise from east.
uint8_t HeadingUnits(GeoPoint a, GeoPoint b);
// Headings of a polyline's first and last segments (the first and last pairs of distinct points).
void PolylineHeadings(const std::vector<GeoPoint>& points, uint8_t* from, uint8_t* to);
// Whether a link's declared speed marks it slow.
bool IsSlowLink(const RoadLink& link);
// Link Base byte 5: directions in bits 3-4, form in bits 5-7.
uint8_t LinkBaseFlags(RoadDirection direction, RoadForm form);

int WriteLinkGrid(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys, GridBlobBuilder* out);
int WriteCoreGrid(const CoreGridOut& grid, GridBlobBuilder* out);

// The tables one by one.
int WriteNodeCoords(const std::vector<GridNodeOut>& nodes, GridBlobBuilder* out);
int WriteLinkBase(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out);
int WriteShapes(const LinkGridOut& grid, GridBlobBuilder* out); // Link Shape and Shape Points
int WriteLinkRouting(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out);
int WriteNames(const RoadNetwork& network, const LinkGridOut& grid, NameKeys* keys,
               GridBlobBuilder* out); // Link Info, Name Info and Street Names
int WriteRouteNumbers(const RoadNetwork& network, const LinkGridOut& grid,
                      GridBlobBuilder* out); // Link RouteNum and Route Num
int WriteLinkJurisdiction(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out);
int WriteLinkTruck(const RoadNetwork& network, const LinkGridOut& grid,
                   GridBlobBuilder* out); // Link Truck and Weight Per Axle
int WriteSignPosts(const RoadNetwork& network, const LinkGridOut& grid,
                   GridBlobBuilder* out); // Link SignPost and SignPost Description
int WriteLaneMarkers(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out);
// Link LaneAssist (a row per link with lane counts or markers, in the stored direction) and its Lane
// Connectivity rows; kGridNotDone when a link owns more rows than its seven bits count or the table
// outgrows its 16-bit row numbers.
int WriteLaneAssist(const RoadNetwork& network, const LinkGridOut& grid, GridBlobBuilder* out);
int WriteSignPostConnectivity(const LinkGridOut& grid, GridBlobBuilder* out);
// A link's lane counts as a piece stored in the given direction holds them: reversed, the lanes count
// from the other edge and the forward lanes are the declared backward ones.
void StoredLaneCounts(const RoadLink& link, bool reversed, uint8_t* total, uint8_t* forward);
int WriteLinkAngle(const LinkGridOut& grid, GridBlobBuilder* out);
int WriteTurnData(const std::vector<TurnDataRecord>& turns, GridBlobBuilder* out);
int WriteCoreLinkBase(const CoreGridOut& grid, GridBlobBuilder* out);
int WriteCoreLinkInfo(const CoreGridOut& grid, GridBlobBuilder* out);
int WriteCoreLinkAngle(const CoreGridOut& grid, GridBlobBuilder* out);
int WriteCoreLinks(const CoreGridOut& grid, GridBlobBuilder* out);
int WriteLinkJunction(const CoreGridOut& grid, GridBlobBuilder* out);

// The intermediate points a link's polyline is stored with: every step but the last fits 16 bits.
std::vector<GeoPoint> StoredShape(const std::vector<GeoPoint>& points);
