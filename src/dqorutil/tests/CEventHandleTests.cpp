#include <gtest/gtest.h>

#include "dqorutil/CEventHandle.h"
#include "dqorutil/QueueWithEvent.h"

TEST(CEventHandle, AdmitsAsManyAsWereReleasedUpToTheMaximum) {
    struct Case {
        uint32_t initial;
        uint32_t max;
        uint32_t released;
        int admitted;
    } cases[] = {
        {0, 1, 3, 1}, // a two-state gate released three times still admits one
        {0, CEventHandle::kNoBound, 3, 3},
        {2, CEventHandle::kNoBound, 0, 2},
        {0, CEventHandle::kNoBound, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << "/" << c.max << "/" << c.released);
        CEventHandle e(c.initial, c.max);
        e.Release(c.released);
        int admitted = 0;
        while (e.Acquire(0))
            ++admitted;
        EXPECT_EQ(admitted, c.admitted);
        EXPECT_EQ(e.Count(), 0u);
    }
}

namespace {

int g_itemsDeleted = 0;
struct Item {
    ~Item() { ++g_itemsDeleted; }
    int value = 0;
};

} // namespace

TEST(QueueWithEvent, ClearDeletesEveryItemAndSignalsOnceEvenWhenEmpty) {
    QueueWithEvent<Item> q;
    q.Clear();
    EXPECT_EQ(q.ItemsEvent().Count(), 1u);
    EXPECT_EQ(q.Pop(0), nullptr) << "the wake-up finds the queue empty";
    EXPECT_EQ(q.Pop(0), nullptr);

    g_itemsDeleted = 0;
    for (int i = 1; i <= 3; ++i) {
        Item* item = HeapNew<Item>();
        item->value = i;
        ASSERT_EQ(q.Push(item), 1);
    }
    Item* first = q.Pop(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, 1);
    HeapDelete(first);
    q.Clear();
    EXPECT_EQ(g_itemsDeleted, 3);
    EXPECT_EQ(q.Count(), 0u);
}
