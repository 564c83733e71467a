// What the four alert types share: the locked list of events with its merge rule, distances kept
// current and passed events purged, the shown list that screens and the SDK read by index, the user's
// seen and avoid decisions, the corridor of grid cells along the route ahead, placing an event on the
// route, the place search around the vehicle and the avoid group the route engine goes around.
//
// Shown entries name their event by a serial kept with the stored event, never by its address: the
// list may lose an event (passed, cleared, removed by a producer's thread) while a screen still reads
// the shown list, and an entry whose event is gone then reads as missing.
//
// Locks: every operation takes the type's own re-entrant lock for its whole run (operations call one
// another with it held); copies leave the lock as values. The flags other threads test without the
// lock (enabled, suspended, rerouteWanted, needsRefresh) are atomics. Lock order: the type's lock, then
// the avoid/favour store's, then the POI search's; the trip is read under the type's lock on the
// caller's thread, which the trip's owner (the UI thread) must be.
//
// Failure: indexes outside a list give the default answer (false, 0, -1, state 1); a copy that cannot
// be allocated leaves the list as it was.
#pragma once

#include <atomic>
#include <cstdint>

#include "alert/TrafficEvent.h"
#include "dqorutil/CDynArray.h"
#include "dqorutil/CSyncLock.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"

class CTrip;
class POISearchWrapper;

// Codes of event-bus event 29.
namespace AlertCode {
constexpr int32_t kCamerasAhead = 1;
constexpr int32_t kNoCameras = 2;
constexpr int32_t kPlacesAhead = 3;
constexpr int32_t kNoPlaces = 4;
constexpr int32_t kTrafficAhead = 5;
constexpr int32_t kNoTraffic = 6;
constexpr int32_t kReroute = 7;
constexpr int32_t kTruckAhead = 8;
constexpr int32_t kNoTruck = 9;
} // namespace AlertCode
constexpr uint32_t kEventAlertStatus = 29;

// Alert type indexes.
namespace AlertTypeIndex {
constexpr int32_t kTruck = 0;
constexpr int32_t kSafetyCamera = 1;
constexpr int32_t kTraffic = 2;
constexpr int32_t kPoiApproach = 3;
constexpr int32_t kCount = 4;
} // namespace AlertTypeIndex

// Modes: the user's decisions mark events seen; obstructing events are avoided automatically.
constexpr int32_t kAlertModeSeen = 2;
constexpr int32_t kAlertModeAuto = 4;

// The bounding rectangle of the corridor points, micro-degrees.
struct CorridorRect {
    int32_t minX, minY, maxX, maxY;
};

// One entry of the shown list.
struct ShownEntry {
    uint32_t serial;       // of the stored event; 0 for none
    int32_t stateSnapshot; // the state the screen shows or the user is choosing
    uint8_t onRoute;
    uint8_t listChanged;
};

class AlertType {
public:
    static constexpr uint32_t kEventsGrowBy = 10;
    static constexpr uint32_t kShownGrowBy = 10;
    static constexpr uint32_t kGridsGrowBy = 10;
    static constexpr uint32_t kNoSerial = 0;
    // Two reports of the same texts closer than this (miles) are one event.
    static constexpr double kMergeMiles = 0.3;
    // The corridor reaches this many look-aheads along the route...
    static constexpr double kCorridorLookaheads = 1.5;
    // ...and this many path widths beyond.
    static constexpr double kCorridorPathWidths = 2.0;
    static constexpr double kThousandthsToMiles = 0.001;
    static constexpr int32_t kDefaultTolerance = 45;
    // The vehicle's cell is grown by this many micro-degrees for the place search.
    static constexpr int32_t kCellMargin = 1;
    static constexpr double kValidBearingAbove = -0.1;

    AlertType(int32_t typeIndex, const char16_t* nameKey);
    virtual ~AlertType();
    AlertType(const AlertType&) = delete;
    AlertType& operator=(const AlertType&) = delete;

    // ---- virtual operations, in the order of the alert types' table ----
    virtual void Lock() { m_lock.Lock(); }
    virtual bool TryLock() { return m_lock.TryLock(); }
    virtual void Unlock() { m_lock.Unlock(); }
    virtual void LoadSettings() = 0;
    virtual void SaveSettings() = 0;
    virtual int32_t FindByIncidentId(int32_t id);
    virtual void ResetAll() {}
    virtual void SetMode(int32_t mode) { m_mode.store(mode); }
    // The guidance tick: remaining route distance in miles, the vehicle's link and the share of it ahead,
    // its place (micro-degrees) and heading (whole degrees).
    virtual void Update(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex,
                        double fractionAhead, int32_t x, int32_t y, int32_t heading) = 0;
    virtual void ActOnEvent(int32_t tripId, int32_t index);
    // The merge rule: the index of the stored event; -1 while disabled.
    virtual int32_t AddEvent(const TrafficEvent& event);
    // Answered 1 by every type; nothing here asks it.
    virtual int32_t HoldsEvents() { return 1; }
    // True when an avoid group was removed.
    virtual bool ClearEvents();
    virtual void SortShown(int32_t order) = 0;
    virtual void RouteChanged();
    virtual int32_t DirectionTolerance() const { return kDefaultTolerance; }
    virtual void SetAlertActive(bool on) = 0;
    virtual void AvoidEvent(const TrafficEvent& event, int32_t groupId);
    virtual bool IsApplicable(int32_t tripId);

