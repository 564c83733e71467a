/*
 * Builds small folder trees on a simulated device, lets DataSetInfo search them, and checks the
 * directory keys, region flags and waiting time that result. Constructing a DataSetInfo starts the
 * search, so folders and settings have to be in place before Locate() is called. Results are read
 * back through the settings store as well as from the object, because the search hands its folders
 * on as keys. The search runs once per process: a test that needs another one resets the counters
 * or calls a locate method with true. Later tests skip the search and call the version file
 * reader, region list, directory writers and path helpers directly.
 */
#include "config/DataSetInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeviceTree.h"
#include "config/DataSetLocator.h"
#include "platform/fs/DeviceFiles.h"

namespace {

using configtest::DeviceTree;
using configtest::SteppingClock;

// SetUp starts the settings store before the test body runs. A test that has to change a settings
// file underneath it stops the store first and starts it again afterwards.
class DataSetInfoTest : public ::testing::Test {
protected:
    void SetUp() override { m_device.StartStore(); }

    // A fresh object runs the whole search.
    std::unique_ptr<DataSetInfo> Locate() { return std::make_unique<DataSetInfo>(); }
    std::string Dir(const char* key) { return m_device.Directory(key); }
    // Reads the flag kept per region code: 1 where the search found grid data for that code, 0
    // where it did not.
    int32_t Installed(const char* code) { return m_device.Store()->GetInt("InstalledRegions", code); }

