/*
 * Translates between fixed-layout profile records and the options of a trip, in both directions.
 * The two Apply functions check the length, take the current trip once, write its options and road
 * classes, and finish by saving and reloading a named profile, so that last step must see every
 * option already set. The two Fill functions read a trip chosen by id and write the same offsets
 * back, leaving the bytes before offset 16 untouched. Both directions share the offset tables, the
 * five-class list and the level table, so a changed entry affects reading and writing together.
 */
#include "qorapp/qorsdkmain/RoutingProfile.h"

#include <cstring>

#include "LiveMsg/MsgBytes.h"
#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "msg/MsgRecords.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

using namespace msgwire;

namespace {

// The five road classes the records carry, in record order.
constexpr int32_t kRecordClasses[] = {1, 3, 4, 6, 8};
constexpr uint32_t kClassCount = sizeof kRecordClasses / sizeof kRecordClasses[0];
// Each class takes a level and a speed, 4 bytes each.
constexpr uint32_t kClassStride = 8;

// The index is the level, so level 0 is 200 percent and level 4 is 50. The reverse lookup returns
// the first match, so the values must stay distinct for a level to survive the round trip.
constexpr int32_t kLevelPercents[] = {200, 150, 100, 75, 50};
constexpr int32_t kDefaultPercent = 100;
// Must stay the index of kDefaultPercent in the table above, so that both fallbacks mean the same
// 100 percent.
constexpr int32_t kDefaultLevel = 2;

// Record vehicles 0 to 4 and the trip's vehicle types.
constexpr int32_t kRecordVehicleTypes[] = {int32_t(TripVehicle::kAuto), int32_t(TripVehicle::kRV),
                                           int32_t(TripVehicle::kMotorcycle), int32_t(TripVehicle::kBicycle),
                                           int32_t(TripVehicle::kWalking)};
// Runs parallel to kRecordVehicleTypes: one vehicle number indexes both arrays, so entries must be
// added or moved in both, together with the count below.
constexpr const char16_t* kRecordVehicleProfiles[] = {kProfileAuto, kProfileRv, kProfileMotorcycle,
                                                      kProfileBicycle, kProfileWalking};
constexpr int32_t kRecordVehicleCount = 5;

// Toll choices.
constexpr int32_t kTollUse = 0;   // TollClosed 1, TollAvoid 0
constexpr int32_t kTollAvoid = 1; // TollClosed 0, TollAvoid 1
constexpr int32_t kTollAny = 2;   // both 0

// "Routing Profile" offsets.
namespace car {
constexpr uint32_t kBreakTime = 16;
constexpr uint32_t kBreakWait = 20;
constexpr uint32_t kVehicle = 24;
constexpr uint32_t kRouteType = 28;
constexpr uint32_t kHazardous = 32; // i16
// Two 16-bit fields share bytes 32 to 35, which is why the next 32-bit field starts at 36.
constexpr uint32_t kBorders = 34;   // i16
constexpr uint32_t kCongestion = 36;
constexpr uint32_t kToll = 40;
// Five classes of 8 bytes fill 44 to 83, exactly up to the 84 bytes the length check demands.
constexpr uint32_t kClasses = 44;
constexpr int32_t kRouteTypeMax = 2;
} // namespace car

// "Truck Routing Profile" offsets.
namespace truck {
constexpr uint32_t kBreakTime = 16;
constexpr uint32_t kBreakWait = 20;
constexpr uint32_t kRouteType = 24;
constexpr uint32_t kBorders = 28;
constexpr uint32_t kToll = 32;
constexpr uint32_t kTruckRoadsNotRequired = 36; // i16
constexpr uint32_t kNationalNetwork = 38;       // i16
constexpr uint32_t kFiftyThreeFoot = 40;        // i16
constexpr uint32_t kHazardousFlag = 42;         // i16
constexpr uint32_t kHazardousType = 44;
// The five classes end at 48 + 5 * 8 = 88, where the length field begins.
constexpr uint32_t kClasses = 48;
constexpr uint32_t kLength = 88;
constexpr uint32_t kWidth = 92;
constexpr uint32_t kHeight = 96;
constexpr uint32_t kWeight = 100;
constexpr uint32_t kWeightPerAxle = 104;
// 108 + 8 = 116, the full record. The short reply stops at 104, before weight per axle.
constexpr uint32_t kReserved = 108;
constexpr uint32_t kReservedBytes = 8;
constexpr int32_t kRouteTypeMax = 1;
constexpr int16_t kHazardousOn = 1;
} // namespace truck

constexpr const char* kUserSettings = "User Settings";
constexpr const char* kHazmatTypeKey = "HazmatType";

// The current trip with its manager; both null without either.
struct Current {
    TripManager* manager = nullptr;
    CTrip* trip = nullptr;
    Current() {
        manager = Trip_GetManager();
        trip = manager ? manager->GetTrip(TripManager::kCurrentTrip) : nullptr;
        // A manager without a current trip counts as no manager, so a non-null manager implies a
        // non-null trip. SaveAndActivate relies on this and tests only the manager.
        if (trip == nullptr) manager = nullptr;
    }
    // Does nothing without a trip, which lets the apply functions run straight through without
    // checking.
    void Set(int32_t option, int32_t value) const {
        if (trip) trip->SetOption(option, value);
    }
};

// A break needs both its time and its wait. If either is 0 both options are cleared, so time 240
// with wait 0 stores 0 and 0 and leaves no half-set pair.
void ApplyBreak(const Current& c, const uint8_t* m, uint32_t timeAt, uint32_t waitAt) {
    const int32_t time = GetI32(m + timeAt);
    const int32_t wait = GetI32(m + waitAt);
    const bool both = time != 0 && wait != 0;
    c.Set(TripOption::kBreakTime, both ? time : 0);
    c.Set(TripOption::kBreakWaitTime, both ? wait : 0);
}

// Splits one choice into two options that are written together, so 1 gives closed 0 and avoid 1. A
// value outside 0 to 2 leaves both options as they were.
void ApplyToll(const Current& c, int32_t choice) {
    if (choice != kTollUse && choice != kTollAvoid && choice != kTollAny) return;
    c.Set(TripOption::kTollClosed, choice == kTollUse ? 1 : 0);
    c.Set(TripOption::kTollAvoid, choice == kTollAvoid ? 1 : 0);
}

// Three passes over the five classes: preferences, then the first speed table, then the second.
void ApplyClasses(const Current& c, const uint8_t* m, uint32_t at) {
    // The loops below call the trip directly instead of going through Set, so they need their own
    // check.
    if (c.trip == nullptr) return;
    for (uint32_t i = 0; i < kClassCount; ++i)
        c.trip->SetRoadSpeed(CTrip::kRoadWeightKind, kRecordClasses[i],
                             ProfileLevelToPercent(GetI32(m + at + i * kClassStride)));
    // Both speed tables receive the same record value. For cars, class 3 has index 1, so its level
    // is at 44 + 8 = 52 and its speed at 56.
    for (int32_t kind : {CTrip::kRoadSpeed1Kind, CTrip::kRoadSpeed2Kind})
        for (uint32_t i = 0; i < kClassCount; ++i)
            c.trip->SetRoadSpeed(kind, kRecordClasses[i], GetI32(m + at + i * kClassStride + 4));
}

void SaveAndActivate(const Current& c, const char16_t* profile) {
    if (c.manager == nullptr) return;
    if (!c.manager->IsUserTrip(TripManager::kCurrentTrip))
        c.trip->SaveToFile();
    else
        c.manager->SaveUserTrips();
    // Profiles are synced before the named one is saved, and the load comes last so that it picks
    // up what was just saved.
    c.manager->SyncProfiles();
    CWideString name;
    name.Assign(profile);
    c.manager->SaveProfile(name);
    c.manager->LoadProfile(name);
}

int32_t Option(int32_t tripId, int32_t option) {
    return TripApi_GetOption(tripId, option);
}

// The toll choice of the pair, or the field as it was.
int32_t TollChoice(int32_t tripId, int32_t current) {
    // TollClosed 1 with TollAvoid 1 matches no choice, so the caller's own value is handed back
    // and the field stays unchanged.
    const int32_t closed = Option(tripId, TripOption::kTollClosed);
    const int32_t avoid = Option(tripId, TripOption::kTollAvoid);
    if (closed == 1 && avoid == 0) return kTollUse;
    if (closed == 0 && avoid == 1) return kTollAvoid;
    if (closed == 0 && avoid == 0) return kTollAny;
    return current;
}

void FillClasses(int32_t tripId, uint8_t* record, uint32_t at) {
    TripManager* manager = Trip_GetManager();
    const CTrip* trip = manager ? manager->GetTrip(tripId) : nullptr;
    for (uint32_t i = 0; i < kClassCount; ++i) {
        // Without a trip the percent is 0, which is not in the table, so the record gets level 2
        // and speed 0 for each class.
        const int32_t percent = trip ? trip->GetRoadSpeed(CTrip::kRoadWeightKind, kRecordClasses[i]) : 0;
        // Only the second speed table is read back; applying writes the same speed to both.
        const int32_t speed = trip ? trip->GetRoadSpeed(CTrip::kRoadSpeed2Kind, kRecordClasses[i]) : 0;
        PutI32(record + at + i * kClassStride, ProfilePercentToLevel(percent));
        PutI32(record + at + i * kClassStride + 4, speed);
    }
}

} // namespace

