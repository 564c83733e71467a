// The navigator: the guidance object that follows one trip of the trip manager, its own, made when the
// navigator is made and deleted with it. It answers where the trip goes next (the destination status,
// the next shown stop) and keeps what following the route needs from fix to fix: the current
// maneuver, the route distances ahead, the link it last re-routed from and the link it remembers
// after a missed turn. Reached only through Guidance_GetNavigator.
//
// The trip lives in the manager and is looked up by id on every use; a missing manager or trip makes
// each operation answer its neutral value and change nothing. UI thread only.
#pragma once

#include <cstdint>

#include "dqorutil/GeoMath.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/PositionFix.h"
#include "grid/GridIndex.h"

class CTrip;
class LinkRefList;
class ManeuverList;
class RouteLeg;
struct RouteSegment;
struct CalendarTime;
struct PositionFix;
class MatchCandidateArray;

// A road link with the direction it is driven in: 0 against its digitised direction, 1 along it,
// 2 not known.
struct GuidanceLinkKey {
    static constexpr int32_t kNoGrid = -1;
    static constexpr uint16_t kNoLink = 8191;
    static constexpr int32_t kNoDirection = 2;

    int32_t gridId = kNoGrid;
    uint16_t link = kNoLink;
    int32_t direction = kNoDirection;

    bool IsSet() const { return gridId != kNoGrid; }
    void Clear() { *this = GuidanceLinkKey{}; }
};

class Navigator {
public:
    // Destination status bits.
    static constexpr int32_t kNoUsableStop = 1;
    static constexpr int32_t kStopsChanged = 2;
    static constexpr int32_t kStopNotOnRoad = 4;
    // Re-route states.
    static constexpr int32_t kNoRoute = 0;
    static constexpr int32_t kRouteInstalled = 1;
    static constexpr int32_t kFollowing = 2;
    static constexpr int32_t kWaiting = 3;
    static constexpr int32_t kRerouteFailed = 4;
    // The route distances ahead, miles.
    static constexpr int kRouteDistances = 5;
    static constexpr int kNextManeuverDistance = 0;
    static constexpr int kFollowingStretchDistance = 1;
    static constexpr int kNextStopDistance = 3;
    static constexpr int32_t kDefaultLargeResponse = 800;
    static constexpr int32_t kDefaultSmallResponse = 400;

    // Report flag bits of the per-fix step.
    static constexpr int32_t kRerouteStarted = 0x10;
    static constexpr int32_t kNewRoute = 0x20;
    static constexpr int32_t kNextRouteLink = 0x40;
    static constexpr int32_t kServerRouteApplied = 0x100;
    static constexpr int32_t kWarningsAppeared = 0x200;
    // The event that tells a re-routed trip is in place.
    static constexpr uint32_t kEventRerouted = 114;
    // A server request without a complete answer in this time is dropped.
    static constexpr uint32_t kServerWaitMs = 30000;
    // How often one fix may install a route and be followed on it; a re-route that keeps failing to
    // settle must not hold the tick.
    static constexpr int kMaxPasses = 4;

    Navigator();
    ~Navigator();
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;

    int32_t TripId() const { return m_tripId; }
    // The navigator's trip in the manager, or null.
    CTrip* GetTrip() const;
    // The routed trip's length in thousandths of the user's distance unit, kNoRouteLength without a
    // route; and its legs' time values summed as the route engine stores them (0 without a route).
    static constexpr int32_t kNoRouteLength = int32_t(0x80000000u);
    int32_t GetRouteLengthDisplay() const;
    int32_t GetRouteTime() const;

    int32_t GetDestinationStatus() const;
    // 1 when the trip has two or more stops and stop 1 has a coordinate.
    int HasDestination() const;
    // The first stop from index 1 on that is shown; null when the trip (which may be null) has fewer
    // than two stops or none is shown.
    static const StopRecord* FindNextShownStop(const CTrip* trip);
    int32_t GetNextStopLongitude() const;
    int32_t GetNextStopLatitude() const;
    // Drops the trip's directions (the route stays) so that they are built again when needed.
    void DiscardDirections();
    // Forgets the link remembered after a missed turn.
    void ResetPreviousLink() { m_rememberedLink.Clear(); }
    // The vehicle put back at the route's start (the route demo's restart): followed from there as on
    // a route just installed.
    void RestartOnRoute() {
        ResetTracking();
        ResetPreviousLink();
    }

