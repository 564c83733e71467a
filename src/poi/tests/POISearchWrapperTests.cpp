// The search over all sets: a main set built in the test over cells a tenth of a degree wide (about
// five miles east-west at 43.7 N), registered with a manager, searched through POISearchWrapper.
#include "poi/POISearchWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "POITestSupport.h"
#include "poi/NearbyPOISources.h"
#include "testsupport/CollectingListener.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "platform/kernel/Clock.h"
#include "poi/MainPOISet.h"
#include "testsupport/NoWaitClock.h"
#include "testsupport/PassCount.h"

namespace {

using poitest::W;

// Coordinates are millionths of a degree, so a cell is 100000 wide and a mile east or west is
// close to 20000 units at this latitude. The 80 cells cover x from 0 to 7999999 and have the ids
// 500 to 579.
constexpr int32_t kCellWidth = 100000;
constexpr uint32_t kFirstCell = 500;
constexpr uint32_t kCells = 80;
constexpr int32_t kLatitude = 43700000;

// Gives the cell that holds x: 4050000 / 100000 is 40, so cell 540. Outside the grid it gives 999,
// which no cell has. The check for x >= 0 is needed because division truncates toward zero and
// would put -1 in cell 500.
uint32_t FineCellOf(int32_t x, int32_t, void*) {
    return x >= 0 && x < int32_t(kCells) * kCellWidth ? kFirstCell + uint32_t(x / kCellWidth) : 999u;
}

// The cells of the test's grid: every cell spans the latitudes 43 to 44.4 N; a coarser cell 0x40000000 + k
// holds the cells 500 + 2k and 501 + 2k.
class TestCells final : public POISearchCells {
public:
    // Adds each cell whose range, both ends included, touches the rectangle; latitudes are
    // ignored. From 3970000 to 4130000 that is 539, 540 and 541.
    void CellsInRect(int32_t x1, int32_t, int32_t x2, int32_t, CDynArray<uint32_t>& out) override {
        for (uint32_t c = 0; c < kCells; ++c) {
            const int64_t minX = int64_t(c) * kCellWidth, maxX = minX + kCellWidth - 1;
            if (maxX >= x1 && minX <= x2) out.Append(kFirstCell + c);
        }
    }
    void CellsInCoarser(uint32_t gridId, CDynArray<uint32_t>& out) override {
        // The mask drops the top four bits, so 0x40000001 leaves k = 1 and gives cells 502 and
        // 503.
        const uint32_t k = gridId & 0x0FFFFFFFu;
        out.Append(kFirstCell + 2 * k);
        out.Append(kFirstCell + 2 * k + 1);
    }
    bool CellRect(uint32_t gridId, int32_t* minX, int32_t* minY, int32_t* maxX, int32_t* maxY) override {
        // For an id outside 500 to 579 the four outputs stay unwritten, so callers must look at
        // the result first.
        if (gridId < kFirstCell || gridId >= kFirstCell + kCells) return false;
        *minX = int32_t(gridId - kFirstCell) * kCellWidth;
        *maxX = *minX + kCellWidth - 1;
        *minY = 43000000;
        *maxY = 44400000;
        return true;
    }
};

constexpr uint32_t kResultsChanged = 108;
// Atomic, as a search started in the background may raise its events away from the test's thread.
std::atomic<int32_t> g_passes{0};
std::atomic<int32_t> g_changes{0};
// Any id but kResultsChanged counts as a pass, so the callback must be registered for just the two
// ids in SetUp.
int32_t CountPass(uint32_t id, CEventPayload*) {
    ++(id == kResultsChanged ? g_changes : g_passes);
    return 0;
}

// Gives each test its own manager and grid. m_search is null until Build makes it, and stays null
// in a test that works on the manager alone.
class SearchWrapperTest : public poitest::PlacesFixture {
protected:
    struct Place {
        std::string name;
        uint16_t type;
        int32_t x;
    };

