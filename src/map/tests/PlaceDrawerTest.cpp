// The place drawer over places of the test's own, with the icons it draws written down.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "dqorutil/CEventPayload.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/PlaceDrawer.h"
#include "map/PoiIconSet.h"
#include "map/StopDrawer.h"
#include "poi/POIRecords.h"

namespace {

constexpr int32_t kX = maptest::kMonacoX;
constexpr int32_t kY = maptest::kMonacoY;
constexpr uint32_t kGrid = 0x00000101;
constexpr uint16_t kFuel = 7, kFood = 9, kCity = 100, kPlace = 700;

class FakeSource : public PlaceSource {
public:
    // Pairs of category and priority. A lower priority sorts first within a cell, and 255 marks
    // the categories whose places are gathered into groups.
    std::vector<POIMapLevelEntry> categories = {{kFuel, 3}, {kFood, 255}, {kCity, 1}, {kPlace, 1}};
    struct Place {
        uint32_t grid;
        uint16_t category;
        GeoPoint at;
        int32_t index;
        std::string name;
    };
    std::vector<Place> places;
    std::vector<uint32_t> grids = {kGrid};
    int searches = 0, loads = 0;

    // Gives the same categories whatever level is asked for. The highest id reported, 800, lies
    // above every category used here.
    void CollectCategories(uint8_t, CDynArray<POIMapLevelEntry>& out, uint16_t* maxId) override {
        out.SetCount(0);
        for (const auto& c : categories)
            out.Append(c);
        *maxId = 800;
    }
    // A place is returned when both its grid and its category were asked for. Records are new
    // objects left to the caller and carry no name; names come from LoadRecord.
    void Search(const CDynArray<uint32_t>& in, const CDynArray<uint16_t>& cats,
                CDynArray<POIPlainRecord*>& out) override {
        ++searches;
        for (const Place& p : places) {
            bool grid = false, cat = false;
            for (uint32_t i = 0; i < in.Count(); ++i)
                grid |= in[i] == p.grid;
            for (uint32_t i = 0; i < cats.Count(); ++i)
                cat |= cats[i] == p.category;
            if (!grid || !cat) continue;
            // The 5 is the same for every record and comes back in word 6 of a tap's hit.
            auto* r = new POIPlainRecord(p.index, 5);
            r->typeCode = p.category;
            r->x = p.at.x;
            r->y = p.at.y;
            r->gridId = int32_t(p.grid);
            out.Append(r);
        }
    }
    // Finds the place by its index and fills in the name, or returns 0 when no place has it.
    // Failed loads are counted too.
    int32_t LoadRecord(POIRecord& record) override {
        ++loads;
        for (const Place& p : places)
            if (p.index == record.poiIndex) {
                record.SetName(p.name.c_str(), int32_t(p.name.size()));
                return 1;
            }
        return 0;
    }
    // Ignores the grids passed in and answers with the test's own list, so a test brings a grid
    // into view by changing that list.
    void Level0Grids(const CDynArray<uint32_t>&, CDynArray<uint32_t>& out) override {
        out.SetCount(0);
        for (uint32_t g : grids)
            out.Append(g);
    }
    uint32_t GridAtPoint(GeoPoint) override { return kGrid; }
};

// Every icon exists, 20 pixels square; what is drawn is written down.
class RecordingIcons : public PoiIconSet {
public:
    std::vector<std::string> drawn;

protected:
    int32_t Setting(const char*, int32_t fallback) override { return fallback; }
    // PaintImage is not told the name, so the last one looked up is kept for it. The record is
    // right as long as each lookup is followed by its own paint.
    ImageRef* FindImage(const char* name) override {
        m_image.width = 60;
        m_image.height = 20;
        m_last = name;
        return &m_image;
    }
    void CategoryIconName(uint16_t category, char* out, uint32_t capacity) override {
        std::snprintf(out, capacity, "cat%u", unsigned(category));
    }
    bool ScreenScaling() override { return false; }
    // Positions are written as offsets from Monaco's centre, which keeps the expected strings
    // short.
    void PaintImage(MapContext*, GeoPoint world, ImageRef*, const Rect&, int32_t, bool) override {
        drawn.push_back(m_last + "@" + std::to_string(world.x - kX) + "," + std::to_string(world.y - kY));
    }

private:
    ImageRef m_image;
    std::string m_last;
};

class TestPlaces : public PlaceDrawer {
public:
    TestPlaces(PlaceSource* source, PoiIconSet* icons) : PlaceDrawer(source, icons) {}
    std::map<std::string, int32_t> settings;

protected:
    // Looks at the key alone and ignores the section, so a test can set a value without knowing
    // where the drawer reads it from.
    int32_t Setting(const char*, const char* key, int32_t fallback) override {
        const auto it = settings.find(key);
        return it == settings.end() ? fallback : it->second;
    }
    int32_t ScaleX(int32_t length) override { return length; }
    uint32_t ItemLimit() override { return 3000; }
    bool Landmarks3D() override { return landmarksRendered; }

public:
    bool landmarksRendered = false;
};

class PlaceDrawerTest : public ::testing::Test {
protected:
    void SetUp() override { Look(240, 320, 4000); }
    // The height keeps the screen's proportions: 4000 x 320 / 240 = 5333. The product is taken in
    // 64 bits because the widest view used here, 40000000 x 320, would overflow 32.
    void Look(int32_t w, int32_t h, int32_t width) {
        maptest::Frame(view, w, h, kX, kY, width, int32_t(int64_t(width) * h / w));
        const Rect screen = maptest::Screen(w, h);
        // The context's bounds are derived after the view is framed; otherwise they would still
        // describe the previous frame.
        context.UpdateWorldBounds(&screen);
    }
    // One whole frame in the drawer's order of calls: begin, prepare, draw. The record is cleared
    // first, so it holds this frame's icons alone.
    void Frame() {
        drawer.SetView(&view);
        icons.drawn.clear();
        drawer.BeginDraw();
        drawer.PrepareDraw(&context);
        drawer.Draw(&context);
    }
    // A screen point's world point.
    GeoPoint At(int32_t x, int32_t y) const {
        // The world point belongs to the framing at the time of the call; after another Look it
        // lies at a different pixel.
        GeoPoint s{x, y}, w;
        view.ScreenToWorld(&s, &w, 1);
        return w;
    }
    GeoPoint ScreenOf(GeoPoint world) const {
        GeoPoint s;
        view.WorldToScreen(&world, &s, 1);
        return s;
    }

    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    FakeSource source;
    RecordingIcons icons;
    // Declared last because it is built with the addresses of the source and the icons, and so it
    // is also destroyed before them.
    TestPlaces drawer{&source, &icons};
};

TEST_F(PlaceDrawerTest, CellsFollowTheScreenAndTheViewIsCoveredByPowersOfTwo) {
    Frame();
    EXPECT_EQ(drawer.CellsPerSide(), 20u) << "320 / 20 = 16 cells, times 5 / 4";
    EXPECT_EQ(drawer.CellCount(), 400u);
    const Rect& area = drawer.CellArea();
    const Rect& visible = view.VisibleRect();
    // The view is about 5333 high. Twenty cells of 256 would reach 5120 and fall short, so the
    // cell size that meets the checks below is 512, reaching 10240.
    const int64_t size = int64_t(1) << drawer.CellShift();
    // The area starts on a multiple of the cell size, so cell borders stay at fixed world
    // positions when the view moves a little.
    EXPECT_EQ(area.left % size, 0);
    EXPECT_EQ(area.right - area.left, size * 20);
    EXPECT_LE(area.left, visible.left);
    EXPECT_GE(area.right, visible.right);
    EXPECT_LE(area.top, visible.top);
    EXPECT_GE(area.bottom, visible.bottom);
    EXPECT_LT(size / 2 * 20, int64_t(visible.bottom - visible.top) * 3 / 2)
        << "the smallest power that covers";
}

TEST_F(PlaceDrawerTest, PlacesShowAloneOrAsAGroupAtTheirMean) {
    const GeoPoint a = At(40, 40), b = At(200, 280);
    source.places = {
        {kGrid, kFuel, a, 1, "Fuel"},
        {kGrid, kFood, b, 2, "Food one"},
        {kGrid, kFuel, {b.x + 4, b.y + 6}, 3, "Fuel two"},
        {kGrid, kCity, At(120, 40), 4, "Town"},
        {kGrid, kPlace, At(120, 200), 5, "Hamlet"},
    };
    Frame();
    // All five places are cached, including the two that are never drawn; these are left out
    // later, when the cells are drawn.
    EXPECT_EQ(drawer.CachedItems(), 5u);
    ASSERT_EQ(icons.drawn.size(), 2u) << "cities and other populated places are never drawn";
    // Cells are drawn from the last (north) to the first. The food place (priority 255) sorts after
    // the fuel (3): that cell shows the fuel place alone.
    EXPECT_EQ(icons.drawn[0], "poi_cat7_2d@" + std::to_string(a.x - kX) + "," + std::to_string(a.y - kY));
    EXPECT_EQ(icons.drawn[1],
              "poi_cat7_2d@" + std::to_string(b.x + 4 - kX) + "," + std::to_string(b.y + 6 - kY));

    // With the fuel place in the group category too, the cell is a group of two at the mean.
    source.categories = {{kFuel, 255}, {kFood, 255}};
    drawer.OnEvent(22, nullptr); // no payload: not for the map
    ValueEventPayload drawnBit(1);
    drawer.OnEvent(23, &drawnBit);
    Frame();
    // The first icon is the lone fuel place, which keeps its own icon although its priority is now
    // 255. The group adds two icons at one point, the second carrying the count. The mean of
    // offsets (0, 0) and (4, 6) is (2, 3).
    ASSERT_EQ(icons.drawn.size(), 3u);
    EXPECT_EQ(icons.drawn[1],
              "poi_group_2d@" + std::to_string(b.x + 2 - kX) + "," + std::to_string(b.y + 3 - kY));
    EXPECT_EQ(icons.drawn[2],
              "poi_cluster_2d_2@" + std::to_string(b.x + 2 - kX) + "," + std::to_string(b.y + 3 - kY));
    EXPECT_EQ(drawer.GroupIconsDrawn(), 1u);
}

TEST_F(PlaceDrawerTest, APlaceOnAStopIsHidden) {
    const GeoPoint a = At(40, 40);
    source.places = {{kGrid, kFuel, a, 1, "Fuel"}};
    auto* stops = HeapNew<StopDrawer>();
    stops->AddRef();
    stops->SetName(StopDrawer::kName);
    MapDrawer* root = HeapNew<MapDrawer>();
    root->AddRef();
    // The drawer is a member of the fixture, not a heap object. This extra reference is the one
    // the root drops when it releases its children, so the count does not reach zero there.
    drawer.AddRef();
    root->AddChild(stops);
    root->AddChild(&drawer);
    drawer.SetParent(root);
    StopRecord stop{};
    // The stop has exactly the place's coordinates. Moving it by a single micro-degree further
    // down is enough to bring the place back, so nearness does not count.
    stop.Longitude = a.x;
    stop.Latitude = a.y;
    stops->SetStops(&stop, 1);
    Frame();
    EXPECT_TRUE(icons.drawn.empty());
    stop.Longitude += 1;
    stops->SetStops(&stop, 1);
    // The view is unchanged, so the event is sent to have the moved stop taken into account.
    drawer.OnEvent(23, nullptr);
    Frame();
    EXPECT_EQ(icons.drawn.size(), 1u);
    stops->Release();
    // The root releases its children; the drawer is the test's own.
    root->Release();
    // The root is gone by now, so the drawer must not keep pointing to it.
    drawer.SetParent(nullptr);
}

TEST_F(PlaceDrawerTest, FarOutNothingIsDrawnAndTheCacheStaysUntilSixFramesWithoutPlaces) {
    source.places = {{kGrid, kFuel, At(40, 40), 1, "Fuel"}};
    Frame();
    ASSERT_EQ(drawer.CachedItems(), 1u);
    Look(240, 320, 40000000);
    // Makes sure the view has really reached the radius at which places are given up, so the
    // checks below do not pass for another reason.
    ASSERT_GE(view.ZoomRadius(), 250000);
    Frame();
    EXPECT_TRUE(drawer.TooFarOut());
    EXPECT_TRUE(icons.drawn.empty());
    EXPECT_EQ(drawer.CachedItems(), 1u) << "far out keeps the caches";

    // A frame that shows places again sets the idle count back to 0, so the loop below counts its
    // six frames from the start.
    Look(240, 320, 4000);
    Frame();
    // Switches the places off without moving the view. Five such frames keep the cached place and
    // the sixth lets it go.
    drawer.settings["DisplayPOIs"] = 0;
    for (int frame = 1; frame <= 6; ++frame) {
        Frame();
        EXPECT_TRUE(icons.drawn.empty());
        EXPECT_EQ(drawer.CachedItems(), frame < 6 ? 1u : 0u) << "frame " << frame;
    }
}

TEST_F(PlaceDrawerTest, PlacesAreSearchedOnlyForGridsAndCategoriesThatCameIntoView) {
    source.places = {{kGrid, kFuel, At(40, 40), 1, "Fuel"}, {kGrid + 1, kFuel, At(200, 280), 2, "Other"}};
    Frame();
    EXPECT_EQ(source.searches, 1);
    // Each Look uses a slightly different width, so the drawer sees a new area every time and has
    // to decide again what to search.
    Look(240, 320, 4100); // a new view area, the same grid
    Frame();
    EXPECT_EQ(source.searches, 2) << "the retained grid's categories without places are asked once";
    Look(240, 320, 4200);
    Frame();
    EXPECT_EQ(source.searches, 2) << "now every category has its block";
    // The second place was in the source all along, but its grid was not listed. Listing it costs
    // one more search, and both places are then drawn.
    source.grids = {kGrid, kGrid + 1};
    Look(240, 320, 4300);
    Frame();
    EXPECT_EQ(source.searches, 3);
    EXPECT_EQ(icons.drawn.size(), 2u);
}

TEST_F(PlaceDrawerTest, ATapGivesThePlaceAndItsCellsText) {
    const GeoPoint a = At(40, 40), b = At(200, 280);
    source.categories = {{kFuel, 3}, {kFood, 255}};
    source.places = {
        {kGrid, kFuel, a, 1, "Fuel"}, {kGrid, kFood, b, 2, "Cafe"}, {kGrid, kFood, {b.x + 3, b.y}, 3, "Bar"}};
    Frame();
    const GeoPoint sa = ScreenOf(a);
    MapHitInfo hit{};
    // The tap is 3 pixels off in both directions, well inside an icon 20 pixels square.
    EXPECT_EQ(drawer.HitTest({sa.x + 3, sa.y - 3}, &hit, 8), 8);
    // Word 4 is the index of the place and word 3 its grid. A group has no single place and gives
    // -1 in word 4.
    EXPECT_EQ(int32_t(hit.words[4]), 1);
    EXPECT_EQ(int32_t(hit.words[6]), 5);
    EXPECT_EQ(hit.words[3], kGrid);
    POIRecord record;
    EXPECT_EQ(drawer.GetPlace(&hit, &record), 1);
    EXPECT_STREQ(record.Name(), "Fuel");
    CWideString text;
    EXPECT_EQ(drawer.GetCellText(&hit, &text), 1);
    EXPECT_EQ(std::u16string(text.GetBuffer()), u"Fuel");

    const GeoPoint sb = ScreenOf(b);
    MapHitInfo group{};
    EXPECT_EQ(drawer.HitTest({sb.x, sb.y}, &group, 8), 8);
    EXPECT_EQ(int32_t(group.words[4]), -1);
    const int loads = source.loads;
    POIRecord none;
    EXPECT_EQ(drawer.GetPlace(&group, &none), 2) << "a group answers its count";
    EXPECT_EQ(source.loads, loads) << "and loads nothing";
    CWideString names;
    // The cell's text does load the names, joined by a bar in the order of the places, and the
    // return value is the number of places.
    EXPECT_EQ(drawer.GetCellText(&group, &names), 2);
    EXPECT_EQ(std::u16string(names.GetBuffer()), u"Cafe | Bar");

    MapHitInfo miss{};
    EXPECT_EQ(drawer.HitTest({120, 160}, &miss, 8), 0);
    // Word 5 is the index of the cell. A miss sets it to -1, which makes GetPlace answer -1 as
    // well.
    EXPECT_EQ(int32_t(miss.words[5]), -1);
    EXPECT_EQ(drawer.GetPlace(&miss, &record), -1);
    EXPECT_EQ(drawer.GetPlace(nullptr, &record), kMapErrorMissingArgument);
    MapHitInfo outside{};
    // The view has 400 cells, so this index is far out of range and must be refused before it is
    // used to look up a cell.
    outside.words[5] = 100000;
    EXPECT_EQ(drawer.GetCellText(&outside, &names), -1) << "an index past the cells";
    EXPECT_EQ(drawer.HitTest({sa.x, sa.y}, &miss, 16), 0) << "not asked for places";
}

TEST_F(PlaceDrawerTest, ALongCellTextEndsInAnEllipsis) {
    const GeoPoint b = At(200, 280);
    source.categories = {{kFood, 255}};
    // The places lie within 7 micro-degrees of each other, less than half a pixel at this zoom,
    // and share a cell. Uncut, their text would be 8 x 20 + 7 x 3 = 181 characters.
    for (int i = 0; i < 8; ++i)
        source.places.push_back({kGrid, kFood, {b.x + i, b.y}, i + 1, std::string(20, char('a' + i))});
    Frame();
    const GeoPoint sb = ScreenOf(b);
    MapHitInfo hit{};
    ASSERT_EQ(drawer.HitTest({sb.x + 1, sb.y}, &hit, 8), 8);
    CWideString text;
    // The return value still counts all eight places although the text is cut.
    EXPECT_EQ(drawer.GetCellText(&hit, &text), 8);
    const std::u16string t(text.GetBuffer());
    EXPECT_LT(t.size(), 126u);
    EXPECT_EQ(t.substr(t.size() - 3), u"...");
}

} // namespace

