// The areas of an OpenStreetMap extract that the map draws: water, parks and gardens, built-up land
// use (closed ways and multipolygon relations, assembled by libosmium; only their outer rings, since
// the polygon records have no holes and water is drawn over land) and rail lines (open ways). They
// become the data set's polygon files through PolygonWriter.h.
//
// Tags: natural=water, waterway=riverbank, landuse=reservoir|basin -> water; leisure=park|garden,
// landuse=grass|village_green|recreation_ground -> park; landuse=residential|commercial|retail|
// industrial -> built-up; railway=rail|light_rail|narrow_gauge (not disused, not in a tunnel) -> rail.
//
// Single-threaded from the caller's view (libosmium decodes on threads of its own, joined before the
// call returns); libosmium's exceptions stop here.
#pragma once

#include <string>
#include <vector>

#include "tools/mapset/PolygonWriter.h"

class OsmTagSource;

// The class of a closed area's or a line's tags; kNotDrawn for neither.
constexpr uint32_t kNotDrawn = 0xFFFFFFFF;
uint32_t OsmAreaClass(const OsmTagSource& tags);
uint32_t OsmLineClass(const OsmTagSource& tags);

// Reads the drawn areas and lines of the extract; false with the reader's message when it cannot.
bool ReadOsmPolygons(const std::string& extract, std::vector<MapPolygon>* out, std::string* error);
