/*
 * Turns an OpenStreetMap extract into a road network and writes that network as an installed map
 * set. One pass over the file collects drivable ways, turn restrictions and motorway junctions
 * under their OSM ids; the builder then cuts the ways into links and turns the restrictions into
 * link sequences, which needs every link to exist first. Lanes, signs, places and, with a category
 * file, points of interest are added to the finished network. The import writes grids, tables and
 * polygons into a temporary folder inside the target folder and moves them into place only once
 * all of them have been written.
 */
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/TmcTables.h"

#include <cstring>

#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

#include "tools/mapset/OsmLanes.h"
#include "tools/mapset/OsmPolygons.h"
#include "tools/mapset/OsmStreetTypes.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/OsmiumReading.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kTenthsOfMicroDegree = 10; // libosmium keeps coordinates in 1e-7 degrees
constexpr const char* kTempPrefix = ".mapset-import-";
constexpr const char* kOldPolygonsName = "replaced-polygons";
constexpr const char* kOldPOISetName = "replaced-places";
constexpr const char* kOldLandmarksName = "replaced-landmarks";

// When `located` is false, `point` is a default value and must not be used; Runs leaves such nodes
// out.
struct WayNode {
    int64_t id;
    GeoPoint point;
    bool located;
};

// Nodes stay in way order with the unlocated ones included, because those mark where the way has
// to be cut.
struct DrivableWay {
    int64_t id;
    RoadLinkSpec spec; // tags only; nodes and shape are set per link
    OsmWayAttributes attributes;
    std::vector<WayNode> nodes;
};

// A via member of a restriction. OSM numbers nodes and ways separately, so the same `ref` can mean
// either one and `isWay` has to go with it.
struct Member {
    int64_t ref;
    bool isWay;
};

// A restriction still in OSM ids. It can only be turned into links after every way has been cut,
// so the collector just stores it. The via members keep the order of the relation, which is taken
// as the driving order.
struct Restriction {
    bool only = false; // only_*: every other turn is forbidden
    uint16_t vehicles = kRoadAccessAll;
    std::vector<int64_t> fromWays;
    std::vector<Member> via;
    std::vector<int64_t> toWays;
};

// Rounds to the nearest unit, halves away from zero: 15 gives (15 + 5) / 10 = 2 and -15 gives -2.
// Integer division cuts towards zero, so negative values are mirrored first; adding the half to
// them directly would round them the wrong way.
int32_t ToMicroDegrees(int32_t tenthsOfMicro) {
    const int32_t half = kTenthsOfMicroDegree / 2;
    return tenthsOfMicro >= 0 ? (tenthsOfMicro + half) / kTenthsOfMicroDegree
                              : -((-tenthsOfMicro + half) / kTenthsOfMicroDegree);
}

// The vehicles a restriction relation holds for, from its restriction key and except; 0: none (or the
// relation is no restriction). The restriction value goes to `value`.
uint16_t RestrictionVehicles(const OsmTagSource& tags, std::string* value) {
    // For any other relation `value` stays untouched, and an empty value with no vehicles is how
    // the caller tells that the relation is no restriction.
    const char* type = tags.Get("type");
    if (!type || std::string_view(type) != "restriction") return 0;
    struct Key {
        const char* key;
        uint16_t vehicles;
    };
    // The order matters: the first key present decides both value and vehicles. A relation with
    // both `restriction` and `restriction:hgv` is read by the plain key alone.
    constexpr Key kKeys[] = {
        {"restriction", kRoadAccessAll},
        {"restriction:motor_vehicle", kOsmAccessCars | kOsmAccessBuses | kOsmAccessTrucks},
        {"restriction:motorcar", kOsmAccessCars},
        {"restriction:hgv", kOsmAccessTrucks}};
    uint16_t vehicles = 0;
    for (const Key& k : kKeys) {
        if (const char* v = tags.Get(k.key)) {
            *value = v;
            vehicles = k.vehicles;
            break;
        }
    }
    // Exceptions only clear bits. `restriction:hgv` with `except=hgv` ends at 0 while `value`
    // stays set, so the relation still counts as a restriction that was read, and is then skipped.
    if (const char* except = tags.Get("except")) {
        for (const std::string& e : SplitOsmList(except)) {
            if (e == "motorcar" || e == "motor_vehicle") vehicles &= ~kOsmAccessCars;
            if (e == "hgv" || e == "motor_vehicle") vehicles &= ~kOsmAccessTrucks;
            if (e == "bus" || e == "psv" || e == "motor_vehicle") vehicles &= ~kOsmAccessBuses;
        }
    }
    return vehicles;
}

