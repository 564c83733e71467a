// The map sets the store sells, as the map-download screens list them, and the one a screen asked
// about last. Filled by whoever loads the list; read by the content-update client.
// Threads: filled and read on the UI thread; the content-update client reads it on its own thread only
// while the screens wait for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapSetEntry {
    std::string name;     // 8-bit text
    std::string sizeText; // as shown, "245 MB"
    uint8_t type = 0;
    uint8_t flag = 0;
    uint16_t id = 0;
};

struct MapSetCatalogue {
    std::vector<MapSetEntry> entries;
    uint16_t lastAsked = 0;

    uint32_t Count() const { return uint32_t(entries.size()); }
};

// The program's one catalogue.
MapSetCatalogue& Data_GetMapSets();

// The short vendor name of a vendor index 0-8 ("QOR", "NT", "TA", "SN", "AND", "IU", "KW", "MMI",
// "MAX"); null for any other index.
const char* DataVendorName(uint32_t index);
