// Shape items through the graphics context: which shapes go straight to the target and which are
// rendered and blended, the failure results, the sub-pixel placement of discs, outlined gradients
// kept in the image cache, squares near the coordinate limit, and the gallery of every fill kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GraphicsContextRig.h"
#include "grfxengine/ShapeItem.h"
#include "testsupport/drawing/GallerySurface.h"

namespace {

using gctest::kBlue;
using gctest::kRed;
using gctest::kWhite;

constexpr uint32_t kGreen = 0x00FF00;

// Turns whole pixels into the 1/64 pixel units the context takes: 8 becomes 512.
Rect Fx(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {l * 64, t * 64, r * 64, b * 64};
}

// Builds a red-filled style with a black to green gradient ready for the gradient kinds. Fields
// not set here stay zero, so corners are square, and a line width of 0 means no outline.
DrawStyle Filled(int8_t fillKind, int16_t alpha, int8_t lineWidth = 0, uint32_t lineColour = kBlue) {
    DrawStyle s{};
    s.fillKind = fillKind;
    s.fillColour = kRed;
    s.alpha = alpha;
    s.lineWidth = lineWidth;
    s.lineColour = lineColour;
    s.gradientColours[0] = 0x000000;
    s.gradientColours[1] = kGreen;
    s.gradientStops[0] = 0;
    s.gradientStops[1] = 100;
    return s;
}

// Adds to the rig the flags needed to look up a shape in the image cache and a measure of where
// the drawn ink lies.
class ShapeItemTest : public gctest::ContextRig {
protected:
    // Shape entries carry the request's flags, with the double-density bit of the display.
    static int32_t ShapeFlags() { return GetImageCache()->DoubleDensity() ? ImageCache::kFlagVga : 0; }
    // The darkness-weighted centre of what differs from the paper, in pixel-centre coordinates.
    void InkCentre(double* cx, double* cy) {
        // Only the green channel is weighed: red or blue on white paper counts fully, while pure
        // green would count as nothing. If nothing was drawn, both results are -1.
        double sum = 0, sx = 0, sy = 0;
        const double paper = double((m_paper >> 8) & 0xFF);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // A partly covered edge pixel counts in proportion, which is what makes shifts of
                // less than a pixel measurable.
                const double w = paper - double((At(x, y) >> 8) & 0xFF);
                sum += w;
                // Half a pixel is added because pixel x covers x to x + 1; a lone dot at 10 has
                // its centre at 10.5.
                sx += w * (x + 0.5);
                sy += w * (y + 0.5);
            }
        *cx = sum > 0 ? sx / sum : -1;
        *cy = sum > 0 ? sy / sum : -1;
    }
};

} // namespace

TEST_F(ShapeItemTest, OpaqueSimpleShapesGoStraightToTheTargetAndTheRestAreRendered) {
    const struct {
        const char* what;
        int kind; // 0 rectangle, 1 circle, 2 ellipse
        DrawStyle style;
        bool rendered;
    } cases[] = {
        {"solid rectangle", 0, Filled(kFillSolid, 255), false},
        {"alpha 0 is opaque", 0, Filled(kFillSolid, 0), false},
        {"outlined rectangle", 0, Filled(kFillSolid, 255, 2), false},
        {"translucent rectangle", 0, Filled(kFillSolid, 128), true},
        {"rounded rectangle", 0, [] { DrawStyle s = Filled(kFillSolid, 255); s.cornerRadius = 4; return s; }(), true},
        {"gradient rectangle", 0, Filled(kFillGradientRight, 255), true},
        {"solid disc", 1, Filled(kFillSolid, 255), false},
        {"outlined disc", 1, Filled(kFillSolid, 255, 2), true},
        {"translucent disc", 1, Filled(kFillSolid, 128), true},
        {"solid ellipse", 2, Filled(kFillSolid, 0), false},
        {"ring ellipse", 2, Filled(kFillNone, 255, 2), true},
    };
    // The items are built and painted directly, not through the context's draw calls, because the
    // test has to ask them for their bitmap.
    for (const auto& c : cases) {
        Clear();
        m_gc->ReplaceStyle(c.style);
        const Rect r = Fx(8, 8, 40, 30);
        int result = -2;
        bool rendered = false;
        if (c.kind == 0) {
            RectItem item(*m_gc, r);
            result = item.Paint(m_target, nullptr, nullptr);
            // A bitmap left after painting shows that the shape was rendered aside and blended; a
            // null one means it was drawn directly on the target.
            rendered = item.Bitmap() != nullptr;
        } else if (c.kind == 1) {
            CircleItem item(*m_gc, r);
            result = item.Paint(m_target, nullptr, nullptr);
            rendered = item.Bitmap() != nullptr;
        } else {
            EllipseItem item(*m_gc, r);
            result = item.Paint(m_target, nullptr, nullptr);
            rendered = item.Bitmap() != nullptr;
        }
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(rendered, c.rendered) << c.what;
        EXPECT_GT(Ink(), 0) << c.what;
        // The point lies outside the 8 to 40 by 8 to 30 rectangle and catches anything that spills
        // over.
        EXPECT_EQ(At(45, 40), m_paper) << c.what;
    }
}