// Receives the objects of the extract one by one and copies out what is needed, since the reader's
// buffers do not outlive the callbacks. It resolves nothing between objects; ids are matched up
// after the whole file has been read.
class Collector : public osmium::handler::Handler {
public:
    Collector(OsmImportReport* report, int32_t country)
        : m_report(report), m_refs(country, &report->routes) {}

    void way(const osmium::Way& way) {
        ++m_report->waysRead;
        const OsmiumTags tags(way.tags());
        const OsmRoadKind kind = ReadOsmRoadKind(tags);
        if (!kind.drivable) return;
        ++m_report->drivableWays;
        DrivableWay w;
        w.id = way.id();
        // The order is fixed: the street types work on the names this call fills in, and the way
        // attributes are applied on top of the finished tags.
        ReadOsmLinkTags(tags, kind, &w.spec, &m_refs);
        ApplyOsmStreetTypes(&w.spec.names);
        w.attributes = ReadOsmWayAttributes(tags);
        ApplyOsmWayAttributes(w.attributes, &w.spec);
        // The locations were put into the node references by the location handler that runs before
        // this one. A node outside the extract has an invalid location; it is kept as unlocated so
        // that the way is cut there and not drawn straight across the gap.
        for (const osmium::NodeRef& n : way.nodes()) {
            const osmium::Location l = n.location();
            const bool located = l.valid();
            w.nodes.push_back(WayNode{n.ref(),
                                      located ? GeoPoint{ToMicroDegrees(l.x()), ToMicroDegrees(l.y())} : GeoPoint{},
                                      located});
        }
        ways.push_back(std::move(w));
    }

    // The exit numbers of motorway junctions, for the TMC locations at those nodes.
    void node(const osmium::Node& node) {
        // The tag lookup gives a null pointer for a missing key, so each result is tested before
        // it is used as a string.
        const char* highway = node.tags()["highway"];
        if (highway == nullptr || std::strcmp(highway, "motorway_junction") != 0) return;
        const char* ref = node.tags()["ref"];
        const char* name = node.tags()["name"];
        // A junction with a name but no number goes only into `junctions`; one with a number goes
        // into both maps.
        if (ref) junctionRefs[node.id()] = ref;
        if (ref || name) junctions[node.id()] = OsmJunctionNode{ref ? ref : "", name ? name : ""};
    }

    void relation(const osmium::Relation& relation) {
        const OsmiumTags tags(relation.tags());
        std::string value;
        const uint16_t vehicles = RestrictionVehicles(tags, &value);
        // No vehicles but a value means that `except` removed them all. Such a relation goes on,
        // to be counted as read and then as skipped.
        if (vehicles == 0 && value.empty()) return;
        ++m_report->restrictionsRead;
        Restriction r;
        r.vehicles = vehicles;
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: `only_straight_on` passes, a value with `only_` further in does not.
        r.only = value.rfind("only_", 0) == 0;
        const bool no = value.rfind("no_", 0) == 0;
        // Members with other roles, or of a type that does not fit their role, are passed over. If
        // a needed role ends up empty, AddRestriction rejects the restriction.
        for (const osmium::RelationMember& m : relation.members()) {
            const std::string_view role = m.role();
            const bool isWay = m.type() == osmium::item_type::way;
            if (role == "from" && isWay) r.fromWays.push_back(m.ref());
            else if (role == "to" && isWay) r.toWays.push_back(m.ref());
            else if (role == "via" && (isWay || m.type() == osmium::item_type::node))
                r.via.push_back(Member{m.ref(), isWay});
        }
        // Each relation counted as read ends up counted once more, either as skipped here or as
        // applied or skipped in the builder, so the two counts add up to those read.
        if ((!r.only && !no) || vehicles == 0) {
            ++m_report->restrictionsSkipped;
            return;
        }
        restrictions.push_back(std::move(r));
    }

