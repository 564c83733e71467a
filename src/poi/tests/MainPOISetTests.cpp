/*
 * Exercises a POI set through its whole life on real files in a temporary folder: creating,
 * opening, checking against the installed map, saving, reading, bulk building and searching. The
 * fixtures build on one another: MainPOISetTest supplies the message box, event callback and
 * manager, InstalledMapTest adds a map, and ReadPOITest and BulkBuildTest add a filled or fillable
 * set that the search tests reuse. Sets are reached through CreateMainPOISet or OpenMainPOISet,
 * and what they wrote is checked both through the set and in the raw bytes on disk. Questions to
 * the user come back as text keys in g_asked and as finished texts in ScriptedBox. Settings,
 * clock, event bus, save hook and data set information are shared by the whole process, so each
 * fixture undoes what it installs, and counters are cleared just before the step they measure.
 */
#include "poi/MainPOISet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "POITestSupport.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "config/ConfigFileIo.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POIAttributes.h"
#include "poi/POIGridInfo.h"
#include "poi/POISearch.h"
#include "poi/POISetManager.h"
#include "testsupport/NoWaitClock.h"

namespace {

using poitest::U;
using poitest::W;
using poitest::Bytes;

// Keys of the texts requested over the event bus, in order. Tests clear the list right before the
// call they check, so an empty list afterwards proves that the call asked for no text.
std::vector<std::u16string> g_asked;
// When false the request is still recorded but gets no text, which separates "the question was
// raised" from "a box was shown".
bool g_hasTexts = true;
// Stands in for the program's text table. The same pattern answers every key, so a test tells
// questions apart by the key in g_asked and not by the wording. The cast relies on the callback
// being registered for a single event id.
int32_t AnswerText(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<TextKeyPayload*>(payload);
    g_asked.push_back(request->key);
    if (g_hasTexts) request->output.Assign(u"Set %s?");
    return 0;
}

// Message box that returns at once with a preset answer and keeps a copy of each text, so no
// window opens and the texts outlive the call that showed them.
class ScriptedBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char*, uint32_t) override {
        shown.push_back(text);
        return answer;
    }
    void PostQuit(int) override {}
    // The answer given unless a test changes it. As LeftOverFilesAskWhetherToDeleteTheSet shows, 6
    // lets a damaged set's folder be deleted and 7 keeps it.
    int answer = 6;
    std::vector<std::u16string> shown;
};

// Base of all fixtures here. The box is a member and dies with the test object, so TearDown must
// withdraw the pointer given to SetMessageBoxHandler before that happens.
class MainPOISetTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        // The search for the installed data set waits between its passes; here it need not.
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        static const uint32_t ids[] = {11};
        GetEventBus()->AddCallback(AnswerText, ids, 1);
        SetMessageBoxHandler(&m_box);
        // The first look for the installed data set writes every data folder, the save folder too, into
        // the settings; it is made here so that the test's own save folder is the one that stays.
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        SetText("Directories", "LRSaveDir", "\\save");
        // Reset last, so that nothing asked while the data set was being looked for counts against
        // the test. g_hasTexts is a global that a test may have left false.
        g_asked.clear();
        g_hasTexts = true;
    }
    // Undoes the global registrations before the base fixture goes. A callback left on the bus
    // would be registered a second time by the next test and would then record each key twice.
    void TearDown() override {
        SetMessageBoxHandler(nullptr);
        GetEventBus()->RemoveCallback(AnswerText);
        platform::SetClock(nullptr);
        PlacesFixture::TearDown();
    }
    // Takes a path relative to the temporary folder with forward slashes, while the sets are given
    // theirs with backslashes: "sets/Shops" here and "\\sets\\Shops" there are the same folder.
    bool Exists(const std::string& name) const { return std::filesystem::exists(m_dir.File(name)); }

    ScriptedBox m_box;
    POISetManager m_manager;
};

TEST_F(MainPOISetTest, ANewSetIsOpenEditableAndHasItsDescriptionOnDisk) {
    POISet* set = CreateMainPOISet(W(u"Shops"), 0, W(u"\\sets\\Shops"), &m_manager);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->State(), kPOISetOpen);
    EXPECT_EQ(set->GetType(), 2);
    EXPECT_EQ(set->IsEditable(), 1);
    EXPECT_TRUE(Exists("sets/Shops/poi.set"));
    EXPECT_TRUE(Exists("sets/Shops/version.dat"));
    EXPECT_TRUE(g_asked.empty());
    // A separate reader that starts with no kind, so the main kind checked below can only have
    // come from the poi.set file and not from the set still open in memory.
    POISetInfo probe(kPOISetKindNone, -1);
    probe.SetDirectory(W(u"\\sets\\Shops"));
    ASSERT_TRUE(probe.ReadSetFile());
    EXPECT_EQ(probe.kind, kPOISetKindMain);
    // The test owns the set it was given and must delete it. Only a set that the manager has kept,
    // as in the regrid test, is left alone.
    HeapDelete(set);
}

// Phone texts without any POIs mark a folder as damaged even when a new set is being created in
// it. The set comes back non-null but not open, so callers have to look at State() and not just at
// the pointer.
TEST_F(MainPOISetTest, LeftOverFilesAskWhetherToDeleteTheSet) {
    struct Case {
        int answer;
        bool deleted;
    };
    for (const Case& c : {Case{6, true}, Case{7, false}}) {
        // Written anew in each round, because the first answer removes the whole folder.
        m_dir.Write("sets/Old/poi.pho", "555");
        m_box.answer = c.answer;
        g_asked.clear();
        POISet* set = CreateMainPOISet(W(u"Old"), 0, W(u"\\sets\\Old"), &m_manager);
        ASSERT_NE(set, nullptr);
        EXPECT_NE(set->State(), kPOISetOpen);
        EXPECT_EQ(g_asked, std::vector<std::u16string>{u"POI_Corrupt"});
        // The set name goes into the pattern in double angle brackets: "Set %s?" with the name Old
        // becomes "Set <<Old>>?".
        EXPECT_EQ(m_box.shown.back(), u"Set <<Old>>?");
        EXPECT_EQ(Exists("sets/Old"), !c.deleted) << c.answer;
        HeapDelete(set);
        // A null set is refused with -1.
        EXPECT_EQ(m_manager.RegisterSet(nullptr), -1);
    }
    // POIs but no cells: corrupt; nothing at all: a set that opens without asking.
    m_dir.Write("sets/Half/poi.inf", std::string(24, '\xFF'));
    // Stays false for the rest of the test, which does not matter to the empty folder since that
    // must not ask at all. The next SetUp turns it on again.
    g_hasTexts = false;
    g_asked.clear();
    // The file written above holds one 24-byte record, so the set claims one POI while no poi.gnx
    // says which cell it lies in. That contradiction is what raises POI_Corrupt.
    POISet* half = OpenMainPOISet(W(u"Half"), 1, W(u"\\sets\\Half"), &m_manager);
    EXPECT_NE(half->State(), kPOISetOpen);
    EXPECT_EQ(g_asked, std::vector<std::u16string>{u"POI_Corrupt"}) << "asked, but no text: nothing shown";
    HeapDelete(half);
    g_asked.clear();
    std::filesystem::create_directories(m_dir.File("sets/Empty"));
    POISet* empty = OpenMainPOISet(W(u"Empty"), 2, W(u"\\sets\\Empty"), &m_manager);
    EXPECT_EQ(empty->State(), kPOISetOpen);
    EXPECT_TRUE(g_asked.empty());
    HeapDelete(empty);
}

// What the user changes about a category goes to a .usr file in the save folder, while the
// categories and the product name belong to the set's own folder. Reopening has to merge both, so
// the test checks a value from each side.
TEST_F(MainPOISetTest, AnActiveOverrideSurvivesSaveCloseAndReopen) {
    POISet* set = CreateMainPOISet(W(u"Mine"), 0, W(u"\\sets\\Mine"), &m_manager);
    POICategoryRef food;
    POICategory::Create(food, 10, 2, W(u"Food"), W(u""), {1, 1}, 1);
    POICategory::Merge(set->Categories(), food);
    set->SetProductName(W(u"P"));
    ASSERT_TRUE(set->IsModified());
    // Only the alert bit is passed in. The mask read back after reopening also carries
    // kOverrideActive, so marking the override as active is the work of the set and not of the
    // caller.
    POICategory::SetTypeBits(*POICategory::FindNodeById(set->Categories(), 10), POITypeBits::kAlert, true, false);
    static_cast<MainPOISet*>(set)->SaveCategories();
    // Passing true closes the set as well as writing it, hence the closed state below. The object
    // still exists and still has to be deleted.
    ASSERT_TRUE(set->Save(true));
    EXPECT_EQ(set->State(), kPOISetClosed);
    EXPECT_TRUE(Exists("save/poi_Mine.usr"));
    HeapDelete(set);

    POISet* again = OpenMainPOISet(W(u"Mine"), 1, W(u"\\sets\\Mine"), &m_manager);
    ASSERT_EQ(again->State(), kPOISetOpen);
    POICategoryRef* node = POICategory::FindNodeById(again->Categories(), 10);
    ASSERT_NE(node, nullptr);
    // Default bits, the user's bit and the override marker all have to be there. Losing the marker
    // would mean the override had been read but no longer counted as one.
    EXPECT_EQ(node->Node()->GetEffectiveMask(),
              POITypeBits::kDefaultMask | POITypeBits::kAlert | POITypeBits::kOverrideActive);
    EXPECT_EQ(U(again->GetProductName()), u"P");
    again->SetProductName(W(u"P"));
    EXPECT_FALSE(again->IsModified()) << "the same name again";
    HeapDelete(again);
}

