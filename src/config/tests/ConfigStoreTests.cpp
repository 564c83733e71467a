/*
 * Drives ConfigStore over real files in a temporary folder that stands for the device's root. The
 * fixture registers the default tables, builds a store on them and publishes it, so that the
 * Config_ functions reach the same object as m_store. A lookup goes through user_ro.cfg, user.cfg,
 * product.cfg and then the defaults, while changes go to the user layer and are saved by writing a
 * temporary file and renaming it. Log records and saves are caught in globals that SetUp clears,
 * and Restart plays the next run of the program. Failures are forced through hooks on saving,
 * committing and allocating, which have to be taken out again because they act on the whole
 * process.
 */
#include "config/ConfigStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTree.h"
#include "config/ConfigFileIo.h"
#include "config/ConfigModule.h"
#include "config/ConfigServices.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/ProgramDirectory.h"
#include "dqorutil/StoredValue.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/UtilityModuleKeeper.h"

namespace {

// The hooks are plain functions without a context argument, so what they record has to live in
// globals.
std::vector<std::string> g_records;
int g_saves = 0;
bool g_crashOnSave = false;

void CaptureLog(int, int, const char*, int, const char* text) {
    g_records.push_back(text);
}

// Counts every file replacement; with g_crashOnSave the save stops where a crash would stop it.
bool WatchSave(const char*) {
    ++g_saves;
    // True stops the save after the temporary file is written and before it is renamed over the
    // real one.
    return g_crashOnSave;
}

// Owns one store and its defaults for each test. A test may stop the store, change the files and
// start another, since a store reads its files once and keeps them.
class ConfigStoreTest : public ::testing::Test {
protected:
    // The device root and the hooks are set before Start, so that the store's paths lead into the
    // test's folder and nothing it logs or saves is missed.
    void SetUp() override {
        platform::fs::SetDeviceRoot(m_dir.Path());
        g_records.clear();
        g_saves = 0;
        g_crashOnSave = false;
        ConfigServices::SetLogSink(CaptureLog);
        ConfigFileIo::SetSaveFaultHook(WatchSave);
        ASSERT_EQ(ConfigDefaults::RegisterAll(m_defaults), 1);
        Start();
    }

    // The store goes first: closing it may still delete the user file, which needs the device
    // root, and it was built on the default tables.
    void TearDown() override {
        Stop();
        ConfigDefaults::DestroyAll(m_defaults);
        ConfigFileIo::SetSaveFaultHook(nullptr);
        ConfigServices::SetLogSink(nullptr);
        platform::fs::SetDeviceRoot("");
    }

    // The program's folder is the root of the device, which is the test's folder.
    void Start() {
        m_store = std::make_unique<ConfigStore>(&m_defaults, "/");
        SetConfigStoreInstance(m_store.get());
    }
    // Withdraws the published pointer before the store is destroyed, so that no Config_ function
    // can reach a dead object.
    void Stop() {
        SetConfigStoreInstance(nullptr);
        m_store.reset();
    }
    // Ends the program's run and starts the next one.
    void Restart() {
        Stop();
        Start();
    }

    bool Exists(const char* name) const { return std::filesystem::exists(m_dir.File(name)); }
    // Gives a text as the store answers it, cut to 63 characters; an absent text comes back empty.
    std::string Text(const char* section, const char* key) {
        char buffer[64];
        m_store->GetString(section, key, buffer, sizeof buffer);
        return buffer;
    }

    // The store is declared last and so is destroyed first, before the tables and the folder it
    // works on.
    testsupport::TempDir m_dir;
    ConfigDefaults::Tables m_defaults;
    std::unique_ptr<ConfigStore> m_store;
};

TEST_F(ConfigStoreTest, WithoutFilesEveryLookupGivesItsDefault) {
    EXPECT_FALSE(Exists("user.cfg"));
    // This first layered lookup also creates the user file, empty, which the checks around it
    // show.
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 10);
    EXPECT_TRUE(Exists("user.cfg"));
    EXPECT_EQ(m_dir.Read("user.cfg"), "");
    EXPECT_EQ(Text("Directories", "SkinDir"), "/trovela/skin/");
    EXPECT_EQ(m_store->GetInt("User Settings", "AppSleepNormal"), -1);
    EXPECT_EQ(m_store->GetInt("ConnectionInfo0", "Port"), 9880);
    EXPECT_EQ(m_store->GetInt("gps", "trail"), 10) << "names match in any letter case";
    EXPECT_TRUE(g_records.empty());

