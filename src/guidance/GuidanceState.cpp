#include "guidance/GuidanceState.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>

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
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "dqorutil/Polyline.h"
#include "grid/GridId.h"
#include "grid/LinkInfoRecord.h"
#include "link/ConnectedLinks.h"
#include "link/LinkEnds.h"
#include "link/LinkShape.h"
#include "link/MatchParams.h"
#include "link/SplineSmoother.h"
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
    speedZoomLevel = std::clamp(GuidanceSetting("User Settings", "SpeedVarZoomLevel"), 0, kMaxSpeedZoomLevel);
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
    if (Navigator* navigator = Guidance_GetNavigator()) flags = navigator->RefreshState();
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
            CLockGuard hold(trailLock);
            trail.Push(&fix);
            trailAccumulated = 0;
        }
    } else {
        CLockGuard hold(trailLock);
        trail.Push(&fix);
    }

    const bool following = GuidanceMode() == GpsManager::kModeFollow;
    if (following) flags = MatchPosition(flags, navigate, approachLevel > 0);
    // A new route starts from the fix itself; otherwise the cursor runs ahead of the fix by the
    // look-ahead, along the route where it can.
    PositionFix* moved = nullptr;
    if (following && !(flags & kNewRoute)) {
        lastFixTick = platform::GetTickCount();
        moved = UpdateRouteProgress(true, false);
    }
    if (moved != nullptr)
        UpdateMapView(*moved, false);
    else
        FollowLatestPosition();

    ReportTravelTime(flags, pedestrian != 0);
    return flags;
}

int32_t GuidanceState::MatchPosition(int32_t flags, bool navigate, bool approaching) {
    const int32_t result = MatchToLinks(flags | kMatchRan, navigate);
    if (result == 0) {
        matchedSinceReset = 1;
        flags |= kGoodMatch;
    }
    if (navigate && (result == 0 || result == 2)) {
        if (Navigator* navigator = Guidance_GetNavigator()) {
            PositionFix* newest = const_cast<PositionFix*>(GetLatestPosition());
            flags |= navigator->ProcessPosition(newest, approaching, result == 2);
        }
    }
    return GetChangeFlags(flags);
}

namespace {

// Previous fixes within this many units of either end of a long level-1+ link are not inside it.
constexpr uint32_t kInnerLinkLength = 200;
constexpr double kInnerEndDistance = 50.0;

bool RouteDemoActive() {
    GPSData& store = GPSData::Instance();
    return store.GetActiveType() == kReceiverRouteDemo && store.GetReceiverState(kReceiverRouteDemo) > 0;
}

bool SameKey(const ConnectedLinkKey& key, const GpsRoadMatch& block) {
    return key.gridId == block.gridId && key.link == block.link && key.direction == block.direction;
}

// A fix on the link its previous fix was on, driven the same way, goes back along the link no further
// than a receiver's error: where a link folds back on itself (a hairpin up a hill, its two arms 30 m
// apart), the nearest point of the whole shape may lie on the arm driven before, and the distance to
// go then grew while the car closed on the stop, which it never reached.
constexpr double kBackAlongLinkMetres = 40.0;

// The point of the shape nearest P (planar, as NearestPointOnPolyline) among those no more than
// kBackAlongLinkMetres behind the place `from` (a fraction of the shape's length) for a car driving
// towards the shape's last point (forward) or its first; false when the shape has no length.
bool NearestNotBehind(const GeoPoint* points, int32_t n, int32_t px, int32_t py, double from, bool forward,
                      GeoPoint* nearest, double* fraction) {
    double total = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i)
        total += GeoDistance(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, kGeoUnitMetres);
    if (total <= 0.0) return false;
    const double limit = from * total + (forward ? -kBackAlongLinkMetres : kBackAlongLinkMetres);
    double best = kNoNearestDistance, bestAlong = 0.0, start = 0.0;
    for (int32_t i = 0; i + 1 < n; start += GeoDistance(points[i].x, points[i].y, points[i + 1].x,
                                                         points[i + 1].y, kGeoUnitMetres),
                 ++i) {
        const GeoPoint& a = points[i];
        const GeoPoint& b = points[i + 1];
        const double length = GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMetres);
        double lo = 0.0, hi = 1.0;
        const double at = length > 0.0 ? (limit - start) / length : (limit <= start ? 0.0 : 1.0);
        if (forward) lo = std::max(lo, at);
        else hi = std::min(hi, at);
        if (lo > hi) continue;
        const double t = std::clamp(SegmentParameter(a.x, a.y, b.x, b.y, px, py), lo, hi);
        const double x = a.x + t * (double(b.x) - a.x), y = a.y + t * (double(b.y) - a.y);
        const double d = (x - px) * (x - px) + (y - py) * (y - py);
        if (d < best) {
            best = d;
            bestAlong = start + t * length;
            *nearest = GeoPoint{int32_t(std::lround(x)), int32_t(std::lround(y))};
        }
    }
    if (best >= kNoNearestDistance) return false;
    *fraction = std::clamp(bestAlong / total, 0.0, 1.0);
    return true;
}

