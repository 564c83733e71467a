/*
 * Opens the frame buffer, describes it as memory steps per logical pixel, and shows the back
 * buffer by copying it there. Opening gets the properties and the frame pointer from the fixed
 * model, the raw escape or the access table, checks that the layout formulas can address such a
 * buffer, and only then marks the device open and creates the back buffer. Size, steps and origin
 * follow from the device's properties and current orientation, so a turn recomputes them for both
 * surfaces. The device's rawFrameBuffer and accessOpened marks decide whether presenting and
 * closing go through the access table.
 */
#include "grfxengine/displaylib/DlDisplay.h"

#include <string>

#include "platform/display/Panel.h"

namespace {

namespace gdi = platform::display;

// The one device model whose frame buffer lies at a fixed place, told by its OEM information text.
constexpr char16_t kFixedModelOem[] = u"Compaq iPAQ H38";
// The length of the text above without its terminator, so that only the beginning of the OEM text
// is compared and whatever follows it may differ.
constexpr size_t kFixedModelOemChars = 15;
constexpr uint32_t kOemInfoBytes = 200;
// One pixel to the right lies 320 pixels back in memory and one pixel down is the next one, so
// each screen column is contiguous.
constexpr DlDisplayProperties kFixedModel{240, 320, -640, 2, 16,
                                          kDlFormatRgb565 | kDlFormatDirect | kDlFormatLandscape};
// Displays above this many pixels a side use the raw frame buffer only when the caller allows it.
constexpr int32_t kSmallDisplaySide = 320;
constexpr int32_t kBitsPerPixel = 16;
constexpr int32_t kBytesPerPixel = 2;
constexpr uint32_t kRawFormatFlags555 = kDlFormatRgb555 | kDlFormatDirect;
constexpr uint32_t kRawFormatFlags565 = kDlFormatRgb565 | kDlFormatDirect;

int32_t Degrees(int32_t code) {
    switch (code) {
    case kDlOrient90:
        return 90;
    case kDlOrient180:
        return 180;
    case kDlOrient270:
        return 270;
    default:
        return 0;
    }
}

bool IsOrientation(int32_t code) {
    return code == kDlOrient0 || code == kDlOrient90 || code == kDlOrient270 || code == kDlOrient180;
}

int32_t OpenBuiltIn(platform::window::HWND, uint32_t) {
    return 1;
}
int32_t Succeed() {
    return 1;
}
void* NoFramePointer() {
    return nullptr;
}
// Zero bits per pixel makes Open refuse the display, so the built-in table by itself does not lead
// to an open one.
DlDisplayProperties NoProperties() {
    return DlDisplayProperties{};
}

// The layouts assume the frame buffer's unit step: along x when both pitches have the same sign,
// along y when they differ (panels mounted turned). Any other buffer would be addressed outside itself.
bool LayoutFits(const DlDisplayProperties& p) {
    // Pitches of -640 and 2 bytes give a = -320 and b = 1: the signs differ and b is the unit
    // step, so the buffer fits. Pitches of 2 and -480 give 1 and -240 and are refused.
    const int32_t a = p.xPitch / kBytesPerPixel, b = p.yPitch / kBytesPerPixel;
    if (a == 0 || b == 0 || p.width <= 0 || p.height <= 0) return false;
    return ((a > 0) == (b > 0)) ? (a == 1 || a == -1) : (b == 1 || b == -1);
}

// Asks the driver anew on each call and keeps nothing; info is to be used only when this returns
// true.
bool ReadRawFrameBuffer(gdi::RawFrameBufferInfo* info) {
    gdi::HDC screen = gdi::GetScreenDc();
    if (screen == nullptr) return false;
    const int32_t answered = gdi::ExtEscape(screen, gdi::kEscapeGetRawFrameBuffer, 0, nullptr, int32_t(sizeof *info), info);
    gdi::ReleaseScreenDc(screen);
    return answered > 0;
}

} // namespace

DlDisplayAccess& DisplayAccessTable() {
    static DlDisplayAccess table;
    return table;
}

// Fills the table only once, so entries replaced after the first call survive later openings.
int32_t BindDisplayAccess() {
    DlDisplayAccess& table = DisplayAccessTable();
    if (table.bound) return 0;
    table.openDisplay = OpenBuiltIn;
    table.closeDisplay = Succeed;
    table.beginDraw = NoFramePointer;
    table.endDraw = Succeed;
    table.displayProperties = NoProperties;
    table.isDisplayDramBuffer = Succeed;
    table.bound = true;
    return 0;
}

