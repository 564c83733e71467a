// The address wizard's pages over the project's own documents, walked by the wizard manager on a GUI
// root that draws nowhere, with a scripted address search that records what the pages ask of it; the
// launchers and the home and work actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "app/tests/AppFixture.h"
#include "app_windows/destinations/AddressSources.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CResultList.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "stopmgr/StopList.h"
#include "widgets/QorTextEdit.h"
#include "widgets/UIDataSource.h"
#include "widgets/tests/GuiRootFixture.h"
#include "widgets/tests/LanguageSwitch.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Reads a file below the source folder. One that can't be opened gives an empty string without an
// error, so a wrong path shows up only later, as a page that lacks its widgets.
std::string Source(const std::string& path) {
    std::ifstream in(std::string(TROVELA_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Page(const std::string& more = "") {
    return "[this]\n\"rect\"=\"0 0 400 240\"\n" + more;
}

// A row of a scripted list.
class Row final : public CResultEntry {
public:
    // The base is built before m_info, so at this point it may take the address but not read what
    // is there.
    explicit Row(const char16_t* text) : CResultEntry(W(text), CWideString(), 0, false, &m_info) {}
    // Zero means the same entry, as with a comparison, so Equals has to be turned round.
    int IsSameAs(const CResultEntry& other) const override { return text.Equals(other.text) ? 0 : 1; }

private:
    ResultMatchInfo m_info;
};

// What the pages ask of the search, as lines.
class ScriptedSteps final : public AddressSearchSteps {
public:
    StopRecord* WorkingStop() override { return working; }
    void PrepareCitySearch(const CWideString& state) override {
        calls.push_back("cities '" + Narrow(state) + "'");
    }
    void PrepareStreetSearch(bool withCity, bool near) override {
        // Both flags are written as digits: "streets 10" is with the city and without nearby
        // places, "streets 11" is with both.
        calls.push_back("streets " + std::to_string(withCity) + std::to_string(near));
    }
    bool PrepareHouseNumbers() override {
        calls.push_back("numbers");
        // Set to false by a test to play a street without house numbers.
        return numbered;
    }
    void StartSearch(uint32_t id, const CWideString& text) override {
        calls.push_back("search " + std::to_string(id) + " '" + Narrow(text) + "'");
    }
    void CancelSearch(uint32_t id) override { calls.push_back("cancel " + std::to_string(id)); }
    void DiscardLastStreetSearch() override { calls.push_back("discard"); }
    int32_t SelectResult(uint32_t index) override {
        calls.push_back("select " + std::to_string(index));
        // The answer decides the next page: 1 stands for a single place and leads to the
        // confirmation, 0 for several and leads to the choice page.
        return single;
    }
    void ShowExactMatches() override { calls.push_back("exact"); }
    bool FirstExactMatch(StopRecord*) override { return false; }
    void PrepareCrossStreets() override { calls.push_back("crossing"); }
    void PrepareIntersectionStreets(const StopRecord& stop) override {
        calls.push_back("streets of '" + Narrow(W(stop.City)) + "'");
    }
    bool ExactMatchAt(uint32_t i, StopRecord* out) override {
        // Past the candidates the answer is false and the output stays untouched, which is how the
        // caller learns where the matches end.
        if (i >= candidates.size()) return false;
        *out = candidates[i];
        return true;
    }
    StopRecord* SavedStop() override { return &saved; }
    CResultList* List(uint32_t id) override {
        auto it = lists.find(id);
        return it != lists.end() ? it->second.get() : nullptr;
    }
    // Fills list id with rows, its view built.
    void Fill(uint32_t id, std::initializer_list<const char16_t*> rows) {
        auto& list = lists[id];
        // A second Fill under the same id destroys the former list and puts a new one in its
        // place. Sources on an open page have to be told with DataChanged, as the tests do after
        // each Fill.
        list = std::make_unique<CResultList>(CResultList::kSilent);
        for (const char16_t* text : rows)
            list->AddResult(HeapNew<Row>(text));
        // A silent list tells nobody about its entries, so the view is built here by hand.
        list->Refresh(0);
    }

    // Borrowed, not owned: the fixture points it at the wizard manager's own stop, and a test sets
    // it to null to play a search without one.
    StopRecord* working = nullptr;
    bool numbered = true;
    int32_t single = 1;
    StopRecord saved{};
    std::vector<StopRecord> candidates;
    std::vector<std::string> calls;
    std::map<uint32_t, std::unique_ptr<CResultList>> lists;
};

ScriptedSteps* g_steps = nullptr;

// What the choice page asks of the map, as lines into the steps' record.
class RecordedMap final : public AddressChoiceMap {
public:
    // Map calls go into the same record as the search calls, so a test can check their order
    // against each other, such as "map clear" before "cancel 95".
    void FitToNumberedPoints() override {
        if (g_steps != nullptr) g_steps->calls.push_back("map fit");
    }
    void ClearNumberedPoints() override {
        if (g_steps != nullptr) g_steps->calls.push_back("map clear");
    }
};
RecordedMap g_map;

// The page's own document without its map widget (the drawn tests have one).
std::string WithoutMap(std::string text) {
    // Cuts from the section's heading up to the next line that opens a section. In
    // "[Map]\na\n[Next]" the heading is at 0 and the line break before "[Next]" at 7, so 8
    // characters go and "[Next]" is left. If no section follows, everything to the end goes; a
    // text without the section comes back unchanged.
    const size_t at = text.find("[Map]");
    if (at == std::string::npos) return text;
    const size_t end = text.find("\n[", at);
    return text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

CResultList* ScriptedList(uint32_t id) {
    return g_steps != nullptr ? g_steps->List(id) : nullptr;
}

std::unique_ptr<StopList> g_favourites;

StopList* Favourites(int32_t n) {
    // Only the favourites exist here; asking for another stop list gives null.
    return n == StopList::kFavorites ? g_favourites.get() : nullptr;
}

// The arguments of the last hand-over, first keepOut and then insert. A value of -1 means that
// none has happened, since the handlers pass 0 or 1.
int32_t g_handOvers[2] = {-1, -1};
int32_t RecordHandOver(int32_t keepOut, int32_t insert) {
    g_handOvers[0] = keepOut;
    g_handOvers[1] = insert;
    return 1;
}

StopRecord NamedStop(const char16_t* name, const char16_t* city = u"", const char16_t* state = u"") {
    StopRecord stop;
    ResetStopRecord(&stop);
    // Copies at most units - 1 characters and writes no terminator. It relies on ResetStopRecord
    // above having cleared the record, so the reset must stay before the copies.
    auto copy = [](char16_t* to, const char16_t* from, int units) {
        for (int i = 0; from[i] != 0 && i < units - 1; ++i)
            to[i] = from[i];
    };
    copy(stop.Name, name, StopRecord::kNameUnits);
    copy(stop.City, city, StopRecord::kCityUnits);
    copy(stop.State, state, StopRecord::kStateUnits);
    stop.Longitude = 7420000;
    stop.Latitude = 43730000;
    return stop;
}

class AddressWizardTest : public uitest::GuiRootTest {
protected:
    void SetUp() override {
        // The wizards come from the real declaration, so a page order changed in the content shows
        // up in these tests.
        std::string wizards = Source("content/ui/wizmgr.cfg");
        // The other launchers' wizards the content does not declare yet, declared here until their screens
        // come.
        for (const char* name :
             {"Favorite", "Recent", "MapViewer_SearchAddress", "Intersection", "Contact", "LatLon", "POI"})
            if (wizards.find(std::string("\n[") + name + "]\n") == std::string::npos)
                wizards += std::string("[") + name + "]\n\"pages\"=\"stub\"\n";
        Root({{"wizmgr", wizards},
              {"address_city", Source("content/ui/address_city.cfg")},
              {"address_street", Source("content/ui/address_street.cfg")},
              {"address_street_postcode", Source("content/ui/address_street_postcode.cfg")},
              {"address_housenum", Source("content/ui/address_housenum.cfg")},
              {"keyboard", Source("content/ui/keyboard.cfg")},
              {"guimain", Source("content/ui/guimain.cfg")},
              {"guidata", Source("content/ui/guidata.cfg")},
              // The pages of the screens that come later: stand-ins.
              {"confirm_destination", Page()},
              {"address_choose", WithoutMap(Source("content/ui/address_choose.cfg"))},
              {"address_crossstreet", Source("content/ui/address_crossstreet.cfg")},
              {"intersection_street1", Source("content/ui/intersection_street1.cfg")},
              {"intersection_street1_postcode", Source("content/ui/intersection_street1_postcode.cfg")},
              {"intersection_street2", Source("content/ui/intersection_street2.cfg")},
              {"address_davod", Page()},
              {"stub", Page()}});
        // Makes the test's thread the user-interface thread before any handler is registered. The
        // former id is kept, for TearDown to put back.
        m_outer = SetUiThreadId(std::this_thread::get_id());
        RegisterAppEventHandler();
        RegisterListDataSources(GetDataSourceMgr());
        g_steps = &m_steps;
        // From here on the pages meet the scripted search, lists, favourites, map and hand-over
        // instead of the program's. Each of these hooks is set back to null in TearDown.
        SetAddressSearchSteps(&m_steps);
        SetAddressResultLists(&ScriptedList);
        SetAddressStopLists(&Favourites);
        SetAddressChoiceMap(&g_map);
        SetWizardStopHandOver(&RecordHandOver);
        uint32_t count = 0;
        const UIFunctionEntry* pages = AddressWizardFunctions(&count);
        // The function tables are registered first and bound to the root afterwards, in both
        // passes; Function() looks the handlers up on the root by name.
        SetOwnerUIFunctions(UIOwner::kAddressWizard, pages, count);
        const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
        BindUIHandlers(m_root, UIPass::kBase);
        BindUIHandlers(m_root, UIPass::kFull);
        m_wizards = WizMgr::Instance();
        ASSERT_NE(m_wizards, nullptr);
        // The pages and the scripted search work on one and the same stop, the wizard manager's. A
        // test that writes to m_wizards->Stop therefore changes what the pages see.
        m_steps.working = &m_wizards->Stop;
    }
    void TearDown() override {
        // A wizard still running is cancelled, and the root deleted, while the scripted search is
        // in place, because pages that unload still call it to cancel their searches. Taking the
        // hooks away earlier would send those calls elsewhere.
        if (m_wizards != nullptr && m_wizards->IsRunning(CWideString())) m_wizards->Cancel();
        HeapDelete(m_root);
        m_root = nullptr;
        WizMgr::DeleteInstance();
        if (PeekAppHub() != nullptr) DeleteAppHub();
        SetOwnerUIFunctions(UIOwner::kAddressWizard, nullptr, 0);
        SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, nullptr, 0);
        SetWizardStopHandOver(nullptr);
        SetAddressStopLists(nullptr);
        SetAddressChoiceMap(nullptr);
        SetAddressResultLists(nullptr);
        SetAddressSearchSteps(nullptr);
        g_steps = nullptr;
        g_favourites.reset();
        DeleteDataSourceMgr();
        RemoveAppEventHandler();
        SetUiThreadId(m_outer);
        uitest::GuiRootTest::TearDown();
    }
    void Start(const char16_t* wizard = u"Address") {
        m_wizards->StartWizard_Internal(W(wizard), false, false);
    }
    QorWidget* Top() { return m_root->GetTopDialog(false); }
    std::string TopName() { return Top() != nullptr ? Narrow(Top()->Name()) : ""; }
    QorWidget* Find(const char16_t* name) {
        // Searches the page on top only, so a widget of an earlier page is not found by the same
        // name.
        return Top() != nullptr ? Top()->FindChild(W(name), true) : nullptr;
    }
    std::string EntryText() {
        // "?" sets a missing entry widget apart from one that is empty.
        return Find(u"AddressEntry") != nullptr ? Narrow(Find(u"AddressEntry")->Text()) : "?";
    }
    UIFunction Function(const char16_t* name) { return m_root->GetUIFunction(W(name)); }
    // Empties the record as it hands it over, so each check sees only the calls made since the one
    // before.
    std::vector<std::string> TakeCalls() { return std::exchange(m_steps.calls, {}); }
    // The choice and cross-street pages' own calls as their pages go (the earlier pages' left out).
    std::vector<std::string> Unloads() {
        std::vector<std::string> own;
        for (const std::string& call : TakeCalls())
            if (call == "map clear" || call == "cancel 95" || call == "cancel 93") own.push_back(call);
        return own;
    }

    ScriptedSteps m_steps;
    WizMgr* m_wizards = nullptr;
    apptest::Pages m_pages;
    std::thread::id m_outer;
};

TEST_F(AddressWizardTest, AFreshWizardOpensOnTheCityPageAndStartsTheCitySearchForEveryState) {
    Start();
    EXPECT_EQ(TopName(), "address_city");
    // The empty state stands for all states, and the search starts with empty text before anything
    // is typed.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"cities ''", "search 91 ''"}));
    // The page's label widget names the entry: its hint and the header take the region's text.
    Config_SetUserString("Application", "AddressWizLabelWidget", "AddressEntry");
    // Going back from the first page ends the wizard. It is started afresh because the page
    // already open was set up before the label setting was written.
    m_wizards->Back(1);
    Start();
    auto* entry = static_cast<QorTextEdit*>(Find(u"AddressEntry"));
    // The comparison alone would also hold for two empty texts, so the hint is first checked to
    // have some.
    EXPECT_FALSE(Narrow(entry->DefaultText()).empty());
    EXPECT_EQ(Narrow(entry->DefaultText()), Narrow(Find(u"HeaderBar")->Text()));
}

TEST_F(AddressWizardTest, TheFirstAddressPageSkipsTheEarlierPagesBothWaysAndPrefillsItsOwn) {
    // The clarify level picks the first page to show: 2 the house number, 1 the street, 0 the city
    // with its prefill, -1 the city without one. The column "shown" also names the pages that are
    // passed over, since each is opened before it gives way to the next.
    const struct {
        int32_t first;
        const char16_t* state;
        const char* page;
        std::string entry;
        std::vector<std::string> shown;
    } cases[] = {
        {2, u"MC", "address_housenum", "12", {"address_city", "address_street", "address_housenum"}},
        {1, u"MC", "address_street", "Boulevard", {"address_city", "address_street"}},
        // The entry title-cases what it is given.
        {0, u"MC", "address_city", "Monaco, Mc", {"address_city"}},
        {0, u"", "address_city", "Monaco", {"address_city"}},
        {-1, u"MC", "address_city", "", {"address_city"}},
    };
    for (const auto& c : cases) {
        StopRecord stop = NamedStop(u"", u"Monaco", c.state);
        m_wizards->Reset(&stop);
        m_wizards->ClarifyLevel = c.first;
        m_wizards->ClarifyStreet = W(u"Boulevard");
        m_wizards->ClarifyHouseNumber = W(u"12");
        m_pages.shown.clear();
        Start();
        EXPECT_EQ(TopName(), c.page) << c.first;
        EXPECT_EQ(EntryText(), c.entry) << c.first;
        EXPECT_EQ(m_pages.shown, c.shown) << c.first;
        // Back from the first shown page passes the skipped ones again: the wizard ends.
        m_pages.shown.clear();
        m_wizards->Back(1);
        EXPECT_FALSE(m_wizards->IsRunning(CWideString())) << c.first;
        // With level 2 three pages were opened and the last was the visible one. Going back opens
        // the two before it, each of which gives way again, so two names are expected; with level
        // 0 there are none.
        const size_t back = c.shown.size() - 1;
        EXPECT_EQ(m_pages.shown.size(), back) << c.first << ": the skipped pages only";
        // Frees the closed pages before the next case opens pages of the same names.
        m_root->FlushDeletions();
    }
}

TEST_F(AddressWizardTest, TheOverTheAirFormAndAPostcodePointTakeTheirForks) {
    m_wizards->OtaMode = 1;
    Start();
    EXPECT_EQ(TopName(), "address_davod") << "the city page never shows";
    // The city page is opened and forks at once to the other form, so it stands in the list of
    // pages but never starts its search.
    EXPECT_EQ(m_pages.shown, (std::vector<std::string>{"address_city", "address_davod"}));
    EXPECT_TRUE(TakeCalls().empty()) << "no city search";
    m_wizards->Cancel();
    m_root->FlushDeletions();

    m_wizards->OtaMode = 0;
    StopRecord postcode = NamedStop(u"", u"Monaco");
    // The stop's type alone sends the street step on to the postcode page; the fork taken below is
    // the ordinary one for a city.
    postcode.Type = kPostcodePointStopType;
    m_wizards->Reset(&postcode);
    m_pages.shown.clear();
    Start();
    m_wizards->TakeFork(W(u"city"), true);
    EXPECT_EQ(TopName(), "address_street_postcode");
    EXPECT_EQ(m_pages.shown,
              (std::vector<std::string>{"address_city", "address_street", "address_street_postcode"}));
    TakeCalls();
    // The postcode's list: its first street (row 1), not the centre (row 0); one row alone is left.
    m_steps.Fill(92, {u"<Postcode Center>", u"Avenue de la Costa", u"Boulevard des Moulins"});
    QorWidget* list = Find(u"AddressList");
    ASSERT_NE(list, nullptr);
    list->DataSource()->DataChanged();
    // Row 0 is the postcode's centre, not a street, so the page preselects row 1.
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    m_steps.Fill(92, {u"<Postcode Center>"});
    // The earlier choice is dropped first, or the old row could be mistaken for a new
    // preselection. With only the centre in the list, nothing is selected.
    list->DataSource()->ClearSelection();
    list->DataSource()->DataChanged();
    EXPECT_EQ(list->GetSelectedIndex(), -1);
}

TEST_F(AddressWizardTest, TheHouseNumberPageKeepsTheStopAndHandlesStreetsWithoutNumbers) {
    StopRecord street = NamedStop(u"Avenue Albert II", u"Monaco");
    m_wizards->Reset(&street);
    // Level 2 leads straight to the house number page, with "7" as its prefill.
    m_wizards->ClarifyLevel = 2;
    m_wizards->ClarifyHouseNumber = W(u"7");
    m_steps.numbered = false;
    Start();
    ASSERT_EQ(TopName(), "address_housenum");
    EXPECT_EQ(Narrow(Find(u"HeaderBar")->Text()), "This street has no house numbers");
    // Without house numbers there is nothing to type, so the entry is disabled as well as the
    // header changed.
    EXPECT_TRUE(Find(u"AddressEntry")->TestState(WidgetState::kDisabled, false));
    EXPECT_EQ(Narrow(W(m_steps.saved.Name)), "Avenue Albert II") << "kept on the way in";
    // The prefill itself runs the entry's input handler.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"search 94 '7'", "numbers", "search 94 '7'"}));

    // Next without a chosen row does nothing; with one, a single place moves on.
    QorWidget* page = Top();
    Function(u"AWHouseNumNext")(nullptr, page);
    EXPECT_EQ(TopName(), "address_housenum");
    EXPECT_TRUE(TakeCalls().empty());
    m_steps.Fill(94, {u"7", u"9"});
    QorWidget* group = Find(u"Validation_Group");
    group->DataSource()->DataChanged();
    // Row 1 is the "9", and the page must pass on that row's index, recorded below as "select 1".
    group->DataSource()->Select(1);
    // A later page writes into the stop; coming back gives the kept one back.
    Function(u"AWHouseNumNext")(nullptr, page);
    EXPECT_EQ(TopName(), "confirm_destination");
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"select 1"}));
    // Plays a later page that changes the stop. The page coming back has to restore its kept copy,
    // or the next search would start from a damaged street.
    m_wizards->Stop.Name[0] = u'X';
    m_wizards->Back(1);
    EXPECT_EQ(TopName(), "address_housenum");
    EXPECT_EQ(Narrow(W(m_wizards->Stop.Name)), "Avenue Albert II");
    EXPECT_TRUE(TakeCalls().empty()) << "no search going back";

    // Several places: the choice among them.
    m_steps.single = 0;
    Function(u"AWHouseNumNext")(nullptr, page);
    EXPECT_EQ(TopName(), "address_choose");
    // A row past the list does nothing either.
    m_wizards->Back(1);
    group->DataSource()->ClearSelection();
    Function(u"AWHouseNumNext")(nullptr, page);
    EXPECT_EQ(TopName(), "address_housenum");
}

