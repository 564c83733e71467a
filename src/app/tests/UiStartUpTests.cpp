// The program's start and end on the user-interface thread: the steps in order against recording
// entries, the two first-run wizards' settings, the first-run pages' functions on a real wizard, the
// quit, and the device information file on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/AppContainerRoot.h"
#include "app/UIHandlers.h"
#include "app/UiStartUp.h"
#include "app/WizMgr.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "map/MapModule.h"
#include "platform/fs/DeviceFiles.h"
#include "widgets/tests/GuiRootFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Records every entry the steps reach, in order; the wizard answers the end code the case gives.
class RecordingEntries final : public StartUpEntries {
public:
    // The tests mostly compare this list whole, so a missing, extra or swapped step fails. The
    // plain questions (DataSetReady, CurrentRegion, CurrentTripStopCount, GlobalSaveDir,
    // ReplayRunning) answer without leaving a word here.
    std::vector<std::string> calls;
    int32_t wizardEnd = WizardResult::kFinished;
    int32_t region = 0;
    int32_t stops = 0;
    bool replaying = false;
    bool confirm = true;
    // When false, the document writer still notes that it was asked, but creates nothing and
    // reports failure.
    bool writes = true;
    std::string saveDir;

    void SetEventForwarder() override { calls.push_back("forwarder"); }
    void SubscribeAppEvents() override { calls.push_back("subscribe"); }
    void SubscribePortListRefresh() override { calls.push_back("port list"); }
    void BindBaseUIHandlers(GuiRoot*) override { calls.push_back("bind base"); }
    // No pages are walked: the end code set by the case comes back at once, which lets a test play
    // a finished, cancelled or interrupted wizard without a user.
    int32_t RunWizard(const CWideString& name) override {
        calls.push_back("wizard " + Narrow(name));
        return wizardEnd;
    }
    void ProbeBluetoothHelper() override { calls.push_back("bluetooth"); }
    void LoadRoutingProfiles() override { calls.push_back("profiles"); }
    void StartSdkMessaging() override { calls.push_back("sdk"); }
    void RegisterMapDrawerFactory() override { calls.push_back("qorapp"); }
    void EnableTrafficAlertType() override { calls.push_back("traffic alerts"); }
    void RefreshGpsTrafficState() override { calls.push_back("gps traffic"); }
    bool DataSetReady() override { return true; }
    void StartContentUpdateCheck() override { calls.push_back("content check"); }
    int32_t CurrentRegion() override { return region; }
    void PoiStartCheck() override { calls.push_back("poi check"); }
    void ReloadUiIfAsked() override { calls.push_back("reload"); }
    void StartGpsSearch() override { calls.push_back("gps search"); }
    int32_t CurrentTripStopCount() override { return stops; }
    void GoHome(GuiRoot*, bool showDestinationEntry) override {
        calls.push_back(std::string("home") + (showDestinationEntry ? " with entry" : ""));
    }
    // The path arrives as a device path and is turned into a host path before writing. Only the
    // file name is noted, since the folder differs by process and test. The note comes before the
    // check of writes, so a failed attempt is seen as well.
    bool WriteAppInfoDocument(const CWideString& path) override {
        std::string host;
        platform::fs::ToHostPath(Narrow(path).c_str(), &host);
        calls.push_back("write " + std::filesystem::path(host).filename().string());
        if (!writes) return false;
        std::ofstream(host) << "new";
        return true;
    }
    CWideString GlobalSaveDir() override {
        CWideString folder;
        folder.AssignNarrow(saveDir.c_str());
        return folder;
    }
    void SaveActiveRoutingProfile() override { calls.push_back("save profile"); }
    void MarkUserSettingsForReset() override { calls.push_back("reset mark"); }
    bool ReplayRunning() override { return replaying; }
    void StopReplay(uint32_t) override { calls.push_back("stop replay"); }
    bool ConfirmQuit() override {
        calls.push_back("confirm");
        return confirm;
    }
    void ShowWaitCursor(AppContainerRoot*) override { calls.push_back("wait cursor"); }
    void RequestQuit(AppContainerRoot*) override { calls.push_back("quit"); }
    void MakeReturnTrip() override { calls.push_back("return trip"); }
    void RemoveAppEvents() override { calls.push_back("remove events"); }
    void DestroyDrivingScreen() override { calls.push_back("driving screen"); }
    void ShutDownTmcReceiver() override { calls.push_back("tmc"); }
    void DeleteHub() override { calls.push_back("hub"); }
    void DestroyStyleTable() override { calls.push_back("styles"); }
    void DeleteDataSources() override { calls.push_back("data sources"); }
    // Notes the step and then really performs it, because the shut-down test creates a live wizard
    // manager before each pass. DestroySettingsBindings does the same for the binding table.
    void DeleteWizMgr() override {
        calls.push_back("wizmgr");
        StartUpEntries::DeleteWizMgr();
    }
    void DestroySettingsBindings() override {
        calls.push_back("bindings");
        StartUpEntries::DestroySettingsBindings();
    }
    void DestroyWidgetPool() override { calls.push_back("widget pool"); }
};

