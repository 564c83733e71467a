// The GUI root's services under a real root that draws nowhere: dialogs from packed documents with
// probes inside, the settings store of the test, the bus events the root sends recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AnimatedFixture.h"
#include "GuiRootFixture.h"
#include "dqorutil/CEventPayload.h"
#include "testsupport/FakeClock.h"
#include "widgets/QorDlg.h"
#include "widgets/UITimer.h"
#include "testsupport/PassCount.h"

namespace uitest {
namespace {

using namespace WidgetState;

// The bus events the root sends, as "code" or "code text" or "code value".
class BusRecorder final : public CEventListener {
public:
    // The constructor is told the length separately, so an id added here also needs a higher count
    // there.
    static constexpr uint32_t kIds[] = {2, 4, 25, 165};
    BusRecorder() : CEventListener(kIds, 4) { Subscribe(); }
    ~BusRecorder() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t id, CEventPayload* payload) override {
        // The payload's type decides the form of the line. A cast that does not match gives null,
        // so an event without text or value is recorded as its bare code.
        std::string line = std::to_string(id);
        if (auto* text = dynamic_cast<TextEventPayload*>(payload)) line += " " + Narrow(text->text);
        if (auto* value = dynamic_cast<ValueEventPayload*>(payload)) line += " " + std::to_string(value->value);
        lines.push_back(line);
        return 0;
    }
    // Hands the lines over and leaves the list empty, so a test can drop what its preparations
    // sent and then check its own events alone.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
};

// Builds real dialogs from packed documents and gives each a probe named "a" that records what it
// receives, while m_bus records the events sent to the rest of the program. A test calls Root
// first, shows dialogs through ShowDlg, then calls a service of the root and compares both
// records. Tests that go through a table of cases call DropRoot at the end of each round, so that
// the next Root starts with a new root and manager.
class GuiRootServicesTest : public GuiRootTest {
protected:
    // A dialog (no "widget": the factory's QorDlg) with the probe "a" and extra keys.
    static packwriter::Entry Screen(const std::string& name, const std::string& keys = "") {
        // The extra keys stand before [a] so that they belong to the dialog. They must end with a
        // line break, or the section header would run into the last key.
        return {name, "[this]\n\"rect\"=\"0 0 240 320\"\n" + keys +
                          "[a]\n\"widget\"=\"probe\"\n\"rect\"=\"0 0 100 100\"\n"};
    }
    QorDlg* ShowDlg(const char16_t* name) { return dynamic_cast<QorDlg*>(m_root->ShowDialog(W(name), true)); }
    // The cast is unchecked: it relies on the section asking for "probe", which Maker answers with
    // a Probe.
    static Probe* A(QorDlg* d) { return static_cast<Probe*>(d->FindChild(W(u"a"), true)); }

public:
    // The root goes first, while the manager still exists, then the global pointer is cleared
    // before its object is destroyed. Clearing m_root keeps the fixture's destructor from deleting
    // the root a second time.
    void DropRoot() {
        HeapDelete(m_root);
        m_root = nullptr;
        UICfgMgr::SetInstance(nullptr);
        m_manager.reset();
    }

protected:
    BusRecorder m_bus;
};

// Drops the root before the clock its timers wait on goes, however the test ends.
struct RootBeforeClock {
    // Declared after the clock in a test, so it is destroyed before it, also when a failed ASSERT
    // leaves the test early.
    ~RootBeforeClock() { test->DropRoot(); }
    GuiRootServicesTest* test;
};

TEST_F(GuiRootServicesTest, ModifierKeysSwitchEveryDialogsFocusedWidgetToCaseModeOne) {
    for (const bool caps : {false, true}) {
        const char* name = caps ? "caps lock" : "shift";
        auto set = [&](bool on) { caps ? m_root->SetCapsLock(on) : m_root->SetShift(on); };
        auto byte = [&] { return caps ? m_root->capsLock : m_root->shift; };
        Root({Screen("low"), Screen("top"), Screen("plain")});
        QorDlg* low = ShowDlg(u"low");
        QorDlg* top = ShowDlg(u"top");
        QorDlg* plain = ShowDlg(u"plain");
        // Only low and top get a captured widget. plain, the dialog on top, has none, so its probe
        // must keep mode 0.
        low->SetCapturedWidget(A(low));
        top->SetCapturedWidget(A(top));
        A(top)->SetCaseMode(1);
        // Painting clears the redraw marks left by showing the dialogs, so a mark found afterwards
        // comes from the key.
        m_root->UpdateScreen();

        set(true);
        EXPECT_EQ(byte(), 1) << name;
        EXPECT_EQ(A(low)->CaseMode(), 1) << name << ": under other dialogs too";
        EXPECT_TRUE(A(low)->TestState(kNeedsRedraw, false)) << name;
        EXPECT_FALSE(A(top)->TestState(kNeedsRedraw, false)) << name << ": already in mode 1";
        EXPECT_EQ(A(plain)->CaseMode(), 0) << name << ": not the dialog's focused widget";
        EXPECT_TRUE(m_root->TestState(kNeedsRedraw, false)) << name;

        // The same value again changes nothing.
        m_root->UpdateScreen();
        // Put back to 0 by hand, so that a repeated call which did switch again would show.
        A(low)->SetCaseMode(0);
        set(true);
        EXPECT_EQ(A(low)->CaseMode(), 0) << name;
        EXPECT_FALSE(m_root->TestState(kNeedsRedraw, false)) << name;
        set(false);
        EXPECT_EQ(byte(), 0) << name;
        // Mode 1 after a release as well: the widget was at 0, and letting the key go does not
        // lead back there.
        EXPECT_EQ(A(low)->CaseMode(), 1) << name << ": a release switches too";
        DropRoot();
    }
}

TEST_F(GuiRootServicesTest, TheSecondsTickSendsTheCountBeforeItAndClosesTimedOutDialogs) {
    Root({Screen("base"), Screen("timed", "\"autoclosetime\"=2\n")});
    ShowDlg(u"base");
    ShowDlg(u"timed");
    // Drops whatever the opening of the dialogs sent.
    m_bus.Take();
    m_root->OnOneSecond();
    m_root->OnOneSecond();
    EXPECT_EQ(m_root->GetTopDialog(true)->Name().GetNarrowText(), std::string("timed")) << "two seconds have not passed";
    // The limit is 2 and the dialog stays through the second tick. It closes when the third one
    // comes, at which the count sent is 2.
    m_root->OnOneSecond();
    EXPECT_EQ(Stack(), (std::vector<std::string>{"base"})) << "closed at the third tick";
    EXPECT_EQ(m_bus.Take(), (std::vector<std::string>{"4 0", "4 1", "4 2"}));
    EXPECT_EQ(m_root->SecondsCounter(), 3);
}

TEST_F(GuiRootServicesTest, UITimerEntriesFireAcrossTheWrapAndGoWithTheirDialogOrWidget) {
    // Starts 32 ms before the 32-bit tick count wraps to 0.
    testsupport::FakeClock clock(0xFFFFFFE0u);
    RootBeforeClock dropFirst{this};
    Root({Screen("h")});
    QorDlg* d = ShowDlg(u"h");
    Probe* a = A(d);
    UITimer* timer = m_root->GetUITimer();
    ASSERT_NE(timer, nullptr);
    // Due at 0xFFFFFFF0, which is 0x10 after the clock's start, and then every 100 ms.
    ASSERT_TRUE(timer->AddEntry(a, W(u"h"), 0xFFFFFFF0u, 100));
    EXPECT_TRUE(timer->Running());
    EXPECT_EQ(timer->Period(), 16u) << "to the first due tick";
    TakeTrace();

    clock.Advance(0x24); // 4, past the wrap
    timer->Tick();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 59 at 0,0"}));
    // 0xFFFFFFF0 + 100 wraps to 0x54. Counted from the late tick at 4 it would be 0x68, and the
    // lateness would add up with every round.
    EXPECT_EQ(timer->DueAt(0), 0x54u) << "moved on from the old due tick";
    // From the clock's 4 to 0x54 is 0x50.
    EXPECT_EQ(timer->Period(), 0x50u);
    clock.Advance(0x4F);
    timer->Tick();
    EXPECT_TRUE(TakeTrace().empty()) << "one before 0x54";
    clock.Advance(1);
    timer->Tick();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 59 at 0,0"}));

    // Overdue after the tick (a period shorter than the lateness): the next wait is 2 ms.
    ASSERT_TRUE(timer->AddEntry(a, W(u"h"), clock.NowMs() - 500, 10));
    timer->Tick();
    EXPECT_EQ(timer->Period(), kTimerUIOverdueWaitMs);
    TakeTrace();

    // A widget that leaves is forgotten; its entries go at their due tick without an event.
    a->Remove();
    // Remove alone leaves the deletion queued; the flush carries it out, so the timer has to cope
    // with a widget that no longer exists.
    m_root->FlushDeletions();
    // Past the due ticks of both entries, the first one's being 0x54 + 100 = 0xB8.
    clock.Advance(200);
    timer->Tick();
    EXPECT_EQ(timer->Count(), 1u) << "the second entry moved into the first's place waits";
    timer->Tick();
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_EQ(timer->Count(), 0u);
    EXPECT_FALSE(timer->Running()) << "stopped with the last entry";
}

TEST_F(GuiRootServicesTest, AnEntryMovedIntoARemovedPlaceFiresOneTickLater) {
    testsupport::FakeClock clock(1000);
    RootBeforeClock dropFirst{this};
    Root({Screen("h")});
    QorDlg* d = ShowDlg(u"h");
    UITimer* timer = m_root->GetUITimer();
    // The widget is alive and sits in h. The entry is dropped because no dialog named "closed" is
    // open, so the name alone can end an entry.
    ASSERT_TRUE(timer->AddEntry(A(d), W(u"closed"), 1000, 50));
    ASSERT_TRUE(timer->AddEntry(A(d), W(u"h"), 1000, 50));
    TakeTrace();
    timer->Tick();
    EXPECT_TRUE(TakeTrace().empty());
    // Removing place 0 moves the entry for h into it while the pass goes on to place 1, so h is
    // passed over although it was due.
    EXPECT_EQ(timer->Count(), 1u);
    clock.Advance(1);
    timer->Tick();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"a 59 at 0,0"}));
    // Removing the last entry by hand stops the timer too, not only removal during a tick.
    timer->RemoveEntry(0);
    EXPECT_FALSE(timer->Running());
}

