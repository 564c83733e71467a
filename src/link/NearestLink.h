// The nearest road links of a point: Link_GetNearestGridAndLink fills the four link slots of a
// StopRecord (grid, link, distance in thousandths of a mile, position along the link in 1/10000),
// nearest suitable link first. The search walks the grid quadtree outwards from the point level by
// level, ranks candidates by true distance, prefers links open to cars and trucks over restricted
// ones, and drops alternatives much farther than the best. Beside it: the translation between core
// links (layer 2 of levels 1-3) and the layer-1 links they are made of.
//
// Seams: NearestLinkSources names the grid indexes, the grid data manager and the region tables to
// read; null members mean the Grid and Region modules' own. Tests hand in an installed map set's.
//
// No state but the clean-up factor the Link module caches; no locks of their own (the indexes, grid
// cache, region tables and settings guard themselves): any thread may ask. A damaged or missing grid
// gives fewer candidates, never an error.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"
#include "grid/GridRef.h"

class GridDataMgr;
class GridIndexSet;
namespace region {
class RegionTables;
}

struct NearestLinkSources {
    GridIndexSet* indexes = nullptr;
    GridDataMgr* manager = nullptr;
    const region::RegionTables* tables = nullptr;
};

// The grid through the sources' data manager, else through the Grid module's.
GridRef Link_OpenGrid(const NearestLinkSources& sources, uint32_t gridId);
// The sources' grid indexes, else the Grid module's (null when there are none).
GridIndexSet* Link_GridIndexes(const NearestLinkSources& sources);

// Answers of Link_GetNearestGridAndLink.
namespace NearestLink {
constexpr int kFound = 1;
constexpr int kNoCoordinate = 0;
constexpr int kNoLink = -2;
// startLevel values: the grid-id prefix of the first level searched.
constexpr uint32_t kLevel0 = 0;
constexpr uint32_t kLevel1 = 0x40000000;
constexpr uint32_t kLevel2 = 0x80000000;
constexpr uint32_t kLevel3 = 0xC0000000;
constexpr uint32_t kLevel0Layer3 = 0x30000000;
constexpr int32_t kRampClass = 7;
} // namespace NearestLink

// Fills record's slots. excludeRoadClass: links of that class are left out (0: none). bestChoiceOnly:
// only slot 0 (also when the setting "Geocoding\CleanupBestChoiceOnly" is 1). routeNumber: when
// nonzero only links carrying it (modulo 10000). ignoreRestrictions: every link counts as clean.
// kFound, kNoLink, or kNoCoordinate (no coordinate, or a negative excludeRoadClass).
int Link_GetNearestGridAndLink(StopRecord& record, uint32_t startLevel, int32_t excludeRoadClass,
                               bool bestChoiceOnly, int32_t routeNumber, bool ignoreRestrictions,
                               const NearestLinkSources& sources = {});
// Ramps excluded.
int Link_GetNearestGridAndLinkDefault(StopRecord& record, uint32_t startLevel, bool bestChoiceOnly,
                                      int32_t routeNumber, bool ignoreRestrictions,
                                      const NearestLinkSources& sources = {});

// "Geocoding\MaxCleanupDistMult" x 0.1 (5.0 by default), kept by the Link module once read.
double Link_GetMaxCleanupDist();

// For a slot 0 on a core link: the layer-1 grid of its cell and the run's link holding Percent.
// *gridId starts at -1 and *link at 8191; false when the record does not qualify or the run is empty.
bool Link_MapToLayerLinks(const StopRecord& record, int32_t* gridId, int16_t* link,
                          const NearestLinkSources& sources = {});
// A layer-1 link's core link (layer-2 grid of the cell, Core Links row); any other grid id is copied
// through with true. False when no run holds the link.
bool Link_MapToCoreLink(uint32_t gridId, uint16_t link, uint32_t* outGrid, uint16_t* outLink,
                        const NearestLinkSources& sources = {});
