// The trip's speed model: road weights per road class, two speed tables by vehicle type and road
// class, and the optional per-jurisdiction copies of the vehicle's speeds.
#include <cstring>

#include "dqorutil/CHeap.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"
#include "trip/TripRegions.h"

namespace {

constexpr int32_t kDefaultRoadWeight = 100; // percent

// Default speeds in miles per hour by road class 0..8.
constexpr int32_t kCarSpeeds1[CTrip::kRoadClasses] = {1, 65, 65, 45, 30, 5, 25, 30, 18};
constexpr int32_t kCarSpeeds2[CTrip::kRoadClasses] = {1, 55, 55, 30, 20, 5, 15, 25, 10};
constexpr int32_t kHeavySpeeds1[CTrip::kRoadClasses] = {1, 59, 59, 41, 27, 5, 23, 27, 16};
constexpr int32_t kRvSpeeds2[CTrip::kRoadClasses] = {1, 55, 55, 30, 20, 5, 15, 25, 10};
constexpr int32_t kTruckSpeeds2[CTrip::kRoadClasses] = {1, 50, 50, 27, 18, 5, 14, 23, 9};
constexpr int32_t kBicycleSpeed = 10;
constexpr int32_t kWalkingSpeed = 3;
constexpr int32_t kUnmodelledSpeed = 1;

// The values are row numbers in m_roadSpeeds1 and m_roadSpeeds2 and are compared with the vehicle
// type option, so renumbering one moves it to another row of speeds.
enum Vehicle : int32_t {
    kAuto = 0,
    kVan = 1,
    kRv = 2,
    kTruck = 3,
    kBus = 4,
    kTruckEdit = 5,
    kMotorcycle = 6,
    kBicycle = 7,
    kWalking = 8,
    kCrowFlies = 9,
    kCarpool = 10,
    kTaxi = 11,
};

constexpr const char* kSpeedRowTag = "TripSpeedRow";
constexpr const char* kSpeedTableTag = "TripSpeedTable";

void CopyRow(int32_t* out, const int32_t* row) {
    std::memcpy(out, row, sizeof(int32_t) * CTrip::kRoadClasses);
}

void FillRow(int32_t* out, int32_t speed) {
    for (int32_t c = 0; c < CTrip::kRoadClasses; ++c)
        out[c] = speed;
}

bool ValidClass(int32_t roadClass) {
    return roadClass >= 0 && roadClass < CTrip::kRoadClasses;
}

bool ValidVehicle(int32_t vehicle) {
    return vehicle >= 0 && vehicle < CTrip::kVehicleTypes;
}

// The row count must be the number of rows really allocated, since each row is a block of its own
// and is freed before the array that points to it.
void FreeTable(int32_t** table, int32_t rows) {
    if (table == nullptr) return;
    for (int32_t r = 0; r < rows; ++r)
        ProgramFree(table[r]);
    ProgramFree(table);
}

// A table of rows copies of the row; null when memory runs out.
int32_t** MakeTable(int32_t rows, const int32_t* row) {
    auto** table =
        static_cast<int32_t**>(AllocBlock(sizeof(int32_t*) * size_t(rows), kSpeedTableTag, true, false));
    if (table == nullptr) return nullptr;
    for (int32_t r = 0; r < rows; ++r) {
        table[r] = static_cast<int32_t*>(
            AllocBlock(sizeof(int32_t) * CTrip::kRoadClasses, kSpeedRowTag, true, false));
        if (table[r] == nullptr) {
            // Only the rows before the failed one exist: when row 3 fails, rows 0 to 2 are freed
            // and then the array.
            FreeTable(table, r);
            return nullptr;
        }
        CopyRow(table[r], row);
    }
    return table;
}

} // namespace

// Sets all weights to 100 percent and gives every Vehicle value its rows in both speed tables. The
// per-jurisdiction copies are not touched.
void CTrip::InitRoadSpeeds() {
    for (int32_t& weight : m_roadWeights)
        weight = kDefaultRoadWeight;
    for (int32_t v : {kAuto, kVan, kMotorcycle}) {
        CopyRow(m_roadSpeeds1[v], kCarSpeeds1);
        CopyRow(m_roadSpeeds2[v], kCarSpeeds2);
    }
    CopyRow(m_roadSpeeds1[kRv], kHeavySpeeds1);
    CopyRow(m_roadSpeeds2[kRv], kRvSpeeds2);
    // These share the first table of kRv but are slower in the second: class 1 is 59 in both first
    // tables, then 55 for kRv and 50 here.
    for (int32_t v : {kTruck, kBus, kTruckEdit}) {
        CopyRow(m_roadSpeeds1[v], kHeavySpeeds1);
        CopyRow(m_roadSpeeds2[v], kTruckSpeeds2);
    }
    const struct {
        int32_t vehicle;
        int32_t speed;
    } flat[] = {{kBicycle, kBicycleSpeed},
                {kWalking, kWalkingSpeed},
                {kCrowFlies, kWalkingSpeed},
                {kCarpool, kUnmodelledSpeed},
                {kTaxi, kUnmodelledSpeed}};
    // These vehicles get one speed for all road classes, class 0 included, and the same in both
    // tables, so neither the class nor the marking of a link changes their speed.
    for (const auto& f : flat) {
        FillRow(m_roadSpeeds1[f.vehicle], f.speed);
        FillRow(m_roadSpeeds2[f.vehicle], f.speed);
    }
}

