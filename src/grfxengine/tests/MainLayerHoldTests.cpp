// The main layer's counted hold: marked dirty by the first hold only, shown (redrawn) by the last
// release only, and releases beyond the holds change nothing.
#include <gtest/gtest.h>

#include "SurfaceMgrTestRig.h"
#include "testsupport/FakeClock.h"

namespace {

using mgrtest::SettingsDevice;
using mgrtest::TestLayer;
using mgrtest::TestSurfaceMgr;

TEST(MainLayerHoldTest, TheFirstHoldMarksAndTheLastReleaseRedrawsOnce) {
    testsupport::FakeClock clock;
    SettingsDevice settings;
    TestSurfaceMgr mgr;
    TestLayer layer(&mgr);
    mgr.AddLayer(&layer);
    mgr.SetMainLayer(&layer);

    mgr.HoldMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 1);
    EXPECT_TRUE(layer.IsDirty());
    EXPECT_FALSE(layer.IsVisible());
    mgr.HoldMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 2);

    // The inner release leaves the layer waiting; the outer one lets it draw.
    mgr.ReleaseMainLayer();
    EXPECT_FALSE(layer.IsVisible());
    mgr.ReleaseMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 0);
    EXPECT_TRUE(layer.IsVisible());

    // A release without a hold is ignored: the next hold is a first one again.
    mgr.ReleaseMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 0);
    mgr.HoldMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 1);
    mgr.ReleaseMainLayer();
    mgr.RemoveLayer(&layer);
}

TEST(MainLayerHoldTest, WithoutAMainLayerOnlyTheCountChanges) {
    SettingsDevice settings;
    TestSurfaceMgr mgr;
    mgr.HoldMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 1);
    mgr.ReleaseMainLayer();
    EXPECT_EQ(mgr.MainLayerHolds(), 0);
}

} // namespace
