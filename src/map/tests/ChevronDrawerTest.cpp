// The vehicle chevron over a view of the test's own: images and drawing written down as log lines,
// guidance's state stated by each test through a source of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <atomic>
#include <thread>

#include "MapInstanceTestSupport.h"
#include "config/ConfigStore.h"
#include "grfxengine/ImageRef.h"
#include "map/ChevronDrawer.h"
#include "map/MapContext.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/PassCount.h"

namespace {

// Tests change the scene between frames. ReadScene copies it out whole, so a change shows from the
// next Draw() on; when not available it returns false and leaves the output untouched.
class SceneSource : public ChevronSource {
public:
    bool available = true;
    ChevronScene scene;
    std::vector<ChevronSdkPosition> sdk;
    bool ReadScene(ChevronScene* out) override {
        if (!available) return false;
        *out = scene;
        return true;
    }
    void ForEachSdkPosition(SdkVisitor visit, void* user) override {
        for (const ChevronSdkPosition& p : sdk) visit(p, user);
    }
};

// Every image exists at 20 x 30 (rings 32 x 16, the custom ring a strip of 16 frames of 32) unless
// the test takes it away; painting writes "<name> <x>,<y>" and, for rings, "[<left>-<right>]".
class RecordingChevron : public ChevronDrawer {
public:
    explicit RecordingChevron(ChevronSource* source) : ChevronDrawer(source) {}
    std::vector<std::string> log;
    std::vector<std::string> missing;
    std::string line;

protected:
    // The missing list is checked before the cache, so a test can take away an image that was
    // already handed out. The map keeps ownership, and the unique_ptr keeps each address fixed
    // while the map grows, which PaintImage needs to find the name again.
    ImageRef* FindImage(const char* name) override {
        const std::string n = name;
        for (const std::string& m : missing)
            if (m == n) return nullptr;
        auto it = images.find(n);
        if (it == images.end()) {
            auto image = std::make_unique<ImageRef>();
            const bool ring = n.find("ring") != std::string::npos;
            // The custom strip is 16 * 32 = 512 wide, so its frame 8 is cut from 256 to 288.
            image->width = ring ? (n.rfind("mapviewer_", 0) == 0 ? 32 * 16 : 32) : 20;
            image->height = ring ? 16 : 30;
            it = images.emplace(n, std::move(image)).first;
        }
        return it->second.get();
    }
    void PaintImage(MapContext*, RectPoint at, ImageRef* image, const Rect& source) override {
        // The drawer passes a pointer and no name, so the name is found by comparing addresses
        // with the images made in FindImage.
        for (const auto& [name, ref] : images)
            if (ref.get() == image) {
                std::string entry = name + " " + std::to_string(at.x) + "," + std::to_string(at.y);
                if (name.find("ring") != std::string::npos)
                    entry += " [" + std::to_string(source.left) + "-" + std::to_string(source.right) + "]";
                log.push_back(entry);
            }
    }
    // The line is kept apart from the log, so tests can compare the images without listing it. A
    // second line in the same frame would replace the first.
    void PaintLine(MapContext*, GeoPoint from, GeoPoint to) override {
        line = std::to_string(from.x) + "," + std::to_string(from.y) + " -> " + std::to_string(to.x) + "," +
               std::to_string(to.y);
    }
    std::unique_ptr<CPeriodicTimer> MakeAnimationTimer(uint32_t periodMs) override {
        // Ticks that reach nobody.
        auto timer = std::make_unique<CPeriodicTimer>(kTimerAnimateId, kTimerAnimate, periodMs, false);
        // Without a callback the strip moves on when a test calls AnimateStep(), which keeps the
        // frame numbers predictable.
        timer->SetCallback(nullptr, nullptr);
        return timer;
    }

private:
    std::map<std::string, std::unique_ptr<ImageRef>> images;
};

class ChevronDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before the drawer is made, because the constructor reads the saved
        // look; a 1 left in the store would change every image name.
        Config_SetUserInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey, 0);
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
        drawer = std::make_unique<RecordingChevron>(&source);
        drawer->SetView(&view);
        source.scene.noFix = false;
        source.scene.headingSpeedThreshold = 5.0;
        source.scene.positionCount = 1;
        source.scene.display = Moving(At(0, 0), 30.0, 0.0);
        source.scene.newest = source.scene.display;
    }
    void TearDown() override {
        // No drawer of this test is alive any more when the setting goes back to 0.
        drawer.reset();
        Config_SetUserInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey, 0);
    }
    // Offsets are pixels from the centre of the 320 x 240 view. They become world points through
    // the view as it stands at the call, so a later change of the view does not change the points.
    GeoPoint At(int32_t dx, int32_t dy) const {
        GeoPoint screen = {160 + dx, 120 + dy}, world;
        view.ScreenToWorld(&screen, &world, 1);
        return world;
    }
    // The matched fields keep their defaults, so such a position offers just the GPS's own point
    // and heading.
    static ChevronPosition Moving(GeoPoint at, double speed, double heading) {
        ChevronPosition p;
        p.raw = at;
        p.speed = speed;
        p.gpsHeading = heading;
        return p;
    }
    // Both records are cleared first, so an empty line afterwards means that PaintLine was not
    // called in this frame.
    std::vector<std::string> Draw() {
        drawer->log.clear();
        drawer->line.clear();
        drawer->Draw(&context);
        return drawer->log;
    }

    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    SceneSource source;
    std::unique_ptr<RecordingChevron> drawer;
};