    // Declared before m_device, so the clock is constructed first and destroyed last.
    SteppingClock m_clock;
    DeviceTree m_device;
};

// Checks which root, region code and subfolder win when several places hold grid data, and what is
// written when none does. A new search order needs a row here.
TEST_F(DataSetInfoTest, DirectoriesFollowWhereTheGridDataLies) {
    struct Case {
        const char* name;
        std::vector<std::string> grids; // folders given the grid files
        bool cardMounted;
        // A root where data was found is stored without a closing backslash, while the fallback
        // root of the two "nothing" rows has one.
        const char* rootDir;
        const char* regionDir;
        const char* gridDir;
        // 1 when the grid lies on a card, 2 when it lies in main memory, 0 when it was not found.
        int32_t gridState;
        // A card hit on the first pass costs no time. Every other outcome here takes 1000 ms, even
        // with a card already mounted, because the search waits and looks again before it settles
        // for less.
        uint32_t sleptMs;
    };
    // Root order comes before code order: AF in the bare trovela folder beats NA below Program
    // Files. Within one root NA comes before EU, and subfolders are compared without regard to
    // case: of NA/Z and NA/a the search takes a, though a plain byte comparison would put Z first.
    // RegionDir holds the code even when the data lies one folder deeper, as in EU/Europe.
    const Case cases[] = {
        {"a card wins over main memory",
         {"Storage Card/trovela/NA/data", "trovela/EU/data"},
         true,
         "\\Storage Card\\trovela",
         "NA",
         "\\Storage Card\\trovela\\NA\\data\\",
         1,
         0},
        {"card's program files",
         {"Storage Card/Program Files/trovela/SA/data"},
         true,
         "\\Storage Card\\Program Files\\trovela",
         "SA",
         "\\Storage Card\\Program Files\\trovela\\SA\\data\\",
         1,
         0},
        {"main memory only", {"trovela/EU/data"}, true, "trovela", "EU", "trovela\\EU\\data\\", 2, 1000},
        {"bare trovela before program files",
         {"Program Files/trovela/NA/data", "trovela/AF/data"},
         false,
         "trovela",
         "AF",
         "trovela\\AF\\data\\",
         2,
         1000},
        {"program files",
         {"Program Files/trovela/EU/Europe/data"},
         false,
         "\\Program Files\\trovela",
         "EU",
         "\\Program Files\\trovela\\EU\\Europe\\data\\",
         2,
         1000},
        {"first code, subfolders by name",
         {"trovela/EU/b/data", "trovela/NA/Z/data", "trovela/NA/a/data"},
         false,
         "trovela",
         "NA",
         "trovela\\NA\\a\\data\\",
         2,
         1000},
        {"subfolder named like its code",
         {"trovela/NA/NA/data"},
         false,
         "trovela",
         "NA",
         "trovela\\NA\\NA\\data\\",
         2,
         1000},
        {"nothing, no card", {}, false, "trovela\\", "NA", "trovela\\NA\\data\\", 0, 1000},
        {"nothing, a card",
         {},
         true,
         "\\Storage Card\\trovela\\",
         "NA",
         "\\Storage Card\\trovela\\NA\\data\\",
         0,
         1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one device, so each must shed the keys of the row before: user.cfg is
        // removed while the store is stopped. Without the counter reset, the objects after the
        // first would not search at all.
        m_device.StopStore();
        m_device.Remove("trovela");
        m_device.Remove("Program Files");
        m_device.Remove(DeviceTree::kCard);
        m_device.RemoveProgram("user.cfg");
        DataSetInfo::ResetSearchCounters();
        m_device.PutInfo("trovela"); // where LRInfoDir points by default: no info search
        // Any file makes the card folder exist. The readme gives a card without grid data, which
        // the search must pass over.
        if (c.cardMounted) m_device.Put(std::string(DeviceTree::kCard) + "/readme.txt", "");
        for (const std::string& grid : c.grids)
            m_device.PutGrid(grid);
        m_device.StartStore();
        // The clock keeps adding up over the rows, so the wait of one row is a difference.
        uint32_t before = m_clock.SleptMs();

        auto info = Locate();
        EXPECT_EQ(info->GridState(), c.gridState);
        EXPECT_EQ(m_clock.SleptMs() - before, c.sleptMs);
        EXPECT_EQ(Dir("RootDir"), c.rootDir);
        EXPECT_EQ(Dir("RegionDir"), c.regionDir);
        EXPECT_EQ(Dir("LRGridDir"), c.gridDir);
        // Cuts the five characters of "data\" off the end: "trovela\EU\data\" leaves
        // "trovela\EU\". The other data folders are siblings of the grid folder, so they must move
        // with it, including into a subfolder such as Europe.
        std::string base = std::string(c.gridDir).substr(0, std::string(c.gridDir).size() - 5);
        EXPECT_EQ(Dir("LRGeoDir"), base + "places\\");
        EXPECT_EQ(Dir("PolyDir"), base + "polygons\\");
        EXPECT_EQ(Dir("CitiesDir"), base + "cities\\");
        EXPECT_EQ(Dir("AddonDir"), base + "addon\\");
        EXPECT_EQ(Dir("LRSaveDir"), base + "save\\");
        EXPECT_EQ(Installed(c.regionDir), c.gridState != 0 ? 1 : 0);
    }
}

// The first pass sees just NA in main memory. The callback adds the card during the sleep, and the
// second pass prefers it, so a main-memory hit must stay provisional until the wait is over. The
// total of 1000 ms shows that there is one wait.
TEST_F(DataSetInfoTest, ACardThatMountsDuringTheWaitStillWins) {
    m_device.PutInfo("trovela");
    m_device.PutGrid("trovela/NA/data");
    m_clock.OnSleep([&] { m_device.PutGrid("Storage Card/trovela/EU/data"); });
    auto info = Locate();
    EXPECT_EQ(info->GridState(), DataSetInfo::kGridFound);
    EXPECT_EQ(m_clock.SleptMs(), 1000u);
    EXPECT_EQ(Dir("LRGridDir"), "\\Storage Card\\trovela\\EU\\data\\");
    EXPECT_EQ(Installed("EU"), 1);
    EXPECT_EQ(Installed("NA"), 0) << "the regions describe the card's root";
}

// Where the platform declares no storage card none can mount while the search waits: the first pass
// is the answer and nothing waits, for the grid data in main memory as for an info root found nowhere.
TEST_F(DataSetInfoTest, WithoutAnyCardDeclaredTheSearchDoesNotWait) {
    platform::fs::SetStorageCards({});
    m_device.PutGrid("trovela/NA/data");
    auto info = Locate();
    EXPECT_EQ(info->GridState(), DataSetInfo::kGridInMainMemory);
    EXPECT_EQ(Dir("LRGridDir"), "trovela\\NA\\data\\");
    // No info folder was put anywhere, so this is the fallback. With a card mounted the fallback
    // lies on the card instead, as TheInfoRootGivesTheUserFolders checks.
    EXPECT_EQ(Dir("LRInfoDir"), "trovela\\info");
    EXPECT_EQ(m_clock.SleptMs(), 0u);
}

TEST_F(DataSetInfoTest, TheConfiguredGridFolderIsKeptAndTheSearchRunsOncePerProcess) {
    m_device.PutInfo("trovela");
    m_device.PutGrid("maps/NA/data");
    // Set before Locate(), since the search tests the configured folder first. It holds grid
    // files, so it is accepted as found although it is not on a card.
    m_device.Store()->SetString("user\\Directories", "LRGridDir", "\\maps\\NA\\data");
    auto first = Locate();
    EXPECT_EQ(first->GridState(), DataSetInfo::kGridFound);
    EXPECT_EQ(Dir("LRGridDir"), "\\maps\\NA\\data") << "nothing written";
    // The search writes its folders with backslashes, so the forward slash shows that RootDir was
    // left alone too.
    EXPECT_EQ(Dir("RootDir"), "/trovela");

    // The configured folder is now gone and other data exists, yet the second object reports that
    // it did not search. Passing true to LocateGridData forces a search, which drops the stale
    // folder and writes the new one.
    m_device.Remove("maps");
    m_device.PutGrid("trovela/EU/data");
    auto second = Locate();
    EXPECT_EQ(second->GridState(), DataSetInfo::kGridNotSearched) << "a second object does not search";
    EXPECT_EQ(second->LocateGridData(true), DataSetInfo::kGridInMainMemory);
    EXPECT_EQ(Dir("LRGridDir"), "trovela\\EU\\data\\");
}

TEST_F(DataSetInfoTest, HiddenDataIsTakenForAbsent) {
    m_device.PutInfo("trovela");
    m_device.PutGrid("trovela/NA/data");
    // With no grid found, the fallback path is built from the configured code. The default would
    // be NA, so EU makes the difference visible.
    m_device.Store()->SetString("user\\Directories", "RegionDir", "EU");
    // The NA grid is really there. This setting makes the search report it as missing, leave its
    // version file unread and clear its installed flag.
    m_device.Store()->SetInt("user\\Davod", "HideOnBoardData", 1);
    auto info = Locate();
    EXPECT_EQ(info->GridState(), DataSetInfo::kGridNotFound);
    EXPECT_EQ(info->DataState(), DataSetInfo::kDataUnread);
    EXPECT_EQ(Dir("LRGridDir"), "trovela\\EU\\data\\") << "the configured region is kept";
    for (const char* code : DataSetInfo::kRegionCodes)
        EXPECT_EQ(Installed(code), 0) << code;
}

TEST_F(DataSetInfoTest, TheInfoRootGivesTheUserFolders) {
    m_device.Put("Storage Card/x", "");
    m_device.PutInfo("Program Files/trovela");
    m_device.PutGrid("trovela/NA/data");
    auto info = Locate();
    EXPECT_EQ(m_clock.SleptMs(), 1000u) << "the info root needs no wait, the main-memory grid one";
    const char* root = "\\Program Files\\trovela\\";
    // These values carry no closing backslash, unlike the data folders, so code that appends a
    // file name has to join with a separator.
    const std::pair<const char*, const char*> keys[] = {
        {"LRGlobalSaveDir", "save"},
        {"GlobalAddonDir", "addon"},
        {"SpeechDir", "speech"},
        {"LRInfoDir", "info"},
        {"LRGPSSaveDir", "gpstracks"},
        {"GPSDemoDir", "gpstracks\\demo"},
        {"DavodCacheDir", "save\\davod_cache"},
    };
    for (const auto& [key, sub] : keys)
        EXPECT_EQ(Dir(key), std::string(root) + sub) << key;

    // Without info anywhere the first card is taken after the second pass.
    m_device.Remove("Program Files");
    info->LocateInfoRoot(true);
    // Another 1000 ms on top of the wait for the grid: a missing info root also gets a second pass
    // before the fallback is taken.
    EXPECT_EQ(m_clock.SleptMs(), 2000u);
    EXPECT_EQ(Dir("LRInfoDir"), "\\Storage Card\\trovela\\info");
}

// With downloaded speech data the speech folder is the first of three places that exists, whatever
// the info root; with none of them the key keeps its value.
TEST_F(DataSetInfoTest, DownloadedSpeechIsLookedForInItsOwnOrder) {
    struct Case {
        bool inProgram;
        bool belowProgramFiles;
        bool onCard;
        // All three places exist in the first row and each following row takes away the leading
        // one, so every row proves one step of the order. The last row has none left.
        const char* expected;
    } cases[] = {
        {true, true, true, "\\Program Files\\navigator\\speech\\"},
        {false, true, true, "\\Program Files\\trovela\\speech\\"},
        {false, false, true, "\\Storage Card\\Program Files\\trovela\\speech\\"},
        {false, false, false, "\\earlier"},
    };
    m_device.PutInfo("trovela");
    m_device.PutGrid("trovela/NA/data");
    // This setting switches SpeechDir from the info root to the separate search order.
    m_device.Store()->SetInt("user\\User Settings", "DataCabDownload", 1);
    auto info = Locate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // All three places are cleared before the row's own are added, because folders from the
        // previous row would otherwise still win.
        m_device.RemoveProgram("speech");
        m_device.Remove("Program Files");
        m_device.Remove(DeviceTree::kCard);
        if (c.inProgram) m_device.PutProgram("speech/a.wav", "");
        if (c.belowProgramFiles) m_device.Put("Program Files/trovela/speech/a.wav", "");
        if (c.onCard)
            m_device.Put(std::string(DeviceTree::kCard) + "/Program Files/trovela/speech/a.wav", "");
        // Written anew for each row, so that the last row can show an untouched key and the others
        // a replaced one.
        m_device.Store()->SetString("user\\Directories", "SpeechDir", "\\earlier");
        info->SetUserDirectories("\\trovela");
        EXPECT_EQ(Dir("SpeechDir"), c.expected);
        EXPECT_EQ(Dir("LRInfoDir"), "\\trovela\\info") << "the other keys follow the root";
    }
}

// Skin and audio exist beside the program but uiconfig exists nowhere. The folders are handled in
// sequence and the first one missing in both places stops the step, so AudioDir keeps its value
// although the program has an audio folder.
TEST_F(DataSetInfoTest, ProgramFoldersFallBackToTheProgramsOwn) {
    m_device.PutInfo("trovela");
    m_device.PutGrid("trovela/NA/data");
    m_device.PutProgram("skin/a.png", "");
    m_device.PutProgram("audio/a.wav", "");
    auto info = Locate();
    EXPECT_EQ(Dir("SkinDir"), "\\Program Files\\navigator\\skin\\");
    EXPECT_EQ(Dir("UIConfigDir"), "/trovela/uiconfig/") << "missing in both places: the step ends here";
    EXPECT_EQ(Dir("AudioDir"), "/trovela/audio/");
    // The argument chooses between the skin folder, here the same as SkinDir, and the mapstyles
    // folder below addon. The second text mixes both separators, so comparing such paths as text
    // needs care.
    EXPECT_TRUE(info->GetStyleDir(false).EqualsText(u"\\Program Files\\navigator\\skin\\"));
    EXPECT_TRUE(info->GetStyleDir(true).EqualsText(u"/trovela/addon/mapstyles\\"));
}

// Format 8.0 matches and 8.1 differs. A version file without a format line counts as unread, just
// like a missing file, so unread does not mean that the file is absent.
TEST_F(DataSetInfoTest, TheDataFormatIsTestedAgainstTheProgramsVersion) {
    struct Case {
        const char* versionFile;
        int32_t dataState;
        const char* product;
    };
    const Case cases[] = {
        {"Product Name: Tro.x-y-7\nData Version: 2024.1\nData Format: 8.0\n", DataSetInfo::kDataMatches,
         "Tro.x-y-7"},
        {"Data Format: 8.1\n", DataSetInfo::kDataDiffers, ""},
        {"Data Version: 1\n", DataSetInfo::kDataUnread, ""},
        {nullptr, DataSetInfo::kDataUnread, ""},
    };
    m_device.PutInfo("trovela");
    m_device.PutGrid("trovela/NA/data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionFile ? c.versionFile : "no file");
        m_device.Remove("trovela/NA/data/version.dat");
        if (c.versionFile) m_device.Put("trovela/NA/data/version.dat", c.versionFile);
        // Lets the next object search again and so read the version file that was just replaced.
        DataSetInfo::ResetSearchCounters();
        auto info = Locate();
        EXPECT_EQ(info->DataState(), c.dataState);
        EXPECT_STREQ(info->ActiveVersionField(DataSetInfo::kProductName).GetBuffer(), c.product);
    }
}

// Adds an object whose search has already run with no grid data present. Files that a test puts
// down later are therefore seen through the methods it calls, not through the search.
class VersionFileTest : public DataSetInfoTest {
protected:
    void SetUp() override {
        // Must come first, because Locate() needs the running store.
        DataSetInfoTest::SetUp();
        m_device.PutInfo("trovela");
        m_info = Locate();
    }
    std::unique_ptr<DataSetInfo> m_info;
};

// The file spells "product name:" in lower case and pads its value with spaces and a carriage
// return, yet "Tro.a-b-3" comes back trimmed. Data Version stands on lines three and four and the
// later one wins, giving "2". Data Format is on line five, past the part that is read.
TEST_F(VersionFileTest, KeysMatchByPrefixOnTheFirstFourLines) {
    m_device.Put("pkg/version.dat", "product name:   Tro.a-b-3   \r\n"
                                    "Comment\n"
                                    "Data Version: 1\n"
                                    "Data Version: 2\n"
                                    "Data Format: 8.0\n");
    struct Case {
        const char* key;
        bool found;
        const char* value;
    };
    // The result tells whether the key is a known field, not whether the file has it: "Grid Data:"
    // is nowhere in the file and still gives true with an empty value. A key may have text after
    // the field name but may not be shorter, so "Data" fails. "Comment" fails although such a line
    // exists.
    const Case cases[] = {
        {"Product Name:", true, "Tro.a-b-3"},
        {"DATA VERSION:", true, "2"},
        {"Data Version: (any trailing text)", true, "2"},
        {"Data Format:", true, ""},
        {"Grid Data:", true, ""},
        {"Data", false, ""},
        {"Comment", false, ""},
    };
    for (const Case& c : cases) {
        // The preset text shows that a rejected key leaves the caller's buffer as it was.
        char out[32] = "untouched";
        EXPECT_EQ(m_info->ReadVersionFile("\\pkg", "version.dat", c.key, out, sizeof out, false), c.found)
            << c.key;
        EXPECT_STREQ(out, c.found ? c.value : "untouched") << c.key;
    }
    // A short buffer is no failure. One byte holds just the terminator, and four bytes hold "Tro"
    // plus the terminator, both with a true result. A size of zero is refused, since not even the
    // terminator fits.
    char tiny[1] = {'x'};
    EXPECT_TRUE(m_info->ReadVersionFile("\\pkg\\", "version.dat", "Product Name:", tiny, 1, false));
    EXPECT_EQ(tiny[0], 0);
    char four[4];
    EXPECT_TRUE(m_info->ReadVersionFile("\\pkg", "version.dat", "Product Name:", four, sizeof four, false));
    EXPECT_STREQ(four, "Tro");
    EXPECT_FALSE(m_info->ReadVersionFile("\\pkg", "missing.dat", "Product Name:", four, sizeof four, false));
    EXPECT_FALSE(m_info->ReadVersionFile("\\pkg", "version.dat", "Product Name:", four, 0, false));
}

TEST_F(VersionFileTest, AFileIsReadOnceUnlessReloadIsAsked) {
    m_device.Put("pkg/version.dat", "Data Version: 1\n");
    char out[16];
    // Later counts are compared with this one, so records made by the search in SetUp do not
    // matter.
    uint32_t cached = m_info->VersionCacheCount();
    ASSERT_TRUE(m_info->ReadVersionFile("\\pkg", "version.dat", "Data Version:", out, sizeof out, false));
    EXPECT_STREQ(out, "1");
    m_device.Put("pkg/version.dat", "Data Version: 2\n");
    // The folder is now written with a closing backslash and still reaches the same record, as the
    // old value and the final count show. Two records for one file could go out of step after a
    // reload.
    ASSERT_TRUE(m_info->ReadVersionFile("\\pkg\\", "version.dat", "Data Version:", out, sizeof out, false));
    EXPECT_STREQ(out, "1") << "cached";
    ASSERT_TRUE(m_info->ReadVersionFile("\\pkg", "version.dat", "Data Version:", out, sizeof out, true));
    EXPECT_STREQ(out, "2");
    EXPECT_EQ(m_info->VersionCacheCount(), cached + 1);
    m_device.Remove("pkg/version.dat");
    EXPECT_FALSE(m_info->ReadVersionFile("\\pkg", "version.dat", "Data Version:", out, sizeof out, true));
    EXPECT_EQ(m_info->VersionCacheCount(), cached) << "a reload of a vanished file drops its record";
}

// In "X.a-b-42-9.z" the text after the first dot splits at the dashes into a, b, 42 and so on, and
// the third piece is the number. Too few pieces, no dot, a piece starting with a letter or no
// product name all give 0.
TEST_F(VersionFileTest, TheRegionNumberIsTheThirdDashPieceAfterTheDot) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Product Name: X.a-b-42\n", 42}, {"Product Name: X.a-b-42-9.z\n", 42}, {"Product Name: X.a-b\n", 0},
        {"Product Name: X\n", 0},         {"Product Name: X.a-b-n1\n", 0},      {"Data Version: 3\n", 0},
    };
    for (const auto& [file, id] : cases) {
        // Every row overwrites the same path, and the result drops from 42 to 0 between the second
        // and third row, so the lookup must not answer from an earlier reading.
        m_device.Put("NA/data/version.dat", file);
        CWideString folder;
        folder.Assign(u"\\NA\\data\\");
        EXPECT_EQ(m_info->GetRegionIdOfDataDir(folder), id) << file;
    }
    CWideString none;
    none.Assign(u"\\nowhere\\");
    EXPECT_EQ(m_info->GetRegionIdOfDataDir(none), 0);
}

