#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/LockedPtrArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/RefPtr.h"
#include "testsupport/PassCount.h"

namespace {

// A record that notes its destruction, so that tests see exactly which elements were released.
struct Tracked {
    Tracked(int idValue, std::vector<int>* journalOut) : id(idValue), journal(journalOut) {}
    Tracked(const Tracked&) = default;
    ~Tracked() {
        if (journal) journal->push_back(id);
    }
    int id;
    std::vector<int>* journal;
};

struct Shape {
    virtual ~Shape() = default;
};

struct Circle final : Shape {
    explicit Circle(int* destroyedOut) : destroyed(destroyedOut) {}
    ~Circle() override { ++*destroyed; }
    int* destroyed;
};

class Counted {
public:
    explicit Counted(int* deletedOut) : deleted(deletedOut) {}
    void AddRef() { ++refs; }
    void Release() {
        if (--refs == 0) HeapDelete(this);
    }
    ~Counted() { ++*deleted; }
    int refs = 1;

private:
    int* deleted;
};

std::vector<int> Ids(const OwnedPtrArray<Tracked>& a) {
    std::vector<int> ids;
    for (uint32_t i = 0; i < a.Count(); ++i)
        ids.push_back(a.GetAt(i) ? a.GetAt(i)->id : 0);
    return ids;
}

// An owning array of records 1..n.
void Fill(OwnedPtrArray<Tracked>& a, int n, std::vector<int>* journal) {
    for (int id = 1; id <= n; ++id)
        ASSERT_NE(a.Append(HeapNew<Tracked>(id, journal)), CPtrArray::kFailed);
}

} // namespace

TEST(CPtrArray, DestructionReleasesOwnedElementsOnceAndBorrowedOnesNever) {
    std::vector<int> journal;
    {
        OwnedPtrArray<Tracked> owning;
        Fill(owning, 3, &journal);
        owning.SetAt(4, HeapNew<Tracked>(5, &journal)); // slot 3 stays empty
    }
    EXPECT_EQ(journal, (std::vector<int>{1, 2, 3, 5}));

    journal.clear();
    Tracked first(1, &journal), second(2, &journal);
    {
        OwnedPtrArray<Tracked> borrowing;
        borrowing.SetOwnsElements(false);
        for (Tracked* t : {&first, &second})
            borrowing.Append(t);
        borrowing.RemoveAt(0);
        borrowing.SetAt(0, nullptr);
        borrowing.Clear();
    }
    EXPECT_TRUE(journal.empty());
}

TEST(CPtrArray, PolymorphicElementsGoThroughTheirOwnDestructor) {
    int destroyed = 0;
    {
        OwnedPtrArray<Shape> shapes;
        shapes.Append(HeapNew<Circle>(&destroyed));
        shapes.Append(HeapNew<Circle>(&destroyed));
        shapes.RemoveAt(1);
        EXPECT_EQ(destroyed, 1);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(CPtrArray, RemoveAtReleasesAndClosesTheGap) {
    std::vector<int> journal;
    OwnedPtrArray<Tracked> a;
    Fill(a, 4, &journal);

    a.RemoveAt(4);
    a.RemoveAt(100);
    EXPECT_TRUE(journal.empty()) << "at or past the count nothing changes";
    EXPECT_EQ(a.Count(), 4u);

    a.RemoveAt(1);
    a.RemoveAt(2);
    EXPECT_EQ(journal, (std::vector<int>{2, 4}));
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 3}));
    EXPECT_EQ(a.GetAt(2), nullptr) << "out of range reads as null";
}

TEST(CPtrArray, SetAtPastTheEndLeavesNullSlots) {
    std::vector<int> journal;
    OwnedPtrArray<Tracked> a; // growth step 8
    Fill(a, 2, &journal);

    ASSERT_EQ(a.SetAt(4, HeapNew<Tracked>(5, &journal)), 1);
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 2, 0, 0, 5}));
    EXPECT_EQ(a.Capacity(), 8u) << "spare capacity is used in place";

    ASSERT_EQ(a.SetAt(20, HeapNew<Tracked>(21, &journal)), 1);
    EXPECT_EQ(a.Count(), 21u);
    EXPECT_EQ(a.Capacity(), 27u) << "8, 12, 18, 27";
    for (uint32_t i = 5; i < 20; ++i)
        EXPECT_EQ(a.GetAt(i), nullptr);
    EXPECT_TRUE(journal.empty());
}

TEST(CPtrArray, AddAtFreeSlotFillsTheFirstHoleBeforeAppending) {
    std::vector<int> journal;
    OwnedPtrArray<Tracked> a;
    Fill(a, 3, &journal);
    a.SetAt(1, nullptr);
    EXPECT_EQ(a.AddAtFreeSlot(HeapNew<Tracked>(7, &journal)), 1u);
    EXPECT_EQ(a.AddAtFreeSlot(HeapNew<Tracked>(8, &journal)), 3u);
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 7, 3, 8}));
    EXPECT_EQ(journal, (std::vector<int>{2}));
}

