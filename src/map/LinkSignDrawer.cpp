/*
 * Draws truck and hazmat signs over the map's cached road links, strokes the roads concerned and
 * answers taps on the signs. LinkSignDrawer keeps a hash table of signs by grid, and two
 * subclasses turn a link's mask into an icon name, a line style and detail text. PrepareDraw has
 * to run before Draw: it brings the link cache in line with the trip's truck and updates the
 * table, after which Draw strokes roads, places signs and fills m_drawn. HitTest searches m_drawn,
 * sets m_selected and gathers the details that GetDetail hands out. The table owns the icons while
 * m_drawn copies their pointers, so m_drawn must not outlive them.
 */
#include "map/LinkSignDrawer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "grfxengine/DrawStyle.h"
#include "grid/LinkTruckRecord.h"
#include "grid/WeightPerAxleRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/LinkAddress.h"
#include "map/CachedLink.h"
#include "map/LabelGrid.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"
#include "map/PoiIconSet.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/AvoidFavorStore.h"
#include "trip/CTrip.h"
#include "trip/TripDimensions.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"

namespace {

constexpr uint32_t kEventTextForKey = 11;
constexpr const char16_t* kTextSection = u"text";
constexpr uint32_t kLinkNameBytes = 256;

// Accepts a rect whose edges come in either order, so one with top greater than bottom still
// works. Points on an edge count as inside.
bool Contains(const Rect& r, int32_t x, int32_t y) {
    return x >= std::min(r.left, r.right) && x <= std::max(r.left, r.right) &&
           y >= std::min(r.top, r.bottom) && y <= std::max(r.top, r.bottom);
}

// Three quarters of the way from a to b, in integers truncating toward zero.
int32_t ThreeQuarters(int32_t a, int32_t b) {
    // The midpoint is averaged with b once more: a = 0 and b = 100 give (100 + 50) / 2 = 75. The
    // sums use 64 bits because adding two large 32-bit coordinates could overflow.
    return int32_t((int64_t(b) + (int64_t(b) + a) / 2) / 2);
}

} // namespace

// ---- SignIcon ----

SignIcon::SignIcon(const char* iconName, uint8_t iconFlags, PoiIconSet* set) : icons(set) {
    // A name too long for the buffer is cut, but snprintf still ends it with a null.
    std::snprintf(name, sizeof name, "%s", iconName);
    flags = iconFlags;
    screen = {kNoPoint, kNoPoint};
}

// Size and screen position change only when the icon set reports success, so a failed draw keeps
// the earlier values. In the tilted view HitTest uses the size for the tap rectangle and the
// screen point for the sort order.
void SignIcon::Draw3D(MapContext* context) {
    if (icons == nullptr || context == nullptr || context->View() == nullptr) return;
    int32_t drawn[2] = {0, 0};
    if (icons->Draw3DIcon(name, world, context, drawn, 1, true)) {
        size[0] = drawn[0];
        size[1] = drawn[1];
        GeoPoint s;
        context->View()->WorldToScreen3D(&world, &s, 1, false);
        screen = s;
    }
}

// ---- LinkSignDrawer ----

GeoPoint LinkSignDrawer::Anchor(GeoPoint p0, GeoPoint p1) {
    return GeoPoint{ThreeQuarters(p0.x, p1.x), ThreeQuarters(p0.y, p1.y)};
}

// A set passed in stays the caller's, and iconPrefix is then unused. Without one the drawer makes
// its own and records that in m_ownsIcons. If that allocation fails, m_icons stays null, which
// PrepareDraw, PlaceSign and SignIcon::Draw3D check for.
LinkSignDrawer::LinkSignDrawer(uint32_t hitCode, const char* iconPrefix, PoiIconSet* icons)
    : m_hitCode(hitCode), m_icons(icons) {
    m_country.AssignNarrow(kDefaultCountry);
    if (m_icons == nullptr) {
        m_icons = HeapNew<PoiIconSet>(iconPrefix);
        m_ownsIcons = m_icons != nullptr;
    }
}

// The sign icons hold a raw pointer to the icon set, so the table is cleared before the set is
// deleted.
LinkSignDrawer::~LinkSignDrawer() {
    ClearDetails();
    ClearTable();
    if (m_ownsIcons) HeapDelete(m_icons);
}

// The frame lock is held while details, drawn signs and table are freed, because HitTest and the
// detail getters read the same lists under that lock. The base class runs after the lock is
// released.
void LinkSignDrawer::FreeCaches() {
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    ClearDetails();
    m_drawn.SetCount(0);
    m_selected = -1;
    ClearTable();
    if (view) view->LockFrame(false);
    MapDrawer::FreeCaches();
}

// Frees the icons along with the grid entries. Since m_drawn copies those icon pointers and
// m_selected is an index into m_drawn, both are reset here too.
void LinkSignDrawer::ClearTable() {
    // The reference makes head the bucket itself, so the bucket is null once its chain has been
    // freed.
    for (GridSigns*& head : m_table) {
        while (head) {
            GridSigns* next = head->next;
            for (uint32_t i = 0; i < head->signs.Count(); ++i)
                HeapDelete(head->signs[i].icon);
            HeapDelete(head);
            head = next;
        }
    }
    m_drawn.SetCount(0);
    m_selected = -1;
}

