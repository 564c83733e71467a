/*
 * Shows places as icons on the map, one icon per cell of a square raster laid over the view, and
 * answers taps on them. PrepareDraw picks the categories for the scale, keeps fetched places in
 * groups by grid and category, searches for what is absent and sorts the places into cells; Draw
 * turns each filled cell into one icon and records its screen position. HitTest reads those
 * positions, so it reflects the last drawing, and the Get methods look up the cell by the index it
 * left in the hit record. Events only set flags, which the next PrepareDraw acts on.
 */
#include "map/PlaceDrawer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MemoryBudget.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/UtfConversion.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapErrors.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/PoiIconSet.h"
#include "map/StopDrawer.h"
#include "poi/POIRecords.h"
#include "poi/POISearchWrapper.h"
#include "poi/POISetManager.h"

namespace {

constexpr uint32_t kEvents[] = {kEventCategoryBitsChanged, kEventPOISetAddedOrRemoved};
// An id with these four bits clear already names a level 0 grid.
constexpr uint32_t kLevel0Layer0Mask = 0xF0000000u; // level bits and layer bits
constexpr uint32_t kNoGrid = 0xFFFFFFFFu;
constexpr const char16_t kSeparator[] = u" | ";
constexpr const char16_t kEllipsis[] = u"...";

// Contains needs the ascending order, and std::unique drops only neighbouring duplicates, so
// sorting comes first: 5, 2, 5 becomes 2, 5.
void SortUnique(CDynArray<uint32_t>& ids) {
    uint32_t* first = ids.Data();
    if (ids.Count() < 2) return;
    std::sort(first, first + ids.Count());
    ids.SetCount(uint32_t(std::unique(first, first + ids.Count()) - first));
}

// The array must be in ascending order, as SortUnique leaves it.
bool Contains(const CDynArray<uint32_t>& sorted, uint32_t id) {
    const uint32_t* first = sorted.Data();
    return sorted.Count() && std::binary_search(first, first + sorted.Count(), id);
}

// All four edges count as inside. Used for world coordinates as well as for pixels.
bool Inside(const Rect& r, int32_t x, int32_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

void AppendUtf8(CWideString& out, const char* text) {
    if (text == nullptr) return;
    const size_t n = std::strlen(text);
    CDynArray<char16_t> wide;
    // UTF-16 never takes more units than UTF-8 takes bytes (a two-byte letter is one unit, a
    // four-byte one is two), so n units are enough. The extra one keeps the buffer from being
    // empty for an empty text.
    if (!wide.SetCount(uint32_t(n) + 1)) return;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(text);
    char16_t* to = wide.Data();
    Utf8ToUtf16(&from, from + n, &to, wide.Data() + n);
    // The conversion moves the target pointer forward, and the distance from the start is the
    // length in units.
    out.Append(wide.Data(), int32_t(to - wide.Data()));
}

} // namespace

// ---- the POI module's places ----

POIPlaceSource::POIPlaceSource() = default;

POIPlaceSource::~POIPlaceSource() {
    if (m_search) {
        m_search->Cancel();
        POISearchWrapper::Release(m_search, true);
    }
}

// The outputs are cleared before anything can fail, so without a POI module the caller sees no
// categories instead of those of the last call.
void POIPlaceSource::CollectCategories(uint8_t level, CDynArray<POIMapLevelEntry>& out, uint16_t* maxId) {
    out.SetCount(0);
    if (maxId) *maxId = 0;
    POISetManager* manager = POISetManager_Get();
    if (manager == nullptr) return;
    const POICategoryRef tree = manager->GetCategoryTree(0);
    POICategory::CollectMapLevels(tree, out, level, POIMapLevel{0, 0});
    if (maxId) *maxId = POICategory::GetMaxId(tree);
}

// Runs the search to its end before returning. The places are appended to out and belong to the
// caller from then on.
void POIPlaceSource::Search(const CDynArray<uint32_t>& grids, const CDynArray<uint16_t>& categories,
                            CDynArray<POIPlainRecord*>& out) {
    if (grids.Count() == 0 || categories.Count() == 0) return;
    // Made on first use: a drawer made and dropped (the factories' census) starts no POI module.
    if (m_search == nullptr)
        if (POISetManager* manager = POISetManager_Get())
            m_search = new (std::nothrow) POISearchWrapper(manager, POISearchWrapper::Order::kCell, true);
    if (m_search == nullptr) return;
    // The wrapper is kept from one search to the next, so the previous areas, categories and
    // results are cleared first.
    m_search->Reset();
    m_search->SetSearchAreas(grids);
    m_search->SetCategories(categories, false);
    m_search->RunSync();
    const uint32_t n = m_search->GetCount();
    for (uint32_t i = 0; i < n; ++i)
        if (POIPlainRecord* place = m_search->TakeResult(i)) out.Append(place);
}

int32_t POIPlaceSource::LoadRecord(POIRecord& record) {
    POISetManager* manager = POISetManager_Get();
    return manager ? manager->LoadRecord(record, 0) : 0;
}

// Replaces each grid of another level or layer by the level 0 grids its rectangle covers. The two
// arrays must differ, since out is emptied before in is read. The result may hold duplicates and
// has no order; UpdateGrids sorts it.
void POIPlaceSource::Level0Grids(const CDynArray<uint32_t>& in, CDynArray<uint32_t>& out) {
    out.SetCount(0);
    GridIndexSet* set = GetGridIndexes();
    GridIndex* level0 = set ? set->ForLevel(0) : nullptr;
    for (uint32_t i = 0; i < in.Count(); ++i) {
        const uint32_t id = in[i];
        if ((id & kLevel0Layer0Mask) == 0) {
            out.Append(id);
            continue;
        }
        GridIndex* index = set ? set->ForLevel(id) : nullptr;
        GridRect cell;
        // An id whose rectangle cannot be found is left out and adds no grids.
        if (level0 == nullptr || index == nullptr || !index->GetGridRect(id & ~0x30000000u, &cell)) continue;
        CDynArray<uint32_t> covered;
        level0->GridIdsInRect(cell.minX, cell.minY, cell.maxX, cell.maxY, covered, 0);
        out.Append(covered.Data(), covered.Count());
    }
}

uint32_t POIPlaceSource::GridAtPoint(GeoPoint point) {
    GridIndexSet* set = GetGridIndexes();
    GridIndex* level0 = set ? set->ForLevel(0) : nullptr;
    return level0 ? level0->GridIdAtPoint(point.x, point.y) : kNoGrid;
}

// ---- the drawer ----

PlaceDrawer::PlaceDrawer(PlaceSource* source, PoiIconSet* icons)
    : CEventListener(kEvents, sizeof kEvents / sizeof kEvents[0]), m_source(source), m_icons(icons) {
    // Only a source made here is freed by the destructor; one that was passed in stays with its
    // giver.
    if (m_source == nullptr) {
        m_source = HeapNew<POIPlaceSource>();
        m_ownsSource = m_source != nullptr;
    }
    m_grouping = Setting("User Settings", "PlaceGroup", 1) != 0;
    m_namesWanted = Setting("User Settings", "PlaceNames", 0) != 0;
    m_cellFactor3D = Setting("POI", "CellFactor3D", kDefaultCellFactor3D);
    m_cellFactor2D = Setting("POI", "CellFactor2D", kDefaultCellFactor2D);
    Subscribe();
}

PlaceDrawer::~PlaceDrawer() {
    // Unsubscribing comes first, so that no event reaches a drawer being taken apart. The cells go
    // before the groups because they point at items the groups hold.
    Unsubscribe();
    DeleteCells(m_cells);
    m_groups.Empty();
    // The cast holds because the flag is set only for a POIPlaceSource made in the constructor.
    if (m_ownsSource) HeapDelete(static_cast<POIPlaceSource*>(m_source));
}

// The fallback is used only without a store, not for a key the store lacks.
int32_t PlaceDrawer::Setting(const char* section, const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    return store ? store->GetInt(section, key) : fallback;
}

int32_t PlaceDrawer::ScaleX(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

// Tier 0 or below takes the first limit, 1 and 2 the second, 3 and up the third. Without a memory
// budget the tier counts as 3.
uint32_t PlaceDrawer::ItemLimit() {
    MemoryBudget* budget = DQorUtil::Instance().GetMemoryBudget();
    const int32_t tier = budget ? budget->GetMemoryTier(nullptr) : 3;
    return tier <= 0 ? kItemLimits[0] : tier <= 2 ? kItemLimits[1] : kItemLimits[2];
}

bool PlaceDrawer::Landmarks3D() {
    // The building layer's landmarks are rendered only through the surface manager's acceleration, which
    // the first pitched view with landmarks brings up.
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr && manager->EnsureAcceleration();
}

// Leaves the drawer as if nothing had been fetched. With the grid list empty, UpdateGrids counts
// each visible grid as new and Fetch searches it again, and the pending flag makes LayoutCheck
// report a change even when the view has not moved.
void PlaceDrawer::DropCaches() {
    DeleteCells(m_cells);
    m_groups.Empty();
    m_visibleGrids.ResetStorage();
    m_refreshPending = true;
    m_categoriesChanged = true;
    m_layoutKnown = false;
}

void PlaceDrawer::FreeCaches() {
    DropCaches();
    MapDrawer::FreeCaches();
}

// Frees nothing itself: it sets flags and asks for a redraw, and the cells and groups are dropped
// later in LayoutCheck.
int32_t PlaceDrawer::OnEvent(uint32_t id, CEventPayload* payload) {
    if (id == kEventCategoryBitsChanged) {
        const auto* value =
            payload && payload->kind == kPayloadValue ? static_cast<ValueEventPayload*>(payload) : nullptr;
        // A category event counts only if it carries a value whose lowest bit is set.
        if (value == nullptr || (value->value & 1) == 0) return 0;
        m_categoriesChanged = true;
    } else if (id == kEventPOISetAddedOrRemoved) {
        m_categoriesChanged = true;
        // A changed POI set can make fetched places out of date, so the groups must go too, not
        // just the category list.
        m_cachesValid = false;
    } else {
        return 0;
    }
    if (MapView* view = GetView()) view->SetRedraw();
    return 0;
}

int PlaceDrawer::BeginDraw() {
    m_show = Setting("User Settings", "DisplayPOIs", 1) != 0;
    MapView* view = GetView();
    MapDrawer* root = GetRoot();
    // The places give way to 3D landmarks when all conditions hold. Landmarks3D stands last
    // because it may start the acceleration, which is not wanted if a cheaper test already fails.
    if (m_show && view && view->Is3D() && root && root->FindChild("Building") &&
        Setting("User Settings", "Display3DLandmarks", 1) != 0 && Landmarks3D())
        m_show = false;
    return 0;
}

int PlaceDrawer::PrepareDraw(MapContext* /*context*/) {
    MapView* view = GetView();
    if (view == nullptr) return 0;
    // While the places are switched off, each call adds kIdleStepWhenOff, and passing the limit
    // drops the caches. A frame that gets as far as choosing a scale level sets the counter back
    // to 0.
    const int32_t idle = m_idleFrames++;
    if ((view->DrawFlags() & kFeature) == 0 || !m_show) {
        m_idleFrames = idle + kIdleStepWhenOff;
        if (m_idleFrames > kIdleFramesLimit) {
            m_idleFrames = 0;
            DropCaches();
        }
        return 0;
    }
    // The view's scale value: its zoom radius in micro-degrees.
    int32_t scale = view->ZoomRadius();
    if (view->Is3D()) scale /= k3DScaleDivisor;
    m_scaleValue = scale;
    uint32_t level = 0;
    // Finds the first threshold above the scale; a scale equal to a threshold belongs to the next
    // level. Running off the end means the map is zoomed out too far for places.
    while (level < kScaleLevels && kScaleThresholds[level] <= scale)
        ++level;
    m_tooFarOut = level == kScaleLevels;
    if (m_tooFarOut) return 0;
    m_scaleLevel = int32_t(level);
    m_idleFrames = 0;
    m_zoomLevel = std::clamp(view->ZoomLevel() + view->ZoomOffset(), 1, MapView::kStreetZoomLevel);
    m_namesShown = m_namesWanted && m_zoomLevel == MapView::kStreetZoomLevel;
    MapDrawer* root = GetRoot();
    m_stops = root ? dynamic_cast<StopDrawer*>(root->FindChild(StopDrawer::kName)) : nullptr;
    const Rect& screen = view->ScreenRect();
    const bool is3D = view->Is3D();
    // The margin lets icons whose anchor lies just off the screen still show their visible part. A
    // pitched view gets none at the top.
    m_screenArea = Rect{screen.left - kScreenMargin, is3D ? screen.top : screen.top - kScreenMargin,
                        screen.right + kScreenMargin, screen.bottom + kScreenMargin};
    // The order matters: Fetch needs the categories and the split of the grids, Evict compares
    // groups with the new grid list and runs ahead of Fetch, and AssignCells needs the fetched
    // places. When nothing changed, the cells of the previous frame are drawn again.
    if (LayoutCheck(*view)) {
        RefreshCategories();
        UpdateGrids(*view);
        Evict();
        Fetch();
        AssignCells(*view);
    }
    if (is3D) {
        // Opens a batch that Draw fills and finishes; the flag tells Draw to add its cells there
        // instead of painting them directly.
        view->Icons3D().Register();
        m_registered3D = true;
    }
    return 0;
}

// Returns true when the cells have to be filled again, and by then has set their number, size and
// origin.
bool PlaceDrawer::LayoutCheck(const MapView& view) {
    // The flag is read and set in one step, so an event that clears it afterwards is still seen in
    // the next frame.
    if (!m_cachesValid.exchange(true)) {
        DeleteCells(m_cells);
        m_groups.Empty();
        m_visibleGrids.SetCount(0);
        m_refreshPending = true;
        m_layoutKnown = false;
    }
    bool changed = m_refreshPending || m_categoriesChanged;
    // Only this flag is used up here; m_categoriesChanged is left for RefreshCategories to read.
    m_refreshPending = false;
    const Rect& screen = view.ScreenRect();
    const bool is3D = view.Is3D();
    if (!m_layoutKnown || is3D != m_3D || std::memcmp(&screen, &m_lastScreen, sizeof screen) != 0) {
        m_layoutKnown = true;
        m_3D = is3D;
        m_lastScreen = screen;
        const int32_t a = std::max(1, ScaleX(m_namesShown ? kNamedCellWidth : kCellPixels));
        const int32_t b = std::max(1, ScaleX(m_namesShown ? kNamedCellHeight : kCellPixels));
        const int32_t w = screen.right - screen.left, h = screen.bottom - screen.top;
        // Cells per side, with the factor counted in quarters. An 800 by 480 screen with cells of
        // 50 pixels gives max(16, 9) = 16, and a factor of 6 makes that 24.
        int64_t n = std::max(w / a, h / b);
        n = n * (is3D ? m_cellFactor3D : m_cellFactor2D) / 4;
        // The lower bound keeps the divisions by m_n below from meeting a zero; the upper one
        // holds the square at 1048576 cells.
        m_n = uint32_t(std::clamp<int64_t>(n, 1, 1024));
        changed = true;
    }
    const Rect& world = view.VisibleRect();
    if (m_zoomLevel != m_lastZoomLevel || std::memcmp(&world, &m_viewArea, sizeof world) != 0) changed = true;
    m_lastZoomLevel = m_zoomLevel;
    m_viewArea = world;
    if (!changed) return false;

    const uint32_t cells = m_n * m_n;
    // Surplus cells are deleted while their pointers can still be reached, before the array
    // shrinks.
    for (uint32_t i = cells; i < m_cells.Count(); ++i)
        HeapDelete(m_cells[i]);
    const uint32_t had = std::min(m_cells.Count(), cells);
    // If the array cannot grow, the drawer goes on with the cells it had. The count may then be
    // below m_n squared, which is why AssignCells checks its index against it.
    if (!m_cells.SetCount(cells)) m_cells.SetCount(had);
    for (uint32_t i = had; i < m_cells.Count(); ++i)
        m_cells[i] = nullptr;
    PrepareCells(m_cells, m_pools, this);

    // The raster is sized from one and a half times the longer side of the view, and the cell size
    // is rounded up to a power of two. A side of 100000 gives s = 150000; with 16 cells a side
    // want is 9375, the shift becomes 14 and a cell measures 16384.
    const int64_t s =
        std::max<int64_t>(int64_t(world.right) - world.left, int64_t(world.bottom) - world.top) * 3 / 2;
    const int64_t want = (s + m_n - 1) / m_n;
    int32_t shift = 0;
    while (shift < 30 && (int64_t(1) << shift) < want)
        ++shift;
    m_cellShift = shift;
    const int64_t size = int64_t(1) << shift;
    const int64_t cx = (int64_t(world.left) + world.right) / 2, cy = (int64_t(world.top) + world.bottom) / 2;
    // Rounds down for negative values too: with a size of 16384, -1 goes to -16384, where plain
    // division would give 0. Cell edges thus lie on fixed multiples of the size, and panning does
    // not regroup the places while the size stays the same.
    auto floorTo = [&](int64_t v) { return v >= 0 ? v / size * size : -((-v + size - 1) / size) * size; };
    const int64_t x0 = floorTo(cx - s / 2), y0 = floorTo(cy - s / 2);
    const int64_t span = size * m_n;
    m_cellArea = Rect{int32_t(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(y0, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(x0 + span, INT32_MIN, INT32_MAX)),
                      int32_t(std::clamp<int64_t>(y0 + span, INT32_MIN, INT32_MAX))};
    return true;
}

void PlaceDrawer::RefreshCategories() {
    // The list depends on the scale and the category settings alone, so panning does not collect
    // it again.
    if (m_scaleValue == m_categoryScale && !m_categoriesChanged) return;
    m_categoryScale = m_scaleValue;
    m_categoriesChanged = false;
    uint16_t maxId = 0;
    m_source->CollectCategories(uint8_t(m_scaleLevel), m_visibleCategories, &maxId);
    // The table below is indexed by id, so it has to reach the highest id listed, even if the
    // source reported a lower maximum.
    for (uint32_t i = 0; i < m_visibleCategories.Count(); ++i)
        maxId = std::max(maxId, m_visibleCategories[i].id);
    // If the table cannot be allocated it is left empty, and the bound check below then skips each
    // entry. Ids not listed keep rank 0.
    if (!m_categoryBytes.SetCount(uint32_t(maxId) + 1)) m_categoryBytes.SetCount(0);
    if (m_categoryBytes.Count()) std::memset(m_categoryBytes.Data(), 0, m_categoryBytes.Count());
    for (uint32_t i = 0; i < m_visibleCategories.Count(); ++i) {
        const POIMapLevelEntry& e = m_visibleCategories[i];
        if (e.id < m_categoryBytes.Count()) m_categoryBytes[e.id] = e.rank;
    }
}

void PlaceDrawer::UpdateGrids(const MapView& view) {
    // The copy is needed because Level0Grids empties the array it fills. It is still sorted from
    // the previous pass, as Contains requires.
    CDynArray<uint32_t> before = m_visibleGrids;
    m_source->Level0Grids(view.VisibleGrids(), m_visibleGrids);
    SortUnique(m_visibleGrids);
    m_newGrids.SetCount(0);
    m_retainedGrids.SetCount(0);
    // With 3, 5, 8 before and 5, 8, 9 now, 5 and 8 are retained and 9 is new.
    for (uint32_t i = 0; i < m_visibleGrids.Count(); ++i)
        (Contains(before, m_visibleGrids[i]) ? m_retainedGrids : m_newGrids).Append(m_visibleGrids[i]);
}

void PlaceDrawer::Evict() {
    if (m_groups.Count() > 0) {
        // The groups are collected into an array first, so that removing one does not disturb a
        // walk through the table.
        CDynArray<PtrHashTable::Element*> all;
        m_groups.CollectElements(&all);
        for (uint32_t i = 0; i < all.Count(); ++i) {
            auto* group = static_cast<PlaceItemGroup*>(all[i]);
            // A group outside the view goes at once; if its grid comes back, it counts as new and
            // is searched again.
            if (Contains(m_visibleGrids, group->gridId)) continue;
            // The total goes down with the group's items.
            m_groups.RemoveCounted(group);
        }
    }
    m_itemLimit = ItemLimit();
    // If this drops a group whose grid is still in view, Fetch finds it absent and asks for it
    // again.
    m_groups.DropStaleGroups(m_itemLimit);
}

// Passes each place on to an item and the item to its group. The array is emptied at the end
// because its pointers have been handed over, and Fetch uses it again for the next search.
void PlaceDrawer::AddResults(CDynArray<POIPlainRecord*>& places) {
    for (uint32_t i = 0; i < places.Count(); ++i) {
        POIPlainRecord* place = places[i];
        PlaceItem* item = m_pools.NewItem(place, Priority(place->typeCode));
        if (item == nullptr) {
            // Without an item nothing else holds the place, so it is freed here.
            delete place;
            continue;
        }
        m_groups.AddPlaceItem(item);
    }
    places.SetCount(0);
}

// New grids are searched together for all categories. A retained grid is searched only for the
// categories it has no group for, such as those that a change of scale has added.
void PlaceDrawer::Fetch() {
    CDynArray<uint16_t> ids;
    for (uint32_t i = 0; i < m_visibleCategories.Count(); ++i)
        ids.Append(m_visibleCategories[i].id);
    CDynArray<POIPlainRecord*> places;
    if (m_newGrids.Count() && ids.Count()) {
        ++m_searches;
        m_source->Search(m_newGrids, ids, places);
        AddResults(places);
    }
    for (uint32_t g = 0; g < m_retainedGrids.Count(); ++g) {
        const uint32_t grid = m_retainedGrids[g];
        CDynArray<uint16_t> missing;
        for (uint32_t c = 0; c < ids.Count(); ++c) {
            if (PlaceItemGroup* group = m_groups.FindGroup(grid, ids[c])) {
                // The current generation marks the group as used in this pass.
                group->stamp = m_groups.Generation();
                continue;
            }
            missing.Append(ids[c]);
            // An empty group records that the category has been asked for, so one without places
            // in this grid is not searched again on each change of the view.
            if (PlaceItemGroup* empty = m_groups.NewGroup(grid, ids[c])) {
                empty->stamp = m_groups.Generation();
                m_groups.InsertGroup(empty);
            }
        }
        if (missing.Count() == 0) continue;
        CDynArray<uint32_t> one;
        one.Append(grid);
        ++m_searches;
        m_source->Search(one, missing, places);
        AddResults(places);
    }
}

// Puts each wanted place into the cell that covers it. The cells take plain pointers to items the
// groups keep.
void PlaceDrawer::AssignCells(const MapView& /*view*/) {
    const StopRecord* stops = m_stops ? m_stops->Stops() : nullptr;
    const uint32_t stopCount = m_stops ? m_stops->StopCount() : 0;
    for (uint32_t c = 0; c < m_visibleCategories.Count(); ++c) {
        for (uint32_t g = 0; g < m_visibleGrids.Count(); ++g) {
            PlaceItemGroup* group = m_groups.FindGroup(m_visibleGrids[g], m_visibleCategories[c].id);
            if (group == nullptr) continue;
            group->stamp = m_groups.Generation();
            for (uint32_t i = 0; i < group->items.Count(); ++i) {
                PlaceItem* item = group->items[i];
                const POIPlainRecord* place = item ? item->place : nullptr;
                if (place == nullptr || place->typeCode == kCityCategory || place->typeCode == kPlaceCategory)
                    continue;
                if (!Inside(m_viewArea, place->x, place->y)) continue;
                // A place at exactly a stop's coordinates is left out, since the stop drawer has
                // its own mark there. One unit of difference is enough to keep it.
                bool onStop = false;
                for (uint32_t s = 0; s < stopCount && !onStop; ++s)
                    onStop = stops[s].Longitude == place->x && stops[s].Latitude == place->y;
                if (onStop) continue;
                // Column and row each within the area: a single index of the two would let a place left
                // of the area fall into the row above.
                const int64_t col = (int64_t(place->x) - m_cellArea.left) >> m_cellShift;
                const int64_t row = (int64_t(place->y) - m_cellArea.top) >> m_cellShift;
                // The shift rounds down, so a place just left of or above the area gets -1 and is
                // dropped; a division would have put it into column or row 0.
                if (col < 0 || row < 0 || col >= int64_t(m_n) || row >= int64_t(m_n)) continue;
                // Row by row: with 16 cells a side, row 2 and column 3 give 35.
                const uint32_t index = uint32_t(row) * m_n + uint32_t(col);
                if (index < m_cells.Count() && m_cells[index]) m_cells[index]->AddItem(item);
            }
        }
    }
}

// Decides icon, position and badge for a cell of several places. The cell must not be empty, as
// the first item is read without a check; Draw skips empty cells.
void PlaceDrawer::GroupCell(PlaceCell& cell) {
    SortElements(cell.items.Data(), cell.items.Count(), sizeof(PlaceItem*), &ComparePlaceItems);
    const PlaceItem* first = cell.items[0];
    // A first item with any other code is shown alone at its own position. The badge is then 1, so
    // HitTest reports that single place, though the other items stay in the cell.
    if (first->iconCode != kGroupPriority) {
        cell.iconCode = first->place->typeCode;
        cell.world = {first->place->x, first->place->y};
        cell.badgeCount = 1;
        return;
    }
    cell.iconCode = cell.AllSameCategory() ? first->place->typeCode : kGroupCategory;
    int64_t dx = 0, dy = 0;
    const int64_t n = cell.items.Count();
    // The group sits at the mean position, summed as differences from the first item. Rounding
    // down gives the same point whichever item is first: for 10 and 9 the result is 9 + 0 or 10 -
    // 1, both 9.
    for (uint32_t i = 0; i < cell.items.Count(); ++i) {
        dx += int64_t(cell.items[i]->place->x) - first->place->x;
        dy += int64_t(cell.items[i]->place->y) - first->place->y;
    }
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    cell.world = {int32_t(first->place->x + floorDiv(dx, n)), int32_t(first->place->y + floorDiv(dy, n))};
    cell.badgeCount = uint32_t(n);
}

// The size passed in is the cell's own array, the one HitTest takes the icon's extent from. The
// counters go up only when the icon set reports success.
void PlaceDrawer::DrawPlaceIcon(MapContext* context, uint16_t iconCode, GeoPoint world, int32_t size[2],
                                bool is3D, uint32_t count) {
    if (m_icons == nullptr) m_icons = MapModule::Instance().GetPoiIconSet();
    if (m_icons && m_icons->DrawCategoryIcon(iconCode, world, context, size, is3D, count)) {
        ++m_iconsDrawn;
        if (count > 1) ++m_groupIconsDrawn;
    }
}

int PlaceDrawer::Draw(MapContext* context) {
    m_iconsDrawn = 0;
    m_groupIconsDrawn = 0;
    MapView* view = GetView();
    const bool active = view && (view->DrawFlags() & kFeature) && m_show && !m_tooFarOut;
    // From the last cell to the first, so that icons of lower cells are painted over those of
    // higher ones; HitTest searches upwards and so meets the top icon first.
    for (uint32_t i = m_cells.Count(); active && i > 0; --i) {
        PlaceCell* cell = m_cells[i - 1];
        if (cell == nullptr) continue;
        // Cleared before any of the skips below, so that a cell not shown this time keeps no
        // position from an earlier frame.
        cell->screen = {PlaceCell::kNoPoint, PlaceCell::kNoPoint};
        if (cell->items.Count() == 0) continue;
        if (cell->items.Count() == 1 || !m_grouping) {
            // Without grouping a cell of several places shows its most important one, alone.
            if (cell->items.Count() > 1)
                SortElements(cell->items.Data(), cell->items.Count(), sizeof(PlaceItem*), &ComparePlaceItems);
            const POIPlainRecord* place = cell->items[0]->place;
            cell->iconCode = place->typeCode;
            cell->world = {place->x, place->y};
            cell->badgeCount = 1;
        } else {
            GroupCell(*cell);
        }
        GeoPoint screen;
        if (view->WorldToScreenClipped(&cell->world, 1, &screen, false) == 0) continue;
        if (!Inside(m_screenArea, screen.x, screen.y)) continue;
        cell->screen = screen;
        if (m_registered3D) {
            view->Icons3D().Add(cell);
        } else {
            DrawPlaceIcon(context, cell->iconCode, cell->world, cell->size, false, cell->badgeCount);
        }
    }
    // The batch is finished even when no cell was added or the places are off by now, because
    // PrepareDraw has already registered it.
    if (m_registered3D && view) {
        view->Icons3D().SetContext(context);
        view->Icons3D().Finish(false, view);
        m_registered3D = false;
    }
    return 0;
}

// Fills the hit record for the first cell under the point: word 0 the kind, 3 the grid, 4 and 6
// the place and its set, 5 the cell's index. Word 1 is not written here, though
// MapControl_GetPlace expects the map's id in it. Without a match word 0 keeps its former value,
// which is also what is returned.
int PlaceDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    if (hit == nullptr) return 0;
    MapView* view = GetView();
    if ((kindMask & kHitKind) == 0 || view == nullptr || (view->DrawFlags() & kFeature) == 0 ||
        Setting("User Settings", "DisplayPOIs", 1) == 0 || m_tooFarOut)
        return int(hit->words[0]);
    // The cells are read with the frame locked; each way out below this line must unlock it.
    view->LockFrame(true);
    hit->words[2] = uint32_t(kNoIndex);
    hit->words[4] = uint32_t(kNoIndex);
    bool won = false;
    for (uint32_t i = 0; i < m_cells.Count() && !won; ++i) {
        const PlaceCell* cell = m_cells[i];
        if (cell == nullptr || cell->items.Count() == 0 ||
            !Inside(m_screenArea, cell->screen.x, cell->screen.y))
            continue;
        const int32_t w = cell->size[0], h = cell->size[1];
        const int32_t x = cell->screen.x, y = cell->screen.y;
        // A pitched icon stands on its point, a flat one is centred on it with its width used for
        // both directions. With w = 32, h = 40 and the point at (100, 200), x runs from 84 to 116
        // in both cases, and y from 160 to 200 pitched or 184 to 216 flat.
        const bool inside =
            m_3D ? point.x >= x - w / 2 && point.x <= x + w / 2 && point.y >= y - h && point.y <= y
                 : point.x >= x - w / 2 && point.x <= x + w / 2 && point.y >= y - w / 2 &&
                       point.y <= y + w / 2;
        if (!inside) continue;
        won = true;
        hit->words[2] = 0;
        hit->words[3] = m_source->GridAtPoint(cell->world);
        hit->words[5] = i;
        // A group has no single place to name, so both place words are -1, which GetPlace
        // recognises.
        if (cell->badgeCount > 1) {
            hit->words[6] = uint32_t(-1);
            hit->words[4] = uint32_t(-1);
        } else {
            hit->words[6] = uint32_t(cell->items[0]->place->setId);
            hit->words[4] = uint32_t(cell->items[0]->place->poiIndex);
        }
        hit->words[0] = kHitKind;
    }
    if (!won) {
        hit->words[2] = uint32_t(kNoIndex);
        for (int k = 3; k <= 6; ++k)
            hit->words[k] = uint32_t(-1);
    }
    view->LockFrame(false);
    return int(hit->words[0]);
}

// The record may be older than the present cells, so the index is checked against the current
// count, and an emptied cell counts as none. A record without a hit holds -1, which as an unsigned
// number fails the first test. Callers hold the frame lock and use the cell under it.
PlaceCell* PlaceDrawer::HitCell(const MapHitInfo* hit) {
    const uint32_t index = hit->words[5];
    if (index >= m_cells.Count()) return nullptr;
    PlaceCell* cell = m_cells[index];
    return cell && cell->items.Count() ? cell : nullptr;
}

// Returns the number of places in the cell, or -1 if the record leads to none. The count can
// exceed 1 even when a single place was named, since a cell may show only its first item.
int32_t PlaceDrawer::GetPlace(const MapHitInfo* hit, POIRecord* record) {
    if (hit == nullptr || record == nullptr) return kMapErrorMissingArgument;
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    int32_t result = -1;
    if (const PlaceCell* cell = HitCell(hit)) {
        result = int32_t(cell->items.Count());
        // A group names no place: the count alone answers.
        if (!(int32_t(hit->words[6]) == -1 && int32_t(hit->words[4]) == -1)) {
            record->setId = int32_t(hit->words[6]);
            record->poiIndex = int32_t(hit->words[4]);
            m_source->LoadRecord(*record);
        }
    }
    if (view) view->LockFrame(false);
    return result;
}

int32_t PlaceDrawer::GetCellPlaces(const MapHitInfo* hit, POIRecordList<POIRecord>* list) {
    if (hit == nullptr || list == nullptr) return kMapErrorMissingArgument;
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    int32_t result = -1;
    if (const PlaceCell* cell = HitCell(hit)) {
        // The list is emptied only once a cell is found, so a result of -1 leaves its contents as
        // they were.
        list->ClearFrom(0);
        for (uint32_t i = 0; i < cell->items.Count(); ++i) {
            const POIPlainRecord* place = cell->items[i]->place;
            POIRecord* record = new POIRecord(place->poiIndex, place->setId);
            if (record == nullptr) continue;
            m_source->LoadRecord(*record);
            list->Append(record);
        }
        result = int32_t(list->Count());
    }
    if (view) view->LockFrame(false);
    return result;
}

// Appends the names of the cell's places, as in "A | B". Text already there is kept, counts
// towards the limit and gets a separator after it. The result is the number of places in the cell,
// even if the text was cut short.
int32_t PlaceDrawer::GetCellText(const MapHitInfo* hit, CWideString* text) {
    if (hit == nullptr || text == nullptr) return kMapErrorMissingArgument;
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    int32_t result = -1;
    if (const PlaceCell* cell = HitCell(hit)) {
        result = int32_t(cell->items.Count());
        for (uint32_t i = 0; i < cell->items.Count(); ++i) {
            const POIPlainRecord* place = cell->items[i]->place;
            POIRecord record(place->poiIndex, place->setId);
            m_source->LoadRecord(record);
            CWideString name;
            AppendUtf8(name, record.Name());
            // 3 is the length of kSeparator and must change with it.
            const uint32_t separator = text->GetLength() ? 3 : 0;
            // Checked before anything is appended, so a name goes in whole or not at all;
            // kTextRoom is held back for the ellipsis.
            if (text->GetLength() + separator + name.GetLength() + kTextRoom >= kTextLimit) {
                text->Append(kEllipsis);
                break;
            }
            if (separator) text->Append(kSeparator);
            text->Append(name);
        }
    }
    if (view) view->LockFrame(false);
    return result;
}

int MapControl_GetPlace(MapModule& module, int32_t mapId, const MapHitInfo* hit, POIRecord* record) {
    if (hit == nullptr) return kMapErrorMissingArgument;
    MapDrawer* drawer = nullptr;
    const int found = MapControl_GetDrawer(module, mapId, PlaceDrawer::kName, &drawer);
    if (found != 0) return found;
    // Word 0 must be the kind that PlaceDrawer's HitTest sets, and word 1 the same map: the cell
    // index in the record means nothing to another drawer or map.
    if (hit->words[0] != PlaceDrawer::kHitKind || int32_t(hit->words[1]) != mapId) return kMapErrorWrongHit;
    auto* places = dynamic_cast<PlaceDrawer*>(drawer);
    return places ? places->GetPlace(hit, record) : kMapErrorNotFound;
}

int Map_GetPlace(int32_t mapId, const MapHitInfo* hit, POIRecord* record) {
    return MapControl_GetPlace(MapModule::Instance(), mapId, hit, record);
}
