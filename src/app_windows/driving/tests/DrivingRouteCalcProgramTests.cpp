// The route preview in the navigator itself: the program in this process on a headless window of a
// temporary device holding the installed content and the imported Monaco extract (OpenStreetMap data
// (c) OpenStreetMap contributors, Open Database License 1.0), its last position at the Casino of
// Monte-Carlo. A destination at 7 Avenue Albert II (the extract's address point) is confirmed with
// "Show Route": the route calculation screen routes it with the real route engine and shows the trip
// summary over the drawn route, and Drive reaches the driving screen in guidance mode 0. The screen's
// frame goes to the gallery as route_calc_monaco.png and is compared loosely with its golden. Then the
// route's track is played through the GPS input's track playback: at every maneuver the driver passes,
// the driving screen's panels hold the navigator's instruction, its distance texts and a clock time of
// arrival; a frame of the drive goes to the gallery as driving_monaco_drive.png (loosely compared).
// (The program starts its modules in this process: run it in a process of its own, as ctest does; after
// other suites of the executable the modules they started are already up with their own settings.)
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppContainerRoot.h"
#include "app/AppHub.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/WinMain.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/driving/DestinationConfirm.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "geocode/AddressGeocoding.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsSimulator.h"
#include "gpsdata/GpsTrackPlayback.h"
#include "guidance/Navigator.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/ChevronDrawer.h"
#include "map/LinkLabelDrawer.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/RouteDrawer.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Screen.h"
#include "platform/window/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/Gallery.h"
#include "testsupport/ProgramDrive.h"
#include "testsupport/TempDir.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "trip/CTrip.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/TripDirections.h"
#include "widgets/QorWidget.h"