// Ids show which folders were looked at, because each folder that is probed far enough takes one
// from the manager even if it does not end up as a set.
TEST_F(MainPOISetTest, TheScanProbesSubFoldersByWhatTheyHold) {
    POISet* made = CreateMainPOISet(W(u"A"), 0, W(u"\\geo\\A"), &m_manager);
    HeapDelete(made);
    std::filesystem::create_directories(m_dir.File("geo/SVN"));
    std::filesystem::create_directories(m_dir.File("geo/.svn"));
    m_dir.Write("geo/Skipped/skip", "");
    // The folder gets a genuine set description, so the file named "skip" is the only reason for
    // the scan to pass it over.
    m_dir.Write("geo/Skipped/poi.set", m_dir.Read("geo/A/poi.set"));
    m_dir.Write("geo/poi.gnx", ""); // the scanned folder is a set itself: plain sub-folders are not sets
    std::filesystem::create_directories(m_dir.File("geo/Plain"));
    const int32_t before = m_manager.TakeSetId();
    EXPECT_EQ(m_manager.ScanFolder(W(u"\\geo\\")), 1) << "only A";
    const int32_t after = m_manager.TakeSetId();
    // The two calls to TakeSetId bracket the scan. If the first gave 5, A and Skipped took 6 and 7
    // and the second gives 8, so 8 - 5 - 1 = 2. SVN, .svn and Plain took none.
    EXPECT_EQ(after - before - 1, 2) << "A and the skipped folder spend ids";
    std::filesystem::remove(m_dir.File("geo/poi.gnx"));
    // With poi.gnx gone the parent is no longer a set itself, so even an empty sub-folder is
    // probed and receives the next id, one above the last one taken.
    EXPECT_EQ(m_manager.ProbeSetFolder(W(u"SVN"), W(u"\\geo\\")), after + 1) << "probed: case counts";
}

// With no installed map there is nothing to compare with, so the check answers 1 both for a stamp
// that could match no real map and for a folder that does not exist.
TEST_F(MainPOISetTest, WithoutInstalledVersionTextsEverySetFits) {
    // No map here, whatever data set (and version files, read once a process) the tests before left.
    DataSetInfo::ResetSearchCounters();
    ConfigModule::Instance().RecreateDataSetInfo();
    // Guards the premise. If a map were still found, the checks below would compare against it and
    // say nothing about the case meant here.
    ASSERT_NE(ConfigModule::Instance().GetDataSetInfo()->DataState(), DataSetInfo::kDataMatches);
    m_dir.Write("sets/V/version.dat", "Grid Data: A.B.C.D\nData Format: 8\n");
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\V\\")), 1);
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\Missing\\")), 1);
}

// An installed map of this version: the data set the set checks are made against.
constexpr char kMapVersionFile[] = "Product Name: GRD_TA.EU.2024.Q1\nData Version: 2024.1\nData Format: 8.0\n";
// The stamp for the map above: its product name followed by the first part of the data version.
// "GRD_TA.EU.2024.Q1" and "2024.1" give five parts ending in 2024; the ".1" is left out.
constexpr char kMapGridData[] = "GRD_TA.EU.2024.Q1.2024";

// Puts a small but complete map on disk and makes the process find it. The version text and folder
// come from virtual methods, which works because they are called from SetUp; in a constructor the
// overrides of a derived fixture would not be reached yet.
class InstalledMapTest : public MainPOISetTest {
protected:
    void SetUp() override {
        MainPOISetTest::SetUp();
        m_dir.Write("trovela/info/routecod.syn", "r");
        m_dir.Write("trovela/info/synonym.afx", "s");
        m_dir.Write(MapFolder() + "00000000.hsh", "h");
        m_dir.Write(MapFolder() + "00000000.qd", "q");
        m_dir.Write(MapFolder() + "version.dat", MapVersionFile());
        // Only after all map files are written, since the search judges the folder by what it
        // holds at that moment.
        Relocate();
        ASSERT_EQ(ConfigModule::Instance().GetDataSetInfo()->DataState(), DataSetInfo::kDataMatches);
        // Set again because looking for the data set writes the save folder into the settings too,
        // replacing the one chosen in the base SetUp.
        SetText("Directories", "LRSaveDir", "\\save");
    }
    void TearDown() override {
        // The tests after these find no map again.
        std::filesystem::remove_all(m_dir.File("trovela"));
        // Has to follow the removal, so that the shared data set information notices the map is
        // gone, and to come before the base TearDown, which takes the temporary folder's fixture
        // down.
        Relocate();
        MainPOISetTest::TearDown();
    }
    virtual const char* MapVersionFile() const { return kMapVersionFile; }
    // Version files are read once per folder and process: another map has a folder of its own.
    virtual std::string MapFolder() const { return "trovela/NA/data/"; }
    // Makes the shared data set information look at the disk again; what it found earlier would
    // otherwise outlast the files.
    static void Relocate() {
        DataSetInfo::ResetSearchCounters();
        ConfigModule::Instance().GetDataSetInfo()->Setup(true, true);
    }
    // A set of type 2 made for another map, holding count POIs in one cell of one category.
    void WriteOldSet(const char* name, uint32_t count) {
        const std::string folder = std::string("sets/") + name;
        POISet* made = CreateMainPOISet(W(u"Old"), 0, W(u"\\sets\\Old"), &m_manager);
        HeapDelete(made);
        // The set is always created as Old and then moved. Moving frees that name, so a test can
        // call this method several times, as long as the target folder does not exist yet.
        std::filesystem::rename(m_dir.File("sets/Old"), m_dir.File(folder));
        m_dir.Write(folder + "/version.dat", "Grid Data: GRD_TA.EU.2023.Q4.2023\nData Format: 8\n");
        // The sizes have to agree, or the set would count as damaged instead of outdated. Each POI
        // takes 8 bytes here and 24 in poi.inf: 100000 POIs give 800000 and 2400000 bytes. The
        // contents do not matter to the tests that use them.
        m_dir.Write(folder + "/poi.loc", std::string(size_t(count) * 8, '\0'));
        m_dir.Write(folder + "/poi.inf", std::string(size_t(count) * 24, '\xFF'));
        m_dir.Write(folder + "/poi.gnx", std::string(12, '\0'));
        m_dir.Write(folder + "/poi.gnf", std::string(4, '\0'));
        m_dir.Write(folder + "/poi.typ2", std::string(76, '\0'));
    }
};

TEST_F(InstalledMapTest, ANewSetIsStampedWithTheInstalledMap) {
    POISet* set = CreateMainPOISet(W(u"Shops"), 0, W(u"\\sets\\Shops"), &m_manager);
    ASSERT_EQ(set->State(), kPOISetOpen);
    EXPECT_NE(m_dir.Read("sets/Shops/version.dat").find(std::string("Grid Data: ") + kMapGridData),
              std::string::npos);
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\Shops\\")), 1);
    HeapDelete(set);
}

// The importer's product names have two parts; their stamp holds empty parts that reading skips.
class ShortProductNameTest : public InstalledMapTest {
protected:
    // Two name parts are filled up to four with empty ones before the version is added, so "a.b"
    // with data version 1.0.0 is stamped "a.b...1". The three dots in a row are therefore correct,
    // and the comparison has to cope with them.
    const char* MapVersionFile() const override {
        return "Product Name: Trovela OpenStreetMap.EU-lattice-4\nData Version: 1.0.0\nData Format: 8.0\n";
    }
    std::string MapFolder() const override { return "trovela/EU/data/"; }
};