// Records come code by code, NA before EU. Within a code the subfolders come first, sorted by name
// although B was created before A, and the data folder directly below the code comes last, with
// the code as its name. Callers use the index, so this order matters.
TEST_F(VersionFileTest, TheRegionListFollowsTheScanOrder) {
    m_device.PutGrid("trovela/NA/B/data");
    m_device.PutGrid("trovela/NA/A/data");
    m_device.PutGrid("trovela/NA/data");
    m_device.PutGrid("trovela/EU/data");
    m_device.Put("trovela/NA/A/data/version.dat", "Product Name: T.n-a-17\n");
    m_device.Put("trovela/NA/B/nodata.txt", "");
    // The rebuild scans below this root, and the folder texts of the records begin with it.
    m_device.Store()->SetString("user\\Directories", "RootDir", "trovela");
    m_info->RebuildRegionList();
    struct Expected {
        const char16_t* name;
        const char16_t* code;
        const char16_t* folder;
        int32_t id;
    };
    const Expected expected[] = {
        {u"A", u"NA", u"trovela\\NA\\A\\data\\", 17},
        {u"B", u"NA", u"trovela\\NA\\B\\data\\", 0},
        {u"NA", u"NA", u"trovela\\NA\\data\\", 0},
        {u"EU", u"EU", u"trovela\\EU\\data\\", 0},
    };
    ASSERT_EQ(m_info->RegionCount(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i) {
        const RegionRecord* r = m_info->GetRegion(i);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->name.EqualsText(expected[i].name)) << i;
        EXPECT_TRUE(r->code.EqualsText(expected[i].code)) << i;
        EXPECT_TRUE(r->dataFolder.EqualsText(expected[i].folder)) << i;
        EXPECT_EQ(r->regionId, expected[i].id) << i;
    }
    // An index equal to the count is already out of range and gives a null pointer.
    EXPECT_EQ(m_info->GetRegion(m_info->RegionCount()), nullptr);

    m_device.Remove("trovela/EU");
    // The rebuild replaces the old list and also clears the flag of a region that has gone, taking
    // the count from four to three.
    m_info->RebuildRegionList();
    EXPECT_EQ(Installed("EU"), 0);
    EXPECT_EQ(m_info->RegionCount(), 3u);

    // Here 1 means written and 0 refused, while SetDataDirectories returns 0 for written and 1 for
    // refused. The two results must not be tested alike.
    EXPECT_EQ(Config_SetRegionDirectories("NA", "B"), 1);
    EXPECT_EQ(Dir("LRGridDir"), "trovela\\NA\\B\\data\\");
    EXPECT_EQ(Dir("RegionDir"), "NA");
    EXPECT_EQ(Config_SetRegionDirectories(nullptr, "B"), 0);
}

