// The junction picture drawn on a 480 x 272 view with a 480 x 96 sky and a 240 x 176 road edge (no
// scaling, screen family 0, no doubling): images of flat colours, surfaces counted as they are made,
// settings and log records kept by the test, junctions stated by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dqorutil/LogRecord.h"
#include "grfxengine/DisplaySurface.h"
#include "grfxengine/ImageRef.h"
#include "map/LaneAssistDrawer.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/TestDisplayContext.h"

namespace {

// One display is made on first use and shared by all tests, because each surface is created from
// its context. It stores pixels as RGB565, which is why colours are compared through Stored.
testsupport::TestDisplayContext& TestDisplay() {
    static testsupport::TestDisplayContext display({1, 1, "XUp_YUp"}, kDlOrient0,
                                                   testsupport::kTestRgb565Display, 480, 272);
    return display;
}

// Create returns 0 on success. A surface that could not be created is deleted here and null is
// returned; otherwise the caller owns the result.
Surface* NewSurface(int32_t w, int32_t h, uint32_t flags = 0) {
    Surface* s = DisplaySurface565::New(TestDisplay().Context());
    if (s && s->Create(flags, w, h) != 0) {
        delete s;
        return nullptr;
    }
    return s;
}

// An image of one colour whose mask is opaque where inside(x, y) holds.
template <class F>
std::unique_ptr<ImageRef, void (*)(ImageRef*)> MakeImage(int32_t w, int32_t h, uint32_t colour, F inside) {
    auto* image = new ImageRef();
    image->width = w;
    image->height = h;
    image->bitmap = NewSurface(w, h);
    image->mask = NewSurface(w, h, kSurfaceLoadMask);
    const Rect all{0, 0, w, h};
    image->bitmap->FillRectColor(&all, colour, 0, nullptr);
    // The mask starts fully transparent, and inside then opens single pixels. The bitmap is filled
    // whole, so the mask alone decides the shape that shows.
    image->mask->FillRectColor(&all, 0, 0, nullptr);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (inside(x, y)) image->mask->SetPixel(x, y, 0xFFFFFF);
    // The deleter releases both surfaces before the ImageRef that points to them. It captures
    // nothing, so it converts to the plain function pointer in the return type, which Load shares
    // by passing Free.
    return {image, [](ImageRef* i) {
                delete i->bitmap;
                delete i->mask;
                delete i;
            }};
}

// Replaces the drawer's links to the outside (images, display, scaling, surfaces, settings and
// log) with versions that answer from memory and record what was asked. Tests set missing,
// settings or skin before a frame and read the records after it. The records pile up over the
// drawer's life, so a case that compares whole lists needs a new drawer.
class RecordingDrawer : public LaneAssistDrawer {
public:
    explicit RecordingDrawer(LaneAssistSource* source) : LaneAssistDrawer(source) {}

    // Names are listed without the mirrored suffix, so one entry hides both the plain and the
    // mirrored image.
    std::vector<std::string> missing;
    std::vector<std::string> asked; // "<name>" or "<name> mirrored"
    std::vector<std::pair<uint32_t, std::string>> log;
    std::map<std::string, int32_t> settings;
    int32_t surfacesMade = 0;
    // Owns the images handed out: FindImage returns a bare pointer that stays valid as long as
    // this drawer lives.
    std::map<std::string, std::unique_ptr<ImageRef, void (*)(ImageRef*)>> images;
    bool skin = false; // the pictures of content/skin instead of flat colours

    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& [level, text] : log)
            if (level == kLogError) out.push_back(text);
        return out;
    }
    // Compares the whole text and ignores the level, so information and errors are found alike.
    bool Logged(const std::string& text) const {
        for (const auto& [level, t] : log)
            if (t == text) return true;
        return false;
    }

protected:
    ImageRef* FindImage(const char* name, bool mirrored) override {
        const std::string n = name;
        // The request is recorded before it can fail, so asked also shows images that were not
        // found.
        asked.push_back(mirrored ? n + " mirrored" : n);
        // This check comes before the cache lookup, so a name added to missing between frames
        // takes effect even if its image was already made.
        for (const std::string& m : missing)
            if (m == n) return nullptr;
        const std::string key = asked.back();
        auto it = images.find(key);
        // Each key is made once and kept. A picture that failed to load is kept as null and is not
        // tried again, and a change of skin does not affect images already cached.
        if (it == images.end()) it = images.emplace(key, skin ? Load(n, mirrored) : Make(n, mirrored)).first;
        if (!it->second) return nullptr;
        return it->second.get();
    }
    Display ReadDisplay() override { return Display{}; }
    int32_t ScalePixels(int32_t length) override { return length; }
    Surface* MakeSurface(int32_t width, int32_t height) override {
        // Counts what the drawer itself asks for; the images and the target come from NewSurface
        // directly and are not included.
        ++surfacesMade;
        return NewSurface(width, height);
    }
    int32_t ReadSetting(const char* section, const char* key) override {
        auto it = settings.find(std::string(section) + "\\" + key);
        // A setting that no test has stored reads as 0.
        return it == settings.end() ? 0 : it->second;
    }
    void Log(uint32_t level, const char* text) override { log.emplace_back(level, text); }

