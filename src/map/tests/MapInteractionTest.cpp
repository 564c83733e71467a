// The map's touch handler over maps of a module of the test's own: message sequences sent through
// MapControl_HandleMessage with what each does to the map (its centre, extent, drag state, band,
// tool tip, draw flags), the avoid/favour store and the reports that reach the callback. Hits come
// from a drawer of boxes the test lays out; the street names, snaps, places and towns behind them from
// the interaction's sources.
#include "map/tests/MapInstanceTestSupport.h"
#include "map/tests/MapViewTestSupport.h"

#include <cmath>
#include <map>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "map/MapInteraction.h"
#include "map/ShapeDrawer.h"
#include "platform/window/Window.h"
#include "trip/AvoidFavorStore.h"

namespace {

using maptest::MapInstanceFixture;
using maptest::Point;
namespace win = platform::window;

// The constructor centres the test map here, and the place source answers a point 100 units east
// of it.
constexpr int32_t kCentreX = 7420000, kCentreY = 43740000;
// The grid half of a link's identity. Road boxes carry it in w2, the snap sources write it to
// Grid[0] and LinkFlags asks the store with it; if these differed, a link just marked would read
// as free.
constexpr uint32_t kGrid = 0x2A1;

// A box of the screen that answers hits of one kind with the given words.
struct HitBox {
    // Tested as a bit against the caller's mask, then handed back whole in words[0].
    uint32_t kind;
    int32_t x0, y0, x1, y1;
    // Copied to words 2, 3 and 5 of the hit. Road boxes put the grid in w2 and the link number in
    // w3; the hold test also fills w5.
    uint32_t w2 = 0, w3 = 0, w5 = 0;
};
// The drawer is made from its type name alone, so a test cannot hand it a list; it reads this
// static one instead. The list outlives a test, which is why the fixture clears it in both
// constructor and destructor.
std::vector<HitBox>& Boxes() {
    static std::vector<HitBox> boxes;
    return boxes;
}

class BoxDrawer final : public MapDrawer {
public:
    int HitTest(RectPoint p, MapHitInfo* hit, uint32_t kindMask) override {
        for (const HitBox& b : Boxes()) {
            // Edges count as inside: a box from 50 to 60 answers at 50 and at 60. A box whose kind
            // is masked out is passed over, so a later one under the same point can still answer;
            // otherwise the first in the list wins.
            if (!(kindMask & b.kind) || p.x < b.x0 || p.x > b.x1 || p.y < b.y0 || p.y > b.y1) continue;
            hit->words[0] = b.kind;
            hit->words[2] = b.w2;
            hit->words[3] = b.w3;
            hit->words[5] = b.w5;
            return 1;
        }
        return 0;
    }
};

// Counts the throw's frames (event 71) and stops the glide at its first.
class ThrowStopper final : public CEventListener {
public:
    static constexpr uint32_t kIds[] = {71};
    // Subscribed for exactly its own lifetime, so a listener declared inside a loop body counts
    // the frames of that one pass.
    ThrowStopper() : CEventListener(kIds, 1) { Subscribe(); }
    ~ThrowStopper() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload* payload) override {
        ++events;
        // The answer travels back in the payload, not in the return value, which stays 0. A value
        // that is already non-zero is left alone. The cast relies on event 71 carrying a
        // ValueEventPayload.
        if (auto* value = static_cast<ValueEventPayload*>(payload); value && value->value == 0)
            value->value = 1;
        return 0;
    }
    int events = 0;
};

// One test's answers and records. The interaction's callback and sources are plain functions
// without captures, so they reach this through their ctx pointer.
struct World {
    std::vector<std::string> reports;
    std::vector<std::string> timers;
    std::vector<std::string> events;
    // Keyed by link number alone; the street name source ignores the grid. A link with no entry
    // gets an empty name.
    std::map<uint32_t, std::u16string> names; // link -> street name
    StopRecord city = {};
    std::string placeName = "Musée Océanographique";
    // When false, both snap sources return 0 and leave the stop record untouched.
    bool snaps = true;
    AvoidFavorStore store;
};

// Returns an empty string when there is no narrow text, since a std::string must not be built from
// null. The result is a copy, so it survives the local wide string.
std::string Narrow(const char16_t* text) {
    CWideString w;
    w.Assign(text);
    return w.GetNarrowText() ? w.GetNarrowText() : "";
}

