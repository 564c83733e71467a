/*
 * Fills the two settings structs of a map view by copying one integer per key out of the installed
 * settings store. Nothing is checked or scaled here, so callers get the raw numbers. Each call
 * reads the keys afresh and returns a new struct by value.
 */
#include "map/MapViewSettings.h"

#include <cstdio>

#include "config/ConfigStore.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"

namespace {

constexpr const char* kFeatures = "Features";
constexpr const char* kUserSettings = "User Settings";
constexpr const char* kDensityLevels = "DensityLevels";
constexpr const char* kZoomLevels = "ZoomLevels";
constexpr const char* kEditorSettings = "Editor Settings";
constexpr const char* kEditorDrawOptions = "Editor Draw Options";
constexpr int32_t kHighestTier = MemoryBudget::kTierCount - 1;
// Room for the longest key built below: "DrawGridLevel3" is 14 characters, 15 bytes with its
// terminator. A third digit after DrawGridLevel would be cut off by snprintf.
constexpr size_t kKeyBytes = 16;

// Without a store the result is 0, which replaces the defaults in the struct: densityLevels then
// holds four zeros, not 6, 4, 2, 1.
int32_t Read(ConfigStore* store, const char* section, const char* key) {
    return store ? store->GetInt(section, key) : 0;
}

} // namespace

MapViewSettings MapViewSettings::FromConfigStore() {
    ConfigStore* store = GetConfigStore();
    MapViewSettings s;
    s.minProjDiff = Read(store, kFeatures, "MinProjDiff");
    s.drawOneWays = Read(store, kUserSettings, "MapDrawOneWays");
    s.mapAccel2d = Read(store, kFeatures, "MapAccel2d");
    s.mapAccel3d = Read(store, kFeatures, "MapAccel3d");
    char key[kKeyBytes];
    for (uint32_t i = 0; i < kMapDensityLevelCount; ++i) {
        std::snprintf(key, sizeof key, "DrawGridLevel%u", i);
        s.densityLevels[i] = Read(store, kDensityLevels, key);
    }
    s.zoomThresholds[0] = 0;
    for (uint32_t level = 1; level <= kMapZoomLevelCount; ++level) {
        std::snprintf(key, sizeof key, "Level%02u", level);
        s.zoomThresholds[level] = Read(store, kZoomLevels, key);
    }
    return s;
}

MapGridOptions MapGridOptions::FromConfigStore() {
    ConfigStore* store = GetConfigStore();
    MapGridOptions o;
    o.drawGridGroup = Read(store, kEditorSettings, "DrawGridGroup");
    o.drawGridLevel = Read(store, kEditorDrawOptions, "DrawGridLevel");
    o.drawLevelStreets = Read(store, kEditorDrawOptions, "DrawLevel_Streets");
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    // A missing budget counts as the highest tier, so the low-memory path of the grid selection is
    // not taken by accident.
    o.memoryTier = budget ? budget->GetMemoryTier(nullptr) : kHighestTier;
    return o;
}
