// The turn-warning, speed-warning, map-display and compass pages of the project's own documents on an
// 800 x 480 screen, driven by pointer presses as the window delivers them: the map menu's entries open
// their pages, OK saves through the settings bindings, and each page opens again with its rows as saved.
// Each page's picture goes to the gallery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StyleSheetText.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/tests/BoundSettingsRoot.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/QorButton.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;
constexpr uint32_t kPress = 46;
constexpr uint32_t kRelease = 45;

int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload))
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

void NoPause(uint32_t) {}

// A menu entry's page, shown as the application shell shows it.
int32_t ShowRequestedPage(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<TextEventPayload*>(payload);
    GuiRoot* root = GetGuiRoot();
    if (request != nullptr && root != nullptr) root->ShowDialog(request->text, true);
    return 0;
}

class DisplayPagesTest : public DrawnRootTest {
protected:
    DisplayPagesTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        const uint32_t show = kEventShowDialog;
        GetEventBus()->AddCallback(&ShowRequestedPage, &show, 1);
        QorButton::SetClickPause(&NoPause);
        std::string sheet, error;
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error))
            << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        for (const char* picture : {"spin_up.png", "spin_down.png"})
            m_dir.Write(std::string("skin/") + picture,
                        ReadSourceFile(std::string("content/skin/") + picture));
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        Documents();
    }
    ~DisplayPagesTest() override {
        DeleteRoot();
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        WizMgr::DeleteInstance();
        QorButton::SetClickPause(nullptr);
        GetEventBus()->RemoveCallback(&ShowRequestedPage);
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    void Documents() {
        std::vector<packwriter::Entry> documents;
        for (const char* name :
             {"settings_map", "settings_mapdisplay", "settings_compass", "settings_guidance",
              "settings_speed", "guidata", "ui_ds", "styles_datasource", "wizmgr", "guimain"})
            documents.push_back({name, ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"error", "[this]\n"});
        WritePack(documents);
        Manager();
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        int16_t size[2];
        if (cache->GetImageSize(u"spin_up", size)) m_graphics.SetImageSize("spin_up", size[0], size[1]);
        m_root = HeapNew<settingstest::BoundSettingsRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : std::string(); }
    QorWidget* Child(const char16_t* name) {
        QorWidget* top = Top();
        QorWidget* widget = top != nullptr ? top->FindChild(W(name), true) : nullptr;
        EXPECT_NE(widget, nullptr) << Narrow(W(name)) << " on " << TopName();
        return widget;
    }
    // A press and release at the middle of the widget, as the window hands them to the root.
    void Tap(QorWidget* widget) {
        ASSERT_NE(widget, nullptr);
        const ShortRect r = widget->GetAbsoluteRect();
        const WidgetPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (uint32_t code : {kPress, kRelease}) {
            m_root->HandlePointerEvent(UIEvent{code, 0, 0, 0, at});
            m_root->UpdateScreen();
            m_root->FlushDeletions();
        }
    }
    void Tap(const char16_t* name) { Tap(Child(name)); }
    void TapRow(const char16_t* list, int32_t row) {
        QorWidget* widget = Child(list);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->DataSource(), nullptr);
        Tap(widget->DataSource()->GetRowWidget(row));
    }
    // The rows of a list that are chosen (ticked or the radio choice).
    std::vector<int32_t> Chosen(const char16_t* list) {
        std::vector<int32_t> rows;
        QorWidget* widget = Child(list);
        UIDataSource* source = widget != nullptr ? widget->DataSource() : nullptr;
        for (int32_t i = 0; source != nullptr && i < int32_t(source->RowCount()); ++i)
            if (source->IsSelected(i)) rows.push_back(i);
        return rows;
    }
    std::vector<std::string> RowTexts(const char16_t* list) {
        std::vector<std::string> texts;
        QorWidget* widget = Child(list);
        for (int32_t i = 0; widget != nullptr && i < widget->GetRowCount(); ++i)
            texts.push_back(Narrow(widget->GetRowText(i)));
        return texts;
    }
    void Open(const char16_t* name) {
        m_root->ShowDialog(W(name), true);
        ASSERT_EQ(TopName(), Narrow(W(name)));
    }
    void Draw(const std::string& picture) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
    }
    static int32_t Stored(const char* section, const char* key) {
        return GetConfigStore()->GetInt(section, key);
    }

    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(DisplayPagesTest, TheMapDisplayPageSavesNorthUpAndNightAndKeepsTheSpeedWarning) {
    Open(u"settings_map");
    Tap(u"display");
    ASSERT_EQ(TopName(), "settings_mapdisplay") << "the map menu's Display entry";
    EXPECT_EQ(RowTexts(u"maprotation"), (std::vector<std::string>{"Heading up", "North up"}));
    EXPECT_EQ(RowTexts(u"daynightmode"), (std::vector<std::string>{"Day", "Night", "Automatic"}));
    // The defaults: heading up, by the time of day, places and route arrows shown, the limit not
    // shown but warned.
    EXPECT_EQ(Chosen(u"maprotation"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"daynightmode"), std::vector<int32_t>{2});
    EXPECT_EQ(Chosen(u"showpoisdrop"), std::vector<int32_t>{1});
    EXPECT_EQ(Chosen(u"guidancecheckboxes"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"landmarks"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"Breadcrumb"), std::vector<int32_t>{});
    EXPECT_EQ(Child(u"TurnAfterTurnSpin")->GetSelectedValue(), 3);
    Draw("settings_mapdisplay.png");
    TapRow(u"maprotation", 1);
    TapRow(u"daynightmode", 1);
    TapRow(u"Breadcrumb", 0);
    Tap(u"ok");
    EXPECT_EQ(TopName(), "settings_map");
    EXPECT_EQ(Stored("GPSInfo", "MapHeadingUp"), 0);
    EXPECT_EQ(Stored("User Settings", "DayNightMode"), 1);
    EXPECT_EQ(Stored("User Settings", "DisplayBreadcrumbTrail"), 1);
    EXPECT_EQ(Stored("Speed Warnings", "DisplaySpeedLimit"), 3) << "confirming the page keeps the warning";

    Tap(u"display");
    ASSERT_EQ(TopName(), "settings_mapdisplay");
    EXPECT_EQ(Chosen(u"maprotation"), std::vector<int32_t>{1});
    EXPECT_EQ(Chosen(u"daynightmode"), std::vector<int32_t>{1});
    EXPECT_EQ(Chosen(u"Breadcrumb"), std::vector<int32_t>{0});
    TapRow(u"guidancecheckboxes", 1);
    Tap(u"ok");
    EXPECT_EQ(Stored("Speed Warnings", "DisplaySpeedLimit"), 2) << "the limit shown beside the warning";
    // Cancel leaves what was saved.
    Tap(u"display");
    TapRow(u"maprotation", 0);
    Tap(u"cancel");
    EXPECT_EQ(TopName(), "settings_map");
    EXPECT_EQ(Stored("GPSInfo", "MapHeadingUp"), 0);
}

