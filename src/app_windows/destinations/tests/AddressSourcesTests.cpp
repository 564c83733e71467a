// The address candidate lists over result lists of the test's own: the numbered icons with and without
// voice commands, the unnamed road, and the view kept for one change count.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app/DataSourceMgr.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/AddressSources.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CResultList.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

using uitest::Narrow;
using uitest::W;

class Candidate final : public CResultEntry {
public:
    Candidate(const char16_t* text, const char16_t* second, int32_t score)
        : CResultEntry(W(text), W(second), score, false, nullptr) {}
    int IsSameAs(const CResultEntry& other) const override { return text.Compare(other.text); }
};

// Sources are made with the program's heap.
struct HeapDeleter {
    // Memory from the program's heap must go back through HeapDelete; the default deleter of
    // unique_ptr would use the wrong heap.
    void operator()(UIDataSource* source) const { HeapDelete(source); }
};
using SourcePtr = std::unique_ptr<UIDataSource, HeapDeleter>;

// The hooks are plain functions without a context argument, so what they answer from has to be
// global. These pointers own nothing; the fixture's m_lists does.
std::map<uint32_t, CResultList*> g_lists;
bool g_listening = false;

CResultList* ListOf(uint32_t id) {
    auto found = g_lists.find(id);
    return found != g_lists.end() ? found->second : nullptr;
}

bool Listening() {
    return g_listening;
}

class AddressSourcesTest : public uitest::UICfgTest {
protected:
    // The pack holds just what the sources look up: the name for an unnamed road and a row
    // template with the children "address" and "city".
    AddressSourcesTest() {
        WritePack({{"error", "[this]\n"},
                   {"guimain", uitest::kGuiMainDocument},
                   {"guidata", "[text]\n\"unnamedroad\"=\"Unnamed road\"\n"},
                   {"matchrow", "[this]\n[address]\n\"widget\"=\"label\"\n[city]\n\"widget\"=\"label\"\n"}});
        Manager();
        RegisterListDataSources(GetDataSourceMgr());
        // Lists that announce nothing: the sources' change counts move only with the test's events.
        for (uint32_t id = 91; id <= 97; ++id) {
            m_lists.push_back(std::make_unique<CResultList>(CResultList::kSilent));
            // Each list is entered under its own id, 91 to 97, the same number the tests use for
            // its refresh event.
            g_lists[id] = m_lists.back().get();
        }
        SetAddressResultLists(&ListOf);
        SetListeningTest(&Listening);
        g_listening = false;
    }
    ~AddressSourcesTest() override {
        // The hooks go first, then the borrowed pointers, then the lists that own the memory, so
        // at no step can a source reach a freed list. The wizard manager goes too, as a test may
        // have changed its type-anything mode.
        SetListeningTest(nullptr);
        SetAddressResultLists(nullptr);
        g_lists.clear();
        m_lists.clear();
        WizMgr::DeleteInstance();
        DeleteDataSourceMgr();
    }
    void Fill(uint32_t id, std::vector<std::pair<const char16_t*, const char16_t*>> entries) {
        // Scores fall by one for each entry, 100, 99, 98, so the order given is also the order of
        // rank, and the tests can address rows by position.
        int32_t score = 100;
        for (const auto& e : entries)
            g_lists[id]->AddResult(HeapNew<Candidate>(e.first, e.second, score--));
    }
    SourcePtr Make(const char16_t* name) { return SourcePtr(GetDataSourceMgr()->CreateDataSource(W(name))); }
    static DSItem Row(UIDataSource* source, uint32_t i) {
        // A fresh item for each read, so nothing left from another row can make a check pass.
        DSItem row;
        source->FillRow(i, row);
        return row;
    }

    std::vector<std::unique_ptr<CResultList>> m_lists;
};

