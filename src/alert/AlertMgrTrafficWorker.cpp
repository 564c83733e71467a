// The traffic type's worker "AlertMgrTraffic": queued events are resolved to the road links of their
// stretch, evaluated on the route and written back into the type's list.
#include <algorithm>
#include <cmath>
#include <string>

#include "alert/AlertMgrTraffic.h"
#include "alert/AlertUnits.h"
#include "alert/PlainAlertType.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Polyline.h"
#include "dqorutil/StopRecord.h"
#include "grid/LinkBaseRecord.h"
#include "link/ConnectedLinks.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "region/RouteCoder.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripRouteQueries.h"

namespace {

// Handed to CWorkerThread by the Worker constructor, together with the stack size below.
constexpr int32_t kWorkerPriorityClass = 2;
constexpr uint32_t kWorkerStackBytes = 8192;
constexpr uint32_t kLevelBitsFloor = 0x40000000;
constexpr uint32_t kLayerOneBit = 0x10000000;
constexpr double kFullPosition = 10000.0;
constexpr int32_t kAllStates = AlertState::kNew | AlertState::kSeen | AlertState::kAvoided;

// The links a stretch's span keeps: those of level 0 and the layer-1 links of higher levels.
bool SpanKeeps(int32_t gridId) {
    // The test for negative ids comes first, because the casts would turn them into large unsigned
    // values. With the constants above, 0x00001234 is kept as level 0, 0x50000001 is kept for its
    // layer-1 bit and 0x40000001 is dropped.
    return gridId >= 0 && (uint32_t(gridId) < kLevelBitsFloor || (uint32_t(gridId) & kLayerOneBit));
}

// The flag takes part in the order because SortUnique compares the same three fields. std::unique
// removes only neighbouring equals, so a field missing here could leave duplicates apart.
bool SpanLess(const LinkRef& a, const LinkRef& b) {
    if (a.gridId != b.gridId) return a.gridId < b.gridId;
    if (a.link != b.link) return a.link < b.link;
    return a.flag < b.flag;
}

// Adds the link and the links that meet it at its two end nodes. When the grid cannot be opened,
// the link itself stays in the span without its neighbours. Duplicates are expected, since
// consecutive segments name each other as neighbours; callers run SortUnique afterwards.
void AppendWithConnected(CDynArray<LinkRef>& span, int32_t gridId, uint16_t link) {
    if (!SpanKeeps(gridId)) return;
    span.Append(LinkRef{gridId, link, 1, 0, 0});
    GridRef grid;
    if (Trip_OpenGrid(uint32_t(gridId), grid) != kGridDone) return;
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    ConnectedLinkArray connected;
    Link_GetConnectedLinks(uint32_t(gridId), link, base.fromNode, connected, false);
    Link_GetConnectedLinks(uint32_t(gridId), link, base.toNode, connected, false);
    for (uint32_t i = 0; i < connected.Count(); ++i) {
        const ConnectedLink c = connected.At(i);
        if (SpanKeeps(c.grid)) span.Append(LinkRef{c.grid, c.link, c.directions, 0, 0});
    }
}

void SortUnique(CDynArray<LinkRef>& span) {
    LinkRef* first = span.Data();
    std::sort(first, first + span.Count(), SpanLess);
    LinkRef* end = std::unique(first, first + span.Count(), [](const LinkRef& a, const LinkRef& b) {
        return a.gridId == b.gridId && a.link == b.link && a.flag == b.flag;
    });
    span.SetCount(uint32_t(end - first));
}

// The result 0 stands for "no route number", whether the text is empty or does not read as a plain
// route. SnapPointToRoad then searches without a number.
int32_t DecodeRouteNumber(const CWideString& roadText) {
    if (roadText.IsEmpty()) return 0;
    region::RouteNumber number;
    return region::RouteCoder::ReadPlainRoute(roadText.GetNarrowText(), &number) ? int32_t(number.code) : 0;
}

// A progress of its own for each batch of work: a progress is found by its name, and a cancelled
// batch's must not cancel the next.
ProgressHandle FreshProgress() {
    // The counter gives the names "AlertMgrTraffic 0", "AlertMgrTraffic 1" and so on. It is atomic
    // because more than one object may ask for a progress at the same time.
    static std::atomic<uint32_t> batches{0};
    const std::string name = "AlertMgrTraffic " + std::to_string(batches.fetch_add(1));
    return ProgressHandle(name.c_str());
}

bool SamePoint(const GeoPoint& a, const RoutePoint& b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

// Each pass handles one event: Prepare waits for a count of the semaphore, and DoWork takes the
// oldest queued event, processes it and announces the change on the bus.
class AlertMgrTraffic::Worker final : public CWorkerThread {
public:
    explicit Worker(AlertMgrTraffic& owner)
        : CWorkerThread("AlertMgrTraffic", kWorkerPriorityClass, kWorkerStackBytes), m_owner(owner) {}
    // The stop has to happen in this destructor and not in the base class's, because by then the
    // Interrupt override would be gone and a thread waiting in Prepare would not be woken by it.
    ~Worker() override { Stop(true); }

protected:
    // Adds a count with no event behind it, so that a thread blocked in Prepare comes back. DoWork
    // then finds the queue empty and returns.
    void Interrupt() override { m_owner.m_queueSignal.Release(1); }
    void Prepare() override { m_owner.m_queueSignal.Acquire(); }
    void DoWork() override {
        TrafficEvent event;
        if (!m_owner.TakeQueued(&event)) return;
        // A disabled or cancelled worker still takes the event off the queue. The queue therefore
        // runs empty and the bus events below still go out.
        if (m_owner.workerEnabled.load() && !m_owner.m_cancelled.load()) m_owner.ProcessQueued(event);
        if (CEventBus* bus = GetEventBus()) {
            bus->Send(kEventTrafficDisplayChanged, nullptr);
            if (m_owner.QueueEmpty()) bus->Send(kEventTrafficQueueEmpty, nullptr);
        }
        // Set after the work and not in TakeQueued, where the last event would count as finished
        // while it is still being resolved.
        if (m_owner.QueueEmpty()) m_owner.m_drained.Set();
    }

private:
    AlertMgrTraffic& m_owner;
};

AlertMgrTraffic::AlertMgrTraffic()
    : AlertType(AlertTypeIndex::kTraffic, AlertType_NameKey(AlertTypeIndex::kTraffic)),
      m_progress(FreshProgress()) {}

AlertMgrTraffic::~AlertMgrTraffic() {
    // The progress, the cancel flag and the drained event are declared after m_worker and so are
    // destroyed before it. Without this explicit stop, the running thread would use them after
    // their end.
    StopWorker();
}

// The copy is made before the lock is taken, and an event that cannot be allocated is dropped. The
// array owns the copy once Append succeeds; after a failed Append it is freed here. The semaphore
// is released last, so a woken worker finds the event already in the queue.
void AlertMgrTraffic::Queue(const TrafficEvent& event) {
    TrafficEvent* copy = HeapNew<TrafficEvent>(event);
    if (copy == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        if (m_queue.Append(copy) == CPtrArray::kFailed) {
            HeapDelete(copy);
            return;
        }
        m_drained.Reset();
    }
    m_queueSignal.Release(1);
}

bool AlertMgrTraffic::TakeQueued(TrafficEvent* out) {
    std::lock_guard<std::mutex> hold(m_queueLock);
    // Oldest first. The event is copied out before RemoveAt, because the array owns the stored
    // one. The worker can then resolve its copy without holding any lock.
    if (m_queue.Count() == 0) return false;
    *out = *m_queue.GetAt(0);
    m_queue.RemoveAt(0);
    return true;
}

bool AlertMgrTraffic::QueueEmpty() {
    std::lock_guard<std::mutex> hold(m_queueLock);
    return m_queue.Count() == 0;
}

void AlertMgrTraffic::StartWorker() {
    // A worker is made on first use and again after StopWorker has destroyed the last one.
    if (m_worker == nullptr) m_worker = std::make_unique<Worker>(*this);
    m_worker->WakeEvent().Set();
    m_worker->EnsureRunning();
}

// Must be called without the type's lock: the worker needs that lock to write its event back, so
// waiting for it with the lock held would deadlock. Both cancel signals are given before the
// reset, which waits for the thread. The flag is lowered afterwards, but m_progress stays
// cancelled until ResetWork replaces it, and until then ProcessQueued writes nothing back.
void AlertMgrTraffic::StopWorker() {
    m_cancelled.store(true);
    m_progress.Cancel();
    m_worker.reset();
    m_cancelled.store(false);
}

void AlertMgrTraffic::ResetWork() {
    // The worker is stopped and waited for before this (StopWorker, outside the type's lock).
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_queue.Clear();
    }
    // Takes back the counts left by cleared events and by Interrupt. Otherwise the next worker
    // would wake once for each of them and find nothing.
    while (m_queueSignal.Acquire(0) == 1) {
    }
    m_progress = FreshProgress();
    m_drained.Set();
}

bool AlertMgrTraffic::WaitUntilIdle(uint32_t timeoutMs) {
    return platform::WaitForSingleObject(&m_drained, timeoutMs) == platform::kWaitObject0;
}

bool AlertMgrTraffic::ProcessQueued(TrafficEvent& event) {
    const uint32_t points = event.locationPoints.Count();
    // Two identical points mark a single place, not a stretch, and need no route between them.
    // Three or more points count as a stretch without being compared.
    const bool stretch =
        points >= 3 || (points == 2 && (event.locationPoints[0].x != event.locationPoints[1].x ||
                                        event.locationPoints[0].y != event.locationPoints[1].y));
    // A span that came with the event is not worked out again. While avoid choices are being
    // applied, only avoided events are worth the cost of a route calculation.
    if (stretch && event.linkSpan.Count() == 0 &&
        (event.state == AlertState::kAvoided || workState.load() != kWorkAvoidChoices)) {
        if (!ResolveStretch(event) || m_progress.IsCancelled()) {
            // A half-filled span must not stay: EvaluateOnRoute would trust it. With an empty span
            // it places the event by its single point instead.
            event.linkSpan.SetCount(0);
            event.shapePoints.SetCount(0);
        }
    }
    // Checked before the type's lock is taken, so a cancelled batch changes nothing in the list.
    if (m_progress.IsCancelled() || m_cancelled.load()) return false;
    AlertTypeLock hold(*this);
    EvaluateOnRoute(tripId.load(), event.x, event.y, event);
    bool replaced = false;
    // The list may have changed while the event was being resolved without the lock. The entry is
    // therefore looked up again with Equals, and the event is appended when it is no longer there.
    for (uint32_t i = 0; i < m_events.Count() && !replaced; ++i)
        if (EventAt(i)->Equals(event)) {
            *EventAt(i) = event;
            replaced = true;
        }
    if (!replaced) AppendCopy(event);
    if (event.incidentId == 0) {
        SortEvents(groupByRoute.load());
        FilterEvents(true, kAllStates, false);
    }
    return true;
}

bool AlertMgrTraffic::SnapPointToRoad(const TrafficEvent&, StopRecord& stop, int32_t routeNumber) {
    struct Attempt {
        uint32_t level;
        int32_t number;
    };
    // Level 0 before the level above it: the route engine attaches stops to level-0 links only, and the
    // segments of the short routes a stretch makes are level-0 links.
    const Attempt attempts[] = {{NearestLink::kLevel0, routeNumber},
                                {NearestLink::kLevel1, routeNumber},
                                {NearestLink::kLevel0, 0},
                                {NearestLink::kLevel1, 0}};
    // Without a route number the first two attempts already search for any road, and the last two
    // would only repeat them.
    const int32_t count = routeNumber != 0 ? 4 : 2;
    for (int32_t a = 0; a < count; ++a) {
        // Each attempt works on a copy, so the caller's stop keeps its values unless an attempt is
        // accepted.
        StopRecord tried = stop;
        if (Link_GetNearestGridAndLink(tried, attempts[a].level, 0, true, attempts[a].number, true) !=
            NearestLink::kFound)
            continue;
        if (tried.Grid[0] < 0) continue;
        if (uint32_t(tried.Grid[0]) >= kLevelBitsFloor) {
            int32_t grid = -1;
            int16_t link = int16_t(LinkRef::kNoLink);
            if (!Link_MapToLayerLinks(tried, &grid, &link)) continue;
            tried.Grid[0] = grid;
            tried.Link[0] = link;
        }
        // The limit depends on the link that was found, not on the attempt: a search without a
        // number may still hit the right road. At a distance of 400, a link carrying the number is
        // accepted and one without it is passed over for the next attempt.
        const bool carries =
            routeNumber != 0 &&
            TripRoute_LinkCarriesRouteNumber(uint32_t(tried.Grid[0]), uint16_t(tried.Link[0]), routeNumber);
        if (tried.Distance[0] > (carries ? kSnapWithNumber : kSnapWithoutNumber)) continue;
        stop = tried;
        return true;
    }
    return false;
}

// Fills linkSpan and shapePoints by routing a temporary trip from the first location point to the
// last. A single point needs no trip: its span is the nearest link with that link's neighbours,
// and the point is moved onto the link's shape. False means that no usable span came out, and
// ProcessQueued then clears whatever was filled.
bool AlertMgrTraffic::ResolveStretch(TrafficEvent& event) {
    if (event.locationPoints.Count() == 0) return false;
    TripManager* manager = Trip_GetManager();
    if (manager == nullptr) return false;
    const int32_t routeNumber = DecodeRouteNumber(event.roadText);
    const auto snap = [&](const GeoPoint& point, StopRecord& stop) {
        ResetStopRecord(&stop);
        stop.Longitude = point.x;
        stop.Latitude = point.y;
        return SnapPointToRoad(event, stop, routeNumber) && stop.Distance[0] <= kStretchSnapLimit;
    };
    StopRecord first;
    if (!snap(event.locationPoints[0], first)) return false;
    if (event.locationPoints.Count() == 1) {
        CDynArray<LinkRef> span(TrafficEvent::kSpanGrowBy);
        AppendWithConnected(span, first.Grid[0], uint16_t(first.Link[0]));
        SortUnique(span);
        event.linkSpan.SetCount(0);
        event.linkSpan.Append(span.Data(), span.Count());
        CDynArray<GeoPoint> shape;
        if (Link_GetShapePoints(shape, uint32_t(first.Grid[0]), first.Link[0], false) >= 2) {
            GeoPoint nearest = event.locationPoints[0];
            NearestSegment(shape.Data(), int32_t(shape.Count()), nearest.x, nearest.y, &nearest);
            event.locationPoints[0] = nearest;
        }
        return true;
    }
    StopRecord last;
    // Both ends are snapped before the trip is created, so these early returns have no trip to
    // delete.
    if (!snap(event.locationPoints[event.locationPoints.Count() - 1], last)) return false;
    const int32_t id = manager->CreateTrip();
    CTrip* trip = id > 0 ? manager->GetTrip(id) : nullptr;
    if (trip == nullptr) return false;
    trip->ClearStops();
    trip->AppendStop(first);
    trip->AppendStop(last);
    bool resolved = false;
    if (!m_progress.IsCancelled() && trip->RunRoute(&m_progress, false, false) == 0 && trip->GetLeg(0)) {
        RouteLeg* leg = trip->GetLeg(0);
        const RoutePoint* shape = nullptr;
        const uint32_t n = leg->GetShapePoints(&shape, RouteLeg::kShapePoints);
        event.shapePoints.SetCount(0);
        const GeoPoint& from = event.locationPoints[0];
        const GeoPoint& to = event.locationPoints[event.locationPoints.Count() - 1];
        for (uint32_t i = 0; i < n; ++i) {
            // Works on a copy of the point. With five points, index 0 may take the place of index
            // 1, and index 4 that of index 3.
            RoutePoint p = shape[i];
            // An end that is the reported point itself stands for no road: its neighbour does.
            if ((i == 0 || i + 1 == n) && n > 1 && (SamePoint(from, p) || SamePoint(to, p)))
                p = shape[i == 0 ? 1 : n - 2];
            event.shapePoints.Append(GeoPoint{p.x, p.y});
        }
        CDynArray<LinkRef> span(TrafficEvent::kSpanGrowBy);
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg->GetSegments(&segments);
        for (uint32_t s = 0; s < count; ++s)
            AppendWithConnected(span, int32_t(segments[s].gridId), segments[s].link);
        SortUnique(span);
        event.linkSpan.SetCount(0);
        event.linkSpan.Append(span.Data(), span.Count());
        // A route whose links were all dropped by SpanKeeps counts as unresolved.
        resolved = event.linkSpan.Count() > 0;
    }
    manager->DeleteTrip(id);
    return resolved;
}

bool AlertMgrTraffic::EvaluateOnRoute(int32_t trip, int32_t x, int32_t y, TrafficEvent& event) {
    AlertTypeLock hold(*this);
    // Without a span there are no links to compare with the route, so the event is placed by its
    // coordinates alone.
    if (event.linkSpan.Count() == 0) return PlaceOnRoute(trip, x, y, event);
    // The latitude is cut to whole degrees: 47620000 gives 47. The tolerance is squared because
    // the polyline search returns squared distances.
    const double tolerance = double(LongitudeScaleMetres(kOnLinkMetres, y / 1000000));
    const double squaredTolerance = tolerance * tolerance;
    // The old placement is cleared first, so that a return of false leaves no position from an
    // earlier route.
    event.onRoute = event.nearRoute = event.listChanged = 0;
    event.gridId = 0;
    event.linkIndex = 0;
    event.offRouteDistance = event.remainingAtEvent = event.distance = 0;
    CTrip* routed = RoutedTrip(trip);
    RouteLeg* leg = routed ? routed->GetLeg(0) : nullptr;
    if (leg == nullptr) return false;
    const CDynArray<GeoPoint>& points = event.shapePoints.Count() ? event.shapePoints : event.locationPoints;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg->GetSegments(&segments);
    CDynArray<GeoPoint> shape;
    for (uint32_t s = 0; s < count && !m_progress.IsCancelled(); ++s) {
        const RouteSegment& segment = segments[s];
        bool spanned = false;
        for (uint32_t k = 0; k < event.linkSpan.Count() && !spanned; ++k)
            spanned =
                event.linkSpan[k].gridId == int32_t(segment.gridId) && event.linkSpan[k].link == segment.link;
        if (!spanned) continue;
        const uint32_t n = Link_GetShapePoints(shape, segment.gridId, segment.link, false);
        if (n < 2) continue;
        // A link can be driven in either direction, so the entry position may be the larger one.
        // Only the part between the two lies on the route.
        const int32_t low = std::min(segment.entryPosition, segment.exitPosition);
        const int32_t high = std::max(segment.entryPosition, segment.exitPosition);
        double best = squaredTolerance;
        int32_t bestPosition = -1;
        for (uint32_t p = 0; p < points.Count(); ++p) {
            const GeoPoint& point = points[p];
            double squared = 0;
            double fraction = 0;
            // A point that coincides with an end of the link gets exactly 0 or 1, with a squared
            // distance of 0.
            if (point.x == shape[0].x && point.y == shape[0].y) {
                fraction = 0;
            } else if (point.x == shape[n - 1].x && point.y == shape[n - 1].y) {
                fraction = 1;
            } else {
                GeoPoint nearest{};
                int32_t beyond = 0;
                squared = NearestPointOnPolyline(shape.Data(), int32_t(n), point.x, point.y, &nearest,
                                                 &fraction, &beyond);
            }
            const int32_t position = int32_t(std::lround(fraction * kFullPosition));
            // Positions run from 0 to 10000, so a fraction of 0.25 becomes 2500. If the route
            // enters the link at 4000 and leaves it at 10000, that point does not count, however
            // close it lies.
            if (squared < best && position >= low && position <= high) {
                best = squared;
                bestPosition = position;
            }
        }
        // The span also holds neighbouring links, which the route may use without touching the
        // event. Such a segment is passed over and the search goes on.
        if (bestPosition < 0) continue;
        event.onRoute = 1;
        event.gridId = int32_t(segment.gridId);
        event.linkIndex = segment.link;
        event.remainingAtEvent =
            routed->RemainingDistanceFrom(event.gridId, segment.link, uint16_t(bestPosition), 0);
        event.UpdateRouteDistance(routed->SumLegTotals() * kThousandthsToMiles);
        // Segments are visited in driving order, so the first match is the place where the route
        // first meets the event.
        break;
    }
    return event.onRoute != 0;
}