class MapInteractionTest : public MapInstanceFixture {
protected:
    MapInteractionTest() {
        // Set before the map is created: without this hook the type "Boxes" would fall through to
        // a plain MapDrawer and no box would be asked. The base fixture's destructor sets the hook
        // back to null.
        maptest::ExtraTestDrawer() = [](const std::string& t) -> MapDrawer* {
            return t == "Boxes" ? maptest::Held<BoxDrawer>() : nullptr;
        };
        Drawer("Network", 1);
        // Of the four sections this one alone gets a HitOrder, because Drawer() writes that
        // setting only when it is not zero.
        Drawer("Boxes", 2, 1);
        Drawer("Shape", 3);
        Drawer("ToolTip", 4);
        Boxes().clear();
        ResetStopRecord(&world.city);
        id = Create();
        MapInstance* map = MapControl_Acquire(*module, id);
        // The size fixes the screen's middle at 160,100, which the pinch and rotate tests count
        // on.
        map->Resize(320, 200);
        map->Release();
        const GeoPoint centre = {kCentreX, kCentreY};
        EXPECT_EQ(MapControl_SetCenter(*module, id, &centre, 1.0f), 0);
        touch = MapControl_GetInteraction(*module);
        EXPECT_NE(touch, nullptr);
        // A gtest ASSERT returns from the function and cannot be used in a constructor, so the
        // check is an EXPECT followed by a return. The pointer then stays null, and the first test
        // asserts on it.
        if (touch == nullptr) return;
        touch->SetCallback(&Record, &world);
        touch->SetSources(Sources());
        Touch().SetMouseMode(id, kMouseModeDragMap);
        // Tests change these settings, so they are written anew for each one rather than taken as
        // defaults.
        Config_SetUserInt("Mouse", "EnableMousePopups", 1);
        Config_SetUserInt("Features", "MapAllowThrow", 1);
        Config_SetUserInt("Mouse", "LinkIDSet", 0);
        Config_SetUserInt("User Settings", "SnapToStreet", 0);
    }
    ~MapInteractionTest() override {
        Boxes().clear();
        // Covers the second map that one test creates, and also runs for ids that do not exist or
        // were destroyed by the test itself. The world member is still alive here, as it is
        // destroyed after this body.
        for (int map = 1; map <= 2; ++map)
            MapControl_Destroy(*module, map);
    }

    // Turns a report into one line, such as "514 map 1 at 115,115", with ": name" added when the
    // data is a stop. Answers 1 for every report.
    static int Record(void* ctx, const MapInteractionReport& r) {
        auto* w = static_cast<World*>(ctx);
        std::string line = std::to_string(r.code) + " map " + std::to_string(r.mapId) + " at " +
                           std::to_string(r.x) + "," + std::to_string(r.y);
        // What data points to depends on the code and the mode: a selection in a rectangle mode
        // carries a rectangle, so reading it as a StopRecord would be wrong. Null data simply adds
        // no name, as in "1052 map 1 at 0,0".
        if (r.data && (r.code == kMapReportHeld || r.code == kMapReportPicked ||
                       (r.code == kMapReportSelection && r.mode == kMouseModeAddPlaces)))
            line += ": " + Narrow(static_cast<const StopRecord*>(r.data)->Name);
        w->reports.push_back(line);
        return 1;
    }
    MapInteractionSources Sources() {
        MapInteractionSources s;
        s.ctx = &world;
        // Answers the asked point itself as the snapped one, on link 3 of kGrid, so a test can
        // predict the result from its input.
        s.snapAndName = [](void* ctx, int32_t lon, int32_t lat, StopRecord* stop) {
            auto* w = static_cast<World*>(ctx);
            if (!w->snaps) return 0;
            stop->Longitude = lon;
            stop->Latitude = lat;
            stop->Grid[0] = int32_t(kGrid);
            stop->Link[0] = 3;
            const char16_t name[] = u"Boulevard Princesse Charlotte";
            // std::end of the array lies past its terminating zero, so the copy ends the name as
            // well.
            std::copy(std::begin(name), std::end(name), stop->Name);
            return 1;
        };
        // Unlike snapAndName this leaves the link and the name as they were, so a name seen after
        // it came from elsewhere.
        s.snapToRoad = [](void* ctx, int32_t lon, int32_t lat, StopRecord* stop) {
            if (!static_cast<World*>(ctx)->snaps) return 0;
            stop->Longitude = lon;
            stop->Latitude = lat;
            stop->Grid[0] = int32_t(kGrid);
            return 1;
        };
        s.streetName = [](void* ctx, uint32_t, int32_t link, char16_t* out, int32_t units) {
            auto* w = static_cast<World*>(ctx);
            const auto it = w->names.find(uint32_t(link));
            const std::u16string name = it == w->names.end() ? u"" : it->second;
            // Keeps one unit for the terminator, so units must be at least 1. The cut is by units
            // and may split a surrogate pair.
            const int32_t n = std::min<int32_t>(int32_t(name.size()), units - 1);
            std::copy(name.begin(), name.begin() + n, out);
            out[n] = 0;
            return n;
        };
        // The key is its own translation, widened character by character, so text built from a key
        // can be compared with the key.
        s.translate = [](void*, const char* key, char16_t* out, int32_t units) {
            int32_t i = 0;
            for (; key[i] && i < units - 1; ++i)
                out[i] = char16_t(key[i]);
            out[i] = 0;
        };
        s.place = [](void* ctx, MapModule&, int32_t, const MapHitInfo&, char* name, int32_t bytes,
                     GeoPoint* where) {
            std::snprintf(name, size_t(bytes), "%s", static_cast<World*>(ctx)->placeName.c_str());
            *where = GeoPoint{kCentreX + 100, kCentreY};
            return true;
        };
        s.cityStop = [](void* ctx, MapModule&, int32_t, const MapHitInfo&, StopRecord* out) {
            *out = static_cast<World*>(ctx)->city;
            return 0;
        };
        s.cleanup = [](void*, StopRecord*, int32_t, int32_t) {};
        // The interaction writes into the same store that LinkFlags reads, so a tap's effect shows
        // without going through a file.
        s.avoidStore = [](void* ctx) { return &static_cast<World*>(ctx)->store; };
        // Logged as window:timer:milliseconds, for example "77:1001:3".
        s.rearmTimer = [](void* ctx, uintptr_t window, uint32_t timer, uint32_t ms) {
            static_cast<World*>(ctx)->timers.push_back(std::to_string(window) + ":" + std::to_string(timer) +
                                                       ":" + std::to_string(ms));
        };
        s.sendEvent = [](void* ctx, uint32_t event, const uint32_t* value) {
            // An event without a value is logged as its bare number, "85", which keeps it apart
            // from one sent with a value, "87 67108864".
            static_cast<World*>(ctx)->events.push_back(
                std::to_string(event) + (value ? " " + std::to_string(*value) : std::string()));
        };
        return s;
    }

