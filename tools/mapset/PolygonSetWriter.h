// The coast and political-boundary polygon sets of a data set (read by the navigator's Map module,
// src/map/PolygonSets.h), in the data set's polygons folder:
//   coast.crd / politcal.crd  {x, y} int32 micro-degrees per point
//   coast.thn                 one byte per point: the detail level (1-12) from which it is drawn
//   coast.chn / politcal.chn  {first point, point count} per chain
//   coast.set / politcal.set  {first chain, chain count, min x, min y, max x, max y} per set
// all little-endian. The coast is one set of every natural=coastline way of the extract joined into
// chains; each admin_level 2 boundary relation is one political set of its member ways joined into
// chains (boundaries cut by the extract's edge stay open chains).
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

using PolygonLine = std::vector<GeoPoint>;

struct PolygonSetSource {
    std::vector<PolygonLine> coast;                    // coastline ways
    std::vector<std::vector<PolygonLine>> countries;   // per boundary relation, its member ways
};

// Joins lines sharing an end point (turning one round where needed) into the fewest chains found
// greedily; a chain that closes keeps its repeated first point.
std::vector<PolygonLine> JoinPolygonLines(std::vector<PolygonLine> lines);

// The level byte of each point of a chain.
std::vector<uint8_t> PolygonThinningLevels(const PolygonLine& chain);

// Reads the coastline ways and the admin_level 2 boundary relations' ways of an extract.
bool ReadOsmPolygonSets(const std::string& extract, PolygonSetSource* out, std::string* error);

struct PolygonSetReport {
    uint32_t coastChains = 0;
    uint64_t coastPoints = 0;
    uint32_t politicalSets = 0;
    uint32_t politicalChains = 0;
};

// Writes both families into the folder (which exists); false when a file cannot be written. A family
// without chains writes no files.
bool WritePolygonSetFiles(const std::string& folder, const PolygonSetSource& source, PolygonSetReport* report);