    void SetUp() override {
        PlacesFixture::SetUp();
        platform::SetClock(&testsupport::NoWaitClock::Instance());
        if (DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo()) (void)data->DataState();
        SetText("Directories", "LRSaveDir", "\\save");
        static const uint32_t ids[] = {kEventPOISearchPass, kResultsChanged};
        GetEventBus()->AddCallback(CountPass, ids, 2);
        // The counters are globals and keep their values from test to test, so they are cleared
        // here.
        g_passes = 0;
        g_changes = 0;
    }
    void TearDown() override {
        // The search holds a pointer to m_cells and works on the manager's sets, so it goes while
        // both members still exist. Without Build this deletes null, which does nothing.
        delete m_search;
        GetEventBus()->RemoveCallback(CountPass);
        platform::SetClock(nullptr);
        PlacesFixture::TearDown();
    }

    // The set of the places, registered; then a search over the manager's sets around the centre.
    void Build(const std::vector<Place>& places) {
        auto* set = static_cast<MainPOISet*>(
            CreateMainPOISet(W(u"S"), m_manager.TakeSetId(), W(u"\\sets\\S"), &m_manager));
        ASSERT_EQ(set->State(), kPOISetOpen);
        CDynArray<uint32_t> ids(kCells);
        for (uint32_t c = 0; c < kCells; ++c)
            ids.Append(kFirstCell + c);
        // Cells, locator and categories are in place before the first AddPOI, so that each place
        // has a cell and a category to go under.
        set->SetLevelGridIds(ids);
        set->SetGridLocator(FineCellOf, nullptr);
        // Both categories exist, but the tests place records of type 10 alone, so a search for 11
        // finds nothing.
        for (uint16_t type : {10, 11}) {
            POICategoryRef category;
            POICategory::Create(category, type, 2, W(u"Type"), W(u"type"), {0, 255}, 0);
            ASSERT_TRUE(set->AddCategory(category));
        }
        ASSERT_TRUE(set->BeginBulkAdd(int32_t(places.size()), nullptr));
        // Raised after BeginBulkAdd and lowered after EndBulkAdd, so that each AddPOI runs with
        // the flag set.
        set->SetBulkAdding(true);
        for (const Place& p : places) {
            POIDetailRecord record(0, 0);
            record.typeCode = p.type;
            record.x = p.x;
            // All places share the centre's latitude, so their distance depends on x alone.
            record.y = kLatitude;
            POINameEntry entry;
            entry.text = POIDuplicateText(p.name.c_str(), -1);
            record.names.AppendCopy(&entry);
            ASSERT_EQ(set->AddPOI(record), 1);
        }
        ASSERT_EQ(set->EndBulkAdd(nullptr), 1);
        set->SetBulkAdding(false);
        ASSERT_GE(m_manager.RegisterSet(set), 0);
        m_search = m_manager.CreateSearch();
        m_search->SetCells(&m_cells);
        m_search->SetCircle(kCentreX, kLatitude, 5.0);
        m_search->SetReferencePoint(kCentreX, kLatitude);
    }

    // Lists the results slot by slot; a slot emptied by TakeResult shows as a marker, so the
    // others keep their positions.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < m_search->GetCount(); ++i) {
            auto* r = static_cast<POIRecord*>(m_search->GetResultAt(i));
            out.push_back(r ? r->Name() : "(taken)");
        }
        return out;
    }

    // Four places in each of the cells of 540 (0 to 1.5 miles east of the centre), 542 (7.7 to 9.2
    // miles) and 543 (12.7 to 14.2 miles), nearest first in each.
    static std::vector<Place> Twelve() {
        // The places of 540 start at the centre, x 4050000; the others start 5000 inside their
        // cell, so P20 is at 4205000 and P33 at 4335000. A step of 10000 is about half a mile. The
        // name holds the cell and the rank in it, so sorted names are also in order of distance.
        std::vector<Place> out;
        for (int32_t cell : {0, 2, 3})
            for (int32_t k = 0; k < 4; ++k)
                out.push_back(Place{"P" + std::to_string(cell) + std::to_string(k), 10,
                                    cell == 0 ? kCentreX + k * 10000 : 4005000 + cell * kCellWidth + k * 10000});
        return out;
    }

    static constexpr int32_t kCentreX = 4050000; // the middle of cell 540
    POISetManager m_manager;
    TestCells m_cells;
    POISearchWrapper* m_search = nullptr;
};

