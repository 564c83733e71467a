#include "trip/route/RouteCostParams.h"

#include <cstring>

#include "dqorutil/Rounding.h"
#include "trip/TripOptions.h"

namespace {

namespace V = TripVehicle;
namespace R = TripRouteType;

// Jurisdiction codes of the groups.
constexpr int32_t kGroup1Codes[] = {37, 137, 224};
constexpr int32_t kGroup2Code = 223;

// Built-in factors, in RouteCostFactor order (TurnScale is set by ScaleTurnCosts).
constexpr double kInitialFactors[kRouteCostFactorCount] = {1.05, 1.3, 1.3, 0.5,  3.0,  0.95, 0.98, 0.9, 1.25,
                                                           0.5,  0.5, 0.5, 0.25, 10.0, 20.0, 0.9,  0.0, 1.0};
constexpr double kInitialTurnScale = 3.0;
constexpr double kDerivedTurnScale = 0.0;
constexpr double kPlainFactor = 1.0;
constexpr double kGroup1UnnumberedRoadFactor = 1.25;
constexpr double kNonMotorDerivedFactor = 0.9;
constexpr double kDerivedTruckFavouredFactor = 0.95;
constexpr double kDerivedOneWayFactor = 0.9;

// Fixed turn costs.
constexpr int32_t kStraightCost = 1;
constexpr int32_t kNotAllowedCost = 100000;
constexpr int32_t kMarkedMoveCost = 50000;
constexpr uint32_t kLowerClassBandFirst = 16; // entries 16-31 scale entries 0-15
constexpr uint32_t kLowerClassBandSize = 16;
constexpr uint32_t kLocalBandFirst = 32; // entries 32-63: moves onto local roads
constexpr uint32_t kLocalBandEnd = 64;
constexpr uint32_t kMarkedBandFirst = 64; // entries 64-127: marked moves
constexpr int32_t kTruckLocalBandCost = 10000;
// The side turns whose costs the local band repeats.
constexpr uint8_t kLocalBandTurns[] = {kTurnStraight, kTurnKeepRight, kTurnRight,    kTurnSharpRight,
                                       kTurnKeepLeft, kTurnLeft,      kTurnSharpLeft};

// U-turn bases, scaled by the class-8 factor x 0.001.
constexpr int32_t kUTurnBaseRV = 5000;
constexpr int32_t kUTurnBaseTruck = 10000;
constexpr int32_t kUTurnBaseMotorcycle = 1000;
constexpr int32_t kUTurnBaseOther = 2500;
constexpr double kClassFactorScale = 0.001;
constexpr uint32_t kLocalClass = 8;

bool IsNonMotor(uint32_t v) {
    return v == V::kBicycle || v == V::kWalking;
}

bool IsHeavy(uint32_t v) {
    return v == V::kRV || v == V::kTruck;
}

// ---- TollFactor, MarkedLinkFactorMajor, MarkedLinkFactor by vehicle and group ----
struct MarkedFactors {
    double toll;
    double major;
    double marked;
};

MarkedFactors MarkedFactorsFor(uint32_t v, uint32_t group) {
    const bool g1 = group == kCostGroup1;
    switch (v) {
    case V::kAuto:
        return g1 ? MarkedFactors{1.05, 1.3, 1.3} : MarkedFactors{1.05, 1.3, 1.6};
    case V::kRV:
        return g1 ? MarkedFactors{1.1, 1.5, 1.5} : MarkedFactors{1.1, 1.3, 1.6};
    case V::kTruck:
        if (g1) return {1.1, 1.3, 1.3};
        return group == kCostGroup2 ? MarkedFactors{1.1, 1.3, 1.6} : MarkedFactors{1.0, 1.3, 1.6};
    default:
        return {1.05, 1.3, 1.3};
    }
}

// ---- class factors ----
// A row applies to its route type, its vehicle (kOthers: every vehicle without a row of its own for
// that route type) and the groups of its mask (bit g).
constexpr int32_t kOthers = -1;
constexpr uint8_t kAnyGroup = 0x0E;
constexpr uint8_t G(uint32_t g) {
    return uint8_t(1u << g);
}

struct ClassFactorRow {
    uint32_t routeType;
    int32_t vehicle;
    uint8_t groups;
    uint32_t factors[8]; // classes 1..8
};

constexpr ClassFactorRow kClassFactorRows[] = {
    {R::kQuickest, kOthers, G(1), {1001, 1001, 1401, 1626, 4001, 2001, 1626, 3201}},
    {R::kQuickest, kOthers, G(2), {1001, 1001, 1401, 2206, 4001, 2715, 2206, 4343}},
    {R::kQuickest, kOthers, G(3), {1001, 1001, 1901, 2206, 4001, 2715, 2206, 4343}},
    {R::kQuickest, V::kRV, G(1), {1001, 1001, 1401, 1626, 4001, 2701, 1626, 6001}},
    {R::kQuickest, V::kRV, G(2) | G(3), {1001, 1001, 1401, 2206, 4001, 3660, 2206, 8001}},
    {R::kQuickest, V::kTruck, G(1) | G(2), {1001, 1001, 1301, 1501, 4001, 2701, 1501, 8001}},
    {R::kQuickest, V::kTruck, G(3), {1001, 1001, 1401, 1601, 4001, 2801, 1601, 8001}},
    {R::kQuickest, V::kMotorcycle, kAnyGroup, {1001, 1001, 1001, 1001, 1501, 1001, 1001, 3001}},
    {R::kShortest, kOthers, G(1), {1001, 1001, 1081, 1081, 1501, 1151, 1081, 1401}},
    {R::kShortest, kOthers, G(2) | G(3), {1001, 1001, 1001, 1001, 1501, 1001, 1001, 1001}},
    {R::kShortest, V::kRV, kAnyGroup, {1001, 1001, 1081, 1081, 1501, 1151, 1081, 1401}},
    {R::kShortest, V::kTruck, kAnyGroup, {1001, 1001, 1001, 1001, 1501, 1101, 1101, 1201}},
    {R::kShortest, V::kMotorcycle, kAnyGroup, {1001, 1001, 1001, 1001, 1501, 1001, 1001, 3001}},
    // 3000, not 3001, for class 1.
    {R::kAvoidMajorRoads, kOthers, kAnyGroup, {3000, 2300, 2001, 2001, 4001, 1151, 2300, 1401}},
    {R::kAvoidMajorRoads, V::kRV, kAnyGroup, {2300, 2300, 2001, 1501, 4001, 1151, 2300, 8001}},
    {R::kAvoidMajorRoads, V::kTruck, kAnyGroup, {2300, 2300, 2001, 1501, 4001, 2701, 1501, 8001}},
    {R::kAvoidMajorRoads, V::kMotorcycle, kAnyGroup, {3001, 3001, 2251, 1251, 1501, 1001, 1251, 1501}},
    {R::kEconomic, kOthers, G(1), {1001, 1001, 1201, 1301, 2001, 1401, 1301, 2001}},
    {R::kEconomic, kOthers, G(2), {1001, 1001, 1201, 1501, 2001, 1701, 1501, 2501}},
    {R::kEconomic, kOthers, G(3), {1001, 1001, 1401, 1501, 2001, 1701, 1501, 2501}},
    {R::kEconomic, V::kRV, G(1), {1001, 1001, 1201, 1301, 2001, 1701, 1301, 6001}},
    {R::kEconomic, V::kRV, G(2) | G(3), {1001, 1001, 1201, 1501, 2001, 1901, 1501, 8001}},
    {R::kEconomic, V::kTruck, kAnyGroup, {1001, 1001, 1101, 1201, 2001, 1501, 1201, 8001}},
    {R::kEconomic, V::kMotorcycle, kAnyGroup, {1001, 1001, 1001, 1001, 1501, 1001, 1001, 1201}},
};
// Bicycles and walkers, whatever the route type.
constexpr uint32_t kNonMotorClassFactors[8] = {1001, 1001, 1001, 1001, 1501, 1001, 1001, 1001};

// The row of the route type for the vehicle itself, else its "others" row.
const uint32_t* ClassFactorsFor(uint32_t v, uint32_t r, uint32_t group) {
    if (IsNonMotor(v)) return kNonMotorClassFactors;
    if (r > R::kEconomic) r = R::kQuickest;
    const uint32_t* others = nullptr;
    for (const ClassFactorRow& row : kClassFactorRows) {
        if (row.routeType != r || !(row.groups & G(group))) continue;
        if (row.vehicle == int32_t(v)) return row.factors;
        if (row.vehicle == kOthers) others = row.factors;
    }
    return others;
}

// ---- side-turn costs: keep right, right, sharp right, keep left, left, sharp left ----
constexpr uint8_t kSideTurns[6] = {kTurnKeepRight, kTurnRight, kTurnSharpRight,
                                   kTurnKeepLeft,  kTurnLeft,  kTurnSharpLeft};
constexpr int32_t kSideCostsGroup2Heavy[6] = {20, 40, 2000, 40, 90, 2000};
constexpr int32_t kSideCostsGroup2[6] = {40, 90, 130, 20, 40, 60};
constexpr int32_t kSideCostsHeavy[6] = {40, 90, 2000, 20, 40, 2000};
constexpr int32_t kSideCostsPlain[6] = {20, 40, 60, 40, 90, 130};
constexpr int32_t kSideCostsNonMotor[6] = {0, 0, 0, 0, 0, 0};
// The shortest type drives the shortest legal road: its links cost their length, and the quickest
// type's turn prices (30 to 210 metres of road a turn at its class factors) made it 5-40 % longer than
// that in a fifth of all routes over real data, whose roads bend at many junctions. A heavy vehicle
// still pays for the sharp turns it can hardly make.
constexpr int32_t kSideCostsShortest[6] = {0, 0, 0, 0, 0, 0};
constexpr int32_t kSideCostsShortestHeavy[6] = {0, 0, 2000, 0, 0, 2000};

// The quickest type prices a link by the time the route's own estimate gives it, and that estimate
// counts no time for a turn: at the plain prices (a left turn 90, some 5 s of motorway) a car's
// quickest route across Monaco kept to the main roads for 10.5 min where the streets took 10.0 min by
// the same estimate, and 21 of 263 Monaco pairs (7 of 296 in Liechtenstein) had a quicker shortest
// route. A tenth of them still tells apart routes of nearly the same time.
constexpr int32_t kSideCostsQuickest[6] = {2, 4, 6, 4, 9, 13};
constexpr int32_t kSideCostsQuickestGroup2[6] = {4, 9, 13, 2, 4, 6};

const int32_t* SideCostsFor(uint32_t v, uint32_t group, uint32_t r) {
    if (IsNonMotor(v)) return kSideCostsNonMotor;
    if (r == R::kShortest) return IsHeavy(v) ? kSideCostsShortestHeavy : kSideCostsShortest;
    if (group == kCostGroup2) {
        if (IsHeavy(v)) return kSideCostsGroup2Heavy;
        return r == R::kQuickest ? kSideCostsQuickestGroup2 : kSideCostsGroup2;
    }
    if (IsHeavy(v)) return kSideCostsHeavy;
    return r == R::kQuickest ? kSideCostsQuickest : kSideCostsPlain;
}

int32_t UTurnBaseFor(uint32_t v) {
    switch (v) {
    case V::kRV:
        return kUTurnBaseRV;
    case V::kTruck:
        return kUTurnBaseTruck;
    case V::kMotorcycle:
        return kUTurnBaseMotorcycle;
    case V::kBicycle:
    case V::kWalking:
        return 0;
    default:
        return kUTurnBaseOther;
    }
}

} // namespace