double CompassOfAngle(float angle) {
    double heading = (std::numbers::pi / 2.0 - double(angle)) * 180.0 / std::numbers::pi;
    if (heading < 0.0) heading += 360.0;
    return heading;
}

} // namespace

int32_t GuidanceState::MatchToLinks(int32_t flags, bool navigate) {
    // The ring's own record, written in place.
    PositionFix* newest = const_cast<PositionFix*>(GetLatestPosition());
    if (newest == nullptr) return 1;
    const PositionFix* previous = GetPreviousPosition();
    // The landed trip has no own-route byte yet: every trip counts as one the program routed.
    const bool tripFlag = false;
    const bool demo = RouteDemoActive();
    snapHint = 0;

    MatchParams params = Link_GetMatchParams(newest->speed, AccuracyClass(newest->quality));
    const float minimumScore = params.slowHeadingScore;
    if (previous) {
        // The route marks of the candidates say nothing until the navigator has handled a fix of this
        // route; the connected marks nothing while the previous fix was not on a road.
        if (!previous->match.handled && !(flags & kNewRoute)) params.routeWeight = 0.0;
        if (RoadMatchScore(previous->match) < minimumScore) params.markWeight = 0.0;
    }

    bool inner = false;
    if (snapToLevel0 && !demo && previous && previous->match.gridId != GpsRoadMatch::kNoGrid &&
        GridLevel(uint32_t(previous->match.gridId)) >= 1) {
        const GridRef grid = Link_OpenGrid(matchSources, uint32_t(previous->match.gridId));
        const LinkInfoView infos(grid);
        if (infos.IsBound()) {
            const uint32_t length = infos.Get(previous->match.link).Length();
            const double fraction = previous->match.fraction;
            if (length >= kInnerLinkLength)
                inner = (fraction >= 0.25 && fraction <= 0.75) ||
                        (std::round(length * fraction) > kInnerEndDistance &&
                         std::round(length * (1.0 - fraction)) > kInnerEndDistance);
        }
    }

    matchNeeded = 1;
    GridRect box;
    Link_CollectMatchCandidates({newest->x, newest->y}, params, 0, previous, candidateLinks, &box, nearGrids,
                                pedestrian != 0, matchSources);
    // The search starts its list over on every fix: a list with candidates is a changed one.
    const bool listChanged = candidateLinks.Count() != 0;
    matchNeeded = 0;
    Navigator* navigator = Guidance_GetNavigator();
    if (navigate && navigator) navigator->AddRouteLinkCandidates(box, candidateLinks, pedestrian != 0);

    MarkConnectedCandidates();

    bool good = false;
    int32_t runnerUp = -1;
    int32_t chosen = Link_ChooseMatch(*newest, previous, candidateLinks, &runnerUp, params, inner, !tripFlag,
                                      !demo, pedestrian != 0);
    if (chosen >= 0) {
        FillMatch(newest->x, newest->y, newest->match, candidateLinks[uint32_t(chosen)], previous);
        good = RoadMatchScore(newest->match) >= minimumScore;
        if (good && inner && !candidateLinks[uint32_t(chosen)].routeMark) {
            chosen = Link_ChooseMatch(*newest, previous, candidateLinks, &runnerUp, params, false, !tripFlag,
                                      !demo, pedestrian != 0);
            if (chosen >= 0) snapHint = candidateLinks[uint32_t(chosen)].routeMark;
        }
        if (previous) {
            const bool sameLink = previous->match.gridId == newest->match.gridId &&
                                  previous->match.link == newest->match.link &&
                                  previous->match.direction == newest->match.direction;
            matchNeeded = !sameLink || newest->match.mark >= 1 ? 1 : 0;
            if (matchNeeded) RebuildConnectedLinks(sameLink);
        }
    }
    if (good) return 0;
    if (listChanged || (navigator && navigator->HasServerRoute() && matchedSinceReset)) return 2;
    return 1;
}

