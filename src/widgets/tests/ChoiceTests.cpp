// Drop-downs and spin boxes on a 240 x 320 root that draws nowhere, driven by pointer events through the
// root's routing and by key events: where the pop-up opens and how many rows it shows, choosing a row,
// the one open pop-up, the list deleted under an open drop-down, the spin box's steps and buttons, the
// value's slide, and the selection loaded from and saved to a recording settings binding.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "AnimatedFixture.h"
#include "BindingRoot.h"
#include "GuiRootFixture.h"
#include "LanguageSwitch.h"
#include "dqorutil/CEventBus.h"
#include "language/LanguageTable.h"
#include "widgets/QorButton.h"
#include "widgets/QorDropDown.h"
#include "widgets/QorListBox.h"
#include "widgets/QorSpinBox.h"
#include "widgets/UIDataSource.h"

namespace uitest {
namespace {

using namespace WidgetState;

constexpr uint32_t kPress = 46;
constexpr uint32_t kRelease = 45;
constexpr uint32_t kHeld = 53;
constexpr uint32_t kKeyDown = 29;
constexpr int32_t kKeyLeft = 136;
constexpr int32_t kKeyRight = 138;
// The drop button's and the step buttons' pictures.
constexpr int32_t kButtonW = 24;
constexpr int32_t kButtonH = 20;

constexpr const char* kLists = "[Eight]\n\"0\"=\"Row0;10\"\n\"1\"=\"Row1;20\"\n\"2\"=\"Row2;30\"\n\"3\"=\"Row3;40\"\n"
                               "\"4\"=\"Row4;50\"\n\"5\"=\"Row5;60\"\n\"6\"=\"Row6;70\"\n\"7\"=\"Row7;80\"\n"
                               "[Three]\n\"0\"=\"A;1\"\n\"1\"=\"B;2\"\n\"2\"=\"C;3\"\n";
constexpr const char* kStyles = "[default]\n\"style\"=\"Default\"\n[label]\n\"style\"=\"Label\"\n"
                                "[listbox]\n\"style\"=\"ListBox\"\n[DropDown]\n\"style\"=\"DropDown\"\n"
                                "[SpinBox]\n\"style\"=\"SpinBox\"\n";

int32_t AnswerHeld(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadWidgetSource)
        static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

void NoPause(uint32_t) {}

// What "onclick" saw each time it ran: the selected row of its widget.
std::vector<int32_t>* g_clicks = nullptr;
int32_t RecordClick(QorWidget* source, QorWidget*) {
    if (g_clicks != nullptr) g_clicks->push_back(source != nullptr ? source->GetSelectedIndex() : -99);
    return 0;
}

// A widget's declaration: type, rectangle, rows and more keys.
std::string Field(const std::string& name, const std::string& type, const std::string& rect, const std::string& data,
                  const std::string& more = "") {
    return "[" + name + "]\n\"widget\"=\"" + type + "\"\n\"rect\"=\"" + rect + "\"\n\"datasource\"=\"held\"\n\"data\"=\"" +
           data + "\"\n\"onclick\"=\"Record\"\n" + more;
}

class ChoiceTest : public GuiRootTest {
protected:
    ChoiceTest() {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerHeld, &request, 1);
        QorButton::SetClickPause(&NoPause);
        m_graphics.SetImageSize("dropdown_button", kButtonW, kButtonH);
        m_graphics.SetImageSize("spin_up", kButtonW, kButtonH);
        g_clicks = &m_clicks;
    }
    ~ChoiceTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        g_clicks = nullptr;
        QorButton::SetClickPause(nullptr);
        GetEventBus()->RemoveCallback(&AnswerHeld);
    }
    GuiRoot* MakeRoot() override {
        m_binding = HeapNew<BindingRoot>(nullptr);
        return m_binding;
    }
    // The dialog "dlg" holding the sections, shown on a new root.
    QorWidget* Page(const std::string& sections) {
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        Root({Dialog("dlg", sections), {"ui_ds", kLists}, {"guimain", kStyles},
              {"styles_scrollbars", "[listbox]\n\"bar_width\"=6\n\"bar_indent\"=1\n"}});
        m_root->RegisterUIFunction(W(u"Record"), &RecordClick);
        m_dialog = Show(u"dlg");
        m_root->UpdateScreen();
        return m_dialog;
    }
    template <typename T> T* Get(const char16_t* name) {
        return dynamic_cast<T*>(m_dialog != nullptr ? m_dialog->FindChild(W(name), true) : nullptr);
    }
    QorListBox* Popup() { return Get<QorListBox>(u"DropDownList"); }
    // The point of the widget in the root's frame, (fx, fy) in 256ths of its size.
    static WidgetPoint At(QorWidget* w, int32_t fx = 128, int32_t fy = 128) {
        const ShortRect r = w->GetRect();
        return w->ToRootPoint(WidgetPoint{(r.right - r.left) * fx / 256, (r.bottom - r.top) * fy / 256});
    }
    void Send(uint32_t code, WidgetPoint p) {
        m_root->HandlePointerEvent(UIEvent{code, 0, 0, 0, p});
        m_root->UpdateScreen();
        m_root->FlushDeletions();
    }
    void Tap(WidgetPoint p) {
        Send(kPress, p);
        Send(kRelease, p);
    }
    // The rectangle in the root's frame.
    static ShortRect Screen(QorWidget* w) {
        const WidgetPoint p = w->ToRootPoint(WidgetPoint{0, 0});
        const ShortRect r = w->GetRect();
        return ShortRect{int16_t(p.x), int16_t(p.y), int16_t(p.x + r.right - r.left), int16_t(p.y + r.bottom - r.top)};
    }
    static std::string Box(const ShortRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
    std::vector<int32_t> TakeClicks() { return std::exchange(m_clicks, {}); }

    BindingRoot* m_binding = nullptr;
    QorWidget* m_dialog = nullptr;
    std::vector<int32_t> m_clicks;
    // Knows no picture.
    FixedUIGraphics m_bare;
};

// ---- the drop-down ----

TEST_F(ChoiceTest, TheFactoryMakesBothWithTheirButtonsInTheBottomRow) {
    Page(Field("dd", "dropdown", "10 20 200 44", "Eight") + Field("sp", "spin", "10 100 200 44", "Three"));
    auto* dd = Get<QorDropDown>(u"dd");
    auto* sp = Get<QorSpinBox>(u"sp");
    ASSERT_NE(dd, nullptr);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(dd->Kind(), WidgetKind::kDropDown);
    EXPECT_EQ(sp->Kind(), WidgetKind::kSpinBox);
    EXPECT_EQ(Narrow(dd->DropButton()->Name()), "dd_dropbutton");
    EXPECT_EQ(Box(dd->DropButton()->GetRect()), "176,24,200,44") << "at the trailing end of the bottom row";
    EXPECT_EQ(Narrow(sp->FirstButton()->Name()), "sp_up_btn");
    EXPECT_EQ(Narrow(sp->SecondButton()->Name()), "sp_down_btn");
    EXPECT_EQ(Box(sp->FirstButton()->GetRect()), "152,24,176,44");
    EXPECT_EQ(Box(sp->SecondButton()->GetRect()), "176,24,200,44");
    EXPECT_EQ(dd->GetSelectedIndex(), 0) << "after initialisation row 0 is shown";
    EXPECT_EQ(sp->GetSelectedIndex(), 0);

    LanguageSwitch arabic(kLanguageArabic);
    Page(Field("dd", "dropdown", "10 20 200 44", "Eight") + Field("sp", "spin", "10 100 200 44", "Three"));
    EXPECT_EQ(Box(Get<QorDropDown>(u"dd")->DropButton()->GetRect()), "0,24,24,44") << "right to left: the leading end";
    EXPECT_EQ(Box(Get<QorSpinBox>(u"sp")->FirstButton()->GetRect()), "0,24,24,44");
    EXPECT_EQ(Box(Get<QorSpinBox>(u"sp")->SecondButton()->GetRect()), "24,24,48,44");
}

TEST_F(ChoiceTest, ThePopupShowsAtMostFiveRowsBelowOrEndsAtTheButtonRowAbove) {
    struct Case {
        const char* rect;
        const char* data;
        const char* listBox;
        bool upward;
    };
    // Row height 20 (the button's); the screen is 320 high.
    const Case cases[] = {
        // Eight rows, 200 below the field (room for ten): five shown, 5 x 20 + 1 high, below it.
        {"10 80 200 40", "Eight", "10,120,210,221", false},
        // Three rows, 20 below: above, ending at the button row's top (260 + 40 - 20).
        {"10 260 200 40", "Three", "10,219,210,280", true},
        // Three rows with room: all three.
        {"10 0 200 40", "Three", "10,40,210,101", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        Page(Field("dd", "dropdown", c.rect, c.data));
        auto* dd = Get<QorDropDown>(u"dd");
        Tap(At(dd->DropButton()));
        QorListBox* list = Popup();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(m_root->OpenPopup(), dd);
        EXPECT_EQ(dd->Popup(), list);
        EXPECT_EQ(Box(Screen(list)), c.listBox);
        EXPECT_EQ(list->GetRowCount(), dd->GetRowCount()) << "every row is copied";
        EXPECT_EQ(list->RowHeight(), kButtonH);
        EXPECT_EQ(list->CurrentMotion().mode, MotionMode::kSlideIn);
        EXPECT_EQ(list->CurrentMotion().remaining[1] < 0, c.upward) << "slides in from the field's side";
        EXPECT_EQ(m_root->FocusWidget(), list);
    }
    // Eight rows in five: the list scrolls.
    Page(Field("dd", "dropdown", "10 80 200 40", "Eight"));
    Tap(At(Get<QorDropDown>(u"dd")->DropButton()));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_GT(Popup()->ContentRect().bottom, Popup()->Viewport().bottom);

    // Right to left: mirrored about the centre of the dialog (0 to 240).
    LanguageSwitch arabic(kLanguageArabic);
    Page(Field("dd", "dropdown", "10 80 150 40", "Three"));
    Tap(At(Get<QorDropDown>(u"dd")->DropButton()));
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Box(Screen(Popup())), "80,120,230,181");
}

TEST_F(ChoiceTest, ChoosingARowSelectsItRunsOnclickOnceAndCloses) {
    Page(Field("dd", "dropdown", "10 80 200 40", "Eight") + Field("other", "dropdown", "10 260 200 40", "Three"));
    auto* dd = Get<QorDropDown>(u"dd");
    auto* other = Get<QorDropDown>(u"other");
    Tap(At(dd->DropButton()));
    QorListBox* list = Popup();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TakeClicks(), std::vector<int32_t>{}) << "opening runs no onclick";

