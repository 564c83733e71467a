// The GPS manager's thread "ThreadPowerMonitor": transitions written into its power queue (by another
// writer, or by the sleep watcher from the login manager's signal on a bus of the test's own) close
// the GPS and give back the display on suspend, take the display again on resume; the exit event
// ends the thread. Waits are on the recorded power calls, never on time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GuidanceFixture.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/power/Power.h"
#include "testsupport/PrivateBus.h"

using namespace guidancetest;

namespace {

namespace power = platform::power;

struct PowerCalls {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> calls;

    static PowerCalls& Instance() {
        static PowerCalls log;
        return log;
    }
    static void Record(const char*, bool hold) {
        PowerCalls& log = Instance();
        std::lock_guard<std::mutex> guard(log.lock);
        log.calls.push_back(hold ? "hold" : "release");
        log.changed.notify_all();
    }
    // Waits (real time, generously) until count calls are there; what was recorded.
    std::vector<std::string> WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return calls.size() >= count; });
        return calls;
    }
};

// Event 75, which the power thread sends when the device suspends.
class PowerNoticeListener final : public CEventListener {
public:
    PowerNoticeListener() : CEventListener(kIds, 1) { Subscribe(); }
    ~PowerNoticeListener() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override {
        notices.fetch_add(1);
        return 0;
    }
    std::atomic<int> notices{0};

private:
    static constexpr uint32_t kIds[] = {75};
};

class PowerMonitorConcurrentTest : public GuidanceTest {
protected:
    void SetUp() override {
        m_queueName = "PowerMonitorTest-" + std::to_string(getpid());
        GpsManager::SetPowerQueueName(m_queueName.c_str());
        {
            std::lock_guard<std::mutex> guard(PowerCalls::Instance().lock);
            PowerCalls::Instance().calls.clear();
        }
        GpsManager::SetBacklightPower(&PowerCalls::Record);
        GuidanceTest::SetUp();
    }
    void TearDown() override {
        GuidanceTest::TearDown();
        GpsManager::SetBacklightPower(nullptr);
        GpsManager::SetPowerQueueName(nullptr);
        power::SetPowerBusAddress(nullptr);
    }
    // A receiver that is open, and the manager made with the display kept lit (setting 0).
    GpsManager* Start(ScriptedReceiver** receiver) {
        *receiver = AddReceiver(kReceiverSerial, true);
        GpsManager* m = Guidance_GetGpsManager();
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(m != nullptr && m->PowerMonitorRuns());
        EXPECT_EQ(PowerCalls::Instance().WaitFor(1), std::vector<std::string>{"hold"});
        return m;
    }
    // After the thread is told to end, its reader has removed the queue's name.
    void ExpectEndedAndQueueGone() {
        StopGuidance();
        std::unique_ptr<power::PowerQueue> writer(power::PowerQueue::Open(m_queueName.c_str(), false));
        EXPECT_EQ(writer, nullptr);
    }

    std::string m_queueName;
};

TEST_F(PowerMonitorConcurrentTest, SuspendAndResumeFromThePowerQueue) {
    PowerNoticeListener listener;
    ScriptedReceiver* receiver = nullptr;
    GpsManager* m = Start(&receiver);
    ASSERT_NE(receiver, nullptr);
    std::unique_ptr<power::PowerQueue> writer(power::PowerQueue::Open(m_queueName.c_str(), false));
    ASSERT_NE(writer, nullptr);
    auto send = [&](uint32_t type, uint32_t flags) {
        power::PowerMessage message;
        message.type = type;
        message.flags = flags;
        ASSERT_TRUE(writer->Send(message));
    };

    send(power::kPowerTransition, power::kStateSuspend);
    EXPECT_EQ(PowerCalls::Instance().WaitFor(2), (std::vector<std::string>{"hold", "release"}));
    EXPECT_EQ(listener.notices.load(), 1);
    EXPECT_EQ(receiver->GetState(), 0) << "the GPS closed";
    EXPECT_TRUE(m->Suspended());
    EXPECT_FALSE(m->PowerOn());
    EXPECT_FALSE(m->BacklightHeld());

    // Other types and messages too short for their flags are skipped; the on state takes the display
    // again, the unattended state lets it go like a suspend.
    send(power::kPowerStatusChange, power::kStateSuspend);
    const uint8_t shortMessage[5] = {1, 0, 0, 0, 0};
    ASSERT_TRUE(writer->Send(shortMessage, sizeof shortMessage));
    send(power::kPowerTransition, power::kStateOn);
    send(power::kPowerTransition, power::kStateUnattended);
    EXPECT_EQ(PowerCalls::Instance().WaitFor(4),
              (std::vector<std::string>{"hold", "release", "hold", "release"}));
    EXPECT_EQ(listener.notices.load(), 2);
    EXPECT_NE(m->ResumeTick(), 0u);
    EXPECT_TRUE(m->Suspended());

    writer.reset();
    ExpectEndedAndQueueGone();
}

TEST_F(PowerMonitorConcurrentTest, TheLoginManagersSleepSignalOnAPrivateBus) {
    testsupport::PrivateBus bus;
    std::string why;
    if (!bus.Start(&why)) GTEST_SKIP() << "no private bus: " << why;
    power::SetPowerBusAddress(bus.Address().c_str());
    PowerNoticeListener listener;
    ScriptedReceiver* receiver = nullptr;
    GpsManager* m = Start(&receiver);
    ASSERT_NE(receiver, nullptr);

    ASSERT_TRUE(bus.SendSleep(true));
    EXPECT_EQ(PowerCalls::Instance().WaitFor(2), (std::vector<std::string>{"hold", "release"}));
    EXPECT_EQ(listener.notices.load(), 1);
    EXPECT_EQ(receiver->GetState(), 0);
    EXPECT_FALSE(m->PowerOn());

    ASSERT_TRUE(bus.SendSleep(false));
    ASSERT_TRUE(bus.SendSleep(true));
    EXPECT_EQ(PowerCalls::Instance().WaitFor(4),
              (std::vector<std::string>{"hold", "release", "hold", "release"}));
    EXPECT_NE(m->ResumeTick(), 0u);
    ExpectEndedAndQueueGone();
}

} // namespace
