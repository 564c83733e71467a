// The next-turn block on a sketched town: the marks that depend on the link the vehicle is on.
#include <gtest/gtest.h>

#include <string>

#include "RoutedTownFixture.h"
#include "trip/TripOptions.h"

using namespace guidancetest;

namespace {

// Main Street (A-B-D) is open to cars; the lorry road D-E is for trucks only, so its routing entry
// lacks the car bit that the link test reads.
class LinkMarkTest : public NavigatorMapTest {
protected:
    testsupport::MapSketch Sketch() const override {
        testsupport::MapSketch sketch(
            R"(
            A----B----D
                      |
                      |
                      E
        )",
            {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 12});
        sketch.Way("ABD", {{"class", "4"}, {"name", "Main Street"}, {"access", "0x313F"}});
        sketch.Way("DE", {{"class", "6"}, {"name", "Lorry Road"}, {"access", "0x0030"}});
        return sketch;
    }
    uint8_t LinkMarkAt(const std::string& link, double share, double course) {
        Drive(At(link, share), course);
        const PositionFix* newest = state->GetLatestPosition();
        EXPECT_TRUE(newest != nullptr && newest->match.gridId == int32_t(Ref(link).gridId) &&
                    newest->match.link == Ref(link).link)
            << "matched to " << link;
        NextTurnInfo block;
        manager->FillNextTurnInfo(&block);
        return block.linkMark;
    }
    GpsManager* manager = nullptr;
};

// For a truck the mark comes once when the vehicle is on a flagged link, and again only after a link
// without the flag re-armed it; a car never gets it.
TEST_F(LinkMarkTest, TheLinkMarkIsOneShotForTrucks) {
    Start();
    manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    manager->fix.quality.fixKind = kFix3D;
    CTrip* trip = navigator->GetTrip();
    trip->SetOption(TripOption::kVehicleType, int32_t(TripVehicle::kTruck));
    EXPECT_EQ(LinkMarkAt("AB", 0.3, 90.0), 1);
    EXPECT_EQ(LinkMarkAt("AB", 0.6, 90.0), 0) << "once";
    EXPECT_EQ(LinkMarkAt("BD", 0.5, 90.0), 0) << "still disarmed";
    EXPECT_EQ(LinkMarkAt("DE", 0.5, 180.0), 0);
    EXPECT_EQ(LinkMarkAt("DE", 0.3, 0.0), 0);
    EXPECT_EQ(LinkMarkAt("BD", 0.5, 270.0), 1) << "re-armed by the lorry road";

    trip->SetOption(TripOption::kVehicleType, int32_t(TripVehicle::kAuto));
    EXPECT_EQ(LinkMarkAt("DE", 0.5, 180.0), 0);
    EXPECT_EQ(LinkMarkAt("BD", 0.5, 270.0), 0) << "a car";
}

// Off the route the block names the road the vehicle is on, and the road's class is kept as the
// position attribute.
TEST_F(LinkMarkTest, OffTheRouteTheBlockNamesTheRoad) {
    Start();
    manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    manager->fix.quality.fixKind = kFix3D;
    manager->SetFollowRoute(false);
    const struct {
        const char* link;
        double course;
        const char16_t* text;
        uint8_t roadClass;
    } cases[] = {{"AB", 90.0, u"Main Street", 4}, {"DE", 180.0, u"Lorry Road", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        Drive(At(c.link, 0.5), c.course);
        NextTurnInfo block;
        manager->FillNextTurnInfo(&block);
        EXPECT_EQ(std::u16string(block.locationText), c.text);
        EXPECT_EQ(manager->PositionAttribute(), c.roadClass);
        EXPECT_EQ(block.roadText[0], 0);
    }
}

// Following the route, the road and the status of guidance are shown only for a trip with a
// destination; the location text is not.
TEST_F(LinkMarkTest, TheRoadAndStatusOnlyWithADestination) {
    Start();
    manager = Guidance_GetGpsManager();
    ASSERT_NE(manager, nullptr);
    manager->fix.quality.fixKind = 0;
    manager->SetStatusSearching();
    ASSERT_NE(manager->StatusText()[0], 0);
    manager->fix.quality.fixKind = kFix3D;
    CTrip* trip = navigator->GetTrip();
    ASSERT_GE(trip->AppendStop(StopOn("AB", 0.2)), 0);
    Drive(At("AB", 0.5), 90.0);
    NextTurnInfo block;
    manager->FillNextTurnInfo(&block);
    EXPECT_EQ(block.statusText[0], 0) << "one stop";
    EXPECT_EQ(block.roadText[0], 0);
    EXPECT_EQ(block.locationText[0], 0);
    ASSERT_GE(trip->AppendStop(StopOn("BD", 0.8)), 0);
    manager->FillNextTurnInfo(&block);
    EXPECT_EQ(std::u16string(block.statusText), std::u16string(manager->StatusText()));
    EXPECT_NE(block.roadText[0], 0);
    EXPECT_EQ(block.locationText[0], 0);
}

} // namespace