    // The second drop-down neither opens by itself nor through a tap, which closes the first.
    other->OpenPopup();
    EXPECT_EQ(m_root->OpenPopup(), dd);
    Tap(At(other->DropButton()));
    EXPECT_EQ(m_root->OpenPopup(), nullptr);
    EXPECT_EQ(dd->Popup(), nullptr);
    EXPECT_EQ(TakeClicks(), std::vector<int32_t>{0}) << "closed by a tap outside: the selection stays";
    EXPECT_EQ(list->CurrentMotion().mode, MotionMode::kSlideOut);

    // Row 3 of the new list (rows 20 high from its top).
    Tap(At(dd->DropButton()));
    list = dd->Popup();
    ASSERT_NE(list, nullptr);
    const WidgetPoint top = list->ToRootPoint(WidgetPoint{0, 0});
    Tap(WidgetPoint{top.x + 50, top.y + 3 * kButtonH + kButtonH / 2});
    EXPECT_EQ(dd->GetSelectedIndex(), 3);
    EXPECT_EQ(TakeClicks(), std::vector<int32_t>{3}) << "once, after the selection changed";
    EXPECT_EQ(m_root->OpenPopup(), nullptr);
    EXPECT_EQ(dd->Popup(), nullptr);
    EXPECT_EQ(m_root->FocusWidget(), dd->DropButton()) << "the focus returns to the field's button";
    EXPECT_EQ(other->Popup(), nullptr);
}

