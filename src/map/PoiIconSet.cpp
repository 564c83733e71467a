/*
 * Turns a category or icon name into the name of a strip image, finds that image in the cache,
 * picks one size rectangle and paints that part at a world point, with a badge over it when the
 * count is above one. DrawCategoryIcon settles the name; DrawNamedIcon loads the size rectangles
 * on its first call and passes on to the 2D or 3D routine. Those two routines index the rectangles
 * without loading them, so calling either directly needs Load first. Only the shadow is kept with
 * a counted reference.
 */
#include "map/PoiIconSet.h"

#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "poi/POICategory.h"
#include "poi/POISetManager.h"

namespace {

// Defaults by size index, largest first. The 2D widths serve as heights too, so the default 2D
// strip has its parts at 0 to 26, 26 to 43 and 43 to 51.
constexpr int32_t k2DWidths[] = {26, 17, 8};
constexpr int32_t k3DWidths[] = {40, 31, 26, 18};
constexpr int32_t k3DHeights[] = {52, 40, 30, 23};
constexpr int32_t kShadowWidths[] = {47, 35, 26, 21};
constexpr int32_t kShadowHeights[] = {27, 20, 15, 12};
constexpr int32_t kDefault2DSizes = 3;
constexpr int32_t kDefault3DSizes = 4;
// The rows of the ground area (per cent of its height from the top) that end the small sizes.
constexpr int64_t kRowSmallest = 7;
constexpr int64_t kRowSmall = 22;
constexpr int64_t kRowMiddle = 52;

// Null text gives an empty string; text too long is cut to capacity - 1 characters and still
// terminated.
void Copy(char* out, uint32_t capacity, const char* text) {
    std::snprintf(out, capacity, "%s", text ? text : "");
}

} // namespace

PoiIconSet::PoiIconSet(const char* prefix) {
    Copy(m_prefix, sizeof m_prefix, prefix ? prefix : kPrefix);
}

PoiIconSet::~PoiIconSet() {
    if (m_shadow) ImageRef::Release(m_shadow);
    m_shadow = nullptr;
}

// The fallback counts only when there is no config store; with one, the store's answer is taken as
// it is.
int32_t PoiIconSet::Setting(const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(kSettingsSection, key) : fallback;
}

// No reference is added here, so whoever keeps the image beyond the current draw adds one, as Load
// does for the shadow.
ImageRef* PoiIconSet::FindImage(const char* name) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString wide;
    wide.AssignNarrow(name);
    return cache->GetImage(wide.GetBuffer());
}

// The buffer must hold at least the terminator, as it is emptied first; it stays empty without a
// manager or a category tree.
void PoiIconSet::CategoryIconName(uint16_t category, char* out, uint32_t capacity) {
    out[0] = 0;
    POISetManager* manager = POISetManager_Get();
    if (manager == nullptr) return;
    const POICategoryRef tree = manager->GetCategoryTree(0);
    POICategoryRef found;
    // Without a category of the id the tree's root answers, as the look-up leaves it there.
    if (!POICategory::FindById(tree, category, found, false)) found = tree;
    if (found.IsNull()) return;
    const CWideString& key = found->GetKey();
    const char16_t* text = key.GetBuffer();
    uint32_t n = 0;
    // The test on n + 1 keeps the last byte for the terminator. A character outside ASCII becomes
    // an underscore, so the key "café" gives "caf_".
    for (; text && text[n] && n + 1 < capacity; ++n)
        out[n] = text[n] < 0x80 ? char(text[n]) : '_';
    out[n] = 0;
}

bool PoiIconSet::ScreenScaling() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager && manager->GetDisplayInfo(false).stretch != 0;
}

// Scaling a single pixel shows the factor: 2 across is enough by itself, while 2 down counts only
// in layout class 1.
bool PoiIconSet::DoublesRects() {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    if (manager == nullptr) return false;
    return manager->ScaleX(1) == 2 ||
           (manager->GetDisplayInfo(false).layoutClass == 1 && manager->ScaleY(1) == 2);
}

// With scaled set the context gets the world point itself and the anchor is not used. Otherwise
// the point is projected here, and nothing is painted when the clipped projection gives no point.
void PoiIconSet::PaintImage(MapContext* context, GeoPoint world, ImageRef* image, const Rect& part,
                            int32_t anchor, bool scaled) {
    if (scaled) {
        context->DrawImageScaledAtWorld(world, image, part);
        return;
    }
    // Anchored by the part drawn, not by the whole strip.
    MapView* view = context->View();
    if (view == nullptr) return;
    GeoPoint screen;
    if (view->WorldToScreenClipped(&world, 1, &screen, false) == 0) return;
    // The anchor mode is state of the shared context, so it is switched just for placing this
    // point and put back before the image is drawn.
    const int32_t saved = context->LabelAnchor();
    context->SetLabelAnchor(anchor);
    Point at = {screen.x, screen.y};
    context->AnchorPoint(&at, TextSize{part.right - part.left, part.bottom - part.top});
    context->SetLabelAnchor(saved);
    context->DrawImagePart(at, image, part);
}

