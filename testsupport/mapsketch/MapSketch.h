// Road networks drawn as ASCII sketches, for tests that state their map in a few lines:
//
//     testsupport::MapSketch sketch(R"(
//         A----B----C
//              |
//              d
//              |
//              E
//     )", {.metresPerCell = 100});
//     sketch.Way("ABC", {{"class", "3"}, {"name", "Main Street"}});
//     sketch.Way("BdE", {{"oneway", "yes"}});
//     sketch.NoTurn("ABE");
//
// Letters and digits of the drawing are points; every other character is decoration. Neighbouring
// characters lie metresPerCell apart, east along a line and south from line to line, from the origin
// at the options' line and column. A way lists its points in driving order: an upper-case letter or a digit
// is a node, where the way's links end; lower-case letters between two nodes are shape points of the link
// between them. "ABC" is the two links AB and BC; "BdE" is one link from B to E through d. Links are
// named by their letters ("AB", "BdE", or just their ends "BE"); a name read backwards names the same
// link. Tags, each on every link of its way:
//
//   class   0-15, or motorway 1, trunk 2, primary 3, secondary 4, tertiary 6, local 8 (default 8)
//   name    a name (language 0); name:<language id> a name in that language; several in order
//   ref     route numbers separated by ';' (up to 3), as RoadRouteNumber::FromText reads them
//   oneway  yes / forward, -1 / backward, no (default), closed
//   form    plain, roundabout, ramp, ferry
//   speed   kilometres per hour;  length  metres
//   maxspeed  the posted limit as OpenStreetMap tags it ("50", "30 mph", "none"), stored as the importer
//           stores it (ParseOsmSpeedLimitMph)
//   toll    yes / no;  access  vehicle bits (decimal or 0x...);  country, state  codes
//   lanes   total lanes, or "total/forward" (default forward: all on a one-way, the odd one forward)
//   exit    the signpost's exit number with its prefix and suffix ("E12A");  sign  its texts with their
//           types ("1:A8;2:Nice")
//
// Lane connects a lane of one link (numbered 1 .. total from the right-hand edge of the link's declared
// direction, RoadLaneConnection) to a lane of the next; Sign puts a signpost connection from one link
// to the next.
//
// NoTurn names a restriction by its nodes: "ABE" forbids turning from AB into BE, "ABEF" driving the
// sequence AB, BE, EF; the links must be ways of the sketch.
//
// SketchMapSet builds the grids of a sketch in memory and opens them for the real grid views; Write
// puts them on disk as an installed data set. Single-threaded helpers; failures are SketchResult codes
// with a text in Error().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "grid/GridRef.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/RoadNetwork.h"

namespace testsupport {

namespace SketchResult {
constexpr int kOk = 0;
constexpr int kBadDrawing = -30; // a point character used twice
constexpr int kBadWay =
    -31; // unknown point, fewer than two nodes, a way that starts or ends on a shape point
constexpr int kBadTag = -32;         // unknown tag or unreadable value
constexpr int kBadRestriction = -33; // nodes that are no links of the sketch
constexpr int kDuplicateLink = -34;  // the same link twice
} // namespace SketchResult

using SketchTags = std::vector<std::pair<std::string, std::string>>;

struct SketchOptions {
    int32_t metresPerCell = 100;
    GeoPoint origin = {0, 0}; // micro-degrees
    // The character place that lies at the origin (lines count from the drawing's first line, also
    // when that one is the empty rest of the line a raw string opens on).
    int32_t originLine = 0;
    int32_t originColumn = 0;
};

class MapSketch {
public:
    explicit MapSketch(const std::string& drawing, SketchOptions options = {});

    MapSketch& Way(const std::string& points, SketchTags tags = {});
    MapSketch& NoTurn(const std::string& nodes, uint16_t vehicles = kRoadAccessAll);
    MapSketch& Lane(const std::string& from, int sourceLane, const std::string& to, int targetLane);
    MapSketch& Sign(const std::string& from, const std::string& to);

    // The network of the sketch's ways and restrictions; SketchResult::kOk or a fault (see Error()).
    int Build(RoadNetwork* out);
    const std::string& Error() const { return m_error; }

    // The coordinate of a point of the drawing ({0, 0} for none).
    GeoPoint Point(char c) const;
    // After Build: the node of a node letter, the declared link of a link name; -1 for none.
    int64_t Node(char c) const;
    int64_t Link(const std::string& name) const;
    // Whether a link name reads the link backwards ("BA" for the way "AB").
    bool IsBackwards(const std::string& name) const;

private:
    struct WayEntry {
        std::string points;
        SketchTags tags;
    };
    struct RestrictionEntry {
        std::string nodes;
        uint16_t vehicles;
    };

    int Fail(int code, const std::string& text);
    int ApplyTags(const SketchTags& tags, RoadLinkSpec* spec);
    int AddWay(const WayEntry& way, RoadNetwork* out);
    uint32_t NodeOf(char c, RoadNetwork* out);
    static std::string EndsOf(const std::string& name);

    SketchOptions m_options;
    std::map<char, GeoPoint> m_points;
    std::vector<WayEntry> m_ways;
    std::vector<RestrictionEntry> m_restrictions;
    struct LaneEntry {
        std::string from;
        int sourceLane; // 0: a sign connection
        std::string to;
        int targetLane;
    };
    std::vector<LaneEntry> m_lanes;
    std::map<char, uint32_t> m_nodes;
    std::map<std::string, uint32_t> m_links; // by full name and by ends, in the way's direction
    std::string m_error;
    int m_drawingResult = SketchResult::kOk;
};

// A blob over a copy of a built grid's bytes, as the grid data manager would hand it out; no grid for an
// id the build does not have.
GridRef OpenGrid(const MapSetBuild& build, uint32_t gridId);

class SketchMapSet {
public:
    explicit SketchMapSet(MapSketch& sketch, const MapSetBuildOptions& options = {});

    int Result() const { return m_result; }
    const std::string& Error() const { return m_error; }
    const RoadNetwork& Network() const { return m_network; }
    const MapSetBuild& Build() const { return m_build; }

    // A blob over a copy of a grid's bytes, as the grid data manager would hand it out; no grid for an
    // id the map set does not have.
    GridRef Grid(uint32_t gridId) const;
    // The grid links of a sketch link on a level, in the direction the name reads it.
    std::vector<MapSetLinkRef> Links(const std::string& name, uint32_t level = 0) const;
    // The grids of a level (layer 0 ids at level 0; layer 1 and 2 ids above).
    std::vector<uint32_t> GridIds(uint32_t level) const;

    // Writes the grids as an installed data set below root (MapSetFiles.h).
    int Write(const std::string& root, const MapSetFileOptions& options = {}) const;

private:
    MapSketch& m_sketch;
    RoadNetwork m_network;
    MapSetBuild m_build;
    int m_result = SketchResult::kOk;
    std::string m_error;
};

} // namespace testsupport