TEST_F(ChoiceTest, TheListDeletedWhileOpenIsForgottenAndAFieldDeletedFirstIsNotCalled) {
    Page(Field("dd", "dropdown", "10 80 200 40", "Eight"));
    auto* dd = Get<QorDropDown>(u"dd");
    Tap(At(dd->DropButton()));
    ASSERT_NE(Popup(), nullptr);
    // Something of the dialog takes the list away while it is open.
    Popup()->Remove();
    m_root->FlushDeletions();
    EXPECT_EQ(dd->Popup(), nullptr);
    EXPECT_EQ(m_root->OpenPopup(), nullptr);
    Tap(WidgetPoint{5, 5});
    EXPECT_EQ(TakeClicks(), std::vector<int32_t>{});
    Tap(At(dd->DropButton()));
    EXPECT_NE(dd->Popup(), nullptr) << "and it opens again";

    // The field goes first: the list's click and deletion reach nothing freed.
    QorListBox* list = dd->Popup();
    dd->Remove();
    m_root->FlushDeletions();
    EXPECT_EQ(m_root->OpenPopup(), nullptr);
    const WidgetPoint top = list->ToRootPoint(WidgetPoint{0, 0});
    Tap(WidgetPoint{top.x + 5, top.y + 5});
    EXPECT_EQ(TakeClicks(), std::vector<int32_t>{});
    list->Remove();
    m_root->FlushDeletions();
}

