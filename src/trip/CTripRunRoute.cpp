// The route calculation of a trip: every leg searched in order with the route checks and their retries,
// the progress and events around it, and the trip's warnings computed afterwards.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "grid/GridRef.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkTruckRecord.h"
#include "language/Translation.h"
#include "link/LinkAttributes.h"
#include "link/StreetNames.h"
#include "trip/CTrip.h"
#include "trip/RouteTrackWriter.h"
#include "trip/TripEvents.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLegRunSupport.h"
#include "trip/route/RouteRestrictions.h"

using namespace legsearch;

namespace {

std::atomic<const TripLinkServices*> g_linkServices{nullptr};

constexpr const char* kCalculatingRoute = "Calculating route";
// Progress codes the calculation reports besides those of ProgressHandle.
constexpr int32_t kProgressLegDistance = 10;
constexpr int32_t kProgressLegDone = 13;
constexpr int32_t kNoLegDistance = -1;
// Payloads of the phase and calculation events.
constexpr int32_t kPhaseStart = 1;
constexpr int32_t kPhaseEnd = 3;
constexpr int32_t kCalculationStart = 0;
constexpr int32_t kCalculationEnd = 1;
constexpr uint32_t kEventLowMemoryCalculation = 37;
constexpr int32_t kLowestMemoryTier = 0;
// A leg of more than this many legs' trip gives its search memory back at once.
constexpr int32_t kKeepSearchLegs = 2;
// The edge-kind byte of a right turn into a local street; a cost of at least kTruckBandCost there means
// the set carries the truck's local-street band.
constexpr int32_t kRightIntoLocal = kTurnOntoLocal + kTurnRight;
constexpr int32_t kTruckBandCost = 10000;
constexpr uint32_t kLocalBandFirst = kTurnOntoLocal;
constexpr uint32_t kLocalBandEnd = 2 * kTurnOntoLocal;
// The side turns the plain local band repeats.
constexpr uint8_t kLocalBandTurns[] = {kTurnStraight, kTurnKeepRight, kTurnRight,    kTurnSharpRight,
                                       kTurnKeepLeft, kTurnLeft,      kTurnSharpLeft};
// Zone charge: Monday to Friday, 7:00 to 17:59.
constexpr uint16_t kChargeFirstDay = 1;
constexpr uint16_t kChargeLastDay = 5;
constexpr uint16_t kChargeFirstHour = 7;
constexpr uint16_t kChargeLastHour = 17;
constexpr int32_t kZoneQuery = 1;
constexpr int32_t kTimedZoneQuery = 3;
constexpr int32_t kZoneEntryTimed = 1;
// Restriction walk.
constexpr double kThousandth = 0.001;
constexpr double kPositionScale = 0.0001;
// Truck limits by access code.
constexpr int32_t kAccessLength = 5;
constexpr int32_t kAccessWidth = 6;
constexpr int32_t kAccessHeight = 7;
constexpr int32_t kAccessWeight = 8;
constexpr double kTenthsOfInchPerFoot = 120.0;
constexpr double kFootRoundUp = 0.99;
constexpr int32_t kTenthsPerInch = 10;

// A code the calculation reports that ProgressHandle has no operation for: the listeners of the
// progress hear it under the registry lock, the callback after it.
void ReportCode(ProgressHandle* progress, int32_t code, int32_t value) {
    if (progress == nullptr) return;
    if (CProgress* p = progress->GetProgress()) {
        CLockGuard guard(*p->Owner());
        progress->Notify(code);
    }
    if (ProgressHandle::Callback callback = progress->GetCallback()) callback(code, value, nullptr);
}

// The plain local band (moves onto local roads cost as the same moves elsewhere) in every set, the
// truck's band put back afterwards. Sets are chosen by jurisdiction while a level is costed, so every
// set the search may pick goes without the band, not only the one current now.
class PlainLocalBand {
public:
    explicit PlainLocalBand(RouteCostParams& params) : m_params(params) {
        m_count = params.SetCount() < kCostGroupCount ? params.SetCount() : kCostGroupCount;
        for (uint32_t n = 0; n < m_count; ++n) {
            RouteCostSet* set = Mutable(n);
            if (set == nullptr) continue;
            std::memcpy(m_saved[n], set->turnCosts + kLocalBandFirst, sizeof m_saved[n]);
            for (uint32_t i = kLocalBandFirst; i < kLocalBandEnd; ++i)
                set->turnCosts[i] = 0;
            for (uint8_t turn : kLocalBandTurns)
                set->turnCosts[kTurnOntoLocal + turn] = set->turnCosts[turn];
        }
    }
    ~PlainLocalBand() {
        // Set answers null past the parameters' sets.
        for (uint32_t n = 0; n < m_count; ++n)
            if (RouteCostSet* set = Mutable(n))
                std::memcpy(set->turnCosts + kLocalBandFirst, m_saved[n], sizeof m_saved[n]);
    }
    PlainLocalBand(const PlainLocalBand&) = delete;
    PlainLocalBand& operator=(const PlainLocalBand&) = delete;

private:
    // The sets belong to the trip's parameters, which are not const; only the accessor is.
    RouteCostSet* Mutable(uint32_t n) { return const_cast<RouteCostSet*>(m_params.Set(n)); }

