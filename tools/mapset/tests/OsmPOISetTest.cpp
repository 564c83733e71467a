// The POI sets the importer writes from the real extracts (monaco.osm.pbf and liechtenstein-latest.osm.pbf
// of the project's shared data; OpenStreetMap data (c) OpenStreetMap contributors, Open Database
// License 1.0), opened again with the program's own readers over the data set they were built for.
// Skipped when an extract is not there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "poi/MainPOISet.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "testsupport/TempDir.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"

namespace {

namespace fs = std::filesystem;

// Every file below the folder, by its path there.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[fs::relative(e.path(), folder).string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

CWideString W(const std::string& text) {
    CWideString w;
    w.AssignNarrow(text.c_str(), int32_t(text.size()));
    return w;
}

struct Extract {
    const char* file;
    const char* setName;
    const char* country;  // ISO code of the country the expected POIs lie in
    const char* landmark; // a name one of the set's POIs carries
    uint16_t landmarkCategory;
    // A box around the country, in micro-degrees.
    int32_t west, south, east, north;
};

const Extract kExtracts[] = {
    {"monaco.osm.pbf", "monaco", "MC", "Oceanographic Museum", 341, 7409000, 43724000, 7440000, 43752000},
    {"liechtenstein-latest.osm.pbf", "liechtenstein_latest", "LI", "Kunstmuseum Liechtenstein", 341, 9470000,
     47040000, 9640000, 47280000},
};

class OsmPOISetTest : public ::testing::TestWithParam<Extract> {
protected:
    void SetUp() override {
        // The set's writer starts and stops the utility module, whose text folding the places reader
        // uses: kept up for the whole process, every import of it folds alike.
        static const bool kept = (DQorUtil::Instance().AddRef(), true);
        (void)kept;
        m_extract = mapsettest::OsmExtract(GetParam().file);
        if (!mapsettest::HaveOsmExtract(m_extract)) GTEST_SKIP() << "no extract at " << m_extract;
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        std::string error;
        ASSERT_EQ(ImportOsmExtract(m_extract, m_dir.Path(), options, &m_report, &error, &m_osm),
                  OsmImportResult::kOk)
            << error;
    }

    std::string m_extract;
    testsupport::TempDir m_dir;
    OsmImportReport m_report;
    OsmRoadNetwork m_osm;
};

TEST_P(OsmPOISetTest, TheSetOpensOverItsDataSetAndHoldsTheExtractsPlaces) {
    const Extract& e = GetParam();
    const std::string data = m_dir.File("EU/data");
    ASSERT_TRUE(fs::exists(m_dir.File(std::string("EU/places/") + e.setName + "/poi.set")));
    EXPECT_FALSE(fs::exists(m_dir.File(std::string(".mapset-import-") + std::to_string(getpid()))));
    uint8_t country = 0;
    for (const RoadCountry& c : m_osm.network.regions.countries)
        if (c.iso2Code == e.country) country = c.code;
    ASSERT_NE(country, 0);

    ToolDataSet dataSet(data);
    POISetManager manager;
    POISet* opened = OpenMainPOISet(W(e.setName), 0, W(std::string("\\places\\") + e.setName), &manager);
    ASSERT_NE(opened, nullptr);
    MainPOISet* set = static_cast<MainPOISet*>(opened);
    EXPECT_EQ(set->State(), kPOISetOpen);
    ASSERT_EQ(uint64_t(set->GetPOICount()), m_report.pois.all.written);
    EXPECT_GT(m_report.pois.all.written, 20u);

    bool landmark = false;
    int pharmacies = 0;
    for (int32_t i = 0; i < set->GetPOICount(); ++i) {
        POIDetailRecord poi(i, 0);
        ASSERT_EQ(set->ReadPOI(poi, 1), 1) << i;
        ASSERT_GE(poi.names.Count(), 1u) << i;
        for (uint32_t k = 0; k < poi.names.Count(); ++k)
            if (std::string(poi.names.GetAt(k)->text) == e.landmark) {
                landmark = true;
                EXPECT_EQ(poi.typeCode, e.landmarkCategory);
                EXPECT_EQ(poi.countryCode, country);
            }
        // The country's own pharmacies, by the code the places reader gave their points.
        if (poi.typeCode == 351 && poi.countryCode == country) {
            ++pharmacies;
            EXPECT_TRUE(poi.x >= e.west && poi.x <= e.east && poi.y >= e.south && poi.y <= e.north)
                << poi.names.GetAt(0)->text << " at " << poi.x << "," << poi.y;
        }
    }
    EXPECT_TRUE(landmark) << e.landmark;
    EXPECT_GE(pharmacies, 2);
    HeapDelete(set);

    // Without the set the import writes the same data, polygons and cities.
    testsupport::TempDir plain;
    OsmImportReport report;
    std::string error;
    ASSERT_EQ(ImportOsmExtract(m_extract, plain.Path(), OsmImportOptions(), &report, &error), OsmImportResult::kOk)
        << error;
    EXPECT_FALSE(fs::exists(plain.File("EU/places")));
    for (const char* folder : {"EU/data", "EU/polygons", "EU/cities", "info"})
        EXPECT_TRUE(Files(plain.File(folder)) == Files(m_dir.File(folder))) << folder;
}

INSTANTIATE_TEST_SUITE_P(Extracts, OsmPOISetTest, ::testing::ValuesIn(kExtracts),
                         [](const ::testing::TestParamInfo<Extract>& info) {
                             return std::string(info.param.country);
                         });

} // namespace
