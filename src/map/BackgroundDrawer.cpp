/*
 * Paints the bottom layer of the map as land, or as sea with coast polygons over it. BeginDraw
 * decides from the zoom whether the view is close in, and Draw relies on that flag, so it has to
 * run first in each frame. Draw fills the whole screen and, for sea, calls DrawCoastPolygons,
 * which gathers each visible set's points into shared buffers, fills them together and then walks
 * the chains again for the outlines.
 */
#include "map/BackgroundDrawer.h"

#include <algorithm>
#include <cstdio>

#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"

namespace {

constexpr int32_t kSubpixelShift = 6; // the rectangle is given in 1/64 pixel

} // namespace

void BackgroundDrawer::GetCoast(CoastSets* out) {
    // A module given to the constructor wins; otherwise the shared instance is looked up at each
    // call.
    MapModule& module = m_module ? *m_module : MapModule::Instance();
    out->setCount = module.GetCoastPolygons(&out->sets, &out->chains, &out->points, &out->thinning);
    const PolygonSetTables& tables = module.CoastTables();
    out->chainCount = tables.ChainCount();
    out->pointCount = tables.PointCount();
}

void BackgroundDrawer::SelectNamedStyle(MapContext* context, const char* name) {
    context->SelectStyle(context->FindStyleIndex(name), nullptr);
}

void BackgroundDrawer::FillGround(MapContext* context) {
    Rect screen;
    context->GetViewScreenRect(&screen);
    // Right and bottom are taken as the last pixel inside, hence the added 1 before scaling. A
    // screen from 0 to 799 becomes 0 to 51200, which is 800 pixels of 64 units.
    const Rect rect26{screen.left << kSubpixelShift, screen.top << kSubpixelShift,
                      (screen.right + 1) << kSubpixelShift, (screen.bottom + 1) << kSubpixelShift};
    context->DrawRect(rect26);
}

void BackgroundDrawer::FillRings(MapContext* context, const GeoPoint* points, const uint32_t* lengths,
                                 uint32_t rings) {
    context->FillAreaPartsAtWorld(points, lengths, rings);
}

void BackgroundDrawer::StrokeRun(MapContext* context, const GeoPoint* points, uint32_t count) {
    context->DrawPolylineAtWorld(points, count);
}

int BackgroundDrawer::BeginDraw() {
    const MapView* view = GetView();
    // The offset counts as much as the level: level 6 with offset 2 reaches 8 and is close in.
    // Without a view the flag is false.
    m_zoomedIn = view && view->ZoomLevel() + view->ZoomOffset() >= kZoomedInStep;
    return 0;
}

int BackgroundDrawer::Draw(MapContext* context) {
    const MapView* view = GetView();
    m_setsFilled = 0;
    m_pointsFilled = 0;
    m_sea = false;
    if (context == nullptr || view == nullptr) return 0;
    CoastSets coast;
    GetCoast(&coast);
    // Without coast sets there is no land to draw over the sea: the ground is land.
    const bool sea = !m_zoomedIn && coast.setCount > 0;
    m_sea = sea;
    SelectNamedStyle(context, sea ? kWater : kLand);
    FillGround(context);
    if (sea) DrawCoastPolygons(context, std::clamp(view->ZoomLevel() + view->ZoomOffset(), 1, 12));
    return 0;
}

