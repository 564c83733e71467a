// Signs on the roads that bind a truck: hazardous-material rules ("HazMat") and dimension and weight
// limits or closed roads ("TruckRestrictions"). Both layers show only while the current trip's vehicle
// is a truck. For every grid of the link cache the drawer keeps the links that deserve a sign (worked
// out once, when the grid enters the cache, from the cached link records), places one icon per link
// three quarters along its first shape segment, competing for room in the label grid, highlights the
// restricted links in a line style when zoomed in, answers taps on a sign and lists the tapped sign's
// details.
//
// Table order (which of two overlapping signs wins): buckets 0 to 8 of the grid id modulo 9, each from
// the most recently added grid, within a grid in link order.
//
// Threads: PrepareDraw and Draw run in the frame pipeline with the link cache locked; hit tests and
// the detail queries come from the UI thread and take the view's frame lock, so they never see a
// table or a drawn list the frame is rebuilding. The cached masks follow the truck: a trip or truck
// dimension that changed since the last frame recomputes them (LinkCache::SyncTruckProfile) and every
// sign is made again.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/Rect.h"
#include "map/Icon3DList.h"
#include "map/MapDrawer.h"

class AvoidFavorStore;
class CTrip;
class LinkCache;
class LinkCacheGrid;
class PoiIconSet;
struct CachedLink;
struct LinkTruckRecord;
struct WeightPerAxleRecord;

class LinkSignDrawer;

// A sign's icon: its anchor on the road, where and how large it was last drawn.
class SignIcon : public Icon3DItem {
public:
    static constexpr int32_t kNoPoint = -16000;
    SignIcon(const char* name, uint8_t iconFlags, PoiIconSet* icons);
    void Draw3D(MapContext* context) override;

    char name[48] = {};
    PoiIconSet* icons;
    int32_t size[2] = {0, 0};
};

struct LinkSign {
    uint32_t gridId;
    uint16_t link;
    Rect rect;      // screen rectangle of the drawn icon, zero until drawn
    SignIcon* icon; // owned by the table's entry; the drawn list's copies only point
};

struct SignDetail {
    CWideString label;
    CWideString text;
};

class LinkSignDrawer : public MapDrawer {
public:
    static constexpr uint32_t kFeature = 0x20000;
    static constexpr uint32_t kBuckets = 9;
    static constexpr uint32_t kSignsGrowBy = 8;
    static constexpr int32_t kVehicleTruck = 3;
    static constexpr int32_t kHighlightDetail = 9;
    static constexpr int32_t kHighlightKind = 6;
    static constexpr int32_t kSignMargin = 2; // pixels around an icon kept free of other labels
    static constexpr uint32_t kAvoidStackEntries = 512;
    static constexpr uint32_t kCountryChars = 15;
    static constexpr uint32_t kNameChars = 63;
    static constexpr const char* kDefaultCountry = "na";
    static constexpr const char* kNoName = "No Name";

    // The icon set (null: one of the prefix, owned).
    LinkSignDrawer(uint32_t hitCode, const char* iconPrefix, PoiIconSet* icons = nullptr);
    ~LinkSignDrawer() override;

    // MapDrawer
    void FreeCaches() override;
    void InitViewMask() override { SetViewMask(kFeature); }
    void LoadResources(MapContext* context) override;
    void OnStylesChanged() override { LoadStyles(); }
    int PrepareDraw(MapContext* context) override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;

    virtual void LoadStyles() = 0;
    // The selected sign's street (at most 63 characters), or the translation of "No Name"; false
    // without a selection.
    virtual bool GetSelectedLinkName(CWideString* text);
    virtual uint32_t GetDetailCount();
    // The entry's label and its text with the marked keys translated; false out of range.
    virtual bool GetDetail(uint32_t index, CWideString* label, CWideString* text);
    virtual void CollectDetails(uint32_t gridId, uint16_t link);
    virtual uint16_t GetLinkMask(const CachedLink& link) const = 0;
    // The icon's name without the prefix: false when the mask gets no sign.
    virtual bool GetIconName(uint16_t mask, char* name, uint32_t capacity) const;
    virtual int32_t GetDetailValue(const LinkTruckRecord& truck, const WeightPerAxleRecord& axle,
                                   uint16_t bit, CWideString* text);
    virtual uint8_t GetIconFlags() const { return 0; }
    virtual bool IsHighlightZoom() const;
    virtual bool ShowSigns() const { return true; }

    // Three quarters of the way from the link's first shape point to its second, in integers that
    // truncate toward zero: where its sign stands.
    static GeoPoint Anchor(GeoPoint p0, GeoPoint p1);

    uint32_t HitCode() const { return m_hitCode; }
    const CWideString& Country() const { return m_country; }
    // What the last frame did (tests and the tool).
    uint32_t DrawnCount() const { return m_drawn.Count(); }
    const LinkSign& Drawn(uint32_t i) const { return m_drawn[i]; }
    uint32_t HighlightedCount() const { return m_highlighted; }
    uint32_t MarkedCount() const { return m_marked; }
    int32_t SelectedIndex() const { return m_selected; }
    // Signs the table holds for the grid, -1 without its entry.
    int32_t TableSigns(uint32_t gridId) const;
    uint32_t TableGrids() const;
    // How often grids were given their signs (each grid once while it stays cached).
    uint32_t GridsMade() const { return m_gridsMade; }

protected:
    struct GridSigns {
        uint32_t gridId;
        CDynArray<LinkSign> signs{kSignsGrowBy};
        GridSigns* next;
    };

