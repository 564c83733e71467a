// The OpenStreetMap importer: reads an extract (.osm.pbf, or .osm XML, as libosmium reads them) into a
// RoadNetwork and writes it as an installed data set through the map-set writer. A developer tool: the
// navigator never reads OSM data itself.
//
// What becomes of the extract:
// - every way a car can drive (OsmTags.h: highway=motorway ... service and their ramps, roundabouts,
//   route=ferry) becomes links, split at its junctions: nodes used by more than one drivable way, or
//   twice by one way (a self-crossing or a closed way), and the ends of the way; the nodes between
//   are the links' shape points. A closed way with no other junction is split once more halfway, so no
//   link starts and ends at one node. Repeated nodes (one after the other) are dropped; nodes the
//   extract lacks (ways cut at its border) cut the way there, and a way with fewer than two usable
//   nodes gives no link. None of this fails the import.
// - tags go into each link's RoadLinkSpec as OsmTags.h reads them; the country and state codes are the
//   options' (one jurisdiction for the whole extract). Lanes and signposts come from the tags that state
//   them (OsmLanes.h).
// - restriction relations (type=restriction, and restriction:motorcar / restriction:hgv for those
//   vehicles; except= takes vehicles out) become turn restrictions: no_* forbids the turn from the
//   from way into the to way at the via node, only_* forbids every other turn there (U-turn included).
//   A via way (or a chain of them, entered and left at their ends) makes forbidden sequences. A
//   relation whose members are missing from the extract or do not meet is skipped and counted.
// - the areas the map draws (water, parks, built-up land, rail lines: OsmPolygons.h) become the data
//   set's polygon files, <folder>/<region>/polygons, cut to the cells of the grids (PolygonWriter.h);
//   the coastline ways and the country boundaries (admin_level 2) become the coast and political
//   sets in the same folder (PolygonSetWriter.h).
// - the main roads (stored classes 1-4) get a TMC location table of their own and its link index in
//   the data folder, the event list (OsmImportOptions::tmcEventFile) info/tmcevtcode.dat (TmcTables.h).
// - the street-word abbreviations (OsmImportOptions::typeSynonymFile, affixSynonymFile) go to
//   synonym.typ and synonym.afx of the data folder.
// - with a category table (OsmImportOptions::poiCategoryFile), the places of interest become the main
//   POI set <folder>/<region>/places/<set name> (OsmPOISet.h), built over the grids just written.
//
// Writing (ImportOsmExtract): the extract is read whole first, so a truncated or corrupt file fails
// before anything is written. The data set is then written into a temporary folder inside the target
// folder (".mapset-import-<pid>", which the data-set search does not visit) and its data folder is
// renamed to <folder>/<region>/data when complete, its polygons folder and POI set after it; an older folder
// there is moved aside first and deleted after, or put back when the rename fails. A failed import removes
// its temporary folder.
//
// Single-threaded from the caller's view (libosmium decodes on threads of its own, all joined before
// ReadOsmRoadNetwork returns). Failures are OsmImportResult codes with a one-line text; libosmium's
// exceptions stop here.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "region/RegionCodes.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/MapSetWriter.h"
#include "tools/mapset/OsmLandmarks.h"
#include "tools/mapset/OsmLanes.h"
#include "tools/mapset/OsmPOISet.h"
#include "tools/mapset/OsmPlaces.h"
#include "tools/mapset/OsmTags.h"
#include "tools/mapset/PolygonSetWriter.h"
#include "tools/mapset/PolygonWriter.h"
#include "tools/mapset/RoadNetwork.h"

namespace OsmImportResult {
constexpr int kOk = 0;
constexpr int kReadFailed = -1;   // the extract could not be opened or decoded (missing, truncated, corrupt)
constexpr int kNoRoads = -2;      // the extract has no car-drivable way
constexpr int kBadNetwork = -3;   // the network is not storable (RoadNetwork::Validate)
constexpr int kBuildFailed = -4;  // the map-set writer could not build the grids
constexpr int kWriteFailed = -5;  // the files could not be written or moved into place
constexpr int kBadOptions = -6;   // an empty folder or region code
} // namespace OsmImportResult

