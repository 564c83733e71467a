// Lists: the row cache of a data source bound to its widget (fetching, the row cap, selection on a
// shrink, the worker's hand-over, the update guard, row widgets), the widget's rows from declarations
// and queries, and the list box (columns, taps, keys, the click, right-to-left rows).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "AnimatedFixture.h"
#include "WidgetFixture.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/tests/GraphicsContextRig.h"
#include "testsupport/Gallery.h"
#include "testsupport/ImageFixtures.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "speech/tests/SpeechFixture.h"
#include "widgets/QorListBox.h"
#include "widgets/UIDataSource.h"

namespace uitest {
namespace {

using namespace WidgetState;

// The bus id the test source listens to (a module's "my data changed" event).
constexpr uint32_t kRowsEvent = 150;

// Fills the first column's text; the other columns stay empty. The row is enabled unless told
// otherwise.
DSItem Row(const char16_t* text, int32_t value = 0, uint8_t enabled = 1) {
    DSItem item;
    item.text[0].Assign(text);
    item.value = value;
    item.enabled = enabled;
    return item;
}

// A source that owns its rows; a count override stands for sources that report any count.
class RowSource final : public UIDataSource {
public:
    // Subscribing ties the source to the bus event given to the base class, and the destructor
    // undoes it, so that the bus does not keep calling a source that is gone.
    RowSource() : UIDataSource(kRowsEvent) { Subscribe(); }
    ~RowSource() override { Unsubscribe(); }
    // The override wins whenever it is not negative. The number of rows a source reports can
    // therefore differ from the rows it holds.
    uint32_t GetCount() override {
        CLockGuard hold(Lock());
        return reported >= 0 ? uint32_t(reported) : uint32_t(rows.size());
    }
    // Copying a stored row over `item` would also replace its row widget, so that pointer is saved
    // first and put back after. An index beyond the stored rows yields a row "made" with the index
    // as its value, which serves the tests that override the count.
    void FillRow(uint32_t index, DSItem& item) override {
        ++fills;
        CLockGuard hold(Lock());
        QorWidget* widget = item.rowWidget;
        if (index < rows.size()) item = rows[index];
        else item = Row(u"made", int32_t(index));
        item.rowWidget = widget;
    }
    // The inner block lets go of the lock before DataChanged, because on the owner's thread that
    // call refreshes at once and comes back into GetCount and FillRow, which take the lock
    // themselves.
    void AddRow(const DSItem& item) override {
        {
            CLockGuard hold(Lock());
            rows.push_back(item);
        }
        DataChanged();
    }
    void ClearRows() override {
        {
            CLockGuard hold(Lock());
            rows.clear();
        }
        DataChanged();
    }
    // Announces the change once, after the last row is in, so an owner sees one step from the old
    // count to the new one. Each row's value is its index.
    void SetRows(uint32_t n) {
        {
            CLockGuard hold(Lock());
            rows.clear();
            for (uint32_t i = 0; i < n; ++i)
                rows.push_back(Row(u"r", int32_t(i)));
        }
        DataChanged();
    }

    // Open to the tests, which may set rows without announcing them. A bound source notices such a
    // change after DataChanged is called.
    std::vector<DSItem> rows;
    // Signed and 64 bits wide, so that -1 can mean "no override" while the whole unsigned 32-bit
    // range stays available as a count.
    int64_t reported = -1;
    // Counts FillRow calls, which lets a test tell a rebuilt cache from an untouched one. Atomic,
    // as a source may be used from a second thread.
    std::atomic<int> fills{0};
};

// The source made last. Bus callbacks are plain functions without a context of their own, so they
// reach the running test through these globals, and a later request for "rows" replaces the
// pointer.
RowSource* g_made = nullptr;
std::vector<std::string>* g_log = nullptr;

// The factory's part: "rows" makes the test's source, "held" the tools' one, every other name none.
int32_t AnswerRequest(uint32_t, CEventPayload* payload) {
    // The cast relies on the event id: the function is registered for data source requests alone.
    auto* request = static_cast<DataSourceRequest*>(payload);
    if (request != nullptr && request->name.EqualsText(u"held")) request->result = HeapNew<HeldRowsSource>();
    if (request == nullptr || !request->name.EqualsText(u"rows")) return 0;
    g_made = HeapNew<RowSource>();
    request->result = g_made;
    return 0;
}

// Points at the running fixture's list; while it is null, posts are ignored.
std::vector<AppEventPayload>* g_posted = nullptr;
// Checks the payload's kind before the cast and stores a copy, so the test can look at it after
// the sender is done.
int32_t RecordPost(uint32_t, CEventPayload* payload) {
    if (g_posted != nullptr && payload != nullptr && payload->kind == kPayloadAppEvent)
        g_posted->push_back(*static_cast<AppEventPayload*>(payload));
    return 0;
}

// The number picks the logged word, and each number gives a function of its own that can be
// registered under a name. A selection event also logs the selected indexes in the source's order,
// for example "selection 2 4", or just "selection" once nothing is left.
template <int N> int32_t Handler(QorWidget* source, QorWidget*) {
    static const char* const names[] = {"selection", "data", "click"};
    if (g_log == nullptr) return 0;
    std::string line = names[N];
    if (N == 0 && source != nullptr && source->DataSource() != nullptr) {
        const CDynArray<int32_t>& s = source->DataSource()->Selection();
        for (uint32_t i = 0; i < s.Count(); ++i)
            line += " " + std::to_string(s[i]);
    }
    g_log->push_back(line);
    return 0;
}

// A list owner that counts what its source tells it.
class Owner final : public QorWidget {
public:
    explicit Owner(const CWideString& path) : QorWidget(WidgetKind::kCustom, path) {}
    void OnRowCountChanged() override { ++rowCountChanges; }
    void OnDataRefreshed() override { ++refreshes; }
    int rowCountChanges = 0;
    int refreshes = 0;
};

// Connects the bus callbacks and logs to one test, and builds the documents and widgets for it.
// Widgets refer to the callbacks and logs, so they have to go first at the end.
class ListTest : public WidgetTest {
protected:
    // The class defaults that each pack here carries: a style name for each widget kind the tests
    // build.
    static constexpr const char* kGuiMain =
        "[default]\n\"style\"=\"Default\"\n[label]\n\"style\"=\"Label\"\n[listbox]\n\"style\"=\"ListBox\"\n";