using Log = std::vector<std::string>;

TEST(ChevronSectorTest, SectorsTurnWithTheViewOverTheVehicle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double view, vehicle;
        int32_t image; // sector + 1
    };
    // The sector is the view's heading minus the vehicle's, in steps of 10 degrees: 0 - 90 wraps
    // to 270, sector 27, image 28. Halves round up, so 355 leaves 5 degrees and image 2, while 356
    // leaves 4 and image 1. For 4.9 the rounding reaches 36, which has to wrap to 0, or image 37
    // would be asked for.
    const Case cases[] = {
        {0, 0, 1},   {0, 90, 28},  {0, 355, 2},   {0, 356, 1}, {90, 0, 10}, {0, 4.9, 1}, {0, 5.5, 1}, {0, 15, 36},
        // Headings out of range wrap; not-a-number counts as 0.
        {0, -30, 4}, {0, 715, 2}, {0, nan, 1},  {nan, 90, 28}, {-90, 0, 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChevronDrawer::ChevronSector(c.view, c.vehicle) + 1, c.image) << c.view << " " << c.vehicle;
}

TEST_F(ChevronDrawerTest, AMovingVehicleIsARingUnderTheChevronOfItsSector) {
    // Centred on the screen point: ring 32x16, chevron 20x30.
    EXPECT_EQ(Draw(), (Log{"chevron_ring_2d 144,112 [0-32]", "chevron_01_2d 150,105"}));
    source.scene.display = Moving(At(0, 0), 30.0, 90.0);
    EXPECT_EQ(Draw(), (Log{"chevron_ring_2d 144,112 [0-32]", "chevron_28_2d 150,105"}));
    // A pitched view takes the images of its kind.
    view.SetPerspective(0.5);
    // The context's bounds date from the flat view, so they are taken again after the pitch
    // changes.
    const Rect screen = maptest::Screen(320, 240);
    context.UpdateWorldBounds(&screen);
    const Log log = Draw();
    ASSERT_EQ(log.size(), 2u);
    // The space after the name matters: "chevron_ring" alone would match "chevron_ring_2d" too.
    // Positions are not compared for the pitched view.
    EXPECT_EQ(log[0].rfind("chevron_ring ", 0), 0u) << log[0];
    EXPECT_EQ(log[1].rfind("chevron_28_3d ", 0), 0u) << log[1];
}

