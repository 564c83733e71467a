// SearchLevel::CostLinks and the restrictions it collects: every link of a level priced from its grid
// tables, the trip's options, the cost set of its jurisdiction and the avoid flags of the calculation's
// snapshot, in double precision with one rounding per direction.
#include <cstring>
#include <memory>
#include <vector>

#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "grid/GridRecords.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/TripRegions.h"
#include "trip/route/LinkCostCache.h"
#include "trip/route/LinkCosting.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteGraphCache.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

// Road classes above 8 share the price row of class 8: Piece clamps to this value before it asks
// for a class factor, and the speed percentages are read for classes up to it. A base record of
// class 11 is therefore priced as 8, while its speed is still asked with the class 11.
constexpr uint32_t kMaxCostClass = 8;
constexpr uint32_t kFerryClass = 5;
constexpr uint32_t kRampClass = 7;
constexpr double kLengthScale = 0.001;
constexpr double kPercent = 0.01;
// Multiplied by the class 1 factor, one boarding costs as much as a class 1 link of length 60000,
// since 60000 * kLengthScale is also 60.
constexpr double kFerryBoardingMinutes = 60.0;
// Stands in for a first travel-time value of zero in LinkCoster::TravelTime, so that the ratio
// there cannot become zero and then be divided by.
constexpr double kTravelTimeZeroValue = 10.0;
// The top bit of the raw length word is a flag and not part of the length, so lengths are taken
// through Length() and the flag is tested on the raw word.
constexpr uint32_t kMarkedLinkBit = 0x80000000u;
constexpr uint8_t kTollBit = 0x01, kCongestionBit = 0x02, kScenicBit = 0x04, kBorderBit = 0x08,
                  kNonMotorBit = 0x40;
constexpr uint16_t kOpenToCars = 0x0001, kOpenToBuses = 0x0008, kTruckNetwork = 0x0010, kTruckRoute = 0x0020;
constexpr uint8_t kTruckNational = 0x01, kTruckLongNetwork = 0x02, kTruckUnsuitedProhibit = 0x04,
                  kTruckFavoured = 0x08, kTruckUnsuited = 0x10, kTruckPropane = 0x20;
constexpr uint8_t kTruckTollBit = 0x01;
// The bits of the avoid flags that take part in the favour, detour and avoid decision; the other
// bits that come back from the snapshot are ignored there.
constexpr uint32_t kAvoidMask = 0x13;
constexpr int32_t kJurisdictionUS = 224, kJurisdictionCA = 37;
constexpr int32_t kWeightLimitIL = 7328, kWeightLimitMBSK = 7604;
constexpr int32_t kStateKind = 7;
constexpr int32_t kCountryTextKind = 2;
constexpr uint32_t kAllRoadSpeedClasses = 8;
constexpr int32_t kNoHazType = 0;
constexpr uint32_t kMotorwayClass = 1;
constexpr int32_t kNoSpeedBound = -1;
constexpr double kTravelTimeSpeedScale = 0.1; // a travel-time row's speeds are tenths of a mile per hour

// The trip's settings, read once per costing so that the code run for each link reads plain
// fields. A field added here that changes a price must also go into ContextValues, or costs kept
// under one setting would be reused under another.
struct Options {
    bool favorAvoid, bordersOpen, national, fiftyThree, restrTrucks, restrTrucksOnly, propane, tollClosed,
        tollAvoid, ferryClosed, scenic, congestionAvoided, travelTime, speedsNot100;
    // The quickest type prices a link by the time the route's own estimate gives it (its class's speed
    // in its jurisdiction, bounded by its travel-time row), in units of a motorway at the trip's
    // motorway speed: what the search finds quickest is then what the route says is quickest.
    bool timed;
    // The motorway speed a timed price is measured against. It must be at least 1 for timed to be
    // set; a zero would make every timed link free.
    int32_t referenceSpeed;
    int32_t hazType, weight, weightPerAxle, rvHeight, lengthValue, heightValue, widthValue, tollAdjust, vehicle;
    int32_t weightClass;
};

Options ReadOptions(CTrip& trip) {
    Options o{};
    auto on = [&](int32_t id) { return trip.GetOption(id) != 0; };
    o.favorAvoid = on(TripOption::kFavorAvoid);
    o.hazType = trip.GetOption(TripOption::kHazType);
    o.bordersOpen = on(TripOption::kBordersOpen);
    o.national = on(TripOption::kNationalNetwork);
    o.fiftyThree = on(TripOption::kFiftyThreeFootRouting);
    o.restrTrucks = on(TripOption::kRestrTrucks);
    o.restrTrucksOnly = on(TripOption::kRestrTrucksOnly);
    o.propane = on(TripOption::kPropaneRestricted);
    o.tollClosed = on(TripOption::kTollClosed);
    o.tollAvoid = on(TripOption::kTollAvoid);
    o.ferryClosed = on(TripOption::kFerryClosed);
    o.scenic = on(TripOption::kScenicRoute);
    o.weight = trip.GetOption(TripOption::kWeight);
    o.weightPerAxle = trip.GetOption(TripOption::kWeightPerAxle);
    o.rvHeight = trip.GetOption(TripOption::kRVHeightRestr);
    o.lengthValue = TruckLengthValue(trip.GetOption(TripOption::kLength));
    o.heightValue = TruckTenthsValue(trip.GetOption(TripOption::kHeight));
    o.widthValue = TruckTenthsValue(trip.GetOption(TripOption::kWidth));
    o.tollAdjust = trip.GetOption(TripOption::kTollAdjust);
    o.vehicle = trip.GetOption(TripOption::kVehicleType);
    o.congestionAvoided = trip.GetCongestionZonesAvoided() != 0;
    o.travelTime = trip.TravelTimeFlag();
    // A single class in 1 to 8 whose percentage differs from 100 turns the per-link multiplication
    // on. With all of them at 100 Piece skips the look-up.
    for (uint32_t k = 1; k <= kAllRoadSpeedClasses; ++k)
        if (trip.GetRoadSpeed(0, int32_t(k)) != 100) o.speedsNot100 = true;
    o.weightClass = trip.GetWeightClass();
    o.referenceSpeed = trip.GetRoadSpeed(CTrip::kRoadSpeed1Kind, int32_t(kMotorwayClass));
    // Timed pricing is for the quickest route type alone, and not for cycling or walking, where
    // road speeds say nothing about the traveller's time.
    o.timed = trip.GetOption(TripOption::kRouteType) == int32_t(TripRouteType::kQuickest) &&
              o.vehicle != RouteVehicle::kBicycle && o.vehicle != RouteVehicle::kWalking && o.referenceSpeed >= 1;
    return o;
}