    ListTest() {
        // The store's default plays the click; only the sound's own case brings the speech module up.
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        g_log = &m_log;
        g_posted = &m_posted;
        CEventBus* bus = GetEventBus();
        const uint32_t request = kEventDataSourceRequest, post = kEventPostAppEvent;
        bus->AddCallback(&AnswerRequest, &request, 1);
        bus->AddCallback(&RecordPost, &post, 1);
    }
    ~ListTest() override {
        // The widgets are destroyed while the callbacks and m_log still exist, since taking them
        // down may still send events. The globals are cleared last, when nothing on the bus can
        // reach them.
        m_host.Reset();
        CEventBus* bus = GetEventBus();
        bus->RemoveCallback(&AnswerRequest);
        bus->RemoveCallback(&RecordPost);
        g_made = nullptr;
        g_log = nullptr;
        g_posted = nullptr;
    }

    // The documents: "dlg" with the sections, the row lists and the row template.
    void Docs(const std::string& sections, const std::string& lists = "", int32_t width = 240) {
        // Each case reads documents of its own.
        m_host.Reset();
        // A manager keeps the documents it has read. The shared pointer is cleared before the
        // object goes, so it does not dangle, and the Manager() call below then starts on the new
        // pack.
        if (m_manager) {
            UICfgMgr::SetInstance(nullptr);
            m_manager.reset();
        }
        // "ui_ds" holds the declared row lists, and "[row]" in "styles_datasource" is the template
        // behind the key "datasourcestyle". An empty text for `lists` means no declared rows.
        WritePack({{"dlg", "[this]\n\"rect\"=\"0 0 240 320\"\n" + sections},
                   {"error", kErrorDocument},
                   {"guimain", kGuiMain},
                   {"ui_ds", lists},
                   {"styles_datasource", "[row]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 20 10\"\n"},
                   {"styles_scrollbars", "[listbox]\n\"bar_width\"=6\n"}});
        Manager();
        m_host.MakeRoot(width, 320);
        // These are the names the sections use in keys such as "data_source_index_event"="Sel".
        // They belong to the root, so each new root needs them again before a widget is built.
        const std::pair<const char16_t*, UIFunction> functions[] = {
            {u"Sel", Handler<0>}, {u"Data", Handler<1>}, {u"Clicked", Handler<2>}};
        for (const auto& f : functions)
            m_host.root->RegisterUIFunction(W(f.first), f.second);
    }
    // An owner of the declaration "dlg\list" (keys given), bound to a new "rows" source.
    Owner* MakeOwner(const std::string& keys, const std::string& lists = "") {
        Docs("[list]\n\"datasource\"=\"rows\"\n" + keys, lists);
        // The path leads to the section "[list]" of the document "dlg", from which Initialize
        // reads the keys. That is also when the source is requested, so Source() is valid after
        // this function returns.
        m_owner = HeapNew<Owner>(W(u"dlg\\list"));
        m_owner->SetParent(m_host.root, true);
        m_owner->Initialize();
        return m_owner;
    }
    // A list box "lb" of the rectangle inside the container "dlg", laid out.
    QorListBox* MakeList(const std::string& keys, const std::string& lists = "", const std::string& rect = "0 0 200 100") {
        Docs("[lb]\n\"widget\"=\"listbox\"\n\"datasource\"=\"rows\"\n\"rect\"=\"" + rect + "\"\n" + keys, lists);
        QorWidget* dlg = Build();
        // The cast holds because the section above declares the widget as "listbox".
        return static_cast<QorListBox*>(Get(dlg, u"lb"));
    }
    RowSource* Source() { return g_made; }
    // Hands out the log and leaves it empty, so the next call returns what happened in between.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(m_log);
        return out;
    }
    // Copies the selected indexes into a vector that can be compared, in the order the source
    // keeps them.
    static std::vector<int32_t> Selection(QorWidget* w) {
        CDynArray<int32_t> s{8};
        w->GetSelection(s);
        return std::vector<int32_t>(s.Data(), s.Data() + s.Count());
    }

