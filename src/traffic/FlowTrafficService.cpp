/*
 * Turns demands for live road speeds into queued requests and keeps the bookkeeping around them.
 * Entry points take out the queued requests a new one replaces, then hand it to the worker; box
 * requests also note in the grid set when each grid was asked for. That set lets repeated demands
 * be thinned out and old flow be found. A tick counts down to expiry passes, which remove old
 * grids from the override sets and grid caches and leave their ids for the map's link cache.
 * Stopping pauses the worker before the sets are deleted, and only then has the trip planned
 * again.
 */
#include "traffic/FlowTrafficService.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "config/ConfigStore.h"
#include "data/TmcLinkTable.h"
#include "dqorutil/CDevicePlatform.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/PackedDateTime.h"
#include "gpsdata/PositionFix.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridOverrideSets.h"
#include "grid/ovrdfile/GridOverrides.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "map/LinkCache.h"
#include "map/MapModule.h"
#include "region/RegionModule.h"
#include "traffic/FlowTrafficInternal.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/RouteSegment.h"

namespace {

constexpr int32_t kThousandthsPerMile = 1000;
constexpr uint32_t kLevelShift = 30;
constexpr int32_t kCalculationStartPhase = 0;

// Closes the gap by moving the tail down bytewise, so T must be trivially copyable; the order is
// kept. With 5 items and i = 1, three items move and the count becomes 4.
template <class T> void RemoveAt(CDynArray<T>& list, uint32_t i) {
    const uint32_t n = list.Count();
    if (i >= n) return;
    T* data = list.Data();
    std::memmove(data + i, data + i + 1, (n - i - 1) * sizeof(T));
    list.SetCount(n - 1);
}

GridOverrides* OverrideList() {
    GridOverrideSets* sets = GetGridOverrides();
    return sets ? sets->List() : nullptr;
}

} // namespace

// ---- helpers shared with the requests' file ----

int32_t FlowSetting(const char* key) {
    // Without a configuration store every setting reads as 0, which callers take as switched off,
    // zero miles or zero seconds.
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(FlowTrafficService::kSection, key) : 0;
}

int32_t FlowSettingIn(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : 0;
}

void FlowPostNotice(uint32_t code, int32_t value) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    // The payload lives on the stack, so it is valid only while Send runs. A negative value
    // travels as its bit pattern, -1 as 0xFFFFFFFF.
    AppEventPayload payload(code, uint32_t(value), 0, 0);
    bus->Send(kEventPostAppEvent, &payload);
}

void FlowSendEvent(uint32_t id) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, nullptr);
}

// ---- construction ----

FlowTrafficService::CalculationListener::CalculationListener(FlowTrafficService& service)
    : CEventListener(kEventTripCalculation, 0), m_service(service) {}

int32_t FlowTrafficService::CalculationListener::OnEvent(uint32_t, CEventPayload* payload) {
    // The kind must be tested before the downcast, because static_cast checks nothing itself.
    if (payload == nullptr || payload->kind != kPayloadCodeValue) return 0;
    const auto* values = static_cast<const CodeValueEventPayload*>(payload);
    if (int32_t(values->code) == kCalculationStartPhase)
        m_service.OnCalculationStarted(int32_t(values->value));
    return 0;
}