    // A map of 0 stands for the fixture's own, which works because ids here start at 1. Point
    // keeps the low 16 bits of each coordinate, so a y of 70000 arrives as 4464 (70000 - 65536).
    intptr_t Send(uint32_t message, int32_t x, int32_t y, uintptr_t wParam = 0, int32_t map = 0) {
        return MapControl_HandleMessage(*module, map ? map : id, message, wParam, Point(x, y));
    }
    // The reference is not counted: it holds only while the map is in the list, so it must not be
    // used or asked for after MapControl_Destroy.
    MapInstance& Map() {
        MapInstance* map = MapControl_Acquire(*module, id);
        map->Release(); // the list still holds it
        return *map;
    }
    GeoPoint Centre() {
        GeoPoint c = {0, 0};
        Map().GetCenter(&c);
        return c;
    }
    ToolTipDrawer* Tip() {
        MapDrawer* tip = nullptr;
        MapControl_GetDrawer(*module, id, "ToolTip", &tip);
        // The cast holds because the "ToolTip" section is made as a ToolTipDrawer. A failed lookup
        // leaves null, which callers here do not expect.
        return static_cast<ToolTipDrawer*>(tip);
    }
    // A hidden tip gives a fixed word, so text left over from an earlier tap cannot pass for a
    // shown one.
    std::string TipText() { return Tip()->Shown() ? Tip()->Text().GetNarrowText() : "(hidden)"; }
    // Asks for both flags at once, so comparing with one of them also proves that the other is not
    // set, and 0 means a free link.
    uint32_t LinkFlags(uint16_t link) {
        return world.store.GetLinkFlags(kGrid, link, kAvoidFlag | kFavourFlag);
    }

    World world;
    int id = 0;
    // Belongs to the module; the fixture never deletes it.
    MapInteraction* touch = nullptr;
};

TEST_F(MapInteractionTest, TheModuleMakesTheInteractionAsItsMouseHandler) {
    ASSERT_NE(touch, nullptr);
    EXPECT_STREQ(touch->GetName(), "Map");
    EXPECT_EQ(touch->Priority(), 100);
    // Looked up under "mouse", although the handler calls itself "Map": the two names are
    // separate.
    EXPECT_EQ(Touch().FindHandler("mouse"), touch);
    // Messages it takes and what they answer without anything under the finger.
    const struct {
        uint32_t message;
        intptr_t result;
    } cases[] = {{win::kWmLButtonDoubleClick, 1}, {win::kWmRButtonDown, 0}, {win::kWmTimer, 0}, {999, 0},
                 {kMapMessageMultiTouchUp, 1},    {win::kWmMouseMove, 1}};
    // The cases run one after another on the same map with no boxes laid out, so each answer comes
    // from the message and not from a hit.
    for (const auto& c : cases)
        EXPECT_EQ(Send(c.message, 5, 5), c.result) << c.message;
}

TEST_F(MapInteractionTest, ADragFollowsTheFingerAndAThrowGlidesOnlyWhenAllowed) {
    const GeoPoint start = Centre();
    EXPECT_EQ(Send(win::kWmLButtonDown, 100, 100), 1);
    EXPECT_EQ(Touch().EventState().InDrag, 1);
    // The finger is down but has not moved. Were this counted as a drag, a tap with a repeated
    // point would already mark the map as dragged.
    EXPECT_EQ(Send(win::kWmMouseMove, 100, 100), 1);
    EXPECT_FALSE(Map().Dragged()) << "an unchanged point drags nothing";
    Send(win::kWmMouseMove, 130, 100);
    EXPECT_TRUE(Map().Dragged());
    Send(win::kWmMouseMove, 160, 100);
    EXPECT_TRUE(Map().View()->DragActive());
    EXPECT_EQ(Send(win::kWmLButtonUp, 160, 100), 1);
    EXPECT_FALSE(Map().View()->DragActive()) << "the release ends the drag";
    EXPECT_EQ(Touch().EventState().InDrag, 0);
    const GeoPoint dragged = Centre();
    // The ground follows the finger, so the centre moves the opposite way. The finger's y stays at
    // 100, so the centre's y must stay exactly equal.
    EXPECT_LT(dragged.x, start.x) << "dragged 60 px east, the map's centre goes west";
    EXPECT_EQ(dragged.y, start.y);

    // A throw glides on only while the setting allows it.
    const struct {
        int allow;
        uintptr_t wParam;
        bool glides;
    } cases[] = {{1, kMapMessageThrow, true}, {0, kMapMessageThrow, false}, {1, 0, false}};
    for (const auto& c : cases) {
        Config_SetUserInt("Features", "MapAllowThrow", c.allow);
        // Declared inside the loop so the count restarts at 0 for each case.
        ThrowStopper frames;
        Send(win::kWmLButtonDown, 100, 100);
        Send(win::kWmMouseMove, 120, 110);
        // The release lies far from the last move, at 120,110, and the same far release without
        // the throw word must not glide either.
        Send(win::kWmLButtonUp, 400, 300, c.wParam);
        EXPECT_EQ(frames.events > 0, c.glides) << c.allow << " " << c.wParam;
    }
    // The last case above left MapAllowThrow at 1, which this part needs: with the setting at 0 no
    // frame would be counted.
    ThrowStopper frames;
    Send(win::kWmLButtonDown, 100, 100);
    Send(kMapMessageThrow, 400, 300);
    EXPECT_GT(frames.events, 0) << "the throw message is a release with 1054";
}

