// The POI icon set with images of the test's own and its drawing written down.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "grfxengine/ImageRef.h"
#include "map/MapContext.h"
#include "map/PoiIconSet.h"

namespace {

// The pictures outlive every set: a set keeps a reference to its shadow until its own destructor.
std::map<std::string, ImageRef>& Images() {
    // Inserting into a std::map does not move its elements, so image pointers handed out earlier
    // stay valid as new names are added.
    static std::map<std::string, ImageRef> images;
    return images;
}

// Replaces the set's hooks for settings, image lookup, category names and painting, so the size
// and name choices of PoiIconSet run unchanged and come out as text in painted.
class RecordingIcons : public PoiIconSet {
public:
    std::map<std::string, int32_t> settings;
    // Only these names are found. The gaps matter: there is no 2D badge for 4 and no picture for
    // an icon called missing.
    std::set<std::string> present = {"poi_fuel_2d",         "poi_fuel_3d",      "poi_group_2d",
                                     "poi_other_2d",        "poi_shadow_3d",    "poi_cluster_2d_10",
                                     "poi_cluster_2d_plus", "poi_cluster_3d_2", "sk3"};
    // Category 8 has an empty name and other categories have no entry; CategoryIconName reports
    // both as an empty string.
    std::map<uint16_t, std::string> keys = {{7, "fuel"}, {8, ""}};
    bool scaling = false, doubles = false;
    std::vector<std::string> asked, painted;

protected:
    int32_t Setting(const char* key, int32_t fallback) override {
        const auto it = settings.find(key);
        // Without an entry the caller's fallback is returned, so a test that sets nothing sees the
        // default sizes.
        return it == settings.end() ? fallback : it->second;
    }
    ImageRef* FindImage(const char* name) override {
        asked.push_back(name);
        if (!present.count(name)) return nullptr;
        ImageRef& image = Images()[name];
        // The height of sk3 decides where the sky band ends in the 3D test, so it differs from the
        // other images.
        image.height = std::string(name) == "sk3" ? 40 : 60;
        image.width = 100;
        // PaintImage is given only the image pointer, so the name is remembered here for the log.
        m_names[&image] = name;
        return &image;
    }
    void CategoryIconName(uint16_t category, char* out, uint32_t capacity) override {
        const auto it = keys.find(category);
        std::snprintf(out, capacity, "%s", it == keys.end() ? "" : it->second.c_str());
    }
    bool ScreenScaling() override { return scaling; }
    bool DoublesRects() override { return doubles; }
    void PaintImage(MapContext*, GeoPoint, ImageRef* image, const Rect& part, int32_t anchor,
                    bool scaled) override {
        // An entry reads as name, left, right, bottom and anchor, for example "poi_fuel_3d
        // 97,115x23 a5", with " scaled" at the end when that is asked for.
        painted.push_back(m_names[image] + " " + std::to_string(part.left) + "," +
                          std::to_string(part.right) + "x" + std::to_string(part.bottom) + " a" +
                          std::to_string(anchor) + (scaled ? " scaled" : ""));
    }

private:
    std::map<const ImageRef*, std::string> m_names;
};

class PoiIconSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
    }
    // Converts a screen row in the middle column to a world point, so that a test can place an
    // icon by row although the drawing calls take world positions.
    GeoPoint AtRow(int32_t y) const {
        GeoPoint s{160, y}, w;
        view.ScreenToWorld(&s, &w, 1);
        return w;
    }
    // The view is declared before the context because the context is built with a pointer to it.
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    RecordingIcons icons;
};

TEST_F(PoiIconSetTest, SizesComeFromTheSettingsAsStrips) {
    icons.Load();
    ASSERT_EQ(icons.Sizes2D(), 3u);
    EXPECT_EQ(icons.Size2D(1).left, 26);
    EXPECT_EQ(icons.Size2D(1).right, 43);
    EXPECT_EQ(icons.Size2D(2).bottom, 8);
    ASSERT_EQ(icons.Sizes3D(), 4u);
    // The sizes lie side by side in one picture, so a left edge is the sum of the widths before
    // it: 40 + 31 + 26 = 97.
    EXPECT_EQ(icons.Size3D(3).left, 40 + 31 + 26);
    EXPECT_EQ(icons.Size3D(3).bottom, 23);

    RecordingIcons one;
    // A configured count of 1 leaves no 2D sizes, and drawing then returns 0.
    one.settings["2dIconNumSizes"] = 1;
    one.Load();
    EXPECT_EQ(one.Sizes2D(), 0u);
    int32_t size[2] = {-1, -1};
    EXPECT_EQ(one.Draw2DIcon("fuel", AtRow(100), &context, size, 1, true), 0) << "no size to draw";
}

