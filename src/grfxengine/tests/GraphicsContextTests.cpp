// The graphics context over display surfaces of the module's open display: the stacks, style
// selection from a sheet, polylines of every kind, the scratch surface, gradients, text extents and
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsContextRig.h"
#include "testsupport/ImageFixtures.h"
#include "testsupport/drawing/GallerySurface.h"

namespace {

using gctest::kBlue;
using gctest::kRed;
using gctest::kWhite;
using gctest::Pen;

// Draws through the context held by the rig and reads the result back from pixels, return codes
// and the attached font manager. A test sets the style on top of the stack, draws on the current
// target, then compares pixels with the paper colour or with a colour converted by Stored to the
// surface's own form. Target, style stack and font state belong to one context and carry over from
// call to call within a test, so the order of calls matters: a Clear or ReplaceStyle between cases
// keeps one case from passing on what another left behind. Translucent drawing adds a step,
// because it stays on a scratch surface until it is blended.
class GraphicsContextTest : public gctest::ContextRig {};

} // namespace

TEST_F(GraphicsContextTest, AntialiasingIsTheSettingHeldBetweenZeroAndTwo) {
    const struct {
        int32_t setting, level;
    } cases[] = {{5, 2}, {2, 2}, {1, 1}, {0, 0}, {-1, 0}};
    for (const auto& c : cases) {
        // The setting is written before the temporary context is built, so each case reads the
        // level a new context starts with.
        Config_SetUserInt("Features", "AAMap", c.setting);
        EXPECT_EQ(GraphicsContext().Antialias(), c.level) << c.setting;
    }
}

TEST_F(GraphicsContextTest, StacksKeepTheCurrentTargetAndStyleOnTheirTops) {
    EXPECT_EQ(m_gc->Target(), m_target);
    EXPECT_EQ(m_gc->Fonts()->Target(), m_target);
    EXPECT_EQ(m_gc->StyleDepth(), 1u);
    DrawStyle zero{};
    // Comparing raw bytes covers every field of the style at once, so a nonzero default in any of
    // them would fail here.
    EXPECT_EQ(std::memcmp(&m_gc->Style(), &zero, sizeof zero), 0) << "the first style is all zero";

    Surface* work = NewSurface(8, 8);
    // Pushing and popping a target must also move the font manager's target, or text would land on
    // a different surface from the lines.
    m_gc->PushTarget(work);
    EXPECT_EQ(m_gc->Target(), work);
    EXPECT_EQ(m_gc->Fonts()->Target(), work);
    EXPECT_EQ(m_gc->PopTarget().surface, work);
    EXPECT_EQ(m_gc->Target(), m_target);
    EXPECT_EQ(m_gc->Fonts()->Target(), m_target);
    // This removes the target the context was attached to. Both the context and its fonts must
    // then report null rather than keep the old pointer.
    m_gc->PopTarget();
    EXPECT_EQ(m_gc->Target(), nullptr);
    EXPECT_EQ(m_gc->Fonts()->Target(), nullptr);
    EXPECT_EQ(m_gc->PopTarget().surface, nullptr) << "an empty stack pops nothing";

    // Twenty pushes grow the stack past its first block; every pop shows the one below.
    for (int8_t i = 1; i <= 20; ++i) m_gc->PushStyle(Pen(i, kLineSolid));
    EXPECT_EQ(m_gc->Style().lineWidth, 20);
    // Replacing overwrites the top entry in place: the depth stays at 21, the first style plus
    // twenty pushes.
    m_gc->ReplaceStyle(Pen(99, kLineButt));
    EXPECT_EQ(m_gc->StyleDepth(), 21u);
    EXPECT_EQ(m_gc->Style().lineWidth, 99);
    // Nineteen pops take the depth from 21 to 2, leaving the zero style with width 1 above it. The
    // replaced width 99 goes with the first pop and must not show again.
    for (int8_t i = 19; i >= 1; --i) {
        m_gc->PopStyle();
        EXPECT_EQ(m_gc->Style().lineWidth, i);
    }
    // The first of these three pops leaves the zero style, the second empties the stack and the
    // third meets an empty one. The depth is unsigned, so a pop that still counted down would wrap
    // instead of staying 0.
    m_gc->PopStyle();
    m_gc->PopStyle();
    m_gc->PopStyle();
    EXPECT_EQ(m_gc->StyleDepth(), 0u);
    EXPECT_EQ(std::memcmp(&m_gc->Style(), &zero, sizeof zero), 0) << "an empty stack gives the zero style";
}