TEST_F(ChevronDrawerTest, AtTheThresholdSpeedTheVehicleStands) {
    struct Case {
        double speed;
        Log log;
    };
    // Moving takes a speed above the threshold of 5.0, not equal to it. A standing vehicle loses
    // its ring and takes image 00, which has no sector.
    const Case cases[] = {
        {5.0, {"chevron_00_2d 150,105"}},
        {-3.0, {"chevron_00_2d 150,105"}},
        {5.01, {"chevron_ring_2d 144,112 [0-32]", "chevron_01_2d 150,105"}},
    };
    for (const Case& c : cases) {
        source.scene.display = Moving(At(0, 0), c.speed, 0.0);
        EXPECT_EQ(Draw(), c.log) << c.speed;
    }
}

TEST_F(ChevronDrawerTest, AMatchedVehicleIsDrawnOnTheRoadEvenWithTheRawPointOutOfView) {
    // The raw point is 2000 pixels right of the centre, far outside the 320 wide view, and the
    // matched one 10 pixels. On the road the ring therefore starts at 160 + 10 - 16 = 154, and on
    // the raw point at 160 + 2000 - 16 = 2144.
    ChevronPosition p = Moving(At(2000, 0), 30.0, 0.0);
    p.matched = At(10, 0);
    p.matchedHeading = 90.0;
    p.matchedGrid = 7;
    p.onMatchedLink = true;
    source.scene.routeGuidance = true;
    source.scene.display = p;
    EXPECT_EQ(Draw(), (Log{"chevron_ring_2d 154,112 [0-32]", "chevron_28_2d 160,105"}));

    // Not guided along a route: the GPS's own point and heading, though off the screen.
    source.scene.routeGuidance = false;
    EXPECT_EQ(Draw(), (Log{"chevron_ring_2d 2144,112 [0-32]", "chevron_01_2d 2150,105"}));
    // A match without a grid draws nothing; neither point in view draws nothing.
    source.scene.routeGuidance = true;
    source.scene.display.matchedGrid = -1;
    EXPECT_EQ(Draw(), Log{});
    source.scene.display = Moving(At(2000, 0), 30.0, 0.0);
    source.scene.display.matched = At(-2000, 0);
    EXPECT_EQ(Draw(), Log{});
}

TEST_F(ChevronDrawerTest, WithoutAFixOrGuidanceNoVehicleIsDrawn) {
    source.scene.noFix = true;
    EXPECT_EQ(Draw(), Log{});
    // A valid fix outweighs noFix, which is still true here; ring and chevron both come back.
    source.scene.fixValid = true;
    EXPECT_EQ(Draw().size(), 2u);
    source.available = false;
    EXPECT_EQ(Draw(), Log{});
    source.available = true;
    // The valid fix is not enough either: with a position count of 0 there is no vehicle.
    source.scene.positionCount = 0;
    EXPECT_EQ(Draw(), Log{});
}

TEST_F(ChevronDrawerTest, AMissingImageIsSkippedAlone) {
    // Ring and chevron are looked up separately, so the lack of one must not end the drawing of
    // the other.
    drawer->missing = {"chevron_ring_2d"};
    EXPECT_EQ(Draw(), (Log{"chevron_01_2d 150,105"}));
    drawer->missing = {"chevron_01_2d"};
    EXPECT_EQ(Draw(), (Log{"chevron_ring_2d 144,112 [0-32]"}));
}