int32_t ProfileLevelToPercent(int32_t level) {
    return level >= 0 && level < int32_t(sizeof kLevelPercents / sizeof kLevelPercents[0])
               ? kLevelPercents[level]
               : kDefaultPercent;
}

// Exact matches only, with no rounding to the nearest level: 150 gives level 1, while 120 gives
// level 2.
int32_t ProfilePercentToLevel(int32_t percent) {
    for (int32_t level = 0; level < int32_t(sizeof kLevelPercents / sizeof kLevelPercents[0]); ++level)
        if (kLevelPercents[level] == percent) return level;
    return kDefaultLevel;
}

int32_t ApplyRoutingProfile(const uint8_t* m, uint32_t length) {
    if (m == nullptr || length < kRoutingProfileBytes) return 0;
    const Current c;
    ApplyBreak(c, m, car::kBreakTime, car::kBreakWait);
    const int32_t vehicle = GetI32(m + car::kVehicle);
    const bool known = vehicle >= 0 && vehicle < kRecordVehicleCount;
    // An unknown vehicle is driven as a car, and saved as one: it must not overwrite another profile.
    c.Set(TripOption::kVehicleType, known ? kRecordVehicleTypes[vehicle] : int32_t(TripVehicle::kAuto));
    const int32_t routeType = GetI32(m + car::kRouteType);
    // An out-of-range route type is skipped, not clamped, so the trip keeps its previous one.
    // Trucks accept only 0 and 1, cars also 2.
    if (routeType >= 0 && routeType <= car::kRouteTypeMax) c.Set(TripOption::kRouteType, routeType);
    const int16_t hazardous = GetI16(m + car::kHazardous);
    // The trip's type is one above the record's number, so a record value of 3 is stored as 4.
    if (hazardous != 0) c.Set(TripOption::kHazType, int32_t(hazardous) + 1);
    // Only exactly 1 opens the zones; 2 or -1 stores 0.
    c.Set(TripOption::kCongestionZonesOpen, GetI32(m + car::kCongestion) == 1 ? 1 : 0);
    ApplyClasses(c, m, car::kClasses);
    ApplyToll(c, GetI32(m + car::kToll));
    SaveAndActivate(c, known ? kRecordVehicleProfiles[vehicle] : kProfileAuto);
    return 1;
}

