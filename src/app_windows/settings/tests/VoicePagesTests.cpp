// The language, voice, speech and volume pages and the warning pages of the project's own documents, on
// the program's Speech module with recording players (a vibration player whose device the test turns on
// or off) and a voice list written into the device: the voice buttons by state, the compass rule, the
// volume positions, the dependent widgets of the warning pages; each page drawn into the gallery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StyleSheetText.h"
#include "alert/AlertMgr.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/VoiceDataSource.h"
#include "app_windows/settings/VoicePages.h"
#include "app_windows/settings/WarningPages.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "language/LanguageTable.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/POICategory.h"
#include "poi/POIModule.h"
#include "poi/POISetManager.h"
#include "qorapp/qorotadata/OTAData.h"
#include "speech/tests/SpeechFixture.h"
#include "testsupport/Gallery.h"
#include "testsupport/HttpTestServer.h"
#include "testsupport/mapsketch/SharedOsmImport.h"
#include "tools/mapset/OsmImport.h"
#include "tools/mapset/tests/OsmExtracts.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;
using namespace WidgetState;

constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 480;
constexpr int32_t kWideClass = 8;
constexpr int32_t kDoubleScale = 128;

// English with an installed voice, a downloadable one and one whose download is under way.
constexpr const char* kVoiceList =
    "<?xml version=\"1.0\"?>\n<Catalog><ArrayOfLanguages>\n"
    "<Language Name=\"English\" ID=\"0\">"
    "<Voice Name=\"Installed\" Format=\"0\"/>"
    "<Voice Name=\"Fetchable\" Format=\"1\" URL=\"http://127.0.0.1/fetchable.pds\"/>"
    "<Voice Name=\"Fetching\" Format=\"1\" URL=\"http://127.0.0.1/fetching.pds\"/>"
    "</Language>\n"
    "</ArrayOfLanguages></Catalog>\n";

// Plays the part of the program that creates data sources on request: the voice list's name gets
// the real source, whatever else is asked for gets a plain list of held rows, so that the pages
// load without their other modules. The source goes back through the payload, and a request
// without a payload is passed over.
int32_t AnswerSourceRequest(uint32_t, CEventPayload* payload) {
    auto* request = static_cast<DataSourceRequest*>(payload);
    if (request == nullptr) return 0;
    if (request->name.EqualsText(VoiceDS::kName))
        request->result = HeapNew<VoiceDS>();
    else
        request->result = HeapNew<ItemListDataSource>(HeldRowsSource::kNoModuleEvent);
    return 0;
}

// Records what the voice page asks of the content-update client.
class RecordingDownloads final : public VoiceDownloads {
public:
    bool Available() override { return true; }
    // The test sets the kind that is said to be running, and the page's choice between asking,
    // queueing and showing the progress follows from it.
    int32_t RunningKind() override { return running; }
    // Accepts each request but keeps only the address, which is enough to tell which voice was
    // meant.
    bool QueueDownload(const CWideString& url, const CWideString&) override {
        queued.push_back(url.GetNarrowText());
        return true;
    }
    void SetPendingVoice(const VoiceEntry&) override {}
    // Notes the kind and reports success without touching the progress, so nothing is fetched and
    // no thread is started.
    bool StartDownload(int32_t kind, ProgressHandle&) override {
        started.push_back(kind);
        return true;
    }
    int32_t running = kKindNone;
    std::vector<std::string> queued;
    std::vector<int32_t> started;
};

// The root of these tests, with two replacements: a modal popup is answered by the test instead of
// waiting for a tap, and bound settings are read through the program's binding table.
class BoundRoot final : public GuiRoot {
public:
    using GuiRoot::GuiRoot;
    // A modal run is answered at once, as a tap on the popup's button would end it.
    int32_t RunModal(QorWidget* dialog) override {
        // The name is taken while the dialog is still open, before it is closed.
        asked.push_back(Narrow(dialog->Name()));
        CloseDialog(dialog, 1, 1);
        // The caller sees this as the popup's result: 1 confirms, which is the default, and 0
        // declines.
        return answer;
    }
    int32_t answer = 1;
    std::vector<std::string> asked;
    void GetBoundSettingValues(const CWideString& name, CDynArray<int32_t>* values) override {
        if (values == nullptr) return;
        // Emptied before the lookup, so that no value of an earlier read is left in the caller's
        // array.
        values->SetCount(0);
        LoadBoundSetting(GetSettingBindingTable(), name, *values);
    }
};