TEST_F(GraphicsContextTest, StylesAreSelectedByNumberOrNameAndFontsFollowThem) {
    DrawStyle first = Pen(3, kLineSolidRound, 0x111111);
    first.fontSize = 12;
    first.textColour = 0x000011;
    DrawStyle second = Pen(7, kLineDashed, 0x222222);
    second.fillColour = 0x333333;
    second.fillKind = kFillSolid;
    second.alpha = 100;
    second.fontSize = 20;
    second.fontWeight = 7;
    second.textColour = 0x000022;
    // Records get their numbers from their order in the list: "first" is entry 0 and "second" is
    // entry 1.
    UseSheet({{"first", first}, {"second", second}});

    DrawStyle given = Pen(9, kLineButt);
    // The given style differs from both entries in width, size and text colour, so each result
    // tells which source was used.
    given.fontSize = 30;
    given.textColour = 0x0000AA;
    const struct {
        int32_t n;
        const DrawStyle* style;
        int8_t width;
        int32_t fontSize;
        uint32_t textColour;
        bool bold;
    } cases[] = {
        {0, &given, 9, 30, 0x0000AA, false}, // a given style wins for 0
        {-5, &given, 9, 30, 0x0000AA, false},
        {0, nullptr, 3, 12, 0x000011, false},
        {-1, nullptr, 3, 12, 0x000011, false}, // -1 reads entry 0
        {1, nullptr, 7, 20, 0x000022, true},
        {1, &given, 7, 20, 0x000022, true}, // a given style counts only for 0 or less
    };
    for (const auto& c : cases) {
        // The style is wiped before each case so that a width left by the case before cannot
        // satisfy the check.
        m_gc->ReplaceStyle(DrawStyle{});
        EXPECT_EQ(m_gc->SelectStyle(c.n, c.style), 1);
        // The number is recorded as passed: -5 stays -5 even though the given style supplied the
        // values.
        EXPECT_EQ(m_gc->SelectedStyleIndex(), c.n);
        EXPECT_EQ(m_gc->Style().lineWidth, c.width) << c.n;
        EXPECT_EQ(m_gc->Fonts()->Size(), c.fontSize) << c.n;
        EXPECT_EQ(m_gc->Fonts()->Color(), c.textColour) << c.n;
        EXPECT_EQ(m_gc->Fonts()->Bold(), c.bold) << c.n;
    }

    // Out of range: the number is recorded, the style stays.
    m_gc->SelectStyle(0, nullptr);
    // With two entries, 2 is the first number out of range. The index and the style now disagree:
    // the index says 2 while width 3 still comes from entry 0.
    m_gc->SelectStyle(2, nullptr);
    EXPECT_EQ(m_gc->SelectedStyleIndex(), 2);
    EXPECT_EQ(m_gc->Style().lineWidth, 3);

    EXPECT_EQ(m_gc->FindStyleIndex("second"), 1);
    // Names are matched with case, and both an unknown and a null name give -1.
    EXPECT_EQ(m_gc->FindStyleIndex("Second"), -1);
    EXPECT_EQ(m_gc->FindStyleIndex(nullptr), -1);
    EXPECT_EQ(m_gc->SelectStyleByName("second"), 1);
    EXPECT_EQ(m_gc->Style().lineWidth, 7);
    // Unlike a number out of range, a missing name leaves the recorded index alone, so it is still
    // 1 from the selection before.
    EXPECT_EQ(m_gc->SelectStyleByName("missing"), 0);
    EXPECT_EQ(m_gc->Style().lineWidth, 7) << "a missing name changes nothing";
    EXPECT_EQ(m_gc->SelectedStyleIndex(), 1);

    // Pen and brush take their own bytes (and alpha) only.
    m_gc->SelectStyle(0, nullptr);
    // Entry 1 supplies the fill colour and alpha 100, while width 3 and font size 12 must survive
    // from entry 0.
    EXPECT_EQ(m_gc->SelectBrush(1), 1);
    EXPECT_EQ(m_gc->Style().lineWidth, 3);
    EXPECT_EQ(m_gc->Style().fillColour, 0x333333u);
    EXPECT_EQ(m_gc->Style().alpha, 100);
    EXPECT_EQ(m_gc->Style().fontSize, 12);
    // Selecting entry 0 again removes the brush just taken. Without it the solid fill would remain
    // and the later check for kFillNone would fail.
    m_gc->SelectStyle(0, nullptr);
    EXPECT_EQ(m_gc->ApplyStylePen(1), 1);
    EXPECT_EQ(m_gc->Style().lineWidth, 7);
    EXPECT_EQ(m_gc->Style().lineKind, kLineDashed);
    EXPECT_EQ(m_gc->Style().lineColour, 0x222222u);
    EXPECT_EQ(m_gc->Style().alpha, 100);
    EXPECT_EQ(m_gc->Style().fillKind, kFillNone);
    EXPECT_EQ(m_gc->SelectPen(9), 0);
    EXPECT_EQ(m_gc->SelectBrush(9), 0);

    // Fonts: the entry's colour, then what the style overrides.
    DrawStyle keep{};
    keep.fontSize = 25;
    keep.fontWeight = 9;
    keep.textColour = kKeepTextColour;
    m_gc->Fonts()->SetBold(false);
    // With weight 9 in the override, both calls end opposite to what the entry gives by itself:
    // entry 1, bold when selected as a style above, ends not bold, and entry 0, not bold above,
    // ends bold.
    EXPECT_EQ(m_gc->SelectFont(1, &keep), 1);
    EXPECT_EQ(m_gc->Fonts()->Color(), 0x000022u) << "0xFFFFFFFF keeps the entry's colour";
    EXPECT_EQ(m_gc->Fonts()->Size(), 25);
    EXPECT_FALSE(m_gc->Fonts()->Bold());
    keep.textColour = 0x0000BB;
    m_gc->SelectFont(0, &keep);
    EXPECT_EQ(m_gc->Fonts()->Color(), 0x0000BBu);
    EXPECT_TRUE(m_gc->Fonts()->Bold());
    EXPECT_EQ(m_gc->SelectFont(7, &keep), 0);

    DrawStyle out{};
    // GetStyle reports through its return value whether the output was filled, so a caller has to
    // check it. Numbers outside the sheet and a null output both give 0.
    EXPECT_EQ(m_gc->GetStyle(1, &out), 1);
    EXPECT_EQ(out.lineWidth, 7);
    EXPECT_EQ(m_gc->GetStyle(-2, &out), 0);
    EXPECT_EQ(m_gc->GetStyle(-1, nullptr), 0);
    EXPECT_EQ(m_gc->GetStyle(5, &out), 0);

    // The same table again keeps it alive; null drops it.
    m_gc->SetStyleTable(m_table, m_index);
    EXPECT_EQ(m_gc->FindStyleIndex("first"), 0);
    m_gc->SetStyleTable(nullptr, nullptr);
    EXPECT_EQ(m_gc->FindStyleIndex("first"), -1);
    // Without a table there is no entry to read, yet the number is still recorded.
    m_gc->SelectStyle(1, nullptr);
    EXPECT_EQ(m_gc->SelectedStyleIndex(), 1);
}