TEST_F(DataSetInfoTest, NothingIsWrittenForAnEmptyRootOrCode) {
    m_device.PutInfo("trovela");
    auto info = Locate();
    std::string grid = Dir("LRGridDir");
    EXPECT_EQ(DataSetInfo::SetDataDirectories("", "NA", ""), 1);
    EXPECT_EQ(DataSetInfo::SetDataDirectories("root", "", ""), 1);
    EXPECT_EQ(DataSetInfo::SetDataDirectories("root", nullptr, ""), 1);
    std::string longRoot(300, 'r');
    EXPECT_EQ(DataSetInfo::SetDataDirectories(longRoot.c_str(), "NA", ""), 1) << "a cut path is no path";
    EXPECT_EQ(Dir("LRGridDir"), grid);
    // The root's own backslash is not doubled, and the third argument becomes a folder between the
    // code and data. When it is empty that level is left out.
    EXPECT_EQ(DataSetInfo::SetDataDirectories("root\\", "NA", "x"), 0);
    EXPECT_EQ(Dir("LRGridDir"), "root\\NA\\x\\data\\");
}

// A folder whose name the settings file cannot hold is the key's value for this run, and every step
// that writes folders says that it could not be saved.
TEST_F(DataSetInfoTest, AFolderTheSettingsCannotHoldIsReported) {
    m_device.PutInfo("trovela");
    auto info = Locate();
    // The equals sign is what the settings file cannot hold. The reads below still return the new
    // folder, so this result is the caller's sign that it will not outlast the run.
    EXPECT_EQ(DataSetInfo::SetDataDirectories("\\odd=name", "NA", ""), DataSetInfo::kDirectoriesNotSaved);
    EXPECT_EQ(Dir("LRGridDir"), "\\odd=name\\NA\\data\\");
    EXPECT_EQ(Dir("RegionDir"), "NA");
    EXPECT_EQ(info->SetUserDirectories("\\odd=name"), DataSetInfo::kDirectoriesNotSaved);
    EXPECT_EQ(Dir("LRInfoDir"), "\\odd=name\\info");
    EXPECT_EQ(m_device.ReadProgram("user.cfg").find("odd"), std::string::npos) << "no line breaks the file";

    m_device.Store()->SetString("user\\Directories", "RootDir", "\\odd=root");
    EXPECT_EQ(Config_SetRegionDirectories("EU", ""), DataSetInfo::kDirectoriesNotSaved);
    EXPECT_EQ(Dir("LRGridDir"), "\\odd=root\\EU\\data\\");
    // An ordinary root succeeds again, so one folder that could not be saved does not spoil later
    // calls.
    EXPECT_EQ(DataSetInfo::SetDataDirectories("\\trovela", "NA", ""), DataSetInfo::kDirectoriesWritten);
    EXPECT_EQ(info->SetUserDirectories("\\trovela"), DataSetInfo::kDirectoriesWritten);
}