    std::vector<std::string> m_log;
    std::vector<AppEventPayload> m_posted;
    Owner* m_owner = nullptr;
};

// ---- the source's cache ----

TEST_F(ListTest, ABoundSourceFetchesEveryRowOnceAndAgainOnlyAfterAChange) {
    Docs("[list]\n\"datasource\"=\"rows\"\n");
    // Rows the source has before anyone binds it: nothing called DataChanged.
    auto* source = HeapNew<RowSource>();
    source->rows = {Row(u"a"), Row(u"b"), Row(u"c")};
    Owner owner(W(u"dlg\\list"));
    // Binding fetches the rows even though no change was announced: three rows, three fills.
    source->SetOwner(&owner);
    EXPECT_EQ(source->RowCount(), 3u);
    EXPECT_EQ(source->fills.load(), 3);
    source->Refresh();
    EXPECT_EQ(source->fills.load(), 3) << "no change was counted";
    // Three fills so far, and the change makes the source read all four rows again: 3 + 4 = 7.
    source->AddRow(Row(u"d"));
    EXPECT_EQ(source->fills.load(), 7) << "a change rebuilds every row";
    // The owner lives on the stack and is destroyed after this, so the source goes while its owner
    // is still there.
    HeapDelete(source);
}

TEST_F(ListTest, CountsAboveOneHundredFiftyAreCappedWithOneReport) {
    // One above the limit, and the largest count a source can return. The second would take
    // billions of fills if the cap were applied after fetching.
    for (int64_t reported : {int64_t(151), int64_t(UINT32_MAX)}) {
        Owner* owner = MakeOwner("");
        Source()->reported = reported;
        // The override is a plain field, so the change has to be announced by hand.
        Source()->DataChanged();
        EXPECT_EQ(owner->GetRowCount(), 150) << reported;
        // The source holds no rows, so the last one kept, index 149, is a "made" row.
        EXPECT_EQ(owner->GetRowText(149).GetNarrowText(), std::string("made"));
        ExpectReports({About("dlg\\list", "UIDataSource::Cache_Sync() -- Data source returned " +
                                              std::to_string(reported) + " results; limiting the returned results to 150.")});
        m_host.Reset();
    }
}

TEST_F(ListTest, ZeroRowsEmptyTheListAndTellTheOwner) {
    Owner* owner = MakeOwner("");
    Source()->SetRows(4);
    const int before = owner->rowCountChanges;
    Source()->ClearRows();
    EXPECT_EQ(owner->GetRowCount(), 0);
    // Going from four rows to none counts as one change.
    EXPECT_EQ(owner->rowCountChanges, before + 1);
    EXPECT_EQ(owner->GetRowText(0).GetLength(), 0u);
}

TEST_F(ListTest, AShrinkDeselectsFromTheLastEntryOncePerIndex) {
    Owner* owner = MakeOwner("\"data_source_index_event\"=\"Sel\"\n");
    Source()->SetRows(10);
    Source()->SetMultiSelect(true);
    // The selection is now {2, 4, 7}. With three rows left, the indexes 7 and 4 no longer exist;
    // they go from the back, each with its own event, which logs "2 4" and then "2".
    for (int32_t i : {2, 4, 7})
        Source()->Select(i);
    // Throws away the three events of the selecting itself.
    TakeLog();
    Source()->SetRows(3);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"selection 2 4", "selection 2"}));
    EXPECT_EQ(Selection(owner), (std::vector<int32_t>{2}));
}

TEST_F(ListTest, SelectingNotifiesOnlyOnAChange) {
    Owner* owner = MakeOwner("\"data_source_index_event\"=\"Sel\"\n");
    Source()->SetRows(8);
    g_made->Select(2);
    g_made->Select(2);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"selection 2"}));
    // Replacing 2 by 5 logs one event; there is no event for an empty selection in between.
    Source()->Select(5);
    EXPECT_EQ(Selection(owner), (std::vector<int32_t>{5})) << "a single-select source replaces";
    // With eight rows the last index is 7, so 8 is just out of range, -1 is below it, and row 3 is
    // not selected. None of the three calls logs anything.
    Source()->Select(8);
    Source()->Select(-1);
    Source()->Deselect(3);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"selection 5"})) << "out of range or not selected";
    Source()->SetMultiSelect(true);
    Source()->Select(1);
    Source()->ClearSelection();
    // Indexes stand in the order they were selected, hence "5 1". Clearing works from the back and
    // reports each step, down to the empty selection.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"selection 5 1", "selection 5", "selection"}));
}

TEST_F(ListTest, ConcurrentDataChangedOnAWorkerPostsTheRefreshAndLeavesTheRows) {
    Owner* owner = MakeOwner("");
    // On this thread the refresh happens at once, so the cache holds two rows before the worker
    // starts.
    Source()->SetRows(2);
    m_posted.clear();
    const int fills = Source()->fills.load();
    // The source pointer is read here and handed to the worker, and joining before the checks
    // makes sure that its work is over.
    std::thread worker([source = Source()] { source->AddRow(Row(u"late", 9)); });
    worker.join();
    EXPECT_EQ(owner->GetRowCount(), 2) << "the worker never touches the cache";
    EXPECT_EQ(Source()->fills.load(), fills);
    // The worker's row is in the source but not in the cache; what it leaves behind is a posted
    // event asking for a refresh.
    ASSERT_EQ(m_posted.size(), 1u);
    EXPECT_EQ(m_posted[0].code, kAppEventDataChanged);
    EXPECT_EQ(m_posted[0].param, 0u);
    // Application event 66 refreshes the tree: the widget's Refresh refreshes its source.
    owner->Refresh();
    EXPECT_EQ(owner->GetRowCount(), 3);
    EXPECT_EQ(owner->GetRowValue(2), 9);
    // The module's own event reaches the source from anywhere.
    std::thread sender([] { GetEventBus()->Send(kRowsEvent, nullptr); });
    // The bus calls the source on the sending thread, so this too ends in a post instead of a
    // refresh and brings the total to two.
    sender.join();
    EXPECT_EQ(m_posted.size(), 2u);
}

TEST_F(ListTest, AGuardOverManyAddsRefreshesOnce) {
    Owner* owner = MakeOwner("\"data_source_update_event\"=\"Data\"\n");
    // Binding may already have logged an event and counted a refresh, so the log is emptied here
    // and the count is taken as the starting point.
    TakeLog();
    const int refreshes = owner->refreshes;
    {
        // The block is what matters: the ten rows are added while the guard lives, and the refresh
        // happens when it is destroyed at the closing brace.
        DataSourceUpdateGuard guard(1, owner);
        for (int i = 0; i < 10; ++i)
            owner->AddRow(W(u"x"));
        EXPECT_EQ(owner->GetRowCount(), 0) << "held back";
    }
    EXPECT_EQ(owner->GetRowCount(), 10);
    EXPECT_EQ(owner->refreshes, refreshes + 1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"data"}));
}

