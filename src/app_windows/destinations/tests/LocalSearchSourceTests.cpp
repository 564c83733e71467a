// The local-search rows over the client's page as the project's service answers it from the Monaco
// import's places: the row template's parts in kilometres and miles, plain rows with numbered dots,
// and indexes past the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/CHC/CHC.h"
#include "app/CHC/tests/ScriptedConnections.h"
#include "app/DataSourceMgr.h"
#include "app/PortListLoader.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/LocalSearchSource.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "qorapp/tests/WebClientFixture.h"
#include "testsupport/SharedImport.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/tests/UICfgFixture.h"

#if defined(TROVELASERVICE_PATH) && defined(MAPSET_PATH)
namespace {

using uitest::Narrow;
using uitest::W;

// Five minutes, the time limit given to the import of the extract.
constexpr uint32_t kGenerousMs = 300000;
constexpr uint32_t kRefreshEvent = 119;

// Takes the first folder that is set: the environment variable, then the path built in under the
// same name, then a folder beside the source tree. Both are also tested for being empty, so an
// empty value counts as not set.
std::string ExtractFolder() {
    if (const char* dir = std::getenv("TROVELA_OSM_DIR"); dir && *dir) return dir;
    if (*TROVELA_OSM_DIR) return TROVELA_OSM_DIR;
    return std::string(TROVELA_SOURCE_DIR) + "/../shared/data/osm";
}

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets up a real exchange: the extract is imported once for the suite, and each test starts its
// own service over it and points the client's endpoint setting at that service. The connections,
// the service and the port list belong to the single test.
class LocalSearchSourceTest : public uitest::UICfgTest {
protected:
    static void SetUpTestSuite() {
        s_error.clear();
        // A missing extract is no error: s_dir stays null, and SetUp skips the test before using
        // it.
        if (!std::filesystem::exists(kExtract)) return;
        s_dir = new testsupport::TempDir;
        std::string why;
        // A failed import is stored and not asserted here; SetUp then fails each test with the
        // stored reason.
        if (!testsupport::ImportThroughCache(MAPSET_PATH, kExtract, s_dir->File("monaco"), kGenerousMs, &why))
            s_error = why;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    LocalSearchSourceTest() {
        WritePack({{"error", "[this]\n"},
                   {"guimain", uitest::kGuiMainDocument},
                   {"styles_datasource", SourceFile("content/ui/styles_datasource.cfg")}});
        Manager();
        // Paired with the Release in the destructor, which comes after CHC_Reset.
        CHC::Instance().AddRef();
        // The port list is emptied before 80 is appended, so entries from an earlier test don't
        // add up.
        if (CDynArray<uint32_t>* ports = GetTcpPortList()) ports->SetCount(0);
        PortListLoader_Append("80");
    }
    ~LocalSearchSourceTest() override {
        CHC_Reset();
        CHC::Instance().Release();
    }
    void SetUp() override {
        if (!std::filesystem::exists(kExtract)) GTEST_SKIP() << "the Monaco extract is not at " << kExtract;
        ASSERT_TRUE(s_error.empty()) << s_error;
        ASSERT_TRUE(m_service.Start({"--data", s_dir->File("monaco")}));
        // Built after Start, because the port is read from the running service.
        const std::string url = "http://127.0.0.1:" + std::to_string(m_service.port) + "/TrovelaWebService.asmx";
        ASSERT_EQ(Config_SetUserString(kLocalSearchSection, kSoapEndpointUrlKey, url.c_str()), 1);
    }
    // The row's parts as "Name|Description|Distance".
    static std::string Parts(UIDataSource& rows, uint32_t i, QorWidget* row) {
        DSItem item;
        item.rowWidget = row;
        rows.FillRow(i, item);
        return Narrow(row->FindChild(W(u"Name"), true)->Text()) + "|" +
               Narrow(row->FindChild(W(u"Description"), true)->Text()) + "|" +
               Narrow(row->FindChild(W(u"Distance"), true)->Text());
    }

    static inline const std::string kExtract = ExtractFolder() + "/monaco.osm.pbf";
    static inline testsupport::TempDir* s_dir = nullptr;
    static inline std::string s_error;
    chctest::ScriptedService m_connections;
    webclienttest::Service m_service;
};

TEST_F(LocalSearchSourceTest, RowsShowTheServicesPlacesInTheUsersUnitAndPlainRowsAreNumbered) {
    ASSERT_NE(Trip_GetManager(), nullptr);
    ASSERT_NE(Trip_GetManager()->GetTrip(TripManager::kCurrentTrip), nullptr) << "kilometres need a trip";
    LocalSearchClient client;
    // Set to 0 so that the search goes by the centre below, 43.731 north and 7.424 east, and the
    // places found don't depend on a current position.
    client.aroundCurrentPosition = 0;
    client.searchText.AssignNarrow("cafe");
    client.centreLatitude = 43731000;
    client.centreLongitude = 7424000;
    ASSERT_EQ(client.Call(), kWebCallOk);
    // At least three, because the numbered rows 0 to 2 are read further down.
    ASSERT_GE(client.GetCount(), 3);

    // Reads from the client without a search of its own. Declared after the client, it is
    // destroyed before it.
    LocalSearchDS rows(kRefreshEvent, &client);
    EXPECT_EQ(rows.GetCount(), uint32_t(client.GetCount()));
    QorWidget* row = BuildPlainWidget(W(u"styles_datasource\\localsearch_row"), nullptr, false);
    ASSERT_NE(row, nullptr);
    // 1 is kilometres and 0 is miles. The same result is filled twice with just the setting
    // changed, so the unit must be applied when a row is filled and not when the search is made.
    for (const int32_t units : {1, 0}) {
        ASSERT_EQ(Config_SetUserInt("User Settings", "DistUnits", units), 1);
        const std::string shown = Parts(rows, 0, row);
        SCOPED_TRACE(shown);
        // A result of 0 from this rfind means that the text starts with the given words.
        EXPECT_EQ(shown.rfind("Snack Bar La Pampa|Snack Bar La Pampa (", 0), 0u);
        const std::string distance = shown.substr(shown.rfind('|') + 1);
        // The shortest form, such as "0.3 km", has six characters; this keeps the two counts from
        // the end below inside the string. There the last three are " km" and the fifth from the
        // end is the point.
        ASSERT_GE(distance.size(), 6u);
        EXPECT_EQ(distance, Narrow(client.GetResultDistanceText(0)));
        EXPECT_EQ(distance.substr(distance.size() - 3), units == 1 ? " km" : " mi");
        EXPECT_NE(shown.find("(" + distance + ")"), std::string::npos) << "the details name the distance";
        EXPECT_EQ(distance[distance.size() - 5], '.') << "one decimal";
    }

    // Without the template: the name beside dots numbered from 1, the icon strip set once.
    for (uint32_t i = 0; i < 3; ++i) {
        DSItem plain;
        rows.FillRow(i, plain);
        EXPECT_EQ(Narrow(plain.iconName), "numbered_dots_sm");
        // Rows count from 0 and dots from 1, so row 0 carries dot 1.
        EXPECT_EQ(plain.iconNumber, int32_t(i) + 1);
        EXPECT_EQ(Narrow(plain.text[0]), Narrow(client.GetResultTitle(int32_t(i))));
        EXPECT_FALSE(plain.text[0].IsEmpty());
    }

    // Past the page: empty parts.
    EXPECT_EQ(Parts(rows, uint32_t(client.GetCount()) + 4, row), "||");
    DSItem past;
    // The index equal to the count is the first one past the page, the closest that a wrong bound
    // would let through.
    rows.FillRow(uint32_t(client.GetCount()), past);
    EXPECT_TRUE(past.text[0].IsEmpty());
    HeapDelete(row);
}

// A source without a client must answer calls and not crash: it has no rows, and filling one
// leaves the item untouched by an icon.
TEST_F(LocalSearchSourceTest, TheFactoryMakesTheSourceOverTheHubsClientAndNoClientGivesNoRows) {
    LocalSearchDS none(kRefreshEvent, nullptr);
    EXPECT_EQ(none.GetCount(), 0u);
    DSItem item;
    none.FillRow(0, item);
    EXPECT_TRUE(item.iconName.IsEmpty());
    UIDataSource* made = MakeListDataSource(W(u"LocalSearchDS"));
    ASSERT_NE(made, nullptr);
    // Checks the type behind the name, since the factory returns just the base class. The caller
    // owns the source and frees it.
    EXPECT_NE(dynamic_cast<LocalSearchDS*>(made), nullptr);
    HeapDelete(made);
}

} // namespace
#endif
