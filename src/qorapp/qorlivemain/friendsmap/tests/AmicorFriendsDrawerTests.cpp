// The friends layer over a 320 x 240 view about Monaco: grouping, labels over the program's own
// declarations, the means, drawing flat and pitched, and taps.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/MapIconTable.h"
#include "map/MapView.h"
#include "map/tests/MapViewTestSupport.h"
#include "qorapp/qorlivemain/friendsmap/AmicorFriendsDrawer.h"
#include "testsupport/PassCount.h"
#include "widgets/tests/UICfgFixture.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 240;

// Reads a file of the source tree whole, in binary mode so that line ends stay as stored. A file
// that cannot be opened gives an empty string.
std::string SourceFile(const std::string& path) {
    std::ifstream file(std::string(TROVELA_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Stands in for the map coverage check, so the friends' positions need no installed map.
bool EveryPointOnTheMap(int32_t, int32_t) {
    return true;
}

// The icons as the skin has them (24 and 28 pixels square), drawn into a log "<name> <x>,<y>".
class TestIcons final : public MapIconTable {
public:
    TestIcons() {
        one.width = one.height = 24;
        group.width = group.height = 28;
    }
    ImageRef* FindImage(const char* name) override {
        const std::string n = name;
        if (n == "amicor") return &one;
        // Clearing haveGroupIcon takes away the group picture alone, which lets a test see a group
        // left out while a single friend is still drawn.
        if (n == "amicor_group") return haveGroupIcon ? &group : nullptr;
        return nullptr;
    }
    std::vector<std::string> log;
    bool haveGroupIcon = true;
    ImageRef one, group;

protected:
    void PaintIcon(MapContext* context, GeoPoint world, ImageRef* image, int32_t anchor) override {
        GeoPoint s;
        context->View()->WorldToScreen(&world, &s, 1);
        // The name comes from the picture's address. Any anchor but the centre adds " standing",
        // which is how the tests tell a pitched icon from a flat one.
        log.push_back(std::string(image == &one ? "amicor" : "amicor_group") + " " + std::to_string(s.x) + "," +
                      std::to_string(s.y) + (anchor == kAnchorCentre ? "" : " standing"));
    }
};

// The layer over the test's friends instead of the engine's.
class TestFriendsDrawer final : public AmicorFriendsDrawer {
public:
    explicit TestFriendsDrawer(MapIconTable* icons) : AmicorFriendsDrawer(icons) {}
    std::vector<AmicorFriend*> friends;
    std::vector<std::string> labels;

protected:
    CWideString TranslateLabel(const CWideString& label) override {
        // The base class does the work; the override merely records the text as it will be drawn,
        // in drawing order.
        const CWideString shown = AmicorFriendsDrawer::TranslateLabel(label);
        labels.push_back(uitest::Narrow(shown));
        return shown;
    }
    uint32_t CopyFriendsOnMap(AmicorFriendList& list) override {
        for (AmicorFriend* f : friends) {
            // The list is expected to hold a reference on each friend, separate from the test's
            // own.
            f->AddRef();
            list.Append(f);
        }
        return list.Count();
    }
};

// The friends, each with the test's reference, released at the end.
class Friends {
public:
    ~Friends() {
        for (AmicorFriend* f : m_all) f->Release();
    }
    AmicorFriend* Make(int32_t id, const std::string& alias, GeoPoint at) {
        CWideString name, wide;
        name.AssignNarrow(("user" + std::to_string(id)).c_str());
        wide.AssignNarrow(alias.c_str());
        // The latitude goes in before the longitude, so y is passed ahead of x.
        AmicorFriend* f = HeapNew<AmicorFriend>(id, name, wide, 0, 1, at.y, at.x, -1, -1);
        f->AddRef();
        m_all.push_back(f);
        return f;
    }
    // A friend whose screen point is set directly.
    AmicorFriend* AtScreen(int32_t id, const std::string& alias, int32_t x, int32_t y) {
        // The world position is the same for all friends made here, so the screen point alone
        // decides who joins.
        AmicorFriend* f = Make(id, alias, {0, 0});
        f->SetScreenPoint(x, y);
        return f;
    }

private:
    std::vector<AmicorFriend*> m_all;
};

class FriendsLayerTest : public uitest::UICfgTest {
protected:
    void SetUp() override {
        SetAmicorMapCoverage(&EveryPointOnTheMap);
        // The program's own declarations supply the "and others" text that the labels are checked
        // against.
        WritePack({{"guidata", SourceFile("content/ui/guidata.cfg")}});
        Manager();
        maptest::Frame(view, kWidth, kHeight, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        const Rect screen = maptest::Screen(kWidth, kHeight);
        context.UpdateWorldBounds(&screen);
        drawer.SetView(&view);
    }
    void TearDown() override {
        // The coverage function is global, so it is taken out again before the next test.
        SetAmicorMapCoverage(nullptr);
        uitest::UICfgTest::TearDown();
    }

    // The world point of a screen point.
    GeoPoint At(int32_t x, int32_t y) const {
        // The way back to the screen may round, so tests that need the exact pixel read it from
        // the group with GroupAt.
        GeoPoint screen = {x, y}, world;
        view.ScreenToWorld(&screen, &world, 1);
        return world;
    }
    // One whole frame in the order the layer needs. The list is reset first, because PrepareDraw
    // registers the layer with it and Draw hands in.
    void Frame() {
        view.Icons3D().Reset();
        drawer.PrepareDraw(&context);
        drawer.Draw(&context);
    }
    static std::string Label(const FriendGroup& g) { return uitest::Narrow(g.label); }

    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    TestIcons icons;
    TestFriendsDrawer drawer{&icons};
    // Declared last and so destroyed first: the test gives up its references while the drawer's
    // groups may still hold theirs. The drawer goes before the icons and the view it points to.
    Friends made;
};

TEST_F(FriendsLayerTest, FriendsWithin40PixelsInXAndYShareAGroup) {
    struct Case {
        int32_t dx, dy;
        // With one member at (100, 100) the mean is that point, so dx and dy are the distances
        // tested. 40 still joins and 41 on either axis does not. The axes count separately: (40,
        // 40) joins although it is about 57 pixels away in a straight line.
        bool together;
    } cases[] = {{40, 40, true}, {-40, -40, true}, {40, -40, true}, {41, 0, false},
                 {0, 41, false}, {-41, 40, false}, {0, 0, true}};
    for (const Case& c : cases) {
        FriendGroup group;
        ASSERT_TRUE(group.Add(made.AtScreen(1, "bob", 100, 100)));
        AmicorFriend* second = made.AtScreen(2, "dave", 100 + c.dx, 100 + c.dy);
        EXPECT_EQ(group.CanJoin(second), c.together) << c.dx << "," << c.dy;
        EXPECT_EQ(group.Add(second), c.together) << c.dx << "," << c.dy;
        EXPECT_EQ(group.Count(), c.together ? 2u : 1u);
    }
    // A friend without a screen point counts as (0, 0).
    FriendGroup nearOrigin;
    // A mean of (30, 30) is 30 pixels from (0, 0) on both axes, within the limit.
    nearOrigin.Add(made.AtScreen(3, "eve", 30, 30));
    EXPECT_TRUE(nearOrigin.Add(made.Make(4, "fay", {0, 0})));
}

TEST_F(FriendsLayerTest, TheSecondMemberMakesTheLabelAndOthersTheThirdKeepsIt) {
    FriendGroup group;
    group.Add(made.AtScreen(1, "bob", 10, 10));
    EXPECT_EQ(Label(group), "<<bob>>");
    group.Add(made.AtScreen(2, "dave", 12, 12));
    EXPECT_EQ(Label(group), "<<bob>> and others");
    group.Add(made.AtScreen(3, "carol", 14, 14));
    EXPECT_EQ(Label(group), "<<bob>> and others");
    // A long alias is kept whole.
    FriendGroup longName;
    longName.Add(made.AtScreen(4, std::string(300, 'x'), 0, 0));
    // The 300 letters and the four characters of the two marks.
    EXPECT_EQ(Label(longName).size(), 304u);
}

TEST_F(FriendsLayerTest, MeansTruncateTowardZeroWithoutOverflow) {
    struct Case {
        std::vector<int32_t> longitudes;
        int32_t mean;
    } cases[] = {
        {{1, 2}, 1},
        {{-1, -2}, -1},
        {{2, 1, 1}, 1},
        // (n - 1) x mean leaves 32 bits from the 23rd member on.
        {std::vector<int32_t>(30, 100000000), 100000000},
        {std::vector<int32_t>(30, -179999999), -179999999},
    };
    for (const Case& c : cases) {
        FriendGroup group;
        int32_t id = 0;
        for (int32_t longitude : c.longitudes) {
            // These friends have no screen point and count as (0, 0), so they all join one group.
            // The same number serves as longitude and latitude, as the arithmetic alone is tested
            // here.
            AmicorFriend* f = made.Make(++id, "f", {longitude, longitude});
            ASSERT_TRUE(group.Add(f));
        }
        EXPECT_EQ(group.meanLongitude, c.mean) << c.longitudes.size() << " members";
        EXPECT_EQ(group.meanLatitude, c.mean);
    }
}

TEST_F(FriendsLayerTest, GroupingDoesNotDependOnTheListsOrder) {
    // In list order 1, 2, 3 the first two meet; in the order 3, 2, 1 the last two would.
    AmicorFriend* a = made.Make(1, "a", At(100, 120));
    AmicorFriend* b = made.Make(2, "b", At(130, 120));
    AmicorFriend* c = made.Make(3, "c", At(160, 120));
    for (const auto& order : {std::vector<AmicorFriend*>{a, b, c}, std::vector<AmicorFriend*>{c, b, a},
                              std::vector<AmicorFriend*>{b, c, a}}) {
        // The sort by id makes the three lists equal. Taken unsorted, c, b, a would average c and
        // b at 145, leave a 45 pixels away, and name the first group after c.
        drawer.friends = order;
        drawer.BuildGroups();
        ASSERT_EQ(drawer.GroupCount(), 2u);
        uint32_t members = 0;
        CWideString label;
        ASSERT_TRUE(drawer.GroupAt(0, &members, &label, nullptr, nullptr));
        EXPECT_EQ(members, 2u);
        EXPECT_EQ(uitest::Narrow(label), "<<a>> and others");
        ASSERT_TRUE(drawer.GroupAt(1, &members, &label, nullptr, nullptr));
        EXPECT_EQ(uitest::Narrow(label), "<<c>>");
    }
}

TEST_F(FriendsLayerTest, GroupsOnTheViewsEdgeAreDrawnAndOnesBeyondNot) {
    // The corners of the visible rectangle belong to it and one unit further does not. The limits
    // of the coordinate range and (0, 0) are far from the view.
    const Rect r = view.VisibleRect();
    struct Case {
        GeoPoint at;
        uint32_t drawn;
    } cases[] = {{{r.left, r.top}, 1},      {{r.right, r.bottom}, 1}, {{r.left - 1, r.top}, 0},
                 {{r.right, r.bottom + 1}, 0}, {{180000000, 90000000}, 0}, {{-180000000, -90000000}, 0},
                 {{0, 0}, 0}};
    int32_t id = 0;
    for (const Case& c : cases) {
        // One friend per frame, so the count of drawn icons is 0 or 1 and shows directly whether
        // the edge test let the group through.
        drawer.friends = {made.Make(++id, "f", c.at)};
        icons.log.clear();
        Frame();
        EXPECT_EQ(drawer.DrawnIcons(), c.drawn) << c.at.x << "," << c.at.y;
        EXPECT_EQ(icons.log.size(), c.drawn);
    }
}

TEST_F(FriendsLayerTest, FlatGroupsDrawTheirIconCentredAndAGroupIconFromTwoOn) {
    // The first two are about 10 and 5 pixels apart and share a group; the third stays alone. The
    // two groups are drawn in that order.
    drawer.friends = {made.Make(1, "bob", At(100, 100)), made.Make(2, "dave", At(110, 105)),
                      made.Make(3, "eve", At(250, 200))};
    Frame();
    ASSERT_EQ(icons.log.size(), 2u);
    // The trailing space is compared too, since "amicor" is also the beginning of "amicor_group".
    EXPECT_EQ(icons.log[0].substr(0, 13), "amicor_group ");
    EXPECT_EQ(icons.log[1].substr(0, 7), "amicor ");
    EXPECT_EQ(icons.log[1].find("standing"), std::string::npos);
    // The group icon of 28 pixels was drawn first and the single one of 24 after it.
    EXPECT_EQ(drawer.IconWidth(), 24) << "the size of the last icon drawn";
    EXPECT_EQ(drawer.labels, (std::vector<std::string>{"bob and others", "eve"})) << "without a language, unmarked";
    // Without the group picture the group is left out, the single friend still drawn.
    icons.haveGroupIcon = false;
    icons.log.clear();
    Frame();
    EXPECT_EQ(icons.log.size(), 1u);
}

TEST_F(FriendsLayerTest, AFlatTapOnTheIconSquaresEdgeSelectsItsGroup) {
    drawer.friends = {made.Make(1, "bob", At(160, 120))};
    Frame();
    int32_t x = 0, y = 0;
    // The centre is read back from the group, as the trip through world coordinates need not
    // return to exactly (160, 120).
    ASSERT_TRUE(drawer.GroupAt(0, nullptr, nullptr, &x, &y));
    struct Case {
        int32_t tx, ty;
        // Half of 24 is 12, so 12 pixels off still hits and 13 misses. The extreme values would
        // overflow if the comparison were done in 32 bits.
        bool hit;
    } cases[] = {{x + 12, y + 12, true},  {x - 12, y - 12, true}, {x + 13, y, false}, {x, y - 13, false},
                 {INT32_MIN, INT32_MIN, false}, {INT32_MAX, y, false}, {-5000, -5000, false}};
    for (const Case& c : cases) {
        MapHitInfo hit{};
        EXPECT_EQ(drawer.HitTest(RectPoint{c.tx, c.ty}, &hit, 0xFFFFFFFF), 0);
        EXPECT_EQ(hit.words[0], c.hit ? AmicorFriendsDrawer::kHitKind : 0u) << c.tx << "," << c.ty;
    }
    // The misses after the two hits leave the selection as it was.
    EXPECT_EQ(drawer.SelectedGroup(), 0);
    AmicorFriend* selected = drawer.GetSelectedFriend(0);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->Id(), 1);
    // GetSelectedFriend hands over a reference, which is given back here.
    selected->Release();
    EXPECT_EQ(drawer.GetSelectedFriend(1), nullptr) << "past the members";
}

TEST_F(FriendsLayerTest, ATapOutsideTheMaskChangesNothing) {
    drawer.friends = {made.Make(1, "bob", At(160, 120))};
    Frame();
    EXPECT_EQ(drawer.GetSelectedFriend(0), nullptr) << "nothing selected yet";
    MapHitInfo hit{};
    // A value set beforehand shows that the record is not even cleared. The mask 0xFFFFFF has the
    // lower 24 bits, while kHitKind is the bit above them.
    hit.words[0] = 0x8;
    EXPECT_EQ(drawer.HitTest(RectPoint{160, 120}, &hit, 0xFFFFFF), 0);
    EXPECT_EQ(hit.words[0], 0x8u);
    EXPECT_EQ(drawer.SelectedGroup(), -1);
}

TEST_F(FriendsLayerTest, PitchedGroupsBecomeSpritesThatStandOnTheirPoint) {
    view.SetPerspective(8);
    ASSERT_TRUE(view.Is3D());
    drawer.friends = {made.Make(1, "bob", At(100, 150)), made.Make(2, "eve", At(220, 180))};
    Frame();
    ASSERT_EQ(drawer.SpriteCount(), 2u);
    ASSERT_EQ(icons.log.size(), 2u) << "the icon list drew both when the layer handed in";
    EXPECT_NE(icons.log[0].find("standing"), std::string::npos);
    // The list has let go of the sprites after drawing, while the layer keeps its two for the
    // taps.
    EXPECT_EQ(view.Icons3D().Count(), 0u);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(drawer.GroupAt(1, nullptr, nullptr, &x, &y));
    // The sprite's rectangle: half the width either side, the height above the point.
    struct Case {
        int32_t tx, ty;
        // With a 24 pixel icon the rectangle reaches 12 to either side and 24 up from the point.
        // One pixel below the point, or 25 above it, is outside.
        bool hit;
    } cases[] = {{x, y, true}, {x + 12, y - 24, true}, {x, y + 1, false}, {x + 13, y, false}, {x, y - 25, false}};
    for (const Case& c : cases) {
        MapHitInfo hit{};
        drawer.HitTest(RectPoint{c.tx, c.ty}, &hit, AmicorFriendsDrawer::kHitKind);
        EXPECT_EQ(hit.words[0], c.hit ? AmicorFriendsDrawer::kHitKind : 0u) << c.tx << "," << c.ty;
    }
    EXPECT_EQ(drawer.SelectedGroup(), 1);
    // The groups built again: the sprite's group is gone, the tap still hits, the selection stays.
    drawer.friends = {made.Make(3, "carol", At(20, 20))};
    // BuildGroups alone, without PrepareDraw, keeps the old sprites while the pass number moves
    // on, which is the state a tap can meet between grouping and drawing.
    drawer.BuildGroups();
    MapHitInfo hit{};
    drawer.HitTest(RectPoint{x, y}, &hit, AmicorFriendsDrawer::kHitKind);
    EXPECT_EQ(hit.words[0], AmicorFriendsDrawer::kHitKind);
    EXPECT_EQ(drawer.SelectedGroup(), 1);
    // A single group is left, so the index 1 finds nothing.
    EXPECT_EQ(drawer.GetSelectedFriend(0), nullptr) << "group 1 is no more";
}

TEST_F(FriendsLayerTest, TenThousandFriendsOnOneSpotMakeOneGroup) {
    std::vector<AmicorFriend*> many;
    // Made from the highest id down, so the label can name f1 only if the layer sorts. The friends
    // share one point, so the mean does not move and each of them joins.
    for (int32_t i = 10000; i > 0; --i) many.push_back(made.Make(i, "f" + std::to_string(i), At(160, 120)));
    drawer.friends = many;
    Frame();
    uint32_t members = 0;
    CWideString label;
    ASSERT_EQ(drawer.GroupCount(), 1u);
    drawer.GroupAt(0, &members, &label, nullptr, nullptr);
    EXPECT_EQ(members, 10000u);
    EXPECT_EQ(uitest::Narrow(label), "<<f1>> and others") << "the lowest id first";
    EXPECT_EQ(drawer.DrawnIcons(), 1u);
}

TEST_F(FriendsLayerTest, WithoutFriendsNothingIsDrawnOrHit) {
    Frame();
    EXPECT_EQ(drawer.GroupCount(), 0u);
    EXPECT_TRUE(icons.log.empty());
    MapHitInfo hit{};
    drawer.HitTest(RectPoint{160, 120}, &hit, AmicorFriendsDrawer::kHitKind);
    EXPECT_EQ(hit.words[0], 0u);
    // The layer of the program finds no engine here.
    AmicorFriendsDrawer plain(&icons);
    plain.SetView(&view);
    plain.PrepareDraw(&context);
    plain.Draw(&context);
    EXPECT_EQ(plain.GroupCount(), 0u);
}

// The engine's processing thread changes friends while the drawing thread groups and draws them and the
// user-interface thread taps.
TEST_F(FriendsLayerTest, FriendsChangingWhileTheLayerDrawsConcurrent) {
    std::vector<AmicorFriend*> list;
    // Spread over a diagonal in steps of 8 and 6 pixels, so that neighbours start within joining
    // distance.
    for (int32_t i = 1; i <= 20; ++i) list.push_back(made.Make(i, "f", At(8 * i, 6 * i)));
    drawer.friends = list;
    std::atomic<bool> done{false};
    testsupport::PassCount changes;
    // Goes round the friends, moving one and renaming it at each step. The vector itself stays
    // unchanged while the threads run; only the friends' fields do change.
    std::thread engine([&] {
        for (int32_t n = 0; !done.load(); ++n) {
            AmicorFriend* f = list[size_t(n) % list.size()];
            const GeoPoint to = At(n % kWidth, n % kHeight);
            f->SetPosition(to.x, to.y);
            CWideString alias;
            alias.AssignNarrow(("alias" + std::to_string(n)).c_str());
            f->SetAlias(alias);
            changes.Add();
        }
    });
    // Taps one point and takes the selected friend at once, so that references are taken and
    // released while the groups are being replaced.
    std::thread ui([&] {
        while (!done.load()) {
            MapHitInfo hit{};
            drawer.HitTest(RectPoint{80, 60}, &hit, AmicorFriendsDrawer::kHitKind);
            if (AmicorFriend* f = drawer.GetSelectedFriend(0)) f->Release();
        }
    });
    int seen = 0;
    // Waiting for the count of changes to move on before each frame keeps the passes from all
    // running before the engine thread has done anything.
    for (int pass = 0; pass < 100 && changes.WaitPast(&seen); ++pass) Frame();
    // Set before the joins, as both threads loop until they see it.
    done.store(true);
    engine.join();
    ui.join();
    // The grouping depends on timing, so the test asks no more than that the listed friends still
    // make at least one group.
    EXPECT_GT(drawer.GroupCount(), 0u);
}

} // namespace
