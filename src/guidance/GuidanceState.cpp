#include "guidance/GuidanceState.h"

#include <bit>
#include <cstdlib>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/Rounding.h"
#include "guidance/GuidanceEvents.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/MatchParams.h"
#include "platform/kernel/Clock.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"

namespace {

constexpr double kHdopClass1 = 40.0;
constexpr double kHdopClass2 = 50.0;
constexpr double kHdopGivenUp = 200.0;

void MakeRing(RecordRingOf<PositionFix>& ring, uint32_t capacity) {
    ring.ringMode = 1;
    ring.head = 0;
    ring.records.SetCapacity(capacity);
}

int32_t SecondsOfDay(int32_t time) {
    return (time / 10000) * 3600 + (time / 100 % 100) * 60 + time % 100;
}

// The distance estimate of the trail between two positions, micro-degrees: the larger component plus
// half the square of the smaller over it. Done in 64 bits: the square of a move of more than about
// 46000 micro-degrees (the first fix after a tunnel) does not fit in 32.
int64_t TrailStep(const PositionFix& from, const PositionFix& to) {
    const int64_t dx = int64_t(to.x) - from.x;
    const int64_t dy = int64_t(to.y) - from.y;
    if (dy == 0) return dx;
    if (dx == 0) return dy;
    const bool xLarger = std::llabs(dx) >= std::llabs(dy);
    const int64_t a = xLarger ? dx : dy;
    const int64_t b = xLarger ? dy : dx;
    return a + (b * b / a) / 2;
}

int32_t GuidanceMode() {
    const GpsManager* manager = Guidance_GetGpsManager();
    return manager ? manager->GuidanceMode() : GpsManager::kModeUnset;
}

void SendEvent(uint32_t id, uint32_t value) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    ValueEventPayload payload(value);
    bus->Send(id, &payload);
}

} // namespace

int32_t AccuracyClass(const GpsQuality& quality) {
    if (quality.hdop < kHdopClass1) return 0;
    if (quality.hdop < kHdopClass2) return 1;
    if (quality.hdop < kHdopGivenUp) return 2;
    return 0;
}

float RoadMatchScore(const GpsRoadMatch& match) {
    return std::bit_cast<float>(match.words[3]);
}

void SetRoadMatchScore(GpsRoadMatch& match, float score) {
    match.words[3] = std::bit_cast<int32_t>(score);
}

GuidanceState::GuidanceState() {
    MakeRing(positions, kPositionCapacity);
    MakeRing(samples, kSampleCapacity);
    MakeRing(trail, kTrailCapacity);
    sampleEvery = GuidanceSetting("GPS", "Trail");
    sampleCounter = sampleEvery;
    trailMinDistance =
        TruncateToInt(GuidanceSetting("GPS", "TrailMinDistance") * kMicroDegreesPerMetre + 0.5);
    headingUp = GuidanceSetting("GPSInfo", "MapHeadingUp") != 0 ? 1 : 0;
    sendTravelTime = GuidanceSetting("Messenger", "SendTravelTime") != 0 ? 1 : 0;
    const int32_t period = GuidanceSetting("Messenger", "TTUpdateFrequency");
    travelTimePeriod = period > 0 ? period : kDefaultTravelTimePeriod;
    const int32_t threshold = GuidanceSetting("Messenger", "TTUpdateThreshold");
    travelTimeThreshold = threshold > 0 ? threshold : kDefaultTravelTimeThreshold;
    speedZoomLevel = GuidanceSetting("User Settings", "SpeedVarZoomLevel");
    snapToLevel0 = GuidanceSetting("GPS", "SnapToLevel0") != 0 ? 1 : 0;
}

const PositionFix* GuidanceState::GetLatestPosition() const {
    const uint32_t count = positions.records.Count();
    return count ? positions.GetAt(count - 1) : nullptr;
}

const PositionFix* GuidanceState::GetPreviousPosition() const {
    const uint32_t count = positions.records.Count();
    return count >= 2 ? positions.GetAt(count - 2) : nullptr;
}