    // The default here is a text, so asking for a number gives 0 and leaves exactly one record
    // that names the setting.
    EXPECT_EQ(m_store->GetInt("Directories", "SkinDir"), 0);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0], "Config int value is really a string Directories\\SkinDir");
    char buffer[8] = "junk";
    // An empty text answers 0, yet the buffer is still written: "junk" is gone.
    EXPECT_EQ(m_store->GetString("CityMaps", "url", buffer, sizeof buffer), 0) << "an empty default";
    EXPECT_STREQ(buffer, "");
}

// A store that saves nothing (a tool reading a data set, the data storage away) writes no file, not
// even the empty user file, yet changes to the user layer are found, and a user file that is there is
// read.
TEST_F(ConfigStoreTest, AStoreThatSavesNothingWritesNoFile) {
    for (bool userFile : {false, true}) {
        SCOPED_TRACE(userFile);
        Stop();
        // The store of the round before is already stopped, so each round starts from known files.
        std::filesystem::remove(m_dir.File("user.cfg"));
        if (userFile) m_dir.Write("user.cfg", "[GPS]\n\"Trail\"=7\n");
        Start();
        // Must come before the first lookup, which would otherwise create the empty user file.
        m_store->SetAutoSave(false);
        EXPECT_EQ(m_store->GetInt("GPS", "Trail"), userFile ? 7 : 10);
        EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 12), 1);
        EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 12);
        EXPECT_EQ(Exists("user.cfg"), userFile);
        if (userFile) {
            EXPECT_EQ(m_dir.Read("user.cfg"), "[GPS]\n\"Trail\"=7\n");
        }
        EXPECT_EQ(g_saves, 0);
    }
}

TEST_F(ConfigStoreTest, UpperLayersWin) {
    // One row gives the content of the three files, where null means no file, and the answers
    // expected. The same keys are written below [GPS] and [Styles], so that one string serves the
    // number and the text lookup.
    struct Case {
        const char* userRo;
        const char* user;
        const char* product;
        int32_t trail;
        std::string style;
    };
    // In the fourth row, for example, user_ro.cfg has 9, user.cfg 7 and product.cfg 5, so Trail is
    // 9. DayStyle is "r" from the same top file, which hides the "p" of product.cfg.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 10, "international"},
        {nullptr, nullptr, "\"Trail\"=5\n\"DayStyle\"=\"p\"", 5, "p"},
        {nullptr, "\"Trail\"=7\n\"DayStyle\"=\"u\"", "\"Trail\"=5\n\"DayStyle\"=\"p\"", 7, "u"},
        {"\"Trail\"=9\n\"DayStyle\"=\"r\"", "\"Trail\"=7", "\"Trail\"=5\n\"DayStyle\"=\"p\"", 9, "r"},
        // A value of the other type is passed over, down to the default.
        {nullptr, "\"Trail\"=\"seven\"\n\"DayStyle\"=3", nullptr, 10, "international"},
        // An empty text is a value: it hides what lies below.
        {nullptr, "\"DayStyle\"=\"\"", "\"DayStyle\"=\"p\"", 10, ""},
    };
    for (const Case& c : cases) {
        // The old store is closed before its files are changed, because it would not read them a
        // second time.
        Stop();
        for (const char* name : {"user_ro.cfg", "user.cfg", "product.cfg"})
            std::filesystem::remove(m_dir.File(name));
        auto put = [&](const char* name, const char* keys) {
            if (keys) m_dir.Write(name, std::string("[GPS]\n") + keys + "\n[Styles]\n" + keys + "\n");
        };
        put("user_ro.cfg", c.userRo);
        put("user.cfg", c.user);
        put("product.cfg", c.product);
        Start();
        EXPECT_EQ(m_store->GetInt("GPS", "Trail"), c.trail) << c.trail;
        EXPECT_EQ(Text("Styles", "DayStyle"), c.style) << c.style;
    }
}