// m_writer and m_busy are declared before m_worker, so both exist when the worker is built and are
// destroyed after it.
FlowTrafficService::FlowTrafficService() : m_listener(*this), m_worker(m_writer, m_busy) {
    m_grids.Init();
    m_listener.Subscribe();

    char base[FlowOverrideFile::kNameBytes] = {};
    if (ConfigStore* store = GetConfigStore()) store->GetString(kSection, "FlowOvrFile", base, sizeof base);
    for (uint32_t level = 0; level < kLevels; ++level) {
        FlowOverrideFile& file = m_files[level];
        std::snprintf(file.fileName, sizeof file.fileName, "%s%lu%s", base, static_cast<unsigned long>(level),
                      GridOverrides::kSetExtension);
        // The level number goes into the top two bits: level 1 gives 0x40000000, level 3 gives
        // 0xC0000000.
        file.gridLevelBits = level << kLevelShift;
    }
    // Needs the file names built above, since sets are deleted by path. It runs before Start so
    // that flow of an earlier run is not opened again.
    ClearFlowOverrides();

    if (CDevicePlatform* platform = GetPlatform())
        platform->GetDeviceId(m_deviceId, int32_t(sizeof m_deviceId));
    // Ends the text even if the device id filled the whole buffer.
    m_deviceId[kDeviceIdBytes - 1] = 0;
    // No product text is issued to this navigator: the requests go without one.
    m_overrideLifeSeconds = FlowSetting("FlowOvrLifeMins") * 60;

    bool start = FlowSetting("FlowTrafficEnabled") != 0;
    const region::RegionTables* tables = GetRegionTables();
    if (tables && tables->currentRegion.load(std::memory_order_acquire) == kRouteFlowRegion) {
        const int32_t services = FlowSettingIn("Messenger", "EnabledServices");
        // With EnabledServices at 6 the bit of value 2 is set, so 4 is written back and the
        // service starts. As the bit is then gone this happens once, and Start records the new
        // setting for later runs.
        if (services & kLegacyFlowServiceBit) {
            Config_SetUserInt("Messenger", "EnabledServices", services & ~kLegacyFlowServiceBit);
            start = true;
        }
    }
    if (start) Start();
}

FlowTrafficService::~FlowTrafficService() {
    // Raised first so that a request in progress can see it while the worker is being stopped.
    // Unlike Stop, destruction leaves FlowTrafficEnabled alone, so a service that was running
    // starts again next time.
    RequestAbort();
    m_worker.Stop(true);
    m_worker.Queue().ClearAndSignal();
    ClearFlowOverrides();
    DeleteDetourTrip();
    // Releases a thread that may still be waiting for a detour search to end.
    m_detourDone.Set();
    m_listener.Unsubscribe();
}

// ---- life cycle ----

void FlowTrafficService::Start() {
    if (Running()) return;
    const CNarrowString directory = GetOverrideDirectory();
    GridOverrides* list = OverrideList();
    int32_t handles[kLevels];
    for (uint32_t level = 0; level < kLevels; ++level) {
        FlowOverrideFile& file = m_files[level];
        // Without the override list the service still starts, with kNoSet as the handle of each
        // level.
        file.handle = list ? list->OpenSet(directory.GetBuffer(), file.fileName, file.gridLevelBits)
                           : FlowOverrideWriter::kNoSet;
        handles[level] = file.handle;
    }
    // The handles are set and the abort flag is lowered before the worker resumes. Otherwise a
    // request could run with old handles or see the abort left by the last Stop.
    m_writer.Setup(handles);
    m_abortRequested.store(false, std::memory_order_release);
    m_running.store(true, std::memory_order_release);
    m_worker.Resume();
    Config_SetUserInt(kSection, "FlowTrafficEnabled", 1);
}

