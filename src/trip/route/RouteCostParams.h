// The route cost parameters of one trip: the search mode (1 backwards from the destination, the
// normal case; 0 forwards), the whole-level mask, and one RouteCostSet per jurisdiction group, derived
// from the trip's vehicle type and route type. The link costing and the search select a set by the
// jurisdiction code of the link they price and read its factors and turn costs.
//
// Owned by the trip, made when the trip is made, used on the UI thread; no lock. Nothing fails
// loudly: a set that could not be stored (memory) is simply not there, and selecting it does nothing;
// readers of a missing set get 0.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "trip/route/TurnCodes.h"

// The factors of a cost set, in their stored order; where the costing applies each is its concern.
enum RouteCostFactor : uint32_t {
    kTollFactor,
    kMarkedLinkFactorMajor,
    kMarkedLinkFactor,
    kScenicFactor,
    kTruckUnsuitedFactor,
    kTruckFavouredFactor,
    kLocalLevelFactor,
    kOneWayFactor,
    kUnnumberedRoadFactor,
    kTruckNetworkFactor,
    kLongTruckNetworkFactor,
    kHeavyAllowedFactor,
    kFavourFactor,
    kAvoidFactor,
    kDetourFactor,
    kNonMotorFactor,
    kTurnScale,
    kTaggedLevelFactor,
    kRouteCostFactorCount
};

// Jurisdiction groups: 37, 137 and 224 are group 1, 223 group 2, every other code group 3. Set 0 is
// zero-filled and no jurisdiction selects it.
constexpr uint32_t kCostGroupNone = 0;
constexpr uint32_t kCostGroup1 = 1;
constexpr uint32_t kCostGroup2 = 2;
constexpr uint32_t kCostGroup3 = 3;
constexpr uint32_t kCostGroupCount = 4; // sets 0..3

// Road classes that carry a class factor (0..8; class 0 keeps 0).
constexpr uint32_t kCostRoadClasses = 9;

// The group of a jurisdiction code.
uint32_t RouteCostGroupOf(int32_t jurisdiction);

struct RouteCostSet {
    uint32_t group;
    uint32_t vehicleType;
    uint32_t routeType;
    double factors[kRouteCostFactorCount];
    // A link of class k costs length x 0.001 x classFactors[k].
    uint32_t classFactors[kCostRoadClasses];
    // Indexed by the whole edge-kind byte (turn code with its flags).
    int32_t turnCosts[kTurnCodeCount];

    // All zero but the group, the built-in factors and the fixed turn costs (straight 1, not allowed
    // 100000, marked moves 50000), with the class-lowering band scaled by 3.0.
    void Init(uint32_t group);
    // Factors, class factors, side-turn costs, the marked band and the U-turn for the vehicle and route
    // type. Every derivation writes the whole band of moves onto local roads (entries 32-63) afresh, so
    // a set once derived for a truck loses the truck's prices when it is derived for another vehicle.
    void Derive(uint32_t vehicleType, uint32_t routeType);
    // TurnScale = f; entries 16-31 = entries 0-15 x f, halves away from zero.
    void ScaleTurnCosts(double f);

    bool operator==(const RouteCostSet&) const = default;

private:
    void DeriveFactors();
    void DeriveClassFactors();
    void SetTurnCosts();
    void SetLocalBand();
    void SetUTurnCost();
};

class RouteCostParams {
public:
    static constexpr uint32_t kSearchBackward = 1;
    static constexpr uint32_t kSearchForward = 0;
    static constexpr int32_t kNoJurisdiction = -1;
    static constexpr uint32_t kSetGrowBy = 2;

    // Search mode backwards, whole-level mask 0, the sets of groups 1 to 3 derived for the two types.
    RouteCostParams(uint32_t vehicleType, uint32_t routeType);
    RouteCostParams(const RouteCostParams&) = delete;
    RouteCostParams& operator=(const RouteCostParams&) = delete;

    // Derives every set anew when forced or when either value differs from what is stored.
    void SetVehicleAndRoute(uint32_t vehicleType, uint32_t routeType, bool force);
    // What a trip's settings copy takes: search mode, whole-level mask, vehicle and route type and a
    // deep copy of the sets; the current set is reset (index 0, none, no jurisdiction).
    void CopyFrom(const RouteCostParams& source);
    // True when CopyFrom (source) would price no link or turn differently: every copied value is equal.
    // The current set is left out; it only caches the last look-up.
    bool PricesAs(const RouteCostParams& source) const;

    // Makes set n current; nothing when n is current already or there is no set n.
    void SelectSet(uint32_t n);
    // Selects the set of the code's group when the code is not the current one.
    void SelectForJurisdiction(int32_t jurisdiction);
    // As SelectForJurisdiction; the current set (null while set 0 is current).
    const RouteCostSet* SetForJurisdiction(int32_t jurisdiction);
    // Of the code's set: the factor of a class (0 above class 8), the cost of an edge-kind byte (0
    // outside 0..127).
    uint32_t ClassFactor(int32_t jurisdiction, uint32_t roadClass);
    int32_t TurnCost(int32_t jurisdiction, int32_t edgeKind);
    double Factor(int32_t jurisdiction, RouteCostFactor factor);
    // The cost of a straight move in every set (the search takes it to 0 above level 0).
    void SetStraightCost(int32_t value);

    void SetSearchMode(uint32_t mode) { m_searchMode = mode; }
    void SetWholeLevelMask(uint32_t mask) { m_wholeLevelMask = mask; }
    uint32_t SearchMode() const { return m_searchMode; }
    uint32_t WholeLevelMask() const { return m_wholeLevelMask; }
    uint32_t VehicleType() const { return m_vehicleType; }
    uint32_t RouteType() const { return m_routeType; }
    // The current set and code as they stand, to be put back after look-ups aside (which set a look-up
    // answers depends on them).
    struct Selection {
        bool selected;
        uint32_t setIndex;
        int32_t jurisdiction;
    };
    Selection CurrentSelection() const { return Selection{m_selected, m_currentSetIndex, m_currentJurisdiction}; }
    void RestoreSelection(const Selection& s) {
        m_selected = s.selected;
        m_currentSetIndex = s.setIndex;
        m_currentJurisdiction = s.jurisdiction;
    }
    uint32_t CurrentSetIndex() const { return m_currentSetIndex; }
    int32_t CurrentJurisdiction() const { return m_currentJurisdiction; }
    const RouteCostSet* CurrentSet() const { return m_selected ? Set(m_currentSetIndex) : nullptr; }
    uint32_t SetCount() const { return m_sets.Count(); }
    // Set n, or null.
    const RouteCostSet* Set(uint32_t n) const { return n < m_sets.Count() ? m_sets.Data() + n : nullptr; }
    // How often the sets were derived anew (tests see that an unchanged pair derives nothing).
    uint32_t DeriveCount() const { return m_deriveCount; }

private:
    void AddSet(uint32_t group);
    RouteCostSet* SetAt(uint32_t n) { return n < m_sets.Count() ? m_sets.Data() + n : nullptr; }

    uint32_t m_searchMode = kSearchBackward;
    uint32_t m_wholeLevelMask = 0;
    uint32_t m_vehicleType = 0;
    uint32_t m_routeType = 0;
    bool m_selected = false; // the current set is set m_currentSetIndex; none at first
    CDynArray<RouteCostSet> m_sets{kSetGrowBy};
    uint32_t m_currentSetIndex = 0;
    int32_t m_currentJurisdiction = kNoJurisdiction;
    uint32_t m_deriveCount = 0;
};