// Everything of the trip and the module a link's cost depends on apart from its grid and the cost
// parameters: the key of the costs kept between routes (LinkCostCache.h).
std::vector<int64_t> ContextValues(const Options& o, CTrip& trip, TripGridOpener opener) {
    // The order of the values is part of the key: two contexts are compared position by position,
    // so a new value belongs in a fixed place and under no condition that is not itself in the
    // list. The list below grows for timed trips, which is unambiguous because o.timed is already
    // in it.
    std::vector<int64_t> v = {o.favorAvoid, o.bordersOpen, o.national, o.fiftyThree, o.restrTrucks,
                              o.restrTrucksOnly, o.propane, o.tollClosed, o.tollAvoid, o.ferryClosed, o.scenic,
                              o.congestionAvoided, o.travelTime, o.speedsNot100, o.hazType, o.weight,
                              o.weightPerAxle, o.rvHeight, o.lengthValue, o.heightValue, o.widthValue,
                              o.tollAdjust, o.vehicle, o.weightClass, o.timed, o.referenceSpeed};
    for (uint32_t k = 0; k <= kMaxCostClass; ++k)
        v.push_back(trip.GetRoadSpeed(0, int32_t(k)));
    // The speed tables affect a price only through GetSegmentSpeed, which is called for timed
    // costings alone. Leaving them out otherwise lets trips that differ just in these speeds share
    // their kept costs.
    if (o.timed) {
        for (int32_t kind : {CTrip::kRoadSpeed1Kind, CTrip::kRoadSpeed2Kind})
            for (uint32_t k = 0; k <= kMaxCostClass; ++k)
                v.push_back(trip.GetRoadSpeed(kind, int32_t(k)));
        // The jurisdictions' speed rows, folded into one value.
        uint64_t fold = 1469598103934665603ull;
        // Each step is an xor followed by a multiplication by an odd number, which is reversible
        // in 64 bits, so changing one speed always changes the result. The order counts as well as
        // the values. Rows that are null add nothing.
        for (int32_t which = 0; which < 2; ++which)
            for (int32_t row = 0; row < trip.JurisdictionCount(); ++row)
                if (const int32_t* speeds = trip.JurisdictionSpeedRow(which, row))
                    for (int32_t k = 0; k < CTrip::kRoadClasses; ++k)
                        fold = (fold ^ uint64_t(uint32_t(speeds[k]))) * 1099511628211ull;
        v.push_back(int64_t(fold));
    }
    // The addresses of the region tables and of the opener stand for the data behind them: with
    // another set of tables or another source of grids the key differs, and costs made from the
    // first are not found.
    v.push_back(int64_t(reinterpret_cast<intptr_t>(Trip_GetRegionTables())));
    v.push_back(int64_t(reinterpret_cast<intptr_t>(opener)));
    return v;
}

// The limit is set and below the vehicle's value; a vehicle value of 0 or less leaves it to the
// jurisdiction's default.
bool OverLimit(int32_t limit, int32_t vehicleValue, int32_t jurisdictionDefault) {
    // A limit of 0 or less means none is posted. With a limit of 130, a vehicle of 136 is over and
    // one of 130 is not; a vehicle value of 0 against a default of 120 passes, because 130 is not
    // below 120.
    if (limit <= 0) return false;
    return vehicleValue > 0 ? limit < vehicleValue : limit < jurisdictionDefault;
}

// The tables of one grid's attribute links.
struct AttributeViews {
    // All views are indexed by attribute link number, except the route number rows and the axle
    // weight rows, which are reached through a row number held in a link's own record.
    LinkBaseView base;
    LinkInfoView info;
    GridTableView routing{GridTableId::kLinkRouting, LinkRoutingRecord::kSize};
    LinkDirectionFlagsView truckToll;
    LinkRouteNumView routeNums;
    RouteNumView routeNum;
    LinkTruckView truck;
    LinkJurisdictionView jurisdiction;
    LinkTravelTimeView travelTime;
    WeightPerAxleView perAxle;

    // Must run for a grid before any record is read from it, since the views refer to one grid at
    // a time. The routing table is bound through its own function because it is a plain
    // GridTableView and not a typed view.
    void Bind(const GridRef& grid) {
        grid.BindTable(base);
        grid.BindTable(info);
        GridTableView_BindLinkRouting(routing, grid);
        grid.BindTable(truckToll);
        grid.BindTable(routeNums);
        grid.BindTable(routeNum);
        grid.BindTable(truck);
        grid.BindTable(jurisdiction);
        grid.BindTable(travelTime);
        grid.BindTable(perAxle);
    }
};

// Tells whether a link carries the congestion bit, for the ends of a leg. A link without a grid,
// or one whose attribute grid cannot be opened, counts as outside, which leaves the avoided zones
// closed.
bool LinkInCongestionZone(const LinkRef& link, TripGridOpener opener) {
    if (link.gridId == LinkRef::kNoGrid) return false;
    GridRef grid;
    if (opener(Layer1GridOf(uint32_t(link.gridId)), grid) != kGridDone) return false;
    GridTableView routing(GridTableId::kLinkRouting, LinkRoutingRecord::kSize);
    GridTableView_BindLinkRouting(routing, grid);
    return LinkRoutingRecord::Read(routing.GetItem(link.link)).routingFlags & kCongestionBit;
}

// The costs stay unrounded here so that a chain of pieces can be summed first and rounded once;
// rounding each piece would let the error grow with the number of pieces. networkRule reports that
// a truck network factor was applied, which Cost needs for the ferry price.
struct PieceResult {
    double forward = 0, reverse = 0;
    uint32_t length = 0;
    bool networkRule = false;
};

// Prices attribute links one at a time and remembers the last jurisdiction look-ups between them.
// It holds references to the trip, the options and the parameters, which must outlive it, and its
// remembered state means one coster must not be shared between threads.
class LinkCoster {
public:
    LinkCoster(CTrip& trip, const Options& o, RouteCostParams& params, const AvoidFavorSnapshot* avoid,
               bool level0, bool tagged, bool leaveZones)
        : m_trip(trip), m_o(o), m_params(params), m_avoid(avoid), m_level0(level0), m_tagged(tagged),
          m_leaveZones(leaveZones), m_regions(Trip_GetRegionTables()) {}

