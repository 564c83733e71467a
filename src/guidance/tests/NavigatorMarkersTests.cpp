// The maneuver markers guidance keeps on its two maps (the arrow and the distance marks), through a port
// that writes the calls down, on the town's route from AB to BC.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RoutedTownFixture.h"
#include "dqorutil/CHeap.h"
#include "guidance/GuidanceMapPort.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"

namespace guidancetest {
namespace {

class MarkerPort final : public GuidanceMapPort {
public:
    bool GetScreenSize(int32_t, int32_t*, int32_t*) override { return false; }
    bool Is3D(int32_t) override { return false; }
    bool Centered(int32_t) override { return true; }
    bool Dragged(int32_t) override { return false; }
    void ClearDragged(int32_t) override {}
    void MarkDirty(int32_t) override {}
    void ClearToolTip(int32_t) override {}
    int SetHeading(int32_t, double) override { return 0; }
    int SetCenter(int32_t, const GeoPoint*, float) override { return 0; }
    int Zoom(int32_t, double) override { return 0; }
    int MoveWorldPointToScreen(int32_t, GeoPoint, GeoPoint) override { return 0; }
    bool GetExtent(int32_t, Rect*) override { return false; }
    void SetExtent(int32_t, const Rect&) override {}
    bool IsWidthUnder15Miles(int32_t, int32_t) override { return true; }
    int SetRegionLimits(int32_t, int32_t) override { return -1; }
    int SetViewFlags(int32_t, uint32_t, uint32_t) override { return 0; }
    int32_t ChevronHeight(int32_t) override { return 0; }
    int32_t ArrowLength(int32_t) override { return 0; }
    void DisplayLayout(int32_t* layoutClass, char* suffix, int32_t capacity) override {
        *layoutClass = 0;
        if (capacity > 0) suffix[0] = 0;
    }
    void ClearArrows(int32_t id) override {
        log.push_back("clear " + std::to_string(id));
        arrows = 0;
    }
    int32_t ArrowCount(int32_t) override { return arrows; }
    void SetArrowTrip(int32_t id, int32_t) override { log.push_back("trip " + std::to_string(id)); }
    void AddArrowManeuver(int32_t id, int32_t maneuver, bool through) override {
        log.push_back("arrow " + std::to_string(id) + " " + std::to_string(maneuver) +
                      (through ? " on" : ""));
    }
    void SetDistMarkerPosition(int32_t id, int32_t, int32_t maneuver, int32_t gridId,
                               uint16_t link) override {
        log.push_back("marks " + std::to_string(id) + " " + std::to_string(maneuver) + " " +
                      std::to_string(gridId) + " " + std::to_string(link));
    }
    std::vector<std::string> log;
    int32_t arrows = 0;
};

class NavigatorMarkersTest : public NavigatorMapTest {
protected:
    void SetUp() override {
        NavigatorMapTest::SetUp();
        Guidance_SetMapPort(&port);
        Start();
        RouteToC();
        state->mapId = 3;
        state->secondMapId = 5;
        Guidance_GetGpsManager()->SetFollowRoute(true);
        list = &navigator->GetTrip()->Directions()->Maneuvers();
    }
    void TearDown() override {
        Guidance_SetMapPort(nullptr);
        NavigatorMapTest::TearDown();
    }
    std::string Marks(int32_t map, int32_t maneuver, const PositionFix& fix) const {
        return "marks " + std::to_string(map) + " " + std::to_string(maneuver) + " " +
               std::to_string(fix.match.gridId) + " " + std::to_string(fix.match.link);
    }

