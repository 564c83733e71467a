// The tags of one OSM object as a plain key/value table, for the tag readers' tests.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/mapset/OsmTags.h"

namespace mapsettest {

class Tags final : public OsmTagSource {
public:
    Tags(std::initializer_list<std::pair<const std::string, std::string>> tags) : m_tags(tags) {}
    explicit Tags(const std::vector<std::pair<const char*, const char*>>& tags) : m_tags(tags.begin(), tags.end()) {}
    const char* Get(const char* key) const override {
        const auto it = m_tags.find(key);
        return it == m_tags.end() ? nullptr : it->second.c_str();
    }

private:
    std::map<std::string, std::string> m_tags;
};

} // namespace mapsettest
