// The driving screen's map in the navigator itself: the program in this process on a headless window
// of a temporary device holding the installed content and the imported Monaco extract (OpenStreetMap
// data (c) OpenStreetMap contributors, Open Database License 1.0), its last position at the Casino of
// Monte-Carlo. The map widget makes its map from the product's view section, opens it there and draws
// the road network; the frame goes to the gallery as mapwidget_monaco.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/AppHub.h"
#include "app/tests/ProgramHarness.h"
#include "app_widgets/AppWidgets.h"
#include "app_widgets/MapWidget.h"
#include "app_windows/driving/DrivingScreen.h"
#include "testsupport/Gallery.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

// The Casino of Monte-Carlo, micro-degrees.
constexpr int32_t kCasinoLon = 7427700;
constexpr int32_t kCasinoLat = 43739300;
// A frame of roads over the ground is many times the size of a plain one.
constexpr std::uintmax_t kRoadFrameBytes = 40000;

class MapWidgetProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "the Monaco extract is not at " << extract;
        ASSERT_TRUE(m_run.Install());
        OsmImportReport report;
        std::string error;
        ASSERT_EQ(ImportOsmExtract(extract, m_run.device.File("trovela"), OsmImportOptions(), &report, &error,
                                   nullptr, nullptr),
                  OsmImportResult::kOk)
            << error;
        m_run.WriteLastPosition("N43.739300", "E7.427700");
        m_run.Prepare();
        // No start menu covers the driving screen.
        m_run.WriteUserSettings(std::string(apptest::ProgramHarness::kFirstStartDone) + "\"HomeScreen2\"=\"\"\n");
        RegisterDrivingScreen();
        RegisterAppWidgets();
    }

    apptest::ProgramHarness m_run;
};

TEST_F(MapWidgetProgramTest, TheDrivingMapOpensAtTheLastPositionAndDrawsTheRoads) {
    m_run.Start();
    // The driving map drew: the hub keeps its visible rectangle, which holds the Casino.
    ASSERT_TRUE(m_run.WaitFor([](AppContainerRoot*) {
        AppHub* hub = PeekAppHub();
        if (hub == nullptr || hub->CurrentMapId() <= 0) return false;
        const Rect r = hub->DrivingMapRect();
        return r.left < kCasinoLon && kCasinoLon < r.right && r.top < kCasinoLat && kCasinoLat < r.bottom;
    }));
    std::string frame;
    ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot*) {
        frame = m_run.NewestFrame();
        std::error_code ec;
        return !frame.empty() && std::filesystem::file_size(frame, ec) > kRoadFrameBytes;
    })) << "the newest frame "
        << frame << " holds no roads";
    EXPECT_EQ(m_run.Close(), 0);
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(frame, testsupport::GalleryDir() + "/mapwidget_monaco.png",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