// A class outside the table gives kNotFound, so callers can pass an unchecked class.
int32_t CTrip::RoadWeight(int32_t roadClass) const {
    return ValidClass(roadClass) ? m_roadWeights[roadClass] : kNotFound;
}

int32_t CTrip::RoadSpeed1(int32_t vehicleType, int32_t roadClass) const {
    return ValidVehicle(vehicleType) && ValidClass(roadClass) ? m_roadSpeeds1[vehicleType][roadClass]
                                                              : kNotFound;
}

int32_t CTrip::RoadSpeed2(int32_t vehicleType, int32_t roadClass) const {
    return ValidVehicle(vehicleType) && ValidClass(roadClass) ? m_roadSpeeds2[vehicleType][roadClass]
                                                              : kNotFound;
}

// Makes one row per country or per state, as the option says, in each of two tables, every row
// starting as a copy of the current vehicle's speeds. Without region tables, or with an empty
// list, the trip ends up with no such tables.
void CTrip::AllocJurisdictionSpeeds() {
    const TripRegionTables* regions = Trip_GetRegionTables();
    int32_t n = 0;
    if (regions)
        n = GetOption(TripOption::kCountriesAsStates) ? regions->CountryCount() : regions->StateCount();
    if (n < 0) n = 0;
    // Tables that already have the right number of rows are kept with their present values,
    // changed ones included, whichever vehicle they were copied from.
    if (HasJurisdictionSpeeds() && m_jurisdictionCount == n) return;
    FreeJurisdictionSpeeds();
    if (n == 0) return;
    int32_t vehicle = GetOption(TripOption::kVehicleType);
    // An unknown vehicle type is treated as kAuto, since it would otherwise index past the speed
    // tables.
    if (!ValidVehicle(vehicle)) vehicle = kAuto;
    m_jurisdictionSpeeds1 = MakeTable(n, m_roadSpeeds1[vehicle]);
    m_jurisdictionSpeeds2 = MakeTable(n, m_roadSpeeds2[vehicle]);
    // The count must be set before the check below: when only one table could be made,
    // FreeJurisdictionSpeeds needs it to free that table's rows.
    m_jurisdictionCount = n;
    // Both tables or neither.
    if (!HasJurisdictionSpeeds()) FreeJurisdictionSpeeds();
}

void CTrip::FreeJurisdictionSpeeds() {
    // A table that was never made is passed with no rows, so the count is used only where rows
    // exist.
    FreeTable(m_jurisdictionSpeeds1, m_jurisdictionSpeeds1 ? m_jurisdictionCount : 0);
    FreeTable(m_jurisdictionSpeeds2, m_jurisdictionSpeeds2 ? m_jurisdictionCount : 0);
    m_jurisdictionSpeeds1 = nullptr;
    m_jurisdictionSpeeds2 = nullptr;
}

// Returns a pointer into the live table, writable even though the method is const, and valid until
// the tables are freed. A row of -1, as JurisdictionIndex gives for an absent code, leads to null.
// A value of 1 for which selects the second table and anything else the first.
int32_t* CTrip::JurisdictionSpeedRow(int32_t which, int32_t row) const {
    if (!HasJurisdictionSpeeds() || row < 0 || row >= m_jurisdictionCount) return nullptr;
    return which == 1 ? m_jurisdictionSpeeds2[row] : m_jurisdictionSpeeds1[row];
}

// Meant for a source that has both tables, since their rows are read without a further check. When
// memory runs out this trip is left with neither table, its earlier ones having been freed first.
void CTrip::CopyJurisdictionSpeedsFrom(const CTrip& source) {
    FreeJurisdictionSpeeds();
    const int32_t n = source.m_jurisdictionCount;
    // The rows of vehicle 0 serve only as first contents; the loop below overwrites them with the
    // source's rows.
    m_jurisdictionSpeeds1 = MakeTable(n, source.m_roadSpeeds1[0]);
    m_jurisdictionSpeeds2 = MakeTable(n, source.m_roadSpeeds2[0]);
    m_jurisdictionCount = n;
    if (!HasJurisdictionSpeeds()) {
        FreeJurisdictionSpeeds();
        return;
    }
    for (int32_t r = 0; r < n; ++r) {
        CopyRow(m_jurisdictionSpeeds1[r], source.m_jurisdictionSpeeds1[r]);
        CopyRow(m_jurisdictionSpeeds2[r], source.m_jurisdictionSpeeds2[r]);
    }
}

