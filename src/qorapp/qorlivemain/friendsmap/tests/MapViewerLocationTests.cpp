// The map viewer's marks over the stop pair's list, and the directions the pair makes of its two ends.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/AppHub.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/ImageRef.h"
#include "map/DrawerFactory.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "qorapp/qorlivemain/friendsmap/FriendsMapDrawers.h"
#include "qorapp/qorlivemain/friendsmap/MapViewerLocationDrawer.h"
#include "testsupport/PassCount.h"
#include "trip/CTrip.h"
#include "trip/TripEvents.h"

namespace {

// Starts from a reset record, so the stops made here differ from one another in the two
// coordinates alone; x is the longitude and y the latitude.
StopRecord Place(int32_t x, int32_t y) {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = x;
    s.Latitude = y;
    return s;
}

// The marks' picture is the test's (or missing); the anchor each mark was drawn with is kept.
class TestViewerDrawer final : public MapViewerLocationDrawer {
public:
    explicit TestViewerDrawer(HubStopPair* pair) : MapViewerLocationDrawer(pair) {
        image.width = 20;
        image.height = 20;
    }
    bool haveImage = true;
    ImageRef image;

protected:
    // Answers null for a name other than the drawer's own, and for that one too while haveImage is
    // false. That is how a case runs without a picture.
    ImageRef* FindImage(const char* name) override {
        return haveImage && std::string(name) == kImageName ? &image : nullptr;
    }
};

class MapViewerTest : public ::testing::Test {
protected:
    MapViewerTest() { DQorUtil::Instance().AddRef(); }
    ~MapViewerTest() override { DQorUtil::Instance().Release(); }
    void SetUp() override {
        // The view is framed around the same place from which Fill takes its coordinates, and
        // before the context works out its world bounds.
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
        drawer.SetView(&view);
    }
    // Replaces the list's content with places one unit apart in x. With withEmpty a null entry
    // goes in front of the second place, so 2 places give three entries: place, null, place. With
    // fewer than two places no null is added.
    void Fill(uint32_t places, bool withEmpty) {
        pair.list.Clear();
        for (uint32_t i = 0; i < places; ++i) {
            if (withEmpty && i == 1) pair.list.Append(nullptr);
            StopRecord* p = HeapNew<StopRecord>(Place(maptest::kMonacoX + int32_t(i), maptest::kMonacoY));
            pair.list.Append(p);
        }
    }