TEST_F(ListTest, RowWidgetsAreNamedAfterTheOwnerAndCountAsChildren) {
    Owner* owner = MakeOwner("\"datasourcestyle\"=\"row\"\n");
    Source()->SetRows(5);
    QorWidget* row3 = Source()->GetRowWidget(3);
    ASSERT_NE(row3, nullptr);
    // The name is the owner's name, "_data_wid_" and the row's index, and selecting by widget name
    // finds the row through it.
    EXPECT_EQ(std::string(row3->Name().GetNarrowText()), "list_data_wid_3");
    EXPECT_EQ(row3->Parent(), owner);
    EXPECT_EQ(owner->GetChildCount(), 5u);
    EXPECT_EQ(owner->Child(3), row3);
    owner->SelectRowByWidgetName(W(u"list_data_wid_3"));
    EXPECT_EQ(owner->GetSelectedIndex(), 3);
    // An activation, click or hold that a row widget passes up selects its row.
    for (uint32_t code : {33u, 45u, 53u}) {
        // Without clearing first, the second and third event would pass on the selection left by
        // the one before.
        Source()->ClearSelection();
        EXPECT_EQ(owner->OnChildEvent(Source()->GetRowWidget(1), UIEvent{code, 0, 0, 0, {0, 0}}), 1);
        EXPECT_EQ(owner->GetSelectedIndex(), 1) << code;
    }
    owner->OnChildEvent(Source()->GetRowWidget(2), UIEvent{37, 0, 0, 0, {0, 0}});
    EXPECT_EQ(owner->GetSelectedIndex(), 1) << "a pointer move selects nothing";
    // A rebuild queues the old row widgets and makes new ones.
    Source()->SetRows(2);
    // Old row widgets wait in the deletion queue, so the child count is right only after the queue
    // is emptied.
    m_host.Flush();
    EXPECT_EQ(owner->GetChildCount(), 2u);

    m_host.Reset();
    Owner* plain = MakeOwner("");
    Source()->SetRows(5);
    // Without "datasourcestyle" the rows are data alone: no widgets and no children.
    EXPECT_EQ(Source()->GetRowWidget(3), nullptr);
    EXPECT_EQ(plain->GetChildCount(), 0u);
}

// ---- rows from declarations and the widget's queries ----

TEST_F(ListTest, DeclaredRowsStopAtTheFirstGapAndTakeTheirValues) {
    struct Case {
        std::string lists;
        int32_t km;
        std::vector<std::pair<std::string, int32_t>> rows;
    };
    // Keys count up from "0" and reading stops at the first missing number, so "3" is not reached
    // when "2" is absent. The part after ";" is the value, and 0 if it is missing or no number.
    // The "_km" list replaces the plain one if kilometres are set and that section exists.
    const Case cases[] = {
        {"[list]\n\"0\"=\"Main;12\"\n\"1\"=\"Side\"\n\"3\"=\"never\"\n", 0, {{"Main", 12}, {"Side", 0}}},
        {"[list]\n\"0\"=\"text;abc\"\n\"1\"=\";5\"\n", 0, {{"text", 0}, {"", 5}}},
        {"[list]\n\"0\"=\"mi\"\n[list_km]\n\"0\"=\"km\"\n", 1, {{"km", 0}}},
        {"[list]\n\"0\"=\"mi\"\n[list_km]\n\"0\"=\"km\"\n", 0, {{"mi", 0}}},
        {"[list]\n\"0\"=\"mi\"\n", 1, {{"mi", 0}}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        // Set before the owner is made, because the declared rows are read when it is initialised.
        // The last case leaves the setting at 0.
        Config_SetUserInt("User Settings", "DistUnits", c.km);
        Owner* owner = MakeOwner("", c.lists);
        std::vector<std::pair<std::string, int32_t>> got;
        for (int32_t i = 0; i < owner->GetRowCount(); ++i)
            got.emplace_back(owner->GetRowText(i).GetNarrowText(), owner->GetRowValue(i));
        EXPECT_EQ(got, c.rows) << c.lists << " km " << c.km;
        // With no "data" key the list goes by the widget's own name.
        EXPECT_EQ(std::string(owner->GetDataName().GetNarrowText()), "list");
        m_host.Reset();
    }
}

TEST_F(ListTest, AddedTextsKeepTheirNumberOnlyWhenWhole) {
    Owner* owner = MakeOwner("");
    // A text becomes the row's value if all of it is a number that fits 32 bits. "4a" has a letter
    // left over and 99999999999 is too large, so both get 0.
    const std::pair<const char16_t*, int32_t> cases[] = {{u"42", 42}, {u"4a", 0}, {u"-7", -7}, {u"", 0},
                                                         {u"99999999999", 0}};
    for (const auto& c : cases)
        owner->AddRow(W(c.first));
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(owner->GetRowValue(i), cases[i].second) << i;
}

// The source the tools answer every name with keeps the declared and added rows.
TEST_F(ListTest, TheHeldRowsSourceKeepsDeclaredAndAddedRows) {
    Docs("[list]\n\"datasource\"=\"held\"\n", "[list]\n\"0\"=\"A;1\"\n");
    Owner owner(W(u"dlg\\list"));
    // This owner stands on the stack, and the last line takes it off the root so that the root
    // does not keep a pointer to it once the test is over.
    owner.SetParent(m_host.root, false);
    owner.Initialize();
    owner.AddRow(W(u"2"));
    EXPECT_EQ(owner.GetRowCount(), 2);
    // Row 0 is the declared "A;1"; the added text "2" comes after it with its number as the value.
    EXPECT_EQ(owner.GetRowValue(1), 2);
    owner.DataSource()->ClearRows();
    EXPECT_EQ(owner.GetRowCount(), 0);
    owner.SetParent(nullptr, false);
}

TEST_F(ListTest, QueriesAnswerNeutrallyWithoutASourceOrOutOfRange) {
    Docs("[list]\n");
    Owner owner(W(u"dlg\\list"));
    owner.SetParent(m_host.root, false);
    owner.Initialize();
    EXPECT_EQ(owner.DataSource(), nullptr) << "no \"datasource\" key";
    // The first owner has no source, the second a source without rows. Both must give the same
    // answers: -1 for an index, 0 for a value and an empty text, also for a negative row.
    for (QorWidget* w : {static_cast<QorWidget*>(&owner), static_cast<QorWidget*>(MakeOwner(""))}) {
        EXPECT_EQ(w->GetSelectedIndex(), -1);
        EXPECT_EQ(w->GetSelectedValue(), 0);
        EXPECT_EQ(w->GetRowValue(3), 0);
        EXPECT_EQ(w->GetRowText(-1).GetLength(), 0u);
        EXPECT_EQ(w->FindRowByValue(0), -1);
        EXPECT_TRUE(Selection(w).empty());
    }
    owner.SetParent(nullptr, false);
}

TEST_F(ListTest, FindingARowSelectsItOnceAndCopiesCarryRowsAndSelection) {
    Owner* owner = MakeOwner("\"data_source_index_event\"=\"Sel\"\n");
    for (const char16_t* t : {u"10", u"20", u"30"})
        owner->AddRow(W(t));
    // Asking again for the row already selected changes nothing, and no row has the value 77, so
    // one event is logged for three calls.
    owner->SelectRowByText(W(u"20"));
    owner->SelectRowByText(W(u"20"));
    owner->SelectRowByValue(77);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"selection 1"}));
    EXPECT_EQ(owner->GetSelectedValue(), 20);
    Source()->SetMultiSelect(true);
    // In multi-select mode the find adds row 2 to row 1, and the values 20 and 30 are returned in
    // that order.
    owner->SelectRowByValue(30);
    CDynArray<int32_t> values{8};
    owner->GetSelectedValues(values);
    EXPECT_EQ(std::vector<int32_t>(values.Data(), values.Data() + values.Count()), (std::vector<int32_t>{20, 30}));

    Owner copy(W(u"dlg\\list"));
    copy.SetParent(m_host.root, false);
    copy.CopyRowsFrom(owner);
    EXPECT_EQ(copy.GetRowCount(), 3);
    EXPECT_EQ(copy.GetRowText(2).GetNarrowText(), std::string("30"));
    // The original has rows 1 and 2 selected, but the copy ends up with row 1 alone.
    EXPECT_EQ(Selection(&copy), (std::vector<int32_t>{1}));
    copy.SetParent(nullptr, false);
    TakeLog();
}