TEST_F(GraphicsContextTest, DashesOfLengthZeroAreOneOnOneOff) {
    // Without antialiasing the pixel lists can be compared exactly between draws.
    m_gc->SetAntialias(0);
    const Point line[] = {{4, 20}, {60, 26}};
    // Each call starts from clean paper and returns the whole target, which also leaves that
    // drawing in place for a later Ink().
    auto draw = [&](int8_t kind, int8_t length, int8_t gap) {
        Clear();
        DrawStyle style = Pen(1, kind);
        style.dashLength = length;
        style.dashBreak = gap;
        m_gc->ReplaceStyle(style);
        m_gc->DrawPolyline(line, 2, false);
        return Pixels();
    };
    EXPECT_EQ(draw(kLineDashed, 0, 5), draw(kLineDashed, 1, 1)) << "a zero length is 1 on, 1 off, whatever the break";
    EXPECT_EQ(draw(kLineDashed, 4, 0), draw(kLineDashed, 4, 1)) << "a zero break is 1";
    const std::vector<uint32_t> solid = draw(kLineSolidRound, 4, 1);
    // The dashed line must be drawn after the solid one, because the Ink() below counts what is on
    // the target now. The solid ink is worked out from the saved pixels instead, as all pixels
    // less those equal to the paper.
    const std::vector<uint32_t> dashed = draw(kLineDashed, 4, 2);
    EXPECT_NE(solid, dashed);
    EXPECT_LT(Ink(), int(solid.size()) - std::count(solid.begin(), solid.end(), m_paper)) << "gaps are left";
    // Drawing the same line again gives the same pixels, so no dash position is carried over from
    // one call to the next.
    EXPECT_EQ(draw(kLineDashed, 4, 2), dashed);
}