TEST_F(ShapeItemTest, TranslucentShapesBlendAtTheirAlphaAndOutlinesShowOnlyInAnotherColour) {
    const Rect r = Fx(8, 8, 40, 30);
    m_gc->ReplaceStyle(Filled(kFillSolid, 255));
    EXPECT_EQ(m_gc->DrawRect(r), 0);
    EXPECT_EQ(At(20, 20), Stored(kRed));
    Clear();
    m_gc->ReplaceStyle(Filled(kFillSolid, 128));
    EXPECT_EQ(m_gc->DrawRect(r), 0);
    const uint32_t half = At(20, 20);
    // The low byte is red and stays near full, since both fill and paper have it. Green falls from
    // 255 to about 127; the tolerance of 12 leaves room for the coarse steps of 16-bit pixels.
    EXPECT_GE(half & 0xFF, 0xF0u);
    EXPECT_NEAR(int((half >> 8) & 0xFF), 128, 12) << "red over white at 128";
    EXPECT_EQ(At(6, 20), m_paper);

    // The pen in the fill's colour is no outline; in another colour it rings the fill.
    DrawStyle same = Filled(kFillSolid, 128, 3, kRed);
    m_gc->ReplaceStyle(same);
    // The line width is 3 here, so it is the equal colour alone that rules the outline out.
    EXPECT_FALSE(RectItem(*m_gc, r).HasOutline());
    m_gc->ReplaceStyle(Filled(kFillSolid, 255, 3, kBlue));
    Clear();
    EXPECT_TRUE(RectItem(*m_gc, r).HasOutline());
    m_gc->DrawRect(r);
    // The ring covers x = 8 to 10 inside the rectangle, so 9 is outline and 20 is fill.
    EXPECT_EQ(At(9, 20), Stored(kBlue));
    EXPECT_EQ(At(20, 20), Stored(kRed));
    EXPECT_EQ(m_gc->Style().lineWidth, 3) << "the style is the context's";

    // Kinds that fill nothing leave the pen's ring only.
    for (int8_t kind : {int8_t(2), int8_t(3), int8_t(9)}) {
        Clear();
        m_gc->ReplaceStyle(Filled(kind, 255, 3, kBlue));
        EXPECT_EQ(m_gc->DrawRect(r), 0) << int(kind);
        EXPECT_EQ(At(9, 20), Stored(kBlue)) << int(kind);
        EXPECT_EQ(At(20, 20), m_paper) << int(kind);
    }
}

TEST_F(ShapeItemTest, FailuresAndEmptyShapes) {
    // Of these shapes only the opaque, square-cornered rectangle with nothing to draw reports
    // success; the same rectangle at alpha 100 has to be rendered and fails. The last three have
    // no width, a negative width and no height. Whatever the result, no ink may appear.
    const struct {
        const char* what;
        int kind;
        DrawStyle style;
        Rect rect;
        int result;
    } cases[] = {
        {"disc without fill or outline", 1, Filled(kFillNone, 255), Fx(4, 4, 20, 20), -1},
        {"ellipse without fill or outline", 2, Filled(kFillNone, 255), Fx(4, 4, 30, 20), -1},
        {"opaque square rectangle without fill or outline", 0, Filled(kFillNone, 255), Fx(4, 4, 30, 20), 0},
        {"translucent rectangle without fill or outline", 0, Filled(kFillNone, 100), Fx(4, 4, 30, 20), -1},
        {"empty rectangle", 0, Filled(kFillSolid, 255), Fx(4, 4, 4, 20), -1},
        {"inverted rectangle", 0, Filled(kFillSolid, 128), Fx(30, 4, 4, 20), -1},
        {"empty disc", 1, Filled(kFillSolid, 255), Fx(4, 20, 30, 20), -1},
    };
    for (const auto& c : cases) {
        Clear();
        m_gc->ReplaceStyle(c.style);
        // Kind 2, the ellipse, goes through DrawItem here.
        const int result = c.kind == 0 ? m_gc->DrawRect(c.rect) : c.kind == 1 ? m_gc->DrawCircle(c.rect)
                                                                              : m_gc->DrawItem(c.rect);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(Ink(), 0) << c.what;
    }
}

