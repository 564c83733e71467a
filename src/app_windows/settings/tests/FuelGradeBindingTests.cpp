// The fuel-grade binding over the Monaco import (tools/tests/ImportedMonaco.h) with the car at Monaco:
// a stored grade the country does not sell is reset to any grade with the message once, and a save
// keeps only a grade the country sells.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app/UIHandlers.h"
#include "app_windows/settings/RouteBindings.h"
#include "app_windows/settings/tests/BindingCalls.h"
#include "dqorutil/MessageBoxHandler.h"
#include "gpsdata/GPSData.h"
#include "qorapp/qorfuelprices/FuelPricesClient.h"
#include "tools/dataset/ToolDataSet.h"
#include "tools/tests/ImportedMonaco.h"

namespace {

// The jurisdiction the import gives Monaco's roads.
constexpr const char* kImportedMonaco = "2";

// Stands in for the message box: it keeps each text instead of showing it and answers OK at once,
// so a binding that warns the user carries on without waiting.
class RecordingBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char*, uint32_t) override {
        CWideString wide;
        wide.Assign(text);
        shown.push_back(wide.GetNarrowText());
        return kAnswerOk;
    }
    void PostQuit(int) override {}
    std::vector<std::string> shown;
};

// Builds a full sentence from its body. The checksum is the XOR of the body's characters, so "AB"
// gives 41 xor 42 = 03 and the sentence "$AB*03". The framing and the terminator take 7 of the 128
// bytes, so a body over 121 characters would be cut short.
std::string Nmea(const char* body) {
    unsigned sum = 0;
    for (const char* p = body; *p; ++p)
        sum ^= unsigned(uint8_t(*p));
    char sentence[128];
    std::snprintf(sentence, sizeof sentence, "$%s*%02X\r\n", body, sum);
    return sentence;
}

using settingstest::LoadBinding;

void Save(const char16_t* name, int32_t value) {
    settingstest::SaveBinding(name, {value});
}

class FuelGradeBindingTest : public tooltest::ImportedMonacoTest {};

TEST_F(FuelGradeBindingTest, AGradeTheCountryDoesNotSellIsResetOnceAndNeverSaved) {
    ToolDataSet set(ToolDataFolder(s_dir->File("monaco")));
    ASSERT_TRUE(set.HasGrids());
    GPSData::Instance().AddRef();
    // The first sentence reports a 3D fix and the second the position: 43 degrees 43.86 minutes
    // north is 43.731, 7 degrees 25.44 minutes east is 7.424.
    for (const std::string& sentence :
         {Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,2.5,1.3,2.1"),
          Nmea("GPRMC,120000.00,A,4343.8600,N,00725.4400,E,10.0,90.0,191226,,,A")})
        GPSData::Instance().FeedSentence(sentence.c_str(), int32_t(sentence.size()));
    RecordingBox box;
    SetMessageBoxHandler(&box);
    ConfigStore& store = set.Store();
    // The country sells grades 0, 1 and 4, so the preferred grade 3 stored next is one the load
    // has to reject.
    ASSERT_EQ(store.SetString("user\\FuelGradesAvail", kImportedMonaco, "0;1;4"), 1);
    ASSERT_EQ(store.SetInt("user\\FuelPricesSettings", "PreferredGrade", 3), 1);
    RegisterFuelPricesClient();
    InstallSettingBindings();
    DestroySettingBindingTable();
    ASSERT_NE(GetFuelPricesClient(), nullptr);

    EXPECT_EQ(LoadBinding(u"fuelprices_gradepreference"), std::vector<int32_t>{0}) << "the any-grade row";
    EXPECT_EQ(store.GetInt("FuelPricesSettings", "PreferredGrade"), 0);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0], "Your fuel grade is not available in this country.  Resetting to Any Grade.");
    // The first load stored 0, which is in the list, so this one finds nothing to reset.
    EXPECT_EQ(LoadBinding(u"fuelprices_gradepreference"), std::vector<int32_t>{0});
    EXPECT_EQ(box.shown.size(), 1u) << "once: any grade is sold everywhere";

    // A refused save leaves the stored 0 as it was; grade 4 is in the list and goes through.
    Save(u"fuelprices_gradepreference", 3);
    EXPECT_EQ(store.GetInt("FuelPricesSettings", "PreferredGrade"), 0) << "premium is not sold here";
    Save(u"fuelprices_gradepreference", 4);
    EXPECT_EQ(store.GetInt("FuelPricesSettings", "PreferredGrade"), 4);
    EXPECT_EQ(LoadBinding(u"fuelprices_gradepreference"), std::vector<int32_t>{4});

    // The handler is cleared while the box still exists, because it points at a local of this
    // test. The Release pairs with the AddRef at the top.
    DestroySettingBindingTable();
    SetSettingBindingRegistrar(nullptr);
    DeleteAppHub();
    SetMessageBoxHandler(nullptr);
    GPSData::Instance().Release();
}

} // namespace
