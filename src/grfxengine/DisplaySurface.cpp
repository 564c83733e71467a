/*
 * Lets the engine draw on a surface of the display library, held in m_active. The library creates,
 * loads and blits the pixels, while the base class B draws straight into them through m_cursor.
 * New pixels are usually built in a scratch surface and exchanged only once complete, after which
 * RefreshCursor must point the cursor at them. Creating and loading translate the library's
 * results through MapResult, whereas the blits return them as they come.
 */
#include "grfxengine/DisplaySurface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/JpegDecode.h"

namespace {

// Caller flags of the blits.
constexpr uint32_t kRotateFlag = 0x20;
// Read only together with kRotateFlag; on its own it has no effect.
constexpr uint32_t kScaleFlag = 0x40;
// Rotations are kept within one turn, in hundredths of a degree.
constexpr int32_t kHundredthsPerTurn = 36000;
// Key colour of the keyed Blt: magenta as 0x00BBGGRR.
constexpr uint32_t kMagenta = 0x00FF00FF;

// One library result and the engine code it stands for.
struct ResultPair {
    uint32_t display;
    int engine;
};
constexpr ResultPair kResultTable[] = {
    {uint32_t(DL_OK), kSurfaceOk},
    {uint32_t(E_OUTOFMEMORY), kSurfaceNoMemory},
    {uint32_t(DLERR_INCOMPATIBLE), kSurfaceIncompatible},
    {uint32_t(DLERR_BADIMAGE), kSurfaceBadImage},
    {uint32_t(E_INVALIDARG), kSurfaceInvalidArgument},
    {uint32_t(DLERR_DISPLAYSURFACE), kSurfaceDisplaySurface},
    {uint32_t(DLERR_LOCKED), kSurfaceLocked},
    {uint32_t(DLERR_RESERVED150), kSurfaceReserved},
    {uint32_t(DLERR_BADRECT), kSurfaceBadRect},
    {uint32_t(DLERR_NOPIXELS), kSurfaceNoPixels},
    {uint32_t(DLERR_FILENOTFOUND), kSurfaceFileNotFound},
};

// Engine codes are small positive numbers and the display library's are negative, so a result
// handed on untranslated can never be mistaken for a translated one.
constexpr bool CodesDisjoint() {
    // kSurfaceOk is left out of the comparison, since success may share its value on both sides.
    for (const ResultPair& p : kResultTable)
        for (const ResultPair& q : kResultTable)
            if (p.engine != kSurfaceOk && int32_t(q.display) == p.engine) return false;
    // These two library codes also need to differ from kSurfaceNothing, which has no row in the
    // table.
    return int32_t(E_INVALIDARG) != kSurfaceNothing && int32_t(E_OUTOFMEMORY) != kSurfaceNothing;
}
// Checked while compiling, so a new row with a clashing code stops the build.
static_assert(CodesDisjoint());

// The mask area of a masked blit: at the mask position (0, 0 when null), as large as the source
// area. Null when neither is given: the whole mask.
const Rect* MaskArea(Surface* source, const Rect* srcRect, const Point* maskPos, Rect* out) {
    if (maskPos == nullptr && srcRect == nullptr) return nullptr;
    const Point at = maskPos ? *maskPos : Point{0, 0};
    // Without a source area the size is that of the whole source. A mask position of (10, 20) with
    // a source area 20 wide and 8 high gives (10, 20, 30, 28).
    const int64_t w = srcRect ? int64_t(srcRect->right) - srcRect->left : source->GetWidth();
    const int64_t h = srcRect ? int64_t(srcRect->bottom) - srcRect->top : source->GetHeight();
    auto clamp = [](int64_t v) { return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); };
    *out = Rect{at.x, at.y, clamp(at.x + w), clamp(at.y + h)};
    // The result points to the caller's Rect, which must live until the blit has used it.
    return out;
}

} // namespace

int MapDisplayResult(uint32_t displayResult) {
    for (const ResultPair& p : kResultTable)
        if (p.display == displayResult) return p.engine;
    // Unlisted codes end here. So does an engine error that is translated a second time, because
    // the table's engine errors match no library code.
    return kSurfaceFailed;
}

// System memory is requested every time, because RefreshCursor keeps a pointer to the pixels after
// unlocking them.
uint32_t DisplayCreateFlags(uint32_t flags) {
    return kDlSystemMemory | ((flags & kSurfaceLoadMask) ? kDlAlphaMask : 0);
}

