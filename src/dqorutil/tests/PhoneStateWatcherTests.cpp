#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/PhoneStateWatcher.h"
#include "platform/registry/Registry.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"

namespace reg = platform::registry;

namespace {

struct Events {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint32_t> seen;

    static void Send(void* context, uint32_t event) {
        auto* self = static_cast<Events*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->seen.push_back(event);
        self->arrived.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(lock);
        return arrived.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= n; });
    }
    std::vector<uint32_t> Seen() {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
};

void SetStatus(uint32_t value) {
    ASSERT_TRUE(reg::SetDword(reg::kLocalMachine, PhoneStateWatcher::kPhoneKey,
                              PhoneStateWatcher::kStatusValue, value));
}

} // namespace

TEST(PhoneStateWatcherConcurrent, AnnouncesChangesAndDelaysTheMarkedOnes) {
    testsupport::TempDir dir;
    ASSERT_TRUE(reg::UseFile(dir.File("registry")));
    testsupport::FakeClock clock;
    Events events;
    PhoneStateWatcher watcher;
    watcher.SetEventSender(&Events::Send, &events);

    EXPECT_EQ(watcher.Start(), 0); // no status value yet
    SetStatus(0x1);
    EXPECT_EQ(watcher.Start(), 0); // not watchable
    SetStatus(PhoneStateWatcher::kWatchableBit);
    ASSERT_EQ(watcher.Start(), 1);
    EXPECT_EQ(watcher.Start(), 0); // already watching

    SetStatus(PhoneStateWatcher::kWatchableBit | 0x4);
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.Seen(), (std::vector<uint32_t>{PhoneStateWatcher::kEventChanged}));

    SetStatus(PhoneStateWatcher::kWatchableBit | PhoneStateWatcher::kDelayedBit);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    EXPECT_EQ(events.Seen().size(), 1u); // still waiting out the pause
    clock.Advance(PhoneStateWatcher::kDelayMs);
    ASSERT_TRUE(events.WaitFor(2));
    EXPECT_EQ(events.Seen()[1], PhoneStateWatcher::kEventDelayed);

    // A deleted value carries nothing and is ignored; after Stop nothing arrives.
    reg::DeleteValue(reg::kLocalMachine, PhoneStateWatcher::kPhoneKey, PhoneStateWatcher::kStatusValue);
    SetStatus(PhoneStateWatcher::kWatchableBit);
    ASSERT_TRUE(events.WaitFor(3));
    watcher.Stop();
    EXPECT_FALSE(watcher.IsWatching());
    SetStatus(PhoneStateWatcher::kWatchableBit | 0x8);
    watcher.Stop();
    EXPECT_EQ(events.Seen().size(), 3u);
}

namespace {
Events g_busEvents;
int32_t OnBusEvent(uint32_t id, CEventPayload*) {
    Events::Send(&g_busEvents, id);
    return 0;
}
} // namespace

TEST(PhoneStateWatcherConcurrent, WithoutASenderEventsGoOnTheEventBus) {
    testsupport::TempDir dir;
    ASSERT_TRUE(reg::UseFile(dir.File("registry")));
    CEventBus* bus = GetEventBus();
    ASSERT_NE(bus, nullptr);
    const uint32_t ids[] = {PhoneStateWatcher::kEventChanged};
    bus->AddCallback(&OnBusEvent, ids, 1);
    PhoneStateWatcher* watcher = GetPhoneStateWatcher();
    ASSERT_NE(watcher, nullptr);
    SetStatus(PhoneStateWatcher::kWatchableBit);
    ASSERT_EQ(watcher->Start(), 1);
    SetStatus(PhoneStateWatcher::kWatchableBit | 0x2);
    ASSERT_TRUE(g_busEvents.WaitFor(1));
    EXPECT_EQ(g_busEvents.Seen()[0], PhoneStateWatcher::kEventChanged);
    watcher->Stop();
    bus->RemoveCallback(&OnBusEvent);
}
