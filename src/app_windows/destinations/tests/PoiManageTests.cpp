// The user's own places over the program's documents (content/ui): the set list over a manager holding
// every kind of set, a place added and edited through the wizard "AddPOI" (the modal run answered by the
// test as the driver) with its category and type pages, cancelled and refused edits, deletions; then
// the POI alert dialog over an alert type holding three places, and the two driving-screen indicators.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PoiFixtures.h"
#include "PoiManageFixtures.h"
#include "alert/AlertMgr.h"
#include "alert/PlainAlertType.h"
#include "app/AppEventHandler.h"
#include "app/DataSourceMgr.h"
#include "app/UIHandlers.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/PoiAlertDialog.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/destinations/PoiWizard.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "poi/MainPOISet.h"
#include "poi/POIRecords.h"

namespace {

using uitest::Narrow;
using uitest::W;

constexpr uint16_t kShopCategory = 20;
constexpr uint16_t kCameraParent = 30;
// The one category below kCameraParent, and the one that SetUp marks with the camera bit.
constexpr uint16_t kCameraCategory = 31;
// A category with one type, and one with three.
constexpr uint16_t kFuel = 40;
constexpr uint16_t kDiesel = 41;
constexpr uint16_t kFood = 50;
constexpr uint16_t kBakery = 51;
constexpr uint16_t kCafe = 52;
constexpr uint16_t kButcher = 53;
// A second category with several types, to move to from kFood: its types must not inherit a
// selection made among the food types.
constexpr uint16_t kLodging = 60;
constexpr uint16_t kHotel = 61;
constexpr uint16_t kHostel = 62;

// Reads a document from the source tree. A file that cannot be opened gives an empty string and no
// failure here, so a wrong name shows up later as a missing dialog or widget.
std::string ReadContent(const std::string& name) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/content/ui/" + name + ".cfg");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The root's modal run is the driver at the wizard's pages: the test's script, then the run's end.
class ModalRoot final : public GuiRoot {
public:
    using GuiRoot::GuiRoot;
    // Runs the script synchronously inside the call, with no event loop: by the time it returns,
    // the script has walked every page it wants to. The result is what EndModal was given during
    // the script, or -1 when nothing ended the run.
    int32_t RunModal(QorWidget* label) override {
        // One root serves several runs in a test, so the result of the run before must not show
        // through.
        m_ended = -1;
        label->SetState(WidgetState::kModal, true);
        if (script) script();
        return m_ended;
    }
    void EndModal(QorWidget*, int32_t value) override { m_ended = value; }
    // Stays set after a run, so a second modal run repeats the same script unless the test
    // replaces it.
    std::function<void()> script;

private:
    int32_t m_ended = -1;
};

// Stands for the message box: the answer to give, how often it was asked and the last text. It is
// global because the question hook is a plain function, so SetUp resets it for each test.
struct Question {
    int32_t answer = PoiManage::kMessageBoxYes;
    int asked = 0;
    std::string text;
} g_question;
int32_t Answer(const char16_t* text, const char*) {
    ++g_question.asked;
    g_question.text = Narrow(CWideString::ConcatText(text, CWideString()));
    return g_question.answer;
}

// Collects the prompt ids in order where a real engine would speak them, so tests can count the
// chimes.
class Prompts final : public DrivingInfoEngines {
public:
    void SayPrompt(int32_t id) override { said.push_back(id); }
    std::vector<int32_t> said;
};

// Cuts the text to units - 1 characters and always ends it with a zero: with 4 units "Monaco"
// becomes "Mon". The zero is written in any case, so units must be at least 1.
void CopyText(char16_t* out, size_t units, const char16_t* text) {
    size_t i = 0;
    for (; text[i] != 0 && i + 1 < units; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Brings up the real screens over sets in memory. A test puts a script on the modal root, starts
// the wizard or a handler, and the script plays the driver on each page; what the pages showed is
// gathered in the members below and compared after the run.
class PoiManageTest : public apptest::AppTest {
protected:
    // m_modal is the same object as the fixture's root, kept under its own type so that scripts
    // can be set. It does not own the root.
    GuiRoot* MakeRoot() override { return m_modal = HeapNew<ModalRoot>(nullptr); }
    void SetUp() override {
        SetConfigStoreInstance(m_store.get());
        platform::fs::SetDeviceRoot(m_dir.Path());
        std::vector<packwriter::Entry> documents;
        for (const char* name : {"wizmgr", "guidata", "guimain", "styles_scrollbars", "styles_group",
                                 "keyboard", "poi_manage_name", "poi_manage_phone", "poi_manage_notes",
                                 "poi_manage_speed", "poi_manage_category", "poi_manage_type",
                                 "poi_manage_list", "poi_manage_sets", "popup_poialert"})
            documents.push_back({name, ReadContent(name)});
        Root(documents);
        RegisterAppWidgets();
        RegisterListDataSources(GetDataSourceMgr());

        // The main set is type 1, which Register leaves unregistered; it joins the manager further
        // down, once its categories are in. The two sets of kind none are there to be left out of
        // the set list.
        m_main = Register(1, kPOISetKindMain, "main");
        Register(2, kPOISetKindNone, "Favorites");
        Register(2, kPOISetKindNone, "over the air");
        m_mine = Register(2, kPOISetKindMain, "My POIs");
        m_imported = Register(2, kPOISetKindMain, "Campsites");
        m_main->AddCategory(kShopCategory, 2, "shop");
        m_main->AddCategory(kCameraParent, 2, "cameras");
        m_main->AddCategory(kCameraCategory, kCameraParent, "speed camera");
        m_main->AddCategory(kFuel, 2, "fuel");
        m_main->AddCategory(kDiesel, kFuel, "diesel");
        m_main->AddCategory(kFood, 2, "food");
        m_main->AddCategory(kBakery, kFood, "bakery");
        m_main->AddCategory(kCafe, kFood, "cafe");
        m_main->AddCategory(kButcher, kFood, "butcher");
        m_main->AddCategory(kLodging, 2, "lodging");
        m_main->AddCategory(kHotel, kLodging, "hotel");
        m_main->AddCategory(kHostel, kLodging, "hostel");
        m_manager.RegisterSet(m_main);
        // The bit goes on the child and not on kCameraParent, so the wizard has to look below the
        // chosen category to find that it is a camera.
        m_manager.SetCategoryTypeBits(kCameraCategory, PoiManage::kSafetyCamTypeBit, true);

        PoiSearchSessionSources sources;
        sources.manager = &m_manager;
        m_session = std::make_unique<PoiSearchSession>(sources);
        PoiLists_SetSession(m_session.get());
        RegisterPoiManageScreens();
        RegisterPoiAlertScreens();
        RegisterPoiScreens();
        // The screens have registered their handlers by now; binding both passes to the root is
        // what lets Run find them by name.
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        RegisterAppEventHandler();
        PoiManage_SetQuestion(&Answer);
        // These globals outlive a test, so counts left by the one before would spoil the
        // expectations.
        g_question = Question{};
        poiscreens::g_filesDeleted = 0;
        SetDrivingInfoEngines(&m_prompts);
    }
    void TearDown() override {
        // Dialogs close first, from the top down, while the session, the handlers and the data
        // sources they may use still exist.
        while (m_root->DialogCount() > 0)
            m_root->CloseDialog(m_root->DialogAt(m_root->DialogCount() - 1), 1, 0);
        // The engines pointer refers to a member of this fixture and must be dropped before the
        // fixture goes.
        SetDrivingInfoEngines(nullptr);
        NavDlg::DeleteInstance();
        PoiManage_SetQuestion(nullptr);
        PoiManage_SetPopupPoint(nullptr);
        SetPlaceSearchRows(nullptr, nullptr);
        RemoveAppEventHandler();
        // The lists hold a bare pointer to the session, so it is cleared before the session is
        // destroyed.
        PoiLists_SetSession(nullptr);
        m_session.reset();
        WizMgr::DeleteInstance();
        DestroySettingBindingTable();
        DeleteDataSourceMgr();
        HeapDelete(m_root);
        // The base TearDown runs next and must not meet a pointer to the freed root.
        m_root = nullptr;
        AppTest::TearDown();
    }
    // A set registered unless it is the main one, whose categories come first.
    poiscreens::PlacesSet* Register(int32_t type, uint32_t kind, const char* name) {
        auto* set = HeapNew<poiscreens::PlacesSet>(&m_manager, m_manager.TakeSetId(), type, kind, name);
        if (type != 1) m_manager.RegisterSet(set);
        return set;
    }

    // Calls a handler by its document name with the top dialog, as a click would. It does not look
    // at whether the button is disabled, which lets tests call a handler whose button is off. An
    // unknown name fails the expectation and returns 0.
    int32_t Run(const char16_t* name, QorWidget* source = nullptr) {
        UIFunction f = m_root->GetUIFunction(W(name));
        EXPECT_NE(f, nullptr) << Narrow(W(name));
        return f != nullptr ? f(source, Top()) : 0;
    }
    // The top dialog, popups included.
    QorWidget* Top() { return m_root->GetTopDialog(true); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    // Searches the top dialog alone, so a name that several pages share, such as "Next", means the
    // page now in front. Null when there is no dialog or no such widget.
    QorWidget* Widget(const char16_t* name) {
        return Top() != nullptr ? Top()->FindChild(W(name), true) : nullptr;
    }
    // A failed ASSERT leaves this helper only; the calling test or script goes on.
    void Type(const char16_t* edit, const char* text) {
        QorWidget* widget = Widget(edit);
        ASSERT_NE(widget, nullptr) << TopName();
        widget->SetText(poiscreens::Text(text));
    }
    // "(none)" keeps a missing widget apart from one with an empty text.
    std::string Shown(const char16_t* edit) {
        QorWidget* widget = Widget(edit);
        return widget != nullptr ? Narrow(widget->Text()) : "(none)";
    }
    // The widget must exist on the top dialog, for the result of the search is used unchecked.
    bool Disabled(const char16_t* name) { return Widget(name)->TestState(WidgetState::kDisabled, false); }
    QorWidget* Show(const char16_t* dialog) {
        m_root->ShowDialog(W(dialog), true);
        return Top();
    }
    // The stop a destination wizard left: a position and an address.
    void Stop() {
        WizMgr* wiz = WizMgr::Instance();
        // The wizard's stop is shared state that lasts between runs, so fields of an earlier stop
        // are cleared before the new ones are set.
        ResetStopRecord(&wiz->Stop);
        wiz->Stop.Latitude = 43739300;
        wiz->Stop.Longitude = 7427700;
        CopyText(wiz->Stop.Address, sizeof wiz->Stop.Address / sizeof(char16_t), u"1 Place du Casino");
        CopyText(wiz->Stop.City, sizeof wiz->Stop.City / sizeof(char16_t), u"Monaco");
    }
    // The rows of a list, and the value of its selected row (0: none).
    std::vector<std::string> Rows(const char16_t* list) {
        std::vector<std::string> rows;
        QorWidget* widget = Widget(list);
        // A missing list gives no rows, just like an empty one, so tests that need the list to
        // exist assert its widget or the page first.
        for (int32_t i = 0; widget != nullptr && i < widget->GetRowCount(); ++i)
            rows.push_back(Narrow(widget->GetRowText(i)));
        return rows;
    }
    int32_t SelectedValue(const char16_t* list) {
        QorWidget* widget = Widget(list);
        // The index is checked before the value is read. 0 can mean "none" because the categories
        // used here all have ids above it.
        return widget != nullptr && widget->GetSelectedIndex() >= 0 ? widget->GetSelectedValue() : 0;
    }
    // A tap on the list's row of the category.
    void Tap(const char16_t* list, uint16_t category) {
        QorWidget* widget = Widget(list);
        ASSERT_NE(widget, nullptr) << TopName();
        // The row is looked up by value because the lists are not in the order of the ids.
        const int32_t row = widget->FindRowByValue(category);
        ASSERT_GE(row, 0) << category;
        widget->DataSource()->Select(row);
        // Selecting through the data source is not a click, so the handler that turns Next on is
        // run by hand.
        Run(u"EnableNextIfItemSelected", widget);
    }
    // A tap on the category's row (0: none, the row preselected stays), then Next.
    void Pick(const char16_t* list, uint16_t category, const char16_t* next) {
        // Read before the tap, so it is the page's own choice that is recorded. One entry is added
        // for each page passed; tests clear the list before the run they look at.
        m_preselected.push_back(SelectedValue(list));
        if (category != 0) Tap(list, category);
        EXPECT_FALSE(Disabled(u"Next"));
        Run(next);
    }
    // The driver at the category page: m_pickCategory's row, then on the type page, when it follows,
    // m_pickType's row (their texts kept).
    void ChooseCategory() {
        ASSERT_EQ(TopName(), "poi_manage_category");
        Pick(u"category_list", m_pickCategory, u"POIIntCatListNextClicked");
        if (TopName() != "poi_manage_type") return;
        // Rows and header are read before Pick, whose Next leaves the page.
        m_types = Rows(u"Brand");
        m_typeHeader = Shown(u"HeaderBar");
        Pick(u"Brand", m_pickType, u"POIIntTypeListNextClicked");
    }
    // The driver at the name page, then either the details pages or straight on to the category.
    void Driver(const char* name, const char* phone, const char* notes, const char* speed) {
        // Clears the picks of the run before, so a test must set its own after this call and not
        // ahead of it. Left at 0, they take the rows the pages preselect.
        m_pickCategory = m_pickType = 0;
        // The lambda copies the pointers and not the texts, so the strings must live until the
        // modal run is over.
        m_modal->script = [=, this] {
            ASSERT_EQ(TopName(), "poi_manage_name");
            if (name) Type(u"Name", name);
            // Only null counts as not given: a speed of "" still goes through the details page.
            if (!phone && !notes && !speed) {
                Run(u"POIManageNameOnNext");
            } else {
                Run(u"POIManageNameDetailsClicked");
                if (speed) {
                    ASSERT_EQ(TopName(), "poi_manage_speed");
                    // What the page shows is noted before anything is typed, so on an edit m_seen
                    // holds the stored values.
                    m_seen.push_back(Shown(u"Speed"));
                    Type(u"Speed", speed);
                    Run(u"POIManageSpeedContinue");
                } else {
                    ASSERT_EQ(TopName(), "poi_manage_phone");
                    m_seen.push_back(Shown(u"Phone"));
                    if (phone) Type(u"Phone", phone);
                    Run(u"POIManagePhoneOnNext");
                    ASSERT_EQ(TopName(), "poi_manage_notes");
                    m_seen.push_back(Shown(u"Notes"));
                    if (notes) Type(u"Notes", notes);
                    Run(u"POIManageNotesOnNext");
                }
            }
            ChooseCategory();
        };
    }
    // Types a new name before it cancels, so an edit that leaked through the cancel would be seen
    // in the stored place.
    void Canceller() {
        m_modal->script = [this] {
            m_seen.push_back(Shown(u"Name"));
            Type(u"Name", "Changed");
            WizMgr::Instance()->Cancel();
        };
    }
    // Adds one place of the category to the set through the wizard.
    void AddPlace(poiscreens::PlacesSet* set, uint16_t category, const char* name, const char* phone,
                  const char* notes, const char* speed) {
        WizMgr* wiz = WizMgr::Instance();
        wiz->PoiSet = set->GetInfo().setId;
        Stop();
        // Set ahead of the run because the details button on the name page comes before the
        // category page, and the category decides whether it leads to the speed or the phone.
        wiz->PoiCategory = category;
        Driver(name, phone, notes, speed);
        // Must follow Driver, which resets the picks.
        m_pickCategory = category;
        EXPECT_EQ(StartManagePOIWizard(nullptr), WizardResult::kFinished);
    }
    // The place list of the set with its first row selected, and EditSelectedPOI.
    void EditFirst(POISet* set) {
        WizMgr::Instance()->PoiSet = set->GetInfo().setId;
        Show(u"poi_manage_list");
        QorWidget* list = Widget(u"poi_list");
        ASSERT_GT(list->GetRowCount(), 0);
        list->DataSource()->ClearSelection();
        list->DataSource()->Select(0);
        Run(u"EditSelectedPOI");
    }
    // Reads a field by its letter: 'P' is the phone, 'A' the address, and 'M' the notes or, for a
    // camera, the speed. "(none)" stands for a missing record.
    static std::string Field(const POIRecord* r, char code) {
        return r != nullptr ? r->GetField(code) : "(none)";
    }

    POISetManager m_manager;
    poiscreens::PlacesSet* m_main = nullptr;
    poiscreens::PlacesSet* m_mine = nullptr;
    poiscreens::PlacesSet* m_imported = nullptr;
    ModalRoot* m_modal = nullptr;
    std::unique_ptr<PoiSearchSession> m_session;
    // Texts the pages showed, added to by each run until a test clears it.
    std::vector<std::string> m_seen;
    uint16_t m_pickCategory = 0;
    uint16_t m_pickType = 0;
    std::vector<int32_t> m_preselected;
    std::vector<std::string> m_types;
    std::string m_typeHeader;
    Prompts m_prompts;
};

TEST_F(PoiManageTest, TheSetListHoldsOnlyTheUserSetsAndALockedSetKeepsItsButtonsOff) {
    Show(u"poi_manage_sets");
    Run(u"POIManageOnShowSetList", Widget(u"set_list"));
    QorWidget* list = Widget(u"set_list");
    // Five sets are registered. The main one and the two of kind none are left out.
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(Narrow(list->GetRowText(0)), "My POIs");
    EXPECT_EQ(Narrow(list->GetRowText(1)), "Campsites");
    EXPECT_TRUE(Disabled(u"edit"));
    EXPECT_TRUE(Disabled(u"delete"));

    list->DataSource()->Select(1);
    Run(u"ToggleManagePOISetButtons", list);
    EXPECT_FALSE(Disabled(u"edit"));
    EXPECT_FALSE(Disabled(u"delete"));
    // A set that is not editable loses only "edit" and can still be deleted.
    m_imported->GetInfo().editable = 0;
    Run(u"ToggleManagePOISetButtons", list);
    EXPECT_TRUE(Disabled(u"edit"));
    EXPECT_FALSE(Disabled(u"delete"));
    // The locked type turns both buttons off even with editable back at 1. GetType() still answers
    // the old type here, so the buttons are seen to follow the set's info.
    m_imported->GetInfo().type = PoiManage::kLockedSetType;
    m_imported->GetInfo().editable = 1;
    Run(u"ToggleManagePOISetButtons", list);
    EXPECT_TRUE(Disabled(u"edit"));
    EXPECT_TRUE(Disabled(u"delete"));

    // The handler leaves the id of the selected set in the wizard's state, where the place list
    // finds it.
    Run(u"EditSelectedPOISet", list);
    EXPECT_EQ(WizMgr::Instance()->PoiSet, m_imported->GetInfo().setId);
}

TEST_F(PoiManageTest, APlaceTakesTheStopAndTheTypedTextsAndAnEditStoresTheNewNotes) {
    AddPlace(m_mine, kShopCategory, "Bakery", "555 0100", "Closed on Mondays", nullptr);
    ASSERT_EQ(m_mine->Size(), 1u);
    const POIRecord* place = m_mine->At(0);
    EXPECT_STREQ(place->Name(), "Bakery");
    EXPECT_EQ(Field(place, 'P'), "555 0100");
    EXPECT_EQ(Field(place, 'M'), "Closed on Mondays");
    EXPECT_EQ(Field(place, 'A'), "1 Place du Casino");
    // Latitude goes to y and longitude to x.
    EXPECT_EQ(place->y, 43739300);
    EXPECT_EQ(place->x, 7427700);
    EXPECT_EQ(place->typeCode, kShopCategory);
    // The wizard leaves no place selected in the session after it has finished.
    EXPECT_EQ(m_session->SelectedPOI(), nullptr);

    // The edit shows what is stored and keeps the phone it was not asked to change.
    Driver(nullptr, nullptr, "Open every day", nullptr);
    // Adding the place passed the same pages and noted their empty texts, which must not count for
    // the edit.
    m_seen.clear();
    EditFirst(m_mine);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"555 0100", "Closed on Mondays"}));
    ASSERT_EQ(m_mine->Size(), 1u);
    // The record is fetched anew: an edit stores a new record and removes the old one, so the
    // pointer taken above is no longer valid.
    EXPECT_STREQ(m_mine->At(0)->Name(), "Bakery");
    EXPECT_EQ(Field(m_mine->At(0), 'P'), "555 0100");
    EXPECT_EQ(Field(m_mine->At(0), 'M'), "Open every day");
    EXPECT_EQ(m_mine->At(0)->typeCode, kShopCategory);
    EXPECT_EQ(m_session->SelectedPOI(), nullptr);
}

TEST_F(PoiManageTest, ACameraShowsItsSpeedPageAndAnEmptySpeedKeepsTheOldOne) {
    // The camera bit lies on the category below the chosen one.
    AddPlace(m_mine, kCameraParent, "Tunnel camera", nullptr, nullptr, "50");
    ASSERT_EQ(m_mine->Size(), 1u);
    // The speed is kept in the field that holds the notes of other places.
    EXPECT_EQ(Field(m_mine->At(0), 'M'), "50");
    // The camera category's one type is taken without its page.
    EXPECT_EQ(m_mine->At(0)->typeCode, kCameraCategory);

    // The picks are 0 again, so the edit goes on with the category the page preselects.
    Driver(nullptr, nullptr, nullptr, "70");
    m_seen.clear();
    EditFirst(m_mine);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"50"}));
    EXPECT_EQ(Field(m_mine->At(0), 'M'), "70");

    // The speed page is visited and its field emptied. The stored "70" must survive, as an empty
    // speed is taken as no change.
    Driver(nullptr, nullptr, nullptr, "");
    EditFirst(m_mine);
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_EQ(Field(m_mine->At(0), 'M'), "70");
}

