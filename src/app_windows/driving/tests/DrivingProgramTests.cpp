// The navigator after its first start: the program in this process on a headless window of a temporary
// device holding the installed content opens on a driving document.
#include <gtest/gtest.h>

#include <string>

#include "app/tests/ProgramHarness.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "widgets/QorWidget.h"

namespace {

class DrivingProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Install());
        m_run.Prepare();
        m_run.WriteUserSettings(apptest::ProgramHarness::kFirstStartDone);
        RegisterDrivingScreen();
    }

    apptest::ProgramHarness m_run;
};

TEST_F(DrivingProgramTest, AfterTheFirstStartTheProgramOpensOnTheDrivingScreen) {
    m_run.Start();
    std::string first;
    ASSERT_TRUE(m_run.WaitFor([&](AppContainerRoot* root) {
        // The home screen (the product names no second one until the start menu exists).
        QorWidget* bottom = root->DialogAt(0);
        if (bottom == nullptr) return false;
        first = bottom->Name().GetNarrowText();
        return true;
    }));
    EXPECT_EQ(first.rfind("navdlg_", 0), 0u) << first;
    // Its show handler bound it: the driving screen object holds it.
    ASSERT_TRUE(m_run.WaitFor([](AppContainerRoot* root) {
        NavDlg* dlg = NavDlg::Peek();
        return dlg != nullptr && dlg->Dialog() == root->DialogAt(0);
    }));
    EXPECT_EQ(m_run.Close(), 0);
}

} // namespace
