// gpsmonitor run as a user runs it: its exit status and what it says when the receiver cannot be
// opened or goes away.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testsupport/ChildProcess.h"

namespace {

using testsupport::ChildProcess;

constexpr uint32_t kGenerousMs = 60000;

std::string Line(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char digits[8];
    std::snprintf(digits, sizeof digits, "*%02X\r\n", sum);
    return "$" + body + digits;
}

TEST(GpsMonitorTest, APortThatCannotBeOpenedIsAnError) {
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {"/nonexistent", "4800", "3"})) << monitor.Output();
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 1) << monitor.Output();
    EXPECT_NE(monitor.Output().find("cannot open /nonexistent"), std::string::npos) << monitor.Output();
    // Not a single fix line: nothing was heard.
    EXPECT_EQ(monitor.Output().find("receiver"), std::string::npos) << monitor.Output();
}

TEST(GpsMonitorTest, AReceiverThatHangsUpEndsTheRunAsAnError) {
    int controller = -1, terminal = -1;
    char name[256];
    ASSERT_EQ(openpty(&controller, &terminal, name, nullptr, nullptr), 0);
    close(terminal);
    // The monitor must not inherit this end, or closing it here would hang nothing up.
    fcntl(controller, F_SETFD, FD_CLOEXEC);
    // Until the monitor reads, the line's buffer may fill: a write that does not fit is dropped.
    fcntl(controller, F_SETFL, fcntl(controller, F_GETFL) | O_NONBLOCK);
    ChildProcess monitor;
    // Far longer than the test waits: only the hang-up can end it in time.
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {name, "4800", "3600"})) << monitor.Output();
    const std::string lines = Line("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1") +
                              Line("GPRMC,083010.00,A,4344.6160,N,00725.6800,E,26.1,52.0,140910,,,A");
    // The port opens some time after the start: the sentences are sent until the monitor hears them.
    bool heard = false;
    for (int attempt = 0; attempt < 60 && !heard; ++attempt) {
        ssize_t ignored = write(controller, lines.data(), lines.size());
        (void)ignored;
        // Only a line with a position names the speed.
        heard = monitor.WaitForOutput(" mph", 1000);
    }
    ASSERT_TRUE(heard) << monitor.Output();
    close(controller);
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 1) << monitor.Output();
    EXPECT_NE(monitor.Output().find("the receiver went away"), std::string::npos) << monitor.Output();
}

TEST(GpsMonitorTest, AWrongCommandLineIsRefused) {
    ChildProcess monitor;
    ASSERT_TRUE(monitor.Start(GPSMONITOR_PATH, {})) << monitor.Output();
    EXPECT_EQ(monitor.WaitForExit(kGenerousMs), 2);
    EXPECT_NE(monitor.Output().find("usage"), std::string::npos);
}

} // namespace
