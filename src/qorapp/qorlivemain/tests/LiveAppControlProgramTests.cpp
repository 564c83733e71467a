// The navigator, run headless, found, driven and stopped by sdkclient processes: a second start is
// refused while its window stands, trips go to and come back from a name, the exit ends it with
// status 0, and a start brings it back. A suite of its own: it starts the program.
#include <filesystem>
#include <string>
#include <vector>

#include "LiveProgramFixture.h"

namespace {

constexpr uint32_t kGenerousMs = livetest::kProgramGenerousMs;
// Looks at the window a test makes at most while the program comes up or goes.
constexpr int kWindowLooks = 600;

class LiveAppControlProgramTest : public livetest::LiveProgramFixture {
protected:
    void TearDown() override {
        // A navigator the client started is no child of ours: it is asked to go.
        Client({"--wait", "2", "exit"});
        LiveProgramFixture::TearDown();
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
    // Where in the device the file of that name was written, "" when nowhere.
    std::string Written(const char* name) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_device.Path()))
            if (entry.path().filename() == name) return entry.path().string();
        return "";
    }
};

TEST_F(LiveAppControlProgramTest, ClientsFindDriveStopAndRestartTheNavigator) {
    EXPECT_NE(Client({"window"}).find("window 0 started 0"), std::string::npos);
    testsupport::ChildProcess navigator;
    ASSERT_TRUE(navigator.Start(m_program.File("trovela"), {}));
    ASSERT_TRUE(WindowBecomes("started 1")) << navigator.Output();
    EXPECT_NE(Client({"start", m_program.Path()}).find("start -2009"), std::string::npos);
    EXPECT_NE(Client({"savetrip", "monaco"}).find("data 33 3"), std::string::npos) << navigator.Output();
    EXPECT_NE(Written("monaco.trp").find("/save/monaco.trp"), std::string::npos) << Written("monaco.trp");
    EXPECT_NE(Client({"loadtrip", "monaco"}).find("data 33 3"), std::string::npos) << navigator.Output();
    EXPECT_NE(Client({"savetrip", "../x"}).find("data 33 4"), std::string::npos);
    EXPECT_EQ(Written("x.trp"), "");
    const std::string mode = Client({"windowmode", "0"});
    EXPECT_NE(mode.find("sent 1"), std::string::npos) << mode;
    EXPECT_NE(mode.find("data 65 0"), std::string::npos) << mode;
    EXPECT_NE(Client({"guimode", "1"}).find("sent 1"), std::string::npos);
    const std::string exit = Client({"exit"});
    EXPECT_NE(exit.find("exit 0"), std::string::npos) << exit << navigator.Output();
    EXPECT_EQ(navigator.WaitForExit(kGenerousMs), 0) << navigator.Output();
    EXPECT_EQ(navigator.Output().find("Sanitizer"), std::string::npos) << navigator.Output();

    EXPECT_NE(Client({"start", m_program.Path()}).find("start 0"), std::string::npos);
    EXPECT_TRUE(WindowBecomes("started 1"));
    EXPECT_NE(Client({"exit"}).find("exit 0"), std::string::npos);
}

} // namespace