TEST_F(SearchWrapperTest, AWideningSearchGrowsFiveMilesAPassUntilPast250) {
    Build({{"Far", 10, 10}}); // about 200 miles west, in the first cell: found at last
    m_search->SetWiden(true);
    m_search->SetLimit(10);
    m_search->SetCategory(11);
    // With true as the last argument Start returns when the search is over, so the results can be
    // read at once; with false the caller has to Wait.
    m_search->Start(true, nullptr, true);
    // Pass n covers 5n miles. Pass 50 ends at 250, which is not yet past it, so pass 51 at 255 is
    // the last.
    EXPECT_EQ(m_search->Passes(), 51);
    EXPECT_EQ(g_passes.load(), 51);
    EXPECT_EQ(m_search->Radius(), 255.0);
    EXPECT_EQ(m_search->GetCount(), 0u) << "no place of the category";
}

TEST_F(SearchWrapperTest, AWideningSearchStopsAtThePassThatReachesTheLimit) {
    Build(Twelve());
    m_search->SetWiden(true);
    m_search->SetLimit(10);
    m_search->Start(true, nullptr, true);
    // At 5, 10 and 15 miles there are 4, 8 and 12 places. The third pass is the first to reach 10,
    // and the cut to the limit drops P32 and P33.
    EXPECT_EQ(m_search->Passes(), 3);
    EXPECT_EQ(m_search->Radius(), 15.0);
    const std::vector<std::string> nearest = {"P00", "P01", "P02", "P03", "P20", "P21", "P22", "P23", "P30", "P31"};
    EXPECT_EQ(Names(), nearest);

    // Limit 0 cuts nothing and counts as reached after the first pass.
    m_search->Reset();
    m_search->SetLimit(0);
    // The circle is given anew so that the search begins at 5 miles, not at the 15 it had grown
    // to.
    m_search->SetCircle(kCentreX, kLatitude, 5.0);
    m_search->SetReferencePoint(kCentreX, kLatitude);
    m_search->Start(true, nullptr, true);
    EXPECT_EQ(m_search->Passes(), 1);
    EXPECT_EQ(m_search->GetCount(), 4u);
}

TEST_F(SearchWrapperTest, CategoriesAndAreasAsGiven) {
    Build({});
    CDynArray<uint16_t> ids(4);
    for (uint16_t id : {17, 11, 2})
        ids.Append(id);
    m_search->SetCategories(ids, false);
    EXPECT_EQ(m_search->Categories().Count(), 0u) << "2 stands for every category";
    CDynArray<uint16_t> two(2);
    for (uint16_t id : {11, 10, 11})
        two.Append(id);
    m_search->SetCategories(two, true);
    // The ids come out sorted and without repeats: 11, 10, 11 becomes 10, 11.
    ASSERT_EQ(m_search->Categories().Count(), 2u);
    EXPECT_EQ(m_search->Categories()[0], 10);
    EXPECT_EQ(m_search->Categories()[1], 11);

    CDynArray<uint32_t> areas(4);
    for (uint32_t id : {0x40000001u, 505u})
        areas.Append(id);
    // 505 is a cell of the grid and is kept as it is, while 0x40000001 is opened into the cells
    // 502 and 503.
    m_search->SetSearchAreas(areas);
    std::vector<int32_t> cells;
    for (const POISearchArea& a : m_search->Areas())
        cells.push_back(a.cell);
    EXPECT_EQ(cells, (std::vector<int32_t>{505, 502, 503})) << "the coarser cell's after the others";
}

