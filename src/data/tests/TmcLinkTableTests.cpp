#include "data/TmcLinkTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataTestDevice.h"
#include "data/DataFileRegistry.h"

namespace {

using datatest::PutText;
using datatest::PutU16;
using datatest::PutU32;
using datatest::TestDevice;

struct Location {
    std::string key;
    uint16_t links;
    uint32_t first;
};

struct IndexEntry {
    uint32_t grid;
    uint16_t link;
    uint32_t location;
};

std::string LocationFile(const std::vector<Location>& locations) {
    std::string bytes;
    for (const Location& l : locations) {
        PutText(bytes, l.key, TmcLocationKey::kBytes);
        PutU16(bytes, l.links);
        PutU32(bytes, l.first);
    }
    return bytes;
}

// Entry i has grid id 1000 + i, link number i and the direction bit of i's parity; the other flag
// bits are set to show they are not read.
std::string LinkFile(uint32_t count) {
    std::string bytes;
    for (uint32_t i = 0; i < count; ++i) {
        PutU32(bytes, 1000 + i);
        PutU16(bytes, uint16_t(i));
        PutU16(bytes, uint16_t(0xFFFE | (i & 1)));
    }
    return bytes;
}

std::string IndexFile(const std::vector<IndexEntry>& entries) {
    std::string bytes;
    for (const IndexEntry& e : entries) {
        PutU32(bytes, e.grid);
        PutU16(bytes, e.link);
        PutU16(bytes, 0);
        PutU32(bytes, e.location);
    }
    return bytes;
}

std::string KeyText(const TmcLocationKey& key) {
    return std::string(key.text, strnlen(key.text, TmcLocationKey::kBytes));
}

class TmcLinkTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0: A (1 link at 0), 1-3: B three times, 4: C (70 links from 2), 5: D (3 links at 200)
        m_device.Put("tmc.loc", LocationFile({{"A00000001", 1, 0},
                                              {"B00000002", 2, 0},
                                              {"B00000002", 2, 0},
                                              {"B00000002", 2, 0},
                                              {"C00000003", 70, 2},
                                              {"D00000004", 3, 200}}));
        m_device.Put("tmc.dat", LinkFile(201));
        m_device.Put("tmc.idx", IndexFile({{7, 1, 0}, {7, 2, 5}, {7, 2, 0}, {8, 0, 4}}));
    }

    TestDevice m_device;
    datatest::ReadLogs m_logs;
    DataFileRegistry m_watched{datatest::MakeWatchedStream, &m_logs};
};

TEST_F(TmcLinkTableTest, LocationsAreFoundByKey) {
    m_watched.RegisterFixedFiles();
    TmcLinkTable table(&m_watched);
    EXPECT_EQ(table.FindLocation("A00000001"), 0);
    EXPECT_EQ(table.FindLocation("B00000002"), 1) << "the first of three";
    EXPECT_EQ(table.FindLocation("D00000004"), 5);
    for (const char* absent : {"0", "A00000000", "B", "C00000004", "E", ""})
        EXPECT_EQ(table.FindLocation(absent), -1) << absent;
    EXPECT_EQ(table.FindLocation(nullptr), -1);
}

TEST_F(TmcLinkTableTest, TheLinksOfALocationAreReadInBatches) {
    m_watched.RegisterFixedFiles();
    TmcLinkTable table(&m_watched);
    ASSERT_EQ(table.LinksOfLocation("C00000003"), 70u);
    const auto& reads = m_logs.Of("tmc.dat");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0], std::make_pair(uint64_t(2 * 8), 32u * 8));
    EXPECT_EQ(reads[1], std::make_pair(uint64_t(34 * 8), 32u * 8));
    EXPECT_EQ(reads[2], std::make_pair(uint64_t(66 * 8), 6u * 8));
    const CDynArray<TmcLink>& links = table.Links();
    ASSERT_EQ(links.Count(), 70u);
    for (uint32_t i = 0; i < 70; ++i) {
        EXPECT_EQ(links[i].gridId, 1002 + i);
        EXPECT_EQ(links[i].linkNumber, 2 + i);
        EXPECT_EQ(links[i].direction, (2 + i) & 1);
    }
    EXPECT_EQ(table.LinksOfLocation("nowhere"), 0u);
    EXPECT_EQ(table.Links().Count(), 0u);
}

