// The landmarks the importer reads and the set it writes: a small OSM file of three buildings, and the
// Monaco extract of the project's shared data (OpenStreetMap data (c) OpenStreetMap contributors, Open
// Database License 1.0; skipped when it is not there), read back through the POI module's landmark set.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "poi/LandmarkPOISet.h"
#include "poi/POISetManager.h"
#include "testsupport/TempDir.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/OsmLandmarks.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "tools/mapset/tests/OsmTestFile.h"

namespace {

// Low byte first: the bytes 0x34 0x12 give 0x1234. There is no range check, so at + 1 must lie
// inside the block.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The model's positions and triangles as the map's landmark layer reads them.
struct Model {
    // Three values for each position; the second of them is the height.
    std::vector<int16_t> positions; // x, y, z
    // Three for each triangle, each the number of a position, not an offset into the values above.
    std::vector<uint16_t> indices;
};

// Takes the counts from the header and walks the block in its stored order: positions, texture
// entries, then triangle indices.
Model Read(const std::vector<uint8_t>& b) {
    Model m;
    const uint32_t triangles = U16(b, 4), positions = U16(b, 20), texture = U16(b, 28);
    size_t at = kLandmarkModelHeaderBytes;
    for (uint32_t i = 0; i < positions * 3; ++i, at += 2)
        m.positions.push_back(int16_t(U16(b, at)));
    // Positions take 6 bytes each and are padded to a multiple of four: five of them fill 30 bytes
    // and the next part starts after 32. Leaving out the padding would shift the indices whenever
    // the count is odd.
    at = kLandmarkModelHeaderBytes + ((positions * 6 + 3) & ~3u) + texture * 12;
    for (uint32_t i = 0; i < triangles * 3; ++i, at += 2)
        m.indices.push_back(U16(b, at));
    EXPECT_LE(at, b.size());
    return m;
}

TEST(OsmLandmarks, ANamedMuseumBecomesItsFootprintRaisedToItsLevels) {
    using mapsettest::OsmFile;
    OsmFile osm;
    // An L of six corners, a church without a name, a plain house.
    const int corners[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (int i = 0; i < 6; ++i)
        osm.Node(1 + i, corners[i][0], corners[i][1]);
    osm.Node(11, 5, 0).Node(12, 6, 0).Node(13, 6, 1).Node(21, 8, 0).Node(22, 9, 0).Node(23, 9, 1);
    osm.Way(100, {1, 2, 3, 4, 5, 6, 1},
            {{"building", "yes"}, {"tourism", "museum"}, {"name", "Musée"}, {"building:levels", "4"}});
    osm.Way(101, {11, 12, 13, 11}, {{"building", "church"}});
    osm.Way(102, {21, 22, 23, 21}, {{"building", "house"}, {"name", "Maison"}});
    testsupport::TempDir dir;
    const std::string file = dir.File("three.osm");
    std::ofstream(file) << osm.Text();

    std::vector<OsmLandmark> landmarks;
    OsmLandmarkReport report;
    std::string error;
    ASSERT_TRUE(ReadOsmLandmarks(file, &landmarks, &report, &error)) << error;
    // Only the museum qualifies: the church has no name, and a name alone does not make the house
    // a landmark.
    ASSERT_EQ(landmarks.size(), 1u);
    EXPECT_EQ(landmarks[0].id, 100);
    // Four levels at 3 m each.
    EXPECT_DOUBLE_EQ(landmarks[0].heightMetres, 12.0);

    OsmLandmarkModel model;
    ASSERT_TRUE(BuildOsmLandmarkModel(landmarks[0], &model));
    // Six walls of two triangles make 12, and a roof over six corners takes 6 - 2 = 4. That adds
    // up to 16, so there is no floor. The 12 positions below are the six corners at the ground and
    // again at the top.
    EXPECT_EQ(model.triangles, 16u);
    EXPECT_EQ(model.top, 108) << "12 m in millionths of a degree of latitude";
    const Model m = Read(model.block);
    ASSERT_EQ(m.positions.size(), 12u * 3);
    int walls = 0, roofs = 0;
    double roofArea = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        int up = 0;
        // Counts the corners at roof height. A roof triangle has all three there; a wall triangle
        // has one or two.
        for (int k = 0; k < 3; ++k)
            up += m.positions[m.indices[t + k] * 3 + 1] == 108;
        if (up == 3) {
            ++roofs;
            const int16_t* p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = &m.positions[m.indices[t + k] * 3];
            // Half the cross product in the ground plane. Absolute areas are summed, so triangles
            // that overlap or reach into the notch of the L make the total too large instead of
            // cancelling out.
            roofArea += std::fabs(double(p[1][0] - p[0][0]) * (p[2][2] - p[0][2]) -
                                  double(p[2][0] - p[0][0]) * (p[1][2] - p[0][2])) /
                        2;
        } else {
            ++walls;
        }
    }
    EXPECT_EQ(walls, 12);
    EXPECT_EQ(roofs, 4);
    // The roof covers the L (three squares of 1000 by 1000 cos(lat) units) once, no more.
    const double side = 1000.0 * std::cos((mapsettest::kOriginY - 1000) / 1e6 * M_PI / 180.0);
    EXPECT_NEAR(roofArea, 3 * side * 1000.0, 3 * side * 1000.0 * 0.01);
    // Column 0 and row 0 are the west and north edges of the footprint, so these two box values
    // equal the test origin.
    EXPECT_EQ(model.box[0], mapsettest::kOriginX);
    EXPECT_EQ(model.box[3], mapsettest::kOriginY);

    const std::vector<uint8_t> png = MakeOsmLandmarkImage();
    png_image image{};
    // libpng requires the version to be set before the call. Only the header is read here, so the
    // image has to be freed by hand.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    EXPECT_GT(image.width, 0u);
    EXPECT_GT(image.height, 0u);
    png_image_free(&image);

    // A footprint past 16 bits about its centre is left out.
    OsmLandmark wide = landmarks[0];
    // Half of 70000 is 35000, beyond the 32767 an int16_t can hold.
    wide.outline = {{0, 0}, {70000, 0}, {70000, 100}};
    EXPECT_FALSE(BuildOsmLandmarkModel(wide, &model));
}

// Distance on a flat map, good enough over a few hundred metres. Coordinates are millionths of a
// degree, a degree of latitude is 111195 m, and a degree of longitude shrinks with the cosine of
// the latitude.
double Metres(int32_t x, int32_t y, double lat, double lon) {
    const double dy = (y / 1e6 - lat) * 111195.0;
    const double dx = (x / 1e6 - lon) * 111195.0 * std::cos(lat * M_PI / 180.0);
    return std::hypot(dx, dy);
}

TEST(OsmLandmarks, MonacoHasItsCasinoAndItsMuseumOfTheSea) {
    // A static initialiser runs once, so the reference is taken once and held until the process
    // ends.
    static const bool kept = (DQorUtil::Instance().AddRef(), true);
    (void)kept;
    const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
    if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "no extract at " << extract;
    testsupport::TempDir dir;
    OsmImportOptions options;
    options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
    OsmImportReport report;
    std::string error;
    ASSERT_EQ(ImportOsmExtract(extract, dir.Path(), options, &report, &error), OsmImportResult::kOk) << error;

    // Declared before the manager and so destroyed after it; the set is deleted by hand while both
    // still exist.
    ToolDataSet data(dir.File("EU/data"));
    POISetManager manager;
    CWideString folder;
    folder.AssignNarrow("\\places\\landmarks");
    POISet* set = OpenLandmarkPOISet(folder, 0, folder, &manager);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->State(), kPOISetOpen);
    POIRecordList<LandmarkRecord> listed(64);
    set->ListLandmarks(listed);
    EXPECT_GE(listed.Count(), 10u);
    // Nothing may be lost between writing and reading: the set lists as many landmarks as the
    // importer reports.
    EXPECT_EQ(uint64_t(listed.Count()), report.landmarks.written);
    bool casino = false, museum = false;
    for (uint32_t i = 0; i < listed.Count(); ++i) {
        const LandmarkRecord& r = *listed.GetAt(i);
        casino = casino || Metres(r.x, r.y, 43.7393, 7.4286) < 100;
        museum = museum || Metres(r.x, r.y, 43.7307, 7.4255) < 100;
        EXPECT_EQ(r.typeCode, kLandmarkCategoryId);
        EXPECT_NE(r.gridId, -1);
        ASSERT_NE(r.buffers[0], nullptr);
        // Bytes 4 and 5 of a model hold its triangle count, so each landmark must have something
        // to draw.
        EXPECT_GT(U16(std::vector<uint8_t>(r.buffers[0], r.buffers[0] + 6), 4), 0);
    }
    EXPECT_TRUE(casino);
    EXPECT_TRUE(museum);
    HeapDelete(set);
}

} // namespace
