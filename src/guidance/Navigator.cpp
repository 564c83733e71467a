// The navigator: its trip, the destination questions, and its step for each fix: following the route,
// leaving it, re-routing from the vehicle's place and the requests to the routing server.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "grid/CoreLinksRecord.h"
#include "grid/LinkInfoRecord.h"
#include "geocode/address/PlaceText.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "link/NearestLink.h"
#include "platform/kernel/Clock.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// A fix nearer the route than this is not taken as leaving it, nor one within so many times the
// spread its dilution of precision gives (metres of error per unit of horizontal dilution).
constexpr double kOffRouteMetres = 60.0;
constexpr double kOffRouteSpreads = 3.0;
constexpr double kMetresPerHdop = 5.0;
constexpr double kMetresPerMicroDegree = 0.111194927;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
// Beyond this many times the tolerance a fix is off the route whatever its course; nearer, only a fix
// turned more than this from the route's direction is.
constexpr double kFarOffRouteSpreads = 2.0;
constexpr double kOffRouteTurnDegrees = 20.0;
// Within the tolerance a fix turned away from the route counts once it lies beyond the receiver's own
// spread: a car that took another street is this far off within a second or two, while a receiver's
// error moves the fix, not its course.
constexpr double kLeavingMetres = 15.0;
// Pieces of the route this much farther than the nearest still count as beside the fix.
constexpr double kCornerMetres = 15.0;
// Fixes in a row that must lie off the route before it is left.
constexpr int32_t kOffRouteFixes = 2;

// Stop 1, or stop 0 of a trip with a single stop; null without stops.
const StopRecord* NextStop(const CTrip* trip) {
    if (trip == nullptr) return nullptr;
    const int32_t count = trip->GetStopCount();
    const TripStop* stop = trip->GetStop(count == 1 ? 0 : 1);
    return stop ? &stop->stop : nullptr;
}

} // namespace

Navigator::Navigator() {
    m_progress.Copy(nullptr);
    if (TripManager* manager = Trip_GetManager()) {
        // The manager answers 0 when it has no memory for the trip, and 0 would name its first trip,
        // which the teardown would then delete.
        const int32_t id = manager->CreateTrip();
        m_tripId = id > 0 ? id : -1;
    }
    m_largeResponse = GuidanceSetting("Davod", "LargeResponse");
    m_smallResponse = GuidanceSetting("Davod", "SmallResponse");
}

Navigator::~Navigator() {
    HeapDelete(m_workingTrip);
    m_workingTrip = nullptr;
    if (m_tripId != -1) {
        if (GuidanceSetting("User Settings", "EraseTripOnExit") != 0) TripApi_DeleteTripFile(m_tripId);
        if (TripManager* manager = Trip_GetManager()) manager->DeleteTrip(m_tripId);
    }
    m_tripId = -1;
}

CTrip* Navigator::GetTrip() const {
    if (m_tripId == -1) return nullptr;
    TripManager* manager = Trip_GetManager();
    return manager ? manager->GetTrip(m_tripId) : nullptr;
}

int32_t Navigator::GetRouteLengthDisplay() const {
    const CTrip* trip = GetTrip();
    if (trip == nullptr || !trip->IsRouted() || trip->GetLegCount() == 0) return kNoRouteLength;
    double thousandths = 0; // of a mile
    for (int32_t i = 0; i < trip->GetLegCount(); ++i)
        if (const RouteLeg* leg = trip->GetLeg(i)) thousandths += leg->distance;
    constexpr double kKilometresPerMile = 1.609344;
    if (TripApi_GetOption(m_tripId, TripOption::kDistUnits) == 1) thousandths *= kKilometresPerMile;
    return int32_t(std::lround(std::min(thousandths, double(INT32_MAX))));
}