    // The bits last handed to the guidance state and the destination status taken with them.
    int32_t ReportFlags() const { return m_reportFlags; }
    void ClearReportFlags() { m_reportFlags = 0; }
    void SetDestinationStatus(int32_t status) { m_destinationStatus = status; }
    int32_t DestinationStatus() const { return m_destinationStatus; }
    int32_t RerouteState() const { return m_rerouteState; }

    int32_t CurrentManeuverIndex() const { return m_currentManeuver; }
    void SetCurrentManeuverIndex(int32_t index) { m_currentManeuver = index; }
    uint8_t ManeuverChanged() const { return m_maneuverChanged; }
    void ClearManeuverChanged() { m_maneuverChanged = 0; }
    // Route distances ahead as the last located position left them (0 before any).
    double RouteDistance(int i) const { return i >= 0 && i < kRouteDistances ? m_routeDistances[i] : 0.0; }
    void SetRouteDistance(int i, double miles) {
        if (i >= 0 && i < kRouteDistances) m_routeDistances[i] = miles;
    }
    int32_t ItineraryIndex() const { return m_lastHandedOut; }
    uint8_t MatchState() const { return m_matchState; }
    // The one-shot notice the guidance tick passes on to the driving screen.
    void RaiseNotice() { m_notice = 1; }
    int32_t TakeNotice() {
        const int32_t notice = m_notice;
        m_notice = 0;
        return notice;
    }
    bool HasServerRoute() const { return m_serverRouteActive != 0 || m_serverRouteRequested != 0; }
    const GuidanceLinkKey& RememberedLink() const { return m_rememberedLink; }
    int32_t LargeResponse() const { return m_largeResponse; }
    int32_t SmallResponse() const { return m_smallResponse; }

