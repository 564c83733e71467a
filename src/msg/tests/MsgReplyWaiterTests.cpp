#include "msg/MsgReplyWaiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/CHeap.h"
#include "msg/MsgOptions.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kReplyId = 0xF100040F;
constexpr uint32_t kOtherId = 0xF1000A02;
// Long enough for any machine; a reply that is there ends it at once.
constexpr uint32_t kGenerousMs = 20000;

Bytes Message(uint32_t id, uint32_t number, uint32_t length = 24) {
    Bytes m(length, 0);
    MsgHeader(id).Write(m.data());
    if (length >= 20) msgwire::PutU32(m.data() + 16, number);
    return m;
}

// Takes only replies that echo its request number, as the Live waiters do.
class EchoWaiter final : public MsgReplyWaiter {
public:
    int resets = 0;

protected:
    void OnReset() override { ++resets; }
    bool Matches(const uint8_t* m, uint32_t n) override {
        return n >= 20 && msgwire::GetU32(m + 16) == m_requestNumber;
    }
};

Bytes Stored(MsgReplyWaiter& waiter) {
    uint32_t length = 0;
    uint8_t* copy = waiter.CopyReply(&length);
    Bytes out(copy, copy + length);
    ProgramFree(copy);
    return out;
}

TEST(MsgReplyWaiterTest, AReplyItsMatchRefusesChangesNothingAndOneItTakesIsKeptAndSignalled) {
    EchoWaiter waiter;
    waiter.Reset();
    const Bytes first = Message(kReplyId, 1, 40);
    EXPECT_EQ(waiter.OnMessage(first.data(), uint32_t(first.size())), 1);
    const Bytes stale = Message(kReplyId, 0);
    EXPECT_EQ(waiter.OnMessage(stale.data(), uint32_t(stale.size())), 0);
    EXPECT_EQ(Stored(waiter), first);
    EXPECT_EQ(waiter.Wait(0), kReplyArrived);

    // A refused message on a clean waiter leaves no copy and the event clear.
    waiter.Reset();
    EXPECT_EQ(waiter.OnMessage(first.data(), uint32_t(first.size())), 0);
    EXPECT_TRUE(Stored(waiter).empty());
    EXPECT_EQ(waiter.Wait(0), kReplyTimedOut);
}

TEST(MsgReplyWaiterTest, ResetRaisesTheNumberRunsTheHookClearsTheEventAndFreesTheCopy) {
    EchoWaiter waiter;
    EXPECT_EQ(waiter.RequestNumber(), 0u);
    waiter.Reset();
    waiter.Reset();
    EXPECT_EQ(waiter.RequestNumber(), 2u);
    EXPECT_EQ(waiter.resets, 2);
    const Bytes reply = Message(kReplyId, 2);
    waiter.OnMessage(reply.data(), uint32_t(reply.size()));
    ASSERT_EQ(waiter.Wait(0), kReplyArrived);
    waiter.Reset();
    EXPECT_TRUE(Stored(waiter).empty());
    EXPECT_EQ(waiter.Wait(0), kReplyTimedOut);
    // The old number's reply no longer matches.
    EXPECT_EQ(waiter.OnMessage(reply.data(), uint32_t(reply.size())), 0);
}

TEST(MsgReplyWaiterTest, AnIdWaiterTakesItsIdWhateverTheBodyAndNoOther) {
    MsgIdWaiter waiter(kReplyId);
    const Bytes other = Message(kOtherId, 0);
    const Bytes header = Message(kReplyId, 0, 16);
    const Bytes shortOfAnId(3, 0xF1);
    EXPECT_EQ(waiter.OnMessage(other.data(), uint32_t(other.size())), 0);
    EXPECT_EQ(waiter.OnMessage(shortOfAnId.data(), uint32_t(shortOfAnId.size())), 0);
    EXPECT_EQ(waiter.OnMessage(header.data(), uint32_t(header.size())), 1);
    EXPECT_EQ(Stored(waiter), header);
}

TEST(MsgReplyWaiterTest, AHandlerInTheOptionsTableReachesItsWaiter) {
    MsgOptions options;
    EchoWaiter waiter;
    waiter.Reset();
    options.FindOrAdd(kReplyId)->SetHandler(waiter.Handler());
    const Bytes reply = Message(kReplyId, 1);
    MsgOptions::Dispatch(options.Find(kReplyId), reply.data(), uint32_t(reply.size()));
    EXPECT_EQ(waiter.Wait(kGenerousMs), kReplyArrived);
    EXPECT_EQ(Stored(waiter), reply);
}

// A connection thread dispatches replies while the waiter's owner detaches and deletes it: the detach
// waits for the running dispatch, and no dispatch reaches the waiter after it.
TEST(MsgReplyWaiterConcurrentTest, AWaiterDestroyedDuringADispatchOfItsIdIsNeverReachedAfterwards) {
    MsgOptions options;
    MsgOptionEntry* entry = options.FindOrAdd(kReplyId);
    auto* waiter = new MsgIdWaiter(kReplyId);
    entry->SetHandler(waiter->Handler());
    std::atomic<bool> stop{false};
    std::atomic<int> dispatched{0};
    std::thread connection([&] {
        const Bytes reply = Message(kReplyId, 1, 64);
        while (!stop.load()) {
            MsgOptions::Dispatch(entry, reply.data(), uint32_t(reply.size()));
            dispatched.fetch_add(1);
        }
    });
    // The first reply has reached the waiter, and dispatches keep running.
    ASSERT_EQ(waiter->Wait(kGenerousMs), kReplyArrived);
    entry->SetHandler(nullptr);
    delete waiter;
    const int after = dispatched.load();
    while (dispatched.load() < after + 100) std::this_thread::yield();
    stop = true;
    connection.join();
    EXPECT_EQ(entry->Handler(), nullptr);
}

} // namespace
