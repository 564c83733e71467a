/*
 * Draws two diagnostic overlays on the map: boxed text lines on the view's zoom and centre, placed
 * in screen coordinates, and outlined, labelled stop clusters, placed in world coordinates. For
 * the text, BeginDraw copies the zoom values out of the view, and Draw later formats them together
 * with the grid level and centre, which it reads from the view at that moment. The cluster layer
 * fills its list through AddCluster; Draw and HitTest walk that list in the same order, so the
 * number in a cluster's label is also the index a hit reports.
 */
#include "map/DiagnosticDrawers.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "dqorutil/CHeap.h"
#include "grfxengine/FontManager.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

// The three looks of the cluster layer: the cluster's box in blue, its members' in green, the centre
// mark in red, outlined one pixel wide with small bold labels.
DrawStyle OutlineStyle(uint32_t colour) {
    DrawStyle s{};
    s.lineWidth = 1;
    s.lineKind = kLineSolid;
    s.lineColour = colour;
    s.fillKind = kFillNone;
    s.alpha = 255;
    s.fontSize = 12;
    s.fontWeight = 7;
    s.textColour = colour;
    return s;
}

// Red sits in the lowest byte and blue in the highest of the three: 0x0000E0 is the red, 0xC04000
// mostly blue.
constexpr uint32_t kClusterColour = 0xC04000;
constexpr uint32_t kMemberColour = 0x00A000;
constexpr uint32_t kCentreColour = 0x0000E0;

// The two corners may come in either order, hence the min and max; a point exactly on an edge
// counts as inside.
bool Holds(const StopCluster& c, GeoPoint p) {
    return p.x >= std::min(c.corner1.x, c.corner2.x) && p.x <= std::max(c.corner1.x, c.corner2.x) &&
           p.y >= std::min(c.corner1.y, c.corner2.y) && p.y <= std::max(c.corner1.y, c.corner2.y);
}

// Added in 64 bits and clamped, so a box at the edge of the coordinate range shrinks instead of
// wrapping: x = INT32_MAX - 5 with d = 10 gives INT32_MAX.
GeoPoint Offset(GeoPoint p, int32_t d) {
    return GeoPoint{int32_t(std::clamp<int64_t>(int64_t(p.x) + d, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(int64_t(p.y) + d, INT32_MIN, INT32_MAX))};
}

} // namespace

// ---- the zoom information ----

int ZoomInfoDrawer::BeginDraw() {
    const MapView* view = GetView();
    // Without a view the values of the last frame stay.
    if (view == nullptr) return 0;
    m_zoom = view->ZoomStepLevel();
    m_detail = view->ZoomLevel();
    m_diagonal = view->ZoomRadius() / kDiagonalUnit;
    return 0;
}

void ZoomInfoDrawer::OnStylesChanged() {
    // Looked up again at the next frame, in the sheet of the view it draws.
    m_styleRead = false;
    MapDrawer::OnStylesChanged();
}

int ZoomInfoDrawer::Draw(MapContext* context) {
    if (context == nullptr) return 0;
    const MapView* view = context->View() ? context->View() : GetView();
    if (!m_styleRead) {
        m_style = StyleIndexOf(view, kStyleName);
        // Set even when the look-up found nothing, so a missing style is not searched for again
        // until the styles change.
        m_styleRead = true;
    }
    // Without the style the lines take the context's current one.
    if (m_style >= 0) context->SelectStyle(m_style, nullptr);
    char text[kLineChars + 1];
    int32_t y = kFirstLineY;
    if (m_showZoom) {
        const uint32_t gridLevel = view ? view->GridLevelMask() : 0;
        FormatZoomLine(m_zoom, m_detail, m_diagonal, gridLevel, text, sizeof text);
        m_box[0] = DrawBoxedLine(context, text, y);
        m_text[0] = text;
        const Rect& box = m_box[0];
        // The box is the text's height plus kBoxPadding, so this leaves the text height plus the
        // gap: a text 14 high puts the second line at 14 + kSecondLineGap. With the zoom line off,
        // the centre line takes kFirstLineY.
        y = (box.bottom - box.top - kBoxPadding) + kSecondLineGap;
    }
    if (m_showCentre) {
        const Rect world = view ? view->VisibleRect() : Rect{0, 0, 0, 0};
        // Summed in 64 bits because two large coordinates overflow 32: 2000000000 + 2100000000
        // halves correctly to 2050000000.
        const long cx = long((int64_t(world.left) + world.right) / 2);
        const long cy = long((int64_t(world.top) + world.bottom) / 2);
        std::snprintf(text, sizeof text, "X:%ld | Y:%ld", cx, cy);
        m_box[1] = DrawBoxedLine(context, text, y);
        m_text[1] = text;
    }
    return 0;
}

