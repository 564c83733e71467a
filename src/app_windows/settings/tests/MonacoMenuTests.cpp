// The destination and main menus over the imported Monaco extract's places and the program's own fix
// store fed a fix at the Casino: the position and the places make their items available.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/settings/MainMenu.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "gpsdata/GPSData.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/POISetManager.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// The Monaco Casino, 43.7393 N 7.4277 E.
constexpr const char* kCasinoRmc = "GPRMC,101500,A,4344.3580,N,00725.6620,E,000.0,000.0,010101,,";
// Mode 3 is a three-dimensional fix; five of the twelve satellite fields are filled, and the last
// three values are the PDOP, HDOP and VDOP.
constexpr const char* kThreeDimensionalGsa = "GPGSA,A,3,04,05,09,12,24,,,,,,,,1.71,0.97,1.41";

// Frames a sentence body given without its $ and checksum. The checksum is the XOR of the body's
// bytes: "GP" gives 0x47 ^ 0x50 = 0x17, so the result is "$GP*17" and a line end.
std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    // The cast keeps a negative char from setting bits above the low byte; the sum stays within
    // two hex digits, and the tail needs 6 of its 8 bytes.
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// The engines' facts but the places, which are the test's manager's over the imported sets.
class MonacoPlaces final : public MenuFacts {
public:
    // Borrowed, not owned. While it is null the count is 0, which is how the test shows the menu
    // without places.
    POISetManager* places = nullptr;
    int32_t SearchablePlaces() override { return places != nullptr ? places->CountPOIs() : 0; }
};

// Registered for the data source request alone, which is what allows the static cast. It puts a
// new rows source into the request itself; the return value does not carry it.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    if (auto* request = static_cast<DataSourceRequest*>(payload)) request->result = HeapNew<HeldRowsSource>();
    return 0;
}

class MonacoMenuTest : public apptest::AppTest {
protected:
    // The skip comes before anything is registered, so TearDown has nothing to undo and returns
    // early as well.
    void SetUp() override {
        const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "no Monaco extract";
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        SetMenuFacts(&m_facts);
        OsmImportOptions options;
        options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
        std::string error;
        ASSERT_TRUE(testsupport::ImportOsmExtractShared(extract, options, m_dir.File("import"), &error))
            << error;
        // The import leaves the device root to its own folder.
        platform::fs::SetDeviceRoot(m_dir.Path());
        // The places folder the import wrote, as a device path.
        std::error_code ec;
        // With the error code a missing import folder gives an empty loop instead of an exception,
        // and the assertion below reports it. A region folder "monaco" holding places becomes
        // "\import\monaco\places".
        for (const auto& region : std::filesystem::directory_iterator(m_dir.File("import"), ec))
            if (std::filesystem::is_directory(region.path() / "places"))
                m_placesFolder = "\\import\\" + region.path().filename().string() + "\\places";
        ASSERT_FALSE(m_placesFolder.empty());
        GPSData::Instance().AddRef();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // The root goes first, while the facts, the callback and the GPS reference its pages may
        // use are still in place.
        HeapDelete(m_root);
        m_root = nullptr;
        GPSData::Instance().Release();
        WizMgr::DeleteInstance();
        SetMenuFacts(nullptr);
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
        apptest::AppTest::TearDown();
    }
    // Updates the screen once before handing the page back, so the callers' checks see it after
    // that update.
    QorWidget* Show(const char16_t* name) {
        QorWidget* page = m_root->ShowDialog(W(name), true);
        m_root->UpdateScreen();
        return page;
    }
    // The name must exist on the page, since the child found is used directly.
    static bool Disabled(QorWidget* page, const char16_t* name) {
        return page->FindChild(W(name), true)->TestState(WidgetState::kDisabled, false);
    }

    MonacoPlaces m_facts;
    std::string m_placesFolder;
};

TEST_F(MonacoMenuTest, AFixAtTheCasinoAndTheImportedPlacesMakeTheirItemsAvailable) {
    POISetManager manager;
    CWideString folder;
    folder.AssignNarrow(m_placesFolder.c_str());
    ASSERT_GT(manager.ScanFolder(folder), 0);
    ASSERT_GT(manager.CountPOIs(), 0);

    std::vector<packwriter::Entry> documents;
    for (const char* name : {"menu_main", "menu_destination", "guidata", "wizmgr", "guimain"})
        documents.push_back({name, uitest::ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
    Root(documents);
    BindUIHandlers(m_root, UIPass::kBase);
    BindUIHandlers(m_root, UIPass::kFull);

    // Neither a fix nor places yet.
    QorWidget* page = Show(u"menu_destination");
    EXPECT_TRUE(Disabled(page, u"CurrentLocation"));
    EXPECT_TRUE(Disabled(page, u"AddStopPOISearch"));
    // The page is closed and its deletion flushed so that the next Show opens it anew, after the
    // places and the fix have arrived.
    m_root->CloseDialog(page, 1, 1);
    m_root->FlushDeletions();

    m_facts.places = &manager;
    for (const char* body : {kThreeDimensionalGsa, kCasinoRmc}) {
        const std::string line = Nmea(body);
        GPSData::Instance().FeedSentence(line.c_str(), int32_t(line.size()));
    }
    int32_t lat = 0, lon = 0;
    ASSERT_NE(GPSData::Instance().GetPosition(&lat, &lon, nullptr), 0);
    // Positions are in millionths of a degree. 4344.3580 is 43 degrees and 44.3580 minutes, and
    // 44.3580 / 60 = 0.7393, hence 43739300; 00725.6620 likewise gives 7.4277. The tolerance of 10
    // is about a metre.
    EXPECT_NEAR(lat, 43739300, 10);
    EXPECT_NEAR(lon, 7427700, 10);

    page = Show(u"menu_destination");
    EXPECT_FALSE(Disabled(page, u"CurrentLocation"));
    EXPECT_FALSE(Disabled(page, u"AddStopPOISearch"));
    m_root->CloseDialog(page, 1, 1);
    m_root->FlushDeletions();
    QorWidget* main = Show(u"menu_main");
    EXPECT_FALSE(Disabled(main, u"CurrentLocation"));
}

} // namespace