class VoicePagesTest : public DrawnRootTest {
protected:
    // Sets the stage in the order the modules need it: the answering of source requests, the
    // compiled style sheet and pictures on the device, the graphics engine with an open display,
    // and then the player factories and the voice list, which are in place before the Speech
    // module is referenced. The pages themselves wait for Documents(), so that a test can still
    // change files and settings.
    VoicePagesTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(kWideClass);
        m_graphics.SetScale(kDoubleScale);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerSourceRequest, &request, 1);
        std::string sheet, error;
        // Expected and not asserted, since the fatal checks of the test library return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error))
            << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        // The speed page's spin box: its step buttons from the project's pictures.
        for (const char* picture : {"spin_up.png", "spin_down.png"})
            m_dir.Write(std::string("skin/") + picture, ReadSourceFile(std::string("content/skin/") + picture));
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        // The switch is shared by the whole process and one test turns it off, so it is set for
        // each test.
        speechtest::VibrationAvailable() = true;
        Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
        Speech::SetPlayerFactory(kPlayerOgg, &speechtest::MakeRecordingPlayer<kPlayerOgg>);
        Speech::SetPlayerFactory(kPlayerTts, &speechtest::MakeRecordingPlayer<kPlayerTts>);
        Speech::SetPlayerFactory(kPlayerVibration, &speechtest::MakeRecordingPlayer<kPlayerVibration>);
        m_dir.Write("languagelist.xml", kVoiceList);
        Speech::Instance().AddRef();
    }
    // Takes down in an order that keeps each part alive for its users: the root with its pages
    // first, then Speech, then the bindings, the cached images, the display and the graphics
    // engine. The callback that answers source requests is removed last.
    ~VoicePagesTest() override {
        // A test may leave its recorder installed; the pages must not reach it while they are
        // being deleted.
        SetVoiceDownloads(nullptr);
        DeleteRoot();
        Speech::Instance().Release();
        // Taken out only after the module has been released, so it shuts down with the players it
        // was started with.
        for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration})
            Speech::SetPlayerFactory(id, nullptr);
        DestroySettingBindingTable();
        SetSettingBindingRegistrar(nullptr);
        // The images are dropped while the display is still open.
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
        WizMgr::DeleteInstance();
        DeleteAppHub();
        GetEventBus()->RemoveCallback(&AnswerSourceRequest);
    }
    // The voice folder of the installed voice holds its welcome prompt; the list is built anew.
    void InstallVoices() {
        // The list in the device does not say which voice is installed. That comes from a file in
        // the voice's folder, so the test works out that folder as the settings do (speech folder,
        // locale, voice name), writes a prompt there and has the voices scanned.
        SpeechSettings* settings = GetSpeechSettings();
        ASSERT_NE(settings, nullptr);
        char16_t locale[32] = {};
        GetLanguageLocale(kLanguageUsEnglish, locale, 32, true);
        CWideString folder = settings->SpeechDir();
        folder.Append(locale);
        folder.Append(u"\\Installed\\");
        std::string host;
        platform::fs::ToHostPath(folder.GetNarrowText(), &host);
        // Comparing with rfind at position 0 asks whether the path starts with the test's folder.
        // The substr below depends on it, and it keeps the file from landing elsewhere.
        ASSERT_EQ(host.rfind(m_dir.Path(), 0), 0u) << host;
        if (host.back() != '/') host += '/';
        // The + 1 skips the slash after the root: with a root of "/tmp/a" and a host path of
        // "/tmp/a/v/Installed/" the file is written to "v/Installed/trvowelcome.wav" within the
        // test's folder.
        m_dir.Write(host.substr(m_dir.Path().size() + 1) + "trvowelcome.wav", "x");
        DQorUtil::Instance().GetEventBus()->Send(SpeechSettings::kEventDataChanged, nullptr);
        settings->ScanVoices();
        // Index 2 is the third voice of the list, "Fetching". It has to be marked after the scan,
        // which builds the list anew and with it the states.
        settings->MarkVoiceUnavailable(kLanguageUsEnglish, 2);
    }
    // Builds the part that the tests drive: it packs the real documents, starts the manager over
    // them, readies the image cache and creates a BoundRoot with its handlers bound. Voice lists
    // and categories that a page should show are put in place before this call or before the page
    // is opened.
    void Documents() {
        std::vector<packwriter::Entry> documents;
        // clang-format off
        for (const char* name :
             {"settings_voice", "settings_language", "settings_voicelist", "settings_speech",
              "settings_volume", "ota_popup_voicedownloadconfirm", "ota_downloadprogress",
              "settings_safetyalerts", "settings_safetyview", "settings_laneassist", "settings_guidance",
              "settings_speed", "settings_poiapproach", "settings_poi", "settings_poi_alerts", "guidata",
              "ui_ds", "styles_datasource", "wizmgr", "guimain"})
            // clang-format on
            documents.push_back({name, ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"error", "[this]\n"});
        WritePack(documents);
        Manager();
        ImageCache* cache = GetImageCache();
        ASSERT_NE(cache, nullptr);
        // The cache is told to look for its folders again, since the pictures were written into
        // the skin folder by this fixture.
        cache->ResetImageDirectories();
        cache->SetDisplayClass();
        // The buttons are laid out at the size they are drawn.
        int16_t size[2];
        if (cache->GetImageSize(u"spin_up", size)) m_graphics.SetImageSize("spin_up", size[0], size[1]);
        // Every test that calls Documents() therefore has a BoundRoot in m_root, which is what
        // makes the cast in the download test valid. The destructor deletes it.
        m_root = HeapNew<BoundRoot>(&m_mgr);
        m_root->Initialize();
        // Base before full, as the base pass starts the table again. Run() depends on both,
        // because it finds the handlers by name.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
    }
    QorWidget* Open(const char16_t* name) {
        // A failure is recorded here, but the null is still returned, so callers assert on the
        // page before they use it.
        QorWidget* page = m_root->ShowDialog(W(name), true);
        EXPECT_NE(page, nullptr) << Narrow(W(name));
        return page;
    }
    void Draw(const std::string& picture) {
        // Has the whole screen painted and not only the changed widgets, so that the picture shows
        // the page complete.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
    }
    // The page is given both as the source and as the second argument. A name that is not bound
    // resolves to the no-op, so a misspelt one does nothing here, and the failure shows up in the
    // expectations that follow.
    void Run(const char16_t* function, QorWidget* page) { m_root->GetUIFunction(W(function))(page, page); }
    QorWidget* Child(QorWidget* page, const char16_t* name) { return page->FindChild(W(name), true); }
    bool Disabled(QorWidget* page, const char16_t* name) {
        QorWidget* widget = Child(page, name);
        // A missing widget fails the test here and then counts as not disabled, which spares the
        // callers a null check.
        EXPECT_NE(widget, nullptr) << Narrow(W(name));
        return widget != nullptr && widget->TestState(kDisabled, false);
    }
    // Row 0 of a check-box list, toggled as a tap leaves it.
    void Check(QorWidget* page, const char16_t* list, bool on) {
        // Sets only the toggled state of the row's widget. The handler that a tap would start is
        // not run by this, so callers follow up with Run() to have the page react.
        QorWidget* widget = Child(page, list);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->DataSource(), nullptr);
        QorWidget* row = widget->DataSource()->GetRowWidget(0);
        ASSERT_NE(row, nullptr);
        row->SetState(kToggled, on);
    }
    static int32_t Setting(const char* section, const char* key) {
        return GetConfigStore()->GetInt(section, key);
    }

    // The window that the surface manager's display is opened on. As a member it outlives the
    // destructor's body, where that display is closed.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(VoicePagesTest, TheVoiceButtonsFollowTheSelectedVoicesState) {
    InstallVoices();
    Documents();
    QorWidget* page = Open(u"settings_voicelist");
    ASSERT_NE(page, nullptr);
    QorWidget* spinner = Child(page, u"voicespinner");
    ASSERT_NE(spinner, nullptr);
    ASSERT_EQ(spinner->GetRowCount(), 3);
    EXPECT_EQ(Narrow(spinner->GetRowText(1)), "Fetchable");
    Draw("settings_voicelist.png");
    struct Case {
        int32_t row;
        int32_t state;
        bool testAndOkDisabled;
        bool downloadDisabled;
    };
    // State 1 is installed: it can be tested and accepted but not downloaded. State 0 is missing:
    // only the download is offered. State -1 is being fetched or not to be had: all three buttons
    // are off.
    const Case cases[] = {{0, 1, false, true}, {1, 0, true, false}, {2, -1, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetSpeechSettings()->FindVoiceForLanguage(kLanguageUsEnglish, c.row).state, c.state);
        spinner->DataSource()->Select(c.row);
        // The handler works from the selected row, so the selection has to come first.
        Run(u"VoiceSelectionChanged", page);
        EXPECT_EQ(Disabled(page, u"testbtn"), c.testAndOkDisabled) << "state " << c.state;
        EXPECT_EQ(Disabled(page, u"OK"), c.testAndOkDisabled) << "state " << c.state;
        EXPECT_EQ(Disabled(page, u"downloadbtn"), c.downloadDisabled) << "state " << c.state;
    }
}

