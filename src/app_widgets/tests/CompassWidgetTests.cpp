// The compass: its points, the bearing it shows by the first rule that applies, and what it draws with
// a recording painter beside a "HeadingNumberBox".
#include <gtest/gtest.h>

#include "AppWidgetsFixture.h"
#include "app_widgets/CompassWidget.h"

namespace {

using uitest::W;
using widgettest::AppWidgetTest;

// Tests the compass from the inside out: the point names and screen geometry as plain functions,
// then the choice of a bearing from the sources, then whole paints of a widget in a dialog.
// RecordingPainter turns each drawing call into one line of text, so that order and coordinates
// can be compared. CompassDrawTest::Open shows the dialog, makes map 1 current and leaves a latest
// position heading of 30 as the one bearing on offer; the tests change the sources or the widget
// after that and then call PaintCompass.
class RecordingPainter final : public CompassPainter {
public:
    std::vector<std::string> lines;
    void SelectStyle(const char* name) override { lines.push_back(std::string("style ") + name); }
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
        lines.push_back("line " + P(x0, y0) + " " + P(x1, y1));
    }
    void Triangle(const int32_t xs[3], const int32_t ys[3]) override {
        lines.push_back("triangle " + P(xs[0], ys[0]) + " " + P(xs[1], ys[1]) + " " + P(xs[2], ys[2]));
    }
    void TextAlong(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* text) override {
        lines.push_back(std::string("text ") + text + " " + P(x0, y0) + " " + P(x1, y1));
    }
    int Count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : lines)
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    static std::string P(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
};

// Returns a std::string copy, because the narrow text belongs to the local CWideString.
std::string Narrow16(const char16_t* text) {
    CWideString w;
    w.Assign(text);
    return w.GetNarrowText();
}

TEST(CompassPointTest, BearingsRoundToTheirPoints) {
    const struct {
        double bearing;
        // The points change about a degree past the halfway angles: 22.5 lies between N and NE,
        // yet 23.4 is still N and 23.6 is NE; likewise 113.4 is still E and 248 still SW. 359.9
        // checks the wrap back to N.
        const char* point;
    } cases[] = {{23.6, "NE"}, {23.4, "N"},   {338.4, "NW"}, {338.5, "N"}, {180, "S"}, {90, "E"},
                 {113.4, "E"}, {113.5, "SE"}, {248, "SW"},   {270, "W"},   {0, "N"},   {359.9, "N"}};
    for (const auto& c : cases)
        EXPECT_EQ(Narrow16(CompassPointName(c.bearing)), c.point) << c.bearing;
}

TEST(CompassPointTest, PointsAtAnAngleFromScreenUp) {
    int32_t x = 0, y = 0;
    // Angles run clockwise from the top and y grows downwards, so radius 10 at angle 0 lowers y
    // from 20 to 10, and at 90 raises x to 30.
    CompassPointAt(20, 20, 10, 0, &x, &y);
    EXPECT_EQ(RecordingPainter::P(x, y), "20,10");
    CompassPointAt(20, 20, 10, 90, &x, &y);
    EXPECT_EQ(RecordingPainter::P(x, y), "30,20");
    CompassPointAt(20, 20, 10, 225, &x, &y); // -7.07 rounds away from zero
    EXPECT_EQ(RecordingPainter::P(x, y), "13,27");
}

