// The navigator, run headless, found, driven and stopped by sdkclient processes: a second start is
// refused while its window stands, trips go to and come back from a name, the exit ends it with
// status 0, and a start brings it back. A suite of its own: it starts the program.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../../LiveMsg/Messenger/tests/MessengerTestSupport.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"

namespace {

constexpr uint32_t kGenerousMs = 120000;
// Looks at the window a test makes at most while the program comes up or goes.
constexpr int kWindowLooks = 600;

class LiveAppControlProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(
            CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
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
        // A navigator the client started is no child of ours: it is asked to go.
        Client({"--wait", "2", "exit"});
        for (const char* name :
             {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }
    // One sdkclient run to its end: its output.
    std::string Client(std::vector<std::string> words) {
        words.insert(words.begin(), {"--port", std::to_string(m_port), "--wait", "60", "--timeout", "60"});
        testsupport::ChildProcess client;
        if (!client.Start(SDKCLIENT_PATH, words)) return "not started";
        client.WaitForExit(kGenerousMs * 2);
        return client.Output();
    }
    // Each look is a client run of its own, so nothing here waits on the clock.
    bool WindowBecomes(const char* started) {
        for (int i = 0; i < kWindowLooks; ++i)
            if (Client({"window"}).find(started) != std::string::npos) return true;
        return false;
    }

    testsupport::TempDir m_device, m_runtime, m_frames, m_program;
    messengertest::RawListener m_portHold;
    uint16_t m_port = 0;
};

TEST_F(LiveAppControlProgramTest, ClientsFindDriveStopAndRestartTheNavigator) {
    EXPECT_NE(Client({"window"}).find("window 0 started 0"), std::string::npos);
    testsupport::ChildProcess navigator;
    ASSERT_TRUE(navigator.Start(m_program.File("trovela"), {}));
    ASSERT_TRUE(WindowBecomes("started 1")) << navigator.Output();
    EXPECT_NE(Client({"start", m_program.Path()}).find("start -2009"), std::string::npos);
    EXPECT_NE(Client({"savetrip", "monaco"}).find("data 33 3"), std::string::npos) << navigator.Output();
    EXPECT_NE(Client({"loadtrip", "monaco"}).find("data 33 3"), std::string::npos) << navigator.Output();
    EXPECT_NE(Client({"savetrip", "../x"}).find("data 33 4"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_device.Path() + "/x.trp"));
    const std::string exit = Client({"exit"});
    EXPECT_NE(exit.find("exit 0"), std::string::npos) << exit << navigator.Output();
    EXPECT_EQ(navigator.WaitForExit(kGenerousMs), 0) << navigator.Output();
    EXPECT_EQ(navigator.Output().find("Sanitizer"), std::string::npos) << navigator.Output();

    EXPECT_NE(Client({"start", m_program.Path()}).find("start 0"), std::string::npos);
    EXPECT_TRUE(WindowBecomes("started 1"));
    EXPECT_NE(Client({"exit"}).find("exit 0"), std::string::npos);
}

} // namespace
