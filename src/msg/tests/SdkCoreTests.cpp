/*
 * Tests the core's receive queue through its exported functions, the sending of messages to
 * subscribers, and what the getters answer when memory was short or the core has shut down. The
 * fixtures swap a queue, or a messenger, options and positions, into the process-wide core and put
 * the old ones back afterwards. Tests that leave the core crippled or ended run in a child
 * process, so that the other tests keep a working one.
 */
#include "msg/SdkCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "LiveMsg/MsgCompression.h"
#include "LiveMsg/MsgHeader.h"
#include "OwnNotifierName.h"
#include "RecordingMessenger.h"
#include "app/CHC/CHC.h"
#include "commio/Commio.h"
#include "compress/Compress.h"
#include "config/ConfigModule.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/NamedEvent.h"
#include "msg/MsgOptions.h"
#include "msg/MsgQueueExports.h"
#include "msg/MsgRecords.h"
#include "msg/MsgSystem.h"
#include "msg/ReceiveQueue.h"
#include "msg/SubscriptionList.h"
#include "platform/kernel/WaitObjects.h"
#include "testsupport/PassCount.h"

namespace {

// Being a namespace-scope variable, this takes the name before main runs the first test. The death
// tests start this program again, and the child finds the name in the environment it inherits.
[[maybe_unused]] const bool g_ownNotifier = testsupport::UseOwnNotifierName();

using Bytes = std::vector<uint8_t>;

// The serial lies right after the 16-byte header, so it needs a length of at least 20; a shorter
// message goes without one. The length must still have room for the header, which is written
// unconditionally.
Bytes Message(uint32_t id, uint32_t serial, uint32_t length = 24, uint8_t flags = 0) {
    Bytes m(length, 0);
    MsgHeader h(id);
    h.flags = flags;
    h.Write(m.data());
    if (length >= 20) msgwire::PutU32(&m[16], serial);
    return m;
}
uint32_t Serial(const uint8_t* m) {
    return msgwire::GetU32(m + 16);
}

// A queue of the core's own, emptied for each test.
class LocalQueueTest : public ::testing::Test {
protected:
    // The setter returns the queue it displaces. TearDown must put that one back, because this
    // fixture's queue is destroyed with the fixture and the core would be left with a dangling
    // pointer.
    void SetUp() override { m_kept = SdkCore::SetLocalQueue(&queue); }
    void TearDown() override { SdkCore::SetLocalQueue(m_kept); }
    ReceiveQueue queue;

private:
    ReceiveQueue* m_kept = nullptr;
};

TEST_F(LocalQueueTest, LimitCopyAndTake) {
    // The limit is 50, so the 51st push drives out serial 0 and leaves 1 to 50.
    for (uint32_t i = 0; i < 51; ++i)
        queue.PushBack(Message(0xF1000502, i).data(), 24);
    EXPECT_EQ(Msg_QueCount(), 50);
    uint8_t* block = nullptr;
    // The last argument decides whether the message leaves the queue. Serial 1 is read twice with
    // 0 and once with 1, and only then does serial 2 come to the front.
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 0), 24);
    EXPECT_EQ(Serial(block), 1u); // the oldest went
    Msg_QueFree(&block);
    EXPECT_EQ(block, nullptr);
    // The first call set the pointer to null, so freeing again does nothing, and neither does
    // passing no pointer at all.
    Msg_QueFree(&block);
    Msg_QueFree(nullptr);
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 0), 24);
    EXPECT_EQ(Serial(block), 1u);
    Msg_QueFree(&block);
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 1), 24);
    EXPECT_EQ(Serial(block), 1u);
    Msg_QueFree(&block);
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 1), 24);
    EXPECT_EQ(Serial(block), 2u);
    Msg_QueFree(&block);
    EXPECT_EQ(Msg_QueCount(), 48);

    EXPECT_EQ(Msg_QueID(47), 0xF1000502u);
    // Two of the 50 messages were taken, so 47 is the last valid index and 48 the first bad one. A
    // refused call takes nothing out and leaves block null.
    for (int32_t bad : {48, 49, -1, INT32_MIN}) {
        EXPECT_EQ(Msg_QueID(bad), 0u);
        EXPECT_EQ(Msg_QueAllocAndCopy(bad, &block, 1), 0);
        EXPECT_EQ(block, nullptr);
    }
    EXPECT_EQ(Msg_QueAllocAndCopy(0, nullptr, 1), 0);
    EXPECT_EQ(Msg_QueCount(), 48);
}

