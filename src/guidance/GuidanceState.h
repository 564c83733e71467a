// The guidance state: guidance's memory of where the vehicle has been. Each processed fix becomes a
// PositionFix in three rings: the latest 30 fixes, every N-th fix (GPS\Trail) and the breadcrumb
// trail of fixes spaced by GPS\TrailMinDistance. Adding a fix asks the navigator first, matches the
// fix to the road while the route is followed, moves the route cursor and reports the travel time,
// and answers change flags that tell the GPS manager what happened. It also keeps the travel modes
// (pedestrian), the maps guidance drives and the travel-time reporting state.
//
// The members are public because the other guidance objects and the drawers read them. Writers are
// all on the UI thread. The rings get their full size at construction and never grow afterwards, so a
// reader on another thread (a drawer asking for the newest fix) never meets storage being moved.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "dqorutil/RecordRing.h"
#include "gpsdata/GpsFix.h"
#include "gpsdata/PositionFix.h"
#include "link/MapMatch.h"
#include "link/NearestLink.h"

class CTrip;
class Navigator;
struct RouteSegment;

// A link the previous fix could have driven on to: its grid, number, two end nodes in the direction
// driven, and that direction.
struct ConnectedLinkKey {
    int32_t gridId = GpsRoadMatch::kNoGrid;
    uint16_t link = GpsRoadMatch::kNoLink;
    GeoPoint start{0, 0};
    GeoPoint end{0, 0};
    int32_t direction = GpsRoadMatch::kDirectionUnknown;
};

// HDOP below 40: 0; below 50: 1; below 200: 2; 200 and more (a receiver that gave up): 0.
int32_t AccuracyClass(const GpsQuality& quality);

// The match score kept in the match block of a position (a float in its fourth word).
float RoadMatchScore(const GpsRoadMatch& match);
void SetRoadMatchScore(GpsRoadMatch& match, float score);

class GuidanceState {
public:
    static constexpr uint32_t kPositionCapacity = 30;
    static constexpr uint32_t kSampleCapacity = 50;
    static constexpr uint32_t kTrailCapacity = 50;
    // Micro-degrees per metre.
    static constexpr double kMicroDegreesPerMetre = 8.999280051025725;
    static constexpr int32_t kDefaultTravelTimePeriod = 900;
    static constexpr int32_t kDefaultTravelTimeThreshold = 2;
    static constexpr double kVehicleMinSpeed = 5.0;
    static constexpr double kWalkingMinSpeed = 2.0;
    static constexpr double kSpeedCeiling = 200.0;

    // Change flags of AddPosition; the bits from 0x20 up are the navigator's.
    static constexpr int32_t kMatchRan = 0x1;
    static constexpr int32_t kLinkChanged = 0x2;
    static constexpr int32_t kMoved = 0x4;
    static constexpr int32_t kGoodMatch = 0x8;
    static constexpr int32_t kNewRoute = 0x20;
    static constexpr int32_t kNextRouteLink = 0x40;
    static constexpr int32_t kResetPositions = 0x100;
    static constexpr int32_t kWarningsAppeared = 0x200;

    GuidanceState();
    ~GuidanceState() = default;
    GuidanceState(const GuidanceState&) = delete;
    GuidanceState& operator=(const GuidanceState&) = delete;

    // One processed fix: signed degrees, mph, degrees, ddmmyy, hhmmss; quality may be null. navigate
    // lets the navigator run its step for the fix; an approach level above 0 tells it that the
    // vehicle is close to the next maneuver or stop. The change flags.
    int32_t AddPosition(double latitude, double longitude, double speed, double course, int32_t date,
                        int32_t time, const GpsQuality* quality, bool navigate, int32_t approachLevel);
    // The newest and the second newest position; null when the ring holds too few.
    const PositionFix* GetLatestPosition() const;
    const PositionFix* GetPreviousPosition() const;
    // The flags with the moved (4) and link-changed (2) bits of the newest fix added.
    int32_t GetChangeFlags(int32_t flags) const;
    // The fix has a link and a match score the matching accepts for its speed and accuracy.
    bool IsOnMatchedLink(const PositionFix& fix) const;
    // Matches the newest fix to the road and lets the navigator follow it; the flags with the change
    // bits added.
    int32_t MatchPosition(int32_t flags, bool navigate, bool approaching);
    // The match of the newest fix: 0 a good match, 2 none good while the candidates changed (the
    // navigator looks again), 1 none good otherwise or no parameters or candidates.
    int32_t MatchToLinks(int32_t flags, bool navigate);
    // Writes a candidate into a match block: the point projected on the link's whole shape, the
    // fraction along it, the heading, the score.
    // previous: the fix before, whose place on the same link the new one goes back from no further than
    // a receiver's error.
    void FillMatch(int32_t x, int32_t y, GpsRoadMatch& block, const MatchCandidate& candidate,
                   const PositionFix* previous);
    // The links the next fix may lie on: the ones reached from the previous fix's link in two steps,
    // and the newest fix's link when it moved to another one.
    void RebuildConnectedLinks(bool sameLink);
    void AddConnectedLinks(const GpsRoadMatch& block, bool addSelf);
    // Gives the candidates of connected links their mark.
    void MarkConnectedCandidates();

