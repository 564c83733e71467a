// A landmark's model block made drawable: blocks written here field by field (the format the landmark
// set holds), one made by the importer from a footprint, and blocks that lie about their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dqorutil/CHeap.h"
#include "map/LandmarkModel.h"
#include "poi/POIRecords.h"
#include "tools/mapset/OsmLandmarks.h"

namespace {

// A model block: the header's counts and flags, then the tables present, each padded to 4 bytes.
struct Block {
    uint16_t triangles = 0;
    // Bytes divides the lengths of positions and texCoords by 3 to get their counts, so both must
    // hold whole triples.
    std::vector<int16_t> positions; // x, y, z
    std::vector<float> texCoords;   // 3 a coordinate
    std::vector<uint16_t> positionIndex, texCoordIndex;
    // Counts that differ from the tables written (0: the table's own).
    uint16_t positionCount = 0, texCoordCount = 0;
    uint32_t cutBytes = 0; // bytes cut off the end
    float colour[3] = {0.5f, 0.25f, 1.0f};

    // Bytes lays the block out as LandmarkModel reads it: counts and presence flags in the header,
    // then positions, texture coordinates, position indexes and texture indexes. An absent table
    // has flag 0 and takes no space, so changing the order here would shift what each flag refers
    // to.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b(LandmarkModel::kHeaderBytes, 0);
        auto put16 = [&](uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
        auto put32 = [&](uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
        put16(4, triangles);
        put32(8, positionIndex.empty() ? 0 : 1);
        put32(16, texCoordIndex.empty() ? 0 : 1);
        // A stated count replaces the real one in the header without changing the table, which is
        // how a test makes a block lie. Zero cannot be stated this way, since it selects the real
        // count.
        put16(20, positionCount ? positionCount : uint16_t(positions.size() / 3));
        put32(24, positions.empty() ? 0 : 1);
        put16(28, texCoordCount ? texCoordCount : uint16_t(texCoords.size() / 3));
        put32(32, texCoords.empty() ? 0 : 1);
        std::memcpy(&b[64], colour, sizeof colour);
        auto table = [&](const void* data, size_t bytes) {
            const auto* p = static_cast<const uint8_t*>(data);
            b.insert(b.end(), p, p + bytes);
            // Padding rounds the size of the whole block up, not that of the table alone: 98 bytes
            // become 100, and 100 stay 100.
            b.resize((b.size() + 3) / 4 * 4, 0);
        };
        table(positions.data(), positions.size() * 2);
        table(texCoords.data(), texCoords.size() * 4);
        table(positionIndex.data(), positionIndex.size() * 2);
        table(texCoordIndex.data(), texCoordIndex.size() * 2);
        // The cut comes after all padding and must not exceed the block's size, because the
        // subtraction is unsigned and would wrap.
        b.resize(b.size() - cutBytes);
        return b;
    }
};

// Copies the bytes into a heap block and hands it to Build, which takes it over; nothing is
// released here, even when Build returns null. An empty input still allocates one byte, so Build
// gets a real pointer with size 0. The place index 7 and set id 3 are the values the first test
// expects back.
LandmarkModel* BuildFrom(const std::vector<uint8_t>& bytes) {
    auto* block = static_cast<uint8_t*>(AllocBlock(bytes.size() ? bytes.size() : 1, nullptr, true, false));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return LandmarkModel::Build(block, uint32_t(bytes.size()), 7, 3);
}

// Two triangles of a square wall, with texture coordinates by their own index.
Block Wall() {
    Block b;
    b.triangles = 2;
    // Four corners at z 5, with x from -10 to 10 and y from 0 to 30. The two triangles share
    // corners 0 and 2, so indexing matters: six corners come from four positions.
    b.positions = {-10, 0, 5, 10, 0, 5, 10, 30, 5, -10, 30, 5};
    b.texCoords = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    b.positionIndex = {0, 1, 2, 0, 2, 3};
    b.texCoordIndex = {0, 1, 2, 0, 2, 3};
    return b;
}

TEST(LandmarkModelTest, TwoTrianglesBecomeSixCornersAndTheirBox) {
    LandmarkModel* m = BuildFrom(Wall().Bytes());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PlaceIndex(), 7);
    EXPECT_EQ(m->SetId(), 3);
    EXPECT_EQ(m->Corners(), 6u);
    ASSERT_NE(m->CornerPositions(), nullptr);
    const std::vector<int16_t> corners(m->CornerPositions(), m->CornerPositions() + 18);
    // Each index is replaced by its position, in index order 0, 1, 2, 0, 2, 3, which gives 18
    // numbers for 6 corners.
    EXPECT_EQ(corners, (std::vector<int16_t>{-10, 0, 5, 10, 0, 5, 10, 30, 5, -10, 0, 5, 10, 30, 5, -10, 30, 5}));
    ASSERT_NE(m->CornerTexCoords(), nullptr);
    // Element 16 is the second component of corner 5. Its index is 3, and coordinate 3 is (0, 1,
    // 0).
    EXPECT_EQ(m->CornerTexCoords()[3 * 5 + 1], 1.0f) << "the last corner takes coordinate 3";
    const std::vector<int16_t> box(m->Box(), m->Box() + 6);
    // The box holds the three minimums first, then the three maximums.
    EXPECT_EQ(box, (std::vector<int16_t>{-10, 0, 5, 10, 30, 5}));
    EXPECT_EQ(m->Colour()[1], 0.25f);
    EXPECT_EQ(m->CornerNormals(), nullptr);
    EXPECT_EQ(m->CornerColours(), nullptr);
    HeapDelete(m);
}

TEST(LandmarkModelTest, MissingTablesLeaveTheirArraysEmpty) {
    Block noTexture = Wall();
    noTexture.texCoords.clear();
    noTexture.texCoordIndex.clear();
    Block noIndexes = Wall();
    noIndexes.positionIndex.clear();
    noIndexes.texCoordIndex.clear();
    for (const Block& b : {noTexture, noIndexes}) {
        LandmarkModel* m = BuildFrom(b.Bytes());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->CornerTexCoords(), nullptr);
        // Without position indexes there are no corners to draw, yet the model is still made and
        // keeps its box. Callers therefore have to check CornerPositions for null even on a model
        // that was built.
        EXPECT_EQ(m->CornerPositions() != nullptr, !b.positionIndex.empty());
        EXPECT_EQ(m->Box()[3], 10) << "the box comes from the positions themselves";
        HeapDelete(m);
    }
}

