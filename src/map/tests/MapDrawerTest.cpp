/*
 * Checks how a parent drawer treats its children: which draw passes, hit tests and broadcasts
 * reach them, how names are looked up, and how layer records and saved settings carry their order.
 * The fixture owns a root, a view and one log; Add hangs recording children under the root, and
 * each recorder appends to that log, so entry order is call order. A test then calls the root and
 * compares the log, the child order or the filled records with what it expects. The fixture keeps
 * the log and view alive until the root has been released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "map/MapDrawer.h"
#include "map/MapView.h"
#include "testsupport/mapsketch/InstalledMapSet.h"

namespace {

// A leaf that records every call it receives as "<name>.<operation>" and answers hits when told to.
class RecordingDrawer : public MapDrawer {
public:
    RecordingDrawer(std::vector<std::string>& log, const char* name, uint32_t mask = 0)
        : m_log(log), m_mask(mask) {
        SetName(name);
    }
    // The mask given to the constructor takes effect only once this runs, which Add does right
    // after creating the drawer.
    void InitViewMask() override { SetViewMask(m_mask); }
    int BeginDraw() override { return Note("BeginDraw"); }
    int PrepareDraw(MapContext*) override { return Note("PrepareDraw"); }
    int Draw(MapContext*) override { return Note("Draw"); }
    void FreeCaches() override { Note("FreeCaches"); }
    void OnStylesChanged() override { Note("OnStylesChanged"); }
    void SetContext(MapContext*) override { Note("SetContext"); }
    // Writes to hit only when told to answer, so a null hit is acceptable here only while
    // answersHit is 0.
    int HitTest(RectPoint, MapHitInfo* hit, uint32_t) override {
        Note("HitTest");
        if (answersHit) hit->words[0] = 8;
        return answersHit;
    }
    int HitTestRect(int32_t, int32_t, int32_t, int32_t, uint32_t, MapHitInfo*) override {
        Note("HitTestRect");
        return answersHit;
    }

    int answersHit = 0;

private:
    // Returns 0 so that a pass can log and report in one expression. The name goes before the
    // first dot, which Calls relies on to split the entry again.
    int Note(const char* what) {
        m_log.push_back(std::string(GetName().GetNarrowText()) + "." + what);
        return 0;
    }
    // Refers to the fixture's vector, so the log must outlive each recorder.
    std::vector<std::string>& m_log;
    uint32_t m_mask;
};

// A tree the way the map loader builds one: the root holds the only reference to each child.
class MapDrawerTest : public testing::Test {
protected:
    MapDrawerTest() {
        root = HeapNew<MapDrawer>();
        root->AddRef();
        root->SetView(&view);
    }
    // The body runs before the members are destroyed, so the view and log still exist while the
    // children go away with the root.
    ~MapDrawerTest() override { root->Release(); }

    // The local reference taken here covers the set-up and is dropped once the root holds its own.
    // The returned pointer is therefore borrowed and stays good only while the root keeps the
    // child.
    RecordingDrawer* Add(const char* name, int32_t order, int32_t hitOrder = 0, uint32_t mask = 0) {
        auto* d = HeapNew<RecordingDrawer>(log, name, mask);
        d->AddRef();
        d->InitViewMask();
        d->SetView(&view);
        d->SetParent(root);
        d->SetOrder(order);
        d->SetHitOrder(hitOrder);
        root->AddChild(d);
        d->Release();
        return d;
    }

    // Matches on the dot plus the operation, so "Draw" does not pick up "Roads.BeginDraw", nor
    // "HitTest" an entry ending in "HitTestRect". Child names must contain no dot, because the
    // name is cut at the first one.
    std::vector<std::string> Calls(const char* operation) {
        std::vector<std::string> out;
        for (const std::string& entry : log)
            if (entry.ends_with(std::string(".") + operation)) out.push_back(entry.substr(0, entry.find('.')));
        return out;
    }

    static std::vector<std::string> Names(const MapDrawer& tree) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < tree.GetChildCount(); ++i) out.push_back(tree.GetChild(uint32_t(i))->GetName().GetNarrowText());
        return out;
    }

    MapView view;
    MapDrawer* root;
    std::vector<std::string> log;
};

using List = std::vector<std::string>;

TEST_F(MapDrawerTest, HiddenRootDrawsAndHitsNothingButStillBroadcasts) {
    RecordingDrawer* a = Add("A", 1, 1);
    Add("B", 2);
    // A would answer if asked, so the zero results below come from the root being hidden and not
    // from a lack of hits.
    a->answersHit = 1;
    root->SetVisible(false);

    MapHitInfo hit = {};
    EXPECT_EQ(root->BeginDraw(), 0);
    EXPECT_EQ(root->PrepareDraw(nullptr), 0);
    EXPECT_EQ(root->Draw(nullptr), 0);
    EXPECT_EQ(root->HitTest({1, 1}, &hit, ~0u), 0);
    EXPECT_EQ(root->HitTestRect(0, 0, 5, 5, ~0u, &hit), 0);
    root->FreeCaches();
    root->OnStylesChanged();
    root->SetContext(nullptr);

    // BeginDraw gets through a hidden root, while PrepareDraw, Draw and both hit tests leave no
    // entry.
    EXPECT_EQ(log, (List{"A.BeginDraw", "B.BeginDraw", "A.FreeCaches", "B.FreeCaches", "A.OnStylesChanged",
                          "B.OnStylesChanged", "A.SetContext", "B.SetContext"}));
    EXPECT_EQ(hit.words[0], 0u);
}

TEST_F(MapDrawerTest, PassesSkipSpritesHiddenAndInactiveChildren) {
    // The flags are 0x5: Roads (0x1) and Shields (0x5) find their bits, Labels (0x2) does not.
    // Hidden has mask 0, which asks for no flag, so only its visibility can hold it back.
    view.SetDrawFlags(0x1 | 0x4);
    Add("Roads", 1, 0, 0x1);
    Add("Labels", 2, 0, 0x2); // the view lacks 0x2
    Add("Shields", 3, 0, 0x4 | 0x1);
    Add("Hidden", 4)->SetVisible(false);

    root->BeginDraw();
    root->PrepareDraw(nullptr);
    root->Draw(nullptr);
    // BeginDraw and PrepareDraw ask the hidden child too (it may still prepare); Draw does not.
    EXPECT_EQ(Calls("BeginDraw"), (List{"Roads", "Shields", "Hidden"}));
    EXPECT_EQ(Calls("PrepareDraw"), (List{"Roads", "Shields", "Hidden"}));
    EXPECT_EQ(Calls("Draw"), (List{"Roads", "Shields"}));

    // Without a view nothing is active.
    MapDrawer* orphan = HeapNew<MapDrawer>();
    EXPECT_FALSE(orphan->IsActiveInView());
    // No reference was ever taken on this drawer, so it is deleted directly instead of released.
    HeapDelete(orphan);
}

// Hit order is separate from draw order: lower values are asked first, and zero or negative values
// keep a child out of the hit list. Here the list runs Hidden 5, Inactive 10, Late 30, and Hidden
// is passed over when the test is made.
TEST_F(MapDrawerTest, HitTestsFollowHitOrderAndSkipTheUnhittable) {
    view.SetDrawFlags(0);
    RecordingDrawer* late = Add("Late", 1, 30);
    Add("Never0", 2, 0);
    Add("NeverNeg", 3, -1);
    RecordingDrawer* inactive = Add("Inactive", 4, 10, 0x2); // out of the passes, still hit-tested
    RecordingDrawer* hidden = Add("Hidden", 5, 5);
    hidden->SetVisible(false);
    hidden->answersHit = 1;
    root->SortChildren();

    MapHitInfo hit = {};
    EXPECT_EQ(root->HitTest({3, 4}, &hit, ~0u), 0);
    EXPECT_EQ(Calls("HitTest"), (List{"Inactive", "Late"}));
    EXPECT_EQ(root->HitTest({3, 4}, nullptr, ~0u), 0);

    late->answersHit = 1;
    log.clear();
    // The result is the child's place in draw order plus one, leaving 0 to mean no hit. Late has
    // index 0 and gives 1, although it is asked last.
    EXPECT_EQ(root->HitTest({3, 4}, &hit, ~0u), 1); // "Late" stands first
    EXPECT_EQ(hit.words[0], 8u);
    inactive->answersHit = 1;
    log.clear();
    // Inactive has index 3, hence 4. The search ends at the first answer, so Late is not asked
    // even though it would answer too.
    EXPECT_EQ(root->HitTestRect(0, 0, 9, 9, ~0u, nullptr), 4);
    EXPECT_EQ(Calls("HitTestRect"), (List{"Inactive"}));
    // Hidden still counts in the list; only the children with hit orders 0 and -1 are left out.
    EXPECT_EQ(root->GetHitListCount(), 3);
}

TEST_F(MapDrawerTest, FirstChildOfANameWinsBothLookups) {
    RecordingDrawer* first = Add("Route", 1);
    Add("Other", 2);
    Add("Route", 3);
    EXPECT_EQ(root->FindChild("Route"), first);
    EXPECT_EQ(root->FindChildIndex("Route"), 0);
    EXPECT_EQ(root->FindChildIndex("route"), -1); // case counts
    EXPECT_EQ(root->FindChild("Nothing"), nullptr);
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(first->GetRoot(), root);
    // Still one after the lookups above, so FindChild hands out a borrowed pointer and callers
    // must not release it.
    EXPECT_EQ(first->RefCount(), 1);
}

// Leaves position at zero, so in the reorder test a record's place in the array is what sets the
// order.
MapLayerRecord Record(const char* name, uint8_t visible) {
    MapLayerRecord r = {};
    std::strncpy(r.name, name, sizeof r.name);
    r.visible = visible;
    return r;
}

TEST_F(MapDrawerTest, SetLayerInfoReordersByRecordAndRefusesAWrongCount) {
    Add("A", 1);
    Add("B", 2);
    Add("C", 5);
    root->SortChildren();

    MapLayerRecord two[2] = {Record("C", 1), Record("A", 1)};
    // The count must equal the number of children. Two records for three children are refused as a
    // whole, though both names exist.
    EXPECT_EQ(root->SetLayerInfo(two, 2), kMapErrorBadCount);
    EXPECT_EQ(Names(*root), (List{"A", "B", "C"}));

    // "Z" names no child: B keeps order 2 and lands after C (0) and A (1); A is hidden now.
    MapLayerRecord three[3] = {Record("C", 1), Record("A", 0), Record("Z", 1)};
    EXPECT_EQ(root->SetLayerInfo(three, 3), 0);
    EXPECT_EQ(Names(*root), (List{"C", "A", "B"}));
    EXPECT_FALSE(root->FindChild("A")->IsVisible());

    // A name filling its whole field, unterminated, is read up to the field's end only.
    std::string longName(MapLayerRecord::kNameBytes, 'N');
    Add(longName.c_str(), 9);
    MapLayerRecord four[4] = {Record("B", 1), Record("C", 1), Record("A", 1), {}};
    // Copies exactly the field's width, leaving no terminator inside the name.
    std::memcpy(four[3].name, longName.data(), MapLayerRecord::kNameBytes);
    four[3].visible = 1;
    EXPECT_EQ(root->SetLayerInfo(four, 4), 0);
    EXPECT_EQ(Names(*root), (List{"B", "C", "A", longName}));
}

TEST_F(MapDrawerTest, LayerRecordsAreCutAndTerminated) {
    std::string longName(40, 'n');
    std::string longDisplay(80, 'd');
    RecordingDrawer* a = Add(longName.c_str(), 1, 2);
    a->SetDisplayName(longDisplay.c_str());
    Add("B", 2, 1)->SetVisible(false);
    root->SortChildren();

    MapLayerRecord records[3];
    // A nonzero fill makes untouched fields recognisable later and shows that the spare third
    // record is really cleared.
    std::memset(records, 0x7F, sizeof records);
    EXPECT_EQ(root->GetLayerInfo(records, 3), 0);
    EXPECT_EQ(records[0].position, 1);
    // One byte of each text field is kept for the terminator, so 40 characters become 31 and the
    // display name's 80 become 63.
    EXPECT_EQ(std::string(records[0].name), longName.substr(0, 31));
    EXPECT_EQ(std::string(records[0].displayName), longDisplay.substr(0, 63));
    EXPECT_EQ(records[1].visible, 0);
    MapLayerRecord zero = {};
    EXPECT_EQ(std::memcmp(&records[2], &zero, sizeof zero), 0);

    std::memset(records, 0x7F, sizeof records);
    EXPECT_EQ(root->GetLayerInfoAfterFirst(records, 2), 0); // count must be the children less one
    // With two children the only accepted count is 1. A count of 2 still returns 0 but leaves the
    // fill in place.
    EXPECT_EQ(records[0].position, 0x7F7F7F7F);
    EXPECT_EQ(root->GetLayerInfoAfterFirst(records, 1), 0);
    // Positions count from one over the full child list, so B stays 2 although it is the first
    // record returned.
    EXPECT_EQ(records[0].position, 2);
    EXPECT_STREQ(records[0].name, "B");

    // The hit list names B (hit order 1) before the long one (2).
    EXPECT_EQ(root->GetHitInfo(records, 2), 0);
    EXPECT_STREQ(records[0].name, "B");
    EXPECT_EQ(records[1].position, 1);
    // Pointing both entries at child 1 (the long one) shows it; a position naming no child is ignored.
    MapLayerRecord hits[2] = {{1, 1, "", ""}, {7, 1, "", ""}};
    EXPECT_EQ(root->SetHitInfo(hits, 1), 0); // wrong count: nothing
    EXPECT_EQ(root->HitList()[0].position, 1);
    EXPECT_EQ(root->SetHitInfo(hits, 2), 0);
    // Records count positions from one and the hit list from zero, so position 1 is stored as 0.
    // The second entry already named that child, and position 7 leaves it so.
    EXPECT_EQ(root->HitList()[0].position, 0);
    EXPECT_EQ(root->HitList()[1].position, 0);
    EXPECT_EQ(root->HitList()[0].hitOrder, 1); // stored hit orders stay
}

TEST_F(MapDrawerTest, SaveConfigRenumbersOrdersAndReloadsInTheSameOrder) {
    testsupport::InstalledMapSet settings;
    Add("Roads", 20, 3)->SetModule("Network");
    Add("Labels", 3)->SetDisplayName("Street names");
    RecordingDrawer* pois = Add("Pois", 7);
    pois->SetAltName("Place");
    pois->SetVisible(false);
    root->SortChildren();
    ASSERT_EQ(Names(*root), (List{"Labels", "Pois", "Roads"}));
    // Saving replaces each order by the child's place counted from one: 3, 7 and 20 become 1, 2
    // and 3. Hit orders are written as they are, and visibility is stored inverted under "Hide".
    EXPECT_EQ(root->SaveConfig("Map"), 0);

    ConfigStore* store = GetConfigStore();
    char text[64];
    EXPECT_EQ(store->GetInt("Map\\Labels", "Order"), 1);
    EXPECT_EQ(store->GetInt("Map\\Pois", "Order"), 2);
    EXPECT_EQ(store->GetInt("Map\\Roads", "Order"), 3);
    EXPECT_EQ(store->GetInt("Map\\Pois", "Hide"), 1);
    EXPECT_EQ(store->GetInt("Map\\Roads", "Hide"), 0);
    EXPECT_EQ(store->GetInt("Map\\Roads", "HitOrder"), 3);
    ASSERT_GT(store->GetString("Map\\Roads", "Module", text, sizeof text), 0);
    EXPECT_STREQ(text, "Network");
    ASSERT_GT(store->GetString("Map\\Labels", "DisplayName", text, sizeof text), 0);
    EXPECT_STREQ(text, "Street names");
    EXPECT_EQ(store->GetString("Map\\Labels", "Module", text, sizeof text), 0); // empty: not written

    // A second tree loaded from what was saved, added in another order, sorts the same.
    MapDrawer* reloaded = HeapNew<MapDrawer>();
    reloaded->AddRef();
    // Added in the reverse of the saved order, so the final check can pass only if sorting uses
    // the orders read from the store.
    for (const char* name : {"Roads", "Pois", "Labels"}) {
        auto* d = HeapNew<RecordingDrawer>(log, name);
        d->AddRef();
        d->SetOrder(store->GetInt((std::string("Map\\") + name).c_str(), "Order"));
        reloaded->AddChild(d);
        d->Release();
    }
    reloaded->SortChildren();
    EXPECT_EQ(Names(*reloaded), (List{"Labels", "Pois", "Roads"}));
    reloaded->Release();
}

// Static state, because the callbacks below are lambdas without captures and have no other place
// to read settings from or record sleeps in.
struct PauseLog {
    static inline bool speaking = false;
    static inline int32_t pauseMs = 0;
    static inline std::vector<uint32_t> sleeps;
};

TEST_F(MapDrawerTest, DrawPausesBeforeEachLayerWhileSpeechPlays) {
    const MapSpeechPause pause = {[] { return PauseLog::speaking; }, [] { return PauseLog::pauseMs; },
                                  [](uint32_t ms) { PauseLog::sleeps.push_back(ms); }};
    MapDrawer_SetSpeechPause(&pause);
    Add("A", 1);
    Add("B", 2);
    Add("Off", 3)->SetVisible(false);

    struct Case {
        bool speaking;
        int32_t ms;
        std::vector<uint32_t> sleeps;
    };
    // Speech at 15 ms gives one sleep for each layer drawn, so A and B yield two and the hidden
    // Off none. A pause of 0 makes no sleep call at all, rather than two calls with 0.
    const Case cases[] = {{false, 15, {}}, {true, 15, {15, 15}}, {true, 0, {}}};
    for (const Case& c : cases) {
        PauseLog::speaking = c.speaking;
        PauseLog::pauseMs = c.ms;
        PauseLog::sleeps.clear();
        root->Draw(nullptr);
        EXPECT_EQ(PauseLog::sleeps, c.sleeps) << c.speaking << " " << c.ms;
    }
    // The hook is not tied to this root and points at a local, so it is removed before the test
    // returns.
    MapDrawer_SetSpeechPause(nullptr);
}

} // namespace
