// The map-set writer: from a declared road network (RoadNetwork.h) to the grids of an installed data
// set, and with the files half (MapSetFiles.h) to the data set on disk.
//
// BuildMapSetGrids cuts the network into the cells of four levels (MapSetCutter.h), numbers the links
// and nodes of every grid, finds the core links of the upper levels (MapSetHierarchy.h), ties each core
// link to the links of the level below it (Link Junction rows: the same point on both, the positions
// in ten-thousandths of each link's length from its stored start, and whether the lower link runs
// against the core link), places the turn restrictions, and writes each grid's blob (MapSetTables.h):
// - level 0: one grid per cell with every link; a forbidden turn is one Turn Data row, a forbidden
//   sequence a head row (whose type is the number of rows) followed by one row for each later link,
//   listing every grid link the sequence runs over; the later rows carry no vehicle, so that no reader
//   takes them for forbidden turns of their own;
// - levels 1-3: per cell a layer-1 grid with the level's links in chain order and a layer-2 grid with
//   the core links; a forbidden turn between two links of the level is a Turn Data row between their
//   core links. Forbidden sequences are kept at level 0 only: the route search checks them against the
//   links it reads back, which at upper levels are layer-1 links the rows cannot name.
//
// The layout that comes out with the grids says which grid links each declared link became on every
// level, for tests and tools that look a declared link up in the written data.
//
// Single-threaded; nothing is shared. Failures are MapSetBuildResult codes (or the RoadNetworkResult
// of a faulty network); a failed build leaves the output empty.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid/GridCells.h"
#include "tools/mapset/CityFilesWriter.h"
#include "tools/mapset/MapSetBuildResult.h"
#include "tools/mapset/MapSetDataFiles.h"
#include "tools/mapset/MapSetFiles.h"
#include "tools/mapset/MapSetHierarchy.h"
#include "tools/mapset/RoadNetwork.h"

struct MapSetBuildOptions {
    // Links one grid may hold (1..4095: turn rows name links in 12 bits).
    uint32_t maxLinksPerGrid = 2000;
    // Cells of a level are at least this deep (0..14); depth 12 cells are about 0.088 x 0.044 degrees.
    uint32_t minDepth[kGridLevelCount] = {12, 10, 8, 6};
    // An upper level's cells stay this many steps above the shallowest cell below them.
    uint32_t levelStep = 2;
    // Declared road classes of each level, one bit per class; each level's set within the one below.
    uint16_t levelClasses[kGridLevelCount] = {kLevelClassesAll, kLevelClassesMajor, kLevelClassesArterial,
                                              kLevelClassesMotorway};
    // How the city files are sorted (CityFilesWriter.h).
    CityFileOptions cities;
};

struct MapSetLinkRef {
    uint32_t gridId = kNoGridId;
    uint16_t link = 0;
    bool reversed = false; // stored against the declared direction (layer 1 follows its chain)
    bool operator==(const MapSetLinkRef&) const = default;
};

class MapSetLayout {
public:
    // The grid links a declared link became on a level, along the declared direction: level 0 its grids'
    // links, upper levels their layer-1 links. Empty when the level does not hold the link.
    std::vector<MapSetLinkRef> LinksOf(uint32_t level, uint32_t declaredLink) const;
    // The core link (layer 2) of an upper-level layer-1 link and the link's place in its chain (in
    // `chainIndex`); gridId kNoGridId when there is none.
    MapSetLinkRef CoreLinkOf(MapSetLinkRef layer1, uint32_t* chainIndex = nullptr) const;
    // The declared link a grid link is a piece of (level 0 or layer 1); -1 when none.
    int64_t DeclaredLinkOf(MapSetLinkRef link) const;
    // The cells of a level: grid id (level bits, layer 0) and depth.
    const std::vector<std::pair<uint32_t, uint32_t>>& Cells(uint32_t level) const {
        return m_levels[level].cells;
    }

private:
    friend class MapSetGridBuilder;
    struct Level {
        std::vector<std::pair<uint32_t, uint32_t>> cells;
        std::vector<uint32_t> linkFirst;                // per declared link: first of its pieces
        std::vector<MapSetLinkRef> pieces;              // grid link of each piece
        std::vector<MapSetLinkRef> cores;               // core link of each piece (upper levels)
        std::vector<uint32_t> chainIndex;               // place of each piece in its chain (upper levels)
        std::vector<uint32_t> declared;                 // declared link of each piece
        std::unordered_map<uint64_t, uint32_t> pieceOf; // (grid id, link) -> piece
    };
    static uint64_t Key(MapSetLinkRef r) { return (uint64_t(r.gridId) << 16) | r.link; }
    Level m_levels[kGridLevelCount];
};

struct MapSetBuild {
    std::vector<MapSetGrid> grids;
    MapSetLayout layout;
    // The name files, word lists and region files that go beside the grids.
    MapSetDataFiles files;
    // The city files of the network's places (empty without places).
    MapSetCityFiles cities;
};

int BuildMapSetGrids(const RoadNetwork& network, const MapSetBuildOptions& options, MapSetBuild* out);

// BuildMapSetGrids, then WriteMapSet and WriteMapSetDataFiles into root; the build is kept in `build` when
// one is given. MapSetBuildResult / RoadNetworkResult codes; kFilesFailed when the files half failed, with
// its MapSetResult code in `filesResult`.
int WriteRoadNetworkMapSet(const std::string& root, const RoadNetwork& network,
                           const MapSetBuildOptions& buildOptions, const MapSetFileOptions& fileOptions,
                           MapSetBuild* build = nullptr, MapSetFilesReport* report = nullptr,
                           int* filesResult = nullptr);
