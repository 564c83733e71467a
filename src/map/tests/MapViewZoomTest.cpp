#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/mapsketch/InstalledMapSet.h"

namespace {

using maptest::Frame;
using maptest::kMonacoX;
using maptest::kMonacoY;

// The street-level and overview events the views send, in order.
class ScaleEvents final : public CEventListener {
public:
    ScaleEvents() : CEventListener(kIds, 2) { Subscribe(); }
    ~ScaleEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        const uint32_t value =
            payload && payload->kind == kPayloadValue ? static_cast<ValueEventPayload*>(payload)->value : 99;
        sent.push_back({id, value});
        return 0;
    }
    struct Sent {
        uint32_t id, value;
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> sent;

private:
    static constexpr uint32_t kIds[] = {kMapEventStreetLevel, kMapEventOverview};
};

class MapViewZoomTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(GetEventBus(), nullptr); }
};

// Without a screen the radius is the requested size's diagonal, so sizes state radii directly.
TEST_F(MapViewZoomTest, LevelsAndBandsFollowTheRadius) {
    struct Case {
        int32_t width, height;
        int32_t radius, level, band;
    };
    const Case cases[] = {
        {600, 800, 1000, 12, 12},            // q = 10: below Level11's 12
        {720, 960, 1200, 11, 12},            // q = 12
        {24000, 32000, 40000, 6, 12},        // exactly 40000: the last band
        {39998, 500, 40001, 6, 11},          // one more: band 11
        {3000000, 4000000, 5000000, 1, 5},   // q = 50000 reaches Level01
        {30000000, 40000000, 50000000, 1, 1} // beyond the band table
    };
    for (const Case& c : cases) {
        MapView view{MapViewSettings{}};
        view.SetCenterAndSize({0, 0}, c.width, c.height);
        EXPECT_EQ(view.ZoomRadius(), c.radius) << c.width;
        EXPECT_EQ(view.ZoomLevel(), c.level) << c.width;
        EXPECT_EQ(view.ZoomBand(), c.band) << c.width;
    }
}

TEST_F(MapViewZoomTest, ThresholdsOutOfOrderStillGiveALevel) {
    MapViewSettings settings;
    const int32_t shuffled[] = {0, 6, 50000, 12, 400, 17000, 25, 2290, 7000, 150, 100, 1030, 50};
    for (int i = 0; i <= 12; ++i)
        settings.zoomThresholds[i] = shuffled[i];
    MapView view(settings);
    // q = 100 passes Level12 (50) but not Level11 (1030).
    view.SetCenterAndSize({0, 0}, 6000, 8000);
    EXPECT_EQ(view.ZoomLevel(), 12);
    // q = 10000 passes Level12 down to Level06 (25) and stops at Level05 (17000).
    view.SetCenterAndSize({0, 0}, 600000, 800000);
    EXPECT_EQ(view.ZoomLevel(), 6);
}

// A 4.17-inch screen keeps the radius; smaller screens count as farther out, larger ones at most as
// a 6-inch one.
TEST_F(MapViewZoomTest, RadiiAreNormalisedToThePhysicalScreen) {
    struct Case {
        int32_t w, h, dpi;
        int32_t radius;
    };
    const Case cases[] = {
        {240, 320, 96, 1000},  // 400 px / 96 = 4.1667 inches
        {960, 1280, 96, 694},  // 1600 px count as 6 inches, not 16.67
        {240, 320, 192, 2000}, // 2.08 inches
        {240, 320, 0, 1000},   // a display without a density counts as 96 dpi
    };
    for (const Case& c : cases) {
        MapViewSettings settings;
        settings.dpi = c.dpi;
        MapView view(settings);
        view.SetScreenRect(maptest::Screen(c.w, c.h), false);
        EXPECT_EQ(view.NormalizeRadiusForScreen(1000), c.radius) << c.w << " at " << c.dpi;
    }
}