TEST_F(LocalQueueTest, CompressedMessagesComeOutRestored) {
    Bytes plain = Message(0xF1000206, 9, 3000);
    // A five-letter pattern repeated over the body gives the compressor something to shrink. The
    // first 20 bytes, header and serial, are left alone.
    for (size_t i = 20; i < plain.size(); ++i)
        plain[i] = uint8_t("stop "[i % 5]);
    uint32_t length = uint32_t(plain.size());
    // The length goes in as the plain size and comes back as the packed size.
    uint8_t* packed = CompressMessage(plain.data(), &length);
    ASSERT_NE(packed, nullptr);
    // The queue has to keep its own copy: the same buffer is damaged, pushed again and freed
    // below, yet this first entry must still restore to the plain bytes.
    queue.PushBack(packed, length);
    // One that does not restore is kept out of reach: nothing to read, id 0.
    packed[length - 1] ^= 0xFF;
    packed[40] ^= 0xFF;
    queue.PushBack(packed, length);
    ProgramFree(packed);
    uint8_t* block = nullptr;
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 1), 3000);
    EXPECT_EQ(Bytes(block, block + 3000), plain);
    Msg_QueFree(&block);
    EXPECT_EQ(Msg_QueID(0), 0u);
    EXPECT_EQ(Msg_QueAllocAndCopy(0, &block, 1), 0);
}

TEST_F(LocalQueueTest, APriorityMessagePutAtTheFrontOfAFullQueueStays) {
    for (uint32_t i = 0; i < 50; ++i)
        queue.PushBack(Message(0xF1000502, i).data(), 24);
    // A full queue gives up its oldest entry, which also sits at the front, so this checks that
    // the newcomer is not the one dropped. Of serials 0 to 49 it is 0 that goes, and 100 is read
    // before 1.
    queue.InsertAt(0, Message(0xF1000125, 100, 24, MSGFLAG_PRIORITY).data(), 24);
    EXPECT_EQ(queue.Count(), 50u);
    uint8_t* block = nullptr;
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 1), 24);
    EXPECT_EQ(Serial(block), 100u);
    Msg_QueFree(&block);
    ASSERT_EQ(Msg_QueAllocAndCopy(0, &block, 1), 24);
    EXPECT_EQ(Serial(block), 1u); // the oldest other entry went instead
    Msg_QueFree(&block);
}

TEST(ReceiveQueueConcurrent, TwoPushersAndATaker) {
    ReceiveQueue queue;
    constexpr uint32_t kEach = 3000;
    std::atomic<bool> done{false};
    std::atomic<uint32_t> put{0};
    testsupport::PassCount takes;
    // Every kPutsPerTake-th message waits for another take, so that puts and takes interleave (the two
    // putters, woken by the same take, side by side), while the puts still outrun the takes.
    constexpr uint32_t kPutsPerTake = 50;
    std::thread a([&] {
        int seen = 0;
        // Round 0 waits as well, so neither putter starts before the taker has made a pass. If
        // WaitPast answers false the loop ends early, and put then falls short of the 6000
        // expected below.
        for (uint32_t i = 0; i < kEach && (i % kPutsPerTake != 0 || takes.WaitPast(&seen)); ++i, ++put)
            queue.PushBack(Message(0xF1000502, i).data(), 24);
    });
    std::thread b([&] {
        int seen = 0;
        for (uint32_t i = 0; i < kEach && (i % kPutsPerTake != 0 || takes.WaitPast(&seen)); ++i, ++put)
            queue.InsertAt(0, Message(0xF1000502, i).data(), 24);
    });
    std::thread taker([&] {
        while (!done.load()) {
            uint8_t* block = nullptr;
            // An empty queue gives another length and leaves block null, which Msg_QueFree
            // accepts.
            if (queue.CopyOut(0, &block, true) == 24) {
                EXPECT_EQ(MsgId(block), 0xF1000502u);
            }
            Msg_QueFree(&block);
            EXPECT_LE(queue.Count(), kReceiveQueueLimit);
            // Counted even when the queue was empty; otherwise putters waiting for a take while
            // nothing is queued would hold up the taker and themselves.
            takes.Add();
        }
    });
    a.join();
    b.join();
    // Set only after both putters have ended, since they depend on the taker's passes to get on.
    done = true;
    taker.join();
    EXPECT_EQ(put.load(), 2 * kEach) << "the taker stopped taking";
    EXPECT_LE(queue.Count(), kReceiveQueueLimit);
}

class SubscribersTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so the tests may use the list and the event
    // without checking for null. The member core is built before this runs.
    void SetUp() override {
        ASSERT_NE(SdkCore::GetSubscriptions(), nullptr);
        ASSERT_NE(SdkCore::GetNotifierEvent(), nullptr);
    }
    InstalledCore core;
};