TEST_F(ShortProductNameTest, ASetStampedForTheMapFitsItAndOnlyIt) {
    POISet* set = CreateMainPOISet(W(u"Short"), 0, W(u"\\sets\\Short"), &m_manager);
    ASSERT_EQ(set->State(), kPOISetOpen);
    EXPECT_NE(m_dir.Read("sets/Short/version.dat").find("Grid Data: Trovela OpenStreetMap.EU-lattice-4...1"),
              std::string::npos);
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\Short\\")), 1);
    // Differs from the installed map's stamp in the last part only. Skipping the empty parts must
    // not make the comparison skip the version that follows them.
    m_dir.Write("sets/Short/version.dat", "Grid Data: Trovela OpenStreetMap.EU-lattice-4...2\nData Format: 8\n");
    EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\Short\\")), 0) << "another version of that map";
    HeapDelete(set);
}

// Missing information counts as fitting, while information that is present must match in full:
// product name with its case, data version and format. The format is compared by its first part,
// as "8" in the set fits "8.0" in the map.
TEST_F(InstalledMapTest, SetsMadeForAnotherMapAreCheckedAgainstTheInstalledOne) {
    struct Case {
        const char* versionFile; // null: no file
        int32_t fits;
    };
    const Case cases[] = {
        {nullptr, 1},
        {"Data Format: 8\n", 1}, // no "Grid Data:" line
        {"Grid Data: GRD_TA.EU.2024.Q1.2024\nData Format: 8\n", 1},
        {"Grid Data: GRD_TA.EU.2024.Q1\nData Format: 8\n", 0}, // four parts while the map has a version
        {"Grid Data: grd_ta.EU.2024.Q1.2024\nData Format: 8\n", 0}, // product names differ in case
        {"Grid Data: GRD_TA.EU.2024.Q1.2023\nData Format: 8\n", 0},
        {"Grid Data: GRD_TA.EU.2024.Q1.2024\nData Format: 7\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versionFile ? c.versionFile : "no file");
        // Emptied for each case, so that the one without a version file does not see the file of
        // an earlier round.
        std::filesystem::remove_all(m_dir.File("sets/V"));
        std::filesystem::create_directories(m_dir.File("sets/V"));
        if (c.versionFile) m_dir.Write("sets/V/version.dat", c.versionFile);
        EXPECT_EQ(CheckPOISetDataVersion(W(u"\\sets\\V\\")), c.fits);
    }
}

// The limit is 100000 POIs. One POI fewer is held back for conversion to the installed map without
// a question; at the limit the user is told about the wrong version and the set stays closed.
TEST_F(InstalledMapTest, AProgramMadeSetForAnotherMapWaitsForItsRegridBelowTheLimit) {
    WriteOldSet("Small", 99999);
    WriteOldSet("Large", 100000);
    // Data and stamp together form the picture before opening. Refusing a set must change neither.
    const std::string largeBefore = m_dir.Read("sets/Large/poi.loc") + m_dir.Read("sets/Large/version.dat");

    g_asked.clear();
    POISet* small = OpenMainPOISet(W(u"Small"), m_manager.TakeSetId(), W(u"\\sets\\Small"), &m_manager);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->State(), kPOISetPendingRegrid);
    EXPECT_TRUE(g_asked.empty());
    // Registration answers -1 although the manager does keep the set, so -1 alone does not mean
    // the caller should delete it. This test accordingly deletes only the large set.
    EXPECT_EQ(m_manager.RegisterSet(small), -1);
    EXPECT_EQ(m_manager.PendingCount(), 1u) << "kept for the regrid";

    POISet* large = OpenMainPOISet(W(u"Large"), m_manager.TakeSetId(), W(u"\\sets\\Large"), &m_manager);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->State(), kPOISetClosed);
    EXPECT_EQ(g_asked, std::vector<std::u16string>{u"POI_WrongVersion"});
    HeapDelete(large);
    EXPECT_EQ(m_dir.Read("sets/Large/poi.loc") + m_dir.Read("sets/Large/version.dat"), largeBefore)
        << "files untouched";
}

// Part of the path whose write is to fail; empty lets every write through.
std::string g_failingFile;
// The hook answers true to make a write fail. It is handed a temporary path, so the name is
// searched for inside it and not compared whole. The test for empty is needed because searching
// for an empty text succeeds at once and would fail every file.
bool FailOneFile(const char* temporaryPath) {
    return !g_failingFile.empty() && std::string(temporaryPath).find(g_failingFile) != std::string::npos;
}

// The result of Save speaks for the set's own files only. Overrides that cannot be stored are
// given up without a failure, and one failed file does not stop the others from being written.
TEST_F(MainPOISetTest, SaveAnswersFalseOnlyWhenAFileOfTheSetFailed) {
    struct Case {
        const char* saveFolder;
        const char* failingFile;
        bool saved;
        bool overridesWritten;
    };
    const Case cases[] = {
        {"\\save", "", true, true},
        {"", "", true, false}, // no save folder: the overrides are lost, the set is saved
        {"\\save", "poi.typ2", false, true}, // the later files are still written
    };
    // Numbers the cases so that each has its own set, S0, S1 and S2, and a file left by one case
    // cannot satisfy the check of the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::u16string name = u"S" + std::u16string(1, char16_t(u'0' + n++));
        // Copying the 16-bit characters one by one into bytes is right only because these names
        // are plain ASCII.
        const std::string folder = "sets/" + std::string(name.begin(), name.end());
        SetText("Directories", "LRSaveDir", c.saveFolder);
        POISet* set = CreateMainPOISet(W(name.c_str()), 0, W((u"\\sets\\" + name).c_str()), &m_manager);
        POICategoryRef food;
        POICategory::Create(food, 10, 2, W(u"Food"), W(u""), {1, 1}, 1);
        POICategory::Merge(set->Categories(), food);
        // Runs before the hook is installed, and yet the third case expects no poi.typ2
        // afterwards. The file therefore has to come from Save and not from this call.
        static_cast<MainPOISet*>(set)->SaveCategories();
        POICategory::SetTypeBits(*POICategory::FindNodeById(set->Categories(), 10), POITypeBits::kAlert, true,
                                 false);
        set->SetProductName(W(u"P"));
        g_failingFile = c.failingFile;
        // Installed around the one call to Save and withdrawn at once, because it applies to every
        // save in the process, including what deleting the set may write.
        ConfigFileIo::SetSaveFaultHook(FailOneFile);
        EXPECT_EQ(set->Save(false), c.saved);
        ConfigFileIo::SetSaveFaultHook(nullptr);
        // After a failed save the set must still count as modified, or a later save could take it
        // for finished and the changes would be lost.
        EXPECT_EQ(set->IsModified(), !c.saved);
        EXPECT_EQ(Exists(folder + "/poi.typ2"), c.saved);
        EXPECT_EQ(Exists("save/poi_" + std::string(name.begin(), name.end()) + ".usr"), c.overridesWritten);
        HeapDelete(set);
    }
}


// Builds a text file of the set: each text followed by a zero byte, with records pointing at byte
// offsets. "Cafe", "Kiosk" and "Pharmacie" start at 0, 5 and 11, which are the name offsets used
// in ReadPOITest.
std::string Texts(std::initializer_list<std::string> texts) {
    std::string out;
    for (const std::string& t : texts)
        out += t + std::string(1, '\0');
    return out;
}

