/*
 * Runs the display surface against a simulated panel: opening it through the raw frame buffer or a
 * known model, turning it, and presenting the back buffer. A test describes a panel, installs it,
 * opens a display on a window over it and then compares device fields, back buffer pixels or panel
 * pixels. The installed panel is shared state outside the display, so it has to be set before the
 * window and the display are made. Layout arithmetic and the parsing of screen descriptions are
 * also tested on their own, without opening a display.
 */
#include <gtest/gtest.h>

#include "DlTestSupport.h"
#include "testsupport/Gallery.h"
#include "grfxengine/displaylib/DlDisplay.h"
#include "platform/display/Panel.h"
#include "platform/window/Window.h"

using namespace dltest;
namespace panel = platform::display;
namespace win = platform::window;

namespace {

// Pitches are in bytes, two for each pixel, and a negative sign makes that axis run towards lower
// addresses. Tests that need contiguous columns overwrite both pitches afterwards.
panel::PanelConfig Panel(int32_t w, int32_t h, int32_t xSign = 1, int32_t ySign = 1) {
    panel::PanelConfig c;
    c.width = w;
    c.height = h;
    // Rows of w pixels, or columns of h pixels when x is the long step, running the signs' ways.
    c.xPitch = xSign * 2;
    c.yPitch = ySign * w * 2;
    return c;
}

// A context with a window and a display over the panel, not yet opened.
struct Rig {
    // The panel is installed before the window is created, and the window covers all of it.
    // Opening is left to the test, so that refusals can be tested too.
    explicit Rig(const panel::PanelConfig& config) {
        EXPECT_TRUE(panel::SetPanel(config));
        window = win::CreateWindowObject({0, 0, config.width, config.height});
    }
    // The display is closed while its window still exists, and the window is destroyed after it.
    ~Rig() {
        display.Close();
        win::DestroyWindowObject(window);
    }
    // By default large panels may open through the raw frame buffer too; tests of the other ways
    // in pass 0.
    int32_t Open(uint32_t flags = kDlOpenLargeRawFrameBuffer) { return display.Open(flags, window, 0, 0, 0, 0, 0, 16); }

    // Declared before the display, which keeps a pointer to it and so must be destroyed first.
    DlContext context;
    DlDisplay display{&context};
    win::HWND window = win::kNoWindow;
};

// The panel's pixels by native coordinates, row by row from the top.
std::vector<uint16_t> NativePicture() {
    const panel::PanelConfig c = panel::CurrentPanel();
    std::vector<uint16_t> picture;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            picture.push_back(panel::PanelPixel(x, y));
    return picture;
}

} // namespace

TEST(DlDisplayLayout, WorkedCasesOfTheFrameBufferLayout) {
    DlContext context;
    DlDisplay display(&context);
    DlDevice& device = *context.Device();
    // A panel of 240 by 320 with pitches of 2 and 480 bytes, which are the steps 1 and 240 in
    // pixels passed in below.
    device.properties = {240, 320, 2, 480, 16, kRgb565Display};
    struct Case {
        int32_t code, xStep, yStep;
        int64_t origin;
    };
    // At 90 degrees a logical step to the right goes up one native row (-240) and a step down goes
    // one native pixel to the right, so the origin is the first pixel of the last row. At 180
    // degrees both steps are reversed and the origin is the very last pixel, 76799.
    for (const Case& c : {Case{kDlOrient0, 1, 240, 0}, Case{kDlOrient90, -240, 1, 319 * 240},
                          Case{kDlOrient180, -1, -240, 319 * 240 + 239}}) {
        device.currentOrientation = c.code;
        display.ComputeDisplayLayout(1, 240);
        EXPECT_EQ(display.GetXStep(), c.xStep) << c.code;
        EXPECT_EQ(display.GetYStep(), c.yStep) << c.code;
        EXPECT_EQ(display.GetOrigin(), c.origin) << c.code;
        EXPECT_EQ(display.GetStamp(), c.code);
    }
    // With no negative step the lowest address is the first pixel itself, so there is nothing to
    // go back over.
    EXPECT_EQ(DlDisplay::MemoryStartOffset(device.properties, 1, 240), 0);
    EXPECT_EQ(DlDisplay::MemoryStartOffset(device.properties, 0, 240), 0);
    // The fixed model: x pitch -640, y pitch 2.
    device.properties = {240, 320, -640, 2, 16, kRgb565Display};
    device.currentOrientation = kDlOrient0;
    display.ComputeDisplayLayout(-320, 1);
    // The x step of -320 puts column 0 at the high end of memory, 239 columns of 320 pixels above
    // the start, which is 76480.
    EXPECT_EQ(display.GetOrigin(), 239 * 320);
    EXPECT_EQ(DlDisplay::MemoryStartOffset(device.properties, -320, 1), 76480);
}