// The seven folders of an info root are written together or not at all, as the data folders are: a
// root too long for some of them would leave the keys in two roots.
TEST_F(DataSetInfoTest, AnInfoRootTooLongForOneOfItsFoldersWritesNone) {
    m_device.PutInfo("trovela");
    auto info = Locate();
    const std::string before = Dir("LRGlobalSaveDir");
    // The root has kPathBytes - 11 characters. Adding "\save" makes kPathBytes - 6, which fits
    // with its terminator, but "\gpstracks\demo" adds 15 and ends at kPathBytes + 4. All lengths
    // must be checked before the first key is written.
    const std::string root = "\\" + std::string(DataSetInfo::kPathBytes - 12, 'r');
    EXPECT_EQ(info->SetUserDirectories(root.c_str()), DataSetInfo::kNothingWritten)
        << "save fits, gpstracks\\demo does not";
    EXPECT_EQ(Dir("LRGlobalSaveDir"), before);
    EXPECT_EQ(Dir("GPSDemoDir"), "");
}

// Downloaded speech found nowhere leaves the key as it is, also when a lower layer sets it: the value is
// not copied into the user's file.
TEST_F(DataSetInfoTest, WithoutDownloadedSpeechTheSpeechFolderStaysWhereItIsSet) {
    // product.cfg has to be in place when the store starts, so that \voices comes from that layer
    // and not from the user's file.
    m_device.StopStore();
    m_device.PutProgram("product.cfg", "[Directories]\n\"SpeechDir\"=\"\\voices\"\n");
    m_device.StartStore();
    m_device.PutInfo("trovela");
    m_device.Store()->SetInt("user\\User Settings", "DataCabDownload", 1);
    auto info = Locate();
    // Leaving SpeechDir alone does not count as a failure, and the other folders are still
    // written.
    EXPECT_EQ(info->SetUserDirectories("\\trovela"), DataSetInfo::kDirectoriesWritten);
    EXPECT_EQ(Dir("SpeechDir"), "\\voices");
    EXPECT_EQ(Dir("LRInfoDir"), "\\trovela\\info");
    EXPECT_EQ(m_device.ReadProgram("user.cfg").find("SpeechDir"), std::string::npos);
}