TEST_F(AddressSourcesTest, NumberedIconsFollowTheVoiceCommandsAndExactMatchesAlwaysCarryOne) {
    const std::vector<std::pair<const char16_t*, const char16_t*>> three = {
        {u"Avenue Prince Pierre", u"street_icon"}, {u"Boulevard des Moulins", u""}, {u"Rue Grimaldi", u""}};
    for (uint32_t id = 91; id <= 97; ++id)
        Fill(id, three);
    auto city = Make(u"TACityDS");
    auto street = Make(u"TAStreetDS");
    auto exact = Make(u"TAExactMatchDS");
    auto recentCity = Make(u"TARecentCityDS");
    // The count is asked of each source before its rows are read, as a list widget would do it,
    // and the view is brought up to date there.
    for (UIDataSource* s : {city.get(), street.get(), exact.get(), recentCity.get()})
        ASSERT_EQ(s->GetCount(), 3u);

    EXPECT_TRUE(Row(city.get(), 2).iconName.IsEmpty()) << "not listening";
    EXPECT_EQ(Narrow(Row(exact.get(), 2).iconName), "numbered_dots_sm");
    // Icon numbers count from one: row 2 shows 3. The exact matches carry theirs even though
    // nobody is listening.
    EXPECT_EQ(Row(exact.get(), 2).iconNumber, 3);
    // List widgets may hand in an item used before. All three icon fields start with leftovers, so
    // the source has to clear them itself rather than skip them when it has no icon.
    DSItem stale;
    stale.iconName = W(u"left");
    stale.iconNumber = 9;
    stale.iconOffset = 4;
    recentCity->FillRow(0, stale);
    EXPECT_TRUE(stale.iconName.IsEmpty() && stale.iconNumber == 0 && stale.iconOffset == 0);
    EXPECT_TRUE(Row(street.get(), 0).iconName.IsEmpty()) << "outside the type-anything wizard";
    // The same row now gives its second text as the icon name; before, with the mode off, it gave
    // none.
    WizMgr::Instance()->TypeAnythingMode = 1;
    EXPECT_EQ(Narrow(Row(street.get(), 0).iconName), "street_icon") << "the entry's second text";

    g_listening = true;
    // Two forms of numbering are in use while listening. For row 2 the street list names the icon
    // "numbered_dots_sm_2" and leaves the number 0, while the city list names "numbered_dots_sm"
    // and gives the number 3.
    EXPECT_EQ(Narrow(Row(street.get(), 2).iconName), "numbered_dots_sm_2");
    EXPECT_EQ(Row(street.get(), 2).iconNumber, 0);
    EXPECT_EQ(Narrow(Row(city.get(), 2).iconName), "numbered_dots_sm");
    EXPECT_EQ(Row(city.get(), 2).iconNumber, 3);
    EXPECT_EQ(Row(recentCity.get(), 1).iconOffset, AddressListDS::kRecentCityIconOffset);
    EXPECT_EQ(Narrow(Row(city.get(), 0).text[0]), "Avenue Prince Pierre");
    DSItem past = Row(city.get(), 3);
    EXPECT_TRUE(past.text[0].IsEmpty() && past.iconName.IsEmpty()) << "a row past the list is the empty row";
}

TEST_F(AddressSourcesTest, AnUnnamedStreetIsNamedOnlyInTheStreetLists) {
    for (uint32_t id = 91; id <= 97; ++id)
        Fill(id, {{u"", u""}});
    // The entries have empty text in every list. The two street lists replace it with the GUI
    // data's name; city, house number and intersection rows must stay empty.
    const struct {
        const char16_t* name;
        const char* text;
    } cases[] = {{u"TAStreetDS", "Unnamed road"},
                 {u"TARecentStreetDS", "Unnamed road"},
                 {u"TACityDS", ""},
                 {u"TAHouseNumDS", ""},
                 {u"TAIntersectionDS", ""}};
    for (const auto& c : cases) {
        auto source = Make(c.name);
        ASSERT_EQ(source->GetCount(), 1u) << Narrow(W(c.name));
        EXPECT_EQ(Narrow(Row(source.get(), 0).text[0]), c.text) << Narrow(W(c.name));
    }
}

TEST_F(AddressSourcesTest, TheViewChangesOnlyWithANewChangeCount) {
    auto street = Make(u"TAStreetDS");
    EXPECT_EQ(street->GetCount(), 0u);
    // The list is silent, so adding the entry doesn't move the source's change count. Only event
    // 92, sent by hand below, does that, and the next count then sees the one row.
    Fill(92, {{u"Avenue Prince Pierre", u""}});
    EXPECT_EQ(street->GetCount(), 0u) << "the same count keeps the view";
    GetEventBus()->Send(92, nullptr);
    EXPECT_EQ(street->GetCount(), 1u);
}

