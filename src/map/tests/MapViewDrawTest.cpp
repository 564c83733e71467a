// The view's drawing cycle with counting drawers made through its drawer seam, surfaces of a display
// context set up by hand and a recorded link-cache lock: what Render draws and when, the tree its
// settings section builds, the sprites' order and rectangles, the style binding, the events, two
// views side by side and a mini map drawing into the main view's back surface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/StyleSheet.h"
#include "map/DrawerFactory.h"
#include "map/MapContext.h"
#include "map/MapDrawer.h"
#include "map/MapView.h"
#include "map/SpriteDrawer.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/TestDisplayContext.h"
#include "testsupport/mapsketch/InstalledMapSet.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

// Everything the fakes saw, in order: "<name>:<call>".
struct Log {
    // Tests clear this between phases so that a count covers only the frames after it. The other
    // fields are not reset with it.
    std::vector<std::string> calls;
    // The fake clock's last value. It moves only when a view asks for the time.
    uint32_t ticks = 0;
    int surfaces = 0;
    int styleLoads = 0;
    // The longest side MakeSurface will serve. The default is far above the 64 by 48 views; one
    // test lowers it to 32 to make surface creation fail.
    int32_t maxSurfaceSide = 4096;
    // Borrowed, not owned: GlobalStyle hands the pointer out as it is, and the test that sets it
    // releases the table itself. Null stands for no global sheet.
    StyleTable* global = nullptr;
    StyleIndex* globalIndex = nullptr;

    // Compares whole entries, so "Tip:sprite" counts neither "Tip:sprite-back" nor
    // "ArrowTip:sprite".
    int Count(const std::string& call) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call;
        return n;
    }
    int CountSuffix(const std::string& suffix) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c.size() >= suffix.size() && c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0;
        return n;
    }
};

// The name is that of the settings subsection the drawer was built from, so entries read
// "Roads:draw" whatever type AltName picked.
std::string Name(const MapDrawer& d) {
    return d.GetName().GetNarrowText();
}

// A drawer that logs its passes; "abort" sets the view's abort word in the preparation pass.
class CountingDrawer : public MapDrawer {
public:
    CountingDrawer(Log& log, uint32_t mask, bool aborts) : m_log(log), m_requires(mask), m_abort(aborts) {}
    // A mask of 0 requires nothing, so the drawer takes part under either one-way setting. With
    // kOneWayDrawFlag the view leaves it out when drawOneWays is 0.
    void InitViewMask() override { SetViewMask(m_requires); }
    // Returns 0 even when aborting, so the view can learn of the abort only from its abort word.
    // The entry is logged first and so appears in either case.
    int BeginDraw() override {
        m_log.calls.push_back(Name(*this) + ":begin");
        if (m_abort) GetView()->SetAbortDraw(1);
        return 0;
    }
    int PrepareDraw(MapContext*) override {
        m_log.calls.push_back(Name(*this) + ":prepare");
        return 0;
    }
    int Draw(MapContext*) override {
        m_log.calls.push_back(Name(*this) + ":draw");
        return 0;
    }
    // The code goes into the entry as a decimal number, so a test finds it with std::to_string of
    // the event id. The argument is not recorded.
    void OnNotify(int32_t code, intptr_t) override { m_log.calls.push_back(Name(*this) + ":event" + std::to_string(code)); }
    void OnStylesChanged() override { m_log.calls.push_back(Name(*this) + ":styles"); }

private:
    Log& m_log;
    uint32_t m_requires;
    bool m_abort;
};

class CountingSprite : public SpriteDrawer {
public:
    CountingSprite(Log& log, uint32_t mask) : m_log(log), m_requires(mask) {}
    void InitViewMask() override { SetViewMask(m_requires); }
    // Paints nothing; it only records which of the two ways it was called. The back variant has
    // its own entry, so the two can be counted apart.
    int DrawSprite(Surface*, MapContext*, bool onBack) override {
        m_log.calls.push_back(Name(*this) + (onBack ? ":sprite-back" : ":sprite"));
        return 0;
    }
    // A fixed 2 per sprite makes the total easy to check: four sprites give DrawSpritesNow a
    // result of 8.
    int32_t SpriteCountBeforeDraw() override { return 2; }

private:
    Log& m_log;
    uint32_t m_requires;
};

