// The truck-restriction and hazardous-material signs over grids laid out by hand in a real link cache,
// icons of the test's own and a trip whose vehicle the tests choose.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MapViewTestSupport.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/ImageRef.h"
#include "grid/LinkTruckRecord.h"
#include "grid/WeightPerAxleRecord.h"
#include "map/LabelGrid.h"
#include "map/LinkCache.h"
#include "map/LinkSignDrawer.h"
#include "map/MapContext.h"
#include "map/PoiIconSet.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"

namespace {

using maptest::kMonacoX;
using maptest::kMonacoY;

// Each character is cut to one char, so the comparisons hold only for plain ASCII texts such as
// the street name and the bracketed keys used below.
std::string Narrow(const CWideString& w) {
    std::string out;
    for (uint32_t i = 0; i < w.GetLength(); ++i)
        out += char(w.GetBuffer()[i]);
    return out;
}

// One table is shared by the icon sets of all tests and lives as long as the process. A std::map
// never moves its nodes, so an ImageRef address handed out by FindImage stays good while more
// names are added; a vector here would leave the drawers with dangling pointers.
std::map<std::string, ImageRef>& Images() {
    static std::map<std::string, ImageRef> images;
    return images;
}

// Every image exists, 20 x 20; what is painted is written down.
class RecordingIcons : public PoiIconSet {
public:
    // The prefix goes on to the base class and comes back at the front of the names that FindImage
    // sees, as in "truck_restr_" and "truck_restr_multi_eu_2d".
    explicit RecordingIcons(const char* prefix) : PoiIconSet(prefix) {}
    // Names in the order of painting. The fixture's Frame empties the list first, so after it the
    // list holds one frame only.
    std::vector<std::string> painted;

protected:
    // Answering the caller's own fallback keeps the drawing independent of any settings on the
    // machine that runs the tests.
    int32_t Setting(const char*, int32_t fallback) override { return fallback; }
    // The same name gives the same address each time. The address is noted in m_names because
    // PaintImage gets only the pointer and has to find the name again.
    ImageRef* FindImage(const char* name) override {
        ImageRef& image = Images()[name];
        image.width = 20;
        image.height = 20;
        m_names[&image] = name;
        return &image;
    }
    bool ScreenScaling() override { return false; }
    bool DoublesRects() override { return false; }
    // Nothing is drawn; position and size are ignored, so the tests read those from the drawn list
    // instead. An image that this set never looked up would be logged as an empty name, since
    // operator[] adds a missing key.
    void PaintImage(MapContext*, GeoPoint, ImageRef* image, const Rect&, int32_t, bool) override {
        painted.push_back(m_names[image]);
    }

private:
    std::map<const ImageRef*, std::string> m_names;
};

// Puts the test's data behind the virtual questions a drawer asks of the program, with the real
// drawer as the base, so that choosing, placing and hit testing of signs run unchanged. One
// template serves both drawers, which ask the same questions.
template <class Base> class TestSigns : public Base {
public:
    explicit TestSigns(RecordingIcons* icons) : Base(icons) {}
    // The three pointers are borrowed, not owned. The fixture aims them at its own members; the
    // LinkSignNames tests leave them null, as names and styles need no map data.
    LinkCache* cache = nullptr;
    CTrip* trip = nullptr;
    AvoidFavorStore* store = nullptr;
    std::string country = "EU";
    // Both are high enough for signs and highlights alike: truck signs need step 11, highlights
    // need detail 9. A test lowers one of them to see what disappears.
    int32_t detail = 12, step = 12;
    std::string name = "Boulevard du Larvotto";

protected:
    LinkCache* Cache() override { return cache; }
    CTrip* CurrentTrip() override { return trip; }
    AvoidFavorStore* Store() override { return store; }
    // Cut to the buffer and ended with a zero by snprintf. The drawer puts the name in lower case
    // into the icon names: "EU" gives the ending "_eu".
    void CountryName(char* out, uint32_t capacity) override {
        std::snprintf(out, capacity, "%s", country.c_str());
    }
    // The key itself in angle brackets is the text, so a test can see which key was asked for
    // without any language tables, as with "<inhalantdesignated>".
    CWideString LookUpText(const char* key) override {
        CWideString w;
        w.AssignNarrow((std::string("<") + key + ">").c_str());
        return w;
    }
    CWideString Translate(const CWideString& marked) override { return marked; }
    // All links share one street name, so the tests can check that a name arrives and how long it
    // is, but not which link was asked.
    bool LinkName(uint32_t, uint16_t, CWideString* out) override {
        out->AssignNarrow(name.c_str());
        return true;
    }
    int32_t LayerWidth(MapContext*, int32_t roadClass) override { return roadClass + 1; }
    int32_t StyleIndex(const char*) override { return 0; }
    int32_t DetailLevel() const override { return detail; }
    int32_t ZoomStep() const override { return step; }
};

using Hazmat = TestSigns<HazmatDrawer>;
using Trucks = TestSigns<TruckRestrictionDrawer>;

// One road of a hand-made grid. The position in the list given to MakeGrid is the link's index,
// which the drawn signs and the store's entries refer to.
struct LinkSpec {
    GeoPoint from, to;
    uint16_t truckMask;
    uint8_t hazmat;
};

// A grid of links, each with its two shape points and its two screen points.
LinkCacheGrid* MakeGrid(uint32_t id, const std::vector<LinkSpec>& links) {
    // The tests hand the grid on to LinkCache::AdoptEntry and do not free it themselves.
    auto* grid = HeapNew<LinkCacheGrid>();
    grid->gridId = id;
    for (const LinkSpec& l : links) {
        CachedLink c{};
        // The count is taken before this link's points are appended, so it is the index of its
        // first one. With two points a link, the links start at 0, 2, 4 and so on. Appending first
        // would make each link point at the shape of the next.
        c.firstShape = int32_t(grid->points.Count());
        c.shapeCount = 2;
        c.firstScreen = int32_t(grid->screenPoints.Count());
        c.screenCount = 2;
        // One class for all links, so differences between signs in a test come from the mask, the
        // code or the place and not from the kind of road.
        c.roadClass = 3;
        c.visible = 1;
        c.truckMask = l.truckMask;
        c.hazmat = l.hazmat;
        grid->links.Append(c);
        grid->points.Append(l.from);
        grid->points.Append(l.to);
        // The same two screen points for all links. Signs of different links stand apart through
        // their shape points, which is what the tests vary.
        grid->screenPoints.Append(GeoPoint{0, 0});
        grid->screenPoints.Append(GeoPoint{5, 5});
    }
    return grid;
}

// An offset from the point on which SetUp frames the view, so small values of dx and dy lie near
// the middle of the screen.
GeoPoint At(int32_t dx, int32_t dy) {
    return GeoPoint{kMonacoX + dx, kMonacoY + dy};
}

class LinkSignDrawerTest : public ::testing::Test {
protected:
    // Brings the parts into the state a frame expects: the view gets its lock and its frame before
    // the context computes world bounds from it, and both drawers get view, label grid, cache,
    // trip and store before they load their resources.
    void SetUp() override {
        // The frame lock the drawers' queries take, as the view's link cache gives it in the program.
        MapDrawSources sources;
        // The view keeps this bare pointer to the mutex. That is why frameLock is declared ahead
        // of the view: members die in reverse order, so the mutex outlives its user.
        sources.ctx = &frameLock;
        // The mutex reaches the lambda through ctx, not through a capture. It is recursive because
        // a thread that already holds the frame may ask for it again, as the frame thread of the
        // concurrent test can; a plain mutex would block on itself there.
        sources.lockLinks = [](void* ctx, bool lock) {
            auto* m = static_cast<std::recursive_mutex*>(ctx);
            lock ? m->lock() : m->unlock();
        };
        view.SetDrawSources(sources);
        maptest::Frame(view, 320, 240, kMonacoX, kMonacoY, 4000, 3000);
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
        labels.Reset(screen);
        // Truck is the vehicle for which signs are shown at all; NotATruckDrawsAndHitsNothing
        // changes this option to see them go.
        trip.SetOption(TripOption::kVehicleType, LinkSignDrawer::kVehicleTruck);
        for (LinkSignDrawer* d :
             {static_cast<LinkSignDrawer*>(&hazmat), static_cast<LinkSignDrawer*>(&trucks)}) {
            d->SetView(&view);
            d->SetLabelGrid(&labels);
            d->LoadStyles();
        }
        hazmat.cache = trucks.cache = &cache;
        hazmat.trip = trucks.trip = &trip;
        hazmat.store = trucks.store = &store;
        hazmat.LoadResources(&context);
        trucks.LoadResources(&context);
    }
    // One frame of a drawer: the label grid emptied first, as the view does.
    void Frame(LinkSignDrawer& d) {
        const Rect screen = maptest::Screen(320, 240);
        labels.Reset(screen);
        // Cleared for this drawer alone, so a frame of one drawer leaves the other's record as it
        // was.
        icons(d).painted.clear();
        // PrepareDraw has to come before Draw, and both run with the label grid just emptied, so
        // signs of an earlier frame do not take up room.
        d.PrepareDraw(&context);
        d.Draw(&context);
    }
    // Chosen by address, so it is right only for the fixture's own two drawers: whatever is not
    // hazmat is taken for trucks.
    RecordingIcons& icons(LinkSignDrawer& d) { return &d == &hazmat ? hazmatIcons : truckIcons; }
    // The screen rectangle's centre of the drawn sign.
    static RectPoint Centre(const LinkSign& s) {
        return RectPoint{(s.rect.left + s.rect.right) / 2, (s.rect.top + s.rect.bottom) / 2};
    }
    // Answers the hit kind, or 0 when nothing was hit; the full mask shuts out no kind. A hit also
    // selects the sign, and GetSelectedLinkName, GetDetailCount and GetDetail then speak of that
    // selection, so a test taps before it asks them.
    uint32_t Tap(LinkSignDrawer& d, RectPoint p) {
        MapHitInfo hit{};
        return uint32_t(d.HitTest(p, &hit, 0xFFFFFFFF));
    }

