/*
 * Turns an OSM extract into the coast and country-border polygon files. ReadOsmPolygonSets passes
 * over the extract twice: first to note which ways belong to a country relation, then to locate
 * the ways and copy their lines into a PolygonSetSource. WritePolygonSetFiles lays the land rings
 * and the joined border lines out in two Family buffers, whose running counts are the indices that
 * tie sets to chains and chains to points. Disk writing starts once both buffers are complete.
 */
#include "tools/mapset/PolygonSetWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "tools/mapset/MapSetFiles.h"

namespace {

// The zoom thresholds of levels 1 to 12 (units of 100 micro-degrees of zoom radius), the navigator's
// defaults.
constexpr int64_t kZoomThresholds[12] = {50000, 17000, 7000, 2290, 1030, 400, 150, 100, 50, 25, 12, 6};
constexpr double kPixelsPerRadius = 256.0;
constexpr double kMicroDegrees = 1e6;

bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Distance in micro-degrees from p to the endless line through a and b: cross product over the
// length of ab. When a and b coincide, as the ends of a closed ring do, the distance to a is taken
// instead. Subtracting in double keeps far-apart int32 coordinates from overflowing.
double Deviation(GeoPoint p, GeoPoint a, GeoPoint b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0) return std::hypot(px, py);
    return std::fabs(px * dy - py * dx) / length;
}

// The thresholds fall from level to level, so the first one reached is the coarsest level that
// needs the point. A deviation of 2000 misses level 3 (7000 x 100 / 256 = 2734) but reaches level
// 4 (2290 x 100 / 256 = 895).
uint8_t LevelOf(double deviation) {
    for (int level = 1; level <= 12; ++level)
        if (deviation >= double(kZoomThresholds[level - 1]) * 100.0 / kPixelsPerRadius) return uint8_t(level);
    // Deviations below the last tolerance (2.3 micro-degrees), even 0, also get level 12.
    return 12;
}

// Shifting the bytes out gives little-endian order on any host; negative values go out in two's
// complement, -2 as FE FF FF FF.
void Put32(std::vector<uint8_t>& out, int64_t v) {
    const uint32_t u = uint32_t(int32_t(v));
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(u >> (8 * i)));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed after a short write too; it
    // also flushes, so a full disk may only show here.
    return std::fclose(f) == 0 && ok;
}

// chainCount and pointCount are the indices the next chain and point will get, so a record takes
// them before they advance.
struct Family {
    std::vector<uint8_t> points, thinning, chains, sets;
    uint32_t chainCount = 0;
    uint64_t pointCount = 0;

    // One set of the lines joined; nothing for no lines.
    bool AddSet(const std::vector<PolygonLine>& lines, bool thin) {
        // Lines under two points are dropped in joining, so the result can be empty even when
        // lines is not.
        const std::vector<PolygonLine> joined = JoinPolygonLines(lines);
        if (joined.empty()) return false;
        GeoPoint lo = joined[0][0], hi = joined[0][0];
        Put32(sets, chainCount);
        Put32(sets, int64_t(joined.size()));
        for (const PolygonLine& chain : joined) {
            Put32(chains, int64_t(pointCount));
            Put32(chains, int64_t(chain.size()));
            for (GeoPoint p : chain) {
                Put32(points, p.x);
                Put32(points, p.y);
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
            if (thin) {
                const std::vector<uint8_t> levels = PolygonThinningLevels(chain);
                thinning.insert(thinning.end(), levels.begin(), levels.end());
            }
            pointCount += chain.size();
            ++chainCount;
        }
        // The bounds are known only after the last point; they complete the 24-byte set record
        // begun above, as chains and points go to other buffers.
        for (int32_t v : {lo.x, lo.y, hi.x, hi.y})
            Put32(sets, v);
        return true;
    }

    // One set of one ring of land, its closing points marked in the thinning bytes.
    void AddRing(const CoastRing& ring) {
        // The ring must have at least one point, and ring.cut an entry for each point.
        GeoPoint lo = ring.points[0], hi = ring.points[0];
        Put32(sets, chainCount);
        Put32(sets, 1);
        Put32(chains, int64_t(pointCount));
        Put32(chains, int64_t(ring.points.size()));
        for (GeoPoint p : ring.points) {
            Put32(points, p.x);
            Put32(points, p.y);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
        }
        std::vector<uint8_t> levels = PolygonThinningLevels(ring.points);
        // A cut point gets 1 | 0x80 = 0x81 whatever its deviation, so thinning keeps it from level
        // 1 on.
        for (size_t i = 0; i < levels.size(); ++i)
            if (ring.cut[i]) levels[i] = uint8_t(1 | kCoastCutBit);
        thinning.insert(thinning.end(), levels.begin(), levels.end());
        pointCount += ring.points.size();
        ++chainCount;
        for (int32_t v : {lo.x, lo.y, hi.x, hi.y})
            Put32(sets, v);
    }

    bool Write(const std::string& folder, const char* base, bool thin) const {
        if (chainCount == 0) return true;
        // Nothing is put between folder and base, so folder has to end with a separator.
        const std::string stem = folder + base;
        return WriteFile(stem + ".crd", points) && (!thin || WriteFile(stem + ".thn", thinning)) &&
               WriteFile(stem + ".chn", chains) && WriteFile(stem + ".set", sets);
    }
};

bool IsTag(const osmium::TagList& tags, const char* key, const char* value) {
    const char* v = tags.get_value_by_key(key);
    return v && std::strcmp(v, value) == 0;
}

// lon() and lat() throw on an invalid location, so callers test validity first.
GeoPoint ToPoint(const osmium::Location& location) {
    return {int32_t(std::lround(location.lon() * kMicroDegrees)), int32_t(std::lround(location.lat() * kMicroDegrees))};
}

// Needs a pass of its own, since ways normally precede relations in an extract. A multimap,
// because neighbouring countries can share a border way.
class BoundaryRelations : public osmium::handler::Handler {
public:
    void relation(const osmium::Relation& relation) {
        const osmium::TagList& tags = relation.tags();
        if (!IsTag(tags, "boundary", "administrative") || !IsTag(tags, "admin_level", "2")) return;
        const size_t index = countries++;
        for (const osmium::RelationMember& m : relation.members())
            if (m.type() == osmium::item_type::way) members.emplace(m.ref(), index);
    }
    std::multimap<osmium::object_id_type, size_t> members;
    size_t countries = 0;
};

class LineCollector : public osmium::handler::Handler {
public:
    void node(const osmium::Node& node) {
        if (!node.location().valid()) return;
        const GeoPoint p = ToPoint(node.location());
        if (!m_anyNode) m_bounds = {p.x, p.y, p.x, p.y};
        m_anyNode = true;
        m_bounds = {std::min(m_bounds.minX, p.x), std::min(m_bounds.minY, p.y), std::max(m_bounds.maxX, p.x),
                    std::max(m_bounds.maxY, p.y)};
    }
    bool AnyNode() const { return m_anyNode; }
    CoastBox Bounds() const { return m_bounds; }