    // Sends the maneuver report and, every travelTimePeriod seconds of fix time, the travel-time
    // request.
    void ReportTravelTime(int32_t flags, bool pedestrianMode);
    // The navigator asked for the positions to start over: the latest-fix ring empties, the samples
    // and the trail stay.
    void ResetPositions();
    // The cursor becomes the newest fix, and the map follows it.
    void FollowLatestPosition();
    // ---- the route cursor: where the vehicle is between fixes ----
    static constexpr uint32_t kMaxExtrapolationAge = 3100; // ms
    static constexpr uint32_t kLookAhead = 1000;           // ms
    static constexpr double kBlendSpeedLimit = 25.0;       // mph
    static constexpr double kMicroDegreesPerMile = 14482.937354437941;
    static constexpr uint32_t kTurnBaseMs = 700;
    static constexpr double kTurnMsPer180 = 300.0;
    static constexpr double kClampedTurn = 20.0; // degrees
    static constexpr uint32_t kTurnHeadStart = 250; // ms
    // The newest fix moved on to now: along the route when it lies on it, else straight ahead; the
    // cursor, or null when no prediction was made. copyFix copies the newest fix into the cursor
    // first; force predicts whatever the fix's age and speed (the fix is missing, in tunnels).
    PositionFix* UpdateRouteProgress(bool copyFix, bool force);
    // 1 with the point distance miles on along the route from the fix, the cursor's turn started.
    int AdvanceAlongRoute(GeoPoint* out, const PositionFix& fix, double distance);
    void DeadReckon(GeoPoint* out, const PositionFix& fix, double distance);
    // The route demo's share of the route driven, into the GPS data store's playback progress (0-100);
    // nothing while the remaining distance is unknown or beyond the route.
    void SetDemoProgress(const CTrip& trip, const Navigator& navigator);
    // The shape points of the segment's link into the walk's buffer (kept while it holds that link).
    bool LoadWalkShape(const RouteSegment& segment);
    // Turns the cursor's heading a step towards headingTo; clampTurn sweeps at most the last 20 degrees.
    void AnimateHeading(bool clampTurn);
    // The demo controls: the vehicle moved along the route (command 0 to its start, 1 and 2 by amount
    // back and on, 3 and 4 by amount per cent of the route). 1 when moved. With player set the command
    // goes to the recorded-track players instead: 0 puts the route demo back at the route's start (1
    // when the demo has a route to start from).
    int MoveAlongRoute(int32_t command, double amount, bool player);
    // The speed the cursor moves at: the newest fix's, leaning on with the change since the previous
    // one, at least 1 mph.
    static double PredictedSpeed(const PositionFix& newest, const PositionFix* previous);

