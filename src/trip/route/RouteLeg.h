// The route of one leg of a trip: its two stops, the search levels that produced it (kept so that a
// later search can re-use them), the segments in driving order from the start stop to the end stop,
// the shape points, and the leg's distance (thousandths of a mile) and time (thousandths of an hour),
// both -1 while the leg has no route. A leg is owned by its trip's leg list and lives on the UI thread;
// it holds no lock of its own.
//
// Readers never fail: an empty segment list or shape gives a count of 0 and a zeroed default record.
// The shape is made lazily when it is first read (RefreshShape, RouteLegShape.cpp): a leg routed as a
// straight line (its stops lie closer to each other than their snap distances) has the two stops as its
// shape; the points of a leg with segments come from the links' rows in the grids, and after a re-route
// only the leading segments up to the shape rebuild index (+1) are read again, the rest copied from the
// shape before. The shape never holds more than kMaxShapePoints points (segments index it in 16 bits):
// it stops there, and later segments index its end.
//
// Routes received from outside the program (AppendReceivedSegments, SetReceivedShape) are checked
// record by record; the first record that cannot be right ends the reading.
#pragma once

#include <climits>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "trip/RecordArrays.h"
#include "trip/route/RouteSegment.h"
#include "trip/route/SearchLevel.h"

class CTrip;
class GridIndexSet;
class ProgressHandle;
class SearchLevel;

// What GetSignature gives: two routes with equal signatures are taken to be the same route.
struct RouteSignature {
    int32_t distance;
    int32_t pointCount;
    int32_t coordinateSum; // longitude + latitude of every shape point, wrapping
    uint8_t spare;
};

class RouteLeg {
public:
    static constexpr int32_t kNoRoute = -1;
    static constexpr int32_t kShapeCurrent = INT_MAX;
    static constexpr uint32_t kShapePointGrowBy = 200;
    static constexpr uint32_t kChangedPointGrowBy = 8;
    static constexpr uint32_t kSavedGridGrowBy = 50;
    // Statuses of the search levels, in level order.
    static constexpr int32_t kLevelRising = 1;
    static constexpr int32_t kLevelFalling = 2;
    // GetShapePoints: which points.
    static constexpr int32_t kShapePoints = 0;
    static constexpr int32_t kChangedPoints = 1;
    static constexpr int32_t kNoCandidate = -1;
    // Snap distances count in the totals as this much longer (the way from the stop to its road)...
    static constexpr double kSnapDetourFactor = 1.2;
    // ...when that is at least this many thousandths of a mile.
    static constexpr double kMinSnapStub = 50.0;
    // A straight-line leg is this many thousandths of a mile per mile of air distance.
    static constexpr double kAirLegFactor = 1200.0;
    // Stops nearer than this share of their snap distances (thousandths of a mile, as miles) make an air leg.
    static constexpr double kAirLegSnapShare = 0.001;
    static constexpr double kPositionScale = 0.0001; // ten-thousandths of a link
    static constexpr uint8_t kRampClass = 7;
    static constexpr uint8_t kMajorClassLimit = 3; // classes 1..3 are the major roads a ramp meets
    static constexpr uint8_t kLocalClass = 8;

