/*
 * Checks the region module through its shared instance and the flat functions built on it. Each
 * test gets its own folder and settings store, and the tables can be reached only while the module
 * holds a reference, so a test calls Start before its look-ups. The flat functions then read
 * whatever tables the module currently has, including its current region. After the last release
 * they must still answer, with zero results and emptied outputs.
 */
#include "region/RegionModule.h"

#include <gtest/gtest.h>

#include <string>

#include "RegionTestFiles.h"
#include "dqorutil/EncodingConversion.h"
#include "region/RegionFunctions.h"

using namespace region;
using regiontest::StoreFolder;

namespace {

// Passes -1 in place of a length and bounds the result by the 512-byte buffer, so it suits only
// the short texts compared here.
std::string Narrow(const char16_t* text) {
    char out[512];
    WideToNarrow(text, -1, out, sizeof out);
    return out;
}

// The module over the small world of the test helpers, read through the settings store.
class RegionModuleTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder.PutSmallWorld(); }
    // Gives the reference back even when an ASSERT ends the test early; after an explicit Stop it
    // does nothing.
    void TearDown() override { Stop(); }

    // Takes at most one reference per test: a second call only returns the current tables, which
    // keeps the single Release in Stop balanced.
    RegionTables* Start() {
        if (!m_started) RegionModule::Instance().AddRef();
        m_started = true;
        return GetRegionTables();
    }
    void Stop() {
        if (m_started) RegionModule::Instance().Release();
        m_started = false;
    }

    // Outlives TearDown, so the files and the store are still in place when the module is
    // released.
    StoreFolder m_folder;
    bool m_started = false;
};

TEST_F(RegionModuleTest, LoadsFromTheGridDirectoryAndShutsDown) {
    RegionModule& module = RegionModule::Instance();
    EXPECT_STREQ(module.GetName(), "Region");
    RegionTables* tables = Start();
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(module.DependencyCount(), 4u) << "DQorUtil, Config, Grid, Language";
    EXPECT_EQ(tables->countryLineCount, 5);
    EXPECT_EQ(tables->abbrevForm, kFormIso2) << "the built-in default";
    EXPECT_STREQ(tables->GridDirectory(), "\\grid\\");
    EXPECT_EQ(GetRegionTables(), tables);
    Stop();
    EXPECT_EQ(GetRegionTables(), nullptr);
}

TEST_F(RegionModuleTest, SettingsOfTheStore) {
    m_folder.Store()->SetString("user\\User Settings", "CountryAbbrevType", "iso3");
    m_folder.Store()->SetInt("user\\User Settings", "IgnoreOCJurisdictions", 1);
    m_folder.Store()->SetInt("user\\User Settings", "OTADataRegion", 3);
    // Reads the store directly, so this test needs no running module. Each call reads afresh,
    // which is why the directory changed below shows up at once.
    RegionSettings settings = RegionSettings::FromConfigStore();
    EXPECT_EQ(settings.abbrevForm, kFormIso3);
    EXPECT_TRUE(settings.ignoreOcJurisdictions);
    EXPECT_EQ(settings.otaDataRegion, 3);
    EXPECT_STREQ(settings.gridDirectory, "\\grid\\");

    m_folder.SetDirectory("LRGridDir", ("\\" + std::string(300, 'g')).c_str());
    EXPECT_STREQ(RegionSettings::FromConfigStore().gridDirectory, "") << "a folder too long is not cut";
}