TEST_F(PoiManageTest, APlaceIsFiledUnderItsCategoryItsOnlyTypeOrTheTypeChosenOnTheTypePage) {
    // What the driver picks, the type code that should be stored, and the rows expected on the
    // type page. The rows come sorted by name: butcher was added after cafe and is listed before
    // it.
    const struct {
        uint16_t category, type, stored;
        std::vector<std::string> typeRows;
    } cases[] = {
        {kShopCategory, 0, kShopCategory, {}}, // no types: the category itself, no type page
        {kFuel, 0, kDiesel, {}},               // one type: taken without its page
        {kFood, kCafe, kCafe, {"bakery", "butcher", "cafe"}},
    };
    WizMgr* wiz = WizMgr::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        // When no type page comes, ChooseCategory does not touch m_types, so rows of an earlier
        // case would remain.
        m_types.clear();
        wiz->PoiSet = m_mine->GetInfo().setId;
        // The case before left its stored type here, which would preselect a row.
        wiz->PoiCategory = 0;
        Stop();
        Driver("Corner", nullptr, nullptr, nullptr);
        m_pickCategory = c.category;
        m_pickType = c.type;
        EXPECT_EQ(StartManagePOIWizard(nullptr), WizardResult::kFinished);
        ASSERT_GT(m_mine->Size(), 0u);
        // The set appends, so the place just added is the last one.
        EXPECT_EQ(m_mine->At(m_mine->Size() - 1)->typeCode, c.stored);
        // The wizard ends with the type and not the category picked: choosing kFuel leaves
        // kDiesel.
        EXPECT_EQ(wiz->PoiCategory, c.stored);
        EXPECT_EQ(m_types, c.typeRows);
        // The set was given the category (its parent first).
        EXPECT_TRUE(m_mine->HasCategory(c.stored));
        EXPECT_TRUE(m_mine->HasCategory(c.category));
    }
    EXPECT_EQ(m_mine->Size(), 3u);
    // The type page lists the category the session searches, titled with its name.
    EXPECT_EQ(m_session->category, kFood);
    EXPECT_EQ(m_typeHeader, "food");
}