TEST_F(ConfigStoreTest, AFilePathConsultsThatFileOnly) {
    m_dir.Write("product.cfg", "[GPS]\n\"Trail\"=5\n\"Name\"=\"p\"\n");
    // "user\\GPS" names the file user.cfg, so the lookup stays there and gives 0, although the
    // layered lookup of the same key would give 10.
    EXPECT_EQ(m_store->GetInt("user\\GPS", "Trail"), 0) << "no default behind a file path";
    EXPECT_FALSE(Exists("user.cfg")) << "only layered lookups create the user file";
    EXPECT_EQ(m_store->GetInt("product\\GPS", "Trail"), 5);
    EXPECT_EQ(Text("product\\GPS", "Name"), "p");
    EXPECT_EQ(m_store->GetInt("product\\GPS", "Name"), 0);
    EXPECT_EQ(Text("nowhere\\GPS", "Name"), "");
    EXPECT_EQ(Config_GetIntIn("product", "GPS", "Trail"), 5);
    char buffer[8];
    // Success is answered with the caller's own buffer; a number asked for as a text gives null.
    EXPECT_EQ(Config_GetStringIn("product", "GPS", "Name", buffer, sizeof buffer), buffer);
    EXPECT_EQ(Config_GetStringIn("product", "GPS", "Trail", buffer, sizeof buffer), nullptr);
}

TEST_F(ConfigStoreTest, OnlyRealChangesAreStoredAndWritten) {
    // 10 is already the default, so the setter reports success without storing a key.
    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 10), 1);
    // Texts are compared with the default in any letter case, so this counts as no change either.
    EXPECT_EQ(Config_SetUserString("Styles", "DayStyle", "INTERNATIONAL"), 1);
    EXPECT_EQ(Config_SetUserInt("Nowhere", "Zero", 0), 1) << "no default counts as 0";
    EXPECT_EQ(g_saves, 0);
    EXPECT_FALSE(Exists("user.cfg"));

    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 12), 1);
    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 12), 1);
    EXPECT_EQ(g_saves, 1) << "the same value twice writes once";
    // A section is written with its header, its keys and an empty line after it.
    EXPECT_EQ(m_dir.Read("user.cfg"), "[GPS]\n\"Trail\"=12\n\n");

    // A key that is present is updated even to its default.
    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 10), 1);
    EXPECT_EQ(g_saves, 2);
    EXPECT_EQ(m_dir.Read("user.cfg"), "[GPS]\n\"Trail\"=10\n\n");
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 10);

    // True is written as 1. Keys come out in name order, so DrawStraightLine stands before Trail
    // although it was set later.
    EXPECT_EQ(Config_SetUserBool("GPS", "DrawStraightLine", true), 1);
    EXPECT_EQ(
        Config_SetUserStringObject("Styles", "NightStyle", Config_GetStringObject("Styles", "DayStyle")), 1);
    EXPECT_EQ(
        m_dir.Read("user.cfg"),
        "[GPS]\n\"DrawStraightLine\"=1\n\"Trail\"=10\n\n[Styles]\n\"NightStyle\"=\"international\"\n\n");
}

// A text ends at a quote or "=" and a line at a line break, so a text holding one is never written: it
// lasts the run, the key that could not be saved is logged, and the setter says so.
TEST_F(ConfigStoreTest, SettersNeedAFilePathAndTextsTheFileCannotHoldLastOneRun) {
    // Without a file in front of the section there is no layer to write to, so the setter refuses.
    EXPECT_EQ(m_store->SetInt("GPS", "Trail", 3), 0);
    EXPECT_EQ(m_store->SetString("user\\Styles", "NightStyle", "a b;c/d\\e"), 1);
    const std::string file = "[Styles]\n\"NightStyle\"=\"a b;c/d\\e\"\n\n";
    for (const char* bad : {"a\nb", "a\rb", "a\"b", "a=b"}) {
        // Cleared in each round, so that the comparison below sees the one record of this text.
        g_records.clear();
        EXPECT_EQ(m_store->SetString("user\\Styles", "DayStyle", bad), 0) << bad;
        EXPECT_EQ(Text("Styles", "DayStyle"), bad) << "kept for the run";
        EXPECT_EQ(g_records, std::vector<std::string>{"Config text cannot be saved user\\Styles\\DayStyle"});
        EXPECT_EQ(m_dir.Read("user.cfg"), file) << bad;
    }
    EXPECT_EQ(m_store->SetString("user\\Styles", "DayStyle", "\nrest"), 1) << "stored as the empty text";
    // After the restart the default is back, not the empty text stored just before, so a refused
    // text also takes the key's earlier line out of the file.
    EXPECT_EQ(m_store->SetString("user\\Styles", "DayStyle", "a=b"), 0);
    Restart();
    EXPECT_EQ(Text("Styles", "DayStyle"), "international") << "never saved";
    EXPECT_EQ(Text("Styles", "NightStyle"), "a b;c/d\\e");

    CWideString folder;
    folder.Assign(u"\\maps=new\\");
    // A folder follows the same rule: the "=" keeps it out of the file, but it can be looked up
    // for this run.
    EXPECT_EQ(m_store->SetUserDirectory("LRGridDir", folder), 0);
    EXPECT_EQ(Text("Directories", "LRGridDir"), "\\maps=new\\");
}