uint32_t RouteCostGroupOf(int32_t jurisdiction) {
    for (int32_t code : kGroup1Codes)
        if (jurisdiction == code) return kCostGroup1;
    return jurisdiction == kGroup2Code ? kCostGroup2 : kCostGroup3;
}

// ---- RouteCostSet ----

void RouteCostSet::Init(uint32_t g) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    group = g;
    std::memcpy(factors, kInitialFactors, sizeof factors);
    turnCosts[kTurnStraight] = kStraightCost;
    turnCosts[kTurnNotAllowed] = kNotAllowedCost;
    for (uint32_t i = kMarkedBandFirst; i < kTurnCodeCount; ++i)
        turnCosts[i] = kMarkedMoveCost;
    ScaleTurnCosts(kInitialTurnScale);
}

void RouteCostSet::Derive(uint32_t v, uint32_t r) {
    vehicleType = v;
    routeType = r;
    DeriveFactors();
    DeriveClassFactors();
    SetTurnCosts();
    SetLocalBand();
    SetUTurnCost();
    ScaleTurnCosts(kDerivedTurnScale);
}

void RouteCostSet::DeriveFactors() {
    factors[kUnnumberedRoadFactor] = group == kCostGroup1 ? kGroup1UnnumberedRoadFactor : kPlainFactor;
    factors[kNonMotorFactor] = IsNonMotor(vehicleType) ? kNonMotorDerivedFactor : kPlainFactor;
    if (IsNonMotor(vehicleType) || routeType == R::kShortest) {
        factors[kTollFactor] = kPlainFactor;
        factors[kMarkedLinkFactorMajor] = kPlainFactor;
        factors[kMarkedLinkFactor] = kPlainFactor;
        factors[kTruckFavouredFactor] = kPlainFactor;
        factors[kOneWayFactor] = kPlainFactor;
        return;
    }
    factors[kTruckFavouredFactor] = kDerivedTruckFavouredFactor;
    factors[kOneWayFactor] = kDerivedOneWayFactor;
    const MarkedFactors m = MarkedFactorsFor(vehicleType, group);
    factors[kTollFactor] = m.toll;
    factors[kMarkedLinkFactorMajor] = m.major;
    factors[kMarkedLinkFactor] = m.marked;
}

