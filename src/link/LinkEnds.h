// The ends of a road link and the ring it may belong to: the two node coordinates and keys of a link,
// and the centre of the roundabout a link is part of (directions name roundabout exits by it). Beside
// them two geometric helpers of the neighbourhood questions: the aspect rule of search boxes and the
// mean squared deviation of one polyline from another.
//
// No state and no locks of their own: any thread may ask. A grid without data or a link index beyond
// Link Base leaves the outputs as they were.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/NearestLink.h"

// The answer of Polyline_MeanSquaredDeviation when a point lies beyond the limit.
constexpr int32_t kDeviationBeyondLimit = 2147483647;

// Coordinates and node keys of the link's two nodes; null outputs are skipped.
void LinkBase_GetEndPoints(const LinkBaseRecord& base, const NodeCoordsView& nodes, GeoPoint* from, GeoPoint* to,
                           uint16_t* fromKey, uint16_t* toKey);
void LinkView_GetEndPoints(const LinkBaseView& bases, const NodeCoordsView& nodes, int32_t link, GeoPoint* from,
                           GeoPoint* to, uint16_t* fromKey, uint16_t* toKey);
// False (outputs untouched) for a grid without data or a link not below the Link Base rows.
bool Link_GetEndPoints(const GridRef& grid, int32_t link, GeoPoint* from, GeoPoint* to, uint16_t* fromKey,
                       uint16_t* toKey);
bool Link_GetEndPoints(uint32_t gridId, int32_t link, GeoPoint* from, GeoPoint* to, uint16_t* fromKey,
                       uint16_t* toKey);

// The smallest and largest x and y of the points (at least one point).
GridRect Points_Bounds(const CDynArray<GeoPoint>& points);

// Makes the short side (longitude spans shortened by the cosine of the mid latitude) at least a quarter
// of the long side, about the centre.
void Rect_EnforceAspect(GridRect& rect);

// Mean of the squared planar distances (micro-degrees squared) of the points from the polyline, rounded
// half away from zero; the largest into *largest. kDeviationBeyondLimit as soon as one exceeds limit.
// *sameOrientation: false when the first point lies farther along the polyline than the last.
int32_t Polyline_MeanSquaredDeviation(const CDynArray<GeoPoint>& points, const CDynArray<GeoPoint>& polyline,
                                      int32_t* largest, double limit, bool* sameOrientation);

// The centre of the bounding box of the roundabout ring the link belongs to: true when the ring closes
// or more than three of its links join up; false (outputs untouched) otherwise or for a link of no
// roundabout.
bool Link_GetRoundaboutCentre(uint32_t gridId, uint16_t link, int32_t* x, int32_t* y,
                              const NearestLinkSources& sources = {});