TEST_F(AddressWizardTest, LeavingAPageCancelsOnlyItsOwnSearch) {
    Start();
    TakeCalls();
    m_wizards->TakeFork(W(u"city"), true);
    ASSERT_EQ(TopName(), "address_street");
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"streets 10", "search 92 ''"}));
    Function(u"AWStreetInput")(Find(u"AddressEntry"), Top());
    QorWidget* streetPage = Top();
    m_root->CloseDialog(streetPage, 1, 0);
    // Closing the street page cancels search 92 and discards the street search. "cancel 91" must
    // not appear, because the city page is still open underneath.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"search 92 ''", "cancel 92", "discard"}))
        << "the city search goes on";
    m_root->FlushDeletions();
    // Without a working stop the pages show and search nothing.
    m_wizards->Cancel();
    m_root->FlushDeletions();
    TakeCalls();
    // With no working stop the city list is still prepared, but no search is started: "cities ''"
    // stands alone.
    m_steps.working = nullptr;
    Start();
    EXPECT_EQ(TopName(), "address_city");
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"cities ''"}));
    // With type-anything the street list is ordered by match and offers nearby places.
    m_steps.working = &m_wizards->Stop;
    m_wizards->TypeAnythingMode = 1;
    m_wizards->TakeFork(W(u"city"), true);
    // The second digit is now 1: type-anything also asks for nearby places.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"streets 11", "search 92 ''"}));
}

