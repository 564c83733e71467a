// The diagnostics pane and the memory page: the report texts from fixed figures, which widgets of the
// project's own root pane each switch shows, the memory page's text, the spoken test phrase on a
// recording speech module, and both drawn from the project's documents and styles into the gallery.
#include "app/AppDiagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "StyleSheetText.h"
#include "app/UIHandlers.h"
#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "speech/tests/SpeechFixture.h"
#include "testsupport/Gallery.h"
#include "widgets/QorDlg.h"
#include "widgets/tests/DrawnRootFixture.h"
#include "widgets/tests/GuiRootFixture.h"
#include "widgets/tests/KeyboardFixture.h"

namespace {

using namespace uitest;

std::string Text(const CWideString& text) {
    return text.GetNarrowText();
}

// Fixed figures; the counters of the calls say what the pane asked.
class FixedFacts final : public DiagnosticsFacts {
public:
    // Makes these figures the program's source of diagnostics for as long as the object lives, and
    // the destructor takes them out again. There is one source at a time, so a test should hold
    // only one such object.
    FixedFacts() { SetDiagnosticsFacts(this); }
    ~FixedFacts() override { SetDiagnosticsFacts(nullptr); }

    PaneGpsReport Gps() override { return gps; }
    ActivityCounters MessengerCounters() override { return messenger; }
    PaneFlowReport Flow() override { return flow; }
    int32_t StartupMemoryKB() override { return 131072; }
    int32_t MemoryLevel() override { return 3; }
    // Budget and size are computed from the cache's number, so each row of the report shows which
    // cache it asked for: "Link [41 | 1004]" can only come from number 4, as 10 * 4 + 1 and 1000 +
    // 4.
    int32_t CacheBudgetKB(uint32_t cache) override { return int32_t(1000 + cache); }
    double PhysicalMemoryKB() override { return physical; }
    int32_t CacheSizeKB(uint32_t cache) override { return int32_t(10 * cache + 1); }
    int32_t CityDrawerKB() override { return 0; }
    CWideString CurrentWidgetText() override { return W(u"menu_main"); }
    bool SpeechActive() override { return speaking; }
    PaneAlert Alert() override { return alert; }
    CWideString TopDialogName() override { return W(top); }

    PaneGpsReport gps;
    ActivityCounters messenger;
    PaneFlowReport flow;
    double physical = 81234.0;
    bool speaking = false;
    PaneAlert alert;
    const char16_t* top = u"menu_main";
};

// Fractions are cut and not rounded, so 999999.99 gives 999,999 and -1234.5 gives -1,234. Eight
// digits are still grouped, while 123456789 comes back without separators.
TEST(AppDiagnosticsText, FormatThousandsGroupsUpToNineDigits) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1234.5, "1,234"},         {999999.99, "999,999"},     {12345678.9, "12,345,678"},
        {123456789.0, "123456789"}, {-1234.5, "-1,234"},        {0, "0"},
        {999.0, "999"},             {1000000.0, "1,000,000"},   {DBL_MAX, nullptr},
    };
    for (const Case& c : cases) {
        const std::string text = Text(FormatThousands(c.value));
        // DBL_MAX has 309 digits before the point, far more than the short text holds, so for it
        // only the length limit is checked and the null text marks that case.
        if (c.text != nullptr) EXPECT_EQ(text, c.text) << c.value;
        else EXPECT_LE(text.size(), diagnostics::kShortTextChars) << "cut to the buffer, no separators";
    }
}

