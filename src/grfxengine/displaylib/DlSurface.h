// Surfaces of the display library: 16-bit pixel buffers in the program heap (kind 1) or on the
// display (kind 2, `DlDisplay`), with creation and image loading, direct access (Lock), access
// through a device context (GetDC), a destination clip rectangle and the drawing operations: fills
// and lines, copy blits with key colour, solid colour, opacity and colour effects, transform blits
// and masked blits.
//
// Memory surfaces are stored in the scan order of the display's frame buffer for the display's
// current orientation (ComputeLayout), so a straight row copy reaches the display unrotated. Logical
// pixel (x, y) lies at buffer index origin + x * xStep + y * yStep. When the display turns, every
// surface laid out for the old orientation refuses drawing, locking, clipping and device contexts
// (DLERR_INCOMPATIBLE) until it is created again.
//
// Every operation answers 0 or a code of DlResult.h and writes nothing when it refuses. No locks: a
// surface and its context are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dqorutil/Rect.h"
#include "grfxengine/displaylib/DlDevice.h"
#include "grfxengine/displaylib/DlResult.h"
#include "platform/display/Gdi.h"

// Surface kinds.
constexpr uint32_t kDlKindMemory = 1;
constexpr uint32_t kDlKindDisplay = 2;

// Creation flags and state bits.
constexpr uint32_t kDlClear = 0x0001;
constexpr uint32_t kDlAlphaMask = 0x0002; // decoders store the alpha channel as grey pixels
constexpr uint32_t kDlTrustedRects = 0x0004;
constexpr uint32_t kDlReadOnly = 0x0008;
constexpr uint32_t kDlSystemMemory = 0x0100;
constexpr uint32_t kDlVideoMemory = 0x0200;
constexpr uint32_t kDlVideoVariantA = 0x0400;
constexpr uint32_t kDlVideoVariantB = 0x0800;
constexpr uint32_t kDlLocked = 0x1000;
constexpr uint32_t kDlBackBufferMode = 0x4000;
constexpr uint32_t kDlCreateFlags = 0x0F0F;
constexpr uint32_t kDlMemoryFlags = 0x0F00;
// Larger sides would round past 16 bits, and the steps of a transposed layout would leave the buffer.
constexpr int32_t kDlMaxSide = 65534;

// Options of FillRect and DrawLine.
constexpr uint32_t kDlDrawOpacity = 0x1;
constexpr uint32_t kDlDrawAntiAlias = 0x2;

// Options of CopyRect (and, where they apply, TransformBlit).
constexpr uint32_t kDlBlitKeyColour = 0x001;
constexpr uint32_t kDlBlitSolid = 0x002;
constexpr uint32_t kDlBlitOpacity = 0x004;
constexpr uint32_t kDlBlitStrength = 0x008;
constexpr uint32_t kDlEffectMultiply = 0x010;
constexpr uint32_t kDlEffectScreen = 0x020;
constexpr uint32_t kDlEffectOverlay = 0x040;
constexpr uint32_t kDlEffectHue = 0x100;
constexpr uint32_t kDlEffectColourise = 0x200;
// Every bit from the strength bit up hands the copy to the colour-effect pass.
constexpr uint32_t kDlEffectBits = ~uint32_t(0x007);

// Options of TransformBlit besides key colour, solid colour and opacity, and of MaskedStretchBlit
// (mirroring; its opacity bit is kDlMaskOpacity).
constexpr uint32_t kDlMirrorX = 0x010;
constexpr uint32_t kDlMirrorY = 0x020;
constexpr uint32_t kDlRotate = 0x100;
constexpr uint32_t kDlScale = 0x200;
constexpr uint32_t kDlCentre = 0x400;
constexpr uint32_t kDlMaskOpacity = 0x001;

// The option record of the blits; TransformBlit reads angle, parameter, x and y parameter as
// rotation (hundredths of a degree), scale (percent) and centre.
struct DlBlitOptions {
    uint32_t colour = 0;    // 0x00BBGGRR
    uint32_t opacity = 0;   // 0 to 255
    int32_t angle = 0;      // hue rotation in degrees
    int32_t parameter = 0;  // effect colour 0x00BBGGRR
    int32_t xParameter = 0; // effect strength 0 to 255
    int32_t yParameter = 0;
};

// Lock's description of the pixels.
constexpr uint32_t kDlLockRgb555 = 2;
constexpr uint32_t kDlLockRgb565 = 4;
constexpr uint32_t kDlLockPalette = 1;
struct DlLockInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t xPitch = 0; // bytes
    int32_t yPitch = 0; // bytes
    uint16_t* bits = nullptr; // logical pixel (0, 0)
    uint32_t format = 0; // left as the caller set it when the display format has none of the flags
};

// Longest path ResolvePath composes, in wide characters with the terminator.
constexpr int32_t kDlMaxPath = 260;

// A whole file mapped read-only.
struct DlMappedFile {
    const void* view = nullptr;
    size_t size = 0;
};

class DlSurface {
public:
    explicit DlSurface(DlContext* owner);
    virtual ~DlSurface();
    DlSurface(const DlSurface&) = delete;
    DlSurface& operator=(const DlSurface&) = delete;

    // Frees a buffer of its own and any lent device context; the key colour survives.
    int32_t Reset();
    int32_t Create(uint32_t flags, int32_t width, int32_t height);
    int32_t Release() { return Create(0, 0, 0); }
    int32_t CreateFromMemory(uint32_t flags, const void* data, uint32_t size);
    // A relative path is taken from the program's folder.
    int32_t CreateFromFile(uint32_t flags, const char16_t* path);
    int32_t CreateCopy(const DlSurface* source);
    // Trades pixel memory, layout and clip with another memory surface of the same context; key
    // colours stay with their surfaces. Lets a caller build new pixels aside and take them only once
    // they are complete. Refused (nothing traded) for display surfaces, locked surfaces or those lending
    // a device context.
    int32_t ExchangePixels(DlSurface* other);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t SetKeyColor(uint32_t colour) {
        m_keyColour = colour;
        return DL_OK;
    }
    int32_t GetKeyColor(uint32_t* colour) const;