// Three POIs in cells 0 and 2 of three (cell 1 empty): "Cafe" (type 10) with house number 70000 in its
// attributes, a street, a phone and an address; "Kiosk" (11) with no number at all; "Pharmacie" (12),
// number 12 in its field.
class ReadPOITest : public MainPOISetTest {
protected:
    // Writes the data files byte by byte instead of using the build, so a mistake shared by
    // writing and reading cannot hide. Creating the set first supplies poi.set and the version
    // file.
    void SetUp() override {
        MainPOISetTest::SetUp();
        POISet* made = CreateMainPOISet(W(u"R"), 0, W(u"\\sets\\R"), &m_manager);
        HeapDelete(made);
        POIAttributes cafe;
        cafe.Set("HseNum", "70000");
        cafe.Set("Misc", "terrace");
        POIAttributes kiosk;
        kiosk.Set("HseNum", "-1");
        const std::string fts = Texts({cafe.GetText().GetBuffer(), kiosk.GetText().GetBuffer()});
        // Offset of the second attribute text: the length of the first plus its terminating zero.
        // It is calculated because the length depends on how POIAttributes formats its entries.
        const uint32_t kioskAttributes = uint32_t(std::string(cafe.GetText().GetBuffer()).size() + 1);
        const uint32_t none = POIInfRecord::kNone;
        // Latitudes are stored shifted left by one bit, so 43730000 is written as 87460000, and
        // the -2 of the last POI reads as -1. Longitudes are stored unchanged.
        Put("poi.loc", Bytes<POILocRecord>({{7420000, 43730000 << 1}, {7421000, 43731000 << 1}, {7422000, -2}}));
        Put("poi.inf", Bytes<POIInfRecord>({{0, 0, 0, 0, POIInfRecord::kNoHouseNumber, 0, 0, 0},
                                            {5, none, 0, 0, POIInfRecord::kNoHouseNumber, none, none, kioskAttributes},
                                            {11, none, 0, 0, 12, none, none, none}}));
        // Each cell gives its first POI, its first group, then how many it has of both. The empty
        // middle cell starts at 2, 2, where the first one ended. poi.gnf then lists type and
        // number of POIs for each group.
        Put("poi.gnx", Bytes<POIGnxRecord>({{0, 0, 2, 2}, {2, 2, 0, 0}, {2, 2, 1, 1}}));
        Put("poi.gnf", Bytes<POIGnfRecord>({{10, 1}, {11, 1}, {12, 1}}));
        Put("poi.typ2", std::string(76, '\0'));
        Put("poi.nms", Texts({"Cafe", "Kiosk", "Pharmacie"}));
        Put("poi.snm", Texts({"Rue Grimaldi"}));
        Put("poi.cnm", Texts({"Monaco"}));
        Put("poi.pnm", Texts({"98000"}));
        Put("poi.ccp", Bytes<POICcpRecord>({{0, 0xFFFFFFFFu, 0, 0, 0, 5, 7}}));
        Put("poi.pho", Texts({"555 1234"}));
        Put("poi.fts", fts);
        m_set = static_cast<MainPOISet*>(OpenMainPOISet(W(u"R"), 1, W(u"\\sets\\R"), &m_manager));
        ASSERT_EQ(m_set->State(), kPOISetOpen);
        // Maps cell positions to grid ids: positions 0, 1 and 2 become 100, 101 and 102. Without
        // the list LocatePOI could name no grid.
        CDynArray<uint32_t> ids(4);
        for (uint32_t id : {100u, 101u, 102u})
            ids.Append(id);
        m_set->SetLevelGridIds(ids);
    }
    void TearDown() override {
        // A test may have deleted and reopened the set, so m_set must point to a live set, or be
        // null, when the test ends.
        HeapDelete(m_set);
        MainPOISetTest::TearDown();
    }
    void Put(const std::string& name, const std::string& bytes) { m_dir.Write("sets/R/" + name, bytes); }

    MainPOISet* m_set = nullptr;
};

// For POI 2 the search has to pass the empty cell, which starts at 2 as well, and settle on the
// third: grid 102, type 12. Index 3 is one past the end and -1 lies before the start.
TEST_F(ReadPOITest, LocatePOIFindsTheCellAndTypeOfEveryPOI) {
    struct Case {
        int32_t poi;
        int32_t found;
        uint32_t grid;
        uint16_t type;
    };
    const Case cases[] = {{2, 1, 102, 12}, {0, 1, 100, 10}, {1, 1, 100, 11}, {3, 0, 0xFFFFFFFFu, 0}, {-1, 0, 0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        // Starting from 7 proves that both outputs are overwritten in the failing cases too: no
        // grid is 0xFFFFFFFF and no type is 0.
        uint32_t grid = 7;
        uint16_t type = 7;
        EXPECT_EQ(m_set->LocatePOI(c.poi, &grid, &type), c.found) << c.poi;
        EXPECT_EQ(grid, c.grid) << c.poi;
        EXPECT_EQ(type, c.type) << c.poi;
    }
}

TEST_F(ReadPOITest, HouseNumbersStreetsAndAddressesReadBack) {
    POIDetailRecord cafe(0, -1);
    ASSERT_EQ(m_set->ReadPOI(cafe, 1), 1);
    EXPECT_EQ(cafe.houseNumber, 70000) << "beyond the 16-bit field: from the attributes";
    ASSERT_EQ(cafe.names.Count(), 1u);
    EXPECT_STREQ(cafe.names.GetAt(0)->text, "Cafe");
    ASSERT_EQ(cafe.streets.Count(), 1u);
    EXPECT_STREQ(cafe.streets.GetAt(0)->text, "Rue Grimaldi");
    EXPECT_STREQ(cafe.phone, "555 1234");
    // Only the Misc value appears here. The house number kept in the same attribute text is
    // delivered through houseNumber instead.
    EXPECT_STREQ(cafe.attributes, "terrace");
    ASSERT_NE(cafe.address, nullptr);
    EXPECT_STREQ(cafe.address->postcode.GetBuffer(), "98000");
    EXPECT_EQ(cafe.countryCode, 7);
    EXPECT_EQ(cafe.x, 7420000);
    EXPECT_EQ(cafe.y, 43730000);
    EXPECT_EQ(cafe.gridId, 100);

    struct Case {
        int32_t poi;
        const char* name;
        int32_t houseNumber;
        const char* address;
    };
    // The kiosk has no number in either place, in the field or in its attributes, and so gets an
    // empty address. The pharmacy has a number but no street, and its address is the number alone.
    const Case cases[] = {{1, "Kiosk", -1, ""}, {2, "Pharmacie", 12, "12"}};
    for (const Case& c : cases) {
        POIDetailRecord detail(c.poi, -1);
        ASSERT_EQ(m_set->ReadPOI(detail, 1), 1);
        EXPECT_EQ(detail.houseNumber, c.houseNumber) << c.name << ": 65535 and \"-1\" mean none";
        POIRecord brief(c.poi, -1);
        ASSERT_EQ(m_set->FillPOI(brief, 0), 1);
        EXPECT_STREQ(brief.Name(), c.name);
        EXPECT_STREQ(brief.GetField('A'), c.address) << "no address line without a street but the number";
    }
    POIRecord brief(0, -1);
    ASSERT_EQ(m_set->FillPOI(brief, 0), 1);
    const std::string line = brief.GetField('A');
    EXPECT_NE(line.find("70000"), std::string::npos) << line;
    EXPECT_NE(line.find("Rue Grimaldi"), std::string::npos) << line;
    EXPECT_STREQ(brief.GetField('C'), "Monaco");
    EXPECT_STREQ(brief.GetField('Z'), "98000");
    EXPECT_EQ(brief.y, 43730000);

    // The set holds indexes 0 to 2. A failed fill must leave the record as it was, so the name put
    // in beforehand has to survive.
    POIRecord past(3, -1);
    past.SetName("kept", -1);
    EXPECT_EQ(m_set->FillPOI(past, 0), 0);
    EXPECT_STREQ(past.Name(), "kept");
    POIRecordList<POIRecord> all;
    EXPECT_EQ(m_set->ListPOIsBrief(all), 3);
    POIRecordList<POIDetailRecord> details;
    EXPECT_EQ(m_set->ListPOIs(details), 3);
    EXPECT_EQ(details.GetAt(2)->typeCode, 12);
}

// DeletePOI works in two ways: with 1 it only marks the POI in the bitmap, with 0 it takes the POI
// out and moves later marks down by one.
TEST_F(ReadPOITest, MarkingPastTheBitmapGrowsItAndAClearedSetReopens) {
    // The set has only three POIs, so index 20 lies in the third byte of a bitmap that needed one.
    // Marking it succeeds and does not touch the marks of real POIs.
    ASSERT_EQ(m_set->DeletePOI(20, 1), 1);
    EXPECT_TRUE(m_set->IsDeleted(20));
    EXPECT_FALSE(m_set->IsDeleted(2)) << "the bytes grown in are zero";
    EXPECT_EQ(m_set->DeletePOI(1, 0), 1) << "removed: the mark of 20 moves down with its POI";
    HeapDelete(m_set);
    // After one removal the mark stands at 19. That is byte 2, bit 3, because 19 = 2 * 8 + 3,
    // hence two zero bytes and 0x08. The explicit length is needed since the text would otherwise
    // end at its first zero.
    EXPECT_EQ(m_dir.Read("save/poi_R.del"), std::string("\0\0\x08", 3)) << "written on close";
    m_set = static_cast<MainPOISet*>(OpenMainPOISet(W(u"R"), 3, W(u"\\sets\\R"), &m_manager));
    EXPECT_TRUE(m_set->IsDeleted(19));
    // The result is the offset of the new text: "555 1234" takes 8 bytes and its zero one more, so
    // the next text starts at 9.
    EXPECT_EQ(m_set->AddPhoneText("77", -1), 9);
    ASSERT_EQ(m_set->Clear(), 1);
    EXPECT_EQ(m_set->GetPOICount(), 0);
    HeapDelete(m_set);
    // Clearing the set does not shorten the bitmap file; it still has its three bytes.
    EXPECT_EQ(m_dir.Read("save/poi_R.del").size(), 3u);
    g_asked.clear();
    m_set = static_cast<MainPOISet*>(OpenMainPOISet(W(u"R"), 2, W(u"\\sets\\R"), &m_manager));
    EXPECT_EQ(m_set->State(), kPOISetOpen);
    EXPECT_TRUE(g_asked.empty()) << "no phone texts left behind to call the set damaged";
}

} // namespace

