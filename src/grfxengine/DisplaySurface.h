// The engine's two concrete surfaces, DisplaySurface555 and DisplaySurface565: a 16-bit bitmap whose
// pixel memory belongs to a surface of the display library (DlSurface). The bitmap half draws by
// writing pixels itself through the cursor; what needs the display library goes to the active
// DlSurface (the embedded one, or one lent with Attach): creating and loading pixel memory, blits
// between surfaces, device contexts and one-pixel lines. After every change of pixel memory the
// cursor is refreshed from the DlSurface's lock description, so pixels may lie in any scan order.
//
// Failures: display-library results become engine codes through MapResult (MapDisplayResult), except
// where an operation says it answers them untranslated. A load, create or copy that fails leaves the
// surface as it was, pixels, cursor and clip alike: new pixels are built on a scratch DlSurface of the
// same context and taken only when complete.
//
// Memory: the surface manager makes surfaces in blocks of its pools (New with a pool); delete hands
// the block back to the pool it came from, or to the program heap. No lock: one thread draws on a
// surface at a time, and its DlSurface's context must not be used by another thread meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "grfxengine/Bitmap555.h"
#include "grfxengine/Bitmap565.h"
#include "grfxengine/displaylib/DlSurface.h"

class CBlockPool;

// The engine code of a display-library result; any code not in the table is kSurfaceFailed.
int MapDisplayResult(uint32_t displayResult);

// Creation flags the display library is asked for: always system memory, with the alpha-mask option
// when the caller's kSurfaceLoadMask is set.
uint32_t DisplayCreateFlags(uint32_t flags);

template <class B> class DisplaySurface : public B {
public:
    // A surface on the program heap (pool null) or in a block of the pool; null when neither has
    // room. Pixels come later (Create, the loads, CopyFrom or Attach).
    template <class Derived> static Derived* NewIn(DlContext* context, CBlockPool* pool);

    explicit DisplaySurface(DlContext* context) : m_embedded(context), m_active(&m_embedded) {}
    ~DisplaySurface() override = default;
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    // delete runs the destructor and gives the block back where NewIn took it.
    void operator delete(DisplaySurface* surface, std::destroying_delete_t);

    // Releases the active DlSurface's pixels and draws on the given one from now on; the caller keeps
    // owning it and must keep it alive while attached.
    int Attach(DlSurface* surface) override;
    int CopyFrom(Surface* other) override;
    // Data beginning 0xFF 0xD8 is decoded as JPEG whatever the flags; anything else by the display
    // library (PNG, BMP, the imaging factory).
    int LoadFromMemory(uint32_t flags, const uint8_t* data, uint32_t bytes) override;
    int LoadFromFile(uint32_t flags, const char16_t* path) override;
    int Create(uint32_t flags, int32_t width, int32_t height) override;
    int Destroy() override;
    int32_t GetWidth() override { return m_active->GetWidth(); }
    int32_t GetHeight() override { return m_active->GetHeight(); }
    int QueryReserved() override { return 0; }
    int SetClipRect(const Rect* rect) override;
    // One block copy when this surface's steps are both positive and the source has the same size and
    // steps; otherwise a plain Blt of the whole source to (0, 0).
    int CopyPixels(Surface* source) override;
    // The blits and device contexts answer the display library's results untranslated.
    int StretchBlt(const Rect* dst, Surface* source, const Rect* srcRect, uint32_t flags,
                   const StretchBltParams* params) override;
    int Blt(const Point* dst, Surface* source, const Rect* srcRect, uint32_t flags, const int32_t* alpha) override;
    int StretchBltMasked(const Rect* dst, Surface* source, const Rect* srcRect, Surface* mask, const Point* maskPos,
                         uint32_t flags, const int32_t* alpha) override;
    int BltMasked(const Point* dst, Surface* source, const Rect* srcRect, Surface* mask, const Point* maskPos,
                  uint32_t flags, const int32_t* alpha) override;
    int GetDC(void** dc) override;
    int ReleaseDC(void* dc) override;
    // Width 1 with band 1: the display library's anti-aliased one-pixel line in the current colour.
    int DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, int32_t band) override;
    int MapResult(uint32_t displayResult) override { return MapDisplayResult(displayResult); }
    // 1 when the PNG was written into the buffer (capacity and byte count in *length), else 0.
    int SavePngToMemory(uint8_t* buffer, uint32_t* length) override;

    DlSurface* ActiveDlSurface() const { return m_active; }
    DlSurface* EmbeddedDlSurface() { return &m_embedded; }

private:
    // The cursor, format and clip from the active DlSurface's lock. A layout the bitmap cannot address
    // (no pixels, a failed lock, a palette display) leaves the bitmap without pixels.
    void RefreshCursor();
    // Runs make on a scratch surface of the active one's context and, when it answers 0, trades the
    // scratch pixels in and refreshes the cursor. make answers a display-library result.
    template <class Make> int32_t ReplacePixels(Make make);

    DlSurface m_embedded;
    DlSurface* m_active;
    CBlockPool* m_pool = nullptr;
};

class DisplaySurface555 final : public DisplaySurface<Bitmap555> {
public:
    using DisplaySurface::DisplaySurface;
    static DisplaySurface555* New(DlContext* context, CBlockPool* pool = nullptr) {
        return NewIn<DisplaySurface555>(context, pool);
    }
};

class DisplaySurface565 final : public DisplaySurface<Bitmap565> {
public:
    using DisplaySurface::DisplaySurface;
    static DisplaySurface565* New(DlContext* context, CBlockPool* pool = nullptr) {
        return NewIn<DisplaySurface565>(context, pool);
    }
};

// The active DlSurface of a display surface; null for any other surface (or null).
DlSurface* ActiveDlSurfaceOf(Surface* surface);

// A block of at least size bytes from the pool (null: the program heap), or null.
void* AllocSurfaceBlock(CBlockPool* pool, size_t size);
void FreeSurfaceBlock(CBlockPool* pool, void* block);

template <class B>
template <class Derived>
Derived* DisplaySurface<B>::NewIn(DlContext* context, CBlockPool* pool) {
    void* block = AllocSurfaceBlock(pool, sizeof(Derived));
    if (block == nullptr) return nullptr;
    auto* surface = new (block) Derived(context);
    surface->m_pool = pool;
    return surface;
}

extern template class DisplaySurface<Bitmap555>;
extern template class DisplaySurface<Bitmap565>;