void GuidanceState::FillMatch(int32_t x, int32_t y, GpsRoadMatch& block, const MatchCandidate& candidate,
                              const PositionFix* previous) {
    block.gridId = candidate.grid;
    block.link = candidate.link;
    block.direction = candidate.direction;
    block.words[0] = candidate.roadClass;
    block.words[1] = candidate.form;
    block.words[2] = candidate.jurisdiction;
    // A fix matched to a link of the route is on the route.
    block.handled = candidate.routeMark;
    SetRoadMatchScore(block, candidate.score);
    block.heading = CompassOfAngle(candidate.angle);
    // On the candidate's own segment first: its starting vertex is the mark until the whole shape
    // says the point lies inside the link.
    GeoPoint point{x, y};
    NearestPointOnSegment(candidate.start.x, candidate.start.y, candidate.end.x, candidate.end.y, x, y, &point);
    block.x = point.x;
    block.y = point.y;
    block.mark = uint8_t(candidate.segment + 1 > 255 ? 255 : candidate.segment + 1);
    block.fraction = 0.0f;
    if (block.gridId == GpsRoadMatch::kNoGrid) return;
    if (matchedShapeGrid != block.gridId || matchedShapeLink != block.link) {
        const GridRef grid = Link_OpenGrid(matchSources, uint32_t(block.gridId));
        if (Link_GetShapePoints(matchedShape, grid, block.link, GetSplineSmoother()) == 0) {
            matchedShape.SetCount(0);
            matchedShapeGrid = GpsRoadMatch::kNoGrid;
            matchedShapeLink = GpsRoadMatch::kNoLink;
            return;
        }
        matchedShapeGrid = block.gridId;
        matchedShapeLink = block.link;
    }
    double fraction = 0.0;
    int32_t beyond = 0;
    if (NearestPointOnPolyline(matchedShape.Data(), int32_t(matchedShape.Count()), x, y, &point, &fraction,
                               &beyond) >= kNoNearestDistance)
        return;
    // The furthest place the fixes reached on the link, driven this way, since they came onto it: fix
    // by fix the nearest point could creep back along the arm driven before.
    const GpsRoadMatch* before = previous ? &previous->match : nullptr;
    const bool known = block.direction == 0 || block.direction == 1;
    const bool forward = block.direction == 1;
    if (known && before && before->gridId == block.gridId && before->link == block.link &&
        before->direction == block.direction && matchedFurthest >= 0.0) {
        const double from = matchedFurthest;
        if ((forward ? from - fraction : fraction - from) > 0.0)
            NearestNotBehind(matchedShape.Data(), int32_t(matchedShape.Count()), x, y, from, forward, &point,
                             &fraction);
        matchedFurthest = forward ? std::max(from, fraction) : std::min(from, fraction);
    } else {
        matchedFurthest = known ? fraction : -1.0;
    }
    block.x = point.x;
    block.y = point.y;
    block.fraction = float(fraction);
    if (fraction > 0.0 && fraction < 1.0) block.mark = 0;
}

void GuidanceState::RebuildConnectedLinks(bool sameLink) {
    const PositionFix* newest = GetLatestPosition();
    const PositionFix* previous = GetPreviousPosition();
    if (newest == nullptr || previous == nullptr) return;
    nearGrids.SetCount(0);
    AddConnectedLinks(previous->match, sameLink);
    if (!sameLink) {
        bool known = false;
        for (uint32_t i = 0; i < connectedLinks.Count() && !known; ++i)
            known = SameKey(connectedLinks[i], newest->match);
        // AddConnectedLinks starts the set over; the newest link's neighbours join the previous one's.
        if (!known) {
            CDynArray<ConnectedLinkKey> kept(connectedLinks);
            AddConnectedLinks(newest->match, true);
            connectedLinks.Append(kept.Data(), kept.Count());
        }
    }
    // The route's next link on another level joins once the route cursor walks the route.
    for (uint32_t i = 0; i < connectedLinks.Count(); ++i) {
        const uint32_t grid = uint32_t(connectedLinks[i].gridId);
        if (nearGrids.Find(grid) < 0) nearGrids.Append(grid);
    }
}