    RouteCostParams& m_params;
    uint32_t m_count = 0;
    int32_t m_saved[kCostGroupCount][kLocalBandEnd - kLocalBandFirst] = {};
};

bool CarriesTruckBand(const RouteCostParams* params) {
    const RouteCostSet* set = params ? params->CurrentSet() : nullptr;
    return set != nullptr && set->turnCosts[kRightIntoLocal] >= kTruckBandCost;
}

// A leg's first search, when it began afresh (no levels, no saved grids, the root's nearest candidates)
// and ended on one level, is what the plain search would do again step for step: its plan, seeds,
// prices and graph come from the stops and the trip alone. The cost sets' selection the searches in
// between leave is no input to it while every group's set is there, as each look-up of a code then
// answers its group's set whatever was selected before. Its route is kept while the route checks
// search the leg higher, so that their fall-back to the plain route puts it back with the level it
// was read from (the higher plans keep it as their first level) instead of searching it anew, as long
// as that level was neither searched again nor reset meanwhile.
class PlainSearch {
public:
    // Before the first search.
    explicit PlainSearch(const RouteLeg& leg)
        : m_fresh(leg.searchLevels.Count() == 0 && leg.savedGridList.Count() == 0 &&
                  leg.rootAllCandidates == 0) {}
    PlainSearch(const PlainSearch&) = delete;
    PlainSearch& operator=(const PlainSearch&) = delete;

    // The leg's search after the first is not the plain one (nothing is kept from then on).
    void Forget() {
        m_fresh = false;
        m_kept = false;
    }
    // Before the first search after the first one, with the first one's result: only the first call
    // keeps.
    void Keep(const RouteLeg& leg, const RouteCostParams* params, int32_t result) {
        if (!m_fresh) return;
        m_fresh = false;
        const SearchLevel* base = leg.searchLevels.Count() == 1 ? leg.searchLevels.GetAt(0) : nullptr;
        m_kept = result == RouteLeg::kRunDone && base != nullptr && !base->LabelsReset() &&
                 (params == nullptr || params->SetCount() >= kCostGroupCount) &&
                 m_segments.Append(leg.segments.Data(), leg.segments.Count()) != RouteSegmentList::kFailed &&
                 m_segments.SetCapacity(m_segments.Count());
        if (!m_kept) return;
        if (params) m_selection = params->CurrentSelection();
        m_baseSearches = leg.baseSearches;
        m_rootAllCandidates = leg.rootAllCandidates;
        m_distance = leg.distance;
        m_time = leg.time;
        m_shapeRebuildIndex = leg.shapeRebuildIndex;
        m_directionsStale = leg.directionsStale;
        m_savedLevel = leg.savedLevel;
    }