    static constexpr uint32_t kMaxShapePoints = 65535;
    static constexpr uint16_t kFullPosition = 10000;
    // A walking or cycling route leaves its first link after this much of it (ten-thousandths).
    static constexpr int32_t kFirstStubLength = 250;
    // Records of a route received from outside: 28 bytes a segment, 8 a shape point.
    static constexpr uint32_t kReceivedSegmentBytes = 28;
    static constexpr uint32_t kReceivedPointBytes = 8;
    // ---- Search areas of a level and the checks of a finished leg (RouteLegAreas.cpp, RouteLegChecks.cpp)
    // ---- Rectangles: left/right the least and greatest longitude, top/bottom the least and greatest
    // latitude, micro-degrees; all zero is empty. levelLayer is a grid id's level-and-layer bits (its
    // top nibble); grids above level 0 are asked for with the layer bit 0x20000000. Grid look-ups go
    // to the index set given, or to the Grid module's current one; without one a rectangle meets no
    // grid and a point lies in no cell. None of these fail: a stop without candidates adds its point.
    struct AreaMargin {
        double x; // micro-degrees of longitude
        double y; // micro-degrees of latitude
    };
    // The margins a cell's share (factor) gives an area, at least the spans of xMiles and yMiles above
    // level 0 and at most 5 miles at level 0.
    static AreaMargin AreaMargins(uint32_t cellId, const Rect& cell, double factor, double xMiles,
                                  double yMiles);
    // What an end area covers of its stop's candidate links (the slots at level 1 or below): the
    // rectangle of their shape points, has false when no shape was read. The same for every level,
    // so a plan reads the shapes once.
    struct StopShapeBox {
        Rect box{};
        bool has = false;
    };
    static StopShapeBox StopShapes(const StopRecord& stop);
    // The area around stop that leans towards other, and its wide area (the same reach on every side);
    // shapes, when given, is StopShapes(stop).
    static void ComputeEndArea(const StopRecord& stop, const StopRecord& other, uint32_t levelLayer,
                               Rect* area, Rect* wideArea, const GridIndexSet* indexes = nullptr,
                               const StopShapeBox* shapes = nullptr);
    // Both end areas and the corridor between them; widen scales the corridor up and squares it.
    static void ComputeSearchAreas(const StopRecord& root, const StopRecord& other, uint32_t levelLayer,
                                   bool widen, Rect* rootArea, Rect* otherArea, Rect* corridor,
                                   const GridIndexSet* indexes = nullptr,
                                   const StopShapeBox* rootShapes = nullptr,
                                   const StopShapeBox* otherShapes = nullptr);
    // The level's grid list: the corridor's grids, then the root area's, then the other area's, while
    // within the level's limit. 1 accepted (grids filled), 0 refused (grids emptied).
    static int SelectLevelGrids(const Rect& rootArea, const Rect& otherArea, const Rect& corridor,
                                uint32_t levelLayer, bool m2m, bool m2mMiddle, CDynArray<uint32_t>& grids,
                                const GridIndexSet* indexes = nullptr);
    // After a leading run of class-5 (penalised) segments, a class-5 (penalised) one followed later by
    // one of another class (an unpenalised one).
    bool ReentersClass5() const;
    bool ReentersPenalised() const;
    // Every route between the stops must fail ReentersPenalised, whatever levels it is searched on:
    // every candidate link of both stops is unpenalised under any costing, and one stop's links are
    // walled in by links penalised under any costing. Read off the level-0 graphs the last search
    // kept; false whenever that cannot be told for sure (no such graph, a candidate link penalised or
    // costed without the restrictions, the walled area meeting the edge of the level's grids or
    // growing past a bound), so a true answer lets the caller skip searches that could only fail.
    bool PenalisedStretchUnavoidable(const CTrip& trip) const;
    // The leg has segments and every one is of class 8.
    bool AllClass8() const;
    // 0 when the first segment is in a zone or none between the second and the one before last is;
    // else 1 when the first such segment's jurisdiction is 223, otherwise 2.
    int32_t FirstZoneEntry() const;
    // Longer than twice the air distance of stops more than 25 miles apart (never for a trip routing
    // hazardous loads, on the national network or for 53-foot trailers; trip may be null).
    bool IsDetourTooLong(const CTrip* trip) const;
    static constexpr uint8_t kFerryClass = 5;
    static constexpr uint8_t kZoneJurisdiction = 0xDF;
    static constexpr int32_t kNoZoneEntry = 0;
    static constexpr int32_t kZoneEntryJurisdiction = 1;
    static constexpr int32_t kZoneEntryOther = 2;
    // ---- end of the search areas and checks ----

    // Either stop may be null: it then stays as ResetStopRecord leaves it.
    RouteLeg(const StopRecord* start, const StopRecord* end);
    ~RouteLeg() = default;
    RouteLeg(const RouteLeg&) = delete;
    RouteLeg& operator=(const RouteLeg&) = delete;

