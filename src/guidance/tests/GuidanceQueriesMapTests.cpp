// The queries of the newest fix over a sketched crossing read through the real readers: the Guidance
// module runs over the installed map set's settings store and device folder, its guidance state
// matching against that set.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "testsupport/mapsketch/InstalledMapSet.h"
#include "testsupport/mapsketch/MapSketch.h"

namespace {

constexpr GpsQuality kGoodFix{kFix3D, 7, 1.5, 1.0, 1.2, {}};
// Sketch points are whole micro-degrees, while a fix takes degrees.
constexpr double kMicro = 1e-6;

// There is no SetUp: each test draws its own sketch and passes it to Install, and TearDown gives
// back the module reference that Install took.
class GuidanceQueriesMapTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the module is released while the map set that its
    // state points into still exists.
    void TearDown() override {
        if (m_referenced) GuidanceModule::Instance().Release();
    }

    // The map set is installed before the module is referenced, so that guidance starts on that
    // set's settings and folder. The state then gets pointers into m_set, which must not be
    // replaced while the module is still referenced. A failed ASSERT returns from here only, and
    // the calling test goes on.
    void Install(testsupport::MapSketch& sketch) {
        m_map = std::make_unique<testsupport::SketchMapSet>(sketch);
        ASSERT_EQ(m_map->Result(), testsupport::SketchResult::kOk) << m_map->Error();
        m_set = std::make_unique<testsupport::InstalledMapSet>();
        ASSERT_EQ(m_set->Install(m_map->Build().grids), MapSetResult::kOk);
        GuidanceModule::Instance().AddRef();
        m_referenced = true;
        m_state = Guidance_GetState();
        ASSERT_NE(m_state, nullptr);
        m_state->matchSources = {&m_set->Indexes(), &m_set->Manager(), nullptr};
    }
    // Latitude comes first, so y is passed before x. Push stores the fix as it is; the match
    // against the roads is a step of its own, which lets a test push a fix with a match score of
    // its choosing.
    void Fix(GeoPoint p, double course) {
        const PositionFix fix(p.y * kMicro, p.x * kMicro, 25.0, course, 10101, 100000, &kGoodFix);
        m_state->positions.Push(&fix);
        m_state->MatchPosition(0, false, false);
    }

    std::unique_ptr<testsupport::SketchMapSet> m_map;
    std::unique_ptr<testsupport::InstalledMapSet> m_set;
    GuidanceState* m_state = nullptr;
    bool m_referenced = false;
};

// Four arms meet at B, and the western one, AB, is five cells or 500 m long. The names of the
// northern and southern arms and the class of the southern one vary by case; class 7 makes it a
// ramp.
testsupport::MapSketch Crossing(const char* north, const char* south, const char* southClass) {
    testsupport::MapSketch sketch(
        R"(
             E
             |
        A----B----C
             |
             D
    )",
        {.metresPerCell = 100, .origin = {7420000, 43730000}, .originLine = 1, .originColumn = 8});
    sketch.Way("ABC", {{"class", "4"}, {"ref", "B2"}});
    sketch.Way("EB", {{"class", "4"}, {"ref", north}});
    sketch.Way("BD", {{"class", southClass}, {"ref", south}});
    return sketch;
}

// Driving east on AB, the streets that cross at B are reported, joined by an ampersand. The road's
// own name B2, a repeated name and a ramp must not appear.
TEST_F(GuidanceQueriesMapTest, TheCrossStreetsAtTheFarEndOfTheLink) {
    struct Case {
        const char* name;
        const char* north;
        const char* south;
        const char* southClass;
        const char16_t* text;
    };
    const Case cases[] = {
        {"two names", "A7", "D9", "4", u"A7 & D9"},
        {"two equal names once", "A7", "A7", "4", u"A7"},
        {"the own name never", "B2", "D9", "4", u"D9"},
        {"a ramp passed over", "A7", "D9", "7", u"A7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The module goes before the map set it points into. The flag is cleared at once, so that
        // TearDown does not release a second time if the next Install fails early.
        if (m_referenced) GuidanceModule::Instance().Release();
        m_referenced = false;
        m_set.reset();
        testsupport::MapSketch sketch = Crossing(c.north, c.south, c.southClass);
        Install(sketch);
        const GeoPoint a = sketch.Point('A');
        const GeoPoint b = sketch.Point('B');
        // Three quarters along AB, eastbound.
        Fix({a.x + (b.x - a.x) / 2, a.y}, 90.0);
        // This newer fix is the one the queries answer for. It leaves 125 m of the 500 m link,
        // about 0.078 miles, and the tolerance of 0.002 miles is roughly 3 m.
        Fix({a.x + (b.x - a.x) * 3 / 4, a.y}, 90.0);
        ASSERT_TRUE(m_state->IsOnMatchedLink(*m_state->GetLatestPosition()));
        // One more than the limit, for the terminator that the comparison below relies on.
        char16_t text[Navigator::kCrossStreetChars + 1];
        double distance = -1.0;
        ASSERT_EQ(Guidance_GetNavigator()->GetCrossStreetsAhead(text, &distance), 1);
        EXPECT_EQ(std::u16string(text), std::u16string(c.text));
        // A quarter of the link is left.
        EXPECT_NEAR(distance, 0.25 * GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles), 0.002);
    }
}