TEST(CPtrArray, SetAtOnAnOccupiedSlotReleasesTheOldElement) {
    std::vector<int> journal;
    OwnedPtrArray<Tracked> a;
    Fill(a, 3, &journal);

    a.SetAt(1, HeapNew<Tracked>(20, &journal));
    EXPECT_EQ(journal, std::vector<int>{2});
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 20, 3}));

    a.SetAt(1, a.GetAt(1));
    EXPECT_EQ(journal, std::vector<int>{2}) << "storing the element already there keeps it";
    EXPECT_EQ(a.GetAt(1)->id, 20);
}

TEST(CPtrArray, RemoveHeadDetachesWithoutReleasing) {
    std::vector<int> journal;
    OwnedPtrArray<Tracked> a;
    EXPECT_EQ(a.RemoveHead(), nullptr);

    Fill(a, 1, &journal);
    Tracked* head = a.RemoveHead();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->id, 1);
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_TRUE(journal.empty());
    HeapDelete(head);
}

TEST(CPtrArray, ClearFromKeepsStorageAndClearFreesIt) {
    std::vector<int> journal;
    OwnedPtrArray<Tracked> a;
    Fill(a, 5, &journal);

    a.ClearFrom(3);
    EXPECT_EQ(journal, (std::vector<int>{4, 5}));
    EXPECT_EQ(Ids(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.Capacity(), 8u);
    a.ClearFrom(10);
    EXPECT_EQ(a.Count(), 3u) << "a start past the end neither releases nor extends";

    a.Clear();
    EXPECT_EQ(journal, (std::vector<int>{4, 5, 1, 2, 3}));
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
}

TEST(CPtrArray, AppendCopyOwnsACopyOrBorrowsTheOriginal) {
    std::vector<int> journal;
    Tracked original(7, &journal);
    {
        OwnedPtrArray<Tracked> owning;
        ASSERT_EQ(owning.AppendCopy(&original), 1u);
        ASSERT_EQ(owning.SetAtCopy(2, &original), 1);
        EXPECT_NE(owning.GetAt(0), &original);
        EXPECT_EQ(Ids(owning), (std::vector<int>{7, 0, 7}));

        OwnedPtrArray<Tracked> borrowing;
        borrowing.SetOwnsElements(false);
        borrowing.AppendCopy(&original);
        borrowing.SetAtCopy(1, &original);
        EXPECT_EQ(borrowing.GetAt(0), &original);
        EXPECT_EQ(borrowing.GetAt(1), &original);
    }
    EXPECT_EQ(journal, (std::vector<int>{7, 7})) << "only the two copies";
}

TEST(RefCountedPtrArray, CopyTakesAReferenceOnEachElementAndReleaseGivesItBack) {
    int deleted = 0;
    Counted* a = HeapNew<Counted>(&deleted);
    Counted* b = HeapNew<Counted>(&deleted);
    OwnedPtrArray<Counted> source;
    source.SetOwnsElements(false);
    source.Append(a);
    source.SetAt(2, b);
    {
        RefCountedPtrArray<Counted> copy;
        copy.CopyFromAddRef(source);
        EXPECT_EQ(copy.Count(), 2u) << "empty slots are skipped";
        EXPECT_EQ(copy.GetAt(1), b);
        EXPECT_EQ(a->refs, 2);
        EXPECT_EQ(b->refs, 2);

        copy.CopyFromAddRef(source);
        EXPECT_EQ(a->refs, 2) << "the earlier references were given back first";
    }
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(a->refs, 1);
    a->Release();
    b->Release();
    EXPECT_EQ(deleted, 2);
}

TEST(RefPtr, ReleaseDropsOneReferenceAndEmptiesTheHolder) {
    int deleted = 0;
    Counted* object = HeapNew<Counted>(&deleted);
    object->AddRef();
    RefPtr<Counted> holder(object);

    holder.Release();
    EXPECT_FALSE(holder);
    EXPECT_EQ(object->refs, 1);
    EXPECT_EQ(deleted, 0);
    holder.Release();
    EXPECT_EQ(object->refs, 1) << "an empty holder does nothing";

    {
        RefPtr<Counted> last(object);
        RefPtr<Counted> moved(std::move(last));
        EXPECT_FALSE(last);
    }
    EXPECT_EQ(deleted, 1) << "the last reference deletes";
}

TEST(LockedPtrArrayConcurrent, ReadersSeeNullOrTheStoredElement) {
    constexpr uint32_t kElements = 200;
    std::vector<int> journal;
    LockedPtrArray<Tracked> shared;
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    testsupport::PassCount passes;

    std::thread reader([&] {
        while (!done.load()) {
            for (uint32_t i = 0; i < kElements + 5; ++i) {
                Tracked* t = shared.GetAt(i);
                if (t != nullptr && (i >= kElements || t->id != int(i))) ++wrong;
            }
            passes.Add();
        }
    });
    // An element is appended after each pass of the reader: the two interleave whatever the scheduler does.
    int seen = 0;
    uint32_t appended = 0;
    for (; appended < kElements && passes.WaitPast(&seen); ++appended) {
        Tracked* t = HeapNew<Tracked>(int(appended), nullptr);
        CLockGuard guard(shared.Lock());
        shared.Append(t);
    }
    done = true;
    reader.join();

    EXPECT_EQ(appended, kElements) << "the reader stopped reading";
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(shared.Count(), kElements);
    EXPECT_EQ(shared.GetAt(kElements), nullptr);
}