struct OsmImportOptions {
    // Country and state code of every link. The data set holds one country, so it is country 1 unless
    // told otherwise.
    uint8_t country = 1;
    uint8_t state = 0;
    // Region the data set goes to and its number in the product name ("<name>.<code>-<set>-<number>").
    std::string regionCode = "EU";
    int regionNumber = region::kRegionEurope;
    // Name of the set in the product name; empty: the extract's file name up to its first '.'.
    std::string setName;
    MapSetStorage storage = MapSetStorage::kCompressed;
    MapSetBuildOptions build;
    // The place-name synonyms copied into the data folder as "synonym.tab"; empty: none.
    std::string synonymFile;
    // The POI category table (OsmPOITags.h); empty: no POIs are read and no POI set is written.
    std::string poiCategoryFile;
    // The ALERT-C event list written as info/tmcevtcode.dat (TmcTables.h); empty: none is written.
    // The TMC location table of the main roads is written in every case.
    std::string tmcEventFile;
    // The street-word abbreviations ("AV" for "AVENUE", "N" for "NORD") copied into the data folder as
    // "synonym.typ" and "synonym.afx", which the address parser reads its types and affixes through
    // where the installed info folder has none; empty: none.
    std::string typeSynonymFile;
    std::string affixSynonymFile;
};

struct OsmImportReport {
    uint64_t waysRead = 0;
    uint64_t drivableWays = 0;
    uint64_t waysWithoutLinks = 0; // drivable ways with fewer than two usable nodes
    uint64_t restrictionsRead = 0;
    uint64_t restrictionsApplied = 0;
    uint64_t restrictionsSkipped = 0;
    uint32_t nodes = 0;
    uint32_t links = 0;
    uint32_t turnRestrictions = 0; // network restrictions made from the relations
    uint32_t tmcLocations = 0;     // records of tmcloccode.dat
    uint32_t speedLimitLinks = 0;  // links with a posted limit (or "none") from their maxspeed
    OsmLaneReport lanes;           // lanes and signposts (OsmLanes.h)
    OsmRouteReport routes;         // route numbers of the refs (OsmTags.h)
    OsmPlacesReport places;
    OsmPOIReport pois; // with a category table
    OsmLandmarkReport landmarks; // with the POIs
    MapSetFilesReport files;
    MapPolygonReport polygons; // the area polygons written beside the data folder
    PolygonSetReport polygonSets; // the coast and political sets in the same folder
    double readSeconds = 0;
    double writeSeconds = 0;
};

// The network and where each way went.
struct OsmRoadNetwork {
    RoadNetwork network;
    // Per drivable way id: its links in the way's order (each link in the way's direction).
    std::unordered_map<int64_t, std::vector<uint32_t>> wayLinks;
    // Per OSM node id that became a network node: the node.
    std::unordered_map<int64_t, uint32_t> nodes;
    // The ref of each network node tagged highway=motorway_junction.
    std::unordered_map<uint32_t, std::string> junctionRefs;
    // With a category table: the table and the POIs read, their countries the places reader's.
    OsmPOICategories poiCategories;
    std::vector<OsmPOI> pois;
    // With the POIs: the landmarks read (OsmLandmarks.h).
    std::vector<OsmLandmark> landmarks;
};

// Reads the extract into `out`. OsmImportResult::kOk, kReadFailed or kNoRoads (with `error` set).
int ReadOsmRoadNetwork(const std::string& extract, const OsmImportOptions& options, OsmRoadNetwork* out,
                       OsmImportReport* report, std::string* error);

// Reads the extract and writes its data set to <folder>/<regionCode>/data (folder is made when
// missing). The network and the build are kept in `network` and `build` when given.
int ImportOsmExtract(const std::string& extract, const std::string& folder, const OsmImportOptions& options,
                     OsmImportReport* report, std::string* error, OsmRoadNetwork* network = nullptr,
                     MapSetBuild* build = nullptr);
