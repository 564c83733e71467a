// Each driving document drawn on an 800 x 480 screen (the base layout doubled) into the gallery, with
// every widget on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DrivingFixture.h"
#include "StyledScreens.h"
#include "StyleSheetText.h"
#include "app_windows/driving/SignPosts.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "guidance/TurnView.h"
#include "config/ConfigStore.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

// The screen size is used for the test surface, the saved pictures and the bounds check on
// widgets. At half scale it is the base layout of 400 x 240. The picture names spell the size out,
// so they have to change along with it.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

class DrivingGalleryTest : public uitest::DrawnRootTest {
protected:
    // Layout class and scale are set before a case creates its root, so the documents are laid out
    // for the wide screen from the start. The two map settings keep stored or built-in defaults
    // from choosing another view.
    DrivingGalleryTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        Config_SetUserInt("User Settings", "DefaultMapView", 0);
        Config_SetUserInt("User Settings", "SaveView", 0);
        RegisterDrivingScreen();
        SetDrivingEngines(&engines);
    }
    // Deletes the root here as well as at the end of each case, because a failed ASSERT leaves the
    // case early and skips its own cleanup. The engines are withdrawn last, when no dialog is left
    // to call them.
    ~DrivingGalleryTest() override {
        NavDlg::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        DeleteRoot();
        SetDrivingEngines(nullptr);
    }
    // The engines keep their default answers unless a case changes them; with an empty script a
    // guidance tick would report zeroes.
    drivingtest::FakeEngines engines;
    drivingtest::MapWidgetMaker maker;
};

TEST_F(DrivingGalleryTest, EveryDrivingDocumentDrawsOnTheScreen) {
    std::vector<packwriter::Entry> documents;
    for (const std::string& name : drivingtest::DrivingDocuments())
        documents.push_back({name, drivingtest::ReadSource("content/ui/" + name + ".cfg")});
    documents.push_back({"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")});
    documents.push_back({"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")});
    documents.push_back({"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")});
    documents.push_back({"error", "[this]\n"});
    // The pack must be complete at this point: the loop below adds nothing and shows all its
    // dialogs from this one pack.
    WritePack(documents);
    Manager();
    for (const std::string& name : drivingtest::DrivingDocuments()) {
        // A root of its own for each: the documents are drawn over what the screen holds.
        m_root = HeapNew<GuiRoot>(&m_mgr);
        // The order matters: the root is initialized, then the handlers are bound, then the dialog
        // is shown. With the handlers bound later, the show handler would not run and NavDlg::Peek
        // would find nothing.
        m_root->Initialize();
        BindDrivingUIHandlers(m_root);
        CWideString wide;
        wide.AssignNarrow(name.c_str());
        QorWidget* dialog = m_root->ShowDialog(wide, true);
        ASSERT_NE(dialog, nullptr) << name;
        // Its show handler bound it to the driving screen.
        ASSERT_NE(NavDlg::Peek(), nullptr);
        EXPECT_EQ(NavDlg::Peek()->Dialog(), dialog) << name;
        // Forces a full paint, so the picture holds the whole dialog and not just the parts marked
        // as changed.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        m_root->FlushDeletions();
        // Counted after the pending deletions are flushed, so the number covers the dialogs that
        // remain. One means that showing the document opened nothing else beside it.
        EXPECT_EQ(m_root->DialogCount(), 1u) << name;
        // Saved before the layout checks, so a document whose widgets run off the screen still
        // leaves a picture to look at.
        testsupport::WriteGalleryRgb565("driving_" + name + "_800x480.png", Pixels(), kScreenW, kScreenH);
        for (uint32_t i = 0; i < dialog->GetChildCount(); ++i) {
            // Right and bottom may equal the screen size, as they are the first column and row
            // outside the widget: a full-screen child spans 0 to 800 and passes. Only direct
            // children are checked here, not widgets nested inside them.
            const ShortRect r = dialog->Child(i)->GetRect();
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kScreenW && r.bottom <= kScreenH)
                << name << " " << dialog->Child(i)->Name().GetNarrowText();
        }
        // Every driving document opens the main menu.
        EXPECT_NE(dialog->FindChild(uitest::W(u"MenuButton"), true), nullptr) << name;
        // The dialog object is deleted before the root that owns its widget. It also has to go
        // before the next pass, or the check on Peek could be met by the object left over from the
        // previous document.
        NavDlg::DeleteInstance();
        DeleteRoot();
    }
}