int32_t GuidanceState::AddPosition(double latitude, double longitude, double speed, double course,
                                   int32_t date, int32_t time, const GpsQuality* quality, bool navigate,
                                   int32_t approachLevel) {
    int32_t flags = 0;
    if (Navigator* navigator = Guidance_GetNavigator()) {
        navigator->ClearReportFlags();
        navigator->SetDestinationStatus(navigator->GetDestinationStatus());
        flags = navigator->ReportFlags();
    }
    if (flags & kResetPositions) ResetPositions();

    const PositionFix fix(latitude, longitude, speed, course, date, time, quality);
    if (!positions.Push(&fix)) return flags;

    if (sampleEvery > 0) {
        if (sampleCounter == sampleEvery) {
            samples.Push(&fix);
            sampleCounter = 1;
        } else {
            ++sampleCounter;
        }
    }

    if (const PositionFix* previous = GetPreviousPosition()) {
        trailAccumulated += std::llabs(TrailStep(*previous, fix));
        if (trailAccumulated >= trailMinDistance) {
            trail.Push(&fix);
            trailAccumulated = 0;
        }
    } else {
        trail.Push(&fix);
    }

    const bool following = GuidanceMode() == GpsManager::kModeFollow;
    if (following) flags = MatchPosition(flags, navigate, approachLevel > 0);
    // The route cursor moves along the route only once it is built; until then it stands on the
    // newest fix in every mode.
    if (following && !(flags & kNewRoute)) lastFixTick = platform::GetTickCount();
    FollowLatestPosition();

    ReportTravelTime(flags, pedestrian != 0);
    return flags;
}

int32_t GuidanceState::MatchPosition(int32_t flags, bool, bool) {
    return GetChangeFlags(flags);
}

bool GuidanceState::IsOnMatchedLink(const PositionFix& fix) const {
    if (fix.match.gridId == GpsRoadMatch::kNoGrid) return false;
    const MatchParams params = Link_GetMatchParams(fix.speed, AccuracyClass(fix.quality));
    return RoadMatchScore(fix.match) >= params.slowHeadingScore;
}

int32_t GuidanceState::GetChangeFlags(int32_t flags) const {
    const PositionFix* newest = GetLatestPosition();
    const PositionFix* previous = GetPreviousPosition();
    if (newest == nullptr) return flags;
    if (previous == nullptr) return flags | kMoved | (IsOnMatchedLink(*newest) ? kLinkChanged : 0);
    const bool byMatch = IsOnMatchedLink(*previous);
    const int32_t px = byMatch ? previous->match.x : previous->x;
    const int32_t py = byMatch ? previous->match.y : previous->y;
    const int32_t nx = byMatch ? newest->match.x : newest->x;
    const int32_t ny = byMatch ? newest->match.y : newest->y;
    if (px != nx || py != ny) flags |= kMoved;
    if (previous->match.gridId != newest->match.gridId || previous->match.link != newest->match.link)
        flags |= kLinkChanged;
    return flags;
}

void GuidanceState::ReportTravelTime(int32_t flags, bool pedestrianMode) {
    const PositionFix* newest = GetLatestPosition();
    if (newest == nullptr || newest->quality.fixKind == kFixNone || !sendTravelTime || pedestrianMode) return;
    Navigator* navigator = Guidance_GetNavigator();
    const GuidancePeers& peers = Guidance_Peers();
    if ((flags & kNextRouteLink) && peers.sendManeuverReport)
        peers.sendManeuverReport(navigator ? navigator->CurrentManeuverIndex() : -1,
                                 (flags & kNewRoute) ? 1 : 0);

    if (travelTimePeriod <= 0) return;
    const int32_t seconds = SecondsOfDay(newest->time);
    if (lastTravelTimeSecs > seconds) lastTravelTimeSecs = 0;
    if (!travelTimeDue && seconds - lastTravelTimeSecs < travelTimePeriod) return;
    travelTimeDue = 0;
    lastTravelTimeSecs = seconds;

    if (navigator == nullptr || !navigator->HasDestination()) return;
    const double remaining = navigator->RouteDistance(Navigator::kNextStopDistance);
    if (!(travelTimeThreshold < remaining) || peers.sendTravelTimeRequest == nullptr) return;
    peers.sendTravelTimeRequest(newest->x, newest->y, navigator->GetNextStopLongitude(),
                                navigator->GetNextStopLatitude(), newest->date, newest->time);
}

void GuidanceState::ResetPositions() {
    matchNeeded = 1;
    positions.records.SetCount(0);
    positions.head = 0;
    matchedSinceReset = 0;
}

void GuidanceState::FollowLatestPosition() {
    if (const PositionFix* newest = GetLatestPosition()) cursor = *newest;
}

void GuidanceState::SetPedestrianMode(bool on) {
    if ((pedestrian != 0) == on) return;
    pedestrian = on ? 1 : 0;
    if (on) {
        minMovingSpeed = kWalkingMinSpeed;
        viewMode = 0;
    } else {
        const Navigator* navigator = Guidance_GetNavigator();
        const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
        const int32_t vehicle = trip ? trip->GetOption(TripOption::kVehicleType) : 0;
        const bool slow =
            vehicle >= int32_t(TripVehicle::kBicycle) && vehicle <= int32_t(TripVehicle::kCrowFlies);
        minMovingSpeed = slow ? kWalkingMinSpeed : kVehicleMinSpeed;
    }
    SendEvent(kEventExtrapolation, on ? 1 : 0);
}
