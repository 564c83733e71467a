/*
 * Creates the shared graphics objects on first use, hands them out and takes them down again. The
 * accessors that may come first call EnsureInit, then read a member that can still be null, so
 * callers must test the result. Surface manager, image cache and pools are published by release
 * stores in Init and read by acquire loads, which lets readers go without a lock. The font-set map
 * needs a lock instead, because finding a set and changing its count must be one step.
 */
#include "grfxengine/GrfxEngineModule.h"

#include "config/ConfigModule.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/FontSet.h"
#include "grfxengine/GLSurfaceMgr.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

std::atomic<GrfxEngineModule::SurfaceMgrFactory> g_factory{nullptr};

} // namespace

GrfxEngineModule::~GrfxEngineModule() {
    ShutDownAtExit();
}

GrfxEngineModule& GrfxEngineModule::Instance() {
    // Its dependencies are made first so that they outlive it.
    DQorUtil::Instance();
    ConfigModule::Instance();
    static GrfxEngineModule module;
    return module;
}

void GrfxEngineModule::SetSurfaceMgrFactory(SurfaceMgrFactory factory) {
    g_factory.store(factory, std::memory_order_release);
}

void GrfxEngineModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
}

int GrfxEngineModule::Init() {
    SurfaceMgrFactory factory = g_factory.load(std::memory_order_acquire);
    // The factory was read once into a local, so the pointer that is tested is also the one
    // called, even if another thread replaces it meanwhile.
    m_surfaceMgr.store(factory ? factory() : HeapNew<GLSurfaceMgr>(), std::memory_order_release);
    m_imageCache.store(HeapNew<ImageCache>(), std::memory_order_release);
    {
        CLockGuard hold(m_fontSetLock);
        m_fontSets = HeapNew<IntHashMap>(kFontSetBuckets);
        if (m_fontSets) m_fontSets->AllocBuckets();
    }
    for (uint32_t i = 0; i < kGlyphPoolCount; ++i)
        m_glyphPools[i].store(HeapNew<CBlockPool>(kGlyphPoolBlockSizes[i], CSyncLock::kCriticalSection, kGlyphPoolPageBytes),
                              std::memory_order_release);
    return 1;
}

int GrfxEngineModule::Uninit(int, int) {
    // Taking the pointer out first means later readers get null, and a second call finds nothing
    // left to close.
    CQorSurfaceMgr* manager = m_surfaceMgr.exchange(nullptr);
    if (manager) {
        manager->CloseDisplay();
        manager->UninitAcceleration();
    }
    HeapDelete(m_imageCache.exchange(nullptr));
    HeapDelete(manager);
    {
        CLockGuard hold(m_fontSetLock);
        HeapDelete(m_fontSets);
        m_fontSets = nullptr;
    }
    for (auto& pool : m_glyphPools)
        HeapDelete(pool.exchange(nullptr));
    return 1;
}

CQorSurfaceMgr* GrfxEngineModule::GetSurfaceMgr() {
    EnsureInit();
    return m_surfaceMgr.load(std::memory_order_acquire);
}

ImageCache* GrfxEngineModule::GetImageCache() {
    EnsureInit();
    return m_imageCache.load(std::memory_order_acquire);
}

FontSet* GrfxEngineModule::AcquireFontSet() {
    EnsureInit();
    CLockGuard hold(m_fontSetLock);
    if (m_fontSets == nullptr) return nullptr;
    FontSet* set = nullptr;
    if (IntHashMap::Node* node = m_fontSets->Find(FontSet::kKey)) {
        set = static_cast<FontSet*>(node->value);
    } else {
        set = HeapNew<FontSet>(FontSet::kKey);
        if (set == nullptr) return nullptr;
        // Until the insert succeeds the map does not own the set, so a failed insert must delete
        // it here.
        if (m_fontSets->InsertNode(FontSet::kKey, set) == nullptr) {
            HeapDelete(set);
            return nullptr;
        }
    }
    // Raised under the lock, so no release on another thread can delete the set between the lookup
    // and this step.
    ++set->m_refCount;
    return set;
}

void GrfxEngineModule::ReleaseFontSet(int32_t key) {
    FontSet* gone = nullptr;
    {
        CLockGuard hold(m_fontSetLock);
        if (m_fontSets == nullptr) return;
        IntHashMap::Node* node = m_fontSets->Find(uint32_t(key));
        if (node == nullptr) return;
        auto* set = static_cast<FontSet*>(node->value);
        // The test sees the count before the decrement: 2 becomes 1 and the set stays, 1 becomes 0
        // and it leaves the map.
        if (set->m_refCount-- == 1) {
            m_fontSets->Remove(uint32_t(key));
            gone = set;
        }
    }
    // Runs after the lock is dropped; the set has already left the map, so no other thread can
    // find it.
    HeapDelete(gone);
}

uint32_t GrfxEngineModule::FontSetCount() {
    CLockGuard hold(m_fontSetLock);
    return m_fontSets ? m_fontSets->Count() : 0;
}

CBlockPool* GrfxEngineModule::GlyphEntryPool(uint32_t index) {
    EnsureInit();
    return index < kGlyphPoolCount ? m_glyphPools[index].load(std::memory_order_acquire) : nullptr;
}

CQorSurfaceMgr* GetSurfaceMgr() {
    return GrfxEngineModule::Instance().GetSurfaceMgr();
}

ImageCache* GetImageCache() {
    return GrfxEngineModule::Instance().GetImageCache();
}