TEST_F(TmcLinkTableTest, ALinkListCutShortLeavesZeroLinks) {
    // D names three entries from 200; tmc.dat ends after the first of them.
    m_watched.RegisterFixedFiles();
    TmcLinkTable table(&m_watched);
    ASSERT_EQ(table.LinksOfLocation("D00000004"), 3u);
    const CDynArray<TmcLink>& links = table.Links();
    EXPECT_EQ(links[0].gridId, 1200u);
    EXPECT_EQ(links[1].gridId, 0u);
    EXPECT_EQ(links[2].linkNumber, 0u);
}

TEST_F(TmcLinkTableTest, TheLocationsOfALinkComeInIndexOrder) {
    m_watched.RegisterFixedFiles();
    TmcLinkTable table(&m_watched);
    ASSERT_EQ(table.LocationsOfLink(7, 2), 2u);
    EXPECT_EQ(KeyText(table.Keys()[0]), "D00000004");
    EXPECT_EQ(KeyText(table.Keys()[1]), "A00000001");
    ASSERT_EQ(table.LocationsOfLink(8, 0), 1u);
    EXPECT_EQ(KeyText(table.Keys()[0]), "C00000003");
    EXPECT_EQ(table.LocationsOfLink(7, 3), 0u);
    EXPECT_EQ(table.LocationsOfLink(9, 0), 0u);
}

TEST_F(TmcLinkTableTest, TheFilesAreOpenFromTheFirstLookUpToClear) {
    DataFileRegistry registry; // the real streams: tmc files are read on demand
    registry.RegisterFixedFiles();
    TmcLinkTable table(&registry);
    EXPECT_EQ(registry.GetEntry(DataFileId::kTmcLocations)->Stream(), nullptr);
    ASSERT_EQ(table.LinksOfLocation("A00000001"), 1u);
    ASSERT_EQ(table.LocationsOfLink(7, 1), 1u);
    for (int32_t id : {DataFileId::kTmcLocations, DataFileId::kTmcLinks, DataFileId::kTmcIndex}) {
        auto* stream = dynamic_cast<OnDemandDataStream*>(registry.GetEntry(id)->Stream());
        ASSERT_NE(stream, nullptr) << id;
        EXPECT_TRUE(stream->IsFileOpen()) << id;
    }
    table.Clear();
    for (int32_t id : {DataFileId::kTmcLocations, DataFileId::kTmcLinks, DataFileId::kTmcIndex}) {
        auto* stream = dynamic_cast<OnDemandDataStream*>(registry.GetEntry(id)->Stream());
        EXPECT_FALSE(stream->IsFileOpen()) << id;
        EXPECT_EQ(stream->UseCount(), 0) << id;
    }
    EXPECT_EQ(table.Keys().Count(), 0u);
    EXPECT_EQ(table.LinksOfLocation("A00000001"), 1u) << "a table can be used again after Clear";
}

TEST_F(TmcLinkTableTest, KeysSortIgnoringCaseOverTheirWholeTenBytes) {
    TmcLocationKey a{}, b{}, full{}, fullUpper{};
    std::memcpy(a.text, "abc", 3);
    std::memcpy(b.text, "ABD", 3);
    std::memcpy(full.text, "abcdefghij", 10);
    std::memcpy(fullUpper.text, "ABCDEFGHIJ", 10);
    EXPECT_LT(TmcLinkTable::CompareKeys(&a, &b), 0);
    EXPECT_GT(TmcLinkTable::CompareKeys(&b, &a), 0);
    EXPECT_EQ(TmcLinkTable::CompareKeys(&full, &fullUpper), 0) << "ten bytes, no terminator";
    EXPECT_LT(TmcLinkTable::CompareKeys(&a, &full), 0);
    EXPECT_EQ(TmcLinkTable::CompareKeys(nullptr, &a), 0);
}

} // namespace
