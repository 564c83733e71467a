/*
 * Starts the alert types and passes outside requests on to them. Instance brings up the modules
 * the types rely on, Init fills one atomic slot per index, and the free functions fetch a type
 * from its slot and call it. Position ticks, route changes and clearing go over all the slots,
 * while the POI and traffic functions go to one fixed slot. A slot holds null when its type could
 * not be made, so the pointer is tested before use. Work of several steps on one type runs under
 * that type's lock.
 */
#include "alert/AlertMgr.h"

#include "alert/AlertMgrTraffic.h"
#include "alert/AlertUnits.h"
#include "alert/PlainAlertType.h"
#include "alert/RouteAlertTypes.h"
#include "config/ConfigModule.h"
#include "data/DataModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/GeoModule.h"
#include "grid/GridModule.h"
#include "poi/POIModule.h"
#include "trip/TripModule.h"

namespace {

// The order the types are made in at the start.
constexpr int32_t kMakeOrder[AlertTypeIndex::kCount] = {
    AlertTypeIndex::kPoiApproach, AlertTypeIndex::kTraffic, AlertTypeIndex::kSafetyCamera,
    AlertTypeIndex::kTruck};
// Tenths of a mile of the POI look-ahead levels 0..5; the level for any other look-ahead.
constexpr int32_t kPoiLevelTenths[] = {2, 5, 10, 30, 100, 250};
// Must equal the number of entries in kPoiLevelTenths, as it bounds both the index check and the
// search through them.
constexpr int32_t kPoiLevelCount = 6;
constexpr int32_t kPoiDefaultLevel = 3;
constexpr double kTenthsPerMile = 10.0;
// Traffic is on unless the user turned it off; the other types' defaults are built in.
constexpr bool kEnabledWithoutSetting[AlertTypeIndex::kCount] = {false, false, true, false};

bool ValidIndex(int32_t index) {
    return index >= 0 && index < AlertTypeIndex::kCount;
}

} // namespace

// The caller owns the new type. Init loads its settings only after putting it in its slot.
AlertType* AlertMgr_MakeType(int32_t index) {
    if (!ValidIndex(index)) return nullptr;
    if (index == AlertTypeIndex::kTraffic) return HeapNew<AlertMgrTraffic>();
    if (index == AlertTypeIndex::kTruck) return HeapNew<TruckWarningAlerts>();
    if (index == AlertTypeIndex::kSafetyCamera) return HeapNew<SafetyCamAlerts>();
    if (index == AlertTypeIndex::kPoiApproach) return HeapNew<PoiApproachAlerts>();
    return HeapNew<PlainAlertType>(index, AlertType_NameKey(index), AlertType_Section(index),
                                   kEnabledWithoutSetting[index]);
}

// Called here because virtual calls made from the base's destructor would no longer reach this
// class's Uninit.
AlertMgrModule::~AlertMgrModule() {
    ShutDownAtExit();
}

AlertMgrModule& AlertMgrModule::Instance() {
    // Local statics are destroyed in the reverse of the order in which they were finished. Calling
    // the dependencies first means that a static made inside them outlives this module's own
    // object.
    static AlertMgrModule& module = []() -> AlertMgrModule& {
        DQorUtil::Instance();
        ConfigModule::Instance();
        DataModule::Instance();
        GeoModule::Instance();
        GridModule::Instance();
        POIModule::Instance();
        TripModule::Instance();
        static AlertMgrModule made;
        return made;
    }();
    return module;
}

void AlertMgrModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(DataModule::Instance());
    AddDependency(GeoModule::Instance());
    AddDependency(GridModule::Instance());
    AddDependency(POIModule::Instance());
    AddDependency(TripModule::Instance());
}

int AlertMgrModule::Init() {
    int all = 1;
    // A type that cannot be made leaves null in its slot and turns the result to 0, but the
    // remaining types are still made.
    for (int32_t index : kMakeOrder) {
        AlertType* type = AlertMgr_MakeType(index);
        // The release store pairs with the acquire load in GetType, so a thread that sees the
        // pointer also sees the constructed object.
        m_types[index].store(type, std::memory_order_release);
        if (type == nullptr) {
            all = 0;
            continue;
        }
        type->LoadSettings();
    }
    return all;
}

int AlertMgrModule::Uninit(int, int) {
    // The exchange empties the slot in the same step that takes the pointer out, so two runs
    // cannot delete one object twice. Pointers handed out by GetType end here.
    for (std::atomic<AlertType*>& slot : m_types)
        HeapDelete(slot.exchange(nullptr, std::memory_order_acq_rel));
    return 1;
}

AlertType* AlertMgrModule::GetType(int32_t index) {
    // Tested before EnsureInit, so a wrong index does not start the module.
    if (!ValidIndex(index)) return nullptr;
    EnsureInit();
    return m_types[index].load(std::memory_order_acquire);
}

AlertType* AlertMgrModule::ReplaceType(int32_t index, AlertType* type) {
    // A wrong index hands the given type straight back, so the returned pointer is the caller's in
    // either case.
    if (!ValidIndex(index)) return type;
    EnsureInit();
    return m_types[index].exchange(type, std::memory_order_acq_rel);
}