// ---- the one-pass build ----

// Cells are a million units wide from x 0 and carry the ids 500 to 507 (grid indexes 0 to 7); a point
// further east lies in grid 999, which is not installed.
uint32_t CellOf(int32_t x, int32_t, void*) {
    // A longitude of 3200000 falls into grid 503 and one of 9500000 into 999. Negative values are
    // excluded first, because the division rounds towards zero and would put -1 into grid 500.
    return x >= 0 && x < 8000000 ? 500u + uint32_t(x / 1000000) : 999u;
}

// An open, empty set with eight cells and the types 10, 11 and 12. The grid list, the locator and
// the categories have to be there before any POI is added, since adding depends on all three.
class BulkBuildTest : public MainPOISetTest {
protected:
    void SetUp() override {
        MainPOISetTest::SetUp();
        m_set = static_cast<MainPOISet*>(CreateMainPOISet(W(u"B"), 0, W(u"\\sets\\B"), &m_manager));
        ASSERT_EQ(m_set->State(), kPOISetOpen);
        CDynArray<uint32_t> ids(8);
        for (uint32_t id = 500; id < 508; ++id)
            ids.Append(id);
        m_set->SetLevelGridIds(ids);
        m_set->SetGridLocator(CellOf, nullptr);
        for (uint16_t type : {10, 11, 12}) {
            POICategoryRef category;
            POICategory::Create(category, type, 2, W(u"Type"), W(u"type"), {0, 255}, 0);
            ASSERT_TRUE(m_set->AddCategory(category));
        }
    }
    void TearDown() override {
        HeapDelete(m_set);
        MainPOISetTest::TearDown();
    }

    // The list is given a copied entry with a duplicated text, so neither the local entry nor the
    // caller's text has to outlive the call. A length of -1 takes the text up to its end.
    static void AddName(OwnedPtrArray<POINameEntry>& list, const char* text, int32_t language = 0) {
        POINameEntry entry;
        entry.text = POIDuplicateText(text, -1);
        entry.language = language;
        list.AppendCopy(&entry);
    }
    // The two codes are the state, 5, and the country, 7. A record comes with an address of its
    // own, so callers release that one before putting this in its place.
    static AddressCombination* Address(const char* city, const char* postcode) {
        return HeapNew<AddressCombination>(city, "", postcode, uint8_t(5), uint8_t(7));
    }
    // A missing file and an empty one both give an empty text; where the difference matters the
    // tests use Exists.
    std::string FileBytes(const char* name) const {
        const std::string path = m_dir.File(std::string("sets/B/") + name);
        if (!std::filesystem::exists(path)) return {};
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    MainPOISet* m_set = nullptr;
};

std::vector<std::u16string> g_progressTexts;
int32_t g_progressSteps = 0;
// Adds up the step values and not the number of calls, and collects the detail texts in order.
// Answering 0 lets the work go on; CancelOnFirstAsk shows that another answer to the cancel
// question stops it.
int32_t RecordProgress(int32_t code, int32_t value, const char16_t* text) {
    if (code == kProgressAdvanced) g_progressSteps += value;
    if (code == kProgressDetail && text) g_progressTexts.push_back(text);
    return 0;
}

// Compares one build in three ways: through ReadPOI and FillPOI, in the raw bytes of the files,
// and after closing and reopening the set.
TEST_F(BulkBuildTest, EveryPOIReadsBackFromTheFilesOfOneBuild) {
    struct Input {
        const char* name;
        const char* otherName;
        uint16_t type;
        int32_t x, y;
        int32_t houseNumber;
        std::vector<const char*> streets;
        const char* city;
        const char* postcode;
        const char* phone;
        const char* misc;
        int32_t added;
    };
    // Of eight inputs two are refused by AddPOI, and Far is accepted but dropped by the build,
    // since its grid is found to be missing only then. That leaves 8 - 2 - 1 = 5, so a 1 from
    // AddPOI does not promise that the POI ends up in the set.
    const Input inputs[] = {
        {"Kiosk", nullptr, 11, 7100000, 43700000, -1, {"Rue B", "Rue A"}, "Monaco", "98000", "", "", 1},
        {"Cafe", "Kaffee", 10, 3200000, 43730000, 12, {"Rue Grimaldi"}, "Monaco", "98000", "555 1234", "terrace", 1},
        {"Bank", nullptr, 12, 3300000, -5, 65534, {}, "Monaco", "", "", "", 1},
        {"Pharmacie", nullptr, 10, 3400000, 43740000, 70000, {"Rue Grimaldi"}, "", "", "", "", 1},
        {"Far", nullptr, 10, 9500000, 0, 1, {}, "", "", "", "", 1},       // no installed grid: dropped
        {nullptr, nullptr, 10, 3000000, 0, 1, {}, "", "", "", "", 0},     // no name: refused
        {"Odd", nullptr, 13, 3000000, 0, 1, {}, "", "", "", "", 0},       // no such category: refused
        {"Max", nullptr, 12, 3500000, 0, 65535, {}, "", "", "", "", 1},
    };
    g_progressTexts.clear();
    g_progressSteps = 0;
    ProgressHandle progress("poi build", &RecordProgress);
    ASSERT_TRUE(m_set->BeginBulkAdd(8, &progress));
    m_set->SetBulkAdding(true);
    for (const Input& in : inputs) {
        POIDetailRecord record(0, 0);
        record.typeCode = in.type;
        record.x = in.x;
        record.y = in.y;
        if (in.name) AddName(record.names, in.name);
        if (in.otherName) AddName(record.names, in.otherName, 5);
        record.houseNumber = in.houseNumber;
        for (const char* s : in.streets)
            AddName(record.streets, s);
        // The record's own address is released before the pointer is replaced; otherwise that
        // reference would be lost.
        record.address->Release();
        record.address = Address(in.city, in.postcode);
        if (*in.phone) record.SetField('P', in.phone, -1);
        if (*in.misc) record.SetField('M', in.misc, -1);
        EXPECT_EQ(m_set->AddPOI(record), in.added) << (in.name ? in.name : "(none)");
    }
    EXPECT_EQ(m_set->EndBulkAdd(&progress), 1);
    m_set->SetBulkAdding(false);
    const std::vector<std::u16string> texts = {u"Add Streets", u"Add Names", u"Processing names (0 of 5)",
                                               u"Construct Grid Info Data", u"Write INF and LOC"};
    EXPECT_EQ(g_progressTexts, texts);
    EXPECT_EQ(g_progressSteps, 5) << "the start, then every hundredth POI of streets, names (twice), records";

    // Sorted by cell, then type: Cafe, Pharmacie (cell 3, type 10), Bank (12), Max (12, cell 3), Kiosk.
    ASSERT_EQ(m_set->GetPOICount(), 5);
    const char* order[] = {"Cafe", "Pharmacie", "Bank", "Max", "Kiosk"};
    for (int32_t i = 0; i < 5; ++i) {
        POIDetailRecord back(i, 0);
        ASSERT_EQ(m_set->ReadPOI(back, 1), 1);
        ASSERT_GE(back.names.Count(), 1u);
        // The cafe has two names and their order is not part of the check, so any one of them may
        // match.
        bool found = false;
        for (uint32_t k = 0; k < back.names.Count(); ++k)
            found = found || std::string(back.names.GetAt(k)->text) == order[i];
        EXPECT_TRUE(found) << i << ": " << order[i];
        const Input* in = nullptr;
        for (const Input& c : inputs)
            if (c.name && std::string(c.name) == order[i]) in = &c;
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(back.x, in->x) << order[i];
        EXPECT_EQ(back.y, in->y) << order[i];
        EXPECT_EQ(back.typeCode, in->type) << order[i];
        EXPECT_EQ(back.houseNumber, in->houseNumber) << order[i];
        ASSERT_EQ(back.streets.Count(), in->streets.size()) << order[i];
        std::vector<std::string> streets, expected(in->streets.begin(), in->streets.end());
        for (uint32_t k = 0; k < back.streets.Count(); ++k)
            streets.push_back(back.streets.GetAt(k)->text);
        // Streets come back in the order they were added. The kiosk lists Rue B before Rue A to
        // show that they are not sorted on the way.
        EXPECT_EQ(streets, expected) << order[i];
        EXPECT_STREQ(back.phone ? back.phone : "", in->phone) << order[i];
        EXPECT_STREQ(back.attributes ? back.attributes : "", in->misc) << order[i];
        ASSERT_NE(back.address, nullptr);
        EXPECT_STREQ(back.address->postcode.GetBuffer() ? back.address->postcode.GetBuffer() : "", in->postcode)
            << order[i];
        EXPECT_EQ(back.countryCode, 7) << order[i];
        POIRecord brief(i, 0);
        ASSERT_EQ(m_set->FillPOI(brief, 0), 1);
        EXPECT_STREQ(brief.GetField('C'), in->city) << order[i];
    }
    POIDetailRecord cafe(0, 0);
    ASSERT_EQ(m_set->ReadPOI(cafe, 1), 1);
    EXPECT_EQ(cafe.names.Count(), 2u) << "both names of the cafe";

    // The cells of grid indexes 3 and 7 only, the others empty and starting where the last one ended.
    const std::string gnx = FileBytes("poi.gnx");
    ASSERT_EQ(gnx.size(), 8u * POIGnxRecord::kSize);
    // Cell 3 holds four POIs of the types 10, 10, 12 and 12, which makes two groups. The cells 4
    // to 6 therefore start at POI 4 and group 2, and so does cell 7 with the kiosk as its one POI.
    const POIGnxRecord cells[] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 4, 2},
                                  {4, 2, 0, 0}, {4, 2, 0, 0}, {4, 2, 0, 0}, {4, 2, 1, 1}};
    for (uint32_t k = 0; k < 8; ++k) {
        POIGnxRecord r;
        r.Read(reinterpret_cast<const uint8_t*>(gnx.data()) + k * POIGnxRecord::kSize);
        EXPECT_EQ(r.firstPOI, cells[k].firstPOI) << k;
        EXPECT_EQ(r.firstGroup, cells[k].firstGroup) << k;
        EXPECT_EQ(r.poiCount, cells[k].poiCount) << k;
        EXPECT_EQ(r.groupCount, cells[k].groupCount) << k;
    }
    // Addresses (Monaco 98000), (Monaco), (), : one record each, shared by the POIs that have them.
    EXPECT_EQ(FileBytes("poi.ccp").size(), 3u * POICcpRecord::kSize);
    // Only the kiosk has two streets.
    EXPECT_EQ(FileBytes("poi.six").size(), 2u * POINameRefRecord::kSize);
    POIInfRecord info;
    const std::string inf = FileBytes("poi.inf");
    // Record 2 is the bank and record 3 is Max. Their numbers are the last that fits the field and
    // the first that does not, because 65535 is reserved there for "no number".
    info.Read(reinterpret_cast<const uint8_t*>(inf.data()) + 2 * POIInfRecord::kSize);
    EXPECT_EQ(info.houseNumber, 65534) << "the bank's number in the field";
    info.Read(reinterpret_cast<const uint8_t*>(inf.data()) + 3 * POIInfRecord::kSize);
    EXPECT_EQ(info.houseNumber, POIInfRecord::kNoHouseNumber) << "65535 goes to the attributes";
    EXPECT_EQ(info.streetRef, POIInfRecord::kNone);

    // Closed and opened again, the set reads the same.
    ASSERT_TRUE(m_set->Save(true));
    HeapDelete(m_set);
    m_set = static_cast<MainPOISet*>(OpenMainPOISet(W(u"B"), 1, W(u"\\sets\\B"), &m_manager));
    EXPECT_EQ(m_set->State(), kPOISetOpen);
    EXPECT_EQ(m_set->GetPOICount(), 5);
}