    // The leg as the plain search left it, when that search still stands.
    bool PutBack(RouteLeg& leg, RouteCostParams* params, ProgressHandle* progress) {
        const SearchLevel* base = leg.searchLevels.Count() ? leg.searchLevels.GetAt(0) : nullptr;
        if (!m_kept || base == nullptr || base->LabelsReset() || leg.baseSearches != m_baseSearches ||
            leg.rootAllCandidates != m_rootAllCandidates)
            return false;
        m_kept = false;
        leg.searchLevels.ClearFrom(1);
        if (leg.levelStatuses.Count() > 1) leg.levelStatuses.ClearFrom(1);
        const int32_t falling = RouteLeg::kLevelFalling;
        leg.levelStatuses.SetValueAt(0, &falling);
        leg.segments.TakeOver(m_segments);
        leg.shapePoints.ResetStorage();
        leg.changedPoints.ResetStorage();
        leg.distance = m_distance;
        leg.time = m_time;
        leg.shapeRebuildIndex = m_shapeRebuildIndex;
        leg.directionsStale = m_directionsStale;
        leg.retryFlag = 0;
        leg.lowestLevel = 0;
        leg.savedLevel = m_savedLevel;
        leg.savedGridList.SetCount(0);
        // The selection the plain search leaves.
        if (params) params->RestoreSelection(m_selection);
        Advance(progress, RouteLeg::kProgressPerLeg);
        return true;
    }

private:
    bool m_fresh;
    bool m_kept = false;
    RouteCostParams::Selection m_selection{};
    uint32_t m_baseSearches = 0;
    uint8_t m_rootAllCandidates = 0;
    int32_t m_distance = 0;
    int32_t m_time = 0;
    int32_t m_shapeRebuildIndex = 0;
    uint8_t m_directionsStale = 0;
    int32_t m_savedLevel = 0;
    RouteSegmentList m_segments{kLegSegmentGrowBy};
};

// The leg searched afresh from the plain plan: levels dropped, no saved grids, lowest level 0 (or the
// kept plain search put back when it still stands).
int32_t RunPlain(RouteLeg& leg, CTrip& trip, ProgressHandle* progress, PlainSearch* kept = nullptr) {
    if (kept && kept->PutBack(leg, trip.CostParams(), progress)) return RouteLeg::kRunDone;
    leg.ResetSearch(true);
    leg.savedGridList.SetCount(0);
    leg.lowestLevel = 0;
    return leg.RunStep(trip, progress, false, false);
}

struct CheckResults {
    bool class5;
    bool penalised;
    bool tooLong;
    bool Any() const { return class5 || penalised || tooLong; }
};

CheckResults RunChecks(const RouteLeg& leg, const CTrip* trip) {
    return CheckResults{leg.ReentersClass5(), leg.ReentersPenalised(), leg.IsDetourTooLong(trip)};
}

// The route checks of a finished leg and the searches one level higher they call for: the result the
// leg ends with.
int32_t CheckAndRetry(RouteLeg& leg, CTrip& trip, ProgressHandle* progress, int32_t r, int32_t first,
                      PlainSearch& plain) {
    const CheckResults initial = RunChecks(leg, nullptr);
    // A penalised stretch no route between the stops can keep out of its middle: every search higher
    // up would fail the same check, so the searches would end in the plain route they start from.
    if (first == RouteLeg::kRunDone && r == RouteLeg::kRunDone && initial.penalised && !initial.class5 &&
        !initial.tooLong && leg.PenalisedStretchUnavoidable(trip)) {
        if (leg.searchLevels.Count() > 0) leg.SaveMiddleGridSet();
        if (progress) progress->AddRange(RouteLeg::kProgressPerLeg);
        plain.Keep(leg, trip.CostParams(), r);
        return RunPlain(leg, trip, progress, &plain);
    }
    CheckResults now = initial;
    int32_t tries = 0;
    for (;;) {
        if (r != RouteLeg::kRunNoHandOver && r != RouteLeg::kRunNotPossible && !now.Any()) return r;
        const bool ok = r == RouteLeg::kRunDone;
        if (leg.lowestLevel >= RouteLeg::kTopLevel) {
            if (tries >= 1 || (ok && !now.Any())) break;
            tries = 1;
        }
        // With levels, SaveMiddleGridSet empties the saved list before it fills it.
        if (now.Any() && leg.searchLevels.Count() > 0) leg.SaveMiddleGridSet();
        if (progress) progress->AddRange(RouteLeg::kProgressPerLeg);
        plain.Keep(leg, trip.CostParams(), r);
        r = leg.RunStep(trip, progress, true, tries > 0);
        // The higher search failed after a good route: the plain route it is.
        if (ok && r != RouteLeg::kRunDone) return RunPlain(leg, trip, progress, &plain);
        now = RunChecks(leg, &trip);
    }
    // At the top level: keep what the retries gave when a failed check now passes, or when the first
    // search failed anyway; otherwise nothing got better and the plain route is searched again.
    const bool better = (initial.class5 && !now.class5) || (initial.penalised && !now.penalised) ||
                        (initial.tooLong && !now.tooLong);
    if (better || first != RouteLeg::kRunDone) return r;
    if (progress) progress->AddRange(RouteLeg::kProgressPerLeg);
    return RunPlain(leg, trip, progress, &plain);
}

// Frees what only a re-use of the leg's search needs, keeping its route.
void ReleaseSearchData(RouteLeg& leg) {
    leg.rootLongitude = 0;
    leg.rootLatitude = 0;
    leg.directionsStale = 1;
    leg.shapeRebuildIndex = INT_MAX;
    leg.levelStatuses.Clear();
    leg.searchLevels.Clear();
}

void SendLowMemoryEvent() {
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    if (budget != nullptr && budget->GetMemoryTier(nullptr) == kLowestMemoryTier)
        Trip_SendEvent(kEventLowMemoryCalculation);
}

bool ChargeTime(const CalendarTime& now) {
    return now.dayOfWeek >= kChargeFirstDay && now.dayOfWeek <= kChargeLastDay && now.hour >= kChargeFirstHour &&
           now.hour <= kChargeLastHour;
}

bool LinkTestRoutingFlag(uint32_t gridId, int32_t link, int32_t query) {
    return Link_TestRoutingFlag(gridId, link, query);
}

int32_t LinkVehicleAccess(uint32_t gridId, int32_t link, int32_t vehicleType, int32_t hazType,
                          const int32_t vehicle[6]) {
    // The weight class has no place in the Link module's record; its truck network stays the default.
    VehicleDims dims;
    dims.Length = vehicle[0];
    dims.Width = vehicle[1];
    dims.Height = vehicle[2];
    dims.Weight = vehicle[3];
    dims.WeightPerAxle = vehicle[4];
    return Link_GetVehicleAccess(gridId, link, vehicleType, hazType, &dims);
}

int32_t LinkStreetName(uint32_t gridId, int32_t link, char* out, int32_t length) {
    return Link_GetStreetName(gridId, link, out, length, true, true, true, 0, 0, false, nullptr);
}

bool LinkTruckLimit(int32_t access, uint32_t gridId, int32_t link, int32_t value) {
    GridRef grid;
    grid.Open(gridId);
    const LinkTruckRecord truck = LinkTruckView(grid).Get(link);
    const LinkJurisdictionRecord jurisdiction = LinkJurisdictionView(grid).Get(link);
    switch (access) {
    case kAccessLength: return LinkTruck::TestLimitB(truck, jurisdiction, value);
    case kAccessWidth: return LinkTruck::TestLimitC(truck, jurisdiction, value);
    case kAccessHeight: return LinkTruck::TestLimitA(truck, jurisdiction, value);
    case kAccessWeight: return LinkTruck::TestLimitD(truck, jurisdiction, value);
    default: return false;
    }
}

const TripLinkServices kLinkModuleServices = {LinkTestRoutingFlag, LinkVehicleAccess, LinkStreetName, LinkTruckLimit};

const TripLinkServices* LinkServices() {
    const TripLinkServices* installed = g_linkServices.load(std::memory_order_acquire);
    return installed ? installed : &kLinkModuleServices;
}

void StreetNameOf(uint32_t gridId, int32_t link, char* out) {
    out[0] = 0;
    const TripLinkServices* services = LinkServices();
    if (services && services->streetName) services->streetName(gridId, link, out, CTrip::kStreetBytes);
    out[CTrip::kStreetBytes - 1] = 0;
}

int32_t VehicleAccessOf(uint32_t gridId, int32_t link, const CTrip& trip, const int32_t vehicle[6]) {
    const TripLinkServices* services = LinkServices();
    if (services == nullptr || services->vehicleAccess == nullptr) return 0;
    const RouteCostParams* params = trip.CostParams();
    const int32_t vehicleType = params ? int32_t(params->VehicleType()) : 0;
    return services->vehicleAccess(gridId, link, vehicleType, trip.GetOption(TripOption::kHazType), vehicle);
}

} // namespace

