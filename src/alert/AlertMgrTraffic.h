// Alert type 2: traffic from the radio receiver and the live traffic client. It keeps the events placed
// on the route, tells when traffic lies ahead (event 29 codes 5 and 6) and when the route should go
// round an obstructing event (code 7 and the avoid group), asks for fresh traffic every so many miles,
// and serves the traffic screens: road groups, summaries, the user's avoid toggles, and the events to
// show on the map, which a worker thread of its own ("AlertMgrTraffic") resolves to road links.
//
// Settings (section "Traffic"): PathWidthx100 (hundredths of a mile, at least 0.25 mile), SearchRadius,
// Lookahead (miles, or kilometres for kilometre users), RouteLookahead (miles), AutoRoute (2 or 4),
// UpdateInterval (miles or kilometres, only above 0), Enabled; the built-in defaults are those of the
// traffic settings page (Lookahead 60, SearchRadius 30, UpdateInterval 10, AutoRoute 2, Enabled 1).
//
// Threads: the guidance tick and the screens (UI thread), the receiver's thread and the live client hand
// events in; the worker resolves queued ones. All list work is under the type's lock; the queue has a
// lock of its own and a counting semaphore. Lock order: the type's lock, then the queue's; the worker
// takes the queue's lock alone to take an item and the type's lock alone to write it back, and is
// always stopped and waited for before the queue is emptied. Flags read across threads are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "alert/AlertType.h"
#include "dqorutil/CEventHandle.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/ProgressHandle.h"
#include "platform/kernel/WaitObjects.h"

struct StopRecord;

// Events of the traffic type on the bus.
constexpr uint32_t kEventAvoidedIncidentKept = 35;
constexpr uint32_t kEventIncidentNotice = 40;
constexpr uint32_t kEventTrafficDisplayChanged = 134;
constexpr uint32_t kEventTrafficQueueEmpty = 151;

// The live traffic client's request for incidents along the route ahead (below 1: failed); the live
// services install it. Without one the request fails (-1).
using RouteTrafficRequest = int32_t (*)(int32_t tripId, double lookAhead);
void AlertMgr_SetRouteTrafficRequest(RouteTrafficRequest request);
int32_t Live_RequestRouteTraffic(int32_t tripId, double lookAhead);

class AlertMgrTraffic : public AlertType {
public:
    static constexpr int32_t kWorkRecheck = 7;
    static constexpr int32_t kWorkAvoidChoices = 4;
    static constexpr uint32_t kHistoryLimit = 1000;
    static constexpr int32_t kMaxAhead = 10;
    static constexpr int32_t kRetryUpdates = 101;
    static constexpr double kMinPathWidth = 0.25;
    static constexpr double kHundredths = 0.01;
    static constexpr int32_t kDefaultUpdateInterval = 10;
    // Sort orders of SortShown.
    static constexpr int32_t kRoadOrder = 1;
    static constexpr int32_t kRouteOrder = 2;
    // Snapping a stretch's points to the network: accepted within these distances (the stop record's
    // attachment distance) when the link carries the road's route number, else; and for the stretch.
    static constexpr int32_t kSnapWithNumber = 750;
    static constexpr int32_t kSnapWithoutNumber = 250;
    static constexpr int32_t kStretchSnapLimit = 500;
    static constexpr int32_t kOnLinkMetres = 15;

    AlertMgrTraffic();
    ~AlertMgrTraffic() override;