AlertType* AlertMgr_GetAlertType(int32_t index) {
    return AlertMgrModule::Instance().GetType(index);
}

AlertType* AlertMgr_ReplaceAlertType(int32_t index, AlertType* type) {
    return AlertMgrModule::Instance().ReplaceType(index, type);
}

void AlertMgr_SetAlertMode(int32_t index, bool on) {
    AlertType* type = AlertMgr_GetAlertType(index);
    // Setting the present value again ends here: the events stay and nothing is saved.
    if (type == nullptr || type->enabled.load() == on) return;
    type->enabled.store(on);
    type->ClearEvents();
    type->SaveSettings();
}

void AlertMgr_SetPoiLookaheadLevel(int32_t level) {
    AlertType* type = AlertMgr_GetAlertType(AlertTypeIndex::kPoiApproach);
    if (type == nullptr) return;
    const int32_t tenths =
        level >= 0 && level < kPoiLevelCount ? kPoiLevelTenths[level] : kPoiLevelTenths[kPoiDefaultLevel];
    {
        AlertTypeLock hold(*type);
        // The division is done in double to keep the fraction: level 0 gives 2 / 10.0 = 0.2 miles.
        type->lookAhead = type->routeLookahead = tenths / kTenthsPerMile;
    }
    type->SaveSettings();
}

int32_t AlertMgr_GetPoiLookaheadLevel() {
    AlertType* type = AlertMgr_GetAlertType(AlertTypeIndex::kPoiApproach);
    if (type == nullptr) return kPoiDefaultLevel;
    double lookAhead;
    {
        AlertTypeLock hold(*type);
        lookAhead = type->lookAhead;
    }
    // Truncated to whole tenths: 0.29 miles becomes 2 and matches level 0, while 7 miles becomes
    // 70, matches none and reads as the default level.
    const int32_t tenths = int32_t(lookAhead * kTenthsPerMile);
    for (int32_t level = 0; level < kPoiLevelCount; ++level)
        if (level != kPoiDefaultLevel && kPoiLevelTenths[level] == tenths) return level;
    return kPoiDefaultLevel;
}

void AlertMgr_UpdatePosition(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex,
                             double fractionAhead, int32_t x, int32_t y, int32_t heading) {
    if (AlertMgr_UnitsAreKilometres()) remaining *= kMilesPerKilometre;
    for (int32_t index = 0; index < AlertTypeIndex::kCount; ++index) {
        AlertType* type = AlertMgr_GetAlertType(index);
        if (type && !type->suspended.load())
            type->Update(tripId, remaining, gridId, linkIndex, fractionAhead, x, y, heading);
    }
}

void AlertMgr_UpdateAll() {
    // Suspended types are told too, unlike in AlertMgr_UpdatePosition.
    for (int32_t index = 0; index < AlertTypeIndex::kCount; ++index)
        if (AlertType* type = AlertMgr_GetAlertType(index)) type->RouteChanged();
}

int32_t AlertMgr_ClearAll() {
    int32_t removed = 0;
    for (int32_t index = 0; index < AlertTypeIndex::kCount; ++index)
        if (AlertType* type = AlertMgr_GetAlertType(index); type && type->ClearEvents()) ++removed;
    return removed;
}

int32_t AlertMgr_AddTrafficEvent(int32_t tripId, TrafficEvent& event) {
    AlertType* type = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
    if (type == nullptr) return 1;
    // Held over all the steps below, because the index from AddEvent is good only while no other
    // thread changes the list.
    AlertTypeLock hold(*type);
    const int32_t index = type->AddEvent(event);
    if (tripId < 0 || index < 0) return 1;
    if (!type->GetEventCopy(index, &event)) return 1;
    type->PlaceOnRoute(tripId, event.x, event.y, event);
    type->SetEventAt(index, event);
    // Only raises a flag; the traffic type's next Update while enabled takes it and sends the
    // reroute status.
    if (type->Mode() == kAlertModeAuto && event.onRoute &&
        (event.kind == AlertKind::kObstructing || event.kind == AlertKind::kBlocking))
        type->rerouteWanted.store(true);
    return 1;
}

int32_t AlertMgr_CountEvents(int32_t index, bool allDistances, int32_t stateMask, bool onRouteOnly,
                             TrafficEvent* first) {
    AlertType* type = AlertMgr_GetAlertType(index);
    return type ? type->CountEvents(allDistances, stateMask, onRouteOnly, first) : 0;
}

bool AlertMgr_GetTrafficEvent(int32_t i, TrafficEvent* out) {
    AlertType* type = AlertMgr_GetAlertType(AlertTypeIndex::kTraffic);
    return type && type->GetEventCopy(i, out);
}

int32_t AlertMgr_FormatEventDistance(int32_t typeIndex, int32_t shownIndex, TrafficEvent* out, char* text,
                                     int32_t size) {
    AlertType* type = AlertMgr_GetAlertType(typeIndex);
    // A local copy, so the distance text can be written even when the caller passes no record. On
    // failure out and text stay untouched.
    TrafficEvent event;
    if (type == nullptr || !type->GetEvent(shownIndex, &event)) return 0;
    if (out) *out = event;
    AlertMgr_WriteDistanceText(event.distance, text, size);
    return 1;
}
