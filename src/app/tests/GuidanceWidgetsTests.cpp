// The turn arrow, the lane strip and the scale bar painted onto a recorder: the drawings each one asks
// for, the arrays and distances filled by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/AppCustomWidgets.h"
#include "guidance/TurnView.h"

namespace {

// One drawing request. The meaning of a and b depends on the kind: code and variant for an arrow,
// code and clockwise for a roundabout, arrow bits and highlight for a lane, and placement in a for
// a text. For a line, left and top are the start and right and bottom the end.
struct Call {
    std::string what; // "arrow", "roundabout", "lane", "style", "line", "text"
    Rect rect{0, 0, 0, 0};
    int32_t a = 0, b = 0;
    std::u16string text;
};

// Stands in for the real canvas: it draws nothing and appends each request to calls, so the order
// of the list is the order of painting.
class Recorder final : public GuidanceCanvas {
public:
    void TurnArrow(const Rect& r, int32_t code, int32_t variant) override {
        calls.push_back({"arrow", r, code, variant});
    }
    void Roundabout(const Rect& r, int32_t code, bool clockwise) override {
        calls.push_back({"roundabout", r, code, clockwise ? 1 : 0});
    }
    void LaneArrow(const Rect& r, uint32_t arrows, bool highlight) override {
        calls.push_back({"lane", r, int32_t(arrows), highlight ? 1 : 0});
    }
    void SelectStyle(const char* name) override {
        // Widens the name one char to one UTF-16 unit, which is exact for ASCII names such as
        // LaneDivider.
        calls.push_back(
            {"style", {}, 0, 0, std::u16string(name, name + std::char_traits<char>::length(name))});
    }
    void Line(const Point& from, const Point& to) override {
        calls.push_back({"line", Rect{from.x, from.y, to.x, to.y}});
    }
    void Text(const ShortRect& band, const CWideString& text, uint32_t placement) override {
        // The characters are copied by buffer and length, so the entry stays valid after the
        // widget's string is gone.
        calls.push_back({"text", Rect{band.left, band.top, band.right, band.bottom}, int32_t(placement), 0,
                         std::u16string(text.GetBuffer(), text.GetLength())});
    }
    // Picks the calls of one kind and keeps their order, so indexes in the tests follow the
    // painting order within that kind.
    std::vector<Call> Of(const std::string& what) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }
    std::vector<Call> calls;
};

