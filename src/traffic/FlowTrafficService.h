// The navigator's flow-traffic client. It asks the live service for measured road speeds (flow) of a
// box of the map or of the TMC locations along the route ahead, stores them as overrides of the links'
// "Link TravelTime" records in four override sets (one per grid level, "flow0.ovr" to "flow3.ovr"), so
// that routing, the map and the route bars read them like any link speed, and expires box flow after
// FlowTraffic\FlowOvrLifeMins. Flow never outlives a run: the four sets are deleted at construction,
// at Stop and at destruction.
//
// Every web call and every conversion runs on the worker thread ("FlowTrafficWorkerThread"); the entry
// points only queue. Results go out as application notifications (event-bus event 9): 106 a request
// ended (1, -1 failed, -2 aborted), 108 a connection opened, 109 box, image or expiry done, 110 route
// flow arrived, 112 flow of some grids removed, 71 an error to show (only with SuppressFlowErrors 0).
//
// Locks, in this order where two are held: the changedGrids lock, then the grid set's lock; the
// service lock, then the grid set's lock. The service lock guards the two countdowns, the filling of
// an image request's out-slots and ClearFlowOverrides; it is never held while waiting for the worker.
// `running`, `busy` and `abortRequested` are atomics read without a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CritSectionLock.h"
#include "traffic/FlowGridSet.h"
#include "traffic/FlowOverrideWriter.h"
#include "traffic/FlowRecord.h"
#include "traffic/FlowRequest.h"
#include "traffic/FlowTrafficWorker.h"
#include "trip/route/RouteLeg.h"

class CTrip;
class DataFileRegistry;
class TrovelaWebServiceProxy;
class qor3__FlowResults;

namespace FlowNotice {
// Application notifications (AppEventPayload codes).
constexpr uint32_t kError = 71;
constexpr uint32_t kRequestEnded = 106;
constexpr uint32_t kConnected = 108;
constexpr uint32_t kBoxDone = 109;
constexpr uint32_t kRouteDone = 110;
constexpr uint32_t kGridsRemoved = 112;
} // namespace FlowNotice

// Event-bus events of the service.
constexpr uint32_t kEventRouteFlowBars = 134;
constexpr uint32_t kEventFlowDetourOffered = 156;
constexpr uint32_t kEventFlowDetourAccepted = 159;

// One bar of the strip of congestion along the route ahead. Lengths and positions in thousandths of a
// mile; endPosition counts from the route's start. Levels: 0 closed, 1 heavy, 2 light, 3 free, 4 no
// data.
struct RouteFlowBar {
    static constexpr int32_t kClosed = 0;
    static constexpr int32_t kHeavy = 1;
    static constexpr int32_t kLight = 2;
    static constexpr int32_t kFree = 3;
    static constexpr int32_t kNoData = 4;
    int32_t length = 0;
    int32_t endPosition = 0;
    int32_t level = kNoData;
};

// One of the four override files: the level's set handle (-1 while not open), its file name
// ("<FlowOvrFile><level>.ovr") and the level's grid id bits.
struct FlowOverrideFile {
    static constexpr uint32_t kNameBytes = 32;
    int32_t handle = -1;
    char fileName[kNameBytes] = {};
    uint32_t zero = 0;
    uint32_t gridLevelBits = 0;
};

// The diagnostic counters; zeroed by Stop.
struct FlowDiagnostics {
    uint32_t gridSetSize = 0;
    uint32_t flowsReceived = 0;
    uint32_t imageRequests = 0;
    uint32_t lastImageMs = 0;
    uint32_t totalImageMs = 0;
    uint32_t lastImageBytes = 0;
    uint32_t totalImageBytes = 0;
};