TEST_F(PoiManageTest, AnEditPreselectsThePlacesCategoryAndTypeAndMayFileItElsewhere) {
    WizMgr* wiz = WizMgr::Instance();
    wiz->PoiSet = m_mine->GetInfo().setId;
    Stop();
    Driver("Corner", nullptr, nullptr, nullptr);
    m_pickCategory = kFood;
    m_pickType = kCafe;
    ASSERT_EQ(StartManagePOIWizard(nullptr), WizardResult::kFinished);
    ASSERT_EQ(m_mine->Size(), 1u);

    // Next on the rows preselected keeps the type.
    Driver(nullptr, nullptr, nullptr, nullptr);
    // The first run recorded its own entries, both 0 for a new place.
    m_preselected.clear();
    EditFirst(m_mine);
    // The place stores only kCafe; the category page has to find kFood as its parent.
    EXPECT_EQ(m_preselected, (std::vector<int32_t>{kFood, kCafe}));
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_EQ(m_mine->At(0)->typeCode, kCafe);

    Driver(nullptr, nullptr, nullptr, nullptr);
    m_pickCategory = kShopCategory;
    m_preselected.clear();
    EditFirst(m_mine);
    // One entry only, because kShopCategory has no types and the type page does not follow.
    EXPECT_EQ(m_preselected, (std::vector<int32_t>{kFood}));
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_EQ(m_mine->At(0)->typeCode, kShopCategory);
    EXPECT_STREQ(m_mine->At(0)->Name(), "Corner");
}

