#include "poi/POIGridInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "POITestSupport.h"

namespace {

using poitest::W;
using poitest::Bytes;


class GridInfoTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        m_dir.Write("set/poi.gnx", Bytes<POIGnxRecord>({{0, 0, 5, 2}, {5, 2, 0, 0}, {5, 2, 1, 1}}));
        m_dir.Write("set/poi.gnf", Bytes<POIGnfRecord>({{10, 2}, {14, 3}, {12, 1}}));
        m_cells.Init(W(u"\\set"), W(u"poi.gnx"));
        m_groups.Init(W(u"\\set"), W(u"poi.gnf"));
    }
    RecordArrayFile<POIGnxRecord> m_cells;
    RecordArrayFile<POIGnfRecord> m_groups;
};

TEST_F(GridInfoTest, ACellSummaryGivesTheRunOfEachTypeCode) {
    GridInfoRecord cell(0, false, &m_cells, &m_groups);
    cell.Load();
    struct Case {
        uint16_t type;
        int32_t first;
        int32_t count;
    };
    const Case cases[] = {{10, 0, 2}, {14, 2, 3}, {12, 0, 0}, {9, 0, 0}, {60000, 0, 0}};
    for (const Case& c : cases) {
        int32_t first = -7, count = -7;
        EXPECT_EQ(cell.GetTypeRun(c.type, &first, &count), c.count) << c.type;
        if (c.count) {
            EXPECT_EQ(first, c.first) << c.type;
        }
    }
    EXPECT_EQ(cell.Total(), 5);
    GridInfoRecord last(2, false, &m_cells, &m_groups);
    last.Load();
    int32_t first = 0;
    EXPECT_EQ(last.GetTypeRun(12, &first, nullptr), 1);
    EXPECT_EQ(first, 5);
    GridInfoRecord past(3, false, &m_cells, &m_groups);
    past.Load();
    EXPECT_TRUE(past.loaded) << "a key past the cells is loaded empty";
    EXPECT_EQ(past.Total(), 0);
}

TEST_F(GridInfoTest, TheCacheKeepsTheSummariesUsedLast) {
    GridInfoCache cache;
    GridInfoRecord* a = cache.Get(0, &m_cells, &m_groups);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.Get(0, &m_cells, &m_groups), a);
    EXPECT_EQ(a->useCount, 2);
    cache.Get(2, &m_cells, &m_groups);
    cache.Get(1, &m_cells, &m_groups);
    EXPECT_EQ(cache.EntryCount(), 3u);
    EXPECT_EQ(cache.LoadedCount(), 3);
    cache.Get(2, &m_cells, &m_groups);
    cache.Purge(1, 2);
    EXPECT_EQ(cache.LoadedCount(), 1);
    ASSERT_EQ(cache.EntryCount(), 2u) << "the entry used longest ago goes";
    GridInfoRecord* again = cache.Get(2, &m_cells, &m_groups);
    EXPECT_TRUE(again->loaded);
    EXPECT_EQ(again->useCount, 3) << "kept whole: the one used last";
    cache.Clear();
    EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST_F(GridInfoTest, TheOwnerMakesACacheOnlyForTheSetAskedFor) {
    GridInfoCacheOwner owner;
    ASSERT_NE(owner.GetCache(0), nullptr);
    ASSERT_NE(owner.GetCache(1), nullptr);
    GridInfoCache* five = owner.GetCache(5);
    ASSERT_NE(five, nullptr);
    for (int32_t id : {2, 3, 4})
        EXPECT_EQ(owner.PeekCache(id), nullptr) << id;
    EXPECT_EQ(owner.GetCache(5), five);
    EXPECT_EQ(owner.GetCache(-1), nullptr);
    five->Get(0, &m_cells, &m_groups);
    owner.ClearAll();
    EXPECT_EQ(five->EntryCount(), 0u);
}

} // namespace