TEST_F(ShapeItemTest, ADiscAtAFractionalPositionKeepsTheFraction) {
    // The fraction shows only in the partly covered edge pixels, so smoothing is switched on for
    // both discs.
    m_gc->SetAntialias(1);
    // A disc 16 pixels across that starts at 10 + 20/64 and 12 + 40/64.
    const Rect r{10 * 64 + 20, 12 * 64 + 40, 26 * 64 + 20, 28 * 64 + 40};
    m_gc->ReplaceStyle(Filled(kFillSolid, 255));
    // The opaque disc is drawn straight to the target and serves as the reference for the blended
    // one.
    m_gc->DrawCircle(r);
    double ox, oy;
    InkCentre(&ox, &oy);
    Clear();
    // Lower alpha scales all weights alike, and InkCentre divides by their sum, so the two centres
    // can be compared directly.
    m_gc->ReplaceStyle(Filled(kFillSolid, 128));
    CircleItem item(*m_gc, r);
    // The remainders of the start in 1/64 pixel: 660 is 10 * 64 + 20, and 808 is 12 * 64 + 40.
    EXPECT_EQ(item.SubX(), 20);
    EXPECT_EQ(item.SubY(), 40);
    // Half a pixel on each side, in the same units.
    EXPECT_EQ(item.Margin(), 32);
    EXPECT_EQ(item.Paint(m_target, nullptr, nullptr), 0);
    // 20 + 2 * 32 rounds up to two pixels beside the 16 of the disc.
    ASSERT_NE(item.Bitmap(), nullptr);
    EXPECT_EQ(item.Bitmap()->GetWidth(), 18);
    // Vertically 40 + 2 * 32 = 104 also rounds up to two pixels, so the bitmap is square.
    EXPECT_EQ(item.Bitmap()->GetHeight(), 18);
    double tx, ty;
    InkCentre(&tx, &ty);
    EXPECT_NEAR(tx, ox, 0.1) << "blended at the whole pixel left of the start, the fraction inside";
    EXPECT_NEAR(ty, oy, 0.1);
    // Dividing the sum by 128 halves it and converts to pixels: (660 + 1684) / 128 = 18.3125, and
    // 20.625 vertically.
    EXPECT_NEAR(ox, (r.left + r.right) / 128.0, 0.6);
    EXPECT_NEAR(oy, (r.top + r.bottom) / 128.0, 0.6);
}

TEST_F(ShapeItemTest, OutlinedGradientsAreRenderedOnceIntoTheImageCache) {
    ImageCache* cache = GetImageCache();
    const Rect r = Fx(4, 4, 36, 36);
    DrawStyle style = Filled(kFillGradientDown, 255, 2, kBlue);
    m_gc->ReplaceStyle(style);
    char key[kShapeKeyBytes];
    // The key is built from the current style, so this has to follow ReplaceStyle, and the shape
    // description has to match the one DrawRect uses or the lookup below finds nothing.
    m_gc->BuildShapeKey(ShapeSpec{kShapeRectangle, -1, 0}, r, key, sizeof key);
    // The cache is looked up by a UTF-16 name, so the key's characters are widened one by one.
    const std::u16string name(key, key + std::strlen(key));
    // Entries may already exist, so the test checks the increase and not an absolute count.
    const uint32_t before = cache->EntryCount();
    EXPECT_EQ(m_gc->DrawRect(r), 0);
    ImageEntry* entry = cache->PeekEntry(name.c_str(), ShapeFlags());
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->image, nullptr);
    // 36 - 4 = 32: the cached picture has exactly the rectangle's width, with no margin.
    EXPECT_EQ(entry->image->width, 32);
    // Kept to compare the pointer after the second draw; a new rendering would show up as a
    // different picture.
    const ImageRef* first = entry->image;
    EXPECT_EQ(At(4, 20), Stored(kBlue)) << "the outline";
    // The gradient runs over the whole picture, the outline covering its first two lines.
    EXPECT_EQ(At(20, 6), Stored(0x000F00)) << "ramp entry 2 of 32 inside the outline";
    // Row 33 is the last one above the bottom outline, close to the green end of the ramp.
    EXPECT_NE(At(20, 33), At(20, 6));
    EXPECT_EQ(At(37, 20), m_paper);

    Clear();
    EXPECT_EQ(m_gc->DrawRect(r), 0);
    EXPECT_EQ(cache->EntryCount(), before + 1) << "one entry under the key";
    EXPECT_EQ(cache->PeekEntry(name.c_str(), ShapeFlags())->image, first) << "drawn again from the cached picture";
    EXPECT_EQ(At(4, 20), Stored(kBlue));

    // Translucent, the cached picture is blended.
    style.alpha = 128;
    m_gc->ReplaceStyle(style);
    Clear();
    EXPECT_EQ(m_gc->DrawRect(r), 0);
    // A mixture of blue and white: neither the pure outline colour nor bare paper.
    EXPECT_NE(At(4, 20), Stored(kBlue));
    EXPECT_NE(At(4, 20), m_paper);
}