private:
    static void Free(ImageRef* i) {
        delete i->bitmap;
        delete i->mask;
        delete i;
    }
    static std::unique_ptr<ImageRef, void (*)(ImageRef*)> Load(const std::string& n, bool mirrored) {
        std::ifstream file(std::string(TROVELA_SOURCE_DIR) + "/content/skin/" + n + ".png", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        // A file that is absent or empty gives a null holder, which FindImage passes on as an
        // image not found.
        if (bytes.empty()) return {nullptr, &Free};
        auto* image = new ImageRef();
        image->bitmap = DisplaySurface565::New(TestDisplay().Context());
        image->mask = DisplaySurface565::New(TestDisplay().Context());
        image->bitmap->LoadFromMemory(0, bytes.data(), uint32_t(bytes.size()));
        // The same file is decoded twice, once for its colours and once as a mask.
        image->mask->LoadFromMemory(kSurfaceLoadMask, bytes.data(), uint32_t(bytes.size()));
        if (mirrored) {
            // Colours and mask must be flipped together, or the mask would uncover the wrong side
            // of the picture.
            image->bitmap->MirrorHorizontal();
            image->mask->MirrorHorizontal();
        }
        image->width = image->bitmap->GetWidth();
        image->height = image->bitmap->GetHeight();
        return {image, &Free};
    }
    static std::unique_ptr<ImageRef, void (*)(ImageRef*)> Make(const std::string& n, bool mirrored) {
        auto all = [](int32_t, int32_t) { return true; };
        if (n == kSkyImage) return MakeImage(480, 96, 0xE0B070, all);
        // Left half of the ground: the road right of its edge line V(240, 83) - L(-86, 272), grass left.
        if (n == kEdgeImage) {
            auto image = MakeImage(240, 176, 0x505050, all);
            for (int32_t y = 0; y < 176; ++y)
                for (int32_t x = 0; x < 240; ++x) {
                    // Adding 96 turns an image row into a view row, as the ground starts below the
                    // sky. The line runs 326 across while it falls 189, so at row 0 the edge is
                    // 240 - 13 * 326 / 189 = 218, and from row 127 down no grass is left.
                    const int32_t edge = 240 - (y + 96 - 83) * 326 / 189;
                    const int32_t mx = mirrored ? 239 - x : x;
                    if (mx < edge) image->bitmap->SetPixel(x, y, 0x308030);
                }
            return image;
        }
        if (n == kTreesImage)
            return MakeImage(480, 176, 0x104010,
                             [](int32_t x, int32_t y) { return y < 20 && (x < 60 || x > 420); });
        // The mask is nowhere opaque: the rail image is found but adds nothing to the picture.
        if (n == kRailImage) return MakeImage(240, 176, 0xA0A0A0, [](int32_t, int32_t) { return false; });
        // A divider: a green wedge in the middle of the ground.
        return MakeImage(480, 176, 0x206020,
                         [](int32_t x, int32_t y) { return y < 40 && x > 226 - y / 3 && x < 254 + y / 3; });
    }
};

// A test assigns junction between frames to change what the drawer reads next.
class JunctionSource : public LaneAssistSource {
public:
    std::shared_ptr<const LaneAssistJunction> junction;
    std::shared_ptr<const LaneAssistJunction> ReadJunction() override { return junction; }
};

// The lanes leading into the branch, the lanes leaving it, and 1 if it is the one to take.
struct BranchSpec {
    uint8_t fed, out, take;
};

std::shared_ptr<const LaneAssistJunction> Junction(std::initializer_list<BranchSpec> specs,
                                                   uint32_t grid = 0x1234, uint16_t link = 7) {
    auto j = std::make_shared<LaneAssistJunction>();
    j->grid = grid;
    j->link = link;
    uint32_t n = 0;
    for (const BranchSpec& s : specs) {
        LaneAssistBranch b;
        // Branches count from 1 after the junction's own grid value, so with the default 0x1234
        // the first is 0x1235 with link 1. Two calls with the same arguments give equal identities
        // in separate objects, which the repaint test relies on.
        b.grid = grid + (++n);
        b.link = uint16_t(n);
        b.lanesFed = s.fed;
        b.lanesOut = s.out;
        b.numberingLanes = s.out;
        b.take = s.take;
        j->branches.push_back(b);
    }
    return j;
}

class LaneAssistDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Resize(480, 272);
        drawer = std::make_unique<RecordingDrawer>(&source);
        drawer->SetView(&view);
    }
    void Resize(int32_t w, int32_t h) {
        maptest::Frame(view, w, h, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        // The previous target is deleted by this reset, so the context has to be attached again to
        // the new one.
        target.reset(NewSurface(w, h));
        context.Attach(target.get());
    }
    // One frame as the view runs it: 1 when cancelled.
    int Frame() {
        // A nonzero result means the frame is cancelled, and neither of the later steps may run.
        if (drawer->BeginDraw() != 0) return 1;
        drawer->PrepareDraw(&context);
        drawer->Draw(&context);
        return 0;
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        uint32_t c = 0;
        target->GetPixel(x, y, &c);
        return c;
    }
    // The colour as the target keeps it.
    static uint32_t Stored(uint32_t colour) {
        // Gives the colour a round trip through a surface of the same format as the target. RGB565
        // drops low bits, so comparing a pixel with the full colour could fail although the right
        // colour was drawn.
        std::unique_ptr<Surface> s(NewSurface(1, 1));
        const Rect one{0, 0, 1, 1};
        s->FillRectColor(&one, colour, 0, nullptr);
        uint32_t c = 0;
        s->GetPixel(0, 0, &c);
        return c;
    }

    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    std::unique_ptr<Surface> target;
    JunctionSource source;
    // Declared last, so it is destroyed first, before the source and the view it points to.
    std::unique_ptr<RecordingDrawer> drawer;
};

TEST_F(LaneAssistDrawerTest, TheFrameLaysOutTheViewAndTheMarkingsAndArrowsFollowIt) {
    source.junction = Junction({{3, 3, 0}, {3, 3, 1}});
    ASSERT_EQ(Frame(), 0);
    const laneassist::Layout& l = drawer->GetLayout();
    // The road is twice the run of the edge line, 2 * 326 = 652 pixels at the bottom, and centred
    // on x 240 it starts at 240 - 326 = -86.
    EXPECT_EQ(l.bottomWidth, 652);
    EXPECT_EQ(l.bottomLeft.x, -86);
    EXPECT_EQ(l.branchHeight, 90);
    EXPECT_EQ(drawer->Errors(), std::vector<std::string>{});
    // The log names the first branch, in hexadecimal, and not the junction itself or the branch
    // taken.
    EXPECT_TRUE(drawer->Logged("Attempt to draw lane assist at grid[1235] link[1]"));
    EXPECT_TRUE(drawer->Logged("Draw 1 divider - lanes lhs [3:3] rhs[3:3]"));
    // The index counts from 0, so 1 is the second branch, the one marked to take.
    EXPECT_EQ(drawer->LastTaken(), 1);
    // Only the lane mask: an unscaled scene draws on the target itself.
    EXPECT_EQ(drawer->surfacesMade, 1) << "one lane mask for the draw, released after it";
}