// The time is a number read as hhmmss, and each part is folded by itself without carrying over. So
// 253015 gives 25 mod 24 = 1, hence 01:30:15, and 999999 gives 99 mod 24 = 3 and 99 mod 60 = 39,
// hence 03:39:39. A negative time shows as zero. Fix type 1 reads 2D, 2 reads 3D, and 0 and 3 both
// read none.
TEST(AppDiagnosticsText, TheGpsReportFoldsTimesAndNamesTheFix) {
    struct Case {
        PaneGpsReport fix;
        const char* text;
    };
    const Case cases[] = {
        {{1.25, 2, 43.7384176, 7.4246158, 253015},
         "HDOP [1.2]\nFix [3D]\nLat [43.7384176]\nLon [7.4246158]\nTime [01:30:15]"},
        {{9999, 1, -33.5, -70.25, 999999}, "HDOP [9999.0]\nFix [2D]\nLat [-33.5000000]\nLon [-70.2500000]\nTime [03:39:39]"},
        {{0, 0, 0, 0, -1}, "HDOP [0.0]\nFix [none]\nLat [0.0000000]\nLon [0.0000000]\nTime [00:00:00]"},
        {{0, 3, 0, 0, 120000}, "HDOP [0.0]\nFix [none]\nLat [0.0000000]\nLon [0.0000000]\nTime [12:00:00]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(GpsInfoText(c.fix)), c.text);
}

// The counts lie around the limits of signed and unsigned 32-bit numbers: 2147483648 would print
// as negative if it were treated as signed.
TEST(AppDiagnosticsText, CountersNearTheirLimitAndAveragesWithoutRequests) {
    ActivityCounters live;
    live.sentMessages = 2147483647u;
    live.sentBytes = 2147483648u;
    live.receivedMessages = 4294967295u;
    live.receivedBytes = 7;
    live.connectionRequests = 2;
    EXPECT_EQ(Text(LiveInfoText(live)),
              "2147483647 Sent Msgs\n2147483648 Sent Bytes\n4294967295 Recv Msgs\n7 Recv Bytes\n2 Connects");

    // No requests at all: the averages must come out as 0 and not divide by the zero count.
    FlowDiagnostics none;
    EXPECT_EQ(Text(FlowTrafficImageInfoText(none)),
              "Traffic Image Overlays\nNum Reqs: 0\nTime (last): 0\nTime (tot): 0\nTime (avg): 0\nBytes (last): 0\n"
              "Bytes (tot): 0\nBytes (avg): 0");
    FlowDiagnostics three;
    // Averages are whole-number divisions: 100 / 3 gives 33, and 4294967295 / 3 gives 1431655765,
    // which only works if the total is kept unsigned.
    three.imageRequests = 3;
    three.lastImageMs = 40;
    three.totalImageMs = 100;
    three.lastImageBytes = 2000;
    three.totalImageBytes = 4294967295u;
    EXPECT_EQ(Text(FlowTrafficImageInfoText(three)),
              "Traffic Image Overlays\nNum Reqs: 3\nTime (last): 40\nTime (tot): 100\nTime (avg): 33\nBytes (last): "
              "2000\nBytes (tot): 4294967295\nBytes (avg): 1431655765");

    PaneFlowReport flow;
    flow.tmcJobs = 2;
    flow.cachedGrids = 14;
    flow.tmcSets = 230;
    // 1500 thousandths are one hour and 500 * 60 / 1000 = 30 minutes; 1750 gives 45 minutes in the
    // same way. The recalculated time is left at its default and shows as zero.
    flow.ettOriginal = 1500; // thousandths of an hour
    flow.ettReal = 1750;
    EXPECT_EQ(Text(FlowTrafficInfoText(flow)),
              "Num TMC Jobs: 2\nNum Cached Grids: 14\nNum TMC Sets: 230\nETT Original: 1h : 30m\nETT Real: 1h : 45m\n"
              "ETT Recalced: 0h : 0m");
}

TEST(AppDiagnosticsText, TheMemoryReportShowsNoChangeTheFirstTime) {
    FixedFacts facts;
    // Carries the last physical memory figure from one report to the next. The first report has
    // nothing to compare with and shows 0, padded to five characters.
    MemoryReportState state;
    const std::string first = Text(MemoryReportText(facts, state));
    EXPECT_EQ(first, "StartupMemKB [131,072]\n"
                     "PhysMem [81,234] (    0) \n"
                     "\nCache Sizes KB:\n"
                     "Image [11 | 1001]\n"
                     "Link [41 | 1004]\n"
                     "Grid [1 | 1000]\n"
                     "Polygon [21 | 1002]\n"
                     "ImgPreload [31 | 1003]\n"
                     "CityDrawer [0 | ?]\n"
                     "Widget [menu_main]\n"
                     "MemLevel [3]\n");
    // The second report, with the same state object, shows the difference: 80000 - 81234 = -1234.
    facts.physical = 80000.0;
    const std::string second = Text(MemoryReportText(facts, state));
    EXPECT_NE(second.find("PhysMem [80,000] (-1234) \n"), std::string::npos) << second;
}

// The project's own root pane on a root that draws nowhere, refreshed by its UI function.
class PaneTest : public GuiRootTest {
protected:
    // Builds the root over the given pane document, binds the shell's functions and picks up the
    // pane that the root made. The functions have to be bound before Refresh, which looks one of
    // them up by name.
    void Pane(const std::string& document) {
        Root({{"pane_main", document},
              Dialog("menu_main"),
              {"guimain", ReadSourceFile("content/ui/guimain.cfg")}});
        BindShellUIHandlers(m_root, 1);
        BindShellUIHandlers(m_root, 0);
        m_pane = dynamic_cast<QorRootPane*>(m_root->GetRootPane());
        ASSERT_NE(m_pane, nullptr);
        // This state is shared by the whole process. Without the reset a memory report would show
        // its change against the figure of an earlier test.
        PaneMemoryReportState() = MemoryReportState{};
    }
    // Calls the update function straight through its registered name, so a test decides when the
    // pane takes in new settings and figures.
    void Refresh() { m_root->GetUIFunction(W(u"UpdatePaneDiagnostics"))(m_pane, m_pane); }
    // Names the pane's direct children whose own visible flag is set, in the order of the pane's
    // children. It looks at the flag only, not at whether anything was drawn.
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < m_pane->GetChildCount(); ++i)
            if (m_pane->Child(i)->TestState(WidgetState::kVisible, false)) names.push_back(Narrow(m_pane->Child(i)->Name()));
        return names;
    }
    std::string TextOf(const char16_t* name) { return Narrow(m_pane->FindChild(W(name), true)->Text()); }
    // Writes all four switches each time, so none stays on from the case before. The pane reads
    // them again at the next refresh; the root need not be made anew.
    static void Settings(bool gps, bool live, bool flow, bool images) {
        Config_SetUserInt("Internal", "DisplayGPSDiagnostics", gps);
        Config_SetUserInt("Internal", "DisplayLiveDiagnostics", live);
        Config_SetUserInt("Internal", "DisplayFlowTrafficDiagnostics", flow);
        Config_SetUserInt("Internal", "DisplayFlowTrafficImageDiagnostics", images);
    }

    FixedFacts m_facts;
    QorRootPane* m_pane = nullptr;
};

