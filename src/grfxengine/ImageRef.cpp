/*
 * Manages reference-counted handles that own a bitmap and a mask surface, and fills them from a
 * file, from memory or from another handle. Both loaders go through Decode, while the Make
 * functions take new surfaces from NewPair and need a source that has both. Release deletes the
 * surfaces and the block with the last reference. Only the count is atomic; no lock is taken here.
 * Width and height are copies that UpdateSize takes from the bitmap, so code that changes its size
 * must call it.
 */
#include "grfxengine/ImageRef.h"

#include <new>

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

Surface* NewSurface() {
    CQorSurfaceMgr* mgr = GetSurfaceMgr();
    return mgr ? mgr->CreateSurface() : nullptr;
}

void DeleteSurface(Surface*& surface) {
    delete surface;
    surface = nullptr;
}

// The bitmap and mask of a transform, both new; -1 (and nothing kept) when either is not made.
bool NewPair(ImageRef* handle) {
    // The pointers are overwritten without deleting what they held, so the handle must come in
    // with no surfaces.
    handle->bitmap = NewSurface();
    handle->mask = NewSurface();
    if (handle->bitmap != nullptr && handle->mask != nullptr) return true;
    DeleteSurface(handle->bitmap);
    DeleteSurface(handle->mask);
    return false;
}

bool HasSurfaces(const ImageRef* source) {
    return source != nullptr && source->bitmap != nullptr && source->mask != nullptr;
}

// Decodes the bytes into the handle's bitmap and then its mask; surfaces this call made are deleted
// again when the bitmap does not decode, so a failed load leaves the handle as it was.
int Decode(ImageRef* handle, const uint8_t* bytes, uint32_t length, bool maskFailureCounts) {
    const bool madeBitmap = handle->bitmap == nullptr;
    if (madeBitmap) handle->bitmap = NewSurface();
    if (handle->bitmap == nullptr) return kSurfaceNothing;
    int result = handle->bitmap->LoadFromMemory(0, bytes, length);
    if (result != kSurfaceOk) {
        if (madeBitmap) DeleteSurface(handle->bitmap);
        return result;
    }
    if (handle->mask == nullptr) handle->mask = NewSurface();
    if (handle->mask != nullptr) {
        // A file load ignores a mask that does not decode, and a memory load returns its error;
        // the handle keeps the new bitmap in both cases.
        const int masked = handle->mask->LoadFromMemory(kSurfaceLoadMask, bytes, length);
        if (maskFailureCounts) result = masked;
    }
    ImageRef::UpdateSize(handle);
    return result;
}

} // namespace

// The handle remembers where its block came from: Release returns it to this pool, or to the heap
// when the pool is null.
ImageRef* ImageRef::New(CBlockPool* pool) {
    void* block = pool ? pool->Alloc() : AllocBlock(sizeof(ImageRef), "ImageRef", true, false);
    if (block == nullptr) return nullptr;
    auto* handle = new (block) ImageRef;
    handle->pool = pool;
    return handle;
}

void ImageRef::AddRef(ImageRef* handle) {
    // Relaxed is enough, since the caller already holds a reference that keeps the handle alive.
    if (handle) handle->refCount.fetch_add(1, std::memory_order_relaxed);
}

