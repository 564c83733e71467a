// Paged groups and thumbnails: radio and check rows whose Toggled bits follow the source's selection,
// the selection loaded from and saved to a recording settings binding, taps on empty parts of a group,
// and pictures scaled to fit a thumbnail and drawn centred.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AnimatedFixture.h"
#include "BindingRoot.h"
#include "dqorutil/CEventBus.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/tests/GraphicsContextRig.h"
#include "testsupport/Gallery.h"
#include "testsupport/ImageFixtures.h"
#include "widgets/QorButton.h"
#include "widgets/QorPagedGroup.h"
#include "widgets/QorThumbnail.h"
#include "widgets/UIDataSource.h"

namespace uitest {
namespace {

using namespace WidgetState;

// Answers a data source request by placing a new HeldRowsSource in result. The kind is checked
// before the downcast, so a null payload or one of another kind is left untouched.
int32_t AnswerHeld(uint32_t, CEventPayload* payload) {
    if (payload != nullptr && payload->kind == kPayloadWidgetSource)
        static_cast<DataSourceRequest*>(payload)->result = HeapNew<HeldRowsSource>();
    return 0;
}

// An empty pause callback; the fixture installs it in QorButton so that a simulated click does not
// wait.
void NoPause(uint32_t) {}

// A container of the test ("recorder") that notes the events its children pass on.
std::vector<std::string>* g_climbed = nullptr;
class Recorder final : public QorWidget {
public:
    explicit Recorder(const CWideString& path) : QorWidget(WidgetKind::kCustom, path) {}
    // Writes the direct child's name and the event code, so code 45 passed on by Choice becomes
    // "Choice 45". Nothing is written while g_climbed is null, so a recorder can outlive the
    // test's interest in it.
    int32_t OnChildEvent(QorWidget* child, const UIEvent& event) override {
        if (g_climbed != nullptr) g_climbed->push_back(Narrow(child->Name()) + " " + std::to_string(event.code));
        return 1;
    }
};
// Builds a Recorder whenever a custom widget of type "recorder" is asked for. It is subscribed
// only during its own lifetime, so it has to exist before ShowGroup is called with boxed set.
class RecorderMaker final : public CEventListener {
public:
    RecorderMaker() : CEventListener(kEventCustomWidget, 0) { Subscribe(); }
    ~RecorderMaker() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        auto* request = static_cast<CustomWidgetRequest*>(payload);
        // A request for another type keeps its created field as it came.
        if (request->type.EqualsText(u"recorder")) request->created = HeapNew<Recorder>(request->path);
        return 0;
    }
};

// Fixture that shows one paged group over held rows. ShowGroup builds a new widget tree at each
// call, so group, row and dialog pointers from an earlier call must not be used after the next
// one.
class PagedGroupTest : public AnimatedTest {
protected:
    // Five rows "Choice" with values 10 to 50.
    static constexpr const char* kLists =
        "[Choice]\n\"0\"=\"Zero;10\"\n\"1\"=\"One;20\"\n\"2\"=\"Two;30\"\n\"3\"=\"Three;40\"\n\"4\"=\"Four;50\"\n";