// Finds the library surface behind an engine surface. Null, or a surface of another class, gives
// null, which the callers treat as an invalid argument. A further pixel format needs its own cast
// here.
DlSurface* ActiveDlSurfaceOf(Surface* surface) {
    if (auto* a = dynamic_cast<DisplaySurface<Bitmap555>*>(surface)) return a->ActiveDlSurface();
    if (auto* b = dynamic_cast<DisplaySurface<Bitmap565>*>(surface)) return b->ActiveDlSurface();
    return nullptr;
}

void* AllocSurfaceBlock(CBlockPool* pool, size_t size) {
    if (pool == nullptr) return AllocBlock(size, "DisplaySurface", true, false);
    // Pool blocks have one size; a larger object gets null, not memory from the heap.
    if (pool->BlockSize() < size) return nullptr;
    return pool->Alloc();
}

// The pool must be the one the block was allocated with, null meaning the heap.
void FreeSurfaceBlock(CBlockPool* pool, void* block) {
    if (pool != nullptr)
        pool->Free(block);
    else
        ProgramFree(block);
}

// A destroying delete has to run the destructor itself, which lets it read m_pool while the object
// still exists; afterwards the member is gone.
template <class B> void DisplaySurface<B>::operator delete(DisplaySurface* surface, std::destroying_delete_t) {
    CBlockPool* pool = surface->m_pool;
    surface->~DisplaySurface();
    FreeSurfaceBlock(pool, surface);
}

// Locks the surface just long enough to read the address, pitches and format of its pixels. A
// failed lock and an unknown format end alike: the surface is left without pixels.
template <class B> void DisplaySurface<B>::RefreshCursor() {
    DlLockInfo info;
    if (m_active->Lock(&info) == DL_OK) {
        const int32_t format = info.format == kDlLockRgb555   ? Rgb555::kDisplayFormat
                               : info.format == kDlLockRgb565 ? Rgb565::kDisplayFormat
                                                              : -1;
        m_active->Unlock();
        // The pitches come in bytes and the cursor counts 16-bit pixels, so a pitch of 1280
        // becomes a step of 640.
        if (format >= 0) {
            // The pointer stays valid after the unlock: memory surfaces do not move until re-created.
            this->AttachPixels(info.bits, info.xPitch / int32_t(sizeof(uint16_t)),
                               info.yPitch / int32_t(sizeof(uint16_t)), format);
            return;
        }
    }
    // A cursor left from earlier pixels would point into memory the library may have freed.
    this->DetachPixels();
    this->m_bytesPerPixel = 0;
    this->m_displayFormat = kDisplayFormatNone;
    this->SetClipRect(nullptr);
}

// Builds new pixels through make in a scratch surface with the same owner. A failure there returns
// before m_active is touched, so the old picture survives. The result is still a library code,
// which the callers translate.
template <class B> template <class Make> int32_t DisplaySurface<B>::ReplacePixels(Make make) {
    DlSurface scratch(m_active->Owner());
    int32_t result = make(scratch);
    if (result != DL_OK) return result;
    result = m_active->ExchangePixels(&scratch);
    // Until this runs the cursor still points at the pixels that were exchanged away.
    if (result == DL_OK) RefreshCursor();
    return result;
}

template <class B> int DisplaySurface<B>::Attach(DlSurface* surface) {
    if (surface == nullptr) return E_INVALIDARG;
    // Releasing the surface being attached would free what the caller hands over.
    if (surface != m_active) m_active->Release();
    m_active = surface;
    RefreshCursor();
    return kSurfaceOk;
}

// The copy is finished in the scratch surface before the pixels here change.
template <class B> int DisplaySurface<B>::CopyFrom(Surface* other) {
    DlSurface* source = ActiveDlSurfaceOf(other);
    if (source == nullptr) return kSurfaceInvalidArgument;
    return MapResult(ReplacePixels([&](DlSurface& scratch) { return scratch.CreateCopy(source); }));
}

template <class B> int DisplaySurface<B>::LoadFromMemory(uint32_t flags, const uint8_t* data, uint32_t bytes) {
    if (data == nullptr) return E_INVALIDARG;
    // The length is tested first, so the two marker bytes are never read from a shorter block. The
    // load flags play no part in the JPEG branch.
    if (bytes >= 2 && data[0] == kJpegMarker0 && data[1] == kJpegMarker1) {
        // The decoder creates and fills a surface of its own; only a finished picture is taken.
        DisplaySurface<B> picture(m_active->Owner());
        const int decoded = DecodeJpeg(&picture, data, bytes);
        // This is already an engine code and must not go through MapResult.
        if (decoded != kSurfaceOk) return decoded;
        const int32_t result = m_active->ExchangePixels(picture.ActiveDlSurface());
        if (result == DL_OK) RefreshCursor();
        return MapResult(result);
    }
    const uint32_t dlFlags = DisplayCreateFlags(flags);
    return MapResult(
        ReplacePixels([&](DlSurface& scratch) { return scratch.CreateFromMemory(dlFlags, data, bytes); }));
}