    // The relation pass must be finished by now: countries is sized here once, and way() indexes
    // it unchecked. Both arguments must outlive the collector.
    LineCollector(const BoundaryRelations& relations, PolygonSetSource* out) : m_relations(relations), m_out(out) {
        m_out->countries.resize(relations.countries);
    }

    void way(const osmium::Way& way) {
        const bool coast = IsTag(way.tags(), "natural", "coastline");
        const auto members = m_relations.members.equal_range(way.id());
        if (!coast && members.first == members.second) return;
        std::vector<PolygonLine> pieces(1);
        // A node without a location splits the way: A, B, missing, C, D yields AB and CD, not a
        // straight edge from B to C.
        for (const osmium::NodeRef& n : way.nodes()) {
            if (n.location().valid())
                pieces.back().push_back(ToPoint(n.location()));
            else if (!pieces.back().empty())
                pieces.emplace_back();
        }
        for (const PolygonLine& piece : pieces) {
            if (piece.size() < 2) continue;
            if (coast) m_out->coast.push_back(piece);
            for (auto it = members.first; it != members.second; ++it)
                m_out->countries[it->second].push_back(piece);
        }
    }

private:
    const BoundaryRelations& m_relations;
    PolygonSetSource* m_out;
    bool m_anyNode = false;
    CoastBox m_bounds;
};

} // namespace

