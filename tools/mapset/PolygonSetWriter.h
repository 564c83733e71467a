// The coast and political-boundary polygon sets of a data set (read by the navigator's Map module,
// src/map/PolygonSets.h), in the data set's polygons folder:
//   coast.crd / politcal.crd  {x, y} int32 micro-degrees per point
//   coast.thn                 one byte per point: the detail level (1-12) from which it is drawn
//   coast.chn / politcal.chn  {first point, point count} per chain
//   coast.set / politcal.set  {first chain, chain count, min x, min y, max x, max y} per set
// all little-endian. The coast is the land of the extract's natural=coastline ways, closed into rings
// within the extract's box (tools/mapset/CoastLand.h), one set per ring; a point the closing added has
// bit 7 in coast.thn, so the map never outlines the box's edge. Each admin_level 2 boundary relation is
// one political set of its member ways joined into chains (boundaries cut by the extract's edge stay
// open chains).
//
// Thinning: a point's level is the first zoom level whose tolerance (the level's zoom threshold x 100
// / 256 micro-degrees, about a pixel at that zoom) its Douglas-Peucker deviation reaches; a point is
// never needed before the point that split its run, and chain ends are level 1.
//
// Single-threaded; libosmium's exceptions stop here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "tools/mapset/CoastLand.h"

using PolygonLine = std::vector<GeoPoint>;

struct PolygonSetSource {
    std::vector<PolygonLine> coast;                    // coastline ways
    std::vector<std::vector<PolygonLine>> countries;   // per boundary relation, its member ways
    // The extract's box: its header's, else the bounds of its nodes; without one, the lines' bounds.
    bool hasBox = false;
    CoastBox box;
};

// Bit 7 of a coast.thn byte: the point was added to close the land, the edge to it is no coastline.
inline constexpr uint8_t kCoastCutBit = 0x80;

// The box the coast closes in, and the land of the source's coastline ways within it.
CoastBox PolygonSetBox(const PolygonSetSource& source);
CoastLand PolygonSetCoastLand(const PolygonSetSource& source);

// Joins lines sharing an end point (turning one round where needed) into the fewest chains found
// greedily; a chain that closes keeps its repeated first point.
std::vector<PolygonLine> JoinPolygonLines(std::vector<PolygonLine> lines);

// The level byte of each point of a chain.
std::vector<uint8_t> PolygonThinningLevels(const PolygonLine& chain);

// Reads the coastline ways and the admin_level 2 boundary relations' ways of an extract.
bool ReadOsmPolygonSets(const std::string& extract, PolygonSetSource* out, std::string* error);

struct PolygonSetReport {
    uint32_t coastSets = 0;
    uint32_t coastChains = 0;
    uint64_t coastPoints = 0;
    uint32_t islands = 0;
    uint32_t brokenCoastlines = 0; // left out
    bool seaWritten = true;        // false: the land could not be closed, no sea in the cells
    std::string coastProblem;
    uint32_t politicalSets = 0;
    uint32_t politicalChains = 0;
};

// Writes both families into the folder (which exists), the coast from the land; false when a file cannot
// be written. A family without chains writes no files.
bool WritePolygonSetFiles(const std::string& folder, const PolygonSetSource& source, const CoastLand& land,
                          PolygonSetReport* report);
// The same, the land made from the source.
bool WritePolygonSetFiles(const std::string& folder, const PolygonSetSource& source, PolygonSetReport* report);