template <class B> int DisplaySurface<B>::LoadFromFile(uint32_t flags, const char16_t* path) {
    const uint32_t dlFlags = DisplayCreateFlags(flags);
    return MapResult(ReplacePixels([&](DlSurface& scratch) { return scratch.CreateFromFile(dlFlags, path); }));
}

template <class B> int DisplaySurface<B>::Create(uint32_t flags, int32_t width, int32_t height) {
    const uint32_t dlFlags = DisplayCreateFlags(flags);
    // Pixels of the same size are kept by the library itself and cannot fail half-way.
    if (m_active->Pixels() != nullptr && width == m_active->GetWidth() && height == m_active->GetHeight()) {
        const int32_t result = m_active->Create(dlFlags, width, height);
        if (result == DL_OK) RefreshCursor();
        return MapResult(result);
    }
    return MapResult(ReplacePixels([&](DlSurface& scratch) { return scratch.Create(dlFlags, width, height); }));
}

template <class B> int DisplaySurface<B>::Destroy() {
    // The cursor is cleared before the release, so it never points at freed pixels.
    this->DetachPixels();
    return MapResult(m_active->Release());
}

// The base class settles m_clip first and the library receives that result, not the caller's
// rectangle, so both sides clip alike. If the base refuses, the library's clip stays as it was.
template <class B> int DisplaySurface<B>::SetClipRect(const Rect* rect) {
    const int result = B::SetClipRect(rect);
    if (result == kSurfaceOk) m_active->SetClipRect(&this->m_clip);
    return result;
}

template <class B> int DisplaySurface<B>::CopyPixels(Surface* source) {
    const PixelCursor& to = this->m_cursor;
    auto* bitmap = dynamic_cast<BitmapBase*>(source);
    // Positive steps make the origin the lowest address, which the block copy relies on. Copying a
    // surface onto itself is left to Blt.
    if (bitmap != nullptr && bitmap != this && to.origin != nullptr && to.xStep > 0 && to.yStep > 0) {
        const PixelCursor& from = bitmap->Cursor();
        const int32_t width = GetWidth(), height = GetHeight();
        // One block only between equal layouts; anything else would read or write outside a surface.
        if (from.origin != nullptr && from.xStep == to.xStep && from.yStep == to.yStep &&
            source->GetWidth() == width && source->GetHeight() == height && width > 0 && height > 0) {
            // Counts from the first pixel to the last, without the padding after the last row. For
            // 640 x 480 with steps 1 and 640 it is 479 * 640 + 639 + 1 = 307200.
            const size_t span = size_t(height - 1) * size_t(to.yStep) + size_t(width - 1) * size_t(to.xStep) + 1;
            std::memmove(to.origin, from.origin, span * sizeof(uint16_t));
            return kSurfaceOk;
        }
    }
    // A null source passes through here as well, and Blt answers it with kSurfaceOk.
    return Blt(nullptr, source, nullptr, 0, nullptr);
}

template <class B>
int DisplaySurface<B>::StretchBlt(const Rect* dst, Surface* source, const Rect* srcRect, uint32_t flags,
                                  const StretchBltParams* params) {
    if (source == nullptr) return kSurfaceOk;
    DlSurface* from = ActiveDlSurfaceOf(source);
    if (from == nullptr) return E_INVALIDARG;
    DlBlitOptions record;
    uint32_t options = 0;
    // Parameters are required only when a flag will read them; a plain stretch may pass null.
    if ((flags & (kSurfaceUseAlpha | kRotateFlag)) && params == nullptr) return E_INVALIDARG;
    if (flags & kSurfaceUseAlpha) {
        options |= kDlBlitOpacity;
        record.opacity = uint32_t(params->opacity);
    }
    if (flags & kRotateFlag) {
        options |= kDlRotate;
        // The remainder keeps its sign: 45000 becomes 9000 and -45000 becomes -9000.
        record.angle = params->rotation % kHundredthsPerTurn;
        if (flags & kScaleFlag) {
            options |= kDlScale;
            record.parameter = params->scale;
        }
    }
    return m_active->TransformBlit(dst, from, srcRect, options, &record);
}