void FlowTrafficService::Stop(int32_t tripId, int32_t mapId) {
    if (!Running()) return;
    // The worker is aborted and paused and its queue emptied before the sets are deleted, so that
    // it is not left writing into them.
    RequestAbort();
    m_worker.Pause();
    m_worker.Queue().ClearAndSignal();
    {
        CLockGuard hold(m_lock);
        // -1 means not counting, so OnTick leaves both values alone. The lock is let go before
        // ClearFlowOverrides, which takes it itself.
        m_routeRerequestCountdown = -1;
        m_griddedCleanupCountdown = -1;
    }
    ClearFlowOverrides();
    minutesSaved.store(0, std::memory_order_release);
    extraMiles = 0;
    currentDelayMinutes.store(0, std::memory_order_release);
    {
        CLockGuard hold(m_diagnosticsLock);
        m_diagnostics = FlowDiagnostics{};
    }
    m_running.store(false, std::memory_order_release);
    Config_SetUserInt(kSection, "FlowTrafficEnabled", 0);
    // Comes after ClearFlowOverrides, so that the new plan does not pick up the speeds just
    // removed.
    PlanAgainWithoutFlow(tripId);
    const int32_t none[kLevels] = {FlowOverrideWriter::kNoSet, FlowOverrideWriter::kNoSet,
                                   FlowOverrideWriter::kNoSet, FlowOverrideWriter::kNoSet};
    // Replaces the handles Start gave the writer, whose sets have been deleted.
    m_writer.Setup(none);
    FlowDropMapImages(mapId);
    FlowSendEvent(kEventFlowTrafficState);
}

void FlowTrafficService::PlanAgainWithoutFlow(int32_t tripId) {
    TripManager* trips = Trip_GetManager();
    CTrip* trip = trips ? trips->GetTrip(tripId) : nullptr;
    if (trip == nullptr || !trip->PlannedWithFlow()) return;
    trip->SetPlannedWithFlow(false);
    if (RouteLeg* first = trip->GetLeg(0)) first->InvalidateBaseLevel();
    // Not routed: the next guidance step plans the route again, now without flow.
    trip->SetRouted(false);
    trip->SetRouteChangedFlag(true);
}

void FlowTrafficService::ClearFlowOverrides() {
    // Deleting by path rather than by handle also covers files this run never opened, as at
    // construction. The grid set's lock is taken further down, inside this one, which is the order
    // the service keeps.
    CLockGuard hold(m_lock);
    if (GridOverrides* list = OverrideList()) {
        const CNarrowString directory = GetOverrideDirectory();
        for (uint32_t level = 0; level < kLevels; ++level) {
            FlowOverrideFile& file = m_files[level];
            CNarrowString path(directory);
            path.Append(file.fileName);
            list->DeleteSet(path.GetBuffer());
            file.handle = FlowOverrideWriter::kNoSet;
        }
    }
    // No grid keeps flow that is gone.
    GridDataMgr* fallback = Grid_DefaultDataMgr();
    if (fallback) fallback->RemoveGrid(GridDataMgr::kAllGrids);
    // The current manager can be the default one, which was emptied just above.
    if (GridDataMgr* current = GetGridDataMgr(); current && current != fallback)
        current->RemoveGrid(GridDataMgr::kAllGrids);
    CLockGuard grids(m_grids);
    m_grids.Clear();
    // Signalled once the set is empty, so a thread woken by it does not find the old entries.
    m_grids.Changed().Set();
    CopyGridSetSize();
}

// ---- requests ----

int32_t FlowTrafficService::RequestTrafficAtPosition(int32_t tripId) {
    // Without initialised guidance, or a fix matched to both a grid and a link, these values stay
    // and the request covers the route from its start.
    int32_t gridId = kNoGrid;
    uint16_t link = kNoLink;
    float fraction = 0;
    if (GuidanceModule::Instance().IsInitialised())
        if (GuidanceState* state = Guidance_GetState())
            if (const PositionFix* fix = state->GetLatestPosition();
                fix && fix->match.gridId != GpsRoadMatch::kNoGrid &&
                fix->match.link != GpsRoadMatch::kNoLink) {
                gridId = fix->match.gridId;
                link = fix->match.link;
                // As guidance reads its matches: driven against the link, the share ahead is the rest of it.
                fraction = fix->match.direction == 0 ? 1.0f - fix->match.fraction : fix->match.fraction;
            }
    return RequestRouteFlow(tripId, gridId, link, fraction);
}

