// The flow detour search: the rest of the route timed with and without the measured speeds, and a copy
// of the trip planned around the congestion, with the flow of its own route fetched, until it saves
// SignificantETTDeltaMins or no better route is found.
#include <cmath>
#include <vector>

#include "dqorutil/ProgressHandle.h"
#include "dqorutil/Rounding.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "traffic/FlowTrafficInternal.h"
#include "traffic/FlowTrafficService.h"
#include "trip/CTrip.h"
#include "trip/TripGrid.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripRegions.h"
#include "trip/route/RouteSegment.h"

namespace {

// Ids from this value up may carry the layer bit, which is no part of the grid to open.
constexpr uint32_t kLevel1 = 0x40000000u;
constexpr uint32_t kLayerBit = 0x20000000u;
constexpr uint32_t kMarkedBit = 0x80000000u; // of the "Link Info" length word
// The travel time table gives speeds in tenths: 253 is passed on as 25.
constexpr double kTenths = 0.1;
// Positions along a link run from 0 to 10000.
constexpr double kPositionScale = 10000.0;
// Times are in thousandths of an hour, since lengths in thousandths of a mile are divided by miles
// per hour. A length of 1000 at speed 50 gives 20, which is 1.2 minutes.
constexpr double kMinutesPerThousandth = 0.06;
constexpr double kMilesPerThousandth = 0.001;
// Passed for both bounds when the speed is wanted without flow.
constexpr int32_t kNoBound = -1;

uint32_t GridOfSegment(uint32_t gridId) {
    // 0x60000005 becomes 0x40000005, while 0x20000005 lies below the limit and stays as it is.
    return gridId >= kLevel1 ? gridId & ~kLayerBit : gridId;
}

double TimeAt(double length, int32_t speed) {
    // A speed of 0 or less would divide by zero or give a negative time, so such a link adds
    // nothing.
    return speed > 0 ? length / speed : 0.0;
}

double Share(const RouteSegment& segment) {
    // The part of the link that is driven. The entry lies above the exit when the link is driven
    // backwards, hence the absolute value: 10000 to 2500 gives 0.75.
    return std::fabs(double(segment.exitPosition) - double(segment.entryPosition)) / kPositionScale;
}

// The first segment of the position (grid and link), else 0; matching is -1 when none matched.
uint32_t StartOf(const RouteSegment* segments, uint32_t count, int32_t gridId, uint16_t link,
                 int32_t* matching) {
    *matching = -1;
    // Without a position the route counts from its start. The result 0 can also mean a match on
    // the first segment, and matching is what tells the two apart.
    if (gridId == FlowTrafficService::kNoGrid || link == FlowTrafficService::kNoLink) return 0;
    for (uint32_t s = 0; s < count; ++s)
        if (segments[s].gridId == uint32_t(gridId) && segments[s].link == link) {
            *matching = int32_t(s);
            // A link that the route uses twice is taken at its first use.
            return s;
        }
    return 0;
}

// Holds the tables of the grid bound last, so that a run of segments in one grid opens it once.
struct Views {
    uint32_t gridId = GridRef::kNoGrid;
    GridRef grid;
    LinkInfoView info;
    LinkJurisdictionView jurisdiction;
    LinkTravelTimeView travelTime;

    void Bind(uint32_t id) {
        if (id == gridId) return;
        // The id is noted before the grid is opened, so a grid that fails to open is not tried
        // again for each following segment. The views are reset first, so after a failure they do
        // not show rows of the previous grid.
        gridId = id;
        info.Reset();
        jurisdiction.Reset();
        travelTime.Reset();
        if (Trip_OpenGrid(id, grid) != kGridDone) return;
        grid.BindTable(info);
        grid.BindTable(jurisdiction);
        grid.BindTable(travelTime);
    }
};

bool SameRoute(const RouteSignature& a, const RouteSignature& b) {
    // The fourth value of a signature is not compared; Execute fills it with 0 for the current
    // route.
    return a.distance == b.distance && a.pointCount == b.pointCount && a.coordinateSum == b.coordinateSum;
}

} // namespace