TEST_F(PaneTest, EachSwitchShowsItsReportAndWithAllOffOnlyVoiceAndAlertShow) {
    Pane(ReadSourceFile("content/ui/pane_main.cfg"));
    // Speech and the status alert stay on through the whole test, which is why the voice and alert
    // widgets are expected beside the reports in each case.
    m_facts.speaking = true;
    m_facts.alert.statusApplies = true;
    m_facts.alert.statusText = W(u"Connecting to Live");
    Refresh();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"VoiceBackground", "voiceinfo", "AlertPopup"}));
    EXPECT_EQ(TextOf(u"AlertPopup"), "Connecting to Live");

    m_facts.gps = {2.0, 2, 43.5, 7.25, 253015};
    struct Case {
        bool gps, live, flow, images;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> always = {"VoiceBackground", "voiceinfo", "AlertPopup"};
    const Case cases[] = {
        {true, false, false, false, {"DiagnosticBackground", "GPSInfo"}},
        {false, true, false, false, {"DiagnosticBackground", "LiveInfo"}},
        {false, false, true, false, {"DiagnosticBackground", "FlowTrafficInfo"}},
        {false, false, false, true, {"DiagnosticBackground", "FlowTrafficImageInfo"}},
        {true, true, true, true,
         {"DiagnosticBackground", "GPSInfo", "LiveInfo", "FlowTrafficInfo", "FlowTrafficImageInfo"}},
    };
    for (const Case& c : cases) {
        Settings(c.gps, c.live, c.flow, c.images);
        Refresh();
        std::vector<std::string> expected = c.shown;
        expected.insert(expected.end(), always.begin(), always.end());
        std::vector<std::string> shown = Shown();
        // Both lists are sorted because the expected one puts the reports first, whatever the
        // order in the document; here only the set of shown widgets matters.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.gps << c.live << c.flow << c.images;
    }
    EXPECT_NE(TextOf(u"GPSInfo").find("Fix [3D]"), std::string::npos);
    EXPECT_NE(TextOf(u"GPSInfo").find("Time [01:30:15]"), std::string::npos);

    // The memory flag shows the memory report and takes the voice indicator away.
    Settings(false, false, false, false);
    // The pane is brought up to date by this call alone, with no Refresh after it. Speech is still
    // marked as playing, so the missing voice widgets are due to the memory report and not to
    // silence.
    m_pane->SetDiagnostics(true);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"MemoryBackground", "MemoryText", "AlertPopup"}));
    EXPECT_NE(TextOf(u"MemoryText").find("PhysMem [81,234] (    0)"), std::string::npos) << "no change at first";
}

