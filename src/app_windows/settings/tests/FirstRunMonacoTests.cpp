// The first start's "save the current location" on the imported Monaco extract (OpenStreetMap data (c)
// OpenStreetMap contributors, Open Database License 1.0; the project's shared extract): the program's
// fix store fed a fix, the stop snapped to its road by the real readers, kept among the favourites.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/tests/AppFixture.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/StopRecord.h"
#include "geocode/tests/ImportedGeoSet.h"
#include "gpsdata/GPSData.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopListModule.h"
#include "widgets/QorWidget.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr const char* kThreeDimensionalGsa = "GPGSA,A,3,04,05,09,12,24,,,,,,,,1.71,0.97,1.41";
// The Casino, 43.7393 N 7.4277 E, and a point of the sea 20 km south of Monaco, 43.55 N 7.4277 E.
constexpr const char* kCasinoRmc = "GPRMC,101500,A,4344.3580,N,00725.6620,E,000.0,000.0,010101,,";
constexpr const char* kSeaRmc = "GPRMC,101600,A,4333.0000,N,00725.6620,E,000.0,000.0,010101,,";
constexpr uint8_t kSavedLocationCode = 1;

std::string Text(const char16_t* units) {
    CWideString wide;
    wide.Assign(units);
    return Narrow(wide);
}

std::string Nmea(const std::string& body) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

class FirstRunMonacoTest : public apptest::AppTest {
protected:
    void SetUp() override {
        const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
        if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "no Monaco extract";
        // The page first: the imported set then puts its own device root and settings in place.
        Root({{"firstrun_saveloc", "[this]\n\"rect\"=\"0 0 400 240\"\n[NameEntry]\n\"widget\"=\"textedit\"\n"
                                   "\"rect\"=\"0 0 400 40\"\n\"text\"=\"\"\n"},
              {"guimain", uitest::ReadSourceFile("content/ui/guimain.cfg")},
              {"styles_datasource", uitest::ReadSourceFile("content/ui/styles_datasource.cfg")}});
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_page = m_root->ShowDialog(W(u"firstrun_saveloc"), true);
        ASSERT_NE(m_page, nullptr);
        m_set = std::make_unique<geotest::ImportedGeoSet>();
        ASSERT_TRUE(m_set->Open(extract));
        GPSData::Instance().AddRef();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        HeapDelete(m_root);
        m_root = nullptr;
        GPSData::Instance().Release();
        apptest::AppTest::TearDown();
    }
    void Fix(const char* rmc) {
        for (const char* body : {kThreeDimensionalGsa, rmc}) {
            const std::string line = Nmea(body);
            GPSData::Instance().FeedSentence(line.c_str(), int32_t(line.size()));
        }
    }

    QorWidget* m_page = nullptr;
    std::unique_ptr<geotest::ImportedGeoSet> m_set;
};

TEST_F(FirstRunMonacoTest, TheSavedLocationIsAFavouriteOnItsRoadAndNoneFarFromRoads) {
    StopList* favourites = StopList_Get(StopList::kFavorites);
    ASSERT_NE(favourites, nullptr);
    const int32_t before = int32_t(favourites->Count());
    QorWidget* page = m_page;
    page->FindChild(W(u"NameEntry"), true)->SetText(W(u"Mon Casino"));
    UIFunction save = m_root->GetUIFunction(W(u"SaveCurrentLocation"));
    ASSERT_NE(save, nullptr);

    Fix(kSeaRmc);
    save(nullptr, page);
    EXPECT_EQ(int32_t(favourites->Count()), before) << "20 km from the nearest road: nothing is saved";

    Fix(kCasinoRmc);
    save(nullptr, page);
    ASSERT_EQ(int32_t(favourites->Count()), before + 1);
    StopRecord saved;
    int32_t found = -1;
    for (int32_t i = 0; i < int32_t(favourites->Count()); ++i)
        if (favourites->GetStop(i, &saved) == 1 && Text(saved.Name) == "Mon Casino") found = i;
    ASSERT_GE(found, 0);
    EXPECT_EQ(saved.Code, kSavedLocationCode);
    EXPECT_EQ(Text(saved.Address), "Place du Casino");
    EXPECT_NE(saved.Grid[0], 0u) << "on its road";
    favourites->RemoveStop(found);
}

} // namespace
