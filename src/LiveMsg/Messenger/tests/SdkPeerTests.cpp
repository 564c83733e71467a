// The navigator and a client program as two processes of the peer tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessengerTestSupport.h"
#include "testsupport/ChildProcess.h"

using namespace messengertest;

namespace {

TEST(SdkPeer, AClientProcessReachesTheNavigatorProcess) {
    testsupport::TempDir navigatorDir, clientDir;
    // Bound but never told to listen. It supplies a free port number and keeps it taken while the
    // peer tool starts up on it.
    const RawListener reserved;
    const std::string port = std::to_string(reserved.Port());
    testsupport::ChildProcess navigator, client;
    ASSERT_TRUE(navigator.Start(
        SDKPEER_PROGRAM, {"--settings", navigatorDir.Path(), "--listen", "--port", port, "--count", "2"}));
    ASSERT_TRUE(navigator.WaitForOutput("state 0 connection 0x80000065", kWaitMs)) << navigator.Output();
    // The accept thread may not listen yet: the client retries every second by itself.
    ASSERT_TRUE(
        client.Start(SDKPEER_PROGRAM, {"--settings", clientDir.Path(), "--connect", "127.0.0.1:" + port,
                                       "--send-position", "47.5,8.25", "--count", "2"}));
    // The client gets twice the time because its retries and the exchange itself fall into this
    // wait. The navigator ends soon after, so the normal limit does for it.
    EXPECT_EQ(client.WaitForExit(kWaitMs * 2), 0) << client.Output();
    EXPECT_EQ(navigator.WaitForExit(kWaitMs), 0) << navigator.Output();
    const std::string& out = navigator.Output();
    // The listener holds 0x80000065, so the first accepted connection gets the next id,
    // 0x80000066. No probe connects beforehand here, so the id can be checked exactly.
    EXPECT_NE(out.find("state 1 connection 0x80000066"), std::string::npos) << out;
    // The line break inside the expected text ties the two lines together: the position must
    // directly follow the message it was read from.
    EXPECT_NE(out.find("message 0xF1000201 from 0x80000066 40\nposition 47.500000,8.250000"),
              std::string::npos)
        << out;
    EXPECT_NE(client.Output().find("state 1 connection 0x80000066"), std::string::npos) << client.Output();
}

// The client program links the shared library alone; the navigator's side starts as the navigator does.
TEST(SdkPeer, AWatchingClientGetsTheEventsItSubscribedTo) {
    testsupport::TempDir navigatorDir, clientDir;
    const RawListener reserved;
    const std::string port = std::to_string(reserved.Port());
    testsupport::ChildProcess navigator, client;
    // Each --raise names an event number and its two values. 40:3,7 reaches the watcher as Routing
    // Event 3 7, and 41:5,6 as Generic Event 5 6.
    ASSERT_TRUE(navigator.Start(SDKPEER_PROGRAM, {"--settings", navigatorDir.Path(), "--listen", "--port",
                                                  port, "--raise", "40:3,7", "--raise", "41:5,6"}));
    ASSERT_TRUE(navigator.WaitForOutput("state 0 connection 0x80000065", kWaitMs)) << navigator.Output();
    // An unknown option ends the program with code 2. The navigator's side must still serve the
    // watcher that comes after it.
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM, {"--settings-free", "x"}));
    EXPECT_EQ(client.WaitForExit(kWaitMs), 2); // bad usage
    testsupport::ChildProcess watcher;
    // With a count of 2 the watcher ends by itself after two events, so exit code 0 already means
    // that both came within its time-out.
    ASSERT_TRUE(watcher.Start(SDKCLIENT_PROGRAM, {"--port", port, "--timeout", "20", "watch", "0xF1000126",
                                                  "0xF1000128", "--count", "2"}));
    EXPECT_EQ(watcher.WaitForExit(kWaitMs * 2), 0) << watcher.Output();
    EXPECT_EQ(navigator.WaitForExit(kWaitMs), 0) << navigator.Output();
    const std::string& out = watcher.Output();
    EXPECT_NE(out.find("event 0xF1000126 Routing Event 3 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("event 0xF1000128 Generic Event 5 6\n"), std::string::npos) << out;
    // Once each.
    EXPECT_EQ(out.find("Routing Event", out.find("Routing Event") + 1), std::string::npos) << out;
}

// A client's trip reaches the navigator's side whole: stops in order, grid texts and show flags (the
// listener counts the client's name as well, which the client sends once linked).
TEST(SdkPeer, AClientsTripNewArrivesWithItsStops) {
    testsupport::TempDir navigatorDir;
    const RawListener reserved;
    const std::string port = std::to_string(reserved.Port());
    testsupport::ChildProcess navigator, client;
    ASSERT_TRUE(navigator.Start(
        SDKPEER_PROGRAM, {"--settings", navigatorDir.Path(), "--listen", "--port", port, "--count", "2"}));
    ASSERT_TRUE(navigator.WaitForOutput("state 0 connection 0x80000065", kWaitMs)) << navigator.Output();
    // The client's name comes first, then the trip.
    ASSERT_TRUE(
        client.Start(SDKCLIENT_PROGRAM,
                     {"--port", port, "--timeout", "20", "trip", "--new", "--flags", "0x0102", "--ref", "7",
                      "name=Gare;house=12B;street=Rue de Genève;city=Genève;zip=1201;at=46.21,6.142;"
                      "grid=TQ/123/456",
                      "name=Depot;street=Elm Rd;city=Zürich;at=47.37,8.54;show=0"}));
    EXPECT_EQ(client.WaitForExit(kWaitMs * 2), 0) << client.Output();
    EXPECT_NE(client.Output().find("sent 0xF1000284 2 stops 206 bytes\n"), std::string::npos)
        << client.Output();
    // The count of 2 is used up by the client's name and the trip, so the navigator's side ends
    // without being stopped.
    EXPECT_EQ(navigator.WaitForExit(kWaitMs), 0) << navigator.Output();
    // Shows what becomes of each field. House 12B is printed as the number 12, a missing zip stays
    // empty, a missing grid prints as two slashes, and a stop is shown unless show=0 is given.
    EXPECT_NE(
        navigator.Output().find(
            "trip 0xF1000284 flags 0x102 ref 7 stops 2\n"
            "stop 0 Gare | 12 Rue de Genève | Genève | 1201 | 46.210000,6.142000 | grid TQ/123/456 | show 1\n"
            "stop 1 Depot | Elm Rd | Zürich |  | 47.370000,8.540000 | grid // | show 0\n"),
        std::string::npos)
        << navigator.Output();
}

// "route" sends the addresses as a Trip New for the navigator's SDK path; a navigator side that does not
// answer leaves the client to name the reply it waited for.
TEST(SdkPeer, ARouteWithoutItsAnswersNamesTheMissingReply) {
    testsupport::TempDir navigatorDir;
    const RawListener reserved;
    const std::string port = std::to_string(reserved.Port());
    testsupport::ChildProcess navigator, client;
    ASSERT_TRUE(navigator.Start(
        SDKPEER_PROGRAM, {"--settings", navigatorDir.Path(), "--listen", "--port", port, "--count", "2"}));
    ASSERT_TRUE(navigator.WaitForOutput("state 0 connection 0x80000065", kWaitMs)) << navigator.Output();
    // The navigator's side never answers a trip, so the time-out of 1 is sure to run out; a small
    // value keeps the test short.
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM, {"--port", port, "--timeout", "1", "route",
                                                 "10 Avenue Princesse Grace, 98000 Monaco",
                                                 "54 Boulevard d'Italie, 98000 Monaco"}));
    // Code 1 stands for a missing answer, as opposed to 2 for bad arguments.
    EXPECT_EQ(client.WaitForExit(kWaitMs * 2), 1) << client.Output();
    EXPECT_NE(client.Output().find("sdkclient: no Geocode Result Set came within the time-out"),
              std::string::npos)
        << client.Output();
    EXPECT_EQ(navigator.WaitForExit(kWaitMs), 0) << navigator.Output();
    // Each address is split at its comma: "10 Avenue Princesse Grace, 98000 Monaco" gives the
    // street before it and then the zip 98000 and the city Monaco, while the whole text becomes
    // the stop's name. No position is known, so the coordinates are zero.
    EXPECT_NE(
        navigator.Output().find(
            "trip 0xF1000284 flags 0x502 ref 0 stops 2\n"
            "stop 0 10 Avenue Princesse Grace, 98000 Monaco | 10 Avenue Princesse Grace | Monaco | 98000 | "
            "0.000000,0.000000 | grid // | show 1\n"
            "stop 1 54 Boulevard d'Italie, 98000 Monaco | 54 Boulevard d'Italie | Monaco | 98000 |"),
        std::string::npos)
        << navigator.Output();
    // An address without a comma cannot be split and counts as bad usage. The navigator's process
    // has already ended, so code 2 instead of 1 shows that the arguments decide the result, not
    // the link.
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM, {"--port", port, "route", "no comma here", "x"}));
    EXPECT_EQ(client.WaitForExit(kWaitMs * 2), 2) << client.Output();
}