TEST_F(GraphicsContextTest, CapsAndJoinsFollowTheLineKind) {
    m_gc->SetAntialias(0);
    // An L: across to the right, then down; the corner is at (40, 10).
    const Point ell[] = {{10, 10}, {40, 10}, {40, 40}};
    // The point is 4 px right of and 4 px above the corner (40, 10), about 5.7 px away and so
    // within the 6.5 px radius of a width 13 join. Both segments end at the corner, so neither
    // covers it with flat ends.
    const Point outerCorner{44, 6}; // beyond both segments' ends, inside a round join of width 13
    const Point beyondEnd{40, 45};  // past the last point, inside its round cap
    const Point beforeStart{5, 10};
    const struct {
        int8_t kind;
        bool closed;
        bool join, endCap, startCap;
    } cases[] = {
        {kLineSolidRound, false, true, true, true},
        {kLineSolid, false, true, true, true},
        {17, false, true, true, true}, // unknown kinds are solid
        {kLineButt, false, false, false, false},
        {kLineButt, true, false, false, false},
    };
    for (const auto& c : cases) {
        Clear();
        m_gc->ReplaceStyle(Pen(13, c.kind));
        EXPECT_EQ(m_gc->DrawPolyline(ell, 3, c.closed), 1);
        EXPECT_EQ(At(outerCorner.x, outerCorner.y) != m_paper, c.join) << int(c.kind) << " closed " << c.closed;
        EXPECT_EQ(At(beyondEnd.x, beyondEnd.y) != m_paper, c.endCap) << int(c.kind);
        EXPECT_EQ(At(beforeStart.x, beforeStart.y) != m_paper, c.startCap) << int(c.kind);
        // The middle of the first side is inked for every kind, which shows that an absent cap is
        // not simply an absent line.
        EXPECT_NE(At(25, 10), m_paper);
    }
    // Closed, the third side runs from the first point to the last.
    EXPECT_NE(At(25, 25), m_paper);

    EXPECT_EQ(m_gc->DrawPolyline(nullptr, 3, false), 0);
    Clear();
    // An empty list counts as success and a null list as failure. The target is not cleared again
    // before the Ink() check, which therefore covers this call and both widths below.
    EXPECT_EQ(m_gc->DrawPolyline(ell, 0, false), 1) << "an empty list draws nothing";
    for (int8_t width : {int8_t(0), int8_t(-4)}) {
        m_gc->ReplaceStyle(Pen(width, kLineSolidRound));
        m_gc->DrawPolyline(ell, 3, true);
    }
    EXPECT_EQ(Ink(), 0) << "widths of 0 or less draw nothing";
}

TEST_F(GraphicsContextTest, ChevronLinesDrawTicksAcrossOnly) {
    m_gc->SetAntialias(0);
    m_gc->ReplaceStyle(Pen(12, kLineChevron));
    const Point line[] = {{2, 24}, {62, 24}};
    m_gc->DrawPolyline(line, 2, false);
    int along = 0;
    // A continuous line would ink all 60 pixels counted here. Ticks crossing the axis leave gaps,
    // hence the limit of 40.
    for (int32_t x = 2; x < 62; ++x) along += At(x, 24) != m_paper;
    EXPECT_GT(Ink(), 0);
    EXPECT_LT(along, 40) << "no main line";
    // The pixel lies 4 px above the axis, inside the half width of 6.
    EXPECT_NE(At(17, 20), m_paper) << "a tick reaches half the width across";
}