    int32_t Lock(DlLockInfo* info);
    int32_t Unlock();
    // A DIB copy of the surface, upright, selected into a memory context; ReleaseDC copies it back.
    int32_t GetDC(platform::display::HDC* dc);
    int32_t ReleaseDC(platform::display::HDC dc);
    int32_t BeginVideoAccess();
    int32_t EndVideoAccess();

    // Null clips to the whole surface. A clip that leaves nothing of the surface draws nothing.
    int32_t SetClipRect(const Rect* rect);

    int32_t FillRect(const Rect* rect, uint32_t colour, uint32_t options, const uint32_t* opacity);
    int32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint32_t options,
                     const uint32_t* opacity);
    int32_t CopyRect(int32_t x, int32_t y, const DlSurface* source, const Rect* sourceRect, uint32_t options,
                     const DlBlitOptions* record);

    // Stretches the source rectangle over the destination rectangle, optionally mirrored, or turns
    // and scales it about a centre; without a source, a solid colour rectangle.
    int32_t TransformBlit(const Rect* destinationRect, const DlSurface* source, const Rect* sourceRect,
                          uint32_t options, const DlBlitOptions* record);
    // Draws the source through a mask surface whose green channel is the cover of each pixel; the mask
    // rectangle decides the size drawn.
    int32_t MaskedCopy(int32_t x, int32_t y, const DlSurface* source, const Rect* sourceRect, const DlSurface* mask,
                       const Rect* maskRect, uint32_t options, const uint32_t* opacity);
    int32_t MaskedStretchBlit(const Rect* destinationRect, const DlSurface* source, const Rect* sourceRect,
                              const DlSurface* mask, const Rect* maskRect, uint32_t options, const uint32_t* opacity);

    // What the layout and state are, for the display and for tests.
    DlContext* Owner() const { return m_owner; }
    uint32_t GetKind() const { return m_kind; }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetXStep() const { return m_xStep; }
    int32_t GetYStep() const { return m_yStep; }
    int64_t GetOrigin() const { return m_origin; }
    uint64_t GetBufferSize() const { return m_bufferSize; }
    int32_t GetStamp() const { return m_stamp; }
    const Rect& GetClip() const { return m_clip; }
    bool IsClipped() const { return m_clipSet; }
    const uint16_t* Pixels() const { return m_pixels; }

    // Lays the surface out in the display's scan order for its current orientation.
    static void ComputeLayout(const DlDevice& device, DlSurface* surface);
    static int32_t ResolvePath(char16_t* out, const char16_t* path);
    static int32_t OpenMappedFile(DlMappedFile* file, const char16_t* path);
    static void CloseMappedFile(DlMappedFile* file);
    // Steps in pixels; each row advances by the x steps, each new row by the y steps.
    static void CopyStrided(uint16_t* destination, const uint16_t* source, ptrdiff_t destinationXStep,
                            ptrdiff_t destinationYStep, ptrdiff_t sourceXStep, ptrdiff_t sourceYStep,
                            int32_t width, int32_t height);
    static void Fill16(uint16_t* address, uint16_t value, size_t count);
    // Cuts the line to the clip rectangle (right and bottom exclusive); an empty clip changes nothing.
    static int32_t ClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Rect& clip);

protected:
    // The display lays out its back buffer when it turns.
    friend class DlDisplay;

    DlDevice* Device() const { return m_owner->Device(); }
    uint16_t* PixelAddress(int32_t x, int32_t y) const {
        return m_pixels + m_origin + ptrdiff_t(x) * m_xStep + ptrdiff_t(y) * m_yStep;
    }
    // The usual checks: pixels, not locked, writable (for a destination), display open, current stamp.
    int32_t CheckSurface(bool destination) const;
    // Intersects a rectangle with the clip; DLERR_BADRECT when nothing is left or the clip is empty.
    int32_t ClipStep(Rect& rect) const;
    // The whole buffer can be written as one block: always for a memory surface, for the display when
    // its frame buffer is contiguous.
    bool IsContiguous() const;
    // The checks of the masked blits in their order: the surfaces, then (with rects) the mask and source
    // rectangles against each other and the destination area, mask and source part against their
    // surfaces, then the display format.
    int32_t CheckMasked(const DlSurface& source, const DlSurface& mask, const Rect& area, const Rect& s,
                        const Rect& m, bool rects) const;
    void ClearClip() {
        m_clip = Rect{0, 0, 0, 0};
        m_clipSet = false;
    }

    DlContext* m_owner;
    uint32_t m_kind = kDlKindMemory;
    uint32_t m_flags = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_xStep = 0;
    int32_t m_yStep = 0;
    // Pixels from the buffer start; 64 bits, as a transposed layout of the largest sides passes 2^31.
    int64_t m_origin = 0;
    uint64_t m_bufferSize = 0;
    int32_t m_stamp = kDlOrient0;
    uint32_t m_keyColour = 0;
    Rect m_clip{0, 0, 0, 0};
    // A stored empty clip means "draw nothing", not "no clipping": only a surface never clipped (or
    // reset) is unclipped.
    bool m_clipSet = false;
    void* m_video = nullptr;
    uint16_t* m_pixels = nullptr;
    platform::display::HDC m_dc = nullptr;
    platform::display::HBITMAP m_dib = nullptr;
    uint16_t* m_dibPixels = nullptr;
};