namespace {

namespace win = platform::window;

// The driving screen names a road without a name by the screens' own text.
std::string ShownRoad(const std::string& road) {
    return road.empty() ? "Unnamed road" : road;
}

constexpr int kGenerousMs = 120000;
// The Casino of Monte-Carlo and the extract's point of 7 Avenue Albert II (Fontvieille), micro-degrees.
constexpr int32_t kCasinoLon = 7427700;
constexpr int32_t kCasinoLat = 43739300;
constexpr int32_t kAlbertLon = 7414099;
constexpr int32_t kAlbertLat = 43728126;
// A frame of roads over the ground is many times the size of a plain one.
constexpr std::uintmax_t kRoadFrameBytes = 40000;
// The drive's frame is compared in blocks of this many pixels a side.
constexpr uint32_t kDriveBlockPixels = 16;
// Recorded seconds per second of the played track.
constexpr double kPlaybackSpeed = 12.0;
// GetStopDistanceText's mode of the driving screen's texts.
constexpr int32_t kStopTextScreen = 0;
// The golden's loose match: the mean difference of a colour channel, out of 255.
constexpr double kGoldenMeanDifference = 24.0;

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

std::string Golden(const char* name = "route_calc_monaco.png") {
    return std::string(TROVELA_SOURCE_DIR) + "/src/app_windows/driving/tests/golden/" + name;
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

// The frame's mean channel difference from the golden stays under kGoldenMeanDifference, both taken
// as averages of blocks of block x block pixels (a map that follows the car lies a few pixels apart
// from one run to the next).
void ExpectNearGolden(const std::string& frame, const std::string& goldenPath, uint32_t block = 1) {
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    std::vector<uint8_t> shot, golden;
    ASSERT_TRUE(ReadPng(frame, &w, &h, &shot));
    if (!ReadPng(goldenPath, &gw, &gh, &golden)) {
        ADD_FAILURE() << "no golden at " << goldenPath;
        return;
    }
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    double total = 0;
    uint32_t blocks = 0;
    for (uint32_t by = 0; by + block <= h; by += block)
        for (uint32_t bx = 0; bx + block <= w; bx += block, ++blocks)
            for (uint32_t c = 0; c < 3; ++c) {
                double a = 0, b = 0;
                for (uint32_t y = by; y < by + block; ++y)
                    for (uint32_t x = bx; x < bx + block; ++x) {
                        a += shot[(size_t(y) * w + x) * 4 + c];
                        b += golden[(size_t(y) * w + x) * 4 + c];
                    }
                total += std::abs(a - b) / (double(block) * block);
            }
    std::printf("mean channel difference %.2f from %s\n", total / (double(blocks) * 3), goldenPath.c_str());
    EXPECT_LT(total / (double(blocks) * 3), kGoldenMeanDifference) << "mean channel difference from " << goldenPath;
}

// What the driving screen showed at one moment of the drive, beside what the navigator says then.
struct DriveSample {
    bool driving = false;
    int32_t kind = 0;
    std::string instruction, distance, unit, eta;
    std::string road;
    bool roundabout = false;
    std::string instructionNumber, instructionUnit, stopNumber, stopUnit;
};

class RouteCalcMonacoProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "the Monaco extract is not at " << extract;
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(
            CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
        std::string error;
        ASSERT_TRUE(testsupport::ImportOsmExtractShared(extract, OsmImportOptions(), m_device.File("trovela"), &error))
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
        // The day map whatever the hour: the drive's frame is compared with a day picture.
        user << "[User Settings]\n\"DayNightMode\"=0\n"
             << "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n\"HomeScreen2\"="
                "\"\"\n";
        user.close();
        platform::fs::SetProgramHostFolder(m_folder);
        RegisterDrivingScreen();
        RegisterAppWidgets();
        SetUIHandlerBinder(&BindUIHandlers);
        // The destination screens' functions (the address wizard's page functions among them), as the
        // program registers them.
        RegisterDestinationScreens();
        SetProgramApplication(&QorAppContainer::Instance());
    }
    void TearDown() override {
        if (m_program.joinable()) {
            win::PostMessage(Window(), win::kWmClose, 0, 0);
            m_program.join();
        }
        SetUIHandlerBinder(nullptr);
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
    // Runs the step on the program's user-interface thread (after an event that does nothing) and
    // waits for it; false when the program did not run it.
    bool OnUi(std::function<void()> step) {
        struct Call {
            std::function<void()> step;
            std::mutex lock;
            std::condition_variable done;
            bool ran = false;
            bool finished = false;
        };
        auto call = std::make_shared<Call>();
        call->step = std::move(step);
        auto* held = new std::shared_ptr<Call>(call);
        AppEventCompletion completion;
        completion.callback = [](int32_t status, void* data) {
            auto* c = static_cast<std::shared_ptr<Call>*>(data);
            if (status == kAppEventHandled) (*c)->step();
            {
                std::lock_guard<std::mutex> hold((*c)->lock);
                (*c)->ran = status == kAppEventHandled;
                (*c)->finished = true;
            }
            (*c)->done.notify_all();
            delete c;
        };
        completion.userData = held;
        QorAppContainer::Instance().PostEvent(kRunOnUiCode, 0, AppPoint{}, &completion, false);
        std::unique_lock<std::mutex> hold(call->lock);
        call->done.wait_for(hold, std::chrono::milliseconds(kGenerousMs), [&] { return call->finished; });
        return call->ran;
    }
    win::HWND Window() { return win::FindWindow("Trovela WndCls", u"Trovela"); }
    // On the UI thread: "7 Avenue Albert II", Monaco geocoded on the installed set as the address wizard
    // leaves it, and the confirmation page opened with it; false when it was not found.
    static bool OpenAlbertConfirmation(StopRecord* destination) {
        WizMgr* wizards = WizMgr::Instance();
        ResetStopRecord(destination);
        const std::u16string line = u"7 Avenue Albert II";
        const std::u16string city = u"Monaco";
        line.copy(destination->Address, line.size());
        city.copy(destination->City, city.size());
        int32_t count = 0;
        if (Geo_GeocodeStop(destination, &count, nullptr, nullptr) != 0 || wizards == nullptr) return false;
        wizards->Reset(destination);
        wizards->DestSource = 0;
        wizards->StartWizard_Internal(W(kConfirmDestinationWizard), false, false);
        return true;
    }
    // The newest frame once the screen painted what the last steps changed and every frame announced
    // was written (holding more than `bytes`: a map draws after its first frames); "" when none came.
    std::string SettledFrame(std::uintmax_t bytes) {
        std::string frame;
        const bool came = WaitFor([&] {
            OnUi([] {});
            win::FlushScreen(kGenerousMs);
            const std::vector<std::string> frames = Frames();
            if (frames.empty()) return false;
            std::error_code ec;
            frame = frames.back();
            return std::filesystem::file_size(frame, ec) > bytes;
        });
        return came ? frame : std::string();
    }
    static void SetPlaybackPaused(bool paused) {
        if (auto* track =
                dynamic_cast<GpsTrackPlayback*>(GPSData::Instance().FindReceiver(kReceiverTrackPlayback)))
            track->SetPaused(paused);
    }
    // The frames the program wrote, oldest first.
    std::vector<std::string> Frames() {
        std::vector<std::string> frames;
        for (const auto& entry : std::filesystem::directory_iterator(m_frames.Path()))
            if (entry.path().extension() == ".png") frames.push_back(entry.path().string());
        std::sort(frames.begin(), frames.end());
        return frames;
    }

    // An application event the program dispatches to nothing.
    static constexpr int32_t kRunOnUiCode = 127;
    testsupport::TempDir m_device, m_runtime, m_frames, m_programFolder;
    std::string m_folder;
    std::thread m_program;
    std::atomic<int32_t> m_result{-1};
};

TEST_F(RouteCalcMonacoProgramTest, TheCasinoToAvenueAlbertIIIsPreviewedAndDriven) {
    m_program = std::thread([this] { m_result = WinMain(0, 0, u"", 1); });
    ASSERT_TRUE(WaitFor([] {
        NavDlg* dlg = NavDlg::Peek();
        AppHub* hub = PeekAppHub();
        return dlg != nullptr && dlg->Dialog() != nullptr && hub != nullptr && hub->CurrentMapId() > 0;
    }));

    // The destination chosen: the stop named from its road on the confirmation page.
    bool named = false;
    std::string address;
    int32_t geocoded[2] = {};
    ASSERT_TRUE(OnUi([&] {
        StopRecord destination;
        named = OpenAlbertConfirmation(&destination);
        geocoded[0] = destination.Longitude;
        geocoded[1] = destination.Latitude;
        if (!named) return;
        QorWidget* page = GetGuiRoot()->FindDialog(W(kConfirmDestinationPage));
        QorWidget* lines = page != nullptr ? page->FindChild(W(u"Address"), true) : nullptr;
        if (lines != nullptr) address = lines->Text().GetNarrowText();
    }));
    ASSERT_TRUE(named) << "7 Avenue Albert II was not found";
    // Within 150 m of the extract's address point.
    EXPECT_NEAR(geocoded[0], kAlbertLon, 1900);
    EXPECT_NEAR(geocoded[1], kAlbertLat, 1400);
    EXPECT_NE(address.find("Avenue Albert II"), std::string::npos) << address;
    const std::string confirmFrame = SettledFrame(0);
    ASSERT_FALSE(confirmFrame.empty()) << "no frame of the confirmation page";
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(confirmFrame, testsupport::GalleryDir() + "/confirm_destination_monaco.png",
                               std::filesystem::copy_options::overwrite_existing);

    // "Show Route": the wizard finishes, its page function hands the stop over, and the stop goes to the
    // trip after the vehicle's place, with the route preview.
    ASSERT_TRUE(OnUi([&] {
        GuiRoot* root = GetGuiRoot();
        QorWidget* page = root->FindDialog(W(kConfirmDestinationPage));
        QorWidget* showRoute = page != nullptr ? page->FindChild(W(u"ShowRoute"), true) : nullptr;
        if (showRoute != nullptr) root->GetUIFunction(W(u"WizMgrNext"))(showRoute, page);
    }));

    std::string summary;
    int32_t mode = -1;
    bool drawn = false;
    ASSERT_TRUE(WaitFor([&] {
        bool open = false;
        OnUi([&] {
            GuiRoot* root = GetGuiRoot();
            QorWidget* dialog = root != nullptr ? root->FindDialog(W(kRouteCalcDialog)) : nullptr;
            QorWidget* info = dialog != nullptr ? dialog->FindChild(W(u"routecalctripinfo"), true) : nullptr;
            open = info != nullptr && info->TestState(WidgetState::kVisible, false);
            if (open) summary = info->Text().GetNarrowText();
            mode = Guidance_GetGpsManager()->GuidanceMode();
            MapDrawer* drawer = nullptr;
            AppHub* hub = PeekAppHub();
            if (hub != nullptr && Map_GetDrawer(hub->CurrentMapId(), RouteDrawer::kName, &drawer) == 0)
                if (auto* route = dynamic_cast<RouteDrawer*>(drawer))
                    drawn = route->FindRoute(Guidance_GetGpsManager()->TripId()) != nullptr;
        });
        return open;
    })) << "the route calculation screen never showed its summary";
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(drawn);
    std::smatch parts;
    EXPECT_TRUE(std::regex_match(summary, parts, std::regex(R"(Trip:?  (\d+\.\d) mi, (\d+) min)")))
        << summary;
    const double miles = parts.size() > 1 ? std::stod(parts[1].str()) : 0.0;
    EXPECT_GE(miles, 0.8) << summary;
    EXPECT_LE(miles, 4.0) << summary;

    // The screen's frame: the first one with the roads drawn once the summary showed.
    const std::string frame = SettledFrame(kRoadFrameBytes);
    ASSERT_FALSE(frame.empty()) << "no frame of the route calculation screen";
    std::filesystem::copy_file(frame, testsupport::GalleryDir() + "/route_calc_monaco.png",
                               std::filesystem::copy_options::overwrite_existing);
    ExpectNearGolden(frame, Golden());

    // Drive: guidance follows the route on the driving screen.
    ASSERT_TRUE(OnUi([] {
        GuiRoot* root = GetGuiRoot();
        QorWidget* dialog = root->FindDialog(W(kRouteCalcDialog));
        QorWidget* drive = dialog != nullptr ? dialog->FindChild(W(u"RightButton"), true) : nullptr;
        if (drive != nullptr && !drive->TestState(WidgetState::kDisabled, false))
            root->GetUIFunction(W(u"WizMgrNext"))(drive, dialog);
    }));
    std::string top;
    ASSERT_TRUE(WaitFor([&] {
        OnUi([&] {
            GuiRoot* root = GetGuiRoot();
            QorWidget* dialog = root->GetTopDialog(false);
            top = dialog != nullptr ? dialog->Name().GetNarrowText() : "";
            mode = Guidance_GetGpsManager()->GuidanceMode();
        });
        return top.rfind("navdlg_", 0) == 0 && mode == 0;
    })) << top
        << " in mode " << mode;

    // The route's track, one fix a second as the simulation drives it, played through the GPS input.
    std::vector<std::string> maneuvers;
    bool playing = false;
    ASSERT_TRUE(OnUi([&] {
        CTrip* trip = Guidance_GetGpsManager()->GetTrip();
        if (trip == nullptr || trip->Directions() == nullptr) return;
        const ManeuverList& list = trip->Directions()->Maneuvers();
        for (uint32_t i = 0; i < list.Count(); ++i) {
            CWideString name;
            name.Assign(list.GetAt(i)->name);
            maneuvers.push_back(ShownRoad(name.GetNarrowText()));
        }
        GpsSimulator simulator(trip, nullptr, nullptr);
        // Four times the default pace: a fix every twelfth of a second still ticks the screen each time.
        GPSData::Instance().SetPlaybackSpeedFactor(kPlaybackSpeed);
        playing = simulator.WriteTrackFile(nullptr, nullptr) == 1 &&
                  GPSData::Instance().StartTrackPlayback("test.gps") == 1;
    }));
    ASSERT_TRUE(playing);
    ASSERT_GE(maneuvers.size(), 2u);
    // Sampled until the car has passed every maneuver (or the track ends).
    std::vector<DriveSample> samples;
    std::vector<std::string> seen;
    std::string driveFrame, skipped;
    bool ended = false;
    const auto sample = [&] {
        DriveSample s;
        OnUi([&] {
            GuiRoot* root = GetGuiRoot();
            NavDlg* dlg = NavDlg::Peek();
            QorWidget* top = root->GetTopDialog(false);
            s.driving = dlg != nullptr && top != nullptr && top == dlg->Dialog();
            if (!s.driving) return;
            const auto text = [&](DrivingWidget which) {
                QorWidget* widget = dlg->Widget(which);
                return widget != nullptr ? widget->Text().GetNarrowText() : std::string("?");
            };
            s.kind = dlg->Display().guidanceKind;
            s.instruction = text(DrivingWidget::TurnInstruction);
            s.distance = text(DrivingWidget::Distance);
            s.unit = text(DrivingWidget::DistUnit);
            s.eta = text(DrivingWidget::Eta);
            char16_t road[256] = {};
            if (Navigator* navigator = Guidance_GetNavigator()) navigator->GetNextRoadText(road, 256);
            CWideString wide;
            wide.Assign(road);
            s.road = ShownRoad(wide.GetNarrowText());
            int32_t exit = 0;
            s.roundabout = GetDrivingInfoEngines().Roundabout(&exit);
            GpsManager* gps = Guidance_GetGpsManager();
            char16_t line[256] = {}, number[32] = {}, unit[32] = {}, stopNumber[32] = {}, stopUnit[32] = {};
            gps->GetNextInstructionTexts(line, 256, true, false, true, number, 32, unit, 32, u"");
            gps->GetStopDistanceText(line, 256, kStopTextScreen, true, stopNumber, 32, stopUnit, 32);
            for (auto [from, to] : {std::pair{number, &s.instructionNumber}, {unit, &s.instructionUnit},
                                    {stopNumber, &s.stopNumber}, {stopUnit, &s.stopUnit}}) {
                wide.Assign(from);
                *to = wide.GetNarrowText();
            }
        });
        return s;
    };
    const bool passed = WaitFor([&] {
        const DriveSample s = sample();
        if (!s.driving || s.kind != PanelKind::kManeuver || s.roundabout) {
            char note[64];
            std::snprintf(note, sizeof note, "[%d %d %d] ", s.driving ? 1 : 0, int(s.kind), s.roundabout ? 1 : 0);
            if (skipped.size() < 2000) skipped += note + s.instruction + " ";
        }
        if (s.driving && s.kind == PanelKind::kManeuver && !s.roundabout) {
            samples.push_back(s);
            if (seen.empty() || seen.back() != s.instruction) {
                seen.push_back(s.instruction);
                // The first maneuver after the start: the frame a driver sees on the way, with the
                // track held so that a busy machine does not carry the car on while it is taken.
                if (seen.size() == 2 && driveFrame.empty()) {
                    // Held from this thread at once: a busy UI thread would run a posted pause late.
                    SetPlaybackPaused(true);
                    driveFrame = SettledFrame(kRoadFrameBytes);
                    SetPlaybackPaused(false);
                }
            }
        }
        ended = GPSData::Instance().GetReceiverState(kReceiverTrackPlayback) != 2;
        return ended || (!seen.empty() && seen.back() == maneuvers.back());
    });
    GPSData::Instance().CloseGps();
    std::string route, shown;
    for (const std::string& name : maneuvers)
        route += name + " | ";
    for (const std::string& name : seen)
        shown += name + " | ";
    EXPECT_TRUE(passed) << "the instructions shown: " << shown << " the route's: " << route
                        << (ended ? " (the track ended)" : "") << " skipped: " << skipped;
    ASSERT_GE(samples.size(), 4u);
    // At each sample the instruction is the navigator's road ahead, the distance texts the navigator's
    // instruction (or stop) texts of that moment, the arrival a clock time.
    const std::regex clock(R"(\d{1,2}:\d\d( ?[AaPp][Mm])?)");
    for (const DriveSample& s : samples) {
        EXPECT_EQ(s.instruction, s.road);
        const bool instructionTexts = s.distance == s.instructionNumber && s.unit == s.instructionUnit;
        const bool stopTexts = s.distance == s.stopNumber && s.unit == s.stopUnit;
        EXPECT_TRUE(instructionTexts || stopTexts)
            << s.instruction << ": " << s.distance << " " << s.unit << " against " << s.instructionNumber << " "
            << s.instructionUnit << " / " << s.stopNumber << " " << s.stopUnit;
        EXPECT_FALSE(s.distance.empty()) << s.instruction;
        EXPECT_TRUE(std::regex_match(s.eta, clock)) << s.eta;
    }
    // The instructions came in the route's order, passing its maneuvers.
    size_t at = 0;
    for (const std::string& name : seen) {
        while (at < maneuvers.size() && maneuvers[at] != name)
            ++at;
        EXPECT_LT(at, maneuvers.size()) << name << " is not next along the route";
    }
    EXPECT_GE(seen.size(), 3u);
    ASSERT_FALSE(driveFrame.empty()) << "no frame of the drive";
    std::filesystem::copy_file(driveFrame, testsupport::GalleryDir() + "/driving_monaco_drive.png",
                               std::filesystem::copy_options::overwrite_existing);
    ExpectNearGolden(driveFrame, Golden("driving_monaco_drive.png"), kDriveBlockPixels);
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    m_program.join();
    EXPECT_EQ(m_result.load(), 0);
}

} // namespace

namespace {

// The first seconds of a drive from the Casino up Boulevard des Moulins, as tools/gpssim writes it: a
// fix a second (degrees, course in degrees) at 15.6 knots.
constexpr struct {
    double lat, lon, course;
} kCasinoDrive[] = {{43.739363, 7.427850, 343.7}, {43.739435, 7.427810, 334.7}, {43.739488, 7.427743, 315.2},
                    {43.739532, 7.427665, 307.2}, {43.739577, 7.427585, 307.2}, {43.739617, 7.427488, 299.2},
                    {43.739652, 7.427402, 299.2}, {43.739687, 7.427313, 299.2}, {43.739752, 7.427198, 308.3},
                    {43.739797, 7.427118, 308.3}, {43.739827, 7.427058, 306.7}, {43.739870, 7.426978, 306.7},
                    {43.739913, 7.426898, 306.7}, {43.739957, 7.426818, 306.7}, {43.739998, 7.426738, 306.7},
                    {43.740028, 7.426685, 307.0}, {43.740073, 7.426605, 307.0}, {43.740123, 7.426513, 307.3}};
constexpr const char* kDriveKnots = "15.6";
// A fix read back from its sentence lies this close to where it was written (micro-degrees).
constexpr int32_t kFixSlack = 20;
constexpr const char* kFollowTrack = "follow.gps";
// Recorded seconds per second of the played drive.
constexpr double kFollowPlaybackSpeed = 2.0;
// The chevron stands within this of where guidance anchors the vehicle (screen pixels).
constexpr int32_t kChevronSlackPx = 4;
// A heading-up map faces within this of the course the fixes give (degrees).
constexpr double kHeadingSlackDegrees = 40.0;

double HeadingGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// What the driver sees of the driving map after each fix: the map guidance moves is the driving
// screen's, it moved, it faces the course (or north), the chevron stands at the vehicle's anchor, and
// the streets are named.
struct FollowSample {
    int32_t drivingMap = 0, guidanceMap = -1;
    GeoPoint centre{0, 0};
    double heading = 0;
    bool chevron = false;
    GeoPoint chevronAt{0, 0};
    int32_t width = 0, height = 0;
    uint32_t streetNames = 0;
};

} // namespace

// A suite of its own: a second start of the program in one process does not come up, and CI runs
// each suite in one process.
class DrivingFollowProgramTest : public RouteCalcMonacoProgramTest {};

TEST_F(DrivingFollowProgramTest, TheDrivingMapFollowsTheCarWhateverStartsGuidance) {
    m_program = std::thread([this] { m_result = WinMain(0, 0, u"", 1); });
    ASSERT_TRUE(WaitFor([] {
        NavDlg* dlg = NavDlg::Peek();
        AppHub* hub = PeekAppHub();
        return dlg != nullptr && dlg->Dialog() != nullptr && hub != nullptr && hub->CurrentMapId() > 0;
    }));
    const auto sample = [&] {
        FollowSample s;
        OnUi([&] {
            // The driving screen's map is the hub's while it shows.
            AppHub* hub = PeekAppHub();
            s.drivingMap = hub != nullptr ? hub->CurrentMapId() : 0;
            if (GuidanceModule::Instance().IsInitialised()) s.guidanceMap = Guidance_GetState()->mapId;
            Rect world{};
            double heading = 0;
            if (Map_GetExtent(s.drivingMap, &world, &heading) == 0)
                s.centre = GeoPoint{(world.left + world.right) / 2, (world.top + world.bottom) / 2};
            s.heading = heading;
            MapDrawer* drawer = nullptr;
            if (Map_GetDrawer(s.drivingMap, ChevronDrawer::kName, &drawer) == 0)
                if (auto* chevron = dynamic_cast<ChevronDrawer*>(drawer)) s.chevron = chevron->LastDrawn(&s.chevronAt);
            if (Map_GetDrawer(s.drivingMap, LinkLabelDrawer::kName, &drawer) == 0)
                if (auto* labels = dynamic_cast<LinkLabelDrawer*>(drawer)) s.streetNames = labels->DrawnCount();
            if (MapInstance* instance = Map_AcquireInstance(s.drivingMap)) {
                if (MapView* view = instance->View()) {
                    s.width = view->ScreenRect().right - view->ScreenRect().left;
                    s.height = view->ScreenRect().bottom - view->ScreenRect().top;
                }
                instance->Release();
            }
        });
        return s;
    };
    // The drive as a track file of the saved tracks' folder, played through the GPS input's track
    // playback (a simulated receiver, as the route demonstration's).
    bool written = false;
    std::string where;
    ASSERT_TRUE(OnUi([&] {
        CWideString folder;
        if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRGPSSaveDir", folder, true);
        std::string path;
        const std::string device = std::string(folder.GetNarrowText()) + kFollowTrack;
        if (!platform::fs::ToHostPath(device.c_str(), &path)) return;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::ofstream track(path, std::ios::binary);
        // A 3D fix, as a receiver says it once before its positions.
        track << testsupport::NmeaSentence("GPGSA,A,3,,,,,,,,,,,,,1.71,0.97,1.41");
        for (size_t i = 0; i < std::size(kCasinoDrive); ++i) {
            const auto& f = kCasinoDrive[i];
            char head[32], course[16];
            std::snprintf(head, sizeof head, "GPRMC,10%02zu%02zu.000,A,", i / 60, i % 60);
            std::snprintf(course, sizeof course, "%.1f", f.course);
            track << testsupport::NmeaSentence(std::string(head) + testsupport::NmeaAngle(f.lat, true) + "," +
                                               testsupport::NmeaAngle(f.lon, false) + "," + kDriveKnots + "," +
                                               course + ",010101,,,A");
        }
        written = bool(track);
        if (!written) path = "cannot write " + path;
        where = path;
    }));
    ASSERT_TRUE(written) << where;
    // Each part plays the track on to its last fix and holds it there.
    bool started = false;
    const auto drive = [&](const char* how, bool headingUp, size_t lastFix) {
        const FollowSample start = sample();
        if (!started) {
            bool playing = false;
            ASSERT_TRUE(OnUi([&] {
                GPSData::Instance().SetPlaybackSpeedFactor(kFollowPlaybackSpeed);
                playing = GPSData::Instance().StartTrackPlayback(kFollowTrack) == 1;
            }));
            ASSERT_TRUE(playing) << how;
            started = true;
        } else {
            ASSERT_TRUE(OnUi([] { SetPlaybackPaused(false); }));
        }
        const auto& last = kCasinoDrive[lastFix];
        FollowSample s;
        uint32_t names = 0;
        bool elsewhere = false;
        int32_t reached = -1; // the last fix of the drive guidance held
        const bool arrived = WaitFor([&] {
            GeoPoint newest{0, 0};
            OnUi([&] {
                const PositionFix* fix = Guidance_GetState()->GetLatestPosition();
                if (fix != nullptr) newest = GeoPoint{fix->x, fix->y};
            });
            s = sample();
            names = std::max(names, s.streetNames);
            elsewhere = elsewhere || s.guidanceMap != s.drivingMap;
            // Played on at or past the part's last fix (a busy machine may look late).
            for (size_t j = 0; j < std::size(kCasinoDrive); ++j) {
                const int32_t x = int32_t(std::lround(kCasinoDrive[j].lon * 1e6));
                const int32_t y = int32_t(std::lround(kCasinoDrive[j].lat * 1e6));
                if (std::abs(newest.x - x) <= kFixSlack && std::abs(newest.y - y) <= kFixSlack) reached = int32_t(j);
            }
            // Held from this thread at once: a posted pause ran late on a busy UI thread and the track
            // played on past the next part's last fix.
            if (reached >= int32_t(lastFix)) SetPlaybackPaused(true);
            return reached >= int32_t(lastFix);
        });
        SetPlaybackPaused(true);
        // The frame of the fix it stopped at.
        SettledFrame(0);
        s = sample();
        names = std::max(names, s.streetNames);
        ASSERT_TRUE(arrived) << how << ": fix " << lastFix << " never reached guidance (the last it held: " << reached
                             << ")";
        ASSERT_GT(s.drivingMap, 0) << how;
        EXPECT_FALSE(elsewhere) << how << ": guidance moved another map than the driving screen's";
        EXPECT_TRUE(s.centre.x != start.centre.x || s.centre.y != start.centre.y)
            << how << ": the map stayed at " << s.centre.x << "," << s.centre.y;
        if (headingUp)
            EXPECT_LT(HeadingGap(s.heading, last.course), kHeadingSlackDegrees) << how << ": heading " << s.heading;
        else
            EXPECT_LT(HeadingGap(s.heading, 0.0), 1.0) << how << ": north up, heading " << s.heading;
        ASSERT_TRUE(s.chevron) << how << ": no chevron drawn";
        // Heading up the vehicle stands a quarter up from the bottom; north up in the middle.
        EXPECT_NEAR(s.chevronAt.x, s.width / 2, kChevronSlackPx) << how;
        EXPECT_NEAR(s.chevronAt.y, headingUp ? s.height * 3 / 4 : s.height / 2, kChevronSlackPx) << how;
        EXPECT_GT(names, 0u) << how << ": no street named";
    };

    // Idle with a fix: no destination, the car drives off.
    drive("idle", true, 5);
    const std::string dayFrame = SettledFrame(kRoadFrameBytes);
    ASSERT_FALSE(dayFrame.empty());
    std::filesystem::create_directories(testsupport::GalleryDir());
    std::filesystem::copy_file(dayFrame, testsupport::GalleryDir() + "/driving_follow_day_2d.png",
                               std::filesystem::copy_options::overwrite_existing);

    // "Go" on the confirmation page: guidance starts at once, on the same map.
    bool confirmed = false;
    ASSERT_TRUE(OnUi([&] {
        StopRecord destination;
        if (!OpenAlbertConfirmation(&destination)) return;
        GuiRoot* root = GetGuiRoot();
        QorWidget* page = root->FindDialog(W(kConfirmDestinationPage));
        QorWidget* go = page != nullptr ? page->FindChild(W(u"Go"), true) : nullptr;
        if (go == nullptr) return;
        root->GetUIFunction(W(u"OnClickConfirmDestGo"))(go, page);
        confirmed = true;
    }));
    ASSERT_TRUE(confirmed);
    ASSERT_TRUE(WaitFor([&] {
        std::string top;
        int32_t mode = -1;
        OnUi([&] {
            QorWidget* dialog = GetGuiRoot()->GetTopDialog(false);
            top = dialog != nullptr ? dialog->Name().GetNarrowText() : "";
            mode = Guidance_GetGpsManager()->GuidanceMode();
        });
        return top.rfind("navdlg_", 0) == 0 && mode == 0;
    })) << "Go did not reach the driving screen guiding";
    drive("after Go", true, 11);

    // North up as set, at night: the night sheet under light texts.
    ASSERT_TRUE(OnUi([] {
        Config_SetUserInt("GPSInfo", "MapHeadingUp", 0);
        Config_SetUserInt("User Settings", "DayNightMode", 1);
        MapModule::Instance().SelectDayNightStyle(true, false);
    }));
    drive("north up", false, 17);
    bool nightTexts = false;
    ASSERT_TRUE(OnUi([&] {
        QorWidget* instruction = NavDlg::Peek()->Widget(DrivingWidget::TurnInstruction);
        nightTexts = instruction != nullptr && instruction->DrawType().GetNarrowText() == std::string("navdlg_night");
    }));
    EXPECT_TRUE(nightTexts) << "the instruction kept its day style over the night map";
    const std::string nightFrame = SettledFrame(kRoadFrameBytes);
    ASSERT_FALSE(nightFrame.empty());
    std::filesystem::copy_file(nightFrame, testsupport::GalleryDir() + "/driving_follow_night_north_up.png",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(OnUi([] { Config_SetUserInt("GPSInfo", "MapHeadingUp", 1); }));


    GPSData::Instance().CloseGps();
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    m_program.join();
    EXPECT_EQ(m_result.load(), 0);
}