TEST_F(GraphicsContextTest, TranslucentLinesAndPolygonsGoThroughTheScratchSurface) {
    m_gc->SetAntialias(0);
    DrawStyle half = Pen(5, kLineSolidRound, kRed);
    half.alpha = 128;
    half.fillColour = kBlue;
    half.fillKind = kFillSolid;
    m_gc->ReplaceStyle(half);
    const Point line[] = {{10, 10}, {50, 10}};
    // A translucent draw prepares the scratch surface at the target's size, fills it with the key
    // colour and draws there. The caller must call BlendScratch to bring the result to the target.
    EXPECT_EQ(m_gc->DrawPolyline(line, 2, false), 1);
    Surface* scratch = m_gc->Scratch();
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch->GetWidth(), kWidth);
    EXPECT_EQ(scratch->GetHeight(), kHeight);
    EXPECT_EQ(Ink(), 0) << "nothing reaches the target before the blend";
    EXPECT_EQ(At(30, 10, scratch), Stored(kRed));
    EXPECT_EQ(At(30, 30, scratch), Stored(GraphicsContext::kScratchKey));

    EXPECT_EQ(m_gc->BlendScratch(), 1);
    const uint32_t blended = At(30, 10);
    const uint32_t red = blended & 0xFF, green = (blended >> 8) & 0xFF;
    // Red is the low byte and is 255 in both colours, so it hardly changes. Green goes from 255 in
    // the paper towards 0 in the line: at alpha 128 it ends near 255 * 127 / 255 = 127.
    EXPECT_GE(red, 0xF0u);
    EXPECT_NEAR(int(green), 128, 12) << "white and red at 128";
    EXPECT_EQ(At(30, 30), m_paper) << "the key colour stays transparent";

    // Each translucent primitive clears it; the surface is kept while the target's size stays.
    const Point square[] = {{20, 20}, {40, 20}, {40, 40}, {20, 40}};
    EXPECT_EQ(m_gc->FillPointPolygon(square, 4, 0), 1);
    EXPECT_EQ(m_gc->Scratch(), scratch);
    // The line's pixel is back to the key colour, so an earlier primitive cannot be blended a
    // second time with the next one.
    EXPECT_EQ(At(30, 10, scratch), Stored(GraphicsContext::kScratchKey));
    EXPECT_EQ(At(30, 30, scratch), Stored(kBlue));
    Surface* other = NewSurface(32, 32);
    m_gc->PushTarget(other);
    // The target is now 32 x 32, so the scratch surface has to change size with it. From here on
    // the test goes by width and does not use the earlier scratch pointer again.
    m_gc->DrawPolyline(line, 2, false);
    ASSERT_NE(m_gc->Scratch(), nullptr);
    EXPECT_EQ(m_gc->Scratch()->GetWidth(), 32);
    m_gc->PopTarget();
    // Popping the target does not by itself have to resize the scratch surface; preparing it gives
    // it the current target's width again.
    EXPECT_EQ(m_gc->PrepareScratchSurface(false), 1);
    EXPECT_EQ(m_gc->Scratch()->GetWidth(), kWidth);

    // Opaque styles draw on the target; alpha 0 and values beyond 254 are opaque.
    for (int16_t alpha : {int16_t(0), int16_t(255), int16_t(300), int16_t(-7)}) {
        Clear();
        half.alpha = alpha;
        m_gc->ReplaceStyle(half);
        m_gc->FillPointPolygon(square, 4, 0);
        EXPECT_EQ(At(30, 30), Stored(kBlue)) << alpha;
    }
    // Without a fill the outline is drawn.
    Clear();
    // The alpha is still -7 from the loop, hence opaque, so the outline goes straight to the
    // target and can be read there without a blend.
    half.fillKind = kFillNone;
    m_gc->ReplaceStyle(half);
    m_gc->FillPointPolygon(square, 4, 0);
    EXPECT_EQ(At(30, 30), m_paper);
    EXPECT_EQ(At(30, 20), Stored(kRed));
    // A polygon with no points fails, whereas DrawPolyline accepts an empty list.
    EXPECT_EQ(m_gc->FillPointPolygon(square, 0, 0), 0);
    EXPECT_EQ(m_gc->FillPointPolygon(nullptr, 4, 0), 0);
}

TEST_F(GraphicsContextTest, FixedPointStrokesSkipDashedAndTranslucentStyles) {
    // Coordinates are in 1/64 px: the line runs from (10.5, 10) to (50, 30.25).
    const Point line[] = {{10 * 64 + 32, 10 * 64}, {50 * 64, 30 * 64 + 16}};
    DrawStyle style = Pen(4, kLineDashed);
    m_gc->ReplaceStyle(style);
    // A skipped style still returns 1, so the return value does not tell a caller whether anything
    // was drawn. The Ink() check below covers this call and the translucent one.
    EXPECT_EQ(m_gc->StrokePolylineFx(line, 2, false), 1);
    style.lineKind = kLineSolidRound;
    style.alpha = 128;
    m_gc->ReplaceStyle(style);
    EXPECT_EQ(m_gc->DrawLine26(line, 2, false), 1);
    EXPECT_EQ(Ink(), 0);
    // The translucent stroke must leave before the scratch surface is prepared, so there is still
    // none.
    EXPECT_EQ(m_gc->Scratch(), nullptr);
    EXPECT_EQ(m_gc->StrokePolylineFx(line, 0, false), 0);
    EXPECT_EQ(m_gc->StrokePolylineFx(nullptr, 2, false), 0);

    style.alpha = 255;
    m_gc->ReplaceStyle(style);
    m_gc->StrokePolylineFx(line, 2, false);
    EXPECT_NE(At(30, 20), m_paper);
    // The pixel is about 1 px right of and 1 px below the end at (50, 30.25), within the 2 px
    // radius of a width 4 cap. The butt kind below leaves the same pixel as paper.
    EXPECT_NE(At(51, 31), m_paper) << "round cap on the last point";
    Clear();
    style.lineKind = kLineButt;
    m_gc->ReplaceStyle(style);
    m_gc->StrokePolylineFx(line, 2, false);
    EXPECT_NE(At(30, 20), m_paper);
    EXPECT_EQ(At(51, 31), m_paper);
}