TEST_F(MapInteractionTest, BadSequencesDoNoHarm) {
    // Moves, releases and pinch ends without their start; points anywhere; a map that went away.
    EXPECT_EQ(Send(win::kWmMouseMove, -5, 70000), 1);
    EXPECT_EQ(Send(win::kWmLButtonUp, 0, 0), 1);
    EXPECT_TRUE(world.reports.empty());
    EXPECT_EQ(TipText(), "(hidden)") << "a release with no press is no tap";
    EXPECT_EQ(Send(kMapMessageMultiTouchUp, 0, 0), 1);
    EXPECT_EQ(Send(kMapMessageMultiTouchMove, 10, 10, 0xFFFFFFFF), 1);
    // The ends of the signed 16-bit range, which still pass through Point's packing unharmed.
    EXPECT_EQ(Send(win::kWmLButtonDown, -32768, 32767), 1);
    EXPECT_EQ(Send(win::kWmLButtonUp, -32768, 32767), 1);
    EXPECT_EQ(Send(win::kWmTimer, 1, 1, 1001), 0) << "no window: nothing re-armed";

    // A road hit past what a link number holds, and reports with no callback at all.
    Boxes() = {{MapInteraction::kHitRoad, 50, 50, 60, 60, kGrid, 0x10003},
               {MapInteraction::kHitPlace, 10, 10, 20, 20}};
    Touch().SetMouseMode(id, kMouseModeFavorRoads);
    Send(win::kWmLButtonDown, 55, 55);
    Send(win::kWmLButtonUp, 55, 55);
    // 0x10003 cut to 16 bits is 3, so a number narrowed without a check would mark link 3.
    EXPECT_EQ(LinkFlags(3), 0u) << "not link 3";
    touch->SetCallback(nullptr, nullptr);
    Touch().SetMouseMode(id, kMouseModeDragMap);
    Send(win::kWmLButtonDown, 15, 15);
    EXPECT_EQ(Send(win::kWmLButtonUp, 15, 15), 1);
    // The list is never cleared in this test, so this also shows that the road tap above reported
    // nothing.
    EXPECT_TRUE(world.reports.empty());

    // The map is destroyed between a press and its release, so the interaction still has a press
    // on record for an id that no longer resolves.
    Send(win::kWmLButtonDown, 50, 50);
    ASSERT_EQ(MapControl_Destroy(*module, id), 0);
    EXPECT_EQ(MapControl_HandleMessage(*module, id, win::kWmLButtonUp, 0, Point(50, 50)), 0);
    EXPECT_EQ(touch->OnRelease(id, 50, 50, 0), 1) << "straight to the handler: every step finds no map";
    EXPECT_EQ(touch->OnHold(id, 50, 50), 0);
}