// ---- the list box ----

TEST_F(ListTest, ColumnWidthsShareWhatTheFixedOnesLeave) {
    struct Case {
        std::string widths;
        std::string rect;
        std::vector<int32_t> expected;
    };
    // Zero means a share of what is left, and the last sharing column takes the remainder: 200 -
    // 40 gives 80 and 80, while 41 - 40 gives 0 and 1. Entries past the fifth are dropped. A text
    // that is no number shares too, a negative one becomes a fixed 0, so 200 - 47 = 153 splits
    // into 76 and 77. If the fixed columns use up the width, sharing ones get 0.
    const Case cases[] = {
        {"40;0;0", "0 0 200 100", {40, 80, 80}},
        {"40;0;0", "0 0 41 100", {40, 0, 1}},
        {"1;2;3;4;5;6", "0 0 200 100", {1, 2, 3, 4, 5}},
        {"40;x;-5;;7;8;9", "0 0 200 100", {40, 76, 0, 77, 7}},
        {"300;0", "0 0 200 100", {300, 0}},
    };
    for (const Case& c : cases) {
        QorListBox* lb = MakeList("\"column_widths\"=\"" + c.widths + "\"\n", "", c.rect);
        ASSERT_NE(lb, nullptr);
        std::vector<int32_t> got;
        for (uint32_t i = 0; i < lb->Columns().Count(); ++i)
            got.push_back(lb->Columns()[i].width);
        EXPECT_EQ(got, c.expected) << c.widths << " in " << c.rect;
        m_host.Reset();
    }
}

TEST_F(ListTest, RowHeightsBelowOneAreReportedAndBecomeOne) {
    for (const char* itemh : {"0", "-3"}) {
        QorListBox* lb = MakeList(std::string("\"itemh\"=") + itemh + "\n");
        ASSERT_NE(lb, nullptr);
        EXPECT_EQ(lb->RowHeight(), 1);
        ExpectReports({About("dlg\\lb", "QorListBox::SetRowHeight() -- Listboxes require a row height greater than "
                                        "0; defaulting to 1.")});
        m_host.Reset();
    }
    QorListBox* lb = MakeList("");
    EXPECT_EQ(lb->RowHeight(), 24);
    // Row 2 starts at 2 * 24 = 48 and ends at 73, one more than the row height: neighbouring rows
    // share their boundary line.
    EXPECT_EQ(std::vector<int>({lb->RowRect(2).top, lb->RowRect(2).bottom}), (std::vector<int>{48, 73}));
}