TEST_F(GuiRootServicesTest, PlatformSettingsReportUnknownValuesAndWriteTheDefaultsBack) {
    struct Case {
        const char* keyboard;
        int32_t touch;
        int32_t type;
        uint8_t touchScreen;
        std::vector<std::string> reports;
        const char* keyboardAfter;
        int32_t touchAfter;
    };
    const std::string keyboardReport = "platform.cfg\\Hardware\\Keyboard = \"QWERTY\"\nUnrecognized value. Using default.";
    const std::string touchReport = "platform.cfg\\Hardware\\Touchscreen = \"-1\"\nUnrecognized value. Using default.";
    // Values are compared with their case: "qwerty" is known and "QWERTY" is not. A touch value of
    // 7 counts as a touch screen and stays 7 in the store, while -1 is replaced by 1.
    const Case cases[] = {
        {"qwerty", 0, KeyboardType::kQwerty, 0, {}, "qwerty", 0},
        {"phone", 7, KeyboardType::kPhone, 1, {}, "phone", 7},
        {"QWERTY", -1, KeyboardType::kNone, 1, {keyboardReport, touchReport}, "none", 1},
    };
    for (const Case& c : cases) {
        Root({Screen("h")});
        // Set once the root is up, so the explicit read below is what has to pick these values up.
        Config_SetUserString("Hardware", "Keyboard", c.keyboard);
        Config_SetUserInt("Hardware", "TouchScreen", c.touch);
        m_root->ReadPlatformSettings();
        EXPECT_EQ(m_root->GetKeyboardType(), c.type) << c.keyboard;
        EXPECT_EQ(m_root->touchScreen, c.touchScreen) << c.touch;
        ExpectReports(c.reports);
        EXPECT_EQ(Narrow(Config_GetStringObject("Hardware", "Keyboard")), c.keyboardAfter);
        // Written as "TouchScreen" above and read as "Touchscreen" here, which finds the same
        // setting.
        EXPECT_EQ(GetConfigStore()->GetInt("Hardware", "Touchscreen"), c.touchAfter) << "one setting whatever the case";
        DropRoot();
    }
}