TEST_F(ChevronDrawerTest, TheStraightLineRunsFromTheVehicleToTheDestination) {
    source.scene.straightLine = true;
    source.scene.hasDestination = true;
    source.scene.destination = GeoPoint{7400000, 43700000};
    // The expected start is taken from newest, not from display; SetUp gives both the same point.
    const GeoPoint newest = source.scene.newest.raw;
    Draw();
    EXPECT_EQ(drawer->line, std::to_string(newest.x) + "," + std::to_string(newest.y) + " -> 7400000,43700000");

    // Planning on the map without any fix: the line starts at the trip's first stop, in micro-degrees.
    source.scene.guidanceMode = ChevronScene::kModePlan;
    source.scene.positionCount = 0;
    source.scene.noFix = true;
    source.scene.hasFirstStop = true;
    source.scene.firstStop = GeoPoint{7427000, 43739000};
    // The line does not depend on the vehicle being drawn: the log is empty and the line is still
    // there.
    EXPECT_EQ(Draw(), Log{});
    EXPECT_EQ(drawer->line, "7427000,43739000 -> 7400000,43700000");

    source.scene.straightLine = false;
    Draw();
    EXPECT_EQ(drawer->line, "");
}

TEST_F(ChevronDrawerTest, SdkPositionsMoveOrStandByTheirSpeedInTenths) {
    source.scene.noFix = true;
    // Heading and speed are in tenths: 900 is 90 degrees, image 28; 51 is 5.1 and moves, 50 is 5.0
    // and stands. The third position is 5000 pixels out of view and draws nothing. With noFix set,
    // the map's own vehicle stays out of the log.
    source.sdk = {{At(0, 0), 900, 51}, {At(0, 0), 900, 50}, {At(5000, 0), 0, 0}};
    EXPECT_EQ(Draw(), (Log{"chevron_ring_2d 144,112 [0-32]", "chevron_28_2d 150,105", "chevron_00_2d 150,105"}));
}

TEST_F(ChevronDrawerTest, TheCustomLookAnimatesItsRingStripAndRestsOnFrameEight) {
    EXPECT_EQ(drawer->SetCustomChevron(1), 0);
    EXPECT_EQ(GetConfigStore()->GetInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey), 1);
    ASSERT_TRUE(drawer->Animating());
    ASSERT_NE(drawer->AnimationTimer(), nullptr);
    // The period is that of 16 frames a second: 1000 / 16 = 62.5, cut to 62.
    EXPECT_EQ(drawer->AnimationTimer()->Period(), 62u);
    EXPECT_TRUE(drawer->AnimationRunning());
    EXPECT_EQ(Draw(), (Log{"mapviewer_chevron_ring_2d 144,112 [0-32]", "mapviewer_chevron_01_2d 150,105"}));
    std::vector<int32_t> frames;
    // 17 steps go once round the strip of 16 and one further, so the frame after 15 is 0 and the
    // last one is 1.
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(drawer->AnimateStep(), 1);
        frames.push_back(drawer->CurrentFrame());
    }
    EXPECT_EQ(frames, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1}));

    // The strip had stopped at frame 1, but switched off it rests on frame 8, hence the cut at 8 *
    // 32 = 256. AnimateStep() then returns 0 and changes nothing.
    drawer->SetChevronAnimation(false);
    EXPECT_FALSE(drawer->AnimationRunning());
    EXPECT_EQ(drawer->AnimateStep(), 0);
    EXPECT_EQ(Draw(), (Log{"mapviewer_chevron_ring_2d 144,112 [256-288]", "mapviewer_chevron_01_2d 150,105"}));
    // Standing, the custom look keeps its ring.
    source.scene.display.speed = 0;
    EXPECT_EQ(Draw(), (Log{"mapviewer_chevron_ring_2d 144,112 [256-288]", "mapviewer_chevron_00_2d 150,105"}));

    // Any value but 1 is the standard look, saved as 0; the running animation stops first.
    drawer->SetChevronAnimation(true);
    // The 0 returned means success, not the look: 5 is accepted and turned into the standard look.
    EXPECT_EQ(drawer->SetCustomChevron(5), 0);
    EXPECT_EQ(drawer->CustomChevron(), 0);
    EXPECT_EQ(GetConfigStore()->GetInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey), 0);
    EXPECT_FALSE(drawer->Animating());
    EXPECT_FALSE(drawer->AnimationRunning());
    EXPECT_EQ(drawer->FrameCount(), 1);
    // The speed is still 0, so the standard look shows the standing image without a ring.
    EXPECT_EQ(Draw(), (Log{"chevron_00_2d 150,105"}));
}