// The root: a plain group drawer that logs what reaches it.
class LoggingRoot : public MapDrawer {
public:
    explicit LoggingRoot(Log& log) : m_log(log) {}
    void FirstDraw(MapContext*) override { m_log.calls.push_back("root:first"); }
    // Logs before it passes the event on, so the root's entry comes ahead of its children's. The
    // base call must stay, as it carries the event to the child drawers.
    void OnNotify(int32_t code, intptr_t argument) override {
        m_log.calls.push_back("root:event" + std::to_string(code));
        MapDrawer::OnNotify(code, argument);
    }
    void OnStylesChanged() override {
        m_log.calls.push_back("root:styles");
        MapDrawer::OnStylesChanged();
    }

private:
    Log& m_log;
};

// Hands back the new drawer with one reference already added for the caller, or null when the
// allocation fails.
template <class T, class... A> MapDrawer* Made(A&&... a) {
    MapDrawer* d = HeapNew<T>(std::forward<A>(a)...);
    if (d) d->AddRef();
    return d;
}

// A null type is the request for the root. It has to be tested before the std::string is built,
// which must not be given null. An unknown type returns null, and the tree is then built without
// that drawer.
MapDrawer* MakeDrawer(void* ctx, const char* type, const char* /*section*/) {
    Log& log = *static_cast<Log*>(ctx);
    if (type == nullptr) return Made<LoggingRoot>(log);
    const std::string t = type;
    if (t == "Counting") return Made<CountingDrawer>(log, 0u, false);
    if (t == "OneWay") return Made<CountingDrawer>(log, MapView::kOneWayDrawFlag, false);
    if (t == "Aborting") return Made<CountingDrawer>(log, 0u, true);
    if (t == "Sprite") return Made<CountingSprite>(log, 0u);
    if (t == "OneWaySprite") return Made<CountingSprite>(log, MapView::kOneWayDrawFlag);
    return nullptr;
}

// Built on first use and kept until the program ends, so the surfaces of every test here share one
// display context and cannot outlast it within a test.
testsupport::TestDisplayContext& Display() {
    static testsupport::TestDisplayContext display;
    return display;
}

// The size test comes before anything is made: with a limit of 32, a 64 by 48 request returns null
// and leaves the surface count alone. A side of 0 or less still gives a surface object, but Create
// is not called on it.
Surface* MakeSurface(void* ctx, int32_t w, int32_t h) {
    Log& log = *static_cast<Log*>(ctx);
    if (w > log.maxSurfaceSide || h > log.maxSurfaceSide) return nullptr;
    Surface* s = DisplaySurface565::New(Display().Context());
    if (s && w > 0 && h > 0) s->Create(0, w, h);
    if (s) ++log.surfaces;
    return s;
}

// Writes into the same list as the drawers, which lets a test check that the passes fall between
// lock and unlock.
void LockLinks(void* ctx, bool lock) {
    static_cast<Log*>(ctx)->calls.push_back(lock ? "links:lock" : "links:unlock");
}
void GlobalStyle(void* ctx, StyleTable** table, StyleIndex** index) {
    *table = static_cast<Log*>(ctx)->global;
    *index = static_cast<Log*>(ctx)->globalIndex;
}
// Counts every request, including one that fails. The name "missing" stands for a file that is not
// there; other names give a table made from no bytes.
StyleTable* LoadStyle(void* ctx, const char* name) {
    ++static_cast<Log*>(ctx)->styleLoads;
    return std::string(name) == "missing" ? nullptr : StyleTable::FromBytes(name, nullptr, 0, StyleScaling{});
}
// Each reading moves the clock on by 5 and returns the new value: 5, 10, 15. Time never stands
// still between readings, and the tests do not depend on the real clock.
uint32_t Ticks(void* ctx) {
    return static_cast<Log*>(ctx)->ticks += 5;
}

class MapViewDrawTest : public testing::Test {
protected:
    static constexpr const char* kSection = "user\\TestMap";

    MapViewDrawTest() : m_indexes("\\nowhere\\", GridIndexSet::kWorld, GridIndexSources{4, nullptr}) {}

