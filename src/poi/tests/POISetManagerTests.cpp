/*
 * Exercises the registry of POI sets: the states it accepts, the ids it spends, the events it
 * sends, the shared category tree and the regridding of waiting sets. FakeSet gives preset
 * answers, so what a test sees is the manager's doing. Record collects event ids from the bus and
 * Events drains them, so an expectation covers what happened since the last drain. Sets pass to
 * the manager on registration, and RemoveSet gives one back to the caller.
 */
#include "poi/POISetManager.h"
#include "poi/POIModule.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "POITestSupport.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CThread.h"
#include "platform/kernel/WaitObjects.h"

namespace {

using poitest::U;
using poitest::W;

std::mutex g_eventsLock;
std::vector<uint32_t> g_events;
// For a change of category bits the value follows the id in the same list, so one such event reads
// as {22, bits}. The lock is needed because registrations on several threads, as in the concurrent
// test, send their events at the same time.
int32_t Record(uint32_t id, CEventPayload* payload) {
    std::lock_guard<std::mutex> hold(g_eventsLock);
    g_events.push_back(id);
    if (id == kEventCategoryBitsChanged && payload) g_events.push_back(static_cast<ValueEventPayload*>(payload)->value);
    return 0;
}

// A set of the test's own: a state, a type, a count and a category tree.
class FakeSet final : public POISet {
public:
    FakeSet(POISetManager* manager, const CWideString& name, int32_t id, int32_t state, int32_t type = 2)
        : POISet(manager), m_info(kPOISetKindMain, id), m_type(type) {
        m_info.name = name;
        m_state = state;
        POICategoryRef::InitRoot(m_categories);
    }
    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return m_type; }
    uint8_t GetAuxFlag() override { return 0; }
    void SetAuxFlag(uint8_t) override {}
    void SetProductName(const CWideString&) override {}
    CWideString GetProductName() override { return {}; }
    void SetDataVersion(const CWideString&) override {}
    CWideString GetDataVersion() override { return {}; }
    void SetDataFormat(const CWideString&) override {}
    CWideString GetDataFormat() override { return {}; }
    void SetGridData(const CWideString&) override {}
    CWideString GetGridData() override { return {}; }
    int32_t GetPOICount() override { return count; }
    int32_t FillPOI(POIRecord& record, int32_t) override {
        record.SetName("filled", -1);
        return 7;
    }
    int32_t DeletePOI(int32_t, int32_t) override { return 0; }
    int32_t Clear() override { return 0; }
    int32_t DeleteFiles() override { return deleteAnswer; }
    void SetKeyCategory(uint16_t) override {}
    uint16_t GetKeyCategory() override { return 0; }
    void SetDisplayName(const CWideString& text) override { m_info.displayName = text; }
    CWideString GetDisplayName() override { return m_info.displayName; }
    void SetEditable(uint8_t) override {}
    uint8_t IsEditable() override { return 1; }
    bool Open(bool) override { return true; }
    bool Close() override { return true; }
    bool Save(bool) override {
        ++saves;
        return true;
    }
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    void SetType(int32_t type) override { m_type = type; }
    void LoadCategories() override {}
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return true; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 1; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

    // Goes into this set's own tree, under parent 2. The manager's tree takes it over at
    // registration, so the tests call this before RegisterSet.
    void AddCategory(uint16_t id, const char16_t* name, int32_t poiCount) {
        POICategoryRef node;
        POICategory::Create(node, id, 2, W(name), W(u""), {0, 0}, poiCount);
        POICategory::Merge(m_categories, node);
    }

    // The regrid opens the set when it answers nonzero.
    int32_t Regrid(ProgressHandle*) override {
        if (regridAnswer) m_state = kPOISetOpen;
        return regridAnswer;
    }
    // A deleted set cannot be asked anything, so it leaves its name in a list that has to outlive
    // it.
    ~FakeSet() override {
        if (destroyed) destroyed->push_back(U(m_info.name));
    }

