// Read-only queries over a routed trip for the traffic and alert code: the route's whole shape, the
// route segment through a point, the route distance from a link position to the end, and the
// restricted links of the route ahead. They read the legs, their segments and shape points (a leg's
// shape is brought up to date first) and the restricted links the directions recorded; nothing else
// changes.
//
// Units: points are {longitude, latitude} micro-degrees; positions on a link ten-thousandths of its
// length from its stored start (0..10000); distances thousandths of a mile.
//
// Threads: the caller's, without a lock; the caller keeps the trip from being routed again or changed
// while a query runs (the UI thread owns trips).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "trip/directions/ManeuverList.h"

class CTrip;

// Route-number codes agree when equal modulo this.
constexpr uint32_t kRouteNumberModulus = 10000;
// A point lies on a stretch of the shape when its squared distance (micro-degrees squared) is below this.
constexpr double kLocateSquaredTolerance = 1.00001;
constexpr double kThousandthsPerMile = 1000.0;
constexpr uint32_t kRestrictedAheadGrowBy = 8;

// The number of shape points of every leg (the end of one leg and the start of the next both count).
// With out (room for capacity points, each written latitude first, then longitude) the points that fit
// are written. -1 without a manager or trip, or when exactly one of out and capacity is missing.
int32_t TripApi_GetRouteShape(int32_t tripId, int32_t* out, int32_t capacity);

// The first segment (legs and segments in order) whose stretch of shape holds the point: its grid id,
// link and the point's position along the stretch. With routeNumber not 0 only segments whose link
// carries a route number agreeing with it modulo 10000 are looked at (every segment of a grid without
// route numbers). 1 when found, else 0 (also for a trip that is not routed).
int32_t TripRoute_LocatePoint(const CTrip& trip, int32_t x, int32_t y, int32_t* gridId, uint16_t* link,
                              uint16_t* position, int32_t routeNumber);

// From the position on the first occurrence of the link (after skipping that many segments of the
// first leg) to the end of the route; -1.0 when not routed or not found.
double TripRoute_DistanceToEnd(const CTrip& trip, int32_t gridId, uint16_t link, uint16_t position,
                               int32_t skipSegments);

// The route's segments from the first one on (gridId, link), within maximum, that the directions list as
// restricted; each entry's byte is 1 when the segment before it was listed too. Emptied first; out.
CDynArray<RestrictedLink>& TripRoute_RestrictedLinksAhead(const CTrip& trip, CDynArray<RestrictedLink>& out,
                                                          double maximum, uint32_t gridId, uint16_t link);

// The link's route numbers (its grid's route-number tables, a grid above level 0 read on its layer-1
// twin) hold one agreeing with routeNumber modulo 10000; false for 0 and for a grid without them.
bool TripRoute_LinkCarriesRouteNumber(uint32_t gridId, uint16_t link, int32_t routeNumber);