void RouteCostSet::DeriveClassFactors() {
    const uint32_t* row = ClassFactorsFor(vehicleType, routeType, group);
    if (!row) return; // set 0 (no group) keeps its zeros
    for (uint32_t k = 1; k < kCostRoadClasses; ++k)
        classFactors[k] = row[k - 1];
}

void RouteCostSet::SetTurnCosts() {
    const int32_t* costs = SideCostsFor(vehicleType, group, routeType);
    for (uint32_t i = 0; i < 6; ++i)
        turnCosts[kSideTurns[i]] = costs[i];
}

void RouteCostSet::SetLocalBand() {
    // The whole band afresh: what a truck derivation left there must not outlive it.
    for (uint32_t i = kLocalBandFirst; i < kLocalBandEnd; ++i)
        turnCosts[i] = 0;
    for (uint8_t turn : kLocalBandTurns)
        turnCosts[kTurnOntoLocal + turn] = turnCosts[turn];
    if (vehicleType != V::kTruck) return;
    for (uint32_t i = kLocalBandFirst; i < kLocalBandEnd; ++i)
        turnCosts[i] = kTruckLocalBandCost;
}

void RouteCostSet::SetUTurnCost() {
    turnCosts[kTurnAround] =
        RoundToInt(double(UTurnBaseFor(vehicleType)) * double(classFactors[kLocalClass]) * kClassFactorScale);
}