TEST_F(GraphicsContextTest, GradientBandsFollowTheStops) {
    Surface* tall = NewSurface(4, 100);
    m_gc->PushTarget(tall);
    DrawStyle style{};
    style.fillKind = kFillGradientDown;
    m_gc->ReplaceStyle(style);
    const uint32_t colours[5] = {0x000000, 0x0000FF, 0xFF0000, 0, 0};
    // Stops are percentages of the extent. On a surface 100 lines high, a stop is also a line
    // number, and the repeated 100s leave the remaining bands empty.
    const int32_t stops[5] = {0, 40, 100, 100, 100};
    const Rect all{0, 0, 4, 100};
    EXPECT_EQ(m_gc->FillGradient(all, colours, stops), 1);
    EXPECT_EQ(At(2, 0, tall), Stored(0x000000));
    // 20 of 40 steps from 0 to 255 is 127.5, cut to 0x7F.
    EXPECT_EQ(At(2, 20, tall), Stored(0x00007F)) << "half way through the first band of 40";
    EXPECT_EQ(At(2, 40, tall), Stored(0x0000FF)) << "the second band starts at line 40";
    EXPECT_EQ(At(2, 70, tall), Stored(0x7F0080)) << "half way through the band of 60";
    EXPECT_NE(At(2, 99, tall), m_paper);

    // s0 at 100 draws nothing; other kinds and empty rectangles fail.
    tall->FillRectColor(nullptr, kWhite, 0, nullptr);
    const int32_t none[5] = {100, 100, 100, 100, 100};
    m_gc->FillGradient(all, colours, none);
    EXPECT_EQ(Ink(tall), 0);
    EXPECT_EQ(m_gc->FillGradient(Rect{0, 10, 4, 10}, colours, stops), 0);
    style.fillKind = kFillSolid;
    m_gc->ReplaceStyle(style);
    EXPECT_EQ(m_gc->FillGradient(all, colours, stops), 0);

    // Rightward, and bands rounded up one after another stay inside the rectangle.
    style.fillKind = kFillGradientRight;
    m_gc->ReplaceStyle(style);
    // The small strip is popped here, so the rightward gradient goes to the rig's own target.
    m_gc->PopTarget();
    // Over a width of 5 each share of 30 % is 1.5 px and rounds to 2. Three such bands need 6 px,
    // so the last ones must be cut off at the right edge.
    const int32_t thirds[5] = {0, 30, 60, 90, 100};
    EXPECT_EQ(m_gc->FillGradient(Rect{10, 10, 15, 20}, colours, thirds), 1);
    EXPECT_EQ(At(15, 15), m_paper);
    EXPECT_EQ(At(9, 15), m_paper);
    EXPECT_NE(At(14, 15), m_paper);
    EXPECT_EQ(At(12, 9), m_paper);
    EXPECT_NE(At(12, 19), m_paper);
}

// A band's share of the extent is rounded to the nearest line, halves up: over 10 lines a stop at 35
// gives the first band 4 lines (the second band's first colour on line 4), a stop at 34 gives it 3.
TEST_F(GraphicsContextTest, GradientBandsRoundToTheNearestLine) {
    Surface* strip = NewSurface(2, 10);
    m_gc->PushTarget(strip);
    DrawStyle style{};
    style.fillKind = kFillGradientDown;
    m_gc->ReplaceStyle(style);
    const uint32_t colours[5] = {0x000000, 0x0000FF, 0xFF0000, 0, 0};
    const struct {
        int32_t stop, firstOfSecond;
    } cases[] = {{35, 4}, {34, 3}, {25, 3}, {24, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stop);
        const int32_t stops[5] = {0, c.stop, 100, 100, 100};
        ASSERT_EQ(m_gc->FillGradient(Rect{0, 0, 2, 10}, colours, stops), 1);
        EXPECT_EQ(At(1, c.firstOfSecond, strip), Stored(0x0000FF));
        EXPECT_NE(At(1, c.firstOfSecond - 1, strip), Stored(0x0000FF));
    }
    m_gc->PopTarget();
}