TEST_F(GuiRootServicesTest, TheHomeScreenOpensTheFirstScreenThenTheSecondOr165) {
    struct Case {
        const char* home;
        const char* second;
        int32_t contactAsTarget;
        bool allowSecond;
        bool modal;
        std::vector<std::string> sent;
    };
    // The exact text "#default" sends 25, while "#Default" is sent on as an ordinary screen name.
    // The second screen opens only if it is allowed, not empty, different from the first and
    // ContactAsTarget is 0; otherwise 165 takes its place. A root that is not modal sends nothing.
    const Case cases[] = {
        {"#default", "popup_startmenu", 0, true, true, {"25", "2 popup_startmenu"}},
        {"main", "main", 0, true, true, {"2 main", "165"}},
        {"main", "menu", 1, true, true, {"2 main", "165"}},
        {"main", "menu", 0, false, true, {"2 main", "165"}},
        {"#Default", "", 0, true, true, {"2 #Default", "165"}},
        {"main", "menu", 0, true, false, {}},
    };
    for (const Case& c : cases) {
        Root({Screen("h")});
        Config_SetUserString("Application", "HomeScreen", c.home);
        Config_SetUserString("Application", "HomeScreen2", c.second);
        Config_SetUserInt("Application", "ContactAsTarget", c.contactAsTarget);
        if (!c.modal) m_root->SetState(kModal, false);
        // Events sent while the root was being made are not part of the case.
        m_bus.Take();
        m_root->ShowHomeScreen(c.allowSecond);
        EXPECT_EQ(m_bus.Take(), c.sent) << c.home << " / " << c.second;
        DropRoot();
    }
}