    // Keys of one subsection of the map section.
    void Drawer(const char* name, std::initializer_list<std::pair<const char*, const char*>> keys) {
        const std::string section = std::string(kSection) + "\\" + name;
        for (const auto& [key, value] : keys) {
            const std::string k = key;
            // Chooses how a value is stored. Keys that begin with "rect" (so "rectef" too) and the
            // three named ones stay text; the rest go through atoi, so "5" is stored as 5. A new
            // text key has to be added here, or a value such as "night" would be stored as 0.
            if (k.rfind("rect", 0) == 0 || k == "AltName" || k == "Style" || k == "DisplayName")
                GetConfigStore()->SetString(section.c_str(), key, value);
            else
                GetConfigStore()->SetInt(section.c_str(), key, std::atoi(value));
        }
    }
    MapDrawSources Sources() {
        MapDrawSources s;
        // The fake functions are plain functions without state; each casts this pointer back to
        // Log. All views of one test therefore write to the same log.
        s.ctx = &log;
        s.makeSurface = &MakeSurface;
        s.makeDrawer = &MakeDrawer;
        s.lockLinks = &LockLinks;
        s.globalStyle = &GlobalStyle;
        s.loadStyle = &LoadStyle;
        // The layout name is the suffix of the rectangle key looked for first: with "ef", "rectef"
        // wins over a plain "rect".
        s.layoutName = "ef";
        s.ticks = &Ticks;
        return s;
    }
    std::unique_ptr<MapView> View(const char* section = kSection, MapViewSettings settings = {}) {
        auto view = std::make_unique<MapView>(settings);
        // Has to come before LoadConfig, which builds the drawer tree through makeDrawer.
        view->SetDrawSources(Sources());
        view->SetGridIndexes(&m_indexes);
        // Overwritten by each call, so a test must check it before it makes another view. A failed
        // load does not stop the view from being framed and returned.
        m_loadResult = view->LoadConfig(section);
        maptest::Frame(*view, 64, 48, kMonacoX, kMonacoY, 4000, 3000);
        return view;
    }

    // Declared first, so the settings store is set up before the other members and torn down after
    // them. Views are locals of the test bodies and go before the log and the indexes they point
    // to.
    testsupport::InstalledMapSet m_set; // the settings store
    GridIndexSet m_indexes;
    Log log;
    int m_loadResult = 0;
};

TEST_F(MapViewDrawTest, AnEmptySectionRendersABlankMapAndSpritesWaitForTheSecondRender) {
    auto view = View("user\\NoSuchMap");
    // The bad section is reported by LoadConfig alone; the view stays usable, and Render still
    // returns 1 and makes its surfaces.
    EXPECT_EQ(m_loadResult, kMapErrorBadConfig);
    ASSERT_NE(view->RootDrawer(), nullptr) << "the root is made all the same";
    EXPECT_EQ(view->RootDrawer()->GetChildCount(), 0);
    EXPECT_EQ(view->Render(false, false), 1);
    EXPECT_EQ(log.Count("root:first"), 1);
    EXPECT_NE(view->BackSurface(), nullptr);
    EXPECT_NE(view->FrontSurface(), nullptr);

    Drawer("Tip", {{"AltName", "Sprite"}});
    log.calls.clear();
    // A new view is needed because the settings are read when it loads; the earlier one keeps the
    // tree it has.
    auto sprites = View();
    EXPECT_EQ(m_loadResult, 0);
    sprites->Render(false, false);
    EXPECT_EQ(log.Count("Tip:sprite"), 0) << "the first Render draws no sprites";
    sprites->Render(false, false);
    EXPECT_EQ(log.Count("Tip:sprite"), 1);
    sprites->Render(false, true);
    EXPECT_EQ(log.Count("Tip:sprite-back"), 1);
}