template <class B>
int DisplaySurface<B>::Blt(const Point* dst, Surface* source, const Rect* srcRect, uint32_t flags,
                           const int32_t* alpha) {
    if (source == nullptr) return kSurfaceOk;
    DlSurface* from = ActiveDlSurfaceOf(source);
    if (from == nullptr) return E_INVALIDARG;
    const Point at = dst ? *dst : Point{0, 0};
    if (!(flags & kSurfaceUseAlpha)) return m_active->CopyRect(at.x, at.y, from, srcRect, 0, nullptr);
    // The key colour is set on the source surface and is not taken back after the copy.
    from->SetKeyColor(kMagenta);
    DlBlitOptions record;
    if (alpha) record.opacity = uint32_t(*alpha);
    return m_active->CopyRect(at.x, at.y, from, srcRect, kDlBlitKeyColour | kDlBlitOpacity, alpha ? &record : nullptr);
}

template <class B>
int DisplaySurface<B>::StretchBltMasked(const Rect* dst, Surface* source, const Rect* srcRect, Surface* mask,
                                        const Point* maskPos, uint32_t flags, const int32_t* alpha) {
    if (mask == nullptr) {
        StretchBltParams params{alpha ? *alpha : 0, 0, 0, 0};
        // Only the opacity flag is passed on, so the zero scale and rotation in params are never
        // read. The flag without an alpha value passes null, which StretchBlt refuses.
        const uint32_t opacity = flags & kSurfaceUseAlpha;
        return StretchBlt(dst, source, srcRect, opacity, opacity && alpha ? &params : nullptr);
    }
    DlSurface* from = ActiveDlSurfaceOf(source);
    DlSurface* cover = ActiveDlSurfaceOf(mask);
    // With a mask, a null source is an error, while StretchBlt and Blt accept it as nothing to
    // draw.
    if (from == nullptr || cover == nullptr) return E_INVALIDARG;
    Rect area;
    const Rect* maskRect = MaskArea(source, srcRect, maskPos, &area);
    const uint32_t opacity = alpha ? uint32_t(*alpha) : 0;
    const uint32_t options = (flags & kSurfaceUseAlpha) ? kDlMaskOpacity : 0;
    return m_active->MaskedStretchBlit(dst, from, srcRect, cover, maskRect, options, alpha ? &opacity : nullptr);
}

template <class B>
int DisplaySurface<B>::BltMasked(const Point* dst, Surface* source, const Rect* srcRect, Surface* mask,
                                 const Point* maskPos, uint32_t flags, const int32_t* alpha) {
    // All flags go along, so with kSurfaceUseAlpha the unmasked copy also leaves out the key
    // colour.
    if (mask == nullptr) return Blt(dst, source, srcRect, flags, alpha);
    DlSurface* from = ActiveDlSurfaceOf(source);
    DlSurface* cover = ActiveDlSurfaceOf(mask);
    if (from == nullptr || cover == nullptr) return E_INVALIDARG;
    const Point at = dst ? *dst : Point{0, 0};
    Rect area;
    const Rect* maskRect = MaskArea(source, srcRect, maskPos, &area);
    const uint32_t opacity = alpha ? uint32_t(*alpha) : 0;
    const uint32_t options = (flags & kSurfaceUseAlpha) ? kDlMaskOpacity : 0;
    return m_active->MaskedCopy(at.x, at.y, from, srcRect, cover, maskRect, options, alpha ? &opacity : nullptr);
}

template <class B> int DisplaySurface<B>::GetDC(void** dc) {
    if (dc == nullptr) return E_INVALIDARG;
    // Starts as null because dc is written even when the call fails.
    platform::display::HDC lent = nullptr;
    const int32_t result = m_active->GetDC(&lent);
    *dc = lent;
    return result;
}

template <class B> int DisplaySurface<B>::ReleaseDC(void* dc) {
    return m_active->ReleaseDC(static_cast<platform::display::HDC>(dc));
}

template <class B>
int DisplaySurface<B>::DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band) {
    // The library clips this line by the rectangle SetClipRect handed to it. All other widths and
    // bands are drawn by the base class.
    if (width == 1 && band == 1)
        return MapResult(m_active->DrawLine(x1, y1, x2, y2, this->m_cursor.colour, kDlDrawAntiAlias, nullptr));
    return B::DrawThickLine(x1, y1, x2, y2, width, band);
}

// The result is 1 for success and 0 for failure or a null buffer, not a surface code.
template <class B> int DisplaySurface<B>::SavePngToMemory(uint8_t* buffer, uint32_t* length) {
    if (buffer == nullptr) return 0;
    return this->SavePng(nullptr, nullptr, buffer, length) == kSurfaceOk ? 1 : 0;
}

// The member templates are defined in this file, so only the formats named here can be linked. A
// new one needs a line here and a cast in ActiveDlSurfaceOf.
template class DisplaySurface<Bitmap555>;
template class DisplaySurface<Bitmap565>;