    // The callback has to be registered before a dialog is shown, because the group's "held" data
    // source is requested through the event bus.
    PagedGroupTest() {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerHeld, &request, 1);
        QorButton::SetClickPause(&NoPause);
    }
    // The widgets go first, while the click pause and the data source callback are still in place.
    // ThumbnailTest's destructor runs before this one and leaves m_root null, so the tree is not
    // deleted twice.
    ~PagedGroupTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        QorButton::SetClickPause(nullptr);
        GetEventBus()->RemoveCallback(&AnswerHeld);
    }

    // A dialog with a button "below" under a group "Choice" of the keys given, its rows from kLists.
    // With boxed, the group sits in a recorder "box".
    QorPagedGroup* ShowGroup(const std::string& keys, const std::string& lists = kLists, bool boxed = false) {
        // The old tree is deleted before the manager is reset and the pack rewritten, so no widget
        // outlives the manager it was built with.
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        // The button "below" is declared before the group and therefore lies under it. The keys
        // text is appended straight after the group's own section, so it can add keys to the group
        // and then open further sections such as [Choice\Inner]. With boxed set, the group's
        // section is [box\Choice], and sections for its children need that longer path.
        WritePack({{"dlg", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 120 160\"\n"
                           "[below]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 120 160\"\n" +
                           std::string(boxed ? "[box]\n\"widget\"=\"recorder\"\n\"rect\"=\"0 0 120 160\"\n[box\\Choice]\n"
                                  : "[Choice]\n") +
                           "\"widget\"=\"group\"\n\"autolayout\"=0\n\"datasource\"=\"held\"\n"
                           "\"datasourcestyle\"=\"row\"\n\"rect\"=\"0 0 120 150\"\n" +
                               keys},
                   {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
                   {"guimain", kGuiMainDocument},
                   {"ui_ds", lists},
                   {"styles_datasource", "[row]\n\"widget\"=\"button\"\n\"rect\"=\"0 0 100 20\"\n[label]\n\"widget\"=\"label\"\n"},
                   {"styles_scrollbars", kScrollbars}});
        Manager();
        // m_binding and m_root point to the same object: the first gives access to loads and
        // saves, the second is the one that gets deleted.
        m_binding = HeapNew<BindingRoot>(&m_mgr);
        m_root = m_binding;
        m_root->Initialize();
        m_dialog = m_root->ShowDialog(W(u"dlg"), true);
        m_root->UpdateScreen();
        // The search goes below the dialog's direct children, which a boxed group needs because
        // its parent is the recorder. The cast is unchecked.
        return static_cast<QorPagedGroup*>(m_dialog->FindChild(W(u"Choice"), true));
    }
    // Returns row indices in the order in which the source holds them, not sorted.
    static std::vector<int32_t> Selection(QorWidget* w) {
        CDynArray<int32_t> s{8};
        w->GetSelection(s);
        return std::vector<int32_t>(s.Data(), s.Data() + s.Count());
    }
    // Returns the values of the selected rows in the same order. With kLists, row i has the value
    // 10 * (i + 1), so rows 3 and 1 give 40 and 20.
    static std::vector<int32_t> Values(QorWidget* w) {
        CDynArray<int32_t> s{8};
        w->GetSelectedValues(s);
        return std::vector<int32_t>(s.Data(), s.Data() + s.Count());
    }
    // The rows whose button is toggled.
    static std::vector<int32_t> Toggled(QorWidget* group) {
        // The scan runs over the rows from 0 upwards, so the result is in row order whatever the
        // order of selection: rows chosen as 3, 1 read back as 1, 3.
        std::vector<int32_t> out;
        for (int32_t i = 0; i < group->GetRowCount(); ++i)
            if (group->DataSource()->GetRowWidget(uint32_t(i))->TestState(kToggled, false)) out.push_back(i);
        return out;
    }
    // Text for failure messages: the four edges and whether the widget is active.
    static std::string Box(QorWidget* w) {
        const ShortRect r = w->GetRect();
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) + (w->IsActive() ? " active" : " inactive");
    }
    // Row widgets are fetched through the data source by index. The result stays a plain QorWidget
    // because a row template need not be a button.
    static QorWidget* RowButton(QorWidget* group, uint32_t row) { return group->DataSource()->GetRowWidget(row); }

    // Set by ShowGroup alone; ShowThumbnail uses a plain GuiRoot and leaves it as it was.
    BindingRoot* m_binding = nullptr;
    QorWidget* m_dialog = nullptr;
};

TEST_F(PagedGroupTest, TheFactoryMakesAGroupOnlyWithoutAutoLayout) {
    QorPagedGroup* group = ShowGroup("\"radiomode\"=1\n");
    ASSERT_NE(group, nullptr);
    // ShowGroup writes "autolayout" as 0 for the group, which is what leads to this kind; the
    // check also backs the unchecked cast made there.
    EXPECT_EQ(group->Kind(), WidgetKind::kPagedGroup);
    EXPECT_EQ(group->GetRowCount(), 5);
    EXPECT_EQ(group->TitleHeight(), QorPagedGroup::kDefaultTitleHeight);
    EXPECT_FALSE(group->TestState(kPenDraw, false)) << "a group draws no frame unless asked";
}