TEST_F(MapViewDrawTest, OnlyAChangeThatNeedsItDrawsEverything) {
    Drawer("Roads", {{"AltName", "Counting"}});
    auto view = View();
    view->Render(false, false);
    ASSERT_EQ(log.Count("Roads:draw"), 1);
    // The cases run in this order on one view, each starting from the frame the last one left. The
    // two heading steps lie on either side of the tolerance: 0.00005 keeps the image, 0.0002 draws
    // it again.
    const struct {
        const char* name;
        void (*change)(MapView&);
        bool force;
        int draws;
    } cases[] = {
        {"nothing", [](MapView&) {}, false, 0},
        {"heading 0.00005", [](MapView& v) { v.SetHeading(v.Heading() + 0.00005); }, false, 0},
        {"force", [](MapView&) {}, true, 1},
        {"redraw", [](MapView& v) { v.SetRedraw(); }, false, 1},
        {"moved extent", [](MapView& v) { v.SetExtent(maptest::Around(kMonacoX + 900, kMonacoY, 4000, 3000)); }, false, 1},
        {"heading 0.0002", [](MapView& v) { v.SetHeading(v.Heading() + 0.0002); }, false, 1},
    };
    for (const auto& c : cases) {
        log.calls.clear();
        c.change(*view);
        view->Render(c.force, false);
        EXPECT_EQ(log.Count("Roads:draw"), c.draws) << c.name;
        // The link cache is locked only for a frame that draws the map; a frame that keeps its
        // image does not touch the lock.
        EXPECT_EQ(log.Count("links:lock"), c.draws) << c.name;
    }
}

TEST_F(MapViewDrawTest, OneWaysOffLeavesOutExactlyTheDrawersThatRequireThem) {
    Drawer("Roads", {{"AltName", "Counting"}, {"Order", "1"}});
    Drawer("Arrows", {{"AltName", "OneWay"}, {"Order", "2"}});
    Drawer("Tip", {{"AltName", "Sprite"}, {"Order", "3"}});
    Drawer("ArrowTip", {{"AltName", "OneWaySprite"}, {"Order", "4"}});
    for (int32_t oneWays : {1, 0}) {
        log.calls.clear();
        MapViewSettings settings;
        settings.drawOneWays = oneWays;
        auto view = View(kSection, settings);
        view->Render(false, false);
        // The forced second frame runs the map passes again and is the first to draw sprites. That
        // is why the counts below are 2 for each pass but 1 for each sprite.
        view->Render(true, false);
        for (const char* pass : {":begin", ":prepare", ":draw"}) {
            EXPECT_EQ(log.Count(std::string("Roads") + pass), 2) << pass;
            EXPECT_EQ(log.Count(std::string("Arrows") + pass), oneWays ? 2 : 0) << pass << " " << oneWays;
        }
        EXPECT_EQ(log.Count("Tip:sprite"), 1);
        EXPECT_EQ(log.Count("ArrowTip:sprite"), oneWays ? 1 : 0);
    }
}

TEST_F(MapViewDrawTest, AnAbortInThePreparationSkipsTheLaterPassesInsideTheLock) {
    Drawer("A", {{"AltName", "Aborting"}, {"Order", "1"}});
    Drawer("B", {{"AltName", "Counting"}, {"Order", "2"}});
    auto view = View();
    view->Render(false, false);
    // The word is set in A's begin, yet B's begin still runs: the pass is finished before the word
    // takes effect. The prepare and draw passes are then left out, but the unlock must still
    // follow. The root logs no passes of its own, so only "root:first" appears for it.
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"root:first", "links:lock", "A:begin", "B:begin", "links:unlock"}));
    EXPECT_EQ(view->AbortDraw(), 1);
    // Every frame starts with the word cleared.
    GetConfigStore()->SetString("user\\OtherMap\\B", "AltName", "Counting");
    log.calls.clear();
    // A section without the aborting drawer, so the word set by hand below is the only one in
    // play.
    auto other = View("user\\OtherMap");
    other->SetAbortDraw(1);
    other->Render(false, false);
    EXPECT_EQ(log.Count("B:prepare"), 1);
    EXPECT_EQ(log.Count("B:draw"), 1);
}