// Greedy: each unused line starts a chain, which grows at either end until it closes or no unused
// line fits. Where more than two lines meet, input order decides which is taken. Time grows with
// the square of the line count.
std::vector<PolygonLine> JoinPolygonLines(std::vector<PolygonLine> lines) {
    std::vector<PolygonLine> chains;
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const PolygonLine& l) { return l.size() < 2; }),
                lines.end());
    std::vector<bool> used(lines.size(), false);
    for (size_t start = 0; start < lines.size(); ++start) {
        if (used[start]) continue;
        used[start] = true;
        PolygonLine chain = lines[start];
        for (bool grown = true; grown && !Same(chain.front(), chain.back());) {
            grown = false;
            for (size_t i = 0; i < lines.size() && !grown; ++i) {
                if (used[i]) continue;
                const PolygonLine& l = lines[i];
                // The shared point is left out when a line is attached: chain A B C and line E D C
                // give A B C D E. The chain keeps the direction of its starting line.
                if (Same(chain.back(), l.front())) {
                    chain.insert(chain.end(), l.begin() + 1, l.end());
                } else if (Same(chain.back(), l.back())) {
                    chain.insert(chain.end(), l.rbegin() + 1, l.rend());
                } else if (Same(chain.front(), l.back())) {
                    chain.insert(chain.begin(), l.begin(), l.end() - 1);
                } else if (Same(chain.front(), l.front())) {
                    chain.insert(chain.begin(), l.rbegin(), l.rend() - 1);
                } else {
                    continue;
                }
                used[i] = grown = true;
            }
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

// Douglas-Peucker run to the last point, recording a level instead of dropping points. The
// explicit stack replaces recursion, which could get as deep as the chain is long.
std::vector<uint8_t> PolygonThinningLevels(const PolygonLine& chain) {
    std::vector<uint8_t> levels(chain.size(), 12);
    if (chain.empty()) return levels;
    levels.front() = levels.back() = 1;
    // Runs to split: first, last, the level of the point that made the run.
    struct Run {
        size_t first, last;
        uint8_t parent;
    };
    std::vector<Run> runs{{0, chain.size() - 1, 1}};
    while (!runs.empty()) {
        const Run r = runs.back();
        runs.pop_back();
        if (r.last <= r.first + 1) continue;
        size_t far = r.first + 1;
        // Starts below 0 so that a run of points exactly on the line still picks one; ties go to
        // the earliest.
        double worst = -1;
        for (size_t i = r.first + 1; i < r.last; ++i) {
            const double d = Deviation(chain[i], chain[r.first], chain[r.last]);
            if (d > worst) {
                worst = d;
                far = i;
            }
        }
        // A later split can deviate more than the one before it. With parent level 5 and a
        // deviation that alone gives 3, the point gets 5.
        levels[far] = std::max(r.parent, LevelOf(worst));
        runs.push_back({r.first, far, levels[far]});
        runs.push_back({far, r.last, levels[far]});
    }
    return levels;
}

// After a failure *out can hold what was read so far, and *error the reason.
bool ReadOsmPolygonSets(const std::string& extract, PolygonSetSource* out, std::string* error) {
    *out = {};
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    try {
        const osmium::io::File file{extract};
        BoundaryRelations relations;
        {
            osmium::io::Reader reader(file, osmium::osm_entity_bits::relation);
            osmium::apply(reader, relations);
            // Closed explicitly because close() can throw a late read error, which the destructor
            // would swallow.
            reader.close();
        }
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        // Otherwise a way naming a node absent from the extract would throw; now that location
        // stays invalid and way() splits there.
        locations.ignore_errors();
        LineCollector collector(relations, out);
        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        const osmium::Box header = reader.header().box();
        // locations must precede collector: it stores the node positions and fills them into each
        // way before way() reads them.
        osmium::apply(reader, locations, collector);
        reader.close();
        if (header.valid()) {
            const GeoPoint lo = ToPoint(header.bottom_left()), hi = ToPoint(header.top_right());
            out->box = {lo.x, lo.y, hi.x, hi.y};
            out->hasBox = !out->box.Empty();
        }
        // Also reached when the header's box is Empty(). If the node bounds are too, hasBox stays
        // false and PolygonSetBox uses the lines.
        if (!out->hasBox && collector.AnyNode()) {
            out->box = collector.Bounds();
            out->hasBox = !out->box.Empty();
        }
        return true;
    } catch (const std::exception& e) {
        *error = "cannot read the coast and boundaries of " + extract + ": " + e.what();
    } catch (...) {
        *error = "cannot read the coast and boundaries of " + extract;
    }
    return false;
}

CoastBox PolygonSetBox(const PolygonSetSource& source) {
    if (source.hasBox) return source.box;
    bool any = false;
    CoastBox box;
    auto add = [&](const PolygonLine& line) {
        for (GeoPoint p : line) {
            if (!any) box = {p.x, p.y, p.x, p.y};
            any = true;
            box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
                   std::max(box.maxY, p.y)};
        }
    };
    for (const PolygonLine& line : source.coast)
        add(line);
    for (const auto& country : source.countries)
        for (const PolygonLine& line : country)
            add(line);
    return box;
}

CoastLand PolygonSetCoastLand(const PolygonSetSource& source) {
    return BuildCoastLand(JoinPolygonLines(source.coast), PolygonSetBox(source));
}

bool WritePolygonSetFiles(const std::string& folder, const PolygonSetSource& source, const CoastLand& land,
                          PolygonSetReport* report) {
    Family coast, political;
    uint32_t islands = 0;
    for (const CoastRing& ring : land.rings) {
        coast.AddRing(ring);
        islands += ring.island ? 1 : 0;
    }
    uint32_t sets = 0;
    // A country without usable lines adds no set, so set numbers can differ from country indices:
    // if only countries 0 and 2 have lines, they become sets 0 and 1.
    for (const std::vector<PolygonLine>& country : source.countries)
        sets += political.AddSet(country, false) ? 1 : 0;
    // Filled before writing, so the counts are there even when a file fails; report may be null.
    if (report) {
        *report = {};
        report->coastSets = uint32_t(land.rings.size());
        report->coastChains = coast.chainCount;
        report->coastPoints = coast.pointCount;
        report->islands = islands;
        report->brokenCoastlines = land.brokenChains;
        report->seaWritten = land.complete;
        report->coastProblem = land.problem;
        report->politicalSets = sets;
        report->politicalChains = political.chainCount;
    }
    return coast.Write(folder, "coast", true) && political.Write(folder, "politcal", false);
}

bool WritePolygonSetFiles(const std::string& folder, const PolygonSetSource& source,
                          PolygonSetReport* report) {
    return WritePolygonSetFiles(folder, source, PolygonSetCoastLand(source), report);
}