TEST_F(PagedGroupTest, RadioDefaultItemSelectsOnlyARowThatExists) {
    // The rows are 0 to 4, so 5 is the first index past the end. The case 0 shows that the first
    // row is a real choice and is not mistaken for "no default".
    const std::pair<const char*, std::vector<int32_t>> cases[] = {{"2", {2}}, {"7", {}}, {"-1", {}}, {"5", {}}, {"0", {0}}};
    for (const auto& [item, expected] : cases) {
        SCOPED_TRACE(item);
        QorPagedGroup* group = ShowGroup(std::string("\"radiomode\"=1\n\"defaultitem\"=") + item + "\n");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(Selection(group), expected);
        EXPECT_EQ(Toggled(group), expected);
        // The rows can be toggled even when the default item selected none of them.
        EXPECT_TRUE(RowButton(group, 4)->TestState(kToggleable, false));
    }
}

TEST_F(PagedGroupTest, RadioTapsKeepTheChosenRowAndMoveToAnother) {
    QorPagedGroup* group = ShowGroup("\"radiomode\"=1\n\"defaultitem\"=2\n");
    RowButton(group, 2)->Click();
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{2})) << "a tap on the chosen row keeps it";
    EXPECT_EQ(Toggled(group), (std::vector<int32_t>{2}));
    // Moving the choice has to clear the bit on row 2 as well as set it on row 4; a bit left
    // behind would show up as {2, 4}.
    RowButton(group, 4)->Click();
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{4}));
    EXPECT_EQ(Toggled(group), (std::vector<int32_t>{4})) << "both buttons follow";
}

TEST_F(PagedGroupTest, CheckRowsFlipAndKeepTheirSelectionOrder) {
    QorPagedGroup* group = ShowGroup("\"checkmode\"=1\n");
    EXPECT_TRUE(group->DataSource()->MultiSelect());
    RowButton(group, 3)->Click();
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{3}));
    RowButton(group, 3)->Click();
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{})) << "the second click deselects";
    // The selection is empty again here, so row 3 enters first and row 1 second. That gives the
    // values 40, 20, while Toggled reports the same rows as 1, 3.
    RowButton(group, 3)->Click();
    RowButton(group, 1)->Click();
    EXPECT_EQ(Values(group), (std::vector<int32_t>{40, 20})) << "values in selection order";
    EXPECT_EQ(Toggled(group), (std::vector<int32_t>{1, 3}));
}

TEST_F(PagedGroupTest, AClickFromAChildThatIsNoRowSelectsNothingAndStillClimbs) {
    // A button child of the group's own declaration: it is no row.
    // A button child of the group's own declaration is no row; the group sits in a recorder.
    RecorderMaker maker;
    // The recorder writes into this local vector through g_climbed, so the pointer must be set
    // before the click and cleared before the test returns.
    std::vector<std::string> climbed;
    g_climbed = &climbed;
    QorPagedGroup* group = ShowGroup("\"checkmode\"=1\n[box\\Choice\\Extra]\n\"widget\"=\"button\"\n"
                                     "\"rect\"=\"0 130 50 20\"\n", kLists, true);
    ASSERT_NE(group, nullptr);
    // Extra is a child of the group but does not raise the row count.
    ASSERT_EQ(group->GetRowCount(), 5);
    QorWidget* extra = group->FindChild(W(u"Extra"), false);
    ASSERT_NE(extra, nullptr);
    static_cast<QorButton*>(extra)->Click();
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{}));
    // The entry names Choice and not Extra, because the recorder sees only its direct child: the
    // group received the button's click and passed it on.
    EXPECT_NE(std::find(climbed.begin(), climbed.end(), "Choice 45"), climbed.end()) << "the click climbed on";
    RowButton(group, 2)->Click();
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{2})) << "a row's click still selects";
    // The tree is deleted here and not left to the fixture's destructor, which runs only after the
    // locals maker and climbed are gone.
    HeapDelete(m_root);
    m_root = nullptr;
    g_climbed = nullptr;
}

