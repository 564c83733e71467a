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
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/Rect.h"
#include "dqorutil/StopRecord.h"

class CTrip;
struct CalendarTime;
struct PositionFix;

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

    Navigator();
    ~Navigator();
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;

    int32_t TripId() const { return m_tripId; }
    // The navigator's trip in the manager, or null.
    CTrip* GetTrip() const;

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
    // The road number of the next road (kRoadNumberBytes); 1 for any buffer, 0 for none.
    int GetNextRoadNumber(char* text) const;
    // The street or the two streets crossing at the far end of the vehicle's link (kCrossStreetChars
    // + 1 units) and the distance to that junction (miles); 1 when one was named.
    int GetCrossStreetsAhead(char16_t* text, double* distance) const;

private:
    int32_t m_largeResponse = kDefaultLargeResponse;
    int32_t m_smallResponse = kDefaultSmallResponse;
    uint8_t m_serverRouteActive = 0;
    uint8_t m_serverRouteRequested = 0;
    // During a re-route the trip object that is not in the manager.
    CTrip* m_workingTrip = nullptr;
    int32_t m_destinationStatus = 0;
    int32_t m_reportFlags = 0;
    int32_t m_rerouteState = kNoRoute;
    double m_routeDistances[kRouteDistances] = {};
    GuidanceLinkKey m_rememberedLink;
    int32_t m_tripId = -1;
    uint8_t m_matchState = 0;
    int32_t m_currentManeuver = -1;
    uint8_t m_maneuverChanged = 1;
    int32_t m_lastHandedOut = -1;
    int32_t m_notice = 0;
    ProgressHandle m_progress;
};
