// The driving screen's map in the navigator itself: the program in this process on a headless window
// of a temporary device holding the installed content and the imported Monaco extract (OpenStreetMap
// data (c) OpenStreetMap contributors, Open Database License 1.0), its last position at the Casino of
// Monte-Carlo. The map widget makes its map from the product's view section, opens it there, draws the
// road network and names the town; the frame goes to the gallery as mapwidget_monaco.png and is
// compared loosely with its golden, block by block.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app/tests/ProgramHarness.h"
#include "app/tests/ProgramMonaco.h"
#include "app_widgets/AppWidgets.h"
#include "app_widgets/MapWidget.h"
#include "app_windows/driving/DrivingScreen.h"
#include "map/CityDrawer.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapView.h"
#include "testsupport/Gallery.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

// The Casino of Monte-Carlo, micro-degrees.
constexpr int32_t kCasinoLon = 7427700;
constexpr int32_t kCasinoLat = 43739300;
// A frame of roads over the ground is many times the size of a plain one.
constexpr std::uintmax_t kRoadFrameBytes = 40000;
// The golden's loose match: the frame in blocks of 16 pixels square; a block matches when each colour
// channel's mean lies within 24 (of 255) of the golden's, and nine blocks in ten must match (labels
// and the vehicle's last pixels may move between runs, the network may not).
constexpr uint32_t kBlockPixels = 16;
constexpr double kBlockTolerance = 24.0;
constexpr double kMatchingShare = 0.9;

std::string Golden() {
    return std::string(TROVELA_SOURCE_DIR) + "/src/app_widgets/tests/golden/mapwidget_monaco.png";
}

// The picture as 8-bit RGBA; false when it cannot be read.
bool ReadPng(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    if (png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) == 0) return false;
    *width = image.width;
    *height = image.height;
    return true;
}

// The share of blocks whose channel means match.
double MatchingBlockShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t w,
                          uint32_t h) {
    uint32_t blocks = 0, matching = 0;
    for (uint32_t by = 0; by < h; by += kBlockPixels)
        for (uint32_t bx = 0; bx < w; bx += kBlockPixels) {
            double sa[3] = {}, sb[3] = {};
            uint32_t n = 0;
            for (uint32_t y = by; y < h && y < by + kBlockPixels; ++y)
                for (uint32_t x = bx; x < w && x < bx + kBlockPixels; ++x, ++n)
                    for (int c = 0; c < 3; ++c) {
                        sa[c] += a[(size_t(y) * w + x) * 4 + c];
                        sb[c] += b[(size_t(y) * w + x) * 4 + c];
                    }
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(sa[c] - sb[c]) / n <= kBlockTolerance;
            ++blocks;
            matching += same ? 1 : 0;
        }
    return blocks > 0 ? double(matching) / blocks : 0.0;
}

// The names the map's town layer labelled in its last frame, comma-separated; empty without the layer.
std::string LabelledTowns(int32_t mapId) {
    MapInstance* instance = Map_AcquireInstance(mapId);
    MapView* view = instance ? instance->View() : nullptr;
    std::string names;
    if (view != nullptr) {
        view->LockFrame(true);
        MapDrawer* root = view->RootDrawer();
        if (auto* cities = dynamic_cast<CityDrawer*>(root ? root->FindChild(CityDrawer::kName) : nullptr))
            for (uint32_t i = 0; i < cities->DrawCount(); ++i)
                if (cities->LabelFlagAt(i))
                    names += std::string(names.empty() ? "" : ", ") + cities->DrawItem(i)->name;
        view->LockFrame(false);
    }
    if (instance) instance->Release();
    return names;
}

class MapWidgetProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string extract = apptest::MonacoExtract();
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "the Monaco extract is not at " << extract;
        ASSERT_TRUE(apptest::InstallMonacoAtTheCasino(m_run));
        m_run.Prepare();
        // No start menu covers the driving screen.
        m_run.WriteUserSettings(std::string(apptest::ProgramHarness::kFirstStartDone) +
                                "\"HomeScreen2\"=\"\"\n");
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
    // The program's map names the town around the Casino, as the tools' maps do.
    std::string towns;
    EXPECT_TRUE(m_run.WaitFor([&](AppContainerRoot*) {
        towns = LabelledTowns(PeekAppHub()->CurrentMapId());
        return towns.find("Monte-Carlo") != std::string::npos;
    })) << "the driving map names "
        << (towns.empty() ? "no town" : towns);
    EXPECT_EQ(m_run.Close(), 0);
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(frame, testsupport::GalleryDir() + "/mapwidget_monaco.png",
                               std::filesystem::copy_options::overwrite_existing);
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    std::vector<uint8_t> shot, golden;
    ASSERT_TRUE(ReadPng(frame, &w, &h, &shot));
    ASSERT_TRUE(ReadPng(Golden(), &gw, &gh, &golden)) << "no golden at " << Golden();
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    EXPECT_GE(MatchingBlockShare(shot, golden, w, h), kMatchingShare);
    // The comparison tells a map without roads from the golden: the ground's colour alone fails it.
    std::vector<uint8_t> ground(golden.size());
    for (size_t i = 0; i < ground.size(); ++i)
        ground[i] = golden[(size_t(h - 1) * w + (w - 1)) * 4 + i % 4];
    EXPECT_LT(MatchingBlockShare(ground, golden, w, h), kMatchingShare);
}

} // namespace
