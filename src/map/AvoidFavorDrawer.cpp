/*
 * Strokes avoided, favoured and detour links again over roads that are already laid out. Draw
 * checks the feature bit and the network drawer, then hands each cached grid to DrawGrid, which
 * asks the store for that grid's marked links and passes the visible ones to DrawLink. DrawLink
 * picks style and width and gives StrokeLink a slice of the grid's screen points. Those points
 * must already be laid out for this frame, since nothing here projects coordinates.
 */
#include "map/AvoidFavorDrawer.h"

#include <algorithm>

#include "grfxengine/DrawStyle.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "trip/AvoidFavorStore.h"
#include "trip/TripModule.h"

AvoidFavorDrawer::~AvoidFavorDrawer() = default;

void AvoidFavorDrawer::FreeCaches() {
    m_query.ResetStorage();
    MapDrawer::FreeCaches();
}

AvoidFavorStore* AvoidFavorDrawer::Store() {
    return Trip_GetAvoidFavorStore();
}

// The network drawer's own cache comes first, because its screen points belong to this view; the
// module-wide cache is the fallback.
LinkCache* AvoidFavorDrawer::Cache() {
    MapDrawer* root = GetRoot();
    auto* network = root ? dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)) : nullptr;
    return network && network->Cache() ? network->Cache() : Map_GetLinkCache();
}

int32_t AvoidFavorDrawer::FindStyle(MapContext* context, const char* name) {
    return context->FindStyleIndex(name);
}

int32_t AvoidFavorDrawer::LayerWidth(MapContext* context, int32_t roadClass, int32_t level) {
    return context->GetLayerWidth(roadClass, level);
}

void AvoidFavorDrawer::StrokeLink(MapContext* context, int32_t style, int32_t width, const GeoPoint* points,
                                  uint32_t count) {
    context->SelectStyle(style, nullptr);
    // Width and kind are changed on a copy, so the style's own entry keeps its values for other
    // users.
    DrawStyle copy = context->Style();
    copy.lineWidth = decltype(copy.lineWidth)(width);
    copy.lineKind = decltype(copy.lineKind)(kSolidLine);
    // A given style is taken only with no index (an index selects its own entry).
    context->SelectStyle(-1, &copy);
    CDynArray<Point> screen(count);
    if (!screen.SetCount(count)) return;
    for (uint32_t i = 0; i < count; ++i)
        screen[i] = Point{points[i].x, points[i].y};
    context->DrawPolyline(screen.Data(), int32_t(count), false);
}

int AvoidFavorDrawer::Draw(MapContext* context) {
    // Reset before the early returns, so a frame that draws nothing reports zero instead of the
    // previous frame's counts.
    m_avoided = 0;
    m_favoured = 0;
    MapView* view = GetView();
    if (context == nullptr || view == nullptr || (view->DrawFlags() & kFeature) == 0) return 0;
    MapDrawer* root = GetRoot();
    if (root == nullptr || root->FindChild(NetworkDrawer::kName) == nullptr) return 0;
    LinkCache* cache = Cache();
    for (uint32_t g = 0; cache && g < cache->EntryCount(); ++g)
        if (const LinkCacheGrid* grid = cache->EntryAt(g)) DrawGrid(context, *grid);
    return 0;
}

void AvoidFavorDrawer::DrawGrid(MapContext* context, const LinkCacheGrid& grid) {
    AvoidFavorStore* store = Store();
    const uint32_t total = store ? store->EntryCount() : 0;
    // One grid cannot hold more matches than the whole store, so the store's total is a sufficient
    // size for the query buffer.
    if (total == 0 || !m_query.SetCount(total)) return;
    uint32_t counted = 0;
    const uint32_t n = store->ListGridLinks(grid.gridId, kQueryMask, m_query.Data(), total, &counted);
    for (uint32_t i = 0; i < n && i < m_query.Count(); ++i) {
        const AvoidGridLink& entry = m_query[i];
        // A link past the grid's links counts as not visible.
        if (entry.link >= grid.links.Count() || !grid.links[entry.link].visible) continue;
        DrawLink(context, grid, entry.link, entry.flags);
    }
}

void AvoidFavorDrawer::DrawLink(MapContext* context, const LinkCacheGrid& grid, uint32_t link,
                                uint32_t kind) {
    // The kind is compared as a whole value, not bit by bit. The style constants themselves are
    // assigned because the counter at the end compares pointers, not text.
    const char* name = kind == kKindAvoided || kind == kKindDetour ? kAvoidStyle
                       : kind == kKindFavoured                     ? kFavorStyle
                                                                   : nullptr;
    if (name == nullptr || link >= grid.links.Count()) return;
    const int32_t style = FindStyle(context, name);
    // A negative index must stop here: StrokeLink would otherwise select with it, and -1 means "no
    // index".
    if (style < 0) return;
    const CachedLink& l = grid.links[link];
    const MapView* view = GetView();
    const int32_t width = LayerWidth(context, l.roadClass, view ? std::clamp(view->ZoomLevel(), 1, 12) : 1);
    const int64_t first = l.firstScreen, count = l.screenCount;
    // The sum is made in 64 bits so that it cannot wrap. With 100 screen points, first 90 and
    // count 20 give 110, and the link is skipped.
    if (count <= 0 || first < 0 || first + count > int64_t(grid.screenPoints.Count())) return;
    StrokeLink(context, style, width, grid.screenPoints.Data() + first, uint32_t(count));
    (name == kAvoidStyle ? m_avoided : m_favoured) += 1;
}
