// What the settings pages' pressed tests stand on: the project's own documents on an 800 x 480 screen
// (the wide layout class, doubled), a root that loads and saves bound settings through the application's
// table, list sources from the program's factory (a plain list for static rows), the pages a button or a
// wizard names shown as the application shows them, and presses as the window delivers them. Each
// page's picture can go to the gallery.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StyleSheetText.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/tests/BoundSettingsRoot.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/QorButton.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace settingstest {

// Puts a drawn widget root over compiled styles and packed page documents, and gives tests short
// calls to open a page, press its widgets, read its rows and paint it. The constructor hooks the
// event bus and opens the display; LoadDocuments then makes m_root, so it has to come before Open,
// Tap or Draw. Presses enter through the root's pointer handler, and a list or page asked for over
// the bus is answered by the two static callbacks. The destructor takes it all down again,
// beginning with the root.
class DrawnSettingsPageTest : public uitest::DrawnRootTest {
protected:
    static constexpr int32_t kScreenW = 800;
    static constexpr int32_t kScreenH = 480;
    static constexpr int32_t kWideClass = 8;
    static constexpr int32_t kDoubleScale = 128;
    static constexpr uint32_t kPress = 46;
    static constexpr uint32_t kRelease = 45;

    DrawnSettingsPageTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        // The bus takes the address of an event id and a count, here one id for each callback. The
        // destructor removes them by function pointer.
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        const uint32_t show = kEventShowDialog;
        GetEventBus()->AddCallback(&ShowRequestedPage, &show, 1);
        // The click pause is a static hook shared by all buttons, so the destructor has to set it
        // back to null.
        QorButton::SetClickPause(&NoPause);
        std::string sheet, error;
        // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(
            stylesheet::Compile(uitest::ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error))
            << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        for (const char* picture : {"spin_up.png", "spin_down.png"})
            m_dir.Write(std::string("skin/") + picture,
                        uitest::ReadSourceFile(std::string("content/skin/") + picture));
        // The module is referenced before its surface manager is used and released only after
        // CloseDisplay.
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    ~DrawnSettingsPageTest() override {
        // The root goes first, while the binding table, image cache and display its pages were
        // built on still exist. The bus callbacks go last, so a request raised during the teardown
        // still finds its answer.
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
    // The documents of content/ui by name (with an empty "error"), and the root with every handler bound.
    void LoadDocuments(const std::vector<const char*>& names) {
        std::vector<packwriter::Entry> documents;
        for (const char* name : names)
            documents.push_back({name, uitest::ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"error", "[this]\n"});
        WritePack(documents);
        Manager();
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        // The cache is set up again here, after the constructor has written the skin pictures, and
        // before the first size is asked for.
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        int16_t size[2];
        // The graphics object is told the size of the picture really on disk. If the cache cannot
        // find it, no size is set.
        if (cache->GetImageSize(u"spin_up", size)) m_graphics.SetImageSize("spin_up", size[0], size[1]);
        m_root = HeapNew<BoundSettingsRoot>(&m_mgr);
        m_root->Initialize();
        // Both passes need the finished root and run before any page is shown.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? uitest::Narrow(Top()->Name()) : std::string(); }
    // A missing widget records a failure naming the page and comes back as null, which Tap, TapRow
    // and RowTexts each check for.
    QorWidget* Child(const char16_t* name) {
        QorWidget* top = Top();
        QorWidget* widget = top != nullptr ? top->FindChild(uitest::W(name), true) : nullptr;
        EXPECT_NE(widget, nullptr) << uitest::Narrow(uitest::W(name)) << " on " << TopName();
        return widget;
    }
    // Deferred deletions are carried out here, so a pointer to a page that has just closed must
    // not be used after this call.
    void Settle() {
        m_root->UpdateScreen();
        m_root->FlushDeletions();
    }
    // A press and release at the middle of the widget, as the window hands them to the root.
    void Tap(QorWidget* widget) {
        ASSERT_NE(widget, nullptr);
        // The point is worked out once, before the press, because the press may move or close the
        // widget. A rectangle from 100 to 180 across is pressed at 140.
        const ShortRect r = widget->GetAbsoluteRect();
        const WidgetPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (uint32_t code : {kPress, kRelease}) {
            m_root->HandlePointerEvent(UIEvent{code, 0, 0, 0, at});
            // Settling inside the loop means the release meets whatever the press has already
            // changed.
            Settle();
        }
    }
    void Tap(const char16_t* name) { Tap(Child(name)); }
    // Rows count from 0. The press goes to the widget the data source holds for the row, and Tap
    // fails the test if there is none.
    void TapRow(const char16_t* list, int32_t row) {
        QorWidget* widget = Child(list);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->DataSource(), nullptr);
        Tap(widget->DataSource()->GetRowWidget(uint32_t(row)));
    }
    std::vector<std::string> RowTexts(const char16_t* list) {
        std::vector<std::string> texts;
        QorWidget* widget = Child(list);
        for (int32_t i = 0; widget != nullptr && i < widget->GetRowCount(); ++i)
            texts.push_back(uitest::Narrow(widget->GetRowText(i)));
        return texts;
    }
    // The assertion leaves only this method; a test that opened the wrong page runs on with the
    // failure recorded.
    void Open(const char16_t* name) {
        m_root->ShowDialog(uitest::W(name), true);
        Settle();
        ASSERT_EQ(TopName(), uitest::Narrow(uitest::W(name)));
    }
    void Draw(const std::string& picture) {
        // Without the forced repaint only changed parts might be drawn, and the picture is meant
        // to show the whole page.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
    }

    // As a member it exists before the constructor body opens the display on its handle, and it
    // outlives the CloseDisplay in the destructor body.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};

private:
    static int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
        auto* request = static_cast<DataSourceRequest*>(payload);
        if (request == nullptr) return 0;
        // The answer travels back in the request itself. The factory is asked first; a name it has
        // no source for gives null and gets the plain item list instead.
        request->result = MakeListDataSource(request->name);
        if (request->result == nullptr)
            request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
        return 0;
    }
    static void NoPause(uint32_t) {}
    static int32_t ShowRequestedPage(uint32_t, CEventPayload* payload) {
        auto* request = static_cast<TextEventPayload*>(payload);
        // A static callback has no fixture to reach, so the root is looked up globally; with no
        // root the request is dropped.
        GuiRoot* root = GetGuiRoot();
        if (request != nullptr && root != nullptr) root->ShowDialog(request->text, true);
        return 0;
    }
};

} // namespace settingstest