int32_t FlowTrafficService::RequestRouteFlow(int32_t tripId, int32_t gridId, uint16_t link, float) {
    if (!Running()) return 0;
    const region::RegionTables* tables = GetRegionTables();
    if (tables == nullptr || tables->currentRegion.load(std::memory_order_acquire) != kRouteFlowRegion)
        return 0;
    int32_t none = -1;
    // Stores the trip only while none is stored: with -1 there, trip 7 is taken; with 7 there, a
    // request for trip 9 leaves 7 in place. OnTick and OnCalculationStarted work with the stored
    // id.
    m_routeTripId.compare_exchange_strong(none, tripId, std::memory_order_acq_rel);
    TripManager* trips = Trip_GetManager();
    CDynArray<FlowTmcCode> codes(32);
    CollectRouteTmcCodes(trips ? trips->GetTrip(tripId) : nullptr, FlowSetting("FlowRouteLookAheadMiles"),
                         gridId, link, codes);
    // Marked as waiting before the worker can take the request: a quick answer arms the countdown,
    // which must not be put back to -1 afterwards (the route would never be asked for again).
    int32_t previous;
    {
        CLockGuard hold(m_lock);
        previous = m_routeRerequestCountdown;
        m_routeRerequestCountdown = -1;
    }
    if (QueueRouteRequest(codes)) return 1;
    // Nothing was queued, so the old countdown, say 40, comes back. If the value is no longer -1,
    // another thread has set it meanwhile and that newer value stays.
    CLockGuard hold(m_lock);
    if (m_routeRerequestCountdown == -1) m_routeRerequestCountdown = previous;
    return 0;
}

void FlowTrafficService::CollectRouteTmcCodes(CTrip* trip, int32_t budgetMiles, int32_t gridId, uint16_t link,
                                              CDynArray<FlowTmcCode>& out) {
    if (trip == nullptr || !trip->IsRouted()) return;
    // 10 miles become 10000 thousandths. The 64-bit type is needed because a setting of 3000000
    // miles would already overflow 32 bits.
    int64_t budget =
        budgetMiles < 0 ? std::numeric_limits<int32_t>::max() : int64_t(budgetMiles) * kThousandthsPerMile;
    const bool hasPosition = gridId != kNoGrid && link != kNoLink;
    bool found = false;
    TmcLinkTable table(m_tmcRegistry);
    for (int32_t l = 0; l < trip->GetLegCount() && budget > 0; ++l) {
        const RouteLeg* leg = trip->GetLeg(l);
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg ? leg->GetSegments(&segments) : 0;
        uint32_t first = 0;
        // The position is searched for until one leg contains it. Any leg where it is not found,
        // or that follows the one where it was, is taken from its first segment.
        if (hasPosition && !found)
            for (uint32_t s = 0; s < count; ++s)
                if (segments[s].gridId == uint32_t(gridId) && segments[s].link == link) {
                    first = s;
                    found = true;
                    break;
                }
        for (uint32_t s = first; s < count && budget > 0; ++s) {
            // The length comes off before the codes are read, so the segment that uses up the
            // budget still counts: with 10000 left, segments of 6000 and 5000 both give codes and
            // the loop ends at -1000.
            budget -= segments[s].linkLength;
            const uint32_t keys = table.LocationsOfLink(segments[s].gridId, segments[s].link);
            for (uint32_t k = 0; k < keys; ++k) {
                FlowTmcCode code{};
                std::memcpy(code.text, table.Keys()[k].text, kTmcKeyChars);
                code.text[kTmcKeyChars] = 0;
                out.Append(code);
            }
        }
    }
    // Neighbouring links can share a location, so the same code may have been collected several
    // times.
    SortUniqueTmcCodes(out);
}

