#include "poi/POICategory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "POITestSupport.h"
#include "poi/POIImages.h"

namespace {

using poitest::U;
using poitest::W;

class POICategoryTest : public poitest::PlacesFixture {
protected:
    void TearDown() override {
        POIImages_ClearNames();
        PlacesFixture::TearDown();
    }

    static POICategoryRef Node(uint16_t id, uint16_t parent, const char16_t* name, int32_t count,
                               const char16_t* key = u"") {
        POICategoryRef ref;
        POICategory::Create(ref, id, parent, W(name), W(key), {0, 0}, count);
        return ref;
    }

    // A set's tree: 10 Food (3) { 11 Restaurant (5), 12 Cafe (2) }, 20 Fuel (4).
    static POICategoryRef SetTree() {
        POICategoryRef root;
        POICategoryRef::InitRoot(root);
        POICategoryRef food = Node(10, 2, u"Food", 3);
        POICategory::InsertChildSorted(food, Node(11, 10, u"Restaurant", 5));
        POICategory::InsertChildSorted(food, Node(12, 10, u"Cafe", 2));
        POICategory::InsertChildSorted(root, food);
        POICategory::InsertChildSorted(root, Node(20, 2, u"Fuel", 4));
        return root;
    }

    static void MergeAll(POICategoryRef& tree, const POICategoryRef& set) {
        for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(set); ++i) {
            POICategoryRef entry;
            POICategoryRef::GetEntry(set, entry, i);
            POICategory::Merge(tree, entry);
        }
    }
    static void UnmergeAll(POICategoryRef& tree, const POICategoryRef& set) {
        for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(set); ++i) {
            POICategoryRef entry;
            POICategoryRef::GetEntry(set, entry, i);
            POICategory::Unmerge(tree, entry);
        }
    }

    static int32_t CountOf(const POICategoryRef& tree, uint16_t id) {
        POICategoryRef found;
        return POICategory::FindById(tree, id, found, false) ? found->GetOwnCount() : -1;
    }

    // The ids of the listing, in order.
    static std::vector<uint16_t> Listing(const POICategoryRef& ref) {
        std::vector<uint16_t> ids;
        for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(ref); ++i) {
            POICategoryRef e;
            POICategoryRef::GetEntry(ref, e, i);
            ids.push_back(e.Id());
        }
        return ids;
    }
};

TEST_F(POICategoryTest, AChangeThroughOneReferenceCopiesOnlyThePathToTheNode) {
    POICategoryRef mine = SetTree();
    POICategoryRef theirs = mine;
    POICategoryRef* food = POICategory::FindNodeById(mine, 10);
    ASSERT_NE(food, nullptr);
    POICategoryRef* restaurant = POICategory::FindNodeById(*food, 11);
    const POICategory* fuelBefore = POICategory::FindNodeById(theirs, 20)->Node();
    const POICategory* cafeBefore = POICategory::FindNodeById(theirs, 12)->Node();

    // Detach the path as the tree's own operations do, then rename.
    ASSERT_TRUE(POICategoryRef::Detach(mine));
    food = POICategory::FindNodeById(mine, 10);
    ASSERT_TRUE(POICategoryRef::Detach(*food));
    restaurant = POICategory::FindNodeById(*food, 11);
    POICategory::SetName(*restaurant, W(u"Diner"));

    POICategoryRef seen;
    ASSERT_TRUE(POICategory::FindById(theirs, 11, seen, false));
    EXPECT_EQ(U(seen->GetName()), u"Restaurant") << "the other holder's tree is unchanged";
    ASSERT_TRUE(POICategory::FindById(mine, 11, seen, false));
    EXPECT_EQ(U(seen->GetName()), u"Diner");
    EXPECT_NE(mine.Node(), theirs.Node());
    EXPECT_EQ(POICategory::FindNodeById(mine, 20)->Node(), fuelBefore) << "off the path nodes stay shared";
    EXPECT_EQ(POICategory::FindNodeById(mine, 12)->Node(), cafeBefore);
}

TEST_F(POICategoryTest, MergingCountsSetsAndUnmergingTakesThemOutAgain) {
    POICategoryRef manager;
    POICategoryRef::InitRoot(manager);
    const POICategoryRef set = SetTree();
    MergeAll(manager, set);
    MergeAll(manager, set);
    EXPECT_EQ(CountOf(manager, 10), 6);
    EXPECT_EQ(CountOf(manager, 11), 10);
    EXPECT_EQ(CountOf(manager, 20), 8);
    EXPECT_EQ(CountOf(set, 11), 5) << "merging never changes the set's own nodes";

    UnmergeAll(manager, set);
    EXPECT_EQ(CountOf(manager, 11), 5);
    EXPECT_EQ(CountOf(manager, 20), 4);
    UnmergeAll(manager, set);
    EXPECT_EQ(POICategoryRef::GetEntryCount(manager), 0u) << "counts at 0 and no children: gone";
}