    std::vector<DrivableWay> ways;
    std::vector<Restriction> restrictions;
    // Both maps are keyed by OSM node id and may hold junctions that lie on no drivable way;
    // ReadOsmRoadNetwork filters those out.
    std::unordered_map<int64_t, std::string> junctionRefs;
    std::unordered_map<int64_t, OsmJunctionNode> junctions; // ref and name

private:
    OsmImportReport* m_report;
    OsmRouteRefs m_refs;
};

// One link of a way: its network link and the OSM nodes at its ends (the network's direction).
struct WayPiece {
    uint32_t link;
    int64_t from;
    int64_t to;
};

// Cuts ways into links at shared nodes and rewrites restrictions as sequences of those links.
// Build is meant to run once per object: the use counts and pieces gathered from the ways stay in
// the members and are read by the later steps.
class NetworkBuilder {
public:
    NetworkBuilder(const OsmImportOptions& options, OsmRoadNetwork* out, OsmImportReport* report)
        : m_options(options), m_out(out), m_report(report) {}

    // Uses must be counted over all ways before the first one is cut, because a node may turn out
    // to be a junction only through a later way.
    void Build(const std::vector<DrivableWay>& ways, const std::vector<Restriction>& restrictions) {
        CountUses(ways);
        for (const DrivableWay& w : ways)
            AddWay(w);
        // Sized once all ways are in, when the number of network nodes is final. A link with the
        // same node at both ends is listed once, so that it cannot become a target twice.
        m_linksAt.assign(m_out->network.NodeCount(), {});
        for (uint32_t l = 0; l < m_out->network.LinkCount(); ++l) {
            m_linksAt[m_out->network.Link(l).from].push_back(l);
            if (m_out->network.Link(l).to != m_out->network.Link(l).from)
                m_linksAt[m_out->network.Link(l).to].push_back(l);
        }
        for (const Restriction& r : restrictions) {
            if (AddRestriction(r))
                ++m_report->restrictionsApplied;
            else
                ++m_report->restrictionsSkipped;
        }
    }

private:
    // A node is a junction when drivable ways use it more than once in all.
    void CountUses(const std::vector<DrivableWay>& ways) {
        // Directly repeated nodes count once, so a doubled node does not become a junction. The
        // start of a closed way counts twice: nodes 1, 2, 3, 1 give node 1 two uses and make it a
        // junction.
        for (const DrivableWay& w : ways)
            for (size_t i = 0; i < w.nodes.size(); ++i)
                if (i == 0 || w.nodes[i].id != w.nodes[i - 1].id) ++m_uses[w.nodes[i].id];
    }

    // Network nodes are made on first use and only for the ends of links. Finding an OSM id in
    // `nodes` therefore means that a link starts or ends there; a mere shape point is not found.
    uint32_t NodeFor(const WayNode& n) {
        auto [it, added] = m_out->nodes.emplace(n.id, 0);
        if (added) it->second = m_out->network.AddNode(n.point);
        return it->second;
    }

    // The runs of located nodes, repeated nodes dropped.
    static std::vector<std::vector<WayNode>> Runs(const DrivableWay& w) {
        // With X unlocated, the nodes A, B, X, C, D give the runs A-B and C-D. An unlocated node
        // at the end leaves an empty last run, which AddWay drops for being shorter than two
        // nodes.
        std::vector<std::vector<WayNode>> runs(1);
        for (const WayNode& n : w.nodes) {
            if (!n.located) {
                if (!runs.back().empty()) runs.emplace_back();
                continue;
            }
            if (!runs.back().empty() && runs.back().back().id == n.id) continue;
            runs.back().push_back(n);
        }
        return runs;
    }

    void AddWay(const DrivableWay& w) {
        // The entry is made up front and erased again when no link comes out, so `m_pieces` never
        // keeps an empty list. ViaWay and ViaWays rely on this when they take the first and last
        // piece.
        std::vector<WayPiece>& pieces = m_pieces[w.id];
        for (const std::vector<WayNode>& run : Runs(w)) {
            if (run.size() < 2) continue;
            size_t start = 0;
            for (size_t i = 1; i < run.size(); ++i) {
                // A cut falls at every node with two or more uses and at the end of the run. In a
                // run of five nodes where only the third is shared, the links are 0-2 and 2-4.
                if (i + 1 < run.size() && m_uses[run[i].id] < 2) continue;
                AddPiece(w, run, start, i, &pieces);
                start = i;
            }
        }
        if (pieces.empty()) {
            ++m_report->waysWithoutLinks;
            m_pieces.erase(w.id);
            return;
        }
        std::vector<uint32_t>& links = m_out->wayLinks[w.id];
        for (const WayPiece& p : pieces)
            links.push_back(p.link);
    }