TEST_F(PagedGroupTest, TheSelectionLoadsFromAndSavesToTheBinding) {
    QorPagedGroup* group = ShowGroup("\"radiomode\"=1\n");
    // No row has the value 99, and 40 belongs to row 3. The radio group must go on to the second
    // value and not give up at the first.
    m_binding->loads["Choice"] = {99, 40};
    group->BroadcastValue(0);
    EXPECT_EQ(Selection(group), (std::vector<int32_t>{3})) << "a value no row has is passed over";
    EXPECT_EQ(group->QueryTree(0), 7) << "the binding's answer";
    // What is saved is the row's value, 40, and not its index, 3.
    EXPECT_EQ(m_binding->saves, (std::vector<std::pair<std::string, int32_t>>{{"Choice", 40}}));

    // A check group hands over its first value; the whole selection stays readable.
    group = ShowGroup("\"checkmode\"=1\n");
    // ShowGroup made a new BindingRoot, so saves starts empty again. The value 50 is listed first
    // although it belongs to the last row, which separates "first in selection order" from "first
    // row".
    m_binding->loads["Choice"] = {50, 10};
    group->BroadcastValue(0);
    EXPECT_EQ(Values(group), (std::vector<int32_t>{50, 10}));
    group->QueryTree(0);
    EXPECT_EQ(m_binding->saves, (std::vector<std::pair<std::string, int32_t>>{{"Choice", 50}}));

    // Hidden through its dialog: nothing is saved.
    m_dialog->SetState(kVisible, false);
    EXPECT_EQ(group->QueryTree(0), 0);
    EXPECT_EQ(m_binding->saves.size(), 1u);
}

TEST_F(PagedGroupTest, AGroupWithoutRowsPassesBothToItsChildren) {
    // No rows listed: the inner group's rows stand for the children's answer.
    QorPagedGroup* outer = ShowGroup("\"radiomode\"=1\n[Choice\\Inner]\n\"widget\"=\"group\"\n\"autolayout\"=0\n"
                                     "\"datasource\"=\"held\"\n\"data\"=\"Inner\"\n\"radiomode\"=1\n\"rect\"=\"0 0 10 10\"\n",
                                     "[Inner]\n\"0\"=\"A;5\"\n\"1\"=\"B;6\"\n");
    // The lists passed in have no [Choice] section, which leaves the outer group without rows; the
    // inner group takes its rows from [Inner] through its "data" key.
    ASSERT_EQ(outer->GetRowCount(), 0);
    auto* inner = static_cast<QorPagedGroup*>(outer->FindChild(W(u"Inner"), false));
    ASSERT_NE(inner, nullptr);
    m_binding->loads["Inner"] = {6};
    outer->BroadcastValue(0);
    // The value 6 belongs to "B", row 1 of the inner list.
    EXPECT_EQ(Selection(inner), (std::vector<int32_t>{1}));
    EXPECT_EQ(outer->QueryTree(0), 7);
    EXPECT_EQ(m_binding->saves, (std::vector<std::pair<std::string, int32_t>>{{"Inner", 6}}));
}

TEST_F(PagedGroupTest, AnEmptyPartOfAStillGroupIsTheWidgetBelow) {
    QorPagedGroup* group = ShowGroup("\"radiomode\"=1\n");
    QorWidget* below = m_dialog->FindChild(W(u"below"), false);
    // Rows stack from the top (each 20 high); the empty part is near the bottom.
    const WidgetPoint empty{60, 145};
    // The point lies inside the group, which is 150 high, but beneath the rows, which are 20 high
    // and start at its top. The hit therefore falls through to the button.
    EXPECT_EQ(m_dialog->HitTest(empty), below);
    // The group places no rows: they overlap at its top, the last one uppermost.
    QorWidget* top = m_dialog->HitTest(WidgetPoint{10, 5});
    EXPECT_EQ(top, RowButton(group, 4)) << (top ? Narrow(top->Name()) : "nothing") << " " << Box(RowButton(group, 4));

    // Content taller than the group: it scrolls.
    group = ShowGroup("\"radiomode\"=1\n\"allowscroll\"=1\n[Choice\\Tall]\n\"widget\"=\"label\"\n"
                      "\"rect\"=\"0 0 5 400\"\n");
    // Tall is 400 high in a group of 150, which makes scrolling necessary. It is only 5 wide, so
    // the point at x 60 cannot hit the label itself.
    ASSERT_TRUE(group->IsScrollEnabled());
    ASSERT_NE(group->Scrollbar(), nullptr);
    QorWidget* hit = m_dialog->HitTest(empty);
    EXPECT_EQ(hit, group) << "a scrolling group takes it, not " << (hit ? Narrow(hit->Name()) : "nothing");
}

