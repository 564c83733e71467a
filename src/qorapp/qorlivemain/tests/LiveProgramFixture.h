// The navigator run headless as a user runs it, from a folder of its own (its executable linked there,
// the rest of the program folder beside it) so that its user settings name a free port for its SDK
// listener (description 1) rather than the installed 9878; its device holds the installed content.
#pragma once

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace livetest {

constexpr uint32_t kProgramGenerousMs = 120000;

class LiveProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(
            CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kProgramGenerousMs), 0) << install.Output();
        const fs::path built = fs::path(TROVELA_PATH).parent_path();
        for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
            const fs::path name = entry.path().filename();
            if (name == "user.cfg" || name == "trovela") continue;
            fs::create_symlink(entry.path(), fs::path(m_program.Path()) / name);
        }
        fs::create_hard_link(TROVELA_PATH, m_program.File("trovela"));
        m_port = m_portHold.Port();
        std::ofstream user(m_program.File("user.cfg"));
        user << "[ConnectionInfo1]\n\"Port\"=" << m_port << "\n"
             << "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n";
        chmod(m_runtime.Path().c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        setenv("TROVELA_HEADLESS", "1", 1);
        setenv("TROVELA_FRAME_DIR", m_frames.Path().c_str(), 1);
        setenv("TROVELA_DEVICE_ROOT", m_device.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const char* name :
             {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }

    testsupport::TempDir m_device, m_runtime, m_frames, m_program;
    // Kept bound while the program starts and binds it (see FreePort: a child binds too late).
    messengertest::RawListener m_portHold;
    uint16_t m_port = 0;
};

} // namespace livetest
