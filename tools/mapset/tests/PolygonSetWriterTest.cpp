// Coast and boundary ways joined into chains, the thinning levels of a chain, and the set files as the
// Map module reads them back.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "testsupport/TempDir.h"
#include "tools/mapset/PolygonSetWriter.h"

namespace {

std::vector<int32_t> Xs(const PolygonLine& line) {
    std::vector<int32_t> xs;
    for (GeoPoint p : line)
        xs.push_back(p.x);
    return xs;
}

PolygonLine Line(std::initializer_list<int32_t> xs) {
    PolygonLine line;
    for (int32_t x : xs)
        line.push_back({x, x * x});
    return line;
}

TEST(PolygonSetWriterTest, WaysJoinAtSharedEndsWhicheverWayTheyRun) {
    const struct {
        const char* name;
        std::vector<PolygonLine> ways;
        std::vector<std::vector<int32_t>> chains;
    } cases[] = {
        {"in order", {Line({1, 2}), Line({2, 3})}, {{1, 2, 3}}},
        {"second reversed", {Line({1, 2}), Line({3, 2})}, {{1, 2, 3}}},
        {"joined before the first", {Line({2, 3}), Line({1, 2})}, {{1, 2, 3}}},
        {"both starting together", {Line({2, 3}), Line({2, 1})}, {{1, 2, 3}}},
        {"a ring closes and stops", {Line({1, 2}), Line({2, 3}), Line({3, 1}), Line({1, 5})}, {{1, 2, 3, 1}, {1, 5}}},
        {"apart", {Line({1, 2}), Line({4, 5})}, {{1, 2}, {4, 5}}},
        {"a single point is no way", {Line({7})}, {}},
    };
    for (const auto& c : cases) {
        const std::vector<PolygonLine> chains = JoinPolygonLines(c.ways);
        std::vector<std::vector<int32_t>> got;
        for (const PolygonLine& chain : chains)
            got.push_back(Xs(chain));
        EXPECT_EQ(got, c.chains) << c.name;
    }
}

TEST(PolygonSetWriterTest, ThinningKeepsEndsAndTheFarthestPointsFirst) {
    // A straight run with one far bend and one small kink: the ends from level 1, the bend early, the
    // kink late, the points on the line only at the closest level.
    const PolygonLine chain = {{0, 0}, {100000, 0}, {200000, 300000}, {300000, 0}, {300010, 4}, {400000, 0}};
    const std::vector<uint8_t> levels = PolygonThinningLevels(chain);
    ASSERT_EQ(levels.size(), chain.size());
    EXPECT_EQ(levels.front(), 1);
    EXPECT_EQ(levels.back(), 1);
    EXPECT_LE(levels[2], 2) << "300000 micro-degrees off the line";
    EXPECT_GT(levels[4], levels[2]);
    for (uint8_t level : levels) {
        EXPECT_GE(level, 1);
        EXPECT_LE(level, 12);
    }
}

TEST(PolygonSetWriterTest, TheFilesHoldTheChainsAndTheirBounds) {
    testsupport::TempDir dir;
    PolygonSetSource source;
    // Two coastline ways crossing the box from west to east: one ring of land north of them, closed along
    // the box's north edge.
    source.coast = {{{0, 4}, {5, 2}}, {{5, 2}, {10, 4}}};
    source.countries = {{Line({5, 6})}, {}};
    source.hasBox = true;
    source.box = {0, 0, 10, 10};
    PolygonSetReport report;
    ASSERT_TRUE(WritePolygonSetFiles(dir.Path() + "/", source, &report));
    EXPECT_EQ(report.coastSets, 1u);
    EXPECT_EQ(report.coastChains, 1u);
    EXPECT_EQ(report.coastPoints, 6u) << "three coast points, two corners, the first again";
    EXPECT_TRUE(report.seaWritten);
    EXPECT_EQ(report.politicalSets, 1u) << "a boundary without ways makes no set";
    auto read = [&](const char* name) {
        std::vector<int32_t> words;
        std::FILE* f = std::fopen((dir.Path() + "/" + name).c_str(), "rb");
        int32_t w;
        while (f && std::fread(&w, 4, 1, f) == 1)
            words.push_back(w);
        if (f) std::fclose(f);
        return words;
    };
    EXPECT_EQ(read("coast.chn"), (std::vector<int32_t>{0, 6}));
    EXPECT_EQ(read("coast.crd"), (std::vector<int32_t>{0, 4, 5, 2, 10, 4, 10, 10, 0, 10, 0, 4}));
    EXPECT_EQ(read("coast.set"), (std::vector<int32_t>{0, 1, 0, 2, 10, 10}));
    EXPECT_EQ(read("politcal.crd"), (std::vector<int32_t>{5, 25, 6, 36}));
    EXPECT_EQ(read("politcal.set"), (std::vector<int32_t>{0, 1, 5, 25, 6, 36}));
    std::FILE* thn = std::fopen((dir.Path() + "/coast.thn").c_str(), "rb");
    ASSERT_NE(thn, nullptr);
    uint8_t levels[8] = {};
    EXPECT_EQ(std::fread(levels, 1, sizeof levels, thn), 6u) << "one byte a point";
    std::fclose(thn);
    // The coast's ends on the edge, the corners and the repeated first point are cuts, from level 1.
    EXPECT_EQ(levels[0], 0x81);
    EXPECT_EQ(levels[1] & 0x80, 0);
    for (int i : {2, 3, 4, 5})
        EXPECT_EQ(levels[i], 0x81) << i;
}

} // namespace