    // One piece s of a link (an attribute link); bits gathers the penalty bits.
    PieceResult Piece(const AttributeViews& v, uint32_t attributeGrid, int32_t s, uint32_t* boardings,
                      bool* previousFerry, uint8_t* bits) {
        PieceResult r;
        const LinkBaseRecord base = v.base.Get(s);
        const LinkInfoRecord info = v.info.Get(s);
        // k is the price class and is clamped; the speed look-ups below take the unclamped
        // RoadClass().
        const uint32_t k = base.RoadClass() < kMaxCostClass ? base.RoadClass() : kMaxCostClass;
        r.length = info.Length();
        if (k == kFerryClass) {
            // Consecutive ferry pieces are one crossing. The caller carries previousFerry from
            // piece to piece, so a chain of ferry, ferry, road, ferry counts two boardings. It
            // starts as false for every link, so a link that begins with a ferry counts a boarding
            // of its own.
            if (!*previousFerry) ++*boardings;
            // Closing toll roads restricts ferries too. The bit does not change the price here;
            // LinkPenaltyCost works on it once the pieces have been summed.
            if (m_o.ferryClosed || m_o.tollClosed) *bits |= kPenaltyRestricted;
        }
        *previousFerry = k == kFerryClass;

        const LinkJurisdictionRecord jur = v.jurisdiction.Get(s);
        const int32_t j = jur.country;
        const bool marked = (info.length & kMarkedLinkBit) != 0;
        // Ferries keep their class's price, and a class without one (0) stays free.
        const bool timed = m_o.timed && k != kFerryClass && m_params.ClassFactor(j, k) != 0;
        int32_t speed = 0;
        // The two missing bounds ask for the speed without the travel-time row. BoundedTime asks
        // again with the row's speeds and scales the price by the ratio of the two answers.
        if (timed)
            speed = m_trip.GetSegmentSpeed(int32_t(base.RoadClass()), marked, v.jurisdiction.GetItem(s),
                                           &m_lastJurisdiction, kNoSpeedBound, kNoSpeedBound);
        // With a class 1 factor of 100, a reference speed of 65 and a link speed of 50, a length
        // of 2000 costs 2 * 100 * 65 / 50 = 260, against 200 at the reference speed. When no speed
        // of at least 1 was found, the factor of the link's own class prices it, which also avoids
        // dividing by zero.
        double c = speed >= 1 ? r.length * kLengthScale * double(m_params.ClassFactor(j, kMotorwayClass)) *
                                    double(m_o.referenceSpeed) / double(speed)
                              : r.length * kLengthScale * double(m_params.ClassFactor(j, k));
        // The setting is a percentage of the price, so 110 makes the links of a class a tenth
        // dearer.
        if (m_o.speedsNot100) c *= m_trip.GetRoadSpeed(0, int32_t(k)) * kPercent;
        if (m_level0) c *= F(j, kLocalLevelFactor);
        if (m_tagged) c *= F(j, kTaggedLevelFactor);

        // Directions() is 3 for two-way and 0 for closed both ways, which is handled near the end
        // of this method; a one-way link has one of the values between.
        const bool twoWay = base.Directions() == 3;
        // The route numbers are read only for the links the factor may apply to.
        auto numbered = [&] {
            const LinkRouteNumRecord nums = v.routeNums.Get(s);
            for (uint16_t row : nums.routeRows)
                if (v.routeNum.Get(row).code != 0) return true;
            return false;
        };
        // numbered() stands last so that its table reads happen only after the cheap tests have
        // passed. A link with a name or with a route number keeps its price.
        if (m_level0 && twoWay && info.NameCount() == 0 && (k == 6 || k == 8) && !numbered())
            c *= F(j, kUnnumberedRoadFactor);
        // A priced time has a one-way street's and a marked link's speeds already.
        if (speed < 1) {
            if (!twoWay && (k == 3 || k == 4 || k == 6 || k == 8)) c *= F(j, kOneWayFactor);
            if (marked) c *= F(j, k == 1 || k == 2 ? kMarkedLinkFactorMajor : kMarkedLinkFactor);
        }

        const LinkRoutingRecord routing = LinkRoutingRecord::Read(v.routing.GetItem(s));
        bool toll = false;
        // Toll sets the local flag, and Vehicle then leaves out the truck toll, so a link marked
        // in both tables pays the factor once.
        if (routing.routingFlags & kTollBit) Toll(j, &c, bits, &toll);

        uint32_t avoidFlags = 0;
        // The snapshot is consulted only when an option uses it. Cost relies on the same condition
        // when it decides whether costs may be kept, so the two must change together.
        if ((m_o.hazType != kNoHazType || m_o.favorAvoid) && m_avoid)
            avoidFlags = m_avoid->GetLinkFlags(attributeGrid, uint16_t(s), kAvoidFavorCostingMask);
        const LinkTruckRecord truck = v.truck.Get(s);
        uint8_t hazmat = kHazmatNone;
        if (m_o.hazType != kNoHazType) {
            hazmat = HazmatRestrictionTable::Value(truck.truckRouteType, m_o.hazType);
            // The multiplier applies whatever the restriction value is; a prohibited one also
            // marks the link as restricted, and Vehicle later uses the value kHazmatPreferred to
            // lift the unsuited road factor.
            c *= HazmatRestrictionTable::Multiplier(hazmat);
            if (hazmat == kHazmatProhibited) *bits |= kPenaltyRestricted;
        }
        if (m_o.favorAvoid) {
            // The masked value is compared as a whole and not bit by bit: a link with several of
            // these bits set takes a branch only if the combined value equals one of the three
            // constants.
            const uint32_t f = avoidFlags & kAvoidMask;
            if (f == kAvoidFlag) *bits |= kPenaltyClosed;
            else if (f == kFavourFlag) c *= F(j, kFavourFactor);
            else if (f == kDetourFlag) c *= F(j, kDetourFactor);
        }
        // With open borders a crossing gets its own penalty bit, which prices it; otherwise it is
        // closed like any closed link.
        if (routing.routingFlags & kBorderBit) *bits |= m_o.bordersOpen ? kPenaltyBorder : kPenaltyClosed;
        // A leg that starts or ends inside a zone has m_leaveZones set, and then no zone link on
        // the level is closed, since the route could not leave or reach that end otherwise.
        if ((routing.routingFlags & kCongestionBit) && m_o.congestionAvoided && !m_leaveZones)
            *bits |= kPenaltyClosed;
        Vehicle(v, s, j, jur, k, routing, truck, hazmat, toll, &c, bits, &r.networkRule);
        if (base.Directions() == 0) *bits |= kPenaltyClosed;

        // Every factor so far holds for both directions. The two steps after this are the ones
        // that can make them differ, so a new direction-free factor belongs above this line.
        r.forward = r.reverse = c;
        if (speed >= 1) BoundedTime(v, s, int32_t(base.RoadClass()), marked, speed, &r);
        if (m_o.travelTime) TravelTime(v, s, &r);
        return r;
    }