    // The segment count; *first is the first segment, or a zeroed default segment when there is none.
    uint32_t GetSegments(const RouteSegment** first) const;
    // One {grid id, link, 1, 0, 0} per segment, in segment order, appended to the list.
    void CollectLinkRefs(LinkRefList& out) const;
    // The same, by the name the detours use.
    void CollectSegmentLinks(LinkRefList& out) const { CollectLinkRefs(out); }
    // With merge, a segment equal to the last one in grid, link, direction, positions and M2M is not
    // added again. The new count, or CDynArray::kFailed.
    uint32_t AppendSegment(const RouteSegment& segment, bool merge);

    // The shape points (which kShapePoints, brought up to date first) or the changed points; *first
    // a zero default point when there are none.
    uint32_t GetShapePoints(const RoutePoint** first, int32_t which);
    RouteSignature GetSignature();
    // The stops lie closer to each other than the sum of their smallest snap distances.
    bool CompareWithAirDistance() const;
    // Makes the leg a straight line between its stops: no levels, no segments, no time, a distance of
    // 1200 x the air distance in miles.
    void RouteAsAirLeg();
    // Shape, distance and time go; the levels go too with dropLevels, else they stay for a re-search.
    void ResetSearch(bool dropLevels);
    // The link attributes of a segment from the link's rows: grid id, link, length, road class, one-way
    // code relative to segment.forward (set it first), zone flag, jurisdiction code, and the link time
    // length / speed (0 for a speed below 1).
    static void FillSegmentFromLink(RouteSegment& segment, uint32_t gridId, uint16_t link, double speed,
                                    const LinkInfoView& info, const LinkBaseView& base,
                                    const GridTableView& routing, const LinkJurisdictionView& jurisdiction);
    // The clean-up of a list read back: zero-length ends and middle excursions onto another layer go
    // (the segment before takes over the turn code of one removed), then TrimFirstStub.
    void MergeSegments(const CTrip& trip);
    // A walking or cycling route that starts and goes on along one link leaves it after a short stub.
    void TrimFirstStub(const CTrip& trip);

    // Brings the shape up to date (nothing when it is current, or the leg has neither segments nor an
    // air route).
    void RefreshShape();
    // The shape anew from the start stop through the first min(segment count, rebuildIndex + 2)
    // segments (all of them for kShapeCurrent), each segment's shape index set.
    void BuildShapePoints(int32_t rebuildIndex);
    // The points of segments from firstSegment on appended from the shape they indexed before; past the
    // last segment, the end stop's point.
    void CopyOldShapePoints(uint32_t firstSegment, const CDynArray<RoutePoint>& oldShape);
    // The changed points become the stretch of the list that the leg's (current) shape does not share
    // at its start and end; empty when the shape holds the whole list at its start.
    void SetChangedPoints(const RoutePoint* points, uint32_t count);

    // Segments from whole 28-byte records, appended as they come, complete: reading ends at the first
    // record with a position above 10000 or, when the leg holds shape points, a shape index not below
    // their count. The number of records taken.
    uint32_t AppendReceivedSegments(uint32_t byteCount, const uint8_t* records);
    // The shape (and no changed points) from whole 8-byte records, at most kMaxShapePoints; the segments
    // then end before the first whose shape index lies past the points received. The points taken.
    uint32_t SetReceivedShape(uint32_t byteCount, const uint8_t* records);

    // Distance and time from the segments and the snap stubs, turn codes of ramps onto major roads
    // recoded, every segment marked complete.
    void ComputeTotals(const CTrip& trip);
    // The candidate slot of the stop on which the route starts (ends), or -1; searchMode of the trip's
    // cost parameters (1 backward).
    int32_t StartCandidateUsed(uint32_t searchMode) const;
    int32_t EndCandidateUsed(uint32_t searchMode) const;