TEST_F(AddressWizardTest, HomeAndWorkFileTheStopWithTheirCodeUnlessItIsAlreadyThere) {
    // Writing a file there creates the folder that the favourites below are kept in.
    m_dir.Write("save/keep", "");
    // Each case names the favourites beforehand, the chosen stop, and the code every favourite
    // must have afterwards. A stop already filed neither appears twice nor takes the new code.
    const struct {
        const char16_t* handler;
        std::vector<const char16_t*> before;
        const char16_t* chosen;
        std::map<std::string, int> codes;
    } cases[] = {
        {u"AddWizMgrStopAsHome", {}, u"Port", {{"Port", kStopCodeHome}}},
        {u"AddWizMgrStopAsWork",
         {u"Casino"},
         u"Port",
         {{"Casino", kStopCodeOrdinary}, {"Port", kStopCodeWork}}},
        // Already a favourite: updated in place, its Code left as it was.
        {u"AddWizMgrStopAsHome", {u"Port"}, u"Port", {{"Port", kStopCodeOrdinary}}},
    };
    for (const auto& c : cases) {
        g_favourites =
            std::make_unique<StopList>(StopList::kFavorites, W(u"\\save\\"), u"favorites.lst", u"", true, 50);
        // All cases use the same file, so stops saved by the case before are removed first.
        g_favourites->RemoveAll();
        for (const char16_t* name : c.before)
            g_favourites->AddStop(NamedStop(name), false, false);
        StopRecord chosen = NamedStop(c.chosen);
        m_wizards->Reset(&chosen);
        // Back to -1, so a hand-over left from the previous case can't satisfy the checks below.
        g_handOvers[0] = g_handOvers[1] = -1;
        Function(c.handler)(nullptr, nullptr);
        std::map<std::string, int> codes;
        for (uint32_t i = 0; i < g_favourites->Count(); ++i) {
            StopRecord s;
            g_favourites->GetStop(int32_t(i), &s);
            codes[Narrow(W(s.Name))] = s.Code;
        }
        EXPECT_EQ(codes, c.codes) << Narrow(W(c.handler));
        // Home and work both hand the stop over with keepOut 1 and insert 0. The two trip handlers
        // below pass keepOut 0 and differ only in insert.
        EXPECT_EQ(g_handOvers[0], 1);
        EXPECT_EQ(g_handOvers[1], 0);
    }
    Function(u"AddWizMgrStopToTrip")(nullptr, nullptr);
    EXPECT_EQ(std::vector<int32_t>(g_handOvers, g_handOvers + 2), (std::vector<int32_t>{0, 0}));
    Function(u"InsertWizMgrStopIntoTrip")(nullptr, nullptr);
    EXPECT_EQ(std::vector<int32_t>(g_handOvers, g_handOvers + 2), (std::vector<int32_t>{0, 1}));
}