TEST_F(ChoiceTest, BadFieldsReportAndStillOpen) {
    // No picture: the report and a 20 x 20 button at the origin.
    SetUIGraphics(&m_bare);
    Page(Field("dd", "dropdown", "10 80 200 40", "Three"));
    ExpectReports({"[dlg\\dd]\nQorDropDown::SetRect -- Couldn't load background image 'dropdown_button'"});
    auto* dd = Get<QorDropDown>(u"dd");
    EXPECT_EQ(Box(dd->DropButton()->GetRect()), "0,0,20,20");

    // A picture with no height: rows of 1 with the list's report.
    SetUIGraphics(&m_graphics);
    m_graphics.SetImageSize("dropdown_button", kButtonW, 0);
    Page(Field("dd", "dropdown", "10 80 200 40", "Three"));
    dd = Get<QorDropDown>(u"dd");
    dd->OpenPopup();
    ExpectReports({"[default]\nQorListBox::SetRowHeight() -- Listboxes require a row height greater than 0; "
                   "defaulting to 1."});
    ASSERT_NE(Popup(), nullptr);
    EXPECT_EQ(Popup()->RowHeight(), 1);

    // No rows and no source: an empty pop-up one pixel high; nothing to choose.
    m_graphics.SetImageSize("dropdown_button", kButtonW, kButtonH);
    for (const std::string& keys : {Field("dd", "dropdown", "10 80 200 40", "None"),
                                    std::string("[dd]\n\"widget\"=\"dropdown\"\n\"rect\"=\"10 80 200 40\"\n")}) {
        Page(keys);
        dd = Get<QorDropDown>(u"dd");
        EXPECT_EQ(dd->GetSelectedIndex(), -1);
        dd->OpenPopup();
        ASSERT_NE(Popup(), nullptr);
        EXPECT_EQ(Popup()->GetRect().bottom - Popup()->GetRect().top, 1);
        dd->ChooseFromPopup();
        EXPECT_EQ(dd->GetSelectedIndex(), -1);
    }
}

// ---- the spin box ----