    StopRecord startStop;
    StopRecord endStop;
    int32_t rootLongitude = 0;
    int32_t rootLatitude = 0;
    uint8_t directionsStale = 1;
    int32_t shapeRebuildIndex = kShapeCurrent;
    int32_t distance = kNoRoute;
    int32_t time = kNoRoute;
    uint8_t retryFlag = 0;
    // 1 once the root stop is seeded from every candidate, not only from its nearest ones (RouteLegRun.cpp).
    uint8_t rootAllCandidates = 0;
    uint32_t lowestLevel = 0;
    StatusArray levelStatuses;
    SearchLevelArray searchLevels;
    // Levels a plan one level higher replaced, kept while that search runs (RetireLevelsFrom).
    SearchLevelArray retiredLevels;
    RouteSegmentList segments{kLegSegmentGrowBy};
    CDynArray<RoutePoint> shapePoints{kShapePointGrowBy};
    CDynArray<RoutePoint> changedPoints{kChangedPointGrowBy};
    int32_t savedLevel = INT_MAX;
    CDynArray<int32_t> savedGridList{kSavedGridGrowBy};
    // Searches of the level at index 0 so far: while it stays, its labels are those of the search it
    // had then (the route checks' fall-back to the plain route tells by it whether that search stands).
    uint32_t baseSearches = 0;

    // The leg search (RouteLegRun*.cpp): plans the levels between the stops, searches them from the
    // root stop (the end stop in the usual backward mode), reads the path back into the segments, and
    // keeps the levels for a later re-use. Results: 0, or one of the codes below. A cancelled progress
    // ends the search early with 0 and the leg reset (the trip's calculation tells that apart).
    static constexpr int32_t kRunDone = 0;
    static constexpr int32_t kRunNoMemory = -1;
    static constexpr int32_t kRunNotPossible = -2;
    static constexpr int32_t kRunNoSeeds = -3;
    static constexpr int32_t kRunNoHandOver = -4;
    static constexpr int32_t kRunNoAttachment = -5;
    static constexpr int32_t kRunNoBuilder = -7;
    static constexpr int32_t kRunReadAgain = -8;
    static constexpr int32_t kMaxReadAgain = 10;
    static constexpr int32_t kProgressPerLeg = 21;
    static constexpr uint32_t kLevelMask = 0xC0000000;
    static constexpr uint32_t kLevelLayerMask = 0xF0000000;
    static constexpr uint32_t kLevelStep = 0x40000000;
    static constexpr uint32_t kTopLevel = 0xC0000000;
    static constexpr uint32_t kRouteLayerBit = 0x20000000;