int32_t Navigator::GetRouteTime() const {
    const CTrip* trip = GetTrip();
    if (trip == nullptr || !trip->IsRouted()) return 0;
    int64_t total = 0;
    for (int32_t i = 0; i < trip->GetLegCount(); ++i)
        if (const RouteLeg* leg = trip->GetLeg(i)) total += leg->time;
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

int32_t Navigator::GetDestinationStatus() const {
    const CTrip* trip = GetTrip();
    const StopRecord* next = NextStop(trip);
    if (next == nullptr || (next->Longitude == 0 && next->Latitude == 0)) return kNoUsableStop;
    int32_t status = 0;
    if (trip->RouteChangedFlag()) status |= kStopsChanged;
    if (next->Grid[0] == -1 || next->Link[0] == -1) status |= kStopNotOnRoad;
    return status;
}

int Navigator::HasDestination() const {
    const CTrip* trip = GetTrip();
    if (trip == nullptr || trip->GetStopCount() < 2) return 0;
    const TripStop* stop = trip->GetStop(1);
    return stop && (stop->stop.Longitude != 0 || stop->stop.Latitude != 0) ? 1 : 0;
}

const StopRecord* Navigator::FindNextShownStop(const CTrip* trip) {
    if (trip == nullptr) return nullptr;
    for (int32_t i = 1; i < trip->GetStopCount(); ++i) {
        const TripStop* stop = trip->GetStop(i);
        if (stop && stop->stop.Show) return &stop->stop;
    }
    return nullptr;
}

int32_t Navigator::GetNextStopLongitude() const {
    const StopRecord* stop = FindNextShownStop(GetTrip());
    return stop ? stop->Longitude : 0;
}

int32_t Navigator::GetNextStopLatitude() const {
    const StopRecord* stop = FindNextShownStop(GetTrip());
    return stop ? stop->Latitude : 0;
}

void Navigator::DiscardDirections() {
    if (CTrip* trip = GetTrip()) trip->DropDirections();
}

namespace {

constexpr uint32_t kLayerBits = 0x30000000;
constexpr uint32_t kLayer1 = 0x10000000;
constexpr uint32_t kLayer2 = 0x20000000;
constexpr uint16_t kFullPercent = 10000;
constexpr double kKilometresPerMile = 1.609344;
constexpr double kDefaultTolerance = 0.1;
constexpr double kMajorTolerance = 0.25;
constexpr uint8_t kMajorClassLimit = 3;
constexpr uint8_t kRampClass = 7;
constexpr uint32_t kRequestFlags = 0x10000001;
// A start stop's Direction from a fix's direction 0, 1, 2.
constexpr int32_t kStopDirectionAgainst = 2;
constexpr int32_t kStopDirectionAlong = 1;
constexpr int32_t kStopDirectionNone = 3;
// The start stop's place texts (characters without the terminator).
constexpr int32_t kStartCityChars = 31;
constexpr int32_t kStartStateChars = 3;
constexpr int32_t kStartAddressChars = 63;

double MinMovingSpeed() {
    const GuidanceState* state = Guidance_GetState();
    return state ? state->minMovingSpeed : GuidanceState::kVehicleMinSpeed;
}

bool RouteDemoRuns() { return GPSData::Instance().GetReceiverState(kReceiverRouteDemo) >= 1; }

void SendRerouted() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    ValueEventPayload payload(0);
    bus->Send(Navigator::kEventRerouted, &payload);
}

bool SameLink(const PositionFix& fix, const GuidanceLinkKey& key) {
    return fix.match.gridId == key.gridId && fix.match.link == key.link && fix.match.direction == key.direction;
}

} // namespace

uint32_t Navigator::WarningBits(const CTrip& trip) {
    return (trip.RestrictionOnRoute() ? 1u : 0u) | (trip.DestinationRestricted() ? 2u : 0u);
}

void Navigator::ResetTracking() {
    m_currentManeuver = -1;
    m_lastHandedOut = -1;
    m_firstSegment = 0;
    m_offRouteCount = 0;
    m_matchState = 0;
    m_timeAhead = 0.0;
    m_roadNumber = 0;
    m_roadNumberKind = 0;
    m_roadNumberText[0] = 0;
    m_onRoundabout = 0;
}

int32_t Navigator::RefreshState() {
    m_reportFlags = 0;
    m_destinationStatus = GetDestinationStatus();
    if (!(m_destinationStatus & kNoUsableStop) && UpdateRerouteState(m_destinationStatus) == kRouteInstalled) {
        m_reportFlags |= kNewRoute;
        if (m_warningsAppeared) m_reportFlags |= kWarningsAppeared;
    }
    return m_reportFlags;
}