TEST_F(RegionModuleTest, FlatFunctions) {
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(Region_FindJurisdictionW(nullptr, "TX", 0, 7), 44);
    EXPECT_EQ(Region_FindJurisdiction("EU", u"CA", 7, 7), 120);

    char name[kRegionNameForTextBytes];
    // Lower-case "de" finds Germany, and a first argument that names no region does not prevent
    // it.
    EXPECT_EQ(Region_GetNameForText("ignored", "de", 8, 2, name), 1);
    EXPECT_STREQ(name, "Germany");

    char16_t state[kRegionStateNameUnits];
    Region_GetStateName("NA", u"ON", 0, 0, state);
    EXPECT_EQ(Narrow(state), "Ontario");
    char16_t shortCode[kRegionShortCodeUnits];
    Region_GetStateCountryShortCode("NA", u"ON", 0, 0, shortCode);
    EXPECT_EQ(Narrow(shortCode), "CDN");
    char abbrev[kRegionCountryAbbrevBytes];
    Region_GetStateCountryAbbrev("EU", "BY", 0, 0, abbrev);
    EXPECT_STREQ(abbrev, "DE");

    char text[8];
    EXPECT_EQ(Region_GetJurisdictionText(nullptr, 80, 2, 3, text, sizeof text), 3);
    EXPECT_STREQ(text, "DEU");
    Region_GetJurisdictionText(nullptr, 80, 2, 3, text, 1);
    EXPECT_STREQ(text, "") << "a buffer of one byte stays terminated";
    // The size includes the terminator: 3 bytes hold "DE" and a zero, although the full text is
    // "DEU".
    Region_GetJurisdictionText(nullptr, 80, 2, 3, text, 3);
    EXPECT_STREQ(text, "DE");
    // The wide form counts units, not bytes: 2 units leave room for "D" and the terminator.
    char16_t wide[2];
    Region_GetJurisdictionTextW(nullptr, 80, 2, 3, wide, 2);
    EXPECT_EQ(Narrow(wide), "D");

    char country[kRegionCountryNameBytes];
    Region_GetCountryName(nullptr, 212, 0, 0, country);
    EXPECT_STREQ(country, "United Kingdom");
    EXPECT_EQ(Region_GetTextAndRegion(5, 7, 2, text, sizeof text), 4);
    EXPECT_STREQ(text, "US");

    char local[kRegionLocalAbbrevBytes];
    Region_GetLocalAbbrev(44, 224, local);
    EXPECT_STREQ(local, "TX") << "North America shows states";
    // Region_GetLocalAbbrev depends on the current region, so the North American check has to come
    // before this switch.
    GetRegionTables()->SetCurrentRegion(kRegionEurope);
    Region_GetLocalAbbrev(100, 80, local);
    EXPECT_STREQ(local, "DE") << "Europe shows countries";

    CWideString line;
    EXPECT_EQ(Region_FormatPlaceLineA(line, 76, "Paris", "", "75001"), 1);
    EXPECT_EQ(Narrow(line.GetBuffer()), "75001 Paris");
    // Reuses the line filled above: the new text replaces the old instead of being appended. The
    // country decides the layout, with the postal code first for 76 and last for 224.
    Region_FormatPlaceLine(line, 224, u"Austin", u"TX", u"78701");
    EXPECT_EQ(Narrow(line.GetBuffer()), "Austin, TX 78701");
}

TEST_F(RegionModuleTest, CountyLabel) {
    ASSERT_NE(Start(), nullptr);
    for (int32_t kind = 0; kind < 8; ++kind) {
        CWideString label;
        // Old text is put in first, so that a kind without counties is seen to empty the label and
        // not merely leave it alone.
        label.Assign(u"old");
        bool counties = kind == 1 || kind == 3 || kind == 4 || kind == 6;
        EXPECT_EQ(Region_GetCountyLabel(label, kind), counties ? 1 : 0) << kind;
        // No language file is installed: a key's text is the key itself.
        EXPECT_EQ(Narrow(label.GetBuffer()), counties ? "County" : "") << kind;
    }
}

TEST_F(RegionModuleTest, FlatFunctionsWithoutTables) {
    // Loads and releases once, so the calls below meet the state after a shutdown, not one where
    // nothing was ever loaded.
    Start();
    Stop();
    ASSERT_EQ(GetRegionTables(), nullptr);
    EXPECT_EQ(Region_FindJurisdictionW(nullptr, "TX", 0, 7), 0);
    // Outputs start with content, so the checks show that a failing call clears them.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(Region_GetJurisdictionText(nullptr, 80, 2, 3, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    char16_t state[kRegionStateNameUnits] = {u'x'};
    EXPECT_EQ(Region_GetStateName("NA", u"ON", 0, 0, state), 0);
    EXPECT_EQ(state[0], 0);
    CWideString line;
    line.Assign(u"old");
    EXPECT_EQ(Region_FormatPlaceLine(line, 224, u"Austin", u"TX", u""), 0);
    EXPECT_TRUE(line.IsEmpty());
    line.Assign(u"old");
    EXPECT_EQ(Region_GetCountyLabel(line, 1), 0);
    EXPECT_TRUE(line.IsEmpty());
}

} // namespace