TEST(GraphicsContextRamp, EntriesTruncateTowardZeroPerByte) {
    CDynArray<uint32_t> ramp;
    // The caller sizes the array; the ramp fills it and does not grow it, which is why asking for
    // 4 entries at the end fails.
    ramp.SetCount(3);
    ASSERT_EQ(GraphicsContext::BuildColourRamp(0x0A0A0A, 0x000014, 3, &ramp), 1);
    // Blue and green fall from 10 by -10/3 (-3, not -4), red rises by 10/3.
    EXPECT_EQ(ramp[0], 0x0A0A0Au);
    EXPECT_EQ(ramp[1], 0x07070Du);
    // Entry i lies i/3 of the way, so the end colour itself is not reached. Here the falling bytes
    // are 10 - 20/3 = 10 - 6 = 4 and the rising one is 10 + 6 = 16, or 0x10.
    EXPECT_EQ(ramp[2], 0x040410u);
    // Both ends have 0xFF in the top byte, so a ramp that carried it along would show it. Two
    // entries fit in the array of three.
    EXPECT_EQ(GraphicsContext::BuildColourRamp(0xFF000000, 0xFF0000FF, 2, &ramp), 1);
    EXPECT_EQ(ramp[1] >> 24, 0u) << "the top byte is 0";
    EXPECT_EQ(GraphicsContext::BuildColourRamp(0, 0xFF, 4, &ramp), 0) << "fewer entries than asked";
}

TEST_F(GraphicsContextTest, TextExtentsAreEstimatedFromTheSample) {
    TextSize sample;
    m_gc->Fonts()->SetSize(16);
    m_gc->Fonts()->MeasureNarrowText("SampLers", 8, &sample);
    ASSERT_GT(sample.width, 0);
    // The sample has 8 characters at size 16, so the estimate for just those numbers must give the
    // sample itself.
    const TextSize at16 = m_gc->EstimateTextExtent(16, 8);
    EXPECT_EQ(at16.width, sample.width);
    EXPECT_EQ(at16.height, sample.height);
    const struct {
        int32_t size, count;
    } cases[] = {{40, 3}, {30, 20}, {-3, 5}, {5, -2}, {-128, 100}, {0, 0}};
    for (const auto& c : cases) {
        const TextSize e = m_gc->EstimateTextExtent(c.size, c.count);
        // The shift by 7 divides by 8 * 16 = 128 and the one by 4 divides by 16. The product is
        // formed in 64 bits, and negative results round down: with a sample 50 wide, size -3 and
        // count 5 give -750 >> 7 = -6, where a division would give -5.
        EXPECT_EQ(e.width, int32_t((int64_t(c.count) * sample.width * c.size) >> 7)) << c.size << " " << c.count;
        EXPECT_EQ(e.height, int32_t((int64_t(sample.height) * c.size) >> 4)) << c.size << " " << c.count;
    }
}

TEST_F(GraphicsContextTest, LabelAnchorsMoveTheBox) {
    // Odd sizes expose the rounding of the halves: centring moves by 5 of 9 across and by 3 of 5
    // up. Anchors 1 to 4 move by the whole width, the whole height, both or neither, 5 combines
    // half the width with the whole height, and other numbers centre both ways.
    const TextSize box{9, 5};
    const struct {
        int32_t anchor;
        Point moved;
    } cases[] = {{1, {100, 50}}, {2, {91, 50}}, {3, {100, 45}}, {4, {91, 45}},
                 {5, {95, 45}},  {6, {95, 47}},  {0, {95, 47}}, {-3, {95, 47}}};
    for (const auto& c : cases) {
        m_gc->SetLabelAnchor(c.anchor);
        Point p{100, 50};
        m_gc->ApplyLabelAnchor(&p, box);
        EXPECT_EQ(p.x, c.moved.x) << c.anchor;
        EXPECT_EQ(p.y, c.moved.y) << c.anchor;
    }
}