TEST_F(ConfigStoreTest, ResetOnCloseDeletesTheUserFile) {
    m_dir.Write("product.cfg", "[GPS]\n\"Trail\"=5\n");
    Config_SetUserInt("GPS", "Trail", 12);
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 12);
    // The mark takes effect when the store closes; until then the file stays.
    m_store->MarkUserLayerForReset();
    EXPECT_TRUE(Exists("user.cfg"));
    Restart();
    EXPECT_FALSE(Exists("user.cfg"));
    // With the user file gone, the product's 5 shows through where the user's 12 had hidden it.
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 5);
}

TEST_F(ConfigStoreTest, WithoutAutosaveChangesLastOneRun) {
    m_store->SetAutoSave(false);
    Config_SetUserInt("GPS", "Trail", 12);
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 12);
    EXPECT_EQ(g_saves, 0);
    // The new store finds no saved change, so the default 10 is back.
    Restart();
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 10);
}

TEST_F(ConfigStoreTest, ACrashWhileSavingLeavesTheUserFileIntact) {
    m_dir.Write("user.cfg", "[GPS]\n\"Trail\"=12\n");
    g_crashOnSave = true;
    Config_SetUserInt("GPS", "Trail", 13);
    EXPECT_EQ(m_dir.Read("user.cfg"), "[GPS]\n\"Trail\"=12\n");
    // The new content was complete in the temporary file; only the rename was not reached, so the
    // old file is whole.
    EXPECT_EQ(m_dir.Read("user.cfg.tmp"), "[GPS]\n\"Trail\"=13\n\n");

    // The failed write kept the change in memory; the next successful one writes everything.
    g_crashOnSave = false;
    Config_SetUserInt("GPS", "Frequency", 4);
    // Trail=13 is written too, although this call set only Frequency, because a save writes the
    // whole user layer.
    EXPECT_EQ(m_dir.Read("user.cfg"), "[GPS]\n\"Frequency\"=4\n\"Trail\"=13\n\n");
    EXPECT_FALSE(Exists("user.cfg.tmp"));
}

// The one block size to refuse. A test sets it to the length of the text it wants to fail plus one
// for the closing zero, so that other allocations go on working.
size_t g_failingSize = 0;
// Answers whether an allocation may go ahead: false for the chosen size, true for all others.
bool FailAllocationsOfOneSize(size_t size) {
    return size != g_failingSize;
}

// A user file that exists but cannot be read (here its block cannot be had) is never overwritten by a
// save: a change stays in memory, and once the file reads again its keys come in beside the change.
TEST_F(ConfigStoreTest, AUserFileThatCannotBeReadIsNeverOverwritten) {
    const std::string before = "[GPS]\n\"Trail\"=12\n[Map]\n\"Zoom\"=5\n";
    m_dir.Write("user.cfg", before);
    const bool pools = CHeap::PoolsInUse();
    // With the pools off, allocations go to the process heap, where the fault hook sees them. The
    // former setting is remembered and put back below.
    CHeap::SetPoolsInUse(false);
    // The file has 32 characters, so the block of 33 bytes that would hold it is refused.
    g_failingSize = before.size() + 1;
    CHeap::SetProcessHeapFaultHook(FailAllocationsOfOneSize);
    EXPECT_EQ(m_store->GetInt("Map", "Zoom"), 0) << "unread, so the default";
    EXPECT_EQ(Config_SetUserInt("GPS", "Frequency", 4), 0) << "the change could not be written";
    // Writing now would have left only Frequency in the file and lost Trail and Zoom.
    EXPECT_EQ(m_dir.Read("user.cfg"), before);
    EXPECT_EQ(m_store->GetInt("GPS", "Frequency"), 4) << "the change is kept in memory";
    EXPECT_EQ(g_saves, 0);
    ASSERT_FALSE(g_records.empty());
    EXPECT_NE(g_records[0].find("user.cfg exists but could not be read"), std::string::npos) << g_records[0];
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);

    EXPECT_EQ(m_store->GetInt("Map", "Zoom"), 5) << "read at the next lookup";
    EXPECT_EQ(m_store->GetInt("GPS", "Frequency"), 4) << "the change wins over the file";
    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 13), 1);
    // All three keys are there: Frequency from memory, Zoom from the file, and Trail as set last.
    EXPECT_EQ(m_dir.Read("user.cfg"), "[GPS]\n\"Frequency\"=4\n\"Trail\"=13\n\n[Map]\n\"Zoom\"=5\n\n");
}

