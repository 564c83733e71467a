/*
 * Chooses the place a map opens at and moves a map there, as two separate steps.
 * MapInitialView_Choose tries the saved places, the start-up search and the city files in turn and
 * only returns a result; the showing functions then apply one to the map with the given id. A
 * MapInitialChoice carries either a point with a radius or, for the largest city, an extent, and
 * its place tells which to use. The start-up search resets the StopRecord it is given, so a saved
 * stop that failed leaves nothing behind in it.
 */
#include "map/MapInitialView.h"

#include <algorithm>
#include <cstring>

#include "config/ConfigStore.h"
#include "data/CityFiles.h"
#include "data/RecordFile.h"
#include "dqorutil/CWideString.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "gpsdata/GPSData.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "region/RegionModule.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"

using namespace MapInitialView;

namespace {

int ProgramLastKnown(int32_t* lon, int32_t* lat) {
    return GPSData::Instance().GetLastKnownPosition(lon, lat, nullptr);
}

// Once a stopList source is given its answer stands: a null from it means no such list, not the
// program's own.
StopList* ListOf(const MapInitialViewSources& s, int32_t n) {
    return s.stopList ? s.stopList(s.ctx, n) : StopList_Get(n);
}

bool RegionCode(const MapInitialViewSources& s, char* out, size_t size) {
    const region::RegionTables* tables = s.places.links.tables ? s.places.links.tables : GetRegionTables();
    return tables != nullptr && tables->GetCurrentRegionCode(out, int32_t(size - 1)) != 0 && out[0] != 0;
}

// Home, then Work, in the favourites; then the first recent destination.
bool FindSavedStop(const MapInitialViewSources& s, StopRecord* stop, MapInitialPlace* place) {
    if (StopList* favourites = ListOf(s, StopList::kFavorites)) {
        const struct {
            uint8_t code;
            MapInitialPlace place;
        } codes[] = {{kStopCodeHome, MapInitialPlace::kHome}, {kStopCodeWork, MapInitialPlace::kWork}};
        for (const auto& c : codes) {
            const int32_t at = favourites->FindByCode(c.code);
            // A code that is found but whose stop cannot be read falls through to the next rule;
            // place is written only on success.
            if (at >= 0 && favourites->GetStop(at, stop)) {
                *place = c.place;
                return true;
            }
        }
    }
    StopList* recents = ListOf(s, StopList::kRecents);
    if (recents && recents->Count() > 0 && recents->GetStop(0, stop)) {
        *place = MapInitialPlace::kRecent;
        return true;
    }
    return false;
}

// Worked in 64 bits and held at the 32-bit limits: x = 2147483000 gives a right edge of
// 2147483647, not a wrapped negative one.
Rect BoxAbout(GeoPoint p) {
    auto at = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return Rect{at(int64_t(p.x) - kCityHalfBox), at(int64_t(p.y) - kCityHalfBox), at(int64_t(p.x) + kCityHalfBox),
                at(int64_t(p.y) + kCityHalfBox)};
}

void SetExtentNorthUp(MapModule& module, int32_t id, const Rect& extent) {
    // The acquired reference must be given back on each path after the null test, also when the
    // map has no view.
    MapInstance* map = MapControl_Acquire(module, id);
    if (map == nullptr) return;
    if (MapView* view = map->View()) {
        view->SetExtent(extent);
        view->SetHeading(0.0);
    }
    map->Release();
}

} // namespace

float MapInitialView_Radius() {
    ConfigStore* store = GetConfigStore();
    const int32_t stored = store ? store->GetInt("User Settings", "MapDefault2DZoomRadiusx100") : 0;
    // A stored 250 gives 2.5 miles and 800 is cut to 5. Only the top is limited; without a
    // settings store the radius is 0.
    return std::min(float(stored) * kHundredths, kMaxRadiusMiles);
}

bool MapInitialView_FindLargestCity(const MapInitialViewSources& sources, GeoPoint* out) {
    DataFileRegistry* registry = sources.places.registry;
    RecordFile<4> index(kCityIndexFile, registry);
    RecordFile<4> list(kCityListFile, registry);
    RecordFile<CityRecord::kBytes> cities(kCitiesFile, registry);
    const uint32_t entries = index.GetCount();
    const uint32_t listed = list.GetCount();
    const uint32_t cityCount = cities.GetCount();
    // Older data has no city list: its index then holds city record numbers itself.
    const uint32_t limit = listed ? listed : cityCount;
    // Lies below any stored class, so the first readable city is taken even with class 0, and a -1
    // at the end means none was found.
    int32_t bestClass = -1;
    GeoPoint best = {0, 0};
    // Grid slot g owns the entries from its own index record up to the next grid's.
    for (uint32_t g = 0; g + 1 < entries && bestClass <= kBigEnoughClass; ++g) {
        const uint8_t* a = index.Seek(g);
        if (a == nullptr) break;
        const uint32_t first = RecordBytes::U32(a);
        const uint8_t* b = index.Seek(g + 1);
        if (b == nullptr) break;
        // An index entry that points past the end is cut off here, so the walk stays within the
        // records.
        const uint32_t end = std::min(RecordBytes::U32(b), limit);
        for (uint32_t at = first; at < end && bestClass <= kBigEnoughClass; ++at) {
            uint32_t city = at;
            if (listed) {
                const uint8_t* entry = list.Seek(at);
                if (entry == nullptr) break;
                city = RecordBytes::U32(entry);
            }
            if (city >= cityCount) continue;
            const uint8_t* r = cities.Seek(city);
            if (r == nullptr) continue;
            const int32_t size = RecordBytes::U16(r + CityRecord::kSizeClassAt);
            // Equal classes keep the earlier city. With classes 3, 5, 5, 7, 9 the choice goes to
            // the 3, the first 5, then the 7, and the 9 is not read.
            if (size <= bestClass) continue;
            bestClass = size;
            // Coordinates are read as unsigned 32-bit values; the cast brings back the sign, so
            // 4204967296 is -90000000.
            best = {int32_t(RecordBytes::U32(r + CityRecord::kLongitudeAt)),
                    int32_t(RecordBytes::U32(r + CityRecord::kLatitudeAt))};
        }
    }
    if (bestClass < 0) return false;
    *out = best;
    return true;
}