TEST_F(SubscribersTest, SendsToEverySubscriberOfTheId) {
    SubscriptionList* list = SdkCore::GetSubscriptions();
    // InstalledCore does not swap the subscription list, so these entries stay in the core after
    // the test.
    list->Add({0xF1000126, 3});
    list->Add({0xF1000126, 4});
    list->Add({0xF1000128, 5});
    EXPECT_TRUE(IsSubscribed(0xF1000126, 4));
    EXPECT_FALSE(IsSubscribed(0xF1000126, 5));
    const Bytes event = Message(0xF1000126, 1);
    EXPECT_TRUE(SendToSubscribers(event.data(), 24));
    ASSERT_EQ(core.messenger.sent.size(), 2u);
    EXPECT_EQ(core.messenger.sent[0].destination, 3);
    EXPECT_EQ(core.messenger.sent[1].destination, 4);
    // No subscriber: nothing sent, true. A header alone or a null message: false.
    EXPECT_TRUE(SendToSubscribers(Message(0xF1000131, 1).data(), 24));
    EXPECT_FALSE(SendToSubscribers(event.data(), 16));
    EXPECT_FALSE(SendToSubscribers(nullptr, 24));
    EXPECT_EQ(core.messenger.sent.size(), 2u);
}

TEST_F(SubscribersTest, AGuidanceMapForTheSharedMemorySetsTheNotifier) {
    SdkCore::GetSubscriptions()->Add({MSG_ID_GuidanceMap, kDestinationSharedMemory});
    // A second event object with the same name stands for another process waiting on the notifier.
    // It is reset first, so that an earlier signal cannot satisfy the wait.
    NamedEvent other(1, SdkCore::NotifierName());
    other.Reset();
    const Bytes map = Message(MSG_ID_GuidanceMap, 4, 28);
    // The answer is false and the messenger gets nothing although the notifier is set, so false
    // does not mean that the call had no effect.
    EXPECT_FALSE(SendToSubscribers(map.data(), 28));
    EXPECT_EQ(other.Wait(10000), platform::kWaitObject0);
    EXPECT_TRUE(core.messenger.sent.empty());
    other.Reset();
}

// While set, the allocations of the core's queues and options table fail.
bool g_failMembers = false;
// The hook sees sizes only, so while the flag is up any allocation that happens to have one of
// these two sizes fails too. That is why the flag is raised for a single call.
bool FailMembers(size_t size) {
    return !(g_failMembers && (size == sizeof(ReceiveQueue) || size == sizeof(MsgOptions)));
}

// Brings the core up with its queues and options table failing; its dependencies come up first, with
// memory.
void StartCoreWithoutMembers() {
    // Turned off so that allocations reach the process heap, where the hook can refuse them.
    CHeap::SetPoolsInUse(false);
    DQorUtil::Instance().AddRef();
    ConfigModule::Instance().AddRef();
    Commio::Instance().AddRef();
    Compress::Instance().AddRef();
    CHC::Instance().AddRef();
    CHeap::SetProcessHeapFaultHook(FailMembers);
    SdkCore::Instance().AddRef();
    // Raised after AddRef, which must succeed, and before the first getter, where the members are
    // allocated. Afterwards the hook stays installed but lets everything through.
    g_failMembers = true;
    SdkCore::GetMessenger(); // the first getter makes the members
    g_failMembers = false;
}

TEST(SdkCoreDeathTest, MembersWithoutMemoryStayNullAndTheExportsAnswerZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 or 2. std::_Exit skips exit handlers and static
    // destructors, so the half-made core is not torn down on the way out.
    EXPECT_EXIT(
        {
            StartCoreWithoutMembers();
            const bool ok = SdkCore::GetLocalQueue() == nullptr && SdkCore::GetOptions() == nullptr &&
                            Msg_QueCount() == 0 && Msg_QueID(0) == 0 &&
                            Msg_SetCallback(5, nullptr, 0, 0) == 0;
            std::_Exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SdkCoreDeathTest, WithoutTheLiveQueueTheProgramEndsAsAFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Status 255 and the message must come from GetLiveMessageQueue itself. Should it return, the
    // child ends with 0 and the test fails.
    EXPECT_EXIT(
        {
            StartCoreWithoutMembers();
            GetLiveMessageQueue();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), "Out of Memory!");
}

TEST(SdkCoreDeathTest, AfterShutDownTheGettersAnswerNullAndDoNotRestart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The members are seen to exist before Release, so the nulls afterwards come from the
    // shutdown. IsInitialised is asked after two getters have run, which shows that they did not
    // start the core again.
    EXPECT_EXIT(
        {
            SdkCore& core = SdkCore::Instance();
            core.AddRef();
            const bool up = SdkCore::GetLocalQueue() != nullptr && SdkCore::GetSubscriptions() != nullptr;
            core.Release();
            const bool ok = up && core.IsShutDown() && SdkCore::GetLocalQueue() == nullptr &&
                            SdkCore::GetOptions() == nullptr && !core.IsInitialised() && Msg_QueCount() == 0;
            std::_Exit(ok ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