    double F(int32_t j, RouteCostFactor f) { return m_params.Factor(j, f); }
    RouteCostParams& Params() { return m_params; }
    // The grid being costed lies on level 0.
    void SetLevel0(bool level0) { m_level0 = level0; }

private:
    void Toll(int32_t j, double* c, uint8_t* bits, bool* toll) {
        *toll = true;
        // Closed tolls leave the price alone and set the bit. Avoided tolls are scaled by the
        // trip's percentage on top of the factor: with tollAdjust at 150 and a factor of 2 the
        // cost triples, while without the option it doubles.
        if (m_o.tollClosed)
            *bits |= kPenaltyRestricted;
        else if (m_o.tollAvoid)
            *c *= m_o.tollAdjust * kPercent * F(j, kTollFactor);
        else
            *c *= F(j, kTollFactor);
    }

    // Applies the rules of the trip's vehicle type by multiplying the cost or adding penalty bits.
    // Light vehicles, riders and walkers return halfway; the truck rules make up the rest and
    // depend on the toll and hazardous goods results that Piece has found before.
    void Vehicle(const AttributeViews& v, int32_t s, int32_t j, const LinkJurisdictionRecord& jur, uint32_t k,
                 const LinkRoutingRecord& routing, const LinkTruckRecord& truck, uint8_t hazmat, bool toll,
                 double* c, uint8_t* bits, bool* network) {
        using namespace RouteVehicle;
        const int32_t t = m_o.vehicle;
        // A van, a carpool and a taxi are cars to a road closed to cars (access=no, private or
        // destination): without the rule they drove through such roads to save a few hundred metres.
        if (!(routing.access & kOpenToCars) && (t == kVan || t == kCarpool || t == kTaxi)) *bits |= kPenaltyRestricted;
        // A bus reads its own bit, the one its turn restrictions carry: a bus-only road, closed to cars, is
        // open to it; access=no without bus=yes or psv=yes is not.
        if (!(routing.access & kOpenToBuses) && t == kBus) *bits |= kPenaltyRestricted;
        if (t == kAuto || t == kRV || t == kMotorcycle || t == kBicycle || t == kWalking) {
            if (m_o.propane && (truck.truckFlags & kTruckPropane)) *bits |= kPenaltyClosed;
            if (!(routing.access & kOpenToCars) && (t == kAuto || t == kRV || t == kMotorcycle))
                *bits |= kPenaltyRestricted;
            if (t == kBicycle || t == kWalking) {
                // Classes 1 to 3 and ramps are closed to cyclists and walkers whatever the access
                // bits say; the car access bit is not tested for these two.
                if (k == 1 || k == 2 || k == 3 || k == kRampClass) *bits |= kPenaltyClosed;
                if (routing.routingFlags & kNonMotorBit) *c *= F(j, kNonMotorFactor);
            }
            const bool scenic = routing.routingFlags & kScenicBit;
            if (scenic && m_o.scenic) *c *= F(j, kScenicFactor);
            if (t == kRV) {
                // A scenic road is exempt from the unsuited factor for an RV, whether or not the
                // trip asks for scenic roads.
                if ((truck.truckFlags & kTruckUnsuitedProhibit) && !scenic) *c *= F(j, kTruckUnsuitedFactor);
                // A limit of 0 means none is recorded. A limit equal to the vehicle's height lets
                // it through.
                if (truck.heightLimit != 0 && truck.heightLimit < m_o.rvHeight) *bits |= kPenaltyClosed;
            }
            return;
        }
        // Vans, carpools, taxis and buses leave here with nothing but the access test at the top
        // applied.
        if (t != kTruck) return;
        // Some links carry a toll for trucks alone, recorded in a separate table. It is charged
        // through the same Toll, so the closed and avoid options treat it alike.
        if (!toll && (v.truckToll.Get(s).flags & kTruckTollBit)) {
            bool dummy = false;
            Toll(j, c, bits, &dummy);
        }
        if (truck.truckFlags & kTruckUnsuitedProhibit) *bits |= kPenaltyRestricted;
        const bool na = InNorthAmerica(j);
        // In North America a link must carry the truck route bit or it is restricted. Elsewhere
        // either truck bit opens the link, but one with the network bit alone pays the unsuited
        // factor, so routes lean towards those with the route bit.
        auto networkRule = [&] {
            if (na) {
                if (!(routing.access & kTruckRoute)) *bits |= kPenaltyRestricted;
            } else if (!(routing.access & (kTruckRoute | kTruckNetwork))) {
                *bits |= kPenaltyRestricted;
            } else if (!(routing.access & kTruckRoute)) {
                *c *= F(j, kTruckUnsuitedFactor);
            }
        };
        // Three cases: without restrTrucks the size and weight limits are not looked at, and the
        // network rule holds only if restrTrucksOnly is set; with restrTrucks the limits are
        // checked first and an access rule follows for links that pass them.
        if (!m_o.restrTrucks) {
            if (m_o.restrTrucksOnly) networkRule();
        } else {
            const int32_t w = WeightLimit(j);
            const bool tooHigh = OverLimit(truck.heightLimit, m_o.heightValue, Default(j, TripRegionTables::kTruckHeight));
            const bool over = tooHigh ||
                              OverLimit(truck.lengthLimit, m_o.lengthValue, Default(j, TripRegionTables::kTruckLength)) ||
                              OverLimit(truck.widthLimit, m_o.widthValue, Default(j, TripRegionTables::kTruckWidth));
            const bool weightOver = OverLimit(truck.weightLimit, m_o.weight, w);
            // The axle limit is not stored with the link but in a table of its own, reached by the
            // row number in the truck record. It has no jurisdiction default: the trip and the
            // link must both give a value for it to restrict.
            const uint16_t axleLimit = v.perAxle.Get(truck.weightPerAxleRow).limit;
            const bool axleOver = m_o.weightPerAxle > 0 && axleLimit != 0 && axleLimit < m_o.weightPerAxle;
            if (!over && !weightOver && !axleOver) {
                if (na) {
                    // The trip's weight class is used as a mask on the access bits, so the link is
                    // restricted when it has none of the bits of that class.
                    if (!(routing.access & uint32_t(m_o.weightClass))) *bits |= kPenaltyRestricted;
                } else {
                    networkRule();
                }
            } else {
                *bits |= kPenaltyRestricted;
            }
            // Adjusts links whose posted limit allows more than the jurisdiction's usual one, for
            // trucks that need the extra. With w at 8000 and a posted 9000, a truck of 8500 gets
            // the factor, one of 7500 does not need it, and one of 9500 is over the limit.
            if (!weightOver && w > 0 && w < truck.weightLimit && w < m_o.weight && m_o.weight <= truck.weightLimit)
                *c *= F(j, kHeavyAllowedFactor);
        }
        if ((truck.truckFlags & kTruckUnsuited) && hazmat != kHazmatPreferred) *c *= F(j, kTruckUnsuitedFactor);
        if (truck.truckFlags & kTruckFavoured) *c *= F(j, kTruckFavouredFactor);
        const bool national = truck.truckFlags & kTruckNational;
        if (m_o.national || m_o.fiftyThree) {
            // Outside the US every link takes the network factor here, because the national
            // network is tested for US links alone. Ramps take it as well, so that joining the
            // network costs no more per length than following it.
            if (national || k == kRampClass || j != kJurisdictionUS) {
                *c *= F(j, kTruckNetworkFactor);
                *network = true;
            }
            // The conditions exclude those of the block above, so a link gets one of the two
            // network factors and not their product.
            if (m_o.fiftyThree && !national && k != kRampClass && j == kJurisdictionUS &&
                (truck.truckFlags & kTruckLongNetwork)) {
                *c *= F(j, kLongTruckNetworkFactor);
                *network = true;
            }
        } else if (!(truck.truckFlags & (kTruckNational | kTruckLongNetwork))) {
            const int32_t state = jur.jurisdiction;
            // The state codes must be known before the comparisons below. They are looked up once,
            // on the first link of either country that gets this far.
            if (j == kJurisdictionUS || j == kJurisdictionCA) LookUpStates();
            // A negative weight counts as heavy, like one above the limit; a weight of 0 does not.
            const bool heavyIL = j == kJurisdictionUS && state == m_codeIL && (m_o.weight < 0 || m_o.weight > kWeightLimitIL);
            const bool heavyCA = j == kJurisdictionCA && (state == m_codeMB || state == m_codeSK) &&
                                 (m_o.weight < 0 || m_o.weight > kWeightLimitMBSK);
            if (heavyIL || heavyCA) {
                // The long network factor is applied inverted to links off both networks: a factor
                // of 0.8 becomes 1.25. A factor of 0 has no reciprocal, so it leaves the cost as
                // it is.
                const double f = F(j, kLongTruckNetworkFactor);
                *c *= f != 0.0 ? 1.0 / f : 1.0;
            }
        }
    }

