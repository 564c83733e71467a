// Route shields: a badge outline sized around its text, filled and stroked with the shield's style,
// with one to three lines of text centred in it. The outlines are templates of relative steps in
// percent of the badge's width and height (y up); kind 2 adds a crown in the style "InterstateRed".
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "grfxengine/ClipGeometry.h"
#include "grfxengine/GraphicsContext.h"

namespace {

// DrawRouteShield selects the style and font first, because the badge is sized from the measured
// text. The line count then stretches the height, a minimum proportion widens narrow badges, and
// kind picks a template that DrawOutline scales, fills and strokes. The text is drawn last so that
// it lies on top of the fill.
constexpr int32_t kPolygonEvenOdd = 2;
constexpr int32_t kMaxTemplatePoints = 25;

struct ShieldTemplate {
    const RectPoint* steps;
    int32_t count;
};

constexpr RectPoint kShieldBody[] = {{-20, 9}, {0, -2}, {1, -7}, {4, -6}, {7, -4}, {8, -2},
                                     {8, 2},   {7, 4},  {4, 6},  {1, 7},  {0, 2}};
// The crown's lower corners lie at y 8 and the body's upper ones at y 9, so at equal scale the two
// overlap by one percent of the height and leave no gap.
constexpr RectPoint kShieldCrown[] = {{-20, 8}, {1, 4},  {1, 3}, {2, -2}, {3, -1}, {5, 0},  {4, 1}, {4, 2},
                                      {4, -2},  {4, -1}, {5, 0}, {3, 1},  {2, 2},  {1, -3}, {1, -4}};
// The steps add up to the starting point, so the 25th point repeats the first and this outline
// closes itself.
constexpr RectPoint kBadge[] = {{-14, 5}, {-3, 2},  {3, 4},   {4, -2},  {4, 0},  {6, 2},  {6, -2},
                                {4, 0},   {4, 2},   {3, -4},  {-3, -2}, {3, -4}, {0, -2}, {-1, -3},
                                {-3, -3}, {-3, -1}, {-8, -2}, {-2, -3}, {-2, 3}, {-8, 2}, {-3, 1},
                                {-3, 3},  {-1, 3},  {0, 2},   {3, 4}};
constexpr RectPoint kRoundedBox[] = {{-20, 5}, {1, 3},  {2, 2},   {3, 1},   {28, 0},  {3, -1},
                                     {2, -2},  {1, -3}, {0, -10}, {-1, -3}, {-2, -2}, {-3, -1},
                                     {-28, 0}, {-3, 1}, {-2, 2},  {-1, 3}};
// The corners come to (-17, 11), (17, 11), (17, -11) and (-17, -11): 34 by 22 percent, a little
// more than the 30 by 20 allotted to the text.
constexpr RectPoint kBox[] = {{-17, 11}, {34, 0}, {0, -22}, {-34, 0}};

template <size_t N> constexpr ShieldTemplate Of(const RectPoint (&steps)[N]) {
    // DrawOutline scales into a stack array of this size, so a longer template must not compile.
    static_assert(N <= kMaxTemplatePoints);
    return ShieldTemplate{steps, int32_t(N)};
}

void DrawOutline(GraphicsContext& gc, const ShieldTemplate& shape, int32_t a, int32_t b,
                 const RectPoint& centre) {
    RectPoint points[kMaxTemplatePoints];
    PercentPathToPoints(shape.steps, points, shape.count, a, b, centre);
    gc.FillPointPolygon(points, shape.count, kPolygonEvenOdd);
    gc.DrawPolyline(points, shape.count, true);
}

int8_t FontSize(int64_t size) {
    return int8_t(std::clamp<int64_t>(size, INT8_MIN, INT8_MAX));
}

bool Empty(const char* text) {
    return text == nullptr || text[0] == 0;
}

} // namespace