int32_t Navigator::ProcessPosition(PositionFix* fix, bool nearManeuver, bool server) {
    if (fix == nullptr || (m_destinationStatus & kNoUsableStop)) return 0;
    int32_t result = 0;
    // A poor match beside a route being followed is the receiver's error, not a road left: leaving
    // the route at once for it re-routed on every such fix of a noisy drive.
    if (server && (m_rerouteState == kRouteInstalled || m_rerouteState == kFollowing) && !LiesOffRoute(*fix))
        server = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const int32_t status = m_destinationStatus;
        bool offRoute = false;
        if (m_rerouteState == kNoRoute) {
            if (nearManeuver) {
                TrackManeuvers(*fix);
                break;
            }
            offRoute = true;
        } else if (m_rerouteState == kWaiting || m_rerouteState == kRerouteFailed) {
            break;
        } else {
            m_offRouteCount = IsOffRouteEvidence(*fix) ? m_offRouteCount + 1 : 0;
            // One fix off the route may be the receiver's; the route is left on a run of them.
            if (m_offRouteCount > 0 && m_offRouteCount < kOffRouteFixes && !nearManeuver && !(status & kStopsChanged))
                break;
            if (!(status & kStopsChanged) && (m_offRouteCount == 0 || nearManeuver) && !server) {
                TrackManeuvers(*fix);
                result |= UpdateRouteLinkIndex(*fix);
                RequestRouteAhead(*fix);
                if (m_rerouteState != kRouteInstalled || !IsManeuverImminent(*fix)) break;
                PositionFix copy = *fix;
                if (!PredictMissedTurn(copy)) break;
                result |= CheckOffRoute(copy, status, server);
                continue;
            }
            offRoute = true;
        }
        if (!offRoute) break;
        result |= CheckOffRoute(*fix, status, server);
        if (!(result & kNewRoute)) break;
        fix->match.handled = 1;
        // The route now starts at this fix: it is followed, not left again for want of a server
        // route, which the next pass would otherwise ask for once more.
        server = false;
    }
    return result;
}

int Navigator::IsOffRouteEvidence(const PositionFix& fix) {
    if (fix.match.handled) return 0;
    // A standing receiver wanders, but not this far: a car that stands well away from its route (a
    // route planned from where the car stood before) is not on it, and waiting for it to move kept
    // the driver without a route.
    if (!(fix.speed > MinMovingSpeed()) && !StandsFarOffRoute(fix)) return 0;
    if (m_rememberedLink.IsSet() && fix.match.gridId != GpsRoadMatch::kNoGrid) {
        if (SameLink(fix, m_rememberedLink)) return 0;
        m_rememberedLink.Clear();
    }
    // A fix the matching put on a road beside the route, but that lies within its own error of the
    // route, says nothing about where the car is: in a town a receiver's error is as large as the
    // gap between parallel streets, and taking such a fix as leaving the route re-routed again and
    // again along a route the car never left.
    return LiesOffRoute(fix) ? 1 : 0;
}

bool Navigator::LiesOffRoute(const PositionFix& fix) const {
    double turn = 180.0;
    const double apart = DistanceToRouteMetres(fix, &turn);
    if (apart < 0.0) return true;
    const double tolerance = OffRouteToleranceMetres(fix);
    if (apart > kFarOffRouteSpreads * tolerance) return true;
    // Nearer, a fix still heading the route's way is taken for the route's own.
    const bool turnedAway = !std::isfinite(fix.course) || turn > kOffRouteTurnDegrees;
    if (apart > tolerance) return turnedAway;
    return apart > std::max(kLeavingMetres, SpreadMetres(fix)) && std::isfinite(fix.course) && turn > kOffRouteTurnDegrees;
}

bool Navigator::StandsFarOffRoute(const PositionFix& fix) const {
    return DistanceToRouteMetres(fix) > kFarOffRouteSpreads * OffRouteToleranceMetres(fix);
}

double Navigator::SpreadMetres(const PositionFix& fix) {
    const double hdop = std::isfinite(fix.quality.hdop) && fix.quality.hdop > 0.0 ? fix.quality.hdop : 1.0;
    return kOffRouteSpreads * hdop * kMetresPerHdop;
}

double Navigator::OffRouteToleranceMetres(const PositionFix& fix) {
    return std::max(kOffRouteMetres, SpreadMetres(fix));
}

