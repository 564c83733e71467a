// The addresses of an OpenStreetMap extract as the geocoder's checks compare with them: every node, and
// every closed way (a building), with addr:housenumber and addr:street, at the node's point or the mean
// of the way's nodes, with its addr:postcode and addr:city as tagged (empty when not).
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <osmium/handler.hpp>
#include <osmium/handler/node_locations_for_ways.hpp>
#include <osmium/index/map/flex_mem.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/visitor.hpp>

namespace geotest {

struct OsmAddress {
    std::string street;
    std::string number;
    std::string postcode;
    std::string city;
    int32_t x = 0; // micro-degrees
    int32_t y = 0;
};

namespace detail {

class AddressCollector : public osmium::handler::Handler {
public:
    explicit AddressCollector(std::vector<OsmAddress>* out) : m_out(out) {}

    void node(const osmium::Node& n) {
        if (n.location().valid()) Add(n.tags(), n.location().lon(), n.location().lat());
    }
    void way(const osmium::Way& w) {
        const osmium::WayNodeList& nodes = w.nodes();
        if (nodes.size() < 3 || !w.is_closed()) return;
        double lon = 0, lat = 0;
        size_t n = 0;
        // The closing node repeats the first: it is left out of the mean.
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            if (nodes[i].location().valid()) {
                lon += nodes[i].location().lon();
                lat += nodes[i].location().lat();
                ++n;
            }
        if (n > 0) Add(w.tags(), lon / double(n), lat / double(n));
    }

private:
    void Add(const osmium::TagList& tags, double lon, double lat) {
        const char* number = tags["addr:housenumber"];
        const char* street = tags["addr:street"];
        if (number == nullptr || street == nullptr) return;
        OsmAddress a;
        a.street = street;
        a.number = number;
        a.postcode = tags.get_value_by_key("addr:postcode", "");
        a.city = tags.get_value_by_key("addr:city", "");
        a.x = int32_t(std::lround(lon * 1e6));
        a.y = int32_t(std::lround(lat * 1e6));
        m_out->push_back(std::move(a));
    }

    std::vector<OsmAddress>* m_out;
};

} // namespace detail

// False (with the reason in *error) when the extract cannot be read.
inline bool ReadOsmAddresses(const std::string& path, std::vector<OsmAddress>* out, std::string* error) {
    using Index = osmium::index::map::FlexMem<osmium::unsigned_object_id_type, osmium::Location>;
    try {
        Index index;
        osmium::handler::NodeLocationsForWays<Index> locations(index);
        locations.ignore_errors();
        detail::AddressCollector collector(out);
        osmium::io::Reader reader(path, osmium::osm_entity_bits::node | osmium::osm_entity_bits::way);
        osmium::apply(reader, locations, collector);
        reader.close();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

// The first address of that street and number (empty street: none found).
inline OsmAddress FindOsmAddress(const std::vector<OsmAddress>& list, const std::string& street,
                                 const std::string& number) {
    for (const OsmAddress& a : list)
        if (a.street == street && a.number == number) return a;
    return {};
}

} // namespace geotest