    // A priced time at the speeds of the link's travel-time row, each direction as the route's
    // estimate bounds it.
    void BoundedTime(const AttributeViews& v, int32_t s, int32_t roadClass, bool marked, int32_t speed,
                     PieceResult* r) {
        const uint8_t* row = v.travelTime.GetItem(s);
        // A link without travel-time data keeps the same price in both directions.
        if (LinkTravelTime_IsEmpty(row)) return;
        // In a search mode other than 0 the results of the two directions change places, so that
        // forward means the direction the search moves in. TravelTime swaps in the same way, and
        // the two must agree.
        const bool backward = m_params.SearchMode() != 0;
        auto bound = [&](int direction, double* cost) {
            int32_t a = 0, b = 0;
            if (TravelTime::GetSpeeds(row, direction, &a, &b) != kGridDone) return;
            // A copy is handed to the speed look-up, so that what it writes there does not reach
            // m_lastJurisdiction and influence the next link.
            int32_t same = m_lastJurisdiction;
            // The row's speeds are tenths, so 552 is passed on as 55.
            const int32_t bounded =
                m_trip.GetSegmentSpeed(roadClass, marked, v.jurisdiction.GetItem(s), &same,
                                       RoundToInt(a * kTravelTimeSpeedScale), RoundToInt(b * kTravelTimeSpeedScale));
            // The cost already contains 1 / speed, so this ratio replaces it with 1 / bounded and
            // keeps all other factors: a price made at 60 and bounded to 40 rises by half. A
            // bounded speed below 1 leaves the price alone.
            if (bounded >= 1) *cost *= double(speed) / double(bounded);
        };
        bound(1, backward ? &r->reverse : &r->forward);
        bound(0, backward ? &r->forward : &r->reverse);
    }

    void TravelTime(const AttributeViews& v, int32_t s, PieceResult* r) {
        const uint8_t* row = v.travelTime.GetItem(s);
        if (LinkTravelTime_IsEmpty(row)) return;
        const bool backward = m_params.SearchMode() != 0;
        auto ratio = [&](uint32_t at, double* cost) {
            const uint16_t a = LoadU16(row + at), b = LoadU16(row + at + 2);
            if (b == 0) return;
            const double q = (a ? double(a) : kTravelTimeZeroValue) / double(b);
            if (q < 1.0) *cost /= q;
        };
        ratio(2, backward ? &r->reverse : &r->forward);
        ratio(8, backward ? &r->forward : &r->reverse);
    }

    // Asked per piece of a truck's links, which mostly lie in one jurisdiction: the last answer kept.
    bool InNorthAmerica(int32_t j) {
        if (j != m_regionJurisdiction) {
            char text[8] = {};
            // Stored before the look-up, so a jurisdiction whose text is not found is remembered
            // as outside North America and not searched for again for each piece.
            m_regionJurisdiction = j;
            m_northAmerica = m_regions && m_regions->JurisdictionText(j, kCountryTextKind, text, sizeof text) &&
                             std::strcmp(text, "NA") == 0;
        }
        return m_northAmerica;
    }
    int32_t Default(int32_t j, int32_t kind) {
        // Without region tables no default exists. The callers pass the result on to OverLimit or
        // test it for being above 0, so they need no check for missing tables.
        return m_regions ? m_regions->TruckDefault(j, kind) : TripRegionTables::kNoTruckDefault;
    }
    int32_t WeightLimit(int32_t j) {
        // Links of one grid mostly share a jurisdiction, so one remembered value spares a table
        // look-up for nearly every piece.
        if (j != m_weightJurisdiction) {
            m_weightJurisdiction = j;
            m_weightLimit = Default(j, TripRegionTables::kTruckWeight);
        }
        return m_weightLimit;
    }

    // The three states' codes, looked up when a link of their countries first asks (a text search
    // of the region tables each; most costings price no such link, or none at all past the cache).
    void LookUpStates() {
        if (m_statesKnown) return;
        // Set before the tables are checked, so that missing tables are not asked about again for
        // each link.
        m_statesKnown = true;
        if (!m_regions) return;
        m_codeIL = m_regions->FindJurisdiction("IL", kStateKind, kStateKind);
        m_codeMB = m_regions->FindJurisdiction("MB", kStateKind, kStateKind);
        m_codeSK = m_regions->FindJurisdiction("SK", kStateKind, kStateKind);
    }