TEST_F(AddressWizardTest, EveryLauncherStartsItsWizardWithItsFlagAndWithoutAPrefill) {
    uint32_t count = 0;
    const DestinationLauncher* launchers = DestinationLaunchers(&count);
    // A launcher added to the table has to be counted here, and its wizard must be declared, in
    // the content or in the fixture's list of names.
    ASSERT_EQ(count, 11u);
    for (uint32_t i = 0; i < count; ++i) {
        const DestinationLauncher& l = launchers[i];
        // Both fields are first given a wrong value: the opposite flag, and a clarify level of 2.
        // The checks then pass only if the launcher itself sets the flag and takes the prefill
        // back to -1.
        m_wizards->OtaMode = 1 - l.overTheAir;
        m_wizards->ClarifyLevel = 2;
        Function(l.handler)(nullptr, nullptr);
        EXPECT_EQ(m_wizards->OtaMode, l.overTheAir) << Narrow(W(l.handler));
        EXPECT_EQ(m_wizards->ClarifyLevel, -1) << Narrow(W(l.handler));
        // No current wizard would mean that the launcher's wizard isn't declared.
        WizardInstance* current = m_wizards->GetCurrent();
        ASSERT_NE(current, nullptr) << Narrow(W(l.handler));
        EXPECT_EQ(Narrow(current->declaration.name), Narrow(W(l.wizard)));
        m_wizards->Cancel();
        m_root->FlushDeletions();
    }
}