// The status text wins over the notice of friends online, except while the friend list is the top
// dialog, where the notice is used. On navdlg_2d the popup stays hidden although friends came
// online.
TEST_F(PaneTest, TheAlertPopupPrefersTheStatusAndKeepsOffTheDrivingScreen) {
    Pane(ReadSourceFile("content/ui/pane_main.cfg"));
    struct Case {
        bool status, friends, messages;
        const char16_t* top;
        bool shown;
        const char* text;
    };
    const Case cases[] = {
        {false, false, false, u"menu_main", false, ""},
        {true, true, false, u"menu_main", true, "status"},
        {true, false, false, u"amicor_friendlist", true, "online"},
        {false, true, false, u"menu_main", true, "online"},
        {false, true, false, u"navdlg_2d", false, "online"},
    };
    for (const Case& c : cases) {
        // Starts each case from an empty alert, so that no flag or text of the case before can
        // decide the outcome.
        m_facts.alert = PaneAlert{};
        m_facts.alert.statusApplies = c.status;
        m_facts.alert.statusText = W(u"status");
        // For the friend list case this turns the friends flag on although the table says false.
        // Both reasons then apply at once, and the text "online" shows that the status was passed
        // over on that screen.
        m_facts.alert.friendsCameOnline = c.friends || (c.status && Narrow(W(c.top)) == "amicor_friendlist");
        m_facts.alert.onlineNotice = W(u"online");
        m_facts.alert.messagesWait = c.messages;
        m_facts.top = c.top;
        Refresh();
        QorWidget* popup = m_pane->FindChild(W(u"AlertPopup"), true);
        EXPECT_EQ(popup->TestState(WidgetState::kVisible, false), c.shown) << Narrow(W(c.top));
        // The text is compared only when the popup shows, so the text given for a hidden case is
        // not checked.
        if (c.shown) EXPECT_EQ(Narrow(popup->Text()), c.text);
    }
}

TEST_F(PaneTest, AMissingWidgetIsSkipped) {
    // The document has just one of the widgets the pane looks for, and it starts hidden. With
    // everything switched on the pane must pass over the absent ones and still show this one.
    Pane("[this]\n[GPSInfo]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 100 80\"\n\"visible\"=0\n");
    Settings(true, true, true, true);
    m_facts.speaking = true;
    m_pane->SetDiagnostics(true);
    Refresh();
    EXPECT_EQ(Shown(), std::vector<std::string>{"GPSInfo"});
}

// The memory page and the pane drawn from the project's documents and styles: both into the gallery.
class DiagnosticsDrawTest : public DrawnRootTest {
protected:
    static constexpr int32_t kScreenW = 800;
    static constexpr int32_t kScreenH = 480;

    DiagnosticsDrawTest() : DrawnRootTest(kScreenW, kScreenH) {
        m_graphics.SetLayoutClass(8);
        m_graphics.SetScale(128);
        std::string sheet, error;
        // The style text is compiled and written to the test's folder before the module, the
        // display and the root come up, so whichever of them loads the styles finds the sheet
        // there.
        EXPECT_TRUE(stylesheet::Compile(ReadSourceFile("content/styles/guistyles.txt"), &sheet, &error)) << error;
        m_dir.Write("skin/guistyles.stb", sheet);
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
        std::vector<packwriter::Entry> documents;
        for (const char* name : {"pane_main", "memorystats", "guimain", "guidata"})
            documents.push_back({name, ReadSourceFile(std::string("content/ui/") + name + ".cfg")});
        documents.push_back({"error", "[this]\n"});
        // The documents must be in the pack before the root is made below, since its pane and the
        // memory page are built from them.
        WritePack(documents);
        Manager();
        // The cache is shared across tests, so its directories and display class are set again for
        // this display. It may be null, and then there is nothing to set.
        if (ImageCache* cache = GetImageCache()) {
            cache->ResetImageDirectories();
            cache->SetDisplayClass();
        }
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        BindShellUIHandlers(m_root, 1);
        BindShellUIHandlers(m_root, 0);
        PaneMemoryReportState() = MemoryReportState{};
    }
    ~DiagnosticsDrawTest() override {
        // Taken down in the reverse order of the constructor: the root first, then the cached
        // images, the display, and last the reference to the module. The window and the facts are
        // members, so they go only after all of this.
        DeleteRoot();
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
    }
    void Draw(const std::string& picture) {
        // Forces a full repaint, so the picture shows the whole screen and not just what changed
        // since the last one. The pixels are written to the gallery; no test here compares them.
        m_root->SetForceRepaint(true);
        m_root->UpdateScreen();
        testsupport::WriteGalleryRgb565(picture, Pixels(), kScreenW, kScreenH);
    }