// Walks the chain by the address of the link to each entry, so unlinking the first entry needs no
// special case. It does not touch m_drawn, which must hold no sign of this grid by then;
// PrepareDraw empties m_drawn before the rebuild that calls this.
void LinkSignDrawer::RemoveGrid(uint32_t gridId) {
    for (GridSigns** at = &m_table[gridId % kBuckets]; *at; at = &(*at)->next) {
        if ((*at)->gridId != gridId) continue;
        GridSigns* gone = *at;
        *at = gone->next;
        for (uint32_t i = 0; i < gone->signs.Count(); ++i)
            HeapDelete(gone->signs[i].icon);
        HeapDelete(gone);
        return;
    }
}

// Returns -1 when the grid has no entry, as opposed to 0 for a grid that was looked at and has no
// signs.
int32_t LinkSignDrawer::TableSigns(uint32_t gridId) const {
    for (const GridSigns* e = m_table[gridId % kBuckets]; e; e = e->next)
        if (e->gridId == gridId) return int32_t(e->signs.Count());
    return -1;
}

uint32_t LinkSignDrawer::TableGrids() const {
    uint32_t n = 0;
    for (const GridSigns* head : m_table)
        for (const GridSigns* e = head; e; e = e->next)
            ++n;
    return n;
}

// Prefers the cache of the network drawer in the same drawer tree, so signs refer to the links
// that drawer holds. The global cache serves when there is no root, no such child or no cache on
// it.
LinkCache* LinkSignDrawer::Cache() {
    MapDrawer* root = GetRoot();
    auto* network = root ? dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)) : nullptr;
    return network && network->Cache() ? network->Cache() : Map_GetLinkCache();
}

CTrip* LinkSignDrawer::CurrentTrip() {
    TripManager* trips = Trip_PeekManager();
    return trips ? trips->GetTrip(-1) : nullptr;
}

AvoidFavorStore* LinkSignDrawer::Store() {
    return Trip_GetAvoidFavorStore();
}

// The buffer is made empty first, so without region tables the caller sees an empty name and can
// fall back to its default. At most kCountryChars characters and the ending null are asked for.
void LinkSignDrawer::CountryName(char* out, uint32_t capacity) {
    out[0] = 0;
    const region::RegionTables* tables = GetRegionTables();
    if (tables) tables->GetCurrentCountryName(out, int32_t(std::min<uint32_t>(capacity, kCountryChars + 1)));
}

// Text is fetched through the event bus: a handler fills payload.output. The result is read
// straight after Send, so it counts on the handler having answered within that call. Without a bus
// the text is empty.
CWideString LinkSignDrawer::LookUpText(const char* key) {
    CWideString wideKey;
    wideKey.AssignNarrow(key);
    CWideString section;
    section.Assign(kTextSection);
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return CWideString();
    TextKeyPayload payload(section, wideKey.GetBuffer());
    bus->Send(kEventTextForKey, &payload);
    return payload.output;
}

CWideString LinkSignDrawer::Translate(const CWideString& marked) {
    Language* language = GetLanguage();
    return language ? language->TranslateMarkedText(marked) : marked;
}

// False means the grid could not be opened and out is unchanged. True does not promise a name,
// since the link may have none.
bool LinkSignDrawer::LinkName(uint32_t gridId, uint16_t link, CWideString* out) {
    GridRef grid;
    if (grid.Open(gridId) != 1) return false;
    char name[kLinkNameBytes] = {};
    Link_GetNameOrRoute(grid, link, name, int32_t(sizeof name), true, true, true);
    out->AssignNarrow(name);
    return true;
}

// The detail level is clamped to 1 to 12 before the width lookup. With no view DetailLevel gives
// 0, which becomes 1, and a level of 15 becomes 12.
int32_t LinkSignDrawer::LayerWidth(MapContext* context, int32_t roadClass) {
    return context->GetLayerWidth(roadClass, std::clamp(DetailLevel(), 1, 12));
}

int32_t LinkSignDrawer::StyleIndex(const char* name) {
    return StyleIndexOf(GetView(), name);
}

int32_t LinkSignDrawer::DetailLevel() const {
    const MapView* view = GetView();
    return view ? view->ZoomLevel() : 0;
}

int32_t LinkSignDrawer::ZoomStep() const {
    const MapView* view = GetView();
    return view ? view->ZoomBand() : 0;
}

// Both conditions count: a pitched view that reports itself flat is still handled with the 2D
// projection. A true result also tells the caller that the view is not null.
bool LinkSignDrawer::Perspective() const {
    const MapView* view = GetView();
    return view && view->Pitch() > MapView::kPitch3D && !view->IsFlat();
}

bool LinkSignDrawer::IsHighlightZoom() const {
    const MapView* view = GetView();
    return view && DetailLevel() + view->ZoomOffset() >= kHighlightDetail;
}

