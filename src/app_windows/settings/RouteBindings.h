// The settings bindings of the routing and setup pages: the current trip's route options, the road-class
// weights and speeds of its vehicle, the routing profiles and the distance units. Each load reads the
// trip, the profile list or the store afresh; each save writes at once, through CTrip::SetOption and
// CTrip::SetRoadSpeed, which send event 143 and drop the route or the directions as the option asks,
// and ORs what they answer into the change mask.
//
// "No trip" (no trip module running, or no current trip): loads append their stated default, saves write
// nothing and leave the mask alone. Check groups with extra rows in data regions 4 (North America) and 3
// read the region tables' current region at each call.
//
// User-interface thread only, like the table.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"

class CTrip;
class SettingBindingTable;
class TripManager;

// What every binding reads: "first value" (element 0, or the array's default 0 when it is empty) and
// "contains v" of the value array; a setting of the store (0 without a store); the trip manager, the
// current trip and the current view's trip, only while the trip module runs (asking would start it);
// the metric flag (the current view's trip exists and "User Settings\DistUnits" is 1).
namespace binding {
int32_t First(const CDynArray<int32_t>& values);
bool Contains(const CDynArray<int32_t>& values, int32_t v);
int32_t Setting(const char* section, const char* key);
TripManager* Trips();
CTrip* CurrentTrip();
CTrip* ViewTrip();
bool Metric();
} // namespace binding

// The 33 bindings, in the table's registration order.
void RegisterRouteBindings(SettingBindingTable& table);
// Every binding the settings pages have: what the program installs as the table's registrar.
void RegisterSettingBindings(SettingBindingTable& table);
// Installs RegisterSettingBindings as the registrar of the application's table.
void InstallSettingBindings();

// Speeds are shown in steps of 5 mph, or of 10 km/h with metric units (index i: (i + 1) steps).
int32_t SpeedIndexFromMph(int32_t mph);
int32_t MphFromSpeedIndex(int32_t index);
// Writes "User Settings\DistUnits" (1 kilometres, else miles); a change of units also puts the safety
// view back at 0.7 miles and drops the guided trip's directions, which hold distances in the old units.
void ApplyDistanceUnits(int32_t units);

// The check groups' saves: the selection's rows as trip options (rows past the region test only in the
// regions that show them).
void RoutingChecksSave(const CDynArray<int32_t>& values, int32_t& mask);
void TruckChecksSave(const CDynArray<int32_t>& values, int32_t& mask);