class FlowTrafficService : public CLock {
public:
    static constexpr const char* kSection = "FlowTraffic";
    static constexpr const char* kLogSource = "traffic\\qortraffic";
    static constexpr const char* kConnectionName = "Connection Manager";
    static constexpr uint32_t kLevels = kFlowGridLevels;
    static constexpr uint32_t kDeviceIdBytes = 128;
    static constexpr uint32_t kProductTextBytes = 30;
    static constexpr uint32_t kEndpointBytes = 256;
    static constexpr uint16_t kNoLink = 8191;
    static constexpr int32_t kNoGrid = -1;
    static constexpr uint8_t kAllClasses = 127;
    // Route flow is asked for only in this country of the region tables.
    static constexpr int32_t kRouteFlowRegion = 4;
    // The earlier switch of flow traffic in Messenger\EnabledServices, migrated at construction.
    static constexpr int32_t kLegacyFlowServiceBit = 2;
    // Answers above this many flows keep only congested ones (at most 70 % of the reference speed).
    static constexpr int32_t kCongestedOnlyAbove = 2500;
    static constexpr int32_t kCongestedPercent = 70;
    static constexpr int32_t kSpeedCap = 255;
    static constexpr uint32_t kTmcKeyChars = 9;
    // The conversion lets the other threads run after this many flows or records.
    static constexpr int32_t kYieldEvery = 15;
    static constexpr uint32_t kYieldMs = 15;
    // The expiry threshold moves back at most this far.
    static constexpr int32_t kMaxLifeSeconds = 65535;
    // PrepareSoap's answers besides 0.
    static constexpr int32_t kNoConnection = 28;
    static constexpr int32_t kNoEndpoint = -2;
    // The failure code of an image request of zero width or height.
    static constexpr int32_t kZeroImageSize = 14;

    FlowTrafficService();
    ~FlowTrafficService() override;
    FlowTrafficService(const FlowTrafficService&) = delete;
    FlowTrafficService& operator=(const FlowTrafficService&) = delete;

    void Lock() override { m_lock.Lock(); }
    bool TryLock() override { return m_lock.TryLock(); }
    void Unlock() override { m_lock.Unlock(); }

    // ---- life cycle ----
    void Start();
    // The trip whose route was planned with flow is planned again; mapId is 1-based.
    void Stop(int32_t tripId, int32_t mapId);
    // The four sets closed and deleted, the grid cache emptied, the grid set emptied.
    void ClearFlowOverrides();
    bool Running() const { return m_running.load(std::memory_order_acquire); }
    bool Busy() const { return m_busy.load(std::memory_order_acquire); }

    // ---- requests ----
    int32_t RequestTrafficAtPosition(int32_t tripId);
    // 1 when a route request was queued.
    int32_t RequestRouteFlow(int32_t tripId, int32_t gridId, uint16_t link, float fraction);
    // Box corners in micro-degrees; 1 when queued.
    int32_t RequestBoxFlow(const CDynArray<uint32_t>& grids, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           uint8_t frcMask);
    int32_t RequestBoxFlowAt(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    int32_t RequestFlowImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t height,
                             int32_t penWidth, ImageRef** outImage, int32_t* outRect, uint8_t frcMask);
    // Removes the grids asked for with a mask not smaller than frcMask less than the override life
    // ago, and the items at the same places of parallel (which must be as long when given).
    void DropRecentGrids(CDynArray<uint32_t>& grids, uint8_t frcMask, CDynArray<uint64_t>* parallel);
    void CancelQueued(int32_t kindMask);
    int32_t QueueCleanup();
    // 0 for a null request; a synchronous one is waited for. The service does the request's work.
    int32_t QueueRequest(FlowRequest* request);
    int32_t CountPending(int32_t kindMask, bool includeCurrent);
    // The TMC codes of the route from the position on, within budgetMiles (negative: all), sorted and
    // unique.
    void CollectRouteTmcCodes(CTrip* trip, int32_t budgetMiles, int32_t gridId, uint16_t link,
                              CDynArray<FlowTmcCode>& out);
    void ReleaseGrids(const CDynArray<FlowGridRequestItem>& grids);
    void ForgetRequestTimes(const CDynArray<uint32_t>& grids);

    // ---- the UI thread's ticks ----
    void OnTick();
    void RefreshChangedGrids();

