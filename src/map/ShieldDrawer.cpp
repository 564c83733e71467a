/*
 * Places route shields on the map and keeps them steady from frame to frame. A frame runs
 * BeginDraw, PrepareDraw and Draw: the shields kept from the last frame are projected again and
 * accepted first, new candidates are gathered from the cached links when the view has changed, and
 * those that find free space in the label grid are drawn and kept. A placement belongs to one list
 * at a time and holds a reference to its route. Links hidden by the user sit in a separate list
 * that gathering consults.
 */
#include "map/ShieldDrawer.h"

#include <algorithm>
#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CBlockPool.h"
#include "dqorutil/CSyncLock.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapErrors.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/RouteShield.h"

namespace {

constexpr uint32_t kPoolPageBytes = 4096;
constexpr int32_t kFirstSpacingFactor = 5;
constexpr int32_t kSpacingFactorStep = 5;
constexpr int32_t kUnclassedRoute = 1;
constexpr int32_t kMinorRoadClass = 3;
constexpr int32_t kHitOtherKind = -1015;
constexpr uint32_t kGridLevelBits = 0xF0000000;
constexpr int32_t kZoomLevels = 12;

CQorSurfaceMgr* Manager() {
    return GetSurfaceMgr();
}

// Without a surface manager the pixel count is used unscaled; ScaleY does the same.
int32_t ScaleX(int32_t n) {
    CQorSurfaceMgr* m = Manager();
    return m ? m->ScaleX(n) : n;
}

int32_t ScaleY(int32_t n) {
    CQorSurfaceMgr* m = Manager();
    return m ? m->ScaleY(n) : n;
}

// The level that chooses the shield texts, held to 1..12. Detail() returns the view's level
// without offset or clamp, so the two can differ.
int32_t ZoomOf(const MapView& view) {
    return std::clamp(view.ZoomLevel() + view.ZoomOffset(), 1, kZoomLevels);
}

bool Inside(const Rect& r, GeoPoint p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The shield order: drawn first, then road class, route class, number ascending, longer first.
bool Before(const ShieldDrawer::ShieldPlacement* a, const ShieldDrawer::ShieldPlacement* b) {
    // Routes are read without a null check, so only lists whose placements have a route may be
    // sorted. The hidden list can contain placements without one.
    if (a->drawn != b->drawn) return a->drawn > b->drawn;
    if (a->route->roadClass != b->route->roadClass) return a->route->roadClass < b->route->roadClass;
    if (a->route->routeClassA != b->route->routeClassA) return a->route->routeClassA < b->route->routeClassA;
    if (a->route->numberA != b->route->numberA) return a->route->numberA < b->route->numberA;
    return a->length > b->length;
}

void Sort(CDynArray<ShieldDrawer::ShieldPlacement*>& list) {
    // Stable, so placements that compare equal stay in the order they were gathered.
    std::stable_sort(list.Data(), list.Data() + list.Count(), Before);
}

// On false the list has not taken the placement, and the caller must still delete it.
bool Push(CDynArray<ShieldDrawer::ShieldPlacement*>& list, ShieldDrawer::ShieldPlacement* p) {
    return list.Append(p) != CDynArray<ShieldDrawer::ShieldPlacement*>::kFailed;
}

// Closes the gap and keeps the order. It does not delete the placement; the caller does that
// first.
void RemoveAt(CDynArray<ShieldDrawer::ShieldPlacement*>& list, uint32_t i) {
    for (uint32_t k = i; k + 1 < list.Count(); ++k)
        list[k] = list[k + 1];
    list.SetCount(list.Count() - 1);
}

GeoPoint Midpoint(GeoPoint a, GeoPoint b) {
    // The sum is made in 64 bits because two large 32-bit coordinates could overflow.
    return {int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

} // namespace

ShieldDrawer::ShieldDrawer() : ShieldDrawer(ShieldDrawerSources{}) {}

ShieldDrawer::ShieldDrawer(const ShieldDrawerSources& sources) : m_sources(sources) {
    m_cache = sources.cache ? sources.cache : Map_GetLinkCache();
    // A negative limit means none was given: the configuration is asked, and without a store the
    // member keeps its initial value.
    if (sources.maxPerRoute >= 0) {
        m_maxPerRoute = sources.maxPerRoute;
    } else if (ConfigStore* store = GetConfigStore()) {
        m_maxPerRoute = store->GetInt("Features", "MaxSameRouteShield");
    }
    m_margin = ScaleX(kMarginPx);
    // Lengths and spacing are kept squared, so the comparisons need no square root.
    m_minLength = int64_t(m_margin) * m_margin;
    const int64_t spacing = ScaleX(kSpacingPx);
    m_spacing = spacing * spacing;
    m_fontBase = ScaleY(kFontBasePx);
    // The pool is created without a lock, so placements may be made and freed only where the frame
    // cannot run at the same time. If it is null, NewPlacement returns null and no shields appear.
    m_pool = HeapNew<CBlockPool>(uint32_t(sizeof(ShieldPlacement)), CSyncLock::kNone, kPoolPageBytes);
}

ShieldDrawer::~ShieldDrawer() {
    // The lists go before the pool because their placements lie in its blocks.
    Empty(m_candidates);
    Empty(m_accepted);
    Empty(m_kept);
    Empty(m_hidden);
    HeapDelete(m_pool);
}

ShieldDrawer::ShieldPlacement* ShieldDrawer::NewPlacement(RouteShieldRecord* route, uint32_t gridId,
                                                          uint16_t link, GeoPoint screen, GeoPoint world,
                                                          int64_t length) {
    void* block = m_pool ? m_pool->Alloc() : nullptr;
    if (block == nullptr) return nullptr;
    // The reference is taken only once the block exists, so a failed allocation leaves the route's
    // count unchanged. A null route is allowed.
    if (route) route->AddRef();
    return new (block) ShieldPlacement{route, gridId, link, screen, world, 0, length};
}

void ShieldDrawer::DeletePlacement(ShieldPlacement* p) {
    if (p == nullptr) return;
    // The route's reference goes back before the block does, since the pointer to it lies in that
    // block.
    if (p->route) p->route->Release();
    p->~ShieldPlacement();
    m_pool->Free(p);
}

void ShieldDrawer::Empty(CDynArray<ShieldPlacement*>& list) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        DeletePlacement(list[i]);
    list.SetCount(0);
}

void ShieldDrawer::FreeCaches() {
    // The kept and hidden lists stay: the shields on screen and the user's choices outlast the
    // freeing of caches.
    Empty(m_candidates);
    Empty(m_accepted);
    MapDrawer::FreeCaches();
}

int32_t ShieldDrawer::Detail() const {
    const MapView* view = GetView();
    return view ? view->ZoomLevel() : 0;
}

bool ShieldDrawer::SpacedApart(const ShieldPlacement& c, int32_t detail) const {
    // The distance asked for grows with each accepted shield of the same number and road class. At
    // detail 8 the factor is 5 + 8 + 5 = 18 for the first match and 31 for the second. As
    // m_spacing is squared, these mean about 4.2 and 5.6 times the base spacing.
    int64_t factor = kFirstSpacingFactor;
    for (uint32_t i = 0; i < m_accepted.Count(); ++i) {
        const ShieldPlacement& a = *m_accepted[i];
        if (a.route == nullptr || c.route == nullptr || a.route->numberA != c.route->numberA ||
            a.route->roadClass != c.route->roadClass)
            continue;
        factor += detail + kSpacingFactorStep;
        const int64_t dx = int64_t(c.screen.x) - a.screen.x, dy = int64_t(c.screen.y) - a.screen.y;
        if (uint64_t(dx * dx + dy * dy) < uint64_t(m_spacing * factor)) return false;
    }
    return true;
}

int ShieldDrawer::BeginDraw() {
    MapView* view = GetView();
    if (view == nullptr) return 0;
    // False only when detail is low, the view is not 3D and the last frame was slow. The shield
    // then goes to the midpoint between the link's ends instead of its middle segment.
    m_middleMode = !(Detail() < kChordDetail && !view->Is3D() && view->LastDrawMs() > kSlowFrameMs);
    const Rect& s = view->ScreenRect();
    // The margin lets a shield stay while its centre is just outside the screen.
    m_bounds = {s.left - m_margin, s.top - m_margin, s.right + m_margin, s.bottom + m_margin};
    const uint32_t level = view->GridLevelMask() & kGridLevelBits;
    // Placements name links by grid id and index, and their points follow the mode, so a change of
    // level or mode makes the old ones useless.
    if (level != m_lastGridLevel || m_middleMode != m_lastMiddleMode) {
        Empty(m_kept);
        Empty(m_accepted);
        Empty(m_candidates);
        m_lastGridLevel = level;
        m_lastMiddleMode = m_middleMode;
    }
    // The shields of the last frame, projected again, before any new one.
    Sort(m_kept);
    const int32_t detail = Detail();
    for (uint32_t i = 0; i < m_kept.Count(); ++i) {
        ShieldPlacement* p = m_kept[i];
        GeoPoint screen{0, 0};
        const bool visible = view->WorldToScreenClipped(&p->world, 1, &screen, true) > 0;
        p->screen = screen;
        // Push comes last, so a placement enters the accepted list only after passing the other
        // tests; otherwise it is deleted. Either way the kept list no longer owns it and can be
        // cut to zero below.
        if (!visible || !Inside(m_bounds, screen) || !SpacedApart(*p, detail) || !Push(m_accepted, p)) {
            DeletePlacement(p);
        }
    }
    m_kept.SetCount(0);
    return 0;
}

bool ShieldDrawer::IsHidden(uint32_t gridId, uint16_t link) const {
    // Hiding applies to one link of one grid, not to the route, which may still show a shield on
    // its other links.
    for (uint32_t i = 0; i < m_hidden.Count(); ++i)
        if (m_hidden[i]->gridId == gridId && m_hidden[i]->link == link) return true;
    return false;
}

void ShieldDrawer::GatherGrid(LinkCacheGrid& grid) {
    // This must come before the loop, as it attaches the route records that the loop reads from
    // the links.
    ResolveGridRoutes(grid, m_cache->OpenGridTables(grid.gridId), m_cache->Routes());
    const bool topLevel = (grid.gridId >> 28) == kTopLevelGrids;
    for (uint32_t l = 0; l < grid.links.Count(); ++l) {
        const CachedLink& link = grid.links[l];
        RouteShieldRecord* route = link.route;
        if (!link.visible || route == nullptr || link.screenCount < 1) continue;
        if (route->routeClassA == kUnclassedRoute && link.roadClass >= kMinorRoadClass) continue;
        if (IsHidden(grid.gridId, uint16_t(l))) continue;
        // The ranges are checked before the pointers are formed, in 64 bits so that start plus
        // count cannot wrap.
        if (link.firstScreen < 0 ||
            uint64_t(link.firstScreen) + link.screenCount > grid.screenPoints.Count() ||
            link.firstShape < 0 || link.shapeCount < 1 ||
            uint64_t(link.firstShape) + link.shapeCount > grid.points.Count())
            continue;
        const GeoPoint* s = grid.screenPoints.Data() + link.firstScreen;
        const GeoPoint* w = grid.points.Data() + link.firstShape;
        const uint32_t sn = link.screenCount, wn = link.shapeCount;
        const int64_t dx = int64_t(s[sn - 1].x) - s[0].x, dy = int64_t(s[sn - 1].y) - s[0].y;
        // Twice the squared distance between the ends, not the length along the road. Ends 30 and
        // 40 pixels apart give 2 * (900 + 1600) = 5000. A link that curls back to its start is
        // therefore dropped as too short, except in top-level grids.
        const int64_t length = 2 * (dx * dx + dy * dy);
        if (!topLevel && length < m_minLength) continue;
        GeoPoint screen = Midpoint(s[0], s[sn - 1]);
        GeoPoint world = Midpoint(w[0], w[wn - 1]);
        if (m_middleMode) {
            // The middle segment lies on the road, while the midpoint between the ends can lie
            // beside a curved one. With 5 points, or with 4, this takes points 1 and 2. Screen and
            // world points are counted separately because their numbers can differ.
            if (sn >= 2) screen = Midpoint(s[sn / 2 - 1], s[sn / 2]);
            if (wn >= 2) world = Midpoint(w[wn / 2 - 1], w[wn / 2]);
        }
        if (!Inside(m_bounds, screen)) continue;
        ShieldPlacement* p = NewPlacement(route, grid.gridId, uint16_t(l), screen, world, length);
        if (p && !Push(m_candidates, p)) DeletePlacement(p);
    }
}

// Needs a view and a link cache, both checked by PrepareDraw.
void ShieldDrawer::Gather(MapContext*) {
    const MapView* view = GetView();
    Empty(m_candidates);
    for (uint32_t g = 0; g < m_cache->EntryCount(); ++g)
        if (LinkCacheGrid* grid = m_cache->EntryAt(g)) GatherGrid(*grid);
    // The limits below are applied in list order, so sorting lets the more important roads claim
    // their places first.
    Sort(m_candidates);
    const int32_t detail = view->ZoomLevel();
    // The running count of each route: its accepted shields at its first candidate, one more for every
    // candidate after it.
    struct RouteCount {
        const RouteShieldRecord* route;
        int32_t count;
    };
    CDynArray<RouteCount> counts(kCandidatesGrowBy);
    for (uint32_t i = 0; i < m_candidates.Count(); ++i) {
        ShieldPlacement* c = m_candidates[i];
        // The slot is cleared as the placement leaves the list, so two lists never own it at once.
        m_candidates[i] = nullptr;
        int32_t count = -1;
        for (uint32_t k = 0; k < counts.Count(); ++k)
            if (counts[k].route->SameRoute(*c->route)) {
                count = ++counts[k].count;
                break;
            }
        if (count < 0) {
            count = 0;
            // The accepted list already holds the shields carried over by BeginDraw, so these use
            // up part of the route's limit.
            for (uint32_t a = 0; a < m_accepted.Count(); ++a)
                count += m_accepted[a]->route->SameRoute(*c->route);
            counts.Append(RouteCount{c->route, count});
        }
        // With a limit of 3 and one shield already accepted, a route's first two candidates count
        // 1 and 2 and may pass; the third counts 3 and is refused. A candidate refused for spacing
        // still advances the count.
        if (count < m_maxPerRoute && SpacedApart(*c, detail) && Push(m_accepted, c)) continue;
        DeletePlacement(c);
    }
    m_candidates.SetCount(0);
}

int ShieldDrawer::PrepareDraw(MapContext* context) {
    MapView* view = GetView();
    if (view == nullptr || m_cache == nullptr) return 0;
    // Shields are written in the bold face; the street names clear it again.
    if (context && context->Fonts()) context->Fonts()->SetBold(true);
    const int32_t zoom = ZoomOf(*view);
    const Rect extent = view->VisibleRect();
    const bool same = zoom == m_gatheredZoom && extent.left == m_gatheredExtent.left &&
                      extent.top == m_gatheredExtent.top && extent.right == m_gatheredExtent.right &&
                      extent.bottom == m_gatheredExtent.bottom;
    // With zoom and extent unchanged, Draw works on the shields BeginDraw carried over. The bold
    // face is set before this return because those are written too.
    if (same) return 0;
    m_gatheredZoom = zoom;
    m_gatheredExtent = extent;
    Gather(context);
    return 0;
}

void ShieldDrawer::ShieldBox(const RouteShieldRecord& route, MapContext* context, int32_t* width,
                             int32_t* height) const {
    // Numbers below 100 reserve two digits and those from 1000 up reserve four: 7 gives 2, 150
    // gives 3.
    const int32_t digits = route.numberA >= 1000 ? 4 : route.numberA >= 100 ? 3 : 2;
    // Only a single route without a suffix is measured as text. Others get a box from the margin:
    // with a margin of 20, number 150 gives 60 by 40.
    if (route.numberB == 0 && route.suffixIndexA == 0 && context != nullptr) {
        const TextSize extent = context->EstimateTextExtent(m_fontBase + m_margin, digits + 3);
        *width = extent.width;
        *height = extent.height;
    } else {
        *width = m_margin * digits;
        *height = 2 * m_margin;
    }
}

int ShieldDrawer::Draw(MapContext* context) {
    MapView* view = GetView();
    LabelGrid* grid = view ? &view->LabelOccupancy() : nullptr;
    const int32_t detail = Detail();
    const int32_t zoom = view ? ZoomOf(*view) : 1;
    for (uint32_t i = 0; i < m_accepted.Count(); ++i) {
        ShieldPlacement* p = m_accepted[i];
        // From here the placement is either pushed to the kept list or deleted. Carried-over
        // shields come first in the list, so they claim label space before new ones.
        m_accepted[i] = nullptr;
        int32_t w = 0, h = 0;
        ShieldBox(*p->route, context, &w, &h);
        const int32_t ox = grid ? grid->OriginX() : 0, oy = grid ? grid->OriginY() : 0;
        // A quarter of the box on each side of the centre, so a width of 60 reserves 30.
        // Subtracting the origin turns screen positions into the label grid's own.
        const int32_t x0 = p->screen.x - w / 4 - ox, x1 = p->screen.x + w / 4 - ox;
        const int32_t y0 = p->screen.y - h / 4 - oy, y1 = p->screen.y + h / 4 - oy;
        // Without a view there is no grid and nothing fits, so the code below can use the view
        // without a check.
        const bool fits = grid && grid->TestAndMarkRect(x0, y0, x1, y1, false, false) &&
                          grid->TestAndMarkRect(x0, y0, x1, y1, true, true);
        if (!fits || !Push(m_kept, p)) {
            DeletePlacement(p);
            continue;
        }
        p->drawn = 1;
        const ShieldText text = ComposeShieldText(*p->route, zoom);
        if (context) {
            CWideString name;
            name.AssignNarrow(text.style);
            const int32_t style = view->GetStyleIndex(name);
            context->DrawShieldAtWorld(p->world, text.kind, style, text.text1, text.text2, text.text3,
                                       detail > kLargeDetail);
        }
    }
    m_accepted.SetCount(0);
    return 0;
}

int ShieldDrawer::ToggleLinkShield(const MapHitInfo* hit) {
    if (hit == nullptr) return kMapErrorMissingArgument;
    const uint32_t gridId = hit->words[2];
    const uint16_t link = uint16_t(hit->words[3]);
    // From here to the unlocking call there must be no early return, or the frame would stay
    // locked.
    MapView* view = GetView();
    // The frame walks these lists; the UI thread changes them only between frames.
    if (view) view->LockFrame(true);
    bool wasHidden = false;
    for (uint32_t i = 0; i < m_hidden.Count(); ++i) {
        if (m_hidden[i]->gridId != gridId || m_hidden[i]->link != link) continue;
        // Showing the link again only lifts the entry; its shield returns when PrepareDraw next
        // gathers.
        DeletePlacement(m_hidden[i]);
        RemoveAt(m_hidden, i);
        wasHidden = true;
        break;
    }
    if (!wasHidden) {
        // The index stays put after a removal, because the next placement has moved into that
        // position.
        for (uint32_t i = 0; i < m_kept.Count();) {
            if (m_kept[i]->gridId == gridId && m_kept[i]->link == link) {
                DeletePlacement(m_kept[i]);
                RemoveAt(m_kept, i);
            } else {
                ++i;
            }
        }
        // The hidden link's record: its route and the middle of its middle shape segment.
        RouteShieldRecord* route = nullptr;
        GeoPoint world{0, 0};
        if (LinkCacheGrid* cached = m_cache ? m_cache->FindEntry(gridId) : nullptr) {
            if (link < cached->links.Count()) {
                const CachedLink& l = cached->links[link];
                route = l.route;
                if (l.firstShape >= 0 && l.shapeCount >= 1 &&
                    uint64_t(l.firstShape) + l.shapeCount <= cached->points.Count()) {
                    const GeoPoint* w = cached->points.Data() + l.firstShape;
                    const uint32_t n = l.shapeCount;
                    world = n >= 2 ? Midpoint(w[(n - 2) / 2], w[(n - 2) / 2 + 1]) : w[0];
                }
            }
        }
        // The route may be null and the point zero when the link is not cached: IsHidden compares
        // only grid id and link index.
        if (ShieldPlacement* p = NewPlacement(route, gridId, link, {0, 0}, world, 0)) {
            if (m_hidden.Insert(&p, 0, 1) == CDynArray<ShieldPlacement*>::kFailed) DeletePlacement(p);
        }
    }
    if (view) view->LockFrame(false);
    return 0;
}

int32_t MapControl_ToggleLinkShield(MapModule& module, int32_t map, const MapHitInfo* hit) {
    MapDrawer* network = nullptr;
    // Only the result code is used; the drawer found here is not.
    const int found = MapControl_GetDrawer(module, map, "Network", &network);
    if (found != 0) return found;
    if (hit == nullptr || hit->words[0] != ShieldDrawer::kHitLink || int32_t(hit->words[1]) != map)
        return kHitOtherKind;
    // A link carries a route number when its cached record has one.
    bool numbered = false;
    if (LinkCache* cache = module.GetLinkCache()) {
        // The cache lock covers the look-up and the reading of the record. It is released before
        // ToggleLinkShield locks the frame, so this function does not hold both.
        cache->Lock();
        if (LinkCacheGrid* grid = cache->FindEntry(hit->words[2]))
            if (hit->words[3] < grid->links.Count()) {
                const RouteShieldRecord* r = grid->links[hit->words[3]].route;
                // Only the remainder by 10000 counts, so 0, 10000 and 20000 are treated as no
                // number, while 10005 is one.
                numbered = r && ((r->numberA % 10000) != 0 || (r->numberB % 10000) != 0);
            }
        cache->Unlock();
    }
    MapDrawer* drawer = nullptr;
    if (!numbered) return MapControl_GetDrawer(module, map, "LinkLabel", &drawer);
    const int shield = MapControl_GetDrawer(module, map, ShieldDrawer::kName, &drawer);
    if (shield != 0) return shield;
    // The drawer is found by name, so its type is checked before use; a drawer of another type
    // gives the not-found error.
    auto* shields = dynamic_cast<ShieldDrawer*>(drawer);
    return shields ? shields->ToggleLinkShield(hit) : kMapErrorNotFound;
}

int32_t Map_ToggleLinkShield(int32_t map, const MapHitInfo* hit) {
    return MapControl_ToggleLinkShield(MapModule::Instance(), map, hit);
}
