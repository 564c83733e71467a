// The navigator and a client program as two processes of the peer tool.
#include <gtest/gtest.h>

#include <string>

#include "MessengerTestSupport.h"
#include "testsupport/ChildProcess.h"

using namespace messengertest;

namespace {

TEST(SdkPeer, AClientProcessReachesTheNavigatorProcess) {
    testsupport::TempDir navigatorDir, clientDir;
    const std::string port = std::to_string(FreePort());
    testsupport::ChildProcess navigator, client;
    ASSERT_TRUE(navigator.Start(
        SDKPEER_PROGRAM, {"--settings", navigatorDir.Path(), "--listen", "--port", port, "--count", "2"}));
    ASSERT_TRUE(navigator.WaitForOutput("state 0 connection 0x80000065", kWaitMs)) << navigator.Output();
    // The accept thread may not listen yet: the client retries every second by itself.
    ASSERT_TRUE(
        client.Start(SDKPEER_PROGRAM, {"--settings", clientDir.Path(), "--connect", "127.0.0.1:" + port,
                                       "--send-position", "47.5,8.25", "--count", "2"}));
    EXPECT_EQ(client.WaitForExit(kWaitMs * 2), 0) << client.Output();
    EXPECT_EQ(navigator.WaitForExit(kWaitMs), 0) << navigator.Output();
    const std::string& out = navigator.Output();
    EXPECT_NE(out.find("state 1 connection 0x80000066"), std::string::npos) << out;
    EXPECT_NE(out.find("message 0xF1000201 from 0x80000066 40\nposition 47.500000,8.250000"),
              std::string::npos)
        << out;
    EXPECT_NE(client.Output().find("state 1 connection 0x80000066"), std::string::npos) << client.Output();
}

TEST(SdkPeer, BadUsage) {
    testsupport::ChildProcess peer;
    ASSERT_TRUE(peer.Start(SDKPEER_PROGRAM, {"--listen"}));
    EXPECT_EQ(peer.WaitForExit(kWaitMs), 2);
}

} // namespace
