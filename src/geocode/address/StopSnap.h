// A coordinate attached to the road network: the nearest link that is no ramp (links open to traffic
// in some direction only), carried from an upper level to its layer-1 link, and the stop's place
// fields (City, State, County, Zip) and address line filled from that link (PlaceText.h). The link's
// jurisdiction byte filters the cities by state: the country byte where the region names countries,
// the state byte otherwise.
//
// The stop belongs to the caller for the call; no state, no locks of their own.
#pragma once

#include <cstdint>

#include "dqorutil/StopRecord.h"
#include "geocode/address/PlaceText.h"

namespace GeoSnap {
// The Type of a stop placed on a road by coordinate.
constexpr uint16_t kPlacedOnRoad = 4;
constexpr int32_t kNoStop = -1;
constexpr int32_t kNoCoordinate = -11;
// Geo_SnapStopToLink's flags.
constexpr uint32_t kPlaceFields = 0x1;
constexpr uint32_t kAddressLine = 0x2;
} // namespace GeoSnap

// Snaps (grid-level hint gridHint), carries and fills everything; the place look-up's result, 0 when
// there is no stop, no link or no layer-1 link.
int Geo_SnapStopToRoad(int32_t longitude, int32_t latitude, uint32_t gridHint, StopRecord* stop,
                       const GeoPlaceSources& sources = {});
// The place fields and (with useRouteText, the address of the stop's own first link slot with route
// numbers; else the link's street name) the address line from a link; the stop then names the link
// and, unless both are 0, the coordinate. -1 without a stop.
int Geo_FillStopPlaceFromLink(int32_t grid, int32_t link, StopRecord* stop, bool useRouteText, int32_t longitude,
                              int32_t latitude, const GeoPlaceSources& sources = {});
// Geo_SnapStopToRoad, then the address line without route numbers; 1 or 0.
int Geo_SnapStopAndNameStreet(int32_t longitude, int32_t latitude, StopRecord* stop,
                              const GeoPlaceSources& sources = {});
// Snaps and fills what the flags ask for; -11 without a stop or at (0, 0). The stop keeps the link found
// (the place texts come from its layer-1 link). The last step's result.
int Geo_SnapStopToLink(int32_t longitude, int32_t latitude, StopRecord* stop, uint32_t flags,
                       int32_t* houseNumberOut, const GeoPlaceSources& sources = {});
// The jurisdiction byte of a link that filters its cities.
int32_t Geo_LinkJurisdiction(int32_t grid, int32_t link, const GeoPlaceSources& sources = {});
