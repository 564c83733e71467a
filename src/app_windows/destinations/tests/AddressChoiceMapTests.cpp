// The choice page's map as the program has it: the hub's current map of the map module, its numbered
// points drawer holding the candidates. Fitting shows every candidate north up; a map without the
// drawer keeps its place, one without a view is left alone; clearing takes the list out of the drawer.
#include <gtest/gtest.h>

#include <vector>

#include "app/AppHub.h"
#include "app_windows/destinations/AddressWizard.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapInstanceList.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NumberedPointDrawer.h"
#include "map/NumberedPointSource.h"

namespace {

// Three candidates of one house number in Monte-Carlo, micro-degrees.
const std::vector<GeoPoint> kCandidates = {{7427700, 43739300}, {7421200, 43735400}, {7424000, 43731000}};
// The view is turned away from north before fitting, so a heading of 0.0 afterwards can only come
// from the fit.
constexpr double kTurned = 45.0;

class Candidates final : public NumberedPointSource {
public:
    // An index outside 0 to 2 gives 0 and leaves the output untouched.
    int GetPoint(GeoPoint* out, int32_t index, void*) override {
        if (index < 0 || index >= int32_t(kCandidates.size())) return 0;
        *out = kCandidates[size_t(index)];
        return 1;
    }
    int32_t GetCount() override { return int32_t(kCandidates.size()); }
    // No candidate is current, and taps are refused below, so the drawer has only positions to
    // work with.
    int32_t GetCurrent() override { return -1; }
    void SetCurrent(int32_t) override {}
    void Lock(void*) override {}
    void Unlock() override {}
    uint32_t AcceptsTap(RectPoint, MapHitInfo*, uint32_t) override { return 0; }
    uint32_t TapResult(int32_t, int32_t) override { return 0; }
};

// One map of the module's list with a view, with or without the drawer.
struct ModuleMap {
    explicit ModuleMap(bool withDrawer, bool withView = true) {
        view.LoadConfig("user\\NoSuchMap");
        view.SetScreenRect({0, 0, 400, 240}, true);
        view.SetExtent({7400000, 43720000, 7440000, 43750000});
        if (withDrawer) {
            drawer = HeapNew<NumberedPointDrawer>();
            drawer->AddRef();
            drawer->SetName(NumberedPointDrawer::kName);
            view.RootDrawer()->AddChild(drawer);
            // The creating reference is given up once the root drawer has the child. The raw
            // pointer kept in this struct is good only while the view's drawer tree holds it.
            drawer->Release();
        }
        if (withView) instance.SetView(&view);
        instance.AddRef(); // never dropped: the instance lives here
        slot = GetMapInstanceList()->Add(&instance);
        // Map ids are one above the list slot: slot 0 is map 1. The hub gets the id, while removal
        // in the destructor takes the slot.
        id = int32_t(slot) + 1;
        GetAppHub()->SetCurrentMapId(id);
    }
    ~ModuleMap() {
        // The instance leaves the module's list before it loses its view, so the list never holds
        // an entry whose view is going away.
        GetMapInstanceList()->Remove(slot);
        instance.SetView(nullptr);
    }
    MapView view{MapViewSettings{}};
    NumberedPointDrawer* drawer = nullptr;
    MapInstance instance;
    uint32_t slot = 0;
    int32_t id = 0;
};

class AddressChoiceMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops any map another test put in place, so that the tests get the program's own choice
        // map.
        SetAddressChoiceMap(nullptr);
        ASSERT_NE(GetMapInstanceList(), nullptr);
        ASSERT_NE(GetAppHub(), nullptr);
    }
    void TearDown() override {
        if (PeekAppHub() != nullptr) DeleteAppHub();
    }
};

TEST_F(AddressChoiceMapTest, TheHubsMapShowsEveryCandidateNorthUpAndLetsTheListGo) {
    ModuleMap map(true);
    Candidates candidates;
    ASSERT_EQ(Map_SetNumberedPoints(map.id, &candidates), 1);
    map.view.SetHeading(kTurned);
    Rect expected{0, 0, 0, 0};
    map.drawer->GetPointsBounds(&expected);

    GetAddressChoiceMap().FitToNumberedPoints();
    Rect shown{0, 0, 0, 0};
    double heading = -1;
    ASSERT_EQ(map.instance.GetExtent(&shown, &heading), 0);
    EXPECT_EQ(heading, 0.0);
    // The extent given by ModuleMap already holds all three candidates, so the containment checks
    // below can't prove a move. Its centre is 7420000, 43735000, while the candidates run from
    // 7421200 to 7427700 and from 43731000 to 43739300, with their middle at 7424450, 43735150.
    // The tolerance of 2 leaves room for whole-number rounding.
    EXPECT_NEAR((shown.left + shown.right) / 2, (expected.left + expected.right) / 2, 2);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, (expected.top + expected.bottom) / 2, 2);
    for (const GeoPoint& p : kCandidates) {
        // Taking the smaller and larger edge keeps the check independent of which way top and
        // bottom run.
        EXPECT_GE(p.x, std::min(shown.left, shown.right));
        EXPECT_LE(p.x, std::max(shown.left, shown.right));
        EXPECT_GE(p.y, std::min(shown.top, shown.bottom));
        EXPECT_LE(p.y, std::max(shown.top, shown.bottom));
    }

    GetAddressChoiceMap().ClearNumberedPoints();
    // Clearing must do both: let go of the source, which is a local of this test, and hide the
    // drawer.
    EXPECT_EQ(map.drawer->Source(), nullptr);
    EXPECT_FALSE(map.drawer->IsVisible());
}

TEST_F(AddressChoiceMapTest, AMapWithoutTheDrawerKeepsItsPlaceAndOneWithoutAViewIsLeftAlone) {
    {
        ModuleMap map(false);
        Rect before{0, 0, 0, 0};
        double heading = 0;
        // The place is noted before the turn. Only the centres are compared later, as a turned
        // view may report a different extent around the same centre.
        ASSERT_EQ(map.instance.GetExtent(&before, &heading), 0);
        map.view.SetHeading(kTurned);
        GetAddressChoiceMap().FitToNumberedPoints();
        Rect after{0, 0, 0, 0};
        ASSERT_EQ(map.instance.GetExtent(&after, &heading), 0);
        EXPECT_EQ((after.left + after.right) / 2, (before.left + before.right) / 2) << "not moved to 0, 0";
        EXPECT_EQ((after.top + after.bottom) / 2, (before.top + before.bottom) / 2);
        // The heading goes back to north even though there are no points to fit.
        EXPECT_EQ(heading, 0.0);
        GetAddressChoiceMap().ClearNumberedPoints();
    }
    {
        // The first map left the list at the end of its block, so the hub's current id now means
        // this one. Both calls must simply return when the instance has no view.
        ModuleMap map(false, false);
        GetAddressChoiceMap().FitToNumberedPoints();
        GetAddressChoiceMap().ClearNumberedPoints();
        EXPECT_EQ(map.instance.View(), nullptr);
    }
}

} // namespace