// The country becomes the suffix of the icon names. ASCII capitals are lowered, so "US" would give
// names ending in "_us". It has to be set before the next PrepareDraw, where MakeSign builds the
// names.
void LinkSignDrawer::LoadResources(MapContext* context) {
    char country[kCountryChars + 1] = {};
    CountryName(country, sizeof country);
    for (char* c = country; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
    m_country.AssignNarrow(country[0] ? country : kDefaultCountry);
    // Icons named after the old country are made again.
    ClearTable();
    MapDrawer::LoadResources(context);
}

const LinkCacheGrid* LinkSignDrawer::FindGrid(uint32_t gridId) const {
    return m_cache ? m_cache->FindEntry(gridId) : nullptr;
}

// Brings all state up to date for the coming Draw. m_drawn is emptied first because the steps
// below may delete the icons it points to. The cache is synced with the truck before the rebuild,
// since MakeSign reads masks that depend on the truck.
int LinkSignDrawer::PrepareDraw(MapContext* context) {
    m_drawn.SetCount(0);
    m_selected = -1;
    m_rectsFresh = false;
    m_highlighted = 0;
    m_marked = 0;
    CTrip* trip = CurrentTrip();
    const bool truck = trip != nullptr && trip->GetOption(TripOption::kVehicleType) == kVehicleTruck;
    // Signs are for trucks: with no trip or another vehicle type the drawer is hidden, and the
    // subclasses' Draw then returns at once.
    SetVisible(truck);
    LinkCache* cache = Cache();
    if (cache != m_cache) {
        ClearTable();
        m_cache = cache;
        // A generation number from the old cache says nothing about the new one, so it must not be
        // compared even if the two happen to be equal.
        m_generationKnown = false;
    }
    if (cache) {
        // Masks made for another truck (or another trip) are made again, and so is every sign.
        const uint32_t generation = cache->SyncTruckProfile(TruckProfile::FromTrip(trip));
        if (!m_generationKnown || generation != m_truckGeneration) ClearTable();
        m_truckGeneration = generation;
        m_generationKnown = true;
    }
    if (!m_iconsLoaded && m_icons) {
        m_icons->Load();
        m_iconsLoaded = true;
    }
    RebuildSignTable();
    MapView* view = GetView();
    m_registered3D = false;
    // Registration opens a 3D batch that PlaceSigns closes with Finish. PlaceSign refuses 3D signs
    // when this flag is not set.
    if (truck && view && Perspective() && ShowSigns()) {
        view->Icons3D().Register();
        m_registered3D = true;
    }
    (void)context;
    return 0;
}

// Updates the table by merging two sorted id lists, so unchanged grids keep their signs. With
// cached 3, 7, 9 and held 3, 5, 9, grid 3 is kept, 5 is removed, 7 is made and 9 is kept.
void LinkSignDrawer::RebuildSignTable() {
    LinkCache* cache = m_cache;
    if (cache == nullptr || cache->EntryCount() == 0) {
        ClearTable();
        return;
    }
    CDynArray<uint32_t> cached(cache->EntryCount());
    for (uint32_t i = 0; i < cache->EntryCount(); ++i)
        if (const LinkCacheGrid* g = cache->EntryAt(i)) cached.Append(g->gridId);
    CDynArray<uint32_t> held(kSignsGrowBy);
    for (const GridSigns* head : m_table)
        for (const GridSigns* e = head; e; e = e->next)
            held.Append(e->gridId);
    std::sort(cached.Data(), cached.Data() + cached.Count());
    std::sort(held.Data(), held.Data() + held.Count());
    uint32_t a = 0, b = 0;
    while (a < cached.Count() || b < held.Count()) {
        if (b >= held.Count() || (a < cached.Count() && cached[a] < held[b])) {
            const uint32_t id = cached[a++];
            const LinkCacheGrid* grid = cache->FindEntry(id);
            if (grid == nullptr) continue;
            GridSigns* entry = HeapNew<GridSigns>();
            // A grid whose entry cannot be allocated is skipped. As it is not in the table, the
            // next PrepareDraw tries it again.
            if (entry == nullptr) continue;
            entry->gridId = id;
            // Link numbers are stored in 16 bits, so the loop stops after 0xFFFF. The entry is
            // added below even when no link gets a sign, which keeps the grid from being scanned
            // again each time.
            for (uint32_t l = 0; l < grid->links.Count() && l <= 0xFFFF; ++l) {
                LinkSign sign;
                // The icon belongs to the table once the sign is appended. If appending fails,
                // nothing else points to it, so it is deleted here.
                if (MakeSign(*grid, uint16_t(l), &sign) &&
                    entry->signs.Append(sign) == CDynArray<LinkSign>::kFailed)
                    HeapDelete(sign.icon);
            }
            entry->next = m_table[id % kBuckets];
            m_table[id % kBuckets] = entry;
            ++m_gridsMade;
        } else if (a >= cached.Count() || held[b] < cached[a]) {
            RemoveGrid(held[b++]);
        } else {
            ++a;
            ++b;
        }
    }
}

// Makes the sign for one link, or returns false with no icon left behind. On success the caller
// takes over the icon. The icon name is settled first, so links without a sign cost no allocation.
bool LinkSignDrawer::MakeSign(const LinkCacheGrid& grid, uint16_t link, LinkSign* out) {
    const CachedLink& record = grid.links[link];
    char name[sizeof(SignIcon::name)] = {};
    if (!GetIconName(GetLinkMask(record), name, sizeof name)) return false;
    const int64_t first = record.firstShape;
    if (first < 0 || first >= int64_t(grid.points.Count())) return false;
    const GeoPoint p0 = grid.points[uint32_t(first)];
    // A link with a single shape point, or whose second point lies past the array, uses the first
    // point twice. Anchor then returns that very point.
    const GeoPoint p1 = record.shapeCount >= 2 && first + 1 < int64_t(grid.points.Count())
                            ? grid.points[uint32_t(first + 1)]
                            : p0;
    SignIcon* icon = HeapNew<SignIcon>(name, uint8_t(1 | GetIconFlags()), m_icons);
    if (icon == nullptr) return false;
    icon->world = Anchor(p0, p1);
    *out = LinkSign{grid.gridId, link, Rect{0, 0, 0, 0}, icon};
    return true;
}

bool LinkSignDrawer::GetIconName(uint16_t, char*, uint32_t) const {
    return false;
}

int32_t LinkSignDrawer::GetDetailValue(const LinkTruckRecord&, const WeightPerAxleRecord&, uint16_t,
                                       CWideString*) {
    return 0;
}

// In perspective the icon stands on its anchor, otherwise it is centred on it. For a 20 by 30 icon
// projected to (100, 200) the rect is 90, 170, 110, 200 in perspective and 90, 185, 110, 215 in
// 2D, as left, top, right, bottom.
Rect LinkSignDrawer::GetIconRect(GeoPoint anchor, const int32_t size[2]) const {
    const MapView* view = GetView();
    GeoPoint s{0, 0};
    const int32_t w = size[0], h = size[1];
    if (Perspective()) {
        view->WorldToScreen3D(&anchor, &s, 1, false);
        const int32_t left = s.x - (w >> 1);
        return Rect{left, s.y - h, left + w, s.y};
    }
    view->WorldToScreen2D(&anchor, &s, 1);
    const int32_t left = s.x - w / 2, top = s.y - h / 2;
    return Rect{left, top, left + w, top + h};
}

// Returns true when the sign was drawn or queued for the 3D batch. PlaceSigns must have set
// icon->screen first, because the test against the screen reads it.
bool LinkSignDrawer::PlaceSign(MapContext* context, LinkSign& sign, const CachedLink& link) {
    SignIcon* icon = sign.icon;
    if (icon == nullptr || !Contains(context->ScreenRect(), icon->screen.x, icon->screen.y)) return false;
    char name[sizeof(SignIcon::name)] = {};
    // The name built here is not used for drawing, which goes by icon->name. The call just asks
    // whether the link's present mask still calls for a sign.
    if (!GetIconName(GetLinkMask(link), name, sizeof name)) return false;
    MapView* view = GetView();
    if (Perspective()) {
        // No rect is set on this path, as the icon's size is not known until Draw3D has run.
        // HitTest works the rect out later.
        if (!m_registered3D) return false;
        view->Icons3D().Add(icon);
        return true;
    }
    // The first call passes false and serves to fill icon->size, which GetIconRect needs. The call
    // that passes true comes after the label grid has accepted the rect, so a sign refused for
    // lack of room is not drawn and cannot be tapped.
    if (m_icons == nullptr || !m_icons->Draw2DIcon(icon->name, icon->world, context, icon->size, 1, false))
        return false;
    sign.rect = GetIconRect(icon->world, icon->size);
    LabelGrid* labels = GetLabelGrid();
    if (labels && !labels->TryMarkRect(sign.rect.left - kSignMargin, sign.rect.top - kSignMargin,
                                       sign.rect.right + kSignMargin, sign.rect.bottom + kSignMargin, false))
        return false;
    m_icons->Draw2DIcon(icon->name, icon->world, context, icon->size, 1, true);
    return true;
}

void LinkSignDrawer::PlaceSigns(MapContext* context) {
    MapView* view = GetView();
    if (ShowSigns() && view) {
        for (GridSigns* head : m_table) {
            for (GridSigns* e = head; e; e = e->next) {
                const LinkCacheGrid* grid = FindGrid(e->gridId);
                if (grid == nullptr) continue;
                for (uint32_t i = 0; i < e->signs.Count(); ++i) {
                    LinkSign& sign = e->signs.Data()[i];
                    // The table stores link numbers, not pointers, so they are checked against the
                    // grid as the cache holds it now.
                    if (sign.link >= grid->links.Count()) continue;
                    const CachedLink& link = grid->links[sign.link];
                    if (!link.visible || sign.icon == nullptr) continue;
                    GeoPoint s;
                    if (view->WorldToScreenClipped(&sign.icon->world, 1, &s, false) == 0) continue;
                    sign.icon->screen = s;
                    // PlaceSign comes first in the condition, so a sign that takes no taps is
                    // still drawn. The copy is appended after placing so that it carries the rect
                    // set for the 2D view.
                    if (PlaceSign(context, sign, link) && Tappable(link)) m_drawn.Append(sign);
                }
            }
        }
    }
    // Closes the batch opened in PrepareDraw, even when no sign was added to it. Clearing the flag
    // keeps Finish from running twice for one registration.
    if (m_registered3D && view) {
        view->Icons3D().SetContext(context);
        view->Icons3D().Finish(false, view);
        m_registered3D = false;
    }
}

// Draws one link from its cached screen points. The range is checked in 64 bits, so first plus
// count cannot wrap. The style is selected, copied, given the road's own width and the highlight
// line kind, then selected again from the copy, which leaves the stored style alone.
void LinkSignDrawer::StrokeLink(MapContext* context, const LinkCacheGrid& grid, uint32_t l, int32_t style) {
    const CachedLink& link = grid.links[l];
    const int64_t first = link.firstScreen, count = link.screenCount;
    if (count <= 0 || first < 0 || first + count > int64_t(grid.screenPoints.Count())) return;
    context->SelectStyle(style, nullptr);
    DrawStyle copy = context->Style();
    copy.lineWidth = decltype(copy.lineWidth)(std::clamp(LayerWidth(context, link.roadClass), 1, 127));
    copy.lineKind = decltype(copy.lineKind)(kHighlightKind);
    context->SelectStyle(-1, &copy);
    CDynArray<Point> screen{uint32_t(count)};
    if (!screen.SetCount(uint32_t(count))) return;
    for (uint32_t i = 0; i < uint32_t(count); ++i)
        screen[i] = Point{grid.screenPoints[uint32_t(first) + i].x, grid.screenPoints[uint32_t(first) + i].y};
    context->DrawPolyline(screen.Data(), int32_t(count), false);
}

// Walks the signs, not all links, so a link for which MakeSign made no sign is not stroked,
// whatever its style. Nothing is stroked in perspective or below the highlight zoom.
void LinkSignDrawer::HighlightLinks(MapContext* context) {
    if (Perspective() || !IsHighlightZoom()) return;
    for (GridSigns* head : m_table)
        for (GridSigns* e = head; e; e = e->next) {
            const LinkCacheGrid* grid = FindGrid(e->gridId);
            if (grid == nullptr) continue;
            for (uint32_t i = 0; i < e->signs.Count(); ++i) {
                const uint16_t l = e->signs[i].link;
                if (l >= grid->links.Count() || !grid->links[l].visible) continue;
                const int32_t style = HighlightStyle(grid->links[l]);
                if (style < 0) continue;
                StrokeLink(context, *grid, l, style);
                ++m_highlighted;
            }
        }
}

// Strokes the links that the store lists for this kind. It goes grid by grid over the table but
// does not look at the signs, so a marked link needs none to be drawn.
void LinkSignDrawer::DrawMarkedLinks(MapContext* context, uint32_t kind, int32_t style) {
    AvoidFavorStore* store = Store();
    if (store == nullptr || style < 0 || !IsHighlightZoom()) return;
    AvoidGridLink local[kAvoidStackEntries];
    for (GridSigns* head : m_table)
        for (GridSigns* e = head; e; e = e->next) {
            const LinkCacheGrid* grid = FindGrid(e->gridId);
            if (grid == nullptr) continue;
            uint32_t total = 0;
            uint32_t n = store->ListGridLinks(e->gridId, kind, local, kAvoidStackEntries, &total);
            AvoidGridLink* entries = local;
            AvoidGridLink* heap = nullptr;
            // Most lists are meant to fit the stack buffer. When total is larger, the list is read
            // again into a heap block of that size; if the allocation fails, the entries already
            // in the local buffer are drawn.
            if (total > kAvoidStackEntries) {
                heap = static_cast<AvoidGridLink*>(CHeap::Alloc(sizeof(AvoidGridLink) * total));
                if (heap) {
                    n = store->ListGridLinks(e->gridId, kind, heap, total, &total);
                    entries = heap;
                }
            }
            for (uint32_t i = 0; i < n; ++i) {
                const uint16_t l = entries[i].link;
                // An entry past the grid's links names no road of it.
                if (l >= grid->links.Count() || !grid->links[l].visible || (entries[i].flags & kind) == 0)
                    continue;
                StrokeLink(context, *grid, l, style);
                ++m_marked;
            }
            if (heap) CHeap::Free(heap);
        }
}

int LinkSignDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    if (hit == nullptr) return 0;
    MapView* view = GetView();
    // When this drawer is not asked for or its feature is off, the hit record is left untouched
    // and its present code is returned.
    if ((kindMask & m_hitCode) == 0 || view == nullptr || (view->DrawFlags() & kFeature) == 0)
        return int(hit->words[0]);
    view->LockFrame(true);
    // In the pitched view, rects are computed and sorted here because they depend on sizes filled
    // in during drawing. The flag limits this to once per PrepareDraw, so later taps do not
    // reorder m_drawn under m_selected.
    if (view->Pitch() > MapView::kPitch3D && !m_rectsFresh) {
        for (uint32_t i = 0; i < m_drawn.Count(); ++i) {
            LinkSign& sign = m_drawn.Data()[i];
            if (sign.icon) sign.rect = GetIconRect(sign.icon->world, sign.icon->size);
        }
        // The search takes the first match, so smaller y wins, then larger x. Icons at (10, 50),
        // (30, 50) and (20, 40) end up as (20, 40), (30, 50), (10, 50). The comparison needs
        // non-null icons, which PlaceSigns ensures by skipping signs without one.
        std::stable_sort(m_drawn.Data(), m_drawn.Data() + m_drawn.Count(),
                         [](const LinkSign& a, const LinkSign& b) {
                             if (a.icon->screen.y != b.icon->screen.y)
                                 return a.icon->screen.y < b.icon->screen.y;
                             return a.icon->screen.x > b.icon->screen.x;
                         });
        m_rectsFresh = true;
    }
    for (uint32_t i = 0; i < m_drawn.Count(); ++i) {
        const LinkSign& sign = m_drawn[i];
        if (sign.icon == nullptr || !sign.icon->visible) continue;
        if (point.x < sign.rect.left || point.x > sign.rect.right || point.y < sign.rect.top ||
            point.y > sign.rect.bottom)
            continue;
        hit->words[0] = m_hitCode;
        hit->words[1] = sign.gridId;
        hit->words[2] = sign.link;
        m_selected = int32_t(i);
        break;
    }
    if (m_selected >= 0 && uint32_t(m_selected) < m_drawn.Count()) {
        // CollectDetails appends to the list, so the old details have to go first.
        ClearDetails();
        CollectDetails(m_drawn[uint32_t(m_selected)].gridId, m_drawn[uint32_t(m_selected)].link);
    }
    view->LockFrame(false);
    return int(hit->words[0]);
}