    int32_t count = 0;
    int32_t deleteAnswer = 1;
    int32_t regridAnswer = 0;
    std::vector<std::u16string>* destroyed = nullptr;
    int saves = 0;

private:
    POISetInfo m_info;
    int32_t m_type;
};

int g_makeCalls = 0;
POISet* MakeEverySecondFailing(const CWideString& name, int32_t id, const CWideString& folder, POISetManager* m) {
    ++g_makeCalls;
    // The second call yields a closed set, which the registry refuses, so one creation in the
    // middle fails. The count restarts in SetUp.
    auto* set = HeapNew<FakeSet>(m, name, id, g_makeCalls == 2 ? kPOISetClosed : kPOISetOpen);
    set->GetInfo().directory = folder;
    return set;
}

class POISetManagerTest : public poitest::PlacesFixture {
protected:
    void SetUp() override {
        PlacesFixture::SetUp();
        // The module's own start scans the set folders and registers the stop-list sets; their events
        // must not be taken for this manager's, so the module is up before recording begins.
        POICategoryTree_GetRoot();
        static const uint32_t ids[] = {kEventCategoryBitsChanged, kEventPOISetAddedOrRemoved,
                                       kEventCategoryTreeChanged, kEventPOISetListChanged};
        // Four kinds are recorded and other traffic on the bus is ignored. Events below throws
        // away what has come in by the end of the setup.
        GetEventBus()->AddCallback(Record, ids, 4);
        m_manager.SetFolders(W(u"\\geo\\"), W(u"\\save\\user_places\\"));
        g_makeCalls = 0;
        Events();
    }
    // The callback goes first: m_manager is a member and is destroyed after TearDown, when nothing
    // may be added to the list the next test reads.
    void TearDown() override {
        GetEventBus()->RemoveCallback(Record);
        PlacesFixture::TearDown();
    }
    static std::vector<uint32_t> Events() {
        std::lock_guard<std::mutex> hold(g_eventsLock);
        std::vector<uint32_t> seen;
        seen.swap(g_events);
        return seen;
    }
    FakeSet* Make(const char16_t* name, int32_t state, int32_t type = 2) {
        return HeapNew<FakeSet>(&m_manager, W(name), m_manager.TakeSetId(), state, type);
    }

    POISetManager m_manager;
};

TEST_F(POISetManagerTest, TheRegistrySendsItsEventsInOrder) {
    FakeSet* open = Make(u"Open", kPOISetOpen);
    open->AddCategory(10, u"Food", 3);
    // The answer is the set's id, 0 for the first one. Registration alone sends 106 and 109;
    // AddSet and RemoveSet below send 23 before them.
    EXPECT_EQ(m_manager.RegisterSet(open), 0);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{106, 109}));
    EXPECT_EQ(m_manager.NextCategoryId(), 11);
    // Both sets get -1, but the one waiting for its regrid is kept in a list of its own, outside
    // SetCount.
    EXPECT_EQ(m_manager.RegisterSet(Make(u"Pending", kPOISetPendingRegrid)), -1);
    EXPECT_EQ(m_manager.PendingCount(), 1u);
    EXPECT_EQ(m_manager.RegisterSet(Make(u"Closed", kPOISetClosed)), -1);
    EXPECT_TRUE(Events().empty());

    POISet* added = Make(u"Added", kPOISetClosed);
    POISet* handed = added;
    // Unlike RegisterSet, AddSet takes a closed set. It saves it once and clears the caller's
    // pointer, since the manager has the set from then on; added is a second pointer, kept to look
    // at it.
    m_manager.AddSet(&handed);
    EXPECT_EQ(handed, nullptr);
    EXPECT_EQ(static_cast<FakeSet*>(added)->saves, 1);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{23, 106, 109}));
    EXPECT_EQ(m_manager.SetCount(), 2u);

    POISet* removed = m_manager.RemoveSet(0);
    ASSERT_EQ(removed, open);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{23, 106, 109}));
    POICategoryRef found;
    EXPECT_FALSE(m_manager.GetCategory(10, found)) << "its categories left the tree";
    EXPECT_EQ(removed->GetInfo().name.GetLength(), 4u) << "the caller's, alive";
    HeapDelete(removed);
    EXPECT_EQ(m_manager.RemoveSet(99), nullptr);
    EXPECT_EQ(Events(), std::vector<uint32_t>{});

    static_cast<FakeSet*>(added)->deleteAnswer = 5;
    EXPECT_EQ(m_manager.DeleteSet(added->GetInfo().setId), 5);
    EXPECT_EQ(m_manager.DeleteSet(99), 0);
    EXPECT_EQ(m_manager.SetCount(), 0u);
}