TEST_F(AddressWizardTest, TheCompassCyclesThroughItsKindByTheLanguage) {
    // Three presses in each case. In language 18 the setting moves between 0 and 2, in language 0
    // between 0 and 1. A value outside that pair, such as 5, is left alone by every press.
    const struct {
        int32_t language;
        int32_t start;
        std::vector<int32_t> values;
    } cases[] = {
        {18, 0, {2, 0, 2}},
        {0, 0, {1, 0, 1}},
        {0, 5, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        // Held for the case and let go after it, so that no later test meets this test's module.
        uitest::LanguageSwitch language(c.language);
        Config_SetUserInt("User Settings", "ShowCompass", c.start);
        std::vector<int32_t> values;
        for (int press = 0; press < 3; ++press) {
            Function(u"ShowCompass")(nullptr, nullptr);
            values.push_back(GetConfigStore()->GetInt("User Settings", "ShowCompass"));
        }
        EXPECT_EQ(values, c.values) << "language " << c.language;
    }
}

TEST_F(AddressWizardTest, TheChoicePageListsTheMatchesOnTheMapAndTakesTheChosenOne) {
    StopRecord street = NamedStop(u"Rue Grimaldi", u"Monaco");
    m_wizards->Reset(&street);
    m_wizards->ClarifyLevel = 2;
    m_steps.single = 0;
    // Three matches for one number. The candidates are the stops to choose from, and list 95 holds
    // their rows in the same order, so a row's index is also the index of its stop.
    m_steps.candidates = {NamedStop(u"5 Rue Grimaldi (east)", u"Monaco"),
                          NamedStop(u"5 Rue Grimaldi (west)", u"Monaco"),
                          NamedStop(u"5 Rue Grimaldi (north)", u"Monaco")};
    m_steps.Fill(95, {u"5 Rue Grimaldi, east", u"5 Rue Grimaldi, west", u"5 Rue Grimaldi, north"});
    m_steps.Fill(94, {u"5"});
    Start();
    ASSERT_EQ(TopName(), "address_housenum");
    QorWidget* group = Find(u"Validation_Group");
    group->DataSource()->DataChanged();
    group->DataSource()->Select(0);
    TakeCalls();
    Function(u"AWHouseNumNext")(nullptr, Top());
    ASSERT_EQ(TopName(), "address_choose");
    // The matches are listed before the map is fitted, since the fit needs their points.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"select 0", "exact", "map fit"}));
    QorWidget* list = Find(u"AddressList");
    list->DataSource()->DataChanged();
    ASSERT_EQ(list->GetRowCount(), 3);

    // No row chosen: nothing changes, nothing moves.
    list->DataSource()->ClearSelection();
    Function(u"AWChooseClicked")(Find(u"Next"), Top());
    EXPECT_EQ(TopName(), "address_choose");
    // The stop is still the street that was searched, not the first match.
    EXPECT_EQ(Narrow(W(m_wizards->Stop.Name)), "Rue Grimaldi");
    // Back and forth: the page shows the matches again.
    m_wizards->Back(1);
    ASSERT_EQ(TopName(), "address_housenum");
    Function(u"AWHouseNumNext")(nullptr, Top());
    ASSERT_EQ(TopName(), "address_choose");
    // The page was closed by going back and built anew, so the list found earlier must not be used
    // again.
    list = Find(u"AddressList");
    list->DataSource()->DataChanged();
    list->DataSource()->Select(1);
    TakeCalls();
    Function(u"AWChooseClicked")(list, Top());
    EXPECT_EQ(TopName(), "confirm_destination");
    // Row 1 is the western match, and its whole record has replaced the street in the wizard's
    // stop.
    EXPECT_EQ(Narrow(W(m_wizards->Stop.Name)), "5 Rue Grimaldi (west)");
    // Moving forward leaves the choice page open beneath the next one, so its points and its
    // search stay. They go when the wizard is cancelled, as the next check shows.
    EXPECT_TRUE(TakeCalls().empty());
    m_wizards->Cancel();
    m_root->FlushDeletions();
    EXPECT_EQ(Unloads(), (std::vector<std::string>{"map clear", "cancel 95"}));

    // Leaving without a choice takes the points away too, before the list's search is cancelled.
    m_wizards->Reset(&street);
    m_wizards->ClarifyLevel = 2;
    Start();
    group = Find(u"Validation_Group");
    group->DataSource()->DataChanged();
    group->DataSource()->Select(0);
    Function(u"AWHouseNumNext")(nullptr, Top());
    ASSERT_EQ(TopName(), "address_choose");
    TakeCalls();
    m_wizards->Cancel();
    m_root->FlushDeletions();
    // The same two calls in the same order, although no match was taken this time.
    EXPECT_EQ(Unloads(), (std::vector<std::string>{"map clear", "cancel 95"}));
}

TEST_F(AddressWizardTest, TheCrossStreetPageKeepsTheStopAndListsTheCrossingsGoingForward) {
    StopRecord street = NamedStop(u"Boulevard Albert 1er", u"Monaco");
    m_wizards->Reset(&street);
    m_wizards->ClarifyLevel = 2;
    Start();
    ASSERT_EQ(TopName(), "address_housenum");
    TakeCalls();
    Function(u"AWHouseNumCrossStreet")(nullptr, Top());
    ASSERT_EQ(TopName(), "address_crossstreet");
    // The crossings of the kept street are prepared first; the search then starts with empty text,
    // so the list shows before anything is typed.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"crossing", "search 93 ''"}));
    EXPECT_EQ(Narrow(W(m_steps.saved.Name)), "Boulevard Albert 1er") << "kept on the way in";
    // Typing searches the crossings; a chosen row goes to the shared choice step with that list.
    Find(u"AddressEntry")->SetText(W(u"Antoi"));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"search 93 'Antoi'"}));
    m_steps.Fill(93, {u"Rue Princesse Antoinette"});
    QorWidget* list = Find(u"AddressList");
    list->DataSource()->DataChanged();
    list->DataSource()->Select(0);
    // The handler is called with the list as its sender and with none. The empty record checked
    // after the way back covers both clicks too, so neither may ask anything of the search.
    Function(u"AWCrossStreetClicked")(list, Top());
    Function(u"AWCrossStreetClicked")(nullptr, Top());

    // A crossing written into the stop and abandoned: back on the page the stop is as it was.
    m_wizards->Next(1);
    ASSERT_EQ(TopName(), "confirm_destination");
    m_wizards->Stop.Name[0] = u'X';
    m_wizards->Back(1);
    ASSERT_EQ(TopName(), "address_crossstreet");
    // The 'X' written above is gone: the page restored the stop that it kept on the way in.
    EXPECT_EQ(Narrow(W(m_wizards->Stop.Name)), "Boulevard Albert 1er");
    EXPECT_TRUE(TakeCalls().empty()) << "no search going back";
    m_wizards->Cancel();
    m_root->FlushDeletions();
    EXPECT_EQ(Unloads(), (std::vector<std::string>{"cancel 93"}));
}