TEST_F(MapViewDrawTest, SpritesDrawInTheirOrderWithTheRectangleTheSettingsGive) {
    // The four numbers are left, top, width and height: "1 2 30 40" becomes right 1 + 30 = 31 and
    // bottom 2 + 40 = 42. The plain "rect" is ignored here because the layout's own key is
    // present.
    Drawer("First", {{"AltName", "Sprite"}, {"Order", "5"}, {"rectef", "1 2 30 40"}, {"rect", "9 9 9 9"}});
    // A usable "rect" beats the single keys: left is 3, not the 8 given by "x".
    Drawer("Second", {{"AltName", "Sprite"}, {"Order", "7"}, {"rect", "3 4 50 60"}, {"x", "8"}});
    Drawer("Zeroth", {{"AltName", "Sprite"}, {"Order", "2"}, {"x", "5"}, {"y", "6"}, {"w", "7"}, {"h", "8"}});
    // Nine numbers are not taken as a rectangle, so the single keys apply. Only "w" is given and
    // the others read as 0, which makes {0, 0, 11, 0}.
    Drawer("TooMany", {{"AltName", "Sprite"}, {"Order", "9"}, {"rect", "1 2 3 4 5 6 7 8 9"}, {"w", "11"}});
    Drawer("Unknown", {{"AltName", "NoSuchDrawer"}});
    auto view = View();
    EXPECT_EQ(view->RootDrawer()->GetChildCount(), 4) << "a drawer no factory knows is skipped";
    ASSERT_EQ(view->SpriteCount(), 4u);
    const struct {
        const char* name;
        Rect rect;
    } expected[] = {
        {"Zeroth", {5, 6, 12, 14}}, {"First", {1, 2, 31, 42}}, {"Second", {3, 4, 53, 64}}, {"TooMany", {0, 0, 11, 0}}};
    for (uint32_t i = 0; i < 4; ++i) {
        MapDrawer* sprite = view->SpriteInOrder(i);
        EXPECT_EQ(Name(*sprite), expected[i].name);
        Rect r{};
        EXPECT_TRUE(sprite->GetSpriteRect(&r));
        EXPECT_EQ(r.left, expected[i].rect.left) << expected[i].name;
        EXPECT_EQ(r.top, expected[i].rect.top) << expected[i].name;
        EXPECT_EQ(r.right, expected[i].rect.right) << expected[i].name;
        EXPECT_EQ(r.bottom, expected[i].rect.bottom) << expected[i].name;
    }
    view->Render(false, false);
    view->Render(false, false);
    std::vector<std::string> sprites;
    for (const std::string& c : log.calls)
        if (c.find(":sprite") != std::string::npos) sprites.push_back(c);
    // The sequence follows the "Order" values 2, 5, 7 and 9, not the order in which the
    // subsections were written.
    EXPECT_EQ(sprites, (std::vector<std::string>{"Zeroth:sprite", "First:sprite", "Second:sprite", "TooMany:sprite"}));
    EXPECT_EQ(view->DrawSpritesNow(), 8) << "each sprite reports 2";
}

TEST_F(MapViewDrawTest, EventsReachTheRootAndANamedStyleLoadsOnce) {
    // This subsection holds values for the view itself and names no drawer type.
    Drawer("Settings", {{"Style", "night"}, {"Perspective", "-4"}, {"Convergence", "3"}});
    Drawer("Roads", {{"AltName", "Counting"}});
    auto view = View();
    EXPECT_EQ(view->Pitch(), 0.0) << "a negative perspective reads as 0";
    EXPECT_EQ(view->Convergence(), 3.0);
    view->Render(false, false);
    view->Render(true, false);
    // Two frames, one load: the table stays bound after the first, and the drawers are told of it
    // once.
    EXPECT_EQ(log.styleLoads, 1);
    EXPECT_EQ(log.Count("root:styles"), 1);
    EXPECT_EQ(log.Count("Roads:styles"), 1);
    ASSERT_NE(view->ViewStyleTable(), nullptr);

    for (uint32_t id : {kMapEventRouteCalculated, kMapEventLanguageChanged}) {
        // Renders first so that the redraw flag is clear; a flag found set afterwards is then the
        // event's doing.
        view->Render(false, false);
        ASSERT_FALSE(view->Redraw());
        log.calls.clear();
        view->OnEvent(id, nullptr);
        EXPECT_EQ(log.Count("root:event" + std::to_string(id)), 1);
        EXPECT_EQ(log.Count("Roads:event" + std::to_string(id)), 1);
        EXPECT_EQ(view->VisibleGrids().Count(), 0u);
        // Both events travel down the tree, but only the language change asks for a new drawing.
        EXPECT_EQ(view->Redraw(), id == kMapEventLanguageChanged);
    }

    // A style file that is missing leaves the view undrawn in style, without a message, and asks again.
    Drawer("Settings", {{"Style", "missing"}});
    auto unstyled = View();
    EXPECT_EQ(unstyled->Render(false, false), 1);
    EXPECT_EQ(unstyled->ViewStyleTable(), nullptr);
}

