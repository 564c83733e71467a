#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/IntHashMap.h"
#include "dqorutil/PtrHashTable.h"
#include "dqorutil/StrHashMap.h"

namespace {

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

constexpr uint32_t kBuckets = 17;

struct Counted : PtrHashTable::Element {
    Counted(uint32_t k, int* deaths) : key(k), deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    uint32_t HashKey() const override { return key; }
    uint32_t key;
    int* deaths;
};

} // namespace

TEST(StrHashMap, HashValuesAndBuckets) {
    EXPECT_EQ(StrHashMap::HashValue(W(u"a")), 6381920u);
    EXPECT_EQ(StrHashMap::HashValue(W(u"abc")), 1667457634u);
    // Only the low byte of the last character survives its shift by 24.
    EXPECT_EQ(StrHashMap::HashValue(W(u"x\u0178")), 0x78u ^ 0x7800u ^ 0x01780000u ^ 2u ^ 0x78000000u);
    StrHashMap map(kBuckets);
    EXPECT_EQ(map.Hash(W(u"abc")), 3u);
    EXPECT_EQ(map.Hash(W(u"")), 0u);
    EXPECT_EQ(map.Hash(CWideString()), 0u);
}

TEST(StrHashMap, FindsExactKeysAndRefusesDuplicates) {
    StrHashMap map(kBuckets);
    EXPECT_EQ(map.Insert(W(u"ab"), 1), nullptr) << "no buckets yet";
    EXPECT_EQ(map.Find(W(u"ab")), nullptr);
    ASSERT_NE(map.AllocBuckets(), nullptr);
    ASSERT_NE(map.Insert(W(u"ab"), 1), nullptr);
    ASSERT_NE(map.Insert(W(u"AB"), 2), nullptr) << "keys are case-sensitive";
    ASSERT_NE(map.Insert(CWideString(), 3), nullptr);
    EXPECT_EQ(map.Insert(W(u""), 4), nullptr) << "the empty key and a key without text are one key";
    EXPECT_EQ(map.Insert(W(u"ab"), 5), nullptr);
    EXPECT_EQ(map.Count(), 3u);
    EXPECT_EQ(map.Find(W(u"ab"))->value, 1u);
    EXPECT_EQ(map.Find(W(u"AB"))->value, 2u);
    EXPECT_EQ(map.BucketHead(0)->value, 3u);
    EXPECT_EQ(map.Find(W(u"abc")), nullptr);
}

TEST(StrHashMap, CollidingKeysChainNewestFirst) {
    StrHashMap map(1);
    ASSERT_NE(map.AllocBuckets(), nullptr);
    map.Insert(W(u"first"), 1);
    map.Insert(W(u"second"), 2);
    EXPECT_EQ(map.Find(W(u"first"))->value, 1u);
    EXPECT_EQ(map.Find(W(u"second"))->value, 2u);
    EXPECT_EQ(map.BucketHead(0)->value, 2u);
}

// Declaration paths of one length that differ only inside: the full-text hash must spread them where
// the sampled one would pile them up, and a path's prefix is found without a key of its own.
TEST(StrHashMap, FullTextKeysSpreadAndPrefixesAreFound) {
    constexpr uint32_t kSpreadBuckets = 101;
    StrHashMap map(kSpreadBuckets, true, StrHashMap::kFullText);
    ASSERT_NE(map.AllocBuckets(), nullptr);
    std::vector<uint32_t> used(kSpreadBuckets, 0);
    for (int k = 10; k < 60; ++k) {
        CWideString path;
        path.AssignNarrow(("doc\\Dialog" + std::to_string(k) + "\\Button").c_str());
        ASSERT_NE(map.Insert(path, uintptr_t(k)), nullptr);
        used[map.Hash(path)] = 1;
    }
    uint32_t buckets = 0;
    for (uint32_t u : used)
        buckets += u;
    EXPECT_GE(buckets, 30u);
    ASSERT_NE(map.Insert(W(u"doc\\Dialog42"), 1000), nullptr);
    const char16_t* child = u"doc\\Dialog42\\Button";
    const StrHashMap::Node* parent = map.Find(child, 12);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->value, 1000u);
    EXPECT_EQ(map.Find(child, 11), nullptr);
    EXPECT_EQ(map.Find(child, 19)->value, 42u);
}

TEST(StrHashMap, KeysShareTheCallersTextAndAreReleased) {
    CWideString key = W(u"shared key");
    {
        StrHashMap map(kBuckets);
        ASSERT_NE(map.AllocBuckets(), nullptr);
        map.Insert(key, 7);
        EXPECT_EQ(map.Find(key)->key.GetHeader(), key.GetHeader());
        EXPECT_EQ(key.GetHeader()->refCount.load(), 2);
        map.Clear();
        EXPECT_EQ(map.Count(), 0u);
        EXPECT_EQ(key.GetHeader()->refCount.load(), 1);
        map.Insert(key, 8);
        map.Destroy();
        EXPECT_EQ(map.Find(key), nullptr);
        ASSERT_NE(map.AllocBuckets(), nullptr) << "usable again after Destroy";
        map.Insert(key, 9);
    }
    EXPECT_EQ(key.GetHeader()->refCount.load(), 1);
}