DlDisplay::DlDisplay(DlContext* owner) : DlSurface(owner), m_backBuffer(owner) {
    m_kind = kDlKindDisplay;
}

DlDisplay::~DlDisplay() {
    Close();
}

// A 240 x 320 panel turned by 90 or 270 degrees becomes 320 x 240 logical pixels, while the buffer
// size stays 153600 bytes either way.
void DlDisplay::SizeForOrientation() {
    const DlDisplayProperties& p = Device()->properties;
    const bool turned = Device()->currentOrientation == kDlOrient90 || Device()->currentOrientation == kDlOrient270;
    m_width = turned ? p.height : p.width;
    m_height = turned ? p.width : p.height;
    m_bufferSize = uint64_t(p.width) * uint64_t(p.height) * kBytesPerPixel;
}

// The frame pointer addresses the panel's native top-left pixel, but m_pixels must be the lowest
// address of the buffer, from which the layout's origin counts. For the fixed model the difference
// is 239 * 320 = 76480 pixels. A null frame pointer stays null instead of being offset.
void DlDisplay::PointAtFrame(uint16_t* framePointer) {
    const DlDisplayProperties& p = Device()->properties;
    m_pixels = framePointer == nullptr
                   ? nullptr
                   : framePointer - MemoryStartOffset(p, p.xPitch / kBytesPerPixel, p.yPitch / kBytesPerPixel);
}

int32_t DlDisplay::Open(uint32_t flags, platform::window::HWND window, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t bitsPerPixel) {
    DlDevice* device = Device();
    if (device == nullptr || !platform::window::IsWindow(window)) return E_INVALIDARG;
    if (bitsPerPixel != 0 && bitsPerPixel != kBitsPerPixel) return E_INVALIDARG;
    if (device->open) return DLERR_ALREADYOPEN;
    if (BindDisplayAccess() < 0) return DLERR_NODISPLAYINTERFACE;
    DlDisplayAccess& table = DisplayAccessTable();

    char16_t oem[kOemInfoBytes / sizeof(char16_t)] = {};
    gdi::GetOemInfo(oem, kOemInfoBytes);
    const bool fixedModel = std::char_traits<char16_t>::compare(oem, kFixedModelOem, kFixedModelOemChars) == 0;
    uint16_t* framePointer = nullptr;
    device->deviceQuirk = fixedModel ? 1 : 0;
    if (fixedModel) {
        device->properties = kFixedModel;
        framePointer = gdi::FixedFramePointer(kFixedModel.width, kFixedModel.height, kFixedModel.xPitch,
                                              kFixedModel.yPitch);
        // Here the model's frame buffer is the panel's, and only a panel of its shape can stand in.
        if (framePointer == nullptr) return DLERR_DISPLAYFAILED;
    } else {
        if (OpenAccess(flags, window) == 0) return DLERR_DISPLAYFAILED;
        device->properties = GetDisplayProperties();
        if (device->properties.bitsPerPixel != kBitsPerPixel) {
            // The raw path never opened the table's display, so only the other path has something
            // to close.
            if (!device->rawFrameBuffer) table.closeDisplay();
            return DLERR_DISPLAYFAILED;
        }
        if (!device->rawFrameBuffer) table.isDisplayDramBuffer();
        framePointer = GetFramePointer();
    }

    // Must come before the layout is computed, since the origin formulas take one of the two
    // pitches to be a single pixel.
    if (!LayoutFits(device->properties)) {
        if (!fixedModel && !device->rawFrameBuffer) table.closeDisplay();
        return DLERR_DISPLAYFAILED;
    }
    SizeForOrientation();
    ComputeDisplayLayout(device->properties.xPitch / kBytesPerPixel, device->properties.yPitch / kBytesPerPixel);
    // These marks are set before the back buffer is created, because Close, called if that fails,
    // closes the access table only for a device marked open with its access opened.
    device->accessOpened = fixedModel ? 0 : 1;
    device->window = window;
    device->open = 1;
    m_flags |= kDlBackBufferMode;
    int32_t result = m_backBuffer.Create(kDlClear | kDlSystemMemory, m_width, m_height);
    if (result != DL_OK) {
        Close();
        return result;
    }
    PointAtFrame(framePointer);
    m_backBuffer.FillRect(nullptr, 0, 0, nullptr);
    return DL_OK;
}