TEST(DlDisplayOpen, FixedModelStartsItsBufferBeforeTheFramePointer) {
    panel::PanelConfig fixed = Panel(240, 320);
    fixed.xPitch = -640;
    fixed.yPitch = 2;
    fixed.oemInfo = "Compaq iPAQ H3800 stand-in";
    // Without the raw frame buffer the open has to recognise the model from its text and its
    // shape.
    fixed.rawFrameBuffer = false;
    Rig rig(fixed);
    ASSERT_EQ(rig.Open(0), DL_OK);
    EXPECT_EQ(rig.context.Device()->deviceQuirk, 1);
    EXPECT_EQ(rig.context.Device()->accessOpened, 0);
    EXPECT_EQ(rig.display.GetOrigin(), 239 * 320);
    // The frame pointer names the logical first pixel, while the surface keeps the lowest address.
    // Going back 76480 and adding the origin of the same size leads to the frame pointer again.
    EXPECT_EQ(rig.display.Pixels(), panel::PanelFramePointer() - 76480);
    // Closed first, since a display that is still open would refuse the next Open for that reason
    // and hide the one under test.
    rig.display.Close();
    // The model's text on a panel of another shape: no frame buffer of that shape to stand in.
    fixed.yPitch = 4;
    fixed.xPitch = -1280;
    ASSERT_TRUE(panel::SetPanel(fixed));
    EXPECT_EQ(rig.Open(0), DLERR_DISPLAYFAILED);
}

// A frame buffer without a unit step where the layouts expect one would be addressed outside itself.
TEST(DlDisplayOpen, FrameBufferTheLayoutsCannotAddressIsRefused) {
    panel::PanelConfig columns = Panel(64, 48);
    columns.xPitch = 96; // columns contiguous, yet both pitches positive
    columns.yPitch = 2;
    Rig rig(columns);
    EXPECT_EQ(rig.Open(), DLERR_DISPLAYFAILED);
    // A refused open must leave the device marked as closed.
    EXPECT_EQ(rig.context.Device()->open, 0);
}

TEST(DlDisplayOpen, WaysToTheFrameBufferAndRefusals) {
    {
        Rig rig(Panel(480, 640));
        EXPECT_EQ(rig.Open(0), DLERR_DISPLAYFAILED); // large: falls back to the table, which has nothing
        EXPECT_EQ(rig.context.Device()->open, 0);
        // The same display opens after the failed attempt, so a refusal leaves nothing behind that
        // blocks a second try.
        ASSERT_EQ(rig.Open(kDlOpenLargeRawFrameBuffer), DL_OK);
        EXPECT_EQ(rig.context.Device()->rawFrameBuffer, 1);
        EXPECT_EQ(rig.display.GetWidth(), 480);
        EXPECT_EQ(rig.display.GetFlags() & kDlBackBufferMode, kDlBackBufferMode);
        EXPECT_EQ(rig.Open(), DLERR_ALREADYOPEN);
        ASSERT_NE(rig.display.GetBackBuffer(), nullptr);
        // The back buffer starts out black, so presenting before any drawing shows no leftover
        // memory.
        EXPECT_EQ(ReadPicture(*rig.display.GetBackBuffer()), std::vector<uint16_t>(480 * 640, kBlack));
        // The display's pixels belong to the panel, so it can't be created as an ordinary surface.
        EXPECT_EQ(rig.display.Create(0, 4, 4), DLERR_DISPLAYSURFACE);
    }
    struct Case {
        const char* name;
        panel::PanelConfig config;
        int32_t result;
    };
    panel::PanelConfig old = Panel(240, 320), noRaw = Panel(240, 320);
    old.osVersion = 420;
    noRaw.rawFrameBuffer = false;
    // No flag is passed here: a panel of 240 by 320 opens through the raw frame buffer without it,
    // unless the system version is too old or the panel offers no such buffer.
    for (const Case& c : {Case{"version 4.20", old, DLERR_DISPLAYFAILED}, Case{"no raw buffer", noRaw, DLERR_DISPLAYFAILED},
                          Case{"small raw buffer", Panel(240, 320), DL_OK}}) {
        Rig rig(c.config);
        EXPECT_EQ(rig.Open(0), c.result) << c.name;
    }
    Rig rig(Panel(240, 320));
    // A handle that belongs to no window is refused, and so is a depth of 8 bits. A depth of 0 is
    // accepted, and the last call also shows that the refusals before it did not leave the display
    // half open.
    EXPECT_EQ(rig.display.Open(0, rig.window + 1000, 0, 0, 0, 0, 0, 16), E_INVALIDARG);
    EXPECT_EQ(rig.display.Open(0, rig.window, 0, 0, 0, 0, 0, 8), E_INVALIDARG);
    EXPECT_EQ(rig.display.Open(0, rig.window, 0, 0, 0, 0, 0, 0), DL_OK);
}