    // ---- what the screens and speech say of the road ahead (NavigatorTexts.cpp) ----
    static constexpr int32_t kInstructionChars = 255;
    static constexpr int32_t kCrossStreetChars = 127;
    static constexpr int32_t kRoadNumberBytes = 47;
    // Results of GetNextInstruction.
    static constexpr int kNoInstruction = 0;
    static constexpr int kInstructionText = 1;
    static constexpr int kInstructionOther = 2;
    // The next instruction for the driving screen: its distance, text (kInstructionChars + 1 units),
    // turn code, roundabout flag, exit number and the start-of-route flag.
    int GetNextInstruction(const PositionFix* fix, double* distance, char16_t* text, int32_t* turnCode,
                           uint8_t* roundabout, uint8_t* exitNumber, uint8_t* startFlag);
    // The road being driven (capacity characters with the terminator); 1 once the trip exists.
    int GetCurrentRoadText(char16_t* text, int32_t capacity, int32_t flag, int32_t* p, int32_t* q);
    // The road the next instruction turns onto, as the spoken instruction names it (the driving screen's
    // instruction line); off the route as GetCurrentRoadText. 1 once the trip exists.
    int GetNextRoadText(char16_t* text, int32_t capacity);
    // Empties the 255-character buffer; 0.
    int GetNextManeuverSignText(char16_t* text) const;
    // The hours to the next stop and the arrival time in the destination's zone; -1.0 off the route.
    double GetArrivalTime(CalendarTime* time, int32_t* hours, int32_t* minutes);
    // The distance to the next stop (on the route), or with wholeRoute the trip's whole miles; 1 or 0.
    int GetDistanceToStop(double* distance, bool wholeRoute) const;
    // The short phrase of the turn after the next one (flag: the turn words), capacity characters.
    int GetManeuverPhrase(char16_t* text, int32_t capacity, bool flag) const;
    // The route distance from the vehicle to the start of a link ahead on the route.
    int GetRouteDistanceToLink(int32_t gridId, uint16_t link, bool along, double* distance) const;
    int IsNextManeuverUTurn() const;
    // The point, the box (grown by the arrow's margin) and the maneuver type of the next maneuver.
    int GetNextManeuverBox(GeoPoint* point, Rect* box, int32_t* type, bool announced) const;
    // The margin of that box for an arrow length in metres: 0.15 of it in whole metres, in micro-degrees.
    static int32_t ManeuverBoxMargin(int32_t arrowMetres);
    // The road number of the next road (kRoadNumberBytes); 1 for any buffer, 0 for none.
    int GetNextRoadNumber(char* text) const;
    // The street or the two streets crossing at the far end of the vehicle's link (kCrossStreetChars
    // + 1 units) and the distance to that junction (miles); 1 when one was named.
    int GetCrossStreetsAhead(char16_t* text, double* distance) const;
    // Off a well-matched road: match state 0, no current or announced maneuver, no roundabout fixes.
    void ResetManeuverState();
    // ---- following the route and leaving it ----
    // The start of every step: report flags cleared, the destination status taken and, when it has
    // a usable stop, the re-route state updated (state 1 sets kNewRoute, with kWarningsAppeared when
    // route warnings appeared). The report flags.
    int32_t RefreshState();
    // The per-fix step: the report flags. nearManeuver: the vehicle is close to the next maneuver or
    // stop; server: the matching found no good road, so the step leaves the route at once and asks
    // the routing server. The fix's on-route mark is set when a route was installed from it.
    int32_t ProcessPosition(PositionFix* fix, bool nearManeuver, bool server);
    int IsOffRouteEvidence(const PositionFix& fix);
    // Metres from the fix's own point to the nearest piece of the leg being driven; -1 without a
    // route.
    // turn (may be null): degrees between the fix's course and the direction of the route's piece
    // nearest to it (of those as near, the one it heads along best).
    double DistanceToRouteMetres(const PositionFix& fix, double* turn = nullptr) const;
    // The fix lies off the route: well beyond its tolerance; or beyond it, or within it but beyond
    // the receiver's own spread (at least 15 m), while heading away from the route's direction.
    // Without a route every fix does.
    bool LiesOffRoute(const PositionFix& fix) const;
    // How far from the route a fix may lie and still be taken for noise: more for a fix that says it
    // is less exact.
    static double OffRouteToleranceMetres(const PositionFix& fix);
    // The fix lies beyond twice its tolerance from the route (never without a route).
    bool StandsFarOffRoute(const PositionFix& fix) const;
    // Three spreads of the fix's dilution of precision, in metres.
    static double SpreadMetres(const PositionFix& fix);
    int32_t UpdateRerouteState(int32_t status);
    int32_t CheckOffRoute(const PositionFix& fix, int32_t status, bool server);
    int32_t StartReroute(const PositionFix& fix, int32_t status, bool server);
    bool IsRepeatedFailedReroute(const PositionFix& fix, int32_t status) const;
    int RecheckLatestPosition();
    // Miles (kilometres with DistUnits 1) within which the vehicle counts as at the maneuver.
    double GetManeuverTolerance() const;
    // The route drawers of the guidance map and the second map show the trip's route as it is now.
    void RefreshRouteDrawer();

    // ---- re-routing from the vehicle position ----
    void RerouteFromPosition();
    void SetStartFromMatchedFix(const PositionFix& fix);
    void SetStartFromFix(const PositionFix& fix);
    void SetTripStart(int32_t x, int32_t y, int32_t gridId, uint16_t link, uint16_t percent, int32_t direction);
    int32_t RecalculateRoute(bool recalculate);
    // The place on a core link of a place on one of its run's layer-1 links (lengths of the run's
    // links, the link's index in the run): the core link's percent, measured along it, against it for
    // direction 0.
    static uint16_t CorePercentOfRun(const uint32_t* lengths, uint32_t count, uint32_t index, uint16_t percent,
                                     int32_t direction);

