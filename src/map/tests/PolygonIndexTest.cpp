#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "map/PolygonIndex.h"
#include "map/tests/PolygonTestSupport.h"

namespace {

using maptest::Decode;
using maptest::MessageCounter;
using maptest::PolygonFiles;
using maptest::Record;
using maptest::Square;

constexpr int32_t kX = 7420000;
constexpr int32_t kY = 43730000;

std::vector<GeoPoint> Points(const MapPolygon& p) {
    return p.points;
}

bool SamePoints(const std::vector<GeoPoint>& a, const std::vector<GeoPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

class PolygonIndexTest : public testing::Test {
protected:
    PolygonFiles files;
    MessageCounter messages;
};

// Records of grids 0, 2 and the last one (7); grid 1 has none. Both storages read back the polygons
// they were written with; a stored record is the written record byte for byte, and the last grid's
// length comes from the closing entry.
TEST_F(PolygonIndexTest, RecordsComeBackAsWritten) {
    const MapPolygon a = Square(kX, kY, 500);
    const MapPolygon b = Square(kX + 1000, kY, 80, MapPolygonClass::kWater);
    const MapPolygon line{MapPolygonClass::kRail, true, {{kX, kY}, {kX + 40000, kY + 90000}, {kX - 5, kY}}};
    std::vector<std::vector<uint8_t>> records(8);
    records[0] = Record({a, b});
    records[2] = PolygonRecordBytes({{b}, {line}});
    records[7] = Record({a});
    for (PolygonRecordStorage storage : {PolygonRecordStorage::kDeflate, PolygonRecordStorage::kStored}) {
        files.Write(0, records, storage);
        auto index = files.Open();
        PolygonRef ref;
        ASSERT_TRUE(index->GetPolygons(0, ref));
        auto decoded = Decode(ref);
        ASSERT_EQ(decoded.size(), 2u);
        EXPECT_TRUE(SamePoints(decoded[0], Points(a)));
        EXPECT_TRUE(SamePoints(decoded[1], Points(b)));
        EXPECT_FALSE(index->GetPolygons(1, ref));
        EXPECT_EQ(ref.Item(), nullptr);
        ASSERT_TRUE(index->GetPolygons(2, ref));
        EXPECT_EQ(ref.GroupCount(), 2u);
        const PolygonHeader rail = ref.Item()->Polygon(ref.Item()->Groups()[1], 0);
        EXPECT_EQ(rail.polygonClass, MapPolygonClass::kRail);
        EXPECT_EQ(rail.lineFlag, 1);
        // Each step of 90000 micro-degrees north went in as three deltas within 16 bits; the points
        // given are every third point decoded.
        EXPECT_EQ(rail.deltaCount, 6u);
        const std::vector<GeoPoint> decodedLine = Decode(ref)[1];
        ASSERT_EQ(decodedLine.size(), 7u);
        EXPECT_TRUE(SamePoints({decodedLine[0], decodedLine[3], decodedLine[6]}, Points(line)));
        for (size_t i = 1; i < decodedLine.size(); ++i)
            EXPECT_LE(std::abs(decodedLine[i].y - decodedLine[i - 1].y), 32767);
        ASSERT_TRUE(index->GetPolygons(7, ref));
        EXPECT_EQ(ref.Item()->Size(), records[7].size());
        EXPECT_EQ(std::memcmp(ref.Item()->Base(), records[7].data(), records[7].size()), 0);
        const PolygonHeader square = ref.Item()->Polygon(*ref.FirstGroup(), 0);
        EXPECT_EQ(square.minX, kX);
        EXPECT_EQ(square.maxY, kY + 500);
        EXPECT_EQ(square.polygonClass, MapPolygonClass::kPark);
        EXPECT_EQ(square.lineFlag, 0);
    }
    EXPECT_EQ(messages.shown, 0);
}

// A record smaller than its compressed form (a 4-byte record of no groups deflates to more) is read
// into a buffer of its own; a polygon without deltas is its first point alone.
TEST_F(PolygonIndexTest, ShortRecordsAndSinglePoints) {
    std::vector<std::vector<uint8_t>> records(8);
    records[3] = PolygonRecordBytes({});
    records[4] = Record({MapPolygon{MapPolygonClass::kWater, false, {{kX, kY}}}});
    files.Write(0, records);
    auto index = files.Open();
    PolygonRef ref;
    ASSERT_TRUE(index->GetPolygons(3, ref));
    EXPECT_EQ(ref.GroupCount(), 0u);
    EXPECT_EQ(ref.FirstGroup(), nullptr);
    ASSERT_TRUE(index->GetPolygons(4, ref));
    const auto decoded = Decode(ref);
    ASSERT_EQ(decoded.size(), 1u);
    ASSERT_EQ(decoded[0].size(), 1u);
    EXPECT_EQ(decoded[0][0].x, kX);
}

// Damaged index entries give no polygons and no message, and nothing is read for them.
TEST_F(PolygonIndexTest, DamagedIndexEntriesGiveNoPolygons) {
    std::vector<std::vector<uint8_t>> records(8);
    for (size_t k = 0; k < 8; ++k)
        records[k] = Record({Square(kX, kY, 100 + int32_t(k))});
    files.Write(0, records);
    auto entry = [](int32_t offset, uint32_t size) {
        std::vector<uint8_t> b;
        for (uint32_t v : {uint32_t(offset), size})
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(v >> (8 * i)));
        return b;
    };
    // Entry k sits at 8 k; the compressed length of grid k runs to the offset of entry k + 1.
    files.Patch("poly0.cix", 0, entry(-1, 100));                   // grid 0: no offset
    files.Patch("poly0.cix", 8 + 4, {0, 0, 0, 0});                 // grid 1: size 0
    files.Patch("poly0.cix", 3 * 8, entry(1 << 30, 100));          // grid 2 past the file, grid 3 backwards
    files.Patch("poly0.cix", 5 * 8 + 4, {0x01, 0x00, 0x00, 0x04}); // grid 5: 64 MiB + 1
    files.Patch("poly0.cix", 8 * 8, entry(1 << 30, 0));            // the closing entry: grid 7 past the file
    auto index = files.Open();
    PolygonRef ref;
    for (uint32_t grid : {0u, 1u, 2u, 3u, 5u, 7u})
        EXPECT_FALSE(index->GetPolygons(grid, ref)) << grid;
    EXPECT_TRUE(index->GetPolygons(4, ref));
    EXPECT_TRUE(index->GetPolygons(6, ref));
    EXPECT_FALSE(index->GetPolygons(0x00000100, ref)) << "a grid the hash does not hold";
    EXPECT_EQ(messages.shown, 0);

    // An index of 7 bytes has no entries; a missing index and data file leave the level empty.
    files.Replace("poly0.cix", std::vector<uint8_t>(7, 0));
    index = files.Open();
    EXPECT_EQ(index->EntryCount(0), 0u);
    EXPECT_FALSE(index->GetPolygons(4, ref));
    EXPECT_EQ(index->EntryCount(1), 0u);
    EXPECT_FALSE(index->GetPolygons(maptest::kLevel1 + 4, ref));
}

// A record that does not inflate shows the message once per grid; the next request reads it again.
TEST_F(PolygonIndexTest, AnInflationErrorIsShownOnceAndTheRecordIsReadAgain) {
    std::vector<std::vector<uint8_t>> records(8);
    records[0] = Record({Square(kX, kY, 500)});
    records[1] = Record({Square(kX, kY, 600)});
    files.Write(0, records);
    // Block type 3 does not exist: the first byte of the DEFLATE stream after the 6-byte header.
    files.Patch("poly0.cgd", 6, {0xFF});
    auto index = files.Open();
    PolygonRef ref;
    const int before = files.reads.load();
    EXPECT_FALSE(index->GetPolygons(0, ref));
    EXPECT_EQ(messages.shown, 1);
    EXPECT_EQ(messages.last, "Polygon decompression error: 2");
    EXPECT_FALSE(index->GetPolygons(0, ref));
    EXPECT_EQ(files.reads.load() - before, 2) << "a failed record is not kept";
    EXPECT_EQ(messages.shown, 1) << "the second failure of the grid is only logged";
    EXPECT_TRUE(index->GetPolygons(1, ref)) << "another grid of the level";
    EXPECT_TRUE(index->GetPolygons(1, ref));
    EXPECT_EQ(files.reads.load() - before, 3) << "a good record comes from the cache the second time";
}

TEST_F(PolygonIndexTest, ARecordThatInflatesShortGivesNoPolygons) {
    std::vector<std::vector<uint8_t>> records(8);
    records[0] = Record({Square(kX, kY, 500)});
    for (PolygonRecordStorage storage : {PolygonRecordStorage::kDeflate, PolygonRecordStorage::kStored}) {
        files.Write(0, records, storage);
        const uint32_t claimed = uint32_t(records[0].size() + 16);
        files.Patch("poly0.cix", 4, {uint8_t(claimed), uint8_t(claimed >> 8), 0, 0});
        auto index = files.Open();
        PolygonRef ref;
        EXPECT_FALSE(index->GetPolygons(0, ref));
    }
}

// Records whose contents point outside them are refused whole.
TEST(PolygonItemTest, RecordsPointingOutsideThemselvesAreRefused) {
    const std::vector<uint8_t> good = PolygonRecordBytes({{Square(kX, kY, 10), Square(kX, kY, 20)}});
    struct Case {
        const char* name;
        uint32_t at;
        uint32_t value;
    };
    // Record: count at 0, the group {2, 12} at 4, headers at 12 and 60, deltas from 108.
    const Case cases[] = {
        {"group array past the end", 0, 1000},
        {"headers past the end", 8, uint32_t(good.size()) - 50},
        {"too many headers", 4, 1000},
        {"deltas past the end", 12 + 44, uint32_t(good.size()) - 8},
        {"delta count past the end", 12 + 40, 0x40000000},
    };
    for (const Case& c : cases) {
        auto* buffer = static_cast<uint8_t*>(AllocBlock(good.size(), nullptr, true, false));
        std::memcpy(buffer, good.data(), good.size());
        for (int i = 0; i < 4; ++i)
            buffer[c.at + i] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(PolygonItem::Create(buffer, uint32_t(good.size())), nullptr) << c.name;
        ProgramFree(buffer);
    }
    // Two groups naming the same headers over and over: more headers than the record can hold.
    std::vector<uint8_t> repeated = PolygonRecordBytes({{Square(kX, kY, 10)}, {Square(kX, kY, 20)}});
    repeated[4] = 2;  // group 0: two headers
    repeated[12] = 2; // group 1: two headers, where group 0's second one starts
    repeated[16] = repeated[8];
    auto* buffer = static_cast<uint8_t*>(AllocBlock(repeated.size(), nullptr, true, false));
    std::memcpy(buffer, repeated.data(), repeated.size());
    PolygonItem* overlapping = PolygonItem::Create(buffer, uint32_t(repeated.size()));
    EXPECT_EQ(overlapping, nullptr) << "four headers of 48 bytes and their deltas do not fit";
    ProgramFree(buffer);

    EXPECT_EQ(PolygonItem::Create(nullptr, 8), nullptr);
    auto* tiny = static_cast<uint8_t*>(AllocBlock(3, nullptr, true, false));
    EXPECT_EQ(PolygonItem::Create(tiny, 3), nullptr);
    ProgramFree(tiny);
}

TEST_F(PolygonIndexTest, EventsAndTheRoutingServersPolygonEmptyTheCache) {
    std::vector<std::vector<uint8_t>> records(8);
    records[0] = Record({Square(kX, kY, 500)});
    records[1] = Record({Square(kX, kY, 600)});
    files.Write(0, records);
    auto index = files.Open();
    PolygonRef ref;
    for (uint32_t id : {kEventMemoryPressure, kEventReleaseCaches}) {
        ASSERT_TRUE(index->GetPolygons(0, ref));
        ASSERT_TRUE(index->GetPolygons(1, ref));
        EXPECT_EQ(index->Cache().EntryCount(), 2u);
        GetEventBus()->Send(id, nullptr);
        EXPECT_EQ(index->Cache().EntryCount(), 0u) << id;
        ASSERT_TRUE(index->GetPolygons(0, ref)) << "read again after event " << id;
        index->ClearCache();
    }
    index->GetPolygons(1, ref);
    PolygonRef mine = ref;
    EXPECT_TRUE(index->SetCustomPolygon(mine.Item()));
    EXPECT_EQ(index->Cache().EntryCount(), 1u);
    PolygonRef found;
    EXPECT_TRUE(index->Cache().Find(0, found));
    EXPECT_EQ(found.Item(), mine.Item());
    EXPECT_FALSE(index->Cache().Find(1, found));
}

} // namespace