// Lays the sizes side by side from x = 0, each starting where the one before ended: 3D widths 40,
// 31, 26 and 18 give left edges 0, 40, 71 and 97. A count below two leaves the group empty.
void PoiIconSet::LoadGroup(const char* group, int32_t count, const int32_t* widths, const int32_t* heights,
                           CDynArray<Rect>& out) {
    out.SetCount(0);
    if (count < 2) return;
    int32_t left = 0;
    for (int32_t i = 1; i <= count; ++i) {
        char key[48];
        std::snprintf(key, sizeof key, "%sWidth%d", group, int(i));
        // The test on i keeps the index inside a four-entry default table; a shorter table may
        // only come with a count no larger than its length.
        const int32_t w = Setting(key, i <= 4 && widths ? widths[i - 1] : 0);
        std::snprintf(key, sizeof key, "%sHeight%d", group, int(i));
        const int32_t h = Setting(key, i <= 4 && heights ? heights[i - 1] : 0);
        out.Append(Rect{left, 0, left + w, h});
        left += w;
    }
}

void PoiIconSet::Load() {
    m_loaded = true;
    const int32_t n2 = Setting("2dIconNumSizes", kDefault2DSizes);
    const int32_t n3 = Setting("3dIconNumSizes", kDefault3DSizes);
    // The 2D defaults are square; past the table's rows a size has no default.
    LoadGroup("2dIcon", n2, n2 <= kDefault2DSizes ? k2DWidths : nullptr,
              n2 <= kDefault2DSizes ? k2DWidths : nullptr, m_sizes2D);
    LoadGroup("3dIcon", n3, k3DWidths, k3DHeights, m_sizes3D);
    LoadGroup("3dShadow", n3, kShadowWidths, kShadowHeights, m_shadowSizes);
    // Load can run again, so the earlier shadow gives up its reference before the new one is
    // stored. The added reference is what the destructor releases.
    if (m_shadow) ImageRef::Release(m_shadow);
    m_shadow = FindImage(kShadowImage);
    if (m_shadow) ImageRef::AddRef(m_shadow);
}

// All four edges double, not just the size, because the rectangle also locates the part in the
// strip: 26, 0, 43, 17 becomes 52, 0, 86, 34.
Rect PoiIconSet::Adjusted(Rect r) {
    if (ScreenScaling() && DoublesRects()) r = Rect{r.left * 2, r.top * 2, r.right * 2, r.bottom * 2};
    return r;
}

// The first and last sizes are kept for the two ends of the scale; the n - 2 between share the
// range evenly. With n = 4, scale 18000 gives 12000 * 2 / 24000 + 1 = 2. With n = 3 every scale in
// between gives 1.
int32_t PoiIconSet::SizeIndex2D(double scale, int32_t n) {
    int32_t index = 0;
    if (scale <= kScaleLargest)
        index = 0;
    else if (scale < kScaleSmallest)
        index = int32_t((int64_t(scale) - kScaleLargest) * (n - 2) / (kScaleSmallest - kScaleLargest)) + 1;
    else
        index = n - 1;
    return index < 0 ? 0 : index;
}

// Compares by cross-multiplying, in 64 bits, so there is no division and an empty range does no
// harm. With t = 100 and y1 = 600, row 200 gives p = 10000, which is not below 7 * 500 but is
// below 22 * 500, so the index is 2.
int32_t PoiIconSet::SizeIndex3D(int32_t y, int32_t t, int32_t y1) {
    const int64_t range = int64_t(y1) - t;
    const int64_t p = (int64_t(y) - t) * 100;
    if (p < kRowSmallest * range) return 3;
    if (p < kRowSmall * range) return 2;
    if (p < kRowMiddle * range) return 1;
    return 0;
}

void PoiIconSet::BadgeName(bool is3D, uint32_t count, char* out, uint32_t capacity) {
    if (count <= kBadgeCountMax)
        std::snprintf(out, capacity, "%s%s%u", kBadgePrefix, is3D ? "3d_" : "2d_", unsigned(count));
    else
        std::snprintf(out, capacity, "%s%splus", kBadgePrefix, is3D ? "3d_" : "2d_");
}