    // ---- the event list ----
    bool GetEventCopy(int32_t i, TrafficEvent* out);
    void SetEventAt(int32_t i, const TrafficEvent& event);
    void MarkNew(int32_t i);
    void UpdateDistances(double remaining);
    // Removes every event behind the vehicle (and any whose distance is not a finite number); adds the
    // number of those that were on the route.
    void PurgePassed(int32_t* removedOnRoute);
    void Refresh(bool sort, double remaining, int32_t* removedOnRoute);
    // Events in list order that pass the tests; without allDistances the count stops at the first
    // beyond lookAhead. The first counted is copied to first when given.
    int32_t CountEvents(bool allDistances, int32_t stateMask, bool onRouteOnly, TrafficEvent* first);
    int32_t EventCount();
    // Removes event i; true when there was one.
    bool RemoveEventAt(int32_t i);

    // ---- the shown list ----
    int32_t FilterEvents(bool allDistances, int32_t stateMask, bool onRouteOnly);
    int32_t ShownCount();
    // False for an index outside the list and for an entry whose event is gone.
    bool GetEvent(int32_t i, TrafficEvent* out);
    int32_t GetEventState(int32_t i);
    void SetEventState(int32_t i, int32_t state);
    bool GetShownEntry(int32_t i, ShownEntry* out);
    // Takes entry i off the shown list (its event stays); false for an index outside the list.
    bool RemoveShownAt(int32_t i);
    void PreviewMarks();
    void MarkEventsSeen(int32_t markMode, bool all);
    void ApplySnapshot();
    bool SnapshotChangesAvoid();
    bool AvoidDecisionChanged();
    bool RebuildAvoidGroup();

    // ---- the route ----
    int32_t BuildCorridor(int32_t tripId, int32_t gridId, uint16_t linkIndex, double fractionAhead,
                          CDynArray<uint32_t>& grids);
    bool PlaceOnRoute(int32_t tripId, int32_t x, int32_t y, TrafficEvent& event);
    // Places around the vehicle while no route is active; the number added.
    int32_t SearchAroundVehicle(int32_t typeIndex, int32_t x, int32_t y, int32_t heading,
                                int32_t* removedOnRoute, bool* changed);
    // The place lies in its own direction (within DirectionTolerance) as seen from the vehicle; true for
    // a place without one.
    bool IsAheadOnRoute(const TrafficEvent& place, int32_t vehicleX, int32_t vehicleY);

    // A copy of the stored event with that serial; false when it is gone.
    bool EventBySerial(uint32_t serial, TrafficEvent* out);

    int32_t TypeIndex() const { return m_typeIndex; }
    const CWideString& NameKey() const { return m_nameKey; }
    int32_t Mode() const { return m_mode.load(); }
    int32_t AvoidGroupId();
    uint32_t CorridorPointCount();

    // Settings, miles (guarded by the lock once threads share the type).
    double lookAhead = 0;
    double searchRadius = 0;
    double routeLookahead = 0;
    double pathWidth = 0;
    double remainingAtLastRefresh = -1.0;
    int32_t lastAheadCount = 0;
    std::atomic<bool> needsRefresh{true};
    // The entry of the shown list the alert dialog shows (guarded by the lock), and whether that dialog
    // is open.
    uint32_t currentIndex = 0;
    std::atomic<uint8_t> dialogOpen{0};
    std::atomic<bool> enabled{false};
    std::atomic<bool> suspended{false};
    std::atomic<bool> rerouteWanted{false};

protected:
    struct StoredEvent {
        TrafficEvent event;
        uint32_t serial;
    };
    // Under the lock.
    TrafficEvent* EventAt(uint32_t i);
    TrafficEvent* ShownEvent(uint32_t i);
    int32_t FindSerial(uint32_t serial);
    uint32_t AppendCopy(const TrafficEvent& event);
    void SortEventsByDistance();
    // Removes the avoid group from the store; true when there was one.
    bool RemoveAvoidGroup();
    CTrip* RoutedTrip(int32_t tripId);
    // Searches the corridor's cells not searched yet for places of the categories; each that lies on
    // the route (and, with checkDirection, in its own direction as seen from x, y) is added. The number
    // added; 0 while disabled, without look-ahead or path width, categories or place search.
    int32_t SearchPlacesAlongRoute(const CDynArray<uint16_t>& categories, int32_t tripId, int32_t gridId,
                                   uint16_t linkIndex, double fractionAhead, int32_t x, int32_t y,
                                   bool checkDirection);
    void SendStatus(int32_t code);

    CSyncLock m_lock{CSyncLock::kCriticalSection};
    OwnedPtrArray<StoredEvent> m_events{kEventsGrowBy};
    CDynArray<ShownEntry> m_shown{kShownGrowBy};
    CDynArray<uint32_t> m_searchedGrids{kGridsGrowBy};
    CDynArray<GeoPoint> m_corridorPoints{kGridsGrowBy};
    CorridorRect m_corridorRect{};
    int32_t m_cachedRouteTotal = -1;
    int32_t m_cachedSegmentCount = -1;
    int32_t m_avoidGroupId = -1;
    uint32_t m_nextSerial = 1;
    POISearchWrapper* m_poiSearch = nullptr;
    std::atomic<int32_t> m_mode{kAlertModeSeen};
    const int32_t m_typeIndex;
    CWideString m_nameKey;
};

// RAII hold of a type's lock.
class AlertTypeLock {
public:
    explicit AlertTypeLock(AlertType& type) : m_type(type) { m_type.Lock(); }
    ~AlertTypeLock() { m_type.Unlock(); }
    AlertTypeLock(const AlertTypeLock&) = delete;
    AlertTypeLock& operator=(const AlertTypeLock&) = delete;

private:
    AlertType& m_type;
};