using apptest::Pages;

int32_t Setting(const char* section, const char* key) {
    return GetConfigStore()->GetInt(section, key);
}

class UiStartUpTest : public uitest::GuiRootTest {
protected:
    // The members exist by the time this body runs, so the address of m_entries can be handed over
    // here, before SetUp builds the root. Process id and test name in the folder keep test
    // processes running side by side out of each other's files.
    UiStartUpTest() {
        SetStartUpEntries(&m_entries);
        // The save folder is a device path, as the settings give it.
        const std::string name = "uistart_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_entries.saveDir = "\\" + name + "\\";
        std::string host;
        platform::fs::ToHostPath(("\\" + name).c_str(), &host);
        m_folder = host;
        // Leftovers of an earlier run with the same process id must go: a DeviceInfo.xml already
        // there would keep an unforced write from happening.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    ~UiStartUpTest() override {
        // Unhooked first, while m_entries is still alive; the members are destroyed only after
        // this body, and nothing may call into them then.
        SetStartUpEntries(nullptr);
        SetStartUpRoot(nullptr);
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        std::filesystem::remove_all(m_folder);
    }
    void SetUp() override {
        // The walk has two pages of its own, "eula" and "done"; "t" and "te" are reached only
        // through the forks "truck" and "truck_eu".
        Root({{"wizmgr", "[this]\n[FirstRun]\n\"pages\"=\"eula done\"\n\"truck\"=\"t\"\n\"truck_eu\"=\"te\"\n"},
              Dialog("eula"), Dialog("done"), Dialog("t"), Dialog("te")});
        // Every test starts from these values, and those that need others overwrite them. The
        // speed limit display starts at 3 so that switching it off to 0 can be told from leaving
        // it alone.
        Config_SetUserInt("Application", "LanguageWizardFirstRun", 1);
        Config_SetUserInt("Application", "HomeScreenUseFirstRun", 1);
        Config_SetUserInt("Application", "TruckRoutingFirstRun", 1);
        Config_SetUserInt("GPS", "AutoSearchOnFirstRun", 1);
        Config_SetUserInt("User Settings", "UpdateContentOnStart", 0);
        Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 3);
        Config_SetUserInt("TMC", "EnableAltGpsPort", 1);
    }
    // Runs the real wizard manager, not the recorder's RunWizard, and leaves it standing on the
    // first page, "eula".
    WizMgr* StartFirstRun() {
        WizMgr* w = WizMgr::Instance();
        w->StartWizard_Internal(W(u"FirstRun"), false, false);
        return w;
    }

    RecordingEntries m_entries;
    UiStartUpServices m_services;
    Pages m_pages;
    std::filesystem::path m_folder;
};

TEST_F(UiStartUpTest, TheUiStartUpStepHooksTheBusBeforeItBindsTheBaseNames) {
    m_services.UiStartUp();
    EXPECT_EQ(m_entries.calls, (std::vector<std::string>{"forwarder", "subscribe", "port list", "bind base"}));
}