// The stamp moves with what a lookup may answer, and only then: every change, reload and switch of
// autosave; a file that could not be read, at each lookup until it reads. No other store shares one.
TEST_F(ConfigStoreTest, TheChangeStampMovesWheneverALookupMayAnswerOtherwise) {
    m_dir.Write("user.cfg", "[GPS]\n\"Trail\"=12\n");
    // Holds the stamps noted so far, so that a new one is compared with them all and not just with
    // the last; a stamp that returned to an earlier value would be caught.
    std::vector<uint64_t> seen{m_store->ChangeStamp()};
    // Tells whether the present stamp is new, and notes it, so a second call without a change in
    // between answers false.
    auto moved = [&] {
        const uint64_t now = m_store->ChangeStamp();
        const bool fresh = std::find(seen.begin(), seen.end(), now) == seen.end();
        seen.push_back(now);
        return fresh;
    };
    // Goes through the different kinds of lookup: layered number and text, one file only,
    // subsections, and a folder. None of them may move the stamp while the files can be read.
    auto lookUp = [&] {
        (void)m_store->GetInt("GPS", "Trail");
        (void)Text("Map", "Name");
        (void)m_store->GetInt("user\\GPS", "Trail");
        (void)m_store->FirstSubsection("user", CfgTree::kFileCfg);
        char folder[64];
        (void)m_store->GetDirectory("LRGridDir", folder, sizeof folder, true);
    };
    lookUp();
    EXPECT_EQ(m_store->ChangeStamp(), seen.back()) << "files read, nothing changed";
    // The order matters: the second SetInt runs while autosave is off, and the step after it
    // switches autosave on again. Each value differs from the one before, because an equal one
    // would change nothing.
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"SetInt", [&] { Config_SetUserInt("GPS", "Trail", 13); }},
        {"SetString", [&] { Config_SetUserString("Map", "Name", "x"); }},
        {"autosave off", [&] { m_store->SetAutoSave(false); }},
        {"SetInt in memory", [&] { Config_SetUserInt("GPS", "Trail", 14); }},
        {"autosave on", [&] { m_store->SetAutoSave(true); }},
        {"Reload", [&] { m_store->Reload(); }},
        {"another store", [&] { Restart(); }},
    };
    for (const Step& step : steps) {
        step.run();
        EXPECT_TRUE(moved()) << step.what;
        lookUp();
        EXPECT_FALSE(moved()) << "lookups after " << step.what;
    }

    // The user file cannot be read (its block cannot be had) and then can.
    const std::string bytes = "[GPS]\n\"Trail\"=15\n";
    m_dir.Write("user.cfg", bytes);
    Restart();
    // The new store's stamp is noted first, so that the moves seen below come from the unreadable
    // file.
    seen.push_back(m_store->ChangeStamp());
    const bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    g_failingSize = bytes.size() + 1;
    CHeap::SetProcessHeapFaultHook(FailAllocationsOfOneSize);
    // Twice, because each failed lookup has to move the stamp and not only the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 10) << "unread, so the default";
        EXPECT_TRUE(moved()) << "an unreadable file, lookup " << i;
    }
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 15);
    lookUp();
    EXPECT_FALSE(moved()) << "read at last";
}

int g_syncs = 0;
// 0 lets every commit succeed, since the count is at least 1 when it is compared.
int g_failSyncAt = 0;
// Fails the commit whose number is g_failSyncAt (counting from 1).
int CountedSync(int) {
    return ++g_syncs == g_failSyncAt ? -1 : 0;
}