double Navigator::DistanceToRouteMetres(const PositionFix& fix, double* turn) const {
    CTrip* trip = GetTrip();
    RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr || !std::isfinite(fix.latitude) || !std::isfinite(fix.longitude)) return -1.0;
    const RouteSegment* segments = nullptr;
    const int32_t count = int32_t(leg->GetSegments(&segments));
    const RoutePoint* points = nullptr;
    const int32_t pointCount = int32_t(leg->GetShapePoints(&points, RouteLeg::kShapePoints));
    if (count == 0 || pointCount == 0) return -1.0;
    // The whole leg: where the vehicle was last located on it may belong to a route given up since
    // (a new destination keeps the tracking of the old route until the first fix is located).
    const int32_t first = std::clamp(int32_t(segments[0].shapeIndex), 0, pointCount - 1);
    // A local plane in metres about the fix.
    const double kx = kMetresPerMicroDegree * std::cos(fix.latitude * kRadiansPerDegree) * 1e6;
    const double ky = kMetresPerMicroDegree * 1e6;
    const auto X = [&](const RoutePoint& p) { return (p.x * 1e-6 - fix.longitude) * kx; };
    const auto Y = [&](const RoutePoint& p) { return (p.y * 1e-6 - fix.latitude) * ky; };
    // The distance to each piece, and the turn from the fix's course to the piece's direction.
    const auto piece = [&](int32_t i, double* degrees) {
        const double ax = X(points[i]), ay = Y(points[i]);
        const double dx = X(points[i + 1]) - ax, dy = Y(points[i + 1]) - ay;
        const double length2 = dx * dx + dy * dy;
        const double t = length2 > 0.0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0.0;
        const double bearing = std::atan2(dx, dy) / kRadiansPerDegree;
        if (degrees) *degrees = std::fabs(std::fmod(fix.course - bearing + 720.0, 360.0) - 180.0);
        return length2 > 0.0 ? std::hypot(ax + t * dx, ay + t * dy) : -1.0;
    };
    double best = std::hypot(X(points[first]), Y(points[first]));
    for (int32_t i = first; i + 1 < pointCount; ++i)
        if (const double d = piece(i, nullptr); d >= 0.0) best = std::min(best, d);
    if (turn != nullptr) {
        // At a corner of the route the pieces on both sides are as near: the one the fix heads along
        // counts.
        double least = 180.0;
        for (int32_t i = first; i + 1 < pointCount; ++i) {
            double degrees = 180.0;
            const double d = piece(i, &degrees);
            if (d >= 0.0 && d <= best + kCornerMetres && std::isfinite(degrees)) least = std::min(least, 180.0 - degrees);
        }
        *turn = least;
    }
    return best;
}

int32_t Navigator::UpdateRerouteState(int32_t status) {
    if (CheckRouteRequestWait(status)) return m_rerouteState = kWaiting;
    CTrip* trip = GetTrip();
    if (trip == nullptr) return m_rerouteState = kNoRoute;
    TripManager* manager = Trip_GetManager();
    if (m_workingTrip && !m_lookAheadRequested) {
        CTrip* working = m_workingTrip;
        m_workingTrip = nullptr;
        if (trip->StopsChangedFlag()) {
            // The stops changed while the route was computed: the route answers other stops.
            HeapDelete(working);
            return m_rerouteState = kNoRoute;
        }
        int32_t state = working->IsRouted() ? kRouteInstalled : m_lastRerouteFailed ? kRerouteFailed : kNoRoute;
        ResetTracking();
        CTrip* copy = manager->ReplaceTrip(m_tripId, working);
        RefreshRouteDrawer();
        SendRerouted();
        m_warningsAppeared = WarningBits(*working) != 0 && (copy == nullptr || WarningBits(*copy) == 0) ? 1 : 0;
        HeapDelete(copy);
        return m_rerouteState = state;
    }
    if (trip->GuidanceFlag()) {
        const GpsManager* gps = Guidance_GetGpsManager();
        if (gps && gps->GuidanceMode() != GpsManager::kModeFollow) return m_rerouteState = kWaiting;
        if (!trip->IsRouted()) return m_rerouteState = kNoRoute;
        trip->BuildDirections(TripDirections::kGuidanceKind);
        trip->Invalidate(kChangeGuidance);
        RefreshRouteDrawer();
        trip->SetStopsChangedFlag(false);
        return m_rerouteState = kRouteInstalled;
    }
    return m_rerouteState = trip->IsRouted() ? kFollowing : kNoRoute;
}