TEST_F(VoicePagesTest, ADownloadOfAnotherKindOpensItsProgressInsteadOfAsking) {
    InstallVoices();
    Documents();
    RecordingDownloads downloads;
    // A download with the support file is of another kind than the plain voice download, so the
    // page cannot queue behind it and shows its progress instead.
    downloads.running = VoiceDownloads::kKindVoiceWithSupport;
    SetVoiceDownloads(&downloads);
    QorWidget* page = Open(u"settings_voicelist");
    ASSERT_NE(page, nullptr);
    Child(page, u"voicespinner")->DataSource()->Select(1);
    Run(u"DownloadSelectedVoice", page);
    EXPECT_NE(m_root->FindDialog(W(u"ota_downloadprogress")), nullptr);
    Draw("ota_downloadprogress.png");
    // Nothing was handed to the client, and the voice keeps its state, so it can be chosen again
    // later.
    EXPECT_TRUE(downloads.queued.empty());
    EXPECT_EQ(GetSpeechSettings()->FindVoiceForLanguage(kLanguageUsEnglish, 1).state,
              VoiceEntry::kStateMissing);

    // Without the content-update client nothing is asked or changed.
    SetVoiceDownloads(nullptr);
    Run(u"DownloadSelectedVoice", page);
    EXPECT_EQ(GetSpeechSettings()->FindVoiceForLanguage(kLanguageUsEnglish, 1).state,
              VoiceEntry::kStateMissing);
}

TEST_F(VoicePagesTest, AConfirmedVoiceIsQueuedBehindARunningVoiceDownload) {
    InstallVoices();
    Documents();
    RecordingDownloads downloads;
    SetVoiceDownloads(&downloads);
    auto* root = static_cast<BoundRoot*>(m_root);
    QorWidget* page = Open(u"settings_voicelist");
    ASSERT_NE(page, nullptr);
    Child(page, u"voicespinner")->DataSource()->Select(1);

    // Declined: nothing changes.
    root->answer = 0;
    Run(u"DownloadSelectedVoice", page);
    // Exactly one popup, and it was the confirmation.
    EXPECT_EQ(root->asked, std::vector<std::string>{"ota_popup_voicedownloadconfirm"});
    EXPECT_TRUE(downloads.queued.empty());
    // The voice is still downloadable after the refusal, so the button stays on.
    EXPECT_FALSE(Disabled(page, u"downloadbtn"));

    // Confirmed while a voice download runs: queued as a voice download, the voice marked as fetching.
    root->answer = 1;
    downloads.running = VoiceDownloads::kKindVoice;
    Run(u"DownloadSelectedVoice", page);
    EXPECT_EQ(downloads.queued, std::vector<std::string>{"http://127.0.0.1/fetchable.pds"});
    // The client is told the kind as well as the address; the recorder notes the two calls
    // separately.
    EXPECT_EQ(downloads.started, std::vector<int32_t>{VoiceDownloads::kKindVoice});
    EXPECT_EQ(GetSpeechSettings()->FindVoiceForLanguage(kLanguageUsEnglish, 1).state,
              VoiceEntry::kStateUnavailable);
    // The button follows the new state at once, without the page being opened again.
    EXPECT_TRUE(Disabled(page, u"downloadbtn"));
    // A voice that is being fetched is not asked for again.
    Run(u"DownloadSelectedVoice", page);
    // One popup for the refused try and one for the confirmed try; the third run, on a voice in
    // state kStateUnavailable, added none.
    EXPECT_EQ(root->asked.size(), 2u);
}

// Stands in for the check of free storage, so that the result does not depend on the disk of the
// machine.
int RoomEnough(double, const char16_t*) {
    return 1;
}