TEST_F(MapViewDrawTest, TheGlobalSheetIsBoundWhenItChanges) {
    Drawer("Roads", {{"AltName", "Counting"}});
    // Both tables are made from no bytes, so the checks below go by which pointer is bound, not by
    // any style content.
    StyleTable* day = StyleTable::FromBytes("day", nullptr, 0, StyleScaling{});
    StyleTable* night = StyleTable::FromBytes("night", nullptr, 0, StyleScaling{});
    log.global = day;
    auto view = View();
    view->Render(false, false);
    EXPECT_EQ(view->ViewStyleTable(), day);
    EXPECT_EQ(view->Context()->GetStyleTable(), day);
    log.calls.clear();
    view->Render(false, false);
    EXPECT_EQ(log.Count("root:styles"), 0);
    log.global = night;
    view->Render(false, false);
    EXPECT_EQ(log.Count("root:styles"), 1);
    // The log was cleared after the first frame and the frame with the unchanged sheet drew
    // nothing, so this single draw belongs to the switch to night.
    EXPECT_EQ(log.Count("Roads:draw"), 1) << "a new sheet draws everything";
    EXPECT_EQ(view->GetStyleIndex(CWideString()), -1) << "no index given";
    // The view goes first because it is still bound to night; the test gives up its own references
    // after that.
    view.reset();
    day->Release();
    night->Release();
}

TEST_F(MapViewDrawTest, DestroyingAViewReleasesItsTreeSurfacesAndContext) {
    Drawer("Roads", {{"AltName", "Counting"}});
    {
        auto view = View();
        view->Render(false, false);
        MapContext* held = view->GetContext();
        // One reference is the view's own and one is the caller's from GetContext. ReleaseContext
        // gives the second back, which brings the count to 1.
        EXPECT_EQ(view->ContextRefs(), 2);
        view->ReleaseContext(held);
        EXPECT_EQ(view->ContextRefs(), 1);
    }
    {
        auto failed = View("user\\NoSuchMap");
        EXPECT_EQ(m_loadResult, kMapErrorBadConfig);
    }
    // A screen too large for a surface: nothing drawn, nothing made, 1 all the same.
    log.maxSurfaceSide = 32;
    log.calls.clear();
    // The view is 64 by 48 and the limit now 32, so MakeSurface returns null and no context is
    // made either.
    auto big = View();
    EXPECT_EQ(big->Render(false, false), 1);
    EXPECT_EQ(big->Context(), nullptr);
    EXPECT_EQ(log.Count("Roads:draw"), 0);
    // An empty screen rectangle: 0.
    MapView blank{MapViewSettings{}};
    // This view is never given a screen rectangle, so even a forced Render has nothing to draw on.
    // Its 0 sets this case apart from the failed surface, which returns 1.
    blank.SetDrawSources(Sources());
    EXPECT_EQ(blank.Render(true, false), 0);
}