int32_t Navigator::CheckOffRoute(const PositionFix& fix, int32_t status, bool server) {
    if (GuidanceState* state = Guidance_GetState()) state->FollowLatestPosition();
    const int32_t r = StartReroute(fix, status, server);
    if (!(r & kRerouteStarted)) return r;
    RefreshState();
    // The traffic along the new route comes with the traffic service.
    return r | m_reportFlags;
}

bool Navigator::IsRepeatedFailedReroute(const PositionFix& fix, int32_t status) const {
    return m_lastRerouteFailed && !(status & kStopsChanged) && m_reroutePosition.match.link != GpsRoadMatch::kNoLink &&
           fix.match.gridId == m_reroutePosition.match.gridId && fix.match.link == m_reroutePosition.match.link &&
           fix.match.direction == m_reroutePosition.match.direction;
}

int32_t Navigator::StartReroute(const PositionFix& fix, int32_t status, bool server) {
    if (const GuidanceState* state = Guidance_GetState(); state && state->GetLinkAccess() != 0) return 0;
    if (m_lookAheadRequested) AbandonServerRoute();
    if (IsRepeatedFailedReroute(fix, status)) return 0;
    m_lastRerouteFailed = 0;
    m_reroutePosition = fix;
    CTrip* trip = GetTrip();
    TripManager* manager = Trip_GetManager();
    if (trip == nullptr || manager == nullptr) return 0;
    CTrip* copy = HeapNew<CTrip>(m_tripId);
    if (copy == nullptr) return 0;
    if (!RouteDemoRuns()) SetStartFromMatchedFix(fix);
    copy->CopyFrom(*trip, CTrip::kCopySettings | CTrip::kCopyStops);
    copy->SetStopsChangedFlag(false);
    copy->SetRouteChangedFlag(false);
    HeapDelete(m_workingTrip);
    m_workingTrip = manager->ReplaceTrip(m_tripId, copy);
    bool local = !server;
    if (server) {
        m_serverRouteRequested = SendRequest(fix, uint16_t(m_smallResponse), false, false) ? 1 : 0;
        // Without an answer to wait for, the route is made on board: leaving the route always
        // gives one.
        local = m_serverRouteRequested == 0;
    }
    if (local) {
        m_localRerouteRunning = 1;
        RerouteFromPosition();
    }
    ++m_rerouteCount;
    return kRerouteStarted;
}

int Navigator::RecheckLatestPosition() {
    RefreshState();
    if (m_rerouteState == kWaiting) return 0;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    if (newest == nullptr) return 0;
    if (!(CheckOffRoute(*newest, m_destinationStatus, false) & kNewRoute)) return 0;
    return TrackManeuvers(*newest);
}

double Navigator::GetManeuverTolerance() const {
    double tolerance = kDefaultTolerance;
    CTrip* trip = GetTrip();
    TripDirections* directions = trip ? trip->Directions() : nullptr;
    if (directions && trip->DirectionsBuilt(TripDirections::kGuidanceKind)) {
        const ManeuverList& list = directions->Maneuvers();
        const Maneuver* next = list.Get(list.FindNextAnnounced(std::max(m_currentManeuver, 0), 1, true));
        if (next && (next->roadClass <= kMajorClassLimit || next->roadClass == kRampClass) &&
            !Maneuver::IsRoundaboutForm(next->linkForm))
            tolerance = kMajorTolerance;
    }
    return GetDistUnitsSetting() == 1 ? tolerance * kKilometresPerMile : tolerance;
}

// ---- re-routing from the vehicle position ----