// Copies the ids under the frame lock and looks the name up after releasing it. Returns false when
// no sign is selected, and falls back to kNoName, translated if possible, when the link has no
// name.
bool LinkSignDrawer::GetSelectedLinkName(CWideString* text) {
    if (text == nullptr) return false;
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    bool ok = m_selected >= 0 && uint32_t(m_selected) < m_drawn.Count();
    uint32_t gridId = 0;
    uint16_t link = 0;
    if (ok) {
        gridId = m_drawn[uint32_t(m_selected)].gridId;
        link = m_drawn[uint32_t(m_selected)].link;
    }
    if (view) view->LockFrame(false);
    if (!ok) return false;
    CWideString name;
    LinkName(gridId, link, &name);
    if (name.GetLength() == 0) {
        name.AssignNarrow(kNoName);
        if (Language* language = GetLanguage()) {
            char16_t translated[kNameChars + 1] = {};
            if (language->Translate(kNoName, translated, int32_t(kNameChars), 0) > 0 && translated[0])
                name.Assign(translated);
        }
    }
    // At most 63 characters, never half a surrogate pair.
    int32_t length = int32_t(std::min<uint32_t>(name.GetLength(), kNameChars));
    // This applies only when the name was cut. If the character at index 62 is the first half of a
    // pair, the length drops from 63 to 62.
    if (length > 0 && length < int32_t(name.GetLength())) {
        const char16_t last = name.GetBuffer()[length - 1];
        if (last >= 0xD800 && last <= 0xDBFF) --length;
    }
    text->Assign(name.GetBuffer(), length);
    return true;
}