TEST_F(PoiManageTest, WithoutASelectedRowNextIsOffAndDoesNothing) {
    WizMgr* wiz = WizMgr::Instance();
    wiz->PoiSet = m_mine->GetInfo().setId;
    wiz->PoiCategory = 0;
    Stop();
    // Written out by hand because Pick expects Next to be on, and here it must be off.
    m_modal->script = [this] {
        Type(u"Name", "Corner");
        Run(u"POIManageNameOnNext");
        // A new place: nothing is preselected.
        ASSERT_EQ(TopName(), "poi_manage_category");
        EXPECT_EQ(SelectedValue(u"category_list"), 0);
        EXPECT_TRUE(Disabled(u"Next"));
        // Called although the button is off: the handler has to check the selection itself and
        // stay on the page.
        Run(u"POIIntCatListNextClicked");
        EXPECT_EQ(TopName(), "poi_manage_category");
        EXPECT_EQ(WizMgr::Instance()->PoiCategory, 0);

        Pick(u"category_list", kFood, u"POIIntCatListNextClicked");
        ASSERT_EQ(TopName(), "poi_manage_type");
        EXPECT_EQ(SelectedValue(u"Brand"), 0);
        EXPECT_TRUE(Disabled(u"Next"));
        Run(u"POIIntTypeListNextClicked");
        EXPECT_EQ(TopName(), "poi_manage_type");
        // Back on the category page the chosen row is still the selected one; the same category again
        // keeps the type chosen, another one's types come without a selection.
        const auto back = [this] {
            WizMgr::Instance()->Back(1);
            ASSERT_EQ(TopName(), "poi_manage_category");
        };
        // A tap without Next: the choice must already be kept when the driver goes back.
        Tap(u"Brand", kBakery);
        back();
        EXPECT_EQ(SelectedValue(u"category_list"), kFood);
        // With 0 the row still selected is used, so this passes only if going back kept kFood and
        // left Next on.
        Pick(u"category_list", 0, u"POIIntCatListNextClicked");
        EXPECT_EQ(SelectedValue(u"Brand"), kBakery);
        back();
        // Another category drops the type chosen before: kBakery is not one of its rows, so
        // nothing is selected and Next is off again.
        Pick(u"category_list", kLodging, u"POIIntCatListNextClicked");
        ASSERT_EQ(TopName(), "poi_manage_type");
        EXPECT_EQ(Rows(u"Brand"), (std::vector<std::string>{"hostel", "hotel"}));
        EXPECT_EQ(SelectedValue(u"Brand"), 0);
        EXPECT_TRUE(Disabled(u"Next"));
        // Ends the modal run with a cancel, so nothing is stored despite the pages passed.
        WizMgr::Instance()->Cancel();
    };
    EXPECT_EQ(StartManagePOIWizard(nullptr), WizardResult::kCancelled);
    EXPECT_EQ(m_mine->Size(), 0u);
}