// Kept outside the test because the switch given to the root is a lambda without captures.
std::vector<int32_t> g_switched;

TEST_F(GuiRootServicesTest, TheInputPanelMakesRoomOnItsSideAndSizeZeroRestoresTheScreen) {
    struct Case {
        int32_t type;
        int32_t size;
        std::vector<int> rect;
    };
    // On a screen of 240 by 320 a bottom panel of 100 leaves 320 - 100 = 220, and a right one of
    // 40 leaves 240 - 40 = 200. An unknown side leaves the screen whole, and a panel taller than
    // the screen stops at 0 instead of going negative.
    const Case cases[] = {
        {InputPanelSide::kBottom, 100, {0, 0, 240, 220}}, {InputPanelSide::kTop, 80, {0, 80, 240, 320}},
        {InputPanelSide::kLeft, 50, {50, 0, 240, 320}},   {InputPanelSide::kRight, 40, {0, 0, 200, 320}},
        {9, 80, {0, 0, 240, 320}},                        {InputPanelSide::kBottom, 0xFFFF, {0, 0, 240, 0}},
    };
    auto box = [this] {
        const ShortRect r = m_root->GetRect();
        return std::vector<int>{r.left, r.top, r.right, r.bottom};
    };
    Root({Screen("h")});
    // The full size from which room is taken. Each case starts from it and not from the rectangle
    // before, so the left panel after the top one has its top at 0 again.
    m_root->SetScreenSize(240, 320);
    g_switched.clear();
    m_root->SetInputPanelSwitch([](int32_t state) { g_switched.push_back(state); });
    m_root->SetSoftInputPanel(1);
    // The panel is already shown, so this second request must not reach the switch.
    m_root->SetSoftInputPanel(1);
    EXPECT_EQ(g_switched, (std::vector<int32_t>{1}));
    for (const Case& c : cases) {
        // The side is in the upper 16 bits and the size in the lower 16. The size is read without
        // a sign: 0xFFFF is 65535 and not -1, which would give a bottom of 321.
        m_root->OnSoftInputPanelEvent(int32_t((uint32_t(c.type) << 16) | uint32_t(c.size)));
        EXPECT_EQ(box(), c.rect) << c.type << " " << c.size;
    }

    QorDlg* d = ShowDlg(u"h");
    ASSERT_TRUE(m_root->SetFocusWidget(A(d)));
    // A size of 0 means that the panel has gone: the root gets the whole screen back, the focus is
    // dropped and the state returns to 0.
    m_root->OnSoftInputPanelResize(InputPanelSide::kTop, 0);
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 240, 320}));
    EXPECT_EQ(m_root->FocusWidget(), nullptr);
    EXPECT_EQ(m_root->InputPanelState(), 0);
    // Not shown: no room is made.
    m_root->OnSoftInputPanelResize(InputPanelSide::kTop, 80);
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 240, 320}));

    // Hiding a shown panel gives the root the whole screen first.
    m_root->SetSoftInputPanel(1);
    m_root->OnSoftInputPanelResize(InputPanelSide::kBottom, 100);
    m_root->SetSoftInputPanel(0);
    EXPECT_EQ(box(), (std::vector<int>{0, 0, 240, 320}));
    // Size 0 only forgets the state; the panel switch is called by the two shows and the hide.
    EXPECT_EQ(g_switched, (std::vector<int32_t>{1, 1, 0}));
}

