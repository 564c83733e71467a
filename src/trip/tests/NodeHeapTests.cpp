#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dqorutil/CPageHeap.h"
#include "trip/route/NodeHeap.h"

namespace {

std::vector<int32_t> Drain(NodeHeap& heap, const int32_t* labels) {
    std::vector<int32_t> order;
    while (!heap.Empty())
        order.push_back(heap.PopRoot(labels));
    return order;
}

} // namespace

TEST(NodeHeapTest, EqualLabelsStopBelowAParentAndPassChildrenLeftFirst) {
    CPageHeap pages{262144, CSyncLock::kCriticalSection, false};
    NodeHeap heap{SearchMemory(&pages)};
    // Node 0 is cheapest; 1, 2 and 3 tie. Pushed in order, 3 stops below its equal parent 1.
    const int32_t labels[] = {1, 3, 3, 3};
    ASSERT_TRUE(heap.Init(4));
    for (int32_t n = 0; n < 4; ++n)
        heap.Push(n, labels);
    EXPECT_EQ(heap.At(1), 0);
    EXPECT_EQ(heap.At(2), 1);
    EXPECT_EQ(heap.At(4), 3) << "an equal parent stops the node moving up";
    // Taking 0 moves 3 to the root; it passes its equal children, taking the left one (1) up.
    EXPECT_EQ(Drain(heap, labels), (std::vector<int32_t>{0, 1, 3, 2}));
    for (int32_t n = 0; n < 4; ++n)
        EXPECT_FALSE(heap.Contains(n));
}

TEST(NodeHeapTest, LoweredLabelsComeOutInOrderWithPlacesKept) {
    CPageHeap pages{1048576, CSyncLock::kCriticalSection, false};
    NodeHeap heap{SearchMemory(&pages)};
    constexpr int32_t kNodes = 500;
    std::mt19937 random(7);
    std::vector<int32_t> labels(kNodes);
    ASSERT_TRUE(heap.Init(kNodes));
    for (int32_t n = 0; n < kNodes; ++n) {
        labels[size_t(n)] = int32_t(random() % 1000);
        heap.Push(n, labels.data());
    }
    // Lower some labels in place, as the search does, and sift them up.
    for (int32_t n = 0; n < kNodes; n += 3) {
        labels[size_t(n)] /= 2;
        heap.SiftUp(n, labels.data());
    }
    for (int32_t i = 1; i <= heap.Count(); ++i)
        ASSERT_EQ(heap.Place(heap.At(i)), i);
    const std::vector<int32_t> order = Drain(heap, labels.data());
    ASSERT_EQ(order.size(), size_t(kNodes));
    for (size_t i = 1; i < order.size(); ++i)
        ASSERT_LE(labels[size_t(order[i - 1])], labels[size_t(order[i])]) << i;

    // Init empties the heap for the next search.
    heap.Push(4, labels.data());
    ASSERT_TRUE(heap.Init(kNodes));
    EXPECT_TRUE(heap.Empty());
    EXPECT_FALSE(heap.Contains(4));
}