TEST_F(PoiManageTest, ACancelledEditAndARefusedStoreBothKeepThePlace) {
    AddPlace(m_mine, kShopCategory, "Bakery", "555 0100", "Closed on Mondays", nullptr);
    Canceller();
    m_seen.clear();
    EditFirst(m_mine);
    EXPECT_EQ(m_seen, (std::vector<std::string>{"Bakery"}));
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_STREQ(m_mine->At(0)->Name(), "Bakery");

    // The set now turns down the new form of the place. The old one may be deleted only after the
    // new one is stored, otherwise this edit would lose it.
    m_mine->refuse = true;
    Driver("Butcher", nullptr, nullptr, nullptr);
    EditFirst(m_mine);
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_STREQ(m_mine->At(0)->Name(), "Bakery");
    EXPECT_EQ(Field(m_mine->At(0), 'P'), "555 0100");
}

TEST_F(PoiManageTest, TypedTextsOfAnyLengthAreCutToTheRecordsFields) {
    const std::string longName(4000, 'n');
    // 2 + 600 * 2 = 1202 bytes, far more than the field takes. The 254 bytes expected below are
    // "ab" and 126 whole characters.
    std::string longNotes = "ab";
    for (int i = 0; i < 600; ++i)
        longNotes += "\xC3\xA9"; // two bytes a character: the cut never splits one
    AddPlace(m_mine, kShopCategory, longName.c_str(), "1", longNotes.c_str(), nullptr);
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_EQ(std::string(m_mine->At(0)->Name()).size(), size_t(PoiManage::kNameBytes));
    const std::string notes = Field(m_mine->At(0), 'M');
    EXPECT_EQ(notes.size(), 254u);
    EXPECT_EQ(notes.substr(notes.size() - 2), "\xC3\xA9");
}