// The comparison is not symmetric: when only this trip has jurisdiction tables the result can be
// true, while the same question asked of the other trip gives false.
bool CTrip::SpeedsEqual(const CTrip& source) const {
    if (std::memcmp(m_roadSpeeds1, source.m_roadSpeeds1, sizeof m_roadSpeeds1) != 0 ||
        std::memcmp(m_roadSpeeds2, source.m_roadSpeeds2, sizeof m_roadSpeeds2) != 0 ||
        std::memcmp(m_roadWeights, source.m_roadWeights, sizeof m_roadWeights) != 0)
        return false;
    // A copy keeps this trip's own jurisdiction tables when source has none.
    if (!source.HasJurisdictionSpeeds()) return true;
    // The counts must agree before the rows are compared, because the loop uses this trip's count
    // to index both trips' tables.
    if (!HasJurisdictionSpeeds() || m_jurisdictionCount != source.m_jurisdictionCount) return false;
    const size_t rowBytes = sizeof(int32_t) * kRoadClasses;
    for (int32_t r = 0; r < m_jurisdictionCount; ++r)
        if (std::memcmp(m_jurisdictionSpeeds1[r], source.m_jurisdictionSpeeds1[r], rowBytes) != 0 ||
            std::memcmp(m_jurisdictionSpeeds2[r], source.m_jurisdictionSpeeds2[r], rowBytes) != 0)
            return false;
    return true;
}

// ---- look-ups and changes ----

namespace {

constexpr int32_t kMinVehicleSpeedKind = 1;

} // namespace

// Kinds from 1 up are speeds and take the minimum for speeds; kind 0 is the road weight with a
// minimum of its own. The upper limit is the same for both.
bool CTrip::IsStorableValue(int32_t kind, int32_t value) {
    const int32_t lower = kind >= kMinVehicleSpeedKind ? kMinSpeed : kMinWeight;
    return value >= lower && value <= kMaxStoredValue;
}

// Weights do not depend on the vehicle, while both speed kinds are read for the vehicle type set
// in the options. An unknown kind, class or vehicle gives kNotFound.
int32_t CTrip::GetRoadSpeed(int32_t kind, int32_t roadClass) const {
    const int32_t vehicle = GetOption(TripOption::kVehicleType);
    switch (kind) {
    case kRoadWeightKind:
        return RoadWeight(roadClass);
    case kRoadSpeed1Kind:
        return RoadSpeed1(vehicle, roadClass);
    case kRoadSpeed2Kind:
        return RoadSpeed2(vehicle, roadClass);
    default:
        return kNotFound;
    }
}

// An unknown kind and a refused value return before anything is stored, sent or invalidated, each
// with its own result. Per-jurisdiction copies made earlier keep their old values.
int32_t CTrip::SetRoadSpeed(int32_t kind, int32_t roadClass, int32_t value) {
    if (kind < kRoadWeightKind || kind > kRoadSpeed2Kind) return kChangeNone;
    if (!IsStorableValue(kind, value)) return kRoadSpeedRefused;
    const int32_t vehicle = GetOption(TripOption::kVehicleType);
    if (ValidClass(roadClass)) {
        if (kind == kRoadWeightKind)
            m_roadWeights[roadClass] = value;
        else if (ValidVehicle(vehicle))
            (kind == kRoadSpeed1Kind ? m_roadSpeeds1 : m_roadSpeeds2)[vehicle][roadClass] = value;
    }
    Trip_SendValue(kEventTripOptionChanged, kind);
    Invalidate(kChangeRoute);
    return kChangeRoute;
}

// Checks all weights before copying any, so one bad value leaves the old row whole. Unlike
// SetRoadSpeed it sends no event and does not invalidate the route; that is left to the caller.
bool CTrip::StoreWeights(const int32_t* weights) {
    for (int32_t c = 0; c < kRoadClasses; ++c)
        if (!IsStorableValue(kRoadWeightKind, weights[c])) return false;
    CopyRow(m_roadWeights, weights);
    return true;
}