TEST_F(GraphicsContextTest, ImagesAreCopiedByCellScaledAndStretched) {
    ImageRef* image = TwoColourImage(8, 4);
    // Cell width 0: the whole image from x 0, whatever the index.
    EXPECT_EQ(m_gc->DrawImage(Point{10, 10}, image, 0, 5), 1);
    EXPECT_EQ(At(10, 10), Stored(kRed));
    EXPECT_EQ(At(17, 13), Stored(kBlue));
    EXPECT_EQ(At(18, 10), m_paper);
    Clear();
    // Index 1 with cells 4 px wide starts at source x 4, the blue half. One cell is copied, so
    // column 14 stays paper.
    EXPECT_EQ(m_gc->DrawImage(Point{10, 10}, image, 4, 1), 1);
    EXPECT_EQ(At(10, 10), Stored(kBlue)) << "the second cell";
    EXPECT_EQ(At(14, 10), m_paper);
    EXPECT_EQ(m_gc->DrawImagePart(Point{0, 0}, nullptr, Rect{0, 0, 1, 1}), 0);

    // Scaled at the style's alpha unless told to ignore it; alpha 0 is opaque.
    const Rect source{0, 0, 4, 4}, dest{20, 20, 36, 36};
    const struct {
        int16_t alpha;
        bool ignore;
        bool blended;
    } cases[] = {{128, false, true}, {128, true, false}, {0, false, false}, {255, false, false}};
    for (const auto& c : cases) {
        Clear();
        DrawStyle style{};
        style.alpha = c.alpha;
        m_gc->ReplaceStyle(style);
        EXPECT_EQ(m_gc->DrawImageScaled(dest, image, source, c.ignore), 1);
        EXPECT_EQ(At(28, 28) != Stored(kRed), c.blended) << c.alpha << " " << c.ignore;
        // A blended result differs from plain red, but so would an empty target; this check rules
        // that out.
        EXPECT_NE(At(28, 28), m_paper);
    }
    Clear();
    EXPECT_EQ(m_gc->DrawImageStretched(dest, image, Rect{4, 0, 8, 4}), 1);
    EXPECT_EQ(At(21, 21), Stored(kBlue));
    EXPECT_EQ(At(35, 35), Stored(kBlue));
    EXPECT_EQ(m_gc->DrawImageScaled(dest, nullptr, source, false), 0);
}

TEST_F(GraphicsContextTest, WithoutAnImageTheStyleNamesOne) {
    testsupport::PngSpec spec;
    spec.width = 6;
    spec.height = 3;
    // One byte per pixel: 6 * 3 = 18.
    spec.rows.assign(18, 0x00); // black, grey PNG
    const testsupport::Bytes png = testsupport::EncodePng(spec);
    m_device.Put("skin/pin.png", std::string(png.begin(), png.end()));
    GetImageCache()->ScanPacks();
    GetImageCache()->SetDisplayClass();
    UseSheet({{"plain", DrawStyle{}, ""}, {"pin", DrawStyle{}, "pin"}, {"lost", DrawStyle{}, "nowhere"}});

    m_gc->SelectStyleByName("pin");
    // The display is of double density: the cache doubles the picture.
    ImageRef* pin = GetImageCache()->GetImage(u"pin");
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(m_gc->DrawImage(Point{2, 2}, nullptr, 0, 0), 1);
    // The picture starts at (2, 2), so its last pixel is at 2 + width - 1. The cached size is used
    // because it is not the 6 x 3 of the file.
    EXPECT_EQ(At(1 + pin->width, 1 + pin->height), 0u);
    EXPECT_EQ(At(2 + pin->width, 2), m_paper);
    m_gc->SelectStyleByName("lost");
    EXPECT_EQ(m_gc->DrawImage(Point{2, 2}, nullptr, 0, 0), 0);
    m_gc->SelectStyleByName("plain");
    EXPECT_EQ(m_gc->DrawImage(Point{2, 2}, nullptr, 0, 0), 0);
    // A style given directly (number -1) names its image itself.
    m_gc->SelectStyle(-1, nullptr);
    DrawStyle direct{};
    direct.imageName = "pin";
    m_gc->ReplaceStyle(direct);
    Clear();
    EXPECT_EQ(m_gc->DrawImage(Point{20, 20}, nullptr, 0, 0), 1);
    EXPECT_EQ(At(20, 20), 0u);
}

TEST_F(GraphicsContextTest, TextIsDrawnAtAPointAndAlongALine) {
    m_gc->Fonts()->SetColor(0);
    m_gc->Fonts()->SetSize(14);
    m_gc->Fonts()->SetAlignment(FontManager::kAlignLeft | FontManager::kAlignTop);
    // Null text counts as success and draws nothing.
    EXPECT_EQ(m_gc->DrawTextAt(Point{2, 2}, nullptr), 1);
    EXPECT_EQ(Ink(), 0);
    EXPECT_EQ(m_gc->DrawTextAt(Point{2, 2}, "Trovela"), 1);
    const int flat = Ink();
    EXPECT_GT(flat, 30);
    Clear();
    // The line runs from lower right to upper left, so the text has to follow a direction that
    // points backwards across the surface.
    EXPECT_EQ(m_gc->DrawTextAlongLine(Point{60, 40}, Point{4, 8}, "Trovela"), 1);
    EXPECT_GT(Ink(), 30);
    // The flat text was cleared, so the picture written holds the slanted one.
    testsupport::WriteGalleryPng("gc_text.png", *m_target, 4);
}