void Navigator::RerouteFromPosition() {
    m_lastRerouteFailed = 1;
    if (m_workingTrip) {
        // A route inside a network the server sent needs an applied answer, which nothing gives yet;
        // the on-board engine serves every re-route.
        ProgressHandle progress(m_progress);
        const GuidanceState* state = Guidance_GetState();
        const bool onRouteLink = state && state->snapHint != 0;
        const int32_t result = m_workingTrip->RunRoute(onRouteLink ? nullptr : &progress, true, true);
        if (result >= 0) m_lastRerouteFailed = 0;
        if (!m_lastRerouteFailed) {
            m_workingTrip->SetRouteChangedFlag(false);
            m_workingTrip->BuildDirections(TripDirections::kGuidanceKind);
        } else {
            m_serverRouteRequested = SendRouteRequest(m_reroutePosition, uint16_t(m_smallResponse), true) ? 1 : 0;
        }
    }
    // The guidance map shows the new route (or the lack of one) at once.
    if (const GuidanceState* state = Guidance_GetState()) Guidance_MapPort().MarkDirty(state->mapId);
    m_localRerouteRunning = 0;
}

void Navigator::SetStartFromMatchedFix(const PositionFix& fix) {
    const int32_t direction = fix.speed < MinMovingSpeed() ? GpsRoadMatch::kDirectionUnknown : fix.match.direction;
    SetTripStart(fix.match.x, fix.match.y, fix.match.gridId, fix.match.link,
                 uint16_t(std::clamp(double(fix.match.fraction), 0.0, 1.0) * kFullPercent), direction);
}

void Navigator::SetStartFromFix(const PositionFix& fix) {
    m_rerouteStart.Clear();
    if (fix.match.gridId == GpsRoadMatch::kNoGrid) {
        SetTripStart(fix.x, fix.y, GpsRoadMatch::kNoGrid, GpsRoadMatch::kNoLink, 0, GpsRoadMatch::kDirectionUnknown);
        return;
    }
    SetStartFromMatchedFix(fix);
}

uint16_t Navigator::CorePercentOfRun(const uint32_t* lengths, uint32_t count, uint32_t index, uint16_t percent,
                                     int32_t direction) {
    double total = 0.0;
    double offset = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i < index) offset += lengths[i];
        total += lengths[i];
    }
    if (index < count) offset += std::round(percent * 0.0001 * lengths[index]);
    // A run of zero length has no place along it but its start.
    uint16_t core = total > 0.0 ? uint16_t(std::round(offset * kFullPercent / total)) : 0;
    if (core > kFullPercent) core = kFullPercent;
    return direction == 0 ? uint16_t(kFullPercent - core) : core;
}

void Navigator::SetTripStart(int32_t x, int32_t y, int32_t gridId, uint16_t link, uint16_t percent, int32_t direction) {
    percent = std::min<uint16_t>(percent, kFullPercent);
    if (gridId != GpsRoadMatch::kNoGrid && (uint32_t(gridId) & kLayerBits) == kLayer1) {
        // The route engine works on the core links of the layer-2 grid of the same cell.
        const GuidanceState* state = Guidance_GetState();
        const NearestLinkSources sources = state ? state->matchSources : NearestLinkSources{};
        const uint32_t core = (uint32_t(gridId) & ~kLayerBits) | kLayer2;
        const CoreLinksView runs(Link_OpenGrid(sources, core));
        const LinkInfoView infos(Link_OpenGrid(sources, uint32_t(gridId)));
        for (uint32_t row = 0; row < runs.RecordCount(); ++row) {
            const CoreLinksRecord run = runs.Get(int32_t(row));
            if (link < run.firstLink || link >= uint32_t(run.firstLink) + run.linkCount) continue;
            CDynArray<uint32_t> lengths(run.linkCount ? run.linkCount : 1);
            for (uint32_t i = 0; i < run.linkCount; ++i) lengths.Append(infos.Get(int32_t(run.firstLink + i)).Length());
            if (lengths.Count() == run.linkCount) {
                percent = CorePercentOfRun(lengths.Data(), run.linkCount, link - run.firstLink, percent, direction);
                link = uint16_t(row);
            }
            break;
        }
        gridId = int32_t(core);
    }
    m_rerouteStart.gridId = gridId;
    m_rerouteStart.link = link;
    m_rerouteStart.direction = direction;
    if (gridId == GpsRoadMatch::kNoGrid) return;
    CTrip* trip = GetTrip();
    if (trip == nullptr) return;
    StopRecord start;
    ResetStopRecord(&start);
    start.Longitude = x;
    start.Latitude = y;
    start.Grid[0] = gridId;
    start.Link[0] = int16_t(link);
    start.Percent[0] = int16_t(percent);
    start.Direction = direction == 1 ? kStopDirectionAlong : direction == 0 ? kStopDirectionAgainst : kStopDirectionNone;
    start.Show = 0;
    char16_t county[StopRecord::kCityUnits] = {};
    Geo_GetNearestCityAndStateW(x, y, start.City, kStartCityChars + 1, start.State, kStartStateChars + 1, county,
                                StopRecord::kCityUnits, 0, nullptr, nullptr);
    if (const GuidanceState* state = Guidance_GetState())
        state->GetLocationText(start.Address, kStartAddressChars + 1, nullptr);
    trip->ReplaceStop(0, start);
}