// A build without POIs succeeds and leaves the files out altogether, instead of writing them with
// no content.
TEST_F(BulkBuildTest, AnEmptyBuildLeavesNoDataFiles) {
    ASSERT_TRUE(m_set->BeginBulkAdd(0, nullptr));
    m_set->SetBulkAdding(true);
    EXPECT_EQ(m_set->EndBulkAdd(nullptr), 1);
    for (const char* name : {"poi.inf", "poi.loc", "poi.gnx", "poi.gnf", "poi.ccp", "poi.nms", "poi.snm"})
        EXPECT_FALSE(Exists(std::string("sets/B/") + name)) << name;
}

// 65535 is the largest number 16 bits can hold. The POI after it is refused on its own and
// counted, and the build continues with those already accepted.
TEST_F(BulkBuildTest, ACellHoldsAtMost65535POIsAndAFailedWriteFailsTheBuild) {
    ASSERT_TRUE(m_set->BeginBulkAdd(65536, nullptr));
    m_set->SetBulkAdding(true);
    POIDetailRecord record(0, 0);
    record.typeCode = 10;
    // Every POI has the same longitude, so all of them land in the cell of grid 501 and fill it.
    record.x = 1000000;
    AddName(record.names, "P");
    int32_t added = 0;
    for (int32_t i = 0; i < 65536; ++i)
        added += m_set->AddPOI(record);
    EXPECT_EQ(added, 65535);
    EXPECT_EQ(m_set->FullCellRefusals(), 1u);
    g_failingFile = "poi.gnx";
    ConfigFileIo::SetSaveFaultHook(FailOneFile);
    // All POIs were accepted, so the 0 comes from the file that could not be written. The count
    // checked below shows that the set still has the built POIs in memory.
    EXPECT_EQ(m_set->EndBulkAdd(nullptr), 0);
    ConfigFileIo::SetSaveFaultHook(nullptr);
    g_failingFile.clear();
    EXPECT_EQ(m_set->GetPOICount(), 65535);
}

// AddPOIs rebuilds the set from the unmarked POIs and the new ones. First is marked at index 0, so
// after the third call Second moves to 0 and Third gets 1.
TEST_F(BulkBuildTest, AddPOIsLeavesOutDeletedPOIsAndClearsTheBitmap) {
    auto add = [&](const char* name, int32_t x) {
        POIRecordList<POIDetailRecord> list;
        // Allocated separately and handed over to the list, so it is not deleted here.
        POIDetailRecord* record = new POIDetailRecord(0, 0);
        record->typeCode = 10;
        record->x = x;
        AddName(record->names, name);
        list.Append(record);
        return m_set->AddPOIs(list);
    };
    EXPECT_EQ(add("First", 1000000), 1);
    EXPECT_EQ(add("Second", 2000000), 1);
    ASSERT_EQ(m_set->GetPOICount(), 2);
    ASSERT_EQ(m_set->DeletePOI(0, 1), 1);
    EXPECT_EQ(add("Third", 3000000), 1);
    ASSERT_EQ(m_set->GetPOICount(), 2);
    const char* expected[] = {"Second", "Third"};
    for (int32_t i = 0; i < 2; ++i) {
        POIRecord brief(i, 0);
        ASSERT_EQ(m_set->FillPOI(brief, 0), 1);
        EXPECT_STREQ(brief.Name(), expected[i]);
        // A mark left at index 0 from First would now hide Second, which has moved into that
        // place.
        EXPECT_FALSE(m_set->IsDeleted(i)) << i;
    }
}

TEST_F(BulkBuildTest, LongTextsAreCutOnACharacterBoundarySoTheirLengthBytesHold) {
    std::string accents;
    // 150 characters of two bytes make 300 bytes, more than one length byte can express.
    for (int i = 0; i < 150; ++i)
        accents += "\xC3\xA9";
    ASSERT_TRUE(m_set->BeginBulkAdd(1, nullptr));
    m_set->SetBulkAdding(true);
    POIDetailRecord record(0, 0);
    record.typeCode = 10;
    record.x = 1000000;
    AddName(record.names, accents.c_str());
    AddName(record.streets, ("a" + accents).c_str());
    // Reading the second street depends on the length stored for the first. Were that length
    // wrong, "b" would not come back.
    AddName(record.streets, "b");
    ASSERT_EQ(m_set->AddPOI(record), 1);
    ASSERT_EQ(m_set->EndBulkAdd(nullptr), 1);
    POIDetailRecord back(0, 0);
    ASSERT_EQ(m_set->ReadPOI(back, 1), 1);
    ASSERT_EQ(back.names.Count(), 1u);
    EXPECT_EQ(std::string(back.names.GetAt(0)->text), accents.substr(0, 254)) << "254 bytes end between characters";
    ASSERT_EQ(back.streets.Count(), 2u);
    // After the leading "a" the characters start at odd offsets, so the cut falls at 1 + 126 * 2 =
    // 253. The name without it has boundaries at even offsets and keeps all 254 bytes.
    EXPECT_EQ(std::string(back.streets.GetAt(0)->text), ("a" + accents).substr(0, 253))
        << "byte 254 would split a character";
}

namespace {

// A set of a few POIs in the cells of grid ids 501 and 503 (the BulkBuildTest cells), near 43.7 N, then
// searched.
class SetSearchTest : public BulkBuildTest {
protected:
    // The address flag decides whether a place carries state code 5, which the state filter test
    // relies on.
    struct Place {
        const char* name;
        uint16_t type;
        int32_t x, y;
        bool withAddress;
    };
    // In index order once built: by cell, then type.
    static constexpr Place kPlaces[] = {
        {"Cafe", 10, 1000000, 43700000, true},   {"Cabane", 10, 1000100, 43700100, false},
        {"Zebra", 11, 1000200, 43700200, true},  {"Garage", 12, 1000300, 43800000, false},
        {"Far Cafe", 10, 3000000, 43700000, true},
    };