void Trip_SetLinkServices(const TripLinkServices* services) {
    g_linkServices.store(services, std::memory_order_release);
}

int32_t CTrip::RunRoute(ProgressHandle* progress, bool nextShownOnly, bool checkMemory) {
    Trip_SendValues(kEventRoutePhase, kPhaseStart, 0);
    Trip_SendValues(kEventTripCalculation, kCalculationStart, m_id);
    if (checkMemory) SendLowMemoryEvent();
    if (m_trackWriter) m_trackWriter->Lock();

    const int32_t legs = GetLegCount();
    if (progress && GetStopCount() >= 2) {
        progress->SetPosition(0);
        const int32_t wanted = RouteLeg::kProgressPerLeg * (nextShownOnly ? 1 : legs);
        CProgress* p = progress->GetProgress();
        int32_t range = 0;
        if (p) {
            CLockGuard guard(*p->Owner());
            range = p->Range();
        }
        if (wanted > range && wanted > 0) progress->SetRange(wanted);
        CWideString title = TranslateString(kCalculatingRoute, 0);
        if (title.IsEmpty()) title.AssignNarrow(kCalculatingRoute);
        progress->SetTitle(title.GetBuffer());
    }
    const bool hub = GetOption(TripOption::kHubRouting) != 0;
    const bool loop = GetOption(TripOption::kRoundTrip) != 0;
    const bool m2m = M2M(*this);

    int32_t result = 0;
    bool failed = false;
    bool cancelled = false;
    for (int32_t u = 0; u < legs; ++u) {
        const TripStop* startStop = GetStop(hub ? 0 : u);
        const TripStop* endStop = GetStop(loop && u == legs - 1 ? 0 : u + 1);
        RouteLeg* leg = GetLeg(u);
        if (leg) {
            if (startStop) StopRecord_Copy(&leg->startStop, &startStop->stop);
            if (endStop) StopRecord_Copy(&leg->endStop, &endStop->stop);
        } else {
            leg = HeapNew<RouteLeg>(startStop ? &startStop->stop : nullptr, endStop ? &endStop->stop : nullptr);
            if (leg == nullptr || !SetLeg(u, leg)) {
                result = RouteLeg::kRunNoMemory - kLegCodeStep * (u + 1);
                failed = true;
                break;
            }
        }

        int32_t r = leg->ReuseStep(*this);
        if (r == RouteLeg::kRunDone) {
            ReportCode(progress, kProgressLegDone, 0);
        } else {
            PlainSearch plain(*leg);
            r = leg->RunStep(*this, progress, false, false);
            const int32_t first = r;
            if (r != RouteLeg::kRunNoMemory && !Cancelled(progress)) {
                if (CarriesTruckBand(m_costParams) && leg->AllClass8()) {
                    // A truck kept on local streets all the way: the local streets priced as for a car.
                    // RunPlain drops the levels, so nothing of the truck-priced search carries over.
                    PlainLocalBand band(*m_costParams);
                    r = RunPlain(*leg, *this, progress);
                    plain.Forget();
                }
                const bool skipChecks = m2m || WholeLevelMask(*this) != 0 || RetriesOff(*this);
                if (!skipChecks && !Cancelled(progress))
                    r = CheckAndRetry(*leg, *this, progress, r, first, plain);
            }
        }
        // A cancelled search ends with the leg reset and nothing to report as a failure.
        if (Cancelled(progress)) {
            if (RouteLeg* reset = GetLeg(u)) reset->ResetSearch(true);
            cancelled = true;
            break;
        }
        if (r != RouteLeg::kRunDone) {
            result = r - kLegCodeStep * (u + 1);
            failed = true;
            break;
        }
        const RouteLeg* done = u < GetLegCount() ? GetLeg(u) : nullptr;
        ReportCode(progress, kProgressLegDistance, done ? done->distance : kNoLegDistance);
        if (nextShownOnly && endStop && endStop->stop.Show == 1) {
            for (int32_t later = u + 1; later < int32_t(m_legs.Count()); ++later)
                if (RouteLeg* next = GetLeg(later)) next->ResetSearch(true);
            break;
        }
        if (legs > kKeepSearchLegs) ReleaseSearchData(*leg);
    }

    if (failed || cancelled) {
        if (m_trackWriter) m_trackWriter->Unlock();
        if (cancelled) {
            // The leg left reset must not read as a route: the trip is not routed whatever it was.
            m_routed = 0;
            result = kRouteCancelled;
        } else if (progress) {
            progress->Cancel();
        }
    } else {
        if (m_trackWriter) {
            // Back to the start of the new route for the replay (it reads the legs when it next runs).
            if (m_trackWriter->Trip()) m_trackWriter->Setup(nullptr, RouteTrackWriter::kDefaultSpeedFactor, nullptr);
            m_trackWriter->Unlock();
        }
        m_stopsChanged = 0;
        m_routeChanged = 0;
        m_fullRebuild = 0;
        m_routed = 1;
        result = 0;
    }

    UpdateZoneFlags();
    CheckDestinationRestriction();
    FindFirstRestriction();
    Trip_SendValues(kEventRoutePhase, kPhaseEnd, 0);
    Trip_SendValues(kEventTripCalculation, kCalculationEnd, m_id);
    if (progress) ReportCode(progress, kProgressLegDone, 0);
    if (result < 0 && result != kRouteCancelled) Trip_SendEvent(kEventRouteFailed);
    return result;
}