    // ---- locating the vehicle on the route ----
    uint8_t TrackManeuvers(const PositionFix& fix);
    int32_t UpdateRouteLinkIndex(const PositionFix& fix);
    // On both guidance maps: the arrow's points freed and the distance marks back to the trip's start.
    void ResetManeuverMarkers();
    // The distance marks follow the fix; an empty arrow is rebuilt on the current maneuver.
    void UpdateManeuverMarkers(const class ManeuverList& list, const PositionFix& fix);
    int IsManeuverImminent(const PositionFix& fix) const;
    // Within 0.15 miles and 6 seconds at 5 mph or more, and a turn that is not straight on or slight.
    static bool IsImminent(double miles, double mph, int32_t turnCode);
    int PredictMissedTurn(PositionFix& copy);
    // Indices of the first leg's segments whose shape box meets the rectangle, from the segment the
    // vehicle was last found on; their count.
    int32_t FindRouteSegmentsInRect(const GridRect& rect, CDynArray<int32_t>& out);
    // Marks the candidates that lie on the route's links near the fix, and adds the route links the
    // search did not find. bothDirections as the matching's walkers.
    void AddRouteLinkCandidates(const GridRect& rect, MatchCandidateArray& candidates, bool bothDirections);

    // ---- detours (NavigatorDetours.cpp) ----
    // Distances and minutes not worked out.
    static constexpr int32_t kNotComputed = int32_t(0x80000000u);
    static constexpr int32_t kNoGroup = -1;
    // The road-ahead detour: up to this far (thousandths of a mile), and at most this share of what is
    // left of the first leg, from the first junction ahead.
    static constexpr int32_t kDetourAheadLimit = 5000;
    static constexpr double kDetourAheadShare = 0.25;
    // A maneuver's detour takes its links while fewer than this many miles are collected.
    static constexpr double kDetourManeuverMiles = 5.0;
    static constexpr int32_t kDetourNameBytes = 128; // 127 and a terminator
    static constexpr int32_t kDetourNameChars = 255; // of the road name it is made from
    struct DetourRecord {
        char name[kDetourNameBytes];
        int32_t groupId;
    };
    // The road ahead of the fix avoided: the added distance in thousandths of the user's unit
    // (GetDetourAddedDistance), -1 when no detour could be made (nothing then changed). minutes (may
    // be null): the added minutes, -1 unless worked out.
    int32_t MakeDetourAhead(const PositionFix* fix, int32_t* minutes);
    // The road of maneuver index (and of the maneuvers after it on the same stretch, up to about five
    // miles) avoided and kept in the detour list: the added distance as above, -1 on failure (an index
    // outside the directions changes nothing). Event 114 once a detour was tried.
    int32_t MakeDetourAtManeuver(const PositionFix* fix, int32_t maneuver);
    // The route planned around the traffic on it: the added distance, kNotComputed on failure. out is
    // always set to kNotComputed. Until the traffic-avoidance alert names the links to avoid, nothing
    // is changed and kNotComputed is the answer.
    int32_t ReplanAroundTraffic(const PositionFix* fix, int32_t* out);
    // The trip routed again from the fix (its start moved there when the fix is on its matched road;
    // null: from the stops as they are): the length of leg index (thousandths of a mile), -1 on
    // failure; legTime (may be null) its time, -1 unless known.
    int32_t RouteFromPosition(const PositionFix* fix, int32_t legIndex, int32_t* legTime);
    // Every link into the avoid group as a detour, and marked in the first leg's kept searches.
    void AddDetourAvoids(int32_t groupId, const LinkRefList& links);
    // The first leg from stop 0 to stop 1 again under the avoids: its length, -1 on failure; the
    // route drawer, the directions and the maneuver tracking follow the new route.
    int32_t RerunRouteWithAvoids(int32_t* legTime);
    // The leg again under the avoids, and once more with the group's links it still drove closed
    // (DetourKeptReason then says what keeps it on any): as RerunLegWithAvoids.
    int32_t RerunAroundGroup(int32_t groupId, int32_t legIndex, int32_t* legTime);
    // Every detour of the list undone (last first), the route recalculated (with recalculate) and
    // event 114.
    void ClearDetourAvoids(bool recalculate);
    // The last n detours of the list undone (any n; none below 1), then as ClearDetourAvoids.
    void RemoveDetours(int32_t n, bool recalculate);
    // The road-ahead detour's group out of the avoid store (its callers recalculate the route).
    void RemoveDetourAhead();
    // The added distance of the last detour in thousandths of the user's unit (kilometres truncated
    // toward zero), kNotComputed when none was worked out.
    int32_t GetDetourAddedDistance() const;
    int32_t DetourAddedMinutes() const { return m_detourMinutes; }
    // Why the last detour's route still drives links it avoids.
    enum DetourKept : int32_t {
        kKeptNone,       // it drives none of them
        kKeptStart,      // its start (the vehicle's road) lies on one
        kKeptStop,       // its stop lies on one
        kKeptNoWayRound, // no road goes round them
    };
    DetourKept DetourKeptReason() const { return m_detourKept; }
    int32_t DetourAheadGroup() const { return m_detourAheadGroup; }
    uint32_t DetourCount() const { return m_detours.Count(); }
    const DetourRecord* DetourAt(uint32_t i) const { return i < m_detours.Count() ? &m_detours[i] : nullptr; }
    // The kilometres of a distance in thousandths of a mile, truncated toward zero (kNotComputed stays).
    static int32_t MilesToKilometres(int32_t thousandths);
    // The walk of the road-ahead detour over the first leg's segments: from the fix's link (grid and
    // link) on, the first segment whose end node is a junction (isJunction) makes the limit the smaller
    // of kDetourAheadLimit and a quarter of what is left after the fix's segment (remaining, less the
    // segments up to it); the segments after it go into out while less than the limit is collected. The
    // length collected; nothing when the fix's link is not on the leg or no junction follows.
    using JunctionTest = bool (*)(const RouteSegment& segment, void* context);
    static int32_t CollectStretchAhead(const RouteSegment* segments, uint32_t count, int32_t gridId,
                                       uint16_t link, int32_t remaining, JunctionTest isJunction,
                                       void* context, LinkRefList& out);
    // A segment's end node (in its direction of travel) counts as a junction for the road-ahead detour:
    // never for a ferry (class 5); always for classes 6 and 8; otherwise when three or more links meet
    // there (across grid borders), a motorway (class 1) only when one of them is a ramp (class 7).
    static bool IsDetourJunction(const RouteSegment& segment, void* sources);
    // The maneuver walk of a maneuver's detour: from maneuver index on, its links while the miles
    // collected do not exceed kDetourManeuverMiles, on into the next maneuver while it does not start a
    // new stretch. The maneuver the walk ended at (whose name the detour takes); -1 for an index outside
    // the list.
    static int32_t CollectManeuverLinks(const ManeuverList& list, int32_t index, LinkRefList& out);
    // The avoided links of the group the leg still drives, closed to the route search (a short link
    // costs little even at the detour's factor, so the route would turn onto a road only to leave it
    // at its first junction): how many were closed.
    static int32_t CloseDrivenDetourLinks(int32_t groupId, const RouteLeg& leg);
    // What keeps the leg on the group's links after they were closed (kKeptNone: it drives none).
    static DetourKept DrivenDetourReason(int32_t groupId, const RouteLeg& leg);

