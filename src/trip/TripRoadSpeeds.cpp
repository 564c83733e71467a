// The trip's speed model: road weights per road class, two speed tables by vehicle type and road
// class, and the optional per-jurisdiction copies of the vehicle's speeds.
#include <cstring>

#include "dqorutil/CHeap.h"
#include "trip/CTrip.h"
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
            FreeTable(table, r);
            return nullptr;
        }
        CopyRow(table[r], row);
    }
    return table;
}

} // namespace

void CTrip::InitRoadSpeeds() {
    for (int32_t& weight : m_roadWeights)
        weight = kDefaultRoadWeight;
    for (int32_t v : {kAuto, kVan, kMotorcycle}) {
        CopyRow(m_roadSpeeds1[v], kCarSpeeds1);
        CopyRow(m_roadSpeeds2[v], kCarSpeeds2);
    }
    CopyRow(m_roadSpeeds1[kRv], kHeavySpeeds1);
    CopyRow(m_roadSpeeds2[kRv], kRvSpeeds2);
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
    for (const auto& f : flat) {
        FillRow(m_roadSpeeds1[f.vehicle], f.speed);
        FillRow(m_roadSpeeds2[f.vehicle], f.speed);
    }
}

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

void CTrip::AllocJurisdictionSpeeds() {
    const TripRegionTables* regions = Trip_GetRegionTables();
    int32_t n = 0;
    if (regions)
        n = GetOption(TripOption::kCountriesAsStates) ? regions->CountryCount() : regions->StateCount();
    if (n < 0) n = 0;
    if (HasJurisdictionSpeeds() && m_jurisdictionCount == n) return;
    FreeJurisdictionSpeeds();
    if (n == 0) return;
    int32_t vehicle = GetOption(TripOption::kVehicleType);
    if (!ValidVehicle(vehicle)) vehicle = kAuto;
    m_jurisdictionSpeeds1 = MakeTable(n, m_roadSpeeds1[vehicle]);
    m_jurisdictionSpeeds2 = MakeTable(n, m_roadSpeeds2[vehicle]);
    m_jurisdictionCount = n;
    // Both tables or neither.
    if (!HasJurisdictionSpeeds()) FreeJurisdictionSpeeds();
}

void CTrip::FreeJurisdictionSpeeds() {
    FreeTable(m_jurisdictionSpeeds1, m_jurisdictionSpeeds1 ? m_jurisdictionCount : 0);
    FreeTable(m_jurisdictionSpeeds2, m_jurisdictionSpeeds2 ? m_jurisdictionCount : 0);
    m_jurisdictionSpeeds1 = nullptr;
    m_jurisdictionSpeeds2 = nullptr;
}

int32_t* CTrip::JurisdictionSpeedRow(int32_t which, int32_t row) const {
    if (!HasJurisdictionSpeeds() || row < 0 || row >= m_jurisdictionCount) return nullptr;
    return which == 1 ? m_jurisdictionSpeeds2[row] : m_jurisdictionSpeeds1[row];
}

void CTrip::CopyJurisdictionSpeedsFrom(const CTrip& source) {
    FreeJurisdictionSpeeds();
    const int32_t n = source.m_jurisdictionCount;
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
