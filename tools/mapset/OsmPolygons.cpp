/*
 * Two passes over the extract turn its tagged areas and rail ways into polygon records. The first
 * reads the relations, so that the multipolygon manager knows which member ways to keep. The
 * second sends nodes, ways and relations through the location index, the collector and the
 * manager, in that order. Assembled areas come back from the manager in buffers and go to the same
 * collector, so areas and lines share one output vector. The tag table is both the manager's
 * filter and the class lookup, which keeps the two in step.
 */
#include "tools/mapset/OsmPolygons.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/relations/manager_util.hpp>
#include <osmium/visitor.hpp>

#include "tools/mapset/OsmTags.h"

namespace {

// Points are whole millionths of a degree: 180 degrees becomes 180000000, which fits an int32_t.
constexpr double kMicroDegrees = 1e6;

struct TagValue {
    const char* key;
    const char* value;
    uint32_t polygonClass;
};

// The order decides for areas with several tags: natural=water together with landuse=residential
// is water, because its row comes first.
constexpr TagValue kAreaTags[] = {
    {"natural", "water", MapPolygonClass::kWater},
    {"waterway", "riverbank", MapPolygonClass::kWater},
    {"landuse", "reservoir", MapPolygonClass::kWater},
    {"landuse", "basin", MapPolygonClass::kWater},
    {"leisure", "park", MapPolygonClass::kPark},
    {"leisure", "garden", MapPolygonClass::kPark},
    {"landuse", "grass", MapPolygonClass::kPark},
    {"landuse", "village_green", MapPolygonClass::kPark},
    {"landuse", "recreation_ground", MapPolygonClass::kPark},
    {"landuse", "residential", MapPolygonClass::kBuiltUp},
    {"landuse", "commercial", MapPolygonClass::kBuiltUp},
    {"landuse", "retail", MapPolygonClass::kBuiltUp},
    {"landuse", "industrial", MapPolygonClass::kBuiltUp},
};
constexpr const char* kRailValues[] = {"rail", "light_rail", "narrow_gauge"};

bool Is(const char* value, const char* wanted) {
    return value && std::strcmp(value, wanted) == 0;
}

// Holds a reference to the tags, so an adapter must not outlive the OSM object it was made from.
// The collector uses it as a temporary within one call.
class OsmiumTagList final : public OsmTagSource {
public:
    explicit OsmiumTagList(const osmium::TagList& tags) : m_tags(tags) {}
    const char* Get(const char* key) const override { return m_tags.get_value_by_key(key); }

private:
    const osmium::TagList& m_tags;
};

// Rounds to the nearest unit instead of truncating: 7.1234567 degrees becomes 7123457.
GeoPoint ToPoint(const osmium::Location& location) {
    return {int32_t(std::lround(location.lon() * kMicroDegrees)),
            int32_t(std::lround(location.lat() * kMicroDegrees))};
}

// Collects the outer rings of the assembled areas and the rail ways.
class PolygonCollector : public osmium::handler::Handler {
public:
    explicit PolygonCollector(std::vector<MapPolygon>* out) : m_out(out) {}

    // An area with several outer rings gives one record per ring, all of the same class.
    void area(const osmium::Area& area) {
        const uint32_t polygonClass = OsmAreaClass(OsmiumTagList(area.tags()));
        if (polygonClass == kNotDrawn) return;
        for (const osmium::OuterRing& ring : area.outer_rings()) {
            MapPolygon p;
            p.polygonClass = polygonClass;
            for (const osmium::NodeRef& n : ring)
                if (n.location().valid()) p.points.push_back(ToPoint(n.location()));
            // An OSM ring repeats its first node at the end, while the record leaves the closing
            // point out: a square of five node references becomes four points.
            if (p.points.size() > 1 && p.points.front().x == p.points.back().x &&
                p.points.front().y == p.points.back().y)
                p.points.pop_back();
            // Fewer than three points enclose nothing; a ring can shrink to that when node
            // locations are invalid.
            if (p.points.size() >= 3) m_out->push_back(std::move(p));
        }
    }

    // Depends on the location handler having filled in the node locations of the way before this
    // call.
    void way(const osmium::Way& way) {
        const uint32_t polygonClass = OsmLineClass(OsmiumTagList(way.tags()));
        if (polygonClass == kNotDrawn) return;
        MapPolygon p;
        p.polygonClass = polygonClass;
        p.line = true;
        for (const osmium::NodeRef& n : way.nodes()) {
            if (!n.location().valid()) {
                // The gap ends the current piece. With the third of six nodes unlocated, the way
                // gives one line of two points and one of three.
                Flush(p);
                continue;
            }
            p.points.push_back(ToPoint(n.location()));
        }
        Flush(p);
    }

private:
    // A way cut by the extract's border goes on as separate lines.
    void Flush(MapPolygon& p) {
        // The record is copied, and only its points are cleared afterwards, so the class and the
        // line flag carry over to the next piece. A single point left between two gaps is dropped.
        if (p.points.size() >= 2) m_out->push_back(p);
        p.points.clear();
    }

    std::vector<MapPolygon>* m_out;
};

} // namespace

uint32_t OsmAreaClass(const OsmTagSource& tags) {
    // An explicit area=no overrules the class tags.
    if (Is(tags.Get("area"), "no")) return kNotDrawn;
    for (const TagValue& t : kAreaTags)
        if (Is(tags.Get(t.key), t.value)) return t.polygonClass;
    return kNotDrawn;
}

uint32_t OsmLineClass(const OsmTagSource& tags) {
    const char* railway = tags.Get("railway");
    if (railway == nullptr || Is(tags.Get("tunnel"), "yes")) return kNotDrawn;
    for (const char* v : kRailValues)
        if (Is(railway, v)) return MapPolygonClass::kRail;
    return kNotDrawn;
}

bool ReadOsmPolygons(const std::string& extract, std::vector<MapPolygon>* out, std::string* error) {
    // Emptied first, so nothing from an earlier call remains; after a failure it can hold what was
    // collected before the exception.
    out->clear();
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    try {
        // The filter rejects by default, and each table row adds one accepted key and value.
        osmium::TagsFilter filter{false};
        for (const TagValue& t : kAreaTags)
            filter.add_rule(true, osmium::TagMatcher{t.key, t.value});
        osmium::area::Assembler::config_type config;
        osmium::area::MultipolygonManager<osmium::area::Assembler> manager{config, filter};
        const osmium::io::File file{extract};
        // This pass must be complete before the ways are read, or the manager could not tell which
        // ways belong to a relation.
        osmium::relations::read_relations(file, manager);

        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        // A way may refer to nodes that the extract does not contain. Without this call that would
        // throw; with it the location stays invalid and the collector tests for that.
        locations.ignore_errors();
        PolygonCollector collector(out);
        osmium::io::Reader reader(file, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way |
                                            osmium::osm_entity_bits::relation);
        // The order of the handlers matters: the locations are written into a way first, then the
        // collector and the manager read them.
        osmium::apply(reader, locations, collector,
                      manager.handler([&collector](osmium::memory::Buffer&& buffer) {
                          osmium::apply(buffer, collector);
                      }));
        // Closing explicitly lets a late read error surface as an exception here, before success
        // is returned.
        reader.close();
        return true;
    } catch (const std::exception& e) {
        *error = "cannot read the areas of " + extract + ": " + e.what();
    } catch (...) {
        *error = "cannot read the areas of " + extract;
    }
    return false;
}