TEST_F(POICategoryTest, AConflictingOrOrphanedCategoryStaysOutWithItsSubtree) {
    POICategoryRef manager;
    POICategoryRef::InitRoot(manager);
    MergeAll(manager, SetTree());

    POICategoryRef other;
    POICategoryRef::InitRoot(other);
    POICategoryRef food = Node(10, 2, u"Groceries", 1); // same id, another name
    POICategory::InsertChildSorted(food, Node(13, 10, u"Bakery", 1));
    struct Case {
        POICategoryRef entry;
        bool merged;
    };
    const Case cases[] = {
        {food, false},
        {Node(99, 77, u"Orphan", 1), false}, // parent not in the tree
        {Node(30, 2, u"Hotel", 1), true},
        {Node(14, 10, u"Pub", 1), true}, // found under its parent wherever it lies
        {Node(0, 2, u"Root", 1), false},
        {Node(2, 2, u"Tree", 1), true}, // id 2 is skipped as merged
    };
    for (const Case& c : cases)
        EXPECT_EQ(POICategory::Merge(manager, c.entry), c.merged) << U(c.entry->GetName()).size();
    EXPECT_EQ(CountOf(manager, 13), -1) << "the conflicting category's subtree stays out";
    EXPECT_EQ(CountOf(manager, 10), 3);
    EXPECT_EQ(CountOf(manager, 30), 1);
    EXPECT_EQ(CountOf(manager, 14), 1);
    EXPECT_EQ(CountOf(manager, 99), -1);
}

TEST_F(POICategoryTest, RecordsNamingThemselvesOrADescendantAsParentNeverLoop) {
    POICategoryRef tree;
    POICategoryRef::InitRoot(tree);
    auto record = [](uint16_t id, uint16_t parent) {
        POICategoryRecord r;
        r.id = id;
        r.parentId = parent;
        std::memcpy(r.name, "n", 1);
        return r;
    };
    const POICategoryRecord records[] = {record(5, 5), record(6, 2), record(7, 6), record(6, 7), record(8, 8)};
    for (const POICategoryRecord& r : records) {
        POICategoryRef node;
        POICategory::CreateFromRecord(node, r);
        POICategory::Merge(tree, node);
    }
    CDynArray<uint16_t> ids;
    POICategory::CollectIds(tree, ids);
    // 5 and 8 find no parent; the second 6 is a new node below 7, not 6 itself.
    ASSERT_EQ(ids.Count(), 4u);
    EXPECT_EQ(ids[1], 6);
    EXPECT_EQ(ids[2], 7);
    EXPECT_EQ(ids[3], 6);
    // A shared node offered below its own subtree stays out.
    POICategoryRef* six = POICategory::FindNodeById(tree, 6);
    POICategoryRef again = *six;
    EXPECT_FALSE(POICategory::Merge(*POICategory::FindNodeById(tree, 7), again));
}

TEST_F(POICategoryTest, ListingsPutTheAnyEntryFirstAndAnswerTheRootPastTheEnd) {
    POICategoryRef tree = SetTree();
    POICategory::SetAnyFlag(tree, 1);
    EXPECT_EQ(Listing(tree), (std::vector<uint16_t>{2, 10, 20}));
    POICategoryRef any;
    POICategoryRef::GetEntry(tree, any, 0);
    EXPECT_EQ(U(any->GetName()), u"<Any Category>");
    EXPECT_EQ(any.Node(), POICategoryTree_GetAny()->Node()) << "the shared any category";

    POICategoryRef food;
    POICategoryRef::GetEntry(tree, food, 1);
    EXPECT_EQ(Listing(food), (std::vector<uint16_t>{10, 12, 11})) << "children carry the flag too";
    POICategoryRef anyFood;
    POICategoryRef::GetEntry(food, anyFood, 0);
    EXPECT_EQ(U(anyFood->GetName()), u"Any Food");
    EXPECT_EQ(anyFood->GetParentId(), 10);
    EXPECT_EQ(anyFood->GetOwnCount(), 10) << "the whole subtree";

    POICategoryRef past;
    POICategoryRef::GetEntry(tree, past, 3);
    EXPECT_EQ(past.Id(), 0);
    EXPECT_EQ(past.Node(), POICategoryTree_GetRoot()->Node());
}

