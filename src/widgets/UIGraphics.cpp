/*
 * Routes the framework's questions about layout, scaling and images to one replaceable object.
 * GetUIGraphics hands out the installed object or, without one, a static adapter that passes each
 * call to the engine's surface manager or image cache. FixedUIGraphics answers from values set by
 * its user instead.
 */
#include "widgets/UIGraphics.h"

#include <atomic>

#include "dqorutil/CWideString.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"

namespace {

constexpr int32_t kUnitScale = 64;

class EngineUIGraphics final : public UIGraphics {
public:
    int32_t LayoutClass() override {
        // The manager is fetched on each call and may be missing; the answers are then class 0 and
        // unscaled lengths.
        CQorSurfaceMgr* manager = GetSurfaceMgr();
        return manager ? manager->GetDisplayInfo(false).layoutClass : 0;
    }
    int32_t ScaleX(int32_t length) override {
        CQorSurfaceMgr* manager = GetSurfaceMgr();
        return manager ? manager->ScaleX(length) : length;
    }
    int32_t ScaleY(int32_t length) override {
        CQorSurfaceMgr* manager = GetSurfaceMgr();
        return manager ? manager->ScaleY(length) : length;
    }
    bool ImageRoom() override {
        ImageCache* cache = GetImageCache();
        return cache != nullptr && cache->PreloadAllowed();
    }
    void LoadImage(const CWideString& name) override {
        // The cache keeps the reference it lends: nothing to release here.
        if (ImageCache* cache = GetImageCache()) cache->GetImage(name.GetBuffer(), 0);
    }
    void TrimImages() override {
        if (ImageCache* cache = GetImageCache()) cache->TrimToKeepPercent();
    }
    bool ImageSize(const CWideString& name, const DrawStyle* style, uint32_t flags, int32_t index, int32_t* width,
                   int32_t* height) override {
        return ImageCacheSize(name, style, flags, index, width, height);
    }
};

std::atomic<UIGraphics*> g_installed{nullptr};

constexpr const char16_t* kSuffixes[] = {nullptr, u"_ls", u"_sq", u"_ws", u"_sp", u"_ws",
                                         u"_ws",  u"_ef", u"_xw", u"_xt", u"_hv", u"_hl"};

} // namespace

bool ImageCacheSize(const CWideString& name, const DrawStyle* style, uint32_t flags, int32_t index, int32_t* width,
                    int32_t* height) {
    ImageCache* cache = name.IsEmpty() ? nullptr : GetImageCache();
    // The cache writes 16-bit sizes, so they pass through this buffer; the caller's width and
    // height stay untouched on failure.
    int16_t size[2] = {-1, -1};
    if (cache == nullptr || !cache->GetImageSize(name.GetBuffer(), size, style, flags, index)) return false;
    *width = size[0];
    *height = size[1];
    return true;
}

UIGraphics& GetUIGraphics() {
    static EngineUIGraphics engine;
    UIGraphics* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : engine;
}

void SetUIGraphics(UIGraphics* graphics) {
    // Only the pointer is kept: the caller still owns the object, which must outlive its
    // installation.
    g_installed.store(graphics, std::memory_order_release);
}

const char16_t* LayoutSuffixOfClass(int32_t layoutClass) {
    // The bound comes from the table itself, so a suffix added there extends the valid range, now
    // 0 to 11.
    if (layoutClass < 0 || layoutClass >= int32_t(sizeof kSuffixes / sizeof kSuffixes[0])) return nullptr;
    return kSuffixes[layoutClass];
}

void FixedUIGraphics::LoadImage(const CWideString&) {
    ++m_loads;
}

int32_t FixedUIGraphics::Scale(int32_t length) const {
    // Widened first, since 40,000,000 * 64 already exceeds 32 bits. Length 10 at scale 48 gives
    // 480; adding 32 makes 512, and 512 / 64 is 8, which is 7.5 rounded up. Length -10 gives -8 by
    // the same path.
    const int64_t scaled = int64_t(length) * m_scale;
    // Half up, symmetric about zero, so a negative length scales to minus the positive one.
    const int64_t magnitude = (scaled < 0 ? -scaled : scaled) + kUnitScale / 2;
    return int32_t(scaled < 0 ? -(magnitude / kUnitScale) : magnitude / kUnitScale);
}

bool FixedUIGraphics::ImageSize(const CWideString& name, const DrawStyle*, uint32_t, int32_t, int32_t* width,
                                int32_t* height) {
    // Style, flags and index play no part: an image has one size here, under its exact name.
    const auto found = m_sizes.find(name.GetNarrowText());
    if (found == m_sizes.end()) return false;
    *width = found->second.first;
    *height = found->second.second;
    return true;
}