    // The link from run[first] to run[last]; a loop back to its own start is split at its middle point.
    void AddPiece(const DrivableWay& w, const std::vector<WayNode>& run, size_t first, size_t last,
                  std::vector<WayPiece>* pieces) {
        if (run[first].id == run[last].id) {
            if (last - first < 2) return; // there and back over one node: nothing to drive
            // With `first` 0 and `last` 3 the middle is 1, which gives the links 0-1 and 1-3. The
            // middle node has a single use, otherwise AddWay would have cut there, so neither half
            // closes on itself again.
            const size_t middle = (first + last) / 2;
            AddPiece(w, run, first, middle, pieces);
            AddPiece(w, run, middle, last, pieces);
            return;
        }
        // Copied for each link, so that the nodes and shape set below do not leak into the way's
        // next link.
        RoadLinkSpec spec = w.spec;
        spec.from = NodeFor(run[first]);
        spec.to = NodeFor(run[last]);
        spec.country = m_options.country;
        spec.jurisdiction = m_options.state;
        // Two OSM nodes can round to the same micro-degree point. Comparing with the last point
        // kept, starting from the link's start, drops the repeats.
        GeoPoint previous = run[first].point;
        for (size_t i = first + 1; i < last; ++i) {
            const GeoPoint p = run[i].point;
            if (p.x == previous.x && p.y == previous.y) continue;
            spec.shape.push_back(p);
            previous = p;
        }
        const GeoPoint end = run[last].point;
        // The end is not part of the shape, so a last shape point equal to it goes as well.
        // Removing one is enough, because neighbouring shape points already differ.
        if (!spec.shape.empty() && spec.shape.back().x == end.x && spec.shape.back().y == end.y)
            spec.shape.pop_back();
        pieces->push_back(WayPiece{m_out->network.AddLink(spec), run[first].id, run[last].id});
    }

    // The links of a way that end at an OSM node.
    std::vector<uint32_t> LinksOfWayAt(int64_t way, int64_t node) const {
        // When the way was cut at this node, two of its links are returned: pieces 1-2 and 2-3
        // both touch node 2. A way without links gives an empty list.
        std::vector<uint32_t> out;
        const auto it = m_pieces.find(way);
        if (it == m_pieces.end()) return out;
        for (const WayPiece& p : it->second)
            if (p.from == node || p.to == node) out.push_back(p.link);
        return out;
    }

    std::vector<uint32_t> LinksOfWaysAt(const std::vector<int64_t>& ways, int64_t node) const {
        std::vector<uint32_t> out;
        for (int64_t w : ways)
            for (uint32_t l : LinksOfWayAt(w, node))
                out.push_back(l);
        return out;
    }

    // A via way driven from one of its ends to the other: its links in driving order and the far end.
    bool ViaWay(int64_t way, int64_t entry, std::vector<uint32_t>* links, int64_t* exit) const {
        // The links are appended before the way is checked for gaps, so on false `links` may hold
        // part of it and the caller has to discard them.
        const auto it = m_pieces.find(way);
        if (it == m_pieces.end()) return false;
        const std::vector<WayPiece>& p = it->second;
        // A closed way begins and ends at the same node; it matches here and is taken in its own
        // direction.
        if (p.front().from == entry) {
            for (const WayPiece& piece : p)
                links->push_back(piece.link);
            *exit = p.back().to;
        } else if (p.back().to == entry) {
            for (size_t i = p.size(); i-- > 0;)
                links->push_back(p[i].link);
            *exit = p.front().from;
        } else {
            return false;
        }
        for (size_t i = 1; i < p.size(); ++i)
            if (p[i].from != p[i - 1].to) return false; // a way cut by missing nodes is no usable via
        return true;
    }

