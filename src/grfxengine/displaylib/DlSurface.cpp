/*
 * Manages the pixel buffer behind a surface: allocation or reuse, layout for the current
 * orientation, loading from images, swapping, and the ways callers reach the pixels. Create stores
 * flags and size, then ComputeLayout sets the origin, steps and orientation stamp through which
 * PixelAddress finds a pixel. CheckSurface compares that stamp with the device and also tests the
 * locked bit in m_flags. Lock and GetDC both set that bit, and it must be cleared by the matching
 * Unlock or ReleaseDC before other operations are accepted. A non-null m_dibPixels tells a lent
 * device context from a plain lock.
 */
#include "grfxengine/displaylib/DlSurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dqorutil/CHeap.h"
#include "dqorutil/DevicePath.h"
#include "dqorutil/ProgramDirectory.h"
#include "grfxengine/displaylib/DlImageDecode.h"
#include "platform/fs/DeviceFiles.h"

namespace {

// Red and green sit differently in the two 16-bit formats, green having six bits in 565 and five
// in 555; blue is the low five bits in both.
constexpr uint32_t kDibRed565 = 0xF800, kDibGreen565 = 0x07E0, kDibRed555 = 0x7C00, kDibGreen555 = 0x03E0,
                   kDibBlue = 0x001F;
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kColon = u':';
// Room for the program's folder as the device names it.
constexpr int32_t kProgramFolderBytes = 4096;

// Rounds up to an even number: 5 becomes 6, while 6 and 0 stay. Buffer sizes, layout steps and DIB
// rows all depend on this same rounding.
int64_t EvenUp(int64_t side) {
    return (side + 1) & ~int64_t(1);
}

bool DisplayOpen(const DlDevice* device) {
    return device != nullptr && device->open != 0;
}

// Counts characters before the terminator; the text must not be null.
size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace

DlSurface::DlSurface(DlContext* owner) : m_owner(owner) {}

DlSurface::~DlSurface() {
    Reset();
}

// Returns the surface to its unallocated state. Anything drawn into a lent device context is
// dropped, not copied back; only ReleaseDC does that.
int32_t DlSurface::Reset() {
    // Only memory surfaces own their pixels, so a display surface's buffer is left alone. This has
    // to run before m_kind and m_pixels are overwritten below.
    if (m_kind == kDlKindMemory && m_pixels != nullptr) ProgramFree(m_pixels);
    if (m_dibPixels != nullptr) {
        // The context goes first because GDI does not delete a bitmap that is still selected into
        // one.
        platform::display::DeleteDc(m_dc);
        platform::display::DeleteBitmap(m_dib);
    }
    m_flags = 0;
    m_width = m_height = 0;
    m_xStep = m_yStep = 0;
    m_origin = 0;
    m_bufferSize = 0;
    ClearClip();
    m_video = nullptr;
    m_pixels = nullptr;
    m_dc = nullptr;
    m_dib = nullptr;
    m_dibPixels = nullptr;
    m_kind = kDlKindMemory;
    m_stamp = kDlOrient0;
    return DL_OK;
}

// Turns orientation and pitch signs into the steps and origin of the surface. Width and height
// must already be set, and the buffer must hold both sides rounded up to even.
void DlSurface::ComputeLayout(const DlDevice& device, DlSurface* surface) {
    const int32_t code = device.currentOrientation;
    // The stamp records which orientation the layout was made for; CheckSurface refuses the
    // surface once the device reports another.
    surface->m_stamp = code;
    surface->m_xStep = surface->m_yStep = 0;
    surface->m_origin = 0;
    const bool turned = code == kDlOrient90 || code == kDlOrient270;
    // At 90 and 270 degrees the sides trade places, so a and b follow the panel's own axes and not
    // the logical ones.
    const int64_t a = turned ? surface->m_height : surface->m_width;
    const int64_t b = turned ? surface->m_width : surface->m_height;
    const int64_t a2 = EvenUp(a), b2 = EvenUp(b);
    // Only the signs of the pitches matter here; the step lengths come from the surface's own
    // rounded sides.
    const int32_t px = device.properties.xPitch, py = device.properties.yPitch;

    struct Entry {
        int64_t x, y, origin;
    };
    // Rows by pitch signs, columns by orientation code 1, 2, 4, 8.
    int row = px > 0 && py < 0 ? 0 : px < 0 && py > 0 ? 1 : px > 0 && py > 0 ? 2 : px < 0 && py < 0 ? 3 : -1;
    int column = code == kDlOrient0     ? 0
                 : code == kDlOrient90  ? 1
                 : code == kDlOrient270 ? 2
                 : code == kDlOrient180 ? 3
                                        : -1;
    // An unknown orientation or a zero pitch leaves steps and origin at 0, so every logical pixel
    // maps to the start of the buffer.
    if (row < 0 || column < 0) return;
    // Each entry holds x step, y step and the index of logical pixel (0, 0). For a 3 by 5 surface
    // in the first entry, b2 is 6, giving {6, -1, 4}: columns are stored one after another, bottom
    // to top. Pixel (0, 4) is at 0 and (2, 0) at 16, inside the 4 * 6 = 24 pixels allocated. A
    // negative step needs an origin at the far end of its axis, or addresses would fall before the
    // buffer.
    const Entry table[4][4] = {
        {{b2, -1, b - 1}, {1, b2, 0}, {-1, -b2, (a - 1) * b2 + b - 1}, {-b2, 1, (a - 1) * b2}},
        {{-b2, 1, (a - 1) * b2}, {-1, -b2, (a - 1) * b2 + b - 1}, {1, b2, 0}, {b2, -1, b - 1}},
        {{1, a2, 0}, {-a2, 1, (b - 1) * a2}, {a2, -1, a - 1}, {-1, -a2, (b - 1) * a2 + a - 1}},
        {{-1, -a2, (b - 1) * a2 + a - 1}, {a2, -1, a - 1}, {-a2, 1, (b - 1) * a2}, {1, a2, 0}},
    };
    const Entry& e = table[row][column];
    surface->m_xStep = int32_t(e.x);
    surface->m_yStep = int32_t(e.y);
    surface->m_origin = e.origin;
}

// Validates everything before touching the surface, then either keeps the present buffer or
// replaces it. Release comes through here with all zeros, so it too is refused while the surface
// is locked.
int32_t DlSurface::Create(uint32_t flags, int32_t width, int32_t height) {
    DlDevice* device = Device();
    if (!DisplayOpen(device)) return DLERR_INCOMPATIBLE;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if (m_kind == kDlKindDisplay) return DLERR_DISPLAYSURFACE;

    // This also rejects the state bits, such as kDlLocked, which callers may not set through
    // creation.
    if (flags & ~kDlCreateFlags) return E_INVALIDARG;
    if ((flags & kDlSystemMemory) && (flags & kDlVideoMemory)) return E_INVALIDARG;
    if ((flags & kDlVideoVariantA) && (flags & kDlVideoVariantB)) return E_INVALIDARG;
    if ((flags & (kDlVideoVariantA | kDlVideoVariantB)) && !(flags & kDlVideoMemory)) return E_INVALIDARG;
    if ((flags & kDlReadOnly) && (flags & kDlVideoMemory)) return E_INVALIDARG;
    if (width < 0 || height < 0 || width > kDlMaxSide || height > kDlMaxSide) return E_INVALIDARG;
    // With no memory flag given, system memory is meant. After this line exactly one of the system
    // and video bits is set.
    if ((flags & kDlMemoryFlags) == 0) flags |= kDlSystemMemory;

    // A buffer can be kept for the same size or for swapped sides: 240 by 320 and 320 by 240 need
    // the same number of bytes, so m_bufferSize stays valid.
    const bool reusable = m_pixels != nullptr && width != 0 && height != 0 &&
                          (flags & kDlMemoryFlags) == (m_flags & kDlMemoryFlags) && (flags & kDlSystemMemory);
    const bool sameSize = reusable && width == m_width && height == m_height;
    const bool transposed = reusable && width == m_height && height == m_width;
    if (sameSize || transposed) {
        // The clip was cut to the old width and height, so it cannot outlive a change of sides.
        // With an unchanged size it is kept.
        if (transposed && !sameSize) ClearClip();
        m_flags = flags;
        m_width = width;
        m_height = height;
        // Needed even at the same size, because the display may have turned since the last layout.
        // Without kDlClear the old pixel values stay in the buffer.
        ComputeLayout(*device, this);
        if (flags & kDlClear) std::memset(m_pixels, 0, size_t(m_bufferSize));
        return DL_OK;
    }

    // The old block is freed before a new one is requested, so a failure after this point leaves
    // the surface empty.
    Reset();
    if (width == 0 && height == 0) return DL_OK;
    if (!(flags & kDlSystemMemory)) return DLERR_UNSUPPORTEDMEMORY;
    // 64 bits are needed: at the largest sides the product passes 2^32. A 5 by 3 surface takes 6 *
    // 4 * 2 = 48 bytes.
    const uint64_t bytes = uint64_t(EvenUp(width)) * uint64_t(EvenUp(height)) * sizeof(uint16_t);
    // A surface with one side 0 still gets a block of its own, so "has pixels" stays one test.
    void* block = AllocBlock(size_t(std::max<uint64_t>(bytes, sizeof(uint32_t))), "DlSurface", true, false);
    if (block == nullptr) return E_OUTOFMEMORY;
    m_pixels = static_cast<uint16_t*>(block);
    m_bufferSize = bytes;
    m_flags = flags;
    m_width = width;
    m_height = height;
    ComputeLayout(*device, this);
    if (flags & kDlClear) std::memset(m_pixels, 0, size_t(bytes));
    return DL_OK;
}

int32_t DlSurface::CreateFromMemory(uint32_t flags, const void* data, uint32_t size) {
    if (data == nullptr || size == 0) return E_INVALIDARG;
    if (!DisplayOpen(Device())) return DLERR_INCOMPATIBLE;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if (m_kind == kDlKindDisplay) return DLERR_DISPLAYSURFACE;
    return DecodeImage(*Device(), flags, this, static_cast<const uint8_t*>(data), size);
}

// Checks the surface before any file is opened, then maps the whole file and decodes from the
// mapping.
int32_t DlSurface::CreateFromFile(uint32_t flags, const char16_t* path) {
    if (path == nullptr) return E_INVALIDARG;
    if (!DisplayOpen(Device())) return DLERR_INCOMPATIBLE;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if (m_kind == kDlKindDisplay) return DLERR_DISPLAYSURFACE;
    char16_t resolved[kDlMaxPath];
    int32_t result = ResolvePath(resolved, path);
    if (result != DL_OK) return result;
    DlMappedFile file;
    result = OpenMappedFile(&file, resolved);
    if (result != DL_OK) {
        CloseMappedFile(&file);
        return result;
    }
    // The decoders take sizes in 32 bits; a larger file is no picture they could hold.
    if (file.size > UINT32_MAX) {
        CloseMappedFile(&file);
        return DLERR_BADIMAGE;
    }
    result = DecodeImage(*Device(), flags, this, static_cast<const uint8_t*>(file.view), uint32_t(file.size));
    // The decoder reads straight from the view, so it may be unmapped only after decoding has
    // returned.
    CloseMappedFile(&file);
    return result;
}

// Creates this surface with the source's flags and size, then fills it with an ordinary CopyRect.
int32_t DlSurface::CreateCopy(const DlSurface* source) {
    if (source == nullptr) return E_INVALIDARG;
    if (source->m_pixels == nullptr) return DLERR_NOPIXELS;
    if (source->m_flags & kDlLocked) return DLERR_LOCKED;
    // The flags are passed on, so a read-only source would give a destination that CopyRect must
    // not write.
    if (source->m_flags & kDlReadOnly) return DLERR_READONLY;
    const DlDevice* device = Device();
    if (!DisplayOpen(device) || source->m_stamp != device->currentOrientation) return DLERR_INCOMPATIBLE;
    int32_t result = Create(source->m_flags, source->m_width, source->m_height);
    if (result != DL_OK) return result;
    result = CopyRect(0, 0, source, nullptr, 0, nullptr);
    // A failed copy gives the new buffer back, so the caller is not left with an unfilled picture.
    if (result != DL_OK) Release();
    return result;
}

int32_t DlSurface::ExchangePixels(DlSurface* other) {
    if (other == nullptr || other->m_owner != m_owner) return E_INVALIDARG;
    if (other == this) return DL_OK;
    // Both surfaces are checked before the first swap, so a refusal leaves both unchanged.
    for (const DlSurface* s : {static_cast<const DlSurface*>(this), static_cast<const DlSurface*>(other)}) {
        if (s->m_kind != kDlKindMemory) return DLERR_DISPLAYSURFACE;
        if ((s->m_flags & kDlLocked) || s->m_dibPixels != nullptr) return DLERR_LOCKED;
    }
    // Stamp, steps and origin must travel with the pixels they describe. The device context fields
    // need no swap, as the loop above has shown that neither surface lends one.
    std::swap(m_flags, other->m_flags);
    std::swap(m_width, other->m_width);
    std::swap(m_height, other->m_height);
    std::swap(m_xStep, other->m_xStep);
    std::swap(m_yStep, other->m_yStep);
    std::swap(m_origin, other->m_origin);
    std::swap(m_bufferSize, other->m_bufferSize);
    std::swap(m_stamp, other->m_stamp);
    std::swap(m_clip, other->m_clip);
    std::swap(m_clipSet, other->m_clipSet);
    std::swap(m_video, other->m_video);
    std::swap(m_pixels, other->m_pixels);
    return DL_OK;
}

int32_t DlSurface::GetKeyColor(uint32_t* colour) const {
    if (colour == nullptr) return E_INVALIDARG;
    *colour = m_keyColour;
    return DL_OK;
}

// The first failing test decides the code, so a locked surface with an old layout answers
// DLERR_LOCKED. Only a destination is tested for read-only.
int32_t DlSurface::CheckSurface(bool destination) const {
    if (m_pixels == nullptr) return DLERR_NOPIXELS;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    if (destination && (m_flags & kDlReadOnly)) return DLERR_READONLY;
    const DlDevice* device = Device();
    if (!DisplayOpen(device) || m_stamp != device->currentOrientation) return DLERR_INCOMPATIBLE;
    return DL_OK;
}

int32_t DlSurface::Lock(DlLockInfo* info) {
    if (m_pixels == nullptr) return DLERR_NOPIXELS;
    if (info == nullptr) return E_INVALIDARG;
    int32_t result = CheckSurface(false);
    if (result != DL_OK) return result;
    info->width = m_width;
    info->height = m_height;
    // Steps count pixels while pitches count bytes. Either may be negative, and the x pitch can be
    // the longer one when columns are stored contiguously.
    info->xPitch = m_xStep * int32_t(sizeof(uint16_t));
    info->yPitch = m_yStep * int32_t(sizeof(uint16_t));
    info->bits = PixelAddress(0, 0);
    const uint32_t format = Device()->properties.formatFlags;
    if (format & kDlFormatRgb555)
        info->format = kDlLockRgb555;
    else if (format & kDlFormatRgb565)
        info->format = kDlLockRgb565;
    else if (format & kDlFormatPalette)
        info->format = kDlLockPalette;
    m_flags |= kDlLocked;
    return DL_OK;
}

int32_t DlSurface::Unlock() {
    if (m_pixels == nullptr) return DLERR_NOPIXELS;
    if (!(m_flags & kDlLocked)) return DLERR_NOTLOCKED;
    // GetDC sets the same locked bit; clearing it here would allow drawing while the DIB still
    // awaits its copy back.
    if (m_dibPixels != nullptr) return DLERR_DCOPEN;
    m_flags &= ~kDlLocked;
    return DL_OK;
}

int32_t DlSurface::GetDC(platform::display::HDC* dc) {
    namespace gdi = platform::display;
    if (dc == nullptr) return E_INVALIDARG;
    int32_t result = CheckSurface(false);
    if (result != DL_OK) return result;

    // DIB rows are aligned to four bytes, which is two 16-bit pixels: a width of 5 needs rows of 6
    // pixels, 12 bytes.
    const int32_t dibWidth = int32_t(EvenUp(m_width));
    gdi::BitmapInfo info;
    info.width = dibWidth;
    // A negative height makes the DIB top-down, so its first row is logical row 0 and the copies
    // need no flip.
    info.height = -m_height;
    info.sizeImage = uint32_t(uint64_t(m_height) * uint64_t(dibWidth) * sizeof(uint16_t));
    const bool rgb555 = (Device()->properties.formatFlags & kDlFormatRgb555) != 0;
    info.redMask = rgb555 ? kDibRed555 : kDibRed565;
    info.greenMask = rgb555 ? kDibGreen555 : kDibGreen565;
    info.blueMask = kDibBlue;
    void* bits = nullptr;
    gdi::HBITMAP dib = gdi::CreateDibSection(info, &bits);
    if (dib == nullptr || bits == nullptr) {
        if (dib != nullptr) gdi::DeleteBitmap(dib);
        return E_OUTOFMEMORY;
    }
    auto* dibPixels = static_cast<uint16_t*>(bits);
    CopyStrided(dibPixels, PixelAddress(0, 0), 1, dibWidth, m_xStep, m_yStep, m_width, m_height);

    gdi::HDC memory = nullptr;
    // The screen context serves only as a model for the memory context and is returned at once.
    if (gdi::HDC screen = gdi::GetScreenDc()) {
        memory = gdi::CreateCompatibleDc(screen);
        gdi::ReleaseScreenDc(screen);
    }
    if (memory == nullptr) {
        gdi::DeleteBitmap(dib);
        m_dc = nullptr;
        m_dib = nullptr;
        m_dibPixels = nullptr;
        return DLERR_GDIFAILED;
    }
    gdi::SelectBitmap(memory, dib);
    m_dc = memory;
    m_dib = dib;
    m_dibPixels = dibPixels;
    *dc = memory;
    m_flags |= kDlLocked;
    return DL_OK;
}

int32_t DlSurface::ReleaseDC(platform::display::HDC dc) {
    namespace gdi = platform::display;
    if (dc == nullptr) return E_INVALIDARG;
    if (m_pixels == nullptr) return DLERR_NOPIXELS;
    if (!(m_flags & kDlLocked)) return DLERR_NOTLOCKED;
    if (m_dibPixels == nullptr) return DLERR_NOTLOCKED;
    if (m_dib == nullptr) return DLERR_NODCBITMAP;
    // The context must go before its bitmap, but the DIB's memory lives until DeleteBitmap, so the
    // copy between them can still read it.
    gdi::DeleteDc(dc);
    m_dc = nullptr;
    const int32_t dibWidth = int32_t(EvenUp(m_width));
    CopyStrided(PixelAddress(0, 0), m_dibPixels, m_xStep, m_yStep, 1, dibWidth, m_width, m_height);
    gdi::DeleteBitmap(m_dib);
    m_dib = nullptr;
    m_dibPixels = nullptr;
    m_flags &= ~kDlLocked;
    return DL_OK;
}

// Tests state without changing it. Create never stores the video flag, so surfaces it made answer
// DLERR_NOTVIDEOMEMORY.
int32_t DlSurface::BeginVideoAccess() {
    int32_t result = CheckSurface(false);
    if (result != DL_OK) return result;
    return (m_flags & kDlVideoMemory) ? DL_OK : DLERR_NOTVIDEOMEMORY;
}

// Orientation is not tested, so access can still be ended after the display has turned.
int32_t DlSurface::EndVideoAccess() {
    if (m_pixels == nullptr) return DLERR_NOPIXELS;
    if (m_flags & kDlLocked) return DLERR_LOCKED;
    return (m_flags & kDlVideoMemory) ? DL_OK : DLERR_NOTVIDEOMEMORY;
}

int32_t DlSurface::SetClipRect(const Rect* rect) {
    int32_t result = CheckSurface(false);
    if (result != DL_OK) return result;
    Rect clip = rect != nullptr ? *rect : Rect{0, 0, m_width, m_height};
    if (clip.right < clip.left) std::swap(clip.left, clip.right);
    if (clip.bottom < clip.top) std::swap(clip.top, clip.bottom);
    // The result is not normalised again. On a surface 100 wide, a clip from 120 to 150 is stored
    // as 120 to 100, and ClipStep then finds every rectangle empty.
    clip.left = std::max(clip.left, 0);
    clip.top = std::max(clip.top, 0);
    clip.right = std::min(clip.right, m_width);
    clip.bottom = std::min(clip.bottom, m_height);
    m_clip = clip;
    m_clipSet = true;
    return DL_OK;
}

int32_t DlSurface::ClipStep(Rect& rect) const {
    // Without a clip the rectangle passes unchanged: neither normalised nor cut to the surface.
    if (!m_clipSet) return DL_OK;
    if (rect.right < rect.left) std::swap(rect.left, rect.right);
    if (rect.bottom < rect.top) std::swap(rect.top, rect.bottom);
    rect.left = std::max(rect.left, m_clip.left);
    rect.top = std::max(rect.top, m_clip.top);
    rect.right = std::min(rect.right, m_clip.right);
    rect.bottom = std::min(rect.bottom, m_clip.bottom);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return DLERR_BADRECT;
    return DL_OK;
}

bool DlSurface::IsContiguous() const {
    if (m_kind == kDlKindMemory) return true;
    const DlDisplayProperties& p = Device()->properties;
    const int64_t bytesPerPixel = p.bitsPerPixel / 8;
    // A pitch longer than the visible line means padding between lines. On a 240 by 320 display
    // with 16 bits per pixel, a y pitch of 480 bytes passes and 512 does not.
    return std::abs(int64_t(p.xPitch)) <= int64_t(p.height) * bytesPerPixel &&
           std::abs(int64_t(p.yPitch)) <= int64_t(p.width) * bytesPerPixel;
}

int32_t DlSurface::ResolvePath(char16_t* out, const char16_t* path) {
    if (out == nullptr || path == nullptr) return E_INVALIDARG;
    const size_t length = WideLength(path);
    // The order of the tests keeps reads inside short strings. A drive without a backslash, such
    // as C:name, counts as relative.
    const bool absolute = path[0] == kBackslash || (path[0] != 0 && path[1] == kColon && path[2] == kBackslash);
    std::u16string full;
    if (absolute) {
        full.assign(path, length);
    } else {
        char folder[kProgramFolderBytes];
        if (GetProgramDirectory(nullptr, folder, sizeof folder) <= 0) return DLERR_FILENOTFOUND;
        std::u16string program = NarrowPathToWide(folder);
        size_t cut = program.find_last_of(kBackslash);
        if (cut == std::u16string::npos) return DLERR_FILENOTFOUND;
        // Keeps the last backslash and drops what follows it: \App\game.exe with art\a.png gives
        // \App\art\a.png.
        full = program.substr(0, cut + 1);
        full.append(path, length);
    }
    // A cut path would name another file.
    if (full.size() >= size_t(kDlMaxPath)) return DLERR_FILENOTFOUND;
    // Copies the terminator too; out must have room for kDlMaxPath characters.
    std::memcpy(out, full.c_str(), (full.size() + 1) * sizeof(char16_t));
    return DL_OK;
}

int32_t DlSurface::OpenMappedFile(DlMappedFile* file, const char16_t* path) {
    // Cleared first, so CloseMappedFile can be called after a failed open as well.
    file->view = nullptr;
    file->size = 0;
    std::string device = DevicePath(path);
    platform::fs::FileInfo info;
    // Checking for a missing file or a directory first keeps DLERR_FILENOTFOUND apart from a
    // failed mapping.
    if (!platform::fs::GetFileInfo(device.c_str(), &info) || (info.attributes & platform::fs::kAttrDirectory))
        return DLERR_FILENOTFOUND;
    size_t size = 0;
    const void* view = platform::fs::MapReadOnly(device.c_str(), &size);
    if (view == nullptr) return E_OUTOFMEMORY;
    file->view = view;
    file->size = size;
    return DL_OK;
}

void DlSurface::CloseMappedFile(DlMappedFile* file) {
    if (file->view != nullptr) platform::fs::Unmap(file->view, file->size);
    file->view = nullptr;
    file->size = 0;
}

// Source and destination steps are independent and may be negative, so one loop converts between
// any two layouts. Only width by height pixels are written; padding from the even rounding is left
// as it was.
void DlSurface::CopyStrided(uint16_t* destination, const uint16_t* source, ptrdiff_t destinationXStep,
                            ptrdiff_t destinationYStep, ptrdiff_t sourceXStep, ptrdiff_t sourceYStep,
                            int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        uint16_t* d = destination + y * destinationYStep;
        const uint16_t* s = source + y * sourceYStep;
        for (int32_t x = 0; x < width; ++x)
            d[x * destinationXStep] = s[x * sourceXStep];
    }
}

// The count is in pixels, and they must lie next to each other in memory.
void DlSurface::Fill16(uint16_t* address, uint16_t value, size_t count) {
    std::fill_n(address, count, value);
}
