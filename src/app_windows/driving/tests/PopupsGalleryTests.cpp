// The turn maps, info-bar and volume popups and their settings pages drawn over the flat driving
// document on an 800 x 480 screen (the base layout doubled) into the gallery; the turn maps on the
// second row of a scripted route, the volume at level 1 of a device that vibrates.
#include <gtest/gtest.h>

#include "DrivingFixture.h"
#include "StyledScreens.h"
#include "InfoFixture.h"
#include "StyleSheetText.h"
#include "app/DataSourceMgr.h"
#include "app_windows/driving/DrivingKeys.h"
#include "app_windows/driving/TurnMaps.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// Answers a request for a data source by hanging a new heap-allocated source on the payload. The
// cast is unchecked, so this must be registered for kEventDataSourceRequest alone, as the
// fixture's constructor does. A null payload leaves the request unanswered.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload))
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// A device that vibrates, at volume level 1.
class VibratingKeys final : public DrivingKeyOps {
public:
    // Starts at the level to be drawn. SetVolumeCtrlPosition writes it back, so a popup that sets
    // the level reads the same level afterwards.
    int32_t position = 1;
    int32_t VibrationSupported() override { return 1; }
    int32_t VolumeLevelCount() override { return 5; }
    void SetVolumeWithVibrate(int32_t) override {}
    int32_t VolumeCtrlPosition() override { return position; }
    void SetVolumeCtrlPosition(int32_t level, int32_t) override { position = level; }
};

// Brings up the driving screen on fake engines with a real display behind it. The fakes are
// members handed out by address, so the destructor has to take those addresses back before the
// members go.
class PopupsGalleryTest : public uitest::DrawnRootTest {
protected:
    PopupsGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        // The layout class and the scale are set before any document is shown, so every popup is
        // laid out for the 800 x 480 screen.
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        // The volume bar's segments, as the skin draws them.
        m_graphics.SetImageSize("progress_on", 15, 12);
        m_graphics.SetImageSize("progress_off", 15, 12);
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        Config_SetUserInt("User Settings", "InfoBarDisplayType", 1);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
        SetDrivingInfoEngines(&info);
        SetDrivingKeyOps(&keys);
        // Both stops keep their reset values. What tells them apart is the name at the same index
        // in stopNames.
        StopRecord a, b;
        ResetStopRecord(&a);
        ResetStopRecord(&b);
        info.stops = {a, b};
        info.stopNames = {u"Casino", u"Avenue Albert II"};
        // Maneuver 0 is the departure, so the second row of the turn list is maneuver 1, the right
        // turn whose text the test looks for.
        info.maneuvers = {
            {u"Place du Casino", 3, 0.3, true, 10, 20, {}},
            {u"Turn right onto Boulevard des Moulins", 2, 0.4, true, 7428000, 43740000, {}},
            {u"Avenue Albert II", 6, 2.5, true, 50, 60, {}},
        };
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        // The project's GUI style sheet and the engine's image cache, which draws the turn arrows.
        drivingtest::WriteGuiStyleSheet(m_dir);
        // This reference is paired with the Release() in the destructor, which comes after the
        // display is closed.
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    // Takes things down from the top: the dialog, the hub and the root go first, then the cached
    // images, the display and the engine. The fakes are unhooked last, so a screen that is still
    // closing can reach them.
    ~PopupsGalleryTest() override {
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        // The cache may be absent, so it is asked for and tested before it is cleared.
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        SetDrivingEngines(nullptr);
        SetDrivingInfoEngines(nullptr);
        SetDrivingKeyOps(nullptr);
    }
    drivingtest::FakeEngines engines;
    drivingtest::FakeInfoEngines info;
    drivingtest::MapWidgetMaker maker;
    VibratingKeys keys;
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(PopupsGalleryTest, ThePopupsAndPagesDrawOverTheDrivingScreen) {
    std::vector<packwriter::Entry> documents = {
        {"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
        {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
        {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
        {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
        {"ui_ds", drivingtest::ReadSource("content/ui/ui_ds.cfg")},
        {"styles_datasource", drivingtest::ReadSource("content/ui/styles_datasource.cfg")},
        {"error", "[this]\n"}};
    const char* const screens[] = {"popup_turnmaps", "popup_infobar", "popup_volume", "settings_infobar",
                                   "settings_volume"};
    // Each screen's name is also the name of its .cfg file and of its entry in the pack, so a
    // further popup needs just its name in the list above.
    for (const char* name : screens)
        documents.push_back({name, drivingtest::ReadSource(std::string("content/ui/") + name + ".cfg")});
    WritePack(documents);
    Manager();
    ASSERT_NE(drivingtest::ReadSkinImages(), nullptr);
    for (const char* name : screens) {
        // Each popup gets a new root with the driving document beneath it, so nothing of the
        // previous popup shows in its picture.
        ASSERT_NE(drivingtest::ShowOnNewRoot(m_mgr, m_root, u"navdlg_2d"), nullptr);
        CWideString wide;
        wide.AssignNarrow(name);
        QorWidget* popup = m_root->ShowDialog(wide, false);
        ASSERT_NE(popup, nullptr) << name;
        // Compared as a std::string, since comparing the bare pointers would not compare the text.
        if (std::string(name) == "popup_turnmaps") {
            // One click moves from the first row to the second, and the prompt must then carry the
            // name of maneuver 1.
            OnClickNextTurnMap(nullptr, popup);
            const std::string prompt =
                popup->FindChild(uitest::W(u"navprompt"), true)->Text().GetNarrowText();
            EXPECT_EQ(prompt, "Turn right onto Boulevard des Moulins");
        }
        // Pending deletions are flushed before the repaint is forced, and the pixels are read
        // after UpdateScreen(). In another order the picture could show an earlier state.
        m_root->FlushDeletions();
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(std::string("driving_") + name + "_800x480.png", Pixels(), kScreenW,
                                        kScreenH);
        // The destructor makes these two calls again after the last round, so both must accept
        // having nothing left to delete.
        NavDlg::DeleteInstance();
        DeleteRoot();
    }
}

} // namespace