TEST_F(UiStartUpTest, TheLanguageWizardRunsWhileSetAndOnlyACompletedWalkClearsIt) {
    // With the setting at 0 the wizard is skipped and the answer is still 1, so start-up goes on.
    // With 1, only kFinished gives 1 and clears the setting; the other ends give 0 and leave it at
    // 1, so the wizard runs again at the next start.
    struct Case {
        int32_t setting;
        int32_t end;
        int32_t answer;
        int32_t after;
        bool runs;
    } cases[] = {
        {0, WizardResult::kFinished, 1, 0, false},
        {1, WizardResult::kFinished, 1, 0, true},
        {1, WizardResult::kCancelled, 0, 1, true},
        {1, WizardResult::kNotRun, 0, 1, true},
        {1, QorAppContainer::kQuitResult, 0, 1, true}, // a quit during the wizard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " end " + std::to_string(c.end));
        Config_SetUserInt("Application", "LanguageWizardFirstRun", c.setting);
        m_entries.calls.clear();
        m_entries.wizardEnd = c.end;
        EXPECT_EQ(m_services.LanguageWizardFirstRun(), c.answer);
        EXPECT_EQ(Setting("Application", "LanguageWizardFirstRun"), c.after);
        EXPECT_EQ(m_entries.calls, c.runs ? std::vector<std::string>{"wizard Language"} : std::vector<std::string>{});
    }
}

