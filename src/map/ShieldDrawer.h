// Route-number shields on the roads of the map: for every cached grid the links worth a shield get
// their shared route record once (ResolveGridRoutes); each time the zoom level or the view's extent
// changes the visible ones are gathered as candidates, sorted (shields drawn before first, then by road
// class, route class, number and screen length), limited per route and spaced apart; the shields that
// find room in the label grid are drawn and kept, and re-projected in later frames, so that a drawn
// shield stays put while the map pans. A tap in the link-picking mode hides a road's shield until the
// next tap lets it back.
//
// Threads: the frame runs on the drawing thread with the view's frame lock held; ToggleLinkShield runs
// on the UI thread and takes the same lock, so the kept and hidden lists never change under a frame.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "map/MapDrawer.h"

class CBlockPool;
class LinkCache;
class LinkCacheGrid;
class RouteShieldRecord;

struct ShieldDrawerSources {
    LinkCache* cache = nullptr; // the Map module's when null
    int32_t maxPerRoute = -1;   // "Features\MaxSameRouteShield" when negative
};

class ShieldDrawer : public MapDrawer {
public:
    static constexpr const char* kName = "Shield";
    static constexpr uint32_t kFeatureBits = 0x5; // the road network and the shields
    static constexpr uint32_t kHitLink = 1;
    static constexpr uint16_t kNoLink = 8191;
    static constexpr int32_t kMarginPx = 25;
    static constexpr int32_t kSpacingPx = 40;
    static constexpr int32_t kFontBasePx = 12;
    static constexpr int32_t kSlowFrameMs = 200;
    static constexpr int32_t kChordDetail = 5;
    static constexpr int32_t kLargeDetail = 10;
    static constexpr uint32_t kTopLevelGrids = 0xC; // top four bits of a grid id
    static constexpr uint32_t kCandidatesGrowBy = 20;
    static constexpr uint32_t kHiddenGrowBy = 10;

    // One shield on the screen.
    struct ShieldPlacement {
        RouteShieldRecord* route; // one reference
        uint32_t gridId;
        uint16_t link;
        GeoPoint screen; // pixels
        GeoPoint world;  // micro-degrees
        uint8_t drawn;
        int64_t length; // 2 (dx^2 + dy^2) of the link's chord on the screen
    };

    ShieldDrawer();
    explicit ShieldDrawer(const ShieldDrawerSources& sources);
    ~ShieldDrawer() override;

    void InitViewMask() override { SetViewMask(kFeatureBits); }
    void FreeCaches() override;
    int BeginDraw() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;

    // hit: kind, map, grid, link. Hides the link's shield, or lets a hidden one back at the next
    // gathering. 0, or -1010 without a hit.
    int ToggleLinkShield(const MapHitInfo* hit);

    // The box a shield of the record takes: width and height in pixels.
    void ShieldBox(const RouteShieldRecord& route, MapContext* context, int32_t* width,
                   int32_t* height) const;
    // The candidate passes the spacing test against the accepted shields at the detail level.
    bool SpacedApart(const ShieldPlacement& candidate, int32_t detail) const;

    uint32_t KeptCount() const { return m_kept.Count(); }
    const ShieldPlacement* Kept(uint32_t i) const { return m_kept[i]; }
    uint32_t HiddenCount() const { return m_hidden.Count(); }
    // What the last Draw drew, in order: the shields' texts (the tools' figures).
    uint32_t DrawnCount() const { return m_kept.Count(); }
    int32_t MaxPerRoute() const { return m_maxPerRoute; }
    int32_t Margin() const { return m_margin; }
    int32_t Spacing() const { return m_spacing; }
    // The gathering is run again at the next frame.
    void ForgetGathering() { m_gatheredZoom = -1; }

private:
    ShieldPlacement* NewPlacement(RouteShieldRecord* route, uint32_t gridId, uint16_t link, GeoPoint screen,
                                  GeoPoint world, int64_t length);
    void DeletePlacement(ShieldPlacement* p);
    void Empty(CDynArray<ShieldPlacement*>& list);
    void Gather(MapContext* context);
    void GatherGrid(LinkCacheGrid& grid);
    bool IsHidden(uint32_t gridId, uint16_t link) const;
    int32_t Detail() const;

    ShieldDrawerSources m_sources;
    LinkCache* m_cache = nullptr;
    CBlockPool* m_pool = nullptr;
    int32_t m_gatheredZoom = -1;
    Rect m_gatheredExtent = {0, 0, 0, 0};
    int32_t m_maxPerRoute = 1;
    bool m_middleMode = true;
    bool m_lastMiddleMode = true;
    Rect m_bounds = {0, 0, 0, 0};
    int32_t m_margin = kMarginPx;
    int64_t m_minLength = int64_t(kMarginPx) * kMarginPx;
    int64_t m_spacing = int64_t(kSpacingPx) * kSpacingPx;
    int32_t m_fontBase = kFontBasePx;
    uint32_t m_lastGridLevel = 0xC0000000;
    CDynArray<ShieldPlacement*> m_candidates{kCandidatesGrowBy};
    CDynArray<ShieldPlacement*> m_accepted{kCandidatesGrowBy};
    CDynArray<ShieldPlacement*> m_kept{kCandidatesGrowBy};
    CDynArray<ShieldPlacement*> m_hidden{kHiddenGrowBy};
};

// After a tap of the link-picking mode that hit a link: the "Shield" drawer of the map hides or lets
// back that link's shield. The codes of Map_GetDrawer for the "Network" and "Shield" look-ups, -1015
// for a hit that is no link of this map; a link without route number only looks up "LinkLabel".
int32_t Map_ToggleLinkShield(int32_t map, const MapHitInfo* hit);
class MapModule;
int32_t MapControl_ToggleLinkShield(MapModule& module, int32_t map, const MapHitInfo* hit);
