// The land of an extract as closed rings, made from its coastline chains, and the sea of each polygon
// cell made from that land.
//
// OpenStreetMap draws a coastline with the land on its left. A chain is clipped to the extract's box;
// a piece that leaves the box ends on its edge, and a chain's own end close to the edge (within
// kCoastReachFraction of the box's longer side) is carried straight to the nearest edge. From each
// piece's end the box's edge is followed counter-clockwise to the next piece's start, so the land
// closes along the edge. Closed chains inside the box are islands. Every point the closing added (on
// the edge, its corners, the carried ends) is a cut: the map never outlines an edge between two cuts.
//
// A chain whose ends neither meet nor reach the box, or pieces whose directions leave land on both
// sides of the box's edge, cannot be closed: the land is then not complete and no sea is made from it
// (a wrong sea would drown the land). Without any coastline, the box is one ring of land.
//
// Single-threaded; pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "grid/GridCells.h"
#include "tools/mapset/PolygonWriter.h"

// Micro-degrees, inclusive.
struct CoastBox {
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool Empty() const { return maxX <= minX || maxY <= minY; }
};

// One closed ring of land: its last point repeats its first; cut[i] marks a point the closing added.
struct CoastRing {
    std::vector<GeoPoint> points;
    std::vector<bool> cut;
    bool island = false; // a closed chain of its own
};

struct CoastLand {
    std::vector<CoastRing> rings;
    // False when a chain could not be closed or the pieces' directions disagree: no sea then.
    bool complete = true;
    uint32_t brokenChains = 0; // left out
    std::string problem;       // the first reason, for the import's report
};

// A chain's end within this fraction of the box's longer side from its edge reaches the edge.
inline constexpr double kCoastReachFraction = 0.02;

// The land rings of the coastline chains (joined, a closed chain repeating its first point) in the box.
CoastLand BuildCoastLand(const std::vector<std::vector<GeoPoint>>& chains, const CoastBox& box);

// The cell's sea: the box within the cell minus the land, as class-0 rings, then the land lying wholly
// inside that sea (islands) as class-5 rings, each not closed by a repeated point. Nothing for
// incomplete land or a cell outside the box.
std::vector<MapPolygon> CoastSeaPolygons(const CoastLand& land, const CoastBox& box,
                                         const GridCellRect& cell);
