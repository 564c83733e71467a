// How far the view is zoomed out (radius, level, band, street level and overview) and which grids of
// which level it has to draw.
#include <cmath>

#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "map/MapFixedPoint.h"
#include "map/MapView.h"

namespace {

constexpr uint32_t kEntering = 0;
constexpr uint32_t kLeaving = 1;
constexpr int32_t kRadiusUnit = 100; // the level thresholds count radii in hundreds of micro-degrees
constexpr int64_t k3DRadiusNumerator = 2;
constexpr int64_t k3DRadiusDenominator = 3;
constexpr int32_t kMaxGridLevel = 3;
constexpr int32_t kMinBand = 1;
constexpr int32_t kMaxBand = 12;
// The level sits in the top two bits and the group in the two below them, so level 2 is 0x80000000
// and group 3 is 0x30000000. The index in each table is the level or group number.
constexpr uint32_t kLevelBits[kGridLevelCount] = {0x00000000, 0x40000000, 0x80000000, 0xC0000000};
constexpr uint32_t kGroupBits[kGridLayerCount] = {0x00000000, 0x10000000, 0x20000000, 0x30000000};

// Values outside 1..3 yield 0, the same as no group, and so can never index past the table.
uint32_t GroupBits(int32_t drawGridGroup) {
    return drawGridGroup >= 1 && drawGridGroup <= 3 ? kGroupBits[drawGridGroup] : 0;
}

} // namespace

void MapView::SendScaleEvent(uint32_t id, uint32_t value) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    ValueEventPayload payload(value);
    bus->Send(id, &payload);
}

// Works in a fixed order: radius, then level and band from the radius, then the scale state from
// both. The tests for overview and street level read the members set above them, so moving them
// earlier would judge the previous zoom.
void MapView::UpdateZoomLevel() {
    int64_t a = m_requestedHeight;
    int64_t b = m_requestedWidth;
    if (Is3D()) {
        // The 3D view counts two thirds of the requested size. The values are held in 64 bits, so
        // doubling them first does not overflow.
        a = a * k3DRadiusNumerator / k3DRadiusDenominator;
        b = b * k3DRadiusNumerator / k3DRadiusDenominator;
    }
    m_zoomRadius = NormalizeRadiusForScreen(RoundToInt(std::hypot(double(b), double(a))));

    const int32_t q = m_zoomRadius / kRadiusUnit;
    int32_t level = kStreetZoomLevel;
    if (q >= m_zoomThresholds[kStreetZoomLevel]) {
        // Walks from the street level towards wider views while the radius reaches the next
        // threshold, and expects thresholds that fall as the level rises. With the default table
        // and a start above 7, q = 200 reaches entry 7 (150) but not entry 6 (400), so the level
        // is 7. If all thresholds read 0, the walk ends at level 1.
        while (level > 1 && q >= m_zoomThresholds[level - 1])
            --level;
    }
    m_zoomLevel = level;

    int32_t band = 1;
    // A radius wider than the first band limit gives band 1, and one no larger than any of them
    // gives kBandCount + 1. The bound is tested first so that the table is not read past its end.
    while (band <= kBandCount && kBandRadii[band - 1] >= m_zoomRadius)
        ++band;
    m_zoomBand = band;

    // Overview is tested first and wins if both conditions hold.
    const int32_t state = IsOverviewScale()   ? kScaleOverview
                          : IsStreetLevel2D() ? kScaleStreet
                                              : kScaleNeither;
    const int32_t old = m_scaleState;
    m_scaleState = state;
    // Events are sent on changes only, and one per change. Going straight from overview to street
    // level sends just the entering event of the new state, so a listener must not wait for a
    // leaving event of the old one.
    if (state == old) return;
    if (state == kScaleOverview) {
        SendScaleEvent(kMapEventOverview, kEntering);
    } else if (state == kScaleStreet) {
        SendScaleEvent(kMapEventStreetLevel, kEntering);
    } else if (old == kScaleStreet) {
        SendScaleEvent(kMapEventStreetLevel, kLeaving);
    } else {
        SendScaleEvent(kMapEventOverview, kLeaving);
    }
}

int32_t MapView::NormalizeRadiusForScreen(int32_t radius) const {
    const int32_t w = m_screenRect.right - m_screenRect.left;
    const int32_t h = m_screenRect.bottom - m_screenRect.top;
    // Without a screen size there is no diagonal to divide by, so the radius is passed through
    // unscaled.
    if (w == 0 || h == 0) return radius;
    const double dpi = m_dpi > 0 ? double(m_dpi) : double(kReferenceDpi);
    double inches = std::hypot(double(w), double(h)) / dpi;
    if (inches > kMaxDiagonalInches) inches = kMaxDiagonalInches;
    // Relates the radius to a reference screen: a screen of half the reference diagonal, if below
    // the cap, doubles the radius and thus counts as zoomed out further. Diagonals above the cap
    // are treated as the cap.
    return RoundToInt(radius * (kReferenceDiagonalInches / inches));
}

int MapView::IsOverviewScale() const {
    if (Is3D()) return m_zoomRadius > kOverviewRadius3D;
    // In 2D the limit is a quarter of the world diagonal instead of a fixed radius.
    return m_zoomRadius > (m_worldDiagonal >> 2);
}

int MapView::IsStreetLevel2D() const {
    return !Is3D() && m_zoomLevel == kStreetZoomLevel;
}

void MapView::ComputeVisibleGrids(CDynArray<uint32_t>& out) {
    // The store is asked only while the flag is unset; after that the cached copy serves each
    // call. The flag must be cleared for changed editor options to take effect.
    if (!m_gridOptionsRead) {
        m_gridOptions = MapGridOptions::FromConfigStore();
        m_gridOptionsRead = true;
    }
    ComputeVisibleGrids(out, m_gridOptions);
}