int32_t FlowTrafficService::QueueRouteRequest(CDynArray<FlowTmcCode>& codes) {
    if (!Running()) return 0;
    // A new route request displaces waiting requests of the other kinds too, except cleanups. The
    // grids of displaced ones are released, so they can be asked for again.
    CancelQueued(FlowRequestKind::kAll & ~FlowRequestKind::kCleanup);
    auto* request = HeapNew<FlowRouteRequest>(false);
    if (request == nullptr) return 0;
    request->service = this;
    request->notify = true;
    // An empty code list is still queued. After a failed copy the request must be freed here,
    // because the worker has not taken it.
    if (codes.Count() &&
        request->codes.Append(codes.Data(), codes.Count()) == CDynArray<FlowTmcCode>::kFailed) {
        HeapDelete(request);
        return 0;
    }
    return m_worker.QueueRequest(request) ? 1 : 0;
}

int32_t FlowTrafficService::RequestBoxFlow(const CDynArray<uint32_t>& grids, int32_t x1, int32_t y1,
                                           int32_t x2, int32_t y2, uint8_t frcMask) {
    CDynArray<FlowGridRequestItem> replaced(8);
    m_worker.Queue().RemoveBoxSubsets(frcMask, &replaced);
    // Released before the new times are stored. The other way round, a grid in both requests would
    // lose the time just given to it, and DropRecentGrids would let it be asked for again.
    ReleaseGrids(replaced);
    StoreRequestTimes(grids, frcMask, false);
    auto* request = HeapNew<FlowBoxRequest>(false);
    if (request == nullptr) return 0;
    request->service = this;
    if (grids.Count() && request->grids.Append(grids.Data(), grids.Count()) == CDynArray<uint32_t>::kFailed) {
        HeapDelete(request);
        return 0;
    }
    request->x1 = x1;
    request->y1 = y1;
    request->x2 = x2;
    request->y2 = y2;
    request->frcMask = frcMask;
    return m_worker.QueueRequest(request) ? 1 : 0;
}

void FlowTrafficService::StoreRequestTimes(const CDynArray<uint32_t>& grids, uint8_t frcMask,
                                           bool routeFlow) {
    PackedDateTime now;
    FlowLocalNow(&now);
    // Each grid gets a fresh entry with the new mask and time, at asking rather than at the
    // answer, so a demand made meanwhile can be recognised as a repeat.
    CLockGuard hold(m_grids);
    for (uint32_t i = 0; i < grids.Count(); ++i) {
        FlowGridEntry entry;
        entry.gridId = grids[i];
        if (FlowGridEntry* old = m_grids.Find(grids[i])) {
            // The flags tell what flow the grid already has and must survive the replacement, or
            // ReleaseGrids would drop the entry. They are read before Remove, after which the old
            // pointer is not used.
            entry.holdsRouteFlow = old->holdsRouteFlow;
            entry.holdsBoxFlow = old->holdsBoxFlow;
            m_grids.Remove(grids[i]);
        }
        if (routeFlow) entry.holdsRouteFlow = 1;
        entry.frcMask = frcMask;
        entry.requestedAt = now;
        m_grids.Insert(entry);
    }
    CopyGridSetSize();
}

int32_t FlowTrafficService::RequestBoxFlowAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!Running()) return 0;
    // The caller names no grids, so the list carries one id with the bit pattern of kNoGrid.
    CDynArray<uint32_t> grids(1);
    grids.Append(0xFFFFFFFFu);
    return RequestBoxFlow(grids, x1, y1, x2, y2, kAllClasses);
}

int32_t FlowTrafficService::RequestFlowImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                                             int32_t height, int32_t penWidth, ImageRef** outImage,
                                             int32_t* outRect, uint8_t frcMask) {
    CancelQueued(FlowRequestKind::kImage);
    auto* request = HeapNew<FlowImageRequest>(false);
    if (request == nullptr) return 0;
    request->service = this;
    request->x1 = x1;
    request->y1 = y1;
    request->x2 = x2;
    request->y2 = y2;
    request->width = width;
    request->height = height;
    request->penWidth = penWidth;
    request->frcMask = frcMask;
    // Only the pointers are stored here; the slots are filled later, so they must stay valid until
    // the request has ended.
    request->outImage = outImage;
    request->outRect = outRect;
    return m_worker.QueueRequest(request) ? 1 : 0;
}