TEST_F(ListTest, TapsSelectEnabledRowsAndClearOtherwise) {
    QorListBox* lb = MakeList("\"onclick\"=\"Clicked\"\n");
    EXPECT_EQ(lb->HitTest({10, 10}), nullptr) << "an empty list takes no taps";
    Source()->rows = {Row(u"a"), Row(u"b", 0, 0), Row(u"c")};
    Source()->DataChanged();
    EXPECT_EQ(lb->HitTest({10, 10}), lb) << "a list that does not scroll takes taps too";
    // A tap is a press and a release at the same point. Rows are 24 high, so y 60 and 55 hit row
    // 2, y 30 the disabled row 1, and y 90 lies below the three rows.
    auto tap = [&](int32_t y) {
        lb->HandleEvent(UIEvent{46, 0, 0, 0, {10, y}});
        lb->HandleEvent(UIEvent{45, 0, 0, 0, {10, y}});
    };
    tap(60);
    EXPECT_EQ(lb->GetSelectedIndex(), 2);
    tap(30);
    EXPECT_EQ(lb->GetSelectedIndex(), -1) << "a disabled row";
    tap(55);
    tap(90);
    EXPECT_EQ(lb->GetSelectedIndex(), -1) << "below the last row";
    // The click runs for each of the four taps, even for those that just cleared the selection.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>(4, "click")));
    // A release that no press began.
    lb->HandleEvent(UIEvent{45, 0, 0, 0, {10, 5}});
    EXPECT_EQ(lb->GetSelectedIndex(), -1);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ListTest, KeysWalkTheRowsAndLeaveAtTheEnds) {
    QorListBox* lb = MakeList("");
    Source()->SetRows(3);
    // With nothing selected, down starts at the first row. The result 1 tells the caller that the
    // list used the move.
    EXPECT_EQ(lb->MoveFocus(0, 1), 1);
    EXPECT_EQ(lb->GetSelectedIndex(), 0);
    lb->GetDataName();
    Source()->ClearSelection();
    lb->MoveFocus(0, -1);
    EXPECT_EQ(lb->GetSelectedIndex(), 2) << "up with nothing selected";
    lb->MoveFocus(0, 1);
    EXPECT_EQ(lb->GetSelectedIndex(), 2) << "past the last the focus moves on, the selection stays";
    // A sideways move leaves the selection alone.
    lb->MoveFocus(1, 0);
    EXPECT_EQ(lb->GetSelectedIndex(), 2);
}

TEST_F(ListTest, TheSelectedRowIsScrolledIntoViewByTheLeastDistance) {
    QorListBox* lb = MakeList("");
    Source()->SetRows(10);
    // Lays the list out, so that the content height, 10 rows of 24, is known before anything is
    // scrolled into view.
    m_host.root->UpdateScreen();
    ASSERT_EQ(lb->ContentRect().bottom, 240);
    Source()->Select(6);
    EXPECT_EQ(lb->Viewport().top, 69) << "row 6 ends at 169, the view is 100 high";
    Source()->Select(7);
    // Row 7 ends at 7 * 24 + 25 = 193, so the view starts at 93. Row 5 spans 120 to 145 and is
    // visible from there, while row 1 lies above and pulls the view up to its own top, 24.
    EXPECT_EQ(lb->Viewport().top, 93);
    Source()->Select(5);
    EXPECT_EQ(lb->Viewport().top, 93) << "already in view";
    Source()->Select(1);
    EXPECT_EQ(lb->Viewport().top, 24);
}

TEST_F(ListTest, TheClickSoundFollowsTheSettingAndOnclickAlwaysRuns) {
    using speechtest::Calls;
    // The factory is in place before the module is brought up, so the module makes the recording
    // player, and it is taken out again after the module is released.
    Speech::SetPlayerFactory(kPlayerWav, &speechtest::MakeRecordingPlayer<kPlayerWav>);
    Speech::Instance().AddRef();
    ASSERT_NE(GetSpeechMgr(), nullptr);
    ASSERT_NE(Speech::Instance().FindPlayer(kPlayerWav), nullptr);
    for (int32_t on : {0, 1}) {
        Calls().Clear();
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", on);
        QorListBox* lb = MakeList("\"onclick\"=\"Clicked\"\n");
        // An activation event fires the click without any press before it.
        lb->HandleEvent(UIEvent{33, 0, 0, 0, {0, 0}});
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{"click"})) << on;
        const std::vector<speechtest::Call> calls = Calls().Calls();
        // The setting doubles as the expected number of calls: none when it is 0, one when it is
        // 1.
        ASSERT_EQ(calls.size(), size_t(on));
        if (on) {
            EXPECT_EQ(calls[0].msgClass, QorListBox::kClickSoundMode);
            const std::u16string path = calls[0].text;
            // The last 13 characters are the sound's name; the folder before it is left open.
            EXPECT_EQ(path.substr(path.size() - 13), u"sound_default");
        }
        m_host.Reset();
    }
    Speech::Instance().Release();
    Speech::SetPlayerFactory(kPlayerWav, nullptr);
}

// What a settings screen collects: the selected values under the list's data name, and the row texts
// for voice commands.
TEST_F(ListTest, TheTreeQueryHandsTheSelectedValueToTheBoundSetting) {
    // Notes what the list hands over and answers 7, a number that shows up in QueryTree's result
    // if the root's answer is passed back.
    struct BindingRoot final : GuiRoot {
        BindingRoot() : GuiRoot(nullptr) {}
        int32_t ApplyBoundSetting(const CWideString& name, int32_t argument) override {
            applied.emplace_back(name.GetNarrowText(), argument);
            return 7;
        }
        std::vector<std::pair<std::string, int32_t>> applied;
    };
    Docs("[lb]\n\"widget\"=\"listbox\"\n\"datasource\"=\"rows\"\n\"data\"=\"units\"\n"
         "\"column_widths\"=\"0;50\"\n\"rect\"=\"0 0 200 100\"\n",
         "[units]\n\"0\"=\"Miles;0\"\n\"1\"=\"Kilometres;1\"\n");
    // Docs has made an ordinary root. It is replaced by the recording one, while the documents it
    // prepared stay in use.
    m_host.Reset();
    auto* root = HeapNew<BindingRoot>();
    m_host.root = root;
    root->SetRect(0, 0, 240, 320);
    root->Initialize();
    auto* lb = static_cast<QorListBox*>(Get(Build(), u"lb"));
    // Nothing is selected yet, and -1 is handed over as the value, under the name from "data"
    // instead of the widget's name.
    EXPECT_EQ(lb->QueryTree(0), 7);
    lb->SelectRowByText(W(u"Kilometres"));
    lb->QueryTree(0);
    EXPECT_EQ(root->applied, (std::vector<std::pair<std::string, int32_t>>{{"units", -1}, {"units", 1}}));
    VoiceCommandList texts{8};
    lb->CollectTexts(texts);
    ASSERT_EQ(texts.Count(), 2u) << "the empty second column adds nothing";
    EXPECT_EQ(std::string(texts.GetAt(1)->text.GetNarrowText()), "Kilometres");
    EXPECT_EQ(std::string(texts.GetAt(1)->name.GetNarrowText()), "lb");
    lb->SetState(kVisible, false);
    EXPECT_EQ(lb->QueryTree(0), 0) << "a hidden list answers nothing";
    // The count stays at two, so the hidden list did not call the root either.
    EXPECT_EQ(root->applied.size(), 2u);
}

