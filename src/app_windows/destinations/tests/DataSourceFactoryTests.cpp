// The factory's table through the application's manager: each name's class, refresh event and
// parameters, the names still answered by a placeholder, the filtered lists, and the sources built here.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/DataSourceMgr.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/ListSources.h"
#include "app_windows/destinations/PoiListSources.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "widgets/QorWidget.h"
#include "widgets/tests/UICfgFixture.h"
#include "testsupport/PassCount.h"

namespace {

using uitest::Narrow;
using uitest::W;

// Checks the table of list names and the sources made from it, with a fresh set of registrations
// in each test. A test asks the manager for a source by name, owns what it gets and hands it back
// through HeapDelete. Refreshes travel over the event bus to the live sources and show up as a
// higher ChangeCount, so most refresh checks compare that count before and after a send. The
// contact rows come from one shared provider set with SetContactRows; a test that sets it clears
// it again before its own fake goes out of scope.
uint32_t EventOf(UIDataSource* source) {
    return source != nullptr && source->Ids().Count() > 0 ? source->Ids()[0] : 0;
}

class FactoryTest : public uitest::UICfgTest {
protected:
    // The order counts: the pack is written first, then the fixture's Manager() runs, and only
    // then are the list sources registered with the data source manager.
    FactoryTest() {
        // The routing lists read their row texts from the documents as they are made.
        WritePack({{"error", "[this]\n"}, {"guimain", uitest::kGuiMainDocument}});
        Manager();
        RegisterListDataSources(GetDataSourceMgr());
    }
    // This runs before the base fixture's destructor, so the manager and its registrations go
    // while the fixture's own state still stands, and the next test registers anew.
    ~FactoryTest() override { DeleteDataSourceMgr(); }
    UIDataSource* Make(const char16_t* name) { return GetDataSourceMgr()->CreateDataSource(W(name)); }
    void Send(uint32_t id, CEventPayload* payload = nullptr) { GetEventBus()->Send(id, payload); }
};

// Works in three steps: the table's ends and the uniqueness of its names, then chosen rows against
// written-out values, then one real source made for each row.
TEST_F(FactoryTest, EveryNameBuildsItsClassWithItsEventAndParameters) {
    uint32_t count = 0;
    const DataSourceRow* rows = DataSourceRows(&count);
    ASSERT_EQ(count, kDataSourceNames);
    EXPECT_EQ(Narrow(W(rows[0].name)), "tripds");
    EXPECT_EQ(Narrow(W(rows[count - 1].name)), "ConfigSettingsDS");
    std::map<std::string, const DataSourceRow*> byName;
    // emplace reports false in second when the key is already there, so a name entered twice in
    // the table fails here.
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_TRUE(byName.emplace(Narrow(W(rows[i].name)), &rows[i]).second);

    struct Expected {
        const char* name;
        DSClass cls;
        uint32_t event;
        std::vector<int32_t> params;
    };
    // Names that share a class and event are told apart by their parameters: favds and recentds
    // are both kStopList on event 133, with 1 and 0 as the first parameter. A change to a row
    // listed here has to be made in both places.
    const Expected expected[] = {
        {"favds", DSClass::kStopList, 133, {1, 0, 0}},
        {"recentds", DSClass::kStopList, 133, {0, 0, 0}},
        {"davod_recentds", DSClass::kStopList, 133, {2, 0, 0}},
        {"davod_favds", DSClass::kStopList, 133, {3, 0, 0}},
        {"itineraryds", DSClass::kTurnList, 114, {0, 0, 0}},
        {"avoidroadds", DSClass::kTurnList, 114, {1, 0, 0}},
        {"ComPortDS", DSClass::kComPorts, 90, {0, 0, 0}},
        {"CommPortsSpinDS", DSClass::kComPorts, 90, {0, 0, 0}},
        {"VehicleLengthDS", DSClass::kVehicleSpin, 143, {34, 0, 0}},
        {"VehicleWidthDS", DSClass::kVehicleSpin, 143, {35, 0, 0}},
        {"VehicleHeightDS", DSClass::kVehicleSpin, 143, {36, 0, 0}},
        {"VehicleWeightDS", DSClass::kVehicleSpin, 143, {37, 0, 0}},
        {"VehicleWeightPerAxleDS", DSClass::kVehicleSpin, 143, {38, 0, 0}},
        {"VehicleRVHeightRestrDS", DSClass::kVehicleSpin, 143, {42, 0, 0}},
        {"PoiCat_NoAll_NoEmpty_DS_Alerts", DSClass::kPoiCategories, 106, {0, 0, 1}},
        {"PoiCat_ShowAll_ShowEmpty_DS", DSClass::kPoiCategories, 106, {1, 1, 0}},
        {"PoiBrand_NoAll_ShowEmpty_DS", DSClass::kPoiBrands, 107, {0, 1, 0}},
        {"datasetds", DSClass::kDataSet, 90, {0, 0, 0}},
        {"RegionDataDS", DSClass::kDataSet, 90, {1, 0, 0}},
        {"TACityDS", DSClass::kTACity, 91, {0, 0, 0}},
        {"TARecentStreetDS", DSClass::kTARecentStreet, 97, {0, 0, 0}},
        {"ContactsDS", DSClass::kContacts, 98, {0, 0, 0}},
        {"BluetoothDS", DSClass::kBluetooth, 100, {0, 0, 0}},
        {"ConfigSettingsDS", DSClass::kConfigSettings, 146, {0, 0, 0}},
        {"DavodGeoDS", DSClass::kDavodGeo, 104, {0, 0, 0}},
        {"ReportStateDetailDS", DSClass::kReportStateDetail, 149, {0, 0, 0}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        // operator[] adds a null pointer for a name that the table lacks, and the assertion below
        // turns that into a failure under the traced name.
        const DataSourceRow* row = byName[e.name];
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cls, e.cls);
        EXPECT_EQ(row->event, e.event);
        EXPECT_EQ(std::vector<int32_t>(row->params, row->params + 3), e.params);
    }
    EXPECT_EQ(Narrow(W(byName["POIQuickStopDS"]->texts[1])), "menu_quick_");

    // Every name gives a source on its row's event, of its class where the class is built.
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(Narrow(W(rows[i].name)));
        UIDataSource* source = Make(rows[i].name);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(EventOf(source), rows[i].event);
        // A stop list source takes its list number from the row's first parameter, so the source
        // made for davod_recentds must answer 2 from List().
        if (rows[i].cls == DSClass::kStopList) {
            auto* list = dynamic_cast<StopListDS*>(source);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->List(), rows[i].params[0]);
        }
        // A row whose class is not built yet must still give a usable source, and that is a plain
        // item list.
        if (!DataSourceClassBuilt(rows[i].cls)) EXPECT_NE(dynamic_cast<ItemListDataSource*>(source), nullptr);
        HeapDelete(source);
    }
    UIDataSource* book = Make(u"PhoneBookDS");
    EXPECT_NE(dynamic_cast<PhoneBookDS*>(book), nullptr);
    HeapDelete(book);
    // Making a source for every name in the table must not have raised a single report.
    ExpectReports({});
}