TEST_F(POISetManagerTest, IdsAreSpentInOrderAlsoBySetsThatFail) {
    m_manager.SetFolderSetMaker(MakeEverySecondFailing);
    EXPECT_EQ(m_manager.CreateSetInFolder(W(u"a"), W(u"\\x")), 0);
    EXPECT_EQ(m_manager.CreateSetInFolder(W(u"b"), W(u"\\x")), -1);
    EXPECT_EQ(m_manager.CreateSetInFolder(W(u"c"), W(u"\\x")), 2);

    // Ids 0 to 2 are spent, 1 by the set that failed, so "Shops" gets 3. The second request finds
    // it by name and "../up" is refused before the maker runs, which leaves four calls: a, b, c
    // and Shops.
    EXPECT_EQ(m_manager.FindOrCreateSet(W(u"Shops")), 3);
    EXPECT_EQ(m_manager.FindOrCreateSet(W(u"Shops")), 3);
    EXPECT_EQ(U(m_manager.GetSetInfo(3)->directory), u"\\save\\user_places\\Shops\\");
    EXPECT_EQ(m_manager.FindOrCreateSet(W(u"../up")), -1);
    EXPECT_EQ(g_makeCalls, 4);
}

TEST_F(POISetManagerTest, SetPathsStayInsideTheirBaseFolder) {
    struct Case {
        const char16_t* name;
        const char16_t* base;
        const char16_t* path; // null: refused
    };
    // A base without a separator at its end gets a backslash, and one that ends in "/" is kept as
    // it is. Names with a separator or colon, or "..", could lead out of the base and are refused;
    // a space or an accented letter is allowed.
    const Case cases[] = {
        {u"Shops", u"", u"\\save\\user_places\\Shops\\"},
        {u"Shops", u"\\card\\poi", u"\\card\\poi\\Shops\\"},
        {u"Shops", u"\\card\\poi/", u"\\card\\poi/Shops\\"},
        {u"a/b", u"", nullptr},
        {u"a\\b", u"", nullptr},
        {u"..", u"", nullptr},
        {u"", u"", nullptr},
        {u"C:x", u"", nullptr},
        {u"caf\u00e9 1", u"\\p", u"\\p\\caf\u00e9 1\\"},
    };
    for (const Case& c : cases) {
        CWideString out;
        const bool made = m_manager.MakeSetPath(W(c.name), W(c.base), out);
        EXPECT_EQ(made, c.path != nullptr) << U(W(c.name)).size();
        if (c.path) {
            EXPECT_EQ(U(out), c.path);
        }
    }
}

