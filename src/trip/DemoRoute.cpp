/*
 * Places a start and a destination on the road network in three ways: from configured coordinates
 * or addresses, from a favourite stop, or by walking down the grid levels. The favourite and
 * search finders share their second half, DemoRoute_FindStopNear, which probes points around the
 * start they have just placed. DemoRoute_SnapAt is the step that ties a bare point to a link, a
 * city and a state. A finder that returns 0 may already have filled the start, so the records are
 * meaningful as a pair after a 1.
 */
#include "trip/DemoRoute.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/CfgTree.h"
#include "config/ConfigStore.h"
#include "dqorutil/CDynArray.h"
#include "grid/GridIndex.h"
#include "trip/TripRegions.h"

namespace {

constexpr const char* kSectionPrefix = "PlayDemo";
constexpr size_t kCountryNameBytes = 16; // 15 characters
constexpr size_t kStateBytes = 4;        // 3 characters
constexpr size_t kCityBytes = 32;        // 31 characters
constexpr size_t kAddressBytes = 64;     // 63 characters
constexpr int32_t kCityChars = 32;
constexpr int32_t kStateChars = 4;
constexpr int32_t kCoarsestLevel = 3;
// Grid ids of the coarser levels are listed on their upper layer.
constexpr uint32_t kUpperLayer = 0x10000000;
// Integer division: a list of 50 begins at index 10, and one of fewer than 5 begins at 0.
constexpr uint32_t kCoarsestFirstShare = 5; // lists start a fifth of the way in
constexpr uint8_t kHomeCode = 2;
constexpr uint8_t kWorkCode = 3;
constexpr int32_t kMaxLatitude = 90000000;   // micro-degrees
constexpr int32_t kMaxLongitude = 180000000;

// One end of the demo as the settings give it.
struct DemoEnd {
    int32_t latitude = 0;
    int32_t longitude = 0;
    char16_t state[kStateBytes] = {};
    char16_t city[kCityBytes] = {};
    char16_t address[kAddressBytes] = {};
};

// Without region tables the country stays empty and the section is the bare prefix.
void Section(char* out, size_t size) {
    char country[kCountryNameBytes] = {};
    if (const TripRegionTables* tables = Trip_GetRegionTables()) tables->RegionShortText(country, sizeof country);
    std::snprintf(out, size, "%s%s", kSectionPrefix, country);
}

// The 8-bit text widened, cut to the field.
void Text(const char* section, const std::string& key, char16_t* out, size_t units) {
    // The caller's units also bound the read into this buffer, so units must lie between 1 and
    // kAddressBytes.
    char text[kAddressBytes] = {};
    Config_GetStringBuffer(section, key.c_str(), text, units, CfgTree::kFileCfg);
    size_t i = 0;
    // Going through uint8_t keeps bytes from 0x80 up as 0x0080 to 0x00FF; a signed char would be
    // widened to 0xFF80 and above.
    for (; i + 1 < units && text[i]; ++i)
        out[i] = char16_t(uint8_t(text[i]));
    out[i] = 0;
}

// The side is the key prefix: "Start" reads StartLat, StartLon, StartState, StartCity and
// StartAddress. With no store both coordinates stay 0, which sends Place to the address.
DemoEnd ReadEnd(const char* section, const std::string& side) {
    DemoEnd end;
    if (ConfigStore* store = GetConfigStore()) {
        end.latitude = store->GetInt(section, (side + "Lat").c_str());
        end.longitude = store->GetInt(section, (side + "Lon").c_str());
    }
    Text(section, side + "State", end.state, kStateBytes);
    Text(section, side + "City", end.city, kCityBytes);
    Text(section, side + "Address", end.address, kAddressBytes);
    return end;
}

int32_t Place(DemoRouteSources& sources, int32_t context, const DemoEnd& end, StopRecord* out) {
    // Coordinates win over the address as soon as one of them is non-zero, so a point on the
    // equator still counts; 0,0 means none were given. Longitude goes first in the call.
    if (end.latitude != 0 || end.longitude != 0) return sources.SnapStopToRoad(end.longitude, end.latitude, out);
    const int32_t found = sources.FindStreetInCity(context, end.state, end.city, end.address, out);
    // A result count such as 3 passes through as "placed"; negative answers are folded into 0.
    return found > 0 ? found : 0;
}

// The look-up writes into a scratch record, so the stop being tested keeps its own texts. It asks
// about the first grid and link pair, which must have been filled by a snap before.
bool NamesAPlace(DemoRouteSources& sources, const StopRecord& stop) {
    StopRecord scratch;
    ResetStopRecord(&scratch);
    return sources.FillStopPlaceFromLink(stop.Grid[0], stop.Link[0], stop.Longitude, stop.Latitude, &scratch) > 0;
}

// Cuts at units - 1 characters and always ends the text, so units must be at least 1.
void CopyText(char16_t* out, int32_t units, const char16_t* text) {
    int32_t i = 0;
    for (; i + 1 < units && text[i]; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Where a list of n grids is begun: a fifth of the way in, shifted by the offset; 0 when that lies
// outside the list or the walk starts from the beginning.
uint32_t FirstOf(uint32_t count, int32_t offset, bool shifted) {
    if (!shifted) return count / kCoarsestFirstShare;
    if (offset == -1) return 0;
    // Added in 64 bits so that a negative offset cannot wrap. With 50 grids and offset 3 the walk
    // begins at 10 + 3 = 13; with 10 grids and offset 12 it would begin at 14, past the end, and
    // falls back to 0.
    const int64_t first = int64_t(offset) + count / kCoarsestFirstShare;
    return first < 0 || first >= int64_t(count) ? 0 : uint32_t(first);
}

// A start at the centre of a level-0 grid with roads, naming a place.
bool StartAt(DemoRouteSources& sources, const GridIndex& level0, uint32_t id, StopRecord* start) {
    // A false result can leave the record filled when the snap worked but the link names no place;
    // the reset below clears that before the next grid is tried.
    if (!sources.HasRoads(id)) return false;
    GridRect cell{};
    if (!level0.GetGridRect(id, &cell)) return false;
    ResetStopRecord(start);
    // The edges are summed in 64 bits, so no pair of 32-bit values overflows before the halving.
    const int32_t x = int32_t((int64_t(cell.minX) + cell.maxX) / 2);
    const int32_t y = int32_t((int64_t(cell.minY) + cell.maxY) / 2);
    return DemoRoute_SnapAt(sources, x, y, start) == 1 && NamesAPlace(sources, *start);
}

// The level-0 grids below one grid of the level above, walked for a start; true once one is placed.
bool SearchBelow(DemoRouteSources& sources, GridIndexSet& indexes, uint32_t gridId, int32_t level, int32_t offset,
                 StopRecord* start) {
    // Goes depth first: each call lists the next finer grids inside this one and recurses until
    // that list is level 0, where StartAt decides. The level must be at least 1. A grid without
    // roads cuts off everything below it.
    if (!sources.HasRoads(gridId)) return false;
    // The index is chosen by the level in the top two bits: level 3 gives 0xC0000000, level 1
    // gives 0x40000000.
    const GridIndex* upper = indexes.ForLevel(uint32_t(level) << 30);
    const GridIndex* lower = indexes.ForLevel(uint32_t(level - 1) << 30);
    GridRect rect{};
    if (upper == nullptr || lower == nullptr || !upper->GetGridRect(gridId, &rect)) return false;
    const GridRect r = rect.Ordered();
    CDynArray<uint32_t> ids;
    const uint32_t count =
        lower->GridIdsInRect(r.minX, r.minY, r.maxX, r.maxY, ids, level - 1 > 0 ? kUpperLayer : 0);
    // The level-0 list always starts a fifth in; the others from their start when the walk does.
    const uint32_t first = level - 1 == 0 || offset != -1 ? count / kCoarsestFirstShare : 0;
    // Below the top list the size of the offset no longer counts: 0, 3 and 12 all begin a list of
    // 20 at index 4, and -1 begins at 0 except on level 0. The second bound keeps the read inside
    // the array should it hold fewer ids than were reported.
    for (uint32_t i = first; i < count && i < ids.Count(); ++i) {
        const uint32_t id = ids.Data()[i];
        if (level - 1 > 0 ? SearchBelow(sources, indexes, id, level - 1, offset, start)
                          : StartAt(sources, *lower, id, start))
            return true;
    }
    return false;
}

} // namespace

// Both look-ups work on locals, and the caller's record is written once both have succeeded.
// Fields other than grid, link, city, state and position keep what they held, so callers reset the
// record first.
int DemoRoute_SnapAt(DemoRouteSources& sources, int32_t longitude, int32_t latitude, StopRecord* out) {
    if (out == nullptr) return 0;
    StopRecord found;
    ResetStopRecord(&found);
    if (sources.SnapBestMatch(longitude, latitude, &found) <= 0) return 0;
    // One zeroed unit more than the capacity passed on, so the text still ends if all 32 or 4
    // characters are used.
    char16_t city[kCityChars + 1] = {};
    char16_t state[kStateChars + 1] = {};
    if (sources.NearestCityAndState(longitude, latitude, city, kCityChars, state, kStateChars) <= 0) return 0;
    std::memcpy(out->Grid, found.Grid, sizeof out->Grid);
    std::memcpy(out->Link, found.Link, sizeof out->Link);
    CopyText(out->City, StopRecord::kCityUnits, city);
    CopyText(out->State, StopRecord::kStateUnits, state);
    // The position kept is the point asked for, not one taken from the matched record.
    out->Longitude = longitude;
    out->Latitude = latitude;
    return 1;
}

int DemoRoute_FindStopNear(DemoRouteSources& sources, const StopRecord* start, StopRecord* destination,
                           double miles) {
    if (start == nullptr || destination == nullptr) return 0;
    GridIndexSet* indexes = sources.Indexes();
    const GridIndex* level0 = indexes ? indexes->ForLevel(0) : nullptr;
    if (level0 == nullptr) return 0;
    // Rounded to the nearest unit: 7 miles give 101381, 4 miles give 57932.
    const int64_t d = int64_t(miles * kDemoMicroDegreesPerMile + 0.5);
    // 64-bit, so adding the distance near the 32-bit limits cannot overflow before the range test
    // below.
    const int64_t x = start->Longitude, y = start->Latitude;
    // Longitude then latitude, in the order tried: south-west, north-east, west, east, north,
    // south. The two diagonal points are off by the full distance on both axes, so they lie about
    // 1.4 times as far away as the others.
    const int64_t points[6][2] = {{x - d, y - d}, {x + d, y + d}, {x - d, y}, {x + d, y}, {x, y + d}, {x, y - d}};
    for (const auto& p : points) {
        // A point off the world's numbers is no point of the map.
        if (p[0] < INT32_MIN || p[0] > INT32_MAX || p[1] < INT32_MIN || p[1] > INT32_MAX) continue;
        const uint32_t grid = level0->GridIdAtPoint(int32_t(p[0]), int32_t(p[1]));
        if (grid == GridIndex::kNoGrid || !sources.HasRoads(grid)) continue;
        if (DemoRoute_SnapAt(sources, int32_t(p[0]), int32_t(p[1]), destination) == 1) return 1;
        ResetStopRecord(destination);
    }
    return 0;
}

int DemoRoute_FromSettings(DemoRouteSources& sources, StopRecord* start, StopRecord* destination) {
    if (start == nullptr || destination == nullptr) return 0;
    // Two terminators are counted, one from the literal and one from the country buffer, so the
    // longest name (8 + 15 characters) fits.
    char section[sizeof "PlayDemo" + kCountryNameBytes];
    Section(section, sizeof section);
    const DemoEnd from = ReadEnd(section, "Start");
    const DemoEnd to = ReadEnd(section, "Stop");
    ResetStopRecord(start);
    ResetStopRecord(destination);
    // The geocoder is opened even when both ends have coordinates, so without one this finder
    // gives up.
    const int32_t context = sources.OpenGeocoder();
    if (context < 0) return 0;
    const int32_t placedStart = Place(sources, context, from, start);
    // The second end is skipped when the first fails, but control still reaches the close, so an
    // opened context is not left behind.
    const int32_t placedEnd = placedStart > 0 ? Place(sources, context, to, destination) : 0;
    sources.CloseGeocoder(context);
    if (placedStart <= 0 || placedEnd <= 0) return 0;
    return NamesAPlace(sources, *start) && NamesAPlace(sources, *destination) ? 1 : 0;
}

int DemoRoute_FromFavourite(DemoRouteSources& sources, StopRecord* start, StopRecord* destination) {
    if (start == nullptr || destination == nullptr) return 0;
    const int32_t count = sources.FavouriteCount();
    if (count <= 0) return 0;
    int32_t chosen = -1;
    // The whole list is scanned for home before work is considered: home at index 5 beats work at
    // index 0. Once chosen is set, the inner loop stops in both passes.
    for (uint8_t code : {kHomeCode, kWorkCode}) {
        for (int32_t i = 0; i < count && chosen < 0; ++i) {
            StopRecord stop;
            if (sources.Favourite(i, &stop) && stop.Code == code) chosen = i;
        }
    }
    ResetStopRecord(start);
    // With neither code in the list, the first favourite serves as the start.
    if (!sources.Favourite(chosen < 0 ? 0 : chosen, start)) return 0;
    return DemoRoute_FindStopNear(sources, start, destination, kDemoFarMiles);
}

int DemoRoute_Search(DemoRouteSources& sources, StopRecord* start, StopRecord* destination, int32_t offset) {
    if (start == nullptr || destination == nullptr) return 0;
    GridIndexSet* indexes = sources.Indexes();
    if (indexes == nullptr) return 0;
    // From the coarsest level that holds grids: a map without major roads has none at the top.
    for (int32_t level = kCoarsestLevel; level >= 0; --level) {
        const GridIndex* index = indexes->ForLevel(uint32_t(level) << 30);
        if (index == nullptr) continue;
        CDynArray<uint32_t> ids;
        const uint32_t count = index->CollectGridIds(ids, level > 0 ? kUpperLayer : 0);
        // An empty level hands over to the next finer one.
        if (count == 0) continue;
        // Grids before the first index are not visited in this call: with offset 3 and 50 grids, 0
        // to 12 are left out.
        for (uint32_t i = FirstOf(count, offset, true); i < count && i < ids.Count(); ++i) {
            const bool placed = level > 0 ? SearchBelow(sources, *indexes, ids.Data()[i], level, offset, start)
                                          : StartAt(sources, *index, ids.Data()[i], start);
            if (!placed) continue;
            // One start only: its destination far, else near.
            return DemoRoute_FindStopNear(sources, start, destination, kDemoFarMiles) == 1 ||
                           DemoRoute_FindStopNear(sources, start, destination, kDemoNearMiles) == 1
                       ? 1
                       : 0;
        }
        // The first level that has grids is the one searched; finer levels are reached through
        // SearchBelow, not by going on with this loop.
        return 0;
    }
    return 0;
}

// Stored 0,0 stands for no point. Either output may be null, and those given are written even when
// the answer is 0.
int ReturnTrip_GetPoint(int32_t* latitude, int32_t* longitude) {
    ConfigStore* store = GetConfigStore();
    const int32_t lat = store ? store->GetInt("Return Trip", "Lat") : 0;
    const int32_t lon = store ? store->GetInt("Return Trip", "Lon") : 0;
    if (latitude) *latitude = lat;
    if (longitude) *longitude = lon;
    return lat != 0 || lon != 0 ? 1 : 0;
}

int32_t ReturnTrip_MakeStop(DemoRouteSources& sources, StopRecord* out) {
    int32_t lat = 0, lon = 0;
    if (out == nullptr || !ReturnTrip_GetPoint(&lat, &lon)) return -1;
    // A stored value off the world (a damaged settings file) places nothing.
    if (lat < -kMaxLatitude || lat > kMaxLatitude || lon < -kMaxLongitude || lon > kMaxLongitude) return 0;
    // The stored pair is latitude first, the snap takes longitude first.
    return sources.SnapStopToRoad(lon, lat, out);
}