// The comparison covers order and count as well as the names. When a name gets its real class, it
// has to leave this expected list too.
TEST_F(FactoryTest, TheNamesStillAnsweredByThePlaceholder) {
    CDynArray<const char16_t*> names(16);
    PlaceholderDataSourceNames(&names);
    std::vector<std::string> listed;
    for (uint32_t i = 0; i < names.Count(); ++i)
        listed.push_back(Narrow(W(names[i])));
    const std::vector<std::string> expected = {
        "tripds",
        "TypeAnythingDS",
        "livemessages",
        "LiveTextMessageButtonsDS",
        "AmicorSavedMessagesDS",
        "traffic_roads",
        "traffic_incidents",
        "traffic_onroute",
        "traffic_alertbar",
        "GpsTrackDS",
        "ComPortDS",
        "TutorialDS",
        "PhotoNavDS",
        "MapFriendsDS",
        "VoiceDS",
        "CommPortsSpinDS",
        "BaudRatesSpinDS",
        "VehicleLengthDS",
        "VehicleWidthDS",
        "VehicleHeightDS",
        "VehicleWeightDS",
        "VehicleWeightPerAxleDS",
        "VehicleRVHeightRestrDS",
        "TruckRestrDS",
        "TruckHazmatRestrDS",
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(FactoryTest, NamesOutsideTheTableAreReportedAndGetAnEmptyList) {
    // Names match exactly: a different case or a trailing space misses favds and is reported. The
    // empty name also gets the fallback list, but without a report.
    const struct {
        std::u16string name;
        std::vector<std::string> reports;
    } cases[] = {
        {u"FavDS", {"Invalid DS name: FavDS"}},
        {u"favds ", {"Invalid DS name: favds "}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        UIDataSource* source = Make(c.name.c_str());
        ASSERT_NE(source, nullptr);
        // The fallback source is a working one: it has a refresh event of its own and zero rows,
        // so callers get an object and not null.
        EXPECT_EQ(EventOf(source), DataSourceMgr::kFallbackRefreshEvent);
        EXPECT_EQ(source->GetCount(), 0u);
        EXPECT_EQ(dynamic_cast<StopListDS*>(source), nullptr);
        // Each case names only its own report, so this relies on the reports of the case before
        // having been taken out already.
        ExpectReports(c.reports);
        HeapDelete(source);
    }
    // A long name is cut to the report's room, not read past it.
    UIDataSource* source = Make(std::u16string(4000, u'x').c_str());
    ASSERT_NE(source, nullptr);
    const std::vector<std::string> reports = m_errors.Take();
    ASSERT_EQ(reports.size(), 1u);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The length
    // at which the name is cut is left open.
    EXPECT_EQ(reports[0].rfind("Invalid DS name: xxx", 0), 0u);
    HeapDelete(source);
}

TEST_F(FactoryTest, AnItemListGivesAnEmptyRowWidgetTheRowsText) {
    // The empty name is a quiet way to get an item list that takes rows through AddRow.
    UIDataSource* list = Make(u"");
    DSItem row;
    row.text[0] = W(u"Monte Carlo");
    list->AddRow(row);
    QorWidget empty(WidgetKind::kLabel, CWideString());
    QorWidget named(WidgetKind::kLabel, CWideString());
    // A widget that already has text must keep it, while the empty one takes the row's first text.
    // Both go through the same FillRow call below.
    named.SetText(W(u"own"));
    for (QorWidget* widget : {&empty, &named}) {
        DSItem shown;
        // The caller sets rowWidget before the call. FillRow copies the stored row into the record
        // and must not put that row's own, unset widget over it.
        shown.rowWidget = widget;
        list->FillRow(0, shown);
        EXPECT_EQ(shown.rowWidget, widget) << "the cached record keeps its own row widget";
        EXPECT_EQ(Narrow(shown.text[0]), "Monte Carlo");
    }
    EXPECT_EQ(Narrow(empty.Text()), "Monte Carlo");
    EXPECT_EQ(Narrow(named.Text()), "own");
    HeapDelete(list);
}

// Covers both kinds of filter: ProfileOptionsDS on event 143 rebuilds for the value 1 but not for
// 2 or for a missing payload, while VehicleTypeDS on event 90 rebuilds without a payload and
// ignores one that holds 1.
TEST_F(FactoryTest, FilteredListsRebuildOnlyForTheirPayloadValue) {
    const struct {
        const char16_t* name;
        uint32_t event;
        bool withPayload;
        uint32_t value;
        bool rebuilt;
    } cases[] = {
        {u"ProfileOptionsDS", 143, true, 1, true},   {u"ProfileOptionsDS", 143, true, 2, false},
        {u"ProfileOptionsDS", 143, false, 0, false}, {u"VehicleTypeDS", 90, false, 0, true},
        {u"VehicleTypeDS", 90, true, 1, false},      {u"RoutingTypeDS", 143, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(W(c.name)) + " " + std::to_string(c.value));
        UIDataSource* source = Make(c.name);
        // Read after the source is made, because making it may already have moved the count.
        const uint32_t changes = source->ChangeCount();
        ValueEventPayload payload(c.value);
        // The payload lives on the stack and the count is read straight afterwards, so the refresh
        // has to be finished when Send returns.
        Send(c.event, c.withPayload ? &payload : nullptr);
        EXPECT_EQ(source->ChangeCount() > changes, c.rebuilt);
        HeapDelete(source);
    }
}

// A contacts provider held in memory. names and sim are read by the same index and must have the
// same length; lastCount keeps the change count that the source passed with its latest Count call.
class FakeContacts final : public ContactRows {
public:
    uint32_t Count(uint32_t changeCount) override {
        lastCount = changeCount;
        return uint32_t(names.size());
    }
    CWideString Text(uint32_t index) override { return W(names[index].c_str()); }
    bool IsSim(uint32_t index) override { return sim[index]; }
    std::vector<std::u16string> names;
    std::vector<bool> sim;
    std::atomic<uint32_t> lastCount{0};
};

TEST_F(FactoryTest, ContactRowsShowTheirSourceAndARowPastTheEndIsEmpty) {
    UIDataSource* book = Make(u"PhoneBookDS");
    UIDataSource* contacts = Make(u"ContactsDS");
    // Both sources are made before a provider is set. The same objects show two rows further down
    // without a refresh event, so the provider is looked up when rows are counted and not when the
    // source is made.
    EXPECT_EQ(book->GetCount(), 0u) << "no contacts list: no rows";
    FakeContacts fake;
    fake.names = {u"Anna Sim", u"Bernd Book"};
    fake.sim = {true, false};
    SetContactRows(&fake);
    ASSERT_EQ(book->GetCount(), 2u);
    DSItem first, second, past;
    book->FillRow(0, first);
    book->FillRow(1, second);
    // With two contacts, index 2 is the first one past the end, and the record must stay as empty
    // as it was made.
    book->FillRow(2, past);
    EXPECT_EQ(Narrow(first.text[0]), "Anna Sim");
    EXPECT_EQ(Narrow(first.iconName), "phonebook_sim");
    EXPECT_EQ(Narrow(second.iconName), "phonebook_contact");
    EXPECT_TRUE(past.text[0].IsEmpty() && past.iconName.IsEmpty());
    ASSERT_EQ(contacts->GetCount(), 2u);
    DSItem plain;
    contacts->FillRow(1, plain);
    EXPECT_EQ(Narrow(plain.text[0]), "Bernd Book");
    EXPECT_TRUE(plain.iconName.IsEmpty()) << "only the phone book shows where a contact lives";
    // The list is brought up to the source's own change count.
    const uint32_t before = book->ChangeCount();
    Send(98);
    // The provider learns of a new change count only when rows are counted, so this call is needed
    // for its effect. The contacts source is not counted after the event, so lastCount can only
    // come from the phone book.
    book->GetCount();
    EXPECT_EQ(fake.lastCount.load(), before + 1);
    // The fake is a local object, so the shared pointer to it is cleared before the test ends.
    SetContactRows(nullptr);
    HeapDelete(book);
    HeapDelete(contacts);
}

TEST_F(FactoryTest, OtherProvidersMissingGiveNoRowsAndTheMapListHoldsItsLimit) {
    for (const char16_t* name : {u"BluetoothDS", u"FacebookDS", u"PoiSearchResultsDS"}) {
        UIDataSource* source = Make(name);
        EXPECT_EQ(source->GetCount(), 0u) << Narrow(W(name));
        HeapDelete(source);
    }
    auto* map = dynamic_cast<PoiMapAllDS*>(Make(u"PoiMapAllDS"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Limit(), 10) << "the setting's built-in default";
    HeapDelete(map);
    // Written only after the default of 10 has been checked, since a stored value would hide it.
    // LimitSetting is asked without a source and must return the new value.
    Config_SetUserInt("POI", "MaxNumResultsToMap", 25);
    EXPECT_EQ(PoiMapAllDS::LimitSetting(), 25);
}

// A worker sends the refresh event while the UI thread counts and reads rows: the change count is the
// only state both touch, under the source's lock.
TEST_F(FactoryTest, ConcurrentRefreshWhileTheUiThreadReads) {
    FakeContacts fake;
    fake.names = {u"Anna", u"Bernd", u"Clara"};
    // The rows stay fixed during the whole run, so any empty text read below would come from the
    // refreshes and not from changing contacts.
    fake.sim = {false, true, false};
    SetContactRows(&fake);
    UIDataSource* book = Make(u"PhoneBookDS");
    std::atomic<bool> done{false};
    testsupport::PassCount reads;
    // Each change after a read, so that reads and changes interleave.
    std::thread worker([&] {
        // seen is the worker's own place in the pass count. WaitPast holds each send back until
        // the reader has moved on, and a false result ends the sending early.
        int seen = 0;
        for (int i = 0; i < 200 && reads.WaitPast(&seen); ++i)
            GetEventBus()->Send(98, nullptr);
        // Set after the loop however it ended, so the reading loop always gets its signal to stop.
        done = true;
    });
    while (!done.load()) {
        const uint32_t n = book->GetCount();
        for (uint32_t i = 0; i < n; ++i) {
            DSItem row;
            book->FillRow(i, row);
            EXPECT_FALSE(row.text[0].IsEmpty());
        }
        // Adding a pass is what lets the worker send again; without it the worker would wait on
        // the reader while the reader waits for done.
        reads.Add();
    }
    // The worker has to be finished before the count is checked and the source deleted, or an
    // event could still reach the source.
    worker.join();
    // The 200 sends come on top of a count of at least 1 that the source has from being made,
    // which gives 201.
    EXPECT_GE(book->ChangeCount(), 201u);
    HeapDelete(book);
    SetContactRows(nullptr);
}

} // namespace