TEST_F(POICategoryTest, TypeBitsChangeOverridesAndReportChangesAcrossTheSubtree) {
    using namespace POITypeBits;
    POICategoryRef tree = SetTree();
    POICategoryRef* food = POICategory::FindNodeById(tree, 10);

    // Already set at Food, but the walk reaches the children (which had the bit cleared below).
    POICategory::SetTypeBits(*POICategory::FindNodeById(tree, 11), kDrawn, false, false);
    EXPECT_TRUE(POICategory::SetTypeBits(*food, kDrawn, true, false));
    food = POICategory::FindNodeById(tree, 10);
    EXPECT_EQ(food->Node()->GetOverrideMask(), 0);
    EXPECT_EQ(POICategory::FindNodeById(tree, 11)->Node()->GetOverrideMask(), 0)
        << "back to the base mask: no override left";
    EXPECT_FALSE(POICategory::SetTypeBits(*food, kDrawn, true, false)) << "nothing to change anywhere";

    // A temporary bit is an override beside the base mask.
    EXPECT_TRUE(POICategory::SetTypeBits(*food, kAlert, true, false));
    food = POICategory::FindNodeById(tree, 10);
    EXPECT_EQ(food->Node()->GetOverrideMask(), kDefaultMask | kAlert | kOverrideActive);
    EXPECT_EQ(food->Node()->GetBaseMask(), kDefaultMask);
    // A permanent change reaches both masks while the override is active.
    EXPECT_TRUE(POICategory::SetTypeBits(*food, kSearchable, false, true));
    food = POICategory::FindNodeById(tree, 10);
    EXPECT_EQ(food->Node()->GetBaseMask(), kDefaultMask & ~kSearchable);
    EXPECT_EQ(food->Node()->GetEffectiveMask(), (kDefaultMask & ~kSearchable) | kAlert | kOverrideActive);
    // Clearing the temporary bit again makes the override equal the base: the subtree's overrides go.
    POICategory::SetTypeBits(*food, kAlert, false, false);
    food = POICategory::FindNodeById(tree, 10);
    EXPECT_EQ(food->Node()->GetOverrideMask(), 0);
    EXPECT_EQ(POICategory::FindNodeById(tree, 12)->Node()->GetOverrideMask(), 0);
}

TEST_F(POICategoryTest, MapLevelsAreInheritedAndRankLoweredByTheBit) {
    POICategoryRef tree;
    POICategoryRef::InitRoot(tree);
    POICategoryRef parent;
    POICategory::Create(parent, 10, 2, W(u"P"), W(u""), {3, 42}, 1);
    POICategoryRef child;
    POICategory::Create(child, 11, 10, W(u"C"), W(u""), {0, 0}, 1);
    POICategoryRef low;
    POICategory::Create(low, 12, 10, W(u"L"), W(u""), {5, 5}, 1);
    POICategoryRef first;
    POICategory::Create(first, 13, 10, W(u"F"), W(u""), {5, 1}, 1);
    POICategory::InsertChildSorted(parent, child);
    POICategory::InsertChildSorted(parent, low);
    POICategory::InsertChildSorted(parent, first);
    POICategory::InsertChildSorted(tree, parent);
    POICategory::SetTypeBits(*POICategory::FindNodeById(tree, 12), POITypeBits::kLowerRank, true, true);
    POICategory::SetTypeBits(*POICategory::FindNodeById(tree, 13), POITypeBits::kLowerRank, true, true);

    CDynArray<POIMapLevelEntry> out;
    POICategory::CollectMapLevels(tree, out, 0, {0, 255});
    std::vector<std::pair<int, int>> got;
    for (uint32_t i = 0; i < out.Count(); ++i)
        got.emplace_back(out[i].id, out[i].rank);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{10, 42}, {11, 42}, {13, 1}, {12, 4}}));
    CDynArray<POIMapLevelEntry> detailed;
    POICategory::CollectMapLevels(tree, detailed, 4, {0, 255});
    EXPECT_EQ(detailed.Count(), 2u) << "only levels 5 reach band 4";
}

TEST_F(POICategoryTest, MatchingIdsLeaveOutTheTreeRootAndNamesSortFolded) {
    POICategoryRef tree;
    POICategoryRef::InitRoot(tree);
    POICategoryRef notThere;
    POICategoryRef::SetToModuleRoot(notThere);
    POICategory::FindById(tree, 77, notThere, false);
    CDynArray<uint16_t> ids;
    POICategory::CollectMatchingIds(notThere, ids, POITypeBits::kDrawn);
    ASSERT_EQ(ids.Count(), 1u) << "the module root's mask 31 matches";
    EXPECT_EQ(ids[0], 0);
    CDynArray<uint16_t> none;
    POICategory::CollectMatchingIds(notThere, none, POITypeBits::kAlert);
    EXPECT_EQ(none.Count(), 0u);

    for (auto [id, name] : {std::pair{30, u"banana"}, {31, u"Apple"}, {32, u"cherry"}, {33, u"\u00e1pple2"}})
        POICategory::InsertChildSorted(tree, Node(uint16_t(id), 2, name, 1));
    EXPECT_EQ(Listing(tree), (std::vector<uint16_t>{31, 30, 32, 33})) << "inserted in ordinal order";
    POICategory::SortByName(tree);
    EXPECT_EQ(Listing(tree), (std::vector<uint16_t>{31, 33, 30, 32})) << "sorted with case and accents folded";
}

