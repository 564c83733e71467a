// Maps by id through a module of the test's own: ids and slot reuse with the change counter, the
// drawer lookup's codes, and which messages reach the touch handler after the map itself.
#include "map/tests/MapInstanceTestSupport.h"

#include "map/ShieldDrawer.h"

#include "platform/window/Window.h"

namespace {

using maptest::MapInstanceFixture;
using maptest::Point;
namespace win = platform::window;

class MapControlTest : public MapInstanceFixture {
protected:
    MapControlTest() {
        // The drawers are described before a test calls Create, so that the map it makes has them
        // to look up.
        Drawer("Network", 1);
        Drawer("ToolTip", 2);
    }
};

TEST_F(MapControlTest, IdsAreDenseSlotsAreReusedAndEveryChangeCounts) {
    EXPECT_EQ(Create(), 1);
    EXPECT_EQ(List().ChangeEvent().Count(), 1u) << "signalled as the counter left 0";
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(Create(), 3);
    EXPECT_EQ(List().ChangeCount(), 3u);
    EXPECT_TRUE(Touch().GetMapState(2, nullptr));

    // Freeing id 2 leaves ids 1 and 3 where they are, and the next Create fills that gap instead
    // of taking a fourth slot. The counter goes 3, 4, 5: the second, failing Destroy in between
    // does not count as a change.
    EXPECT_EQ(MapControl_Destroy(*module, 2), 0);
    EXPECT_EQ(List().ChangeCount(), 4u);
    EXPECT_FALSE(Touch().GetMapState(2, nullptr)) << "the touch handler is told the id is gone";
    EXPECT_EQ(MapControl_Destroy(*module, 2), kMapErrorNoSuchMap);
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(List().ChangeCount(), 5u);
    EXPECT_EQ(List().ChangeEvent().Count(), 1u) << "only the first change signals";

    // 4 is one past the last slot; 0, the negatives and the two extremes would show an id turned
    // into an index before its range is checked.
    for (int32_t id : {0, -1, 4, 0x7FFFFFFF, int32_t(0x80000000)})
        EXPECT_EQ(MapControl_Destroy(*module, id), kMapErrorNoSuchMap) << id;
    for (int32_t id = 1; id <= 3; ++id)
        EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

TEST_F(MapControlTest, CreateRefusesANullOrUnloadableSectionAndAddsNothing) {
    EXPECT_EQ(MapControl_Create(*module, nullptr, &sources), kMapErrorBadConfig);
    EXPECT_EQ(MapControl_Create(*module, "user\\NoSuchMap", &sources), kMapErrorBadConfig);
    // A refused section leaves no empty slot behind, so the first map made afterwards would still
    // get id 1.
    EXPECT_EQ(List().SlotCount(), 0u);
    EXPECT_EQ(List().ChangeCount(), 0u);
}

TEST_F(MapControlTest, GetDrawerAnswersTheDrawerOrItsCode) {
    ASSERT_EQ(Create(), 1);
    MapInstance* bare = HeapNew<MapInstance>(sources);
    bare->AddRef();
    // Add answers the zero-based slot, and the id is one more: slot 1 is map 2.
    ASSERT_EQ(List().Add(bare), 1u); // id 2, without a view
    const struct {
        int32_t id;
        const char* name;
        int result;
        bool found;
    } cases[] = {
        {1, "Network", 0, true},  {1, "NoSuchDrawer", kMapErrorNotFound, false},
        {1, nullptr, kMapErrorNotFound, false}, {0, "Network", kMapErrorNoSuchMap, false},
        {3, "Network", kMapErrorNoSuchMap, false}, {2, "Network", kMapErrorNoView, false},
    };
    for (const auto& c : cases) {
        // The pointer starts as a non-null dummy, so a failing look-up passes only if it writes
        // null itself.
        MapDrawer* out = reinterpret_cast<MapDrawer*>(intptr_t(1));
        EXPECT_EQ(MapControl_GetDrawer(*module, c.id, c.name, &out), c.result) << c.id << " " << (c.name ? c.name : "null");
        EXPECT_EQ(out != nullptr, c.found) << c.id;
    }
    EXPECT_EQ(MapControl_Destroy(*module, 2), 0);
    EXPECT_EQ(MapControl_Destroy(*module, 1), 0);
}

TEST_F(MapControlTest, ToggleLinkShieldTakesOnlyLinkHitsOfItsOwnMap) {
    ASSERT_EQ(Create(), 1);
    MapHitInfo hit{};
    // words[0] is the kind of thing hit and words[1] the id of the map it was hit on; each is made
    // wrong in turn while the other fits.
    hit.words[0] = 16; // a city
    hit.words[1] = 1;
    EXPECT_EQ(MapControl_ToggleLinkShield(*module, 1, &hit), -1015);
    hit.words[0] = 1;
    hit.words[1] = 2; // another map's link
    EXPECT_EQ(MapControl_ToggleLinkShield(*module, 1, &hit), -1015);
    EXPECT_EQ(MapControl_ToggleLinkShield(*module, 1, nullptr), -1015);
    // A link of this map without a route number asks only for the street names' drawer.
    hit.words[1] = 1;
    // kMapErrorNotFound, not -1015, shows that the hit was accepted: the look-up went on and met a
    // map that has only "Network" and "ToolTip".
    EXPECT_EQ(MapControl_ToggleLinkShield(*module, 1, &hit), kMapErrorNotFound);
    // The hit names map 1, yet the missing map 7 is reported first.
    EXPECT_EQ(MapControl_ToggleLinkShield(*module, 7, &hit), kMapErrorNoSuchMap);
    EXPECT_EQ(MapControl_Destroy(*module, 1), 0);
}

TEST_F(MapControlTest, MessagesReachTheTouchHandlerOnlyWhenTheMapLeavesThem) {
    // The recording handler answers 7, a result that no message kept by the map gives, so a 7
    // below is the handler's answer passed on.
    Handlers({{"Recorder", 0, 7}});
    const int id = Create();
    ASSERT_EQ(id, 1);
    MapInstance* map = MapControl_Acquire(*module, id);
    ASSERT_NE(map, nullptr);
    const struct {
        const char* what;
        uint32_t message;
        bool off, paused;
        intptr_t result;
        bool reachesHandler;
    } cases[] = {
        {"button down", win::kWmLButtonDown, false, false, 7, true},
        {"timer", win::kWmTimer, false, false, 7, true},
        {"multi-touch up", kMapMessageMultiTouchUp, false, false, 7, true},
        {"hold down", kMapMessageHoldDown, false, false, 7, true},
        {"input off", win::kWmMouseMove, true, false, 0, false},
        {"input paused", win::kWmLButtonUp, false, true, 0, false},
        {"paint, the map's own answer", win::kWmPaint, false, false, 1, false},
        {"animation step, no sprite moving", MapInstance::kMessageAnimate, false, false, 0, false},
        {"unknown message", 1040, false, false, 0, false},
        {"between the touch ranges", 1053, false, false, 0, false},
    };
    for (const auto& c : cases) {
        map->SetInputOff(c.off);
        map->SetInputPaused(c.paused);
        log.calls.clear();
        // Point packs both coordinates into one message parameter; the negative y shows that they
        // are unpacked with their sign.
        EXPECT_EQ(MapControl_HandleMessage(*module, id, c.message, 0, Point(3, -4)), c.result) << c.what;
        EXPECT_EQ(log.calls.size(), c.reachesHandler ? 1u : 0u) << c.what;
        // A failed count above does not stop the loop, so the list is tested before its first
        // entry is read.
        if (c.reachesHandler && !log.calls.empty()) {
            EXPECT_EQ(log.calls[0], "Recorder:" + std::to_string(c.message) + ":3,-4") << c.what;
        }
    }
    map->SetInputOff(false);
    map->SetInputPaused(false);
    EXPECT_EQ(MapControl_HandleMessage(*module, 9, win::kWmLButtonDown, 0, 0), 0) << "no such map";
    EXPECT_TRUE(log.calls.empty());
    // Gives back the reference from MapControl_Acquire; Destroy drops the list's hold on the map,
    // not this one.
    map->Release();
    EXPECT_EQ(MapControl_Destroy(*module, id), 0);
}

} // namespace