TEST_F(MapInteractionTest, RubberBandsZoomWhenLargeAndTheSquareSpansItsRadius) {
    Touch().SetMouseMode(id, kMouseModeDefault);
    // Taken before the heading is set and compared later with extents at 30 degrees; the equal
    // widths after the small band rely on heading not changing the extent.
    Rect before = {};
    MapControl_GetExtent(*module, id, &before, nullptr);
    MapControl_SetHeading(*module, id, 30.0);
    // 20 x 10 px is small: both sides must reach 15.
    Send(win::kWmLButtonDown, 100, 100);
    Send(win::kWmMouseMove, 120, 110);
    EXPECT_EQ(Touch().EventState().SelectingRect, 1);
    Send(win::kWmLButtonUp, 120, 110);
    Rect after = {};
    MapControl_GetExtent(*module, id, &after, nullptr);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_TRUE(world.reports.empty());

    Send(win::kWmLButtonDown, 100, 100);
    // 15 x 15 sits exactly on the limit, so the limit itself counts as large enough.
    Send(win::kWmMouseMove, 115, 115);
    Send(win::kWmLButtonUp, 115, 115);
    double heading = 0;
    MapControl_GetExtent(*module, id, &after, &heading);
    // Fitting a 15 px square into 320 x 200 leaves roughly 15/200 of the old width, about a
    // thirteenth, so a quarter is a loose bound.
    EXPECT_LT(after.right - after.left, (before.right - before.left) / 4) << "zoomed to the band";
    EXPECT_NEAR(heading, 30.0, 1e-9) << "at the heading it had";
    EXPECT_EQ(world.reports, (std::vector<std::string>{"514 map 1 at 115,115"}));
    EXPECT_EQ(Touch().EventState().SelectingRect, 0);

    // The square of mode 1 about its first point.
    MapInstance& map = Map();
    EXPECT_EQ(MapControl_TrackSelection(*module, id, 10, 10, MapInstance::kSelectSquare, 1), 0);
    // The second point is 3 across and 4 down from the first, a distance of 5, so the corners are
    // 10 - 5 = 5 and 10 + 5 = 15 on both axes.
    EXPECT_EQ(MapControl_TrackSelection(*module, id, 13, 14, MapInstance::kSelectSquare, 1), 0);
    EXPECT_EQ(map.SelectionCorner1().x, 5);
    EXPECT_EQ(map.SelectionCorner1().y, 5);
    EXPECT_EQ(map.SelectionCorner2().x, 15);
    EXPECT_EQ(map.SelectionCorner2().y, 15);
    MapDrawer* drawer = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(*module, id, "Shape", &drawer), 0);
    auto* shapes = static_cast<ShapeDrawer*>(drawer);
    ASSERT_NE(shapes->Shape(map.SelectionShapeId()), nullptr) << "the band is shown";
    // Hides the fixture's world for the rest of this test, so its reports cannot be read by that
    // name from here on.
    Rect world = {};
    EXPECT_EQ(MapControl_EndSelection(*module, id, 13, 14, &world), 0);
    EXPECT_LT(world.left, world.right);
    EXPECT_LT(world.top, world.bottom);
    // The map still gives the shape's id after the end; it is the drawer that no longer knows it.
    EXPECT_EQ(shapes->Shape(map.SelectionShapeId()), nullptr) << "a box zoom's band goes at its end";
    EXPECT_EQ(map.Selection(), MapInstance::kSelectionIdle);
    // Points past the screen are held inside it.
    MapControl_TrackSelection(*module, id, -50, 900, MapInstance::kSelectRect, 1);
    // The point -50,900 becomes 0,200: the limit is the height itself, not the last pixel row 199.
    EXPECT_EQ(map.SelectionCorner1().x, 0);
    EXPECT_EQ(map.SelectionCorner1().y, 200);
    // The rectangle may be null when the caller has no use for it.
    MapControl_EndSelection(*module, id, 0, 0, nullptr);
}

TEST_F(MapInteractionTest, TheSelectionModesHandBackTheirRectangle) {
    Touch().SetMouseMode(id, kMouseModeSelectRect);
    Send(win::kWmLButtonDown, 100, 100);
    Send(win::kWmMouseMove, 200, 150);
    Send(win::kWmLButtonUp, 200, 150);
    EXPECT_EQ(world.reports, (std::vector<std::string>{"514 map 1 at 200,150"}));
    world.reports.clear();
    Send(win::kWmLButtonDown, 100, 100);
    // 5 px wide and 0 high, with no move in between: the band is measured from the press and
    // release points.
    Send(win::kWmLButtonUp, 105, 100);
    EXPECT_TRUE(world.reports.empty()) << "small: nothing";
}

TEST_F(MapInteractionTest, RoadTapsFavourAndAvoidAndMakeTheirLinkSet) {
    Boxes() = {{MapInteraction::kHitRoad, 50, 50, 60, 60, kGrid, 3},
               {MapInteraction::kHitRoad, 80, 80, 90, 90, kGrid, 4}};
    Config_SetUserInt("Mouse", "LinkIDSet", 7); // names no set of the store
    Touch().SetMouseMode(id, kMouseModeFavorRoads);
    // Press and release must fall on the same pixel to count as a tap.
    const auto tap = [&](int32_t x, int32_t y) {
        Send(win::kWmLButtonDown, x, y);
        Send(win::kWmLButtonUp, x, y);
    };
    tap(55, 55);
    EXPECT_EQ(LinkFlags(3), kFavourFlag) << "a free link becomes favoured";
    const int32_t made = GetConfigStore()->GetInt("Mouse", "LinkIDSet");
    // The stale 7 is replaced by the new set's id. That id is 0, so 0 is a real set and must not
    // be read as "none".
    EXPECT_EQ(made, 0) << "the store's first set, made for the taps";
    EXPECT_EQ(world.store.GroupCount(), 1u);
    tap(55, 55);
    EXPECT_EQ(LinkFlags(3), 0u) << "and free again";

    Touch().SetMouseMode(id, kMouseModeAvoidRoads);
    tap(85, 85);
    EXPECT_EQ(LinkFlags(4), kAvoidFlag);
    Touch().SetMouseMode(id, kMouseModeFavorRoads);
    tap(85, 85);
    // The tap replaces the flag and does not add to it: with both bits set this would not be
    // equal.
    EXPECT_EQ(LinkFlags(4), kFavourFlag) << "an avoided link tapped in favour mode is favoured";
    EXPECT_EQ(world.store.GroupCount(), 1u) << "the set made once";
    // Two taps on each link, one report per tap, whether the tap set a flag or cleared one.
    EXPECT_EQ(world.reports.size(), 4u);
    world.reports.clear();
    tap(200, 150);
    EXPECT_TRUE(world.reports.empty()) << "no road there";
}