TEST_F(AddressWizardTest, TheIntersectionWizardSearchesThePlacesStreetsThenTheirCrossings) {
    // Both kinds of place begin on the city page. An ordinary one stops at the first street page;
    // a postcode's place passes through that page to the postcode form, so one more page is
    // opened.
    const struct {
        uint16_t type;
        const char* firstPage;
        std::vector<std::string> shown;
    } cases[] = {
        {0, "intersection_street1", {"address_city", "intersection_street1"}},
        // A postcode's place lists the postcode's streets: the first street page gives way.
        {kPostcodePointStopType,
         "intersection_street1_postcode",
         {"address_city", "intersection_street1", "intersection_street1_postcode"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        StopRecord place = NamedStop(u"", u"Monaco");
        place.Type = c.type;
        m_wizards->Reset(&place);
        m_pages.shown.clear();
        m_root->GetUIFunction(W(u"ShowIntersectionWiz"))(nullptr, nullptr);
        ASSERT_EQ(TopName(), "address_city");
        // The launcher starts without a stop: the chosen city writes it.
        StopRecord_Copy(&m_wizards->Stop, &place);
        TakeCalls();
        m_wizards->TakeFork(W(u"city"), true);
        EXPECT_EQ(TopName(), c.firstPage);
        EXPECT_EQ(m_pages.shown, c.shown);
        // The streets are prepared and searched once in both cases, so the first street page must
        // give way before it starts a search of its own.
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"streets of 'Monaco'", "search 92 ''"}));
        Find(u"AddressEntry")->SetText(W(u"Boulevard"));
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"search 92 'Boulevard'"}));

        // The chosen street forks to the crossings, searched going forward only.
        m_wizards->TakeFork(W(u"street"), true);
        ASSERT_EQ(TopName(), "intersection_street2");
        // The second street page works like the cross-street page of the address wizard: it uses
        // the same preparation and the same list, 93.
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"crossing", "search 93 ''"}));
        Find(u"AddressEntry")->SetText(W(u"Antoi"));
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"search 93 'Antoi'"}));
        // One step forward and back again, to show that coming back doesn't repeat the search.
        m_wizards->Next(1);
        m_wizards->Back(1);
        ASSERT_EQ(TopName(), "intersection_street2");
        EXPECT_TRUE(TakeCalls().empty()) << "no search going back";
        m_wizards->Cancel();
        m_root->FlushDeletions();
        // The pages that are gone leave no search running.
        const std::vector<std::string> unloads = TakeCalls();
        // City, first street and second street each cancel their own search exactly once. In the
        // postcode case two street pages were opened, yet 92 is still cancelled a single time.
        for (const char* cancel : {"cancel 91", "cancel 92", "cancel 93"})
            EXPECT_EQ(std::count(unloads.begin(), unloads.end(), cancel), 1) << cancel;
    }
}

} // namespace