TEST_F(PagedGroupTest, BadDeclarationsNeitherCrashNorReadOutsideTheRows) {
    // Title heights below zero and far too large must both end up between 0 and kMaxTitleHeight.
    // The third set asks for both modes at once, with the largest 32-bit index as default item.
    for (const char* keys : {"\"titleh\"=-5\n\"radiomode\"=1\n", "\"titleh\"=2000000000\n\"checkmode\"=1\n",
                             "\"radiomode\"=1\n\"checkmode\"=1\n\"defaultitem\"=2147483647\n"}) {
        SCOPED_TRACE(keys);
        QorPagedGroup* group = ShowGroup(keys);
        ASSERT_NE(group, nullptr);
        EXPECT_GE(group->TitleHeight(), 0);
        EXPECT_LE(group->TitleHeight(), QorPagedGroup::kMaxTitleHeight);
        // Neither number is the value of a row; in particular -1 must not be taken for an index.
        m_binding->loads["Choice"] = {123456, -1};
        group->BroadcastValue(0);
        EXPECT_EQ(Selection(group), (std::vector<int32_t>{}));
        // Nothing is checked after this click: it is enough that the group survives it in each of
        // the three setups.
        RowButton(group, 0)->Click();
    }
    // A row template that is no button: the toggles land on labels, nothing else happens.
    HeapDelete(m_root);
    m_root = nullptr;
    // The style is given a second time, after the "row" that ShowGroup writes.
    QorPagedGroup* group = ShowGroup("\"radiomode\"=1\n\"datasourcestyle\"=\"label\"\n");
    ASSERT_NE(group, nullptr);
    // The row is selected at the source without a click, which shows that the toggled bit follows
    // the source and does not depend on a button handling a tap.
    group->DataSource()->Select(1);
    EXPECT_EQ(Toggled(group), (std::vector<int32_t>{1}));
}

// ---- thumbnails ----

class ThumbnailTest : public PagedGroupTest {
protected:
    ThumbnailTest() {
        // This reference is held for the whole test and given back as the destructor's last step,
        // after the display is closed. m_moduleWindow is a member, so it is already built when its
        // handle is used here.
        GrfxEngineModule::Instance().AddRef();
        EXPECT_EQ(GetSurfaceMgr()->OpenDisplay(m_moduleWindow.handle, nullptr, 0), 0);
    }
    // Teardown runs from users to resources: first the widgets, then the cached images, then the
    // display, and the module reference last.
    ~ThumbnailTest() override {
        HeapDelete(m_root);
        m_root = nullptr;
        if (ImageCache* cache = GetImageCache()) cache->Clear();
        GetSurfaceMgr()->CloseDisplay();
        GrfxEngineModule::Instance().Release();
    }
    // A PNG of w x h: red, with a green left column so a mirrored or cut picture shows.
    std::string WritePicture(const std::string& name, uint32_t w, uint32_t h) {
        // Colour type 2 is truecolour without alpha, so each pixel adds exactly three bytes to the
        // rows. Writing a name again replaces the file, which the retry test relies on.
        testsupport::PngSpec spec;
        spec.width = w;
        spec.height = h;
        spec.colourType = 2;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                spec.rows.insert(spec.rows.end(), {uint8_t(x == 0 ? 0 : 0xFF), uint8_t(x == 0 ? 0xFF : 0), 0});
        const testsupport::Bytes png = testsupport::EncodePng(spec);
        m_dir.Write("pics/" + name, std::string(png.begin(), png.end()));
        return "/pics/" + name;
    }
    // The thumbnail is 100 x 100 at (10, 10) in its dialog. The text in more is appended to its
    // section, and earlier thumbnail pointers are invalid after the call.
    QorThumbnail* ShowThumbnail(const std::string& icon, int32_t border, const std::string& more = "") {
        HeapDelete(m_root);
        m_root = nullptr;
        m_manager.reset();
        WritePack({{"dlg", "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 120 160\"\n[pic]\n\"widget\"=\"thumbnail\"\n"
                           "\"rect\"=\"10 10 100 100\"\n\"icon\"=\"" +
                               icon + "\"\n\"borderwidth\"=" + std::to_string(border) + "\n" + more},
                   {"error", "[this]\n\"widget\"=\"testdlg\"\n"},
                   {"guimain", kGuiMainDocument}});
        Manager();
        m_root = HeapNew<GuiRoot>(&m_mgr);
        m_root->Initialize();
        m_dialog = m_root->ShowDialog(W(u"dlg"), true);
        m_root->UpdateScreen();
        return static_cast<QorThumbnail*>(m_dialog->FindChild(W(u"pic"), true));
    }
    // Turns the edges into x, y, width and height. The position is relative to the thumbnail, not
    // to the screen.
    static std::vector<int> Picture(QorThumbnail* t) {
        const ShortRect r = t->PictureRect();
        return {r.left, r.top, r.right - r.left, r.bottom - r.top};
    }

