// The map controls in the navigator itself: the program in this process on a headless window of a
// temporary device with the installed content and the imported Monaco extract (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0), its last position at the Casino of
// Monte-Carlo. The driving screen's own buttons are pressed through the window's mouse messages: zoom in
// twice, tilt to 3D and back to flat, rotate; a frame of each step goes to the gallery.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/AppHub.h"
#include "app/tests/ProgramHarness.h"
#include "app/tests/ProgramMonaco.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/driving/DrivingScreen.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapView.h"
#include "testsupport/Gallery.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

// Presses until the map is flat again: the tilted view opens at 1/32, where one press flattens it
// (from its section's 8 it took ten).
constexpr int kMaxFlattenPresses = 24;

struct MapState {
    int32_t id = 0;
    int32_t radius = 0; // the visible rectangle's width, micro-degrees (finer than the radius in miles)
    double heading = 0, pitch = 0;
};

class MapControlsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string extract = apptest::MonacoExtract();
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "the Monaco extract is not at " << extract;
        ASSERT_TRUE(apptest::InstallMonacoAtTheCasino(m_run));
        m_run.Prepare();
        m_run.WriteUserSettings(std::string(apptest::ProgramHarness::kFirstStartDone) +
                                "\"HomeScreen2\"=\"\"\n");
        RegisterDrivingScreen();
        RegisterAppWidgets();
    }

    // The main map's state read on the program's thread once the condition holds.
    bool WaitForMap(const std::function<bool(const MapState&)>& condition, MapState* out) {
        return m_run.WaitFor([&](AppContainerRoot*) {
            AppHub* hub = PeekAppHub();
            if (hub == nullptr || hub->CurrentMapId() <= 0) return false;
            MapState s;
            s.id = hub->CurrentMapId();
            MapInstance* map = Map_AcquireInstance(s.id);
            if (map == nullptr) return false;
            const bool ready = map->View() != nullptr && map->View()->ExtentSet();
            if (ready) {
                const Rect r = map->CurrentWorldRect();
                s.radius = std::abs(r.right - r.left);
                s.pitch = map->View()->Pitch();
            }
            map->Release();
            if (!ready || Map_GetHeading(s.id, &s.heading) != 0) return false;
            if (!condition(s)) return false;
            *out = s;
            return true;
        });
    }

    // The newest frame once it shows roads, into the gallery under the name.
    void Shot(const std::string& name) {
        std::string frame;
        ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot*) {
            frame = m_run.NewestFrame();
            std::error_code ec;
            return !frame.empty() && std::filesystem::file_size(frame, ec) > 40000;
        }));
        std::filesystem::create_directories(testsupport::GalleryDir());
        std::filesystem::copy_file(frame, testsupport::GalleryDir() + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    apptest::ProgramHarness m_run;
};

TEST_F(MapControlsProgramTest, ZoomTiltAndRotateTheDrivingMapOnMonaco) {
    m_run.Start();
    MapState start;
    ASSERT_TRUE(m_run.WaitForPage("navdlg_2d"));
    ASSERT_TRUE(WaitForMap([](const MapState& s) { return s.radius > 0; }, &start));
    Shot("mapcontrols_monaco_start.png");

    MapState now = start;
    for (int i = 1; i <= 2; ++i) {
        const int32_t before = now.radius;
        ASSERT_TRUE(m_run.PressWidget(u"MapZoomIn"));
        ASSERT_TRUE(WaitForMap([&](const MapState& s) { return s.radius < before * 3 / 4; }, &now))
            << "zoom " << i << " from " << before;
        EXPECT_NEAR(now.radius, before / 2.0, before * 0.05) << "zoom " << i;
        Shot("mapcontrols_monaco_zoom" + std::to_string(i) + ".png");
    }

    ASSERT_TRUE(m_run.PressWidget(u"MapTilt"));
    ASSERT_TRUE(m_run.WaitForPage("navdlg_3d"));
    ASSERT_TRUE(WaitForMap([](const MapState& s) { return s.pitch > 0.001; }, &now));
    EXPECT_EQ(now.pitch, 0.03125) << "the first tilt is the gentlest, on the tilted document's map";
    Shot("mapcontrols_monaco_3d.png");
    for (int i = 0; i < kMaxFlattenPresses && now.pitch > 0.0; ++i) {
        const double pitch = now.pitch;
        ASSERT_TRUE(m_run.PressWidget(u"MapFlatten"));
        ASSERT_TRUE(WaitForMap([&](const MapState& s) { return s.pitch < pitch; }, &now)) << "press " << i;
    }
    EXPECT_EQ(now.pitch, 0.0) << "the map never came back to flat";
    ASSERT_TRUE(m_run.WaitForPage("navdlg_2d"));
    Shot("mapcontrols_monaco_flat.png");

    const double before = now.heading;
    ASSERT_TRUE(m_run.PressWidget(u"MapRotate_Left"));
    ASSERT_TRUE(WaitForMap([&](const MapState& s) { return s.heading != before; }, &now));
    EXPECT_NEAR(std::fmod(now.heading - before + 360.0, 360.0), 10.0, 1e-6);
    Shot("mapcontrols_monaco_rotated.png");
    EXPECT_EQ(m_run.Close(), 0);
}

} // namespace