void RouteCostSet::ScaleTurnCosts(double f) {
    factors[kTurnScale] = f;
    for (uint32_t i = 0; i < kLowerClassBandSize; ++i)
        turnCosts[kLowerClassBandFirst + i] = RoundToInt(double(turnCosts[i]) * f);
}

// ---- RouteCostParams ----

RouteCostParams::RouteCostParams(uint32_t vehicleType, uint32_t routeType)
    : m_vehicleType(vehicleType), m_routeType(routeType) {
    m_sets.SetName("unnamed");
    for (uint32_t g = kCostGroup1; g < kCostGroupCount; ++g)
        AddSet(g);
    SetVehicleAndRoute(vehicleType, routeType, true);
}

void RouteCostParams::AddSet(uint32_t group) {
    RouteCostSet set;
    set.Init(group);
    set.Derive(0, 0);
    set.Derive(m_vehicleType, m_routeType);
    if (m_sets.Count() <= group && !m_sets.SetCount(group + 1)) return; // new slots are zero-filled
    m_sets.Data()[group] = set;
}

void RouteCostParams::SetVehicleAndRoute(uint32_t vehicleType, uint32_t routeType, bool force) {
    if (!force && vehicleType == m_vehicleType && routeType == m_routeType) return;
    m_vehicleType = vehicleType;
    m_routeType = routeType;
    for (uint32_t n = 0; n < m_sets.Count(); ++n)
        m_sets.Data()[n].Derive(vehicleType, routeType);
    ++m_deriveCount;
}

