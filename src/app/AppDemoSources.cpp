/*
 * Answers the demonstration finders by passing their questions to the geocoder, the favourites
 * list or the grid tables. Places() is asked afresh at the calls that take a map, so an override
 * takes effect at once. A street search runs in a context: OpenGeocoder makes it, FindStreetInCity
 * searches in it and CloseGeocoder deletes it. The other questions need no context.
 */
#include "app/AppDemoSources.h"

#include "geocode/AddressGeocoding.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "geocode/address/StopSnap.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "link/CleanupMatches.h"
#include "link/NearestLink.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"

GridIndexSet* ProgramDemoSources::Indexes() {
    const GeoPlaceSources sources = Places();
    return sources.links.indexes != nullptr || GridModule::Instance().IsInitialised() ? Link_GridIndexes(sources.links)
                                                                                       : nullptr;
}

int32_t ProgramDemoSources::OpenGeocoder() {
    GeoContextList* list = Geo_GetContextList();
    const int32_t index = list != nullptr ? list->Create(Places()) : GeoContextList::kNoContext;
    // A context counts as open only when it can be looked up again. If the lookup fails, its entry
    // is deleted here, because the caller gets -1 and has no index to close.
    if (Geo_GetContext(index) != nullptr) return index;
    if (list != nullptr) list->Delete(index);
    return -1;
}

void ProgramDemoSources::CloseGeocoder(int32_t context) {
    if (GeoContextList* list = Geo_GetContextList()) list->Delete(context);
}

int32_t ProgramDemoSources::FindStreetInCity(int32_t context, const char16_t* state, const char16_t* city,
                                             const char16_t* address, StopRecord* out) {
    const auto text = [](const char16_t* s) { return s != nullptr && s[0] != 0 ? s : nullptr; };
    // Null and empty texts count alike as not given. A state alone is too little: with a state but
    // no city or address the result is 0 and the geocoder is not asked.
    if (text(city) == nullptr && text(address) == nullptr) return 0;
    int32_t confidence = 0;
    uint32_t flags = 0, extra = 0;
    // The street in the city: the address search without postcode and house number.
    const int32_t count = Geo_GeocodeAddress(context, nullptr, text(city), text(state), nullptr, text(address), 0,
                                             &confidence, &flags, &extra, 0);
    // The record is filled only for a positive count, so after any other result the caller must
    // not read a match from it.
    if (count > 0) Geo_GetBestResultSnapped(context, out);
    return count;
}

int32_t ProgramDemoSources::SnapStopToRoad(int32_t longitude, int32_t latitude, StopRecord* out) {
    ResetStopRecord(out);
    return Geo_SnapStopToRoad(longitude, latitude, 0, out, Places());
}

int32_t ProgramDemoSources::SnapBestMatch(int32_t longitude, int32_t latitude, StopRecord* out) {
    // The reset has to come before the coordinates are stored, or it could wipe the point that is
    // to be snapped.
    ResetStopRecord(out);
    out->Longitude = longitude;
    out->Latitude = latitude;
    return Geo_CleanupMatches(out, nullptr, kCleanupModeLiveResult, 1, 1);
}

int32_t ProgramDemoSources::NearestCityAndState(int32_t longitude, int32_t latitude, char16_t* city, int32_t cityChars,
                                                char16_t* state, int32_t stateChars) {
    return Geo_GetNearestCityAndStateW(longitude, latitude, city, cityChars, state, stateChars, nullptr, 0, 0, nullptr,
                                       nullptr, Places());
}

int32_t ProgramDemoSources::FillStopPlaceFromLink(int32_t gridId, int32_t link, int32_t longitude, int32_t latitude,
                                                  StopRecord* scratch) {
    return Geo_FillStopPlaceFromLink(gridId, link, scratch, false, longitude, latitude, Places());
}

int32_t ProgramDemoSources::FavouriteCount() {
    StopList* favourites = StopList_Get(StopList::kFavorites);
    return favourites != nullptr ? int32_t(favourites->Count()) : 0;
}

bool ProgramDemoSources::Favourite(int32_t index, StopRecord* out) {
    StopList* favourites = StopList_Get(StopList::kFavorites);
    return favourites != nullptr && favourites->GetStop(index, out) != 0;
}

bool ProgramDemoSources::HasRoads(uint32_t gridId) {
    // The table view is built on the open grid, which therefore stays in scope until the count is
    // read. A missing grid, a table that does not bind and an empty table all give false.
    const GridRef grid = Link_OpenGrid(Places().links, gridId);
    if (!grid.HasGrid()) return false;
    GridTableViewOf<LinkBaseRecord> links(grid);
    return grid.BindTable(links) == kGridDone && links.RecordCount() > 0;
}