TEST_F(MapInteractionTest, AHoldPicksTheLocationAndSwallowsItsRelease) {
    Boxes() = {{MapInteraction::kHitRoad, 50, 50, 60, 60, kGrid, 3, 12345}};
    Send(win::kWmLButtonDown, 55, 55);
    EXPECT_EQ(Send(kMapMessageHoldDown, 55, 55), 1);
    EXPECT_EQ(world.reports,
              (std::vector<std::string>{"1053 map 1 at 55,55: Boulevard Princesse Charlotte"}));
    EXPECT_EQ(Touch().EventState().HoldingDown, 1);
    EXPECT_EQ(Send(kMapMessageHoldDown, 55, 55), 0) << "a second hold";
    // An ordinary release answers 1. The 0 shows the hold had used it up, and the same release
    // clears HoldingDown so that the next hold can work.
    EXPECT_EQ(Send(win::kWmLButtonUp, 55, 55), 0) << "the hold took the release";
    EXPECT_EQ(Touch().EventState().HoldingDown, 0);
    EXPECT_EQ(Narrow(Map().ToolTipItem().Name), "Boulevard Princesse Charlotte");

    // Snapped to the street: onto the tapped link, its attachment held at 10000.
    Config_SetUserInt("User Settings", "SnapToStreet", 1);
    StopRecord picked;
    ASSERT_TRUE(touch->PickLocation(id, 55, 55, &picked));
    EXPECT_EQ(picked.Grid[0], int32_t(kGrid));
    // The box's fifth word was 12345, past the upper limit, so it is brought down to 10000.
    EXPECT_EQ(picked.Percent[0], 10000);
    EXPECT_EQ(picked.Grid[1], -1);
    world.snaps = false;
    Config_SetUserInt("User Settings", "SnapToStreet", 0);
    world.reports.clear();
    // HoldingDown was cleared by the release above, so this 0 means that nothing could be picked
    // and not that a hold was already running.
    EXPECT_EQ(Send(kMapMessageHoldDown, 200, 150), 0) << "nothing to pick";
    EXPECT_TRUE(world.reports.empty());
}

TEST_F(MapInteractionTest, PinchesZoomAboutTheirMiddleWhileLayersRest) {
    // Factors: within 1 % and beyond 10 times are none; spans of 40000 px square past 32 bits.
    const struct {
        int32_t w, h, rw, rh;
        double factor;
    } factors[] = {{1000, 0, 1005, 0, 1.0}, {10, 0, 120, 0, 1.0},       {100, 0, 5, 0, 1.0},
                   {200, 0, 100, 0, 0.5},   {0, 0, 100, 0, 1.0},        {40000, 40000, 20000, 20000, 0.5},
                   {30, 40, 60, 80, 2.0},   {-40000, 0, -20000, 0, 0.5}};
    // The factor is new length over old: 30,40 to 60,80 is 50 to 100, so 2. 10 to 120 is 12 times
    // and gives 1. For 40000,40000 the squares add up to 3200000000, above the largest signed
    // 32-bit number, so the sum needs a wider type. A zero start span gives 1 instead of a
    // division by zero.
    for (const auto& f : factors)
        EXPECT_NEAR(MapInteraction::PinchFactor(f.w, f.h, f.rw, f.rh), f.factor, 1e-12) << f.w << " " << f.rw;

    MapView* view = Map().View();
    // With each bit on, the flags left during the pinch show exactly which ones it clears.
    view->SetDrawFlags(0xFFFFFFFF);
    Rect before = {};
    MapControl_GetExtent(*module, id, &before, nullptr);
    const GeoPoint centre = Centre();
    // The second finger travels in wParam, with x in the low half and y in the high half; the
    // first finger is in the point.
    const auto packed = [](int32_t x, int32_t y) {
        return uintptr_t(uint32_t(uint16_t(x)) | (uint32_t(y) << 16));
    };
    EXPECT_EQ(Send(kMapMessageMultiTouchDown, 110, 100, packed(210, 100)), 1);
    EXPECT_EQ(view->DrawFlags(), ~MapInteraction::kPinchFlags) << "the heavy layers rest";
    EXPECT_EQ(touch->SavedFlags(), MapInteraction::kPinchFlags);
    // A second start must not save again: the pinch flags are off by now, so a new save would hold
    // 0 and the layers would stay off after the release.
    Send(kMapMessageMultiTouchDown, 110, 100, packed(210, 100));
    EXPECT_EQ(touch->SavedFlags(), MapInteraction::kPinchFlags) << "saved once";
    // The fingers go from 110 and 210 to 60 and 260: the span doubles, so half the ground fills
    // the screen, and the middle stays at 160.
    Send(kMapMessageMultiTouchMove, 60, 100, packed(260, 100));
    Rect after = {};
    MapControl_GetExtent(*module, id, &after, nullptr);
    EXPECT_NEAR(double(after.right - after.left) / (before.right - before.left), 0.5, 0.01)
        << "100 -> 200 px";
    EXPECT_TRUE(maptest::Near(Centre(), centre, 2)) << "about the fingers' middle, here the screen's";
    EXPECT_EQ(Send(kMapMessageMultiTouchUp, 0, 0), 1);
    EXPECT_EQ(view->DrawFlags(), 0xFFFFFFFFu) << "restored";
    EXPECT_TRUE(view->Redraw());
    EXPECT_FALSE(touch->PinchActive());
    // An end without a pinch must leave the flags alone and not apply the saved ones again.
    Send(kMapMessageMultiTouchUp, 0, 0);
    EXPECT_EQ(view->DrawFlags(), 0xFFFFFFFFu);
}