int32_t Navigator::RecalculateRoute(bool recalculate) {
    CTrip* trip = GetTrip();
    if (trip == nullptr) return 0;
    // The legs' drawn (changed) points go: the route drawer draws the route anew.
    const int32_t legs = trip->GetStopCount() - 1 + (trip->GetOption(TripOption::kRoundTrip) ? 1 : 0);
    for (int32_t l = 0; l < legs && l < trip->GetLegCount(); ++l)
        if (RouteLeg* leg = trip->GetLeg(l)) leg->SetChangedPoints(nullptr, 0);
    if (!trip->GuidanceFlag()) trip->DiscardRoute(false);
    if (!recalculate) return 0;
    const int32_t result = trip->RunRoute(nullptr, false, true);
    if (result != 0) return result;
    RefreshRouteDrawer();
    trip->DropDirections();
    return trip->BuildDirections(TripDirections::kGuidanceKind);
}

// ---- the routing server ----

int Navigator::SendRouteRequest(const PositionFix& fix, uint16_t responseSize, bool exact) {
    return SendRequest(fix, responseSize, exact, true);
}

int Navigator::SendRequest(const PositionFix& fix, uint16_t responseSize, bool exact, bool dropOnFailure) {
    const StopRecord* destination = FindNextShownStop(m_workingTrip ? m_workingTrip : GetTrip());
    int sent = 0;
    if (destination) {
        m_requestTick = platform::GetTickCount();
        m_answerComplete = 0;
        m_requestDestination[0] = destination->Longitude;
        m_requestDestination[1] = destination->Latitude;
        const bool matched = fix.match.gridId != GpsRoadMatch::kNoGrid;
        const int32_t x = exact ? fix.match.x : fix.x;
        const int32_t y = exact ? fix.match.y : fix.y;
        const double heading = exact && matched ? fix.match.heading : fix.course;
        sent = LiveRoute_SendRequest(x, y, heading, fix.speed, destination->Longitude, destination->Latitude,
                                     m_requestSequence, kRequestFlags, responseSize) != 0;
    }
    if (!sent && dropOnFailure) {
        HeapDelete(m_workingTrip);
        m_workingTrip = nullptr;
    }
    return sent ? 1 : 0;
}

void Navigator::RequestRouteAhead(const PositionFix& fix) {
    // The horizon that says when the next piece is due comes with an applied server answer.
    (void)fix;
    if (!m_serverRouteActive || m_lookAheadRequested || !m_matchState) return;
}

int Navigator::CheckRouteRequestWait(int32_t status) {
    if (m_localRerouteRunning) return 1;
    if (!m_serverRouteRequested && !m_lookAheadRequested) return 0;
    const bool lookAheadOnly = !m_serverRouteRequested;
    if (m_answerComplete) {
        // Applying an answer needs the received road network, which nothing receives yet.
        m_serverRouteRequested = 0;
        m_lookAheadRequested = 0;
        return 0;
    }
    if (platform::GetTickCount() - m_requestTick > kServerWaitMs || (status & kStopsChanged)) {
        AbandonServerRoute();
        return 0;
    }
    // A look-ahead request does not hold the route being followed.
    return lookAheadOnly ? 0 : 1;
}

void Navigator::AbandonServerRoute() {
    m_serverRouteRequested = 0;
    m_lookAheadRequested = 0;
    HeapDelete(m_workingTrip);
    m_workingTrip = nullptr;
    ++m_requestSequence;
    m_answerComplete = 0;
}