// Street level (zoom level 12 in 2D) and overview are announced when entered and left; a jump
// between them announces only the state entered.
TEST_F(MapViewZoomTest, StreetLevelAndOverviewAreAnnounced) {
    ScaleEvents events;
    MapViewSettings settings;
    settings.minProjDiff = 1;
    MapView view(settings);
    // A screen of 0.42 inches counts radii ten times as large, so the whole world is an overview.
    view.SetScreenRect(maptest::Screen(24, 32), false);
    using S = ScaleEvents::Sent;
    struct Step {
        int32_t size;
        std::vector<S> sent;
    };
    const Step steps[] = {
        {50, {{kMapEventStreetLevel, 0}}},
        {360000000, {{kMapEventOverview, 0}}},
        {500000, {{kMapEventOverview, 1}}},
        {50, {{kMapEventStreetLevel, 0}}},
        {50, {}},
        {500000, {{kMapEventStreetLevel, 1}}},
    };
    for (const Step& s : steps) {
        events.sent.clear();
        view.SetExtent(maptest::Around(0, 0, s.size, s.size));
        EXPECT_EQ(events.sent, s.sent) << s.size;
    }
    EXPECT_EQ(view.ScaleStateValue(), MapView::kScaleNeither);
    // In 3D a radius above 200000 is an overview, and nothing is street level.
    view.SetPerspective(0.5);
    EXPECT_EQ(view.ScaleStateValue(), MapView::kScaleOverview);
    EXPECT_FALSE(view.IsStreetLevel2D());
}

TEST_F(MapViewZoomTest, SettingsAsTheViewTakesThem) {
    struct Case {
        const char* name;
        MapViewSettings settings;
        int32_t minExtent, decel2D, decel3D;
        uint32_t drawFlags;
    };
    auto with = [](auto change) {
        MapViewSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"defaults", {}, 500, -1000, -1500, 0xFFFFFFFF},
        {"accel 0 at 192 dpi", with([](MapViewSettings& s) { s.mapAccel2d = 0, s.dpi = 192; }), 500, -1500,
         -3000, 0xFFFFFFFF},
        {"positive accel at 192 dpi", with([](MapViewSettings& s) { s.mapAccel2d = 500, s.dpi = 192; }), 500,
         -1000, -3000, 0xFFFFFFFF},
        {"no density", with([](MapViewSettings& s) { s.dpi = 0; }), 500, -1500, -2000, 0xFFFFFFFF},
        {"no one-ways", with([](MapViewSettings& s) { s.drawOneWays = 0; }), 500, -1000, -1500, 0xFF7FFFFF},
        {"MinProjDiff 0", with([](MapViewSettings& s) { s.minProjDiff = 0; }), 500, -1000, -1500, 0xFFFFFFFF},
        {"MinProjDiff -3", with([](MapViewSettings& s) { s.minProjDiff = -3; }), 500, -1000, -1500,
         0xFFFFFFFF},
        {"MinProjDiff 1", with([](MapViewSettings& s) { s.minProjDiff = 1; }), 1, -1000, -1500, 0xFFFFFFFF},
        {"huge accel", with([](MapViewSettings& s) { s.mapAccel3d = 2147483647, s.dpi = 960; }), 500, -10000,
         -2147483647, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        MapView view(c.settings);
        EXPECT_EQ(view.MinExtent(), c.minExtent) << c.name;
        EXPECT_EQ(view.ThrowDecel2D(), c.decel2D) << c.name;
        EXPECT_EQ(view.ThrowDecel3D(), c.decel3D) << c.name;
        EXPECT_EQ(view.DrawFlags(), c.drawFlags) << c.name;
    }
    // A smallest extent of 1 still leaves a 3D view whose near plane lies in front of the eye.
    MapViewSettings tiny;
    tiny.minProjDiff = 1;
    MapView view(tiny);
    view.SetPerspective(0.5);
    Frame(view, 2, 2, 0, 0, 1, 1);
    EXPECT_GE(view.Get3DParams().nearPlane, 1);
}

