#include "dqorutil/BlockingQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dqorutil/CWideString.h"

namespace {

std::atomic<int> g_deleted{0};

struct Item {
    explicit Item(int v) : value(v) {}
    ~Item() { g_deleted.fetch_add(1); }
    int value;
};

int PopValue(BlockingQueue<Item>& queue) {
    Item* item = queue.Pop();
    if (item == nullptr) return -1;
    int value = item->value;
    HeapDelete(item);
    return value;
}

} // namespace

TEST(BlockingQueue, PushComesOutFirstAndAppendsKeepArrivalOrder) {
    BlockingQueue<Item> queue;
    queue.AppendAndSignal(HeapNew<Item>(1));
    queue.AppendAndSignal(HeapNew<Item>(2));
    queue.Push(HeapNew<Item>(3));
    // A producer that appends by hand: lock, append, signal.
    queue.Lock();
    queue.Append(HeapNew<Item>(4));
    queue.Signal();
    queue.Unlock();
    EXPECT_EQ(PopValue(queue), 3);
    EXPECT_EQ(PopValue(queue), 1);
    EXPECT_EQ(PopValue(queue), 2);
    EXPECT_EQ(PopValue(queue), 4);
    EXPECT_EQ(queue.Pending().Count(), 0u);
}

TEST(BlockingQueue, TwoSignalsAndOneItemGiveTheItemThenNone) {
    BlockingQueue<Item> queue;
    queue.Signal();
    queue.Push(HeapNew<Item>(7));
    EXPECT_EQ(PopValue(queue), 7);
    // The spare signal is still there, so the next Pop passes at once and finds nothing.
    ASSERT_EQ(queue.Pending().Count(), 1u);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Pending().Count(), 0u);
}

TEST(BlockingQueue, ClearAndWakeDeletesEveryItemAndSignalsOnceEvenWhenEmpty) {
    BlockingQueue<Item> queue;
    queue.ClearAndWake();
    EXPECT_EQ(queue.Pending().Count(), 1u);
    EXPECT_EQ(queue.Pop(), nullptr) << "the wake-up finds the queue empty";

    g_deleted = 0;
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(queue.AppendAndSignal(HeapNew<Item>(i)), 1);
    EXPECT_EQ(PopValue(queue), 1);
    g_deleted = 0;
    queue.ClearAndWake();
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(queue.Count(), 0u);
    // The two signals of the deleted items and the wake-up remain: three Pops pass and find nothing.
    EXPECT_EQ(queue.Pending().Count(), 3u);
}

TEST(BlockingQueue, DestroyingAFullQueueDeletesEachItemOnce) {
    g_deleted = 0;
    {
        BlockingQueue<Item> queue;
        // More than one growth step.
        for (int i = 0; i < 40; ++i)
            queue.Push(HeapNew<Item>(i));
        Item* taken = queue.Pop();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(g_deleted, 0) << "a popped item belongs to the caller";
        HeapDelete(taken);
    }
    EXPECT_EQ(g_deleted, 40);
}

TEST(BlockingQueue, AppendRecordCopySharesTextsOfAnOwnedCopyAndAppendsABorrowedRecordItself) {
    struct Request {
        CWideString url;
        CWideString name;
        uint32_t bytes;
    };
    Request source{CWideString(), CWideString(), 4096};
    source.url.Assign(u"http://127.0.0.1/a.pds");
    source.name.Assign(u"Monaco");

    OwnedPtrArray<Request> owning;
    ASSERT_EQ(AppendRecordCopy(owning, &source), 1u);
    Request* copy = owning.GetAt(0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &source);
    EXPECT_EQ(copy->url.GetBuffer(), source.url.GetBuffer()) << "the text is shared, not copied";
    EXPECT_EQ(copy->name.GetBuffer(), source.name.GetBuffer());
    EXPECT_EQ(copy->bytes, 4096u);

    OwnedPtrArray<Request> borrowing;
    borrowing.SetOwnsElements(false);
    ASSERT_EQ(AppendRecordCopy(borrowing, &source), 1u);
    EXPECT_EQ(borrowing.GetAt(0), &source);
}

TEST(BlockingQueueConcurrent, PopWaitsForTheSignalOfTheItemItReturns) {
    BlockingQueue<Item> queue;
    std::atomic<int> got{0};
    std::thread consumer([&] { got = PopValue(queue); });
    queue.Push(HeapNew<Item>(5));
    consumer.join();
    // A Pop that did not wait would have found the queue empty and answered none.
    EXPECT_EQ(got, 5);
}

TEST(BlockingQueueConcurrent, ClearAndWakeGivesAWaitingConsumerNoneAndDeletesTheItems) {
    BlockingQueue<Item> queue;
    g_deleted = 0;
    std::atomic<bool> gotNone{false};
    std::thread consumer([&] { gotNone = queue.Pop() == nullptr; });
    // Items put in without their signals: the consumer keeps waiting.
    queue.Lock();
    for (int i = 0; i < 3; ++i)
        queue.Append(HeapNew<Item>(i));
    queue.Unlock();
    queue.ClearAndWake();
    consumer.join();
    EXPECT_TRUE(gotNone);
    EXPECT_EQ(g_deleted, 3);
    EXPECT_EQ(queue.Count(), 0u);
}

TEST(BlockingQueueConcurrent, FourProducersAndOneConsumerLoseAndDoubleNothing) {
    constexpr int kProducers = 4;
    constexpr int kEach = 2500;
    BlockingQueue<Item> queue;
    std::vector<int> seen(kProducers * kEach, 0);
    std::thread consumer([&] {
        for (int n = 0; n < kProducers * kEach;) {
            Item* item = queue.Pop();
            if (item == nullptr) continue;
            ++seen[size_t(item->value)];
            HeapDelete(item);
            ++n;
        }
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) {
                Item* item = HeapNew<Item>(p * kEach + i);
                // Half of them jump the queue.
                if (p % 2 == 0)
                    queue.Push(item);
                else
                    queue.AppendAndSignal(item);
            }
        });
    for (std::thread& t : producers)
        t.join();
    consumer.join();
    int wrong = 0;
    for (int count : seen)
        wrong += count != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(queue.Count(), 0u);
}