TEST_F(GuiRootServicesTest, AReloadReadsTheDocumentsAgainForEveryDialog) {
    // Loose files can be written again while the root is running, which is what the reload has to
    // notice.
    UseLooseFiles();
    auto write = [this](const char* background) {
        for (const char* name : {"low", "top"})
            WriteLoose(name, std::string("[this]\n\"rect\"=\"0 0 240 320\"\n\"background\"=\"") + background + "_" +
                                 name + "\"\n");
    };
    WriteLoose("error", "[this]\n");
    WriteLoose("guimain", kGuiMainDocument);
    write("old");
    Root({});
    QorDlg* low = ShowDlg(u"low");
    QorDlg* top = ShowDlg(u"top");
    ASSERT_EQ(Narrow(low->Background()), "old_low");
    write("new");
    m_root->ReloadUserInterface();
    // Read through the pointers taken before the reload: the dialogs are the same objects and keep
    // their order, and only their contents are read anew.
    EXPECT_EQ(Narrow(low->Background()), "new_low");
    EXPECT_EQ(Narrow(top->Background()), "new_top");
    EXPECT_EQ(Stack(), (std::vector<std::string>{"low", "top"}));
}

// Other threads read settings while the user interface is reloaded: their store stays and reads its
// files again; the dialogs come back from freed declarations.
TEST_F(GuiRootServicesTest, ConcurrentReadersOfSettingsWhileTheUserInterfaceReloads) {
    constexpr int kReloads = 20;
    Root({Screen("h", "\"onshow\"=\"None\"\n")});
    QorDlg* d = ShowDlg(u"h");
    ConfigStore* store = GetConfigStore();
    // Set before the threads start, so that no reader can meet a missing value and count it as
    // bad.
    Config_SetUserInt("Test", "Value", 1);
    std::atomic<bool> done{false};
    // One place for each reader, so the counts need no lock; they are added up after the threads
    // have ended.
    std::vector<int> bad(2, 0);
    std::vector<std::thread> readers;
    testsupport::PassCount reads;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            while (!done.load()) {
                const int32_t v = GetConfigStore()->GetInt("Test", "Value");
                // Only 1 and 2 are ever written. Anything else would be a value read in the middle
                // of a reload.
                if (v != 1 && v != 2) ++bad[r];
                reads.Add();
            }
        });
    }
    // Each reload after a read, so that reads and reloads interleave.
    int seen = 0;
    int i = 0;
    for (; i < kReloads && reads.WaitPast(&seen); ++i) {
        // Starts with 2 and alternates. The last round has i = 19, which is odd, so 1 is the value
        // left at the end.
        Config_SetUserInt("Test", "Value", i % 2 ? 1 : 2);
        m_root->ReloadUserInterface();
    }
    // The threads are stopped and joined before the first ASSERT, because leaving the function
    // with a running std::thread would end the process.
    done = true;
    for (std::thread& t : readers)
        t.join();
    ASSERT_EQ(i, kReloads) << "the readers stopped reading";
    EXPECT_EQ(bad[0] + bad[1], 0);
    // Readers fetch the store again on every pass, so a reload must refill the same object and not
    // replace it.
    EXPECT_EQ(GetConfigStore(), store);
    EXPECT_EQ(store->GetInt("Test", "Value"), 1) << "read back from the file";
    EXPECT_EQ(m_root->GetTopDialog(true), d);
    // The dialog outlives its old declaration and must have been given the new one; the paint
    // after it makes use of the result.
    EXPECT_NE(d->Decl(), nullptr);
    m_root->UpdateScreen();
}

} // namespace
} // namespace uitest