// The voice page over a real content-update client fetching from a local HTTP server into the save
// folder: a confirmed voice alone (kind 4), then again once that run has finished, then with its support
// file (kind 1). Each run fetches only its own files, though the finished run's thread is still there.
TEST_F(VoicePagesTest, VoicesAreFetchedByTheContentUpdateClientRunAfterRun) {
    // An upper limit for one wait and not a delay: a run that finishes sooner ends the wait
    // sooner.
    constexpr uint32_t kPatienceMs = 60000;
    testsupport::HttpTestServer server;
    ASSERT_TRUE(server.IsRunning());
    testsupport::HttpTestServer::Resource pack;
    // The two files differ in letter and in length, so the saved content tells which of them
    // arrived and whether it is complete.
    pack.body = std::string(3000, 'v');
    server.Serve("/voices/fetchable.pds", pack);
    pack.body = std::string(2000, 's');
    server.Serve("/voices/support.pds", pack);
    std::string list = kVoiceList;
    // Points both voices of the list at the local server; 17 is the length of the text that is
    // searched for. The loop ends only because the server's own address does not contain that
    // text, slash included.
    for (size_t at; (at = list.find("http://127.0.0.1/")) != std::string::npos;)
        list.replace(at, 17, server.Url("/voices/"));
    // Written before InstallVoices(), whose scan then picks up the new addresses.
    m_dir.Write("languagelist.xml", list);
    m_dir.Write("save/.keep", "");
    CWideString save;
    save.AssignNarrow("\\save\\");
    ASSERT_EQ(GetConfigStore()->SetUserDirectory(kSaveFolderKey, save), 1);
    // The address of the support file comes from the configuration and not from the voice list;
    // only the run with support uses it.
    Config_SetUserString("Download", "SupportFileURL", server.Url("/voices/support.pds").c_str());
    CQorHttp::SetStorageCheck(&RoomEnough);
    InstallVoices();
    Documents();
    // A file that is not there reads as an empty string, so a failed download shows up as a plain
    // mismatch.
    auto readSaved = [this](const std::string& name) {
        std::ifstream in(m_dir.File("save/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    {
        // The block makes both objects go before the check of the storage is taken back. The
        // adapter holds the client's address, so it is declared after the client and is destroyed
        // before it.
        OTAData client;
        OTAVoiceDownloads downloads(&client);
        SetVoiceDownloads(&downloads);
        QorWidget* page = Open(u"settings_voicelist");
        ASSERT_NE(page, nullptr);
        // One complete run: remove the old file, have the list scanned, select the voice, start
        // the given handler and wait. An assertion that fails in here leaves only the lambda, and
        // the test goes on with the lines after the call.
        auto fetch = [&](const char16_t* function) {
            // The list is built anew, as after a download: the fetched voice (its pack not unpacked)
            // is downloadable again.
            std::filesystem::remove(m_dir.File("save/fetchable.pds"));
            // The event makes the settings treat their list as outdated, and the scan then starts
            // from the files. Without this the voice would still be marked as being fetched and
            // the page would refuse to ask for it.
            DQorUtil::Instance().GetEventBus()->Send(SpeechSettings::kEventDataChanged, nullptr);
            GetSpeechSettings()->ScanVoices();
            ASSERT_EQ(GetSpeechSettings()->FindVoiceForLanguage(kLanguageUsEnglish, 1).state,
                      VoiceEntry::kStateMissing);
            // Selected again each time, as the rows have been rebuilt.
            Child(page, u"voicespinner")->DataSource()->Select(1);
            Run(function, page);
            // The client works on a thread of its own, so the files and the list of requests may
            // be looked at only after this.
            EXPECT_TRUE(client.WaitForRun(kPatienceMs));
        };

        fetch(u"DownloadSelectedVoice");
        EXPECT_EQ(client.DownloadKind(), kDownloadVoiceOnly);
        EXPECT_EQ(readSaved("fetchable.pds"), std::string(3000, 'v'));
        // The client still remembers the kind of its last run, as seen two lines above, but the
        // adapter must report none once it has finished; otherwise the next request would be
        // queued behind a run that is over.
        EXPECT_EQ(downloads.RunningKind(), VoiceDownloads::kKindNone) << "a finished run runs nothing";

        fetch(u"DownloadSelectedVoice");
        // The file was removed before this run, so its presence proves a new fetch and not a
        // leftover.
        EXPECT_EQ(readSaved("fetchable.pds"), std::string(3000, 'v')) << "the same kind again";

        // The handler of the setup pages takes the voice together with its support file.
        fetch(u"SetVoiceAtSetup");
        EXPECT_EQ(client.DownloadKind(), kDownloadVoiceWithSupport);
        EXPECT_EQ(Narrow(client.GetPendingVoice().name), "Fetchable");
        EXPECT_EQ(readSaved("support.pds"), std::string(2000, 's'));
        std::vector<std::string> targets;
        for (const auto& request : server.Requests())
            targets.push_back(request.target);
        // Two runs with one request each, then the support file ahead of the voice in the third.
        // Four requests in all also show that no run repeated the files of an earlier one.
        EXPECT_EQ(targets, (std::vector<std::string>{"/voices/fetchable.pds", "/voices/fetchable.pds",
                                                     "/voices/support.pds", "/voices/fetchable.pds"}));
        // The pointer is withdrawn while the adapter still exists.
        SetVoiceDownloads(nullptr);
    }
    // The check is shared by the process, so it is put back for the tests that follow.
    CQorHttp::SetStorageCheck(nullptr);
}

TEST_F(VoicePagesTest, AnInstalledVoiceBecomesCurrentAndIsStored) {
    InstallVoices();
    Documents();
    QorWidget* page = Open(u"settings_voicelist");
    ASSERT_NE(page, nullptr);
    Child(page, u"voicespinner")->DataSource()->Select(0);
    Run(u"SetVoice", page);
    char name[64] = {};
    GetConfigStore()->GetString("Speech", "VoiceName", name, sizeof name);
    EXPECT_STREQ(name, "Installed");
    // A voice that is not installed is not made current, and SetVoice fetches nothing.
    Child(page, u"voicespinner")->DataSource()->Select(1);
    Run(u"SetVoice", page);
    GetConfigStore()->GetString("Speech", "VoiceName", name, sizeof name);
    // Still the name from the first call: choosing a voice that is only downloadable leaves the
    // stored one in force.
    EXPECT_STREQ(name, "Installed");
}

TEST_F(VoicePagesTest, TheLanguagePageSelectsTheCurrentLanguageOrShowsThatThereIsNone) {
    InstallVoices();
    Documents();
    QorWidget* page = Open(u"settings_language");
    ASSERT_NE(page, nullptr);
    QorWidget* spinner = Child(page, u"languagespinner");
    ASSERT_NE(spinner, nullptr);
    // English is the current language and the first row.
    EXPECT_EQ(spinner->GetSelectedIndex(), 0);
    EXPECT_FALSE(page->GetChildByName(W(u"NoLanguage"), true)->TestState(kVisible, false));
    Draw("settings_language.png");
    // Picking the language in force writes nothing.
    Run(u"SetLanguage", page);
    // The flag records that the user chose a language, and confirming the one in force does not
    // count as a choice.
    EXPECT_EQ(Setting("Language", "UserSelected"), 0);
}

TEST_F(VoicePagesTest, AnEmptyVoiceListShowsThatThereIsNoLanguage) {
    // Replaces the list that the constructor wrote. No prompt file and no scan are needed, as
    // there is no voice to install.
    m_dir.Write("languagelist.xml", "<?xml version=\"1.0\"?>\n<Catalog><ArrayOfLanguages/></Catalog>\n");
    Documents();
    ASSERT_NE(GetSpeechSettings(), nullptr);
    QorWidget* page = Open(u"settings_language");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(GetSpeechSettings()->LanguageCount(), 0u);
    EXPECT_TRUE(page->GetChildByName(W(u"NoLanguage"), true)->TestState(kVisible, false));
    // With no rows there is no selection, which the spinner reports as -1.
    EXPECT_EQ(Child(page, u"languagespinner")->GetSelectedIndex(), -1);
}

TEST_F(VoicePagesTest, ALanguageWithoutAVoiceIsChosenByItsRowAndCancellingGoesBack) {
    // The voice list holds English and German only: French, the list's fourth row, has no voice.
    m_dir.Write("languagelist.xml",
                "<?xml version=\"1.0\"?>\n<Catalog><ArrayOfLanguages>"
                "<Language Name=\"English\" ID=\"0\"><Voice Name=\"Installed\"/></Language>"
                "<Language Name=\"German\" ID=\"2\"><Voice Name=\"Anna\" Format=\"1\"/>"
                "<Voice Name=\"Jonas\" Format=\"1\"/></Language>"
                "</ArrayOfLanguages></Catalog>\n");
    Documents();
    Language* language = GetLanguage();
    ASSERT_NE(language, nullptr);
    ASSERT_EQ(language->CurrentLanguageId(), kLanguageUsEnglish);
    QorWidget* page = Open(u"settings_language");
    ASSERT_NE(page, nullptr);
    // Both pages are open together, so that the voice list can be watched while the language page
    // changes the language.
    QorWidget* voices = Open(u"settings_voicelist");
    ASSERT_NE(voices, nullptr);
    ASSERT_EQ(Child(voices, u"voicespinner")->GetRowCount(), 1);
    struct Case {
        int32_t row;
        int32_t language;
        int32_t voices;
    };
    // The rows count from 0, with US English in row 0. French has no entry in the voice list and
    // gives 0 voices, German gives its 2, and UK English gives 0 although the list has an English
    // entry, since that one belongs to ID 0.
    const Case cases[] = {{3, kLanguageFrench, 0}, {2, kLanguageGerman, 2}, {1, kLanguageUkEnglish, 0}};
    for (const Case& c : cases) {
        Child(page, u"languagespinner")->DataSource()->Select(c.row);
        Run(u"SetLanguage", page);
        EXPECT_EQ(language->CurrentLanguageId(), c.language) << "row " << c.row;
        EXPECT_EQ(Setting("Language", "UserSelected"), 1);
        // The voice list follows the language.
        UIDataSource* rows = Child(voices, u"voicespinner")->DataSource();
        ASSERT_NE(rows, nullptr);
        // Brings the rows up to date by hand, as nothing is drawn between the change of language
        // and the count.
        rows->Cache_Sync();
        EXPECT_EQ(Child(voices, u"voicespinner")->GetRowCount(), c.voices) << "row " << c.row;
    }
    // The page opened again selects the row of the language in force.
    QorWidget* again = Open(u"settings_language");
    ASSERT_NE(again, nullptr);
    // UK English, row 1, was the last case of the loop.
    EXPECT_EQ(Child(again, u"languagespinner")->GetSelectedIndex(), 1);

    Run(u"CancelVoice", page);
    // Cancelling goes back by one choice, to the language before UK English, and not to the US
    // English that was in force when the first page was opened.
    EXPECT_EQ(language->CurrentLanguageId(), kLanguageGerman);
    // Restores the language that the start of this test asserts.
    language->SetLanguage(kLanguageUsEnglish, false);
}

TEST(CompassRule, ArabicTakesTheQiblaAndOtherLanguagesTheHeading) {
    testsupport::TempDir dir;
    ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    // A store of its own over the program's defaults, with saving turned off before the first
    // write. It has to be made the current instance, because the rule is given only the language
    // and finds the setting itself.
    ConfigStore store(&defaults, "/");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    struct Case {
        int32_t before;
        int32_t language;
        int32_t after;
    };
    // Arabic turns 0 and 1 into 2 and leaves 2 alone; US English turns 2 back into 1 and leaves a
    // compass that is off at 0. The 7 shows that Arabic does not touch a value beyond the known
    // ones.
    const Case cases[] = {
        {1, kLanguageArabic, 2},    {0, kLanguageArabic, 2}, {2, kLanguageUsEnglish, 1},
        {0, kLanguageUsEnglish, 0}, {2, kLanguageArabic, 2}, {7, kLanguageArabic, 7},
    };
    for (const Case& c : cases) {
        Config_SetUserInt("User Settings", "ShowCompass", c.before);
        ApplyCompassRule(c.language);
        EXPECT_EQ(store.GetInt("User Settings", "ShowCompass"), c.after) << c.before << " to " << c.language;
    }
    // The store is a local variable, so it is withdrawn before it goes out of scope.
    SetConfigStoreInstance(nullptr);
    ConfigDefaults::DestroyAll(defaults);
}

TEST(VolumePosition, PositionsWithAndWithoutVibration) {
    struct Case {
        int32_t level;
        bool vibrate;
        bool can;
        int32_t position;
    };
    // With a vibration device position 1 is taken by vibration alone, so an audible level moves up
    // by one: 3 gives 4 and 5 gives 6. The vibrate flag counts only at level 0, where it decides
    // between 0 and 1. Without the device the position is the level. Levels out of range end at
    // the limits: 9 at 6 and -2 at 0.
    const Case cases[] = {{0, false, true, 0}, {0, true, true, 1},   {3, false, true, 4},
                          {5, true, true, 6},  {3, true, false, 3},  {0, true, false, 0},
                          {9, false, true, 6}, {-2, false, false, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VolumePosition(c.level, c.vibrate, c.can), c.position)
            << c.level << " " << c.vibrate << " " << c.can;
}

TEST_F(VoicePagesTest, TheVolumePageOpensAtTheSavedPositionAndCancelPutsItBack) {
    Documents();
    Speech& speech = Speech::Instance();
    ASSERT_NE(GetSpeechMgr(), nullptr);
    // The handle reaches the slider's progress by its name, so the test reads the same range and
    // position that the page sets.
    ProgressHandle control("VolumeCtrl");
    ASSERT_NE(control.GetProgress(), nullptr);

    // Level 0, vibration off: position 0, and cancel restores silence without vibration.
    speech.SetVolumeLevel(0, false);
    Config_SetUserInt("Speech", "VolumeMultiplier", 0);
    Config_SetUserInt("Speech", "VibrateInstructions", 0);
    QorWidget* page = Open(u"settings_volume");
    ASSERT_NE(page, nullptr);
    // Levels 0 to 5 and the extra place for vibration.
    EXPECT_EQ(control.GetProgress()->Range(), 6);
    EXPECT_EQ(control.GetPosition(), 0);
    EXPECT_FALSE(Child(page, u"Vibratelabel")->TestState(kVisible, false));
    // Changes the live volume as moving the slider would, which gives the cancel something to
    // undo.
    speech.SetVolumePosition(4, false);
    Run(u"OnCancelVolumeSettings", page);
    EXPECT_EQ(speech.GetVolumeLevel(), 0);
    EXPECT_FALSE(speech.vibrate.load());

    // Vibration on: position 1 with the vibrate widgets shown; saving there keeps it.
    Config_SetUserInt("Speech", "VibrateInstructions", 1);
    // The load handler is run again on the open page, which reads the settings anew without
    // building the page a second time.
    Run(u"OnLoadVolumeSettings", page);
    EXPECT_EQ(control.GetPosition(), 1);
    EXPECT_TRUE(Child(page, u"Vibratelabel")->TestState(kVisible, false));
    Draw("settings_volume.png");
    // Cleared on purpose, so that the 1 expected below can come only from the save.
    Config_SetUserInt("Speech", "VibrateInstructions", 0);
    Run(u"SaveVolumeSettings", page);
    EXPECT_EQ(Setting("Speech", "VibrateInstructions"), 1);

    // Level 3 opens at 4.
    speech.SetVolumeLevel(3, false);
    // An audible level, so the slider leaves the place for vibration and the label is hidden
    // again.
    Run(u"OnLoadVolumeSettings", page);
    EXPECT_EQ(control.GetPosition(), 4);
    EXPECT_FALSE(Child(page, u"Vibratelabel")->TestState(kVisible, false));

    // Without the capability: range 5, the position is the level.
    speechtest::VibrationAvailable() = false;
    Run(u"OnLoadVolumeSettings", page);
    EXPECT_EQ(control.GetProgress()->Range(), 5);
    EXPECT_EQ(control.GetPosition(), 3);
    // Put back, since the switch is shared with the other tests of the process.
    speechtest::VibrationAvailable() = true;
}

TEST_F(VoicePagesTest, SpokenHelpOffStopsAtOnce) {
    Documents();
    SpeechMgr* manager = GetSpeechMgr();
    ASSERT_NE(manager, nullptr);
    QorWidget* page = Open(u"settings_speech");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Child(page, u"EnableEchoCheckbox")->TestState(kVisible, false));
    Draw("settings_speech.png");
    // The page hides this box when no engine is available, and then there is nothing to switch.
    // The picture has been drawn by now, so it is written in either case.
    if (!Child(page, u"TtsHelpCheckbox")->TestState(kVisible, false))
        GTEST_SKIP() << "no text-to-speech engine";
    // Turned on directly in the manager, so that the false expected below shows that the handler
    // reached the running manager and did more than store the setting.
    manager->ttsHelp.store(true);
    Check(page, u"TtsHelpCheckbox", false);
    Run(u"SetSpeech", page);
    EXPECT_FALSE(manager->ttsHelp.load());
    EXPECT_EQ(Setting("Speech", "ttsHelp"), 0);
}

// The pages follow one pattern: set the controlling box or row, run the page's update handler,
// then look at the widgets that depend on it. Each page is closed before the next one is opened.
TEST_F(VoicePagesTest, TheWarningPagesEnableTheirDependentWidgets) {
    Documents();
    // The speed limit not shown: spin and sound disabled on load, the next click decides.
    Config_SetUserInt("Speed Warnings", "DisplaySpeedLimit", 1);
    QorWidget* page = Open(u"settings_speed");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Disabled(page, u"speedwarningspin"));
    EXPECT_TRUE(Disabled(page, u"speedwarningsound"));
    Draw("settings_speed.png");
    Check(page, u"speedwarning", true);
    Run(u"OnClickSetSpeedWarning", page);
    EXPECT_FALSE(Disabled(page, u"speedwarningspin"));
    EXPECT_FALSE(Disabled(page, u"speedwarningsound"));
    m_root->CloseDialog(page, 0, 1);

    page = Open(u"settings_safetyalerts");
    ASSERT_NE(page, nullptr);
    // On first and then off, so that both directions are seen; the picture drawn afterwards shows
    // the page with the alerts off.
    for (bool on : {true, false}) {
        Check(page, u"EnableAlerts", on);
        Run(u"UpdateSafetyAlerts", page);
        EXPECT_EQ(Disabled(page, u"alerts_ahead"), !on);
    }
    Draw("settings_safetyalerts.png");
    m_root->CloseDialog(page, 0, 1);

    page = Open(u"settings_laneassist");
    ASSERT_NE(page, nullptr);
    Check(page, u"displayassistnearexit", true);
    Run(u"UpdateLaneAssistSetting", page);
    EXPECT_FALSE(Disabled(page, u"ladistcriteriaspin"));
    EXPECT_FALSE(Disabled(page, u"lahidedistcriteriaspin"));
    Draw("settings_laneassist.png");
    m_root->CloseDialog(page, 0, 1);

    page = Open(u"settings_safetyview");
    ASSERT_NE(page, nullptr);
    // This list is judged by its selected row and not by a toggled state, so the test selects and
    // clears through the data source instead of calling Check().
    Child(page, u"displaymapnearturn")->DataSource()->Select(0);
    Run(u"UpdateSafetyViewSetting", page);
    EXPECT_FALSE(Disabled(page, u"distcriteriaspin"));
    Child(page, u"displaymapnearturn")->DataSource()->ClearSelection();
    Run(u"UpdateSafetyViewSetting", page);
    EXPECT_TRUE(Disabled(page, u"distcriteriaspin"));
    Draw("settings_safetyview.png");
    m_root->CloseDialog(page, 0, 1);

    page = Open(u"settings_poiapproach");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Disabled(page, u"SelectPOIs")) << "the box loads off without its binding";
    Check(page, u"EnableCheckbox", true);
    Run(u"UpdatePOIAlertWidgets", page);
    EXPECT_FALSE(Disabled(page, u"SelectPOIs"));
    EXPECT_FALSE(Disabled(page, u"ReportPoiSpin"));
    Draw("settings_poiapproach.png");
}

