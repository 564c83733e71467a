// content install gives the over-the-air POI set the category tree of the importer's table.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "ToolRun.h"
#include "poi/POICategoryRecord.h"
#include "testsupport/TempDir.h"

// Installs into an empty folder and walks the installed records one by one, following a single
// branch of the tree, 351 under 350 under 2.
TEST(ContentInstallTool, TheOnlineCategoriesOfBothRegionsAreTheImportersTree) {
    testsupport::TempDir device;
    const tooltest::Outcome run = tooltest::RunCommand(std::string(CONTENT_PATH) + " install " +
                                                       TROVELA_SOURCE_DIR + "/content " + device.Path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("2 over-the-air category files installed"), std::string::npos) << run.output;
    // A missing file reads as an empty string, which the check for emptiness below turns into a
    // failure.
    const auto read = [&](const char* name) {
        std::ifstream in(device.File(std::string("trovela/info/") + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string eu = read("davod_poi_EU.typ2"), na = read("davod_poi_NA.typ2");
    ASSERT_FALSE(eu.empty());
    EXPECT_EQ(eu.size() % POICategoryRecord::kSize, 0u);
    // Equality lets the walk below cover one region and hold for both.
    EXPECT_EQ(eu, na);
    // The pharmacies under health care, a top category before its children.
    bool health = false, pharmacy = false;
    for (size_t at = 0; at + POICategoryRecord::kSize <= eu.size(); at += POICategoryRecord::kSize) {
        POICategoryRecord r;
        r.Read(reinterpret_cast<const uint8_t*>(eu.data() + at));
        // Set only once record 350 has been met with parent 2, so the check at 351 tests the order
        // of the records as well as the parent.
        if (r.id == 350) health = r.parentId == 2;
        if (r.id == 351) {
            pharmacy = true;
            EXPECT_TRUE(health) << "the parent comes first";
            EXPECT_EQ(r.parentId, 350);
            EXPECT_STREQ(r.key, "pharmacy");
        }
    }
    // Without this, a file that has no record 351 would pass.
    EXPECT_TRUE(pharmacy);
}