TEST_F(ShapeItemTest, SquaresKeepTheirSideFromTheClampedCorner) {
    ImageCache* cache = GetImageCache();
    // An outlined gradient is used because it leaves an entry in the image cache, whose key
    // reveals the rectangle that was drawn.
    DrawStyle style = Filled(kFillGradientDown, 255, 1);
    m_gc->ReplaceStyle(style);
    // The left and top corner is held to the 16-bit range, and the side is then added without a
    // limit. In the last case 40000 - 6 becomes 32767 and -40000 - 6 becomes -32768; adding 2 * 6
    // gives 32779 and -32756.
    const struct {
        Point centre;
        int32_t half;
        Rect expected; // pixels
    } cases[] = {
        {{20, 20}, 5, {15, 15, 25, 25}},
        {{32765, 100}, 10, {32755, 90, 32775, 110}},
        {{40000, -40000}, 6, {32767, -32768, 32779, -32756}},
    };
    for (const auto& c : cases) {
        const Rect fx = Fx(c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
        char key[kShapeKeyBytes];
        m_gc->BuildShapeKey(ShapeSpec{kShapeRectangle, -1, 0}, fx, key, sizeof key);
        const std::u16string name(key, key + std::strlen(key));
        // Success is 1 here, where DrawRect reports 0.
        EXPECT_EQ(m_gc->DrawSquare(c.centre, c.half), 1);
        // The lookup succeeds only if the square was drawn with the expected corners, which also
        // works for squares far outside the visible area.
        EXPECT_NE(cache->PeekEntry(name.c_str(), ShapeFlags()), nullptr) << key;
    }
    // Only the first square lies here: it covers 15 to 24, so 20 has ink and 26 does not.
    EXPECT_NE(At(20, 20), m_paper);
    EXPECT_EQ(At(26, 20), m_paper);
}

TEST_F(ShapeItemTest, GalleryOfEveryFillKindWithAndWithoutOutline) {
    // Six columns of fill kinds and four rows, in cells of 40 pixels. The rows are opaque without
    // and with outline, then translucent without and with outline.
    Surface* sheet = NewSurface(6 * 40, 4 * 40);
    // Drawing goes to the sheet until PopTarget, so the checks further down name the sheet
    // explicitly.
    m_gc->PushTarget(sheet);
    // Solid appears twice because the last column gets rounded corners.
    const int8_t kinds[] = {kFillNone, kFillSolid, 2, kFillGradientDown, kFillGradientRight, kFillSolid};
    int row = 0;
    for (int16_t alpha : {int16_t(255), int16_t(128)}) {
        for (int8_t outline : {int8_t(0), int8_t(3)}) {
            for (int k = 0; k < 6; ++k) {
                DrawStyle s = Filled(kinds[k], alpha, outline);
                // Turns the two-colour ramp into three stops, at 0, 60 and 100, with green moved
                // to the end.
                s.gradientColours[1] = 0xFFCC00;
                s.gradientStops[1] = 60;
                s.gradientColours[2] = kGreen;
                s.gradientStops[2] = 100;
                if (k == 5) s.cornerRadius = 8;
                m_gc->ReplaceStyle(s);
                const int32_t x = k * 40, y = row * 40;
                // The ellipse appears in rows 0 and 2, the ones without an outline; the outlined
                // rows show a rectangle in that column.
                if (row % 2 == 0 && k == 2) {
                    m_gc->DrawEllipse(Fx(x + 4, y + 6, x + 36, y + 34));
                } else {
                    m_gc->DrawRect(Fx(x + 4, y + 4, x + 36, y + 36));
                }
            }
            ++row;
        }
    }
    m_gc->PopTarget();
    // The filled cells have ink at their centre, the unfilled kind shows the paper there (kind 2 is
    // left out: its pattern may leave the centre bare); an outlined cell's edge has ink; the corner
    // between cells is paper.
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 6; ++k) {
            const int32_t x = k * 40, y = r * 40;
            SCOPED_TRACE(std::to_string(r) + "/" + std::to_string(k));
            // Only the column without a fill must show paper at the centre, outlined or not, as
            // the 3-pixel ring does not reach that far.
            if (k != 2) EXPECT_EQ(At(x + 20, y + 20, sheet) != m_paper, kinds[k] != kFillNone);
            // Shapes start 4 pixels into their cell, so ink here would mean one has spilled over.
            EXPECT_EQ(At(x + 1, y + 1, sheet), m_paper);
            // Odd rows have the outline, and x + 4 is the first column of its ring.
            if (r % 2 == 1 && !(r % 2 == 0 && k == 2)) {
                EXPECT_EQ(At(x + 4, y + 20, sheet) != m_paper, true) << "the outline";
            }
        }
    }
    EXPECT_TRUE(testsupport::WriteGalleryPng("items.png", *sheet, 2));
}
