// The sleep watcher on a bus of the test's own: the login manager's PrepareForSleep becomes a
// transition on the power queue, a stranger's signal of the same name does not. Skipped when no
// private bus can be started (dbus-daemon missing).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/power/Power.h"
#include "testsupport/PrivateBus.h"

namespace platform::power {
namespace {

constexpr int kWaitMs = 20000;

// The next message of the queue, waited for up to kWaitMs.
bool NextMessage(PowerQueue& queue, PowerMessage* message) {
    pollfd fd{queue.Fd(), POLLIN, 0};
    if (poll(&fd, 1, kWaitMs) != 1) return false;
    uint8_t buffer[4096];
    const int32_t n = queue.Receive(buffer, sizeof buffer);
    return n >= 0 && DecodePowerMessage(buffer, size_t(n), message);
}

TEST(SleepWatcherConcurrent, TheLoginManagersSignalBecomesATransition) {
    testsupport::PrivateBus bus;
    std::string why;
    if (!bus.Start(&why)) GTEST_SKIP() << "no private bus: " << why;
    SetPowerBusAddress(bus.Address().c_str());
    const std::string name = "SleepWatchTest-" + std::to_string(getpid());
    std::unique_ptr<PowerQueue> queue(PowerQueue::Open(name.c_str(), true));
    ASSERT_NE(queue, nullptr);
    PowerNotifications* notifications = RequestPowerNotifications(name.c_str(), kPowerAllNotifications);
    ASSERT_NE(notifications, nullptr);
    ASSERT_TRUE(WatchesSleep(notifications));

    // Anyone may broadcast a signal of that name: the one that did not come from the login manager's
    // name never reaches the queue, so the first transition is the manager's own.
    ASSERT_TRUE(bus.SendSleepFromStranger(true, &why)) << why;
    ASSERT_TRUE(bus.SendSleep(false));
    ASSERT_TRUE(bus.SendSleep(true));
    PowerMessage message;
    ASSERT_TRUE(NextMessage(*queue, &message));
    EXPECT_EQ(message.type, kPowerTransition);
    EXPECT_EQ(message.flags, kStateOn);
    EXPECT_STREQ(message.stateName, "on");
    ASSERT_TRUE(NextMessage(*queue, &message));
    EXPECT_EQ(message.flags, kStateSuspend);
    EXPECT_STREQ(message.stateName, "suspend");

    StopPowerNotifications(notifications);
    SetPowerBusAddress(nullptr);
}

TEST(SleepWatcherConcurrent, WithoutABusTheRequestStillStands) {
    SetPowerBusAddress("unix:path=/nonexistent/trovela-bus");
    const std::string name = "SleepWatchNoBus-" + std::to_string(getpid());
    EXPECT_EQ(RequestPowerNotifications(name.c_str(), kPowerAllNotifications), nullptr)
        << "no queue to write to";
    std::unique_ptr<PowerQueue> queue(PowerQueue::Open(name.c_str(), true));
    ASSERT_NE(queue, nullptr);
    PowerNotifications* notifications = RequestPowerNotifications(name.c_str(), kPowerAllNotifications);
    ASSERT_NE(notifications, nullptr);
    EXPECT_FALSE(WatchesSleep(notifications));
    StopPowerNotifications(notifications);
    SetPowerBusAddress(nullptr);
}

} // namespace
} // namespace platform::power
