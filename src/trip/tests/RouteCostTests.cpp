/*
 * Checks the prices that RouteCostParams derives from a vehicle and a route type, and when it
 * derives them again. A lookup passes a jurisdiction code, which leads to the cost set of one of
 * three groups, and reads a class factor, a turn cost or another factor for it. The expected
 * prices are literal numbers, so a change to a base price or a multiplier has to be carried into
 * them.
 */
#include <gtest/gtest.h>

#include "trip/TripOptions.h"
#include "trip/route/RouteCostParams.h"

namespace V = TripVehicle;
namespace R = TripRouteType;

namespace {

// A jurisdiction code of each group.
constexpr int32_t kGroup1Code = 224;
constexpr int32_t kGroup2Code = 223;
constexpr int32_t kGroup3Code = 0;

// Reads classes 1 to 8 in order, so element c - 1 of the result belongs to class c.
std::vector<uint32_t> ClassFactors(RouteCostParams& p, int32_t code) {
    std::vector<uint32_t> out;
    for (uint32_t c = 1; c <= 8; ++c)
        out.push_back(p.ClassFactor(code, c));
    return out;
}

} // namespace

// No set is current until a jurisdiction is asked for; SetForJurisdiction then both returns the
// set and makes it the current one. The set's index equals its group number, which is why the same
// value is expected of both.
TEST(RouteCostParams, JurisdictionsSelectTheSetOfTheirGroup) {
    RouteCostParams p(V::kAuto, R::kQuickest);
    EXPECT_EQ(p.SetCount(), 4u);
    EXPECT_EQ(p.CurrentSet(), nullptr);
    for (auto [code, group] :
         {std::pair{kGroup1Code, 1u}, {37, 1u}, {137, 1u}, {kGroup2Code, 2u}, {kGroup3Code, 3u}}) {
        const RouteCostSet* set = p.SetForJurisdiction(code);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->group, group) << code;
        EXPECT_EQ(p.CurrentSetIndex(), group);
        EXPECT_EQ(p.CurrentJurisdiction(), code);
    }
}

TEST(RouteCostParams, DerivedValuesOfVehiclesAndRouteTypes) {
    RouteCostParams truck(V::kTruck, R::kQuickest);
    EXPECT_EQ(truck.ClassFactor(kGroup3Code, 3), 1401u);
    EXPECT_EQ(truck.ClassFactor(kGroup3Code, 6), 2801u);
    EXPECT_EQ(truck.TurnCost(kGroup3Code, kTurnAround), 80010) << "10000 x 8001 x 0.001";
    EXPECT_DOUBLE_EQ(truck.Factor(kGroup3Code, kTollFactor), 1.0);
    EXPECT_DOUBLE_EQ(truck.Factor(kGroup2Code, kTollFactor), 1.1);

    RouteCostParams car(V::kAuto, R::kQuickest);
    // The last argument does not force a derivation; the change from quickest to shortest is
    // enough to bring one about.
    car.SetVehicleAndRoute(V::kAuto, R::kShortest, false);
    EXPECT_EQ(ClassFactors(car, kGroup2Code),
              (std::vector<uint32_t>{1001, 1001, 1001, 1001, 1501, 1001, 1001, 1001}));
    EXPECT_EQ(car.TurnCost(kGroup2Code, kTurnAround), 2503)
        << "2500 x 1001 x 0.001 = 2502.5, halves away from zero";
    EXPECT_DOUBLE_EQ(car.Factor(kGroup2Code, kMarkedLinkFactor), 1.0) << "shortest routes mark nothing";

    // Walkers pay nothing for a turn in either direction, not even for turning around.
    RouteCostParams walker(V::kWalking, R::kQuickest);
    for (uint8_t turn :
         {kTurnKeepRight, kTurnRight, kTurnSharpRight, kTurnKeepLeft, kTurnLeft, kTurnSharpLeft, kTurnAround})
        EXPECT_EQ(walker.TurnCost(kGroup1Code, turn), 0) << int(turn);
    EXPECT_DOUBLE_EQ(walker.Factor(kGroup1Code, kTollFactor), 1.0);
    EXPECT_DOUBLE_EQ(walker.Factor(kGroup1Code, kNonMotorFactor), 0.9);

    // Avoid Major Roads keeps 3000, not 3001, for motorways.
    RouteCostParams avoid(V::kVan, R::kAvoidMajorRoads);
    EXPECT_EQ(avoid.ClassFactor(kGroup1Code, 1), 3000u);
    // A route type beyond the table prices as Quickest.
    RouteCostParams odd(V::kAuto, 7);
    EXPECT_EQ(ClassFactors(odd, kGroup1Code),
              (std::vector<uint32_t>{1001, 1001, 1401, 1626, 4001, 2001, 1626, 3201}));
}