// The client names itself, then sends a text; the navigator's side answers it on its connection with the
// first button's value, answers a position request with its report and reads the client's sentences.
TEST(SdkPeer, TextsPositionsAndSentencesBetweenTheProcesses) {
    struct Case {
        // Arguments added after the port and time-out that all cases share.
        std::vector<std::string> client;
        // How many messages the navigator's side takes before it ends. The client's name counts
        // too: a text or a position request makes 2, and a fix with its three sentences makes 4.
        const char* count;
        // Pieces that must each appear somewhere in the navigator's output; their order is not
        // checked.
        std::vector<std::string> navigatorSays;
        std::string clientSays;
    } cases[] = {
        {{"--name", "planner", "text", "Hello", "Body", "--button", "7:Yes", "--button", "8:No"},
         "2",
         {"client planner\n", "text \"Hello\" \"Body\" buttons 2\n"},
         "response 0xF1000502 ref 1 code 7\n"},
        {{"position"}, "2", {"client sdkclient\n"}, "position 52.500000,13.250000 speed 12.3 heading 90.0\n"},
        {{"fix", "52.5,-13.25", "--speed", "10", "--course", "90"},
         "4",
         {"nmea $GPGGA,", "nmea $GPGSA,A,3,", "nmea $GPRMC,", ",A,5230.0000,N,01315.0000,W,10.0,90.0,"},
         "sent $GPGGA,"},
    };
    // Each case gets new processes, settings and a port of its own, so neither counts nor
    // connection ids carry over. The position handed to every navigator is reported only when the
    // client asks for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client[0]);
        testsupport::TempDir navigatorDir;
        const RawListener reserved;
        const std::string port = std::to_string(reserved.Port());
        testsupport::ChildProcess navigator, client;
        ASSERT_TRUE(
            navigator.Start(SDKPEER_PROGRAM, {"--settings", navigatorDir.Path(), "--listen", "--port", port,
                                              "--count", c.count, "--position", "52.5,13.25,12.3,90"}));
        ASSERT_TRUE(navigator.WaitForOutput("state 0 connection 0x80000065", kWaitMs)) << navigator.Output();
        std::vector<std::string> arguments = {"--port", port, "--timeout", "20"};
        arguments.insert(arguments.end(), c.client.begin(), c.client.end());
        ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM, arguments));
        EXPECT_EQ(client.WaitForExit(kWaitMs * 2), 0) << client.Output();
        EXPECT_EQ(navigator.WaitForExit(kWaitMs), 0) << navigator.Output();
        // For the fix, NMEA writes degrees and minutes together and the sign as a letter. 52.5 is
        // 52 degrees 30 minutes, so 5230.0000,N; -13.25 is 13 degrees 15 minutes west, so
        // 01315.0000,W.
        for (const std::string& line : c.navigatorSays)
            EXPECT_NE(navigator.Output().find(line), std::string::npos) << navigator.Output();
        EXPECT_NE(client.Output().find(c.clientSays), std::string::npos) << client.Output();
    }
}

TEST(SdkPeer, ClientStatusWithoutANavigator) {
    const RawListener reserved; // bound, never listening: the connects are refused
    testsupport::ChildProcess client;
    ASSERT_TRUE(client.Start(SDKCLIENT_PROGRAM,
                             {"--port", std::to_string(reserved.Port()), "--wait", "1", "status"}));
    // The wait of 1 runs out without a link. The client's own start still succeeded, so the status
    // reads started 1 and connected 0, and the exit code is 1.
    EXPECT_EQ(client.WaitForExit(kWaitMs), 1);
    EXPECT_NE(client.Output().find("started 1 connected 0"), std::string::npos) << client.Output();
}

TEST(SdkPeer, BadUsage) {
    testsupport::ChildProcess peer;
    // Listening without the settings folder and port that the other runs pass is refused with code
    // 2, the same code the client program uses for bad arguments.
    ASSERT_TRUE(peer.Start(SDKPEER_PROGRAM, {"--listen"}));
    EXPECT_EQ(peer.WaitForExit(kWaitMs), 2);
}

} // namespace