TEST_F(DrivingGalleryTest, TheWarningsPopupDrawsOverTheDrivingScreen) {
    WritePack({{"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
               {"popup_warning", drivingtest::ReadSource("content/ui/popup_warning.cfg")},
               {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
               {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
               {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
               {"error", "[this]\n"}});
    Manager();
    m_root = HeapNew<GuiRoot>(&m_mgr);
    m_root->Initialize();
    BindDrivingUIHandlers(m_root);
    // The driving screen is shown first and stays open, so the popup is painted over a real
    // background.
    ASSERT_NE(m_root->ShowDialog(uitest::W(u"navdlg_2d"), false), nullptr);
    QorWidget* popup = m_root->ShowDialog(uitest::W(u"popup_warning"), false);
    ASSERT_NE(popup, nullptr);
    QorWidget* text = popup->FindChild(uitest::W(u"MsgDescription"), true);
    ASSERT_NE(text, nullptr);
    // Checks only that the message has some text, not its wording, so changes to the texts do not
    // break the case.
    EXPECT_FALSE(text->Text().IsEmpty());
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("driving_popup_warning_800x480.png", Pixels(), kScreenW, kScreenH);
    NavDlg::DeleteInstance();
    DeleteRoot();
}

// The motorway exit 12 ahead: the exit arrow, the sign post "A8 · Nice" and three lanes, the right one
// to take onto the ramp, its divider dashed.
TurnView* g_exitLanes = nullptr;
// The lane widget takes a plain function as its source, which cannot capture anything. The global
// pointer carries the case's local TurnView to it and is null outside that case.
TurnView* ExitLanes() {
    return g_exitLanes;
}

// With the project's GUI style sheet and the engine's image cache, which draws the guidance pictures.
class StyledDrivingGalleryTest : public DrivingGalleryTest {
protected:
    // The style sheet is written before a case reads the skin images. The window is a member and
    // so already exists when its handle is used to open the display. EXPECT is used because ASSERT
    // returns from the function, which a constructor does not allow.
    StyledDrivingGalleryTest() {
        drivingtest::WriteGuiStyleSheet(m_dir);
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    // Undoes the setup in reverse. The root goes first so that no widget is left using a cached
    // picture, then the cache is emptied while the display is still open, and the module reference
    // is released last.
    ~StyledDrivingGalleryTest() override {
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
    }
    // A window for the engine's own display, apart from the surface the widgets are drawn on, but
    // of the same size.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(StyledDrivingGalleryTest, TheSignPostAndLanesOfAnExitDrawOverTheMap) {
    WritePack({{"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
               {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
               {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
               {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
               {"error", "[this]\n"}});
    Manager();
    ASSERT_NE(drivingtest::ReadSkinImages(), nullptr);
    QorWidget* dialog = drivingtest::ShowOnNewRoot(m_mgr, m_root, u"navdlg_2d");
    ASSERT_NE(dialog, nullptr);
    TurnView lanes;
    // Arrows are listed lane by lane from the left, in two lists that run in step: the first two
    // lanes have only an arrow off the route, the third only one on it. Three lanes have two gaps
    // between them, hence two dividers.
    for (uint16_t take : {0, 0, 0x0002})
        lanes.routeArrows.Append(take);
    for (uint16_t other : {0x0001, 0x0001, 0})
        lanes.otherArrows.Append(other);
    for (int32_t divider : {2, 1})
        lanes.dividers.Append(divider);
    // The widget reads the lanes when it is updated and drawn, so the pointer has to stay set
    // until the picture is saved. Both source and pointer are cleared below, before the local
    // object ends.
    g_exitLanes = &lanes;
    LaneAssistWidget::SetTurnViewSource(&ExitLanes);
    OwnedPtrArray<JunctionLanes> signs{1};
    auto* sign = HeapNew<JunctionLanes>();
    sign->exitNumber = 12;
    sign->onRoute = 1;
    sign->signPostFlag = 1;
    for (const char16_t* name : {u"A8", u"Nice"}) {
        auto* text = HeapNew<JunctionSignText>();
        text->text.Assign(name);
        sign->signTexts.Append(text);
    }
    // The array owns its entries and frees the sign when it goes out of scope, so the case does
    // not delete it.
    signs.Append(sign);
    signposts::SignContext eu;
    EXPECT_TRUE(
        signposts::UpdateSignPostGroup(dialog->FindChild(uitest::W(u"SignPost_Group"), true), signs, eu));
    signposts::UpdateLaneAssistGroup(dialog->FindChild(uitest::W(u"LaneAssist_Group"), true), true, false);
    QorWidget* arrow = dialog->FindChild(uitest::W(u"TurnArrow"), true);
    ASSERT_NE(arrow, nullptr);
    // No guidance tick runs in this case, so nothing else would turn the arrow on: its state and
    // picture are set by hand.
    arrow->SetState(WidgetState::kVisible, true);
    arrow->SetIconIndex(30);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("driving_signpost_exit12_800x480.png", Pixels(), kScreenW, kScreenH);
    LaneAssistWidget::SetTurnViewSource(nullptr);
    g_exitLanes = nullptr;
    NavDlg::DeleteInstance();
    DeleteRoot();
}

// Driving at 50 km/h in France: the limit panel in its European sign; then the welcome at the border from
// Monaco, with the round sign of a French town.
TEST_F(StyledDrivingGalleryTest, TheSpeedLimitPanelAndTheBorderWelcome) {
    WritePack({{"navdlg_2d", drivingtest::ReadSource("content/ui/navdlg_2d.cfg")},
               {"popup_countryborder", drivingtest::ReadSource("content/ui/popup_countryborder.cfg")},
               {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
               {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
               {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
               {"error", "[this]\n"}});
    Manager();
    ASSERT_NE(drivingtest::ReadSkinImages(), nullptr);
    // Both settings are made before the dialog is shown and the tick runs, and the first replaces
    // the 0 from the fixture's constructor.
    Config_SetUserInt("User Settings", "DefaultMapView", 1);
    Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 1);
    QorWidget* dialog = drivingtest::ShowOnNewRoot(m_mgr, m_root, u"navdlg_2d");
    ASSERT_NE(dialog, nullptr);
    NavDlg* dlg = NavDlg::Peek();
    ASSERT_NE(dlg, nullptr);
    // The engines give the limit in mph, while the panel shows km/h for a metric trip: 31 x 1.609
    // is 49.9, which appears as 50 in the check below.
    engines.speedLimit = 31;
    engines.kilometres = true;
    GuidanceTick tick = drivingtest::SteadyTick();
    tick.fixRegained = 1;
    // One report for the one OnTick below. A second tick would find the script empty and get a
    // zeroed report.
    engines.script = {tick};
    dlg->OnTick();
    QorWidget* panel = dialog->FindChild(uitest::W(u"notify_speedwarning"), true);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->TestState(WidgetState::kVisible, false));
    EXPECT_STREQ(panel->FindChild(uitest::W(u"SpeedLimit"), true)->Text().GetNarrowText(), "50");
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("driving_speedlimit_800x480.png", Pixels(), kScreenW, kScreenH);

    // The file is created below the device root, and the setting further down names the same
    // directory by its device path, \info\.
    const std::filesystem::path info = std::filesystem::path(platform::fs::DeviceRoot()) / "info";
    std::filesystem::create_directories(info);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before the popup is opened.
    std::ofstream(info / "countryinfo.xml")
        << "<Countries><CountryInfo><Code>1</Code><Name>France</Name><DrivingSide>R</DrivingSide><Currency>EUR"
           "</Currency><Units>1</Units><ISOCode>FR</ISOCode><SignStyle>EU</SignStyle></CountryInfo></Countries>";
    GetConfigStore()->SetUserDirectory("LRInfoDir", uitest::W(u"\\info\\"));
    Config_SetUserInt("User Settings", "ShowCountryBorderWarning", 1);
    // Matches the code 1 of the France entry just written; the engines start with -1. File,
    // setting and country are all in place before ShowDialog, as no tick follows that could fill
    // the popup later.
    engines.jurisdiction = 1;
    QorWidget* popup = m_root->ShowDialog(uitest::W(u"popup_countryborder"), false);
    ASSERT_NE(popup, nullptr);
    // The popup must still be on top after its show handler has run, or the picture would show the
    // driving screen alone.
    ASSERT_EQ(m_root->GetTopDialog(true), popup);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("popup_countryborder_800x480.png", Pixels(), kScreenW, kScreenH);
    NavDlg::DeleteInstance();
    DeleteRoot();
}

// The turn view's junction signs: exit 56 "Monaco" with two route shields and one arrow on the route,
// and the motorway's own sign with two arrows off it, their panels laid out by arrow counts.
TEST_F(StyledDrivingGalleryTest, TheJunctionSignsShowTheirShieldsAndArrows) {
    WritePack({{"navdlg_turnview", drivingtest::ReadSource("content/ui/navdlg_turnview.cfg")},
               {"guimain", drivingtest::ReadSource("content/ui/guimain.cfg")},
               {"styles_group", drivingtest::ReadSource("content/ui/styles_group.cfg")},
               {"guidata", drivingtest::ReadSource("content/ui/guidata.cfg")},
               {"error", "[this]\n"}});
    Manager();
    ASSERT_NE(drivingtest::ReadSkinImages(), nullptr);
    QorWidget* dialog = drivingtest::ShowOnNewRoot(m_mgr, m_root, u"navdlg_turnview");
    ASSERT_NE(dialog, nullptr);
    OwnedPtrArray<JunctionLanes> signs{1};
    // Builds one sign and appends it to signs, which then owns it. The order of the calls matters,
    // because the arrows below are matched to the signs by position.
    auto sign = [&](int16_t exit, std::initializer_list<const char16_t*> names, int32_t shields,
                    bool onRoute) {
        auto* s = HeapNew<JunctionLanes>();
        s->exitNumber = exit;
        s->onRoute = onRoute ? 1 : 0;
        s->signPostFlag = 1;
        s->jurisdiction = 3;
        for (const char16_t* name : names) {
            auto* text = HeapNew<JunctionSignText>();
            text->text.Assign(name);
            s->signTexts.Append(text);
        }
        for (int32_t i = 0; i < shields; ++i) {
            // The braces zero all bytes before two of them are set. The last one counts up from 8,
            // so two shields on the same sign differ: the first has 8, the second 9.
            JunctionSignValue value{};
            value.bytes[0] = uint8_t('A');
            value.bytes[4] = uint8_t(8 + i);
            s->signValues.Append(value);
        }
        signs.Append(s);
    };
    sign(56, {u"Monaco", u"Beausoleil"}, 2, true);
    sign(0, {u"Genova", u"Menton"}, 1, false);
    // One entry per sign, in the order they were added: one arrow on the route for exit 56, two
    // off it for the other. The flags agree with the onRoute values given above.
    const signposts::SignArrows arrows[2] = {{1, true}, {2, false}};
    signposts::SignContext eu;
    uint8_t variants[3] = {};
    QorWidget* panels = dialog->FindChild(uitest::W(u"signposts"), true);
    ASSERT_NE(panels, nullptr);
    // The result is the number of panels filled, so 2 means that both signs found a place.
    EXPECT_EQ(signposts::UpdateJunctionSignPanels(panels, dialog->FindChild(uitest::W(u"signtruss"), true),
                                                  signs, arrows, 2, eu, variants),
              2);
    m_root->SetForceRepaint(true);
    m_root->UpdateScreen();
    testsupport::WriteGalleryRgb565("driving_turnview_junction_signs_800x480.png", Pixels(), kScreenW,
                                    kScreenH);
    NavDlg::DeleteInstance();
    DeleteRoot();
}

} // namespace