uint32_t LinkSignDrawer::GetDetailCount() {
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    const uint32_t n = m_detailList.Count();
    if (view) view->LockFrame(false);
    return n;
}

// The strings are copied under the lock because ClearDetails may free the entry afterwards.
// Translation happens outside the lock, and either output pointer may be null.
bool LinkSignDrawer::GetDetail(uint32_t index, CWideString* label, CWideString* text) {
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    const bool ok = index < m_detailList.Count() && m_detailList[index] != nullptr;
    CWideString l, t;
    if (ok) {
        l = m_detailList[index]->label;
        t = m_detailList[index]->text;
    }
    if (view) view->LockFrame(false);
    if (!ok) return false;
    if (label) *label = l;
    if (text) *text = Translate(t);
    return true;
}

void LinkSignDrawer::AddDetail(const CWideString& label, const CWideString& text) {
    SignDetail* detail = HeapNew<SignDetail>();
    if (detail == nullptr) return;
    detail->label = label;
    detail->text = text;
    // The list owns the details until ClearDetails. One that could not be appended is deleted at
    // once.
    if (m_detailList.Append(detail) == CDynArray<SignDetail*>::kFailed) HeapDelete(detail);
}

void LinkSignDrawer::ClearDetails() {
    for (uint32_t i = 0; i < m_detailList.Count(); ++i)
        HeapDelete(m_detailList[i]);
    m_detailList.SetCount(0);
}