void RouteCostParams::CopyFrom(const RouteCostParams& source) {
    if (&source == this) return;
    m_searchMode = source.m_searchMode;
    m_wholeLevelMask = source.m_wholeLevelMask;
    m_vehicleType = source.m_vehicleType;
    m_routeType = source.m_routeType;
    m_sets = source.m_sets;
    m_selected = false;
    m_currentSetIndex = 0;
    m_currentJurisdiction = kNoJurisdiction;
}

bool RouteCostParams::PricesAs(const RouteCostParams& source) const {
    if (m_searchMode != source.m_searchMode || m_wholeLevelMask != source.m_wholeLevelMask ||
        m_vehicleType != source.m_vehicleType || m_routeType != source.m_routeType ||
        m_sets.Count() != source.m_sets.Count())
        return false;
    for (uint32_t n = 0; n < m_sets.Count(); ++n)
        if (!(m_sets.Data()[n] == source.m_sets.Data()[n])) return false;
    return true;
}

void RouteCostParams::SelectSet(uint32_t n) {
    if (n == m_currentSetIndex || n >= m_sets.Count()) return;
    m_currentSetIndex = n;
    m_selected = true;
}

void RouteCostParams::SelectForJurisdiction(int32_t jurisdiction) {
    if (jurisdiction == m_currentJurisdiction) return;
    SelectSet(RouteCostGroupOf(jurisdiction));
    m_currentJurisdiction = jurisdiction;
}

const RouteCostSet* RouteCostParams::SetForJurisdiction(int32_t jurisdiction) {
    SelectForJurisdiction(jurisdiction);
    return CurrentSet();
}

uint32_t RouteCostParams::ClassFactor(int32_t jurisdiction, uint32_t roadClass) {
    const RouteCostSet* set = SetForJurisdiction(jurisdiction);
    return set && roadClass < kCostRoadClasses ? set->classFactors[roadClass] : 0;
}

int32_t RouteCostParams::TurnCost(int32_t jurisdiction, int32_t edgeKind) {
    const RouteCostSet* set = SetForJurisdiction(jurisdiction);
    return set && edgeKind >= 0 && uint32_t(edgeKind) < kTurnCodeCount ? set->turnCosts[edgeKind] : 0;
}

double RouteCostParams::Factor(int32_t jurisdiction, RouteCostFactor factor) {
    const RouteCostSet* set = SetForJurisdiction(jurisdiction);
    return set && factor < kRouteCostFactorCount ? set->factors[factor] : 0.0;
}

void RouteCostParams::SetStraightCost(int32_t value) {
    for (uint32_t n = 0; n < m_sets.Count(); ++n)
        m_sets.Data()[n].turnCosts[kTurnStraight] = value;
}