// Fetches the coast and resets the counters itself, so it also works when called without Draw. The
// zoom chooses both the points used and the outline style.
void BackgroundDrawer::DrawCoastPolygons(MapContext* context, int32_t zoom) {
    m_setsFilled = 0;
    m_pointsFilled = 0;
    CoastSets coast;
    GetCoast(&coast);
    if (coast.sets == nullptr || coast.chains == nullptr || coast.points == nullptr) return;
    const Rect& world = context->WorldBounds();
    // The low four bits are the lowest zoom that uses the point, and bit 7 is the cut mark. A byte
    // of 0x85 is a cut point left out at zoom 4 and used from zoom 5 on.
    auto used = [&](uint32_t point) {
        return coast.thinning == nullptr || zoom >= int32_t(coast.thinning[point] & kLevelBits);
    };
    auto cut = [&](uint32_t point) {
        return coast.thinning != nullptr && (coast.thinning[point] & kCutBit) != 0;
    };
    for (uint32_t s = 0; s < coast.setCount; ++s) {
        const PolygonSet& set = coast.sets[s];
        // A set is skipped only when both its extremes lie beyond the same side of the view; one
        // that just touches the edge is still drawn.
        if ((set.minX < world.left && set.maxX < world.left) ||
            (set.minX > world.right && set.maxX > world.right) ||
            (set.minY < world.top && set.maxY < world.top) ||
            (set.minY > world.bottom && set.maxY > world.bottom))
            continue;
        // The loader keeps sets and chains inside the arrays; they are bounded here all the same.
        const int64_t firstChain = std::max<int64_t>(set.firstChain, 0);
        // The end is counted from the unclamped start, so a bad start does not shift the range:
        // first -2 with 5 chains gives chains 0 to 2.
        const int64_t endChain =
            std::min<int64_t>(int64_t(set.firstChain) + std::max(set.chainCount, 0), coast.chainCount);
        m_points.SetCount(0);
        m_lengths.SetCount(0);
        for (int64_t c = firstChain; c < endChain; ++c) {
            const PolygonChain& chain = coast.chains[c];
            const int64_t first = std::max<int64_t>(chain.firstPoint, 0);
            const int64_t end = std::min<int64_t>(int64_t(chain.firstPoint) + std::max(chain.pointCount, 0),
                                                  coast.pointCount);
            // Only points really appended are counted, so the ring lengths keep matching the point
            // buffer even if an append fails.
            uint32_t n = 0;
            for (int64_t p = first; p < end; ++p)
                if (used(uint32_t(p)) && m_points.Append(coast.points[p]) != CDynArray<GeoPoint>::kFailed)
                    ++n;
            m_lengths.Append(n);
        }
        // The minimum applies to the set's rings together, not to each ring. A set below it gets
        // neither fill nor outline.
        if (m_points.Count() < kMinUsedPoints) continue;
        // Selected again for every set, because the previous set left its outline style selected.
        SelectNamedStyle(context, kLand);
        FillRings(context, m_points.Data(), m_lengths.Data(), m_lengths.Count());
        ++m_setsFilled;
        m_pointsFilled += m_points.Count();
        char name[kNameChars + 1];
        std::snprintf(name, sizeof name, "%s%d", kOutlinePrefix, int(zoom));
        SelectNamedStyle(context, name);
        // Each ring in runs that break between two cut points, so cut edges are never outlined.
        for (int64_t c = firstChain; c < endChain; ++c) {
            const PolygonChain& chain = coast.chains[c];
            const int64_t first = std::max<int64_t>(chain.firstPoint, 0);
            const int64_t end = std::min<int64_t>(int64_t(chain.firstPoint) + std::max(chain.pointCount, 0),
                                                  coast.pointCount);
            CDynArray<GeoPoint> run(64);
            // Tracks the last used point, not the last stored one, so two cut points count as
            // neighbours when thinning drops those between them.
            bool lastCut = false;
            for (int64_t p = first; p < end; ++p) {
                if (!used(uint32_t(p))) continue;
                const bool isCut = cut(uint32_t(p));
                // For points A, B, C, D with B and C cut, the run A-B is stroked and a new one
                // starts at C, leaving edge B-C undrawn. If D is cut too, C stays alone in its run
                // and is dropped, as one point makes no line.
                if (isCut && lastCut && run.Count() > 0) {
                    if (run.Count() > 1) StrokeRun(context, run.Data(), run.Count());
                    run.SetCount(0);
                }
                run.Append(coast.points[p]);
                lastCut = isCut;
            }
            if (run.Count() > 1) StrokeRun(context, run.Data(), run.Count());
        }
    }
}
