/*
 * Writes region data files into a test folder, loads them into RegionTables and checks the
 * records, counts, current region and log that result. Load reads the four files, links states to
 * countries and countries to regions, then chooses the current region, which may rewrite
 * region.dat. Files therefore have to be put in place before Load, and a test that cares about
 * rewriting compares the file's bytes afterwards. The later tests change the loaded records and
 * write them back, including with saving forbidden or cut short.
 */
#include "region/RegionTables.h"

#include <gtest/gtest.h>

#include <string>

#include "RegionTestFiles.h"
#include "config/ConfigFileIo.h"

using namespace region;
using regiontest::CountryLine;
using regiontest::RegionFolder;
using regiontest::RegionLine;
using regiontest::SkippedLines;
using regiontest::StateLine;

namespace {

// Gives each test its own folder and empty tables. The folder is declared first, so it is
// destroyed after the tables that were loaded from it.
class RegionTablesTest : public ::testing::Test {
protected:
    void Load(RegionSettings settings = RegionFolder::Settings()) { m_tables.Load(settings); }

    RegionFolder m_folder;
    RegionTables m_tables;
};

TEST_F(RegionTablesTest, LoadsTheFourFilesAndComputesMembers) {
    m_folder.PutSmallWorld();
    m_folder.Put(kAccessRuleFile, "TRK  224 1.5 2.0 0.0\nCAR  37 1 1 1\n");
    Load();
    EXPECT_EQ(m_tables.stateLineCount, 6);
    EXPECT_EQ(m_tables.countryLineCount, 5);
    EXPECT_EQ(m_tables.accessRuleCount, 2);
    EXPECT_EQ(m_tables.presentCountryCount, 5);
    EXPECT_EQ(m_tables.presentRegionCount, 2);
    EXPECT_EQ(m_tables.currentRegion, kRegionNorthAmerica);

    const CountryRecord* usa = m_tables.Country(kCountryUsa);
    ASSERT_NE(usa, nullptr);
    EXPECT_EQ(usa->regionNumber, kRegionNorthAmerica);
    EXPECT_EQ(usa->stateCount, 2);
    // First members are codes, not counts or offsets: 5 is a state's code, as 76 below is a
    // country's. A country without states has -1, so check for that before using the value in a
    // look-up.
    EXPECT_EQ(usa->firstState, 5);
    EXPECT_EQ(usa->truckDefault[3], 8000);
    const CountryRecord* uk = m_tables.Country(212);
    ASSERT_NE(uk, nullptr);
    EXPECT_EQ(uk->stateCount, 0);
    EXPECT_EQ(uk->firstState, -1);

    const RegionRecord* europe = m_tables.Region(kRegionEurope);
    ASSERT_NE(europe, nullptr);
    EXPECT_EQ(europe->countryCount, 3);
    EXPECT_EQ(europe->firstCountry, 76);
    // The accessors return null both for a number without a record and for one outside the table,
    // so callers can pass unchecked codes but have to test the result.
    EXPECT_EQ(m_tables.Region(0), nullptr);
    EXPECT_EQ(m_tables.Country(-1), nullptr);
    EXPECT_EQ(m_tables.Country(1000), nullptr);
    EXPECT_TRUE(SkippedLines().empty());
}

// The tables are loaded again when the data set changes: nothing of the first set may survive, or its
// region stays current and its countries answer look-ups of the second.
TEST_F(RegionTablesTest, ALoadReplacesWhatAnEarlierLoadRead) {
    m_folder.PutSmallWorld();
    m_folder.Put(kAccessRuleFile, "TRK  224 1.5 2.0 0.0\n");
    Load();
    // Without this the later check for Europe would prove nothing, since the first load must have
    // left a different region current.
    ASSERT_EQ(m_tables.currentRegion, kRegionNorthAmerica);

    // Neither region is marked current, and only Europe is present, so the second load has to
    // choose 3 by itself. North America keeps a record, so a leftover 4 would still look valid.
    m_folder.Put(kRegionFile, RegionLine("Europe", "EU", 3, 1, 0) + RegionLine("North America", "NA", 4, 0, 0));
    m_folder.Put(kCountryFile,
                 CountryLine("France", "FRA", 250, "F", 76, "F", "EU", 'R', 1, true, "FR", ' ', true));
    m_folder.Put(kJurisdictionFile, StateLine("Cantal", "CA", 2, 76));
    // An empty file has to clear the table too: the rule for 224 from the first load must be gone.
    m_folder.Put(kAccessRuleFile, "");
    Load();
    EXPECT_EQ(m_tables.currentRegion, kRegionEurope);
    EXPECT_EQ(m_tables.stateLineCount, 1);
    EXPECT_EQ(m_tables.countryLineCount, 1);
    EXPECT_EQ(m_tables.accessRuleCount, 0);
    EXPECT_EQ(m_tables.presentCountryCount, 1);
    EXPECT_EQ(m_tables.presentRegionCount, 1);
    EXPECT_EQ(m_tables.Country(kCountryUsa), nullptr);
    EXPECT_EQ(m_tables.State(5), nullptr);
    EXPECT_EQ(m_tables.Rule(224), nullptr);
    // Counts records, not slots: the only country has code 76, yet the answer is 1.
    EXPECT_EQ(m_tables.JurisdictionCount(kSpaceCountry), 1);
    EXPECT_EQ(m_tables.JurisdictionCount(kSpaceState), 1);
    ASSERT_NE(m_tables.Region(kRegionEurope), nullptr);
    EXPECT_EQ(m_tables.Region(kRegionEurope)->countryCount, 1);
}

TEST_F(RegionTablesTest, LaterLinesReplaceAndEveryLineCounts) {
    m_folder.Put(kCountryFile,
                 CountryLine("First", "AAA", 1, "A", 9, "A", "EU", 'R', 1, true, "AA", ' ', false) +
                     CountryLine("Second", "BBB", 2, "B", 9, "B", "EU", 'R', 0, true, "BB", ' ', false));
    m_folder.Put(kJurisdictionFile, StateLine("One", "ON", 3, 9) + StateLine("Two", "TW", 3, 9));
    Load();
    // The line counters count lines read, not records kept: both lines carry code 9, so two lines
    // leave one record, the later one. They cannot serve as table sizes.
    EXPECT_EQ(m_tables.countryLineCount, 2);
    EXPECT_EQ(m_tables.stateLineCount, 2);
    ASSERT_NE(m_tables.Country(9), nullptr);
    EXPECT_TRUE(m_tables.Country(9)->name.EqualsText(u"Second"));
    EXPECT_TRUE(m_tables.State(3)->name.EqualsText(u"Two"));
}

// A line whose numbers do not parse used to repeat the previous line's codes and so replace its record.
TEST_F(RegionTablesTest, LinesThatCannotBeStoredAreSkippedAndLogged) {
    m_folder.Put(kJurisdictionFile, StateLine("Kept", "KP", 4, 224) + "Broken line without numbers\n" +
                                        StateLine("Far", "FA", 99999, 224) +
                                        StateLine("After", "AF", 5, 224));
    m_folder.Put(kAccessRuleFile, "TRK 7 1.5 2 3\nTRK 2.5 3\nBIG 40000 1 1 1\n");
    m_folder.Put(kCountryFile,
                 CountryLine("Over", "OVR", 1, "O", 300, "O", "EU", 'R', 1, true, "OV", ' ', false));
    m_folder.Put(kRegionFile, RegionLine("Far Away", "FA", 12, 1, 1));
    Load();
    // All four lines count, including the one that does not parse and the one out of range; only
    // codes 4 and 5 are stored.
    EXPECT_EQ(m_tables.stateLineCount, 4);
    ASSERT_NE(m_tables.State(4), nullptr);
    EXPECT_TRUE(m_tables.State(4)->name.EqualsText(u"Kept"));
    EXPECT_NE(m_tables.State(5), nullptr);
    // A table is indexed by code and reaches to the highest one stored: code 5 gives slots 0 to 5,
    // so 6. Storing 99999 would have grown it to 100000 slots.
    EXPECT_EQ(m_tables.states.Count(), 6u) << "no slot for the code out of range";
    // Values are kept as whole thousandths: 1.5 in the file becomes 1500. Rule 7 also survives the
    // two bad lines after it.
    EXPECT_EQ(m_tables.GetAccessRuleValue(7, 1), 1500);
    EXPECT_EQ(m_tables.accessRules.Count(), 8u);
    // The only country line has code 300 and the only region line number 12, both out of range, so
    // neither table gets a single slot.
    EXPECT_EQ(m_tables.countries.Count(), 0u);
    EXPECT_EQ(m_tables.regions.Count(), 0u);

    // The messages follow the order in which Load reads the files (jurisdiction, region, country,
    // access rule), not the order in which the test put them. Line numbers start at 1 and include
    // skipped lines.
    std::vector<std::string> expected = {
        "RegionTables -- jurisdiction.dat line 2 skipped: its numbers do not parse",
        "RegionTables -- jurisdiction.dat line 3 skipped: its code is out of range",
        "RegionTables -- region.dat line 1 skipped: its code is out of range",
        "RegionTables -- country.dat line 1 skipped: its code is out of range",
        "RegionTables -- accessrule.dat line 2 skipped: its numbers do not parse",
        "RegionTables -- accessrule.dat line 3 skipped: its code is out of range",
    };
    EXPECT_EQ(SkippedLines(), expected);
}

TEST_F(RegionTablesTest, MissingFilesGiveEmptyTables) {
    // No file was put in the folder; Load treats that as no data and still settles on a current
    // region.
    Load();
    EXPECT_EQ(m_tables.states.Count() + m_tables.countries.Count() + m_tables.regions.Count() +
                  m_tables.accessRules.Count(),
              0u);
    EXPECT_EQ(m_tables.currentRegion, kRegionNorthAmerica) << "OTADataRegion when no region is present";
}

TEST_F(RegionTablesTest, OnePresentRegionBecomesCurrentAndIsWrittenBack) {
    m_folder.Put(kRegionFile,
                 RegionLine("Europe", "EU", 3, 1, 0) + RegionLine("North America", "NA", 4, 0, 0));
    Load();
    EXPECT_EQ(m_tables.currentRegion, kRegionEurope);
    EXPECT_TRUE(m_tables.Region(kRegionEurope)->current);
    // Only the last column changes: Europe goes from 1, 0 to 1, 1, and the order of the lines is
    // kept.
    EXPECT_EQ(m_folder.Read(kRegionFile),
              RegionLine("Europe", "EU", 3, 1, 1) + RegionLine("North America", "NA", 4, 0, 0));
}

TEST_F(RegionTablesTest, ChoiceOfTheCurrentRegion) {
    // The field ota is the fallback setting, current the expected choice, and rewritten whether
    // Load changes the file's bytes. The "tail" in the first case is text the tables do not hold,
    // so a needless rewrite would drop it and be noticed.
    struct Case {
        std::string regions;
        int32_t ota;
        int32_t current;
        bool rewritten;
    } cases[] = {
        // Present and current: kept, the file is left as it is.
        {RegionLine("Europe", "EU", 3, 1, 1) + RegionLine("North America", "NA", 4, 1, 0) + "tail", 0, 3,
         false},
        // Several present, none current: the number it had (4), which is then marked.
        {RegionLine("Europe", "EU", 3, 1, 0) + RegionLine("North America", "NA", 4, 1, 0), 0, 4, true},
        // None present: the setting, even without a record.
        {RegionLine("Europe", "EU", 3, 0, 0), 7, 7, false},
        {RegionLine("Europe", "EU", 3, 0, 0), 3, 3, true},
    };
    for (const Case& k : cases) {
        // New tables for each case, because the choice can fall back on the number the tables
        // already had; reused ones would carry over the previous case's region.
        RegionTables tables;
        m_folder.Put(kRegionFile, k.regions);
        RegionSettings settings = RegionFolder::Settings();
        settings.otaDataRegion = k.ota;
        tables.Load(settings);
        EXPECT_EQ(tables.currentRegion, k.current) << k.regions;
        EXPECT_EQ(m_folder.Read(kRegionFile) != k.regions, k.rewritten) << k.regions;
        // Region 7 has no record, so that case has no flag to check; the number alone is current.
        if (const RegionRecord* chosen = tables.Region(k.current)) {
            EXPECT_TRUE(chosen->current);
        }
    }
}

TEST_F(RegionTablesTest, SetCurrentRegion) {
    m_folder.PutSmallWorld();
    Load();
    std::string before = m_folder.Read(kRegionFile);
    // Choosing the region that is already current reports kWritten although nothing is saved, so
    // the result does not prove that a write took place.
    EXPECT_EQ(m_tables.SetCurrentRegion(kRegionNorthAmerica), kWritten);
    EXPECT_EQ(m_folder.Read(kRegionFile), before) << "the current region is not written again";

    EXPECT_EQ(m_tables.SetCurrentRegion(kRegionEurope), kWritten);
    EXPECT_EQ(m_tables.currentRegion, kRegionEurope);
    // The flag moves rather than being added: Europe gains it and North America loses it, leaving
    // one current region in the file.
    EXPECT_EQ(m_folder.Read(kRegionFile),
              RegionLine("Europe", "EU", 3, 1, 1) + RegionLine("North America", "NA", 4, 1, 0));

    // A number without a record is still taken as current, but kNotWritten is returned and the
    // flag stays on Europe. After this, currentRegion and the flags disagree.
    EXPECT_EQ(m_tables.SetCurrentRegion(8), kNotWritten);
    EXPECT_EQ(m_tables.currentRegion, 8);
    EXPECT_TRUE(m_tables.Region(kRegionEurope)->current) << "no record to move the flag to";
}

// Loaded for a program that must not write the data set (its settings store saves nothing): the
// current region is chosen and moved in memory, and region.dat keeps its bytes, lines the tables do
// not hold included.
TEST_F(RegionTablesTest, TablesThatMayNotWriteLeaveRegionDatAsItIs) {
    const std::string before =
        RegionLine("Europe", "EU", 3, 1, 0) + RegionLine("North America", "NA", 4, 0, 0) + "a note\n";
    m_folder.Put(kRegionFile, before);
    RegionSettings settings = RegionFolder::Settings();
    settings.writeFiles = false;
    Load(settings);
    EXPECT_EQ(m_tables.currentRegion, kRegionEurope);
    EXPECT_TRUE(m_tables.Region(kRegionEurope)->current);
    // The result speaks of the file, not of the choice: the region has moved in memory even though
    // kNotWritten comes back.
    EXPECT_EQ(m_tables.SetCurrentRegion(kRegionNorthAmerica), kNotWritten);
    EXPECT_TRUE(m_tables.Region(kRegionNorthAmerica)->current);
    EXPECT_EQ(m_folder.Read(kRegionFile), before);
}

TEST(RegionSettingsTest, AStoreThatSavesNothingForbidsWriting) {
    regiontest::StoreFolder folder;
    EXPECT_TRUE(RegionSettings::FromConfigStore().writeFiles);
    // Settings are a snapshot: the change shows only in those read from the store afterwards.
    folder.Store()->SetAutoSave(false);
    EXPECT_FALSE(RegionSettings::FromConfigStore().writeFiles);
}

bool g_abandonSave = false;
// Hook for ConfigFileIo: returning true abandons the save, false lets it go ahead, so the flag can
// switch the failure on and off while the hook stays installed.
bool AbandonSave(const char*) {
    return g_abandonSave;
}

// The region files are replaced through a temporary file: a write cut short leaves the old file.
TEST_F(RegionTablesTest, WritesReplaceTheFileWhole) {
    m_folder.PutSmallWorld();
    Load();
    std::string countries = m_folder.Read(kCountryFile);
    ASSERT_EQ(m_tables.WriteCountryFile(RegionFolder::kGridDirectory), kWritten);
    // Reading and writing back must give identical bytes, which also makes this text a valid
    // reference for the abandoned save below.
    EXPECT_EQ(m_folder.Read(kCountryFile), countries) << "the written file reads as it was read";

    ConfigFileIo::SetSaveFaultHook(AbandonSave);
    g_abandonSave = true;
    // Changes a record first, so that a save that got through would differ from the old bytes;
    // writing unchanged data could not show the difference.
    m_tables.countries.GetAt(kCountryUsa)->present = false;
    std::string regions = m_folder.Read(kRegionFile);
    m_tables.SetCurrentRegion(kRegionEurope);
    m_tables.WriteCountryFile(RegionFolder::kGridDirectory);
    EXPECT_EQ(m_folder.Read(kRegionFile), regions);
    EXPECT_EQ(m_folder.Read(kCountryFile), countries);
    g_abandonSave = false;
    // The hook belongs to ConfigFileIo, not to this fixture, so it has to be removed here or it
    // would stay in place for later tests.
    ConfigFileIo::SetSaveFaultHook(nullptr);

    EXPECT_EQ(m_tables.WriteCountryFile(RegionFolder::kGridDirectory), kWritten);
    // Clearing the flag on the record does not touch the count itself; WriteCountryFile brings it
    // up to date, here from 5 to 4.
    EXPECT_EQ(m_tables.presentCountryCount, 4) << "recounted from the records written";
    EXPECT_EQ(m_tables.WriteCountryFile("\\no\\such\\folder\\"), kWritten) << "missing folders are made";
    EXPECT_EQ(m_tables.WriteRegionFile(nullptr), kWritten);
}

TEST_F(RegionTablesTest, EmptyTablesWriteEmptyFiles) {
    // Nothing was loaded, so there are no records; writing still succeeds and produces a file
    // without a single line.
    ASSERT_EQ(m_tables.WriteCountryFile(RegionFolder::kGridDirectory), kWritten);
    EXPECT_EQ(m_folder.Read(kCountryFile), "");
}

// Case is ignored but the whole word has to match: "Eu" gives 5, while "ISO", empty text and null
// all fall back to 4.
TEST(RegionSettingsTest, AbbreviationFormOfTheSetting) {
    struct Case {
        const char* text;
        int32_t form;
    } cases[] = {{"ISO3", 3}, {"iso3", 3}, {"ISO2", 8}, {"Eu", 5}, {"", 4}, {"ISO", 4}, {nullptr, 4}};
    for (const Case& k : cases)
        EXPECT_EQ(RegionSettings::AbbrevFormFromText(k.text), k.form) << (k.text ? k.text : "null");
}

} // namespace