TEST(LandmarkModelTest, ABlockThatLiesAboutItsTablesMakesNoModel) {
    const struct {
        const char* what;
        Block block;
    } cases[] = {
        {"no triangles", [] { Block b = Wall(); b.triangles = 0; return b; }()},
        {"more triangles than the index tables hold", [] { Block b = Wall(); b.triangles = 3; return b; }()},
        {"a position count past the block", [] { Block b = Wall(); b.positionCount = 60000; return b; }()},
        {"a position index past the positions", [] { Block b = Wall(); b.positionIndex[4] = 4; return b; }()},
        {"a texture index past the coordinates", [] { Block b = Wall(); b.texCoordIndex[0] = 9; return b; }()},
        {"the last table cut short", [] { Block b = Wall(); b.cutBytes = 2; return b; }()},
        {"only part of the header", [] { Block b = Wall(); b.cutBytes = uint32_t(b.Bytes().size()) - 60; return b; }()},
    };
    // Each block breaks one limit of a valid wall. Three triangles need 9 indexes where 6 exist,
    // index 4 is the first past four positions, and 60000 positions would take 360000 bytes. The
    // last case leaves 60 bytes, which ends before the colour at offset 64.
    for (const auto& c : cases) EXPECT_EQ(BuildFrom(c.block.Bytes()), nullptr) << c.what;
    // A null block gives no model whatever size is claimed for it.
    EXPECT_EQ(LandmarkModel::Build(nullptr, 500, 0, 0), nullptr);
}

TEST(LandmarkModelTest, TheRecordsBlockIsTakenOver) {
    const std::vector<uint8_t> bytes = Wall().Bytes();
    LandmarkRecord record;
    record.poiIndex = 12;
    record.setId = 5;
    // The header word at kFirstSizeWord gives the size of buffers[0], and the word after it that
    // of buffers[1], so size and buffer have to be set together.
    record.header[LandmarkRecord::kFirstSizeWord] = uint32_t(bytes.size());
    record.buffers[0] = static_cast<uint8_t*>(AllocBlock(bytes.size(), nullptr, true, false));
    std::memcpy(record.buffers[0], bytes.data(), bytes.size());
    LandmarkModel* m = LandmarkModel::Build(record);
    // The record's pointer is cleared when the block changes owner, so the two cannot both release
    // it.
    EXPECT_EQ(record.buffers[0], nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->PlaceIndex(), 12);
    EXPECT_EQ(m->SetId(), 5);
    HeapDelete(m);
}

// The importer's model of a footprint (walls two triangles an edge, the roof in ears) reads back whole.
TEST(LandmarkModelTest, TheImportersModelOfAFootprintReadsBack) {
    OsmLandmark landmark;
    landmark.outline = {{7427000, 43739000}, {7427400, 43739000}, {7427400, 43739300}, {7427000, 43739300}};
    landmark.heightMetres = 25;
    OsmLandmarkModel made;
    ASSERT_TRUE(BuildOsmLandmarkModel(landmark, &made));
    LandmarkModel* m = BuildFrom(made.block);
    ASSERT_NE(m, nullptr);
    // The triangle count and the roof height are compared with what the importer reported, so the
    // test holds whatever way the footprint is split.
    EXPECT_EQ(m->Triangles(), made.triangles);
    ASSERT_NE(m->CornerPositions(), nullptr);
    ASSERT_NE(m->CornerTexCoords(), nullptr);
    // Height runs along y here: element 1 of the box is the lowest y and element 4 the highest.
    EXPECT_EQ(m->Box()[1], 0) << "the ground";
    EXPECT_EQ(m->Box()[4], made.top) << "the roof";
    HeapDelete(m);
}

// An image that does not decode, or none, gives the model no texture; the record's block is taken.
TEST(LandmarkModelTest, AnImageThatDoesNotDecodeGivesNoTexture) {
    LandmarkModel* model = BuildFrom(Wall().Bytes());
    ASSERT_NE(model, nullptr);
    // The three inputs fail in different ways: no bytes at all, the first four bytes of a PNG
    // signature followed by zeros, and 64 bytes of no image format.
    const std::vector<std::vector<uint8_t>> images = {{}, {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, std::vector<uint8_t>(64, 0xAB)};
    for (const auto& bytes : images) {
        LandmarkRecord record;
        record.header[LandmarkRecord::kFirstSizeWord + 1] = uint32_t(bytes.size());
        if (!bytes.empty()) {
            record.buffers[1] = static_cast<uint8_t*>(AllocBlock(bytes.size(), nullptr, true, false));
            std::memcpy(record.buffers[1], bytes.data(), bytes.size());
        }
        EXPECT_FALSE(LandmarkModel::LoadTexture(model, record, nullptr)) << bytes.size();
        // The buffer is taken even though loading fails, so the record has nothing left to
        // release. The same model serves all three rounds and has to keep texture name 0
        // throughout.
        EXPECT_EQ(record.buffers[1], nullptr);
        EXPECT_EQ(model->textureName, 0u);
    }
    HeapDelete(model);
}

} // namespace