TEST_F(PoiManageTest, DeletingPlacesAndSets) {
    EXPECT_EQ(Narrow(GetGuiDataString(W(u"text"), W(u"ConfirmDeletePOISet"))),
              "Delete this POI set and all its places?");
    AddPlace(m_mine, kShopCategory, "Bakery", nullptr, nullptr, nullptr);
    Show(u"poi_manage_list");
    // The list shows the set that AddPlace left in the wizard's state.
    Run(u"POIManageOnShowPOIList");
    QorWidget* list = Widget(u"poi_list");
    ASSERT_EQ(list->GetRowCount(), 1);
    // Only the start is compared, since the row's text may go on after the name.
    EXPECT_EQ(Narrow(list->GetRowText(0)).substr(0, 6), "Bakery");
    // Nothing selected: the buttons are off and a delete does nothing.
    EXPECT_TRUE(Disabled(u"delete"));
    Run(u"DeleteSelectedPOI");
    EXPECT_EQ(m_mine->Size(), 1u);
    list->DataSource()->Select(0);
    Run(u"ToggleManagePOIListButtons", list);
    EXPECT_FALSE(Disabled(u"delete"));
    Run(u"DeleteSelectedPOI");
    EXPECT_EQ(m_mine->Size(), 0u);
    // The open list follows the deletion without being shown again.
    EXPECT_EQ(list->GetRowCount(), 0);
    // No set has this id. The list is still open and must take the change event without finding a
    // set.
    WizMgr::Instance()->PoiSet = -1;
    GetEventBus()->Send(PoiManage::kEventPlacesChanged, nullptr);
    EXPECT_EQ(list->GetRowCount(), 0);
    m_root->CloseDialog(Top(), 1, 0);

    Show(u"poi_manage_sets");
    QorWidget* sets = Widget(u"set_list");
    ASSERT_EQ(sets->GetRowCount(), 2);
    // The sets changed since are listed after the others.
    const int32_t row = sets->FindRowByValue(m_imported->GetInfo().setId);
    ASSERT_GE(row, 0);
    sets->DataSource()->Select(uint32_t(row));
    // An answer other than yes: the question is asked once, and both the set and its files stay.
    g_question.answer = 7;
    Run(u"DeleteSelectedPOISet");
    EXPECT_EQ(g_question.asked, 1);
    EXPECT_EQ(g_question.text, "Delete this POI set and all its places?");
    EXPECT_NE(m_manager.GetSetInfo(m_imported->GetInfo().setId), nullptr);
    EXPECT_EQ(poiscreens::g_filesDeleted, 0);
    g_question.answer = PoiManage::kMessageBoxYes;
    // Taken before the deletion, after which m_imported must not be used any more.
    const int32_t gone = m_imported->GetInfo().setId;
    Run(u"DeleteSelectedPOISet");
    EXPECT_EQ(m_manager.GetSetInfo(gone), nullptr);
    EXPECT_EQ(poiscreens::g_filesDeleted, 1);
    EXPECT_EQ(sets->GetRowCount(), 1);
    EXPECT_EQ(Narrow(sets->GetRowText(0)), "My POIs");
}

// Grids a million units wide from x 0, ids 500 to 507.
uint32_t CellOf(int32_t x, int32_t, void*) {
    return x >= 0 && x < 8000000 ? 500u + uint32_t(x / 1000000) : 999u;
}