TEST_F(UiStartUpTest, TheServicesRunInOrderAndTheFirstRunDecidesTheWayHome) {
    // The search comes before the wizard and needs both settings at 1. After a cancelled or quit
    // first run the way home is left out, but the device file is still written. The entry is shown
    // with 0 or 1 stops; a trip of 2 gives plain "home".
    struct Case {
        const char* name;
        int32_t firstRun;
        int32_t autoSearch;
        int32_t end;
        int32_t stops;
        std::vector<std::string> middle; // between the speed limit step and the device file
    } cases[] = {
        {"no first run", 0, 1, WizardResult::kFinished, 0, {"home with entry"}},
        {"first run completed", 1, 1, WizardResult::kFinished, 1,
         {"gps search", "wizard FirstRun", "home with entry"}},
        {"no search asked", 1, 0, WizardResult::kFinished, 0, {"wizard FirstRun", "home with entry"}},
        {"first run cancelled", 1, 1, WizardResult::kCancelled, 0, {"gps search", "wizard FirstRun"}},
        {"quit during it", 1, 1, QorAppContainer::kQuitResult, 0, {"gps search", "wizard FirstRun"}},
        {"trip of two stops", 0, 1, WizardResult::kFinished, 2, {"home"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config_SetUserInt("Application", "HomeScreenUseFirstRun", c.firstRun);
        Config_SetUserInt("GPS", "AutoSearchOnFirstRun", c.autoSearch);
        m_entries.calls.clear();
        m_entries.wizardEnd = c.end;
        m_entries.stops = c.stops;
        m_services.StartUpServices();
        // The part common to all cases. "content check" is absent because SetUp puts
        // UpdateContentOnStart at 0.
        std::vector<std::string> expected{"bluetooth", "profiles",  "sdk",       "qorapp",
                                          "traffic alerts", "gps traffic", "poi check", "reload"};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.push_back("write DeviceInfo.xml");
        EXPECT_EQ(m_entries.calls, expected);
        // The recorder's writer creates a real file, and an existing one is kept unless the write
        // is forced. Left in place, it would make the next case miss its last step.
        std::filesystem::remove(m_folder / "DeviceInfo.xml");
    }
}

// The start-up step gives the map module the hub's drawer factories under "qorapp", once however often
// the program starts its user interface.
TEST_F(UiStartUpTest, TheHubsDrawerFactoriesJoinTheMapModuleOnce) {
    MapModule& map = MapModule::Instance();
    map.GetPanSettings(); // the module started, with its own provider
    // Counted after the module has started; otherwise the provider it brings itself would be taken
    // for the one registered below.
    const uint32_t before = map.ProviderCount();
    // The plain class is used here, since the fixture's recorder overrides this step and would
    // only note the call.
    StartUpEntries entries;
    entries.RegisterMapDrawerFactory();
    EXPECT_EQ(map.ProviderCount(), before + 1);
    entries.RegisterMapDrawerFactory();
    EXPECT_EQ(map.ProviderCount(), before + 1);
}

TEST_F(UiStartUpTest, RegionFourSwitchesTheSpeedLimitOffAndContentIsCheckedOnlyWhenAsked) {
    Config_SetUserInt("Application", "HomeScreenUseFirstRun", 0);
    // This 3 is a region and has nothing to do with the 3 expected below, which is the display
    // setting from SetUp, left untouched.
    m_entries.region = 3;
    m_services.StartUpServices();
    EXPECT_EQ(Setting("Speed Warnings", "DisplaySpeedLimit"), 3);
    m_entries.region = kRegionNoSpeedLimitDisplay;
    Config_SetUserInt("User Settings", "UpdateContentOnStart", 1);
    // Cleared so that "content check" can only come from the second run, the one with the setting
    // at 1.
    m_entries.calls.clear();
    m_services.StartUpServices();
    EXPECT_EQ(Setting("Speed Warnings", "DisplaySpeedLimit"), 0);
    EXPECT_NE(std::find(m_entries.calls.begin(), m_entries.calls.end(), "content check"), m_entries.calls.end());
}

TEST_F(UiStartUpTest, TheDeviceFileIsKeptUnlessForcedAndAFolderOfItsNameIsNoFileToKeep) {
    const std::filesystem::path file = m_folder / "DeviceInfo.xml";
    // The unnamed stream is closed at the end of this statement, so "old" is on disk before the
    // write is asked for.
    std::ofstream(file) << "old";
    // 0 stands both for a file that was kept and for a write that failed. Only the recorded calls
    // tell the two apart, which is why they are checked next to the answer here and on the folder
    // below.
    EXPECT_EQ(WriteDeviceInfo(false), 0);
    EXPECT_TRUE(m_entries.calls.empty()) << "an existing file is left alone";
    EXPECT_EQ(WriteDeviceInfo(true), 1);
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");

    std::filesystem::remove(file);
    // The name now exists on disk but is a folder. It must not count as a device file to keep, so
    // the writer has to be reached even without force.
    std::filesystem::create_directory(file);
    m_entries.calls.clear();
    m_entries.writes = false;
    EXPECT_EQ(WriteDeviceInfo(false), 0) << "the writer is asked and fails on the folder";
    EXPECT_EQ(m_entries.calls, (std::vector<std::string>{"write DeviceInfo.xml"}));
}

TEST_F(UiStartUpTest, TheShutDownRunsItsStepsInOrderAndTheReceiverOnlyWhenItHasThePort) {
    for (int32_t altPort : {1, 0}) {
        SCOPED_TRACE(altPort);
        Config_SetUserInt("TMC", "EnableAltGpsPort", altPort);
        // The binding table and the wizard manager are created anew in each pass, because the
        // shut-down of the pass before destroyed them. Without this there would be nothing for
        // those two steps to take down.
        GetSettingBindingTable();
        ASSERT_NE(WizMgr::Instance(), nullptr);
        m_entries.calls.clear();
        m_services.UiShutDown();
        // The file written in the first pass is not removed, yet the second pass expects the write
        // again: shutting down replaces an existing device file, unlike an unforced write.
        std::vector<std::string> expected{"remove events", "write DeviceInfo.xml", "driving screen"};
        if (altPort != 0) expected.push_back("tmc");
        for (const char* step : {"hub", "styles", "data sources", "wizmgr", "bindings", "widget pool"})
            expected.push_back(step);
        EXPECT_EQ(m_entries.calls, expected);
        // Looks without creating: GetSettingBindingTable would make a new table and hide whether
        // the old one had gone.
        EXPECT_EQ(PeekSettingBindingTable(), nullptr);
    }
}

TEST_F(UiStartUpTest, AcceptingForksIntoTheTruckPagesOnceByRegionThenOnlyMovesOn) {
    // With the truck setting at 1 the region picks the fork: 0 leads to "t", kRegionTruckEu to
    // "te". With the setting at 0 the region no longer matters and the walk moves on to "done".
    // Accepting leaves the setting at 0 in each case, so the truck pages come up once.
    struct Case {
        int32_t truckFirstRun;
        int32_t region;
        std::vector<std::string> shown;
    } cases[] = {
        {1, 0, {"eula", "t"}},
        {1, kRegionTruckEu, {"eula", "te"}},
        {0, kRegionTruckEu, {"eula", "done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.truckFirstRun) + " region " + std::to_string(c.region));
        Config_SetUserInt("Application", "TruckRoutingFirstRun", c.truckFirstRun);
        m_entries.region = c.region;
        m_pages.shown.clear();
        WizMgr* w = StartFirstRun();
        OnClickAcceptEULA(nullptr, nullptr);
        EXPECT_EQ(m_pages.shown, c.shown);
        EXPECT_EQ(Setting("Application", "TruckRoutingFirstRun"), 0);
        // Ends the walk and carries out the root's pending deletions before the next case starts
        // the same wizard again.
        w->Cancel();
        m_root->FlushDeletions();
    }
}

TEST_F(UiStartUpTest, DecliningCancelsTheWizardAndQuitsWithTheWaitCursor) {
    WizMgr* w = StartFirstRun();
    ASSERT_EQ(w->RunningCount(), 1u);
    OnClickDeclineEULA(nullptr, nullptr);
    EXPECT_EQ(w->RunningCount(), 0u);
    // No "confirm" in the list: declining quits without the question that the ordinary quit asks
    // first.
    EXPECT_EQ(m_entries.calls, (std::vector<std::string>{"wait cursor", "quit"}));
    EXPECT_EQ(Setting("Application", "HomeScreenUseFirstRun"), 1) << "a declined first run comes back";
}

TEST_F(UiStartUpTest, CompletingClearsTheFirstRunAndSavesTheProfileUnlessANewOneIsMade) {
    for (uint8_t newProfile : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(newProfile));
        Config_SetUserInt("Application", "HomeScreenUseFirstRun", 1);
        Config_SetUserInt("Application", "TruckRoutingFirstRun", 0);
        m_entries.calls.clear();
        m_pages.shown.clear();
        WizMgr* w = StartFirstRun();
        // Moves from "eula" to "done", the last page, so the step taken by FirstRunComplete runs
        // off the end and finishes the wizard.
        w->Next(1);
        w->NewRoutingProfile = newProfile;
        FirstRunComplete(nullptr, nullptr);
        // The flag holds back the saving of the active profile for this one completion; it is back
        // at 0 afterwards, whichever value it had.
        EXPECT_EQ(m_entries.calls, newProfile == 0 ? std::vector<std::string>{"save profile"}
                                                   : std::vector<std::string>{});
        EXPECT_EQ(w->NewRoutingProfile, 0);
        EXPECT_EQ(Setting("Application", "HomeScreenUseFirstRun"), 0);
        EXPECT_EQ(w->RunningCount(), 0u) << "moved past the last page";
        m_root->FlushDeletions();
    }
}

TEST_F(UiStartUpTest, TheQuitGoesToARunningReplayOrAsksAboutDownloadsFirst) {
    // A running replay takes the quit for itself: it is stopped, with no question and no quit
    // request. A refused question ends the row after "confirm". Restoring defaults sets its mark
    // first and then goes the same way as the ordinary quit, so the mark is already made when the
    // question comes.
    struct Case {
        const char* name;
        bool replaying;
        bool confirm;
        bool restore;
        std::vector<std::string> calls;
    } cases[] = {
        {"plain", false, true, false, {"confirm", "wait cursor", "quit"}},
        {"replay", true, true, false, {"stop replay"}},
        {"download kept", false, false, false, {"confirm"}},
        {"defaults", false, true, true, {"reset mark", "confirm", "wait cursor", "quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_entries.calls.clear();
        m_entries.replaying = c.replaying;
        m_entries.confirm = c.confirm;
        if (c.restore) RestoreConfigDefaults(nullptr, nullptr);
        else OnClickQuitTrovela(nullptr, nullptr);
        EXPECT_EQ(m_entries.calls, c.calls);
    }
}

TEST_F(UiStartUpTest, TheApplicationBindingGivesTheShellsFunctionsTheirNames) {
    RunUIHandlerBinder(m_root, UIBind::kBase);
    RunUIHandlerBinder(m_root, UIBind::kApplication);
    const std::pair<const char16_t*, UIFunction> bound[] = {
        {u"FirstRunComplete", FirstRunComplete},     {u"OnClickAcceptEULA", OnClickAcceptEULA},
        {u"OnClickDeclineEULA", OnClickDeclineEULA}, {u"OnClickQuitTrovela", OnClickQuitTrovela},
        {u"RestoreConfigDefaults", RestoreConfigDefaults}, {u"ReturnToOriginCheck", ReturnToOriginCheck},
        {u"WizMgrNext", WizMgrNext},
    };
    // Compares the function itself, not just that the name is bound, so two names swapped in the
    // binder fail as well.
    for (const auto& [name, function] : bound) EXPECT_EQ(m_root->GetUIFunction(W(name)), function) << Narrow(W(name));
}

} // namespace