    // The via ways from the end the from ways touch: that end, their links, the node the last one leaves
    // at.
    bool ViaWays(const Restriction& r, int64_t* entryOut, std::vector<uint32_t>* links, int64_t* exit) const {
        // Expects at least one via member, which AddRestriction has checked.
        const auto first = m_pieces.find(r.via.front().ref);
        if (first == m_pieces.end()) return false;
        // Either end of the first via way may be the entry, and the from ways decide which. With
        // via ways A-B and B-C and a from way touching A, the walk goes A, B, C and the exit is C.
        for (int64_t entry : {first->second.front().from, first->second.back().to}) {
            if (LinksOfWaysAt(r.fromWays, entry).empty()) continue;
            // A failed try from the first end may have left links behind.
            links->clear();
            int64_t at = entry;
            bool ok = true;
            for (const Member& m : r.via)
                ok = ok && m.isWay && ViaWay(m.ref, at, links, &at);
            if (ok) {
                *entryOut = entry;
                *exit = at;
                return true;
            }
        }
        return false;
    }

    void Forbid(std::vector<uint32_t> links, uint16_t vehicles) {
        m_out->network.AddRestriction(RoadTurnRestriction{std::move(links), vehicles});
        // Counts link sequences, not relations: one applied relation can add several, for instance
        // when two links of the from way touch the via node.
        ++m_report->turnRestrictions;
    }

    // Returns false when a role is missing or cannot be matched to links. Otherwise each from link
    // is combined with each target, with the via links in between.
    bool AddRestriction(const Restriction& r) {
        if (r.fromWays.empty() || r.toWays.empty() || r.via.empty()) return false;
        std::vector<uint32_t> via;
        int64_t entry = 0;
        int64_t exit = 0;
        // A single via node is both entry and exit, and no via links are needed. Several via
        // members must all be ways; ViaWays turns down anything else.
        if (r.via.size() == 1 && !r.via[0].isWay) {
            entry = exit = r.via[0].ref;
        } else if (!ViaWays(r, &entry, &via, &exit)) {
            return false;
        }
        const std::vector<uint32_t> from = LinksOfWaysAt(r.fromWays, entry);
        const std::vector<uint32_t> to = LinksOfWaysAt(r.toWays, exit);
        if (from.empty() || to.empty()) return false;
        const auto it = m_out->nodes.find(exit);
        if (it == m_out->nodes.end()) return false;
        std::vector<uint32_t> targets;
        // An `only_` rule is stored as its opposite. With links 1, 2, 3 and 4 at the exit and 2 as
        // the permitted one, the targets are 1, 3 and 4.
        if (r.only) {
            for (uint32_t l : m_linksAt[it->second])
                if (std::find(to.begin(), to.end(), l) == to.end()) targets.push_back(l);
        } else {
            targets = to;
        }
        for (uint32_t f : from)
            for (uint32_t t : targets) {
                std::vector<uint32_t> sequence{f};
                sequence.insert(sequence.end(), via.begin(), via.end());
                sequence.push_back(t);
                if (Meets(sequence)) Forbid(std::move(sequence), r.vehicles);
            }
        return true;
    }

    // Checks neighbouring pairs only; a negative result of SharedNode means that the two links
    // have no node in common.
    bool Meets(const std::vector<uint32_t>& links) const {
        for (size_t i = 0; i + 1 < links.size(); ++i)
            if (m_out->network.SharedNode(links[i], links[i + 1]) < 0) return false;
        return true;
    }

