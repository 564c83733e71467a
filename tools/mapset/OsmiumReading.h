// What the importer's readers share on libosmium: a way's or node's tags as an OsmTagSource, a location
// in the data's micro-degrees, and the two passes that assemble the areas (closed ways, multipolygon
// relations) whose tags pass a filter. Only the importer's own sources include this (library
// mapset_osm); exceptions of libosmium pass through to the caller.
#pragma once

#include <cstdint>
#include <osmium/area/assembler.hpp>
#include <osmium/area/multipolygon_manager.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/tags/tags_filter.hpp>
#include <osmium/visitor.hpp>
#include <string>

#include "tools/mapset/OsmTags.h"

class OsmiumTags final : public OsmTagSource {
public:
    explicit OsmiumTags(const osmium::TagList& tags) : m_tags(tags) {}
    const char* Get(const char* key) const override { return m_tags.get_value_by_key(key); }

private:
    const osmium::TagList& m_tags;
};

// libosmium keeps coordinates in tenths of micro-degrees; rounded half away from zero.
inline int32_t OsmMicroDegrees(int32_t tenths) {
    return tenths >= 0 ? (tenths + 5) / 10 : -((-tenths + 5) / 10);
}

inline GeoPoint OsmPointOf(const osmium::Location& l) {
    return {OsmMicroDegrees(l.x()), OsmMicroDegrees(l.y())};
}

// The relations go to the assembler and the collector, then the nodes and ways (located) to the
// collector and the assembler, whose areas go to the collector's area(). Relations whose members the
// extract lacks are counted in *incomplete.
template <class Collector>
void ReadOsmAreasAndObjects(const std::string& extract, const osmium::TagsFilter& filter, Collector& collector,
                            uint64_t* incomplete) {
    using LocationIndex = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    osmium::area::Assembler::config_type config;
    osmium::area::MultipolygonManager<osmium::area::Assembler> manager{config, filter};
    {
        osmium::io::Reader relations(extract, osmium::osm_entity_bits::relation);
        osmium::apply(relations, manager, collector);
        relations.close();
    }
    manager.prepare_for_lookup();
    LocationIndex index;
    osmium::handler::NodeLocationsForWays<LocationIndex> locations(index);
    locations.ignore_errors();
    osmium::io::Reader reader(extract, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
    osmium::apply(reader, locations, collector,
                  manager.handler([&collector](osmium::memory::Buffer&& areas) { osmium::apply(areas, collector); }));
    reader.close();
    manager.for_each_incomplete_relation([incomplete](const osmium::relations::RelationHandle&) { ++*incomplete; });
}
