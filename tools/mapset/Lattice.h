// Synthetic road networks of any size for tests of scale and for benchmarks: a square lattice of
// streets, filled row by row until it has exactly the number of links asked for (up to millions).
//
// Streets run east-west (rows) and north-south (columns), spacingMetres apart, from the north-west
// corner at the origin. Every line has a class by its number: lines divisible by 32 are motorways
// (class 1, route number "A" and the line number / 32), by 8 primary roads (3), by 4 secondary roads (4),
// other even lines class 6 and odd lines one-way local streets (8), the two directions line by line in
// turn. Streets are named after their line ("Row 12 Street", "Column 7 Avenue"); every
// seventh local link bends through one shape point, every fifth is slow (30 km/h); at every junction
// whose row and column end in 5 turning right from the row into the column southwards is forbidden.
//
// Deterministic: the same options give the same network. Single-threaded; no failure but memory.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "tools/mapset/RoadNetwork.h"

struct LatticeOptions {
    uint32_t links = 1000;
    int32_t spacingMetres = 100;
    GeoPoint origin = {7000000, 45000000}; // micro-degrees
};

// Replaces the network with the lattice. 0, or -1 when the options cannot be met (no links, a spacing
// below 1 m, or a lattice that would leave the world).
int MakeLattice(const LatticeOptions& options, RoadNetwork* out);