    // ---- the routing server ----
    int SendRouteRequest(const PositionFix& fix, uint16_t responseSize, bool exact);
    void RequestRouteAhead(const PositionFix& fix);
    int CheckRouteRequestWait(int32_t status);
    void AbandonServerRoute();

    // ---- reading the state ----
    const PositionFix& ReroutePosition() const { return m_reroutePosition; }
    const GuidanceLinkKey& RerouteStartLink() const { return m_rerouteStart; }
    bool LastRerouteFailed() const { return m_lastRerouteFailed != 0; }
    const CTrip* WorkingTrip() const { return m_workingTrip; }
    int32_t OffRouteCount() const { return m_offRouteCount; }
    double TimeAhead() const { return m_timeAhead; }
    uint32_t RoadNumber() const { return m_roadNumber; }
    const char* RoadNumberText() const { return m_roadNumberText; }
    int32_t RouteLinkIndex() const { return m_routeLinkIndex; }
    int32_t PreviousRouteLinkIndex() const { return m_previousRouteLinkIndex; }
    int32_t FirstSegmentIndex() const { return m_firstSegment; }
    uint8_t OnRoundabout() const { return m_onRoundabout; }
    int32_t RoundaboutFixes() const { return m_roundaboutFixes; }
    uint32_t RequestSequence() const { return m_requestSequence; }
    // The re-routes this navigator started.
    int32_t RerouteCount() const { return m_rerouteCount; }

private:
    // The road texts' common part: the text emptied, and off the route (or off a well matched road) the
    // re-route status or the place filled in; the trip's maneuvers when the road is to be read from them.
    const ManeuverList* RoadTextList(char16_t* text, int32_t capacity);
    // The tracking fields as a new route starts them.
    void ResetTracking();
    // RerunRouteWithAvoids for any leg (a later leg between its own stops).
    int32_t RerunLegWithAvoids(int32_t legIndex, int32_t* legTime);
    // The route warnings of a trip, as the re-route compares them.
    static uint32_t WarningBits(const CTrip& trip);
    // A request to the routing server; without an answer to wait for (not sent), the working trip is
    // destroyed with dropOnFailure.
    int SendRequest(const PositionFix& fix, uint16_t responseSize, bool exact, bool dropOnFailure);

