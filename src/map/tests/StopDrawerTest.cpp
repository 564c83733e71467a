/*
 * Checks which flags and labels StopDrawer draws for a list of stops, depending on their place in
 * the list, the room left on the label grid, the view's edges and its tilt. RecordingStops
 * supplies images of known size and turns painting into log lines, which the tests compare as
 * text. The fixture frames a 320 x 240 view, converts between pixels and world points, and its
 * Draw hands over the stops, empties the grid and returns the log. The StopText tests need no view
 * and call ComposeStopText directly on a record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "MapViewTestSupport.h"
#include "grfxengine/ImageRef.h"
#include "map/LabelGrid.h"
#include "map/MapContext.h"
#include "map/StopDrawer.h"
#include "trip/CTrip.h"

namespace {

// Writes a closing zero only if there is room: in a field of 3 units "ab" is terminated and "abc"
// fills it to the end. Characters are widened one by one, so the text should be ASCII.
void SetText(char16_t* field, int32_t units, const char* text) {
    int32_t i = 0;
    for (; text[i] && i < units; ++i) field[i] = char16_t(text[i]);
    if (i < units) field[i] = 0;
}

// The record is reset first, so a test sets only the fields it is about. In a GeoPoint x is the
// longitude and y the latitude.
StopRecord Stop(GeoPoint at, const char* name = "") {
    StopRecord s;
    ResetStopRecord(&s);
    s.Longitude = at.x;
    s.Latitude = at.y;
    SetText(s.Name, StopRecord::kNameUnits, name);
    return s;
}

// A stop drawer whose images are the test's and whose drawing is written down as
// "<image> <x>,<y>" and "text <label>".
class RecordingStops : public StopDrawer {
public:
    // The sizes feed the numbers expected below: a flag of height 20 is painted 20 pixels above
    // its point, and a sky of height 40 gives the limit of 50 in tilted views.
    RecordingStops() {
        for (ImageRef* image : {&origin, &stop, &destination}) {
            image->width = 12;
            image->height = 20;
        }
        sky.height = 40;
    }
    std::vector<std::string> log;
    int32_t displayText = 0;
    // When false, the lookup for the flag of a middle stop returns null, as for an image that
    // could not be found.
    bool haveStopImage = true;
    ImageRef origin, stop, destination, sky;

protected:
    ImageRef* FindImage(const char* name) override {
        const std::string n = name;
        if (n == kOriginImage) return &origin;
        if (n == kStopImage) return haveStopImage ? &stop : nullptr;
        if (n == kDestinationImage) return &destination;
        if (n == kSkyImage) return &sky;
        return nullptr;
    }
    int32_t DisplayStopText() override { return displayText; }
    void PaintImage(MapContext*, RectPoint at, ImageRef* image) override {
        // The image is told by its address. Whatever is neither origin nor stop is logged as
        // "destination", the sky image included.
        const char* name = image == &origin ? "origin" : image == &stop ? "stop" : "destination";
        log.push_back(std::string(name) + " " + std::to_string(at.x) + "," + std::to_string(at.y));
    }
    // The position is dropped: the tests check which labels are drawn and in what order, not
    // where.
    void PaintText(MapContext*, RectPoint, const char* utf8) override { log.push_back(std::string("text ") + utf8); }
};

class StopDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        maptest::Frame(view, 320, 240, maptest::kMonacoX, maptest::kMonacoY, 6000, 4500);
        const Rect screen = maptest::Screen(320, 240);
        context.UpdateWorldBounds(&screen);
        grid.Reset(Rect{0, 0, 320, 240});
        drawer.SetView(&view);
        drawer.SetLabelGrid(&grid);
    }
    // A world point the given pixel offset from the centre of the screen.
    GeoPoint At(int32_t dx, int32_t dy) const {
        // 160,120 is the centre of the 320 x 240 screen, so At(0, -90) is the world point under
        // pixel 160,30. World points are whole numbers, so tests take expected pixels from
        // ScreenOf instead of repeating the offset.
        GeoPoint screen = {160 + dx, 120 + dy}, world;
        view.ScreenToWorld(&screen, &world, 1);
        return world;
    }
    GeoPoint ScreenOf(GeoPoint world) const {
        GeoPoint s;
        view.WorldToScreen(&world, &s, 1);
        return s;
    }
    // The grid is emptied before each draw, since squares claimed by an earlier one would keep
    // flags away. Afterwards it holds this draw's claims, which a test may probe.
    std::vector<std::string> Draw(std::vector<StopRecord> stops) {
        drawer.SetStops(stops.data(), uint32_t(stops.size()));
        drawer.log.clear();
        grid.Reset(Rect{0, 0, 320, 240});
        drawer.Draw(&context);
        return drawer.log;
    }
    // The log line of a flag standing on the world point.
    std::string Flag(const char* image, GeoPoint world) const {
        const GeoPoint s = ScreenOf(world);
        // The flag's left edge is at the point's x and its foot at the point's y: a point at
        // 160,120 gives "origin 160,100".
        return std::string(image) + " " + std::to_string(s.x) + "," + std::to_string(s.y - 20);
    }
    // Drops the label lines and cuts the position off the others, so "origin 160,100" becomes
    // "origin".
    static std::vector<std::string> Images(const std::vector<std::string>& log) {
        std::vector<std::string> names;
        for (const std::string& line : log)
            if (line.rfind("text ", 0) != 0) names.push_back(line.substr(0, line.find(' ')));
        return names;
    }

    // The context and the drawer keep pointers to the view, and the drawer one to the grid.
    // Members are destroyed in reverse order, so those two must stay declared ahead of their
    // users.
    MapView view{MapViewSettings{}};
    MapContext2D context{&view};
    LabelGrid grid;
    RecordingStops drawer;
};

TEST_F(StopDrawerTest, FlagsFollowTheStopsPlaceInTheTrip) {
    struct Case {
        int stops;
        std::vector<std::string> images;
    };
    const Case cases[] = {
        {0, {}},
        {1, {"origin"}},
        {2, {"origin", "destination"}},
        {3, {"origin", "stop", "destination"}},
        {4, {"origin", "stop", "stop", "destination"}},
    };
    for (const Case& c : cases) {
        std::vector<StopRecord> stops;
        // The stops are 60 pixels apart, from x 40 to 220, so flags 12 pixels wide don't compete
        // for room and only the place in the list decides the image.
        for (int i = 0; i < c.stops; ++i) stops.push_back(Stop(At(-120 + 60 * i, 0)));
        EXPECT_EQ(Images(Draw(stops)), c.images) << c.stops << " stops";
    }
}

TEST_F(StopDrawerTest, AFlagStandsOnItsPointAndClaimsItsSquare) {
    const GeoPoint place = At(20, 30);
    const GeoPoint s = ScreenOf(place);
    const std::vector<std::string> log = Draw({Stop(place), Stop(At(-100, -50))});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], Flag("origin", place));
    // The 8 x 8 square about the image's centre is taken, the pixels around it are not.
    const int32_t cx = s.x + 6, cy = s.y - 10;
    // TryMarkRect gives 0 where something is already marked and 1 where the space was free. For a
    // point at 180,150 the centre is 186,140, so the claim spans 182 to 190 across, and the free
    // rectangle starts at 191.
    EXPECT_EQ(grid.TryMarkRect(cx - 4, cy - 4, cx + 4, cy + 4, false), 0);
    EXPECT_EQ(grid.TryMarkRect(cx + 5, cy - 4, cx + 12, cy + 4, false), 1);
}

TEST_F(StopDrawerTest, OverlappingFlagsDrawOnlyTheFirstAndHiddenStopsStillClaim) {
    const GeoPoint place = At(0, 0);
    // The second flag, 3 pixels off, loses its place to the first. The third is still the
    // destination, because the image follows the position in the list and not the number of flags
    // painted.
    EXPECT_EQ(Images(Draw({Stop(place), Stop(At(3, 2)), Stop(At(90, 0))})),
              (std::vector<std::string>{"origin", "destination"}));

    // A hidden stop draws no flag, yet its square keeps the next one off and its text still shows.
    drawer.displayText = 1;
    std::vector<StopRecord> stops = {Stop(place, "Hidden"), Stop(At(2, 1), "Second"), Stop(At(90, 0), "Far")};
    stops[0].Show = 0;
    // Losing the flag does not cost a stop its label, and each stop's flag is drawn before its own
    // text.
    EXPECT_EQ(Draw(stops), (std::vector<std::string>{"text Hidden", "text Second", Flag("destination", At(90, 0)),
                                                     "text Far"}));
}

TEST_F(StopDrawerTest, ATripsStopsReplaceTheListOnlyWhenTheRouteShowsThem) {
    CTrip trip(0);
    trip.AppendStop(Stop(At(-80, 0), "A"));
    trip.AppendStop(Stop(At(0, 0), "B"));
    trip.AppendStop(Stop(At(80, 0), "C"));
    EXPECT_EQ(drawer.SetTripStops(&trip, true), 0);
    EXPECT_EQ(drawer.StopCount(), 3u);
    drawer.log.clear();
    drawer.Draw(&context);
    EXPECT_EQ(Images(drawer.log), (std::vector<std::string>{"origin", "stop", "destination"}));
    drawer.SetTripStops(&trip, false);
    EXPECT_EQ(drawer.StopCount(), 0u);
    // The list is filled again first, so that the empty list below is the work of the null trip
    // and not of the call before.
    drawer.SetTripStops(&trip, true);
    drawer.SetTripStops(nullptr, true);
    EXPECT_EQ(drawer.StopCount(), 0u);
}

TEST_F(StopDrawerTest, StopsOffTheViewOrWithoutTheirImageAreSkipped) {
    drawer.haveStopImage = false;
    // Stops 2 and 4 lie far outside the view and stop 3 has no image. The ends keep their own
    // flags, as the skipped stops still count for the order.
    const std::vector<StopRecord> stops = {Stop(At(-100, 0)), Stop(GeoPoint{180000000, 0}), Stop(At(0, 0)),
                                           Stop(GeoPoint{-180000000, -90000000}), Stop(At(100, 0))};
    EXPECT_EQ(Images(Draw(stops)), (std::vector<std::string>{"origin", "destination"}));

    std::vector<StopRecord> many;
    // Rows of 30 stops, 6 pixels apart across and 12 down: stop 31 is at offset -144,-88. The
    // first stop meets an empty grid, so its flag has to be there.
    for (int i = 0; i < 500; ++i) many.push_back(Stop(At(-150 + (i % 30) * 6, -100 + (i / 30) * 12)));
    const std::vector<std::string> images = Images(Draw(many));
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.front(), "origin");
    EXPECT_LT(images.size(), 500u);
}

TEST_F(StopDrawerTest, PitchedViewsLeaveOutFlagsAboveTheSkyLine) {
    drawer.LoadResources(&context);
    // 40 + 40 / 4 = 50. The limit is worked out from the sky image by LoadResources, which
    // therefore runs before the draw.
    ASSERT_EQ(drawer.TopLimit3D(), 50) << "the sky image's height and a quarter";
    view.SetPerspective(40);
    // Taken after the tilt, because At converts through the view as it stands; points taken
    // earlier would land on other pixels.
    const GeoPoint high = At(0, -90), low = At(0, 60);
    ASSERT_LT(ScreenOf(high).y, 50);
    EXPECT_EQ(Draw({Stop(high), Stop(low)}), (std::vector<std::string>{Flag("destination", low)}));
}

// The name wins, then the street, then the town with state and zip joined by ", " and empty parts
// left out. State and zip without a city give no label at all.
TEST(StopText, LabelsComeFromTheNameTheStreetOrTheTown) {
    struct Case {
        const char *name, *address, *city, *state, *zip, *label;
    };
    const Case cases[] = {
        {"Casino", "Place du Casino", "Monaco", "MC", "98000", "Casino"},
        {"", "Place du Casino", "Monaco", "MC", "98000", "Place du Casino"},
        {"", "", "Monaco", "MC", "98000", "Monaco, MC, 98000"},
        {"", "", "Monaco", "MC", "", "Monaco, MC"},
        {"", "", "", "MC", "98000", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        StopRecord s = Stop(GeoPoint{0, 0}, c.name);
        SetText(s.Address, StopRecord::kAddressUnits, c.address);
        SetText(s.City, StopRecord::kCityUnits, c.city);
        SetText(s.State, StopRecord::kStateUnits, c.state);
        SetText(s.Zip, StopRecord::kZipUnits, c.zip);
        char16_t out[StopDrawer::kTextUnits + 1];
        const int32_t n = StopDrawer::ComposeStopText(s, out);
        // The left side reads up to the first zero and the right side takes exactly n units, so
        // they agree only if the text is terminated at n with no zero inside it.
        EXPECT_EQ(std::u16string(out), std::u16string(std::u16string_view(out, size_t(n)))) << c.label;
        std::string narrow;
        for (int32_t i = 0; i < n; ++i) narrow += char(out[i]);
        EXPECT_EQ(narrow, c.label);
    }
}

TEST(StopText, UnterminatedFieldsAreReadOnlyToTheirEnd) {
    StopRecord s;
    ResetStopRecord(&s);
    std::fill(std::begin(s.Name), std::end(s.Name), u'N');
    char16_t out[StopDrawer::kTextUnits + 1];
    // The result is capped at kTextUnits, and the buffer's one extra unit takes the closing zero.
    EXPECT_EQ(StopDrawer::ComposeStopText(s, out), StopDrawer::kTextUnits);
    EXPECT_EQ(out[StopDrawer::kTextUnits], 0);

    // Town fields filled to the brim: each stops at its own end.
    ResetStopRecord(&s);
    std::fill(std::begin(s.City), std::end(s.City), u'C');
    std::fill(std::begin(s.State), std::end(s.State), u'S');
    std::fill(std::begin(s.Zip), std::end(s.Zip), u'Z');
    const int32_t n = StopDrawer::ComposeStopText(s, out);
    // The two 2s are the ", " separators. A field read past its end would make the sum larger and
    // move the comma checked next.
    EXPECT_EQ(n, StopRecord::kCityUnits + 2 + StopRecord::kStateUnits + 2 + StopRecord::kZipUnits);
    EXPECT_EQ(out[StopRecord::kCityUnits], u',');
}

TEST_F(StopDrawerTest, LongAndBrokenTextsAreCutOrLeftOut) {
    drawer.displayText = 1;
    StopRecord s = Stop(At(0, 0));
    // 255 two-byte characters do not fit 255 bytes: the label is cut at a whole character.
    std::fill(std::begin(s.Name), std::end(s.Name), u'\u00e9');
    std::vector<std::string> log = Draw({s});
    ASSERT_EQ(log.size(), 2u);
    // 127 characters of two bytes make 254; one more would need 256.
    EXPECT_EQ(log[1].size(), std::string("text ").size() + 254);
    // A lone surrogate draws no label, the flag still shows.
    s.Name[0] = 0xD800;
    s.Name[1] = 0;
    log = Draw({s});
    EXPECT_EQ(log, (std::vector<std::string>{log[0]}));
}

} // namespace