TEST(IntHashMap, FindsByKeyModuloBuckets) {
    IntHashMap map(kBuckets);
    EXPECT_EQ(map.Find(5), nullptr);
    ASSERT_NE(map.AllocBuckets(), nullptr);
    int a = 0, b = 0;
    ASSERT_NE(map.InsertNode(5, &a), nullptr);
    ASSERT_NE(map.InsertNode(5 + kBuckets, &b), nullptr);
    ASSERT_NE(map.InsertNode(0xFFFFFFFFu, &b), nullptr);
    EXPECT_EQ(map.BucketOf(0xFFFFFFFFu), 0xFFFFFFFFu % kBuckets) << "unsigned";
    EXPECT_EQ(map.Find(5)->value, &a);
    EXPECT_EQ(map.Find(5 + kBuckets)->value, &b);
    EXPECT_EQ(map.Find(6), nullptr);
    EXPECT_EQ(map.Count(), 3u);
    // Removal unlinks from the middle of a chain and leaves the other nodes of the bucket.
    EXPECT_EQ(map.Remove(5), 1);
    EXPECT_EQ(map.Remove(5), 0);
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_EQ(map.Find(5 + kBuckets)->value, &b);
    EXPECT_EQ(map.Count(), 2u);
}

TEST(PtrHashTable, ClearReleasesOwnedElementsOnce) {
    int deaths = 0;
    {
        PtrHashTable table(kBuckets);
        for (uint32_t k : {1u, 2u, 1u + kBuckets})
            table.Insert(HeapNew<Counted>(k, &deaths));
        EXPECT_EQ(table.Count(), 3u);
        table.Clear();
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(table.Count(), 0u);
        table.Insert(HeapNew<Counted>(4, &deaths));
    }
    EXPECT_EQ(deaths, 4) << "destruction releases what is left";

    Counted kept(1, &deaths);
    PtrHashTable borrowing(kBuckets);
    borrowing.SetOwnsElements(false);
    borrowing.Insert(&kept);
    borrowing.Clear();
    EXPECT_EQ(deaths, 4) << "elements survive a table that does not own them";
}

TEST(PtrHashTable, CollectElementsInBucketOrderNewestFirst) {
    int deaths = 0;
    PtrHashTable table(kBuckets);
    table.SetOwnsElements(false);
    std::vector<Counted> elements = {
        {3, &deaths}, {3 + kBuckets, &deaths}, {3 + 2 * kBuckets, &deaths}, {1, &deaths}};
    for (Counted& e : elements)
        table.Insert(&e);
    table.Insert(nullptr);
    CDynArray<PtrHashTable::Element*> out;
    EXPECT_EQ(table.CollectElements(&out), 0);
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(out[0], &elements[3]);
    EXPECT_EQ(out[1], &elements[2]);
    EXPECT_EQ(out[2], &elements[1]);
    EXPECT_EQ(out[3], &elements[0]);
    table.Clear();
}

TEST(PtrHashTable, AllocateWithoutBucketsKeepsOnlyThePool) {
    PtrHashTable table(0);
    EXPECT_TRUE(table.HasNodePool()) << "the pool is made before the bucket count is looked at";
    EXPECT_EQ(table.Allocate(), nullptr);
    EXPECT_FALSE(table.IsAllocated());
    int deaths = 0;
    auto* refused = HeapNew<Counted>(1, &deaths);
    table.Insert(refused);
    EXPECT_EQ(table.Count(), 0u) << "an unallocated table takes nothing";
    EXPECT_EQ(deaths, 0) << "and the refused element stays the caller's";
    HeapDelete(refused);
}

TEST(PtrHashTable, SecondAllocateChangesNothing) {
    PtrHashTable table(kBuckets);
    PtrHashTable::Node** buckets = table.Allocate();
    ASSERT_NE(buckets, nullptr);
    EXPECT_EQ(table.Allocate(), buckets);
    EXPECT_TRUE(table.IsAllocated());
}

TEST(PtrHashTable, KeysAreTakenUnsigned) {
    // Before the table: the table's destructor releases the element, which counts into it.
    int deaths = 0;
    PtrHashTable table(251);
    EXPECT_EQ(table.BucketOf(0xC0000001u), 156u);
    table.Insert(HeapNew<Counted>(0xC0000001u, &deaths));
    ASSERT_NE(table.BucketHead(156), nullptr);
    EXPECT_EQ(table.BucketHead(156)->element->HashKey(), 0xC0000001u);
}

TEST(PtrHashTable, NewBucketCountEmptiesTheTable) {
    int deaths = 0;
    PtrHashTable table(kBuckets);
    auto* first = HeapNew<Counted>(5, &deaths);
    table.Insert(first);
    table.Insert(HeapNew<Counted>(6, &deaths));
    EXPECT_TRUE(table.SetBucketCount(3));
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.BucketCount(), 3u);
    EXPECT_EQ(table.BucketHead(table.BucketOf(5)), nullptr) << "an earlier key finds nothing";
    EXPECT_FALSE(table.SetBucketCount(0));
    EXPECT_FALSE(table.IsAllocated());
}

TEST(PtrHashTable, RemoveUnlinksOneNode) {
    int deaths = 0;
    PtrHashTable table(1);
    auto* a = HeapNew<Counted>(1, &deaths);
    auto* b = HeapNew<Counted>(2, &deaths);
    table.Insert(a);
    table.Insert(b);
    EXPECT_EQ(table.Remove(a), 1);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.BucketHead(0)->element, b);
    EXPECT_EQ(table.BucketHead(0)->next, nullptr);
    Counted stranger(1, &deaths);
    EXPECT_EQ(table.Remove(&stranger), 0);
    EXPECT_EQ(table.Count(), 1u);
}