    // The access code of the newest matched link for the navigator's trip's vehicle; 0 when open,
    // without a good match or without a trip.
    int32_t GetLinkAccess() const;
    // The navigator's detours for the newest fix, busyPlanning set meanwhile (NavigatorDetours.cpp):
    // the road ahead (out: the added minutes), the road of a maneuver, the re-plan around traffic.
    int32_t PlanDetourForFix(int32_t* out);
    int32_t PlanDetourByIndex(int32_t index);
    int32_t PlanDetour(int32_t* out);
    // ---- the map follow (GuidanceMapFollow.cpp): the guidance map moves with the vehicle ----
    static constexpr uint32_t kTrailViewFlag = 0x20000000;
    static constexpr int32_t kMaxSpeedZoomLevel = 3;
    static constexpr uint32_t kZoomGlideMs = 1000;
    // Screen positions are worked out in 64ths of the screen's width or height.
    static constexpr int32_t kScreenUnits = 64;
    // The space kept below the vehicle symbol, in units: never so much that nothing is left above it.
    static constexpr int32_t kMaxChevronMargin = 40;
    // The travel mode of walkers: a lower standing speed, the trail shown, the map following the
    // walker, and the extrapolation setting told through event 50. Nothing when unchanged.
    void SetPedestrianMode(bool on);
    // 0 follow the vehicle, 1 frame the next maneuver, 2 frame the next stop; the mode as stored.
    int32_t SetViewMode(int32_t mode);
    // The level held in 0..3, saved, and the street-level and overview events at the ends; the
    // previous level.
    int32_t SetSpeedZoomLevel(int32_t level);
    // The zoom radius (thousandths of the map's unit) of a speed-zoom level at a speed in mph.
    static int32_t SpeedZoomRadius(int32_t level, int32_t speed);
    // Moves the guidance map for the record unless the map may not move now; holdAtManeuver keeps a
    // framed maneuver in view.
    void UpdateMapView(const PositionFix& record, bool holdAtManeuver);
    void MarkMapDirty();
    // What the view must show besides the vehicle, then PositionMap.
    void ChooseViewTarget(const PositionFix& record);
    // Heading, framing, the vehicle's place on the screen and the zoom by speed. target and box may be
    // null.
    void PositionMap(const PositionFix& record, const GeoPoint* target = nullptr, const Rect* frame = nullptr,
                     bool zoomToFit = false, bool frameTarget = false);
    // The chevron margins for the display layout (re-read when the layout class changed).
    void ReadChevronMargins(int32_t layoutClass, const char* suffix);
    // Where the last PositionMap put the vehicle on the screen (pixels); for tools and tests.
    GeoPoint lastAnchor = {0, 0};
    GeoPoint lastAnchorWorld = {0, 0};
    uint8_t anchorPlaced = 0;
    // The rectangle the last framing fitted into the view (vehicle, target and box), when it framed.
    Rect lastFrame = {0, 0, 0, 0};
    uint8_t framed = 0;

    // ---- queries of the newest fix for screens and the GPS manager (GuidanceStateQueries.cpp) ----
    static constexpr int32_t kInstructionViewChars = 511;
    // The road the newest fix is on ("Near ..." below a good match, empty without one); its length.
    int32_t GetLocationText(char16_t* buffer, int32_t size, int32_t* outRoadClass) const;
    // 1 and the distance to the next maneuver while the navigator is on the route, else 0 and -1.0.
    int GetNextManeuverDistance(double* out) const;
    // The straight-line distance from the newest fix to the next shown stop (User Settings\DistUnits);
    // 0 without a destination.
    int GetAirDistanceToNextStop(double* out) const;
    // 1 when the country of the newest fix drives on the left.
    int DrivesOnLeft() const;
    // -1.0, or the navigator's route distance from the vehicle to the start of the link ahead.
    double GetRouteDistanceToLink(int32_t gridId, uint16_t link, bool along) const;
    // The short phrase of the turn after the next one as spoken (size characters) and the distance to
    // the next maneuver; 1 on the route.
    int GetManeuverPhrase(double* out, char16_t* text, int32_t size) const;
    // Bit 0 of the access group of the newest matched link's routing entry; 0 without a match.
    int IsLinkFlagged() const;
    // 1 when the turn view's junction view of the junction ahead (the debug generator's with
    // LaneAssistDebug\FabricateJunctions above 0) has at least two arms; it is rebuilt here.
    int IsLaneAssistAvailable() const;
    // The posted speed limit of the newest well-matched link (none on ramps); outTruckLimit is cleared.
    int32_t GetSpeedLimit(int32_t* outTruckLimit) const;
    // The navigator's next instruction for the driving screen (text kInstructionViewChars + 1 units):
    // its result, or 0 with the location text when the newest fix is not well matched (the
    // navigator's maneuver state then starts over). The text goes without the line code of the
    // directions' line; iconChar is 0. Outputs may be null.
    int GetNextInstructionView(double* outDistance, char16_t* outText, char16_t* outIconChar, int32_t* outTurnCode,
                               uint8_t* outRoundabout, uint8_t* outExit, uint8_t* outStart);
    // -1.0, or the navigator's distance to the next stop (fallback: the trip's whole miles off the route).
    double GetRemainingDistance(bool fallback) const;
    // The last instruction view found no location text either.
    uint8_t noLocationText = 0;