// Paths are joined with a backslash unless the first part ends in a separator: an empty folder gives a
// path from the root, as HasDataFiles tests it.
TEST_F(DataSetInfoTest, PathsJoinWithABackslash) {
    struct Case {
        const char* first;
        const char* joined;
    } joins[] = {{"", "\\name"}, {"dir", "dir\\name"}, {"dir\\", "dir\\name"}, {"dir/", "dir/name"}};
    for (const Case& c : joins) {
        char out[16];
        EXPECT_TRUE(datasetlocator::JoinPath(out, sizeof out, c.first, "name")) << c.first;
        EXPECT_STREQ(out, c.joined);
    }
    // "folder\name" needs twelve bytes with its terminator. The preset "x" shows that a failed
    // join empties the buffer, so no shortened path can be used by mistake.
    char small[8] = "x";
    EXPECT_FALSE(datasetlocator::JoinPath(small, sizeof small, "folder", "name"));
    EXPECT_STREQ(small, "") << "a cut path is no path";
    // Both files lie at the top of the device, where an empty folder joined with their names
    // points.
    m_device.Put("00000000.hsh", "h");
    m_device.Put("00000000.qd", "q");
    EXPECT_TRUE(DataSetInfo::HasDataFiles("", datasetlocator::kGridFiles));
}

// The argument asks for a closing backslash. Without a card the result is empty even then, so it
// cannot be mistaken for the root folder. The card added after the first call is seen by the next,
// so an empty answer is not remembered.
TEST_F(DataSetInfoTest, StorageCardFolder) {
    EXPECT_TRUE(DataSetInfo::GetStorageCardDir(true).IsEmpty());
    m_device.Put("Storage Card/x", "");
    EXPECT_TRUE(DataSetInfo::GetStorageCardDir(false).EqualsText(u"\\Storage Card"));
    EXPECT_TRUE(DataSetInfo::GetStorageCardDir(true).EqualsText(u"\\Storage Card\\"));
}

} // namespace