TEST_F(PoiIconSetTest, TheScaleChoosesThe2DSize) {
    struct Case {
        double scale;
        int32_t sizes, index;
    };
    // Scales up to and including 6000 take index 0, and those from 30000 take the last one. The
    // indices between share the range: with four sizes, 6001 gives 1 and 18000 gives 2. With no
    // sizes the index is 0 at any scale.
    const Case cases[] = {{100, 3, 0},   {6000, 3, 0}, {6001, 3, 1},  {18000, 3, 1}, {29999, 3, 1},
                          {30000, 3, 2}, {1e9, 3, 2},  {18000, 4, 2}, {6001, 4, 1},  {1e9, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(PoiIconSet::SizeIndex2D(c.scale, c.sizes), c.index) << c.scale << "/" << c.sizes;

    icons.Load();
    int32_t size[2] = {};
    ASSERT_EQ(icons.DrawCategoryIcon(7, AtRow(100), &context, size, false, 1), 1);
    // The expected part is worked out from the view's own zoom radius, with 3 as the default
    // number of sizes.
    const Rect part = icons.Size2D(uint32_t(PoiIconSet::SizeIndex2D(view.ZoomRadius(), 3)));
    EXPECT_EQ(size[0], part.right - part.left);
    ASSERT_EQ(icons.painted.size(), 1u);
    EXPECT_EQ(icons.painted[0], "poi_fuel_2d " + std::to_string(part.left) + "," +
                                    std::to_string(part.right) + "x" + std::to_string(part.bottom) + " a0");
}

TEST_F(PoiIconSetTest, TheRowChoosesThe3DSizeFarIconsSmall) {
    EXPECT_EQ(PoiIconSet::SizeIndex3D(61, 60, 240), 3) << "just under the sky band and its margin";
    // Integer arithmetic: of the 180 rows below row 60, 7 percent is 12 and 30 percent is 54. Rows
    // 61, 73, 114 and 200 therefore give 3, 2, 1 and 0, and a higher index is a smaller icon.
    EXPECT_EQ(PoiIconSet::SizeIndex3D(60 + 180 * 7 / 100 + 1, 60, 240), 2);
    EXPECT_EQ(PoiIconSet::SizeIndex3D(60 + 180 * 30 / 100, 60, 240), 1);
    EXPECT_EQ(PoiIconSet::SizeIndex3D(200, 60, 240), 0) << "the lower half";

    icons.Load();
    int32_t size[2] = {};
    // The sky image is 40 high: icons start below row 40 + 10.
    EXPECT_EQ(icons.DrawCategoryIcon(7, AtRow(45), &context, size, true, 1), 0) << "in the sky band";
    EXPECT_TRUE(icons.painted.empty());
    // Row 53 lies just below the limit of 50, so the smallest size is used: 115 - 97 = 18 wide and
    // 23 high. The shadow is painted first, then the icon, then the badge, so that later pictures
    // lie on top; the reported size is the icon's.
    ASSERT_EQ(icons.DrawCategoryIcon(7, AtRow(53), &context, size, true, 2), 1);
    EXPECT_EQ(size[0], 18);
    EXPECT_EQ(size[1], 23);
    EXPECT_EQ(icons.painted,
              (std::vector<std::string>{"poi_shadow_3d 108,129x12 a3", "poi_fuel_3d 97,115x23 a5",
                                        "poi_cluster_3d_2 97,115x23 a5"}));
}

TEST_F(PoiIconSetTest, NamesBadgesAndScaling) {
    struct Case {
        uint16_t category;
        uint32_t count;
        std::vector<std::string> images;
    };
    // An empty or unknown name falls back to the other picture. Badges are numbered up to 10, and
    // 11 takes the plus badge; a count of 1 gets none.
    const Case cases[] = {
        {7, 1, {"poi_fuel_2d"}},
        {8, 1, {"poi_other_2d"}},
        {0, 1, {"poi_other_2d"}},
        {99, 1, {"poi_other_2d"}},
        {2006, 10, {"poi_group_2d", "poi_cluster_2d_10"}},
        {2006, 11, {"poi_group_2d", "poi_cluster_2d_plus"}},
        {2006, 4, {"poi_group_2d"}}, // that badge is missing: skipped
    };
    for (const Case& c : cases) {
        // Load is not called here, so the draw has to work on a fresh set.
        RecordingIcons set;
        int32_t size[2] = {};
        set.DrawCategoryIcon(c.category, AtRow(100), &context, size, false, c.count);
        std::vector<std::string> images;
        for (const std::string& p : set.painted)
            images.push_back(p.substr(0, p.find(' ')));
        EXPECT_EQ(images, c.images) << c.category << " x" << c.count;
    }
    char name[64];
    PoiIconSet::BadgeName(true, 11, name, sizeof name);
    EXPECT_STREQ(name, "poi_cluster_3d_plus");

    icons.Load();
    icons.scaling = true;
    icons.doubles = true;
    int32_t size[2] = {};
    icons.Draw2DIcon("fuel", AtRow(100), &context, size, 1, true);
    ASSERT_EQ(icons.painted.size(), 1u);
    EXPECT_NE(icons.painted[0].find(" scaled"), std::string::npos);
    const Rect part = icons.Size2D(uint32_t(PoiIconSet::SizeIndex2D(view.ZoomRadius(), 3)));
    // The painted part keeps its size; only the size reported to the caller is doubled.
    EXPECT_EQ(size[0], 2 * (part.right - part.left)) << "doubled for the display";
    icons.painted.clear();
    // A direct draw by name has no fallback picture, unlike a draw by category: it returns 0 and
    // paints nothing.
    EXPECT_EQ(icons.Draw2DIcon("missing", AtRow(100), &context, size, 1, true), 0);
    EXPECT_TRUE(icons.painted.empty());
}

} // namespace