int32_t FlowDetourRequest::Execute(FlowOverrideWriter&) {
    if (service == nullptr) return kFinished;
    RouteSignature current{signatureDistance, signaturePoints, signatureSum, 0};
    // The search reports through the service's state, so its return value is not used here. The
    // token is passed by address so that a cancel arriving during the search is seen.
    service->SearchFlowDetour(current, freeFlowTime, flowTime, int32_t(gridId), linkIndex, float(fraction),
                              &CancelToken());
    return kFinished;
}

// Times the route of the first leg from the given position to its end, at plain speeds and with
// flow. Both results are in thousandths of an hour and are 0 when the trip or leg is missing,
// which returns 0. A position that is not on the route times the whole route.
int32_t FlowTrafficService::ComputeRouteTimes(int32_t tripId, int32_t gridId, uint16_t link, float fraction,
                                              uint32_t* freeTime, uint32_t* flowTime) {
    *freeTime = 0;
    *flowTime = 0;
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg ? leg->GetSegments(&segments) : 0;
    if (trip == nullptr || leg == nullptr) return 0;
    // The default jurisdiction of the road speeds is the leg's end's, as the route's own times take it.
    int32_t last = Trip_StopJurisdiction(leg->endStop, trip->GetOption(TripOption::kCountriesAsStates) != 0);
    int32_t matching = -1;
    const uint32_t first = StartOf(segments, count, gridId, link, &matching);
    double freeSum = 0, flowSum = 0;
    Views views;
    for (uint32_t s = first; s < count; ++s) {
        const RouteSegment& segment = segments[s];
        views.Bind(GridOfSegment(segment.gridId));
        // On the segment of the position the caller's fraction stands for the part still to drive;
        // the others count from entry to exit.
        const double share = int32_t(s) == matching ? double(fraction) : Share(segment);
        const bool marked = (views.info.Get(segment.link).length & kMarkedBit) != 0;
        const uint8_t* jurisdiction = views.jurisdiction.GetItem(segment.link);
        // The call gets last by address and can change it, which carries a jurisdiction on to the
        // segments after this one.
        const int32_t plain =
            trip->GetSegmentSpeed(segment.roadClass, marked, jurisdiction, &last, kNoBound, kNoBound);
        freeSum += TimeAt(segment.linkLength * share, plain);
        int32_t reference = 0, measured = 0;
        // A link without flow speeds keeps the plain speed and adds the same time to both sums.
        int32_t speed = plain;
        if (TravelTime::GetSpeeds(views.travelTime.GetItem(segment.link), segment.forward ? 1 : 0, &reference,
                                  &measured) == kGridDone) {
            // The second call works on a copy, so that last moves on once per segment.
            int32_t same = last;
            speed = trip->GetSegmentSpeed(segment.roadClass, marked, jurisdiction, &same,
                                          RoundToInt(reference * kTenths), RoundToInt(measured * kTenths));
        }
        flowSum += TimeAt(segment.linkLength * share, speed);
    }
    // Flow faster than the profile's speeds is no gain to count.
    if (flowSum < freeSum) flowSum = freeSum;
    *freeTime = uint32_t(std::lround(freeSum));
    *flowTime = uint32_t(std::lround(flowSum));
    return 1;
}

int32_t FlowTrafficService::RemainingRouteMinutes(int32_t tripId, int32_t gridId, uint16_t link,
                                                  int32_t* minutes) {
    *minutes = 0;
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    const RouteLeg* leg = trip ? trip->GetLeg(0) : nullptr;
    if (leg == nullptr) return 0;
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg->GetSegments(&segments);
    int32_t matching = -1;
    double sum = 0;
    // Adds up the link times stored with the route, without looking at flow. The segment of the
    // position counts with its full share, as no fraction is given here.
    for (uint32_t s = StartOf(segments, count, gridId, link, &matching); s < count; ++s)
        sum += segments[s].linkTime * Share(segments[s]);
    *minutes = int32_t(sum * kMinutesPerThousandth);
    return 1;
}