    // raise: again one level higher (keepLevel: again at the same lowest level).
    int32_t Run(CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel);
    int32_t RunLevels(CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel);
    // The route for a new start stop read from the levels kept from the last search (rooted at the end
    // stop): 0, or -2, -3, -5 when they cannot serve it.
    int32_t ReuseSearchTree(CTrip& trip);
    // The index of the first level that must be searched, or -2.
    int32_t PlanLevels(CTrip& trip, ProgressHandle* progress, const StopRecord& root, const StopRecord& other,
                       bool* planLifted, bool raise);
    int32_t SearchLevels(CTrip& trip, ProgressHandle* progress, const StopRecord& root, int32_t first,
                         bool raise, bool planLifted, bool keep);
    int32_t AssembleSegments(CTrip& trip, ProgressHandle* progress, const StopRecord& other, bool collect);
    // The places of the stop's candidates FindBestEndAttachment weighs on the last level, in its
    // order, their snap costs as extras (nearest candidates group 0, farther ones 1), of the passes
    // firstPass to passes - 1 (0 the nearest, 1 the farther); -1 when a candidate's link is not on the
    // level. The class hint is read once and kept in *classHint when given. Room for
    // SearchLevel::kMaxStopChoices.
    int32_t EndChoices(uint32_t searchMode, const StopRecord& stop, const CTrip& trip, const SearchLevel& last,
                       SearchLevel::StopChoice* choices, int32_t passes, int32_t* classHint = nullptr,
                       int32_t firstPass = 0) const;
    // Where the stop joins the last level most cheaply, among its nearest candidates while one of them
    // is reached, else among all: true with its node, position and (when asked) cost (node -1 when no
    // candidate is reached); false when a candidate's link is not on the level.
    bool FindBestEndAttachment(uint32_t searchMode, const StopRecord& stop, const CTrip& trip, int32_t* node,
                               int32_t* position, int32_t* cost) const;
    int32_t ResearchDirtyLevels(CTrip& trip, const StopRecord& root, const StopRecord& other);
    void InvalidateBaseLevel();
    // True when a level was marked: every unmarked level of the grid's level whose grids hold the link.
    bool InvalidateLevelsWithLink(uint32_t gridId, int32_t link);
    // A link newly avoided (a routing-network link: a core link above level 0): the kept levels of its
    // grid level that hold it are marked, their costs being priced without the avoid. Nothing when no
    // search is kept.
    void MarkAvoided(uint32_t gridId, uint16_t link) { InvalidateLevelsWithLink(gridId, link); }
    // The kept search levels go (the route, its shape and totals stay): the next run plans and prices
    // the leg afresh. For a change of the avoided roads, which the kept levels' prices do not know.
    void DropKeptSearch();
    // The leg from start to end again under the avoid store as it is now: the stops copied in, the kept
    // search dropped, the leg searched afresh. 0, or the search's failure code (the leg then has no
    // route).
    int32_t Reroute(CTrip& trip, const StopRecord& end, const StopRecord& start);
    // 5 when a candidate link of the stop has road class 5, else 8.
    static int32_t StopClassHint(const StopRecord& stop);
    // The grid at the stop's coordinate on the level (GridIndex::kNoGrid when there is none).
    static uint32_t StopGridAtLevel(const StopRecord& stop, uint32_t levelBits);
    void SaveMiddleGridSet();
    // The levels from first on leave the leg's list: kept among the retired levels when keep (a search
    // one level higher may take over one of their searches), else destroyed.
    void RetireLevelsFrom(uint32_t first, bool keep);
    // A retired level of the same grids, level and flags, or null.
    SearchLevel* RetiredTwinOf(const SearchLevel& level) const;
    // Seeds the level from the stop in the given mode, searches it and marks its monument paths.
    int32_t ReseedEndLevel(CTrip& trip, int32_t index, const StopRecord& stop, uint32_t mode);

    // The steps a test may stand in for (each null: the real one).
    struct SearchSteps {
        int32_t (*run)(RouteLeg& leg, CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel);
        int32_t (*reuse)(RouteLeg& leg, CTrip& trip);
        int32_t (*assemble)(RouteLeg& leg, CTrip& trip, ProgressHandle* progress, const StopRecord& other,
                            bool collect);
    };
    // Null restores the real steps; the caller keeps the record alive.
    static void SetSearchSteps(const SearchSteps* steps);
    // Through the installed steps.
    int32_t RunStep(CTrip& trip, ProgressHandle* progress, bool raise, bool keepLevel);
    int32_t ReuseStep(CTrip& trip);

private:
    int32_t AssembleStep(CTrip& trip, ProgressHandle* progress, const StopRecord& other, bool collect);
    // nearestOnly: the candidates at the stop's least distance only.
    bool SeedFromStop(SearchLevel& level, const StopRecord& stop, uint32_t searchMode, const CTrip& trip,
                      bool roundCost, bool nearestOnly) const;
    int32_t CandidateUsed(const StopRecord& stop, const RouteSegment& segment, int32_t levelIndex) const;
    void DropSegmentsFrom(uint32_t first);
};

// Cuts a link's polyline (in its direction of travel) to the stretch from the entry to the exit
// position (ten-thousandths of its measured length); nothing for a single point. New end points are
// rounded half away from zero.
void TrimLinkShape(CDynArray<RoutePoint>& points, uint16_t entry, uint16_t exit);
// ---- Grid lists of the search areas (RouteLegAreas.cpp) ----
// Appends the ids of the level's grids meeting the rectangle that the list does not hold yet (above
// level 0 with the layer bit 0x20000000); the number appended.
uint32_t AppendGridIdsInRect(CDynArray<uint32_t>& grids, const Rect& rect, uint32_t levelLayer,
                             const GridIndexSet* indexes = nullptr);
// Same count and the same ids in the same order.
bool GridIdListEquals(const CDynArray<uint32_t>& a, const CDynArray<uint32_t>& b);