    // Builds the places once per test in one bulk build. They are listed in the order the build
    // sorts them into, so the expected names in the tests are also in index order.
    void SetUp() override {
        BulkBuildTest::SetUp();
        ASSERT_TRUE(m_set->BeginBulkAdd(5, nullptr));
        m_set->SetBulkAdding(true);
        for (const Place& p : kPlaces) {
            POIDetailRecord record(0, 0);
            record.typeCode = p.type;
            record.x = p.x;
            record.y = p.y;
            AddName(record.names, p.name);
            if (p.withAddress) {
                record.address->Release();
                record.address = Address("Town", "12345");
            }
            ASSERT_EQ(m_set->AddPOI(record), 1);
        }
        ASSERT_EQ(m_set->EndBulkAdd(nullptr), 1);
        m_set->SetBulkAdding(false);
    }

    // The names the search found, in the order found.
    std::vector<std::string> Search(int slot, const std::vector<uint32_t>& areas, const std::vector<uint16_t>& codes,
                                    ProgressHandle* progress = nullptr) {
        POIRecordList<POIPlainRecord> found;
        const int32_t made = poitest::SearchSet(*m_set, slot, m_params, areas, codes, found, progress);
        // The returned number has to agree with the list, because callers may use either one.
        EXPECT_EQ(made, int32_t(found.Count()));
        std::vector<std::string> names;
        m_distances.clear();
        for (uint32_t i = 0; i < found.Count(); ++i) {
            POIPlainRecord* r = found.GetAt(i);
            // The name is read again from the set by index, which checks the index in the result
            // and not only the name stored with it.
            POIRecord brief(r->poiIndex, 0);
            EXPECT_EQ(m_set->FillPOI(brief, 0), 1);
            names.push_back(brief.Name());
            // Slot 46 yields plain records without name or distance, so the casts hold only for
            // the other slots, and m_distances stays empty after a search through 46.
            if (slot != 46) {
                EXPECT_STREQ(static_cast<POINamedRecord*>(r)->Name(), brief.Name()) << "the record's own name";
                m_distances.push_back(static_cast<POIDistanceRecord*>(r)->distance);
            }
            EXPECT_EQ(r->typeCode, brief.typeCode);
            EXPECT_EQ(r->gridId, brief.gridId);
        }
        return names;
    }

    POISearchParams m_params;
    std::vector<double> m_distances;
};

using Names = std::vector<std::string>;

// An empty list of areas or codes means no restriction, whereas a list naming only unknown grids
// or types finds nothing. The order within a list has no influence: {503, 501} still gives the
// POIs of 501 first.
TEST_F(SetSearchTest, AreasAndCodesChooseTheRunsToExamine) {
    struct Case {
        std::vector<uint32_t> areas;
        std::vector<uint16_t> codes;
        Names found;
    };
    const Case cases[] = {
        {{}, {}, {"Cafe", "Cabane", "Zebra", "Garage", "Far Cafe"}}, // every POI once, in index order
        {{503}, {}, {"Far Cafe"}},
        {{503, 501}, {}, {"Cafe", "Cabane", "Zebra", "Garage", "Far Cafe"}}, // runs sorted by index
        {{777}, {}, {}},                                                    // no such grid
        {{502}, {}, {}},                                                    // an empty cell
        {{501}, {12, 10}, {"Cafe", "Cabane", "Garage"}},
        {{503}, {11}, {}},                                                  // a cell without the code
        {{}, {12, 10}, {"Cafe", "Cabane", "Garage", "Far Cafe"}},          // every cell, two codes
        {{}, {13}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.areas) + " " + ::testing::PrintToString(c.codes));
        EXPECT_EQ(Search(46, c.areas, c.codes), c.found);
        GridInfoCacheOwner owner;
        CDynArray<uint32_t> a(4);
        poitest::Fill(a, c.areas);
        CDynArray<uint16_t> k(4);
        poitest::Fill(k, c.codes);
        // The count must equal what a search with the same areas and codes finds.
        EXPECT_EQ(m_set->CountInAreas(&a, &k, &owner), int32_t(c.found.size()));
    }
}

// "afe" occurs inside Cafe and Far Cafe but starts neither. "caf" in prefix mode finds Cafe alone,
// so the prefix is that of the whole name and not of each word.
TEST_F(SetSearchTest, NamesFilterByModeAndSlot) {
    struct Case {
        int slot;
        const char* query;
        int32_t mode;
        Names found;
    };
    const Case cases[] = {
        {45, "afe", kPOIMatchAnywhere, {"Cafe", "Far Cafe"}},
        {45, "caf", 2, {"Cafe"}},                             // prefix, case folded, no bucket test
        {45, "afe", 2, {}},
        {45, "Ca", kPOIMatchPrefixWithBuckets, {"Cafe", "Cabane"}},
        {44, "", kPOIMatchAnywhere, {"Cafe", "Cabane", "Zebra", "Garage", "Far Cafe"}},
        {46, "Zebra", kPOIMatchAnywhere, {"Cafe", "Cabane", "Zebra", "Garage", "Far Cafe"}}, // no name test
        // The bucket test only, and a built set has no bucket table of POI names: nothing is left out.
        {46, "Zebra", kPOIMatchPrefixWithBuckets, {"Cafe", "Cabane", "Zebra", "Garage", "Far Cafe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " " + c.query + " " + std::to_string(c.mode));
        // Widens the query one byte at a time, which is correct for ASCII queries only.
        m_params.query = W(std::u16string(c.query, c.query + std::strlen(c.query)).c_str());
        m_params.matchMode = c.mode;
        EXPECT_EQ(Search(c.slot, {}, {}), c.found);
    }
}

TEST_F(SetSearchTest, TheRadiusStateFilterAndDistances) {
    // Without a radius test and without an origin no distance is measured.
    m_params.radius = 0;
    // The three POIs of type 10: Cafe, Cabane and Far Cafe. No radius means that none is turned
    // away, however distant.
    EXPECT_EQ(Search(45, {}, {10}).size(), 3u);
    EXPECT_EQ(m_params.radiusRejects, 0);
    for (double d : m_distances)
        EXPECT_EQ(d, kPOINoDistance);

    // Two miles around the first cafe: the garage (about 7 miles north) and the far cafe are out.
    m_params.centreX = 1000000;
    m_params.centreY = 43700000;
    // Coordinates are millionths of a degree, the radius is in miles. The garage lies 100000 units
    // north, which is 0.1 degree, while Cabane and Zebra are 0.0001 and 0.0002 degree away.
    m_params.radius = 2;
    EXPECT_EQ(Search(45, {}, {}), (Names{"Cafe", "Cabane", "Zebra"}));
    EXPECT_EQ(m_params.radiusRejects, 2);
    ASSERT_EQ(m_distances.size(), 3u);
    EXPECT_EQ(m_distances[0], 0.0);
    EXPECT_GT(m_distances[1], 0.0);
    EXPECT_LT(m_distances[2], 2.0);

    // The same around the origin, with the radius off.
    m_params.radiusOn = 0;
    m_params.originX = 1000300;
    m_params.originY = 43800000;
    EXPECT_EQ(Search(45, {}, {12}), Names{"Garage"});
    ASSERT_EQ(m_distances.size(), 1u);
    EXPECT_NEAR(m_distances[0], 0.0, 1e-9);

    // The addresses carry state code 5.
    m_params.stateFilter = 5;
    EXPECT_EQ(Search(46, {}, {}), (Names{"Cafe", "Zebra", "Far Cafe"}));
    // State codes are single bytes, so 256 can match none. Cut down to a byte it would become 0
    // and mean something else.
    m_params.stateFilter = 256;
    EXPECT_EQ(Search(46, {}, {}), Names{});
}

// A search for a text anywhere reads only the POIs whose folded names hold the text's bytes, and a run
// wholly inside or outside the circle skips the radius test: both must answer, and count the POIs
// outside, as asking every POI on its own does; a second search answers from what the first kept.
TEST_F(BulkBuildTest, ContainsAndCircleSearchesAnswerAsEveryPOIAskedAlone) {
    struct Named {
        const char* first;
        const char* second;
        int32_t x, y;
    };
    // The texts are split after a hex escape because a following "e" would be read as another hex
    // digit. The name "x\xC3" ends in the middle of a character on purpose: folding it must not
    // fail or read on past its end.
    const Named places[] = {
        {"Caf\xC3\xA9 \xC3\x89lys\xC3\xA9" "e", nullptr, 1000000, 43700000},
        {"CAFE DU PORT", "Hafenbar", 1000100, 43700100},
        {"Stra\xC3\x9F" "e 5", nullptr, 1000200, 43700200},
        {"\xC3\x9C" "BER", "\xC3\xBC" "ber alles", 1000300, 43800000},
        {"x\xC3", nullptr, 3000000, 43700000},
        {"Zebra", nullptr, 3000100, 43700100},
        {"Ampel", nullptr, 1020000, 43700000}, // about a mile east of the first
    };
    ASSERT_TRUE(m_set->BeginBulkAdd(int32_t(std::size(places)), nullptr));
    m_set->SetBulkAdding(true);
    for (const Named& p : places) {
        POIDetailRecord record(0, 0);
        record.typeCode = 10;
        record.x = p.x;
        record.y = p.y;
        AddName(record.names, p.first);
        if (p.second) AddName(record.names, p.second, 5);
        ASSERT_EQ(m_set->AddPOI(record), 1);
    }
    ASSERT_EQ(m_set->EndBulkAdd(nullptr), 1);
    m_set->SetBulkAdding(false);
    const int32_t count = m_set->GetPOICount();
    ASSERT_EQ(count, int32_t(std::size(places)));
    const std::vector<uint32_t> cells = {501, 503};

    // Gives the indexes of the POIs found in the two occupied cells, in the order of the result.
    const auto found = [&](POISearchParams& params) {
        POIRecordList<POIPlainRecord> list;
        poitest::SearchSet(*m_set, 45, params, cells, {}, list);
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < list.Count(); ++i)
            ids.push_back(list.GetAt(i)->poiIndex);
        return ids;
    };
    const char16_t* queries[] = {u"cafe", u"CAF\u00C9", u"\u00E9", u"e", u"ss", u"stra\u00DFe", u"\u00FCber",
                                 u"UBER", u"bar", u"x", u"zz", u"E 5"};
    for (const char16_t* q : queries) {
        POISearchParams params;
        params.query = W(q);
        params.matchMode = kPOIMatchAnywhere;
        // The query as the search compares it.
        const std::string narrow = params.query.GetNarrowText();
        SCOPED_TRACE(narrow);
        // The reference answer asks the matcher about every name of every POI. One matching name
        // is enough: "bar" finds the second place only through its other name, Hafenbar.
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < count; ++i) {
            POIDetailRecord record(i, 0);
            ASSERT_EQ(m_set->ReadPOI(record, 0), 1);
            bool any = false;
            for (uint32_t n = 0; n < record.names.Count(); ++n)
                any = any || POINameIndex::MatchName(record.names.GetAt(n)->text, narrow.c_str(), 1, true, true);
            if (any) expected.push_back(i);
        }
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(found(params), expected) << "round " << round;
    }

    // Circles: cell 503 lies wholly outside the small ones, cell 501 wholly inside the large one.
    for (double miles : {0.5, 2.0, 10.0, 200.0}) {
        SCOPED_TRACE(miles);
        // At 0.5 miles three POIs are inside and four outside; at 2 miles the one a mile to the
        // east joins them, at 10 miles the one to the north, and at 200 miles all seven are
        // inside.
        std::vector<int32_t> inside;
        int32_t outside = 0;
        for (int32_t i = 0; i < count; ++i) {
            POIDetailRecord record(i, 0);
            ASSERT_EQ(m_set->ReadPOI(record, 0), 1);
            double distance = 0;
            if (POISearch_InRadius(record.x, record.y, 1000000, 43700000, miles, &distance))
                inside.push_back(i);
            else
                ++outside;
        }
        POISearchParams params;
        params.centreX = 1000000;
        params.centreY = 43700000;
        params.radius = miles;
        std::vector<int32_t> ids = found(params);
        // Circle results are compared as sets, so the order in which runs are taken does not
        // matter here.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, inside);
        // Runs left out as a whole must still add each of their POIs to the rejected count.
        EXPECT_EQ(params.radiusRejects, outside);
    }
}

