// The place drawer's groups and cells alone: places whose deletion is counted.
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <vector>

#include "dqorutil/SafeSort.h"
#include "map/PlaceGroups.h"
#include "poi/POIRecords.h"

namespace {

// Each CountingPlace destructor adds one here. The count is shared by the tests, so SetUp zeroes
// it and a test that loops over several scenarios has to zero it again itself.
int g_deleted = 0;

// A place that counts its deletion; kept off the set manager's pools.
class CountingPlace final : public POIPlainRecord {
public:
    // The grid is stored signed, so 0xFFFFFFFF is kept as -1; the tests expect the group to report
    // it unsigned again.
    CountingPlace(uint32_t grid, uint16_t category, int32_t key = 0) {
        gridId = int32_t(grid);
        typeCode = category;
        poiIndex = key;
    }
    ~CountingPlace() override { ++g_deleted; }
    // Because this operator is noexcept, a failed allocation makes the new expression yield null
    // and skip the constructor. The matching delete is found through the virtual destructor, even
    // when the place is deleted by a base pointer.
    static void* operator new(size_t size) noexcept { return ::operator new(size, std::nothrow); }
    static void operator delete(void* block) noexcept { ::operator delete(block); }
};

class PlaceGroupsTest : public ::testing::Test {
protected:
    void SetUp() override { g_deleted = 0; }
    // The returned item carries one reference, owned by the caller. AddPlaceItem takes that
    // reference over, while PlaceCell::AddItem adds one of its own, so a test that only fills a
    // cell must still release its item.
    PlaceItem* Item(uint32_t grid, uint16_t category, int32_t key = 0, uint8_t icon = 0) {
        return pools.NewItem(new CountingPlace(grid, category, key), icon);
    }
    // Hashes and cells are locals of the test bodies and refer to these pools, so they are gone
    // before the fixture destroys them.
    PlacePools pools;
};

TEST_F(PlaceGroupsTest, ItemsOfOneGridAndCategoryShareAGroup) {
    PlaceItemGroupHash hash(pools);
    struct Add {
        uint32_t grid;
        uint16_t category;
    };
    struct Case {
        const char* what;
        std::vector<Add> adds;
        uint32_t groups;
    };
    const Case cases[] = {
        {"one grid and category", {{7, 3}, {7, 3}}, 1},
        {"another category", {{7, 3}, {7, 4}}, 2},
        {"another grid", {{7, 3}, {8, 3}}, 2},
        {"the largest key", {{0xFFFFFFFF, 65535}, {0xFFFFFFFF, 65535}, {0xFFFFFFFE, 65535}}, 2},
    };
    for (const Case& c : cases) {
        // One hash serves all the cases, so it must be emptied for the counts below to belong to a
        // single case.
        hash.Empty();
        uint32_t total = 0;
        for (const Add& a : c.adds)
            total = hash.AddPlaceItem(Item(a.grid, a.category));
        // AddPlaceItem returns the running number of places, not of groups: two places in one
        // group give 2.
        EXPECT_EQ(total, uint32_t(c.adds.size())) << c.what;
        EXPECT_EQ(hash.Total(), uint32_t(c.adds.size())) << c.what;
        EXPECT_EQ(hash.Count(), c.groups) << c.what;
        PlaceItemGroup* first = hash.FindGroup(c.adds[0].grid, c.adds[0].category);
        ASSERT_NE(first, nullptr) << c.what;
        EXPECT_EQ(first->gridId, c.adds[0].grid);
        EXPECT_EQ(first->category, c.adds[0].category);
    }
    // Looking up an absent pair gives null.
    EXPECT_EQ(hash.FindGroup(7, 5), nullptr);
    hash.Empty();
    // The cases add 2 + 2 + 2 + 3 = 9 places, and the counter is not reset between them.
    EXPECT_EQ(g_deleted, 9) << "every place went with its group";
}

// (65535 + 1031) x (0xFFFFFFFF + 119) taken modulo 2^32 is 7854788, whose bucket of 2011 is 1833;
// the product taken in wider arithmetic would give 1991.
TEST_F(PlaceGroupsTest, TheBucketIsComputedUnsigned) {
    // In 32 bits 0xFFFFFFFF + 119 wraps to 118, and 66566 x 118 = 7854788. Taking away 3905 x 2011
    // = 7852955 leaves bucket 1833.
    EXPECT_EQ(PlaceItemGroup::KeyHash(0xFFFFFFFF, 65535), 7854788u);
    PlaceItemGroupHash hash(pools);
    hash.AddPlaceItem(Item(0xFFFFFFFF, 65535));
    ASSERT_NE(hash.BucketHead(1833), nullptr);
    EXPECT_EQ(static_cast<PlaceItemGroup*>(hash.BucketHead(1833)->element)->gridId, 0xFFFFFFFFu);
}

TEST_F(PlaceGroupsTest, StaleGroupsGoOnlyInFramesThatAddedOrRanOverTheLimit) {
    struct Case {
        const char* what;
        bool addInDropFrame;
        uint32_t limit;
        bool oldSurvives;
    };
    const Case cases[] = {
        {"nothing added, within the limit", false, 10, true},
        {"nothing added, over the limit", false, 1, false},
        {"places added in the frame", true, 10, false},
    };
    for (const Case& c : cases) {
        PlaceItemGroupHash hash(pools);
        EXPECT_EQ(hash.DropStaleGroups(10), 0u); // a first frame without places
        hash.AddPlaceItem(Item(1, 1));
        // A new group is stamped 0: the frame that made it, having added, drops it again.
        hash.DropStaleGroups(10);
        ASSERT_EQ(hash.Count(), 0u) << c.what;
        hash.AddPlaceItem(Item(1, 1));
        hash.AddPlaceItem(Item(1, 1));
        // The stamp is set by hand to the current generation. Places were added in this frame, so
        // without it the group would be dropped like the one before.
        hash.FindGroup(1, 1)->stamp = hash.Generation();
        EXPECT_EQ(hash.DropStaleGroups(10), 2u) << c.what << ": stamped this generation, kept";
        // A generation passes without the group being touched.
        if (c.addInDropFrame) hash.AddPlaceItem(Item(2, 1));
        // The group's two places are within a limit of 10 but over a limit of 1. In the last case
        // the total is 3, still within 10, so it is the added place that lets the drop run; both
        // the old group and the new one stamped 0 go, which leaves 0.
        const uint32_t total = hash.DropStaleGroups(c.limit);
        EXPECT_EQ(hash.FindGroup(1, 1) != nullptr, c.oldSurvives) << c.what;
        EXPECT_EQ(total, hash.Total()) << c.what;
        EXPECT_EQ(total, c.oldSurvives ? 2u : 0u) << c.what;
    }
}

TEST_F(PlaceGroupsTest, AnItemHeldByAGroupAndACellIsFreedOnceAfterBoth) {
    for (bool groupFirst : {true, false}) {
        // SetUp runs once for the whole test, so the second order needs its own reset.
        g_deleted = 0;
        PlaceItemGroupHash hash(pools);
        PlaceCell cell(pools, nullptr);
        PlaceItem* item = Item(4, 9);
        hash.AddPlaceItem(item);
        ASSERT_TRUE(cell.AddItem(item));
        // One reference came from the test and now belongs to the group, the other was added by
        // the cell.
        EXPECT_EQ(item->refs, 2);
        if (groupFirst) {
            // Removing the group gives up one of two references, so the place must survive until
            // the cell is reset.
            hash.RemoveGroup(hash.FindGroup(4, 9));
            EXPECT_EQ(g_deleted, 0);
            cell.ResetCell();
        } else {
            cell.ResetCell();
            EXPECT_EQ(g_deleted, 0);
            hash.RemoveGroup(hash.FindGroup(4, 9));
        }
        EXPECT_EQ(g_deleted, 1) << (groupFirst ? "group first" : "cell first");
        EXPECT_TRUE(pools.Items().IsConsistent());
    }
}

TEST_F(PlaceGroupsTest, CellsResetAndTellWhetherTheirPlacesShareACategory) {
    PlaceCell cell(pools, nullptr);
    EXPECT_EQ(cell.AllSameCategory(), 1) << "empty";
    PlaceItem* a = Item(1, 5);
    cell.AddItem(a);
    pools.Release(a); // the cell's reference is the only one left
    EXPECT_EQ(cell.AllSameCategory(), 1) << "one";
    PlaceItem* b = Item(1, 5);
    cell.AddItem(b);
    pools.Release(b);
    EXPECT_EQ(cell.AllSameCategory(), 1) << "two of one category";
    PlaceItem* c = Item(2, 6);
    cell.AddItem(c);
    pools.Release(c);
    EXPECT_EQ(cell.AllSameCategory(), 0) << "a third of another";

    // The fields get values that differ from the reset ones, so that a field ResetCell forgot
    // would show.
    cell.world = {10, 10};
    cell.screen = {20, 20};
    cell.size[0] = 16;
    cell.flags = 1;
    cell.ResetCell();
    EXPECT_EQ(cell.world.x, 0);
    // The two points reset differently: the world point goes to 0, the screen point to the marker
    // kNoPoint.
    EXPECT_EQ(cell.screen.x, PlaceCell::kNoPoint);
    EXPECT_EQ(cell.screen.y, PlaceCell::kNoPoint);
    EXPECT_EQ(cell.size[0], 0);
    EXPECT_EQ(cell.visible, 1);
    EXPECT_EQ(cell.flags, 0);
    EXPECT_EQ(cell.items.Count(), 0u);
    // A capacity of 0 means the reset gives the array's storage back, not only its entries.
    EXPECT_EQ(cell.items.Capacity(), 0u);
    // The test released its own reference to each item after adding it, so the reset drops the
    // last one of all three places.
    EXPECT_EQ(g_deleted, 3);
}

TEST_F(PlaceGroupsTest, PreparedCellsAreMadeOrReset) {
    CDynArray<PlaceCell*> cells;
    cells.SetCount(3);
    PrepareCells(cells, pools, nullptr);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_NE(cells[i], nullptr);
    PlaceCell* second = cells[1];
    PlaceItem* item = Item(1, 1);
    second->AddItem(item);
    pools.Release(item);
    second->world.x = 5;
    // The second call finds cells in the slots and resets them in place: the pointer stays the
    // same, while the world point and the item are cleared.
    PrepareCells(cells, pools, nullptr);
    EXPECT_EQ(cells[1], second) << "kept";
    EXPECT_EQ(second->world.x, 0);
    EXPECT_EQ(second->items.Count(), 0u);
    EXPECT_EQ(g_deleted, 1);
    // The array holds plain pointers, so its cells have to be deleted explicitly before it goes
    // out of scope.
    DeleteCells(cells);
    EXPECT_EQ(cells.Count(), 0u);
}

// The icon code first, then the order key compared (a difference of -2^31 and 5 overflows).
TEST_F(PlaceGroupsTest, PlacesSortByIconCodeThenOrderKey) {
    struct Case {
        uint8_t iconA;
        int32_t keyA;
        uint8_t iconB;
        int32_t keyB;
        int order;
    };
    const Case cases[] = {
        {1, 100, 2, 0, -1},    {2, 0, 1, 100, 1},      {3, INT_MIN, 3, 5, -1},
        {3, 5, 3, INT_MIN, 1}, {3, INT_MAX, 3, -1, 1}, {3, 7, 3, 7, 0},
    };
    for (const Case& c : cases) {
        PlaceItem* a = Item(1, 1, c.keyA, c.iconA);
        PlaceItem* b = Item(1, 1, c.keyB, c.iconB);
        // The comparison receives addresses of array elements, as a sort passes them, hence the
        // pointers to pointers. Exactly -1, 0 or 1 is expected, not just the sign.
        EXPECT_EQ(ComparePlaceItems(&a, &b), c.order)
            << int(c.iconA) << "/" << c.keyA << " against " << int(c.iconB) << "/" << c.keyB;
        pools.Release(a);
        pools.Release(b);
    }
    std::vector<PlaceItem*> items = {Item(1, 1, 9, 2), Item(1, 1, INT_MIN, 2), Item(1, 1, 5, 1),
                                     Item(1, 1, 0, 2)};
    ASSERT_TRUE(SortElements(items.data(), items.size(), sizeof(PlaceItem*), &ComparePlaceItems));
    std::vector<int32_t> keys;
    for (PlaceItem* i : items) {
        // The key is read before the release, which drops the last reference and deletes the
        // place.
        keys.push_back(i->place->poiIndex);
        pools.Release(i);
    }
    // Key 5 leads because its icon code is 1; the three places with code 2 follow in the order
    // INT_MIN, 0, 9.
    EXPECT_EQ(keys, (std::vector<int32_t>{5, INT_MIN, 0, 9}));
}

} // namespace