void MapView::FetchGrids(GridIndexSet& set, uint32_t levelBits, const Rect& r, uint32_t group,
                         CDynArray<uint32_t>& out) const {
    // Emptied first, so a level without an index leaves an empty list and not the previous result.
    out.SetCount(0);
    if (GridIndex* index = set.ForLevel(levelBits))
        index->GridIdsInRect(r.left, r.top, r.right, r.bottom, out, group);
}

void MapView::ComputeVisibleGrids(CDynArray<uint32_t>& out, const MapGridOptions& options) {
    Rect r = m_visibleRect;
    if (Is3D()) {
        const int32_t m = m_skyMargin;
        const Rect& s = m_screenRect;
        // A box narrowed at the top: the upper corners lie m below the screen's top edge and 2m in
        // from the sides, to stay off the sky. On a screen of 400 by 300 with a margin of 10 they
        // are (20, 10) and (380, 10).
        const GeoPoint corners[4] = {{s.left, s.bottom},
                                     {s.left + 2 * m, s.top + m},
                                     {s.right, s.bottom},
                                     {s.right - 2 * m, s.top + m}};
        GeoPoint world[4];
        ScreenToWorld(corners, world, 4);
        // The view may be turned, so no corner is known to be the leftmost or lowest; the
        // rectangle grows from the first corner to hold all four.
        r = {world[0].x, world[0].y, world[0].x, world[0].y};
        for (const GeoPoint& p : world) {
            r.left = p.x < r.left ? p.x : r.left;
            r.top = p.y < r.top ? p.y : r.top;
            r.right = p.x > r.right ? p.x : r.right;
            r.bottom = p.y > r.bottom ? p.y : r.bottom;
        }
    } else {
        m_skyMargin = 0;
    }
    m_visibleGrids.SetCount(0);
    GridIndexSet* set = m_gridIndexes ? m_gridIndexes : GetGridIndexes();
    if (set == nullptr) {
        m_gridLevelMask = 0;
        out.SetCount(0);
        return;
    }

    if (options.drawGridLevel >= 0) {
        // A fixed level from the editor skips the zoom rules, the widening and the extra level
        // below. Numbers above 3 fall back to level 0.
        const int32_t level = options.drawGridLevel <= kMaxGridLevel ? options.drawGridLevel : 0;
        m_gridLevelMask = kLevelBits[level];
        FetchGrids(*set, m_gridLevelMask, r, GroupBits(options.drawGridGroup), m_visibleGrids);
        out = m_visibleGrids;
        return;
    }

    int32_t level;
    if (Is3D()) {
        level = 0;
    } else {
        int32_t band = m_zoomOffset + m_zoomBand;
        band = band < kMinBand ? kMinBand : band > kMaxBand ? kMaxBand : band;
        const int32_t z = m_zoomLevel;
        // The street override compares the band, after the offset and clamping to 1..12, while the
        // density rules compare the zoom level. With the default densities 6, 4, 2, zoom level 5
        // gives grid level 1, level 3 gives 2 and level 1 gives 3.
        if (options.drawLevelStreets >= 0 && band >= options.drawLevelStreets) {
            level = 0;
        } else if (z >= m_densityLevels[0]) {
            level = 0;
        } else if (z >= m_densityLevels[1]) {
            level = 1;
        } else if (z >= m_densityLevels[2]) {
            level = 2;
        } else {
            level = 3;
        }
    }
    // On the automatic path a group is requested for level 1 alone, and only when the editor has
    // set none.
    const uint32_t group = options.drawGridGroup == 0 && level == 1 ? kGroupBits[1] : 0;
    m_gridLevelMask = kLevelBits[level];
    FetchGrids(*set, m_gridLevelMask, r, group, m_visibleGrids);

    if (!(Is3D() && options.memoryTier <= 0)) {
        // The first fetch serves to measure the cells. The margin is the smallest cell width
        // divided by kGridWideningDivisor, capped at kMaxGridWidening, which also applies when no
        // cell was found. A second fetch then picks up grids just outside the view. In 3D on a
        // low-memory device this is skipped and the first list stands.
        int64_t widening = kMaxGridWidening;
        if (GridIndex* index = set->ForLevel(m_gridLevelMask)) {
            for (uint32_t i = 0; i < m_visibleGrids.Count(); ++i) {
                GridRect cell;
                if (!index->GetGridRect(m_visibleGrids[i], &cell)) continue;
                const int64_t width = (int64_t(cell.maxX) - cell.minX) / kGridWideningDivisor;
                if (width < widening) widening = width;
            }
        }
        // Saturation matters near the ends of the 32-bit range, where a wrapped edge would turn
        // the rectangle inside out.
        const Rect wide{mapfp::Sat32(r.left - widening), mapfp::Sat32(r.top - widening),
                        mapfp::Sat32(r.right + widening), mapfp::Sat32(r.bottom + widening)};
        // The widened rectangle replaces r, so the extra fetch for level 2 covers the same area.
        r = wide;
        FetchGrids(*set, m_gridLevelMask, r, group, m_visibleGrids);
    }
    // Level 2 is drawn together with the grids of level 3. The mask still names level 2 alone, so
    // it does not describe every id in the list.
    if (level == 2) {
        CDynArray<uint32_t> top;
        FetchGrids(*set, kLevelBits[3], r, group, top);
        m_visibleGrids.Append(top.Data(), top.Count());
    }
    out = m_visibleGrids;
}
