// Small OpenStreetMap files (.osm XML, as libosmium reads it) written line by line by the importer's
// tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "dqorutil/GeoMath.h"

namespace mapsettest {

inline constexpr int32_t kOriginX = 7400000; // micro-degrees
inline constexpr int32_t kOriginY = 43700000;
inline constexpr int32_t kStep = 1000; // micro-degrees between neighbouring points of the test maps

// An .osm file written line by line. Node n of column c and row r lies kStep * (c, -r) from the origin.
class OsmFile {
public:
    OsmFile& Node(int64_t id, int column, int row,
                  std::initializer_list<std::pair<const char*, const char*>> tags = {}) {
        const double lon = (kOriginX + column * kStep) / 1e6;
        const double lat = (kOriginY - row * kStep) / 1e6;
        m_body << "<node id=\"" << id << "\" lat=\"" << lat << "\" lon=\"" << lon << "\"";
        if (tags.size() == 0) {
            m_body << "/>\n";
            return *this;
        }
        m_body << ">";
        Tags(tags);
        m_body << "</node>\n";
        return *this;
    }
    OsmFile& Way(int64_t id, std::initializer_list<int64_t> nodes,
                 std::initializer_list<std::pair<const char*, const char*>> tags) {
        m_body << "<way id=\"" << id << "\">";
        for (int64_t n : nodes)
            m_body << "<nd ref=\"" << n << "\"/>";
        Tags(tags);
        m_body << "</way>\n";
        return *this;
    }
    // Members as "w12:from", "n5:via".
    OsmFile& Relation(int64_t id, std::initializer_list<const char*> members,
                      std::initializer_list<std::pair<const char*, const char*>> tags) {
        m_body << "<relation id=\"" << id << "\">";
        for (std::string m : members) {
            const size_t colon = m.find(':');
            m_body << "<member type=\"" << (m[0] == 'w' ? "way" : "node") << "\" ref=\""
                   << m.substr(1, colon - 1) << "\" role=\"" << m.substr(colon + 1) << "\"/>";
        }
        Tags(tags);
        m_body << "</relation>\n";
        return *this;
    }
    std::string Text() const {
        return "<?xml version='1.0' encoding='UTF-8'?>\n<osm version=\"0.6\" generator=\"test\">\n" +
               m_body.str() + "</osm>\n";
    }

private:
    void Tags(std::initializer_list<std::pair<const char*, const char*>> tags) {
        for (const auto& [k, v] : tags)
            m_body << "<tag k=\"" << k << "\" v=\"" << v << "\"/>";
    }
    std::ostringstream m_body;
};

inline GeoPoint At(int column, int row) {
    return GeoPoint{kOriginX + column * kStep, kOriginY - row * kStep};
}

} // namespace mapsettest
