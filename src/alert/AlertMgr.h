// The module "AlertMgr": the owner of the four alert types (0 truck warnings, 1 safety cameras,
// 2 traffic, 3 places to approach) and the functions through which guidance, the traffic producers,
// the screens and the SDK reach them. Each function finds its type through AlertMgr_GetAlertType, which
// starts the module on first use; an index outside 0..3 or a missing type gives no effect and the
// function's empty answer.
//
// Dependencies, referenced in this order: DQorUtil, Config, Data, Geo, Grid, POI, Trip. The distance
// units come from the application through AlertUnits.h; the module links nothing of the application.
//
// Threads: the module lock guards only the start. The types are made once and live until the module
// stops; each guards its own lists (AlertType.h). Guidance's feed runs on the UI thread, the producers
// on theirs.
#pragma once

#include <atomic>
#include <cstdint>

#include "alert/AlertType.h"
#include "dqorutil/CModule.h"

class AlertMgrModule final : public CModule {
public:
    AlertMgrModule() = default;
    ~AlertMgrModule() override;
    static AlertMgrModule& Instance();
    const char* GetName() const override { return "AlertMgr"; }

    // Starts the module when needed; null outside 0..3 or when the type could not be made.
    AlertType* GetType(int32_t index);
    // Puts another type in the slot (tests); the old one is the caller's.
    AlertType* ReplaceType(int32_t index, AlertType* type);

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<AlertType*> m_types[AlertTypeIndex::kCount] = {};
};

// How the module makes a type at its start (the types of their own replace the plain ones here).
AlertType* AlertMgr_MakeType(int32_t index);

AlertType* AlertMgr_GetAlertType(int32_t index);
AlertType* AlertMgr_ReplaceAlertType(int32_t index, AlertType* type);
// A changed switch is stored, the type's events are cleared and its settings saved.
void AlertMgr_SetAlertMode(int32_t index, bool enabled);
// Levels 0..5 give 0.2, 0.5, 1, 3, 10 and 25 miles (any other level 3 miles).
void AlertMgr_SetPoiLookaheadLevel(int32_t level);
int32_t AlertMgr_GetPoiLookaheadLevel();
// The guidance tick: remaining in the user's units, converted to miles for the types.
void AlertMgr_UpdatePosition(int32_t tripId, double remaining, int32_t gridId, uint16_t linkIndex,
                             double fractionAhead, int32_t x, int32_t y, int32_t heading);
// A new route or a re-route.
void AlertMgr_UpdateAll();
// The number of types that removed an avoid group.
int32_t AlertMgr_ClearAll();
// Merges the event into the traffic type and, with a trip, places it on the route (the caller's record
// becomes the stored, placed event). 1.
int32_t AlertMgr_AddTrafficEvent(int32_t tripId, TrafficEvent& event);
int32_t AlertMgr_CountEvents(int32_t index, bool allDistances, int32_t stateMask, bool onRouteOnly,
                             TrafficEvent* first);
bool AlertMgr_GetTrafficEvent(int32_t i, TrafficEvent* out);
// The shown event's copy and its distance text; 0 when the type or the entry does not exist.
int32_t AlertMgr_FormatEventDistance(int32_t typeIndex, int32_t shownIndex, TrafficEvent* out, char* text,
                                     int32_t size);