TEST_F(VoicePagesTest, TurnWarningsKeepMileLabelsWithoutATripInTheView) {
    Documents();
    // Set before the page is opened, because the labels are made while it loads.
    Config_SetUserInt("User Settings", "DistUnits", 1);
    QorWidget* page = Open(u"settings_guidance");
    ASSERT_NE(page, nullptr);
    QorWidget* two = Child(page, u"twomile");
    ASSERT_NE(two, nullptr);
    // The label is the text of the button's first child and not of the button itself.
    ASSERT_NE(two->Child(0), nullptr);
    EXPECT_EQ(Narrow(two->Child(0)->Text()), "2 miles");
    Draw("settings_guidance.png");
}

// The check is that each page opens from its document and can be drawn; what the widgets show is
// left to the pictures.
TEST_F(VoicePagesTest, TheOtherPagesDraw) {
    Documents();
    for (const char16_t* name : {u"settings_voice", u"settings_poi", u"settings_poi_alerts"}) {
        QorWidget* page = Open(name);
        ASSERT_NE(page, nullptr);
        Draw(Narrow(W(name)) + ".png");
        m_root->CloseDialog(page, 0, 1);
    }
    QorWidget* popup = Open(u"ota_popup_voicedownloadconfirm");
    ASSERT_NE(popup, nullptr);
    Draw("ota_popup_voicedownloadconfirm.png");
}