// A replacement counts as done only once the new file and the rename are both committed: the first
// commit is the temporary file's, the second the folder's.
TEST_F(ConfigStoreTest, AFailedCommitIsAFailedSave) {
    m_dir.Write("user.cfg", "[GPS]\n\"Trail\"=12\n");
    for (int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        // The count starts again each round, so that the number of the failing commit holds for
        // this one replacement.
        g_syncs = 0;
        g_failSyncAt = failing;
        platform::fs::SetSyncFunction(CountedSync);
        // The last argument is the length of the text without its closing zero: 3 for "new".
        EXPECT_EQ(ConfigFileIo::Replace("\\user.cfg", "new", 3), 0);
        platform::fs::SetSyncFunction(nullptr);
        // With 1 the temporary file's commit fails and the folder's is not tried; with 2 both are
        // made and the second fails.
        EXPECT_EQ(g_syncs, failing) << "nothing goes on after the failed commit";
    }
    EXPECT_EQ(m_dir.Read("user.cfg"), "new") << "renamed before the folder's commit failed";
    platform::fs::SetSyncFunction(CountedSync);
    g_failSyncAt = 0;
    EXPECT_EQ(ConfigFileIo::Replace("\\user.cfg", "newer", 5), 1);
    platform::fs::SetSyncFunction(nullptr);
}

// A change that could not be written, or not even made, is not reported as done.
TEST_F(ConfigStoreTest, SettersAnswerWhetherTheValueIsInPlaceAndWritten) {
    // Until this is cleared, the setters below answer 0 because the file is not replaced.
    g_crashOnSave = true;
    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 13), 0);
    EXPECT_EQ(Config_SetUserString("Styles", "DayStyle", "night"), 0);
    CWideString grid;
    grid.Assign(u"/data/grids/");
    EXPECT_EQ(m_store->SetUserDirectory("LRGridDir", grid), 0);
    g_crashOnSave = false;
    // The same kind of call answers 1 as soon as the save goes through.
    EXPECT_EQ(m_store->SetUserDirectory("SkinDir", grid), 1);
    CWideString refused;
    refused.Assign(u"/a=b/");
    EXPECT_EQ(m_store->SetUserDirectory("AddonDir", refused), 0) << "a text the file cannot carry";

    // The new text cannot be copied: the old value stays and the setter says so.
    const std::string text(40, 'n');
    const bool pools = CHeap::PoolsInUse();
    CHeap::SetPoolsInUse(false);
    // The copy of 40 characters needs 41 bytes, and that block alone is refused.
    g_failingSize = text.size() + 1;
    CHeap::SetProcessHeapFaultHook(FailAllocationsOfOneSize);
    EXPECT_EQ(m_store->SetString("user\\Directories", "SkinDir", text.c_str()), 0);
    CHeap::SetProcessHeapFaultHook(nullptr);
    CHeap::SetPoolsInUse(pools);
    // Still the folder set above: the old text is not given up before the new one has its memory.
    EXPECT_EQ(Text("Directories", "SkinDir"), "/data/grids/");
}

TEST_F(ConfigStoreTest, CrashedSaveIsNotSeenByTheNextRun) {
    m_dir.Write("user.cfg", "[GPS]\n\"Trail\"=12\n");
    g_crashOnSave = true;
    Config_SetUserInt("GPS", "Trail", 13);
    // The next run reads user.cfg only and takes no notice of the temporary file left behind.
    Restart();
    EXPECT_EQ(m_store->GetInt("GPS", "Trail"), 12);
}

TEST_F(ConfigStoreTest, Directories) {
    // RuntimeDir is set here to show that it is ignored, and the blanks after the other two to
    // show that they are cut off.
    m_dir.Write("user.cfg",
                "[Directories]\n\"RuntimeDir\"=\"/elsewhere\"\n\"SkinDir\"=\"/s  \"\n\"AudioDir\"=\"\\a\\  \"\n");
    char buffer[256];
    // The answer is the program's folder, whatever the user file says, and the name matches in any
    // letter case.
    EXPECT_EQ(m_store->GetDirectory("runtimedir", buffer, sizeof buffer, false), 1);
    EXPECT_STREQ(buffer, "/");
    EXPECT_EQ(m_store->GetDirectory("SkinDir", buffer, sizeof buffer, true), 1);
    // The two blanks are cut off and the missing separator is added, as a backslash even after a
    // path with slashes.
    EXPECT_STREQ(buffer, "/s\\");
    EXPECT_EQ(m_store->GetDirectory("AudioDir", buffer, sizeof buffer, true), 1);
    EXPECT_STREQ(buffer, "\\a\\") << "blanks go before the separator is looked for";
    EXPECT_EQ(m_store->GetDirectory("UIConfigDir", buffer, sizeof buffer, true), 1);
    // The closing slash already counts as a separator, so no backslash is added.
    EXPECT_STREQ(buffer, "/trovela/uiconfig/");
    // A folder without a value answers 0, but the buffer still gets a lone separator.
    EXPECT_EQ(m_store->GetDirectory("AddonDir", buffer, sizeof buffer, true), 0);
    EXPECT_STREQ(buffer, "\\");

    CWideString dir;
    EXPECT_EQ(m_store->GetDirectoryString("LRGridDir", dir, true), 1);
    EXPECT_TRUE(dir.EqualsText(u"/dummy\\"));
    EXPECT_TRUE(Config_IsLRGridDir(dir));
    CWideString other;
    other.Assign(u"/DUMMY\\");
    EXPECT_FALSE(Config_IsLRGridDir(other)) << "letter case counts";

    CWideString grid;
    grid.Assign(u"/data/grids/");
    EXPECT_EQ(m_store->SetUserDirectory("LRGridDir", grid), 1);
    EXPECT_TRUE(Config_IsLRGridDir(grid));
    EXPECT_TRUE(m_store->GetConfigDirectory().EqualsText(u"/"));
    EXPECT_TRUE(m_store->GetRuntimeDir().EqualsText(u"/"));
    // A second store on the same tables, which is not published, so the Config_ functions keep
    // using m_store.
    ConfigStore program(&m_defaults, "\\Program Files\\navigator");
    EXPECT_TRUE(program.GetConfigDirectory().EqualsText(u"\\Program Files\\navigator\\"))
        << "a device path, with the backslash";
    EXPECT_TRUE(program.GetRuntimeDir().EqualsText(u"\\Program Files\\navigator"));
}