ImageRef* ImageRef::Release(ImageRef* handle) {
    // fetch_sub gives the count before the subtraction, so only the caller that sees 1 goes on to
    // delete. The acquire and release ordering makes the other owners' writes visible to it first.
    // The result is null in each case, so a caller can clear its pointer with it.
    if (handle == nullptr || handle->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return nullptr;
    DeleteSurface(handle->bitmap);
    DeleteSurface(handle->mask);
    // Read before the destructor runs, as the handle's fields may not be used after it.
    CBlockPool* pool = handle->pool;
    handle->~ImageRef();
    if (pool) {
        pool->Free(handle);
    } else {
        ProgramFree(handle);
    }
    return nullptr;
}

int ImageRef::LoadFromFile(ImageRef* handle, const char16_t* path) {
    if (handle == nullptr || path == nullptr || path[0] == 0) return kSurfaceInvalidArgument;
    CFileSystem* files = GetFileSystem();
    uint8_t* bytes = nullptr;
    size_t size = 0;
    // Decode takes a 32-bit length: a size of 4294967296 would turn into 0 in the cast, so sizes
    // above UINT32_MAX are refused.
    if (files == nullptr || files->ReadWholeFile(path, &bytes, &size) != CFileSystem::kFileRead || size == 0 ||
        size > UINT32_MAX) {
        ProgramFree(bytes);
        return kSurfaceNothing;
    }
    const int result = Decode(handle, bytes, uint32_t(size), false);
    ProgramFree(bytes);
    return result;
}

int ImageRef::LoadFromMemory(ImageRef* handle, const uint8_t* bytes, uint32_t length) {
    if (handle == nullptr || bytes == nullptr) return kSurfaceInvalidArgument;
    return Decode(handle, bytes, length, true);
}

int ImageRef::Create(ImageRef* handle, int32_t width, int32_t height, bool withMask) {
    if (handle == nullptr) return kSurfaceInvalidArgument;
    if (handle->bitmap == nullptr) handle->bitmap = NewSurface();
    if (handle->bitmap == nullptr) return kSurfaceNothing;
    int result = handle->bitmap->Create(0, width, height);
    if (result == kSurfaceOk && withMask) {
        if (handle->mask == nullptr) handle->mask = NewSurface();
        result = handle->mask ? handle->mask->Create(kSurfaceLoadMask, width, height) : kSurfaceNothing;
    }
    // Runs after a failure too, so the stored size follows whatever the bitmap now reports.
    UpdateSize(handle);
    return result;
}

// The source is tested before NewPair, so a refused source creates nothing. If a later step fails,
// the new surfaces stay with the handle until Release and its size is not updated; the other Make
// functions behave the same.
int ImageRef::MakeScaled(ImageRef* handle, const ImageRef* source, int32_t width, int32_t height) {
    if (handle == nullptr || !HasSurfaces(source) || !NewPair(handle)) return kSurfaceNothing;
    int result = handle->bitmap->Create(0, width, height);
    if (result == kSurfaceOk) result = handle->mask->Create(kSurfaceLoadMask, width, height);
    if (result == kSurfaceOk) result = handle->bitmap->StretchBlt(nullptr, source->bitmap, nullptr, 0, nullptr);
    if (result == kSurfaceOk) result = handle->mask->StretchBlt(nullptr, source->mask, nullptr, 0, nullptr);
    if (result == kSurfaceOk) UpdateSize(handle);
    return result;
}

int ImageRef::MakeMirrored(ImageRef* handle, const ImageRef* source) {
    if (handle == nullptr || !HasSurfaces(source) || !NewPair(handle)) return kSurfaceNothing;
    int result = handle->bitmap->CopyFrom(source->bitmap);
    if (result == kSurfaceOk) result = handle->mask->CopyFrom(source->mask);
    if (result == kSurfaceOk) result = handle->bitmap->MirrorHorizontal();
    if (result == kSurfaceOk) result = handle->mask->MirrorHorizontal();
    if (result == kSurfaceOk) UpdateSize(handle);
    return result;
}

// Lays a sheet of style.extraColour over the copied bitmap with style.extraValue as its opacity.
// The mask is copied unchanged, so the picture keeps its shape.
int ImageRef::MakeTinted(ImageRef* handle, const ImageRef* source, const DrawStyle& style) {
    if (handle == nullptr || !HasSurfaces(source) || !NewPair(handle)) return kSurfaceNothing;
    int result = handle->bitmap->CopyFrom(source->bitmap);
    if (result == kSurfaceOk) result = handle->mask->CopyFrom(source->mask);
    if (result != kSurfaceOk) return result;
    Surface* tint = NewSurface();
    if (tint == nullptr) return kSurfaceNothing;
    const int32_t opacity = style.extraValue;
    result = tint->Create(0, source->bitmap->GetWidth(), source->bitmap->GetHeight());
    if (result == kSurfaceOk) result = tint->FillRectColor(nullptr, style.extraColour, 0, nullptr);
    if (result == kSurfaceOk) result = handle->bitmap->Blt(nullptr, tint, nullptr, kSurfaceUseAlpha, &opacity);
    delete tint;
    if (result == kSurfaceOk) UpdateSize(handle);
    return result;
}

int ImageRef::MakeHighlighted(ImageRef* handle, const ImageRef* source, const DrawStyle& style) {
    if (handle == nullptr || !HasSurfaces(source) || !NewPair(handle)) return kSurfaceNothing;
    int result = handle->bitmap->CopyFrom(source->bitmap);
    if (result == kSurfaceOk) result = handle->mask->CopyFrom(source->mask);
    if (result != kSurfaceOk) return result;
    Surface* work = NewSurface();
    Surface* tint = NewSurface();
    // One of the two may exist; deleting the null one does nothing.
    if (work == nullptr || tint == nullptr) {
        delete work;
        delete tint;
        return kSurfaceNothing;
    }
    const int32_t w = source->mask->GetWidth(), h = source->mask->GetHeight();
    // The inverted mask with the shrunk mask drawn through itself, inverted again: what remains set is
    // the picture's own outline, kHighlightBand pixels deep.
    result = work->CopyFrom(source->mask);
    if (result == kSurfaceOk) result = work->InvertRect(nullptr);
    if (result == kSurfaceOk) {
        const Rect inset{kHighlightBand, kHighlightBand, w - kHighlightBand, h - kHighlightBand};
        // With a band of 2, a 10 by 10 mask would give an inset from 2 to 8 on both axes, and a 3
        // by 3 one 2 to 1, which skips the draw. The two inversions then cancel out, work equals
        // the source mask and the tint covers the whole picture.
        if (inset.right > inset.left && inset.bottom > inset.top)
            result = work->StretchBltMasked(&inset, source->mask, nullptr, source->mask, nullptr, 0, nullptr);
    }
    if (result == kSurfaceOk) result = work->InvertRect(nullptr);
    const int32_t opacity = style.extraValue;
    if (result == kSurfaceOk) result = tint->Create(0, source->bitmap->GetWidth(), source->bitmap->GetHeight());
    if (result == kSurfaceOk) result = tint->FillRectColor(nullptr, style.extraColour, 0, nullptr);
    // The tint reaches the bitmap only through work; the handle's own mask stays a plain copy.
    if (result == kSurfaceOk)
        result = handle->bitmap->BltMasked(nullptr, tint, nullptr, work, nullptr, kSurfaceUseAlpha, &opacity);
    delete work;
    delete tint;
    if (result == kSurfaceOk) UpdateSize(handle);
    return result;
}

// Without a bitmap the old size stays.
void ImageRef::UpdateSize(ImageRef* handle) {
    if (handle == nullptr || handle->bitmap == nullptr) return;
    handle->width = handle->bitmap->GetWidth();
    handle->height = handle->bitmap->GetHeight();
}