// The roundabout indexes repeat the arrow codes at an offset, 11 for clockwise and 19 for the
// other direction: arrow 6 has code 315, and so do 17 and 25. Index 32 is the one case here with a
// variant other than 0. Indexes in the gap, such as 8 and 10, and those outside the range, such as
// -1, 33 and 255, draw nothing.
TEST(TurnArrowWidgetPaint, IconIndexesGiveTheirPictures) {
    const Rect box{10, 20, 74, 84};
    const struct {
        int32_t index;
        const char* what; // null: nothing drawn
        int32_t code, flag;
    } cases[] = {
        {0, "arrow", 90, 0},        {1, "arrow", 180, 0},      {2, "arrow", 0, 0},
        {6, "arrow", 315, 0},       {7, "arrow", 361, 0},      {8, nullptr, 0, 0},
        {10, nullptr, 0, 0},        {11, "roundabout", 90, 1}, {17, "roundabout", 315, 1},
        {18, "roundabout", 361, 1}, {19, "roundabout", 90, 0}, {25, "roundabout", 315, 0},
        {26, "roundabout", 362, 0}, {27, "arrow", 362, 0},     {28, "arrow", 364, 0},
        {29, "arrow", 365, 0},      {30, "arrow", 367, 0},     {31, "arrow", 368, 0},
        {32, "arrow", 316, 16},     {33, nullptr, 0, 0},       {-1, nullptr, 0, 0},
        {255, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        Recorder r;
        const bool drawn = TurnArrowWidget::PaintArrow(r, box, c.index);
        // The return value and the recorded calls have to agree: false means that the canvas was
        // not touched at all.
        EXPECT_EQ(drawn, c.what != nullptr) << c.index;
        if (c.what == nullptr) {
            EXPECT_TRUE(r.calls.empty()) << c.index;
            continue;
        }
        ASSERT_EQ(r.calls.size(), 1u) << c.index;
        EXPECT_EQ(r.calls[0].what, c.what) << c.index;
        EXPECT_EQ(r.calls[0].a, c.code) << c.index;
        EXPECT_EQ(r.calls[0].b, c.flag) << c.index;
        // The box is handed to the canvas as it came in, without a margin or centring.
        EXPECT_EQ(r.calls[0].rect.left, 10);
        EXPECT_EQ(r.calls[0].rect.bottom, 84);
    }
}

// The two arrow lists run in parallel, one entry per lane, so they need equal lengths. Dividers
// lie between lanes and number one fewer.
void Fill(TurnView& view, std::vector<uint16_t> take, std::vector<uint16_t> other,
          std::vector<int32_t> dividers) {
    for (uint16_t t : take)
        view.routeArrows.Append(t);
    for (uint16_t o : other)
        view.otherArrows.Append(o);
    for (int32_t d : dividers)
        view.dividers.Append(d);
}

TEST(LaneAssistWidgetPaint, LanesDrawPlainAndHighlightedArrowsAndTheirDividers) {
    // Three lanes in 300 x 100 at (0, 0), margin 5: w 100, s 90.
    TurnView view;
    Fill(view, {0, 0x8000, 0x0002}, {0x0001, 0x0001, 0x0001}, {2, 1});
    Recorder r;
    ASSERT_TRUE(LaneAssistWidget::PaintLanes(r, Rect{0, 0, 300, 100}, 5, view));
    const auto lanes = r.Of("lane");
    // Four calls for three lanes, because lane 1 is drawn twice. Lane 2 has 0x0001 among its other
    // arrows too, but only its route arrow 0x0002 is painted.
    ASSERT_EQ(lanes.size(), 4u);
    // Lane 0: plain only; lane 1: plain and the 0x8000 set highlighted; lane 2: highlighted only.
    EXPECT_EQ(lanes[0].a, 0x0001);
    EXPECT_EQ(lanes[0].b, 0);
    EXPECT_EQ(lanes[0].rect.left, 5);
    EXPECT_EQ(lanes[0].rect.right, 95);
    EXPECT_EQ(lanes[0].rect.top, 5);
    EXPECT_EQ(lanes[0].rect.bottom, 95);
    EXPECT_EQ(lanes[1].b, 0);
    // The mask leaves bit 0x8000 out of the comparison, so only the low 15 bits of the plain arrow
    // are checked.
    EXPECT_EQ(lanes[1].a & 0x7FFF, 0x0001);
    EXPECT_EQ(lanes[2].a, 0x8000);
    EXPECT_EQ(lanes[2].b, 1);
    // Lane i starts at i * 100 plus the margin, so lane 1 begins at 105.
    EXPECT_EQ(lanes[2].rect.left, 105);
    EXPECT_EQ(lanes[3].a, 0x0002);
    EXPECT_EQ(lanes[3].b, 1);
    // The style is chosen once and serves both dividers.
    ASSERT_EQ(r.Of("style").size(), 1u);
    EXPECT_EQ(r.Of("style")[0].text, u"LaneDivider");
    // Divider kind 2 solid at x 100; kind 1 dashed at x 200: c = 45, strokes 12-47 and 57-92.
    const auto lines = r.Of("line");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rect.left, 100);
    EXPECT_EQ(lines[0].rect.top, 5);
    EXPECT_EQ(lines[0].rect.bottom, 95);
    EXPECT_EQ(lines[1].rect.left, 200);
    EXPECT_EQ(lines[1].rect.top, 12);
    // Both dashes are 31 px long, 12 to 43 and 57 to 88, and the second starts c = 45 below the
    // first.
    EXPECT_EQ(lines[1].rect.bottom, 43);
    EXPECT_EQ(lines[2].rect.top, 57);
    EXPECT_EQ(lines[2].rect.bottom, 88);
}

// Two lanes give exactly one divider, so the number of lines tells the kinds apart: one stroke for
// solid, two for dashed.
TEST(LaneAssistWidgetPaint, DividerKindsSolidOrDashed) {
    for (int32_t kind : {2, 3, 9, 13, 0, 1, 4, 14}) {
        TurnView view;
        Fill(view, {0x1, 0}, {0, 0x1}, {kind});
        Recorder r;
        LaneAssistWidget::PaintLanes(r, Rect{0, 0, 100, 60}, 5, view);
        const bool solid = kind == 2 || kind == 3 || kind == 9 || kind == 13;
        EXPECT_EQ(r.Of("line").size(), solid ? 1u : 2u) << kind;
    }
}

TEST(LaneAssistWidgetPaint, NoLanesDrawNothingAndMoreLanesThanPixelsNoLane) {
    TurnView none;
    Recorder r;
    // An empty view returns false and does not even select a style.
    EXPECT_FALSE(LaneAssistWidget::PaintLanes(r, Rect{0, 0, 300, 100}, 5, none));
    EXPECT_TRUE(r.calls.empty());
    TurnView many;
    Fill(many, std::vector<uint16_t>(15, 1), std::vector<uint16_t>(15, 0), std::vector<int32_t>(14, 1));
    Recorder narrow;
    // Fifteen lanes in 10 px leave 10 / 15 = 0 whole pixels for each. The view does have lanes, so
    // the result is still true, though no arrow or divider is painted.
    EXPECT_TRUE(LaneAssistWidget::PaintLanes(narrow, Rect{0, 0, 10, 100}, 5, many));
    EXPECT_TRUE(narrow.Of("lane").empty());
    EXPECT_TRUE(narrow.Of("line").empty());
}

// Map units per pixel for a full bar (90 px of a 100 px widget) worth the miles.
double UnitsFor(double miles) {
    // The length is moved to the middle of a whole map unit, so that rounding in the division by
    // 90 cannot tip it into the neighbouring unit.
    const double units = miles / ScaleOfMilesWidget::kMilesPerUnit;
    return (std::floor(units) + 0.5) / 90.0;
}