int GraphicsContext::DrawRouteShield(const Point& centre, int32_t kind, int32_t n, const char* text1,
                                     const char* text2, const char* text3, bool bigFont, bool scaledFont,
                                     int32_t fontScale) {
    // A missing first text is an empty line.
    if (text1 == nullptr) text1 = "";
    SelectStyle(n, nullptr);
    if (scaledFont) {
        DrawStyle copy;
        if (GetStyle(n, &copy)) {
            // The scale counts in 256ths: size 12 at 384 gives 18.
            copy.fontSize = FontSize((int64_t(copy.fontSize) * fontScale) >> 8);
            SelectFont(n, &copy);
        }
    }
    if (n >= 0 && bigFont) {
        DrawStyle copy;
        if (GetStyle(n, &copy)) {
            copy.fontSize = FontSize(int64_t(copy.fontSize) * 3 / 2);
            SelectFont(n, &copy);
        }
    }
    int32_t lines = 1;
    const char* measured = text1;
    if (!Empty(text2)) {
        lines = 2;
        // Length is compared in bytes, not drawn width, and on a tie the later line is measured.
        if (std::strlen(text2) >= std::strlen(measured)) measured = text2;
        if (!Empty(text3)) {
            lines = 3;
            if (std::strlen(text3) >= std::strlen(measured)) measured = text3;
        }
    }
    TextSize size;
    if (m_fontManager != nullptr) m_fontManager->MeasureNarrowText(measured, -1, &size);
    const int64_t w = size.width, h = size.height;
    // Width 60 gives W 200 and height 20 gives H 100. Two lines raise that H to 175 and three to
    // 218, as both factors apply.
    int64_t W = (w * 100) / 30;
    int64_t H = (h * 100) / 20;
    if (lines >= 2) H = H * 175 / 100;
    if (lines == 3) H = H * 125 / 100;
    // Keeps short texts from making a sliver. With two lines and H 175, W 60 is below 70 and
    // becomes 87; W 80 passes this test but is below 96 and becomes 105.
    if (lines >= 2 && W < H * 40 / 100) {
        W = H * 50 / 100;
    } else if (W < H * 55 / 100) {
        W = H * 60 / 100;
    }
    const int32_t cx = centre.x, cy = centre.y;
    const RectPoint at{cx, cy};
    switch (kind) {
    case 0:
    case 3:
        DrawOutline(*this, Of(kRoundedBox), int32_t(W * 110 / 100), int32_t(H * 110 / 100), at);
        break;
    case 1:
        DrawOutline(*this, Of(kBadge), int32_t(W * 140 / 100), int32_t(H * 120 / 100), at);
        break;
    case 2: {
        const int32_t a = int32_t(W * 120 / 100), b = int32_t(H * 120 / 100);
        DrawOutline(*this, Of(kShieldBody), a, b, at);
        // Without a crown style the crown keeps the body's colours: selecting -1 would take entry 0,
        // an unrelated style.
        const int32_t crown = FindStyleIndex("InterstateRed");
        if (crown >= 0) {
            SelectBrush(crown);
            SelectPen(crown);
        }
        DrawOutline(*this, Of(kShieldCrown), a, b, at);
        break;
    }
    case 4:
    case 5:
    case 6:
        DrawOutline(*this, Of(kBox), int32_t(W), int32_t(H), at);
        break;
    // Other kinds get no outline, but their text is still drawn.
    default:
        break;
    }
    // Line pitch is 80 percent of the text height, and the y passed on is a line's top. With r 16,
    // three lines start at y - 24, y - 8 and y + 8, two at y - 16 and y, and one at y - 8.
    const int32_t r = int32_t(h * 80 / 100);
    if (m_fontManager != nullptr) m_fontManager->SetAlignment(FontManager::kAlignTop);
    const int32_t y = cy + ((kind == 2 && lines >= 2) ? 1 : 0);
    if (lines == 3) {
        DrawTextAt(Point{cx, y - (3 * r) / 2}, text1);
        DrawTextAt(Point{cx, y - (3 * r) / 2 + r}, text2);
        DrawTextAt(Point{cx, y - (3 * r) / 2 + 2 * r}, text3);
    } else if (lines == 2) {
        DrawTextAt(Point{cx, y - r}, text1);
        DrawTextAt(Point{cx, y}, text2);
    } else {
        DrawTextAt(Point{cx, y - ((r + 1) >> 1)}, text1);
    }
    return 1;
}