    FixedFacts m_facts;
    // As a member it is made before the constructor's body runs, so its handle is ready when
    // OpenDisplay needs it.
    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(DiagnosticsDrawTest, TheMemoryPageAndThePaneOverIt) {
    QorWidget* page = m_root->ShowDialog(W(u"memorystats"), true);
    ASSERT_NE(page, nullptr);
    QorWidget* text = page->FindChild(W(u"MemoryText"), true);
    ASSERT_NE(text, nullptr);
    // Nothing but ShowDialog has run so far, so the page fills in its own text as it is shown.
    EXPECT_NE(Narrow(text->Text()).find("StartupMemKB [131,072]\n"), std::string::npos) << "filled when shown";
    Draw("memorystats.png");

    Config_SetUserInt("Internal", "DisplayGPSDiagnostics", 1);
    Config_SetUserInt("Internal", "DisplayLiveDiagnostics", 1);
    Config_SetUserInt("Internal", "DisplayFlowTrafficDiagnostics", 1);
    Config_SetUserInt("Internal", "DisplayFlowTrafficImageDiagnostics", 1);
    // The time 93015 has only five digits and stands for 09:30:15; the hour has no leading zero in
    // the number.
    m_facts.gps = {1.1, 2, 43.7384176, 7.4246158, 93015};
    auto* pane = dynamic_cast<QorRootPane*>(m_root->GetRootPane());
    ASSERT_NE(pane, nullptr);
    m_facts.alert.statusApplies = true;
    m_facts.alert.statusText = W(u"Connecting to Live");
    // Also makes the pane read the four switches set above, as the visible GPS report shows, with
    // the memory report shown at the same time.
    pane->SetDiagnostics(true);
    QorWidget* gps = pane->FindChild(W(u"GPSInfo"), true);
    ASSERT_NE(gps, nullptr);
    EXPECT_TRUE(gps->TestState(WidgetState::kVisible, false));
    Draw("pane_diagnostics.png");

    // Without the memory report the voice indicator shows while speech plays.
    m_facts.speaking = true;
    // Speech has to be marked as playing before this call, because the call is what makes the pane
    // ask again.
    pane->SetDiagnostics(false);
    Draw("pane_diagnostics_voice.png");
}

// The test field's phrase goes to the speech queue as an on-request text (class 17), spoken by the
// active player on the speech thread.
class PhraseConcurrentTest : public GuiRootTest {
protected:
    PhraseConcurrentTest() {
        // The record of calls is shared by the tests that use it, so it is emptied before anything
        // can speak.
        speechtest::Calls().Clear();
        Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
        Speech::SetPlayerFactory(kPlayerOgg, &speechtest::MakeRecordingPlayer<kPlayerOgg>);
        Speech::SetPlayerFactory(kPlayerTts, &speechtest::MakeRecordingPlayer<kPlayerTts>);
        Speech::SetPlayerFactory(kPlayerVibration, &speechtest::MakeRecordingPlayer<kPlayerVibration>);
        // The reference is taken after the four factories are set, so players made from here on
        // are the recording ones and nothing reaches a real sound device.
        Speech::Instance().AddRef();
    }
    ~PhraseConcurrentTest() override {
        // The module goes first, while the factories and the call record that its players report
        // to are still in place; only then are the factories cleared.
        Speech::Instance().Release();
        for (int32_t id : {kPlayerWav, kPlayerOgg, kPlayerTts, kPlayerVibration})
            Speech::SetPlayerFactory(id, nullptr);
        speechtest::Calls().Release();
    }
};

TEST_F(PhraseConcurrentTest, TheTypedPhraseIsSaidAsAnOnRequestText) {
    Root({{"tts_test", "[this]\n\"widget\"=\"testdlg\"\n[TTSEntry]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 100 20\"\n"}});
    BindShellUIHandlers(m_root, 1);
    BindShellUIHandlers(m_root, 0);
    QorWidget* page = Show(u"tts_test");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(GetSpeechMgr(), nullptr);
    Speech::Instance().SelectPlayer(kPlayerTts);
    UIFunction say = m_root->GetUIFunction(W(u"OnClickCreateAPhrase"));
    // The entry field is still empty here. If this call queued a phrase anyway, it would come
    // before the real one and the checks on the first call and its text would fail.
    say(page, page);
    page->FindChild(W(u"TTSEntry"), true)->SetText(W(u"Turn left at the castle"));
    say(page, page);
    // Speaking happens on another thread, so the test waits for the call to arrive before it
    // copies the record.
    ASSERT_TRUE(speechtest::Calls().WaitForCalls(1));
    const std::vector<speechtest::Call> calls = speechtest::Calls().Calls();
    ASSERT_EQ(calls.size(), 1u) << "an empty field says nothing";
    EXPECT_EQ(calls[0].what, "Speak");
    EXPECT_EQ(calls[0].msgClass, 17);
    EXPECT_EQ(calls[0].text, u"Turn left at the castle");
}

} // namespace