struct ScaleSeen {
    std::u16string value, unit;
    int32_t length = 0;
};

// Texts are told apart by their placement: 9 is the value at the end of the bar and 1 the unit.
// The length is read from the widget after painting, since it belongs to the latest paint.
ScaleSeen PaintScale(ScaleOfMilesWidget& widget, double miles, bool kilometres) {
    Recorder r;
    widget.PaintScale(r, Rect{0, 0, 100, 30}, UnitsFor(miles), kilometres);
    ScaleSeen seen;
    for (const Call& c : r.Of("text")) {
        if (c.a == 9) seen.value = c.text;
        if (c.a == 1) seen.unit = c.text;
    }
    seen.length = widget.ScaleLength();
    return seen;
}

TEST(ScaleOfMilesWidgetPaint, TenthsFeetAndMetres) {
    ScaleOfMilesWidget widget{CWideString()};
    Recorder r;
    widget.PaintScale(r, Rect{0, 0, 100, 30}, UnitsFor(0.35), false);
    const auto texts = r.Of("text");
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].text, u"0");
    EXPECT_EQ(texts[0].a, 5);
    EXPECT_EQ(texts[1].text, u"3/10");
    EXPECT_EQ(texts[2].text, u"mi");
    // The label is the largest step that fits, 3/10 of the 0.35 miles a full bar would cover, and
    // the bar shrinks to match: 0.3 / 0.35 * 90 is about 77 px.
    EXPECT_NEAR(widget.ScaleLength(), 0.3 / 0.35 * 90, 1.0);
    // The bar is centred, at a third of the height, with its five ticks.
    const auto lines = r.Of("line");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rect.top, 10);
    // For a length of 77 the left end is (100 - 77) / 2 = 11.
    EXPECT_EQ(lines[0].rect.left, (100 - widget.ScaleLength()) / 2);
    EXPECT_EQ(texts[0].rect.top, 18);
    // The same bar in a widget elsewhere on the screen moves with it.
    Recorder moved;
    widget.PaintScale(moved, Rect{200, 100, 300, 130}, UnitsFor(0.35), false);
    ASSERT_EQ(moved.Of("line").size(), 6u);
    EXPECT_EQ(moved.Of("line")[0].rect.top, 110);
    EXPECT_EQ(moved.Of("line")[0].rect.left, 200 + lines[0].rect.left);
    EXPECT_EQ(moved.Of("text")[0].rect.top, 118);

    // 0.08 miles are about 422 feet, which drop to the step 400. In metric, 0.35 miles are about
    // 563 m and give 550, and 3.5 miles are about 5.6 km and give 5.
    const ScaleSeen feet = PaintScale(widget, 0.08, false);
    EXPECT_EQ(feet.value, u"400");
    EXPECT_EQ(feet.unit, u"feet");
    const ScaleSeen metres = PaintScale(widget, 0.35, true);
    EXPECT_EQ(metres.value, u"550");
    EXPECT_EQ(metres.unit, u"m");
    const ScaleSeen km = PaintScale(widget, 3.5, true);
    EXPECT_EQ(km.value, u"5");
    EXPECT_EQ(km.unit, u"km");
}

TEST(ScaleOfMilesWidgetPaint, StepsEitherSideOfTheirLimits) {
    ScaleOfMilesWidget widget{CWideString()};
    const struct {
        double miles;
        const char16_t* value;
    } cases[] = {
        {9.5 / 5280, u"9"},     {10.5 / 5280, u"10"},   {99.5 / 5280, u"95"}, {100.5 / 5280, u"100"},
        {199.5 / 5280, u"190"}, {200.5 / 5280, u"200"}, {9.95, u"9"},         {10.05, u"10"},
        {99.95, u"90"},         {100.05, u"100"},       {249.95, u"225"},     {250.05, u"250"},
        {499.95, u"450"},       {500.05, u"500"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaintScale(widget, c.miles, false).value, c.value) << c.miles;
}

TEST(ScaleOfMilesWidgetPaint, NoMapNoViewOrNoWidthPaintsNoBar) {
    ScaleOfMilesWidget widget{CWideString()};
    // A normal paint comes first so that the widget holds a unit text, which the refused paints
    // must then leave alone.
    PaintScale(widget, 0.35, false);
    const CWideString unit = widget.UnitText();
    for (const auto& [width, units] : {std::pair{100, ScaleOfMilesWidget::kNoMap},
                                       std::pair{100, ScaleOfMilesWidget::kNoView}, std::pair{1, 500.0}}) {
        Recorder r;
        // kNoMap and kNoView arrive in place of a scale and must be caught before any arithmetic.
        // The third pair has an ordinary scale but a widget of one pixel, too narrow for a bar.
        widget.PaintScale(r, Rect{10, 10, 10 + width, 40}, units, false);
        EXPECT_TRUE(r.calls.empty()) << width << " " << units;
    }
    EXPECT_TRUE(widget.UnitText().Equals(unit));
}

} // namespace
