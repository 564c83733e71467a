// A place category, or an icon name, as a map icon of the right size. Icons are strips: every size of
// one icon lies side by side in one image ("poi_<name>_2d", "poi_<name>_3d"), and the size rectangles
// read from the "POI" settings select the part. In 2D the size follows the map's scale (6000 or less the
// largest, 30000 or more the smallest); in 3D the icon's row between the sky band and the bottom (far
// icons small), with a shadow under it. A group of several places gets a count badge
// ("poi_cluster_2d_<n>" up to 10, then "poi_cluster_2d_plus"; "_3d_" in 3D).
//
// The Map module owns the set of the place layer (prefix "poi_"); other owners may give other prefixes.
// Threads: the map's drawing thread.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"

class MapContext;
struct ImageRef;

class PoiIconSet {
public:
    static constexpr const char* kPrefix = "poi_";
    static constexpr const char* kSuffix2D = "_2d";
    static constexpr const char* kSuffix3D = "_3d";
    static constexpr const char* kShadowImage = "poi_shadow_3d";
    static constexpr const char* kSkyImage = "sk3";
    static constexpr const char* kBadgePrefix = "poi_cluster_";
    static constexpr const char* kGroupIcon = "group";
    static constexpr const char* kOtherIcon = "other";
    static constexpr uint16_t kGroupCategory = 2006;
    static constexpr const char* kSettingsSection = "POI";
    static constexpr int32_t kScaleLargest = 6000;   // 2D: at or below, the largest size
    static constexpr int32_t kScaleSmallest = 30000; // 2D: at or above, the smallest
    static constexpr int32_t kSkyMargin = 10;        // 3D: pixels under the sky band where icons start
    static constexpr uint32_t kBadgeCountMax = 10;   // above: the "plus" badge
    static constexpr uint32_t kNameChars = 96;
    // Anchor modes of the graphics context: the point at the image's centre, bottom left, bottom centre.
    static constexpr int32_t kAnchorCentre = 0;
    static constexpr int32_t kAnchorBottomLeft = 3;
    static constexpr int32_t kAnchorBottomCentre = 5;

    explicit PoiIconSet(const char* prefix = kPrefix);
    virtual ~PoiIconSet();
    PoiIconSet(const PoiIconSet&) = delete;
    PoiIconSet& operator=(const PoiIconSet&) = delete;

    // The three size groups from the settings and the shadow image.
    void Load();

    // The icon of the category (2006: "group"; 0 or a category without a name: "other"). size gets the
    // chosen size's width and height. 1 when drawn, 0 when the image or the size is missing.
    int DrawCategoryIcon(uint16_t category, GeoPoint world, MapContext* context, int32_t size[2], bool is3D,
                         uint32_t count);
    int DrawNamedIcon(const char* name, GeoPoint world, MapContext* context, int32_t size[2], bool is3D,
                      uint32_t count);
    // With draw off they only measure (1 when the image exists).
    int Draw2DIcon(const char* name, GeoPoint world, MapContext* context, int32_t size[2], uint32_t count,
                   bool draw);
    int Draw3DIcon(const char* name, GeoPoint world, MapContext* context, int32_t size[2], uint32_t count,
                   bool draw);

    // The 2D size index at a scale, for n sizes.
    static int32_t SizeIndex2D(double scale, int32_t n);
    // The 3D size index of a screen row y between the top t and the bottom y1.
    static int32_t SizeIndex3D(int32_t y, int32_t t, int32_t y1);
    // The badge's image name for a count of two or more.
    static void BadgeName(bool is3D, uint32_t count, char* out, uint32_t capacity);

    uint32_t Sizes2D() const { return m_sizes2D.Count(); }
    uint32_t Sizes3D() const { return m_sizes3D.Count(); }
    Rect Size2D(uint32_t i) const { return m_sizes2D[i]; }
    Rect Size3D(uint32_t i) const { return m_sizes3D[i]; }

protected:
    // What the set reads and draws through; tests replace them.
    virtual int32_t Setting(const char* key, int32_t fallback);
    // The image by name (lent by the image cache), or null.
    virtual ImageRef* FindImage(const char* name);
    // The icon name of a category: its type key in the POI category tree ("" when it has none).
    virtual void CategoryIconName(uint16_t category, char* out, uint32_t capacity);
    // Whether screen scaling is on, and whether it doubles the rectangles.
    virtual bool ScreenScaling();
    virtual bool DoublesRects();
    virtual void PaintImage(MapContext* context, GeoPoint world, ImageRef* image, const Rect& part,
                            int32_t anchor, bool scaled);

private:
    void LoadGroup(const char* group, int32_t count, const int32_t* widths, const int32_t* heights,
                   CDynArray<Rect>& out);
    Rect Adjusted(Rect r);

    char m_prefix[16] = {};
    CDynArray<Rect> m_sizes2D;
    CDynArray<Rect> m_sizes3D;
    CDynArray<Rect> m_shadowSizes;
    ImageRef* m_shadow = nullptr;
    int32_t m_skyHeight = 0;
    bool m_skyMeasured = false;
    bool m_loaded = false;
};