TEST_F(MapInteractionTest, TapsReportPlacesAndShowWhatLiesThere) {
    const auto tap = [&](int32_t x, int32_t y) {
        Send(win::kWmLButtonDown, x, y);
        return Send(win::kWmLButtonUp, x, y);
    };
    world.names[3] = u"Boulevard Princesse Charlotte";
    world.city.City[0] = u'M';
    std::u16string monaco = u"Monaco";
    std::copy(monaco.begin(), monaco.end(), world.city.City);
    world.city.County[0] = u'M';
    world.city.County[1] = u'C';
    world.city.Grid[0] = 1;
    Boxes() = {{MapInteraction::kHitPlace, 10, 10, 20, 20},
               {MapInteraction::kHitRoad, 50, 50, 60, 60, kGrid, 3},
               {MapInteraction::kHitRoad, 70, 70, 75, 75, kGrid, 9},
               {MapInteraction::kHitCity, 90, 90, 95, 95},
               {MapInteraction::kHitControlC, 110, 110, 115, 115},
               {MapInteraction::kHitControlA, 130, 130, 135, 135}};
    // A place with popups on: reported, the screen shows it.
    EXPECT_EQ(tap(15, 15), 1);
    EXPECT_EQ(world.reports, (std::vector<std::string>{"8 map 1 at 15,15"}));
    EXPECT_EQ(TipText(), "(hidden)");
    // With popups off the place's name becomes the tip.
    Config_SetUserInt("Mouse", "EnableMousePopups", 0);
    // The same tap as before: only the popup setting differs, so the tip comes from that.
    tap(15, 15);
    EXPECT_EQ(TipText(), "Musée Océanographique");
    EXPECT_EQ(Tip()->X(), 15);
    EXPECT_EQ(Tip()->Flags(), int32_t(MapInteraction::kHitPlace));
    Config_SetUserInt("Mouse", "EnableMousePopups", 1);

    const struct {
        int32_t x, y;
        const char* tip;
    } tips[] = {{55, 55, "Boulevard Princesse Charlotte"}, {72, 72, "No Name"}, {92, 92, "Monaco, MC"}};
    for (const auto& t : tips) {
        // Link 9 has no entry in names, so the empty street name becomes "No Name". The town's tip
        // is put together from its City and County.
        tap(t.x, t.y);
        EXPECT_EQ(TipText(), t.tip) << t.x;
    }
    // A name past the tip's 127 units is cut on a whole character: here before a pair at 126 and 127.
    std::u16string longName(126, u'a');
    longName += u"\U0001F697 and on";
    world.names[3] = longName;
    tap(55, 55);
    EXPECT_EQ(Tip()->Text().GetLength(), 126u);
    // A release a pixel from its press is no tap.
    Tip()->Hide();
    Send(win::kWmLButtonDown, 55, 55);
    Send(win::kWmLButtonUp, 56, 55);
    EXPECT_EQ(TipText(), "(hidden)");
    // On-map controls: events, one with the kind.
    tap(112, 112);
    tap(132, 132);
    EXPECT_EQ(world.events, (std::vector<std::string>{"87 67108864", "85"}));
}

TEST_F(MapInteractionTest, PickingStopsConfirmsEveryLocationAndABareCoordinateGetsItsShortText) {
    Touch().SetMouseMode(id, kMouseModePickStops);
    ASSERT_EQ(Touch().EventState().PickStop, 1);
    Send(win::kWmLButtonDown, 200, 150);
    Send(win::kWmLButtonUp, 200, 150);
    // One tap gives two reports, the first from the press and the second from the release.
    ASSERT_EQ(world.reports.size(), 2u);
    EXPECT_EQ(world.reports[0], "1052 map 1 at 0,0") << "the press confirms the last location, with no data";
    // rfind with position 0 finds the text only at the very start, so this is a prefix check; the
    // name after it is left open.
    EXPECT_EQ(world.reports[1].rfind("1052 map 1 at 200,150: ", 0), 0u);
    const std::string tip = TipText();
    EXPECT_NE(tip.find("N,"), std::string::npos) << tip;
    EXPECT_EQ(Map().ToolTipItem().Type, MapInteraction::kBareCoordinate);
    Touch().EventState().PickStop = 0;
}