TEST_F(LaneAssistDrawerTest, JunctionsThatCannotBeDrawnLogWhyAndLeaveTheBackground) {
    struct Case {
        const char* what;
        std::shared_ptr<const LaneAssistJunction> junction;
        const char* error;
    };
    const Case cases[] = {
        {"four branches", Junction({{1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}),
         "[4] junctions not supported"},
        {"one branch", Junction({{2, 2, 1}}), "[1] junctions not supported"},
        {"none", Junction({}), "[0] junctions not supported"},
        {"two to take", Junction({{1, 2, 1}, {1, 2, 1}}), "Only 1 path to take is valid - not [2] paths"},
        {"none to take", Junction({{1, 2, 0}, {1, 2, 0}}), "Only 1 path to take is valid - not [0] paths"},
        {"no lanes out", Junction({{1, 2, 1}, {1, 0, 0}}), "Junction has 0 lanes out - not realistic"},
    };
    for (const Case& c : cases) {
        // Errors and surface counts add up over a drawer's life, so each case starts with a new
        // one.
        drawer = std::make_unique<RecordingDrawer>(&source);
        drawer->SetView(&view);
        source.junction = c.junction;
        // A junction that is refused does not cancel the frame: the drawing runs, logs one error
        // and leaves the background.
        ASSERT_EQ(Frame(), 0) << c.what;
        EXPECT_EQ(drawer->Errors(), std::vector<std::string>{c.error}) << c.what;
        EXPECT_EQ(drawer->surfacesMade, 0) << c.what << ": no lanes drawn";
        EXPECT_EQ(Pixel(10, 10), Stored(0xE0B070)) << c.what << ": the sky stays";
    }
}

TEST_F(LaneAssistDrawerTest, TheDividerFollowsTheRatioOfTheBranchesLanes) {
    struct Case {
        std::shared_ptr<const LaneAssistJunction> junction;
        std::vector<std::string> dividers;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {Junction({{3, 3, 1}, {3, 3, 0}}), {"6_lane_single_3"}, {"Draw divider row [6] col [3]"}},
        {Junction({{2, 2, 0}, {1, 3, 1}}), {"5_lane_single_3 mirrored"}, {"Draw divider row [5] col [3]"}},
        // The left branch outnumbers the two others: drawn with their sum, ratios 100 and 300; the
        // first divider is mirrored at 100 too.
        {Junction({{4, 4, 1}, {1, 1, 0}, {1, 1, 0}}),
         {"6_lane_double_3 mirrored", "4_lane_double_3"},
         {"Draw 2 dividers - lanes lhs [5] rhs[2]", "Draw divider row [6] col [3]",
          "Draw divider row [4] col [3]"}},
    };
    for (const Case& c : cases) {
        drawer = std::make_unique<RecordingDrawer>(&source);
        drawer->SetView(&view);
        source.junction = c.junction;
        ASSERT_EQ(Frame(), 0);
        std::vector<std::string> dividers;
        // Sky, edge and other images are asked for as well, so the divider names are picked out
        // here. Their order is kept, and a divider asked for twice would show up as an extra
        // entry.
        for (const std::string& a : drawer->asked)
            if (a.find("_lane_") != std::string::npos) dividers.push_back(a);
        // In the first two cases the row is the sum of the lanes out, 3 + 3 = 6 and 2 + 3 = 5. In
        // the third, the logged 5 and 2 are the sums of neighbouring branches, 4 + 1 and 1 + 1.
        EXPECT_EQ(dividers, c.dividers);
        for (const std::string& text : c.logged)
            EXPECT_TRUE(drawer->Logged(text)) << text;
        EXPECT_EQ(drawer->Errors(), std::vector<std::string>{});
    }
}

TEST_F(LaneAssistDrawerTest, AnUnchangedJunctionIsNotPaintedAgainAndAResizeRedraws) {
    source.junction = Junction({{2, 2, 0}, {1, 2, 1}});
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->PaintCount(), 1);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->PaintCount(), 1) << "the same record";
    // A separate object with equal contents: the drawer has to compare what the junction says, not
    // its pointer.
    source.junction = Junction({{2, 2, 0}, {1, 2, 1}});
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->PaintCount(), 1) << "a new record of the same junction and taken branch";
    // Lanes and identities stay as they were, and just the branch to take moves.
    source.junction = Junction({{2, 2, 1}, {1, 2, 0}});
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->PaintCount(), 2) << "the other branch taken";
    EXPECT_EQ(drawer->LastTaken(), 0);
    source.junction = Junction({{2, 2, 1}, {1, 2, 0}}, 0x99);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->PaintCount(), 3) << "another junction";

    // The junction is left alone here, so the fourth paint comes from the new size.
    Resize(400, 240);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->PaintCount(), 4);
    EXPECT_EQ(drawer->GetLayout().width, 400);
    EXPECT_NE(drawer->GetLayout().scalePercent, 0);
}

TEST_F(LaneAssistDrawerTest, WithoutTheRoadEdgeEveryFrameIsCancelledUntilTheImageIsThere) {
    source.junction = Junction({{3, 3, 0}, {3, 3, 1}});
    // The layout is worked out with the help of the road edge image, so without it there is
    // nothing to draw on.
    drawer->missing = {LaneAssistDrawer::kEdgeImage};
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(Frame(), 1) << "the size is not remembered without a layout";
    EXPECT_FALSE(drawer->LaidOut());
    EXPECT_EQ(drawer->PaintCount(), 0);
    drawer->missing.clear();
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->GetLayout().bottomWidth, 652);
    EXPECT_EQ(drawer->PaintCount(), 1);
    // Neither size nor junction has changed since the last frame, so hiding the sky does not
    // cancel this one.
    drawer->missing = {LaneAssistDrawer::kSkyImage};
    EXPECT_EQ(Frame(), 0) << "a laid-out size needs no image again";
}