// Prepares the trip that SearchFlowDetour plans. A detour trip left from before is deleted, but
// not until the source trip is known to exist.
int32_t FlowTrafficService::CreateDetourTrip(int32_t tripId) {
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    if (trip == nullptr) return 0;
    DeleteDetourTrip();
    const int32_t id = trips->CreateTrip();
    CTrip* detour = id >= 0 ? trips->GetTrip(id) : nullptr;
    if (detour == nullptr) return 0;
    // Settings and stops are asked for, not the route: the search plans its own.
    detour->CopyFrom(*trip, CTrip::kCopySettings | CTrip::kCopyStops);
    m_detourTrip = detour;
    m_detourTripId.store(id, std::memory_order_release);
    return 1;
}

void FlowTrafficService::DeleteDetourTrip() {
    // The exchange hands the id to one caller, so two calls at the same time do not delete the
    // trip twice.
    const int32_t id = m_detourTripId.exchange(-1, std::memory_order_acq_rel);
    m_detourTrip = nullptr;
    if (id < 0) return;
    if (TripManager* trips = Trip_GetManager()) trips->DeleteTrip(id);
}

// Replans the detour trip until one route is good enough, a route comes back, no route can save
// the threshold, or the passes run out. CreateDetourTrip must have been called before; without its
// trip the result is 0 and the state is left alone. Times are in thousandths of an hour.
int32_t FlowTrafficService::SearchFlowDetour(const RouteSignature& current, uint32_t currentFree,
                                             uint32_t currentFlow, int32_t gridId, uint16_t link,
                                             float fraction, const ProgressHandle* cancel) {
    CTrip* detour = m_detourTrip;
    const int32_t detourId = DetourTripId();
    if (detour == nullptr || detourId < 0) return 0;
    const auto cancelled = [&] { return cancel != nullptr && cancel->IsCancelled(); };
    // Each way out below sets this again, so a thread waiting for the end of the search is
    // released on a cancel too.
    m_detourDone.Reset();
    SetDetourState(kDetourSearching);
    struct Tried {
        RouteSignature signature;
        int32_t result;
    };
    // The current route is entered as tried with result 0. If the planner returns to it, the
    // search ends without a detour.
    std::vector<Tried> tried{{current, 0}};
    detour->SetPlannedWithFlow(true);
    const int64_t threshold = DetourThreshold(FlowSetting("SignificantETTDeltaMins"));
    const int32_t passes = FlowSetting("MaxFlowRerequests");
    const int32_t lookAhead = FlowSetting("FlowRouteLookAheadMiles");
    const int64_t c = currentFlow;
    int32_t result = 0;
    for (int32_t pass = 0;; ++pass) {
        if (cancelled()) break;
        bool last = false;
        // The earlier route has to be dropped, so that this pass plans again with the flow fetched
        // since.
        if (pass > 0 && detour->GetLeg(0)) detour->GetLeg(0)->InvalidateBaseLevel();
        if (pass > 0) detour->SetRouted(false);
        if (detour->RunRoute(nullptr, false, false) != 0) last = true;
        if (!last && cancelled()) {
            SetDetourState(kDetourIdle);
            DeleteDetourTrip();
            m_detourDone.Set();
            return 0;
        }
        uint32_t d0 = 0, d1 = 0;
        ComputeRouteTimes(detourId, gridId, link, fraction, &d0, &d1);
        // Even without traffic this route would not save the threshold.
        if (c < int64_t(d0) || c - int64_t(d0) < threshold) break;
        RouteLeg* leg = detour->GetLeg(0);
        const RouteSignature signature = leg ? leg->GetSignature() : RouteSignature{};
        bool again = false;
        for (const Tried& t : tried)
            if (SameRoute(t.signature, signature)) {
                // The same route again means that further passes would go in circles. The result
                // noted for it earlier is taken and the loop ends.
                result = t.result;
                again = true;
            }
        if (again) break;
        tried.push_back({signature, 0});
        // The new route may use roads whose flow has not been fetched, so it is requested before
        // the route is timed with flow.
        CDynArray<FlowTmcCode> codes(32);
        CollectRouteTmcCodes(detour, lookAhead, gridId, link, codes);
        FlowRouteRequest request(true);
        request.service = this;
        if (codes.Count()) request.codes.Append(codes.Data(), codes.Count());
        int32_t answered = 0;
        // After a cancel nothing is requested, answered stays 0 and the route is not judged.
        if (!cancelled()) answered = SearchRoute(request, m_writer);
        uint32_t f0 = 0, f1 = 0;
        if (answered == 1 && ComputeRouteTimes(detourId, gridId, link, fraction, &f0, &f1)) {
            // With c = 1000 and a threshold of 80: f1 = 850 and f0 = 820 save 150 with a delay of
            // 30, so the route is taken and the search stops. With f0 = 700 its own delay is 150,
            // so it counts but another pass looks for better. With f1 = 950 and f0 = 930 it could
            // save 70 at most, and the search stops.
            const bool better = int64_t(f1) < c && c - int64_t(f1) >= threshold;
            if (better && int64_t(f1) - int64_t(f0) < threshold) {
                result = 1;
                last = true;
            } else if (better) {
                result = 1;
            } else if (c < int64_t(f0) || c - int64_t(f0) < threshold) {
                last = true;
            } else if (result == 1) {
                if (leg) leg->InvalidateBaseLevel();
                detour->SetRouted(false);
                detour->RunRoute(nullptr, false, false);
            }
            tried.back().result = result;
        }
        // Counting starts at 0, so 3 passes end with pass 2. A setting of 0 still allows one.
        if (pass >= passes - 1) last = true;
        if (last) break;
    }
    // A cancel also discards a detour already found. The trip is deleted before the waiting thread
    // is released.
    if (cancelled()) {
        SetDetourState(kDetourIdle);
        DeleteDetourTrip();
        m_detourDone.Set();
        return 0;
    }
    if (result == 1) {
        uint32_t d0 = 0, d1 = 0;
        // Timed anew, because the trip may have been planned again since the last comparison.
        ComputeRouteTimes(detourId, gridId, link, fraction, &d0, &d1);
        // Whole minutes as the screens show hours and minutes (60 rounded minutes carry into the hour).
        const int64_t saved = c - int64_t(d1);
        minutesSaved.store(int32_t(std::lround(double(saved) * kMinutesPerThousandth)),
                           std::memory_order_release);
        RouteLeg* leg = detour->GetLeg(0);
        const RouteSignature signature = leg ? leg->GetSignature() : RouteSignature{};
        // Worked out in double, so a detour shorter than the current route gives a negative value.
        extraMiles = (double(signature.distance) - double(current.distance)) * kMilesPerThousandth;
        detourAvailable.store(true, std::memory_order_release);
        // The delay on the current route is cut to whole minutes, and is 0 when flow does not slow
        // it.
        const int64_t delay = c - int64_t(currentFree);
        currentDelayMinutes.store(delay > 0 ? uint32_t(double(delay) * kMinutesPerThousandth) : 0u,
                                  std::memory_order_release);
        SetDetourState(kDetourFound);
    } else {
        SetDetourState(kDetourNone);
        DeleteDetourTrip();
    }
    m_detourDone.Set();
    return result;
}

int32_t FlowTrafficService::AcceptFlowDetour(int32_t tripId, int32_t gridId, uint16_t link, float fraction) {
    const int32_t detourId = DetourTripId();
    TripManager* trips = Trip_GetManager();
    // Without a finished search that found a detour nothing is swapped and no event is sent.
    if (DetourState() != kDetourFound || detourId < 0 || m_detourTrip == nullptr || trips == nullptr)
        return 0;
    trips->SwapTrips(tripId, detourId);
    FlowSendEvent(kEventFlowDetourAccepted);
    SetDetourState(kDetourIdle);
    // The old route is now under the detour's id.
    DeleteDetourTrip();
    m_detourDone.Set();
    // Comes after the swap, so that the bars are built for the new route, which now has the id
    // tripId.
    BuildRouteFlowBars(tripId, gridId, link, fraction);
    detourAvailable.store(false, std::memory_order_release);
    return 1;
}