TEST_F(ListTest, RightToLeftRowsPutTheIconAtTheRightEdgeAndReverseTheColumns) {
    QorListBox* lb = MakeList("\"column_widths\"=\"0;50\"\n");
    DSItem row = Row(u"a");
    row.iconName.Assign(u"flag");
    row.iconWidth = 16;
    const ShortRect rect{0, 0, 200, 25};
    const QorListBox::RowLayout ltr = lb->LayoutRow(row, rect, 64, 12, false);
    const QorListBox::RowLayout rtl = lb->LayoutRow(row, rect, 64, 12, true);
    auto box = [](const ShortRect& r) { return std::vector<int>{r.left, r.top, r.right, r.bottom}; };
    // The icon is 16 wide and stands 4 inside the edge: 4 to 20 from the left, or 200 - 4 - 16 =
    // 180 to 196 from the right. Its height of 12 is centred in 25, which gives 6 to 18.
    EXPECT_EQ(box(ltr.icon), (std::vector<int>{4, 6, 20, 18}));
    EXPECT_EQ(box(rtl.icon), (std::vector<int>{180, 6, 196, 18}));
    // Column 0 (150 wide) after the icon's room; right to left it comes last, the room on its right.
    EXPECT_EQ(box(ltr.text[0]), (std::vector<int>{20, 0, 146, 25}));
    // Column 1 takes the last 50, from 150 to 200, with 4 off each side. Reversed, it fills 0 to
    // 50, and column 0 follows from 50 to 200, its text ending at 180 where the icon begins.
    EXPECT_EQ(box(ltr.text[1]), (std::vector<int>{154, 0, 196, 25}));
    EXPECT_EQ(box(rtl.text[1]), (std::vector<int>{4, 0, 46, 25}));
    EXPECT_EQ(box(rtl.text[0]), (std::vector<int>{54, 0, 180, 25}));
}

// ---- drawing ----

// A list drawn on the display's surface: five rows with a red icon each, the third selected. Checked by
// the colours at a few places (the row fills, the icon, the shared boundary line), not pixel for pixel;
// the picture goes to the gallery.
class ListDrawTest : public AnimatedTest {
protected:
    // Registers just the request callback, as these tests log no events; the sound is off so that
    // a click needs no speech module.
    ListDrawTest() {
        Config_SetUserInt("User Settings", "FeedbackSoundEnabled", 0);
        const uint32_t request = kEventDataSourceRequest;
        GetEventBus()->AddCallback(&AnswerRequest, &request, 1);
    }
    ~ListDrawTest() override {
        GetEventBus()->RemoveCallback(&AnswerRequest);
        g_made = nullptr;
    }
};