    MarkerPort port;
    const ManeuverList* list = nullptr;
};

using Log = std::vector<std::string>;

// The first fix finds maneuver k, new to the itinerary: both maps are reset; neither holds an arrow, so
// it is built anew (reset, bound to the trip, the maneuver added) before the marks move to the fix.
TEST_F(NavigatorMarkersTest, ANewManeuverResetsBothMapsAndAnEmptyArrowIsRebuilt) {
    const PositionFix fix = MatchedFix("AB", 0.5, 30.0);
    ASSERT_EQ(navigator->ItineraryIndex(), -1);
    ASSERT_EQ(navigator->TrackManeuvers(fix), 1);
    const int32_t k = navigator->CurrentManeuverIndex();
    ASSERT_NE(list->Get(k), nullptr);
    ASSERT_GT(list->Get(k)->links.Count(), 0u);
    const Log reset = {"clear 3", "marks 3 0 -1 8191", "clear 5", "marks 5 0 -1 8191"};
    Log expected = reset;
    expected.insert(expected.end(), reset.begin(), reset.end());
    expected.insert(expected.end(), {"trip 3", "trip 5"});
    ASSERT_EQ(port.log.size(), expected.size() + 4);
    EXPECT_EQ(Log(port.log.begin(), port.log.begin() + long(expected.size())), expected);
    const std::string arrow3 = port.log[expected.size()], arrow5 = port.log[expected.size() + 1];
    EXPECT_EQ(arrow3.rfind("arrow 3 " + std::to_string(k), 0), 0u) << arrow3;
    EXPECT_EQ(arrow5.rfind("arrow 5 " + std::to_string(k), 0), 0u) << arrow5;
    EXPECT_EQ(Log(port.log.end() - 2, port.log.end()), (Log{Marks(3, k, fix), Marks(5, k, fix)}));

    // Once the itinerary handed the maneuver out and while an arrow is on the map, only the marks move.
    double distance = 0;
    char16_t text[Navigator::kInstructionChars + 1] = {};
    int32_t turn = 0;
    uint8_t roundabout = 0, exit = 0, start = 0;
    navigator->GetNextInstruction(&fix, &distance, text, &turn, &roundabout, &exit, &start);
    ASSERT_EQ(navigator->ItineraryIndex(), k);
    port.log.clear();
    port.arrows = 1;
    const PositionFix later = MatchedFix("AB", 0.6, 30.0);
    ASSERT_EQ(navigator->TrackManeuvers(later), 1);
    ASSERT_EQ(navigator->CurrentManeuverIndex(), k);
    EXPECT_EQ(port.log, (Log{Marks(3, k, later), Marks(5, k, later)}));
}

// The route's second maneuver made a roundabout: the arrow runs on through it, unless a U-turn comes
// two maneuvers on (a third maneuver is added to the list for that).
TEST_F(NavigatorMarkersTest, TheArrowRunsOnBeforeARoundaboutUnlessAUTurnFollows) {
    ManeuverList& maneuvers = navigator->GetTrip()->Directions()->Maneuvers();
    ASSERT_EQ(maneuvers.Count(), 2u);
    maneuvers.Get(1)->linkForm = 1;
    auto* uTurn = HeapNew<Maneuver>();
    uTurn->turnCode = 1;
    maneuvers.Append(uTurn);
    const PositionFix fix = MatchedFix("AB", 0.5, 30.0);
    struct Case {
        uint8_t turnTwoOn;
        const char* arrow;
    } const cases[] = {{1, "arrow 3 0 on"}, {2, "arrow 3 0"}};
    for (const Case& c : cases) {
        uTurn->turnCode = c.turnTwoOn;
        port.log.clear();
        port.arrows = 0;
        navigator->SetCurrentManeuverIndex(0);
        ASSERT_EQ(navigator->TrackManeuvers(fix), 1);
        ASSERT_EQ(navigator->CurrentManeuverIndex(), 0);
        EXPECT_NE(std::find(port.log.begin(), port.log.end(), c.arrow), port.log.end()) << int(c.turnTwoOn);
    }
}

TEST_F(NavigatorMarkersTest, NothingWhileTheRouteIsNotFollowed) {
    Guidance_GetGpsManager()->SetFollowRoute(false);
    // Leaving the route drops its directions; built again, they are found but draw nothing.
    ASSERT_EQ(navigator->GetTrip()->BuildDirections(TripDirections::kGuidanceKind), 1);
    port.log.clear();
    ASSERT_EQ(navigator->TrackManeuvers(MatchedFix("AB", 0.5, 30.0)), 1);
    EXPECT_TRUE(port.log.empty());
}

} // namespace
} // namespace guidancetest