TEST_F(LaneAssistDrawerTest, BadJunctionsAndTinyViewsDrawInsideTheSurface) {
    // Run under the address checker: every draw must stay inside its surfaces.
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {2, 3}, {37, 5}, {480, 272}, {800, 480}};
    // Lane counts at the extremes: 15 on one side against 1, and branches fed by no lane at all.
    std::vector<std::shared_ptr<const LaneAssistJunction>> junctions = {
        Junction({{1, 15, 1}, {1, 15, 0}}), Junction({{15, 15, 0}, {1, 1, 0}, {1, 15, 1}}),
        Junction({{1, 1, 0}, {1, 2, 1}}), Junction({{0, 1, 1}, {0, 1, 0}, {0, 1, 0}})};
    // The helper returns a const junction, so a copy is made to be altered.
    auto marked = std::make_shared<LaneAssistJunction>(*Junction({{3, 3, 1}, {2, 2, 0}}));
    for (LaneAssistBranch& b : marked->branches) {
        // Values a marking table has no place for, negative and very large, mixed with small ones.
        b.markings = {-1, 2, 0x7FFFFFFF, 13};
        b.lanes = {{
                       0,
                       0,
                   },
                   {200, 255},
                   {1, 3}};
    }
    marked->approachLanes = 4;
    junctions.push_back(marked);
    for (const auto& [w, h] : sizes)
        for (const auto& j : junctions) {
            // With a new drawer each time, every pair of size and junction goes through layout and
            // painting from the start, 25 frames in all.
            drawer = std::make_unique<RecordingDrawer>(&source);
            drawer->SetView(&view);
            // Both settings are off by default; turning them on takes the frames through the code
            // behind them as well.
            drawer->settings["User Settings\\DrawLaneNumbers"] = 1;
            drawer->settings["LaneAssistDebug\\FabricateJunctions"] = 1;
            Resize(w, h);
            source.junction = j;
            EXPECT_EQ(Frame(), 0) << w << "x" << h;
        }
}

TEST_F(LaneAssistDrawerTest, TheArrowsOfTheTakenRightBranchLieInItsLanesOnly) {
    source.junction = Junction({{2, 2, 0}, {1, 2, 1}});
    ASSERT_EQ(Frame(), 0);
    testsupport::WriteGalleryPng("map_lane_assist_right_exit.png", *target);
    const laneassist::Layout& l = drawer->GetLayout();
    const uint32_t arrow = Stored(0x20A0F0);
    // Four lanes leave the junction, so one takes 652 / 4 = 163 pixels at the bottom. The left
    // branch has two of them, which puts the split at -86 + 326 = 240.
    const int32_t d = l.bottomWidth / 4;
    const RectPoint split{l.bottomLeft.x + 2 * d, l.height};
    int32_t arrowPixels = 0, outside = 0;
    for (int32_t y = l.sky; y < l.height; ++y)
        for (int32_t x = 0; x < l.width; ++x) {
            if (Pixel(x, y) != arrow) continue;
            ++arrowPixels;
            // An arrow pixel left of the line that rises from the split along the right branch
            // would lie in the other branch's lanes.
            if (x < laneassist::XAtHeight(split, l.rightBranch, y)) ++outside;
        }
    // Without this lower limit the next check would also pass on a picture with no arrows.
    EXPECT_GT(arrowPixels, 200);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(Pixel(l.centre, 20), Stored(0xE0B070)) << "the sky";
    // View row 130 is row 34 of the edge image, where the edge lies at 240 - 47 * 326 / 189 = 159,
    // so x 100 is on the grass side.
    EXPECT_EQ(Pixel(100, 130), Stored(0x308030)) << "grass beside the road";
}

TEST_F(LaneAssistDrawerTest, TheSkinsSceneOfTwoAndThreeBranches) {
    // Has to be set before the first frame, because images are cached on first request.
    drawer->skin = true;
    source.junction = Junction({{2, 2, 0}, {1, 2, 1}});
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->Errors(), std::vector<std::string>{});
    // The skin's colours are not fixed by the test, so it asks just for a pixel that is not 0 and
    // for a log without errors.
    EXPECT_EQ(Pixel(10, 10) == 0, false) << "the sky of the skin";
    testsupport::WriteGalleryPng("map_lane_assist_skin_right_exit.png", *target);
    // The different grid value makes this another junction for the same drawer, which then paints
    // again.
    source.junction = Junction({{2, 2, 0}, {2, 2, 1}, {1, 1, 0}}, 0x777);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(drawer->Errors(), std::vector<std::string>{});
    testsupport::WriteGalleryPng("map_lane_assist_skin_three_branches.png", *target);
}

} // namespace