// Both rows are checked before either is written, so the two tables of a vehicle never end up half
// replaced.
bool CTrip::StoreSpeedRows(int32_t vehicleType, const int32_t* speeds1, const int32_t* speeds2) {
    if (!ValidVehicle(vehicleType)) return false;
    for (int32_t c = 0; c < kRoadClasses; ++c)
        if (!IsStorableValue(kRoadSpeed1Kind, speeds1[c]) || !IsStorableValue(kRoadSpeed2Kind, speeds2[c]))
            return false;
    CopyRow(m_roadSpeeds1[vehicleType], speeds1);
    CopyRow(m_roadSpeeds2[vehicleType], speeds2);
    return true;
}

// Hands out the table itself, not a copy, so the pointer ends with the next
// FreeJurisdictionSpeeds; it is null when no tables are held.
int32_t** CTrip::GetJurisdictionSpeedTable(int32_t which) const {
    return which == 1 ? m_jurisdictionSpeeds2 : m_jurisdictionSpeeds1;
}

int32_t CTrip::GetJurisdictionSpeed(int32_t which, int32_t code, int32_t roadClass) const {
    const TripRegionTables* regions = Trip_GetRegionTables();
    if (!HasJurisdictionSpeeds() || regions == nullptr || !ValidClass(roadClass)) return kNotFound;
    // The kind must follow the same option that sized the tables in AllocJurisdictionSpeeds,
    // because the index found in that list is used as the row number.
    const int32_t kind = GetOption(TripOption::kCountriesAsStates) ? TripRegionTables::kCountryKind
                                                                   : TripRegionTables::kStateKind;
    const int32_t* row = JurisdictionSpeedRow(which, regions->JurisdictionIndex(code, kind));
    return row ? row[roadClass] : kNotFound;
}

// With the default speeds and no jurisdiction tables a car gets 18 here and a truck 16.
int32_t CTrip::GetLocalRoadSpeed(int32_t jurisdiction) const {
    constexpr int32_t kLocalClass = 8;
    constexpr int32_t kFirstTable = 0;
    // A jurisdiction the tables do not place (a stop without a state) takes the vehicle's own speed
    // rather than none, which would make the stretch take no time.
    if (HasJurisdictionSpeeds()) {
        const int32_t speed = GetJurisdictionSpeed(kFirstTable, jurisdiction, kLocalClass);
        if (speed > 0) return speed;
    }
    return RoadSpeed1(GetOption(TripOption::kVehicleType), kLocalClass);
}

// Picks the speed of one segment from the vehicle's own tables or from the jurisdiction's row,
// with marked choosing the second table, and then holds it within the bounds if both are given.
// Calls for successive segments share lastJurisdiction, so their order matters.
int32_t CTrip::GetSegmentSpeed(int32_t roadClass, bool marked, const uint8_t* jurisdiction,
                               int32_t* lastJurisdiction, int32_t lower, int32_t upper) const {
    // Wraps any class into 0 to 8, negative ones too, since the remainder of a negative number is
    // negative in C++: 10 becomes 1 and -1 becomes 8.
    const int32_t roadClassIndex = ((roadClass % kRoadClasses) + kRoadClasses) % kRoadClasses;
    const int32_t vehicle = GetOption(TripOption::kVehicleType);
    const int32_t kind = marked ? kRoadSpeed2Kind : kRoadSpeed1Kind;
    // Cycling and walking return here, so they ignore jurisdictions and traffic bounds and leave
    // the caller's last jurisdiction as it was.
    if (vehicle == kBicycle || vehicle == kWalking) return GetRoadSpeed(kind, roadClassIndex);
    int32_t speed;
    if (!HasJurisdictionSpeeds()) {
        speed = GetRoadSpeed(kind, roadClassIndex);
    } else {
        const bool countries = GetOption(TripOption::kCountriesAsStates) != 0;
        // The first byte of the pair is used when countries count as states and the second
        // otherwise; 0 means that the link names none.
        int32_t code = jurisdiction ? jurisdiction[countries ? 0 : 1] : 0;
        int32_t held = 0;
        // Without a caller's variable the reference binds to a local 0, so a link that names no
        // jurisdiction has nothing to inherit.
        int32_t& last = lastJurisdiction ? *lastJurisdiction : held;
        // A link without a code takes the last one named, and a link with a code becomes the last
        // one for the segments after it.
        if (code == 0)
            code = last;
        else
            last = code;
        speed = GetJurisdictionSpeed(marked ? 1 : 0, code, roadClassIndex);
    }
    // One negative bound is enough to turn the limits off. With bounds 20 and 45 a speed of 65
    // becomes 45 and one of 10 becomes 20; if the bounds cross, the upper one wins because it is
    // applied last.
    if (lower < 0 || upper < 0) return speed;
    if (speed < lower) speed = lower;
    if (speed > upper) speed = upper;
    return speed;
}