    // The order of these members matters: the context holds the view's address and the drawer the
    // pair's, so both must be built after, and destroyed before, what they point at.
    HubStopPair pair;
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    TestViewerDrawer drawer{&pair};
};

TEST_F(MapViewerTest, EveryPlaceOfTheListIsMarkedEmptyEntriesPassedOver) {
    // In the third row the list has three entries but 2 marks are expected; in the last, three
    // places give 0 because the picture is missing.
    struct Case {
        uint32_t places;
        bool withEmpty;
        bool image;
        uint32_t drawn;
    } cases[] = {{0, false, true, 0}, {1, false, true, 1}, {2, true, true, 2},
                 {1000, false, true, 1000}, {3, false, false, 0}};
    for (const Case& c : cases) {
        Fill(c.places, c.withEmpty);
        drawer.haveImage = c.image;
        context.SetLabelAnchor(3);
        drawer.Draw(&context);
        // One drawer serves all rows, so the count must start again with each Draw: a running
        // total would give 3 instead of 2 in the third row.
        EXPECT_EQ(drawer.DrawnCount(), c.drawn) << c.places << " places";
        EXPECT_EQ(context.LabelAnchor(), 3) << "the anchor given back";
    }
}

// The screens change the list on their thread while the map is drawn.
TEST_F(MapViewerTest, TheListChangingWhileTheMarksAreDrawnConcurrent) {
    std::atomic<bool> done{false};
    testsupport::PassCount changes;
    std::thread screens([&] {
        for (int32_t n = 0; !done.load(); ++n) {
            std::lock_guard<std::recursive_mutex> hold(pair.lock);
            // Clearing and appending happen under one hold of the lock, so whoever takes the lock
            // after the first change finds one to five entries: n = 4 makes the fifth, and n = 5
            // clears before it appends.
            if (n % 5 == 0) pair.list.Clear();
            pair.list.Append(HeapNew<StopRecord>(Place(maptest::kMonacoX + n % 100, maptest::kMonacoY)));
            changes.Add();
        }
    });
    int seen = 0;
    for (int pass = 0; pass < 200 && changes.WaitPast(&seen); ++pass) drawer.Draw(&context);
    // Set before the join, since the thread's loop has no other end. The join must come before the
    // test returns because the thread uses the fixture's pair and the local counters.
    done.store(true);
    screens.join();
    EXPECT_LE(drawer.DrawnCount(), 5u);
}

// Counts the trip-changed events the stops' removal sends.
class TripEvents final : public CEventListener {
public:
    // Subscribing in this class's own constructor and unsubscribing in its destructor keeps events
    // to the time in which OnEvent can be called on a whole object.
    TripEvents() : CEventListener(kEventTripChanged, 0) { Subscribe(); }
    ~TripEvents() override { Unsubscribe(); }
    int32_t OnEvent(uint32_t, CEventPayload*) override { return ++count, 0; }
    int count = 0;
};

// MakeTrip is given a function that answers the trip, so the test's local trip is reached through
// this global.
CTrip* g_trip = nullptr;
CTrip* TestTrip() {
    return g_trip;
}

TEST_F(MapViewerTest, DirectionsNeedBothEndsAndReplaceTheTripsStops) {
    CTrip trip(7);
    g_trip = &trip;
    trip.AppendStop(Place(1, 1));
    trip.AppendStop(Place(2, 2));
    trip.AppendStop(Place(3, 3));
    pair.first = Place(10, 10);
    pair.second = Place(20, 20);
    for (int32_t count : {0, 1}) {
        pair.count = count;
        EXPECT_EQ(pair.MakeTrip(&TestTrip), 0);
        EXPECT_EQ(trip.GetStopCount(), 3) << "count " << count << " leaves the trip";
    }
    // Created only now, so that the appends above are not counted.
    TripEvents events;
    pair.count = 2;
    EXPECT_EQ(pair.MakeTrip(&TestTrip), 1) << "the second stop's index";
    ASSERT_EQ(trip.GetStopCount(), 2);
    EXPECT_EQ(trip.GetStop(0)->stop.Longitude, 10);
    EXPECT_EQ(trip.GetStop(1)->stop.Longitude, 20);
    EXPECT_FALSE(trip.IsRouted());
    EXPECT_GE(events.count, 1) << "the route was discarded";
    // Gives the case without a trip, and leaves the global with no pointer to the local trip when
    // the test ends.
    g_trip = nullptr;
    EXPECT_EQ(pair.MakeTrip(&TestTrip), 0) << "no trip";
}

TEST_F(MapViewerTest, TheHubsFactoriesMakeTheLayersOnceRegistered) {
    DrawerFactory* friends = AppHub::FindDrawerFactory(AppHub::kFriendsFactory);
    DrawerFactory* viewer = AppHub::FindDrawerFactory(AppHub::kMapViewerSearchFactory);
    ASSERT_NE(friends, nullptr);
    ASSERT_NE(viewer, nullptr);
    // Registered after both factories were fetched, so the Create calls show that a factory
    // obtained earlier uses makers registered later.
    RegisterFriendsMapDrawers(nullptr);
    MapDrawer* layer = friends->Create();
    MapDrawer* marks = viewer->Create();
    EXPECT_NE(dynamic_cast<AmicorFriendsDrawer*>(layer), nullptr);
    EXPECT_NE(dynamic_cast<MapViewerLocationDrawer*>(marks), nullptr);
    // Without a hub's stop pair the marks draw nothing.
    marks->SetView(&view);
    marks->Draw(&context);
    EXPECT_EQ(static_cast<MapViewerLocationDrawer*>(marks)->DrawnCount(), 0u);
    layer->Release();
    marks->Release();
    AppHub::RegisterDrawerMakers(nullptr, nullptr);
    friends->Release();
    viewer->Release();
    DeleteAppHub();
}

} // namespace