// Returns zero on failure. The raw frame buffer is preferred; an OS without the escape, an
// unusable answer or a large panel without the caller's flag falls back to the table's
// openDisplay.
int32_t DlDisplay::OpenAccess(uint32_t flags, platform::window::HWND window) {
    DlDevice* device = Device();
    DlDisplayAccess& table = DisplayAccessTable();
    // Each opening decides afresh how the display is reached.
    device->rawFrameBuffer = 0;
    if (gdi::GetOsVersionNumber() < kDlRawFrameBufferVersion) return table.openDisplay(window, 1);
    gdi::RawFrameBufferInfo raw;
    const bool usable = ReadRawFrameBuffer(&raw) && raw.bitsPerPixel == kBitsPerPixel && raw.framePointer != nullptr &&
                        raw.xStride != 0 && raw.yStride != 0 && raw.width != 0 && raw.height != 0;
    if (!usable) return table.openDisplay(window, 1);
    // One long side is enough: 240 x 320 passes without the flag, 320 x 480 needs it.
    if ((raw.width > kSmallDisplaySide || raw.height > kSmallDisplaySide) && !(flags & kDlOpenLargeRawFrameBuffer))
        return table.openDisplay(window, 1);
    device->rawFrameBuffer = 1;
    int32_t rotation = gdi::kRotation0;
    if (gdi::QueryDisplayRotation(&rotation)) {
        int32_t code = 0;
        switch (rotation) {
        case gdi::kRotation0:
            code = kDlOrient0;
            break;
        case gdi::kRotation90:
            code = kDlOrient90;
            break;
        case gdi::kRotation180:
            code = kDlOrient180;
            break;
        case gdi::kRotation270:
            code = kDlOrient270;
            break;
        default:
            break;
        }
        // All three orientations start out equal, so MapPoint changes nothing until SetOrientation
        // is called. An unknown or unavailable rotation leaves the former values in place.
        if (code != 0) device->currentOrientation = device->requestedOrientation = device->nativeOrientation = code;
    }
    return 1;
}

// A failed read gives all zeros, which Open then refuses for not having 16 bits per pixel.
DlDisplayProperties DlDisplay::GetDisplayProperties() {
    if (!Device()->rawFrameBuffer) return DisplayAccessTable().displayProperties();
    gdi::RawFrameBufferInfo raw;
    if (!ReadRawFrameBuffer(&raw)) return DlDisplayProperties{};
    return DlDisplayProperties{raw.width,
                               raw.height,
                               raw.xStride,
                               raw.yStride,
                               raw.bitsPerPixel,
                               raw.format == gdi::kRawFormatRgb555 ? kRawFormatFlags555 : kRawFormatFlags565};
}

uint16_t* DlDisplay::GetFramePointer() {
    if (!Device()->rawFrameBuffer) return static_cast<uint16_t*>(DisplayAccessTable().beginDraw());
    gdi::RawFrameBufferInfo raw;
    return ReadRawFrameBuffer(&raw) ? static_cast<uint16_t*>(raw.framePointer) : nullptr;
}

// Finds the steps and the origin of logical pixel (0, 0), in pixels from the lowest address. The
// signs of the pitches choose the row and the orientation the column. The fixed model (a = -320, b
// = 1) upright gets steps -320 and 1 and origin 76480; at kDlOrient90 it gets steps -1 and -320
// and origin 76799, the last pixel of the buffer.
void DlDisplay::ComputeDisplayLayout(int32_t a, int32_t b) {
    const int32_t code = Device()->currentOrientation;
    const int64_t w = Device()->properties.width, h = Device()->properties.height;
    m_stamp = code;
    m_xStep = m_yStep = 0;
    m_origin = 0;
    const int row = a > 0 && b < 0 ? 0 : a < 0 && b > 0 ? 1 : a > 0 && b > 0 ? 2 : a < 0 && b < 0 ? 3 : -1;
    const int column = code == kDlOrient0     ? 0
                       : code == kDlOrient90  ? 1
                       : code == kDlOrient270 ? 2
                       : code == kDlOrient180 ? 3
                                              : -1;
    // A zero pitch or an unknown code leaves steps and origin at zero, though the stamp already
    // holds the code.
    if (row < 0 || column < 0) return;
    // Steps are the same on every row: the orientation turns (a, b) about.
    const int32_t xSteps[4] = {a, -b, b, -a}, ySteps[4] = {b, a, -a, -b};
    // Columns run in the order 0, 90, 270, 180 degrees, matching the steps above. The unit pitch
    // is written out as 1, which is why h - 1 or w - 1 stands without a factor.
    const int64_t origins[4][4] = {
        {h - 1, 0, (w - 1) * a + h - 1, (w - 1) * a},
        {-(w - 1) * a, h - 1 - (w - 1) * a, 0, h - 1},
        {0, (h - 1) * b, w - 1, (h - 1) * b + w - 1},
        {w - 1 - (h - 1) * b, w - 1, -(h - 1) * b, 0},
    };
    m_xStep = xSteps[column];
    m_yStep = ySteps[column];
    m_origin = origins[row][column];
}