TEST_F(POICategoryTest, ChildrenWithoutImagesShowTheirAncestorsIcons) {
    POIImages_AddName(u"poi_food_2d");
    POIImages_AddName(u"poi_food_3d");
    POIImages_AddName(u"cat_poi_food_2d");
    POIImages_AddName(u"poi_cafe_2d"); // no 3D image: not its own icons
    POICategoryRef tree;
    POICategoryRef::InitRoot(tree);
    POICategoryRef food = Node(10, 2, u"Food", 1, u"food");
    POICategory::InsertChildSorted(food, Node(12, 10, u"Cafe", 1, u"cafe"));
    POICategory::InsertChildSorted(tree, food);
    POICategory::UpdateIconKeys(tree, CWideString(), true);
    EXPECT_EQ(U(POICategory::FindNodeById(tree, 12)->Node()->GetIconKey()), u"food");
    EXPECT_EQ(U(POICategory::GetListIconName(W(u"food"))), u"cat_poi_food_2d");
    EXPECT_EQ(U(POICategory::GetListIconName(W(u"cafe"))), u"cat_poi_other_2d");
    EXPECT_EQ(U(POICategory::GetListIconName(CWideString())), u"");
    CWideString file;
    POICategory::GetIconFileName(W(u"\\skin\\"), W(u"food"), 2, true, file);
    EXPECT_EQ(U(file), u"\\skin\\poi_food_3d_vga.png");
}

TEST_F(POICategoryTest, RecordsCutTextsAtACharacterAndReadFieldsWithoutATerminator) {
    // 14 two-byte characters and one more: 30 bytes, cut to 28 rather than inside the fifteenth.
    std::u16string longName(15, u'\u00e9');
    POICategoryRef node;
    POICategory::Create(node, 500, 2, W(longName.c_str()), W(u"abcdefghijklmnopqrstuvwxyz0123456789"), {6, 10}, 7);
    POICategory::SetTypeBits(node, POITypeBits::kAlert, true, false);
    POICategoryRecord record;
    POICategory::ToRecord(node, record, false);
    EXPECT_EQ(std::string(record.name).size(), 28u);
    EXPECT_EQ(std::string(record.key), "abcdefghijklmnopqrstuvwxyz012");
    EXPECT_EQ(record.typeMask, POITypeBits::kDefaultMask | POITypeBits::kAlert | POITypeBits::kOverrideActive);
    POICategoryRecord base;
    POICategory::ToRecord(node, base, true);
    EXPECT_EQ(base.typeMask, POITypeBits::kDefaultMask);

    uint8_t bytes[POICategoryRecord::kSize];
    record.Write(bytes);
    EXPECT_EQ(bytes[0], 0xF4);
    EXPECT_EQ(bytes[1], 0x01);
    std::memset(bytes + 34, 'k', POICategoryRecord::kTextBytes); // a key with no NUL
    POICategoryRecord read;
    read.Read(bytes);
    POICategoryRef back;
    POICategory::CreateFromRecord(back, read);
    EXPECT_EQ(U(back->GetName()), std::u16string(14, u'\u00e9'));
    EXPECT_EQ(U(back->GetKey()), std::u16string(30, u'k'));
    EXPECT_EQ(back->GetOwnCount(), 7);
    EXPECT_EQ(back->GetBaseMask(), record.typeMask) << "read back as the base mask";
    EXPECT_EQ(back->GetMapLevel(), 6);
    EXPECT_EQ(POIType_GetMapLevel(2003).rank, 10);
    EXPECT_EQ(POIType_GetMapLevel(3).level, 0);
}

TEST_F(POICategoryTest, ConcurrentCopiesAndReleasesFreeEveryNodeOnce) {
    POICategoryRef tree = SetTree();
    const POICategory* root = tree.Node();
    std::atomic<bool> go{false};
    auto worker = [&] {
        while (!go.load()) {
        }
        for (int i = 0; i < 2000; ++i) {
            POICategoryRef copy = tree;
            POICategoryRef child;
            POICategoryRef::GetEntry(copy, child, uint32_t(i % 2));
            POICategoryRef mine = copy;
            POICategory::AddCount(mine, 1); // detaches: a private copy, never the shared node
        }
    };
    std::thread a(worker), b(worker);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(tree.Node(), root);
    EXPECT_EQ(tree->RefCount(), 1);
    EXPECT_EQ(CountOf(tree, 10), 3);
}

} // namespace
