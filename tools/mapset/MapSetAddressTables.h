// The address tables of a link grid, from the links' house numbers and postcodes (RoadLinkAddress) and
// the network's admin areas: Short Link Address (four values that fit 16 bits) or Long Link Address,
// keyed by link; Postal Code (row 0 empty, each text of the grid once, at most 255 rows); the postal
// rows of Link Jurisdiction; Admin Link Range (runs of consecutive links of one area, ascending by area
// id, a link of several areas in several rows).
//
// A declared link cut into pieces gives every piece its numbers and postcodes; a piece stored against
// the declared direction has its sides and their ends swapped, so side 1 stays the left of the stored
// direction. A grid whose links have more than 255 postcodes keeps the first 255 (the rows are bytes).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid/GridBlobBuilder.h"
#include "tools/mapset/MapSetTables.h"
#include "tools/mapset/RoadNetwork.h"

// The Postal Code rows of a grid's links: per link the rows of side 1 and side 2 in the stored
// direction, and the texts by row (row 0 empty).
struct GridPostalRows {
    std::vector<std::pair<uint8_t, uint8_t>> ofLink;
    std::vector<std::string> texts;
};
GridPostalRows MakeGridPostalRows(const RoadNetwork& network, const LinkGridOut& grid);

int WriteAddressTables(const RoadNetwork& network, const LinkGridOut& grid, const GridPostalRows& postal,
                       GridBlobBuilder* out);
