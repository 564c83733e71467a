// The SDK's routing profiles and the current trip's options, both ways: "Routing Profile" (0xF1000285,
// 84 bytes) for cars and light vehicles, "Truck Routing Profile" (0xF100028B) and its Ex form
// (0xF1000213), 116 bytes (a 28B reply is 104 bytes: weight per axle and the reserved bytes are the Ex
// form's only).
//
// Applying sets the options on the current trip one by one through CTrip::SetOption and the five road
// classes (1 freeways, 3 divided highways, 4 primary, 6 secondary, 8 local streets) in three passes
// through CTrip::SetRoadSpeed (preference, first speed table, second speed table; each store sends event
// 143 with its kind and drops the route), then saves the trips, brings the profiles in line and saves
// and reloads the vehicle's named profile ("QORAuto" ... "QORTruck"). Without the trip manager or the
// trip nothing changes and nothing is saved.
//
// Filling reads the trip's options (0 for all of them without the trip); the header is the caller's.
//
// UI thread: the trip module's objects are used as its own screens use them.
#pragma once

#include <cstdint>

constexpr uint32_t kRoutingProfileBytes = 84;
constexpr uint32_t kTruckProfileBytes = 116;
// The reply to "Request Truck Routing Profile" (0xF100028B).
constexpr uint32_t kTruckProfileShortBytes = 104;

// Profile names the apply saves and activates.
constexpr const char16_t* kProfileAuto = u"QORAuto";
constexpr const char16_t* kProfileRv = u"QORRV";
constexpr const char16_t* kProfileMotorcycle = u"QORMotorcycle";
constexpr const char16_t* kProfileBicycle = u"QORBicycle";
constexpr const char16_t* kProfileWalking = u"QORWalking";
constexpr const char16_t* kProfileTruck = u"QORTruck";

// The trip's preference percent of a record level (0 to 4: 200, 150, 100, 75, 50; any other 100), and
// back (any other percent: level 2).
int32_t ProfileLevelToPercent(int32_t level);
int32_t ProfilePercentToLevel(int32_t percent);

// 1 when applied (also without a trip); 0 for a message shorter than its record.
int32_t ApplyRoutingProfile(const uint8_t* message, uint32_t length);
// Weight per axle only for 0xF1000213.
int32_t ApplyTruckRoutingProfile(const uint8_t* message, uint32_t length, uint32_t messageId);

// Fields from offset 16 of the record from the trip (-1 the current trip); 1, or 0 when the record is
// shorter than 84 (104 for 0xF100028B, 116 for 0xF1000213).
int32_t FillRoutingProfile(int32_t tripId, uint8_t* record, uint32_t capacity);
// 0xF1000213 writes weight per axle and zeroes 108 to 115; 0xF100028B leaves 104 on as they are.
int32_t FillTruckRoutingProfile(int32_t tripId, uint8_t* record, uint32_t capacity, uint32_t messageId);