TEST_F(POISetManagerTest, CategoryBitsReachTheTreeAndEverySet) {
    FakeSet* a = Make(u"A", kPOISetOpen);
    a->AddCategory(10, u"Food", 3);
    FakeSet* b = Make(u"B", kPOISetOpen);
    b->AddCategory(10, u"Food", 2);
    m_manager.RegisterSet(a);
    m_manager.RegisterSet(b);
    Events();
    m_manager.SetCategoryTypeBits(10, POITypeBits::kAlert, true);
    EXPECT_EQ(Events(), (std::vector<uint32_t>{22, uint32_t(POITypeBits::kAlert)}));
    EXPECT_TRUE(a->IsModified());
    EXPECT_TRUE(POICategory::MatchesType(*POICategory::FindNodeById(b->Categories(), 10), POITypeBits::kAlert, false));
    m_manager.SetCategoryTypeBits(10, POITypeBits::kAlert, true);
    EXPECT_TRUE(Events().empty()) << "nothing changed, no event";

    CDynArray<uint16_t> ids;
    m_manager.CollectCategoryIds(POITypeBits::kAlert, ids, 2);
    // The id is listed once although two sets hold it, because the manager merges them into one
    // node, whose own count is 3 + 2 = 5.
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 10);
    POICategoryRef food;
    ASSERT_TRUE(m_manager.GetCategory(10, food));
    EXPECT_EQ(food->GetOwnCount(), 5);
    EXPECT_TRUE(m_manager.HasCategoryNamed(W(u"Food")));
}

TEST_F(POISetManagerTest, CountsAndRecordLoadsGoToTheRightSets) {
    FakeSet* main = Make(u"Main", kPOISetOpen, 1);
    main->count = 10;
    // Type -1 keeps the 5 POIs of this set out of the total, but CountSetPOIs asks by id and still
    // gets them. The display name is matched without regard to case or accents.
    FakeSet* user = Make(u"User", kPOISetOpen, -1);
    user->count = 5;
    user->SetDisplayName(W(u"My Pl\u00e4ces"));
    m_manager.RegisterSet(main);
    m_manager.RegisterSet(user);
    EXPECT_EQ(m_manager.CountPOIs(), 10) << "only types 1 and 2";
    EXPECT_EQ(m_manager.CountSetPOIs(user->GetInfo().setId), 5);
    EXPECT_EQ(m_manager.CountSetPOIs(77), 0);
    EXPECT_EQ(m_manager.FindSetIdByDisplayName(W(u"my places")), user->GetInfo().setId);
    POIRecord* record = new POIRecord(4, main->GetInfo().setId);
    // The setId in the record picks the set, and 7 is the answer of its FillPOI handed on.
    // Changing the id to the unused 77 makes the same load answer 0.
    EXPECT_EQ(m_manager.LoadRecord(*record, 1), 7);
    EXPECT_STREQ(record->Name(), "filled");
    record->setId = 77;
    EXPECT_EQ(m_manager.LoadRecord(*record, 1), 0);
    delete record;
    // The array deletes its elements, while the info of a FakeSet is a member of the set; a
    // pointer to it in here would be freed wrongly.
    OwnedPtrArray<POISetInfo> infos(4);
    m_manager.ListSets(infos);
    ASSERT_EQ(infos.Count(), 2u);
    EXPECT_NE(infos.GetAt(0), &main->GetInfo()) << "an owning list gets copies";
}

class FreeingSearch final : public POISearchCacheOwner {
public:
    void FreeCaches() override { ++freed; }
    int freed = 0;
};

TEST_F(POISetManagerTest, MemoryPressureReachesEveryLiveSearch) {
    FreeingSearch one, two;
    m_manager.RegisterSearch(&one);
    m_manager.RegisterSearch(&two);
    m_manager.UnregisterSearch(&one);
    GetEventBus()->Send(kEventMemoryPressure, nullptr);
    EXPECT_EQ(one.freed, 0);
    EXPECT_EQ(two.freed, 1);
    // Both searches live on the stack and go before the manager does, so neither may stay
    // registered past this point.
    m_manager.UnregisterSearch(&two);
}