TEST_F(ConfigStoreTest, TextsAreCutToTheBuffer) {
    char buffer[5];
    // The buffer has room for four characters and the closing zero; a cut text still answers 1.
    EXPECT_EQ(m_store->GetString("Directories", "SkinDir", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "/tro");
    EXPECT_TRUE(Config_GetStringObject("StartupLocation", "EU").EqualsText(u"London, GB"));
    EXPECT_TRUE(Config_GetBool("GPS", "UseExtrapolation"));
    EXPECT_FALSE(Config_GetBool("GPS", "DrawStraightLine"));
}

TEST_F(ConfigStoreTest, WithoutAStoreEverythingIsEmpty) {
    // Withdraws the fixture's store, which GetConfigStore would otherwise give.
    Stop();
    {
        // The first request would bring the Config module up; once it has shut down there is no store.
        configtest::SteppingClock clock;
        testsupport::KeepUtilityModuleUp();
        // Must be set before the module comes up, so that its store works in the test's folder.
        SetProgramFileName(m_dir.File("trovela").c_str());
        ConfigModule::Instance().AddRef();
        EXPECT_NE(GetConfigStore(), nullptr);
        ConfigModule::Instance().Release();
        SetProgramFileName(nullptr);
    }
    EXPECT_EQ(GetConfigStore(), nullptr);
    // Without a store, setters answer 0 and getters give false, 0 or an empty text.
    EXPECT_EQ(Config_SetUserInt("GPS", "Trail", 3), 0);
    EXPECT_FALSE(Config_GetBool("GPS", "UseExtrapolation"));
    EXPECT_TRUE(Config_GetStringObject("Styles", "DayStyle").IsEmpty());
    EXPECT_EQ(Config_GetIntIn("product", "GPS", "Trail"), 0);
    Start();
}

std::string CipherKey() {
    uint8_t key[kStoredValueKeyBytes];
    if (!StoredValueKey(key)) return "<none>";
    return std::string(reinterpret_cast<char*>(key), kStoredValueKeyBytes);
}

TEST_F(ConfigStoreTest, TheCipherKeyIsASettingWithTheBuiltInDefault) {
    EXPECT_EQ(CipherKey(), kDefaultStoredValueKey);
    m_dir.Write("product.cfg", "[Security]\n\"StoredValueKey\"=\"0123456789abcdef\"\n");
    // product.cfg is read once for each store, so every change to the key needs a new run.
    Restart();
    EXPECT_EQ(CipherKey(), "0123456789abcdef");
    m_dir.Write("product.cfg", "[Security]\n\"StoredValueKey\"=\"short\"\n");
    Restart();
    // A configured key of the wrong length does not fall back to the built-in one: there is then
    // no key at all.
    EXPECT_EQ(CipherKey(), "<none>") << "a key of the wrong length is no key";

    // Values enciphered under the configured key read back through the store's provider.
    m_dir.Write("product.cfg", "[Security]\n\"StoredValueKey\"=\"0123456789abcdef\"\n");
    Restart();
    CWideString secret;
    secret.Assign(u"pass word");
    char hex[256] = {};
    ASSERT_NE(EncryptStoredValue(secret, hex, sizeof hex - 1), 0);
    CWideString hexText;
    hexText.AssignNarrow(hex);
    char plain[32] = {};
    ASSERT_NE(DecryptStoredValue(hexText, plain, sizeof plain), 0);
    EXPECT_STREQ(plain, "pass word");
    Stop();
    EXPECT_EQ(CipherKey(), kDefaultStoredValueKey) << "without the store the built-in key is back";
    char again[32] = {};
    // Under another key the call may fail or give some other text; either will do, as long as the
    // password does not come back.
    EXPECT_FALSE(DecryptStoredValue(hexText, again, sizeof again) != 0 && std::string(again) == "pass word");
    // The built-in key works in its own right and gives another cipher text.
    char builtIn[256] = {};
    ASSERT_NE(EncryptStoredValue(secret, builtIn, sizeof builtIn - 1), 0);
    EXPECT_STRNE(builtIn, hex);
    CWideString builtInText;
    builtInText.AssignNarrow(builtIn);
    char plainAgain[32] = {};
    ASSERT_NE(DecryptStoredValue(builtInText, plainAgain, sizeof plainAgain), 0);
    EXPECT_STREQ(plainAgain, "pass word");
    Start();
}

// A composed path that does not fit is not looked up: cut, it would name another section.
TEST_F(ConfigStoreTest, APathThatDoesNotFitIsNotLookedUp) {
    // "product\\" has 8 characters, so with these 247 the path has 255 and still fits.
    const std::string kept(247, 'S');
    m_dir.Write("product.cfg", "[" + kept + "]\n\"k\"=7\n\"t\"=\"cut\"\n");
    ASSERT_EQ(Config_GetIntIn("product", kept.c_str(), "k"), 7);
    const std::string sub = kept + "XYZ"; // "product\\" and this are 258 characters
    // Cut to 255 characters, the path of 258 would name the section above and wrongly give 7.
    EXPECT_EQ(Config_GetIntIn("product", sub.c_str(), "k"), 0);
    // Filled beforehand, to show that a refused lookup empties the buffer.
    char text[16] = "zz";
    EXPECT_EQ(Config_GetStringIn("product", sub.c_str(), "t", text, sizeof text), nullptr);
    EXPECT_STREQ(text, "");
    // Here the base alone is too long, so the walk does not even open.
    CfgSectionCursor cursor(std::string(300, 'p').c_str());
    EXPECT_FALSE(cursor.Open("Items"));
}

TEST_F(ConfigStoreTest, CursorWalksSubsections) {
    // The file lists b before A, but the walk goes in name order and starts at A.
    m_dir.Write("product.cfg", "[Map\\Items\\b]\n\"k\"=1\n[Map\\Items\\A]\n\"k\"=2\n[Map\\Empty]\n\"k\"=3\n");
    CfgSectionCursor cursor("product\\Map");
    ASSERT_TRUE(cursor.Open("Items"));
    EXPECT_STREQ(cursor.CurrentName(), "A");
    ASSERT_TRUE(cursor.Next());
    EXPECT_STREQ(cursor.CurrentName(), "b");
    EXPECT_FALSE(cursor.Next());
    // This section has a key but no subsections, so there is nothing to walk and Open answers
    // false, as for a missing one.
    EXPECT_FALSE(cursor.Open("Empty"));
    EXPECT_FALSE(cursor.Open("Missing"));
    // Without a base, Open takes the whole path, the file included.
    CfgSectionCursor noBase;
    EXPECT_TRUE(noBase.Open("product\\Map"));
}

TEST_F(ConfigStoreTest, ConcurrentReadersAndWriters) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread writes a key of its own, so it must read back exactly the value it has
            // just set, whatever the others do.
            std::string key = "Key" + std::to_string(t);
            // Counts from 1, because setting 0 on a key without a default would change nothing.
            for (int i = 1; i <= kRounds; ++i) {
                Config_SetUserInt("Race", key.c_str(), i);
                EXPECT_EQ(GetConfigStore()->GetInt("Race", key.c_str()), i);
                EXPECT_EQ(GetConfigStore()->GetInt("GPS", "Trail"), 10);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    // The new store reads only the file, so a key lost when two threads saved at once would show
    // up here.
    Restart();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(m_store->GetInt("Race", ("Key" + std::to_string(t)).c_str()), kRounds);
}

} // namespace