bool MapControl_FindStartupLocation(StopRecord* out, const MapInitialViewSources* sources) {
    const MapInitialViewSources s = sources ? *sources : MapInitialViewSources{};
    if (out == nullptr) return false;
    // Reset before the first test of a source that can fail, so the caller's old stop does not
    // survive a false return.
    ResetStopRecord(out);
    char code[kRegionCodeBytes] = {};
    if (!RegionCode(s, code, sizeof code)) return false;
    ConfigStore* store = GetConfigStore();
    char text[kStartupTextBytes] = {};
    if (store == nullptr || !store->GetString("StartupLocation", code, text, sizeof text)) return false;
    GeoContextList* contexts = Geo_GetContextList();
    if (contexts == nullptr) return false;
    const int32_t context = contexts->Create(s.places);
    GeoContext* geo = contexts->Get(context);
    bool found = false;
    if (geo != nullptr) {
        CWideString wide;
        wide.AssignNarrow(text);
        if (geo->SearchText(wide.GetBuffer()) > 0) {
            // The result must be read before the context is deleted below; it is fetched by the
            // id, not through geo.
            Geo_GetResult(context, out);
            found = true;
        }
    }
    // Runs also when Get gave null, so a created context does not stay in the list.
    contexts->Delete(context);
    return found;
}

MapInitialChoice MapInitialView_Choose(const MapInitialViewSources& sources) {
    MapInitialChoice choice;
    choice.radius = MapInitialView_Radius();
    int32_t lon = 0, lat = 0;
    const int known = sources.lastKnown ? sources.lastKnown(sources.ctx, &lon, &lat) : ProgramLastKnown(&lon, &lat);
    if (known) {
        choice.place = MapInitialPlace::kLast;
        choice.point = {lon, lat};
        return choice;
    }
    StopRecord stop;
    ResetStopRecord(&stop);
    // The comma sets kStartup only after the search has succeeded. FindSavedStop likewise writes
    // place only when it returns true.
    if (FindSavedStop(sources, &stop, &choice.place) ||
        (MapControl_FindStartupLocation(&stop, &sources) && (choice.place = MapInitialPlace::kStartup, true))) {
        choice.point = {stop.Longitude, stop.Latitude};
        return choice;
    }
    choice.place = MapInitialPlace::kLargest;
    if (MapInitialView_FindLargestCity(sources, &choice.point)) choice.extent = BoxAbout(choice.point);
    return choice;
}

void MapControl_ShowLargestCity(MapModule& module, int32_t id, const MapInitialViewSources* sources) {
    GeoPoint city = {0, 0};
    const bool found = MapInitialView_FindLargestCity(sources ? *sources : MapInitialViewSources{}, &city);
    // The flag decides, not the point: a box about 0, 0 would be a real area 4000 micro-degrees a
    // side, not the empty extent.
    SetExtentNorthUp(module, id, found ? BoxAbout(city) : Rect{0, 0, 0, 0});
}

void MapControl_ShowInitialView(MapModule& module, int32_t id, const MapInitialViewSources* sources) {
    const MapInitialViewSources s = sources ? *sources : MapInitialViewSources{};
    const MapInitialChoice choice = MapInitialView_Choose(s);
    // The last known position too is shown north up (its heading is set only when centring worked).
    if (choice.place == MapInitialPlace::kLargest)
        SetExtentNorthUp(module, id, choice.extent);
    else
        MapControl_SetCenterNorthUp(module, id, &choice.point, choice.radius);
}

void Map_ShowInitialView(int32_t id) {
    MapControl_ShowInitialView(MapModule::Instance(), id);
}
bool Map_FindStartupLocation(StopRecord* out) {
    return MapControl_FindStartupLocation(out);
}
void Map_ShowLargestCity(int32_t id) {
    MapControl_ShowLargestCity(MapModule::Instance(), id);
}
