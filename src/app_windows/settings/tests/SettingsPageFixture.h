// The drawn settings pages' fixture: the project's own documents on an 800 x 480 screen with the
// application's binding root, menu entries opening their pages and pointer presses at widgets.
#pragma once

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

namespace settingstest {

using namespace uitest;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
// Handed to the drawing double's SetLayoutClass before the first page is built, so the documents
// read by Documents are laid out under this class.
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;
// Tap sends these two codes in this order, press first, because a button acts on a complete click.
constexpr uint32_t kPress = 46;
constexpr uint32_t kRelease = 45;

// Puts a new heap-made row source in the request's result, which is how a list on a page under
// test gets its rows. The static_cast checks nothing, so this callback must stay registered for
// kEventDataSourceRequest alone; a null payload is passed over.
inline int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload))
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// Stands in for the button's click pause, so that a suite with many taps does not wait at each
// one.
inline void NoPause(uint32_t) {}

// A menu entry's page, shown as the application shell shows it.
inline int32_t ShowRequestedPage(uint32_t, CEventPayload* payload) {
    // An unchecked cast again: it holds because the constructor registers this callback for
    // kEventShowDialog only. An event that comes with no payload, or while no root exists, is
    // dropped.
    auto* request = static_cast<TextEventPayload*>(payload);
    GuiRoot* root = GetGuiRoot();
    if (request != nullptr && root != nullptr) root->ShowDialog(request->text, true);
    return 0;
}

// Pages of the project's own documents on an 800 x 480 screen, driven by pointer presses as the window
// delivers them, loading and saving through the settings bindings; each page's picture can go to the
// gallery. A suite names the documents it reads.
class SettingsPageTest : public DrawnRootTest {
protected:
    // Everything the root draws with or calls is set up first: layout class, callbacks, style
    // sheet, spin pictures and the display. Documents comes last because it builds the root on top
    // of them. A step added here that affects layout or images belongs before that call.
    explicit SettingsPageTest(std::vector<const char*> names) : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        const uint32_t show = kEventShowDialog;
        GetEventBus()->AddCallback(&ShowRequestedPage, &show, 1);
        QorButton::SetClickPause(&NoPause);
        std::string sheet, error;
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // cannot be used in a constructor. A sheet that fails to compile is therefore reported
        // while the set-up goes on.
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error))
            << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        for (const char* picture : {"spin_up.png", "spin_down.png"})
            m_dir.Write(std::string("skin/") + picture,
                        ReadSourceFile(std::string("content/skin/") + picture));
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        Documents(names);
    }
    // The bus, the image cache, the binding table and the click pause are global and outlive a
    // test, so each is put back for the next one. The root goes first, while the display, the
    // cache and the callbacks its widgets may still use are there; the cache is emptied before the
    // display closes.
    ~SettingsPageTest() override {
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
    // Packs each named document from the source tree, so "settings_sound" is read from
    // content/ui/settings_sound.cfg, then builds the root over that pack. The pack has to be
    // written before Manager() runs, and the manager has to exist before the root that takes its
    // address.
    void Documents(const std::vector<const char*>& names) {
        std::vector<packwriter::Entry> documents;
        for (const char* name : names)
            documents.push_back({name, ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
        // A bare "error" page goes into each pack, so a suite need not name one.
        documents.push_back({"error", "[this]\n"});
        WritePack(documents);
        Manager();
        ImageCache* cache = GetImageCache();
        // A failure here returns from Documents only; the constructor carries on and m_root is not
        // built.
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        int16_t size[2];
        // The drawing double learns the real size of the spin picture from the file written to the
        // skin folder. The array has no initial value, so it is read only when the lookup
        // succeeds.
        if (cache->GetImageSize(u"spin_up", size)) m_graphics.SetImageSize("spin_up", size[0], size[1]);
        m_root = HeapNew<settingstest::BoundSettingsRoot>(&m_mgr);
        m_root->Initialize();
        // Without these two passes the pages would show, but presses on their buttons would find
        // no handlers.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : std::string(); }
    // Looks in the top dialog only, so a widget of a page underneath is not found. A missing
    // widget is recorded as a failure and still returned as null, so a caller that goes straight
    // through the pointer relies on the name being right.
    QorWidget* Child(const char16_t* name) {
        QorWidget* top = Top();
        QorWidget* widget = top != nullptr ? top->FindChild(W(name), true) : nullptr;
        EXPECT_NE(widget, nullptr) << Narrow(W(name)) << " on " << TopName();
        return widget;
    }
    // A press and release at the middle of the widget, as the window hands them to the root.
    void Tap(QorWidget* widget) {
        ASSERT_NE(widget, nullptr);
        // The point is fixed before the press: for a widget from 100 to 300 across it is x = 200.
        // The release lands there too, even if handling the press moved the widget.
        const ShortRect r = widget->GetAbsoluteRect();
        const WidgetPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        for (uint32_t code : {kPress, kRelease}) {
            m_root->HandlePointerEvent(UIEvent{code, 0, 0, 0, at});
            // Each event is followed by a redraw and by freeing the widgets queued for deletion. A
            // tap that closes a page can therefore end the life of its widgets, and pointers taken
            // before it should be fetched again.
            m_root->UpdateScreen();
            m_root->FlushDeletions();
        }
    }
    void Tap(const char16_t* name) { Tap(Child(name)); }
    // Rows count from 0. The press goes to the row's own widget, which the data source supplies; a
    // row without one fails in Tap.
    void TapRow(const char16_t* list, int32_t row) {
        QorWidget* widget = Child(list);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->DataSource(), nullptr);
        Tap(widget->DataSource()->GetRowWidget(row));
    }
    // The rows of a list that are chosen (ticked or the radio choice).
    std::vector<int32_t> Chosen(const char16_t* list) {
        // Read from the data source, not the widget. A widget without a source gives an empty
        // result, the same as a list where nothing is chosen.
        std::vector<int32_t> rows;
        QorWidget* widget = Child(list);
        UIDataSource* source = widget != nullptr ? widget->DataSource() : nullptr;
        for (int32_t i = 0; source != nullptr && i < int32_t(source->RowCount()); ++i)
            if (source->IsSelected(i)) rows.push_back(i);
        return rows;
    }
    std::vector<std::string> RowTexts(const char16_t* list) {
        std::vector<std::string> texts;
        // Uses the widget's own row count and text, so it serves spins such as the currency one as
        // well as lists.
        QorWidget* widget = Child(list);
        for (int32_t i = 0; widget != nullptr && i < widget->GetRowCount(); ++i)
            texts.push_back(Narrow(widget->GetRowText(i)));
        return texts;
    }
    void Open(const char16_t* name) {
        // Shows the page directly, without a menu entry, so it suits the first page of a test.
        m_root->ShowDialog(W(name), true);
        ASSERT_EQ(TopName(), Narrow(W(name)));
    }
    void Draw(const std::string& picture) {
        // Forced, so that the picture holds the entire page and not just the parts changed since
        // the last update.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
    }
    static int32_t Stored(const char* section, const char* key) {
        return GetConfigStore()->GetInt(section, key);
    }

    // Opened as the display in the constructor. As a member it is destroyed after the destructor's
    // body, so the window still exists when CloseDisplay runs.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

} // namespace settingstest