TEST_F(PoiManageTest, AnEditOnAMainSetThatMovesThePlaceUpReplacesTheRightOne) {
    // A real set of the user's folder: the new form of a place goes in at its cell's type run, so a
    // category sorting first puts it before the old place.
    auto* set = static_cast<MainPOISet*>(
        CreateMainPOISet(W(u"Walks"), m_manager.TakeSetId(), W(u"\\sets\\Walks"), &m_manager));
    ASSERT_NE(set, nullptr);
    CDynArray<uint32_t> ids(8);
    for (uint32_t id = 500; id < 508; ++id)
        ids.Append(id);
    set->SetLevelGridIds(ids);
    set->SetGridLocator(CellOf, nullptr);
    // The names sort as the ids do, "Aa" for 10 before "Zz" for 12, so going from 12 to 10 moves a
    // place up.
    for (uint16_t type : {10, 12}) {
        POICategoryRef category;
        POICategory::Create(category, type, 2, W(type == 10 ? u"Aa" : u"Zz"), W(type == 10 ? u"aa" : u"zz"),
                            {0, 255}, 0);
        ASSERT_TRUE(set->AddCategory(category));
    }
    ASSERT_TRUE(set->BeginBulkAdd(0, nullptr));
    ASSERT_EQ(set->EndBulkAdd(nullptr), 1);
    ASSERT_TRUE(set->Save(false));
    set->SetEditable(1);
    ASSERT_GE(m_manager.RegisterSet(set), 0);
    const int32_t setId = set->GetInfo().setId;

    WizMgr* wiz = WizMgr::Instance();
    wiz->PoiSet = setId;
    Stop();
    // Puts the place in cell 503. The edit does not move it, so the category alone decides the
    // order of the old and the new form.
    wiz->Stop.Longitude = 3200000;
    wiz->Stop.Latitude = 43730000;
    wiz->PoiCategory = 12;
    Driver("Viewpoint", nullptr, nullptr, nullptr);
    m_pickCategory = 12;
    ASSERT_EQ(StartManagePOIWizard(nullptr), WizardResult::kFinished);
    ASSERT_EQ(m_manager.CountSetPOIs(setId), 1);

    m_modal->script = [this] {
        Type(u"Name", "Summit");
        Run(u"POIManageNameOnNext");
        m_pickCategory = 10;
        ChooseCategory();
    };
    EditFirst(set);
    // The old place is at index 0; the new form goes in at 0 and pushes it to 1. Deleting by the
    // old index would remove "Summit" and keep "Viewpoint", and the count would still be 1, so the
    // name and type are checked too.
    ASSERT_EQ(m_manager.CountSetPOIs(setId), 1);
    POIRecord kept(0, setId);
    ASSERT_EQ(m_manager.LoadRecord(kept, 0), 1);
    EXPECT_STREQ(kept.Name(), "Summit");
    EXPECT_EQ(kept.typeCode, 10);
    // The set was given the category chosen last.
    EXPECT_EQ(set->GetKeyCategory(), 10);
}

TEST_F(PoiManageTest, TheMapPopupAddsToMyPOIsOnlyWithAPoint) {
    // No set is chosen, so the popup has to find the user's set by itself.
    WizMgr::Instance()->PoiSet = -1;
    Driver("Lookout", nullptr, nullptr, nullptr);
    m_pickCategory = kShopCategory;
    Run(u"OnClickMapPopupAddPOI");
    // The script above would have added a place, so an empty set shows that without a point the
    // wizard stored nothing.
    EXPECT_EQ(m_mine->Size(), 0u);
    EXPECT_EQ(WizMgr::Instance()->PoiSet, -1);

    // A plain function without captures that fills the stop and returns true when there is a
    // point. TearDown takes it out again.
    PoiManage_SetPopupPoint([](StopRecord* out) {
        out->Latitude = 43731000;
        out->Longitude = 7420000;
        return true;
    });
    // The script set before the first click is still in place and now runs.
    Run(u"OnClickMapPopupAddPOI");
    EXPECT_EQ(WizMgr::Instance()->PoiSet, m_mine->GetInfo().setId);
    ASSERT_EQ(m_mine->Size(), 1u);
    EXPECT_STREQ(m_mine->At(0)->Name(), "Lookout");
    EXPECT_EQ(m_mine->At(0)->y, 43731000);
}

// ---- the alert dialog and the indicators ----

class PoiAlertTest : public PoiManageTest {
protected:
    void SetUp() override {
        PoiManageTest::SetUp();
        m_type =
            HeapNew<PlainAlertType>(AlertTypeIndex::kPoiApproach, AlertType_NameKey(3), "POIApproach", true);
        m_type->enabled.store(true);
        // Reaches past the farthest place, at 2.5, so none is left out for its distance.
        m_type->lookAhead = 3.0;
        AlertType* old = AlertMgr_ReplaceAlertType(AlertTypeIndex::kPoiApproach, m_type);
        // The replaced type is handed back to the caller, who has to free it.
        if (old != nullptr) HeapDelete(old);
        const struct {
            const char16_t* text;
            double miles;
        } places[] = {{u"Bakery", 0.05}, {u"Pharmacy", 0.8}, {u"Fuel", 2.5}};
        // Each place gets its own point, 100000 further on, so that no two events share a
        // position.
        int32_t x = 7420000;
        for (const auto& p : places) {
            TrafficEvent event;
            event.descriptionText = W(p.text);
            event.distance = p.miles;
            event.eventCode = kShopCategory;
            event.onRoute = 1;
            event.x = x;
            event.y = 43730000;
            x += 100000;
            ASSERT_GE(m_type->AddEvent(event), 0);
        }
    }
    void TearDown() override {
        // The manager must let go of the type before it is freed, and it holds none afterwards.
        AlertType* mine = AlertMgr_ReplaceAlertType(AlertTypeIndex::kPoiApproach, nullptr);
        if (mine != nullptr) HeapDelete(mine);
        PoiManageTest::TearDown();
    }
    std::string Title() { return Narrow(Widget(u"POITitle")->Text()); }
    std::string Line() { return Narrow(Widget(u"POIAlert")->Text()); }

    AlertType* m_type = nullptr;
};