    CTrip& m_trip;
    const Options& m_o;
    RouteCostParams& m_params;
    const AvoidFavorSnapshot* m_avoid;
    bool m_level0, m_tagged, m_leaveZones;
    TripRegionTables* m_regions;
    bool m_statesKnown = false;
    int32_t m_codeIL = 0, m_codeMB = 0, m_codeSK = 0;
    int32_t m_weightJurisdiction = -1, m_weightLimit = TripRegionTables::kNoTruckDefault;
    int32_t m_regionJurisdiction = -1;
    bool m_northAmerica = false;
    int32_t m_lastJurisdiction = 0; // the speeds' jurisdiction for links that name none
};

} // namespace

// Gives the level zero-filled arrays, for callers that do not write every element themselves.
bool SearchLevel::ReserveLinks(int32_t count) {
    return GrowLinks(count, true);
}

// Sizes the five parallel arrays together; index i means the same link in all of them. Without
// zeroed the caller must write every new element before anything reads it. On failure the arrays
// are freed, including the links already costed, so a false result means the level holds no costs.
bool SearchLevel::GrowLinks(int32_t count, bool zeroed) {
    if (count < 0) return false;
    const size_t n = size_t(count);
    // Grid by grid: grown with room to spare, so that a level of many grids copies them a few times only.
    if (m_forwardCost.Grow(n) && m_reverseCost.Grow(n) && m_length.Grow(n) && m_jurisdiction.Grow(n) &&
        m_penalty.Grow(n)) {
        if (zeroed) {
            if (m_forwardCost.Resize(n) && m_reverseCost.Resize(n) && m_length.Resize(n) && m_jurisdiction.Resize(n) &&
                m_penalty.Resize(n))
                return true;
        } else if (m_forwardCost.ResizeForOverwrite(n) && m_reverseCost.ResizeForOverwrite(n) &&
                   m_length.ResizeForOverwrite(n) && m_jurisdiction.ResizeForOverwrite(n) &&
                   m_penalty.ResizeForOverwrite(n)) {
            return true;
        }
    }
    // Arrays of different lengths would be read as one level's links; none is kept.
    FreeArrays();
    return false;
}

// The collectors only append, so without this a second costing of the level would keep the
// restrictions found at the earlier clock time.
void SearchLevel::ClearRestrictionLists() {
    m_timedTurns.SetCount(0);
    m_closedLinks.SetCount(0);
}

bool SearchLevel::CostLinks(CTrip* trip, const CostingLeg* leg, const AvoidFavorSnapshot* avoid) {
    return Cost(trip, leg, avoid, true);
}