TEST(DlDisplayOpen, NativeRotationAndRgb555Panel) {
    panel::PanelConfig turned = Panel(240, 320);
    turned.rotation = panel::kRotation90;
    turned.rgb555 = true;
    Rig rig(turned);
    ASSERT_EQ(rig.Open(), DL_OK);
    const DlDevice& device = *rig.context.Device();
    // The panel's own rotation becomes both the native and the current orientation, so the logical
    // size is swapped to 320 by 240.
    EXPECT_EQ(device.nativeOrientation, kDlOrient90);
    EXPECT_EQ(device.currentOrientation, kDlOrient90);
    EXPECT_EQ(device.properties.formatFlags, kDlFormatRgb555 | kDlFormatDirect);
    EXPECT_EQ(rig.display.GetWidth(), 320);
    EXPECT_EQ(rig.display.GetHeight(), 240);
    // Presenting moves words whatever their format.
    WritePicture(*rig.display.GetBackBuffer(), PatternPicture(320, 240));
    EXPECT_EQ(rig.display.Present(), DL_OK);
}

TEST(DlDisplayOrientation, CodesBeforeAndWhileOpen) {
    Rig rig(Panel(240, 320));
    EXPECT_EQ(rig.display.SetOrientation(0x10), DLERR_BADORIENTATION);
    // An accepted code need not change anything: after 3 the current orientation is still the
    // default.
    EXPECT_EQ(rig.display.SetOrientation(3), DL_OK);
    EXPECT_EQ(rig.context.Device()->currentOrientation, kDlOrient0);
    // Before opening only the code is kept; opening through the raw frame buffer takes the panel's
    // own rotation instead.
    ASSERT_EQ(rig.display.SetOrientation(kDlOrient90), DL_OK);
    EXPECT_EQ(rig.context.Device()->requestedOrientation, kDlOrient90);
    ASSERT_EQ(rig.Open(), DL_OK);
    EXPECT_EQ(rig.context.Device()->currentOrientation, kDlOrient0);
    EXPECT_EQ(rig.display.GetWidth(), 240);
    ASSERT_EQ(rig.display.SetOrientation(0x18), DL_OK); // the low four bits count
    EXPECT_EQ(rig.display.GetWidth(), 240);
    // Turning by 180 degrees keeps the size, but the back buffer must carry the new stamp, or
    // copies into it would be refused as incompatible.
    EXPECT_EQ(rig.display.GetBackBuffer()->GetHeight(), 320);
    EXPECT_EQ(rig.display.GetBackBuffer()->GetStamp(), kDlOrient180);
    DlLockInfo info;
    ASSERT_EQ(rig.display.Lock(&info), DL_OK);
    // While the display is locked the caller holds a pointer laid out for the present orientation,
    // so turning and presenting are both refused until Unlock.
    EXPECT_EQ(rig.display.SetOrientation(kDlOrient0), DLERR_LOCKED);
    EXPECT_EQ(rig.display.Present(), DLERR_LOCKED);
    rig.display.Unlock();
}