TEST_F(PoiAlertTest, PagesThroughThePlacesAheadAndMarksOnlyNewOnesSeen) {
    // One place was seen before the dialog opened: it is not listed, and keeps its state.
    m_type->FilterEvents(true, 0xFF, false);
    m_type->SetEventState(2, AlertState::kSeen);
    Show(u"popup_poialert");
    Run(u"POIAlertOnLoadDlg");
    EXPECT_EQ(m_type->dialogOpen.load(), 1);
    // Three places less the one already seen.
    ASSERT_EQ(m_type->ShownCount(), 2);
    EXPECT_EQ(Title().substr(0, 16), "1 of 2 POIs in 3");
    EXPECT_EQ(Line().substr(0, 6), "Bakery");
    // 0.05 is below the smallest distance the line writes out, so it says "less than" instead.
    EXPECT_NE(Line().find("< .1 mile"), std::string::npos) << Line();
    EXPECT_NE(Line().find("ahead"), std::string::npos) << Line();
    EXPECT_TRUE(Disabled(u"Previous"));
    EXPECT_FALSE(Disabled(u"Next"));
    Run(u"POIAlertShowNext");
    EXPECT_EQ(Title().substr(0, 6), "2 of 2");
    EXPECT_NE(Line().find("0.8 mile"), std::string::npos) << Line();
    EXPECT_TRUE(Disabled(u"Next"));
    EXPECT_FALSE(Disabled(u"Previous"));
    // Next on the last place stays there, and so does Previous on the first one below.
    Run(u"POIAlertShowNext");
    EXPECT_EQ(Title().substr(0, 6), "2 of 2");
    Run(u"POIAlertShowPrev");
    Run(u"POIAlertShowPrev");
    EXPECT_EQ(Title().substr(0, 6), "1 of 2");

    Run(u"POIAlertOnUnloadDlg");
    EXPECT_EQ(m_type->dialogOpen.load(), 0);
    // Lists all three again, so indices 0 and 1 are the places the dialog showed and 2 is the one
    // seen before.
    m_type->FilterEvents(true, 0xFF, false);
    EXPECT_EQ(m_type->GetEventState(0), AlertState::kSeen);
    EXPECT_EQ(m_type->GetEventState(1), AlertState::kSeen);
    EXPECT_EQ(m_type->GetEventState(2), AlertState::kSeen);
}

TEST_F(PoiAlertTest, TheRangeSaysItsWholeMilesWithTheUnitsNumber) {
    Show(u"popup_poialert");
    const struct {
        double range;
        // The range is cut and not rounded: 1.5 gives "1" and 0.5 gives "0".
        const char* whole;
    } cases[] = {{3.0, "3"}, {1.5, "1"}, {0.5, "0"}};
    for (const auto& c : cases) {
        m_type->lookAhead = c.range;
        Run(u"POIAlertOnLoadDlg");
        // "1 of 3 POIs in " is 15 characters while the count has one digit. The count is read from
        // the type, since the range may change how many places are listed.
        EXPECT_EQ(Title().substr(0, 15 + strlen(c.whole)),
                  std::string("1 of ") + std::to_string(m_type->ShownCount()) + " POIs in " + c.whole)
            << c.range;
        // The unit was translated: no marks are left.
        EXPECT_EQ(Title().find("<<"), std::string::npos) << Title();
    }
}

TEST_F(PoiAlertTest, AListThatShrankKeepsTheTextsAndOnlyTheButtonsChange) {
    Show(u"popup_poialert");
    Run(u"POIAlertOnLoadDlg");
    Run(u"POIAlertShowNext");
    Run(u"POIAlertShowNext");
    const std::string title = Title();
    ASSERT_EQ(title.substr(0, 6), "3 of 3");
    // The higher index goes first, as removing 1 would move the place at 2 down.
    m_type->RemoveShownAt(2);
    m_type->RemoveShownAt(1);
    UpdatePOIAlertDialog(Top());
    // The dialog stood on the third place and one is left. There is no text for that position any
    // more, so the old title stays, and Previous stays on to lead back.
    EXPECT_EQ(Title(), title);
    EXPECT_FALSE(Disabled(u"Previous"));
}

TEST_F(PoiAlertTest, EventTwentyNineSwitchesTheIndicatorsAndOnlyThePlacesChime) {
    auto send = [](uint32_t code) {
        // The payload lives on the stack, so the handlers have to finish with it before Send
        // returns. The checks straight after each send rely on that too.
        ValueEventPayload payload{code};
        GetEventBus()->Send(kEventAlertStatus, &payload);
    };
    send(AlertCode::kPlacesAhead);
    // The status is kept in the driving dialog's instance, which must exist after the event;
    // TearDown deletes it.
    ASSERT_NE(NavDlg::Peek(), nullptr);
    EXPECT_TRUE(NavDlg::Peek()->Alerts().poiAlertPending);
    // The indicator is already on, so the same status again does not chime a second time.
    send(AlertCode::kPlacesAhead);
    EXPECT_EQ(m_prompts.said, (std::vector<int32_t>{PoiAlert::kPromptPlaceAhead}));

    Show(u"popup_poialert");
    Run(u"POIAlertOnLoadDlg");
    // Opening the alert dialog counts as noticing the places: the indicator goes off without
    // another prompt.
    EXPECT_FALSE(NavDlg::Peek()->Alerts().poiAlertPending);
    EXPECT_EQ(m_prompts.said.size(), 1u);

    // The truck statuses switch their own indicator on and off and say nothing, so the number of
    // prompts stays at 1.
    send(AlertCode::kTruckAhead);
    EXPECT_TRUE(NavDlg::Peek()->Alerts().truckWarningPending);
    send(AlertCode::kNoTruck);
    EXPECT_FALSE(NavDlg::Peek()->Alerts().truckWarningPending);
    EXPECT_EQ(m_prompts.said.size(), 1u);
}

} // namespace
