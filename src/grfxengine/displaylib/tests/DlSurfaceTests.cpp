/*
 * Checks DlSurface from outside: how logical pixels map into its buffer, when creation, locking
 * and drawing are refused, and what survives a reset, a release or an exchange. Each test builds a
 * TestContext, makes surfaces from its Context() and changes the display through Device(), which
 * later calls on the same surfaces then see. Pictures go in and come out through WritePicture,
 * ReadPicture and PixelAt; these lock the surface themselves, so it must be neither locked nor
 * have an open device context. The GDI fault hook and the program file name live outside the
 * context, so the tests that set them put them back.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DlTestSupport.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/display/Gdi.h"
#include "platform/imaging/ImagingFactory.h"
#include "testsupport/TempDir.h"

using namespace dltest;

namespace {

// Widens each char on its own without decoding, so the text must be plain ASCII.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

// The layout of every pitch direction and orientation: each logical pixel has its own place inside
// the buffer, and a picture written by logical coordinates reads back the same.
TEST(DlSurfaceLayout, EveryLayoutMapsPixelsOneToOneIntoTheBuffer) {
    // The sides 5 and 3 are unequal and odd, so swapped axes and the rounding to even sides both
    // affect the result.
    for (const PitchSigns& signs : kPitchSigns) {
        for (int32_t code : kOrientations) {
            SCOPED_TRACE(LayoutName(signs, code));
            TestContext display(signs, code);
            DlSurface surface(display.Context());
            ASSERT_EQ(surface.Create(kDlClear, 5, 3), DL_OK);
            EXPECT_EQ(surface.GetStamp(), code);
            std::set<int64_t> places;
            for (int32_t y = 0; y < 3; ++y) {
                for (int32_t x = 0; x < 5; ++x) {
                    // Steps count 16-bit pixels and may be negative. With origin 2 and steps 4 and
                    // -1, pixel (1, 2) lands on 2 + 4 - 2 = 4.
                    const int64_t index = surface.GetOrigin() + int64_t(x) * surface.GetXStep() +
                                          int64_t(y) * surface.GetYStep();
                    EXPECT_GE(index, 0);
                    // GetBufferSize counts bytes: 48 for 5 x 3, so an index must stay below 24.
                    EXPECT_LT(index, int64_t(surface.GetBufferSize() / 2));
                    places.insert(index);
                }
            }
            // The set drops duplicates, so 15 entries mean that no two pixels share a place; the
            // other 9 of the 24 places are padding.
            EXPECT_EQ(places.size(), 15u);

            const std::vector<uint16_t> picture = PatternPicture(5, 3);
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    Rect dot{x, y, x + 1, y + 1};
                    // FillRect takes red in the low byte, so 0xF81F becomes 0x00F800F8. The bits
                    // that RGB565 lacks stay 0, and the fill has to arrive at the same 16-bit
                    // value again.
                    const uint16_t p = picture[size_t(y * 5 + x)];
                    // Back from RGB565 to the colour FillRect takes.
                    const uint32_t colour = uint32_t((p >> 11) << 3) | uint32_t(((p >> 5) & 0x3F) << 2) << 8 |
                                            uint32_t((p & 0x1F) << 3) << 16;
                    ASSERT_EQ(surface.FillRect(&dot, colour, 0, nullptr), DL_OK);
                }
            // Written through FillRect and read through Lock, so both ways of addressing a pixel
            // must agree.
            EXPECT_EQ(ReadPicture(surface), picture);
        }
    }
}

TEST(DlSurfaceLayout, StepsAndOriginOfTheWorkedCases) {
    struct Case {
        int32_t code;
        int32_t xStep, yStep;
        int64_t origin;
    };
    // Pitches x > 0, y < 0 on a 5 x 3 surface.
    for (const Case& c : {Case{kDlOrient90, 1, 6, 0}, Case{kDlOrient0, 4, -1, 2}}) {
        // The side that runs along the buffer is rounded up to even: 5 becomes 6 and gives yStep
        // 6, while 3 becomes 4 and gives xStep 4. In the second case y runs backwards, so logical
        // row 0 starts at 3 - 1 = 2.
        TestContext display({1, -1, "XUp_YDown"}, c.code);
        DlSurface surface(display.Context());
        ASSERT_EQ(surface.Create(0, 5, 3), DL_OK);
        EXPECT_EQ(surface.GetXStep(), c.xStep) << c.code;
        EXPECT_EQ(surface.GetYStep(), c.yStep) << c.code;
        EXPECT_EQ(surface.GetOrigin(), c.origin) << c.code;
    }
    // A zero pitch or an unknown code leaves everything 0.
    TestContext flat({1, 1, "XUp_YUp"}, 3);
    DlSurface surface(flat.Context());
    // Create does not refuse such a layout; it shows in the zero steps.
    ASSERT_EQ(surface.Create(0, 5, 3), DL_OK);
    EXPECT_EQ(surface.GetXStep(), 0);
    EXPECT_EQ(surface.GetYStep(), 0);
}

TEST(DlSurfaceCreate, SizesReuseAndClearing) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(0x0101, 5, 3), DL_OK);
    // Both sides round up to even: 6 x 4 pixels of 2 bytes are 48 bytes.
    EXPECT_EQ(surface.GetBufferSize(), 48u);
    const uint16_t* buffer = surface.Pixels();
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(buffer[i], 0) << i;

    // White pixels and a clip give the next Create something to wipe; without them the checks
    // after it would pass on state nobody had touched.
    ASSERT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    Rect clip{1, 1, 2, 2};
    ASSERT_EQ(surface.SetClipRect(&clip), DL_OK);
    // 3 x 5 rounds to 4 x 6, again 48 bytes, so the allocation is reused although the shape
    // changed. The clip was set for the old shape and is dropped.
    ASSERT_EQ(surface.Create(0x0101, 3, 5), DL_OK);
    EXPECT_EQ(surface.Pixels(), buffer);
    EXPECT_FALSE(surface.IsClipped());
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(buffer[i], 0) << i;

    // The same size again keeps the buffer and the clip; without the clear bit the pixels stay.
    ASSERT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    ASSERT_EQ(surface.SetClipRect(&clip), DL_OK);
    ASSERT_EQ(surface.Create(0, 3, 5), DL_OK);
    EXPECT_EQ(surface.Pixels(), buffer);
    EXPECT_TRUE(surface.IsClipped());
    EXPECT_EQ(buffer[0], kWhite);

    // Release frees the pixels and keeps only the key colour.
    ASSERT_EQ(surface.SetKeyColor(0x00FF00FF), DL_OK);
    // From here on buffer points to freed memory and must not be read.
    ASSERT_EQ(surface.Release(), DL_OK);
    EXPECT_EQ(surface.GetWidth(), 0);
    EXPECT_EQ(surface.Pixels(), nullptr);
    EXPECT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DLERR_NOPIXELS);
    uint32_t key = 0;
    ASSERT_EQ(surface.GetKeyColor(&key), DL_OK);
    EXPECT_EQ(key, 0x00FF00FFu);
    EXPECT_EQ(surface.GetKeyColor(nullptr), E_INVALIDARG);
}

TEST(DlSurfaceCreate, RefusedFlagsAndSides) {
    struct Case {
        uint32_t flags;
        int32_t width, height;
        int32_t result;
    };
    // A well-formed request for memory the surface cannot have gets its own code, apart from the
    // E_INVALIDARG of malformed flags and sides out of range.
    const Case cases[] = {
        {0x0300, 10, 10, E_INVALIDARG},
        {0x0C00, 10, 10, E_INVALIDARG},
        {0x0A00, 10, 10, DLERR_UNSUPPORTEDMEMORY}, // a variant with video memory is well formed
        {0x0400, 10, 10, E_INVALIDARG},
        {0x0208, 10, 10, E_INVALIDARG},
        {0x10000, 10, 10, E_INVALIDARG},
        {0x2000, 10, 10, E_INVALIDARG},
        {0x0200, 10, 10, DLERR_UNSUPPORTEDMEMORY},
        {0, -1, 10, E_INVALIDARG},
        {0, 10, -1, E_INVALIDARG},
        // Even rounding of 65535 would wrap to 0 in 16 bits and leave the steps outside the buffer.
        {0, 65535, 1, E_INVALIDARG},
        {0, 1, 0x10000, E_INVALIDARG},
    };
    TestContext display;
    for (const Case& c : cases) {
        // A new surface for each case, so a null Pixels() shows that the refused call left no
        // buffer behind.
        DlSurface surface(display.Context());
        EXPECT_EQ(surface.Create(c.flags, c.width, c.height), c.result) << std::hex << c.flags << " " << c.width;
        EXPECT_EQ(surface.Pixels(), nullptr);
    }
    DlSurface widest(display.Context());
    ASSERT_EQ(widest.Create(0, kDlMaxSide, 1), DL_OK);
    // The single row rounds up to 2 and each pixel takes 2 bytes; the width is not enlarged, so
    // kDlMaxSide has to be even itself.
    EXPECT_EQ(widest.GetBufferSize(), uint64_t(kDlMaxSide) * 2 * 2);

    // The arguments below are valid, so the refusal comes from the closed display alone.
    display.Device().open = 0;
    DlSurface closed(display.Context());
    EXPECT_EQ(closed.Create(0, 4, 4), DLERR_INCOMPATIBLE);
}

TEST(DlSurfaceState, LockUnlockAndDeviceContexts) {
    TestContext display({1, -1, "XUp_YDown"}, kDlOrient90);
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 5, 3), DL_OK);
    DlLockInfo info;
    ASSERT_EQ(surface.Lock(&info), DL_OK);
    // Lock reports pitches in bytes, twice the steps of this layout: 1 pixel gives 2 and 6 pixels
    // give 12.
    EXPECT_EQ(info.xPitch, 2);
    EXPECT_EQ(info.yPitch, 12);
    EXPECT_EQ(info.format, kDlLockRgb565);
    // Locks do not nest, and until Unlock even a Create with the unchanged size is refused.
    EXPECT_EQ(surface.Lock(&info), DLERR_LOCKED);
    EXPECT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DLERR_LOCKED);
    EXPECT_EQ(surface.Create(0, 5, 3), DLERR_LOCKED);
    ASSERT_EQ(surface.Unlock(), DL_OK);
    EXPECT_EQ(surface.Unlock(), DLERR_NOTLOCKED);
    EXPECT_EQ(surface.Lock(nullptr), E_INVALIDARG);

    WritePicture(surface, PatternPicture(5, 3));
    // Counted before GetDC, so the comparison after ReleaseDC shows whether every GDI object was
    // given back.
    const int32_t before = platform::display::LiveGdiObjects();
    platform::display::HDC dc = nullptr;
    ASSERT_EQ(surface.GetDC(&dc), DL_OK);
    // The DIB shows the picture upright, whatever the surface's layout.
    const std::vector<uint16_t> picture = PatternPicture(5, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            ASSERT_EQ(platform::display::GetDcPixel(dc, x, y), picture[size_t(y * 5 + x)]) << x << "," << y;
    // An open device context holds the surface as a lock does, but only ReleaseDC ends it; the
    // refused Unlock leaves it usable, as the next drawing shows.
    EXPECT_EQ(surface.Unlock(), DLERR_DCOPEN);
    EXPECT_EQ(surface.GetDC(&dc), DLERR_LOCKED);
    // The DIB is a copy in upright order, so this red reaches the surface when ReleaseDC writes
    // the picture back. The neighbour at (3, 0) must survive the round trip unchanged.
    ASSERT_TRUE(platform::display::SetDcPixel(dc, 4, 0, 0x000000FF));
    ASSERT_EQ(surface.ReleaseDC(dc), DL_OK);
    EXPECT_EQ(platform::display::LiveGdiObjects(), before);
    EXPECT_EQ(PixelAt(surface, 4, 0), kRed);
    EXPECT_EQ(PixelAt(surface, 3, 0), picture[3]);
    EXPECT_EQ(surface.ReleaseDC(dc), DLERR_NOTLOCKED);
    EXPECT_EQ(surface.ReleaseDC(nullptr), E_INVALIDARG);
    EXPECT_EQ(surface.GetDC(nullptr), E_INVALIDARG);

    // A DIB of an RGB555 display has the 555 masks.
    display.Device().properties.formatFlags = kRgb555Display;
    ASSERT_EQ(surface.GetDC(&dc), DL_OK);
    platform::display::DcBitmap dib;
    ASSERT_TRUE(platform::display::GetDcBitmap(dc, &dib));
    EXPECT_TRUE(dib.rgb555);
    // DIB rows are aligned to 4 bytes: 5 pixels of 2 bytes take 12 bytes, the room of 6 pixels.
    // The height needs no padding.
    EXPECT_EQ(dib.width, 6);
    EXPECT_EQ(dib.height, 3);
    ASSERT_EQ(surface.ReleaseDC(dc), DL_OK);
}

TEST(DlSurfaceState, FailedDeviceContextLeavesNothingBehind) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 4, 4), DL_OK);
    const int32_t before = platform::display::LiveGdiObjects();
    using platform::display::GdiCall;
    struct Case {
        platform::display::GdiFaultHook hook;
        int32_t result;
    };
    // Each hook fails one kind of GDI call, so the clean-up is checked for each of them
    // separately.
    const Case cases[] = {
        {[](GdiCall c) { return c == GdiCall::kScreenDc; }, DLERR_GDIFAILED},
        {[](GdiCall c) { return c == GdiCall::kCompatibleDc; }, DLERR_GDIFAILED},
        {[](GdiCall c) { return c == GdiCall::kDibSection; }, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        platform::display::SetGdiFaultHook(c.hook);
        platform::display::HDC dc = nullptr;
        // EXPECT rather than ASSERT: a wrong result must not return before the hook is taken out,
        // or it would go on failing GDI calls in later tests.
        EXPECT_EQ(surface.GetDC(&dc), c.result);
        platform::display::SetGdiFaultHook(nullptr);
        EXPECT_EQ(platform::display::LiveGdiObjects(), before);
        DlLockInfo info;
        // A failed GetDC must not leave the surface counted as locked.
        EXPECT_EQ(surface.Lock(&info), DL_OK);
        surface.Unlock();
    }
}

TEST(DlSurfaceState, StaleStampRefusesUntilCreatedAgain) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(0, 4, 6), DL_OK);
    // Create stamped the surface with the orientation of that moment. Turning the display makes
    // the two differ, and the pixels are still laid out for the old one.
    display.Device().currentOrientation = kDlOrient90;
    DlLockInfo info;
    platform::display::HDC dc = nullptr;
    EXPECT_EQ(surface.Lock(&info), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.GetDC(&dc), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.SetClipRect(nullptr), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.FillRect(nullptr, 0, 0, nullptr), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.DrawLine(0, 0, 1, 1, 0, 0, nullptr), DLERR_INCOMPATIBLE);
    // The size is unchanged, yet Create takes over the new orientation, and that makes the surface
    // usable again.
    ASSERT_EQ(surface.Create(0, 4, 6), DL_OK);
    EXPECT_EQ(surface.GetStamp(), kDlOrient90);
    EXPECT_EQ(surface.Lock(&info), DL_OK);
    surface.Unlock();

    // The stamp matches now, but a closed display refuses with the same code. EndVideoAccess
    // answers by the kind of memory even then.
    display.Device().open = 0;
    EXPECT_EQ(surface.Lock(&info), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.BeginVideoAccess(), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.EndVideoAccess(), DLERR_NOTVIDEOMEMORY);
}

TEST(DlSurfaceClip, NormalisedClampedAndEmptyDrawsNothing) {
    TestContext display;
    DlSurface surface(display.Context());
    ASSERT_EQ(surface.Create(kDlClear, 100, 100), DL_OK);
    // Edges given the wrong way round are swapped: {50, 40, 10, 20} is stored as {10, 20, 50, 40}.
    Rect inverted{50, 40, 10, 20};
    ASSERT_EQ(surface.SetClipRect(&inverted), DL_OK);
    EXPECT_EQ(surface.GetClip().left, 10);
    EXPECT_EQ(surface.GetClip().top, 20);
    EXPECT_EQ(surface.GetClip().right, 50);
    EXPECT_EQ(surface.GetClip().bottom, 40);

    Rect outside{200, 0, 300, 10};
    // The columns from 200 on lie beyond the 100 of the surface. The call still succeeds, and the
    // surface counts as clipped with nothing left to draw on.
    ASSERT_EQ(surface.SetClipRect(&outside), DL_OK);
    EXPECT_TRUE(surface.IsClipped());
    // A clip that leaves nothing of the surface draws nothing at all, rather than everywhere.
    EXPECT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_EQ(surface.DrawLine(0, 0, 99, 99, 0x00FFFFFF, 0, nullptr), DL_OK);
    DlSurface source(display.Context());
    ASSERT_EQ(source.Create(0, 10, 10), DL_OK);
    // A white source would show against the black surface if the copy ignored the clip.
    ASSERT_EQ(source.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_EQ(surface.CopyRect(0, 0, &source, nullptr, 0, nullptr), DL_OK);
    EXPECT_EQ(ReadPicture(surface), std::vector<uint16_t>(100 * 100, kBlack));

    // A reset surface is unclipped again.
    ASSERT_EQ(surface.Release(), DL_OK);
    ASSERT_EQ(surface.Create(kDlClear, 100, 100), DL_OK);
    EXPECT_FALSE(surface.IsClipped());
    EXPECT_EQ(surface.FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    EXPECT_EQ(PixelAt(surface, 99, 99), kWhite);
}

TEST(DlSurfacePaths, RelativeNamesComeFromTheProgramFolder) {
    testsupport::TempDir dir;
    SetProgramFileName(dir.File("X/prog.exe").c_str());
    char16_t out[kDlMaxPath];
    ASSERT_EQ(DlSurface::ResolvePath(out, u"img\\a.png"), DL_OK);
    EXPECT_EQ(std::u16string(out), u"\\Program Files\\X\\img\\a.png");
    ASSERT_EQ(DlSurface::ResolvePath(out, u"\\Storage Card\\b.bmp"), DL_OK);
    EXPECT_EQ(std::u16string(out), u"\\Storage Card\\b.bmp");
    ASSERT_EQ(DlSurface::ResolvePath(out, u"C:\\c.png"), DL_OK);
    EXPECT_EQ(std::u16string(out), u"C:\\c.png");
    EXPECT_EQ(DlSurface::ResolvePath(nullptr, u"a"), E_INVALIDARG);
    EXPECT_EQ(DlSurface::ResolvePath(out, nullptr), E_INVALIDARG);
    // Too long for the buffer: no cut name that would open another file.
    EXPECT_EQ(DlSurface::ResolvePath(out, Wide("\\" + std::string(kDlMaxPath, 'a')).c_str()), DLERR_FILENOTFOUND);
    EXPECT_EQ(DlSurface::ResolvePath(out, Wide(std::string(kDlMaxPath - 10, 'a')).c_str()), DLERR_FILENOTFOUND);

    TestContext display;
    DlSurface surface(display.Context());
    EXPECT_EQ(surface.CreateFromFile(0, u"img\\missing.png"), DLERR_FILENOTFOUND);
    EXPECT_EQ(surface.CreateFromFile(0, u"img"), DLERR_FILENOTFOUND);
    // Written as img/a.png and opened in capitals below, so the lookup has to ignore case.
    dir.Write("X/img/a.png", "not a picture");
    // Found and read: the bytes are no format the decoders know, so the imaging factory refuses them.
    EXPECT_EQ(surface.CreateFromFile(0, u"IMG\\A.PNG"), platform::imaging::kFail);
    EXPECT_EQ(surface.CreateFromFile(0, nullptr), E_INVALIDARG);
    // The program name outlives this test, so it is cleared to keep later tests from resolving
    // against this folder.
    SetProgramFileName(nullptr);
}

TEST(DlSurfaceCreate, LoadAndCopyRefusals) {
    TestContext display;
    DlSurface surface(display.Context());
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(surface.CreateFromMemory(0, nullptr, 3), E_INVALIDARG);
    EXPECT_EQ(surface.CreateFromMemory(0, bytes, 0), E_INVALIDARG);
    EXPECT_EQ(surface.CreateCopy(nullptr), E_INVALIDARG);

    DlSurface source(display.Context());
    EXPECT_EQ(surface.CreateCopy(&source), DLERR_NOPIXELS);
    // A read-only surface is barred as the source of a copy as well as the target of a fill.
    ASSERT_EQ(source.Create(kDlReadOnly | kDlClear, 3, 3), DL_OK);
    EXPECT_EQ(surface.CreateCopy(&source), DLERR_READONLY);
    EXPECT_EQ(source.FillRect(nullptr, 0, 0, nullptr), DLERR_READONLY);

    DlSurface picture(display.Context());
    ASSERT_EQ(picture.Create(0, 7, 5), DL_OK);
    WritePicture(picture, PatternPicture(7, 5));
    ASSERT_EQ(surface.CreateCopy(&picture), DL_OK);
    EXPECT_EQ(ReadPicture(surface), PatternPicture(7, 5));

    display.Device().open = 0;
    // These bytes are no picture, yet the closed display is reported ahead of any decoding error.
    EXPECT_EQ(surface.CreateFromMemory(0, bytes, 3), DLERR_INCOMPATIBLE);
    EXPECT_EQ(surface.CreateCopy(&picture), DLERR_INCOMPATIBLE);
}

TEST(DlSurfaceCreate, ExchangePixelsTradesOnlyBetweenFreeMemorySurfacesOfOneContext) {
    TestContext display, other;
    DlSurface a(display.Context()), b(display.Context()), foreign(other.Context());
    ASSERT_EQ(a.Create(0, 7, 5), DL_OK);
    ASSERT_EQ(b.Create(0, 3, 2), DL_OK);
    WritePicture(a, PatternPicture(7, 5));
    // The key colour on one surface and the clip on the other show what travels: size, pixels and
    // clip change hands, the key colour does not.
    a.SetKeyColor(0x00FF00FF);
    const Rect clip{1, 1, 2, 2};
    ASSERT_EQ(b.SetClipRect(&clip), DL_OK);
    ASSERT_EQ(a.ExchangePixels(&b), DL_OK);
    EXPECT_EQ(b.GetWidth(), 7);
    EXPECT_EQ(ReadPicture(b), PatternPicture(7, 5));
    EXPECT_EQ(a.GetWidth(), 3);
    EXPECT_EQ(a.GetClip().right, 2);
    uint32_t key = 0;
    a.GetKeyColor(&key);
    EXPECT_EQ(key, 0x00FF00FFu) << "the key colour stays with its surface";

    EXPECT_EQ(a.ExchangePixels(nullptr), E_INVALIDARG);
    EXPECT_EQ(a.ExchangePixels(&foreign), E_INVALIDARG);
    // In both refusals the busy surface is the argument and the caller is free, so the partner's
    // state must be checked too. An open device context counts as a lock here.
    DlLockInfo info;
    ASSERT_EQ(b.Lock(&info), DL_OK);
    EXPECT_EQ(a.ExchangePixels(&b), DLERR_LOCKED);
    ASSERT_EQ(b.Unlock(), DL_OK);
    platform::display::HDC dc = nullptr;
    ASSERT_EQ(a.GetDC(&dc), DL_OK);
    EXPECT_EQ(b.ExchangePixels(&a), DLERR_LOCKED);
    ASSERT_EQ(a.ReleaseDC(dc), DL_OK);
    EXPECT_EQ(b.GetWidth(), 7) << "a refusal trades nothing";
}