TEST_F(AddressSourcesTest, WithoutListsOfItsOwnTheSourceReadsTheHubsSessionAndHasNoneWithoutIt) {
    // With the hook taken away the source falls back to the hub, which has no search session here.
    // Count and row must both cope with that: 0 rows, and an empty record.
    SetAddressResultLists(nullptr);
    auto city = Make(u"TACityDS");
    EXPECT_EQ(city->GetCount(), 0u) << "no search session registered with the hub";
    DSItem row;
    city->FillRow(0, row);
    EXPECT_TRUE(row.text[0].IsEmpty());
    // The source goes before the hub it reads from. The hub is deleted here because the fixture's
    // destructor doesn't do it.
    city.reset();
    DeleteAppHub();
}

class Matches final : public AddressMatches {
public:
    uint32_t Count() override { return 1; }
    // One match only: index 1 and above return false and leave the output as it was.
    bool Get(uint32_t index, AddressMatch* out) override {
        if (index >= 1) return false;
        *out = AddressMatch{W(u"12 Rue Grimaldi"), W(u"Monaco"), W(u"MC"), W(u"98000")};
        return true;
    }
};

TEST_F(AddressSourcesTest, LiveMatchesFillTheirRowTemplate) {
    auto list = Make(u"DavodGeoDS");
    EXPECT_EQ(list->GetCount(), 0u) << "no live service";
    Matches matches;
    SetAddressMatches(&matches);
    ASSERT_EQ(list->GetCount(), 1u);
    QorWidget* row = BuildPlainWidget(W(u"matchrow"), nullptr, false);
    ASSERT_NE(row, nullptr);
    auto text = [&](const char16_t* child) { return Narrow(row->FindChild(W(child), true)->Text()); };
    DSItem item;
    item.rowWidget = row;
    list->FillRow(0, item);
    EXPECT_EQ(text(u"address"), "12 Rue Grimaldi");
    // City, state and postcode are three fields of the match but share one widget, joined as
    // "Monaco, MC 98000".
    EXPECT_EQ(text(u"city"), "Monaco, MC 98000");
    // The same widget row is filled again with an index past the end, so the old address has to be
    // overwritten, not left standing.
    list->FillRow(1, item);
    EXPECT_EQ(text(u"address"), "") << "past the matches: the empty record";
    DSItem plain;
    list->FillRow(0, plain);
    EXPECT_TRUE(plain.text[0].IsEmpty()) << "no template, nothing";
    // The matches are a local of this test and must be unregistered before it ends.
    SetAddressMatches(nullptr);
    DeleteWidget(row);
}

class PostingRoot final : public GuiRoot {
public:
    PostingRoot() : GuiRoot(nullptr) {}
    // Records the pair instead of posting it, so the test can compare codes and values in order.
    void PostAppEvent(int32_t code, int32_t param) override { posted.push_back({code, param}); }
    std::vector<std::pair<int32_t, int32_t>> posted;
};

TEST_F(AddressSourcesTest, TheForwarderPostsTheEventsValueAsNotification95) {
    PostingRoot* root = HeapNew<PostingRoot>();
    // The bus takes an array of event ids with its length; this is an array of one.
    const uint32_t forwarded = kForwardedBusEvent;
    GetEventBus()->AddCallback(&ForwardEventToApp, &forwarded, 1);
    ValueEventPayload value(7);
    GetEventBus()->Send(kForwardedBusEvent, &value);
    GetEventBus()->Send(kForwardedBusEvent, nullptr);
    GetEventBus()->RemoveCallback(&ForwardEventToApp);
    // The value 7 arrives as the parameter of code 95, and an event without a payload still posts,
    // with 0. The forwarder was handed no root, so it finds the living one by itself; that is why
    // its callback is removed before the root is deleted.
    EXPECT_EQ(root->posted, (std::vector<std::pair<int32_t, int32_t>>{{95, 7}, {95, 0}}));
    HeapDelete(root);
}

} // namespace