void CTrip::UpdateZoneFlags() {
    m_zoneFlags = 0;
    const bool charge = ChargeTime(ReadSearchClock());
    const TripLinkServices* services = LinkServices();
    if (m_routed && GetStopCount() >= 2 && services && services->testRoutingFlag) {
        if (const TripStop* stop = GetStop(1)) {
            const uint32_t grid = uint32_t(stop->stop.Grid[0]);
            const int32_t link = stop->stop.Link[0];
            if (stop->stop.Grid[0] != -1 && services->testRoutingFlag(grid, link, kZoneQuery)) {
                m_zoneFlags |= kZoneStopInside;
                if (services->testRoutingFlag(grid, link, kTimedZoneQuery) && charge) m_zoneFlags |= kZoneChargeNow;
            }
        }
    }
    if (GetLegCount() > 0) {
        if (const RouteLeg* first = GetLeg(0)) {
            const int32_t z = first->FirstZoneEntry();
            if (z != 0) {
                m_zoneFlags |= kZoneRouteCrosses;
                if (z == kZoneEntryTimed && charge) m_zoneFlags |= kZoneChargeNow;
            }
        }
    }
}

void CTrip::VehicleRecord(int32_t out[6]) const {
    out[0] = GetOption(TripOption::kLength);
    out[1] = GetOption(TripOption::kWidth);
    out[2] = GetOption(TripOption::kHeight);
    out[3] = GetOption(TripOption::kWeight);
    out[4] = GetOption(TripOption::kWeightPerAxle);
    out[5] = GetWeightClass();
}

