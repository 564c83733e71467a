// The send-location pages drawn with the program's documents on the 400 x 240 layout: the choice of
// place, the recipient with a number typed, the preview of a message for a place by the Casino and the
// confirmation, each into the gallery; every page shows a way back or out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/SendLocation.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "testsupport/Gallery.h"
#include "widgets/tests/DrawnRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The drawing surface, the module window and the gallery pictures share this size. Draw hands
// Pixels() on with these two numbers, so they must match the surface the fixture was built with.
constexpr int32_t kScreenW = 400;
constexpr int32_t kScreenH = 240;

// Reads one content file byte for byte. A file that cannot be opened gives an empty string and no
// failure here, so the trouble shows only at a later check.
std::string Content(const std::string& relative) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reports a fixed position in micro-degrees, so 7427700 is 7.4277 degrees east and 43739300 is
// 43.7393 north. The 1 says that there is a position.
int AtTheCasino(int32_t* longitude, int32_t* latitude) {
    *longitude = 7427700;
    *latitude = 43739300;
    return 1;
}
// Handed over by address, so it lives at file level and outlasts every test. The second source,
// for the time of the position, is left null.
const SendLocationSources kSources{&AtTheCasino, nullptr};

// Builds the whole chain a page needs to be drawn, from the document pack through the display and
// image cache to a root with its handlers bound, and takes it down again after the test.
class SendLocationDrawTest : public uitest::DrawnRootTest {
protected:
    SendLocationDrawTest() : DrawnRootTest(kScreenW, kScreenH) {}
    void SetUp() override {
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        // The error page is an empty section because no test here opens it. The other documents
        // are the program's own.
        std::vector<packwriter::Entry> documents = {{"error", "[this]\n"}};
        for (const char* name : {"wizmgr", "guidata", "guimain", "ui_ds", "keyboard", "styles_scrollbars",
                                 "styles_group", "send_location_select", "send_location_enter",
                                 "send_location_preview", "popup_send_location_confirmation"})
            documents.push_back({name, Content(std::string("ui/") + name + ".cfg")});
        // The pack is written before Manager() is called, so the documents are in place when the
        // manager starts to look for them.
        WritePack(documents);
        Manager();
        // The engine module is held before its surface manager and image cache are used. TearDown
        // gives this reference back only after the display is closed.
        GrfxEngineModule::Instance().AddRef();
        ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        // Widgets, data sources and handler tables are registered before the root is made and
        // bound. Run later finds a handler by its name in what was bound here, so a table
        // registered after BindUIHandlers would be missed.
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
        RegisterAppEventHandler();
        SendLocation_SetSources(&kSources);
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        // Set last on purpose: an ASSERT above leaves SetUp early, yet gtest still calls TearDown,
        // which would otherwise work on a root that was never made.
        m_ready = true;
    }
    void TearDown() override {
        if (!m_ready) return;
        SendLocation_SetSources(nullptr);
        if (WizMgr* wizards = WizMgr::Instance())
            if (wizards->IsRunning(CWideString())) wizards->Cancel();
        // Closes from the topmost dialog down. The loop ends only because each CloseDialog
        // shortens the list that DialogCount reads.
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        RemoveAppEventHandler();
        // A null table with a count of 0 takes away what the owner registered, so no handler stays
        // behind for the next test.
        for (UIOwner owner : {UIOwner::kFavourites, UIOwner::kDestinationLaunchers, UIOwner::kAddressWizard,
                              UIOwner::kCoordinates, UIOwner::kSendLocation})
            SetOwnerUIFunctions(owner, nullptr, 0);
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        DrawnRootTest::TearDown();
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    // With no dialog open the name is empty, so a check of the page's name fails with a readable
    // message and does not follow a null pointer.
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    // The repaint is forced so that the picture holds the whole page and not only the parts that
    // changed since the last one.
    void Draw(const char* gallery) {
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(gallery, Pixels(), kScreenW, kScreenH);
    }
    void Run(const char16_t* name, QorWidget* source = nullptr) { m_root->GetUIFunction(W(name))(source, Top()); }
    // One of the three buttons is enough, but it must be visible: a page can own a Back button and
    // keep it hidden.
    bool HasWayOut(QorWidget* dialog) {
        for (const char16_t* name : {u"Back", u"Cancel", u"OK"})
            if (QorWidget* w = dialog->FindChild(W(name), true); w != nullptr && w->TestState(WidgetState::kVisible, false))
                return true;
        return false;
    }

    // OpenDisplay gets this window's handle. As a member the window is still there when TearDown
    // closes the display.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
    bool m_ready = false;
};

TEST_F(SendLocationDrawTest, TheChoiceTheRecipientThePreviewAndTheConfirmation) {
    Run(u"SendLocWizard");
    ASSERT_EQ(TopName(), "send_location_select");
    EXPECT_TRUE(HasWayOut(Top()));
    Draw("sendlocation_select.png");

    Run(u"OnClickSendSMSSelectLocCurrent");
    ASSERT_EQ(TopName(), "send_location_enter");
    QorWidget* number = Top()->FindChild(W(u"PhoneNumber"), true);
    ASSERT_NE(number, nullptr);
    // SetText alone does not run the check of the recipient, so the entry's handler is called by
    // hand with the entry as its source.
    number->SetText(W(u"+377 99 00 00 00"));
    Run(u"SendSMS_VerifyPhoneNum", number);
    EXPECT_TRUE(HasWayOut(Top()));
    Draw("sendlocation_enter.png");

    // The choice above gave the wizard's stop a position. The name has to be in it before Next
    // runs, because that step opens the preview of the message.
    StopRecord& stop = WizMgr::Instance()->Stop;
    const char16_t name[] = u"Place du Casino";
    for (size_t i = 0; name[i] != 0; ++i)
        stop.Name[i] = name[i];
    Run(u"OnClickSendLocEnterPhoneNext");
    ASSERT_EQ(TopName(), "send_location_preview");
    EXPECT_TRUE(HasWayOut(Top()));
    Draw("sendlocation_preview.png");

    // The confirmation is opened directly and not by sending, so the picture needs no SMS sender.
    m_root->ShowDialog(W(u"popup_send_location_confirmation"), false);
    ASSERT_NE(m_root->FindDialog(W(u"popup_send_location_confirmation")), nullptr);
    Draw("sendlocation_confirmation.png");
}

} // namespace