int PoiIconSet::DrawCategoryIcon(uint16_t category, GeoPoint world, MapContext* context, int32_t size[2],
                                 bool is3D, uint32_t count) {
    char name[kNameChars];
    if (category == kGroupCategory) {
        Copy(name, sizeof name, kGroupIcon);
    } else {
        name[0] = 0;
        // Category 0 skips the look-up, since the tree's root answers for ids it does not know and
        // its key could then replace "other".
        if (category != 0) CategoryIconName(category, name, sizeof name);
        if (name[0] == 0) Copy(name, sizeof name, kOtherIcon);
    }
    return DrawNamedIcon(name, world, context, size, is3D, count);
}

int PoiIconSet::DrawNamedIcon(const char* name, GeoPoint world, MapContext* context, int32_t size[2],
                              bool is3D, uint32_t count) {
    // The module makes the set before the image cache may have its pictures: loaded on first use.
    if (!m_loaded) Load();
    return is3D ? Draw3DIcon(name, world, context, size, count, true)
                : Draw2DIcon(name, world, context, size, count, true);
}

int PoiIconSet::Draw2DIcon(const char* name, GeoPoint world, MapContext* context, int32_t size[2],
                           uint32_t count, bool draw) {
    if (name == nullptr || context == nullptr || context->View() == nullptr) return 0;
    char imageName[kNameChars];
    std::snprintf(imageName, sizeof imageName, "%s%s%s", m_prefix, name, kSuffix2D);
    ImageRef* image = FindImage(imageName);
    if (image == nullptr) return 0;
    // The view's scale value: its zoom radius in micro-degrees.
    const int32_t index = SizeIndex2D(context->View()->ZoomRadius(), int32_t(m_sizes2D.Count()));
    const Rect part = Adjusted(m_sizes2D[uint32_t(index)]);
    // The size is stored before the draw switch and the empty-part test, so a measuring call gets
    // it without painting, and a caller may find it filled although the result is 0.
    if (size) {
        size[0] = part.right - part.left;
        size[1] = part.bottom - part.top;
    }
    if (!draw) return 1;
    if (part.right <= part.left || part.bottom <= part.top) return 0;
    const bool scaled = ScreenScaling();
    PaintImage(context, world, image, part, kAnchorCentre, scaled);
    if (count > 1) {
        char badge[kNameChars];
        BadgeName(false, count, badge, sizeof badge);
        // The badge is cut with the icon's own rectangle, so badge strips need the same layout as
        // icon strips. A missing badge leaves the icon drawn and the result 1.
        if (ImageRef* b = FindImage(badge)) PaintImage(context, world, b, part, kAnchorCentre, scaled);
    }
    return 1;
}

int PoiIconSet::Draw3DIcon(const char* name, GeoPoint world, MapContext* context, int32_t size[2],
                           uint32_t count, bool draw) {
    if (name == nullptr || context == nullptr || context->View() == nullptr) return 0;
    char imageName[kNameChars];
    std::snprintf(imageName, sizeof imageName, "%s%s%s", m_prefix, name, kSuffix3D);
    ImageRef* image = FindImage(imageName);
    if (image == nullptr) return 0;
    // The flag is set before the look-up, so the sky image is sought once only; if it is not
    // found, the sky height stays 0.
    if (!m_skyMeasured) {
        m_skyMeasured = true;
        if (ImageRef* sky = FindImage(kSkyImage)) m_skyHeight = sky->height;
    }
    Rect screenRect;
    context->GetViewScreenRect(&screenRect);
    const int32_t t = m_skyHeight + screenRect.top + kSkyMargin;
    const int32_t y1 = screenRect.bottom;
    GeoPoint screen;
    if (context->View()->WorldToScreenClipped(&world, 1, &screen, true) == 0) return 0;
    // Points on or above the top row, or on or below the bottom row, are refused before the size
    // is stored, even when only measuring. This also keeps the range given to SizeIndex3D
    // positive.
    if (screen.y <= t || screen.y >= y1) return 0;
    const int32_t index = SizeIndex3D(screen.y, t, y1);
    const Rect part = Adjusted(m_sizes3D[uint32_t(index)]);
    if (size) {
        size[0] = part.right - part.left;
        size[1] = part.bottom - part.top;
    }
    if (!draw) return 1;
    if (part.right <= part.left || part.bottom <= part.top) return 0;
    // Painted before the icon so that it lies underneath, with the same size index so that the two
    // match.
    if (m_shadow)
        PaintImage(context, world, m_shadow, Adjusted(m_shadowSizes[uint32_t(index)]), kAnchorBottomLeft,
                   false);
    PaintImage(context, world, image, part, kAnchorBottomCentre, false);
    if (count > 1) {
        char badge[kNameChars];
        BadgeName(true, count, badge, sizeof badge);
        if (ImageRef* b = FindImage(badge)) PaintImage(context, world, b, part, kAnchorBottomCentre, false);
    }
    return 1;
}