namespace uitest {
namespace {

// Captures need the root's drawing surface: the engine's test manager, its clock stepped between
// captures so that no two take the same name.
class ScreenCaptureTest : public AnimatedTest {
protected:
    // Every picture saved under the root folder so far, by its path below it, sorted.
    std::vector<std::string> Captures() {
        std::vector<std::string> found;
        const std::filesystem::path root = std::filesystem::path(m_dir.Path()) / "trovela";
        // The folder need not exist before the first capture, and the directory iterator would
        // throw on a missing one.
        if (!std::filesystem::exists(root)) return found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.is_regular_file() && entry.path().extension() == ".png")
                found.push_back(std::filesystem::relative(entry.path(), root).string());
        std::sort(found.begin(), found.end());
        return found;
    }
    static std::string Stem(const std::string& file) {
        const std::string name = std::filesystem::path(file).filename().string();
        // Cuts the four characters of ".png", an ending that Captures has already required.
        return name.substr(0, name.size() - 4);
    }
    // The redraw mark makes sure that UpdateScreen has something to paint; the step of the clock
    // gives a capture taken by it a name of its own.
    void Paint() {
        m_clock.Advance(1);
        m_root->SetState(kNeedsRedraw, true);
        m_root->UpdateScreen();
    }
};

TEST_F(ScreenCaptureTest, APendingCaptureSavesTheTopDialogOnceButNeverOneNamedDefault) {
    QorWidget* d = ShowDialog("");
    m_root->UpdateScreen();
    // With a dialog already on the screen the capture is taken within this call, as no paint lies
    // between it and the check.
    m_root->SetCaptureFlag(CaptureFlag::kPending, true);
    const std::vector<std::string> saved = Captures();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rfind("screen_caps_", 0), 0u) << saved[0];
    EXPECT_NE(saved[0].find(" - dlg.png"), std::string::npos) << saved[0];
    EXPECT_TRUE(m_root->LastCaptureSaved());
    EXPECT_FALSE(m_root->capturePending);
    Paint();
    EXPECT_EQ(Captures().size(), 1u) << "taken once";

    d->SetName(W(u"default"));
    // With the top dialog named "default" neither this call nor the paint after it may save a
    // picture, and the request stays open.
    m_root->SetCaptureFlag(CaptureFlag::kPending, true);
    Paint();
    EXPECT_EQ(Captures().size(), 1u);
    EXPECT_TRUE(m_root->capturePending) << "still waiting for another dialog";

    // A name of 200 characters: the whole capture name is cut at 127.
    d->SetName(W(std::u16string(200, u'x').c_str()));
    Paint();
    const std::vector<std::string> now = Captures();
    ASSERT_EQ(now.size(), 2u);
    // The list is sorted by path, so the new picture may stand on either side of the first one.
    const std::string cut = Stem(now[0] == saved[0] ? now[1] : now[0]);
    // The limit does not include ".png". A last character of x shows that the cut fell inside the
    // dialog's name.
    EXPECT_EQ(cut.size(), 127u);
    EXPECT_EQ(cut.back(), 'x');
}

// The synchronous paint of the rotation paints only inside the rectangle it is given.
using RootPaintTest = ScreenCaptureTest;
TEST_F(RootPaintTest, PaintAllPaintsTheVisibleDialogsWithinTheRectangle) {
    // Left 20, top 40, 60 wide and 30 high, so the widget covers 20 to 80 across and 40 to 70
    // down.
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    Surface* surface = m_root->DrawingSurface();
    ASSERT_NE(surface, nullptr);
    // Black everywhere, so that a pixel left unpainted can be told from a painted one.
    surface->FillRectColor(nullptr, 0x000000, 0, nullptr);
    const int paints = a->paints;
    // The right edge at 50 runs through the widget. The points (30, 50) and (60, 50) both lie on
    // it, but only the first is within the rectangle.
    m_root->PaintAll(ShortRect{0, 0, 50, 160});
    EXPECT_GT(a->paints, paints);
    const uint16_t* inside = surface->PixelAddress(30, 50);
    const uint16_t* outside = surface->PixelAddress(60, 50);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(*inside, 0x07E0) << "green within the rectangle";
    EXPECT_EQ(*outside, 0x0000) << "left as it was outside it";
}