TEST_F(GuidanceQueriesMapTest, LocationTextAndSpeedLimitOfTheNewestFix) {
    testsupport::MapSketch sketch = Crossing("A7", "D9", "7");
    Install(sketch);
    const GeoPoint a = sketch.Point('A');
    const GeoPoint b = sketch.Point('B');
    const GeoPoint d = sketch.Point('D');
    char16_t text[64];
    int32_t roadClass = -1;
    EXPECT_EQ(m_state->GetLocationText(text, 64, &roadClass), 0) << "no fix yet";
    Fix({a.x + (b.x - a.x) / 2, a.y}, 90.0);
    Fix({a.x + (b.x - a.x) * 3 / 4, a.y}, 90.0);
    // The result is the length of the text, 2 for "B2", and the class is that of the way ABC.
    EXPECT_EQ(m_state->GetLocationText(text, 64, &roadClass), 2);
    EXPECT_EQ(std::u16string(text), u"B2");
    EXPECT_EQ(roadClass, 4);
    // The same place with a doubtful match is "near" the road; with no score at all it is nowhere.
    PositionFix doubtful = *m_state->GetLatestPosition();
    // The copy keeps its place and its matched road; just the score drops. That is enough to lose
    // the matched link, while the road's name can still be given.
    SetRoadMatchScore(doubtful.match, 0.001f);
    m_state->positions.Push(&doubtful);
    ASSERT_FALSE(m_state->IsOnMatchedLink(*m_state->GetLatestPosition()));
    m_state->GetLocationText(text, 64, nullptr);
    EXPECT_EQ(std::u16string(text), u"Near B2");
    SetRoadMatchScore(doubtful.match, 0.0f);
    m_state->positions.Push(&doubtful);
    EXPECT_EQ(m_state->GetLocationText(text, 64, nullptr), 0);
    Fix({a.x + (b.x - a.x) * 3 / 4, a.y}, 90.0);
    // Room for one character and the terminator: the text is cut and the result counts the one
    // character that fitted.
    char16_t small[2];
    EXPECT_EQ(m_state->GetLocationText(small, 2, nullptr), 1);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t truck = -1;
    EXPECT_EQ(m_state->GetSpeedLimit(&truck), 0);
    EXPECT_EQ(truck, 0);
    EXPECT_EQ(m_state->DrivesOnLeft(), 0);

    // On the ramp BD: no speed limit, whatever its entry holds.
    Fix({b.x, b.y + (d.y - b.y) / 2}, 180.0);
    Fix({b.x, b.y + (d.y - b.y) * 3 / 4}, 180.0);
    // Makes sure the fix was matched to BD, drawn here with class 7, and not to the class 4 roads
    // that meet it at B.
    ASSERT_EQ(m_state->GetLatestPosition()->match.words[0], 7);
    EXPECT_EQ(m_state->GetSpeedLimit(&truck), 0);

    // Far from every road: no text.
    const PositionFix nowhere(0.0, -120.0, 25.0, 90.0, 10101, 100000, &kGoodFix);
    m_state->positions.Push(&nowhere);
    m_state->MatchPosition(0, false, false);
    EXPECT_EQ(m_state->GetLocationText(text, 64, &roadClass), 0);
    // The buffer is emptied as well as the result being 0, so a caller that ignores the result
    // does not show the previous road.
    EXPECT_EQ(text[0], 0);
}

} // namespace