int32_t g_askedCancel = 0;
// The counter is raised before it is returned, so the first question already gets a non-zero
// answer, which cancels. All other codes get 0.
int32_t CancelOnFirstAsk(int32_t code, int32_t, const char16_t*) {
    return code == kProgressAskCancelled ? ++g_askedCancel : 0;
}

// Cancelling is not a failure: the search returns the POIs found so far and their number.
TEST_F(SetSearchTest, ACancelledSearchKeepsWhatItFound) {
    g_askedCancel = 0;
    ProgressHandle progress("search", &CancelOnFirstAsk);
    // Five POIs: fewer than the fifty between checks; the check after the run cancels.
    EXPECT_EQ(Search(46, {}, {}, &progress).size(), 5u);
    EXPECT_EQ(g_askedCancel, 1);
}
}  // namespace

// Starts from the empty set and not from SetSearchTest, because the tests depend on exact numbers
// of POIs.
class SetSearchLargeTest : public BulkBuildTest {};

TEST_F(SetSearchLargeTest, EstimatesAndCancellationFollowTheCountsOfPOIs) {
    // 1, 500 and 501 POIs in the cells of 500, 501 and 502.
    ASSERT_TRUE(m_set->BeginBulkAdd(1002, nullptr));
    m_set->SetBulkAdding(true);
    for (int32_t cell = 0; cell < 3; ++cell)
        for (int32_t i = 0; i < (cell == 0 ? 1 : cell == 1 ? 500 : 501); ++i) {
            POIDetailRecord record(0, 0);
            record.typeCode = 10;
            // The offset i is far below the cell width, so every POI stays in the cell it is meant
            // for.
            record.x = cell * 1000000 + i;
            record.y = 43700000;
            AddName(record.names, "P");
            ASSERT_EQ(m_set->AddPOI(record), 1);
        }
    ASSERT_EQ(m_set->EndBulkAdd(nullptr), 1);
    m_set->SetBulkAdding(false);
    GridInfoCacheOwner owner;
    for (uint32_t id : {500u, 501u, 502u}) {
        CDynArray<uint32_t> one(1);
        one.Append(id);
        // The results agree with one step plus one for every full 500 POIs: 1 gives 1, while 500
        // and 501 both give 2.
        EXPECT_EQ(m_set->EstimateSearchSteps(&one, nullptr, &owner), id == 500 ? 1 : 2) << id;
    }
    CDynArray<uint32_t> none(1);
    // An empty area list means no steps here, unlike in CountInAreas, where the same list stands
    // for every cell.
    EXPECT_EQ(m_set->EstimateSearchSteps(&none, nullptr, &owner), 0);

    // Cancelled at the first check, after fifty POIs examined.
    g_askedCancel = 0;
    ProgressHandle progress("search", &CancelOnFirstAsk);
    POIRecordList<POIPlainRecord> found;
    POISearchParams params;
    // Only results, parameters and progress are filled in; areas and codes stay unset, so the
    // search covers the whole set.
    POISearchRequest request;
    request.results = &found;
    request.params = &params;
    request.progress = &progress;
    // Of the 1002 POIs the first fifty are examined and kept before the cancel question comes up.
    EXPECT_EQ(m_set->SearchPlain(&request), 50);
    EXPECT_EQ(found.Count(), 50u);
}

// One progress step per 500 POIs examined over the whole search (not per cell), and none when the
// request asks for none: 1002 POIs in three cells give the steps at 500 and 1000.
TEST_F(SetSearchLargeTest, AProgressStepEveryFiveHundredPOIsExamined) {
    ASSERT_TRUE(m_set->BeginBulkAdd(1002, nullptr));
    m_set->SetBulkAdding(true);
    // With 334 POIs in each cell no cell reaches 500, so a counter starting again per cell would
    // never report a step.
    for (int32_t cell = 0; cell < 3; ++cell)
        for (int32_t i = 0; i < 334; ++i) {
            POIDetailRecord record(0, 0);
            record.typeCode = 10;
            record.x = cell * 1000000 + i;
            record.y = 43700000;
            AddName(record.names, "P");
            ASSERT_EQ(m_set->AddPOI(record), 1);
        }
    ASSERT_EQ(m_set->EndBulkAdd(nullptr), 1);
    m_set->SetBulkAdding(false);
    for (const uint8_t report : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(int(report));
        // Cleared for each round, as the callback adds to a global and the second round has to
        // show 0.
        g_progressSteps = 0;
        ProgressHandle progress("search", &RecordProgress);
        progress.SetRange(100);
        POIRecordList<POIPlainRecord> found;
        POISearchParams params;
        params.reportProgress = report;
        POISearchRequest request;
        request.results = &found;
        request.params = &params;
        request.progress = &progress;
        EXPECT_EQ(m_set->SearchPlain(&request), 1002);
        EXPECT_EQ(g_progressSteps, report ? 2 : 0);
    }
}