TEST(RouteCostParams, FixedTurnCostsAndOutOfRangeReads) {
    RouteCostParams p(V::kAuto, R::kQuickest);
    EXPECT_EQ(p.TurnCost(kGroup3Code, 0x44), 50000) << "a marked keep right";
    // Codes outside the tables read as 0 rather than failing, on both sides: -1 and 128 for turns,
    // 0 and 9 for classes. A price of 0 is therefore no sign that a code is valid.
    EXPECT_EQ(p.TurnCost(kGroup3Code, 128), 0);
    EXPECT_EQ(p.TurnCost(kGroup3Code, -1), 0);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnNotAllowed), 100000);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnStraight), 1);
    EXPECT_EQ(p.ClassFactor(kGroup3Code, 9), 0u);
    EXPECT_EQ(p.ClassFactor(kGroup3Code, 0), 0u);
    for (uint32_t i = 16; i < 32; ++i)
        EXPECT_EQ(p.TurnCost(kGroup3Code, int32_t(i)), 0) << "scaled by 0.0 at derivation";
    // Group 3 cars, quickest: side turns at a tenth (the time estimate counts none), and the same turns
    // onto local roads; the other route types keep the plain prices.
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnRight), 4);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnRight), 4);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnAround), 0);
    EXPECT_EQ(RouteCostParams(V::kAuto, R::kEconomic).TurnCost(kGroup3Code, kTurnRight), 40);
    // Group 2 drives on the other side.
    EXPECT_EQ(p.TurnCost(kGroup2Code, kTurnRight), 9);
    // The full price is 90 here against 40 in group 3, and the quickest route again pays a tenth
    // of it, 9.
    EXPECT_EQ(RouteCostParams(V::kAuto, R::kEconomic).TurnCost(kGroup2Code, kTurnRight), 90);
    // The setter takes no jurisdiction, so its price must show in more than one group.
    p.SetStraightCost(0);
    EXPECT_EQ(p.TurnCost(kGroup1Code, kTurnStraight), 0);
    EXPECT_EQ(p.TurnCost(kGroup2Code, kTurnStraight), 0);
}

// The truck's 10000 for these two moves must not outlive the change to a car, or the car would be
// charged for moves that cost it nothing. The right turn onto a local road shows that the car's
// own price of 4 is in place afterwards.
TEST(RouteCostParams, TruckPricesOfMovesOntoLocalRoadsGoWhenTheVehicleChanges) {
    RouteCostParams p(V::kTruck, R::kQuickest);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnAround), 10000);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnMergeRight), 10000);
    p.SetVehicleAndRoute(V::kAuto, R::kQuickest, false);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnAround), 0);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnMergeRight), 0);
    EXPECT_EQ(p.TurnCost(kGroup3Code, kTurnOntoLocal | kTurnRight), 4);
}

TEST(RouteCostParams, AnUnchangedPairDerivesNothingAndACopyResetsTheSelection) {
    RouteCostParams p(V::kAuto, R::kQuickest);
    // Counts are compared with this starting value, since the constructor has already derived once
    // or more.
    const uint32_t derived = p.DeriveCount();
    p.SetVehicleAndRoute(V::kAuto, R::kQuickest, false);
    EXPECT_EQ(p.DeriveCount(), derived);
    p.SetVehicleAndRoute(V::kAuto, R::kQuickest, true);
    EXPECT_EQ(p.DeriveCount(), derived + 1);

    RouteCostParams truck(V::kTruck, R::kEconomic);
    truck.SetSearchMode(RouteCostParams::kSearchForward);
    truck.SetWholeLevelMask(0x40000000);
    // Gives p a current set before the copy; without it the null expected below would hold even if
    // CopyFrom left the selection alone.
    p.SelectForJurisdiction(kGroup2Code);
    p.CopyFrom(truck);
    EXPECT_EQ(p.CurrentSet(), nullptr);
    EXPECT_EQ(p.CurrentJurisdiction(), RouteCostParams::kNoJurisdiction);
    EXPECT_EQ(p.SearchMode(), RouteCostParams::kSearchForward);
    EXPECT_EQ(p.WholeLevelMask(), 0x40000000u);
    EXPECT_EQ(p.ClassFactor(kGroup1Code, 8), 8001u) << "the truck's sets, copied";
    // Derives the source again as a quickest car, whose group 1 factor for class 8 is 3201. If the
    // two objects shared their sets, p would now read that instead of 8001.
    truck.SetVehicleAndRoute(V::kAuto, R::kQuickest, false);
    EXPECT_EQ(p.ClassFactor(kGroup1Code, 8), 8001u) << "a deep copy";
}