TEST_F(ChevronDrawerTest, TheSavedLookIsAppliedAtConstruction) {
    // The fixture's drawer was built while the setting was 0, so a second one is made after the
    // change. Nothing is drawn with it, so it needs no source.
    Config_SetUserInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey, 1);
    ChevronDrawer made(nullptr);
    EXPECT_EQ(made.CustomChevron(), 1);
    EXPECT_EQ(made.FrameCount(), 16);
    made.SetChevronAnimation(false);
    EXPECT_EQ(made.CurrentFrame(), 8);
}

TEST_F(ChevronDrawerTest, TheAnimationTimerTicksAtTheAskedRate) {
    // A rate of 0 or below makes no timer, whether the switch is on or off.
    drawer->SetAnimating(1, 0);
    drawer->SetAnimating(0, -2);
    EXPECT_EQ(drawer->AnimationTimer(), nullptr);
    drawer->SetAnimating(1, 4);
    ASSERT_NE(drawer->AnimationTimer(), nullptr);
    EXPECT_EQ(drawer->AnimationTimer()->Period(), 250u);
    EXPECT_EQ(drawer->AnimationTimer()->Id(), kTimerAnimateId);
    // The period is 1000 divided by the rate: 250 ms for 4, 50 ms for 20.
    drawer->SetAnimating(1, 20);
    EXPECT_EQ(drawer->AnimationTimer()->Period(), 50u);
    EXPECT_TRUE(drawer->AnimationRunning());
    // A rate of 0 is ignored while the animation runs as well; the call that stops it passes 0 as
    // the switch with a rate above 0.
    drawer->SetAnimating(1, 0);
    EXPECT_TRUE(drawer->AnimationRunning());
    drawer->SetAnimating(0, 1);
    EXPECT_FALSE(drawer->AnimationRunning());
}

TEST_F(ChevronDrawerTest, TheChevronHeightIsTheStandingImagesOfTheViewsKind) {
    EXPECT_EQ(drawer->GetChevronHeight(), 30);
    // The lack of a 3d image counts once the view is pitched and makes the height 0. In the
    // pitched view a lacking 2d image then makes no difference.
    drawer->missing = {"chevron_00_3d"};
    view.SetPerspective(0.5);
    EXPECT_EQ(drawer->GetChevronHeight(), 0);
    drawer->missing = {"chevron_00_2d"};
    EXPECT_EQ(drawer->GetChevronHeight(), 30);
}

// The map functions over maps of a module of the test's own: one with a chevron, one without.
class ChevronsOfAMap : public maptest::MapInstanceFixture {
protected:
    void SetUp() override {
        maptest::MapInstanceFixture::SetUp();
        Config_SetUserInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey, 0);
    }
    void TearDown() override {
        maptest::MapInstanceFixture::TearDown();
        Config_SetUserInt(ChevronDrawer::kSettingsSection, ChevronDrawer::kCustomKey, 0);
    }
    static MapDrawer* Make(void* ctx, const char* type, const char* section) {
        // The null check comes first, because building a std::string from a null pointer is
        // undefined. The chevron's type gets a real ChevronDrawer, and any other type goes to the
        // shared test factory.
        if (type && std::string(type) == ChevronDrawer::kName) return maptest::Held<ChevronDrawer>();
        return maptest::MakeTestDrawer(ctx, type, section);
    }
};

