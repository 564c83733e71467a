// The handle through which the program holds a decoded picture: a 16-bit colour bitmap and its alpha
// mask (two surfaces made by the surface manager), the picture's size and a reference count. Handles
// are blocks of a handle pool (the image cache's, NewImageRef); a handle remembers its pool so that
// the last Release gives the block back there. A picture costs width x height x 4 bytes of budget.
//
// The operations are static and take the handle, as the callers hold handles in plain fields: the
// loads decode into a handle, Create makes a blank one, the Make* transforms fill an empty handle from
// another. Results: 0, kSurfaceInvalidArgument (0xFF04) for no path or no bytes, kSurfaceNoMemory
// (0xFF01) passed up from the surfaces, -1 when a surface was not made, else the surface's own code.
//
// Threads: a handle has no lock; the reference count is atomic, as handles are shared by the user
// interface, drawing and preload threads. Filling a handle belongs to whoever made it.
#pragma once

#include <atomic>
#include <cstdint>

class CBlockPool;
class Surface;
struct DrawStyle;

struct ImageRef {
    Surface* bitmap = nullptr;
    Surface* mask = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::atomic<int32_t> refCount{1};
    CBlockPool* pool = nullptr; // where the block goes back; null: made with HeapNew

    // Bytes of budget a picture of this size costs.
    static int64_t BudgetBytes(int32_t width, int32_t height) { return int64_t(width) * height * 4; }

    // A fresh handle (count 1, no surfaces) in a block of the pool, or with HeapNew without one.
    static ImageRef* New(CBlockPool* pool);
    static void AddRef(ImageRef* handle);
    // Drops one reference; the last deletes both surfaces and gives the block back. Always null.
    static ImageRef* Release(ImageRef* handle);

    // path: a device path. The whole file is read and decoded into the bitmap, then into the mask.
    static int LoadFromFile(ImageRef* handle, const char16_t* path);
    static int LoadFromMemory(ImageRef* handle, const uint8_t* bytes, uint32_t length);
    static int Create(ImageRef* handle, int32_t width, int32_t height, bool withMask);
    static int MakeScaled(ImageRef* handle, const ImageRef* source, int32_t width, int32_t height);
    static int MakeMirrored(ImageRef* handle, const ImageRef* source);
    // The bitmap moved towards the style's extraColour with extraValue as the opacity; mask unchanged.
    static int MakeTinted(ImageRef* handle, const ImageRef* source, const DrawStyle& style);
    // As tinted, but only in a band about 5 px wide inside the picture's own outline.
    static int MakeHighlighted(ImageRef* handle, const ImageRef* source, const DrawStyle& style);
    static void UpdateSize(ImageRef* handle);

    static constexpr int32_t kHighlightBand = 5;
};