int32_t FlowTrafficService::QueueCleanup() {
    // Takes out a cleanup that is still waiting, so passes do not pile up behind a slow request.
    CancelQueued(FlowRequestKind::kCleanup);
    auto* request = HeapNew<FlowCleanupRequest>();
    if (request == nullptr) return 0;
    request->service = this;
    return m_worker.QueueRequest(request) ? 1 : 0;
}

int32_t FlowTrafficService::QueueRequest(FlowRequest* request) {
    if (request == nullptr) return 0;
    if (request->service == nullptr) request->service = this;
    m_worker.QueueRequest(request);
    return 1;
}

int32_t FlowTrafficService::CountPending(int32_t kindMask, bool includeCurrent) {
    return int32_t(m_worker.Queue().Count()) +
           (includeCurrent && m_worker.Queue().CurrentKindIn(kindMask) ? 1 : 0);
}

void FlowTrafficService::DropRecentGrids(CDynArray<uint32_t>& grids, uint8_t frcMask,
                                         CDynArray<uint64_t>* parallel) {
    if (grids.Count() == 0) return;
    // Items are paired by index, so lists of different lengths are left untouched.
    if (parallel && parallel->Count() != grids.Count()) return;
    PackedDateTime now;
    FlowLocalNow(&now);
    CLockGuard hold(m_grids);
    // Runs from the end because RemoveAt shifts later items down, and those have been checked
    // already.
    for (uint32_t i = grids.Count(); i-- > 0;) {
        const FlowGridEntry* entry = m_grids.Find(grids[i]);
        // A grid stays in the list, and so gets asked for, if it is unknown, had a smaller mask,
        // has no request time or has outlived the override life. With a life of 1800 seconds, a
        // grid asked for 1799 seconds ago is dropped and one of 1800 seconds stays.
        if (entry == nullptr || entry->frcMask < frcMask) continue;
        if (entry->requestedAt.time == kPackedUnset || entry->requestedAt.date == kPackedUnset) continue;
        if (PackedDateTime_SecondsBetween(&now, &entry->requestedAt) >= m_overrideLifeSeconds) continue;
        RemoveAt(grids, i);
        if (parallel) RemoveAt(*parallel, i);
    }
}

void FlowTrafficService::CancelQueued(int32_t kindMask) {
    CDynArray<FlowGridRequestItem> removed(8);
    // The removed requests will bring no answer, so the times of their grids must go too, or
    // DropRecentGrids would hold those grids back.
    m_worker.Queue().RemoveByKind(kindMask, &removed);
    ReleaseGrids(removed);
}

void FlowTrafficService::ReleaseGrids(const CDynArray<FlowGridRequestItem>& grids) {
    if (grids.Count() == 0) return;
    CDynArray<uint32_t> forget(grids.Count());
    {
        CLockGuard hold(m_grids);
        for (uint32_t i = grids.Count(); i-- > 0;) {
            const FlowGridEntry* entry = m_grids.Find(grids[i].gridId);
            if (entry == nullptr) continue;
            // An entry with flow stays, because expiry finds its grids through this set; only its
            // time is cleared. One without flow has nothing left to record.
            if (entry->holdsRouteFlow || entry->holdsBoxFlow)
                forget.Append(grids[i].gridId);
            else
                m_grids.Remove(grids[i].gridId);
        }
        // The grid set's lock is already held and is taken again inside, so it must allow re-entry
        // by the same thread.
        ForgetRequestTimes(forget);
    }
    CopyGridSetSize();
}