TEST_F(MapViewZoomTest, TheStoreGivesTheBuiltInDefaultsAndTheUsersValues) {
    testsupport::InstalledMapSet set; // a settings store of its own
    const MapViewSettings defaults = MapViewSettings::FromConfigStore();
    const MapViewSettings built{};
    EXPECT_EQ(defaults.minProjDiff, built.minProjDiff);
    EXPECT_EQ(defaults.mapAccel2d, built.mapAccel2d);
    EXPECT_EQ(defaults.mapAccel3d, built.mapAccel3d);
    EXPECT_EQ(defaults.drawOneWays, built.drawOneWays);
    for (uint32_t i = 0; i < kMapDensityLevelCount; ++i)
        EXPECT_EQ(defaults.densityLevels[i], built.densityLevels[i]);
    for (uint32_t i = 0; i <= kMapZoomLevelCount; ++i)
        EXPECT_EQ(defaults.zoomThresholds[i], built.zoomThresholds[i]);
    const MapGridOptions options = MapGridOptions::FromConfigStore();
    EXPECT_EQ(options.drawGridLevel, MapGridOptions::kAutomatic);
    EXPECT_EQ(options.drawLevelStreets, MapGridOptions::kAutomatic);
    EXPECT_EQ(options.drawGridGroup, 0);

    ASSERT_EQ(Config_SetUserInt("Features", "MinProjDiff", 0), 1);
    ASSERT_EQ(Config_SetUserInt("ZoomLevels", "Level07", 123), 1);
    ASSERT_EQ(Config_SetUserInt("Editor Draw Options", "DrawGridLevel", 2), 1);
    MapView view;
    EXPECT_EQ(view.MinExtent(), 500);
    EXPECT_EQ(view.ZoomThreshold(7), 123);
    EXPECT_EQ(MapGridOptions::FromConfigStore().drawGridLevel, 2);
}

TEST_F(MapViewZoomTest, FullDrawsAndDetail) {
    MapView view{MapViewSettings{}};
    Frame(view, 240, 320, kMonacoX, kMonacoY, 600, 600);
    EXPECT_TRUE(view.NeedsFullDraw(false)) << "a new view";
    view.FullDrawDone(250);
    EXPECT_FALSE(view.NeedsFullDraw(false));
    EXPECT_TRUE(view.NeedsFullDraw(true));
    // Turned by 0.00005 degree (the turned view's visible square stays the same) no full draw is due.
    view.Rotate(10.0);
    view.FullDrawDone(250);
    view.Rotate(10.00005);
    EXPECT_FALSE(view.NeedsFullDraw(false)) << "a turn of 0.00005 degree";
    view.Rotate(10.00011);
    EXPECT_TRUE(view.NeedsFullDraw(false)) << "a turn of 0.00011 degree";
    view.Rotate(0.0);
    view.FullDrawDone(250);
    view.SetExtent(maptest::Around(kMonacoX + 10, kMonacoY, 600, 600));
    EXPECT_TRUE(view.NeedsFullDraw(false)) << "a moved visible rectangle";

    // Street level is detailed; a slow draw of a zoomed-out 2D view allows no detail, a fast one does.
    EXPECT_TRUE(view.IsDetailedZoom());
    view.SetExtent(maptest::Around(kMonacoX, kMonacoY, 4000000, 4000000));
    EXPECT_LE(view.ZoomLevel(), 4);
    EXPECT_FALSE(view.IsDetailedZoom());
    EXPECT_FALSE(view.AllowsDetail());
    view.FullDrawDone(200);
    EXPECT_TRUE(view.AllowsDetail());
    view.FullDrawDone(201);
    view.SetPerspective(0.5);
    EXPECT_TRUE(view.AllowsDetail());
    EXPECT_TRUE(view.IsDetailedZoom());
}

TEST_F(MapViewZoomTest, SpansInMiles) {
    MapView view{MapViewSettings{}};
    Frame(view, 320, 320, 0, 60000000, 100000, 100000);
    // At 60 degrees a longitude span counts half: the fitted width is twice the height, both 6.9 miles.
    EXPECT_EQ(view.ViewSpanMiles50(), int32_t(100000 * 0.00006904676693181817 * 50));
    EXPECT_TRUE(view.IsWidthUnder15Miles(400000));
    EXPECT_FALSE(view.IsWidthUnder15Miles(450000));
}

TEST_F(MapViewZoomTest, EventsOfARouteAndOfTheLanguageDropTheVisibleGrids) {
    MapView view{MapViewSettings{}};
    view.FullDrawDone(0);
    ValueEventPayload payload(0);
    GetEventBus()->Send(kMapEventRouteCalculated, &payload);
    EXPECT_FALSE(view.Redraw());
    GetEventBus()->Send(kMapEventLanguageChanged, &payload);
    EXPECT_TRUE(view.Redraw());
}

} // namespace
