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

// Taking the root must leave every entry where moving the last entry to the root and sifting it down
// by the tie rules would: the search's choice between equal paths follows the heap's layout. Labels of
// few values, so that ties are everywhere; each pop is checked against that sift done here on a copy.
// The values include the ends of the label range: the heap's entries past the last and above the root
// hold keys there, and a walk must still take a real child over the one past the end and stop at the
// root. Now and then a queued label is lowered to the least value and sifted up, as the search does.
TEST(NodeHeapTest, TakingTheRootLeavesTheLayoutOfSiftingTheLastEntryDown) {
    struct Case {
        const char* name;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {"small labels", {0, 1, 2, 3, 4}},
        {"the ends of the range", {INT32_MIN, INT32_MIN + 1, 0, INT32_MAX - 1, INT32_MAX}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CPageHeap pages{1048576, CSyncLock::kCriticalSection, false};
        NodeHeap heap{SearchMemory(&pages)};
        constexpr int32_t kNodes = 400;
        std::mt19937 random(11);
        std::vector<int32_t> labels(kNodes);
        ASSERT_TRUE(heap.Init(kNodes));
        int32_t next = 0;
        while (next < kNodes || !heap.Empty()) {
            if (next < kNodes && (heap.Empty() || random() % 3 != 0)) {
                labels[size_t(next)] = test.values[random() % test.values.size()];
                heap.Push(next++, labels.data());
                if (random() % 8 == 0) {
                    const int32_t lowered = heap.At(1 + int32_t(random() % uint32_t(heap.Count())));
                    labels[size_t(lowered)] = test.values[0];
                    heap.SiftUp(lowered, labels.data());
                }
                for (int32_t i = 1; i <= heap.Count(); ++i) {
                    ASSERT_EQ(heap.Place(heap.At(i)), i);
                    if (i > 1) {
                        ASSERT_LE(labels[size_t(heap.At(i / 2))], labels[size_t(heap.At(i))]) << "entry " << i;
                    }
                }
                continue;
            }
            std::vector<int32_t> expected(size_t(heap.Count()) + 1);
            for (int32_t i = 1; i <= heap.Count(); ++i)
                expected[size_t(i)] = heap.At(i);
            const int32_t root = expected[1];
            const int32_t count = heap.Count() - 1;
            const int32_t moving = expected[size_t(heap.Count())];
            int32_t p = 1;
            for (int32_t c = 2; c <= count; c = 2 * p) {
                if (c < count && labels[size_t(expected[size_t(c)])] > labels[size_t(expected[size_t(c + 1)])]) ++c;
                if (labels[size_t(moving)] < labels[size_t(expected[size_t(c)])]) break;
                expected[size_t(p)] = expected[size_t(c)];
                p = c;
            }
            if (count > 0) expected[size_t(p)] = moving;
            EXPECT_EQ(heap.PopRoot(labels.data()), root);
            ASSERT_EQ(heap.Count(), count);
            // Where the hole stays above the last level its entry is copied onto itself: no place of
            // the node taken, or of the one moved up from there, may be written on the way.
            ASSERT_FALSE(heap.Contains(root));
            for (int32_t i = 1; i <= count; ++i) {
                ASSERT_EQ(heap.At(i), expected[size_t(i)]) << "entry " << i;
                ASSERT_EQ(heap.Place(heap.At(i)), i);
            }
        }
    }
}

// A paused search keeps only its heap's nodes in order and takes the search up again from them: the
// heap made from them must pop, tie for tie, as the one they were read from, and take further pushes
// and lowered labels the same way. Nodes out of range or met twice are refused.
TEST(NodeHeapTest, AHeapRestoredFromItsNodesGoesOnAsTheOneTheyWereReadFrom) {
    CPageHeap pages{1048576, CSyncLock::kCriticalSection, false};
    NodeHeap original{SearchMemory(&pages)};
    NodeHeap restored{SearchMemory(&pages)};
    constexpr int32_t kNodes = 300;
    std::mt19937 random(5);
    std::vector<int32_t> labels(kNodes);
    ASSERT_TRUE(original.Init(kNodes));
    for (int32_t n = 0; n < kNodes / 2; ++n) {
        labels[size_t(n)] = int32_t(random() % 7);
        original.Push(n, labels.data());
    }
    for (int32_t k = 0; k < 40; ++k)
        original.PopRoot(labels.data());
    std::vector<int32_t> nodes;
    for (int32_t i = 0; i < original.Count(); ++i)
        nodes.push_back(original.Entries()[i].node);
    ASSERT_TRUE(restored.Restore(kNodes, nodes.data(), int32_t(nodes.size()), labels.data()));
    for (int32_t i = 1; i <= original.Count(); ++i) {
        ASSERT_EQ(restored.At(i), original.At(i));
        ASSERT_EQ(restored.Place(restored.At(i)), i);
    }
    // The same moves on both: new nodes pushed, queued labels lowered, and every node taken.
    std::vector<int32_t> a, b;
    for (int32_t n = kNodes / 2; n < kNodes; ++n) {
        labels[size_t(n)] = int32_t(random() % 7);
        original.Push(n, labels.data());
        restored.Push(n, labels.data());
        const int32_t lowered = original.At(1 + int32_t(random() % uint32_t(original.Count())));
        if (labels[size_t(lowered)] > 0) --labels[size_t(lowered)];
        original.SiftUp(lowered, labels.data());
        restored.SiftUp(lowered, labels.data());
        if (n % 3 == 0) {
            a.push_back(original.PopRoot(labels.data()));
            b.push_back(restored.PopRoot(labels.data()));
        }
    }
    const std::vector<int32_t> restOfA = Drain(original, labels.data()), restOfB = Drain(restored, labels.data());
    a.insert(a.end(), restOfA.begin(), restOfA.end());
    b.insert(b.end(), restOfB.begin(), restOfB.end());
    EXPECT_EQ(a, b);

    struct Refused {
        const char* what;
        std::vector<int32_t> nodes;
    } refused[] = {{"a node past the end", {0, kNodes}}, {"a node below 0", {-1}}, {"a node twice", {3, 4, 3}}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(restored.Restore(kNodes, r.nodes.data(), int32_t(r.nodes.size()), labels.data())) << r.what;
        EXPECT_TRUE(restored.Empty()) << r.what;
        for (int32_t n = 0; n < kNodes; ++n)
            ASSERT_FALSE(restored.Contains(n)) << r.what;
    }
}