int32_t ApplyTruckRoutingProfile(const uint8_t* m, uint32_t length, uint32_t messageId) {
    if (m == nullptr || length < kTruckProfileBytes) return 0;
    const Current c;
    ApplyBreak(c, m, truck::kBreakTime, truck::kBreakWait);
    const int32_t routeType = GetI32(m + truck::kRouteType);
    if (routeType >= 0 && routeType <= truck::kRouteTypeMax) c.Set(TripOption::kRouteType, routeType);
    c.Set(TripOption::kBordersOpen, GetI32(m + truck::kBorders));
    ApplyToll(c, GetI32(m + truck::kToll));
    // The record says "not required" and the option says "restricted", so the sense flips: 0 in
    // the record stores 1. FillTruckRoutingProfile flips it back.
    c.Set(TripOption::kRestrTrucks, GetI16(m + truck::kTruckRoadsNotRequired) == 0 ? 1 : 0);
    c.Set(TripOption::kNationalNetwork, GetI16(m + truck::kNationalNetwork));
    c.Set(TripOption::kFiftyThreeFootRouting, GetI16(m + truck::kFiftyThreeFoot));
    const int32_t hazardousType = GetI32(m + truck::kHazardousType);
    // The type counts only while the flag is exactly 1; otherwise the trip gets 0.
    c.Set(TripOption::kHazType, GetI16(m + truck::kHazardousFlag) == truck::kHazardousOn ? hazardousType : 0);
    // The setting takes the record's type whatever the flag says, so with flag 0 and type 3 the
    // trip holds 0 and the setting 3.
    Config_SetUserInt(kUserSettings, kHazmatTypeKey, hazardousType);
    ApplyClasses(c, m, truck::kClasses);
    c.Set(TripOption::kLength, GetI32(m + truck::kLength));
    c.Set(TripOption::kWidth, GetI32(m + truck::kWidth));
    c.Set(TripOption::kHeight, GetI32(m + truck::kHeight));
    c.Set(TripOption::kWeight, GetI32(m + truck::kWeight));
    // Both ids have passed the 116-byte check, so the field is present either way; the id alone
    // decides whether it is used.
    if (messageId == MSG_ID_TruckRoutingProfileEx)
        c.Set(TripOption::kWeightPerAxle, GetI32(m + truck::kWeightPerAxle));
    SaveAndActivate(c, kProfileTruck);
    return 1;
}