TEST_F(POISetManagerTest, ConcurrentSetMakersNeverShareAnId) {
    m_manager.SetFolderSetMaker([](const CWideString& name, int32_t id, const CWideString&, POISetManager* m) -> POISet* {
        return HeapNew<FakeSet>(m, name, id, kPOISetOpen);
    });
    std::vector<int32_t> ids[2];
    // Each thread writes to its own vector and both are joined before the reads, so ids needs no
    // lock. A shared id would make the joined set smaller than 2 * 50 = 100.
    auto maker = [&](int t) {
        for (int i = 0; i < 50; ++i)
            ids[t].push_back(m_manager.CreateSetInFolder(W(t == 0 ? u"a" : u"b"), W(u"\\x")));
    };
    std::thread first(maker, 0), second(maker, 1);
    first.join();
    second.join();
    std::set<int32_t> all(ids[0].begin(), ids[0].end());
    all.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(m_manager.SetCount(), 100u);
}

} // namespace

namespace {

std::vector<std::u16string> g_regridded;
// Reads the name from the set, so it has to be called while the set is alive, also when the regrid
// failed. The 1 or 0 is the regrid's answer.
void NoteRegrid(POISet* set, int32_t result, void*) {
    g_regridded.push_back(U(set->GetInfo().name) + (result ? u" 1" : u" 0"));
}

TEST_F(POISetManagerTest, PendingSetsAreRegriddedLastFirstThenRegisteredOrDeleted) {
    std::vector<std::u16string> destroyed;
    FakeSet* good = Make(u"Good", kPOISetPendingRegrid);
    good->regridAnswer = 1;
    FakeSet* bad = Make(u"Bad", kPOISetPendingRegrid);
    bad->destroyed = &destroyed;
    EXPECT_EQ(m_manager.RegisterSet(good), -1);
    EXPECT_EQ(m_manager.RegisterSet(bad), -1);
    ASSERT_EQ(m_manager.PendingCount(), 2u);
    g_regridded.clear();
    m_manager.RegridPendingSets(nullptr, &NoteRegrid, nullptr);
    // Good was registered first and Bad second, and the list is worked from its end. Bad answers
    // 0, so it is deleted and not queued again; Good has opened itself in Regrid and can be
    // registered.
    EXPECT_EQ(g_regridded, (std::vector<std::u16string>{u"Bad 0", u"Good 1"}));
    EXPECT_EQ(destroyed, std::vector<std::u16string>{u"Bad"}) << "the failed set goes";
    EXPECT_EQ(m_manager.PendingCount(), 0u);
    ASSERT_EQ(m_manager.SetCount(), 1u);
    EXPECT_EQ(m_manager.SetAt(0), good) << "the regridded set is searchable";
}

TEST_F(POISetManagerTest, TheRegridThreadRunsThePendingSetsOnce) {
    FakeSet* pending = Make(u"Waiting", kPOISetPendingRegrid);
    pending->regridAnswer = 1;
    m_manager.RegisterSet(pending);
    CThread* thread = m_manager.StartRegridPOIs(nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_STREQ(thread->Name(), "POISetManager_RegridPOIs");
    // The worker changes the pending and the registered sets, so they are looked at after it has
    // ended. With the limit of 60 s a hung thread fails the test instead of blocking it here.
    ASSERT_EQ(platform::WaitForSingleObject(&thread->EndedEvent(), 60000), platform::kWaitObject0);
    EXPECT_EQ(m_manager.PendingCount(), 0u);
    EXPECT_EQ(m_manager.SetCount(), 1u);
    // Nothing is pending this time, so the count stays at 1. The pointer thread may not be used
    // from here on, as the manager releases the ended thread.
    CThread* again = m_manager.StartRegridPOIs(nullptr);
    ASSERT_NE(again, nullptr) << "an ended thread is released and a new one started";
    ASSERT_EQ(platform::WaitForSingleObject(&again->EndedEvent(), 60000), platform::kWaitObject0);
    EXPECT_EQ(m_manager.SetCount(), 1u);
}

} // namespace