    // Held by reference, so the options must outlive the builder.
    const OsmImportOptions& m_options;
    OsmRoadNetwork* m_out;
    OsmImportReport* m_report;
    // Keyed by OSM node id; a count of two or more makes the node a cut point.
    std::unordered_map<int64_t, uint32_t> m_uses;
    // Keyed by OSM way id, with the pieces in way order. Ways that gave no link have no entry.
    std::unordered_map<int64_t, std::vector<WayPiece>> m_pieces;
    // Indexed by network node, not OSM id; each link is listed at both of its ends.
    std::vector<std::vector<uint32_t>> m_linksAt;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the file into the collector; false with the reader's message when it cannot.
bool ReadExtract(const std::string& extract, Collector* collector, std::string* error) {
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    // The reader reports failures by throwing. They end here and become a message, so callers only
    // have to look at the return value.
    try {
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        locations.ignore_errors(); // nodes outside the extract are cut away, not fatal
        osmium::io::Reader reader(extract, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                               osmium::osm_entity_bits::relation);
        // The handlers run in this order for each object: `locations` has to fill in a way's node
        // positions before the collector sees the way. This also relies on the file listing its
        // nodes ahead of its ways.
        osmium::apply(reader, locations, *collector);
        // Closed explicitly because an error that shows up only at the end is thrown here, while
        // the reader's destructor would swallow it.
        reader.close();
        return true;
    } catch (const std::exception& e) {
        *error = "cannot read " + extract + ": " + e.what();
    } catch (...) {
        *error = "cannot read " + extract;
    }
    return false;
}

// `data/san-marino-latest.osm.pbf` becomes `san_marino_latest`: the folder goes, then everything
// from the first dot. A file name that starts with a dot leaves nothing and gives `OSM`.
std::string SetNameOf(const std::string& extract) {
    std::string name = fs::path(extract).filename().string();
    name = name.substr(0, name.find('.'));
    std::replace(name.begin(), name.end(), '-', '_'); // '-' separates the product name's pieces
    return name.empty() ? "OSM" : name;
}

// For filesystem calls that report through an error code; `error` is written only on failure.
bool Failed(const std::error_code& ec, const std::string& what, std::string* error) {
    if (!ec) return false;
    *error = what + ": " + ec.message();
    return true;
}

} // namespace

// `out` is emptied first and may be partly filled after a failure. The counters in `report` are
// added to and not reset, so a fresh report is expected.
int ReadOsmRoadNetwork(const std::string& extract, const OsmImportOptions& options, OsmRoadNetwork* out,
                       OsmImportReport* report, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    *out = OsmRoadNetwork();
    Collector collector(report, options.country);
    if (!ReadExtract(extract, &collector, error)) return OsmImportResult::kReadFailed;
    AddOsmStreetTypes(&out->network);
    NetworkBuilder(options, out, report).Build(collector.ways, collector.restrictions);
    // Translates OSM ids to network nodes. A junction that is not at the end of a link has no
    // network node and is left out.
    for (const auto& [id, ref] : collector.junctionRefs)
        if (const auto node = out->nodes.find(id); node != out->nodes.end()) out->junctionRefs[node->second] = ref;
    std::unordered_map<uint32_t, OsmJunctionNode> junctions;
    for (const auto& [id, junction] : collector.junctions) {
        if (const auto node = out->nodes.find(id); node != out->nodes.end())
            junctions[node->second] = junction;
        else
            ++report->lanes.junctionsOffRoads;
    }
    // The attributes are moved out of the collected ways, so this has to come after the builder
    // and those ways must not be read for them again.
    std::vector<OsmLaneWay> laneWays;
    for (DrivableWay& w : collector.ways)
        if (const auto links = out->wayLinks.find(w.id); links != out->wayLinks.end())
            laneWays.push_back(OsmLaneWay{links->second, std::move(w.attributes)});
    AddOsmLanesAndSigns(laneWays, junctions, &out->network, &report->lanes);
    report->nodes = out->network.NodeCount();
    report->links = out->network.LinkCount();
    for (uint32_t l = 0; l < out->network.LinkCount(); ++l)
        if (out->network.Link(l).speedLimitMph != 0) ++report->speedLimitLinks;
    // A file without drivable roads can be read without error, so this case has its own result
    // code.
    if (out->network.LinkCount() == 0) {
        *error = extract + " has no road a car can drive";
        return OsmImportResult::kNoRoads;
    }
    // The category file switches on both points of interest and landmarks; ImportOsmExtract tests
    // the same option before writing them.
    if (!options.poiCategoryFile.empty()) {
        if (!out->poiCategories.Load(options.poiCategoryFile, error)) return OsmImportResult::kBadOptions;
        for (const std::string& warning : out->poiCategories.Warnings())
            std::fprintf(stderr, "%s, %s\n", options.poiCategoryFile.c_str(), warning.c_str());
        if (!ReadOsmPOIs(extract, out->poiCategories, &out->pois, &report->pois, error))
            return OsmImportResult::kReadFailed;
        if (!ReadOsmLandmarks(extract, &out->landmarks, &report->landmarks, error))
            return OsmImportResult::kReadFailed;
    }
    const int places = ReadOsmPlaces(extract, options, out, &report->places, error);
    report->readSeconds = SecondsSince(start);
    return places;
}

