// The places of interest of an OpenStreetMap extract and the main POI set the importer writes from
// them (OsmImport.h).
//
// What becomes of the extract:
// - nodes, closed ways and multipolygon relations (assembled by libosmium) with a tag of the category
//   table's keys (amenity, shop, tourism, leisure, historic, office) whose value the table knows
//   (OsmPOITags.h) become POIs: a node at its point, an area at a point inside its outline. An area
//   whose outline does not close is left out and counted.
// - the places reader gives each POI the country and state holding its point (and the plain name the
//   country's language); without countries the codes stay (state 128, country 13), which the set's readers complete
//   from the road the POI lies on.
// - the set is the program's main POI set (CreateMainPOISet and its one-pass build), written into the
//   data set's "places" folder beside its data folder, over the grids of that data set opened through
//   the program's readers (ToolDataSet): a POI outside every grid is dropped. A POI without a name takes
//   its category's name key ("Parking").
//
// Single-threaded from the caller's view; the writer makes the Grid module and the settings store
// current for its duration (one per process, as ToolDataSet).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/mapset/OsmPOITags.h"

struct OsmPOICount {
    uint64_t written = 0;
    uint64_t outside = 0; // no grid of the data set holds the point
    uint64_t refused = 0; // the set took it not (its cell full)
};

struct OsmPOIReport {
    uint64_t fromNodes = 0;
    uint64_t fromAreas = 0;
    uint64_t brokenOutlines = 0; // areas with a POI tag whose rings do not close
    uint64_t unnamed = 0;        // named after their category
    uint64_t textsRefused = 0;   // texts that are not UTF-8, postcodes that are no postcode
    uint64_t textsCut = 0;
    OsmPOICount all;
    std::map<std::string, OsmPOICount> byTopCategory; // by the top category's type key
};

// Reads the POIs of the extract. False with `error` when the extract cannot be read.
bool ReadOsmPOIs(const std::string& extract, const OsmPOICategories& table, std::vector<OsmPOI>* out,
                 OsmPOIReport* report, std::string* error);

// Writes the POIs as the main POI set "<setName>" into <region folder>/places/<setName>/, the region
// folder being the one that holds dataFolder (a complete data folder, as MapSetDataFolder names it). The
// folder is made; a set there already is replaced. False with `error` when the set cannot be made or a
// file of it written.
bool WriteOsmPOISet(const std::string& dataFolder, const std::string& setName, const OsmPOICategories& table,
                    const std::vector<OsmPOI>& pois, OsmPOIReport* report, std::string* error);

// "<region folder>/places/" of a data folder (with or without its trailing '/').
std::string OsmPOIPlacesFolder(const std::string& dataFolder);