// Walks the level's grids in order, giving each grid's links the next run of numbers, and fills
// the arrays from kept costs or by pricing with LinkCoster. Without loadBuilder it prices the
// links and leaves the graph alone. It returns false without a trip or its cost parameters, or
// when the builder or the arrays cannot be made.
bool SearchLevel::Cost(CTrip* trip, const CostingLeg* leg, const AvoidFavorSnapshot* avoid, bool loadBuilder) {
    if (!trip) {
        TripManager* manager = Trip_GetManager();
        trip = manager ? manager->GetTrip(-1) : nullptr;
    }
    if (!trip || !trip->CostParams()) return false;
    m_penaltiesEvaluated = m_evaluatesRestrictions;
    // Cleared before any cost changes, as MarkRestrictedTurns does before it changes edges.
    m_runKept = false;
    const Options o = ReadOptions(*trip);
    // Found once for the leg and applied to the whole level, so it also goes into the key of the
    // kept costs.
    const bool leaveZones = leg && (LinkInCongestionZone(leg->start, m_opener) || LinkInCongestionZone(leg->end, m_opener));

    // One copy of the avoid store per calculation: costing then takes no lock per link.
    AvoidFavorSnapshot own;
    if (!avoid && (o.favorAvoid || o.hazType != kNoHazType)) {
        if (AvoidFavorStore* store = Trip_GetAvoidFavorStore()) store->Snapshot(&own);
        // The pointer refers to a local object, which lives until Cost returns; neither the coster
        // nor anything else that outlasts this call may keep it.
        avoid = &own;
    }

    RouteGraphBuilder* builder = nullptr;
    if (loadBuilder) {
        builder = NewBuilder();
        if (!builder) return false;
    }
    m_gridRefused = false;
    m_linkCount = 0;
    RouteCostParams& params = *trip->CostParams();
    if (m_evaluatesRestrictions) {
        // The clock is read once, before the loop, so that all time-dependent restrictions of the
        // level are judged at the same moment.
        ReadClock();
        ClearRestrictionLists();
    }
    const int32_t vehicle = o.vehicle;
    // One coster for the level: its jurisdiction look-ups hold for every grid.
    LinkCoster coster(*trip, o, params, avoid, false, m_tagged, leaveZones);

    // Kept costs serve only costings that read no avoid flag (LinkCostCache.h).
    LinkCostCache* kept = nullptr;
    // A context of 0 means the costs cannot be kept. The pointer then stays null, and each grid is
    // priced and nothing is stored.
    uint64_t context = 0;
    // An empty snapshot gives no flags, so such a costing may still use and fill the cache
    // although the options are on.
    const bool readsAvoid = (o.favorAvoid || o.hazType != kNoHazType) && avoid && avoid->EntryCount() != 0;
    if (!readsAvoid) {
        if (RouteGraphCache* graphs = RouteGraphCache::Shared()) {
            context = graphs->Costs().Context(ContextValues(o, *trip, m_opener), params);
            if (context != 0) kept = &graphs->Costs();
        }
    }
    // Tagged gives 1, a leg touching a zone 2, both 3. The level 0 factor needs no flag of its
    // own, because the level follows from the grid id, which is part of the key.
    const uint8_t keyFlags = uint8_t((m_tagged ? 1 : 0) | (leaveZones ? 2 : 0));

    // The penalties, then the ferry boardings, then one rounding per direction.
    auto finish = [](double forward, double reverse, uint8_t bits, uint32_t routingClass, uint32_t restrictedLength,
                     bool ferry, double ferryCost, int32_t* outForward, int32_t* outReverse) {
        if (bits) {
            forward = LinkPenaltyCost(bits, forward, routingClass, restrictedLength);
            reverse = LinkPenaltyCost(bits, reverse, routingClass, restrictedLength);
        }
        // Added after the penalties, so LinkPenaltyCost sees the price of the road or crossing
        // without its boardings, and a penalty does not multiply them.
        if (ferry) {
            forward += ferryCost;
            reverse += ferryCost;
        }
        *outForward = RoundCost(forward);
        *outReverse = RoundCost(reverse);
    };

    // With the graph taken from the cache the level's link count is known: the arrays get their room
    // at once instead of growing (and being copied) grid by grid. Without the room they grow as before.
    if (m_graph && m_graph->LinkCount() > 0) {
        const size_t n = size_t(m_graph->LinkCount());
        (void)(m_forwardCost.Reserve(n) && m_reverseCost.Reserve(n) && m_length.Reserve(n) &&
               m_jurisdiction.Reserve(n) && m_penalty.Reserve(n));
    }
    for (uint32_t g = 0; g < m_grids.Count(); ++g) {
        const uint32_t gridId = m_grids.Entry(g).gridId;
        // A grid the builder refused has no links on the level: costing it would shift the numbers of
        // every later grid's links against the graph's.
        if (builder && !builder->AddGrid(gridId)) {
            m_gridRefused = true;
            continue;
        }
        const bool level0 = GridLevel(gridId) == 0;
        coster.SetLevel0(level0);
        GridRef routingGrid, attributeGrid;
        // Two layers of one area: the routing grid has the links the search uses, and the
        // attribute grid has the pieces with their lengths, classes and truck data. The number of
        // links comes from the routing grid.
        m_opener(Layer2GridOf(gridId), routingGrid);
        m_opener(Layer1GridOf(gridId), attributeGrid);
        LinkBaseView routingBase;
        CoreLinksView coreLinks;
        routingGrid.BindTable(routingBase);
        routingGrid.BindTable(coreLinks);
        RestrictionViews restrictions;
        restrictions.Bind(routingGrid);

        const int32_t links = int32_t(routingBase.RecordCount());
        const int32_t first = m_linkCount;
        // Every link of the grid is written below, from the kept costs or priced.
        if (!GrowLinks(first + links, false)) return false;
        m_linkCount = first + links;
        // Done before the cache is consulted, because turn restrictions depend on the clock and
        // are not among the kept costs.
        if (m_evaluatesRestrictions)
            CollectTimedTurnRestrictions(restrictions, gridId, links, vehicle, *trip);

        // The parameters' current selection changes as links are priced and carries over from grid
        // to grid, so the state at the start of the grid is part of the key.
        const LinkCostCache::GridKey key{context, gridId, keyFlags, params.CurrentSelection()};
        std::shared_ptr<const LinkCostCache::GridCosts> found;
        if (kept) found = kept->Find(key, routingGrid, attributeGrid);
        // Costs with another number of links are treated as not found and the grid is priced
        // afresh, since copying them would leave elements unwritten or run past the end.
        if (found && found->forward.size() == size_t(links)) {
            const size_t n = size_t(links);
            if (n) {
                std::memcpy(m_forwardCost.Data() + first, found->forward.data(), n * sizeof(int32_t));
                std::memcpy(m_reverseCost.Data() + first, found->reverse.data(), n * sizeof(int32_t));
                std::memcpy(m_length.Data() + first, found->length.data(), n * sizeof(int32_t));
                std::memcpy(m_jurisdiction.Data() + first, found->jurisdiction.data(), n);
                std::memcpy(m_penalty.Data() + first, found->penalty.data(), n);
            }
            // Leaves the parameters as pricing this grid would have left them. Without it the next
            // grid's key would not match the one its costs were stored under.
            params.RestoreSelection(found->endSelection);
            if (!m_evaluatesRestrictions) continue;
            for (const LinkCostCache::SpecialLink& sp : found->special) {
                // Called even though its result is often 0: it also appends one-direction closures
                // to m_closedLinks, which a grid taken from the cache would otherwise lack.
                const uint8_t extra = ApplySpecialRestrictions(restrictions, gridId, uint16_t(sp.link), vehicle, *trip);
                if (!extra) continue;
                const size_t at = size_t(first) + sp.link;
                const uint8_t bits = uint8_t(sp.bits | extra);
                // Starts again from the unrounded prices, because the copied costs have been
                // through the penalties and rounding already, and a second penalty on top would
                // differ from one computed with all bits together.
                finish(sp.forward, sp.reverse, bits, sp.roadClass, sp.restrictedLength, sp.ferry, sp.ferryCost,
                       &m_forwardCost[at], &m_reverseCost[at]);
                m_penalty[at] = bits;
            }
            continue;
        }

        AttributeViews views;
        views.Bind(attributeGrid);
        std::shared_ptr<LinkCostCache::GridCosts> made;
        if (kept) {
            made = std::make_shared<LinkCostCache::GridCosts>();
            made->forward.resize(size_t(links));
            made->reverse.resize(size_t(links));
            made->length.resize(size_t(links));
            made->jurisdiction.resize(size_t(links));
            made->penalty.resize(size_t(links));
        }
        for (int32_t u = 0; u < links; ++u) {
            // On level 0 a link is its own single piece. On higher levels it stands for a chain of
            // neighbouring attribute links: with firstLink 40 and linkCount 3 the pieces are 40,
            // 41 and 42.
            int32_t piece = u, pieces = 1;
            if (!level0) {
                const CoreLinksRecord chain = coreLinks.Get(u);
                piece = chain.firstLink;
                pieces = chain.linkCount;
            }
            uint8_t bits = 0;
            uint32_t boardings = 0;
            bool previousFerry = false, network = false;
            double forward = 0, reverse = 0;
            uint32_t length = 0, restrictedLength = 0;
            // The first piece's jurisdiction stands for the whole link, in the stored array and in
            // the ferry price, while each piece is priced by its own.
            const int32_t j = views.jurisdiction.Get(piece).country;
            for (int32_t s = piece; s < piece + pieces; ++s) {
                uint8_t pieceBits = 0;
                const PieceResult r =
                    coster.Piece(views, Layer1GridOf(gridId), s, &boardings, &previousFerry, &pieceBits);
                // One closed or restricted piece marks the whole link, but the restricted length
                // counts its own pieces: with lengths of 500, 300 and 200 and the middle one
                // restricted, the link has 1000 in all and 300 restricted.
                bits |= pieceBits;
                forward += r.forward;
                reverse += r.reverse;
                length += r.length;
                if (pieceBits & kPenaltyRestricted) restrictedLength += r.length;
                network = network || r.networkRule;
            }
            uint8_t extra = 0;
            if (m_evaluatesRestrictions)
                extra = ApplySpecialRestrictions(restrictions, gridId, uint16_t(u), vehicle, *trip);
            const uint32_t routingClass = routingBase.Get(u).RoadClass();
            const size_t at = size_t(first + u);
            double ferryCost = 0;
            // Two boardings at a class 1 factor of 90 add 2 * 60 * 90 = 10800 to each direction.
            // If a truck network factor touched any piece, the boarding is scaled by the network
            // factor too, so it keeps its weight against the cheaper or dearer road.
            if (boardings)
                ferryCost = boardings * kFerryBoardingMinutes * double(params.ClassFactor(j, 1)) *
                            (network ? coster.F(j, kTruckNetworkFactor) : 1.0);
            const uint8_t all = uint8_t(bits | extra);
            finish(forward, reverse, all, routingClass, restrictedLength, boardings != 0, ferryCost,
                   &m_forwardCost[at], &m_reverseCost[at]);
            m_length[at] = int32_t(length & 0x7FFFFFFFu);
            m_jurisdiction[at] = uint8_t(j);
            m_penalty[at] = all;
            // What follows fills the kept copy, which goes without the special restrictions, as
            // these depend on the clock and the clock is not in the key.
            if (!made) continue;
            // Kept as priced without the special restrictions; a link that has any keeps what its
            // costs are made from.
            if (restrictions.linkSpecialRestr.Get(u).specRestrCount > 0)
                made->special.push_back(LinkCostCache::SpecialLink{uint32_t(u), bits, boardings != 0, routingClass,
                                                                   restrictedLength, forward, reverse, ferryCost});
            const size_t k = size_t(u);
            // The level's own values contain the extra bits here, so the kept ones are worked out
            // again without them. Otherwise both are equal, and the finished numbers are copied.
            if (extra)
                finish(forward, reverse, bits, routingClass, restrictedLength, boardings != 0, ferryCost,
                       &made->forward[k], &made->reverse[k]);
            else
                made->forward[k] = m_forwardCost[at], made->reverse[k] = m_reverseCost[at];
            made->length[k] = m_length[at];
            made->jurisdiction[k] = m_jurisdiction[at];
            made->penalty[k] = bits;
        }
        if (made) {
            // Taken after the last link, so that a later costing that copies these costs can put
            // the parameters into the same state.
            made->endSelection = params.CurrentSelection();
            kept->Store(key, routingGrid, attributeGrid, std::move(made));
        }
    }
    // Joins the nodes that neighbouring grids share, which is possible only after all grids have
    // been added.
    if (builder) builder->MergeSharedNodes();
    return true;
}