void FlowTrafficService::ForgetRequestTimes(const CDynArray<uint32_t>& grids) {
    CLockGuard hold(m_grids);
    for (uint32_t i = 0; i < grids.Count(); ++i) {
        FlowGridEntry* entry = m_grids.Find(grids[i]);
        if (entry == nullptr) continue;
        FlowGridEntry copy = *entry;
        m_grids.Remove(grids[i]);
        // An unset time makes DropRecentGrids keep the grid in its list. The next pointer belongs
        // to the removed entry's place, so it is cleared before the copy goes in.
        copy.requestedAt = {kPackedUnset, kPackedUnset};
        copy.next = nullptr;
        m_grids.Insert(copy);
    }
}

// ---- ticks ----

void FlowTrafficService::OnTick() {
    // The flag is not cleared here, so the offer is repeated on each tick while it stays set.
    if (detourAvailable.load(std::memory_order_acquire)) {
        FlowSyncRouteTimes(RouteTripId());
        FlowSendEvent(kEventFlowDetourOffered);
    }
    bool cleanup = false;
    {
        CLockGuard hold(m_lock);
        if (m_routeRerequestCountdown > 0) --m_routeRerequestCountdown;
        // With GriddedFlowCleanupSecs at 60, the 60th tick reaches 0, notes a cleanup and loads 60
        // again if the service runs. The route countdown above simply rests at 0.
        if (m_griddedCleanupCountdown > 0 && --m_griddedCleanupCountdown == 0) {
            cleanup = true;
            if (Running()) m_griddedCleanupCountdown = FlowSetting("GriddedFlowCleanupSecs");
        }
    }
    // Queued after m_lock is released, since it takes the grid set's lock and works on the queue.
    if (cleanup) QueueCleanup();
}

void FlowTrafficService::RefreshChangedGrids() {
    CDynArray<uint32_t> grids(16);
    {
        CLockGuard hold(m_changedLock);
        // The lock covers only the handover, so the worker can note further grids while the cache
        // is being cleaned; those wait for the next call.
        grids.TakeOver(m_changedGrids);
    }
    if (grids.Count() == 0) return;
    if (MapModule::Instance().IsInitialised())
        if (LinkCache* cache = Map_GetLinkCache()) cache->DropGrids(grids);
}

void FlowTrafficService::ChangedGrids(CDynArray<uint32_t>& out) {
    CLockGuard hold(m_changedLock);
    // Copies without emptying, so RefreshChangedGrids still gets these ids.
    out.Assign(m_changedGrids);
}

void FlowTrafficService::OnCalculationStarted(int32_t tripId) {
    if (tripId != RouteTripId()) return;
    // Waiting searches go before the running one is cancelled. The other way round, the worker
    // could start a waiting search in between.
    CancelQueued(FlowRequestKind::kDetour);
    m_worker.Queue().CancelCurrent(FlowRequestKind::kDetour);
}

// ---- expiry ----

void FlowTrafficService::RunGriddedExpiry() {
    FlowGridCollection collection;
    PackedDateTime threshold;
    FlowLocalNow(&threshold);
    const int32_t back = m_overrideLifeSeconds < kMaxLifeSeconds ? m_overrideLifeSeconds : kMaxLifeSeconds;
    if (threshold.time != kPackedUnset) {
        // A life of 1800 seconds at 00:10 gives 23:40 and one day to take off the date. Without
        // the date step the threshold would lie almost a day in the future.
        const int days = PackedTime_SubtractSeconds(&threshold.time, back);
        if (days > 0) PackedDate_SubtractDays(&threshold.date, days);
    }
    collection.threshold = &threshold;
    m_grids.Walk(FlowGridSet::CollectGrids, &collection);
    RemoveGridFlow(collection.levels);
    CopyGridSetSize();
    FlowPostNotice(FlowNotice::kBoxDone, 0);
}