TEST_F(ChevronsOfAMap, TheFunctionsFindTheChevronByName) {
    // The factory has to be in place before Create(), which builds the drawers of each map.
    sources.draw.makeDrawer = &Make;
    Drawer("Plain", 1);
    ASSERT_EQ(Create(), 1);
    Drawer("Chevron", 2);
    ASSERT_EQ(Create(), 2);

    // Two failures are kept apart: map 1 exists but has no chevron, while map 9 does not exist at
    // all.
    EXPECT_EQ(MapControl_GetCustomChevron(*module, 1), kMapErrorNotFound);
    EXPECT_EQ(MapControl_SetChevronAnimation(*module, 1, 1), kMapErrorNotFound);
    EXPECT_EQ(MapControl_SetCustomChevron(*module, 9, 1), kMapErrorNoSuchMap);
    EXPECT_EQ(MapControl_GetCustomChevron(*module, 2), 0);
    EXPECT_EQ(MapControl_SetCustomChevron(*module, 2, 1), 0);
    EXPECT_EQ(MapControl_GetCustomChevron(*module, 2), 1);
    MapDrawer* found = nullptr;
    ASSERT_EQ(MapControl_GetDrawer(*module, 2, ChevronDrawer::kName, &found), 0);
    // The lookup hands back a base pointer; the cast proves that the right class was found and
    // gives access to its frame.
    auto* chevron = dynamic_cast<ChevronDrawer*>(found);
    ASSERT_NE(chevron, nullptr);
    EXPECT_EQ(MapControl_SetChevronAnimation(*module, 2, 0), 0);
    EXPECT_FALSE(chevron->Animating());
    EXPECT_EQ(chevron->CurrentFrame(), 8);
    EXPECT_EQ(MapControl_SetCustomChevron(*module, 2, 0), 0);
    EXPECT_EQ(MapControl_Destroy(*module, 1), 0);
    EXPECT_EQ(MapControl_Destroy(*module, 2), 0);
}

} // namespace

namespace {

// Frames drawn on one thread while another switches the look and the animation and ticks it: each
// frame shows one whole look, the ring frame always inside the strip.
TEST_F(ChevronDrawerTest, ConcurrentFramesWhileTheLookChanges) {
    // Both values are shared between the two threads, so they are atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> badFrames{0};
    testsupport::PassCount drawn;
    // Draw() clears and refills the drawer's log, so this thread alone may call it while it runs;
    // the other thread keeps to the setters and AnimateStep().
    std::thread frames([&] {
        while (!stop.load()) {
            for (const std::string& line : Draw()) {
                const bool custom = line.rfind("mapviewer_", 0) == 0;
                const size_t open = line.find('[');
                // Chevron lines have no bracket, so the check applies to rings.
                if (open == std::string::npos) continue;
                // The number ends at the '-', so "256-288]" reads as 256.
                const int left = std::stoi(line.substr(open + 1));
                // A custom ring must start inside the strip, from 0 to 511. The standard ring has
                // one frame, so any start but 0 means that the frame of one look was used with the
                // image of the other.
                if (left < 0 || left >= (custom ? 32 * 16 : 32) || (!custom && left != 0)) ++badFrames;
            }
            drawn.Add();
        }
    });
    // Each change of the look after a frame, so that frames and changes interleave.
    int seen = 0;
    int i = 0;
    // The counter lives outside the loop, so that a value below 200 afterwards shows that
    // WaitPast() gave up on the frames.
    for (; i < 200 && drawn.WaitPast(&seen); ++i) {
        // The look changes on every pass and the animation is on for every third, so all four
        // pairings of the two come up within the first four passes.
        drawer->SetCustomChevron(i % 2);
        drawer->AnimateStep();
        drawer->SetChevronAnimation(i % 3 == 0);
        drawer->AnimateStep();
    }
    stop.store(true);
    // The join comes before the assertion: a failed ASSERT_EQ returns from the test, and
    // destroying a thread that is still joinable ends the program. It also makes sure that no
    // frame uses the drawer when TearDown deletes it.
    frames.join();
    ASSERT_EQ(i, 200) << "the frames stopped";
    EXPECT_EQ(badFrames.load(), 0);
}

} // namespace