TEST_F(AppWidgetTest, TheBearingIsTheFirstRuleThatApplies) {
    struct Case {
        const char* what;
        int32_t showCompass;
        bool qiblaValid, device, sensorAvailable;
        double sensorHeading;
        bool fix, followed, latest;
        bool valid;
        double bearing;
    };
    // The sources give different numbers (qibla 120, sensor 5, fix 200, map 320, latest 10), and
    // most rows leave later ones valid, so a rule taken out of order shows as a wrong bearing. A
    // rule that applies but has no value ends the search: with ShowCompass 2 and no valid qibla
    // the result is invalid although the fix is good.
    const Case cases[] = {
        {"qibla", 2, true, true, true, 5, true, true, true, true, 120},
        {"qibla not valid", 2, false, true, true, 5, true, true, true, false, 0},
        {"device heading", 0, true, true, true, 5, true, true, true, true, 5},
        {"device heading -1", 0, false, true, true, -1, true, true, true, false, 0},
        {"sensor unavailable", 0, false, true, false, 5, true, true, true, false, 0},
        {"fix course", 1, false, false, false, 5, true, true, true, true, 200},
        {"map heading", 1, false, false, false, 5, false, true, true, true, 320},
        {"latest position", 0, false, false, false, 5, false, false, true, true, 10},
        {"none", 0, false, false, false, 5, false, false, false, false, 0},
    };
    // The sources are shared by the rows, so every field a rule reads is set again for each row.
    for (const Case& c : cases) {
        sources.settings["User Settings\\ShowCompass"] = c.showCompass;
        sources.qiblaValid = c.qiblaValid;
        sources.qibla = 120;
        sources.deviceHeading = c.device;
        sources.sensor.available = c.sensorAvailable;
        sources.sensor.heading = c.sensorHeading;
        sources.fixValid = c.fix;
        sources.fixCourse = 200;
        sources.mapFollowed = c.followed;
        sources.latestValid = c.latest;
        sources.latest = 370; // brought into [0, 360)
        double bearing = 0;
        // Negative on purpose: the row "map heading" expects -40 to come back as 320.
        const double mapHeading = -40;
        EXPECT_EQ(CompassBearing(sources, mapHeading, &bearing), c.valid) << c.what;
        // The bearing is compared only for valid rows, as an invalid answer promises nothing about
        // the value.
        if (c.valid) EXPECT_DOUBLE_EQ(bearing, c.bearing) << c.what;
    }
}

// The compass is 40 by 40, which puts its centre at 20,20 and its edges 20 away. The number box
// sits inside a second label, Box, so that a test can hide the parent and leave the box itself
// untouched.
constexpr const char* kCompassDocument =
    "[this]\n\"widget\"=\"testdlg\"\n\"rect\"=\"0 0 240 320\"\n"
    "[Compass]\n\"widget\"=\"compass\"\n\"rect\"=\"10 10 40 40\"\n"
    "[Box]\n\"widget\"=\"label\"\n\"rect\"=\"60 10 40 20\"\n"
    "[Box\\HeadingNumberBox]\n\"widget\"=\"label\"\n\"rect\"=\"0 0 40 20\"\n";

class CompassDrawTest : public AppWidgetTest {
protected:
    CompassWidget* Open() {
        Root({{"compassdlg", kCompassDocument}});
        QorWidget* dialog = Show(u"compassdlg");
        // EXPECT is used here because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_NE(dialog, nullptr);
        box = dialog->FindChild(W(u"HeadingNumberBox"), true);
        EXPECT_NE(box, nullptr);
        auto* compass = static_cast<CompassWidget*>(dialog->FindChild(W(u"Compass"), true));
        EXPECT_EQ(compass->Kind(), WidgetKind::kCompass);
        GetAppHub()->SetCurrentMapId(1);
        sources.latestValid = true;
        // With ShowCompass unset (0) and no device heading, fix or followed map, this is the
        // bearing the widget ends up with: 30, shown as "NE".
        sources.latest = 30;
        return compass;
    }
    QorWidget* box = nullptr;
    RecordingPainter painter;
};

