// A place the map data gives no name is shown by its category's name in the driver's language, wherever
// the program shows a place's name: the rows of a search (the screens' list, the SDK's pages), the
// record the details page reads, the stop the trip is given. A small extract with such places, imported
// through the map-set importer with the program's category table and read back with the real readers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "dqorutil/EncodingConversion.h"
#include "language/LanguageTable.h"
#include "poi/MainPOISet.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "poi/tests/POITestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmTestFile.h"

namespace {

using mapsettest::At;
using mapsettest::OsmFile;

constexpr uint16_t kPolice = 365; // content/poi/categories.txt
constexpr uint16_t kHospital = 352;

// The fixture's places, one a column of row 1 beside the street of row 0.
constexpr int kUnnamedPolice = 1;
constexpr int kNamedPolice = 2;
constexpr int kUnnamedHospital = 3;
constexpr int kRestaurantCalledHospital = 4;

std::string Utf8(const char16_t* text) {
    char out[512] = {};
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

int ColumnOf(const POIPlainRecord& record) {
    for (int column = kUnnamedPolice; column <= kRestaurantCalledHospital; ++column)
        if (record.x == At(column, 1).x) return column;
    return 0;
}

int FixturePosition(int32_t* lat, int32_t* lon, double* course, void*) {
    *lat = At(kUnnamedPolice, 1).y;
    *lon = At(kUnnamedPolice, 1).x;
    *course = 0;
    return 1;
}

class UnnamedPlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::KeepUtilityModuleUp();
        OsmFile f;
        f.Node(1, 0, 0).Node(2, 3, 0).Node(3, 6, 0);
        f.Way(10, {1, 2, 3}, {{"highway", "residential"}, {"name", "Rue Basse"}});
        f.Node(20, kUnnamedPolice, 1, {{"amenity", "police"}});
        f.Node(21, kNamedPolice, 1, {{"amenity", "police"}, {"name", "Commissariat"}});
        f.Node(22, kUnnamedHospital, 1, {{"amenity", "hospital"}});
        // The name of another category is the place's own.
        f.Node(23, kRestaurantCalledHospital, 1, {{"amenity", "restaurant"}, {"name", "Hospital"}});
        const std::string extract = m_dir.Write("little-town.osm", f.Text());
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        OsmImportReport report;
        std::string error;
        ASSERT_EQ(ImportOsmExtract(extract, m_dir.File("device"), options, &report, &error), OsmImportResult::kOk)
            << error;
        ASSERT_EQ(report.pois.unnamed, 2u);
        m_data = std::make_unique<ToolDataSet>(ToolDataFolder(m_dir.File("device")));
        ASSERT_TRUE(m_data->HasGrids());
        CWideString places;
        places.AssignNarrow("\\places");
        ASSERT_GT(m_manager.ScanFolder(places), 0);
        m_places.registry = &m_data->Registry();
        m_places.links = {&m_data->Indexes(), &m_data->Manager(), nullptr};
        for (uint32_t i = 0; i < m_manager.SetCount(); ++i)
            if (auto* set = dynamic_cast<MainPOISet*>(m_manager.SetAt(i))) set->SetPlaceSources(m_places);
    }

    // The names of the rows of a search of the manager's through the slot, by the place's column.
    std::map<int, std::string> Rows(int32_t slot, const char* query = "") {
        POIRecordList<POIPlainRecord> found(8);
        POISearchParams params;
        params.query.AssignNarrow(query);
        params.detailFlag = 0;
        CDynArray<uint32_t> everywhere(1);
        m_manager.SearchSets(slot, found, &everywhere, nullptr, params, nullptr, nullptr);
        std::map<int, std::string> rows;
        for (uint32_t i = 0; i < found.Count(); ++i) {
            const auto* named = dynamic_cast<const POINamedRecord*>(found.GetAt(i));
            if (named) rows[ColumnOf(*named)] = named->Name();
        }
        return rows;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<ToolDataSet> m_data;
    POISetManager m_manager;
    GeoPlaceSources m_places;
    poitest::ShippedLanguage m_language;
};

TEST_F(UnnamedPlacesTest, ConcurrentSearchesShowAPlaceWithoutANameByItsCategoryInTheDriversLanguage) {
    const struct {
        const char* file;
        int32_t language;
        const char* police;
        const char* hospital;
    } cases[] = {
        {"de.txt", kLanguageGerman, "Polizei", "Krankenhaus"},
        {"en-us.txt", kLanguageUsEnglish, "Police", "Hospital"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(m_language.Use(c.language, c.file));
        const std::map<int, std::string> expected = {{kUnnamedPolice, c.police},
                                                     {kNamedPolice, "Commissariat"},
                                                     {kUnnamedHospital, c.hospital},
                                                     {kRestaurantCalledHospital, "Hospital"}};
        EXPECT_EQ(Rows(45), expected) << "the named rows the screens list";
        EXPECT_EQ(Rows(44), expected) << "the full rows of the SDK's pages and the nearby places";
        // The search by name finds the place by the name it carries.
        EXPECT_EQ(Rows(45, "Police"), (std::map<int, std::string>{{kUnnamedPolice, c.police}}));

        // The details page and the stop: the screens' search near the place, its row, the record read
        // again and the destination made of it.
        PoiSearchSessionSources sources;
        sources.manager = &m_manager;
        sources.geo = m_places;
        sources.getPosition = FixturePosition;
        PoiSearchSession session(sources);
        POISearchWrapper* search = session.SearchObject();
        ASSERT_NE(search, nullptr);
        for (const uint16_t category : {kPolice, kHospital}) {
            session.SearchNearPosition(category, CWideString(), kPOIMatchAnywhere, false, nullptr);
            search->Wait();
            ASSERT_GT(search->GetCount(), 0u) << category;
            for (uint32_t i = 0; i < search->GetCount(); ++i) {
                const POIPlainRecord* row = search->GetResultAt(i);
                const std::string name = expected.at(ColumnOf(*row));
                EXPECT_EQ(dynamic_cast<const POINamedRecord*>(row)->Name(), name) << "the row";
                POIRecord details(row->poiIndex, row->setId);
                ASSERT_EQ(m_manager.LoadRecord(details, 0), 1);
                EXPECT_EQ(details.Name(), name) << "the details";
                StopRecord stop;
                session.MakeStopFromPOI(row, &stop);
                EXPECT_EQ(Utf8(stop.Name), name) << "the stop";
            }
        }
    }
}

} // namespace