    mgrtest::TestWindow m_moduleWindow{kScreenW, kScreenH};
};

TEST_F(ThumbnailTest, PicturesFitTheBoxLessTheBorderAndSitCentred) {
    struct Case {
        uint32_t w, h;
        int32_t border;
        std::vector<int> picture; // x, y, width, height; empty: nothing drawn
    };
    // In the first case a border of 5 leaves 90 x 90. The width decides the scale, 90 / 400 =
    // 0.225, so the height is 300 * 0.225 = 67.5, rounded to 68, and y is (100 - 68) / 2 = 16.
    // Borders of 50 and 70 leave 0 and -40.
    const Case cases[] = {
        {400, 300, 5, {5, 16, 90, 68}}, // 67.5 rounds to 68
        {300, 400, 5, {16, 5, 68, 90}},
        {100, 100, 0, {0, 0, 100, 100}},
        {400, 300, 50, {}}, // the border leaves no room
        {400, 300, 70, {}},
        {1, 1000, 0, {50, 0, 0, 100}}, // too thin: 0.1 rounds to 0, nothing drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " border " + std::to_string(c.border));
        QorThumbnail* t = ShowThumbnail(WritePicture("p.png", c.w, c.h), c.border);
        ASSERT_NE(t, nullptr);
        t->Layout(nullptr, 0);
        // The thin picture has a full entry with width 0, so it is sorted with the empty ones
        // here: a side that rounds to 0 counts as no picture.
        if (c.picture.empty() || c.picture[2] == 0) {
            EXPECT_FALSE(t->HasPicture());
        } else {
            ASSERT_TRUE(t->HasPicture());
            EXPECT_EQ(Picture(t), c.picture);
        }
    }
}