    // ---- the worker's side ----
    void RunGriddedExpiry();
    void RemoveGridFlow(CDynArray<uint32_t> (&levels)[kLevels]);
    int32_t PrepareSoap(TrovelaWebServiceProxy& proxy, const char* operation,
                        char (&endpoint)[kEndpointBytes]);
    int32_t SearchBox(FlowBoxRequest& request, FlowOverrideWriter& writer);
    int32_t SearchRoute(FlowRouteRequest& request, FlowOverrideWriter& writer);
    int32_t SearchBoxImage(FlowImageRequest& request);
    // On the caller's thread; the snapshot id goes to FlowTraffic\SnapshotID.
    bool TakeSnapshot(const int32_t (&rect)[4], uint8_t frcMask, int32_t width, int32_t height, int32_t pen);
    // 1 stored, 0 interrupted (resumeIndex says where to go on), -1 no answer.
    int32_t StoreFlowResults(FlowRequest& request, const qor3__FlowResults* answer,
                             FlowOverrideWriter& writer, bool allLevels);
    void MarkBoxGridsAnswered(FlowBoxRequest& request);
    void MarkRouteGridsAnswered(FlowRouteRequest& request);
    void ReportFlowError(int32_t code);
    void ArmRouteRerequest();
    // The expiry passes start with the first box answer.
    void StartCleanupCountdownIfIdle();
    void CountFlows(uint32_t flows);
    void CountImage(uint32_t ms, uint32_t bytes);

    // ---- route flow bars (on the UI thread) ----
    // Rebuilds the bars of the trip's first leg from the position on (grid -1 or link 8191: from the
    // start), within FlowRouteLookAheadMiles, then regroups them into FlowBarNormalizeTo bars; no bars
    // when no segment has flow. Event 134 in every case.
    void BuildRouteFlowBars(int32_t tripId, int32_t gridId, uint16_t link, float fraction);
    // Regroups the bars into bars of ceil(total / count) (at least one thousandth of a mile), each of the
    // most congested level it covers.
    static void NormalizeFlowBars(CDynArray<RouteFlowBar>& bars, int32_t barTotal, int32_t count);
    // Drops the bars that end before the distance travelled from the route's start; event 134 when any
    // went. The number dropped.
    int32_t TrimPassedBars(int32_t travelled);
    // The same with the distance still to go on the leg (miles), against the leg's length measured when
    // the bars were built.
    int32_t TrimPassedBarsAt(double remainingMiles);
    const CDynArray<RouteFlowBar>& Bars() const { return m_bars; }
    int32_t BarTotal() const { return m_barTotal; }

    // ---- the flow detour search ----
    // detourState values.
    static constexpr int32_t kDetourIdle = 0;
    static constexpr int32_t kDetourNone = 1;
    static constexpr int32_t kDetourSearching = 2;
    static constexpr int32_t kDetourFound = 3;
    // SignificantETTDeltaMins in thousandths of an hour.
    static int32_t DetourThreshold(int32_t minutes) { return minutes * 1000 / 60; }
    // Free-flow and flow time (thousandths of an hour) of the rest of the trip's first leg from the
    // position; the flow time is never below the free time. 1, or 0 (both 0) without trip or leg.
    int32_t ComputeRouteTimes(int32_t tripId, int32_t gridId, uint16_t link, float fraction,
                              uint32_t* freeTime, uint32_t* flowTime);
    // Minutes of the rest of the first leg by the route's own segment times; 1, or 0.
    int32_t RemainingRouteMinutes(int32_t tripId, int32_t gridId, uint16_t link, int32_t* minutes);
    // The detour trip: a new trip of the manager with the trip's name, options, profile and stops. 1, or
    // 0 when a trip is missing.
    int32_t CreateDetourTrip(int32_t tripId);
    // The search over the detour trip (cancel: the worker's request; null on the UI thread). 1 when a
    // detour saving SignificantETTDeltaMins was found.
    int32_t SearchFlowDetour(const RouteSignature& current, uint32_t currentFree, uint32_t currentFlow,
                             int32_t gridId, uint16_t link, float fraction, const ProgressHandle* cancel);
    // The detour becomes the trip (under its id) and the bars are built again. 0, changing nothing,
    // unless a detour was found.
    int32_t AcceptFlowDetour(int32_t tripId, int32_t gridId, uint16_t link, float fraction);
    int32_t DetourState() const { return m_detourState.load(std::memory_order_acquire); }
    void SetDetourState(int32_t state) { m_detourState.store(state, std::memory_order_release); }
    int32_t DetourTripId() const { return m_detourTripId.load(std::memory_order_acquire); }
    platform::KernelEvent& DetourDone() { return m_detourDone; }