// Treats the mask as separate bits and adds one detail for each bit with a positive value. The
// cached link supplies the mask, while the limits come from the grid's own tables.
void LinkSignDrawer::CollectDetails(uint32_t gridId, uint16_t link) {
    const LinkCacheGrid* cached = FindGrid(gridId);
    if (cached == nullptr || link >= cached->links.Count() || m_cache == nullptr) return;
    const GridRef grid = m_cache->OpenGridTables(gridId);
    const LinkTruckView trucks(grid);
    const WeightPerAxleView axles(grid);
    const uint16_t mask = GetLinkMask(cached->links[link]);
    const LinkTruckRecord truck = trucks.Get(int32_t(link));
    // The axle limit sits in a table of its own, and the truck record gives the row to read.
    const WeightPerAxleRecord axle = axles.Get(truck.weightPerAxleRow);
    for (uint32_t bit = 0; bit < 16; ++bit) {
        const uint16_t value = uint16_t(1u << bit);
        if ((mask & value) == 0) continue;
        char name[sizeof(SignIcon::name)] = {};
        GetIconName(value, name, sizeof name);
        char labelText[sizeof name + 8];
        // With the name "height_us" the label is "route_height_us". The 8 extra bytes leave room
        // for the 6-character prefix in front of the longest name.
        std::snprintf(labelText, sizeof labelText, "route_%s", name);
        CWideString label, text;
        label.AssignNarrow(labelText);
        if (GetDetailValue(truck, axle, value, &text) > 0) AddDetail(label, text);
    }
}

// ---- HazmatDrawer ----