// A dialog closed leaves the root's fill where it was, not its picture: the screen under the dialogs is
// drawn whole at every paint.
TEST_F(RootPaintTest, AClosedDialogLeavesNothingOfItsPictureBehind) {
    TestAnimated* a = ShowAnimated("20 40 60 30");
    ASSERT_NE(a, nullptr);
    Surface* surface = m_root->DrawingSurface();
    ASSERT_NE(surface, nullptr);
    const ShortRect screen{0, 0, int16_t(surface->GetWidth()), int16_t(surface->GetHeight())};
    m_root->PaintAll(screen);
    ASSERT_EQ(*surface->PixelAddress(30, 50), 0x07E0) << "the widget painted";
    // The far corner lies away from the widget and gives the colour of the bare screen, so the
    // test need not know which colour that is.
    const uint16_t fill = *surface->PixelAddress(surface->GetWidth() - 1, surface->GetHeight() - 1);
    m_root->CloseDialog(m_root->GetTopDialog(true), 1, 1);
    // Carries out the queued deletion before the next paint, so that no part of the dialog can
    // still draw.
    m_root->FlushDeletions();
    m_root->PaintAll(screen);
    EXPECT_EQ(*surface->PixelAddress(30, 50), fill);
}

TEST_F(ScreenCaptureTest, FabricatedJunctionsCaptureEveryPaintAndEverySecond) {
    ShowDialog("");
    m_root->UpdateScreen();
    Config_SetUserInt("LaneAssistDebug", "FabricateJunctions", 2);
    // The flag was never set by hand: the setting alone makes it read as set.
    EXPECT_TRUE(m_root->CaptureFlagReads(CaptureFlag::kEverySecond));
    Paint();
    Paint();
    EXPECT_EQ(Captures().size(), 2u) << "every paint";
    m_clock.Advance(1);
    // No redraw is requested here, so these two captures come from the second tick itself.
    m_root->OnOneSecond();
    m_clock.Advance(1);
    m_root->OnOneSecond();
    EXPECT_EQ(Captures().size(), 4u) << "every second, nothing else asking for a paint";

    // Without the setting the every-second bit alone does it.
    Config_SetUserInt("LaneAssistDebug", "FabricateJunctions", 0);
    // No step of the clock is needed, since this tick must save nothing.
    m_root->OnOneSecond();
    EXPECT_EQ(Captures().size(), 4u);
    m_root->SetCaptureFlag(CaptureFlag::kEverySecond, true);
    m_clock.Advance(1);
    m_root->OnOneSecond();
    EXPECT_EQ(Captures().size(), 5u);
}

TEST_F(ScreenCaptureTest, ACaptureNameCannotLeaveTheCaptureFolder) {
    ShowDialog("");
    m_root->UpdateScreen();
    // The two ".." and the two backslashes turn into four underscores, so the name has no part
    // left that could lead to another folder.
    const CWideString path = m_root->SaveScreenCapture(W(u"..\\..\\user"));
    const std::vector<std::string> saved = Captures();
    ASSERT_EQ(saved.size(), 1u) << Narrow(path);
    EXPECT_EQ(std::filesystem::path(saved[0]).parent_path().string().rfind("screen_caps_", 0), 0u) << saved[0];
    EXPECT_EQ(std::filesystem::path(saved[0]).filename().string(), "____user.png");
    EXPECT_NE(Narrow(path).find("____user.png"), std::string::npos);
    // An empty name saves nothing and returns an empty path.
    EXPECT_TRUE(m_root->SaveScreenCapture(CWideString()).IsEmpty());

    // A folder that cannot be made: nothing saved, the pending capture is over all the same.
    m_dir.Write("blocked", "a file");
    Config_SetUserString("Directories", "RootDir", "/blocked/below");
    m_root->SetCaptureFlag(CaptureFlag::kPending, true);
    EXPECT_FALSE(m_root->LastCaptureSaved());
    // The request is cleared even after a failure, so it is not tried again at each later paint.
    EXPECT_FALSE(m_root->capturePending);
}

} // namespace
} // namespace uitest
