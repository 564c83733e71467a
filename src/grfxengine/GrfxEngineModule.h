// The module "GrfxEngine": entry point of the graphics engine. Its Init makes the surface manager, the
// image cache, the empty font-set registry and the three block pools of the glyph caches' entries; its
// Uninit closes the display, ends the acceleration and deletes them in the reverse order. Everything
// that needs the screen reaches the manager through GetSurfaceMgr.
//
// The surface manager is the display-backed GLSurfaceMgr, unless a factory installed before the first
// initialisation makes another (SetSurfaceMgrFactory; it makes it with HeapNew).
//
// Threads and locks: the accessors read atomic pointers after the module's first-use initialisation.
// The font-set registry has a lock of its own (font managers are made on the drawing and the
// user-interface threads); it is never held while another lock is taken.
//
// Failure: an allocation that fails in Init leaves that member null.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/IntHashMap.h"

class CBlockPool;
class CQorSurfaceMgr;
class FontSet;
class ImageCache;

class GrfxEngineModule final : public CModule {
public:
    // The glyph caches' entry classes: block sizes of the three pools, 4096-byte pages.
    static constexpr uint32_t kGlyphPoolBlockSizes[3] = {44, 48, 64};
    static constexpr uint32_t kGlyphPoolCount = 3;
    static constexpr uint32_t kGlyphPoolPageBytes = 4096;
    static constexpr uint32_t kFontSetBuckets = 8;

    using SurfaceMgrFactory = CQorSurfaceMgr* (*)();

    GrfxEngineModule() = default;
    ~GrfxEngineModule() override;

    static GrfxEngineModule& Instance();
    // Tests install a factory of their own before the module first initialises; null restores the default.
    static void SetSurfaceMgrFactory(SurfaceMgrFactory factory);

    const char* GetName() const override { return "GrfxEngine"; }

    CQorSurfaceMgr* GetSurfaceMgr();
    ImageCache* GetImageCache();
    // The font set under key 1, made on first use, its count raised; null when it cannot be made.
    FontSet* AcquireFontSet();
    // Lowers the count of the key's set and deletes it when the count was 1.
    void ReleaseFontSet(int32_t key);
    uint32_t FontSetCount();
    // One of the glyph-entry pools (index 0 to 2), or null.
    CBlockPool* GlyphEntryPool(uint32_t index);

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    std::atomic<CQorSurfaceMgr*> m_surfaceMgr{nullptr};
    std::atomic<ImageCache*> m_imageCache{nullptr};
    CritSectionLock m_fontSetLock;
    IntHashMap* m_fontSets = nullptr; // font-set lock
    std::atomic<CBlockPool*> m_glyphPools[kGlyphPoolCount] = {};
};

CQorSurfaceMgr* GetSurfaceMgr();
ImageCache* GetImageCache();