TEST_F(CompassDrawTest, TheRoseTurnsWithTheMapAndTheArrowShowsTheBearing) {
    CompassWidget* compass = Open();
    sources.mapHeading = 90; // the map's up is east: north points left
    compass->PaintCompass(painter);
    // Stops the test before the fixed indexes below could read past the end of a short list.
    ASSERT_GE(painter.lines.size(), 8u);
    EXPECT_EQ(painter.lines[0], "style Compass");
    EXPECT_EQ(painter.lines[1], "line 20,20 0,20"); // north, at 270
    EXPECT_EQ(painter.Count("text N"), 1);
    EXPECT_EQ(painter.Count("line 20,20"), 4 + 1); // the four rays, the arrow's shaft
    EXPECT_EQ(painter.Count("style compass_qibla"), 1);
    EXPECT_EQ(painter.Count("triangle"), 1);
    // The bearing 30 shown on a map turned by 90: the arrow points at 300.
    int32_t x = 0, y = 0;
    // The arrow's angle is 30 - 90 = -60, which is 300. At radius 20 that is 17.3 to the left and
    // 10 up from the centre, so the shaft should end at 3,10.
    CompassPointAt(20, 20, 20, 300, &x, &y);
    EXPECT_NE(
        std::find(painter.lines.begin(), painter.lines.end(), "line 20,20 " + RecordingPainter::P(x, y)),
        painter.lines.end());
    // The text gives the true bearing, 30, and not the 300 at which the arrow is drawn.
    EXPECT_EQ(std::string(box->Text().GetNarrowText()), "NE");
}

TEST_F(CompassDrawTest, AHiddenBoxIsClearedAndNoArrowDrawnThoughTheRoseIs) {
    CompassWidget* compass = Open();
    // Text is put in first, so that the empty text at the end proves it was cleared and not just
    // left empty.
    box->SetText(W(u"E"));
    // The parent is hidden, not the box, so the compass has to notice a hidden ancestor too.
    box->Parent()->SetState(WidgetState::kVisible, false);
    compass->PaintCompass(painter);
    EXPECT_EQ(painter.Count("line 20,20"), 4);
    EXPECT_EQ(painter.Count("triangle"), 0);
    EXPECT_EQ(std::string(box->Text().GetNarrowText()), "");
}

TEST_F(CompassDrawTest, NoValidQiblaClearsTheBoxAndWithoutAMapNothingIsDrawn) {
    CompassWidget* compass = Open();
    // Qibla is chosen while qiblaValid is still false; the valid latest position must not step in
    // for it.
    sources.settings["User Settings\\ShowCompass"] = 2;
    box->SetText(W(u"E"));
    compass->PaintCompass(painter);
    EXPECT_EQ(painter.Count("triangle"), 0);
    EXPECT_EQ(std::string(box->Text().GetNarrowText()), "");
    // Emptied so that the last check sees only the second paint.
    painter.lines.clear();
    sources.hasMap = false;
    compass->PaintCompass(painter);
    EXPECT_TRUE(painter.lines.empty());
}

TEST_F(CompassDrawTest, WithoutTheGpsHeadingOneArrowCrossesTheWidget) {
    CompassWidget* compass = Open();
    compass->SetUseGpsHeading(false);
    // Direction 90 points east, so the shaft runs through the centre from 0,20 to 40,20. It comes
    // right after the first style, with no rose before it.
    compass->SetFixedDirection(90);
    compass->PaintCompass(painter);
    // From the west edge to the east edge of the 40 x 40 widget.
    EXPECT_EQ(painter.lines[0], "style compass_qibla");
    EXPECT_EQ(painter.lines[1], "line 0,20 40,20");
}

TEST_F(CompassDrawTest, ATapPlaysTheFeedbackSoundOnlyWhenItIsOn) {
    CompassWidget* compass = Open();
    UIEvent down{46, 0, 0, 0, {1, 1}};
    compass->HandleEvent(down);
    EXPECT_TRUE(sources.calls.empty());
    sources.settings["User Settings\\FeedbackSoundEnabled"] = 1;
    compass->HandleEvent(down);
    // Exactly one entry: the first tap, with the setting missing and so read as 0, added nothing.
    EXPECT_EQ(sources.calls, std::vector<std::string>{"sound"});
}

} // namespace