    // Where the drawer reads from; tests and tools replace them.
    virtual LinkCache* Cache();
    virtual CTrip* CurrentTrip();
    virtual AvoidFavorStore* Store();
    // The region tables' current country, "" when they give none.
    virtual void CountryName(char* out, uint32_t capacity);
    // The text of the key in the section "text" (event 11).
    virtual CWideString LookUpText(const char* key);
    virtual CWideString Translate(const CWideString& marked);
    virtual bool LinkName(uint32_t gridId, uint16_t link, CWideString* out);
    // The pen width of the road class's layer at the view's detail level.
    virtual int32_t LayerWidth(MapContext* context, int32_t roadClass);
    virtual int32_t StyleIndex(const char* name);
    // The view's detail level (its zoom level) and its zoom step (its band of radii, 12 the closest).
    virtual int32_t DetailLevel() const;
    virtual int32_t ZoomStep() const;
    bool Perspective() const;

    // The frame's parts the subclasses' Draw puts together.
    void HighlightLinks(MapContext* context);
    virtual int32_t HighlightStyle(const CachedLink& link) const = 0;
    // Avoid/favour entries of the kind drawn in the style.
    void DrawMarkedLinks(MapContext* context, uint32_t kind, int32_t style);
    void PlaceSigns(MapContext* context);
    // Whether a placed sign joins the drawn list (the hit test's).
    virtual bool Tappable(const CachedLink&) const { return true; }
    void AddDetail(const CWideString& label, const CWideString& text);
    void ClearDetails();
    const LinkCacheGrid* FindGrid(uint32_t gridId) const;

    CDynArray<SignDetail*> m_detailList{kSignsGrowBy};

private:
    void RebuildSignTable();
    void ClearTable();
    void RemoveGrid(uint32_t gridId);
    bool MakeSign(const LinkCacheGrid& grid, uint16_t link, LinkSign* out);
    bool PlaceSign(MapContext* context, LinkSign& sign, const CachedLink& link);
    Rect GetIconRect(GeoPoint anchor, const int32_t size[2]) const;
    void StrokeLink(MapContext* context, const LinkCacheGrid& grid, uint32_t link, int32_t style);

    uint32_t m_hitCode;
    CWideString m_country;
    GridSigns* m_table[kBuckets] = {};
    PoiIconSet* m_icons;
    bool m_ownsIcons = false;
    bool m_iconsLoaded = false;
    CDynArray<LinkSign> m_drawn{kSignsGrowBy};
    int32_t m_selected = -1;
    bool m_rectsFresh = false;
    bool m_registered3D = false;
    uint32_t m_truckGeneration = 0;
    bool m_generationKnown = false;
    LinkCache* m_cache = nullptr; // the cache of the table's grids
    uint32_t m_highlighted = 0;
    uint32_t m_marked = 0;
    uint32_t m_gridsMade = 0;
};

class HazmatDrawer : public LinkSignDrawer {
public:
    static constexpr const char* kName = "HazMat";
    static constexpr uint32_t kHitKind = 0x8000000;
    static constexpr uint32_t kPermitKind = 8;
    static constexpr uint8_t kThinGroup = 0x20;
    static constexpr uint8_t kMaxCode = 31;
    enum Style {
        kDesignated,
        kProhibited,
        kExplosive,
        kInhalant,
        kRadioactive,
        kNoRadioactive,
        kNoRadioExpl,
        kPermit,
        kStyles
    };
    static constexpr const char* kStyleNames[kStyles] = {"Designated",  "Prohibited",  "Explosive",
                                                         "Inhalant",    "Radioactive", "NoRadioactive",
                                                         "NoRadioExpl", "Permit"};

    explicit HazmatDrawer(PoiIconSet* icons = nullptr);
    void LoadStyles() override;
    int Draw(MapContext* context) override;
    void CollectDetails(uint32_t gridId, uint16_t link) override;
    uint16_t GetLinkMask(const CachedLink& link) const override;
    bool GetIconName(uint16_t mask, char* name, uint32_t capacity) const override;
    uint8_t GetIconFlags() const override { return kThinGroup; }
    // "desig", "restr" or "" for a code, null for none (0).
    static const char* KindWord(uint16_t code);
    // The highlight style of a code (an index of kStyleNames), -1 for none.
    static int32_t StyleOfCode(uint16_t code);
    // The detail keys of a code, null-terminated (empty for none).
    static const char* const* DetailKeys(uint16_t code);

protected:
    int32_t HighlightStyle(const CachedLink& link) const override;

private:
    int32_t m_styles[kStyles] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

class TruckRestrictionDrawer : public LinkSignDrawer {
public:
    static constexpr const char* kName = "TruckRestrictions";
    static constexpr uint32_t kHitKind = 0x4000000;
    static constexpr uint32_t kOverrideKind = 4;
    static constexpr uint16_t kSignBits = 0x1F1;
    static constexpr int32_t kSignZoomStep = 11;
    static constexpr const char* kRestrictedStyle = "TruckRestricted";
    static constexpr const char* kOverrideStyle = "RestrOvr";

    explicit TruckRestrictionDrawer(PoiIconSet* icons = nullptr);
    void LoadStyles() override;
    int Draw(MapContext* context) override;
    uint16_t GetLinkMask(const CachedLink& link) const override;
    bool GetIconName(uint16_t mask, char* name, uint32_t capacity) const override;
    int32_t GetDetailValue(const LinkTruckRecord& truck, const WeightPerAxleRecord& axle, uint16_t bit,
                           CWideString* text) override;
    bool ShowSigns() const override;
    // The kind word of a mask: null when it gets no sign.
    static const char* KindWord(uint16_t mask);

protected:
    int32_t HighlightStyle(const CachedLink& link) const override;
    bool Tappable(const CachedLink& link) const override;

private:
    int32_t m_restricted = -1;
    int32_t m_override = -1;
};