namespace {

// A pitched view whose tree has a "Building" layer rendering its landmarks shows them instead of the
// places; flat, without rendered landmarks or with them switched off, the places show.
TEST_F(PlaceDrawerTest, RenderedLandmarksOfABuildingLayerHideThePlacesOfAPitchedView) {
    source.places = {{kGrid, kFuel, At(120, 200), 1, "Fuel"}};
    MapDrawer* root = HeapNew<MapDrawer>();
    root->AddRef();
    MapDrawer* building = HeapNew<MapDrawer>();
    building->AddRef();
    building->SetName("Building");
    root->AddChild(building);
    // The drawer gets the parent but is not added as its child, so the root will not release it
    // and no extra reference is needed here.
    drawer.SetParent(root);
    const struct {
        const char* name;
        double pitch;
        bool rendered;
        int32_t display;
        bool shown;
    } cases[] = {
        {"pitched, rendered", 8, true, 1, false},
        {"flat", 0, true, 1, true},
        {"not rendered", 8, false, 1, true},
        {"switched off", 8, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetPerspective(c.pitch);
        drawer.landmarksRendered = c.rendered;
        drawer.settings["Display3DLandmarks"] = c.display;
        Frame();
        // The first case leaves the idle count above 0, so the next one also shows that a frame
        // with places sets it back.
        EXPECT_EQ(drawer.IdleFrames() == 0, c.shown) << "a frame without places counts as idle";
    }
    // Cleared before the root is released, so the drawer never holds a pointer to a deleted
    // parent.
    drawer.SetParent(nullptr);
    building->Release();
    root->Release();
}

} // namespace