void FlowTrafficService::RemoveGridFlow(CDynArray<uint32_t> (&levels)[kLevels]) {
    CLockGuard changed(m_changedLock);
    GridOverrides* list = OverrideList();
    GridIndexSet* indexes = GetGridIndexes();
    bool removed = false;
    // Ids of earlier passes may still be waiting for the map. With 3 waiting and 2 added, only the
    // two from index 3 on are evicted below.
    const uint32_t before = m_changedGrids.Count();
    for (uint32_t level = 0; level < kLevels; ++level) {
        const int32_t handle = m_files[level].handle;
        // A level without an open set is skipped whole, and its grids stay in the grid set.
        if (levels[level].Count() == 0 || handle == FlowOverrideWriter::kNoSet) continue;
        for (uint32_t i = 0; i < levels[level].Count(); ++i) {
            const uint32_t gridId = levels[level][i];
            const int32_t entry = indexes ? indexes->FindGrid(gridId) : -1;
            if (entry >= 0 && list && list->RemoveGrid(uint32_t(entry), handle) == OverrideFile::kDone) {
                m_changedGrids.Append(gridId);
                removed = true;
            }
            CLockGuard grids(m_grids);
            // Done whether or not the set held flow for the grid, so later passes do not collect
            // it again.
            m_grids.Remove(gridId);
        }
    }
    // If no set gave up a grid, the caches need no change and no notice is due.
    if (!removed) return;
    CDynArray<uint32_t> evict(8);
    evict.Append(m_changedGrids.Data() + before, m_changedGrids.Count() - before);
    Grid_RemoveGrids(evict);
    if (GridDataMgr* current = GetGridDataMgr(); current && current != Grid_DefaultDataMgr())
        for (uint32_t i = 0; i < evict.Count(); ++i)
            current->RemoveGrid(evict[i]);
    FlowPostNotice(FlowNotice::kGridsRemoved, 0);
}

// ---- state ----

int32_t FlowTrafficService::RouteRerequestCountdown() {
    CLockGuard hold(m_lock);
    return m_routeRerequestCountdown;
}

void FlowTrafficService::SetRouteRerequestCountdown(int32_t seconds) {
    CLockGuard hold(m_lock);
    m_routeRerequestCountdown = seconds;
}

int32_t FlowTrafficService::GriddedCleanupCountdown() {
    CLockGuard hold(m_lock);
    return m_griddedCleanupCountdown;
}

void FlowTrafficService::StartCleanupCountdownIfIdle() {
    CLockGuard hold(m_lock);
    // Starts only from a negative value. Restarting at each box answer would let steady answers
    // put off the expiry pass again and again.
    if (m_griddedCleanupCountdown < 0) m_griddedCleanupCountdown = FlowSetting("GriddedFlowCleanupSecs");
}

void FlowTrafficService::ArmRouteRerequest() {
    // OnTick only counts this down to 0; it sends no route request itself.
    SetRouteRerequestCountdown(FlowSetting("RouteRerequestSecs"));
}

FlowDiagnostics FlowTrafficService::Diagnostics() {
    CLockGuard hold(m_diagnosticsLock);
    // Copied under the lock, so the counters returned belong together.
    return m_diagnostics;
}

void FlowTrafficService::CopyGridSetSize() {
    // Read before the diagnostics lock is taken, which keeps that lock innermost; some callers
    // already hold the grid set's lock.
    const uint32_t size = m_grids.Count();
    CLockGuard hold(m_diagnosticsLock);
    m_diagnostics.gridSetSize = size;
}

void FlowTrafficService::CountFlows(uint32_t flows) {
    CLockGuard hold(m_diagnosticsLock);
    m_diagnostics.flowsReceived += flows;
}

void FlowTrafficService::CountImage(uint32_t ms, uint32_t bytes) {
    CLockGuard hold(m_diagnosticsLock);
    m_diagnostics.lastImageMs = ms;
    // Totals grow while the last values are replaced: images of 200 and 400 ms leave 400 as the
    // last, 600 as the total and 2 requests, an average of 300.
    m_diagnostics.totalImageMs += ms;
    m_diagnostics.lastImageBytes = bytes;
    m_diagnostics.imageRequests += 1;
    m_diagnostics.totalImageBytes += bytes;
}