void CTrip::CheckDestinationRestriction() {
    // A destination restricted before must not stay so after a route to another one.
    m_destinationRestricted = 0;
    m_destinationStreet[0] = 0;
    if (!m_routed || GetStopCount() < 2) return;
    const TripStop* last = GetStop(GetStopCount() - 1);
    if (last == nullptr || last->stop.Grid[0] == -1) return;
    int32_t vehicle[6];
    VehicleRecord(vehicle);
    const uint32_t grid = uint32_t(last->stop.Grid[0]);
    if (VehicleAccessOf(grid, last->stop.Link[0], *this, vehicle) == 0) return;
    m_destinationRestricted = 1;
    StreetNameOf(grid, last->stop.Link[0], m_destinationStreet);
}

void CTrip::FindFirstRestriction() {
    m_restrictionOnRoute = 0;
    m_restrictionDistance = 0;
    m_restrictionStreet[0] = 0;
    if (!m_routed || GetStopCount() < 2) return;
    int32_t vehicle[6];
    VehicleRecord(vehicle);
    double d = 0;
    for (int32_t i = 0; i < GetLegCount(); ++i) {
        const RouteLeg* leg = GetLeg(i);
        if (leg == nullptr) continue;
        // A restricted link is priced by its length, so the route's cost no longer tells a leg without
        // one: its segments' penalty marks do.
        const RouteSegment* segments = nullptr;
        const uint32_t n = leg->GetSegments(&segments);
        if (std::none_of(segments, segments + n, [](const RouteSegment& seg) { return seg.penalised; })) {
            d += leg->distance * kThousandth;
            continue;
        }
        for (uint32_t s = 0; s < n; ++s) {
            const RouteSegment& seg = segments[s];
            if (seg.penalised) {
                const int32_t access = VehicleAccessOf(seg.gridId, seg.link, *this, vehicle);
                if (TestTruckLimit(access, seg.gridId, seg.link) != 0) {
                    m_restrictionDistance = d;
                    m_restrictionOnRoute = 1;
                    StreetNameOf(seg.gridId, seg.link, m_restrictionStreet);
                    return;
                }
            }
            const int32_t span = int32_t(seg.exitPosition) - int32_t(seg.entryPosition);
            d += (span < 0 ? -span : span) * kPositionScale * seg.linkLength * kThousandth;
        }
    }
}

