// The units of work of the flow-traffic service. Every request goes through the service's queue to its
// worker thread; a request whose Execute answers kMore goes back to the front of the queue and carries
// on from where it stopped (its proxy, answer and resumeIndex stay with it).
//
// A synchronous request's caller waits on its completion, which the caller shares: the queue may
// delete the request without running it (cleared, removed by kind, replaced by a wider box), and then
// signals the completion with kCancelled first, so the waiter never waits on a freed event.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/kernel/WaitObjects.h"
#include "traffic/FlowOverrideWriter.h"
#include "traffic/FlowRecord.h"

class FlowTrafficService;
class TrovelaWebServiceProxy;
class _qor3__TrafficFlowBoxResponse;
class _qor3__TrafficFlowRouteResponse;
struct ImageRef;

namespace FlowRequestKind {
constexpr int32_t kBox = 1;
constexpr int32_t kImage = 2;
constexpr int32_t kRoute = 4;
constexpr int32_t kCleanup = 8;
constexpr int32_t kDetour = 16;
constexpr int32_t kAll = kBox | kImage | kRoute | kCleanup | kDetour;
} // namespace FlowRequestKind

// The done event and result of one request, held by the request and by a waiting caller.
class FlowCompletion {
public:
    static constexpr int32_t kPending = 0;

    FlowCompletion() = default;
    FlowCompletion(const FlowCompletion&) = delete;
    FlowCompletion& operator=(const FlowCompletion&) = delete;

    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // The first result given stays; later ones are ignored.
    void Signal(int32_t result);
    int32_t Result() const { return m_result.load(std::memory_order_acquire); }
    platform::KernelEvent& Done() { return m_done; }

private:
    std::atomic<int32_t> m_refs{1};
    std::atomic<int32_t> m_result{kPending};
    std::atomic<bool> m_signalled{false};
    platform::KernelEvent m_done{true, false};
};

// One grid of a request that the queue removed unanswered: the service forgets its request time.
struct FlowGridRequestItem {
    uint32_t gridId;
    uint16_t frcMask;
    uint16_t zero;
    PackedDateTime requestedAt;
};
static_assert(sizeof(FlowGridRequestItem) == 16, "sixteen bytes a grid");

class FlowRequest {
public:
    // Execute's answers: finished (any non-zero), or more to do.
    static constexpr int32_t kFinished = 1;
    static constexpr int32_t kMore = 0;
    static constexpr int32_t kFailed = -1;
    // What a synchronous caller hears of a request deleted without running.
    static constexpr int32_t kCancelled = -2;

    FlowRequest(int32_t kind, bool synchronous);
    virtual ~FlowRequest();
    FlowRequest(const FlowRequest&) = delete;
    FlowRequest& operator=(const FlowRequest&) = delete;

    virtual int32_t Execute(FlowOverrideWriter& writer) = 0;
    // Sets the cancel flag of the request's progress; the kinds that cannot be broken off ignore it.
    virtual void Cancel();

    int32_t Kind() const { return m_kind; }
    bool Synchronous() const { return m_synchronous; }
    // True when the token's callback answers the cancel question, or its progress was cancelled.
    bool IsCancelled() const { return m_cancelToken.IsCancelled(); }
    ProgressHandle& CancelToken() { return m_cancelToken; }
    // The completion with one more reference, for a caller that waits; release it when done.
    FlowCompletion* ShareCompletion();
    // Signals the completion (the first result stays).
    void Complete(int32_t result);

    int32_t resumeIndex = 0;
    // Made on the first call and kept with what it read until the request goes (its records live in
    // the proxy's context).
    TrovelaWebServiceProxy* proxy = nullptr;
    // The service whose work Execute does (null: the request does nothing).
    FlowTrafficService* service = nullptr;
    // The links of the answer, gathered across interruptions.
    CDynArray<FlowRecord> records{64};

private:
    const int32_t m_kind;
    const bool m_synchronous;
    FlowCompletion* m_completion;
    ProgressHandle m_cancelToken;
};

// A box over the map, in micro-degrees, for the road classes of the mask.
class FlowBoxRequest : public FlowRequest {
public:
    explicit FlowBoxRequest(bool synchronous = false) : FlowRequest(FlowRequestKind::kBox, synchronous) {}
    void Cancel() override {}
    int32_t Execute(FlowOverrideWriter& writer) override;

    CDynArray<uint32_t> grids{8};
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    uint8_t frcMask = 0;
    _qor3__TrafficFlowBoxResponse* response = nullptr;
};

class FlowImageRequest : public FlowRequest {
public:
    explicit FlowImageRequest(bool synchronous = false) : FlowRequest(FlowRequestKind::kImage, synchronous) {}
    int32_t Execute(FlowOverrideWriter& writer) override;

    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t width = 0, height = 0, penWidth = 0;
    uint8_t frcMask = 0;
    // Filled under the service lock when the image arrived: the decoded picture (its bitmap and mask
    // the two images of the pair; the slot's earlier handle is released) and the rectangle it covers
    // {x1, y1, x2, y2}. Either may be null.
    ImageRef** outImage = nullptr;
    int32_t* outRect = nullptr;
};

struct FlowLatLon {
    double lat;
    double lon;
};

class FlowRouteRequest : public FlowRequest {
public:
    explicit FlowRouteRequest(bool synchronous = false) : FlowRequest(FlowRequestKind::kRoute, synchronous) {}
    void Cancel() override {}
    int32_t Execute(FlowOverrideWriter& writer) override;

    CDynArray<FlowTmcCode> codes{32};
    CDynArray<FlowLatLon> points{32};
    CDynArray<uint32_t> grids{8};
    bool notify = false;
    _qor3__TrafficFlowRouteResponse* response = nullptr;
};

class FlowCleanupRequest : public FlowRequest {
public:
    FlowCleanupRequest() : FlowRequest(FlowRequestKind::kCleanup, false) {}
    void Cancel() override {}
    int32_t Execute(FlowOverrideWriter& writer) override;
};

// A search for a faster way around congestion on the current route (the service's SearchFlowDetour
// over the detour trip the caller made with CreateDetourTrip).
class FlowDetourRequest : public FlowRequest {
public:
    FlowDetourRequest() : FlowRequest(FlowRequestKind::kDetour, false) {}
    int32_t Execute(FlowOverrideWriter& writer) override;

    // The current route: its signature (length, shape points, coordinate sum).
    int32_t signatureDistance = 0;
    int32_t signaturePoints = 0;
    int32_t signatureSum = 0;
    // Thousandths of an hour.
    uint32_t freeFlowTime = 0;
    uint32_t flowTime = 0;
    uint32_t gridId = 0;
    uint16_t linkIndex = 0;
    double fraction = 0;
};