TEST_F(ListDrawTest, FiveRowsWithAnIconAndASelection) {
    Config_SetUserString("Directories", "SkinDir", "/skin/");
    testsupport::PngSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.colourType = 2; // RGB
    // Eight by eight pixels of pure red, three bytes each, so the icon's colour can be recognised
    // in the drawn surface.
    for (int i = 0; i < 64; ++i)
        spec.rows.insert(spec.rows.end(), {0xFF, 0x00, 0x00});
    const testsupport::Bytes png = testsupport::EncodePng(spec);
    m_dir.Write("skin/flag.png", std::string(png.begin(), png.end()));
    // The texts in a system font, for the person who looks at the picture.
    symlink((fonttest::kDejaVuDir + "DejaVuSans.ttf").c_str(), m_dir.File("skin/trovela.cia").c_str());
    GrfxEngineModule::Instance().AddRef();
    // The image cache makes its pictures through the module's own display.
    mgrtest::TestWindow window{kScreenW, kScreenH};
    ASSERT_EQ(GetSurfaceMgr()->OpenDisplay(window.handle, nullptr, 0), 0);
    ImageCache* cache = GetImageCache();
    ASSERT_NE(cache, nullptr);
    cache->ScanPacks();
    cache->SetDisplayClass();

    QorWidget* dlg = ShowDialog("[lb]\n\"widget\"=\"listbox\"\n\"datasource\"=\"rows\"\n\"drawtype\"=\"default\"\n\"rect\"=\"0 0 120 130\"\n");
    auto* lb = static_cast<QorListBox*>(dlg->FindChild(W(u"lb"), true));
    ASSERT_NE(lb, nullptr);
    ASSERT_NE(g_made, nullptr);
    for (const char16_t* text : {u"Vaduz", u"Schaan", u"Triesen", u"Balzers", u"Eschen"}) {
        DSItem row = Row(text);
        row.iconName.Assign(u"flag");
        g_made->AddRow(row);
    }
    // Row 2 covers y 48 to 72, so a sample at y 60 is inside the selected row.
    g_made->Select(2);
    m_root->UpdateScreen();
    // The widgets measure images through their graphics seam: it is told the cache's size.
    int16_t size[2] = {0, 0};
    ASSERT_TRUE(cache->GetImageSize(u"flag", size));
    m_graphics.SetImageSize("flag", size[0], size[1]);

    auto fill = [](uint32_t colour) {
        DrawStyle s = gctest::Pen(1, 1, 0x808080);
        s.fillColour = colour;
        s.fillKind = 1;
        s.fontSize = 12;
        s.textColour = 0x202020;
        return s;
    };
    // Two fills that differ clearly, one for the list and its plain rows and one for the selected
    // row; the table is built in memory.
    const std::string bytes = gctest::SheetBytes({{"Default", fill(0xF0F0F0)}, {"DefaultFocus", fill(0xC07830)}});
    StyleTable* table = StyleTable::FromBytes("test", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {});
    ASSERT_NE(table, nullptr);
    StyleIndex* names = StyleIndex::Create(*table);
    Surface* surface = m_root->DrawingSurface();
    ASSERT_NE(surface, nullptr);
    GuiDrawContext* context = HeapNew<GuiDrawContext>(surface);
    context->SetStyleTable(table, names);
    // Reaches 30 below the list, which is 130 high, so the pixels beneath it can be checked as
    // well.
    context->SetClip(ShortRect{0, 0, 120, 160});
    lb->Draw(context);

    auto at = [&](int32_t x, int32_t y) { return *surface->PixelAddress(x, y); };
    // x 100 is meant to lie right of the short names, so these samples show the row's fill. y 36
    // and 108 below are the middles of rows 1 and 4, and 124 is past the fifth row, which ends at
    // 120.
    const uint16_t plain = at(100, 12), selected = at(100, 60);
    EXPECT_NE(plain, selected);
    EXPECT_EQ(at(100, 36), plain);
    EXPECT_EQ(at(100, 108), plain);
    EXPECT_EQ(at(100, 124), plain) << "below the rows: the list's own fill";
    EXPECT_NE(at(100, 140), plain) << "below the list";
    // The icon: the inset (4) from the left, centred in the row.
    EXPECT_EQ(at(4 + size[0] / 2, 12), 0xF800) << "red icon in the first row";
    EXPECT_EQ(at(4 + size[0] / 2, 60), 0xF800) << "and in the selected row";
    EXPECT_EQ(at(2, 12), plain) << "left of the icon";

    std::vector<uint16_t> pixels;
    // Row by row from the top, the order in which the picture is written.
    for (int32_t y = 0; y < 160; ++y)
        for (int32_t x = 0; x < 120; ++x)
            pixels.push_back(at(x, y));
    testsupport::WriteGalleryRgb565("widgets_listbox.png", pixels, 120, 160);
    // Texts of any UTF-16 are drawn as they are: a lone surrogate, right-to-left letters, a long line.
    std::u16string odd = u"\xD800 \x05E9\x05DC\x05D5\x05DD \xDC00";
    odd.append(300, u'W');
    g_made->AddRow(Row(odd.c_str()));
    lb->Draw(context);
    EXPECT_EQ(lb->GetRowText(5).GetLength(), odd.size());
    // Taken down from the user to the used: the context before the names and table it draws with,
    // then the root with its widgets, and after that the image cache and the display.
    context->Release();
    names->Release();
    table->Release();
    HeapDelete(m_root);
    // The root is gone at this point, so the fixture's pointer must not keep its address.
    m_root = nullptr;
    cache->Clear();
    GetSurfaceMgr()->CloseDisplay();
    GrfxEngineModule::Instance().Release();
}

// The drop-down's pop-up list: it slides in while it is the open pop-up, a click lets the drop-down
// choose, and after sliding out it leaves its dialog.
TEST_F(ListDrawTest, ThePopupListSlidesInAndRemovesItselfAfterSlidingOut) {
    // Stands in for the drop-down: it answers with a fixed screen rectangle and counts how often
    // it is asked to choose.
    struct DropDown final : PopupList {
        ShortRect PopupScreenRect() override { return ShortRect{0, 0, 120, 48}; }
        void ChooseFromPopup() override { ++chosen; }
        int chosen = 0;
    } dropDown;
    QorWidget* dlg = ShowDialog("[lb]\n\"widget\"=\"listbox\"\n\"datasource\"=\"rows\"\n\"drawtype\"=\"default\"\n"
                                "\"rect\"=\"0 0 120 48\"\n");
    auto* lb = static_cast<QorListBox*>(dlg->FindChild(W(u"lb"), true));
    ASSERT_NE(lb, nullptr);
    m_root->UpdateScreen();
    lb->SetPopupOwner(&dropDown);
    // The list slides in if its owner is the root's open pop-up at the moment the motion starts,
    // and out if it is not. That is why the open pop-up is set or cleared before each
    // StartPopupMotion.
    m_root->SetOpenPopup(&dropDown);
    lb->StartPopupMotion();
    EXPECT_EQ(lb->PendingMotion().mode, MotionMode::kSlideIn);
    // The distance left to travel is the list's whole height.
    EXPECT_EQ(lb->PendingMotion().remaining[1], 48);
    // For a list with a pop-up owner the click goes to that owner, which makes the choice.
    lb->FireClick();
    EXPECT_EQ(dropDown.chosen, 1);

    m_root->SetOpenPopup(nullptr);
    lb->SetOpensUpward(true);
    lb->StartPopupMotion();
    EXPECT_EQ(lb->PendingMotion().mode, MotionMode::kSlideOut);
    EXPECT_EQ(lb->PendingMotion().remaining[1], 48) << "closing upward: negated twice";
    m_root->UpdateScreen();
    // The bound of 40 ticks turns a motion that does not end into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 40 && !lb->IsFinished(); ++i)
        Tick();
    ASSERT_TRUE(lb->IsFinished());
    // The finished list is taken out in two steps, an update of the screen and then the emptying
    // of the deletion queue. After that `lb` points to nothing usable, so the check looks the name
    // up again.
    m_root->UpdateScreen();
    m_root->FlushDeletions();
    EXPECT_EQ(dlg->FindChild(W(u"lb"), true), nullptr);
}

} // namespace
} // namespace uitest