    void LoadSettings() override;
    void SaveSettings() override {}
    int32_t FindByIncidentId(int32_t id) override;
    void ResetAll() override;
    void SetMode(int32_t mode) override;
    void Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                int32_t x, int32_t y, int32_t heading) override;
    bool ClearEvents() override;
    void SortShown(int32_t order) override;
    void RouteChanged() override;
    void SetAlertActive(bool on) override;
    void AvoidEvent(const TrafficEvent& event, int32_t groupId) override;

    // Shown events on the route with 0 < distance < the alert window, at most 10.
    int32_t CountEventsAhead();
    bool GetEventFromCurrent(int32_t i, TrafficEvent* out);
    int32_t SelectedRoadEventCount();
    // A copy of history entry i; false outside.
    bool GetHistoryEvent(int32_t i, TrafficEvent* out);
    int32_t HistoryCount();
    void BuildRoadGroups();
    int32_t RoadGroupCount();
    void GetRoadGroupRange(int32_t road, int32_t* first, int32_t* last);
    // False for a road outside the groups.
    bool GetRoadSummary(int32_t road, TrafficIncidentSummary* out);
    void SetRoadAvoid(int32_t road, bool avoid);
    void ToggleIncidentAvoid(int32_t i);
    void SelectRoad(int32_t road) { m_selectedRoad = road; }
    void SelectRoadGroup();
    void SelectEvent(int32_t i);
    void SelectAll();
    int32_t SelectionCount();
    void ShowOnMap();
    void ApplyAvoidChoices(const ProgressHandle* progress);
    // What a re-plan around traffic goes around: the events whose road links the trip's first leg drives
    // and that are avoided, or in automatic mode obstructing. The count; CountRouteTrafficToAvoid changes
    // nothing, AvoidRouteTraffic marks them avoided and, with any to go round, makes the avoid group anew
    // from every avoided event (0: nothing changed).
    int32_t CountRouteTrafficToAvoid(int32_t trip);
    int32_t AvoidRouteTraffic(int32_t trip);
    void Recheck();
    // False when the event stays (avoided on the route: events 40 and 35 go out) or none has the id.
    bool RemoveByIncidentId(int32_t id);
    int32_t CheckTraffic(int32_t tripId);

    // The worker's steps, also run directly by tests.
    bool ResolveStretch(TrafficEvent& event);
    bool SnapPointToRoad(const TrafficEvent& event, StopRecord& stop, int32_t routeNumber);
    bool EvaluateOnRoute(int32_t tripId, int32_t x, int32_t y, TrafficEvent& event);
    // Waits (up to the time-out) until the worker has emptied its queue and is idle; true when it did.
    bool WaitUntilIdle(uint32_t timeoutMs);
    // Stops the worker and waits for it, cancelling a resolution under way.
    void StopWorker();

    int32_t updateInterval = kDefaultUpdateInterval;
    double alertWindow = 0;
    std::atomic<int32_t> checkCounter{0};
    std::atomic<bool> alertActive{false};
    std::atomic<bool> groupByRoute{true};
    std::atomic<bool> workerEnabled{true};
    std::atomic<int32_t> workState{kWorkRecheck};
    std::atomic<int32_t> tripId{0};

private:
    class Worker;
    friend class Worker;

    // Interns a copy in the history (dropping its older half past the limit); the stored copy.
    TrafficEvent* Intern(const TrafficEvent& event);
    // Stops the worker, empties the queue and resets the semaphore (type's lock held).
    void ResetWork();
    void Queue(const TrafficEvent& event);
    void StartWorker();
    // One queued event: resolve, evaluate, write back; false when the batch stops.
    bool ProcessQueued(TrafficEvent& event);
    bool TakeQueued(TrafficEvent* out);
    bool QueueEmpty();
    void SortEvents(bool routeOrder);
    int32_t ShownIndexInRoad(int32_t i);
    int32_t RouteTrafficToAvoid(int32_t trip, bool mark);

    OwnedPtrArray<TrafficEvent> m_selection{kEventsGrowBy};
    OwnedPtrArray<TrafficEvent> m_history{kEventsGrowBy};
    CDynArray<int32_t> m_roadStarts{kShownGrowBy};
    int32_t m_selectedRoad = 0;
    std::mutex m_queueLock;
    OwnedPtrArray<TrafficEvent> m_queue{kEventsGrowBy};
    CEventHandle m_queueSignal{0, CEventHandle::kNoBound};
    std::unique_ptr<Worker> m_worker;
    ProgressHandle m_progress;
    std::atomic<bool> m_cancelled{false};
    // Set while nothing is queued or being worked on.
    platform::KernelEvent m_drained{true, true};
};

// The traffic type of the module, null when it is not this class.
AlertMgrTraffic* AlertMgr_GetTrafficType();
