// What the alert manager asks of the application without linking it: the distance units the user
// reads (1 kilometres, anything else miles), through a slot the application fills at start-up with its
// GetDistanceUnits. Without a filled slot the units are miles.
//
// Units inside the alert manager are miles throughout; these are the conversions to and from the
// user's units, and the micro-degrees of a mile that the searches along the route use.
//
// Threads: the slot is atomic; the source is called on whichever thread asks (guidance tick, screens,
// the traffic producers), so the application's source must be safe there.
#pragma once

#include <cstdint>

constexpr int32_t kDistanceUnitsKilometres = 1;
constexpr double kKilometresPerMile = 1.609344;
constexpr double kMilesPerKilometre = 0.621371192237334;
// 69.0467669 miles to the degree.
constexpr double kMicroDegreesPerMile = 14482.937354437941;
constexpr double kMilesPerMicroDegree = 6.904676693181817e-05;

using AlertDistanceUnitsSource = int32_t (*)();
// Null empties the slot.
void AlertMgr_SetDistanceUnitsSource(AlertDistanceUnitsSource source);
// The source's answer, 0 (miles) without one.
int32_t AlertMgr_DistanceUnits();
bool AlertMgr_UnitsAreKilometres();