TEST_F(ChoiceTest, SpinStepsStopAtTheEndsAndStillRunOnclick) {
    Page(Field("sp", "spin", "10 100 200 44", "Three"));
    auto* sp = Get<QorSpinBox>(u"sp");
    QorButton* back = sp->FirstButton();
    QorButton* forward = sp->SecondButton();
    EXPECT_TRUE(back->TestState(kDisabled, false)) << "row 0: nothing before it";
    EXPECT_FALSE(forward->TestState(kDisabled, false));
    Tap(At(forward));
    Tap(At(forward));
    EXPECT_EQ(sp->GetSelectedIndex(), 2);
    EXPECT_TRUE(forward->TestState(kDisabled, false));
    EXPECT_FALSE(back->TestState(kDisabled, false));
    // The disabled button takes no tap; the right key still steps (and changes nothing).
    sp->HandleEvent(UIEvent{kKeyDown, 0, kKeyRight, 0, {0, 0}});
    EXPECT_EQ(sp->GetSelectedIndex(), 2);
    EXPECT_EQ(TakeClicks(), (std::vector<int32_t>{1, 2, 2})) << "the third step still runs onclick";

    // A held button steps once per held-pointer event.
    Send(kPress, At(back));
    Send(kHeld, At(back));
    Send(kHeld, At(back));
    EXPECT_EQ(sp->GetSelectedIndex(), 0);
    EXPECT_EQ(TakeClicks(), (std::vector<int32_t>{1, 0}));
    Send(kRelease, At(back));
    TakeClicks();

    // Left and right keys press the buttons; the focus stays on the spin box.
    sp->HandleEvent(UIEvent{kKeyDown, 0, kKeyRight, 0, {0, 0}});
    EXPECT_EQ(sp->GetSelectedIndex(), 1);
    sp->HandleEvent(UIEvent{kKeyDown, 0, kKeyLeft, 0, {0, 0}});
    EXPECT_EQ(sp->GetSelectedIndex(), 0);
    EXPECT_EQ(TakeClicks(), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(m_root->FocusWidget(), sp);
}

TEST_F(ChoiceTest, ReversedStepsSwapTheButtonsForAnyNonZeroNumber) {
    for (const char* value : {"1", "-3", "2147483647"}) {
        SCOPED_TRACE(value);
        Page(Field("sp", "spin", "10 100 200 44", "Three", std::string("\"reversescrolling\"=") + value + "\n"));
        auto* sp = Get<QorSpinBox>(u"sp");
        EXPECT_TRUE(sp->ReverseSteps());
        EXPECT_TRUE(sp->SecondButton()->TestState(kDisabled, false)) << "the second button steps back";
        Tap(At(sp->FirstButton()));
        EXPECT_EQ(sp->GetSelectedIndex(), 1);
        Tap(At(sp->SecondButton()));
        EXPECT_EQ(sp->GetSelectedIndex(), 0);
        TakeClicks();
    }
    Page(Field("sp", "spin", "10 100 200 44", "Three", "\"reversescrolling\"=0\n"));
    EXPECT_FALSE(Get<QorSpinBox>(u"sp")->ReverseSteps());
}

TEST_F(ChoiceTest, TheValueSlidesAlongTheTouchScreensAxis) {
    // Value box: 200 - 2 x 24 wide, 20 high.
    for (const auto& [touch, dx, dy] : {std::tuple{1, 0, kButtonH}, std::tuple{0, 200 - 2 * kButtonW, 0}}) {
        SCOPED_TRACE(touch);
        Page(Field("sp", "spin", "10 100 200 44", "Three"));
        m_root->touchScreen = uint8_t(touch);
        auto* sp = Get<QorSpinBox>(u"sp");
        sp->Step(2);
        ASSERT_TRUE(sp->MotionPending());
        EXPECT_EQ(sp->PendingMotion().mode, MotionMode::kScroll);
        EXPECT_EQ(sp->PendingMotion().remaining[0], 2 * dx);
        EXPECT_EQ(sp->PendingMotion().remaining[1], 2 * dy);
        EXPECT_EQ(sp->PendingMotion().animating, 0);
        TakeClicks();
    }
}

TEST_F(ChoiceTest, SpinsWithoutRowsOrPicturesStepNothingAndStillRun) {
    SetUIGraphics(&m_bare);
    for (const std::string& keys : {Field("sp", "spin", "10 100 200 44", "None"),
                                    std::string("[sp]\n\"widget\"=\"spin\"\n\"rect\"=\"10 100 200 44\"\n"
                                                "\"onclick\"=\"Record\"\n")}) {
        Page(keys);
        auto* sp = Get<QorSpinBox>(u"sp");
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(sp->ButtonWidth(), 0);
        EXPECT_EQ(Box(sp->FirstButton()->GetRect()), "200,44,200,44") << "no picture: no buttons";
        EXPECT_TRUE(sp->FirstButton()->TestState(kDisabled, false));
        EXPECT_TRUE(sp->SecondButton()->TestState(kDisabled, false));
        sp->Step(1);
        sp->Step(-1);
        EXPECT_EQ(sp->GetSelectedIndex(), -1);
        EXPECT_FALSE(sp->MotionPending());
        EXPECT_EQ(TakeClicks(), (std::vector<int32_t>{-1, -1}));
    }
}

// ---- the spin box's layer ----

// A 120 x 160 screen of the surface manager's test rig; the spin box (0, 40) 120 x 44 has a value box of
// 120 - 2 x 24 = 72 by 20 at (0, 24) in its frame.
class SpinLayerTest : public AnimatedTest {
protected:
    SpinLayerTest() {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerHeld, &request, 1);
        m_graphics.SetImageSize("spin_up", kButtonW, kButtonH);
    }
    ~SpinLayerTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        GetEventBus()->RemoveCallback(&AnswerHeld);
    }
    QorSpinBox* ShowSpin(uint8_t touchScreen) {
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        WritePack({{"dlg", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 120 160\"\n" +
                               Field("sp", "spin", "0 40 120 44", "Three")},
                   {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
                   {"guimain", kStyles},
                   {"ui_ds", kLists}});
        Manager();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        m_root->touchScreen = touchScreen;
        QorWidget* dialog = m_root->ShowDialog(W(u"dlg"), true);
        m_root->UpdateScreen();
        return dynamic_cast<QorSpinBox*>(dialog != nullptr ? dialog->FindChild(W(u"sp"), true) : nullptr);
    }
    static std::string Box(const Rect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
};

TEST_F(SpinLayerTest, TheValueSlidesAlongAStripOfEveryRowToTheNewValue) {
    struct Case {
        uint8_t touchScreen;
        const char* strip;
        const char* first;
        const char* after;
    };
    // Two steps forward from row 0: the window leaves row 0's box (a quarter of the way at the first
    // step, which the prepare pass takes) and ends at row 2's.
    const Case cases[] = {
        {1, "0,0,72,60", "0,10,72,30", "0,40,72,60"},
        {0, "0,0,216,20", "36,0,108,20", "144,0,216,20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.touchScreen));
        QorSpinBox* sp = ShowSpin(c.touchScreen);
        ASSERT_NE(sp, nullptr);
        sp->Step(2);
        m_root->UpdateScreen();
        ASSERT_TRUE(sp->IsBusy());
        EXPECT_EQ(Box(sp->LayerRect()), c.strip);
        EXPECT_EQ(Box(sp->SourceRect()), c.first);
        EXPECT_EQ(sp->DrawOffset().x, 0);
        EXPECT_EQ(sp->DrawOffset().y, 24) << "drawn at the value box";
        for (int i = 0; i < 100 && !sp->IsFinished(); ++i) {
            Tick(1);
            m_mgr.DrawLayers(true);
        }
        ASSERT_TRUE(sp->IsFinished());
        EXPECT_EQ(Box(sp->SourceRect()), c.after);
        m_root->UpdateScreen();
        EXPECT_FALSE(sp->IsBusy()) << "stopped when the slide ends";
        EXPECT_EQ(sp->GetSelectedIndex(), 2);
    }
}

// ---- both ----

TEST_F(ChoiceTest, TheSelectionLoadsFromAndSavesToTheBinding) {
    for (const char* type : {"dropdown", "spin"}) {
        SCOPED_TRACE(type);
        Page(Field("w", type, "10 100 200 44", "Eight"));
        QorWidget* w = Get<QorWidget>(u"w");
        m_binding->loads["Eight"] = {40, 70};
        w->BroadcastValue(0);
        EXPECT_EQ(w->GetSelectedIndex(), 3) << "the first value decides";
        m_binding->loads["Eight"] = {99};
        w->BroadcastValue(0);
        EXPECT_EQ(w->GetSelectedIndex(), 3) << "a value no row has selects nothing";
        EXPECT_EQ(w->QueryTree(0), 7) << "the binding's answer";
        EXPECT_EQ(m_binding->saves, (std::vector<std::pair<std::string, int32_t>>{{"Eight", 40}}));
        m_dialog->SetState(kVisible, false);
        EXPECT_EQ(w->QueryTree(0), 0) << "hidden through its dialog";
        EXPECT_EQ(m_binding->saves.size(), 1u);
    }
}

} // namespace
} // namespace uitest