TEST(DlDisplayOrientation, MapPointTurnsIntoTheNativePicture) {
    struct Case {
        int32_t panelWidth, panelHeight, requested;
        RectPoint expected;
    };
    for (const Case& c : {Case{240, 320, kDlOrient90, {299, 10}}, Case{320, 240, kDlOrient180, {309, 219}},
                          Case{240, 320, kDlOrient270, {20, 229}}, Case{320, 240, kDlOrient0, {10, 20}}}) {
        Rig rig(Panel(c.panelWidth, c.panelHeight));
        RectPoint p{10, 20};
        // The refused call must leave the point as it was, because the same point is mapped again
        // once the display is open.
        EXPECT_EQ(rig.display.MapPoint(&p), DLERR_NOPIXELS);
        ASSERT_EQ(rig.Open(), DL_OK);
        ASSERT_EQ(rig.display.SetOrientation(c.requested), DL_OK);
        ASSERT_EQ(rig.display.MapPoint(&p), DL_OK);
        EXPECT_EQ(p.x, c.expected.x) << c.requested;
        EXPECT_EQ(p.y, c.expected.y) << c.requested;
        EXPECT_EQ(rig.display.MapPoint(nullptr), E_INVALIDARG);
    }
}

TEST(DlDisplayPresent, DestroyedWindowLeavesThePanelAlone) {
    Rig rig(Panel(64, 48));
    ASSERT_EQ(rig.Open(), DL_OK);
    DlSurface* back = rig.display.GetBackBuffer();
    // White on a black panel, so any pixel that reached the panel after the window was gone would
    // show in the comparison below.
    ASSERT_EQ(back->FillRect(nullptr, 0x00FFFFFF, 0, nullptr), DL_OK);
    win::DestroyWindowObject(rig.window);
    // Once the window is destroyed the back buffer is no longer handed out, so the pointer taken
    // earlier is not used again.
    EXPECT_EQ(rig.display.GetBackBuffer(), nullptr);
    EXPECT_EQ(rig.display.Present(), DLERR_NOPIXELS);
    EXPECT_EQ(NativePicture(), std::vector<uint16_t>(64 * 48, kBlack));
    rig.display.Close();
    // After Close the result is the same as with a destroyed window, and the device has forgotten
    // the window handle.
    EXPECT_EQ(rig.display.Present(), DLERR_NOPIXELS);
    EXPECT_EQ(rig.context.Device()->window, win::kNoWindow);
}

// A picture drawn into the back buffer reaches the panel turned by the orientation, the same way
// whichever way the panel's memory runs; the gallery shows a card under each code on each panel.
TEST(DlDisplayPresent, BackBufferReachesThePanelTurnedOnEveryPanel) {
    constexpr int32_t kW = 64, kH = 48;
    const int32_t codes[] = {kDlOrient0, kDlOrient90, kDlOrient270, kDlOrient180};
    std::vector<uint16_t> sheet(size_t(4 * kW) * size_t(4 * kH));
    // The pictures from the first panel, one for each orientation, serve as the reference for the
    // other three.
    std::vector<std::vector<uint16_t>> firstPanel(4);
    for (size_t row = 0; row < 4; ++row) {
        const PitchSigns signs = kPitchSigns[row];
        // Panels whose pitches differ in sign are mounted turned: their columns are contiguous.
        panel::PanelConfig config = Panel(kW, kH);
        const bool columns = signs.x != signs.y;
        // On a panel of 64 by 48 with an x sign of 1 and a y sign of -1 this gives pitches of 96
        // and -2 bytes: neighbours in a column are adjacent, and a step in x skips a column of 48
        // pixels.
        config.xPitch = signs.x * (columns ? kH * 2 : 2);
        config.yPitch = signs.y * (columns ? 2 : kW * 2);
        for (size_t col = 0; col < 4; ++col) {
            SCOPED_TRACE(LayoutName(signs, codes[col]));
            Rig rig(config);
            ASSERT_EQ(rig.Open(), DL_OK);
            ASSERT_EQ(rig.display.SetOrientation(codes[col]), DL_OK);
            DlSurface* back = rig.display.GetBackBuffer();
            ASSERT_NE(back, nullptr);
            DrawTestCard(*back);
            // Read by logical coordinates before presenting, so the comparison doesn't depend on
            // how the back buffer is laid out. At a quarter turn this picture is 48 wide and 64
            // high, hence the factor kH in its index below.
            const std::vector<uint16_t> logical = ReadPicture(*back);
            ASSERT_EQ(rig.display.Present(), DL_OK);
            const std::vector<uint16_t> native = NativePicture();
            // Native (0, 0) must show logical (47, 0), the top right corner. Just this code and
            // the unturned one are compared with the logical picture; the other two are compared
            // between panels and can be seen in the gallery.
            if (codes[col] == kDlOrient90) {
                // A quarter turn: native (c, r) shows logical (kH - 1 - r, c).
                for (int32_t r = 0; r < kH; ++r)
                    for (int32_t c = 0; c < kW; ++c)
                        ASSERT_EQ(native[size_t(r * kW + c)], logical[size_t(c * kH + (kH - 1 - r))]) << c << "," << r;
            }
            if (codes[col] == kDlOrient0) {
                EXPECT_EQ(native, logical);
            }
            // The first panel sets the reference and the later ones must match it pixel for pixel,
            // although their memory runs in other directions.
            if (row == 0) {
                firstPanel[col] = native;
            } else {
                EXPECT_EQ(native, firstPanel[col]);
            }
            // Each result goes into its own cell of the sheet, with panels as rows and
            // orientations as columns.
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x)
                    sheet[(row * kH + size_t(y)) * size_t(4 * kW) + col * kW + size_t(x)] = native[size_t(y * kW + x)];
        }
    }
    EXPECT_TRUE(testsupport::WriteGalleryRgb565("display_orient.png", sheet, 4 * kW, 4 * kH));
}

