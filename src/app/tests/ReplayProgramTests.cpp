// The navigator's first start walked by its own input player: the program in this process on a headless
// window of a temporary device holding the installed content, with input recording on and the README's
// four-line script beside the program. Nobody presses anything: the script goes past the language page,
// declines the licence, and the program ends by itself, having recorded the presses it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/MacroThread.h"
#include "app/tests/ProgramHarness.h"

namespace {

using apptest::ProgramHarness;

// As README shows it.
constexpr const char* kFirstStartScript = "#wait 5\n#widget Next\n#wait 2\n#widget Decline\n";

class ScriptedFirstStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Install());
        m_run.Prepare();
        m_run.WriteUserSettings("[Internal]\n\"UserInput_Record\"=1\n\"UserInput_Replay_Log\"=\"firststart.log\"\n");
        std::ofstream(m_run.Folder() + "/firststart.log") << kFirstStartScript;
    }

    ProgramHarness m_run;
};

TEST_F(ScriptedFirstStartTest, TheReadmeScriptDeclinesTheLicenceAndTheProgramEndsByItself) {
    m_run.Start();
    ASSERT_TRUE(m_run.WaitForPage("firstrun_language"));
    ASSERT_TRUE(m_run.WaitForPage("firstrun_eula")) << "the script's Next";
    // Asked until the program has gone (a question of an ended program answers false at once).
    EXPECT_FALSE(m_run.WaitFor([](AppContainerRoot*) { return false; }));
    EXPECT_NE(m_run.Result(), -1) << "the program did not end by itself";
    EXPECT_EQ(m_run.Close(), 0);
    EXPECT_NE(m_run.UserSettings().find("\"LanguageWizardFirstRun\"=0"), std::string::npos) << m_run.UserSettings();
    // The player's presses went through the queue like a person's, and so into the recording at the
    // device's root.
    const std::string recording = m_run.DeviceFile(QorAppContainer::kRecordingFile);
    ASSERT_TRUE(std::filesystem::exists(recording));
    const auto bytes = std::filesystem::file_size(recording);
    EXPECT_GE(bytes, 4 * MacroThread::kRecordBytes);
    EXPECT_EQ(bytes % MacroThread::kRecordBytes, 0u);
}

} // namespace
