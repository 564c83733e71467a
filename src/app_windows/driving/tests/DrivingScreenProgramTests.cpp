// The driving screen as a driver and other programs reach it, the program in this process on a headless
// window of a temporary device holding the installed content (no map): presses on the info bar and the
// instruction line open their popups; a destination another program hands over (the address written
// into the registry, application code 11 posted to the program's queue, as the other program's notice
// comes) brings the driving screen to the front, then the address page.
#include <gtest/gtest.h>

#include <string>

#include "app/AppEvent.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/tests/ProgramHarness.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/RegistryDestination.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "platform/registry/Registry.h"
#include "widgets/QorWidget.h"

namespace {

namespace reg = platform::registry;

// A popup a press opens is there within this.
constexpr int kPopupMs = 20000;

class DrivingScreenProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Install());
        m_run.Prepare();
        m_run.WriteUserSettings(std::string(apptest::ProgramHarness::kFirstStartDone) +
                                "\"HomeScreen2\"=\"\"\n");
        ASSERT_TRUE(reg::UseFile(m_run.DeviceFile("handover.registry")));
        // As the navigator's own start registers its screens and names.
        RegisterDrivingScreen();
        RegisterAppWidgets();
        SetUIHandlerBinder(&BindUIHandlers);
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
    }
    void TearDown() override {
        SetUIHandlerBinder(nullptr);
        SetAppEventEntry(RegistryDestination::kEvent, nullptr);
        reg::UseFile(m_run.DeviceFile("after.registry"));
    }

    apptest::ProgramHarness m_run;
};

TEST_F(DrivingScreenProgramTest, PressesOpenThePopupsAndAHandOverBringsTheDrivingScreenThenTheAddressPage) {
    // The info bar with two fields: either opens the layouts.
    m_run.WriteUserSettings(std::string(apptest::ProgramHarness::kFirstStartDone) +
                            "\"HomeScreen2\"=\"\"\n[User Settings]\n\"InfoBarDisplayType\"=1\n");
    m_run.Start();
    ASSERT_TRUE(m_run.WaitForPage("navdlg_2d"));
    const struct {
        const char16_t* widget;
        const char* popup;
    } cases[] = {{u"LeftSideLabel", "popup_infobar"},
                 {u"RightSideLabel", "popup_infobar"},
                 {u"TurnInstruction", "popup_volume"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m_run.PressWidget(c.widget));
        EXPECT_TRUE(m_run.WaitForPage(c.popup, kPopupMs)) << c.popup;
        ASSERT_EQ(m_run.AskOnUi([](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(true);
            if (top == nullptr || top->Name().GetNarrowText() == std::string("navdlg_2d")) return true;
            // Closed as its own choice closes it: the driving screen shown again.
            top->Close(1, 1);
            return true;
        }),
                  1);
        ASSERT_TRUE(m_run.WaitForPage("navdlg_2d"));
    }

    // Then another program hands over an address: one run of the program in this process (a second
    // run would read the first device's skin).
    // A menu over the driving screen when the notice comes.
    ASSERT_EQ(m_run.AskOnUi([](AppContainerRoot* root) {
        CWideString menu;
        menu.Assign(u"menu_main");
        return root->ShowDialog(menu, true) != nullptr;
    }),
              1);
    ASSERT_TRUE(m_run.WaitForPage("menu_main"));
    ASSERT_TRUE(
        reg::SetString(reg::kLocalMachine, RegistryDestination::kKey, "Street", "7 Avenue Albert II"));
    ASSERT_TRUE(reg::SetString(reg::kLocalMachine, RegistryDestination::kKey, "City", "Monaco"));
    QorAppContainer::Instance().PostEvent(AppCode::kRegistryDestination, 0, AppPoint{}, nullptr, false);
    // No map knows the city: the address wizard opens on the city page with the city given.
    ASSERT_TRUE(m_run.WaitForPage("address_city"));
    std::string below, entry;
    ASSERT_EQ(m_run.AskOnUi([&](AppContainerRoot* root) {
        const uint32_t n = root->DialogCount();
        if (n < 2 || root->DialogAt(n - 2) == nullptr) return false;
        below = root->DialogAt(n - 2)->Name().GetNarrowText();
        CWideString name;
        name.Assign(u"AddressEntry");
        QorWidget* field = root->GetTopDialog(true)->FindChild(name, true);
        entry = field != nullptr ? std::string(field->Text().GetNarrowText()) : std::string();
        return true;
    }),
              1);
    EXPECT_EQ(below, "navdlg_2d") << "the driving screen came to the front first";
    EXPECT_EQ(entry, "Monaco");
    EXPECT_EQ(m_run.Close(), 0);
}

} // namespace