TEST_F(ThumbnailTest, ASizeOrIconChangeRescalesAndAFailedDecodeIsNotRetried) {
    QorThumbnail* t = ShowThumbnail(WritePicture("wide.png", 400, 300), 5);
    t->Layout(nullptr, 0);
    ASSERT_EQ(Picture(t), (std::vector<int>{5, 16, 90, 68}));
    // Only the width grows, by one pixel: 101 - 10 = 91 wide, and 91 * 300 / 400 = 68.25 high.
    t->SetRect(10, 10, 101, 100);
    EXPECT_FALSE(t->HasPicture()) << "released at the size change";
    t->Layout(nullptr, 0);
    EXPECT_EQ(Picture(t), (std::vector<int>{5, 16, 91, 68})) << "68.25 rounds to 68";

    // A file that is no picture: nothing, and it is not read again until the icon changes.
    m_dir.Write("pics/bad.png", "not a picture at all");
    t->SetIcon(W(u"/pics/bad.png"), 0);
    t->Layout(nullptr, 0);
    EXPECT_FALSE(t->HasPicture());
    // The file is now a valid picture, so a second read would succeed; the missing picture
    // afterwards proves that the failure was remembered.
    WritePicture("bad.png", 10, 10);
    t->Layout(nullptr, 0);
    EXPECT_FALSE(t->HasPicture()) << "no retry with the same icon and size";
    t->SetIcon(W(u"/pics/wide.png"), 0);
    t->Layout(nullptr, 0);
    EXPECT_TRUE(t->HasPicture());

    // Missing and truncated files, and bytes handed in.
    const std::string whole = WritePicture("cut.png", 40, 30);
    // The complete bytes are read before the file is cut in half, because they are handed in
    // directly at the end of the test.
    std::string bytes = m_dir.Read("pics/cut.png");
    m_dir.Write("pics/cut.png", bytes.substr(0, bytes.size() / 2));
    for (const char16_t* name : {u"/pics/none.png", u"/pics/cut.png"}) {
        t->SetIcon(W(name), 0);
        t->Layout(nullptr, 0);
        EXPECT_FALSE(t->HasPicture()) << Narrow(W(name));
    }
    t->SetIcon(W(u""), 0);
    // A null pointer with a length and a valid pointer with length 0 both have to leave the
    // thumbnail empty.
    t->SetImageData(nullptr, 10);
    t->SetImageData(reinterpret_cast<const uint8_t*>(bytes.data()), 0);
    EXPECT_FALSE(t->HasPicture());
    t->SetImageData(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    // The 40 x 30 picture has the same 4:3 shape as wide.png, so it is enlarged to the same 91 x
    // 68. No Layout call is needed in between.
    EXPECT_EQ(Picture(t), (std::vector<int>{5, 16, 91, 68}));
}

TEST_F(ThumbnailTest, TheDrawingShowsThePictureCentredWithItsFrame) {
    QorThumbnail* t = ShowThumbnail(WritePicture("wide.png", 400, 300), 5, "\"pendraw\"=1\n");
    const DrawStyle pen = gctest::Pen(1, 1, 0x808080);
    const std::string sheet = gctest::SheetBytes({{"Default", pen}});
    StyleTable* table = StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(sheet.data()), sheet.size(), {});
    ASSERT_NE(table, nullptr);
    StyleIndex* names = StyleIndex::Create(*table);
    Surface* surface = m_root->DrawingSurface();
    ASSERT_NE(surface, nullptr);
    const Rect all{0, 0, kScreenW, kScreenH};
    // With a white ground, a pixel that nothing was painted on reads 0xFFFF.
    surface->FillRectColor(&all, 0xFFFFFF, 0, nullptr);
    GuiDrawContext* context = HeapNew<GuiDrawContext>(surface);
    context->SetStyleTable(table, names);
    // The clip covers the whole screen, so it cannot hide anything drawn outside the thumbnail.
    context->SetClip(ShortRect{0, 0, kScreenW, kScreenH});
    t->Paint(context, ShortRect{0, 0, kScreenW, kScreenH});
    auto at = [&](int32_t x, int32_t y) { return *surface->PixelAddress(x, y); };
    // The picture at (10 + 5, 10 + 16): its green first column, then red; the frame 5 outside it.
    EXPECT_EQ(at(15, 50), 0x07E0);
    EXPECT_EQ(at(60, 50), 0xF800);
    EXPECT_EQ(at(60, 20), 0xFFFF) << "above the picture, inside the box";
    // The picture's top is at 10 + 16 = 26, so the frame's top line is 5 above it, at 21. Its
    // colour is sampled here and compared with the right line later, so no converted pen colour
    // has to be written down.
    const uint16_t frame = at(60, 21);
    EXPECT_NE(frame, 0xFFFF) << "the frame's top line";
    EXPECT_NE(frame, 0xF800);
    EXPECT_EQ(at(60, 22), 0xFFFF) << "between the frame and the picture";
    EXPECT_EQ(at(10 + 2, 50), 0xFFFF) << "left of the frame";
    // This is x = 109, the last column inside the thumbnail, which spans 10 to 109.
    EXPECT_EQ(at(10 + 5 + 90 + 5 - 1, 50), frame) << "the frame's right line";
    // The pixels are collected row by row from the top left for the gallery picture.
    std::vector<uint16_t> pixels;
    for (int32_t y = 0; y < kScreenH; ++y)
        for (int32_t x = 0; x < kScreenW; ++x)
            pixels.push_back(at(x, y));
    testsupport::WriteGalleryRgb565("widgets_thumbnail.png", pixels, kScreenW, kScreenH);
    // The objects are released in the reverse order of their creation, so the context goes before
    // the index and the table that were set on it.
    context->Release();
    names->Release();
    table->Release();
}

} // namespace
} // namespace uitest