// Must agree with the upright column of the origin table in ComputeDisplayLayout: PointAtFrame
// subtracts this value and the origins count from the result.
int64_t DlDisplay::MemoryStartOffset(const DlDisplayProperties& p, int32_t a, int32_t b) {
    const int64_t w = p.width, h = p.height;
    if (a > 0 && b < 0) return h - 1;
    if (a < 0 && b > 0) return -(w - 1) * a;
    if (a > 0 && b > 0) return 0;
    if (a < 0 && b < 0) return w - 1 - (h - 1) * b;
    return 0;
}

int32_t DlDisplay::SetOrientation(int32_t code) {
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if ((code & 0xF) == 0) return DLERR_BADORIENTATION;
    code &= 0xF;
    // A mixed code such as 3 is accepted without effect; only a code whose low four bits are all
    // clear is an error.
    if (!IsOrientation(code)) return DL_OK;
    DlDevice* device = Device();
    device->requestedOrientation = device->currentOrientation = code;
    SizeForOrientation();
    if (device->open) {
        ComputeDisplayLayout(device->properties.xPitch / kBytesPerPixel, device->properties.yPitch / kBytesPerPixel);
        // The back buffer has to turn together with the frame buffer, because Present copies
        // between the two with the same logical coordinates.
        m_backBuffer.m_width = m_width;
        m_backBuffer.m_height = m_height;
        ComputeLayout(*device, &m_backBuffer);
    }
    return DL_OK;
}

int32_t DlDisplay::Present() {
    DlDevice* device = Device();
    if (!device->open) return DLERR_NOPIXELS;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if (!platform::window::IsWindow(device->window)) return DLERR_NOPIXELS;
    int32_t result = DL_OK;
    if (m_flags & kDlBackBufferMode) result = CopyRect(0, 0, &m_backBuffer, nullptr, 0, nullptr);
    // The copy has to be finished before endDraw gives the frame back. The pointer is then fetched
    // again for the next frame, on the raw path as well; the fixed model has accessOpened at 0 and
    // keeps its pointer.
    if (device->accessOpened && !device->rawFrameBuffer) DisplayAccessTable().endDraw();
    if (device->accessOpened) PointAtFrame(GetFramePointer());
    // Whatever shows the panel on the desktop takes the new frame.
    if (result == DL_OK) gdi::NotifyFramePresented();
    return result;
}

int32_t DlDisplay::Close() {
    DlDevice* device = Device();
    if (device == nullptr) return DL_OK;
    // Read before the mark is cleared, so that a second Close does not close the access table
    // again.
    const bool wasOpen = device->open != 0;
    device->open = 0;
    Reset();
    m_backBuffer.Reset();
    m_kind = kDlKindDisplay;
    if (wasOpen && device->accessOpened && !device->rawFrameBuffer && DisplayAccessTable().bound)
        DisplayAccessTable().closeDisplay();
    device->window = platform::window::kNoWindow;
    device->accessOpened = 0;
    return DL_OK;
}

int32_t DlDisplay::MapPoint(RectPoint* point) {
    if (point == nullptr) return E_INVALIDARG;
    const DlDevice* device = Device();
    if (!device->open) return DLERR_NOPIXELS;
    // Adding 360 keeps the remainder from going negative: requested 0 and native 90 give 270.
    const int32_t turn = (Degrees(device->requestedOrientation) - Degrees(device->nativeOrientation) + 360) % 360;
    const int32_t x = point->x, y = point->y;
    switch (turn) {
    case 180:
        *point = {m_width - 1 - x, m_height - 1 - y};
        break;
    case 90:
        *point = {m_width - 1 - y, x};
        break;
    case 270:
        *point = {y, m_height - 1 - x};
        break;
    default:
        break;
    }
    return DL_OK;
}

DlSurface* DlDisplay::GetBackBuffer() {
    const DlDevice* device = Device();
    if (!device->open || !platform::window::IsWindow(device->window)) return nullptr;
    return &m_backBuffer;
}