namespace {

const char* const kNoKeys[] = {nullptr};
const char* const kKeys1[] = {"hazmatalternate", nullptr};
const char* const kKeys2[] = {"hazmatpreferred", nullptr};
const char* const kKeys3[] = {"hazmatdesignated", nullptr};
const char* const kKeys4[] = {"hazmatprohibited", nullptr};
const char* const kKeys5[] = {"hazmatrestricted", nullptr};
const char* const kKeys6[] = {"hazardoustowaterprohibited", nullptr};
const char* const kKeys7[] = {"explosivedesignated", nullptr};
const char* const kKeys8[] = {"inhalantdesignated", nullptr};
const char* const kKeys9[] = {"explosivedesignated", "inhalantdesignated", nullptr};
const char* const kKeys10[] = {"tunnel", nullptr};
const char* const kKeys11[] = {"tunnelalternate", nullptr};
const char* const kKeys14[] = {"tunnelandprohibited", nullptr};
const char* const kKeys15[] = {"tunnelandrestricted", nullptr};
const char* const kKeys18[] = {"causticprohibited", "explosiveprohibited", "flammableprohibited",
                               "radioactiveprohibited", nullptr};
const char* const kKeys19[] = {"explosiverestricted", nullptr};
const char* const kKeys21[] = {"explosiveprohibited", "flammableprohibited", nullptr};
const char* const kKeys22[] = {"radioactivepreferred", nullptr};
const char* const kKeys23[] = {"radioactivedesignated", nullptr};
const char* const kKeys24[] = {"radioactiveprohibited", "explosiverestricted", nullptr};
const char* const kKeys25[] = {"radioactiveprohibited", nullptr};
const char* const kKeys28[] = {"explosivedesignated", "inhalantdesignated", "radioactivedesignated", nullptr};
const char* const kKeys29[] = {"radioactivedesignated", "explosivedesignated", nullptr};
const char* const kKeys30[] = {"radioactiveprohibited", "explosiveprohibited", nullptr};
const char* const kKeys31[] = {"radioactiverestricted", "explosiverestricted", nullptr};

// Indexed by hazmat code, so the order matters and each gap needs its kNoKeys. Codes 12 and 13
// share the keys of code 1. The lists end with a null pointer, which is where CollectDetails
// stops.
const char* const* const kDetailKeys[HazmatDrawer::kMaxCode + 1] = {
    kNoKeys, kKeys1,  kKeys2,  kKeys3,  kKeys4,  kKeys5,  kKeys6,  kKeys7,  kKeys8,  kKeys9,  kKeys10,
    kKeys11, kKeys1,  kKeys1,  kKeys14, kKeys15, kNoKeys, kNoKeys, kKeys18, kKeys19, kNoKeys, kKeys21,
    kKeys22, kKeys23, kKeys24, kKeys25, kNoKeys, kNoKeys, kKeys28, kKeys29, kKeys30, kKeys31};

} // namespace

HazmatDrawer::HazmatDrawer(PoiIconSet* icons) : LinkSignDrawer(kHitKind, "hazmat_", icons) {}

void HazmatDrawer::LoadStyles() {
    for (int32_t i = 0; i < kStyles; ++i)
        m_styles[i] = StyleIndex(kStyleNames[i]);
}

// Unlike the truck mask, this is one code and not a set of bits: 5 is its own case, not 1 and 4
// together. That is why this class has its own CollectDetails.
uint16_t HazmatDrawer::GetLinkMask(const CachedLink& link) const {
    return link.hazmat;
}

// Picks the first part of the icon name. Code 0 gives null, which GetIconName turns into no sign.
const char* HazmatDrawer::KindWord(uint16_t code) {
    switch (code) {
    case 0:
        return nullptr;
    case 1:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 22:
    case 23:
    case 28:
    case 29:
        return "desig";
    case 4:
    case 5:
    case 6:
    case 10:
    case 14:
    case 15:
    case 18:
    case 19:
    case 21:
    case 24:
    case 25:
    case 30:
    case 31:
        return "restr";
    default:
        return "";
    }
}

// Returns an index into m_styles, or -1 for no stroke. The grouping is finer than in KindWord:
// codes 1 and 7 both have the "desig" sign, but 7 is stroked with kExplosive.
int32_t HazmatDrawer::StyleOfCode(uint16_t code) {
    switch (code) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
        return kDesignated;
    case 4:
    case 14:
        return kProhibited;
    case 7:
        return kExplosive;
    case 8:
        return kInhalant;
    case 22:
    case 23:
        return kRadioactive;
    case 6:
    case 18:
    case 21:
    case 24:
    case 25:
    case 30:
        return kNoRadioactive;
    case 5:
    case 10:
    case 15:
    case 19:
    case 31:
        return kNoRadioExpl;
    default:
        return -1;
    }
}

const char* const* HazmatDrawer::DetailKeys(uint16_t code) {
    return code <= kMaxCode ? kDetailKeys[code] : kNoKeys;
}

bool HazmatDrawer::GetIconName(uint16_t mask, char* name, uint32_t capacity) const {
    const char* kind = KindWord(mask);
    if (kind == nullptr || name == nullptr || capacity == 0) return false;
    const char* country = Country().GetNarrowText();
    std::snprintf(name, capacity, "%s_%s", kind, country ? country : kDefaultCountry);
    return true;
}

int32_t HazmatDrawer::HighlightStyle(const CachedLink& link) const {
    const int32_t which = StyleOfCode(link.hazmat);
    // The -1 must be caught here, before it is used as an array index.
    return which < 0 ? -1 : m_styles[which];
}