    // ---- state other subsystems read ----
    int32_t RouteRerequestCountdown();
    void SetRouteRerequestCountdown(int32_t seconds);
    int32_t GriddedCleanupCountdown();
    int32_t RouteTripId() const { return m_routeTripId.load(std::memory_order_acquire); }
    const FlowOverrideFile& OverrideFile(uint32_t level) const { return m_files[level & 3]; }
    FlowGridSet& GridSet() { return m_grids; }
    FlowTrafficWorker& Worker() { return m_worker; }
    FlowOverrideWriter& Writer() { return m_writer; }
    FlowDiagnostics Diagnostics();
    int32_t OverrideLifeSeconds() const { return m_overrideLifeSeconds; }
    void RequestAbort() { m_abortRequested.store(true, std::memory_order_release); }
    bool AbortRequested() const { return m_abortRequested.load(std::memory_order_acquire); }
    // The ids waiting for RefreshChangedGrids (a copy).
    void ChangedGrids(CDynArray<uint32_t>& out);

    std::atomic<bool> routeFlowShown{false};
    // Detour result fields.
    std::atomic<int32_t> minutesSaved{0};
    double extraMiles = 0;
    std::atomic<bool> detourAvailable{false};
    std::atomic<uint32_t> currentDelayMinutes{0};

    // ---- seams for tests and tools ----
    // The TMC link table's files come from this registry (null: the Data module's).
    void SetTmcRegistry(DataFileRegistry* registry) { m_tmcRegistry = registry; }
    // Called where the conversion lets other threads run (null: a real-time sleep of kYieldMs).
    using YieldHook = void (*)(FlowTrafficService& service, void* context);
    void SetYieldHook(YieldHook hook, void* context) {
        m_yieldHook = hook;
        m_yieldContext = context;
    }

private:
    class CalculationListener final : public CEventListener {
    public:
        explicit CalculationListener(FlowTrafficService& service);
        int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    private:
        FlowTrafficService& m_service;
    };

    int32_t QueueRouteRequest(CDynArray<FlowTmcCode>& codes);
    void OnCalculationStarted(int32_t tripId);
    void Yield();
    void StoreRequestTimes(const CDynArray<uint32_t>& grids, uint8_t frcMask, bool routeFlow);
    void RemoveAllRouteFlow();
    void CopyGridSetSize();
    void LogError(const char* format, const char* text);
    void LogFaults(TrovelaWebServiceProxy& proxy);
    void PlanAgainWithoutFlow(int32_t tripId);
    int32_t SnapshotIdFor(const char* switchKey);

    CritSectionLock m_lock;
    CalculationListener m_listener;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_abortRequested{false};
    FlowOverrideWriter m_writer;
    std::atomic<bool> m_busy{false};
    FlowTrafficWorker m_worker;
    // Guarded by m_lock.
    int32_t m_routeRerequestCountdown = -1;
    int32_t m_griddedCleanupCountdown = -1;
    char m_deviceId[kDeviceIdBytes] = {};
    char m_productText[kProductTextBytes] = {};
    int32_t m_overrideLifeSeconds = 0;
    FlowOverrideFile m_files[kLevels];
    FlowGridSet m_grids;
    std::atomic<int32_t> m_routeTripId{-1};
    CritSectionLock m_changedLock;
    CDynArray<uint32_t> m_changedGrids{16};
    CritSectionLock m_diagnosticsLock;
    FlowDiagnostics m_diagnostics;
    DataFileRegistry* m_tmcRegistry = nullptr;
    void DeleteDetourTrip();

    std::atomic<int32_t> m_detourTripId{-1};
    CTrip* m_detourTrip = nullptr;
    std::atomic<int32_t> m_detourState{kDetourIdle};
    platform::KernelEvent m_detourDone{true, false};
    CDynArray<RouteFlowBar> m_bars{8};
    int32_t m_barTotal = 0;
    int32_t m_barRouteLength = 0;
    YieldHook m_yieldHook = nullptr;
    void* m_yieldContext = nullptr;
};