int32_t CTrip::TestTruckLimit(int32_t access, uint32_t gridId, int32_t link) const {
    if (access == 0) return 0;
    int32_t value = 0;
    switch (access) {
    case kAccessLength: {
        const int32_t length = GetOption(TripOption::kLength);
        value = length > 0 ? int32_t(length / kTenthsOfInchPerFoot + kFootRoundUp) : length;
        break;
    }
    case kAccessWidth: {
        const int32_t width = GetOption(TripOption::kWidth);
        value = width < 1 ? width : width / kTenthsPerInch;
        break;
    }
    case kAccessHeight: {
        const int32_t height = GetOption(TripOption::kHeight);
        value = height < 1 ? height : height / kTenthsPerInch;
        break;
    }
    case kAccessWeight: value = GetOption(TripOption::kWeight); break;
    default: return access;
    }
    const TripLinkServices* services = LinkServices();
    if (services == nullptr || services->truckLimit == nullptr) return 0;
    return services->truckLimit(access, gridId, link, value) ? access : 0;
}

int32_t CTrip::GetLinkAccess(uint32_t gridId, int32_t link) const {
    int32_t vehicle[6];
    VehicleRecord(vehicle);
    return TestTruckLimit(VehicleAccessOf(gridId, link, *this, vehicle), gridId, link);
}

int32_t CTrip::FindRouteLinkIndex(uint16_t link, uint32_t gridId, uint16_t percent, bool along) const {
    if (!m_routed) return kNotFound;
    int32_t index = 0;
    int32_t first = kNotFound;
    for (int32_t i = 0; i < GetLegCount(); ++i) {
        const RouteLeg* leg = GetLeg(i);
        if (leg == nullptr) continue;
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg->GetSegments(&segments);
        for (uint32_t s = 0; s < count; ++s, ++index) {
            const RouteSegment& seg = segments[s];
            if (seg.gridId != gridId || seg.link != link || (seg.forward != 0) != along) continue;
            const uint16_t low = std::min(seg.entryPosition, seg.exitPosition);
            const uint16_t high = std::max(seg.entryPosition, seg.exitPosition);
            if (percent >= low && percent <= high) return index;
            if (first == kNotFound) first = index;
        }
    }
    return first;
}

void CTrip::GetRestrictionStreet(CWideString& out) const {
    out.AssignNarrow(m_restrictionStreet);
}

void CTrip::GetDestinationStreet(CWideString& out) const {
    out.AssignNarrow(m_destinationStreet);
}