TEST(DlPanel, ScreenSpecs) {
    struct Case {
        const char* text;
        bool ok;
        int32_t w, h;
        bool rgb555;
        int32_t rotation;
    };
    // Format and rotation may follow the size in either order, and without them the panel is
    // RGB565 and unturned. A missing height, a width of zero, an unknown rotation and a stray
    // separator at the end are refused.
    const Case cases[] = {{"800x480", true, 800, 480, false, panel::kRotation0},
                          {"240x320:555:rot90", true, 240, 320, true, panel::kRotation90},
                          {"320x240:rot270:565", true, 320, 240, false, panel::kRotation270},
                          {"800", false, 0, 0, false, 0},
                          {"0x10", false, 0, 0, false, 0},
                          {"10x10:rot45", false, 0, 0, false, 0},
                          {"10x10x", false, 0, 0, false, 0}};
    for (const Case& c : cases) {
        panel::PanelConfig config;
        EXPECT_EQ(panel::ParseScreenSpec(c.text, &config), c.ok) << c.text;
        // After a refusal the contents of the config are not looked at, so the parser is free to
        // leave anything there.
        if (!c.ok) continue;
        EXPECT_EQ(config.width, c.w) << c.text;
        EXPECT_EQ(config.height, c.h) << c.text;
        EXPECT_EQ(config.rgb555, c.rgb555) << c.text;
        EXPECT_EQ(config.rotation, c.rotation) << c.text;
    }
    // Pitches that give two pixels one place are refused.
    panel::PanelConfig overlapping = Panel(10, 10);
    // With both pitches at 2 bytes, pixels (1, 0) and (0, 1) would lie at the same offset.
    overlapping.yPitch = 2;
    EXPECT_FALSE(panel::SetPanel(overlapping));
    panel::RawFrameBufferInfo raw;
    ASSERT_TRUE(panel::SetPanel(Panel(10, 10)));
    // An output size of 8 bytes is too small for the structure and gives -1; the full size gives 1
    // and fills it in.
    EXPECT_EQ(panel::ExtEscape(nullptr, panel::kEscapeGetRawFrameBuffer, 0, nullptr, 8, &raw), -1);
    EXPECT_EQ(panel::ExtEscape(nullptr, panel::kEscapeGetRawFrameBuffer, 0, nullptr, int32_t(sizeof raw), &raw), 1);
    EXPECT_EQ(raw.width, 10);
    // Strides are in bytes: 10 pixels of two bytes each.
    EXPECT_EQ(raw.yStride, 20);
    EXPECT_EQ(raw.format, panel::kRawFormatRgb565);
}
