// The driving screen's map in the navigator itself: the program in this process on a headless window
// of a temporary device holding the installed content and the imported Monaco extract (OpenStreetMap
// data (c) OpenStreetMap contributors, Open Database License 1.0), its last position at the Casino of
// Monte-Carlo. The map widget makes its map from the product's view section, opens it there and draws
// the road network; the frame goes to the gallery as mapwidget_monaco.png.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/QorAppContainer.h"
#include "app/WinMain.h"
#include "app_widgets/AppWidgets.h"
#include "app_widgets/MapWidget.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
#include "testsupport/TempDir.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

namespace win = platform::window;

constexpr int kGenerousMs = 120000;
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
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(
            CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
        OsmImportReport report;
        std::string error;
        ASSERT_EQ(ImportOsmExtract(extract, m_device.File("trovela"), OsmImportOptions(), &report, &error,
                                   nullptr, nullptr),
                  OsmImportResult::kOk)
            << error;
        // The position the program last knew.
        for (const char* folder : {"trovela/save", "trovela/EU/save"}) {
            std::filesystem::create_directories(m_device.File(folder));
            std::ofstream last(m_device.File(std::string(folder) + "/gpssave.dat"), std::ios::binary);
            last << "Latitude=N43.739300\r\nLongitude=E7.427700\r\nUTCDate=191226\r\nUTCTime=120000\r\n"
                    "Heading=0.000000\r\n";
        }
        std::filesystem::permissions(m_runtime.Path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        win::SetInstanceFolder(m_runtime.Path());
        setenv("TROVELA_HEADLESS", "1", 1);
        setenv("TROVELA_FRAME_DIR", m_frames.Path().c_str(), 1);
        setenv("TROVELA_DEVICE_ROOT", m_device.Path().c_str(), 1);
        platform::fs::SetDeviceRoot(m_device.Path());
        m_folder = m_programFolder.File(std::filesystem::path(TROVELA_PROGRAM_FOLDER).filename().string());
        std::filesystem::create_directory(m_folder);
        for (const auto& entry : std::filesystem::directory_iterator(TROVELA_PROGRAM_FOLDER)) {
            const std::string name = entry.path().filename().string();
            if (name != "user.cfg" && name != "user_ro.cfg")
                std::filesystem::create_symlink(entry.path(), m_folder + "/" + name);
        }
        // The first start is done and no start menu covers the driving screen.
        std::ofstream user(m_folder + "/user.cfg");
        user << "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n\"HomeScreen2\"="
                "\"\"\n";
        user.close();
        platform::fs::SetProgramHostFolder(m_folder);
        RegisterDrivingScreen();
        RegisterAppWidgets();
        SetProgramApplication(&QorAppContainer::Instance());
    }
    void TearDown() override {
        if (m_program.joinable()) {
            win::PostMessage(Window(), win::kWmClose, 0, 0);
            m_program.join();
        }
        platform::fs::SetProgramHostFolder("");
        win::SetInstanceFolder("");
        for (const char* name :
             {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }
    bool WaitFor(const std::function<bool()>& condition) {
        for (int i = 0; i < 1200; ++i) {
            if (m_result != -1) return false;
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    win::HWND Window() { return win::FindWindow("Trovela WndCls", u"Trovela"); }
    // The newest frame the program wrote, or "".
    std::string NewestFrame() {
        std::string newest;
        for (const auto& entry : std::filesystem::directory_iterator(m_frames.Path()))
            if (entry.path().extension() == ".png" && entry.path().string() > newest)
                newest = entry.path().string();
        return newest;
    }

    testsupport::TempDir m_device, m_runtime, m_frames, m_programFolder;
    std::string m_folder;
    std::thread m_program;
    std::atomic<int32_t> m_result{-1};
};

TEST_F(MapWidgetProgramTest, TheDrivingMapOpensAtTheLastPositionAndDrawsTheRoads) {
    m_program = std::thread([this] { m_result = WinMain(0, 0, u"", 1); });
    // The driving map drew: the hub keeps its visible rectangle, which holds the Casino.
    ASSERT_TRUE(WaitFor([] {
        AppHub* hub = PeekAppHub();
        if (hub == nullptr || hub->CurrentMapId() <= 0) return false;
        const Rect r = hub->DrivingMapRect();
        return r.left < kCasinoLon && kCasinoLon < r.right && r.top < kCasinoLat && kCasinoLat < r.bottom;
    }));
    std::string frame;
    ASSERT_TRUE(WaitFor([&] {
        frame = NewestFrame();
        std::error_code ec;
        return !frame.empty() && std::filesystem::file_size(frame, ec) > kRoadFrameBytes;
    })) << "the newest frame "
        << frame << " holds no roads";
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    m_program.join();
    EXPECT_EQ(m_result.load(), 0);
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(frame, testsupport::GalleryDir() + "/mapwidget_monaco.png",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