void GuidanceState::AddConnectedLinks(const GpsRoadMatch& block, bool addSelf) {
    connectedLinks.ResetStorage();
    if (block.gridId == GpsRoadMatch::kNoGrid || block.link == GpsRoadMatch::kNoLink ||
        block.direction == GpsRoadMatch::kDirectionUnknown)
        return;
    const GridRef grid = Link_OpenGrid(matchSources, uint32_t(block.gridId));
    GeoPoint from{0, 0}, to{0, 0};
    if (!Link_GetEndPoints(grid, block.link, &from, &to, nullptr, nullptr)) return;
    ConnectedLinkKey self;
    self.gridId = block.gridId;
    self.link = block.link;
    self.direction = block.direction;
    self.start = block.direction == 1 ? from : to;
    self.end = block.direction == 1 ? to : from;
    // The links meeting a node are found by its row in the grid (a node's key only names it across a
    // grid border): asked by the key, the set held the links of some other junction, the link ahead
    // never had the connected mark, and each fix past a link's end stayed on the link behind.
    const LinkBaseRecord base = LinkBaseView(grid).Get(block.link);
    const uint16_t ahead = block.direction == 1 ? base.toNode : base.fromNode;

    ConnectedLinkArray first;
    Link_GetConnectedLinks(grid, block.link, ahead, first, false, matchSources);
    for (uint32_t i = 0; i < first.Count(); ++i) {
        const ConnectedLink c = first.At(i);
        if (c.grid == block.gridId && c.link == block.link) continue;
        ConnectedLinkKey key;
        key.gridId = c.grid;
        key.link = c.link;
        key.start = c.near;
        key.end = c.far;
        key.direction = c.startsHere ? 1 : 0;
        connectedLinks.Append(key);
        // Two steps: the links at the connected link's other end.
        const GridRef other = c.grid == block.gridId ? grid : Link_OpenGrid(matchSources, uint32_t(c.grid));
        if (!Link_GetEndPoints(other, c.link, nullptr, nullptr, nullptr, nullptr)) continue;
        const LinkBaseRecord next = LinkBaseView(other).Get(c.link);
        const uint16_t farNode = c.startsHere ? next.toNode : next.fromNode;
        ConnectedLinkArray second;
        Link_GetConnectedLinks(other, c.link, farNode, second, false, matchSources);
        for (uint32_t k = 0; k < second.Count(); ++k) {
            const ConnectedLink d = second.At(k);
            if (d.grid == c.grid && d.link == c.link) continue;
            ConnectedLinkKey next;
            next.gridId = d.grid;
            next.link = d.link;
            next.start = d.near;
            next.end = d.far;
            next.direction = d.startsHere ? 1 : 0;
            connectedLinks.Append(next);
        }
    }
    if (addSelf) connectedLinks.Append(self);
}

void GuidanceState::MarkConnectedCandidates() {
    // Read and marked without building the candidates' records.
    for (uint32_t i = 0; i < candidateLinks.Count(); ++i) {
        const int32_t grid = candidateLinks.GridOf(i);
        const uint16_t link = candidateLinks.LinkOf(i);
        const int32_t direction = candidateLinks.DirectionOf(i);
        uint8_t mark = 0;
        for (uint32_t k = 0; k < connectedLinks.Count(); ++k) {
            const ConnectedLinkKey& key = connectedLinks[k];
            if (key.gridId == grid && key.link == link && key.direction == direction) {
                mark = 1;
                break;
            }
        }
        candidateLinks.SetSecondMark(i, mark);
    }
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


int32_t GuidanceState::GetLinkAccess() const {
    const PositionFix* newest = GetLatestPosition();
    if (newest == nullptr || newest->match.gridId == GpsRoadMatch::kNoGrid || !IsOnMatchedLink(*newest)) return 0;
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    return trip ? trip->GetLinkAccess(uint32_t(newest->match.gridId), newest->match.link) : 0;
}
