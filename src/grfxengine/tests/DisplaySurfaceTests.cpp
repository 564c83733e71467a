/*
 * Checks display-backed surfaces in the 555 and 565 layouts against memory bitmaps, the display
 * library and worked colour values. A test builds a display context first, creates surfaces on it,
 * runs a call and compares pictures read back through GetPixel, so rotation and row layout drop
 * out of the comparison. One table of drawing calls serves two tests: one runs it on surfaces
 * without pixels, the other beside a memory bitmap given the same calls. Colours are written
 * 0xBBGGRR, and a colour read back has lost the low bits that a 16-bit pixel cannot hold. Loading,
 * blits and pixel ownership follow.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BitmapTestHelpers.h"
#include "JpegFixture.h"
#include "dqorutil/ProgramDirectory.h"
#include "grfxengine/DisplaySurface.h"
#include "testsupport/ImageFixtures.h"
#include "testsupport/TempDir.h"
#include "testsupport/drawing/GallerySurface.h"
#include "testsupport/drawing/TestDisplayContext.h"

using namespace grfx_test;
using testsupport::TestDisplayContext;

namespace {

// The coordinates in kSlots are chosen for this size, and PaintMask scales its ramp by kW + kH, so
// a change here changes what those cases cover.
constexpr int32_t kW = 24;
constexpr int32_t kH = 16;

using SurfacePtr = std::unique_ptr<Surface>;

SurfacePtr NewDisplaySurface(Fmt f, DlContext* context) {
    if (f == Fmt::k555) return SurfacePtr(DisplaySurface555::New(context));
    return SurfacePtr(DisplaySurface565::New(context));
}

// The panel's layout is picked to match the surface class that NewDisplaySurface makes for the
// same f. Pass the same f to both, because a surface on a panel of another layout may end up
// without usable pixels.
TestDisplayContext DisplayFor(Fmt f, int32_t orientation = kDlOrient0) {
    return TestDisplayContext({1, 1, "XUp_YUp"}, orientation,
                              f == Fmt::k555 ? testsupport::kTestRgb555Display : testsupport::kTestRgb565Display);
}

// Deterministic colours that differ from pixel to pixel.
void PaintPattern(Surface& s, uint32_t seed) {
    // A linear congruential sequence in wrapping 32-bit arithmetic. Two surfaces get the same
    // colours only if seed, width and height agree, since the state runs on from row to row. The
    // shift drops the low eight bits, which repeat soonest in such a sequence, and leaves a 24-bit
    // colour.
    uint32_t state = seed * 2654435761u + 7;
    for (int32_t y = 0; y < s.GetHeight(); ++y)
        for (int32_t x = 0; x < s.GetWidth(); ++x) {
            state = state * 1664525u + 1013904223u;
            s.SetPixel(x, y, state >> 8);
        }
}

// Reads row by row from the top through GetPixel, so surfaces with different strides or
// orientations give equal vectors when they show the same picture. A surface of width or height 0
// gives an empty vector.
std::vector<uint32_t> Picture(Surface& s) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < s.GetHeight(); ++y)
        for (int32_t x = 0; x < s.GetWidth(); ++x) {
            uint32_t c = 0;
            s.GetPixel(x, y, &c);
            out.push_back(c);
        }
    return out;
}

// The result is 0 if GetPixel leaves its output alone, so an expected colour of 0 would not tell
// black from a failed read.
uint32_t ColourAt(Surface& s, int32_t x, int32_t y) {
    uint32_t c = 0;
    s.GetPixel(x, y, &c);
    return c;
}

// Index 0 is red, 1 green and 2 blue, with 3 as alpha in the RGBA values. For 0x103060 the
// channels are 0x60, 0x30 and 0x10.
int Channel(uint32_t c, int i) {
    return int((c >> (8 * i)) & 0xFF);
}

// A PNG of width x height RGBA pixels given as 0xAABBGGRR.
testsupport::Bytes RgbaPng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
    // The lowest byte goes out first, which turns 0xAABBGGRR into the byte order R, G, B, A that
    // PNG stores. The vector must hold width * height pixels in row order; the loop takes its
    // count from the vector and not from the two sizes.
    testsupport::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i)
            spec.rows.push_back(uint8_t(p >> (8 * i)));
    return testsupport::EncodePng(spec);
}

// The drawing slots that the display surfaces inherit from the bitmaps, each as a call through the
// interface; mask is a surface of the same kind holding a mask picture.
struct SlotCase {
    const char* name;
    // Both arguments come from the caller, so one entry can draw on a display surface and on a
    // memory bitmap. Entries that need no mask ignore the second argument.
    std::function<void(Surface& s, Surface& mask)> draw;
};

// Opacity is passed by pointer, so the value needs an address that outlives the call. At namespace
// scope the lambdas can use it without capturing anything.
const int32_t kHalfAlpha = 128;
// In this order the five points make a star whose edges cross, so the result also depends on how
// the fill treats overlapping areas. FillPolygonColor takes only the first four points.
const Point kStar[] = {{12, 1}, {15, 14}, {3, 5}, {21, 5}, {9, 14}};

// Entries that use the current colour set it first, so they do not depend on what ran before.
// Several pass reversed corners, such as (20, 14) to (3, 2), or go past the surface, such as (-3,
// -3) to (5, 30), so that ordering and clipping of coordinates are compared too. A new drawing
// call needs only a line here to be run by both tests.
const SlotCase kSlots[] = {
    {"SetPixel", [](Surface& s, Surface&) { s.SetPixel(3, 2, 0x123456); }},
    {"PutPixel", [](Surface& s, Surface&) { s.SetColor(0xFF8000), s.PutPixel(4, 5); }},
    {"BlendPixel", [](Surface& s, Surface&) { s.BlendPixel(5, 6, 0x00FF00, 40); }},
    {"BlendCurrentPixel", [](Surface& s, Surface&) { s.SetColor(0x0000FF), s.BlendCurrentPixel(6, 7, 100); }},
    {"FrameRect", [](Surface& s, Surface&) { s.FrameRect(nullptr, 2, 0xFFFFFF, 0, nullptr); }},
    {"FrameRectXY", [](Surface& s, Surface&) { s.FrameRectXY(2, 2, 20, 12, 3, 0x00FFFF, 1, &kHalfAlpha); }},
    {"FillRect", [](Surface& s, Surface&) {
         const Rect r{1, 1, 9, 7};
         s.SetColor(0x808000), s.FillRect(&r, 1, &kHalfAlpha);
     }},
    {"FillRectXY", [](Surface& s, Surface&) { s.SetColor(0x4000C0), s.FillRectXY(20, 14, 3, 2, 0, nullptr); }},
    {"FillRectColor", [](Surface& s, Surface&) { s.FillRectColor(nullptr, 0xC0C0C0, 1, &kHalfAlpha); }},
    {"FillRectXYColor", [](Surface& s, Surface&) { s.FillRectXYColor(-3, -3, 5, 30, 0x0000FF, 0, nullptr); }},
    {"MaskFill", [](Surface& s, Surface& m) {
         const Point at{2, 1};
         s.SetColor(0xFFFFFF), s.MaskFill(nullptr, 0, nullptr, &m, &at);
     }},
    {"MaskFillXY", [](Surface& s, Surface& m) { s.SetColor(0x00FF00), s.MaskFillXY(3, 3, 18, 12, 1, &kHalfAlpha, &m, nullptr); }},
    {"MaskFillColor", [](Surface& s, Surface& m) {
         const Rect r{0, 4, 12, 16};
         s.MaskFillColor(&r, 0xFF0000, 0, nullptr, &m, nullptr);
     }},
    {"MaskFillXYColor", [](Surface& s, Surface& m) { s.MaskFillXYColor(5, 0, 24, 9, 0x0080FF, 0, nullptr, &m, nullptr); }},
    {"FillPolygon", [](Surface& s, Surface&) { s.SetColor(0xFFFF00), s.FillPolygon(kStar, 5, 1); }},
    {"FillPolygonColor", [](Surface& s, Surface&) { s.FillPolygonColor(kStar, 4, 0x00FFFF, 0); }},
    {"RoundRect", [](Surface& s, Surface&) { s.RoundRect(1, 1, 22, 15, 8, 0, 0xFFFFFF); }},
    {"FillRoundRect", [](Surface& s, Surface&) { s.FillRoundRect(2, 2, 21, 14, 6, 0, 0xFF00FF, 1); }},
    {"Arc", [](Surface& s, Surface&) { s.Arc(2, 1, 22, 15, 20.0f, 250.0f, 0xFFFFFF); }},
    {"FillEllipse", [](Surface& s, Surface&) { s.SetColor(0x80FF80), s.FillEllipse(2, 2, 20, 14, 0, 1); }},
    {"FillEllipseColor", [](Surface& s, Surface&) { s.FillEllipseColor(1, 3, 23, 13, 0xFF8080, 0, 2); }},
    {"FillEllipseFx", [](Surface& s, Surface&) { s.SetColor(0x8080FF), s.FillEllipseFx(70, 50, 1400, 900, 0, 64); }},
    {"FillEllipseFxColor", [](Surface& s, Surface&) { s.FillEllipseFxColor(100, 80, 1300, 1000, 0x00FF80, 0, 32); }},
    {"FillOval", [](Surface& s, Surface&) { s.SetColor(0xFF80FF), s.FillOval(3, 1, 21, 15, 1); }},
    {"FillOvalColor", [](Surface& s, Surface&) { s.FillOvalColor(0, 0, 24, 10, 0x80FFFF, 2); }},
    {"FillOvalFx", [](Surface& s, Surface&) { s.SetColor(0x408040), s.FillOvalFx(90, 60, 1450, 980, 64); }},
    {"FillOvalFxColor", [](Surface& s, Surface&) { s.FillOvalFxColor(30, 40, 1200, 700, 0xFF4040, 40); }},
    {"FillOvalCentred", [](Surface& s, Surface&) { s.SetColor(0x4040FF), s.FillOvalCentred(768, 512, 100, 90, 64); }},
    {"FillOvalCentredColor", [](Surface& s, Surface&) { s.FillOvalCentredColor(700, 500, 1400, 900, 0xFFFF40, 64); }},
    {"FillCircle", [](Surface& s, Surface&) { s.SetColor(0x40FFFF), s.FillCircle(12, 8, 13, 0, 1); }},
    {"FillCircleColor", [](Surface& s, Surface&) { s.FillCircleColor(10, 7, 0xFF40FF, 11, 0, 2); }},
    {"FillCircleFx", [](Surface& s, Surface&) { s.SetColor(0xC08040), s.FillCircleFx(780, 500, 700, 0, 64); }},
    {"FillCircleFxColor", [](Surface& s, Surface&) { s.FillCircleFxColor(700, 520, 0x4080C0, 600, 0, 30); }},
    {"FillDot", [](Surface& s, Surface&) { s.SetColor(0xFFFFFF), s.FillDot(12, 8, 9, 1); }},
    {"FillDotColor", [](Surface& s, Surface&) { s.FillDotColor(6, 9, 0x00C000, 7, 2); }},
    {"FillDotFx", [](Surface& s, Surface&) { s.SetColor(0xC00000), s.FillDotFx(800, 480, 500, 64); }},
    {"FillDotFxColor", [](Surface& s, Surface&) { s.FillDotFxColor(640, 512, 0x0000C0, 450, 20); }},
    {"DrawLine", [](Surface& s, Surface&) { s.SetColor(0xFFFFFF), s.DrawLine(1, 2, 22, 13, 3, 1, 0, 0, kCapStart); }},
    {"DrawLineDashed", [](Surface& s, Surface&) { s.SetColor(0x00FF00), s.DrawLine(0, 8, 24, 8, 2, 0, 3, 1, 0); }},
    {"DrawLineColor", [](Surface& s, Surface&) { s.DrawLineColor(22, 1, 2, 14, 0xFFFF00, 4, 1, 0, 0, kCapEnd); }},
    {"DrawLineFx", [](Surface& s, Surface&) { s.SetColor(0x80C0FF), s.DrawLineFx(64, 100, 1400, 900, 150, 64, 3); }},
    {"DrawLineFxColor", [](Surface& s, Surface&) { s.DrawLineFxColor(1400, 64, 100, 960, 0xFF80C0, 200, 40, 0); }},
    {"DrawCaps", [](Surface& s, Surface&) { s.SetColor(0xFFFFFF), s.DrawCaps(4, 4, 18, 12, 5, 1, 3); }},
    {"DrawCapsFx", [](Surface& s, Surface&) { s.SetColor(0x00FFFF), s.DrawCapsFx(300, 300, 1200, 800, 320, 64, 3); }},
    {"DrawVLine", [](Surface& s, Surface&) { s.SetColor(0xFF0000), s.DrawVLine(5, 1, 14, 3, 1, 0); }},
    {"DrawVLineColor", [](Surface& s, Surface&) { s.DrawVLineColor(17, 14, 2, 0x00FF00, 2, 0, 3); }},
    {"DrawVLineFx", [](Surface& s, Surface&) { s.SetColor(0x0000FF), s.DrawVLineFx(600, 100, 900, 150); }},
    {"DrawVLineFxColor", [](Surface& s, Surface&) { s.DrawVLineFxColor(900, 900, 50, 0xFFFF00, 90); }},
    {"DrawHLine", [](Surface& s, Surface&) { s.SetColor(0xFF00FF), s.DrawHLine(6, 2, 21, 3, 1, 0); }},
    {"DrawHLineColor", [](Surface& s, Surface&) { s.DrawHLineColor(11, 20, 1, 0x00FFFF, 2, 0, 3); }},
    {"DrawHLineFx", [](Surface& s, Surface&) { s.SetColor(0xFFFFFF), s.DrawHLineFx(300, 100, 1400, 150); }},
    {"DrawHLineFxColor", [](Surface& s, Surface&) { s.DrawHLineFxColor(800, 1400, 30, 0x808080, 100); }},
    {"VSpan", [](Surface& s, Surface&) { s.SetColor(0xFF8000), s.VSpan(8, 2, 13); }},
    {"VSpanColor", [](Surface& s, Surface&) { s.VSpanColor(9, 13, 0, 0x0080FF); }},
    {"HSpan", [](Surface& s, Surface&) { s.SetColor(0x80FF00), s.HSpan(3, 1, 22); }},
    {"HSpanColor", [](Surface& s, Surface&) { s.HSpanColor(12, 22, 0, 0xFF0080); }},
    {"DrawTickLine", [](Surface& s, Surface&) { s.SetColor(0xFFFFFF), s.DrawTickLine(1, 3, 22, 12, 3, 0, 0); }},
    {"DrawTickLineColor", [](Surface& s, Surface&) { s.DrawTickLineColor(2, 14, 21, 1, 0xFFFF00, 2, 0, 0); }},
    {"InvertRect", [](Surface& s, Surface&) {
         const Rect r{3, 2, 15, 9};
         s.InvertRect(&r);
     }},
    {"MirrorHorizontal", [](Surface& s, Surface&) { s.MirrorHorizontal(); }},
    {"Greyscale", [](Surface& s, Surface&) {
         // Covers 13 of the 24 columns, so the rest must keep their colours for the pictures to
         // match.
         const Rect r{0, 0, 13, 16};
         s.Greyscale(&r);
     }},
    {"DrawThickLine", [](Surface& s, Surface&) { s.SetColor(0x00FF00), s.DrawThickLine(2, 13, 21, 3, 3, 1); }},
    {"DrawThickLineFx", [](Surface& s, Surface&) { s.SetColor(0xFF00FF), s.DrawThickLineFx(64, 900, 1450, 100, 200, 64); }},
    {"ClippedFill", [](Surface& s, Surface&) {
         // The corners are given right to left and bottom to top. The clip stays set on the
         // surface afterwards, which is one reason the comparison test makes new surfaces for each
         // entry.
         const Rect clip{18, 12, 4, 3};
         s.SetClipRect(&clip), s.FillRectColor(nullptr, 0xFFFFFF, 0, nullptr);
     }},
};

// The mask picture: a diagonal ramp of grey levels.
void PaintMask(Surface& m) {
    for (int32_t y = 0; y < m.GetHeight(); ++y)
        for (int32_t x = 0; x < m.GetWidth(); ++x) {
            // Runs from 0 at the top left to 38 * 255 / 40 = 242 at the bottom right of a 24 x 16
            // mask. The level must stay within 255, or it would spill into the next channel when
            // shifted; x + y = 41 would already give 261.
            const uint32_t level = uint32_t((x + y) * 255 / (kW + kH));
            m.SetPixel(x, y, level | level << 8 | level << 16);
        }
}

} // namespace

TEST(DisplaySurfaceResults, MapResultTranslatesTheTableAndNothingElse) {
    TestDisplayContext display;
    DisplaySurface565 s(display.Context());
    // The display column is signed because failure codes have the top bit set; the cast in the
    // loop passes the same bits to MapResult. The last four rows share 0xFF0B, the answer for
    // codes without an entry of their own. Even the positive value 1 goes there and does not count
    // as success.
    struct Case {
        int32_t display;
        int engine;
    } cases[] = {
        {DL_OK, kSurfaceOk},
        {E_OUTOFMEMORY, 0xFF01},
        {DLERR_INCOMPATIBLE, 0xFF02},
        {DLERR_BADIMAGE, 0xFF03},
        {E_INVALIDARG, 0xFF04},
        {DLERR_DISPLAYSURFACE, 0xFF05},
        {DLERR_LOCKED, 0xFF06},
        {DLERR_RESERVED150, 0xFF07},
        {DLERR_BADRECT, 0xFF08},
        {DLERR_NOPIXELS, 0xFF09},
        {DLERR_FILENOTFOUND, 0xFF0A},
        {DLERR_NOTLOCKED, 0xFF0B},
        {DLERR_READONLY, 0xFF0B},
        {1, 0xFF0B},
        {-1, 0xFF0B},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.MapResult(uint32_t(c.display)), c.engine) << std::hex << c.display;
    // Null pointers are refused in the display library's own code, untranslated.
    EXPECT_EQ(s.Attach(nullptr), E_INVALIDARG);
    // The null pointer is answered with the raw code, not with an engine code from the table
    // above. A valid pointer with length 0 is different: the failures test below expects
    // kSurfaceInvalidArgument for it.
    EXPECT_EQ(s.LoadFromMemory(kSurfaceLoadMask, nullptr, 10), E_INVALIDARG);
}

TEST(DisplaySurfaceState, WithoutPixelsNothingIsDrawnOrAddressed) {
    for (Fmt f : {Fmt::k555, Fmt::k565}) {
        TestDisplayContext display = DisplayFor(f);
        SurfacePtr s = NewDisplaySurface(f, display.Context());
        SurfacePtr mask = NewDisplaySurface(f, display.Context());
        EXPECT_EQ(s->GetWidth(), 0);
        EXPECT_EQ(s->GetHeight(), 0);
        EXPECT_EQ(s->GetDisplayFormat(), kDisplayFormatNone);
        EXPECT_EQ(s->GetBytesPerPixel(), 0);
        EXPECT_EQ(s->PixelAddress(0, 0), nullptr);
        // Filled with ones beforehand, so the zeros checked below can only come from GetClipRect
        // writing to it.
        Rect clip{1, 1, 1, 1};
        EXPECT_EQ(s->GetClipRect(&clip), kSurfaceOk);
        EXPECT_EQ(clip.right, 0);
        EXPECT_EQ(clip.bottom, 0);
        // Every slot must come back without touching memory (the sanitizer watches).
        for (const SlotCase& c : kSlots)
            c.draw(*s, *mask);
        // Checked again because a drawing call must not create pixels as a side effect. The same
        // two surfaces went through the whole table, so colours and clip settings had piled up on
        // them by then.
        EXPECT_EQ(s->PixelAddress(0, 0), nullptr);
    }
}

TEST(DisplaySurfaceState, APanelOfNeitherLayoutLeavesTheSurfaceWithoutPixels) {
    // The panel is described as direct and palette at once, with neither 16-bit layout. Create
    // still succeeds and the width is kept, so a good result does not prove that pixels can be
    // addressed; GetDisplayFormat and PixelAddress tell that.
    TestDisplayContext display({1, 1, "XUp_YUp"}, kDlOrient0, kDlFormatDirect | kDlFormatPalette);
    DisplaySurface565 s(display.Context());
    EXPECT_EQ(s.Create(0, 8, 8), kSurfaceOk);
    EXPECT_EQ(s.GetWidth(), 8);
    EXPECT_EQ(s.GetDisplayFormat(), kDisplayFormatNone);
    EXPECT_EQ(s.PixelAddress(0, 0), nullptr);
}

TEST(DisplaySurfaceState, CreateDescribesThePixelsInEveryOrientation) {
    for (Fmt f : {Fmt::k555, Fmt::k565})
        for (int32_t orientation : testsupport::kOrientations) {
            TestDisplayContext display = DisplayFor(f, orientation);
            SurfacePtr s = NewDisplaySurface(f, display.Context());
            ASSERT_EQ(s->Create(0, 7, 5), kSurfaceOk);
            // The format numbers are 0 for 555 and 1 for 565, and both layouts use two bytes per
            // pixel.
            EXPECT_EQ(s->GetDisplayFormat(), f == Fmt::k555 ? 0 : 1);
            EXPECT_EQ(s->GetBytesPerPixel(), 2);
            Rect clip{};
            s->GetClipRect(&clip);
            EXPECT_EQ(clip.right, 7);
            EXPECT_EQ(clip.bottom, 5);
            // The bitmap writes where the display library reads.
            s->SetPixel(6, 4, 0xFFFFFF);
            DlLockInfo info;
            DlSurface* dl = ActiveDlSurfaceOf(s.get());
            ASSERT_EQ(dl->Lock(&info), DL_OK);
            // The pitches count bytes while bits is indexed in 16-bit units, hence the division by
            // 2. With an xPitch of 2 and a yPitch of 16, pixel (6, 4) is at byte 12 + 64 = 76,
            // element 38. White sets every colour bit: fifteen in 555, giving 0x7FFF, and sixteen
            // in 565.
            EXPECT_EQ(info.bits[(6 * info.xPitch + 4 * info.yPitch) / 2], f == Fmt::k555 ? 0x7FFF : 0xFFFF)
                << "orientation " << orientation;
            // Each lock is paired with an unlock inside the loop, before the surface goes away
            // with the iteration.
            dl->Unlock();
        }
}

TEST(DisplaySurfaceSlots, EveryDrawingSlotMatchesTheMemoryBitmap) {
    for (Fmt f : {Fmt::k555, Fmt::k565})
        for (int32_t orientation : testsupport::kOrientations) {
            TestDisplayContext display = DisplayFor(f, orientation);
            for (const SlotCase& c : kSlots) {
                // New surfaces for each entry keep the colour, clip and pixels of one case out of
                // the next, so a failure belongs to the entry named in the message.
                SurfacePtr shown = NewDisplaySurface(f, display.Context());
                SurfacePtr shownMask = NewDisplaySurface(f, display.Context());
                ASSERT_EQ(shown->Create(0, kW, kH), kSurfaceOk);
                ASSERT_EQ(shownMask->Create(0, kW, kH), kSurfaceOk);
                // The memory bitmaps know nothing of the display, so orientation acts only on the
                // shown pair and the expected picture stays the same for every rotation.
                std::unique_ptr<BitmapBase> plain = MakeBitmap(f, kW, kH), plainMask = MakeBitmap(f, kW, kH);
                // The cast gives both elements the type Surface*, without which the list would
                // have no single element type. Both targets then get the same pattern, so calls
                // that read the old pixels, such as blending or mirroring, start from equal data.
                for (Surface* s : {shown.get(), static_cast<Surface*>(plain.get())})
                    PaintPattern(*s, 3);
                PaintMask(*shownMask);
                PaintMask(*plainMask);
                c.draw(*shown, *shownMask);
                c.draw(*plain, *plainMask);
                EXPECT_EQ(Picture(*shown), Picture(*plain)) << c.name << " " << FmtName(f) << " orientation "
                                                            << orientation;
            }
        }
}

TEST(DisplaySurfaceSlots, AOnePixelThickLineIsTheDisplayLibrarysLine) {
    TestDisplayContext display;
    DisplaySurface565 s(display.Context());
    DlSurface reference(display.Context());
    ASSERT_EQ(s.Create(0, kW, kH), kSurfaceOk);
    ASSERT_EQ(reference.Create(kDlClear, kW, kH), DL_OK);
    // The surface was created without kDlClear, so it is filled with black to match the cleared
    // reference.
    s.FillRectColor(nullptr, 0, 0, nullptr);
    s.SetColor(0x40C0FF);
    EXPECT_EQ(s.DrawThickLine(1, 2, 21, 11, 1, 1), kSurfaceOk);
    ASSERT_EQ(reference.DrawLine(1, 2, 21, 11, 0x40C0FF, kDlDrawAntiAlias, nullptr), DL_OK);
    // Wraps the library's own surface so that Picture can read it in the same way. It is declared
    // after reference and so is destroyed before it.
    DisplaySurface565 expected(display.Context());
    ASSERT_EQ(expected.Attach(&reference), kSurfaceOk);
    EXPECT_EQ(Picture(s), Picture(expected));
    // Two black pictures would also be equal, so this makes sure that a line was drawn at all.
    ASSERT_NE(Picture(s), std::vector<uint32_t>(size_t(kW * kH), 0));
}

TEST(DisplaySurfaceLoad, JpegDataGoesToTheJpegReaderWhateverTheFlags) {
    TestDisplayContext display;
    const std::vector<uint8_t> jpeg = MakeJpeg(40, 30);
    for (uint32_t flags : {0u, kSurfaceLoadMask, 0xFFFFFFFFu}) {
        DisplaySurface565 s(display.Context());
        ASSERT_EQ(s.LoadFromMemory(flags, jpeg.data(), uint32_t(jpeg.size())), kSurfaceOk) << flags;
        // With kSurfaceLoadMask a PNG gives its alpha as grey, but JPEG data must come out as
        // colours under every flag value tried here. The samples are taken one pixel in from
        // either side of the 40 columns.
        EXPECT_EQ(s.GetWidth(), 40);
        // Colours, not the grey of an alpha channel: the gradient's red runs across, blue down.
        const uint32_t left = ColourAt(s, 1, 15), right = ColourAt(s, 38, 15);
        EXPECT_LT(Channel(left, 0), 40);
        EXPECT_GT(Channel(right, 0), 200);
        // Green is constant in the gradient. The margin of 16 leaves room for JPEG loss and for
        // 16-bit rounding.
        EXPECT_NEAR(Channel(right, 1), 0x80, 16);
    }
}

TEST(DisplaySurfaceLoad, APictureAndItsMaskDrawLikeTheRgbaSource) {
    TestDisplayContext display;
    constexpr uint32_t kSide = 16;
    std::vector<uint32_t> rgba;
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            // Alpha rises by 17 per column, from 0 on the left to 255 on the right, so both
            // extremes and the steps between them are blended.
            const uint32_t alpha = x == 0 ? 0 : x == kSide - 1 ? 255 : x * 255 / (kSide - 1);
            rgba.push_back(alpha << 24 | (y * 16) << 16 | 0x40 << 8 | 0xF0);
        }
    const testsupport::Bytes png = RgbaPng(kSide, kSide, rgba);
    DisplaySurface565 picture(display.Context()), mask(display.Context()), target(display.Context());
    // The same PNG is loaded twice: without flags for its colours, and with kSurfaceLoadMask for
    // its alpha as a grey picture. BltMasked then puts the two together again.
    ASSERT_EQ(picture.LoadFromMemory(0, png.data(), uint32_t(png.size())), kSurfaceOk);
    ASSERT_EQ(mask.LoadFromMemory(kSurfaceLoadMask, png.data(), uint32_t(png.size())), kSurfaceOk);
    ASSERT_EQ(target.Create(0, kSide, kSide), kSurfaceOk);
    const uint32_t background = 0x103060;
    target.FillRectColor(nullptr, background, 0, nullptr);
    ASSERT_EQ(target.BltMasked(nullptr, &picture, nullptr, &mask, nullptr, 0, nullptr), DL_OK);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const uint32_t src = rgba[y * kSide + x], a = src >> 24, got = ColourAt(target, int32_t(x), int32_t(y));
            for (int i = 0; i < 3; ++i) {
                // In column 5 alpha is 85, so red should be (240 * 85 + 96 * 170) / 255 = 144.
                const int expected = int((Channel(src, i) * a + Channel(background, i) * (255 - a)) / 255);
                // Five-bit weights and 16-bit pixels: within a few steps of the exact blend.
                EXPECT_NEAR(Channel(got, i), expected, 14) << x << "," << y << " channel " << i;
            }
            // The margin above would let a faint tint through, so fully transparent pixels are
            // also compared exactly with one another.
            if (a == 0) {
                EXPECT_EQ(got, ColourAt(target, 0, 0));
            }
        }
    testsupport::WriteGalleryPng("display_masked_png.png", target, 8);
}

TEST(DisplaySurfaceLoad, FilesLoadFromTheProgramFolder) {
    testsupport::TempDir dir;
    // Must come before the load: the relative path is looked up from the folder of this program
    // name, here P.
    SetProgramFileName(dir.File("P/prog.exe").c_str());
    const testsupport::Bytes png = RgbaPng(3, 2, std::vector<uint32_t>(6, 0xFF00FF00));
    dir.Write("P/pics/green.png", std::string(png.begin(), png.end()));
    TestDisplayContext display;
    DisplaySurface565 s(display.Context());
    // The file was written with a forward slash and is asked for with a backslash, so separators
    // have to be translated on the way.
    EXPECT_EQ(s.LoadFromFile(0, u"pics\\green.png"), kSurfaceOk);
    EXPECT_EQ(s.GetWidth(), 3);
    // Green has six bits in a 565 pixel, so 255 is stored as 63 and reads back as 63 * 4 = 252,
    // which is 0xFC.
    EXPECT_EQ(ColourAt(s, 2, 1), 0x00FC00u);
    EXPECT_EQ(s.LoadFromFile(0, u"pics\\absent.png"), kSurfaceFileNotFound);
    // The program name is set for the whole process and would otherwise still point into the
    // temporary folder in later tests. The checks above do not return early, so this line is
    // reached even when one fails.
    SetProgramFileName(nullptr);
}

TEST(DisplaySurfaceLoad, FailuresLeaveTheSurfaceAsItWas) {
    TestDisplayContext display;
    const testsupport::Bytes png = RgbaPng(8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF));
    // Two thirds of the data keep the PNG signature, so the decoder is chosen and fails only while
    // reading.
    const testsupport::Bytes truncatedPng(png.begin(), png.begin() + long(png.size() * 2 / 3));
    std::vector<uint8_t> badJpeg = MakeJpeg(32, 32);
    // Forty bytes still begin like a JPEG, so the data goes to the JPEG reader and ends inside the
    // header.
    badJpeg.resize(40);
    const uint8_t noPicture[] = {'n', 'o', 'p', 'e', 0, 1, 2, 3};
    DisplaySurface565 empty(display.Context());
    auto memory = MakeBitmap(Fmt::k565, 4, 4);

    // Each act makes one call that must fail. The engine code is compared as well, so the cases
    // also pin down which failures count as bad images, bad arguments or absent files.
    struct Case {
        const char* name;
        std::function<int(DisplaySurface565&)> act;
        int result;
    } cases[] = {
        // No decoder knows the bytes: the imaging factory's own failure, which has no engine code.
        {"no format recognised", [&](DisplaySurface565& s) { return s.LoadFromMemory(0, noPicture, sizeof noPicture); },
         kSurfaceFailed},
        {"truncated png", [&](DisplaySurface565& s) {
             return s.LoadFromMemory(0, truncatedPng.data(), uint32_t(truncatedPng.size()));
         }, kSurfaceBadImage},
        {"truncated jpeg header", [&](DisplaySurface565& s) {
             return s.LoadFromMemory(0, badJpeg.data(), uint32_t(badJpeg.size()));
         }, kSurfaceBadImage},
        {"no bytes", [&](DisplaySurface565& s) { return s.LoadFromMemory(0, noPicture, 0); }, kSurfaceInvalidArgument},
        {"missing file", [&](DisplaySurface565& s) { return s.LoadFromFile(0, u"\\none\\such.png"); },
         kSurfaceFileNotFound},
        {"null path", [&](DisplaySurface565& s) { return s.LoadFromFile(0, nullptr); }, kSurfaceInvalidArgument},
        {"negative size", [&](DisplaySurface565& s) { return s.Create(0, -1, 4); }, kSurfaceInvalidArgument},
        {"side too long", [&](DisplaySurface565& s) { return s.Create(0, 70000, 1); }, kSurfaceInvalidArgument},
        {"copy of nothing", [&](DisplaySurface565& s) { return s.CopyFrom(&empty); }, kSurfaceNoPixels},
        {"copy of a foreign surface", [&](DisplaySurface565& s) { return s.CopyFrom(memory.get()); },
         kSurfaceInvalidArgument},
    };
    for (const Case& c : cases) {
        DisplaySurface565 s(display.Context());
        ASSERT_EQ(s.Create(0, 6, 4), kSurfaceOk);
        PaintPattern(s, 9);
        // Narrower than the 6 x 4 surface, so a clip that was reset to the full size would show up
        // as right = 6.
        const Rect clip{1, 1, 4, 3};
        s.SetClipRect(&clip);
        s.SetColor(0x336699);
        // Kept by value, so the call cannot change it. An equal origin afterwards means that the
        // pixels still lie at the same address, so a loader has to finish decoding before it gives
        // up the old pixels.
        const PixelCursor before = s.Cursor();
        const std::vector<uint32_t> picture = Picture(s);
        EXPECT_EQ(c.act(s), c.result) << c.name;
        const PixelCursor& after = s.Cursor();
        EXPECT_EQ(after.origin, before.origin) << c.name;
        EXPECT_EQ(after.xStep, before.xStep) << c.name;
        EXPECT_EQ(after.yStep, before.yStep) << c.name;
        EXPECT_EQ(after.colour, before.colour) << c.name;
        Rect now{};
        s.GetClipRect(&now);
        EXPECT_EQ(now.left, 1) << c.name;
        EXPECT_EQ(now.right, 4) << c.name;
        EXPECT_EQ(s.GetWidth(), 6) << c.name;
        EXPECT_EQ(Picture(s), picture) << c.name;
    }
}

TEST(DisplaySurfaceLoad, CopyFromAndDestroy) {
    TestDisplayContext display({1, 1, "XUp_YUp"}, kDlOrient270);
    DisplaySurface565 source(display.Context()), copy(display.Context());
    ASSERT_EQ(source.Create(0, 9, 5), kSurfaceOk);
    PaintPattern(source, 4);
    ASSERT_EQ(copy.CopyFrom(&source), kSurfaceOk);
    EXPECT_EQ(Picture(copy), Picture(source));
    EXPECT_EQ(copy.Destroy(), kSurfaceOk);
    EXPECT_EQ(copy.PixelAddress(0, 0), nullptr);
    EXPECT_EQ(copy.GetWidth(), 0);
    // The transparent colour is still set after Destroy. In 565, magenta is full red and blue
    // without green: 31 << 11 | 31 = 0xF81F.
    EXPECT_EQ(copy.Cursor().key, 0xF81F);
}

TEST(DisplaySurfaceBlits, BltLeavesMagentaOutOnlyWithFlagBitZero) {
    TestDisplayContext display;
    DisplaySurface565 source(display.Context());
    ASSERT_EQ(source.Create(0, 4, 1), kSurfaceOk);
    // Magenta reads back as 0xF800F8, since five bits per channel keep only the top of 0xFF. The
    // other two colours fit a 565 pixel exactly and come back unchanged.
    const uint32_t row[] = {0xFF00FF, 0x0000F8, 0xFF00FF, 0xF8F8F8};
    for (int32_t x = 0; x < 4; ++x)
        source.SetPixel(x, 0, row[x]);
    const uint32_t back = 0x00F800;
    const int32_t opaque = 255, half = 128;
    struct Case {
        uint32_t flags;
        const int32_t* alpha;
        uint32_t expected[4];
    } cases[] = {
        {0, nullptr, {0xF800F8, 0x0000F8, 0xF800F8, 0xF8F8F8}},
        {kSurfaceUseAlpha, &opaque, {back, 0x0000F8, back, 0xF8F8F8}},
        {kSurfaceUseAlpha, &half, {back, 0x007C78, back, 0x78F878}},
    };
    for (const Case& c : cases) {
        DisplaySurface565 target(display.Context());
        ASSERT_EQ(target.Create(0, 4, 1), kSurfaceOk);
        target.FillRectColor(nullptr, back, 0, nullptr);
        ASSERT_EQ(target.Blt(nullptr, &source, nullptr, c.flags, c.alpha), DL_OK);
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(ColourAt(target, x, 0), c.expected[x]) << "flags " << c.flags << " pixel " << x;
    }
    DisplaySurface565 target(display.Context());
    ASSERT_EQ(target.Create(0, 4, 1), kSurfaceOk);
    // Having no source is not an error for the plain blits: both answer kSurfaceOk.
    EXPECT_EQ(target.Blt(nullptr, nullptr, nullptr, 0, nullptr), kSurfaceOk);
    EXPECT_EQ(target.StretchBlt(nullptr, nullptr, nullptr, 0, nullptr), kSurfaceOk);
    // The opacity lives behind the pointer; without one the library refuses, untranslated.
    EXPECT_EQ(target.Blt(nullptr, &source, nullptr, kSurfaceUseAlpha, nullptr), E_INVALIDARG);
}

TEST(DisplaySurfaceBlits, StretchBltPassesOpacityRotationAndScale) {
    TestDisplayContext display;
    DisplaySurface565 source(display.Context());
    ASSERT_EQ(source.Create(0, 12, 10), kSurfaceOk);
    PaintPattern(source, 5);
    // 28 x 19 pixels for a 12 x 10 source, so the cases really stretch.
    const Rect to{2, 3, 30, 22};
    struct Case {
        uint32_t flags;
        StretchBltParams params;
        uint32_t options;
        DlBlitOptions record;
    } cases[] = {
        {0, {}, 0, {}},
        {kSurfaceUseAlpha, {100, 0, 9000, 50}, kDlBlitOpacity, {0, 100, 0, 0, 0, 0}},
        {0x20, {255, 0, 36100, 0}, kDlRotate, {0, 0, 100, 0, 0, 0}},
        {0x20, {255, 0, -36100, 0}, kDlRotate, {0, 0, -100, 0, 0, 0}},
        {0x20 | 0x40, {255, 0, 4500, 150}, kDlRotate | kDlScale, {0, 0, 4500, 150, 0, 0}},
        // Scale is read only together with rotation.
        {0x40, {255, 0, 4500, 150}, 0, {}},
        {kSurfaceUseAlpha | 0x20, {60, 0, 72000 + 3000, 0}, kDlBlitOpacity | kDlRotate, {0, 60, 3000, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        DisplaySurface565 target(display.Context());
        DlSurface reference(display.Context());
        ASSERT_EQ(target.Create(0, 32, 24), kSurfaceOk);
        ASSERT_EQ(reference.Create(0, 32, 24), DL_OK);
        target.FillRectColor(nullptr, 0x204080, 0, nullptr);
        reference.FillRect(nullptr, 0x204080, 0, nullptr);
        // The two results are compared with each other, so a library code has to come through
        // StretchBlt unchanged. Both targets were filled with the same colour first, because
        // blended and uncovered pixels depend on it.
        EXPECT_EQ(target.StretchBlt(&to, &source, nullptr, c.flags, &c.params),
                  reference.TransformBlit(&to, source.ActiveDlSurface(), nullptr, c.options, &c.record))
            << "flags " << c.flags;
        DisplaySurface565 expected(display.Context());
        expected.Attach(&reference);
        EXPECT_EQ(Picture(target), Picture(expected)) << "flags " << c.flags << " rotation " << c.params.rotation;
    }
}

TEST(DisplaySurfaceBlits, MaskedBlitsReadTheMaskAtItsPosition) {
    TestDisplayContext display;
    // A strip of two frames, red then blue, with a mask whose second frame is transparent on the left.
    DisplaySurface565 strip(display.Context()), mask(display.Context());
    ASSERT_EQ(strip.Create(0, 8, 2), kSurfaceOk);
    ASSERT_EQ(mask.Create(0, 8, 2), kSurfaceOk);
    // Right and bottom are exclusive: second covers columns 4 to 7, and the hole below makes its
    // columns 4 and 5 transparent in the mask.
    const Rect first{0, 0, 4, 2}, second{4, 0, 8, 2};
    strip.FillRectColor(&first, 0x0000F8, 0, nullptr);
    strip.FillRectColor(&second, 0xF80000, 0, nullptr);
    mask.FillRectColor(nullptr, 0xFFFFFF, 0, nullptr);
    const Rect hole{4, 0, 6, 2};
    mask.FillRectColor(&hole, 0, 0, nullptr);
    const uint32_t back = 0x00F800;
    const Point maskAt{4, 0};
    const int32_t half = 128;
    struct Case {
        const Point* maskPos;
        uint32_t flags;
        const int32_t* alpha;
        uint32_t expected[4];
    } cases[] = {
        {&maskAt, 0, nullptr, {back, back, 0xF80000, 0xF80000}},
        {nullptr, 0, nullptr, {0xF80000, 0xF80000, 0xF80000, 0xF80000}},
        {&maskAt, kSurfaceUseAlpha, &half, {back, back, 0x708000, 0x708000}},
    };
    for (const Case& c : cases) {
        DisplaySurface565 target(display.Context());
        ASSERT_EQ(target.Create(0, 4, 2), kSurfaceOk);
        target.FillRectColor(nullptr, back, 0, nullptr);
        ASSERT_EQ(target.BltMasked(nullptr, &strip, &second, &mask, c.maskPos, c.flags, c.alpha), DL_OK);
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(ColourAt(target, x, 1), c.expected[x]) << x;
        // The stretched form over a same-size rectangle draws the same.
        DisplaySurface565 stretched(display.Context());
        ASSERT_EQ(stretched.Create(0, 4, 2), kSurfaceOk);
        stretched.FillRectColor(nullptr, back, 0, nullptr);
        const Rect to{0, 0, 4, 2};
        ASSERT_EQ(stretched.StretchBltMasked(&to, &strip, &second, &mask, c.maskPos, c.flags, c.alpha), DL_OK);
        EXPECT_EQ(Picture(stretched), Picture(target));
    }
    // Without a mask the plain blits run.
    DisplaySurface565 target(display.Context());
    ASSERT_EQ(target.Create(0, 4, 2), kSurfaceOk);
    ASSERT_EQ(target.BltMasked(nullptr, &strip, &second, nullptr, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(ColourAt(target, 0, 0), 0xF80000u);
}

TEST(DisplaySurfaceBlits, CopyPixelsGivesTheSourcePictureInEveryOrientation) {
    for (int32_t orientation : testsupport::kOrientations) {
        TestDisplayContext display({1, 1, "XUp_YUp"}, orientation);
        DisplaySurface565 source(display.Context()), target(display.Context());
        ASSERT_EQ(source.Create(0, 7, 5), kSurfaceOk);
        ASSERT_EQ(target.Create(0, 7, 5), kSurfaceOk);
        PaintPattern(source, 11);
        EXPECT_EQ(target.CopyPixels(&source), kSurfaceOk);
        EXPECT_EQ(Picture(target), Picture(source)) << "orientation " << orientation;
        EXPECT_EQ(target.CopyPixelsFrom(&source), kSurfaceOk);
        EXPECT_EQ(Picture(target), Picture(source));
        // A larger source is no block copy: only what fits is drawn.
        DisplaySurface565 larger(display.Context());
        ASSERT_EQ(larger.Create(0, 11, 9), kSurfaceOk);
        PaintPattern(larger, 12);
        target.CopyPixels(&larger);
        // Equal colours at the target's last corner show that the larger picture is cut off there
        // and not scaled down, with both top left corners aligned.
        EXPECT_EQ(ColourAt(target, 6, 4), ColourAt(larger, 6, 4));
    }
}

TEST(DisplaySurfaceMemory, AttachReleasesThePreviousPixels) {
    TestDisplayContext display;
    auto* s = DisplaySurface565::New(display.Context());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Create(0, 10, 10), kSurfaceOk);
    DlSurface lent(display.Context()), next(display.Context());
    ASSERT_EQ(lent.Create(kDlClear, 5, 3), DL_OK);
    ASSERT_EQ(next.Create(kDlClear, 2, 2), DL_OK);
    EXPECT_EQ(s->Attach(&lent), kSurfaceOk);
    // Attaching freed the 10 x 10 pixels of the surface's own DlSurface. From here on, size and
    // drawing refer to lent.
    EXPECT_EQ(s->EmbeddedDlSurface()->Pixels(), nullptr);
    EXPECT_EQ(s->GetWidth(), 5);
    s->SetPixel(4, 2, 0xFFFFFF);
    EXPECT_EQ(s->Attach(&next), kSurfaceOk);
    // Attach gives up the pixels of the surface it leaves even when the caller owns that
    // DlSurface. Whoever lends one must not count on its pixels after the next Attach.
    EXPECT_EQ(lent.Pixels(), nullptr);
    EXPECT_EQ(s->GetWidth(), 2);
    // Attaching the surface already active keeps its pixels.
    EXPECT_EQ(s->Attach(&next), kSurfaceOk);
    // If the old pixels were released without first comparing the two surfaces, this call would
    // free the ones it is meant to keep.
    EXPECT_NE(next.Pixels(), nullptr);
    // Deleted by hand while next, the active surface, still exists. A smart pointer declared at
    // the top would be destroyed after next.
    delete s;
}

TEST(DisplaySurfaceMemory, SavePngToMemoryAnswersOneOnlyForAWrittenPicture) {
    TestDisplayContext display;
    DisplaySurface565 s(display.Context());
    ASSERT_EQ(s.Create(0, 20, 20), kSurfaceOk);
    PaintPattern(s, 2);
    std::vector<uint8_t> buffer(4096);
    // Holds the buffer's capacity on the way in and the number of bytes written on the way out, so
    // it is set again before the later Encode call.
    uint32_t length = uint32_t(buffer.size());
    EXPECT_EQ(s.SavePngToMemory(buffer.data(), &length), 1);
    EXPECT_GT(length, 8u);
    EXPECT_EQ(buffer[1], 'P');
    // Sixteen bytes cannot hold a PNG, whose signature and header chunk alone take 33. These calls
    // answer 1 or 0 and not an engine code, so 0 means failure here.
    uint32_t small = 16;
    EXPECT_EQ(s.SavePngToMemory(buffer.data(), &small), 0);
    EXPECT_EQ(s.SavePngToMemory(nullptr, &small), 0);
    length = uint32_t(buffer.size());
    EXPECT_EQ(s.Encode(kEncodePng, buffer.data(), &length), 1);
    EXPECT_EQ(s.Encode(2, buffer.data(), &length), 0);
    testsupport::MemoryBitmap565 bitmap(4, 4);
    // A memory bitmap offers the same call but writes no PNG, so callers must check for 1 on
    // whichever surface they hold.
    EXPECT_EQ(bitmap.SavePngToMemory(buffer.data(), &length), 0);
}

TEST(DisplaySurfaceMemory, DeviceContextsShowThePixels) {
    TestDisplayContext display({1, 1, "XUp_YUp"}, kDlOrient90);
    DisplaySurface565 s(display.Context());
    ASSERT_EQ(s.Create(0, 6, 4), kSurfaceOk);
    s.FillRectColor(nullptr, 0, 0, nullptr);
    void* dc = nullptr;
    ASSERT_EQ(s.GetDC(&dc), DL_OK);
    // The handle is kept in its own variable, because dc is passed to a second GetDC below and the
    // first context still has to be released.
    auto* hdc = static_cast<platform::display::HDC>(dc);
    EXPECT_TRUE(platform::display::SetDcPixel(hdc, 5, 3, 0x0000FF));
    // Only one device context can be out at a time; the pixels count as locked until ReleaseDC.
    EXPECT_EQ(s.GetDC(&dc), DLERR_LOCKED);
    EXPECT_EQ(s.ReleaseDC(hdc), DL_OK);
    // Read after the release. The pixel set at (5, 3) through the context turns up at the same
    // place on a rotated panel, with red 0xFF cut to five bits, 0xF8.
    EXPECT_EQ(ColourAt(s, 5, 3), 0x0000F8u);
    EXPECT_EQ(s.GetDC(nullptr), E_INVALIDARG);
}