TEST_F(SearchWrapperTest, MoreRaisesTheLimitAfterRejectsAndWidensOtherwise) {
    Build(Twelve());
    // Four miles: the cells 539 to 541, the four places of 540 within the circle.
    m_search->SetCircle(kCentreX, kLatitude, 4.0);
    m_search->SetLimit(3);
    m_search->Start(true, nullptr, true);
    EXPECT_EQ(m_search->GetCount(), 3u);
    // P03 was cut by the limit, not by the circle, so it is no radius reject.
    EXPECT_EQ(m_search->RadiusRejects(), 0);
    m_search->More(nullptr, true);
    EXPECT_EQ(m_search->Radius(), 9.0) << "no rejects: five more miles";
    EXPECT_EQ(m_search->Limit(), 3);
    EXPECT_EQ(g_passes.load(), 2);
    // At 9 miles the new cells 538 and 542 are searched; the last place of 542 lies beyond.
    EXPECT_EQ(m_search->RadiusRejects(), 1);
    EXPECT_EQ(m_search->GetCount(), 3u);
    m_search->More(nullptr, true);
    EXPECT_EQ(m_search->Radius(), 9.0);
    EXPECT_EQ(m_search->Limit(), 23) << "rejects: twenty more results";
    // P03 stays out even with a limit of 23: its cell 540 was done in the first pass, when the
    // limit cut it. Cell 542 had a reject, P23, so it is searched again and gives P20 to P22.
    EXPECT_EQ(Names(), (std::vector<std::string>{"P00", "P01", "P02", "P20", "P21", "P22"}))
        << "only the cell not done is searched again";
}

TEST_F(SearchWrapperTest, ATakenResultIsGivenOnceAndLeavesItsSlotEmpty) {
    Build(Twelve());
    m_search->Start(true, nullptr, true);
    ASSERT_EQ(m_search->GetCount(), 4u);
    // The caller owns the taken record and must delete it. The slot stays behind as null, so a
    // second take gives null, as does an index past the end.
    POIPlainRecord* taken = m_search->TakeResult(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(m_search->TakeResult(1), nullptr);
    EXPECT_EQ(m_search->GetResultAt(1), nullptr);
    EXPECT_EQ(m_search->TakeResult(99), nullptr);
    delete taken;
    // The next merge drops the empty slot before it sorts.
    m_search->More(nullptr, true);
    for (uint32_t i = 0; i < m_search->GetCount(); ++i)
        EXPECT_NE(m_search->GetResultAt(i), nullptr) << i;
}

TEST_F(SearchWrapperTest, TheResultsChangedEventOnlyWhenTheVisibleListChanges) {
    Build(Twelve());
    m_search->SetResultsChangedEvent(int32_t(kResultsChanged));
    m_search->SetLimit(2);
    m_search->Start(true, nullptr, true);
    EXPECT_EQ(g_changes.load(), 2) << "the clearing start, then the first records";
    // Five more miles: the places found now lie beyond the two kept, and all are cut.
    m_search->More(nullptr, true);
    EXPECT_EQ(m_search->Radius(), 10.0);
    // P20 to P23 are within 10 miles but sort behind P00 and P01, so the limit of 2 removes them
    // and the visible list is as before.
    EXPECT_EQ(g_changes.load(), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"P00", "P01"}));
}

TEST_F(SearchWrapperTest, ReleasingKeepsTheDefaultSearchUnlessForced) {
    // No Build here, since creating and releasing a search needs no registered set.
    POISearchWrapper* mine = m_manager.CreateSearch();
    EXPECT_EQ(m_manager.DefaultSearch(), nullptr);
    POISearchWrapper::Release(mine, false);
    POISearchWrapper* shared = m_manager.DefaultSearch();
    ASSERT_NE(shared, nullptr) << "made by the first release";
    POISearchWrapper::Release(shared, false);
    EXPECT_EQ(m_manager.DefaultSearch(), shared) << "the default stays";
    // The manager deletes it at its end; a forced release would now.
}

TEST_F(SearchWrapperTest, ConcurrentStartsInQuickSuccessionEndWithTheLastOnesResults) {
    Build(Twelve());
    std::atomic<bool> done{false};
    testsupport::PassCount passes;
    // Memory pressure from another thread meanwhile: it skips a running search. Each pair of starts
    // follows a freeing, so that the two interleave whatever the scheduler does.
    std::thread pressure([&] {
        while (!done) {
            m_search->FreeCaches();
            passes.Add();
        }
    });
    int seen = 0;
    int i = 0;
    // Each round waits for the other thread to free the caches once more. If that stops happening,
    // the loop ends early and i falls short of 100.
    for (; i < 100 && passes.WaitPast(&seen); ++i) {
        // On odd rounds the first start asks for 5 miles, which holds 4 places; the second asks
        // for 10 miles, which holds 8. A count of 4 would mean that the replaced search had won.
        m_search->SetCircle(kCentreX, kLatitude, i % 2 ? 5.0 : 10.0);
        m_search->Start(true, nullptr, false);
        m_search->SetCircle(kCentreX, kLatitude, 10.0);
        m_search->Start(true, nullptr, false);
        m_search->Wait();
        // EXPECT lets the loop go on to the join. An ASSERT would return and destroy a std::thread
        // that is still joinable, which terminates the program.
        EXPECT_EQ(m_search->GetCount(), 8u) << i;
    }
    // Must come before join, which would otherwise wait for a loop that does not end.
    done = true;
    pressure.join();
    EXPECT_EQ(i, 100) << "the caches were no longer freed";
}

