/*
 * Checks that every record type's Read and Write undo each other over its whole size, and that the
 * accessors of packed fields pick the right bits out of bytes written by hand.
 */
#include <gtest/gtest.h>

#include <set>

#include "grid/GridRecords.h"
#include "grid/tests/GridTestSupport.h"

using namespace gridtest;

// Each kind covers its record byte for byte: decoding any bytes and encoding them again gives the same
// bytes, and its size is the schema's.
TEST(GridRecordKinds, EveryKindEncodesWhatItDecodes) {
    std::set<uint32_t> tables;
    AllGridRecords::ForEach([&]<class Record>() {
        const uint32_t id = Record::kTableId;
        tables.insert(id);
        // Lane Marker has no length in the schema to compare with, so its size is held against 4
        // directly.
        EXPECT_EQ(Record::kSize, id == GridTableId::kLaneMarker ? 4u : GridSchema::RecordLength(id)) << id;
        // Seed 0 gives the bytes 0, 1, 2 and so on, 0x5A a mixed pattern starting 0x5A, 0xB5, and
        // 0xFF sets every bit, since 255 * (i + 1) + i is 0xFF modulo 256.
        for (uint32_t seed : {0u, 0x5Au, 0xFFu}) {
            Bytes in(Record::kSize);
            for (uint32_t i = 0; i < Record::kSize; ++i)
                in[i] = uint8_t(seed * (i + 1) + i);
            Bytes out(Record::kSize, 0xEE);
            Record::Read(in.data()).Write(out.data());
            EXPECT_EQ(out, in) << id;
        }
    });
    // The set drops duplicates, so two record types sharing a table id would bring the size below
    // 41.
    EXPECT_EQ(tables.size(), 41u);
    for (uint32_t id : {26u, 41u, 43u})
        EXPECT_EQ(tables.count(id), 0u) << id;
}

TEST(GridRecordKinds, PackedFields) {
    const LinkBaseRecord link = LinkBaseRecord::Read(Bytes{1, 0, 2, 0, 0x73, 0x38}.data());
    EXPECT_EQ(link.RoadClass(), 7u);
    EXPECT_EQ(link.Directions(), 3u);
    EXPECT_EQ(link.Form(), 1u);
    const TurnDataRecord turn = TurnDataRecord::Read(Bytes{0, 0, 0x05, 0x30, 0, 0, 0, 0, 0, 0, 0, 0}.data());
    EXPECT_EQ(turn.ToLink(), 5u);
    EXPECT_EQ(turn.Type(), 3u);
    // The top bits of 0xE3 must stay out of the count, and the top bit of the last four bytes out
    // of the length.
    const LinkInfoRecord info = LinkInfoRecord::Read(Bytes{0, 0, 0xE3, 0, 0xFF, 0xFF, 0xFF, 0xFF}.data());
    EXPECT_EQ(info.NameCount(), 3u);
    EXPECT_EQ(info.Length(), 0x7FFFFFFFu);
    const NameInfoRecord name =
        NameInfoRecord::Read(Bytes{0x10, 0, 0x80, 0x83, 0, 0, 0, 0, 0, 0, 0, 0}.data());
    EXPECT_EQ(name.NameReference(), 0x800010u);
    EXPECT_EQ(name.Language(), 3u);
    EXPECT_TRUE(name.IsExcluded());
    const LinkLaneAssistRecord lanes = LinkLaneAssistRecord::Read(Bytes{0, 0, 0x42, 0x85, 0xFF, 0xFF}.data());
    EXPECT_EQ(lanes.TotalLanes(), 4u);
    EXPECT_EQ(lanes.ForwardLanes(), 2u);
    EXPECT_TRUE(lanes.HasMarkers());
    EXPECT_EQ(lanes.ConnectivityCount(), 5u);
    EXPECT_EQ(lanes.firstConnectivity, LinkLaneAssistRecord::kNoConnectivity);
}