    RecordRingOf<PositionFix> positions;
    RecordRingOf<PositionFix> samples;
    int32_t sampleEvery = 0;
    int32_t sampleCounter = 0;
    RecordRingOf<PositionFix> trail; // pushed under trailLock
    // Held around each push into the trail and each read of it from the thread that draws the map.
    mutable CritSectionLock trailLock;
    int32_t trailMinDistance = 0; // micro-degrees
    // Distance moved since the last trail record; 64 bits, as one move after a lost fix may be long.
    int64_t trailAccumulated = 0;
    PositionFix cursor;
    int32_t viewMode = 0;
    uint8_t headingUp = 1;
    double minMovingSpeed = kVehicleMinSpeed; // mph; at or below it the vehicle stands
    // The map shows a straight line from the vehicle to the destination.
    uint8_t straightLineMode = 0;
    double speedCeiling = kSpeedCeiling;
    uint8_t pedestrian = 0;
    uint8_t busyPlanning = 0;
    uint8_t sendTravelTime = 0;
    int32_t travelTimePeriod = kDefaultTravelTimePeriod; // seconds
    int32_t lastTravelTimeSecs = 0;                      // seconds of the day of the last request
    int32_t travelTimeThreshold = kDefaultTravelTimeThreshold;
    uint8_t travelTimeDue = 1;
    int32_t speedZoomLevel = 0;
    // The level the zoom radii were last taken for (-1: none yet).
    int32_t speedZoomRow = -1;
    double mapHeading = 0.0;
    int32_t viewQuadrant = 0;
    uint8_t standingSeen = 0;
    // Set by screens that show search results on the guidance map: the map stays put.
    uint8_t holdView = 0;
    // Set by the locate-vehicle button, cleared when a route is calculated.
    uint8_t locateRequested = 0;
    uint32_t zoomStartTick = 0;
    int32_t zoomStart = 0;
    int32_t zoomTarget = 0;
    int32_t zoomCurrent = 0;
    int32_t zoomSpeed = 0;
    double chevronMargin2D = 0.25;
    double chevronMargin3D = 0.30;
    // The display layout class the margins were read for (-2: not read yet).
    int32_t marginLayoutClass = -2;
    uint8_t snapToLevel0 = 1;
    uint8_t snapHint = 0;
    int32_t secondMapId = -1;
    int32_t mapId = -1;
    uint8_t matchNeeded = 0;
    uint8_t matchedSinceReset = 0;
    uint32_t lastFixTick = 0;
    // The cursor's turn: start tick (0 idle), from and to headings in degrees.
    uint32_t headingStartTick = 0;
    double headingFrom = 0.0;
    double headingTo = 0.0;
    // The route walk: the shape of the link it reads and the measured links of the leg it walks.
    CDynArray<GeoPoint> walkShape;
    int32_t walkShapeGrid = GpsRoadMatch::kNoGrid;
    uint16_t walkShapeLink = GpsRoadMatch::kNoLink;
    // Per segment of the walked leg: the link measured for it and its length in miles. A segment
    // whose entry names another link (a new route) is measured again.
    struct WalkLength {
        uint32_t gridId = 0;
        uint16_t link = GpsRoadMatch::kNoLink;
        double miles = -1.0;
    };
    CDynArray<WalkLength> walkLengths{64};
    // Where the route demo last placed its vehicle: the segment of the first leg (-1 none: the walk
    // starts from the fix), its link, and the share of the link driven. A new fix from the demo's
    // player, a move of the demo controls or another route forgets it.
    struct DemoWalk {
        int32_t segment = -1;
        uint32_t gridId = 0;
        uint16_t link = 0;
        double along = 0.0;
    };
    DemoWalk demoWalk;

    // Map matching. The sources are the Grid module's unless a caller (a tool, a test) names others.
    NearestLinkSources matchSources;
    MatchCandidateArray candidateLinks;
    CDynArray<ConnectedLinkKey> connectedLinks{10};
    CDynArray<uint32_t> nearGrids;
    CDynArray<GeoPoint> matchedShape;
    int32_t matchedShapeGrid = GpsRoadMatch::kNoGrid;
    uint16_t matchedShapeLink = GpsRoadMatch::kNoLink;
    // The furthest place (a fraction of the shape from its first point) the fixes reached on the
    // matched link in its matched direction since they came onto it; -1 without one.
    double matchedFurthest = -1.0;
};