void ZoomInfoDrawer::FormatZoomLine(int32_t zoom, int32_t detail, int32_t diagonal, uint32_t gridLevel, char* out,
                                    size_t size) {
    std::snprintf(out, std::min(size, size_t(kLineChars + 1)), "DetailLvl:%d | RdZoom:%d | Diag:%ld | GridID:%lx",
                  int(zoom), int(detail), long(diagonal), static_cast<unsigned long>(gridLevel));
}

Rect ZoomInfoDrawer::DrawBoxedLine(MapContext* context, const char* text, int32_t y) {
    TextSize size;
    FontManager* fonts = context->Fonts();
    if (fonts) fonts->MeasureNarrowText(text, -1, &size);
    const int32_t w = size.width + kBoxPadding, h = size.height + kBoxPadding;
    const Rect box = {std::min(0, w), std::min(y, y + h), std::max(0, w), std::max(y, y + h)};
    // The box goes first, so that the text lands on top of it.
    context->DrawRectOnScreen(Point{box.left, box.top}, Point{box.right, box.bottom});
    if (fonts) fonts->SetAlignment(kTextPlacement);
    context->DrawTextAt(Point{kTextInset, y + kTextDrop}, text);
    return box;
}

// ---- the stop clusters ----

StopClusterDrawer::StopClusterDrawer()
    : m_clusterStyle(OutlineStyle(kClusterColour)), m_memberStyle(OutlineStyle(kMemberColour)),
      m_centreStyle(OutlineStyle(kCentreColour)) {}

// Takes ownership in every case: a cluster that cannot be appended is deleted here, so the caller
// must not touch it after a false return. It must come from the heap that HeapDelete frees to.
bool StopClusterDrawer::AddCluster(StopCluster* cluster) {
    if (cluster == nullptr) return false;
    if (m_clusters.Append(cluster) == CPtrArray::kFailed) {
        HeapDelete(cluster);
        return false;
    }
    return true;
}

void StopClusterDrawer::DrawLabel(MapContext* context, GeoPoint at, const char* text) {
    context->DrawTextAtWorld(at, text);
}

int StopClusterDrawer::Draw(MapContext* context) {
    if (context == nullptr) return MapDrawer::Draw(context);
    char label[kLabelChars];
    for (uint32_t i = 0; i < m_clusters.Count(); ++i) {
        const StopCluster* cluster = m_clusters.GetAt(i);
        if (cluster == nullptr) break;
        // Selected anew for each cluster, since the previous one left the centre style current.
        context->SelectStyle(0, &m_clusterStyle);
        context->DrawRectAtWorld(cluster->corner1, cluster->corner2);
        // The first cluster with three members reads "C0(3)".
        std::snprintf(label, sizeof label, "%c%ld(%ld)", 'C', long(i), long(cluster->members.Count()));
        DrawLabel(context, cluster->corner1, label);
        for (uint32_t m = 0; m < cluster->members.Count(); ++m) {
            const StopClusterMember& member = cluster->members[m];
            context->SelectStyle(0, &m_memberStyle);
            const GeoPoint low = Offset(member.point, -kMemberHalf);
            context->DrawRectAtWorld(low, Offset(member.point, kMemberHalf));
            std::snprintf(label, sizeof label, "%ld", long(member.number));
            DrawLabel(context, low, label);
        }
        context->SelectStyle(0, &m_centreStyle);
        // A centre with zero in either coordinate gets no mark; (0, 500) is skipped like (0, 0).
        if (cluster->centre.x != 0 && cluster->centre.y != 0)
            context->DrawRectAtWorld(Offset(cluster->centre, -kCentreHalf), Offset(cluster->centre, kCentreHalf));
    }
    return MapDrawer::Draw(context);
}

// The first cluster in list order that contains the point wins, even where a later one is drawn
// over it. The index in words[1] refers to the list as it stands now, and on a miss the hit is
// left untouched.
int StopClusterDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    MapView* view = GetView();
    if (hit == nullptr || view == nullptr || (kindMask & kHitKind) == 0) return 0;
    GeoPoint screen{point.x, point.y}, world;
    view->ScreenToWorld(&screen, &world, 1);
    for (uint32_t i = 0; i < m_clusters.Count(); ++i) {
        const StopCluster* cluster = m_clusters.GetAt(i);
        // A null entry ends the search, as it ends the drawing, so clusters behind it are neither
        // shown nor hit.
        if (cluster == nullptr) break;
        if (!Holds(*cluster, world)) continue;
        hit->words[0] = kHitKind;
        hit->words[1] = i;
        return 1;
    }
    return 0;
}