void SearchLevel::CollectTimedTurnRestrictions(const RestrictionViews& views, uint32_t gridId, int32_t linkCount,
                                               int32_t vehicleType, const CTrip& trip) {
    (void)linkCount;
    const int32_t rows = int32_t(views.turnData.RecordCount());
    for (int32_t i = 0; i < rows; ++i) {
        const TurnDataRecord turn = views.turnData.Get(i);
        // Only turn rows of type 0 are collected, and only those that hold for this vehicle at the
        // clock time read at the start of the costing.
        if (turn.Type() != 0 || !TurnRestrictionApplies(views, vehicleType, i, trip, true, m_clock)) continue;
        TimedTurnRestriction entry{};
        // The link turned from lies in the grid at hand, while the one turned to may lie in
        // another, so its grid id comes from the row.
        entry.from = LinkRef{int32_t(gridId), turn.fromLink, 1, 0, 0};
        entry.to = LinkRef{int32_t(turn.toGrid), uint16_t(turn.ToLink()), 1, 0, 0};
        m_timedTurns.Append(entry);
    }
}

uint8_t SearchLevel::ApplySpecialRestrictions(const RestrictionViews& views, uint32_t gridId, uint16_t link,
                                              int32_t vehicleType, const CTrip& trip) {
    // The head record points at a run of rows: a first row of 12 and a count of 3 mean rows 12, 13
    // and 14. A count of 0 returns 0 at once, which is why the kept costs list only links with a
    // count above 0.
    const LinkSpecialRestrRecord head = views.linkSpecialRestr.Get(link);
    for (uint32_t i = 0; i < head.specRestrCount; ++i) {
        const int32_t row = int32_t(head.firstSpecRestr) + int32_t(i);
        const uint8_t* raw = views.specRestr.GetItem(row);
        const SpecRestrRecord r = SpecRestrRecord::Read(raw);
        // A row counts only if both its time and its vehicle bits match; the other rows of the
        // link are still looked at.
        if (!RestrictionTime_Matches(views.restrictionTime.GetItem(r.timeRow), m_clock) ||
            !RestrictionVehicleMatch(r.vehicleBits, vehicleType))
            continue;
        int32_t direction = 0;
        if (r.kind == kSpecRestrClosure) {
            direction = r.value;
        } else if (r.kind == kSpecRestrConditionalClosure &&
                   ConditionalRestrictionApplies(LoadU32(raw), LoadU32(raw + 4), trip)) {
            direction = r.directionByte & 3;
        } else {
            continue;
        }
        // A closure of one direction is recorded in the list and the loop goes on. Any other value
        // is taken as both directions: the penalty bit then covers the whole link and the
        // remaining rows are not read. Entries already appended for this link stay.
        if (direction != 1 && direction != 2) return kRestrictionPenaltyBit;
        m_closedLinks.Append(ClosedLinkEntry{gridId, link, uint8_t(direction == 2 ? 1 : 0)});
    }
    // Zero means no penalty for the link as a whole; one-direction closures may still have been
    // appended.
    return 0;
}

// Sets the marked bit on the graph edges between two links, leaving the edges' targets and other
// kind bits as they are. Without a graph, or with numbers outside the level's links, no edge is
// changed.
void SearchLevel::MarkRestrictedTurns(int32_t fromNode, int32_t toNode) {
    // Kinds marked later must not reach the predecessor kinds the search has yet to write.
    Finished();
    m_runKept = false;
    if (!m_graph || fromNode < 0 || toNode < 0) return;
    const int32_t n = m_graph->LinkCount();
    if (n <= 0 || fromNode >= n || toNode >= n) return;
    uint32_t* edges = m_graph->MutableEdges();
    if (edges == nullptr) return;
    // Each link has up to two nodes, its number and that number plus n. With n at 1000 and toNode
    // 7, the edges of nodes 7 and 1007 are searched, and the remainder makes targets 12 and 1012
    // both match a fromNode of 12. The edges listed at a node here lead to the link the turn comes
    // from.
    for (int32_t node : {toNode, toNode + n}) {
        // The second node can lie beyond the graph's nodes, in which case there are no edges to
        // read for it.
        if (node >= m_graph->NodeCount()) continue;
        for (int32_t i = m_graph->FirstEdge(node); i < m_graph->EndEdge(node); ++i) {
            const int32_t target = RouteGraph::EdgeTarget(edges[i]);
            if (target % n == fromNode)
                edges[i] = RouteGraph::EdgeOf(target, uint8_t(RouteGraph::EdgeKind(edges[i]) | kTurnMarked));
        }
    }
}
