/*
 * Attaches a coordinate to the nearest road link and fills the stop's place and address fields
 * from it. The snapping calls share one path: Snap writes the link into the stop's first slot,
 * SlotLink turns that slot into a layer-1 link, and the place look-up works from the result.
 * Geo_FillStopPlaceFromLink also serves a caller that already has the link. The coordinate is
 * written before the search, so a call that finds no link still changes the stop.
 */
#include "geocode/address/StopSnap.h"

#include "grid/LinkJurisdictionRecord.h"
#include "link/LinkAddress.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"

namespace {

constexpr uint32_t kUpperLevels = 0x40000000;
// Reads a link slot as an unsigned 16-bit number: a slot holding -1 becomes 65535.
constexpr int32_t kLinkBits = 0xFFFF;

// The nearest link other than a ramp, all slots filled; the search's answer.
int Snap(int32_t longitude, int32_t latitude, uint32_t gridHint, StopRecord* stop, const GeoPlaceSources& sources) {
    stop->Grid[0] = 0;
    stop->Longitude = longitude;
    stop->Latitude = latitude;
    return Link_GetNearestGridAndLink(*stop, gridHint, GeoPlace::kSnapMode, false, 0, false, sources.links);
}

// The link of the first slot, carried down to layer 1 from an upper level; false when it cannot be.
bool SlotLink(const StopRecord& stop, const GeoPlaceSources& sources, int32_t* grid, int32_t* link) {
    *grid = stop.Grid[0];
    *link = stop.Link[0] & kLinkBits;
    // The comparison is unsigned, so a negative grid counts as upper level too: 0x3FFFFFFF is used
    // as it is, 0x40000000 is carried down.
    if (uint32_t(*grid) < kUpperLevels) return true;
    int32_t layerGrid = -1;
    int16_t layerLink = 0;
    if (!Link_MapToLayerLinks(stop, &layerGrid, &layerLink, sources.links)) return false;
    *grid = layerGrid;
    *link = layerLink;
    return true;
}

// Reads the stop's own first slot, not a link passed in, so the text depends on whether the caller
// has already rewritten that slot.
int32_t AddressLine(StopRecord* stop, bool withRoutes, int32_t* houseNumberOut, const GeoPlaceSources& sources) {
    const GridRef ref = Link_OpenGrid(sources.links, uint32_t(stop->Grid[0]));
    return Link_GetAddressTextW(stop->Address, StopRecord::kAddressUnits, ref, stop->Link[0], stop->Percent[0],
                                withRoutes, houseNumberOut, sources.names);
}

int PlaceFields(int32_t longitude, int32_t latitude, int32_t grid, int32_t link, StopRecord* stop,
                const GeoPlaceSources& sources) {
    return Geo_GetNearestPlaceText(longitude, latitude, grid, link, stop->City, GeoPlace::kCityBytes, stop->State,
                                   GeoPlace::kStateBytes, stop->County, stop->Zip, GeoPlace::kZipBytes,
                                   Geo_LinkJurisdiction(grid, link, sources), sources);
}

} // namespace

int32_t Geo_LinkJurisdiction(int32_t grid, int32_t link, const GeoPlaceSources& sources) {
    const GridRef ref = Link_OpenGrid(sources.links, uint32_t(grid));
    const LinkJurisdictionRecord row = LinkJurisdictionView(ref).Get(link);
    // Tables given with the sources win over the global ones; with neither, the jurisdiction byte
    // is returned.
    const region::RegionTables* tables = sources.links.tables ? sources.links.tables : GetRegionTables();
    const bool byCountry = tables != nullptr && tables->UsesCountryJurisdictions(nullptr);
    return byCountry ? row.country : row.jurisdiction;
}

int Geo_FillStopPlaceFromLink(int32_t grid, int32_t link, StopRecord* stop, bool useRouteText, int32_t longitude,
                              int32_t latitude, const GeoPlaceSources& sources) {
    if (stop == nullptr) return GeoSnap::kNoStop;
    const int found = PlaceFields(longitude, latitude, grid, link, stop, sources);
    // The address line and Type change only when a place is found; the link and coordinate below
    // are stored either way.
    if (found > 0) {
        if (useRouteText) {
            // Runs before Grid[0] and Link[0] are replaced below, so it describes the link the
            // stop came with.
            AddressLine(stop, true, nullptr, sources);
        } else {
            const GridRef ref = Link_OpenGrid(sources.links, uint32_t(grid));
            Link_GetStreetNameW(ref, link, stop->Address, StopRecord::kAddressUnits, StreetNameOptions(), sources.names);
        }
        stop->Type = GeoSnap::kPlacedOnRoad;
    }
    stop->Grid[0] = grid;
    stop->Link[0] = link;
    // Only both values at 0 mean no coordinate: (0, 500) is stored.
    if (longitude != 0 || latitude != 0) {
        stop->Longitude = longitude;
        stop->Latitude = latitude;
    }
    return found;
}

int Geo_SnapStopToRoad(int32_t longitude, int32_t latitude, uint32_t gridHint, StopRecord* stop,
                       const GeoPlaceSources& sources) {
    if (stop == nullptr) return 0;
    if (Snap(longitude, latitude, gridHint, stop, sources) <= 0) return 0;
    int32_t grid = 0, link = 0;
    if (!SlotLink(*stop, sources, &grid, &link)) return 0;
    return Geo_FillStopPlaceFromLink(grid, link, stop, true, longitude, latitude, sources);
}

int Geo_SnapStopAndNameStreet(int32_t longitude, int32_t latitude, StopRecord* stop, const GeoPlaceSources& sources) {
    if (stop == nullptr || Geo_SnapStopToRoad(longitude, latitude, 0, stop, sources) == 0) return 0;
    // Writes over the line with route numbers that the call above produced; the slot now holds the
    // layer-1 link.
    AddressLine(stop, false, nullptr, sources);
    return 1;
}

int Geo_SnapStopToLink(int32_t longitude, int32_t latitude, StopRecord* stop, uint32_t flags, int32_t* houseNumberOut,
                       const GeoPlaceSources& sources) {
    if (stop == nullptr || (longitude == 0 && latitude == 0)) return GeoSnap::kNoCoordinate;
    // The result is replaced as the steps go on: with both flags the caller gets the address
    // line's answer, with kPlaceFields alone the look-up's, and with neither the snap's. Unlike
    // Geo_SnapStopToRoad, a failed snap passes its own code through.
    int result = Snap(longitude, latitude, NearestLink::kLevel0, stop, sources);
    if (result <= 0) return result;
    int32_t grid = 0, link = 0;
    if (!SlotLink(*stop, sources, &grid, &link)) return 0;
    if (flags & GeoSnap::kPlaceFields) result = PlaceFields(longitude, latitude, grid, link, stop, sources);
    if (flags & GeoSnap::kAddressLine) result = AddressLine(stop, false, houseNumberOut, sources);
    stop->Type = GeoSnap::kPlacedOnRoad;
    return result;
}
