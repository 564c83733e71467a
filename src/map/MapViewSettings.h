// The settings a map view reads when it is made, and the editor options it reads each time it works out
// its visible grids. Values are kept as the store gives them; the view applies its own rules to them
// (a MinProjDiff below 1, the throw decelerations scaled by the display's density, ...), so a test can
// state any raw value and see what the view makes of it.
//
// Reading goes through the installed settings store (GetConfigStore); without one every key reads as
// 0. No locks of its own; the store guards its reads.
#pragma once

#include <cstdint>

// Grid levels 0..3 have a density threshold each; only the first three decide.
constexpr uint32_t kMapDensityLevelCount = 4;
// Zoom levels 1..12; entry 0 of the threshold table holds nothing.
constexpr uint32_t kMapZoomLevelCount = 12;

struct MapViewSettings {
    int32_t minProjDiff = 500;  // Features\MinProjDiff: smallest width or height shown, micro-degrees
    int32_t drawOneWays = 1;    // User Settings\MapDrawOneWays: 0 hides the one-way arrows
    int32_t mapAccel2d = -1000; // Features\MapAccel2d: throw deceleration at 96 dpi, px/s^2
    int32_t mapAccel3d = -1500; // Features\MapAccel3d
    int32_t densityLevels[kMapDensityLevelCount] = {6, 4, 2, 1}; // DensityLevels\DrawGridLevel0..3
    // ZoomLevels\Level01..Level12 in entries 1..12, units of 100 micro-degrees of zoom radius.
    int32_t zoomThresholds[kMapZoomLevelCount + 1] = {0,   50000, 17000, 7000, 2290, 1030, 400,
                                                      150, 100,   50,    25,   12,   6};
    // The display's pixels per inch as the surface manager reports it (0 when unknown). There is no
    // surface manager yet, so the store reading leaves the default.
    int32_t dpi = 96;

    // Every key from the installed store.
    static MapViewSettings FromConfigStore();
};

// How the visible grids are chosen: the editor's overrides and the device's memory tier.
struct MapGridOptions {
    static constexpr int32_t kAutomatic = -1;

    int32_t drawGridGroup = 0;             // Editor Settings\DrawGridGroup: 1..3 pick a layer
    int32_t drawGridLevel = kAutomatic;    // Editor Draw Options\DrawGridLevel: a fixed level
    int32_t drawLevelStreets = kAutomatic; // Editor Draw Options\DrawLevel_Streets: band for level 0
    int32_t memoryTier = 4;                // 0 or less: a low-memory device

    // The editor keys from the installed store, the tier from the utility module's memory budget (the
    // highest tier without the module).
    static MapGridOptions FromConfigStore();
};
