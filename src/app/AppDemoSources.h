// The demonstration finders' questions (trip/DemoRoute.h) answered by the program: the geocoder's street
// search, snapping and place texts, the favourites (stop list 0) and the grids, all over the map that
// Places names (null members: the modules'). The driving screen's engines and the route tool use it; a
// caller derives to name another map or to answer a question itself.
//
// User-interface thread (or a tool's one thread); no state beyond the map named.
#pragma once

#include <cstdint>

#include "geocode/address/PlaceText.h"
#include "trip/DemoRoute.h"

class ProgramDemoSources : public DemoRouteSources {
public:
    explicit ProgramDemoSources(const GeoPlaceSources& places = {}) : m_places(places) {}

    virtual GeoPlaceSources Places() { return m_places; }

    GridIndexSet* Indexes() override;
    int32_t OpenGeocoder() override;
    void CloseGeocoder(int32_t context) override;
    int32_t FindStreetInCity(int32_t context, const char16_t* state, const char16_t* city, const char16_t* address,
                             StopRecord* out) override;
    int32_t SnapStopToRoad(int32_t longitude, int32_t latitude, StopRecord* out) override;
    int32_t SnapBestMatch(int32_t longitude, int32_t latitude, StopRecord* out) override;
    int32_t NearestCityAndState(int32_t longitude, int32_t latitude, char16_t* city, int32_t cityChars,
                                char16_t* state, int32_t stateChars) override;
    int32_t FillStopPlaceFromLink(int32_t gridId, int32_t link, int32_t longitude, int32_t latitude,
                                  StopRecord* scratch) override;
    int32_t FavouriteCount() override;
    bool Favourite(int32_t index, StopRecord* out) override;
    bool HasRoads(uint32_t gridId) override;

private:
    GeoPlaceSources m_places;
};
