// The navigator itself, run headless as a user runs it, serves SDK client programs: with the installed
// settings its messenger listens on description 1, and a client on libtrovelasdk that links to it and
// asks for a window mode gets Generic Data 65 back from the program's one-second drain. The program
// runs from a folder of its own (its executable linked there, the rest of the program folder beside
// it, LiveProgramFixture.h) so that its user settings name a free port rather than the installed 9878.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "LiveProgramFixture.h"

namespace {

constexpr uint32_t kGenerousMs = 120000;
// Fixes sent and position requests made at most before the fix must be reported: fewer than the seven
// GGAs after which the program takes a fix kind from GGAs alone, so each fix must carry its own.
constexpr int kPositionAttempts = 5;

class LiveProgramTest : public livetest::LiveProgramFixture {};

TEST_F(LiveProgramTest, TheNavigatorListensForSdkClientsAndAnswersAWindowModeWithGenericData65) {
    testsupport::ChildProcess navigator;
    ASSERT_TRUE(navigator.Start(m_program.File("trovela"), {}));
    // Its listener is up once the start-up services ran; a client links as soon as it is.
    testsupport::ChildProcess client;
    ASSERT_TRUE(
        client.Start(LIVE_SDK_CLIENT, {"--port", std::to_string(m_port), "--hold", "120", "0xF1000802:0"}));
    EXPECT_TRUE(client.WaitForOutput("linked", kGenerousMs)) << client.Output() << navigator.Output();
    EXPECT_TRUE(client.WaitForOutput("generic 65 0", kGenerousMs)) << client.Output() << navigator.Output();
    EXPECT_EQ(client.Stop(SIGTERM, kGenerousMs), 0) << client.Output();
    EXPECT_EQ(navigator.Stop(SIGTERM, kGenerousMs), 0) << navigator.Output();
    EXPECT_EQ(navigator.Output().find("Sanitizer"), std::string::npos) << navigator.Output();
}

// Guidance answers a client's position request in the running program (no fix yet: the report still
// comes, with the position the program has).
TEST_F(LiveProgramTest, TheNavigatorAnswersAClientsPositionRequest) {
    testsupport::ChildProcess navigator;
    ASSERT_TRUE(navigator.Start(m_program.File("trovela"), {}));
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(
        SDKCLIENT_PATH, {"--port", std::to_string(m_port), "--wait", "120", "--timeout", "60", "position"}));
    EXPECT_EQ(client.WaitForExit(kGenerousMs * 2), 0) << client.Output() << navigator.Output();
    EXPECT_NE(client.Output().find("position "), std::string::npos) << client.Output();
    EXPECT_EQ(navigator.Stop(SIGTERM, kGenerousMs), 0) << navigator.Output();
    EXPECT_EQ(navigator.Output().find("Sanitizer"), std::string::npos) << navigator.Output();
}

// A client's fix moves the program's position: its sentences open the SDK-fed receiver, the GSA's fix
// kind lets the RMC's position through to the GPS store, and the next client's position request reports
// that place. In a suite of its own: the program's receivers and fix are its own.
class LiveSdkFixTest : public livetest::LiveProgramFixture {};

TEST_F(LiveSdkFixTest, AClientsFixBecomesTheProgramsPosition) {
    testsupport::ChildProcess navigator;
    ASSERT_TRUE(navigator.Start(m_program.File("trovela"), {}));
    const std::string port = std::to_string(m_port);
    // The report answers what the store holds when the request comes: the fix is parsed on the
    // receiver's thread, and a fix no sentence follows is dropped by the program's fix time-out. Each
    // attempt sends the fix again, so neither the parse nor a slow client start decides the outcome.
    std::string last;
    for (int attempt = 0; attempt < kPositionAttempts; ++attempt) {
        testsupport::ChildProcess fix;
        ASSERT_TRUE(fix.Start(SDKCLIENT_PATH, {"fix", "43.7393,7.4277", "--port", port, "--wait", "120"}));
        ASSERT_EQ(fix.WaitForExit(kGenerousMs * 2), 0) << fix.Output() << navigator.Output();
        EXPECT_EQ(fix.Output().find("state "), std::string::npos) << fix.Output();
        testsupport::ChildProcess client;
        ASSERT_TRUE(client.Start(SDKCLIENT_PATH, {"--port", port, "--wait", "120", "--timeout", "60", "position"}));
        ASSERT_EQ(client.WaitForExit(kGenerousMs * 2), 0) << client.Output() << navigator.Output();
        last = client.Output();
        if (last.find("position 43.739300,7.427700 ") != std::string::npos) break;
    }
    EXPECT_NE(last.find("position 43.739300,7.427700 "), std::string::npos) << last << navigator.Output();
    EXPECT_EQ(navigator.Stop(SIGTERM, kGenerousMs), 0) << navigator.Output();
    EXPECT_EQ(navigator.Output().find("Sanitizer"), std::string::npos) << navigator.Output();
}

} // namespace