int ImportOsmExtract(const std::string& extract, const std::string& folder, const OsmImportOptions& options,
                     OsmImportReport* report, std::string* error, OsmRoadNetwork* network, MapSetBuild* build) {
    // Checked before the slow reading starts.
    if (folder.empty() || options.regionCode.empty()) {
        *error = "no folder or region code";
        return OsmImportResult::kBadOptions;
    }
    OsmRoadNetwork local;
    // The caller may pass its own network to keep it; otherwise a local one lives until the end of
    // the import.
    OsmRoadNetwork& osm = network ? *network : local;
    int r = ReadOsmRoadNetwork(extract, options, &osm, report, error);
    if (r != OsmImportResult::kOk) return r;
    std::vector<MapPolygon> polygons;
    if (!ReadOsmPolygons(extract, &polygons, error)) return OsmImportResult::kReadFailed;
    PolygonSetSource polygonSets;
    if (!ReadOsmPolygonSets(extract, &polygonSets, error)) return OsmImportResult::kReadFailed;
    // Comes before anything is written, so a network that fails here leaves the folder as it was.
    if (const int v = osm.network.Validate(); v != RoadNetworkResult::kOk) {
        *error = "the road network cannot be stored (" + std::to_string(v) + ")";
        return OsmImportResult::kBadNetwork;
    }
    const auto start = std::chrono::steady_clock::now();
    MapSetFileOptions files;
    files.storage = options.storage;
    files.regionCode = options.regionCode;
    // For region code EU, extract `monaco.osm.pbf`, no set name and region number 3, the name ends
    // in `EU-monaco-3`. A set name from the options is used as given, without the replacement of
    // '-' that SetNameOf makes.
    files.productName = "Trovela OpenStreetMap." + options.regionCode + "-" +
                        (options.setName.empty() ? SetNameOf(extract) : options.setName) + "-" +
                        std::to_string(options.regionNumber);
    // The process id keeps imports running at the same time in different processes apart. Whatever
    // an earlier process with the same id left behind is cleared next.
    const std::string temp = (fs::path(folder) / (kTempPrefix + std::to_string(getpid()))).string();
    std::error_code ec;
    fs::remove_all(temp, ec);
    MapSetBuild localBuild;
    int filesResult = MapSetResult::kOk;
    // From here `r` holds codes of the build step, not OsmImportResult values; the branches at the
    // end translate them. Returning it before that would hand the caller a code of the wrong kind.
    r = WriteRoadNetworkMapSet(temp, osm.network, options.build, files, build ? build : &localBuild,
                               &report->files, &filesResult);
    if (r == MapSetBuildResult::kOk && !options.synonymFile.empty()) {
        fs::copy_file(options.synonymFile, MapSetDataFolder(temp, files) + "synonym.tab", ec);
        if (Failed(ec, "cannot copy " + options.synonymFile, error)) r = MapSetBuildResult::kFilesFailed;
    }
    // The street-word abbreviations go beside the place-name synonyms: the geocoder reads them there when
    // the installed info folder has none.
    for (const std::string* from : {&options.typeSynonymFile, &options.affixSynonymFile}) {
        // Goes on only while all is well, so the first failure keeps its message.
        if (r != MapSetBuildResult::kOk || from->empty()) continue;
        const char* name = from == &options.typeSynonymFile ? "synonym.typ" : "synonym.afx";
        fs::copy_file(*from, MapSetDataFolder(temp, files) + name, ec);
        if (Failed(ec, "cannot copy " + *from, error)) r = MapSetBuildResult::kFilesFailed;
    }
    const bool withPOIs = !options.poiCategoryFile.empty();
    const std::string poiSetName = options.setName.empty() ? SetNameOf(extract) : options.setName;
    if (r == MapSetBuildResult::kOk) {
        const MapSetBuild& built = build ? *build : localBuild;
        // The TMC location table of the main roads and its link index, beside the grids.
        TmcBuiltTables tmc;
        // Needs the layout of the build just made, which says which grid links each declared link
        // became.
        BuildTmcLocationTables(osm.network, built.layout, osm.junctionRefs, TmcTableOptions(), &tmc);
        if (!WriteTmcLocationFiles(MapSetDataFolder(temp, files), tmc, error)) r = MapSetBuildResult::kFilesFailed;
        report->tmcLocations = uint32_t(tmc.locations.size());
    }
    if (r == MapSetBuildResult::kOk) {
        const MapSetBuild& built = build ? *build : localBuild;
        const std::string tempPOIs = OsmPOIPlacesFolder(MapSetDataFolder(temp, files)) + poiSetName + "/";
        const std::string finalPOIs = OsmPOIPlacesFolder(MapSetDataFolder(folder, files)) + poiSetName + "/";
        const std::string tempLandmarks =
            OsmPOIPlacesFolder(MapSetDataFolder(temp, files)) + kOsmLandmarkSetName + "/";
        const std::string finalLandmarks =
            OsmPOIPlacesFolder(MapSetDataFolder(folder, files)) + kOsmLandmarkSetName + "/";
        // The land closed once: the coast sets draw it far out, the polygon cells' sea close in.
        const CoastLand land = PolygonSetCoastLand(polygonSets);
        const CoastBox box = PolygonSetBox(polygonSets);
        // Each writer runs only if the ones before it succeeded, and all of them write below the
        // temporary folder. The final folders are touched only in the last branch.
        if (WriteMapSetPolygons(MapSetPolygonFolder(temp, files), built.grids, polygons, &report->polygons,
                                &land, &box) != MapSetResult::kOk ||
            !WritePolygonSetFiles(MapSetPolygonFolder(temp, files), polygonSets, land,
                                  &report->polygonSets)) {
            *error = "writing the polygon files failed";
            r = OsmImportResult::kWriteFailed;
        } else if (withPOIs && !WriteOsmPOISet(MapSetDataFolder(temp, files), poiSetName, osm.poiCategories,
                                               osm.pois, &report->pois, error)) {
            r = OsmImportResult::kWriteFailed;
        } else if (withPOIs && !WriteOsmLandmarkSet(MapSetDataFolder(temp, files), osm.landmarks,
                                                    &report->landmarks, error)) {
            r = OsmImportResult::kWriteFailed;
        } else {
            // The chain stops at the first move that fails, and the info files follow only after
            // the last move has succeeded.
            r = MoveMapSetFolderIntoPlace(temp, MapSetDataFolder(temp, files), MapSetDataFolder(folder, files),
                                          kReplacedDataName, error) &&
                        MoveMapSetFolderIntoPlace(temp, MapSetPolygonFolder(temp, files),
                                                  MapSetPolygonFolder(folder, files), kOldPolygonsName, error) &&
                        MoveMapSetCitiesIntoPlace(temp, files, folder, error) &&
                        (!withPOIs || MoveMapSetFolderIntoPlace(temp, tempPOIs, finalPOIs, kOldPOISetName, error)) &&
                        (!withPOIs || MoveMapSetFolderIntoPlace(temp, tempLandmarks, finalLandmarks,
                                                                kOldLandmarksName, error))
                    ? OsmImportResult::kOk
                    : OsmImportResult::kWriteFailed;
            // Written straight into the target folder, not by way of the temporary one.
            if (r == OsmImportResult::kOk && WriteMapSetInfoFiles(folder, osm.network.regions) != MapSetResult::kOk) {
                *error = "cannot write the info files into " + folder;
                r = OsmImportResult::kWriteFailed;
            }
            if (r == OsmImportResult::kOk && !options.tmcEventFile.empty()) {
                std::vector<TmcEventSpec> events;
                if (!ReadTmcEventList(options.tmcEventFile, &events, error) ||
                    !WriteTmcEventCodeFile((fs::path(folder) / "info" / "tmcevtcode.dat").string(), events, error))
                    r = OsmImportResult::kWriteFailed;
            }
        }
    } else if (r == MapSetBuildResult::kFilesFailed) {
        // A more exact message from a failed copy or table is kept; the numeric code is used only
        // when there is none. This expects `error` to be empty when the import starts.
        if (error->empty()) *error = "writing the data set failed (" + std::to_string(filesResult) + ")";
        r = OsmImportResult::kWriteFailed;
    } else {
        *error = "building the grids failed (" + std::to_string(r) + ")";
        r = OsmImportResult::kBuildFailed;
    }
    // Reached on success and on failure alike, because nothing returns early once the temporary
    // folder is named. A new exit in between would have to remove the folder itself.
    fs::remove_all(temp, ec);
    report->writeSeconds = SecondsSince(start);
    return r;
}