    // The order of these members matters. The drawers come last because they are built with
    // pointers to the icon sets, and so they are also destroyed first, before the icons, the
    // store, the trip, the cache and the view they point to.
    std::recursive_mutex frameLock;
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    LabelGrid labels;
    LinkCache cache{1 << 20};
    CTrip trip{1};
    AvoidFavorStore store;
    RecordingIcons hazmatIcons{"hazmat_"};
    RecordingIcons truckIcons{"truck_restr_"};
    Hazmat hazmat{&hazmatIcons};
    Trucks trucks{&truckIcons};
};

// The table shows which sign wins. For trucks, bit 0x1 (closed) beats a limit, so 0x21 is
// "notruck"; two limits make "multi"; bit 0x2 takes the sign away even with a height limit beside
// it. For hazardous goods, a code without a word of its own, 40 included, still gets the plain
// "_eu".
TEST(LinkSignNames, IconNamesByCodeAndMask) {
    RecordingIcons hi("hazmat_"), ti("truck_restr_");
    Hazmat h(&hi);
    Trucks t(&ti);
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    // Loaded before any name is asked for, because the names end in the country that LoadResources
    // finds out.
    h.LoadResources(&context);
    t.LoadResources(&context);
    struct Case {
        const LinkSignDrawer* drawer;
        uint16_t mask;
        const char* name; // null: no sign
    } const cases[] = {
        {&h, 0, nullptr},
        {&h, 1, "desig_eu"},
        {&h, 4, "restr_eu"},
        {&h, 16, "_eu"},
        {&h, 31, "restr_eu"},
        {&h, 27, "_eu"},
        {&h, 40, "_eu"},
        {&t, 0, nullptr},
        {&t, 0x20 | 0x80, "multi_eu"},
        {&t, 0x1, "notruck_eu"},
        {&t, 0x21, "notruck_eu"},
        {&t, 0x2 | 0x20, nullptr},
        {&t, 0x100, "weight_per_axle_eu"},
        {&t, 0x10, "weight_eu"},
        {&t, 0x20, "height_eu"},
        {&t, 0x40, "length_eu"},
        {&t, 0x80, "width_eu"},
        {&t, 0x400, nullptr}, // a limit kept is no sign
    };
    for (const Case& c : cases) {
        char name[48] = {};
        const bool got = c.drawer->GetIconName(c.mask, name, sizeof name);
        EXPECT_EQ(got, c.name != nullptr) << c.mask;
        // The buffer is compared only where a sign is expected; what it holds after a false answer
        // is left open.
        if (c.name) EXPECT_STREQ(name, c.name) << c.mask;
    }
    h.country = "";
    h.LoadResources(&context);
    EXPECT_EQ(Narrow(h.Country()), "na") << "no region tables";
}

TEST(LinkSignNames, HazmatStylesAndDetailKeys) {
    // Code 16 has a sign but no highlight style, and -1 says so. Its key list is empty rather than
    // a null pointer, so a caller may walk it without asking first; a code past the table gets the
    // same empty list.
    EXPECT_EQ(HazmatDrawer::StyleOfCode(16), -1);
    EXPECT_EQ(HazmatDrawer::DetailKeys(16)[0], nullptr);
    EXPECT_EQ(HazmatDrawer::DetailKeys(200)[0], nullptr) << "a code above 31";
    EXPECT_EQ(HazmatDrawer::StyleOfCode(7), HazmatDrawer::kExplosive);
    EXPECT_EQ(HazmatDrawer::StyleOfCode(31), HazmatDrawer::kNoRadioExpl);
    const char* const* keys = HazmatDrawer::DetailKeys(18);
    std::vector<std::string> got;
    // The list has no count: a null pointer ends it.
    for (; *keys; ++keys)
        got.push_back(*keys);
    EXPECT_EQ(got, (std::vector<std::string>{"causticprohibited", "explosiveprohibited",
                                             "flammableprohibited", "radioactiveprohibited"}));
}

// The anchor is the middle between the link's middle and its end. For x from 0 to 100 the middle
// is 50 and (100 + 50) / 2 = 75; for y from 0 to 40 it is 20 and (40 + 20) / 2 = 30.
TEST(LinkSignNames, AnchorStandsThreeQuartersAlong) {
    EXPECT_EQ(LinkSignDrawer::Anchor({0, 0}, {100, 40}).x, 75);
    EXPECT_EQ(LinkSignDrawer::Anchor({0, 0}, {100, 40}).y, 30);
    // Negative sums tell division from shifting: a shift rounds down, so x would go from -9 to -5
    // and from -7 to -4, one off the expected -3.
    const GeoPoint neg = LinkSignDrawer::Anchor({-7, -1}, {-2, -4});
    // (-2 + (-9) / 2) / 2 = (-2 - 4) / 2 = -3; (-4 + (-5) / 2) / 2 = (-4 - 2) / 2 = -3: toward zero.
    EXPECT_EQ(neg.x, -3);
    EXPECT_EQ(neg.y, -3);
}

// Three roads, each with a different reason: the first has two limits and code 16, the second is
// closed to trucks and has no code, the third has a mask that gives no truck sign but has code 9.
// So each drawer paints two signs, and not for the same roads.
TEST_F(LinkSignDrawerTest, SignsOfATruckAreDrawnPlacedAndTapped) {
    cache.AdoptEntry(MakeGrid(10, {{At(-1000, 0), At(-600, 0), 0x20 | 0x80, 16},
                                   {At(0, 0), At(400, 0), 0x1, 0},
                                   {At(1000, 0), At(1400, 0), 0x2 | 0x20, 9}}));
    Frame(trucks);
    EXPECT_EQ(truckIcons.painted,
              (std::vector<std::string>{"truck_restr_multi_eu_2d", "truck_restr_notruck_eu_2d"}));
    ASSERT_EQ(trucks.DrawnCount(), 1u) << "a closed road's sign answers no tap";
    // A reference into the drawn list, so it must not be used once trucks has drawn another frame.
    const LinkSign& sign = trucks.Drawn(0);
    EXPECT_EQ(sign.link, 0);
    EXPECT_GT(sign.rect.right - sign.rect.left, 0);
    EXPECT_EQ(Tap(trucks, Centre(sign)), TruckRestrictionDrawer::kHitKind);
    EXPECT_EQ(trucks.SelectedIndex(), 0);
    // The left and top edges belong to the sign; one past the right edge does not.
    EXPECT_EQ(Tap(trucks, RectPoint{sign.rect.left, sign.rect.top}), TruckRestrictionDrawer::kHitKind)
        << "an edge";
    EXPECT_EQ(Tap(trucks, RectPoint{sign.rect.right + 1, sign.rect.top}), 0u);
    CWideString street;
    // The tap just before missed and still left the selection alone, so the name is that of the
    // sign hit earlier.
    ASSERT_TRUE(trucks.GetSelectedLinkName(&street));
    EXPECT_EQ(Narrow(street), "Boulevard du Larvotto");
    // LinkName hands over all 70 characters; the cut to 63 happens in GetSelectedLinkName.
    trucks.name = std::string(70, 'x');
    trucks.GetSelectedLinkName(&street);
    EXPECT_EQ(street.GetLength(), 63u);

    Frame(hazmat);
    // The double underscore comes from joining the prefix "hazmat_" and the plain name "_eu";
    // "_2d" is added for the flat view.
    EXPECT_EQ(hazmatIcons.painted, (std::vector<std::string>{"hazmat__eu_2d", "hazmat_desig_eu_2d"}));
    ASSERT_EQ(hazmat.DrawnCount(), 2u);
    // A highlight needs a style, and code 16 has none, so two signs go with a single line.
    EXPECT_EQ(hazmat.HighlightedCount(), 1u) << "code 16 is not highlighted, 9 is";
    EXPECT_EQ(Tap(hazmat, Centre(hazmat.Drawn(0))), HazmatDrawer::kHitKind);
    EXPECT_EQ(hazmat.GetDetailCount(), 0u) << "code 16 has no details";
    // Selects the other sign, since the details follow the selection: none for code 16, two for
    // code 9. Valid indexes are then 0 and 1, and 2 is refused.
    Tap(hazmat, Centre(hazmat.Drawn(1)));
    ASSERT_EQ(hazmat.GetDetailCount(), 2u);
    CWideString label, text;
    ASSERT_TRUE(hazmat.GetDetail(1, &label, &text));
    EXPECT_EQ(Narrow(text), "<inhalantdesignated>");
    EXPECT_FALSE(hazmat.GetDetail(2, &label, &text));
}

TEST_F(LinkSignDrawerTest, NotATruckDrawsAndHitsNothing) {
    cache.AdoptEntry(MakeGrid(10, {{At(0, 0), At(400, 0), 0x20, 4}}));
    Frame(trucks);
    ASSERT_EQ(trucks.DrawnCount(), 1u);
    // Kept while the sign still stands; after the next frame there is no drawn sign to take it
    // from.
    const RectPoint centre = Centre(trucks.Drawn(0));
    // Visibility is worked out anew in each frame from the trip. Another vehicle type and no trip
    // at all both hide the signs, and the drawn list is emptied as well, so a tap at the old place
    // finds nothing.
    trip.SetOption(TripOption::kVehicleType, 0);
    Frame(trucks);
    EXPECT_FALSE(trucks.IsVisible());
    EXPECT_EQ(trucks.DrawnCount(), 0u);
    EXPECT_EQ(Tap(trucks, centre), 0u);
    trucks.trip = nullptr;
    Frame(trucks);
    EXPECT_FALSE(trucks.IsVisible());
    trucks.trip = &trip;
    trip.SetOption(TripOption::kVehicleType, LinkSignDrawer::kVehicleTruck);
    trucks.SetVisible(false); // hidden by its setting: a truck shows it again at the next frame
    Frame(trucks);
    EXPECT_TRUE(trucks.IsVisible());
}

TEST_F(LinkSignDrawerTest, OverlappingSignsTheFirstInTableOrderWins) {
    // Grids 18 and 9 share bucket 0; 9 came last and comes first. Grid 10 is bucket 1.
    cache.AdoptEntry(MakeGrid(18, {{At(0, 0), At(400, 0), 0x20, 0}}));
    // A frame of its own puts grid 18 into the drawer's table before the others arrive. Adopted
    // together with them, it would not test that a later grid comes ahead of an older one.
    Frame(trucks);
    cache.AdoptEntry(MakeGrid(10, {{At(0, 0), At(400, 0), 0x40, 0}}));
    // Two links at the very same place: within a grid the lower index goes first, so link 0 with
    // its width sign (0x80) is drawn and link 1 with its weight sign (0x10) is not.
    cache.AdoptEntry(MakeGrid(9, {{At(0, 0), At(400, 0), 0x80, 0}, {At(0, 0), At(400, 0), 0x10, 0}}));
    Frame(trucks);
    ASSERT_EQ(trucks.DrawnCount(), 1u);
    EXPECT_EQ(trucks.Drawn(0).gridId, 9u);
    EXPECT_EQ(trucks.Drawn(0).link, 0);
    EXPECT_EQ(truckIcons.painted, (std::vector<std::string>{"truck_restr_width_eu_2d"}));
}

TEST_F(LinkSignDrawerTest, ZoomStepsAndViewModes) {
    cache.AdoptEntry(MakeGrid(10, {{At(0, 0), At(400, 0), 0x20, 4}}));
    // Compare the rows with the first one: step 10 takes away only the truck signs, detail 8 only
    // the highlights of both drawers. The two values are separate and neither stands for the
    // other. Hazardous-material signs are still there at step 10.
    struct Case {
        int32_t step, detail;
        double pitch;
        uint32_t truckSigns, truckLines, hazmatSigns, hazmatLines;
    } const cases[] = {
        // Truck signs from zoom step 11, highlights from detail level 9, never in 3D.
        {12, 12, 0, 1, 1, 1, 1}, {11, 12, 0, 1, 1, 1, 1}, {10, 12, 0, 0, 1, 1, 1},
        {12, 9, 0, 1, 1, 1, 1},  {12, 8, 0, 1, 0, 1, 0},  {12, 12, 8, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // Detail, step and pitch are all set in each round, so no row depends on the one before.
        trucks.detail = hazmat.detail = c.detail;
        trucks.step = hazmat.step = c.step;
        view.SetPerspective(c.pitch);
        Frame(trucks);
        Frame(hazmat);
        const uint32_t truckSigns = c.pitch > 0 ? view.Icons3D().Count() : trucks.DrawnCount();
        EXPECT_EQ(c.pitch > 0 ? trucks.DrawnCount() : truckSigns, c.truckSigns)
            << c.step << " " << c.detail << " " << c.pitch;
        EXPECT_EQ(trucks.HighlightedCount(), c.truckLines) << c.step << " " << c.detail << " " << c.pitch;
        EXPECT_EQ(hazmat.DrawnCount(), c.hazmatSigns) << c.step << " " << c.detail << " " << c.pitch;
        EXPECT_EQ(hazmat.HighlightedCount(), c.hazmatLines) << c.step << " " << c.detail << " " << c.pitch;
    }
}

// GridsMade counts up over the drawer's life. One grid and two frames make 1; a second grid makes
// 2; a changed truck height makes both again, 2 + 2 = 4. Signs depend on the truck's size, so
// keeping the old ones after such a change would show the wrong limits.
TEST_F(LinkSignDrawerTest, GridsAreMadeOnceAndAgainForAnotherTruck) {
    cache.AdoptEntry(MakeGrid(10, {{At(0, 0), At(400, 0), 0x20, 0}}));
    Frame(trucks);
    Frame(trucks);
    EXPECT_EQ(trucks.GridsMade(), 1u);
    cache.AdoptEntry(MakeGrid(11, {{At(-800, 0), At(-400, 0), 0x40, 0}}));
    Frame(trucks);
    EXPECT_EQ(trucks.GridsMade(), 2u) << "only the grid that entered";
    EXPECT_EQ(trucks.TableSigns(11), 1);
    trip.SetOption(TripOption::kHeight, 1772);
    Frame(trucks);
    EXPECT_EQ(trucks.GridsMade(), 4u) << "a new height makes every grid's signs again";
    CDynArray<uint32_t> gone;
    gone.Append(10);
    cache.DropGrids(gone);
    Frame(trucks);
    EXPECT_EQ(trucks.TableGrids(), 1u);
    // -1 means a grid the table does not hold, as distinct from 0, a grid without signs.
    EXPECT_EQ(trucks.TableSigns(10), -1);
}

TEST_F(LinkSignDrawerTest, MarkedLinksOfTheirKindInTheirStyle) {
    cache.AdoptEntry(MakeGrid(10, {{At(0, 0), At(400, 0), 0x20, 4}, {At(800, 0), At(1200, 0), 0x40, 0}}));
    const int32_t group = store.NewGroup("test");
    // Link 1 has hazardous-material code 0 and so no sign of its own, yet it is marked: the mark
    // comes from the store's entry, and the kind in that entry decides which drawer counts it.
    store.AddLink(group, 1, 10, 1, kAvoidFavorCostingMask, HazmatDrawer::kPermitKind, false);
    store.AddLink(group, 2, 10, 0, kAvoidFavorCostingMask, TruckRestrictionDrawer::kOverrideKind, false);
    // The grid has links 0 and 1 only, so index 40 must be dropped before it is used to reach into
    // the link table.
    store.AddLink(group, 3, 10, 40, kAvoidFavorCostingMask, TruckRestrictionDrawer::kOverrideKind, false);
    Frame(hazmat);
    Frame(trucks);
    EXPECT_EQ(hazmat.MarkedCount(), 1u);
    EXPECT_EQ(trucks.MarkedCount(), 1u) << "the entry past the grid's links is no road";

    // More entries than the stack holds: all of them come, from the heap.
    std::vector<LinkSpec> many;
    for (int32_t i = 0; i < 600; ++i) many.push_back({At(0, i), At(400, i), 0x20, 4});
    cache.AdoptEntry(MakeGrid(11, many));
    for (uint16_t l = 0; l < 600; ++l)
        store.AddLink(group, 100 + l, 11, l, kAvoidFavorCostingMask, HazmatDrawer::kPermitKind, false);
    Frame(hazmat);
    // The count is that of the latest frame: the first entry and the 600 new ones, 601. Were it
    // added up over frames, the mark of the first frame would be in it twice.
    EXPECT_EQ(hazmat.MarkedCount(), 1u + 600u);
}

// Lengths come back in tenths of an inch: 177 in is 1770 and reads 14 x 12 + 9; 52 ft is 52 x 12 x
// 10 = 6240. Weights stay in tens of pounds, with 2000 pounds to the ton: 2646 is 26460 lbs, 13 x
// 2000 + 460, and 2205 is 22050 lbs, 11 x 2000 + 50.
TEST_F(LinkSignDrawerTest, DimensionTextsOfTheLimits) {
    LinkTruckRecord truck{};
    truck.heightLimit = 177; // inches
    truck.widthLimit = 98;
    truck.lengthLimit = 52;   // feet
    truck.weightLimit = 2646; // tens of pounds
    // The axle limit has a record of its own; bit 0x100 reads it, the other limits read the truck
    // record.
    WeightPerAxleRecord axle{};
    axle.limit = 2205;
    struct Case {
        uint16_t bit;
        int32_t value;
        const char* text; // in the user's units: feet, tons and pounds without a store
    } const cases[] = {
        {0x20, 1770, "14 ft 9 in"},    {0x80, 980, "8 ft 2 in"},     {0x40, 6240, "52 ft"},
        {0x10, 2646, "13 t 460 lbs"},  {0x100, 2205, "11 t 50 lbs"},
    };
    for (const Case& c : cases) {
        CWideString text;
        EXPECT_EQ(trucks.GetDetailValue(truck, axle, c.bit, &text), c.value) << c.bit;
        EXPECT_EQ(Narrow(text), c.text) << c.bit;
    }
    // Bits that carry no dimension answer -1, and the text pointer may then be null.
    EXPECT_EQ(trucks.GetDetailValue(truck, axle, 0x1, nullptr), -1);
    EXPECT_EQ(trucks.GetDetailValue(truck, axle, 0x200, nullptr), -1);
}

// Taps, the street and the details asked for from another thread while frames rebuild the drawn list:
// both sides hold the view's frame lock, so a tap never reads a list being emptied.
TEST_F(LinkSignDrawerTest, TapsDuringFramesConcurrent) {
    cache.AdoptEntry(MakeGrid(10, {{At(0, 0), At(400, 0), 0x20, 9}, {At(-1000, 0), At(-600, 0), 0x80, 4}}));
    // One frame before the thread starts, so there is a sign whose centre can be tapped.
    Frame(hazmat);
    ASSERT_EQ(hazmat.DrawnCount(), 2u);
    const RectPoint centre = Centre(hazmat.Drawn(0));
    constexpr int kRounds = 200;
    std::thread frames([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Held around the whole frame, not just around parts of it; between emptying and
            // refilling the list a tap would otherwise find it half built.
            view.LockFrame(true);
            Frame(hazmat);
            view.LockFrame(false);
        }
    });
    uint32_t hits = 0;
    for (int i = 0; i < kRounds; ++i) {
        if (Tap(hazmat, centre) == HazmatDrawer::kHitKind) ++hits;
        CWideString street, label, text;
        hazmat.GetSelectedLinkName(&street);
        // The answers are not checked, because a frame may come between any two calls and change
        // what is selected. What counts is that each call copes with that.
        for (uint32_t d = 0; d < hazmat.GetDetailCount(); ++d)
            hazmat.GetDetail(d, &label, &text);
    }
    // Joined before the fixture's members go away, as the thread uses them. Nothing between start
    // and join may return early, so no ASSERT stands there: destroying a running std::thread ends
    // the process.
    frames.join();
    EXPECT_GT(hits, 0u);
}

} // namespace
