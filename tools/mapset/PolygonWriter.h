// The area polygons of a data set: water, parks, built-up land and rail lines, written per grid cell in
// the four pairs of polygon files the navigator's polygon index reads (src/map/PolygonIndex.h), in the
// data set's polygons folder (<root>/<code>/[<subfolder>/]polygons/, the folder Directories\PolyDir
// names).
//
// For every cell of each level that the grids occupy, the polygons meeting the cell are cut to it
// (rings by the cell's four sides, lines into the pieces inside), thinned on levels 1-3, grouped by
// class in drawing order (built-up land, parks, water, rail) and written as one record: group count,
// groups {polygon count, header offset}, 48-byte headers {box, class, line flag, first point, delta
// count, delta offset}, then deltas of 16 bits, a step beyond +-32767 split into several. Records are
// compressed (method 8, DEFLATE) into "poly<l>.cgd"; "poly<l>.cix" holds {offset, size} per cell in
// the level's numbering and one closing entry; a cell without polygons has size 0 at the offset where
// the next record starts.
//
// Single-threaded; failures are MapSetResult codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "grid/GridCells.h"
#include "tools/mapset/MapSetFiles.h"

namespace MapPolygonClass {
constexpr uint32_t kWater = 0;
constexpr uint32_t kPark = 1;
constexpr uint32_t kBuiltUp = 2;
constexpr uint32_t kRail = 3;
constexpr uint32_t kLand = 5; // land inside the sea (islands), drawn over it
} // namespace MapPolygonClass

// One area ring (not closed by repeating its first point) or one line, in micro-degrees.
struct MapPolygon {
    uint32_t polygonClass = MapPolygonClass::kWater;
    bool line = false;
    std::vector<GeoPoint> points;
};

struct MapPolygonReport {
    uint32_t cells[4] = {};    // cells with polygons, per level
    uint32_t sea[4] = {};      // of the polygons, the sea's and its islands' rings, per level
    uint32_t polygons[4] = {}; // polygons written, per level
    uint64_t points[4] = {};   // points written, per level
    uint64_t bytes = 0;        // of the four .cgd files
};

// How records are stored in the data files.
enum class PolygonRecordStorage : uint8_t { kDeflate, kStored };

// The record of one cell's polygons, group by group (each group's polygons in order).
std::vector<uint8_t> PolygonRecordBytes(const std::vector<std::vector<MapPolygon>>& groups);

// The two files of a level (levelBits 0, 0x40000000, 0x80000000, 0xc0000000) into a folder from the
// records by cell number (an empty record: no polygons); the data file's size is added to dataBytes.
int WritePolygonLevel(const std::string& folder, uint32_t levelBits,
                      const std::vector<std::vector<uint8_t>>& records,
                      PolygonRecordStorage storage = PolygonRecordStorage::kDeflate,
                      uint64_t* dataBytes = nullptr);

// The polygons meeting a cell, cut to it, thinned for the level, grouped in drawing order; the cell's
// sea (class 0) and the islands in it (class 5), already cut to it, go first, so the areas on land draw
// over them.
std::vector<std::vector<MapPolygon>> CellPolygons(const std::vector<MapPolygon>& polygons, uint32_t level,
                                                  const GridCellRect& cell,
                                                  const std::vector<MapPolygon>& sea = {});

// <root>/<code>/[<subfolder>/]polygons/
std::string MapSetPolygonFolder(const std::string& root, const MapSetFileOptions& options);

// Where the segment a->c lies within the box [minX, maxX] x [minY, maxY] (Liang-Barsky): false when it
// misses the box; else the parameters t0 <= t1 in [0, 1] of its part inside.
bool ClipSegmentToBox(GeoPoint a, GeoPoint c, int32_t minX, int32_t maxX, int32_t minY, int32_t maxY,
                      double* t0, double* t1);

struct CoastLand;
struct CoastBox;

// All four levels' files for the cells of the grids, into the folder (made when missing); with land
// (tools/mapset/CoastLand.h), each cell also gets its sea within the box.
int WriteMapSetPolygons(const std::string& folder, const std::vector<MapSetGrid>& grids,
                        const std::vector<MapPolygon>& polygons, MapPolygonReport* report = nullptr,
                        const CoastLand* land = nullptr, const CoastBox* box = nullptr);