TEST_F(MapViewDrawTest, TwoViewsRenderApartAndAMiniMapDrawsIntoTheMainBackSurface) {
    Drawer("Roads", {{"AltName", "Counting"}});
    auto a = View();
    auto b = View();
    a->Render(false, false);
    EXPECT_EQ(log.Count("Roads:draw"), 1);
    b->Render(false, false);
    EXPECT_EQ(log.Count("Roads:draw"), 2);
    EXPECT_NE(a->BackSurface(), b->BackSurface());
    a->Render(false, false);
    EXPECT_EQ(log.Count("Roads:draw"), 2) << "b's draw left a's image as it was";

    auto mini = View();
    // Replaces the 64 by 48 screen that View set with a smaller one.
    mini->SetScreenRect(maptest::Screen(32, 24), false);
    a->SetMiniMapView(mini.get());
    a->SetMiniMapEnabled(true);
    log.calls.clear();
    a->SetRedraw();
    a->Render(false, false);
    // The mini map does not keep a front surface of its own here: it draws into the main view's
    // back surface.
    EXPECT_EQ(mini->FrontSurface(), a->BackSurface());
    EXPECT_EQ(log.Count("Roads:draw"), 2) << "the main view's draw and the mini map's";
    const Rect& main = a->VisibleRect();
    // The mini map asks for twice the main view's visible width and height, so it shows the
    // surroundings as well. The last argument allows a difference of 2 units.
    EXPECT_NEAR(mini->RequestedWidth(), 2.0 * (main.right - main.left), 2.0);
    EXPECT_NEAR(mini->RequestedHeight(), 2.0 * (main.bottom - main.top), 2.0);
    // Locals are destroyed in reverse order, so mini goes before a. Without this line a would be
    // left pointing at a destroyed view.
    a->SetMiniMapView(nullptr);
}


// The photo marker: its image centred on its point (anchor mode 0 while it draws), the caller's anchor
// mode put back; without an image nothing.
TEST_F(MapViewDrawTest, ThePhotoMarkerDrawsItsImageAtItsPoint) {
    constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0x0000FF;
    MapView view{MapViewSettings{}};
    maptest::Frame(view, 48, 48, kMonacoX, kMonacoY, 4000, 4000);
    std::unique_ptr<Surface> target(DisplaySurface565::New(Display().Context()));
    ASSERT_EQ(target->Create(0, 48, 48), 0);
    target->FillRectColor(nullptr, kWhite, 0, nullptr);
    MapContext2D context(&view);
    context.Attach(target.get());
    // A value other than 0, the mode used while drawing, so the later check can tell that it was
    // put back.
    context.SetLabelAnchor(3);

    ImageRef* image = ImageRef::New(nullptr);
    image->bitmap = DisplaySurface565::New(Display().Context());
    image->mask = DisplaySurface565::New(Display().Context());
    image->bitmap->Create(0, 4, 4);
    image->mask->Create(0, 4, 4);
    image->bitmap->FillRectColor(nullptr, kRed, 0, nullptr);
    // With a mask that is white all over, all sixteen pixels of the bitmap reach the target.
    image->mask->FillRectColor(nullptr, kWhite, 0, nullptr);
    image->width = image->height = 4;

    PhotoNavDrawer marker;
    // Away from the view's centre, so a marker drawn at the centre by mistake would not pass.
    const GeoPoint at{kMonacoX + 1000, kMonacoY - 500};
    marker.SetLocation(at);
    GeoPoint p;
    view.WorldToScreen(&at, &p, 1);
    uint32_t white = 0, c = 0;
    // The background is read back instead of compared with kWhite, since a 16-bit surface may not
    // return the exact colour it was filled with. The corner lies well away from the marker.
    target->GetPixel(0, 0, &white);
    EXPECT_EQ(marker.DrawMarker(&context, nullptr), 0);
    target->GetPixel(p.x, p.y, &c);
    EXPECT_EQ(c, white) << "no image, nothing";

    EXPECT_EQ(marker.DrawMarker(&context, image), 0);
    EXPECT_EQ(context.LabelAnchor(), 3);
    // Four pixels centred on the point start 4 / 2 = 2 before it and cover offsets -2 to 1 on both
    // axes. The first three entries lie inside, two of them at opposite corners; -3 and 2 are the
    // first offsets outside.
    const struct {
        int32_t dx, dy;
        bool red;
    } pixels[] = {{0, 0, true}, {-2, -2, true}, {1, 1, true}, {-3, 0, false}, {2, 0, false}, {0, 2, false}};
    for (const auto& px : pixels) {
        target->GetPixel(p.x + px.dx, p.y + px.dy, &c);
        EXPECT_EQ(c != white, px.red) << px.dx << "," << px.dy;
    }
    ImageRef::Release(image);
}

} // namespace