TEST_F(MapInteractionTest, RightReleasesReportOrHandOverOnceAndTheTimerIsRearmed) {
    EXPECT_EQ(Send(win::kWmRButtonUp, 30, 40), 1);
    EXPECT_EQ(world.reports, (std::vector<std::string>{"517 map 1 at 30,40"}));
    world.reports.clear();

    const int second = Create();
    ASSERT_EQ(second, 2);
    Boxes() = {{MapInteraction::kHitHandOver, 0, 0, 100, 100}};
    EXPECT_EQ(Send(win::kWmRButtonUp, 30, 40), 1);
    // Both maps read the same boxes, so map 2 is hit by this one too. A single report shows that
    // the message was passed on once and did not go round between the maps.
    EXPECT_EQ(world.reports, (std::vector<std::string>{"517 map 2 at 30,40"})) << "map 2 does not hand on";

    Touch().SetMapWindow(id, 77);
    EXPECT_EQ(Send(win::kWmTimer, 0, 0, 1001), 0);
    EXPECT_EQ(Send(win::kWmTimer, 0, 0, 1002), 0);
    // Timer 1001 is re-armed and 1002 is not, though both messages answer 0.
    EXPECT_EQ(world.timers, (std::vector<std::string>{"77:1001:3"}));
}

} // namespace

namespace {

// The rotate button's drag: each move turns the map by the change of the finger's compass angle about
// the screen's middle (320 x 200), from the last point to the new one; the map does not move.
TEST_F(MapInteractionTest, TheRotateButtonsDragTurnsTheMap) {
    Boxes().push_back({MapInteraction::kHitRotate, 150, 0, 170, 20});
    const GeoPoint start = Centre();
    EXPECT_EQ(Send(win::kWmLButtonDown, 160, 10), 1);
    EXPECT_EQ(Touch().EventState().InRotate, 1);
    Send(win::kWmMouseMove, 160, 10);
    EXPECT_EQ(Map().View()->Heading(), 0.0) << "no move, no turn";
    // Seen from 160,100 the finger goes from compass angle 0 to 90, so the heading becomes 0 - 90,
    // kept in range as 270.
    Send(win::kWmMouseMove, 250, 100); // from straight up to the right: +90, the heading falls by it
    EXPECT_NEAR(Map().View()->Heading(), 270.0, 1e-6);
    // Measured from the last point and not from the press: 90 to 180 is another 90, and 270 - 90 =
    // 180.
    Send(win::kWmMouseMove, 160, 190); // on to straight down
    EXPECT_NEAR(Map().View()->Heading(), 180.0, 1e-6);
    EXPECT_EQ(Send(win::kWmLButtonUp, 160, 190), 1);
    EXPECT_EQ(Touch().EventState().InRotate, 0);
    EXPECT_FALSE(Map().Dragged());
    EXPECT_EQ(Centre().x, start.x);
    EXPECT_EQ(Centre().y, start.y);
}

// The fields follow the order of RecordClient's parameters, since the record is filled by
// position.
struct ClientCall {
    int32_t map, kind;
    uint32_t code;
    intptr_t a, b;
    const void* data;
    intptr_t c, d;
};
// The client function has no ctx parameter, so its calls go to a static list, which the test must
// clear before use.
std::vector<ClientCall>& ClientCalls() {
    static std::vector<ClientCall> calls;
    return calls;
}
int RecordClient(int32_t map, int32_t kind, uint32_t code, intptr_t a, intptr_t b, const void* data,
                 intptr_t c, intptr_t d) {
    ClientCalls().push_back({map, kind, code, a, b, data, c, d});
    // An unusual answer, so that the 7 returned by MapInput_NotifyClient below can only have come
    // from here.
    return 7;
}

// A selection (514) goes to the client the map registered, with the map's kind; without one it goes
// to the screen's callback as before.
TEST_F(MapInteractionTest, ASelectionGoesToTheMapsOwnClient) {
    ClientCalls().clear();
    Touch().SetMouseMode(id, kMouseModeSelectRect);
    const auto band = [&] {
        Send(win::kWmLButtonDown, 50, 50);
        Send(win::kWmMouseMove, 150, 150);
        Send(win::kWmLButtonUp, 150, 150);
    };
    band();
    ASSERT_EQ(world.reports.size(), 1u);
    EXPECT_EQ(world.reports[0].rfind("514 map", 0), 0u);
    EXPECT_TRUE(ClientCalls().empty());

    Map().SetKind(5);
    Map().SetClientCallback(&RecordClient);
    band();
    // Still the one report from the first band: a selection goes to the client or to the callback,
    // not to both.
    EXPECT_EQ(world.reports.size(), 1u) << "the client took it";
    ASSERT_EQ(ClientCalls().size(), 1u);
    const ClientCall& call = ClientCalls()[0];
    EXPECT_EQ(call.map, id);
    EXPECT_EQ(call.kind, 5);
    EXPECT_EQ(call.code, kMapReportSelection);
    EXPECT_EQ(call.a, 150);
    EXPECT_EQ(call.b, 150);
    // Only checked for null: the call is over by now, so the pointer is not followed.
    EXPECT_NE(call.data, nullptr); // the band's world rectangle
    EXPECT_EQ(call.c, 0);
    EXPECT_EQ(call.d, 0);
    EXPECT_EQ(MapInput_NotifyClient(&Map(), id, 1, 2, 3, nullptr), 7);
    Map().SetClientCallback(nullptr);
    // With no client, or with no map at all, the answer is 0.
    EXPECT_EQ(MapInput_NotifyClient(&Map(), id, 1, 2, 3, nullptr), 0);
    EXPECT_EQ(MapInput_NotifyClient(nullptr, id, 1, 2, 3, nullptr), 0);
}

} // namespace