    int32_t m_offRouteCount = 0;
    // The routing server: the tick and sequence number of the last request, whether the route came
    // from the server, which request is outstanding.
    uint32_t m_requestTick = 0;
    uint32_t m_requestSequence = 0;
    int32_t m_largeResponse = kDefaultLargeResponse;
    int32_t m_smallResponse = kDefaultSmallResponse;
    uint8_t m_serverRouteActive = 0;
    uint8_t m_serverRouteRequested = 0; // a re-route request is outstanding
    uint8_t m_lookAheadRequested = 0;
    uint8_t m_answerComplete = 0;
    // During a re-route the trip object that is not in the manager.
    CTrip* m_workingTrip = nullptr;
    PositionFix m_reroutePosition;
    int32_t m_destinationStatus = 0;
    int32_t m_reportFlags = 0;
    int32_t m_rerouteState = kNoRoute;
    uint8_t m_lastRerouteFailed = 0;
    uint8_t m_warningsAppeared = 0;
    int32_t m_requestDestination[2] = {};
    uint8_t m_localRerouteRunning = 0;
    double m_routeDistances[kRouteDistances] = {};
    uint32_t m_roadNumber = 0;
    int32_t m_roadNumberKind = 0;
    char m_roadNumberText[47] = {};
    double m_timeAhead = 0.0;
    GuidanceLinkKey m_rerouteStart;
    GuidanceLinkKey m_rememberedLink;
    int32_t m_tripId = -1;
    uint8_t m_matchState = 0;
    int32_t m_currentManeuver = -1;
    uint8_t m_maneuverChanged = 1;
    int32_t m_lastHandedOut = -1;
    int32_t m_firstSegment = 0;
    uint8_t m_onRoundabout = 0;
    int32_t m_roundaboutFixes = 0;
    int32_t m_lastReportItem = -1;
    int32_t m_notice = 0;
    // Progress along the route's link sequence.
    uint16_t m_previousLinkPercent = 0;
    uint16_t m_linkPercent = 0;
    int32_t m_previousFixStamp[2] = {};
    int32_t m_fixStamp[2] = {};
    uint8_t m_routeLinkChanged = 0;
    int32_t m_routeLinkIndex = -1;
    int32_t m_previousRouteLinkIndex = -1;
    int32_t m_rerouteCount = 0;
    ProgressHandle m_progress;
    // Detours: the road-ahead group, the maneuver detours, what the last one added.
    int32_t m_detourAheadGroup = kNoGroup;
    CDynArray<DetourRecord> m_detours;
    int32_t m_detourAdded = kNotComputed;
    int32_t m_detourMinutes = kNotComputed;
    DetourKept m_detourKept = kKeptNone;
};