TEST_F(DisplayPagesTest, TheCompassEntryOpensItsPageAndTheBoxIsSaved) {
    Open(u"settings_map");
    Tap(u"compass");
    ASSERT_EQ(TopName(), "settings_compass");
    EXPECT_EQ(RowTexts(u"qiblat"), std::vector<std::string>{"Show the compass"});
    EXPECT_EQ(Chosen(u"qiblat"), std::vector<int32_t>{});
    TapRow(u"qiblat", 0);
    Draw("settings_compass.png");
    Tap(u"ok");
    EXPECT_EQ(TopName(), "settings_map");
    EXPECT_EQ(Stored("User Settings", "ShowCompass"), 1);
    Tap(u"compass");
    EXPECT_EQ(Chosen(u"qiblat"), std::vector<int32_t>{0});
}

TEST_F(DisplayPagesTest, TheTurnAndSpeedWarningPagesSaveWhatWasTicked) {
    Open(u"settings_guidance");
    EXPECT_EQ(Chosen(u"onemile"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"nearturn"), std::vector<int32_t>{});
    EXPECT_EQ(Child(u"justaheadspin")->GetSelectedValue(), 80);
    TapRow(u"onemile", 0);
    TapRow(u"nearturn", 0);
    TapRow(u"chimeatturn", 0);
    Draw("settings_guidance.png");
    Tap(u"ok");
    EXPECT_EQ(Stored("User Settings", "Cutoff3"), 0);
    EXPECT_EQ(Stored("User Settings", "Cutoff1"), 1);
    EXPECT_EQ(Stored("User Settings", "Cutoff8"), 1);
    EXPECT_EQ(Stored("User Settings", "Cutoff4"), 1) << "a box left alone keeps its warning";
    Open(u"settings_guidance");
    EXPECT_EQ(Chosen(u"onemile"), std::vector<int32_t>{});
    EXPECT_EQ(Chosen(u"nearturn"), std::vector<int32_t>{0});
    m_root->CloseDialog(Top(), 0, 1);

    // The limit ticked on the page of a warning only: limit and warning.
    Open(u"settings_speed");
    EXPECT_EQ(Chosen(u"speedlimit"), std::vector<int32_t>{});
    EXPECT_EQ(Chosen(u"speedwarning"), std::vector<int32_t>{0});
    EXPECT_EQ(Child(u"speedwarningspin")->GetSelectedValue(), 10);
    TapRow(u"speedlimit", 0);
    Draw("settings_speed_limit.png");
    Tap(u"ok");
    EXPECT_EQ(Stored("Speed Warnings", "DisplaySpeedLimit"), 2);
    Open(u"settings_speed");
    EXPECT_EQ(Chosen(u"speedlimit"), std::vector<int32_t>{0});
    EXPECT_EQ(Chosen(u"speedwarning"), std::vector<int32_t>{0});
}

} // namespace
