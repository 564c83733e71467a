/*
 * Turns a character drawing and a list of ways into a RoadNetwork, and that into grids held in
 * memory. The MapSketch constructor places the points, while Way, NoTurn, Lane and Sign merely
 * queue entries. Build replays the queues, ways first, because restrictions and connections find
 * their links by the names that AddWay records. Faults come back as codes, with the first text
 * kept for Error(). SketchMapSet runs Build once and afterwards asks the same sketch to translate
 * link names into link numbers.
 */
#include "testsupport/mapsketch/MapSketch.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dqorutil/GeoMath.h"
#include "tools/mapset/OsmTags.h"

namespace testsupport {

namespace {

constexpr int32_t kMicroDegreesPerDegree = 1000000;
constexpr double kMetresPerMilliMile = 1.609344;
constexpr int kMaxClass = 15;

bool IsPoint(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The subset of IsPoint that ends links; lower-case letters are left out because they only shape a
// link.
bool IsNodeLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A whole decimal or 0x-hexadecimal number within [0, max]; false for anything else.
bool ReadNumber(const std::string& text, long max, long* out) {
    // Without this check strtol would return 0 for an empty text with end on the terminator, and
    // "" would pass as zero.
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix: "0x1F" is 31, and a leading 0 means octal, so "010"
    // is 8.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < 0 || v > max) return false;
    *out = v;
    return true;
}

struct NamedValue {
    const char* name;
    int value;
};

constexpr NamedValue kClasses[] = {{"motorway", 1},  {"trunk", 2},    {"primary", 3},
                                   {"secondary", 4}, {"tertiary", 6}, {"local", 8}};
constexpr NamedValue kDirections[] = {
    {"yes", int(RoadDirection::kForward)}, {"forward", int(RoadDirection::kForward)},
    {"-1", int(RoadDirection::kBackward)}, {"backward", int(RoadDirection::kBackward)},
    {"no", int(RoadDirection::kBoth)},     {"closed", int(RoadDirection::kNone)}};
constexpr NamedValue kForms[] = {{"plain", int(RoadForm::kPlain)},
                                 {"roundabout", int(RoadForm::kRoundabout)},
                                 {"ramp", int(RoadForm::kRamp)},
                                 {"ferry", int(RoadForm::kFerry)}};
constexpr NamedValue kYesNo[] = {{"yes", 1}, {"no", 0}};

// Matches the whole text, case included. On a miss *out is untouched, so a caller can go on to try
// another reading.
template <size_t N> bool Lookup(const NamedValue (&table)[N], const std::string& text, int* out) {
    for (const NamedValue& v : table)
        if (text == v.name) {
            *out = v.value;
            return true;
        }
    return false;
}

// Empty pieces are kept: "a;;b" gives three parts and an empty text gives one empty part, so the
// result has at least one element.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

} // namespace

MapSketch::MapSketch(const std::string& drawing, SketchOptions options) : m_options(options) {
    const int32_t dy = MetresToMicroDegrees(options.metresPerCell);
    // The east-west step is worked out once, for the origin's latitude, so a column is equally
    // wide in longitude on every line of the drawing.
    const int32_t dx = LongitudeScaleMetres(options.metresPerCell, options.origin.y / kMicroDegreesPerDegree);
    int32_t line = 0;
    int32_t column = 0;
    for (char c : drawing) {
        if (c == '\n') {
            ++line;
            column = 0;
            continue;
        }
        if (IsPoint(c)) {
            // Columns count decoration too, so a point five characters right of originColumn lies
            // 5 * dx east. Lines grow downwards while y grows northwards, hence the minus sign.
            const GeoPoint p{options.origin.x + (column - options.originColumn) * dx,
                             options.origin.y - (line - options.originLine) * dy};
            // emplace keeps the first place of a repeated letter. The scan goes on, and the fault
            // is remembered for Build.
            if (!m_points.emplace(c, p).second)
                Fail(SketchResult::kBadDrawing, std::string("point ") + c + " drawn twice");
        }
        ++column;
    }
    // A constructor cannot return a code, so the outcome is stored for Build to report. At this
    // point m_error can only come from the drawing.
    m_drawingResult = m_error.empty() ? SketchResult::kOk : SketchResult::kBadDrawing;
}

MapSketch& MapSketch::Way(const std::string& points, SketchTags tags) {
    m_ways.push_back(WayEntry{points, std::move(tags)});
    return *this;
}

MapSketch& MapSketch::NoTurn(const std::string& nodes, uint16_t vehicles) {
    m_restrictions.push_back(RestrictionEntry{nodes, vehicles});
    return *this;
}

int MapSketch::Fail(int code, const std::string& text) {
    // The earliest text wins and later ones are dropped, while the code is handed straight back so
    // that callers can write return Fail(...).
    if (m_error.empty()) m_error = text;
    return code;
}

GeoPoint MapSketch::Point(char c) const {
    auto it = m_points.find(c);
    return it == m_points.end() ? GeoPoint{0, 0} : it->second;
}

// The wider signed type leaves room for -1 beside every uint32_t node number; Link does the same.
int64_t MapSketch::Node(char c) const {
    auto it = m_nodes.find(c);
    return it == m_nodes.end() ? -1 : it->second;
}

// Keeps every node letter, not just the outer two: "BdE" gives "BE", but a whole way "ABdE" gives
// "ABE", which AddWay uses to count nodes.
std::string MapSketch::EndsOf(const std::string& name) {
    std::string ends;
    for (char c : name)
        if (IsNodeLetter(c)) ends += c;
    return ends;
}

int64_t MapSketch::Link(const std::string& name) const {
    // Tries the full name, then its ends, each forwards and then backwards. For a link declared
    // "BdE", "EdB" is found by reversing the full name and "EB" by reversing the ends. Direction
    // is lost here; IsBackwards recovers it.
    for (const std::string& key : {name, EndsOf(name)}) {
        auto it = m_links.find(key);
        if (it != m_links.end()) return it->second;
        std::string backwards(key.rbegin(), key.rend());
        it = m_links.find(backwards);
        if (it != m_links.end()) return it->second;
    }
    return -1;
}

bool MapSketch::IsBackwards(const std::string& name) const {
    // Backwards means that neither forward key matches and yet Link finds something, so an unknown
    // name gives false.
    return m_links.find(name) == m_links.end() && m_links.find(EndsOf(name)) == m_links.end() &&
           Link(name) >= 0;
}

uint32_t MapSketch::NodeOf(char c, RoadNetwork* out) {
    // A letter gets its node on first use and shares it afterwards, which is what joins two ways
    // at a common letter. The at() below relies on AddWay having checked that the point exists.
    auto it = m_nodes.find(c);
    if (it != m_nodes.end()) return it->second;
    const uint32_t node = out->AddNode(m_points.at(c));
    m_nodes.emplace(c, node);
    return node;
}

int MapSketch::ApplyTags(const SketchTags& tags, RoadLinkSpec* spec) {
    // Lane counts are held back until all tags are read, because the default forward share depends
    // on the direction and "oneway" may follow "lanes". A forward of -1 means that none was given.
    long lanes = 0;
    long forward = -1;
    for (const auto& [key, value] : tags) {
        long number = 0;
        int named = 0;
        const std::string what = key + "=" + value;
        if (key == "lanes") {
            // With no slash, substr(0, npos) takes the whole value as the total; "3/2" gives three
            // lanes, two of them forward.
            const size_t slash = value.find('/');
            if (!ReadNumber(value.substr(0, slash), UINT8_MAX, &lanes) ||
                (slash != std::string::npos && !ReadNumber(value.substr(slash + 1), UINT8_MAX, &forward)))
                return Fail(SketchResult::kBadTag, what);
        } else if (key == "exit") {
            // Splits around the first run of digits: for "E12A" i stops at 1 and j at 3, giving
            // prefix "E", number 12 and suffix "A". A value without digits is refused.
            size_t i = 0;
            while (i < value.size() && !std::isdigit(uint8_t(value[i])))
                ++i;
            size_t j = i;
            while (j < value.size() && std::isdigit(uint8_t(value[j])))
                ++j;
            if (i == j || !ReadNumber(value.substr(i, j - i), INT16_MAX, &number))
                return Fail(SketchResult::kBadTag, what);
            spec->signPost.exitNumber = int16_t(number);
            spec->signPost.exitPrefix = value.substr(0, i);
            spec->signPost.exitSuffix = value.substr(j);
        } else if (key == "sign") {
            // "1:A8;2:Nice": texts with their types
            size_t at = 0;
            while (at < value.size()) {
                // The min makes the last piece end at the end of the text. In "1:A8;2:Nice" the
                // first piece ends at 4 and the next starts at 5; after the last one, at passes
                // the size and the loop stops.
                const size_t end = std::min(value.find(';', at), value.size());
                const std::string piece = value.substr(at, end - at);
                // The first colon separates type from text, so further colons belong to the text.
                // A semicolon cannot appear in it, since it ends the piece.
                const size_t colon = piece.find(':');
                if (colon == std::string::npos || !ReadNumber(piece.substr(0, colon), UINT8_MAX, &number))
                    return Fail(SketchResult::kBadTag, what);
                spec->signPost.texts.push_back(RoadSignText{uint8_t(number), 0, piece.substr(colon + 1)});
                at = end + 1;
            }
        } else if (key == "class") {
            // Words are tried before numbers, so "tertiary" and "6" both give class 6.
            if (Lookup(kClasses, value, &named))
                spec->roadClass = uint8_t(named);
            else if (ReadNumber(value, kMaxClass, &number))
                spec->roadClass = uint8_t(number);
            else
                return Fail(SketchResult::kBadTag, what);
        } else if (key == "name") {
            spec->names.push_back(RoadName{value, 0});
        } else if (key.rfind("name:", 0) == 0) {
            // The language id is what follows the five characters of "name:". A bare "name:" fails
            // because ReadNumber refuses an empty text.
            if (!ReadNumber(key.substr(5), UINT8_MAX, &number)) return Fail(SketchResult::kBadTag, what);
            spec->names.push_back(RoadName{value, uint8_t(number)});
        } else if (key == "ref") {
            for (const std::string& part : SplitList(value, ';'))
                spec->routeNumbers.push_back(RoadRouteNumber::FromText(part));
        } else if (key == "oneway") {
            if (!Lookup(kDirections, value, &named)) return Fail(SketchResult::kBadTag, what);
            spec->direction = RoadDirection(named);
        } else if (key == "form") {
            if (!Lookup(kForms, value, &named)) return Fail(SketchResult::kBadTag, what);
            spec->form = RoadForm(named);
        } else if (key == "speed") {
            if (!ReadNumber(value, UINT16_MAX, &number)) return Fail(SketchResult::kBadTag, what);
            spec->speedKph = uint16_t(number);
        } else if (key == "maxspeed") {
            // What the importer makes of an OpenStreetMap value, bad ones (0) included.
            spec->speedLimitMph = ParseOsmSpeedLimitMph(value);
        } else if (key == "length") {
            if (!ReadNumber(value, kRoadMaxLength, &number)) return Fail(SketchResult::kBadTag, what);
            // Metres become thousandths of a mile, rounded by adding 0.5 before the cast: 100 m is
            // 62.14, stored as 62. The floor of 1 keeps a length of 0 or 1 m from becoming zero,
            // which 0 would otherwise do.
            spec->length = uint32_t(std::max(1.0, number / kMetresPerMilliMile + 0.5));
        } else if (key == "toll") {
            if (!Lookup(kYesNo, value, &named)) return Fail(SketchResult::kBadTag, what);
            spec->toll = named != 0;
        } else if (key == "access") {
            if (!ReadNumber(value, UINT16_MAX, &number)) return Fail(SketchResult::kBadTag, what);
            spec->access = uint16_t(number);
        } else if (key == "country" || key == "state") {
            if (!ReadNumber(value, UINT8_MAX, &number)) return Fail(SketchResult::kBadTag, what);
            (key == "country" ? spec->country : spec->jurisdiction) = uint8_t(number);
        } else {
            return Fail(SketchResult::kBadTag, what);
        }
    }
    // Without lanes, or with a total of 0, the spec keeps its own lane defaults. Three lanes and
    // no forward share give 3 forward on a forward one-way, 0 on a backward one, and (3 + 1) / 2 =
    // 2 otherwise.
    if (lanes > 0) {
        if (forward < 0)
            forward = spec->direction == RoadDirection::kForward    ? lanes
                      : spec->direction == RoadDirection::kBackward ? 0
                                                                    : (lanes + 1) / 2;
        spec->totalLanes = uint8_t(lanes);
        spec->forwardLanes = uint8_t(forward);
    }
    return SketchResult::kOk;
}

MapSketch& MapSketch::Lane(const std::string& from, int sourceLane, const std::string& to, int targetLane) {
    m_lanes.push_back(LaneEntry{from, sourceLane, to, targetLane});
    return *this;
}

MapSketch& MapSketch::Sign(const std::string& from, const std::string& to) {
    // Signs share the lane list, told apart by source lane 0, since real lanes are numbered from
    // 1. Build turns such an entry into a sign connection.
    m_lanes.push_back(LaneEntry{from, 0, to, 0});
    return *this;
}

int MapSketch::AddWay(const WayEntry& way, RoadNetwork* out) {
    const std::string& p = way.points;
    // The count comes first, so front() and back() are not reached for an empty way.
    if (EndsOf(p).size() < 2 || !IsNodeLetter(p.front()) || !IsNodeLetter(p.back()))
        return Fail(SketchResult::kBadWay, "way " + p);
    for (char c : p)
        if (m_points.find(c) == m_points.end())
            return Fail(SketchResult::kBadWay, std::string("no point ") + c);
    // The tags are read once and copied into each link of the way; only the ends and the shape
    // differ from link to link.
    RoadLinkSpec tagged;
    const int r = ApplyTags(way.tags, &tagged);
    if (r != SketchResult::kOk) return r;
    size_t start = 0;
    // Each node letter closes the link begun at start and opens the next. For "ABdE", i = 1 adds
    // AB, i = 2 is passed over as a shape point, and i = 3 adds "BdE" from B to E with d as its
    // shape.
    for (size_t i = 1; i < p.size(); ++i) {
        if (!IsNodeLetter(p[i])) continue;
        RoadLinkSpec spec = tagged;
        spec.from = NodeOf(p[start], out);
        spec.to = NodeOf(p[i], out);
        for (size_t s = start + 1; s < i; ++s)
            spec.shape.push_back(m_points.at(p[s]));
        const std::string name = p.substr(start, i - start + 1);
        // Link also compares ends and reversed names, so two nodes can have one link between them
        // at most: after "BdE", both "BfE" and "EB" are duplicates.
        if (Link(name) >= 0) return Fail(SketchResult::kDuplicateLink, "link " + name);
        const uint32_t link = out->AddLink(spec);
        // Stored in driving order under both names, which is what lets IsBackwards tell the
        // direction. For "AB" the two keys are equal and the second emplace does nothing.
        m_links.emplace(name, link);
        m_links.emplace(EndsOf(name), link);
        start = i;
    }
    return SketchResult::kOk;
}

int MapSketch::Build(RoadNetwork* out) {
    *out = RoadNetwork();
    // Starting from empty tables allows Build to be run again without its own links counting as
    // duplicates. When it fails part way, *out holds what had been added until then.
    m_nodes.clear();
    m_links.clear();
    if (m_drawingResult != SketchResult::kOk) return m_drawingResult;
    for (const WayEntry& way : m_ways) {
        const int r = AddWay(way, out);
        if (r != SketchResult::kOk) return r;
    }
    for (const RestrictionEntry& entry : m_restrictions) {
        RoadTurnRestriction r;
        r.vehicles = entry.vehicles;
        // Overlapping pairs name the links: "ABE" gives AB and BE. A pair is looked up in either
        // direction. Writing i + 1 < size() keeps an empty text from wrapping below zero.
        for (size_t i = 0; i + 1 < entry.nodes.size(); ++i) {
            const int64_t link = Link(entry.nodes.substr(i, 2));
            if (link < 0) return Fail(SketchResult::kBadRestriction, "no link " + entry.nodes.substr(i, 2));
            r.links.push_back(uint32_t(link));
        }
        // A turn needs two links, so "AB", with its single pair, is refused here.
        if (r.links.size() < 2) return Fail(SketchResult::kBadRestriction, "restriction " + entry.nodes);
        out->AddRestriction(r);
    }
    for (const LaneEntry& entry : m_lanes) {
        const int64_t from = Link(entry.from);
        const int64_t to = Link(entry.to);
        if (from < 0 || to < 0)
            return Fail(SketchResult::kBadRestriction, "no link " + entry.from + " or " + entry.to);
        if (entry.sourceLane == 0)
            out->AddSignConnection(RoadSignConnection{uint32_t(from), uint32_t(to)});
        else
            out->AddLaneConnection(RoadLaneConnection{uint32_t(from), uint8_t(entry.sourceLane), uint32_t(to),
                                                      uint8_t(entry.targetLane)});
    }
    return SketchResult::kOk;
}

// Keeps a reference to the sketch, which must outlive this object. Links relies on the sketch's
// link numbers still matching the network built here.
SketchMapSet::SketchMapSet(MapSketch& sketch, const MapSetBuildOptions& options) : m_sketch(sketch) {
    m_result = sketch.Build(&m_network);
    if (m_result != SketchResult::kOk) {
        // Copied because the text belongs to the sketch; with a failed sketch no grids are built.
        m_error = sketch.Error();
        return;
    }
    m_result = BuildMapSetGrids(m_network, options, &m_build);
    if (m_result != MapSetBuildResult::kOk)
        m_error = "building the grids failed: " + std::to_string(m_result);
}

GridRef OpenGrid(const MapSetBuild& build, uint32_t gridId) {
    GridRef ref;
    for (const MapSetGrid& g : build.grids) {
        if (g.gridId != gridId) continue;
        // The copy comes from the program's grid heap, and that same heap is handed to the blob
        // along with the bytes. A failed allocation gives an empty ref, just like an unknown id.
        GridDataHeap& heap = ProgramGridDataHeap();
        auto* copy = static_cast<uint8_t*>(heap.Alloc(g.blob.size()));
        if (!copy) return ref;
        std::memcpy(copy, g.blob.data(), g.blob.size());
        ref.Adopt(GridBlob::Create(gridId, copy, uint32_t(g.blob.size()), &heap));
        return ref;
    }
    return ref;
}

GridRef SketchMapSet::Grid(uint32_t gridId) const {
    return OpenGrid(m_build, gridId);
}

std::vector<MapSetLinkRef> SketchMapSet::Links(const std::string& name, uint32_t level) const {
    const int64_t link = m_sketch.Link(name);
    if (link < 0) return {};
    std::vector<MapSetLinkRef> refs = m_build.layout.LinksOf(level, uint32_t(link));
    // Reading a link the other way reverses both the order of its pieces and the direction of
    // each: pieces 1, 2 become 2, 1, with their reversed flags flipped.
    if (m_sketch.IsBackwards(name)) {
        std::reverse(refs.begin(), refs.end());
        for (MapSetLinkRef& r : refs)
            r.reversed = !r.reversed;
    }
    return refs;
}

// Ids come in the order the build lists its grids; a level without grids gives an empty list.
std::vector<uint32_t> SketchMapSet::GridIds(uint32_t level) const {
    std::vector<uint32_t> ids;
    for (const MapSetGrid& g : m_build.grids)
        if (GridLevel(g.gridId) == level) ids.push_back(g.gridId);
    return ids;
}

} // namespace testsupport