int32_t FillRoutingProfile(int32_t tripId, uint8_t* r, uint32_t capacity) {
    if (r == nullptr || capacity < kRoutingProfileBytes) return 0;
    PutI32(r + car::kBreakTime, Option(tripId, TripOption::kBreakTime));
    PutI32(r + car::kBreakWait, Option(tripId, TripOption::kBreakWaitTime));
    const int32_t vehicleType = Option(tripId, TripOption::kVehicleType);
    // A vehicle type outside the table writes nothing, and the field keeps what the caller put
    // there.
    for (int32_t v = 0; v < kRecordVehicleCount; ++v)
        if (kRecordVehicleTypes[v] == vehicleType) PutI32(r + car::kVehicle, v);
    PutI32(r + car::kRouteType, Option(tripId, TripOption::kRouteType));
    // The record gets a plain flag here, so a trip type of 4 is reported as 1.
    PutI16(r + car::kHazardous, Option(tripId, TripOption::kHazType) >= 1 ? 1 : 0);
    PutI16(r + car::kBorders, Option(tripId, TripOption::kBordersOpen) != 0 ? 1 : 0);
    PutI32(r + car::kCongestion, Option(tripId, TripOption::kCongestionZonesOpen));
    // The field is read before it is written, because TollChoice may return it unchanged; the
    // caller must have initialised it.
    PutI32(r + car::kToll, TollChoice(tripId, GetI32(r + car::kToll)));
    FillClasses(tripId, r, car::kClasses);
    return 1;
}

int32_t FillTruckRoutingProfile(int32_t tripId, uint8_t* r, uint32_t capacity, uint32_t messageId) {
    const bool ex = messageId == MSG_ID_TruckRoutingProfileEx;
    // Any id but the Ex one is filled in the short form, so 104 bytes are enough and nothing at or
    // past offset 104 may be written for it.
    if (r == nullptr || capacity < (ex ? kTruckProfileBytes : kTruckProfileShortBytes)) return 0;
    PutI32(r + truck::kBreakTime, Option(tripId, TripOption::kBreakTime));
    PutI32(r + truck::kBreakWait, Option(tripId, TripOption::kBreakWaitTime));
    PutI32(r + truck::kRouteType, Option(tripId, TripOption::kRouteType));
    PutI32(r + truck::kBorders, Option(tripId, TripOption::kBordersOpen));
    PutI32(r + truck::kToll, TollChoice(tripId, GetI32(r + truck::kToll)));
    // Inverse of the apply step; a missing trip reads as 0 and therefore reports 1.
    PutI16(r + truck::kTruckRoadsNotRequired, Option(tripId, TripOption::kRestrTrucks) == 0 ? 1 : 0);
    PutI16(r + truck::kNationalNetwork, Option(tripId, TripOption::kNationalNetwork) != 0 ? 1 : 0);
    PutI16(r + truck::kFiftyThreeFoot, Option(tripId, TripOption::kFiftyThreeFootRouting) != 0 ? 1 : 0);
    const int32_t hazardous = Option(tripId, TripOption::kHazType);
    PutI16(r + truck::kHazardousFlag, hazardous != 0 ? 1 : 0);
    PutI32(r + truck::kHazardousType, hazardous);
    FillClasses(tripId, r, truck::kClasses);
    PutI32(r + truck::kLength, Option(tripId, TripOption::kLength));
    PutI32(r + truck::kWidth, Option(tripId, TripOption::kWidth));
    PutI32(r + truck::kHeight, Option(tripId, TripOption::kHeight));
    PutI32(r + truck::kWeight, Option(tripId, TripOption::kWeight));
    if (ex) {
        PutI32(r + truck::kWeightPerAxle, Option(tripId, TripOption::kWeightPerAxle));
        std::memset(r + truck::kReserved, 0, truck::kReservedBytes);
    }
    return 1;
}
