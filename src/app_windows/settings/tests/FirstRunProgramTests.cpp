// The navigator's first start walked as a person walks it, with the program's own names bound (the
// registry's): the language, the licence text of the chosen language's file, the GPS page (passed over
// while the receiver search runs), the units (no time-zone page on a device without time zones), the
// updates and the traffic page, which ends the first run once. The program runs in this process on a
// headless window of a temporary device holding the installed content.
#include <gtest/gtest.h>

#include <string>

#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/tests/ProgramHarness.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/PoiWizard.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "platform/window/MessageQueue.h"
#include "qorapp/qorlivemain/LiveMessaging.h"
#include "widgets/QorWidget.h"

namespace {

namespace win = platform::window;
using apptest::ProgramHarness;

class FirstRunWizardProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Install());
        m_run.Prepare();
        // As the navigator's own start registers its screens and names.
        RegisterDrivingScreen();
        RegisterAppWidgets();
        RegisterLiveMessaging();
        SetUIHandlerBinder(&BindUIHandlers);
        RegisterListDataSources(GetDataSourceMgr());
        RegisterDestinationScreens();
        RegisterPoiScreens();
    }
    void TearDown() override { SetUIHandlerBinder(nullptr); }

    ProgramHarness m_run;
};

TEST_F(FirstRunWizardProgramTest, TheFirstStartRunsFromTheLicenceToTheTrafficPageAndEndsOnce) {
    m_run.Start();
    ASSERT_TRUE(m_run.WaitForPage("firstrun_language"));
    ASSERT_TRUE(m_run.PressWidget(u"Next"));
    ASSERT_TRUE(m_run.WaitForPage("firstrun_eula"));
    std::string licence;
    ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot* root) {
        CWideString name;
        name.Assign(u"eula_text_view");
        QorWidget* text = root->GetTopDialog(false)->FindChild(name, true);
        licence = text != nullptr ? std::string(text->Text().GetNarrowText()) : std::string();
        return licence.find("Licence agreement") != std::string::npos;
    })) << "the installed English licence text: "
        << licence;
    ASSERT_TRUE(m_run.PressWidget(u"Accept"));
    // The GPS page passes on by itself while the receiver search runs.
    std::string page;
    ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot* root) {
        page = ProgramHarness::TopName(root);
        return page == "firstrun_gps" || page == "firstrun_units";
    }));
    if (page == "firstrun_gps") ASSERT_TRUE(m_run.PressWidget(u"Next"));
    for (const char* next : {"firstrun_units", "firstrun_updates", "firstrun_traffic"}) {
        std::string top;
        ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot* root) {
            return (top = ProgramHarness::TopName(root)) == next;
        })) << "waiting for "
            << next << ", the top: " << top;
        ASSERT_TRUE(m_run.PressWidget(u"Next")) << next;
    }
    std::string stack;
    ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot* root) {
        stack.clear();
        for (uint32_t i = 0; i < root->DialogCount(); ++i)
            stack += std::string(root->DialogAt(i)->Name().GetNarrowText()) + " ";
        return stack == "navdlg_2d ";
    })) << "the stack: "
        << stack;
    ASSERT_NE(GetConfigStore(), nullptr);
    EXPECT_EQ(GetConfigStore()->GetInt("Application", "HomeScreenUseFirstRun"), 0);
    win::PostMessage(m_run.Window(), win::kWmClose, 0, 0);
    EXPECT_EQ(m_run.Stop(), 0);
    EXPECT_NE(m_run.UserSettings().find("\"HomeScreenUseFirstRun\"=0"), std::string::npos)
        << m_run.UserSettings();
}

} // namespace