// The nearby sources of a street list, over the same set and cells.
class NearbySourcesTest : public SearchWrapperTest {
protected:
    // Searches with a new source for each call and returns the texts it delivered. An x of 0 also
    // makes y 0 and stands for no position; the source may then have no search object, hence the
    // check before SetCells.
    template <class Source> std::vector<std::string> Found(int32_t x, const char* text) {
        Source source(&m_manager, x, x == 0 ? 0 : kLatitude);
        if (source.SearchObject()) source.SearchObject()->SetCells(&m_cells);
        testsupport::CollectingListener sink;
        testsupport::SearchInto(source, sink, text);
        // Entries score 60 from the name source and 50 from the category source, whatever the
        // text.
        for (CResultEntry* e : sink.entries)
            EXPECT_EQ(e->score, source.kind == NearbyPOI::kNameSourceKind ? 60 : 50) << text;
        return sink.Texts();
    }
};

TEST_F(NearbySourcesTest, NamesAndCategoriesWithinTenMilesWithoutWidening) {
    Build(Twelve());
    // The places of 543 begin 12.7 miles out and stay missing, as these searches do not widen.
    const std::vector<std::string> near = {"P00", "P01", "P02", "P03", "P20", "P21", "P22", "P23"};
    EXPECT_EQ(Found<POINameSource>(kCentreX, "P"), near);
    EXPECT_EQ(Found<POINameSource>(kCentreX, "p2"), (std::vector<std::string>{"P20", "P21", "P22", "P23"}));
    EXPECT_TRUE(Found<POINameSource>(kCentreX, "").empty());
    EXPECT_TRUE(Found<POINameSource>(0, "P").empty());
    // Category names: the set's categories are both named "Type".
    EXPECT_EQ(Found<POICategorySource>(kCentreX, "type"), near);
    // "Typ" finds nothing although the name begins with it; "ypes" is not how the name begins at
    // all.
    EXPECT_TRUE(Found<POICategorySource>(kCentreX, "Typ").empty());
    EXPECT_TRUE(Found<POICategorySource>(kCentreX, "ypes").empty());
    EXPECT_TRUE(Found<POICategorySource>(0, "Type").empty());
}

TEST_F(NearbySourcesTest, OnlyCategoriesWhoseOwnNameBeginsWithTheTextAreCollected) {
    // Takes the id, the parent's id and the name; the nodes given parent 2 are the ones put under
    // the root.
    auto node = [](uint16_t id, uint16_t parent, const char16_t* name) {
        POICategoryRef ref;
        POICategory::Create(ref, id, parent, W(name), W(u""), {0, 0}, 1);
        return ref;
    };
    POICategoryRef root;
    POICategoryRef::InitRoot(root);
    POICategoryRef food = node(10, 2, u"Food");
    POICategory::InsertChildSorted(food, node(11, 10, u"Café"));
    POICategory::InsertChildSorted(food, node(12, 10, u"Fast Food"));
    POICategory::InsertChildSorted(root, food);
    POICategory::InsertChildSorted(root, node(20, 2, u"Cafeteria"));
    struct Case {
        const char16_t* text;
        std::vector<uint16_t> ids;
    };
    // "cafe" finds 11 below Food, whose own name does not match, so the walk goes on into such
    // branches. "FOOD" gives 10 but not its children, and not 12, where the word comes second.
    const Case cases[] = {{u"cafe", {11, 20}}, {u"FOOD", {10}}, {u"fast", {12}}, {u"Cafeterias", {}}};
    for (const Case& c : cases) {
        CDynArray<uint16_t> ids(4);
        CollectMatchingCategoryIds(root, W(c.text), ids);
        std::vector<uint16_t> got;
        for (uint32_t i = 0; i < ids.Count(); ++i)
            got.push_back(ids[i]);
        // Sorted first, so that the order of collection does not matter.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.ids) << c.ids.size();
    }
}