// The effective flag word of a category of the module's tree.
int32_t Mask(uint16_t id) {
    // Gives -1 for a category that cannot be found. The marker for an active override is masked
    // out, so that the comparisons see a change in the type bits and not the mere fact that an
    // override was made.
    POICategoryRef category;
    if (!POISetManager_Get()->GetCategory(id, category) || category.IsNull()) return -1;
    return category->GetEffectiveMask() & ~POITypeBits::kOverrideActive;
}

// The modules the place pages start, held for the test and shut down before the utility module goes.
struct PlaceModulesHeld {
    // Taken with the places first and the alerts second, and released the other way round.
    PlaceModulesHeld() {
        POIModule::Instance().AddRef();
        AlertMgrModule::Instance().AddRef();
    }
    ~PlaceModulesHeld() {
        AlertMgrModule::Instance().Release();
        POIModule::Instance().Release();
    }
};

TEST_F(VoicePagesTest, ThePlacePagesChangeOnlyTheirOwnBitOfTheImportedCategories) {
    const std::string extract = mapsettest::OsmExtract("monaco.osm.pbf");
    if (!mapsettest::HaveOsmExtract(extract)) GTEST_SKIP() << "no Monaco extract";
    OsmImportOptions options;
    options.poiCategoryFile = std::string(TROVELA_SOURCE_DIR) + "/content/poi/categories.txt";
    std::string error;
    // The import may be shared with other tests, but its result is placed in this test's folder,
    // where the category bits can be changed.
    ASSERT_TRUE(testsupport::ImportOsmExtractShared(extract, options, m_dir.File("import"), &error))
        << error;
    // From here on the device path "\\import\\..." used below and m_dir.File("import") name the
    // same folder.
    platform::fs::SetDeviceRoot(m_dir.Path());
    // A local of the test, so the modules are released when its body ends, before the fixture's
    // destructor shuts down the rest.
    PlaceModulesHeld held;
    std::string places;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception, and the
    // assertion after it reports the failure.
    for (const auto& region : std::filesystem::directory_iterator(m_dir.File("import"), ec))
        if (std::filesystem::is_directory(region.path() / "places"))
            places = "\\import\\" + region.path().filename().string() + "\\places";
    ASSERT_FALSE(places.empty());
    POISetManager* manager = POISetManager_Get();
    ASSERT_NE(manager, nullptr);
    CWideString folder;
    folder.AssignNarrow(places.c_str());
    ASSERT_GT(manager->ScanFolder(folder), 0);
    CDynArray<uint16_t> ids{64};
    POICategory::CollectIds(manager->GetCategoryTree(0), ids);
    std::vector<uint16_t> rows;
    // The first three categories beyond the tree's root will do, since the test sets the bits it
    // needs itself.
    for (uint32_t i = 0; i < ids.Count() && rows.size() < 3; ++i)
        if (ids[i] > kPOITreeRootId) rows.push_back(ids[i]);
    ASSERT_EQ(rows.size(), 3u);
    // The second may not be alerted; the third is not drawn.
    manager->SetCategoryTypeBits(rows[1], POITypeBits::kMayAlert, false);
    manager->SetCategoryTypeBits(rows[2], POITypeBits::kDrawn, false);
    // Taken after the two bits were cleared, so the later expectations are relative to the
    // prepared state, whatever bits the import gave the categories.
    const int32_t before[] = {Mask(rows[0]), Mask(rows[1]), Mask(rows[2])};
    Documents();

    // Fills the page's group by hand with a row of text "0" and one row per category, each holding
    // its id as text, and then runs the load handler that sets the rows' states. Category rows[i]
    // is therefore found in row i + 1. Returns null when the page has no such group.
    auto fill = [&](QorWidget* page) {
        QorWidget* group = page->GetChildByName(W(u"PoiTypeGroup"), true);
        EXPECT_NE(group, nullptr);
        if (group == nullptr) return group;
        for (const std::string& text :
             {std::string("0"), std::to_string(rows[0]), std::to_string(rows[1]), std::to_string(rows[2])}) {
            CWideString row;
            row.AssignNarrow(text.c_str());
            group->AddRow(row);
        }
        Run(u"LoadPOISelectSettingPage", page);
        return group;
    };
    auto rowDisabled = [](QorWidget* group, uint32_t i) {
        QorWidget* row = group->DataSource()->GetRowWidget(i);
        return row != nullptr && row->TestState(kDisabled, false);
    };

    // The display page: rows selected by bit 1, none disabled; saving with the first off clears only its
    // bit 1.
    QorWidget* page = Open(u"settings_poi");
    ASSERT_NE(page, nullptr);
    QorWidget* group = fill(page);
    ASSERT_NE(group, nullptr);
    // Row 1 is rows[0], which is drawn; row 3 is rows[2], whose bit was cleared above.
    EXPECT_TRUE(group->DataSource()->IsSelected(1));
    EXPECT_FALSE(group->DataSource()->IsSelected(3));
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(rowDisabled(group, i)) << i;
    group->DataSource()->GetRowWidget(1)->SetState(kToggled, false);
    Run(u"SavePOISettingsPage", page);
    EXPECT_EQ(Mask(rows[0]), before[0] & ~POITypeBits::kDrawn);
    // This row was saved as well, but its box was not changed, so its flags must come out as they
    // were.
    EXPECT_EQ(Mask(rows[1]), before[1]);
    m_root->CloseDialog(page, 0, 1);
    // Carries out the deferred deletion now, so that the first page and its rows are gone before
    // the second page, with a group of the same name, is opened.
    m_root->FlushDeletions();

    // The alert page: the category that may not be alerted is disabled; saving writes only bit 0x20.
    page = Open(u"settings_poi_alerts");
    ASSERT_NE(page, nullptr);
    group = fill(page);
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(rowDisabled(group, 1));
    // Row 2 is rows[1], which lost kMayAlert at the start; the display page above did not disable
    // it for that.
    EXPECT_TRUE(rowDisabled(group, 2));
    group->DataSource()->GetRowWidget(1)->SetState(kToggled, true);
    Run(u"SavePOISettingsPage", page);
    // Both saves are visible here: the display page took kDrawn away and the alert page added
    // kApproachAlert without bringing kDrawn back.
    EXPECT_EQ(Mask(rows[0]), (before[0] & ~POITypeBits::kDrawn) | POITypeBits::kApproachAlert);
    // The alert bit is masked out on both sides, so this speaks only of the other bits, which the
    // alert page must leave alone.
    EXPECT_EQ(Mask(rows[2]) & ~POITypeBits::kApproachAlert, before[2] & ~POITypeBits::kApproachAlert);
    EXPECT_EQ(Mask(rows[2]) & POITypeBits::kDrawn, 0);
}

} // namespace