// An unknown grid or link counts as code 0, whose key list is empty, so no details are added.
void HazmatDrawer::CollectDetails(uint32_t gridId, uint16_t link) {
    const LinkCacheGrid* grid = FindGrid(gridId);
    const uint16_t code = grid && link < grid->links.Count() ? grid->links[link].hazmat : 0;
    for (const char* const* key = DetailKeys(code); *key; ++key)
        AddDetail(CWideString(), LookUpText(*key));
}

// Roads are stroked before signs are placed, so the 2D signs lie on top of the lines. The permit
// links are drawn in perspective too, while HighlightLinks stops by itself there.
int HazmatDrawer::Draw(MapContext* context) {
    if (context == nullptr || !IsVisible()) return 0;
    HighlightLinks(context);
    DrawMarkedLinks(context, kPermitKind, m_styles[kPermit]);
    PlaceSigns(context);
    return 0;
}

// ---- TruckRestrictionDrawer ----

TruckRestrictionDrawer::TruckRestrictionDrawer(PoiIconSet* icons)
    : LinkSignDrawer(kHitKind, "truck_restr_", icons) {}

void TruckRestrictionDrawer::LoadStyles() {
    m_restricted = StyleIndex(kRestrictedStyle);
    m_override = StyleIndex(kOverrideStyle);
}

uint16_t TruckRestrictionDrawer::GetLinkMask(const CachedLink& link) const {
    return link.truckMask;
}

// kNoSign outranks all other bits, and kClosed outranks the limits. The switch compares the whole
// value, so a word for one limit needs exactly that bit: height alone gives "height", height with
// width gives "multi".
const char* TruckRestrictionDrawer::KindWord(uint16_t mask) {
    if ((mask & TruckMask::kNoSign) != 0) return nullptr;
    const uint16_t bits = mask & kSignBits;
    if (bits == 0) return nullptr;
    if (bits & TruckMask::kClosed) return "notruck";
    switch (bits) {
    case TruckMask::kOverAxleWeight:
        return "weight_per_axle";
    case TruckMask::kOverWeight:
        return "weight";
    case TruckMask::kOverHeight:
        return "height";
    case TruckMask::kOverLength:
        return "length";
    case TruckMask::kOverWidth:
        return "width";
    default:
        return "multi";
    }
}

bool TruckRestrictionDrawer::GetIconName(uint16_t mask, char* name, uint32_t capacity) const {
    const char* kind = KindWord(mask);
    // The name is emptied before the checks, so on failure the caller holds an empty string and
    // not old text.
    if (name && capacity) name[0] = 0;
    if (kind == nullptr || name == nullptr || capacity == 0) return false;
    const char* country = Country().GetNarrowText();
    std::snprintf(name, capacity, "%s_%s", kind, country ? country : kDefaultCountry);
    return true;
}

// Finds the limit behind one mask bit, scaled to the unit the trip option works in, and writes it
// as text. A heightLimit of 162 becomes 1620. Bits without a limit, such as kClosed, return -1,
// and CollectDetails drops any result that is not positive.
int32_t TruckRestrictionDrawer::GetDetailValue(const LinkTruckRecord& truck, const WeightPerAxleRecord& axle,
                                               uint16_t bit, CWideString* text) {
    int32_t value = -1, option = -1;
    switch (bit) {
    case TruckMask::kOverWeight:
        value = truck.weightLimit, option = TripOption::kWeight;
        break;
    case TruckMask::kOverHeight:
        value = int32_t(truck.heightLimit) * 10, option = TripOption::kHeight;
        break;
    case TruckMask::kOverLength:
        value = int32_t(truck.lengthLimit) * 120, option = TripOption::kLength;
        break;
    case TruckMask::kOverWidth:
        value = int32_t(truck.widthLimit) * 10, option = TripOption::kWidth;
        break;
    case TruckMask::kOverAxleWeight:
        value = axle.limit, option = TripOption::kWeightPerAxle;
        break;
    default:
        return -1;
    }
    if (value > 0 && text) {
        int32_t major = 0, minor = 0;
        const CTrip* trip = CurrentTrip();
        // With a trip, GetDimension also receives the address of value, so the number returned
        // below may be one it has changed.
        const int32_t style = trip ? trip->GetDimension(option, &major, &minor, &value)
                                   : Trip_GetDimensionOfValue(option, value, &major, &minor);
        FormatDimension(option, major, minor, style, text);
    }
    return value;
}

bool TruckRestrictionDrawer::ShowSigns() const {
    return ZoomStep() >= kSignZoomStep;
}

// Any bit in the mask asks for a stroke, but HighlightLinks reaches only links that have a sign,
// so those marked kNoSign stay plain.
int32_t TruckRestrictionDrawer::HighlightStyle(const CachedLink& link) const {
    return link.truckMask != 0 ? m_restricted : -1;
}

bool TruckRestrictionDrawer::Tappable(const CachedLink& link) const {
    // Closed-road signs show but answer no tap: there is no limit to tell.
    return (link.truckMask & ~TruckMask::kClosed) != 0;
}

int TruckRestrictionDrawer::Draw(MapContext* context) {
    if (context == nullptr || !IsVisible()) return 0;
    HighlightLinks(context);
    // The override strokes are left out in perspective, as DrawMarkedLinks does not test for that
    // itself.
    if (!Perspective()) DrawMarkedLinks(context, kOverrideKind, m_override);
    PlaceSigns(context);
    return 0;
}