TEST(NearbyPOIItems, ItemsCompareBySetThenIndexAndOtherKindsByKind) {
    struct Case {
        int32_t setA, indexA, setB, indexB, sign;
    };
    // The set decides before the index: set 2 index 1 comes after set 1 index 9. The first pair
    // compares equal despite scores of 60 and 50, so the score has no part in it.
    const Case cases[] = {{1, 5, 1, 5, 0}, {1, 4, 1, 5, -1}, {2, 1, 1, 9, 1}, {1, 9, 2, 1, -1}};
    for (const Case& c : cases) {
        POIItem a(CWideString(), CWideString(), 60, c.indexA, c.setA);
        POIItem b(CWideString(), CWideString(), 50, c.indexB, c.setB);
        const int got = a.IsSameAs(b);
        // Reduces the result to -1, 0 or 1, as its sign matters and its size does not.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.setA << "/" << c.indexA;
    }
}

TEST(NearbyPOIParams, DiffersIgnoresOnlyTheRadiusAndItsRejects) {
    POISearchParams base;
    base.query.AssignNarrow("Cafe");
    using Change = void (*)(POISearchParams&);
    struct Case {
        const char* what;
        Change change;
        int differs;
    };
    // A row proves something only if its value is unlike the default; radiusOn = 0, for one,
    // relies on a default other than 0.
    const Case cases[] = {
        {"radius", [](POISearchParams& p) { p.radius = 25.0; }, 0},
        {"rejects", [](POISearchParams& p) { p.radiusRejects = 7; }, 0},
        {"query case", [](POISearchParams& p) { p.query.AssignNarrow("cafe"); }, 1},
        {"query longer", [](POISearchParams& p) { p.query.AssignNarrow("Cafes"); }, 1},
        {"match mode", [](POISearchParams& p) { p.matchMode = kPOIMatchPrefixWithBuckets; }, 1},
        {"set filter", [](POISearchParams& p) { p.setTypeFilter = 2; }, 1},
        {"centre", [](POISearchParams& p) { p.centreY = 1; }, 1},
        {"origin", [](POISearchParams& p) { p.originX = 1; }, 1},
        {"radius on", [](POISearchParams& p) { p.radiusOn = 0; }, 1},
        {"detail", [](POISearchParams& p) { p.detailFlag = 0; }, 1},
        {"record filter", [](POISearchParams& p) { p.stateFilter = 3; }, 1},
    };
    for (const Case& c : cases) {
        // A new copy for each row keeps the changes from adding up.
        POISearchParams other = base;
        c.change(other);
        EXPECT_EQ(POISearchParams::Differs(base, other), c.differs) << c.what;
        // Asked both ways round, because a comparison that stopped at the end of the first query
        // would miss Cafe against Cafes in one direction.
        EXPECT_EQ(POISearchParams::Differs(other, base), c.differs) << c.what;
    }
}

} // namespace

// One cell's search over the sets: only that cell's places, through the slot's kind of record.
TEST_F(SearchWrapperTest, TheSetsAreSearchedInOneCell) {
    Build(Twelve());
    const struct {
        uint32_t cell;
        size_t found;
    } cases[] = {{540, 4}, {542, 4}, {541, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // List, parameters and cache owner are new for each cell, so no count carries over.
        POIRecordList<POIPlainRecord> out;
        POISearchParams params;
        GridInfoCacheOwner owner;
        // The cell is the bound here, as no circle is set in params: 542 gives all four places,
        // P23 among them, and 541 is in the grid but empty. The return value is the number of
        // records put in the list.
        EXPECT_EQ(m_manager.SearchSetsInArea(46, out, c.cell, nullptr, params, &owner, ProgressHandle()),
                  int32_t(c.found));
        EXPECT_EQ(out.Count(), c.found);
    }
}
