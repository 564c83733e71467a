/*
 * Puts city icons and names on the map, chosen by zoom and by the room left in the label grid.
 * BeginDraw empties the draw list, PrepareDraw refills and sorts it from level 0 grids, level 1
 * grids or the large-city list, and Draw places the labels and notes in m_labelFlags which ones
 * fitted. List and flags run in parallel, and the hit test and the calls that take a hit read them
 * under the view's frame lock. Items are counted references, held by a cell or the large list and
 * again by the draw list.
 */
#include "map/CityDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dqorutil/CHeap.h"
#include "dqorutil/SafeSort.h"
#include "dqorutil/UtfConversion.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "map/LabelGrid.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapErrors.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "region/RegionCodes.h"
#include "region/RegionFunctions.h"

namespace {

// The smallest class drawn at a zoom level (1..12).
constexpr uint8_t kMinClass[13] = {7, 7, 6, 6, 5, 4, 3, 2, 1, 1, 0, 0, 0};
// How many cities MakeCell reads into a cell: 6 below zoom 6, 10 from zoom 6 to 11, and 20 at zoom
// 12.
constexpr int32_t kLoadFar = 6, kLoadMiddle = 10, kLoadNear = 20;
// Label distances before screen scaling; PlaceLabel passes them through ScaleX and ScaleY.
constexpr int32_t kMarginAbove = 3, kMarginBelow = 2, kMarginSide = 2, kLabelGrowth = 6;
constexpr uint32_t kCityRecordBytes = 40;
constexpr uint32_t kPostcodeTextBytes = 12;

// Assembled byte by byte, so the pointer needs no alignment and the file is little-endian on every
// machine. The result is signed, which longitudes west of zero need: four bytes of 0xFF give -1.
int32_t U32At(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
// Signed as well: the bytes FF FF give -1. A caller that wants 0 to 65535 has to cast back to
// unsigned, as GetCityStop does for the state.
int16_t U16At(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// Cities come first and other types share rank 1, so two different types can tie here; Compare
// then goes on to the names.
int TypeRank(int16_t type) {
    return type == CityDrawer::kTypeCity           ? 0
           : type == CityDrawer::kTypeWeighStation ? 2
           : type == CityDrawer::kTypeFuelStop     ? 3
                                                   : 1;
}

// UTF-8 to UTF-16 into a field of units (terminated, cut at a whole character).
void WideField(const char* utf8, uint32_t bytes, char16_t* out, int32_t units) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(utf8);
    char16_t* to = out;
    // The end passed is one unit short of the field, which keeps room for the terminating zero.
    Utf8ToUtf16(&from, from + bytes, &to, out + units - 1);
    *to = 0;
}

} // namespace

// ---- items and cells ----

CityItem* CityItem::New() {
    return HeapNew<CityItem>();
}

// The last holder frees the item. A cell can therefore be deleted while the draw list still shows
// its cities.
void CityItem::Release() {
    if (--refs <= 0) HeapDelete(this);
}

// The elements are pointers, so the arguments are pointers to pointers. Larger classes sort first,
// then type rank, then name by bytes; the record number settles what is left and keeps the order
// the same from frame to frame.
int CityItem::Compare(const void* a, const void* b) {
    const CityItem* x = *static_cast<CityItem* const*>(a);
    const CityItem* y = *static_cast<CityItem* const*>(b);
    if (x->sizeClass != y->sizeClass) return x->sizeClass > y->sizeClass ? -1 : 1;
    if (x->type != y->type) {
        const int rx = TypeRank(x->type), ry = TypeRank(y->type);
        if (rx != ry) return rx < ry ? -1 : 1;
    }
    const int names = std::strcmp(x->name, y->name);
    if (names != 0) return names < 0 ? -1 : 1;
    return x->record < y->record ? -1 : x->record > y->record ? 1 : 0;
}

// Gives back the reference that each item has carried since ReadCity made it; MakeCell takes no
// second one.
CityCell::~CityCell() {
    for (uint32_t i = 0; i < cities.Count(); ++i)
        cities[i]->Release();
}

// ---- the drawer ----

CityDrawer::CityDrawer(const CityDrawerSources& sources)
    : m_sources(sources), m_files(sources.registry), m_county(sources.registry),
      m_postcodes(kPostcodesFile, sources.registry), m_level0Index(kLevel0IndexFile, sources.registry),
      m_level1Index(kLevel1IndexFile, sources.registry), m_level1List(kLevel1ListFile, sources.registry),
      m_largeIndex(kLargeIndexFile, sources.registry), m_largeNames(kLargeNamesFile, sources.registry),
      m_largeMap(kLargeMapFile, sources.registry) {}

CityDrawer::~CityDrawer() {
    FreeCaches();
    m_marks.Destroy();
}

GridIndexSet* CityDrawer::Indexes() const {
    return m_sources.indexes ? m_sources.indexes : GetGridIndexes();
}

const CDynArray<uint32_t>& CityDrawer::ViewGrids() {
    const MapView* view = GetView();
    return view ? view->VisibleGrids() : m_noGrids;
}

// The top two bits of levelBits name the grid level, as in a grid id. Without an index for that
// level nothing is added to out.
void CityDrawer::GridsInRect(uint32_t levelBits, const Rect& rect, CDynArray<uint32_t>& out) {
    GridIndexSet* set = Indexes();
    if (GridIndex* index = set ? set->ForLevel(levelBits) : nullptr)
        index->GridIdsInRect(rect.left, rect.top, rect.right, rect.bottom, out, 0);
}

// The place of the grid in its level's index, which is also its row in the city index file of that
// level; -1 when it is not found.
int32_t CityDrawer::GridPosition(uint32_t gridId) {
    GridIndexSet* set = Indexes();
    GridIndex* index = set ? set->ForLevel(gridId) : nullptr;
    return index ? index->FindGrid(gridId) : -1;
}

// Drops one reference for each entry, matching the AddRef made when it was listed. The flags are
// emptied too, because they are addressed by the same positions.
void CityDrawer::ReleaseDrawList() {
    for (uint32_t i = 0; i < m_drawList.Count(); ++i)
        m_drawList[i]->Release();
    m_drawList.SetCount(0);
    m_labelFlags.SetCount(0);
}

void CityDrawer::FreeCaches() {
    MapView* view = GetView();
    // HitTest and the calls on a hit walk the draw list under this lock, so the items must not go
    // away outside it.
    if (view) view->LockFrame(true);
    ReleaseDrawList();
    for (uint32_t i = 0; i < m_large.Count(); ++i)
        m_large[i]->Release();
    m_large.ResetStorage();
    // Lets the next far view read the large cities again.
    m_largeLoaded = false;
    for (uint32_t i = 0; i < m_cells.Count(); ++i)
        HeapDelete(m_cells[i]);
    m_cells.ResetStorage();
    m_labelFlags.ResetStorage();
    if (view) view->LockFrame(false);
    MapDrawer::FreeCaches();
}

ImageRef* CityDrawer::FindImage(const char* name) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString wide;
    wide.AssignNarrow(name);
    return cache->GetImage(wide.GetBuffer());
}

int32_t CityDrawer::ScaleX(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

int32_t CityDrawer::ScaleY(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleY(length) : length;
}

int32_t CityDrawer::LookUpStyle(MapContext* context, const char* name, int8_t* fontSize) {
    MapView* view = GetView();
    CWideString wide;
    wide.AssignNarrow(name);
    // A missing view or style gives index -1 and font size 0, and PlaceLabel refuses both. A style
    // that is found stays selected in the context.
    const int32_t index = view ? view->GetStyleIndex(wide) : -1;
    *fontSize = 0;
    if (index >= 0 && context) {
        context->SelectStyle(index, nullptr);
        *fontSize = context->Style().fontSize;
    }
    return index;
}

void CityDrawer::PaintIcon(MapContext* context, RectPoint at, ImageRef* image) {
    context->DrawImage(at, image, 0, 0);
}

// The alignment says which part of the text lies on the anchor: bottom and left together put the
// text's lower left corner there. It has to match the rectangle that PlaceLabel reserved.
void CityDrawer::PaintLabel(MapContext* context, RectPoint anchor, uint32_t alignment, const CityItem& item,
                            int32_t style) {
    context->SelectStyle(style, nullptr);
    if (FontManager* fonts = context->Fonts()) fonts->SetAlignment(alignment);
    context->DrawTextAt(Point{anchor.x, anchor.y}, item.name);
}

void CityDrawer::LoadResources(MapContext* context) {
    if (ImageRef* sky = FindImage("sk3")) m_skyHeight = sky->height;
    char name[32];
    for (uint32_t c = 0; c < kClasses; ++c) {
        std::snprintf(name, sizeof name, "city%u", unsigned(c));
        // Half the height serves as the icon's half size in both directions. A missing image
        // leaves the value as it was.
        if (ImageRef* image = FindImage(name)) m_iconHalf[c] = image->height / 2;
        std::snprintf(name, sizeof name, "city%u_small", unsigned(c));
        if (ImageRef* image = FindImage(name)) m_smallIconHalf[c] = image->height / 2;
    }
    // A context is needed to read the styles' font sizes: without one the first frame reads them.
    m_stylesPending = true;
    if (context) BuildStyles(context);
}

// Six style levels cover twelve zoom levels, two each: level 3 fills the slots 5 and 6. Slot 0
// stays unused, since DetailLevel starts at 1.
void CityDrawer::BuildStyles(MapContext* context) {
    m_stylesPending = false;
    char name[40];
    for (uint32_t s = 0; s < kClasses; ++s)
        for (uint32_t level = 1; level <= 6; ++level) {
            std::snprintf(name, sizeof name, "City_Size%u_Level%u", unsigned(s), unsigned(level));
            StyleEntry entry;
            entry.style = LookUpStyle(context, name, &entry.fontSize);
            m_styles[s][2 * level - 1] = entry;
            m_styles[s][2 * level] = entry;
        }
}

// The zoom without the view's offset, used for icon size, label style and the large-city choice.
// m_zoomLevel includes the offset and rules the smallest class and the load limit: zoom 5 with
// offset 2 draws in the style of level 5 but admits the classes of level 7.
int32_t CityDrawer::DetailLevel() const {
    const MapView* view = GetView();
    return view ? std::clamp(view->ZoomLevel(), 1, 12) : 1;
}

// Has to run before PrepareDraw, which only appends to the draw list and reads m_zoomLevel.
int CityDrawer::BeginDraw() {
    const MapView* view = GetView();
    m_zoomLevel = view ? std::clamp(view->ZoomLevel() + view->ZoomOffset(), 1, 12) : 1;
    ReleaseDrawList();
    return 0;
}

int32_t CityDrawer::IndexEntry(RecordFile<4>& index, uint32_t k) {
    const uint8_t* p = index.Seek(k);
    return p ? U32At(p) : kNoEntry;
}

// Leaves the name unread; EnsureName fetches it once the city is really going to be listed. The
// caller owns the reference of the new item.
CityItem* CityDrawer::ReadCity(uint32_t record) {
    const uint8_t* p = m_files.cities.Seek(record);
    if (p == nullptr) return nullptr;
    CityItem* item = CityItem::New();
    if (item == nullptr) return nullptr;
    item->x = U32At(p + CityRecord::kLongitudeAt);
    item->y = U32At(p + CityRecord::kLatitudeAt);
    item->nameIndex = U32At(p + CityRecord::kFirstNameAt);
    item->nameCount = p[CityRecord::kNameCountAt];
    item->type = U16At(p + CityRecord::kPlaceClassAt);
    // Only the low three bits count, which keeps the class within 0 to 7 for the tables it
    // indexes.
    item->sizeClass = uint8_t(p[CityRecord::kSizeClassAt] & 7);
    item->record = int32_t(record);
    return item;
}

void CityDrawer::EnsureName(CityItem& item) {
    // A byte count above zero marks the name as read. A city whose name came back empty is tried
    // again the next time.
    if (item.nameBytes) return;
    const int32_t n =
        m_files.GetNameText(uint32_t(item.nameIndex), item.nameCount, item.name, sizeof item.name);
    item.nameBytes = n > 0 ? uint32_t(n) : 0;
    item.name[item.nameBytes] = 0;
}

// Two neighbouring index entries bound the cell's cities, the end excluded: 120 and 127 mean
// seven, at 120 to 126. On level 0 these are city records themselves; on level 1 they are places
// in a list that holds the record numbers. Null means only that memory ran out; a cell that cannot
// be read comes back empty and is cached like the others.
CityCell* CityDrawer::MakeCell(uint32_t gridId, uint32_t position, bool level1) {
    CityCell* cell = HeapNew<CityCell>();
    if (cell == nullptr) return nullptr;
    cell->gridId = gridId;
    cell->lifetime = kCellLifetime;
    RecordFile<4>& index = level1 ? m_level1Index : m_level0Index;
    const int64_t d = IndexEntry(index, position), e = IndexEntry(index, position + 1);
    // An unreadable entry, an end before the start or past the list gives the cell no cities: read as
    // the largest number, a missing end would have loaded the cities of the cells after it.
    const int64_t listed = level1 ? int64_t(m_level1List.GetCount()) : int64_t(m_files.cities.GetCount());
    if (d == kNoEntry || e == kNoEntry || e < d || d < 0 || e > listed) return cell;
    // The full number of cities, held to what 16 bits can take; the cell may load fewer.
    cell->cityCount = int16_t(std::min<int64_t>(e - d, INT16_MAX));
    const int32_t limit = m_zoomLevel < 6 ? kLoadFar : m_zoomLevel < 12 ? kLoadMiddle : kLoadNear;
    // Seven cities at zoom 4 are cut to the limit of 6, so the records 120 to 125 are read.
    const uint32_t n = uint32_t(std::min<int64_t>(limit, e - d));
    const uint32_t cities = m_files.cities.GetCount();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t record = uint32_t(d) + i;
        if (level1) {
            const uint8_t* p = m_level1List.Seek(uint32_t(d) + i);
            if (p == nullptr) continue;
            record = uint32_t(U32At(p));
            if (record >= cities) continue; // past cities.dat: nothing to read
        }
        if (CityItem* item = ReadCity(record)) cell->cities.Append(item);
    }
    return cell;
}

// Adds the cities of the given grids to the draw list, making cells for grids not yet cached. Both
// levels share m_cells, where the level bits in the ids keep them apart. Each call ages the cells
// once, renews those it finds and finally drops the expired ones; frames served from the large
// list do not age them.
void CityDrawer::FromGrids(const CDynArray<uint32_t>& ids, bool level1, const Rect& query) {
    for (uint32_t i = 0; i < m_cells.Count(); ++i)
        --m_cells[i]->timeToLive;
    RecordFile<4>& indexFile = level1 ? m_level1Index : m_level0Index;
    const uint32_t entries = indexFile.GetCount();
    const uint8_t minClass = kMinClass[std::clamp(m_zoomLevel, 1, 12)];
    for (uint32_t g = 0; g < ids.Count(); ++g) {
        const uint32_t id = ids[g];
        const int32_t k = GridPosition(id);
        if (k < 0 || uint32_t(k) >= entries) continue;
        CityCell** first = m_cells.Data();
        CityCell** end = first + m_cells.Count();
        // The binary search needs m_cells in ascending order of grid id. Inserting at the place
        // found keeps that order, and so does the clean-up at the end.
        CityCell** at =
            std::lower_bound(first, end, id, [](const CityCell* c, uint32_t v) { return c->gridId < v; });
        CityCell* cell = nullptr;
        if (at != end && (*at)->gridId == id) {
            cell = *at;
            // With a lifetime of 3, a cell found now is deleted by the third call in a row that
            // does not ask for it.
            cell->timeToLive = int16_t(cell->lifetime);
        } else {
            cell = MakeCell(id, uint32_t(k), level1);
            if (cell == nullptr) continue;
            // Taken as a number because the insertion may move the array. The next round fetches
            // the pointers afresh for the same reason.
            const uint32_t pos = uint32_t(at - first);
            if (m_cells.Insert(&cell, pos, 1) == CDynArray<CityCell*>::kFailed) {
                HeapDelete(cell);
                continue;
            }
        }
        uint32_t added = 0;
        // The cap counts cities that were really listed; those passed over for type or position do
        // not use it up.
        for (uint32_t c = 0; c < cell->cities.Count() && added < kCitiesPerCell; ++c) {
            CityItem* item = cell->cities[c];
            // Stopping here relies on the files listing a cell's cities from the largest class to
            // the smallest; in another order, larger cities further on would be missed.
            if (item->sizeClass < minClass) break;
            if (item->type != kTypeCity || item->x < query.left || item->x > query.right ||
                item->y < query.top || item->y > query.bottom)
                continue;
            EnsureName(*item);
            if (m_drawList.Append(item) == CDynArray<CityItem*>::kFailed) continue;
            // Counted only after the append succeeded, so references and list entries stay equal
            // in number.
            item->AddRef();
            ++added;
        }
    }
    // Closes the gaps in place: survivors move down in their old order, and the count is cut at
    // the end.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_cells.Count(); ++i) {
        if (m_cells[i]->timeToLive < 1)
            HeapDelete(m_cells[i]);
        else
            m_cells[kept++] = m_cells[i];
    }
    m_cells.SetCount(kept);
}

void CityDrawer::LoadLargeCities() {
    // Set before reading, so a missing or damaged file is tried once and not in every frame;
    // FreeCaches clears it.
    m_largeLoaded = true;
    const uint32_t count = m_largeMap.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t r[kLargeRecordBytes];
        if (!m_largeMap.ReadOne(i, r)) break;
        CityItem* item = CityItem::New();
        if (item == nullptr) break;
        item->record = U32At(r);
        item->nameIndex = U32At(r + 4);
        item->nameCount = r[8];
        item->x = U32At(r + 12);
        item->y = U32At(r + 16);
        item->sizeClass = uint8_t(r[20] & 7);
        item->type = U16At(r + 22);
        if (item->nameCount) {
            // A city may have several names, one entry after another from nameIndex; the language
            // object decides which one is shown.
            const uint32_t chosen = CityFiles::SelectLanguage(m_largeIndex, uint32_t(item->nameIndex),
                                                              item->nameCount, m_files.LanguageObject());
            if (const uint8_t* entry = m_largeIndex.Seek(chosen)) {
                uint32_t length = 0;
                const uint8_t* text = m_largeNames.GetName(uint32_t(U32At(entry)), &length);
                length = std::min<uint32_t>(length, CityItem::kNameBytes);
                if (text) std::memcpy(item->name, text, length);
                item->nameBytes = text ? length : 0;
                item->name[item->nameBytes] = 0;
            }
        }
        // The list would have held the only reference, so a failed append has to drop it here.
        if (m_large.Append(item) == CDynArray<CityItem*>::kFailed) item->Release();
    }
}

// Fills the draw list from exactly one source. Level 0 wins when its grids are found, then the
// large-city list at detail 1 and 2, and otherwise level 1.
int CityDrawer::PrepareDraw(MapContext* /*context*/) {
    MapView* view = GetView();
    if (view == nullptr) return 0;
    const Rect& visible = view->VisibleRect();
    // Computed in 64 bits, since the sum of two 32-bit edges can overflow.
    const int64_t cx = (int64_t(visible.left) + visible.right) / 2,
                  cy = (int64_t(visible.top) + visible.bottom) / 2;
    // Six eighths of the width to each side make the query one and a half times the view: edges 0
    // and 800 give a centre of 400, a half width of 600 and a query from -200 to 1000. Cities just
    // outside are thus listed as well.
    const int64_t hw = std::llabs(int64_t(visible.right) - visible.left) * 6 / 8;
    const int64_t hh = std::llabs(int64_t(visible.bottom) - visible.top) * 6 / 8;
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const Rect query{clamp32(cx - hw), clamp32(cy - hh), clamp32(cx + hw), clamp32(cy + hh)};

    const CDynArray<uint32_t>& grids = ViewGrids();
    CDynArray<uint32_t> level0(50);
    // The first visible grid stands for the view: level 0 is tried when its top two bits are 0, or
    // from zoom 11 on whatever its level.
    if (grids.Count() && grids[0] != 0xFFFFFFFFu && ((grids[0] >> 30) == 0 || m_zoomLevel >= 11))
        GridsInRect(0, query, level0);
    if (level0.Count()) {
        m_source = Source::kLevel0;
        FromGrids(level0, false, query);
    } else if (DetailLevel() < 3) {
        m_source = Source::kLarge;
        if (!m_largeLoaded) LoadLargeCities();
        // The smallest-class table and the cap per cell are not applied here, and other types than
        // cities pass too.
        for (uint32_t i = 0; i < m_large.Count(); ++i) {
            CityItem* item = m_large[i];
            if (item->x < query.left || item->x > query.right || item->y < query.top ||
                item->y > query.bottom)
                continue;
            if (m_drawList.Append(item) != CDynArray<CityItem*>::kFailed) item->AddRef();
        }
    } else {
        m_source = Source::kLevel1;
        CDynArray<uint32_t> level1(50);
        GridsInRect(0x40000000u, query, level1);
        FromGrids(level1, true, query);
    }
    if (m_drawList.Count()) {
        // The flags get the length of the list and start at zero, so a hit test before the first
        // Draw finds no label shown.
        m_labelFlags.SetCount(m_drawList.Count());
        std::memset(m_labelFlags.Data(), 0, m_labelFlags.Count());
        // Draw gives out label space in list order, so sorting lets the largest cities choose
        // first.
        SortElements(m_drawList.Data(), m_drawList.Count(), sizeof(CityItem*), &CityItem::Compare);
    }
    return 0;
}

// Tries eight places around the icon and paints at the first that the label grid accepts: the four
// corners, beginning at the upper right, then above, below, right and left. False means that
// nothing was painted.
bool CityDrawer::PlaceLabel(MapContext* context, const CityItem& item, int32_t x, int32_t y, int32_t hs,
                            int32_t style, int8_t fontSize) {
    if (style < 0 || fontSize <= 0 || item.nameBytes == 0 || context == nullptr) return false;
    // An estimate from font size and byte count, not a measurement of the text.
    const TextSize size = context->EstimateTextExtent(fontSize, int32_t(item.nameBytes));
    const int32_t tw = size.width, th = size.height;
    const int32_t a = ScaleY(kMarginAbove), b = ScaleY(kMarginBelow), c = ScaleY(kMarginSide),
                  e = ScaleX(kLabelGrowth);
    using F = FontManager;
    struct Position {
        uint32_t code;
        int32_t ax, ay;
        int32_t x0, y0, x1, y1; // around the anchor
    };
    const Position positions[] = {
        {F::kAlignBottom | F::kAlignLeft, x + hs, y + a - hs, 0, -th, tw, 0},
        {F::kAlignTop | F::kAlignLeft, x + hs, y + hs - b, 0, 0, tw, th},
        {F::kAlignBottom | F::kAlignRight, x - hs, y + a - hs, -tw, -th, 0, 0},
        {F::kAlignTop | F::kAlignRight, x - hs, y + hs - b, -tw, 0, 0, th},
        {F::kAlignBottom, x, y + a - hs, -tw / 2, -th, tw / 2, 0},
        {F::kAlignTop, x, y + hs - b, -tw / 2, 0, tw / 2, th},
        {F::kAlignLeft, x + c + hs, y, 0, -th / 2, tw, th / 2},
        {F::kAlignRight, x - c - hs, y, -tw, -th / 2, 0, th / 2},
    };
    LabelGrid* grid = GetLabelGrid();
    for (const Position& p : positions) {
        // For x = 100, hs = 6, a text 40 wide and a growth of 6, the first place has its anchor at
        // 106 and its text from 106 to 146; the grid is asked for 100 to 152.
        const int32_t l = std::min(p.ax + p.x0, p.ax + p.x1) - e, r = std::max(p.ax + p.x0, p.ax + p.x1) + e;
        const int32_t t = std::min(p.ay + p.y0, p.ay + p.y1) - e, bt = std::max(p.ay + p.y0, p.ay + p.y1) + e;
        // Without a label grid nothing is refused, and the first place is used each time.
        if (grid && !grid->TryMarkRect(l, t, r, bt, false)) continue;
        PaintLabel(context, RectPoint{p.ax, p.ay}, p.code, item, style);
        return true;
    }
    return false;
}

int CityDrawer::Draw(MapContext* context) {
    MapView* view = GetView();
    if (view == nullptr || context == nullptr) return 0;
    // Styles are built here when LoadResources had no context to read font sizes with.
    if (m_stylesPending) BuildStyles(context);
    // Cities skipped below must not keep the flag of an earlier pass, or the hit test would find
    // labels that are no longer shown.
    if (m_labelFlags.Count()) std::memset(m_labelFlags.Data(), 0, m_labelFlags.Count());
    const int32_t detail = DetailLevel();
    LabelGrid* grid = GetLabelGrid();
    const Rect& screen = view->ScreenRect();
    for (uint32_t i = 0; i < m_drawList.Count(); ++i) {
        const CityItem& item = *m_drawList[i];
        const GeoPoint world{item.x, item.y};
        GeoPoint s;
        if (view->WorldToScreenClipped(&world, 1, &s, true) == 0) continue;
        if (s.x > screen.right) continue;
        // In the tilted view the top of the screen is sky, and a city projected into it is left
        // out.
        if (view->Is3D() && s.y <= m_skyHeight) continue;
        const int32_t hs = detail > 3 ? m_iconHalf[item.sizeClass] : m_smallIconHalf[item.sizeClass];
        // The square is four half sizes wide, twice the icon. A city refused here gets neither
        // label nor icon.
        if (grid &&
            !grid->TestAndMarkRect(s.x - 2 * hs - screen.left, s.y - 2 * hs - screen.top,
                                   s.x + 2 * hs - screen.left, s.y + 2 * hs - screen.top, false, false))
            continue;
        const StyleEntry& entry = m_styles[item.sizeClass][uint32_t(detail)];
        const bool placed = PlaceLabel(context, item, s.x, s.y, hs, entry.style, entry.fontSize);
        if (i < m_labelFlags.Count()) m_labelFlags[i] = placed ? 1 : 0;
        // Outside marking mode a city whose label found no room gets no icon either, so no unnamed
        // icon appears.
        if (!m_marking && !placed) continue;
        char name[32];
        if (m_marking) {
            std::snprintf(name, sizeof name, detail > 3 ? "city%d" : "city%d_small",
                          placed ? kMarkedIcon : 0);
        } else if (item.type == kTypeWeighStation) {
            // Only the large-city list can bring this type or the next one here, because FromGrids
            // lists nothing but cities.
            std::snprintf(name, sizeof name, "catscale");
        } else if (item.type == kTypeFuelStop) {
            std::snprintf(name, sizeof name, "fuelstop");
        } else {
            std::snprintf(name, sizeof name, detail > 3 ? "city%d" : "city%d_small", int(item.sizeClass));
        }
        if (ImageRef* image = FindImage(name)) {
            Point at{s.x, s.y};
            context->AnchorPoint(&at, TextSize{image->width, image->height});
            PaintIcon(context, RectPoint{at.x, at.y}, image);
        }
        if (grid) grid->TryMarkRect(s.x - 2 * hs, s.y - 2 * hs, s.x + 2 * hs, s.y + 2 * hs, true);
    }
    return 0;
}

// Finds the listed city nearest to the point. Where it finds none it returns the kind already in
// the hit and changes nothing, so an earlier result in the same record survives.
int CityDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    MapView* view = GetView();
    if (hit == nullptr) return 0;
    if ((kindMask & kHitKind) == 0 || view == nullptr || (view->DrawFlags() & kFeature) == 0)
        return int(hit->words[0]);
    const double scale = view->Scale();
    // Written this way round so that not-a-number is turned away together with zero and negative
    // scales.
    if (!(scale > 0.0)) return int(hit->words[0]);
    // The scale is in pixels per world unit: 10 pixels at a scale of 0.01 reach 1000 units.
    double r = double(kHitPixels) / scale;
    // The box below follows the world axes. On a turned map the corner of a screen square reaches
    // up to the square root of 2 further along them, so 1000 units become 1414.
    if (view->GetHeading() != 0.0) r *= std::sqrt(2.0);
    const int64_t radius = int64_t(std::min(r, 1e9));
    GeoPoint s{point.x, point.y}, w;
    view->ScreenToWorld(&s, &w, 1);
    view->LockFrame(true);
    int32_t best = -1;
    double bestDistance = 0.0;
    for (uint32_t i = 0; i < m_drawList.Count(); ++i) {
        const CityItem& item = *m_drawList[i];
        // Outside marking mode only cities with a label showing can be hit.
        if (!m_marking && LabelFlagAt(i) == 0) continue;
        const int64_t dx = int64_t(item.x) - w.x, dy = int64_t(item.y) - w.y;
        if (std::llabs(dx) > radius || std::llabs(dy) > radius) continue;
        const double d = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
        // On equal distance the earlier entry stays, which is the one that sorts higher.
        if (best < 0 || d < bestDistance) {
            best = int32_t(i);
            bestDistance = d;
        }
    }
    view->LockFrame(false);
    if (best < 0) return int(hit->words[0]);
    hit->words[0] = kHitKind;
    // A position in the present draw list, not a city number: it means something only until
    // BeginDraw empties the list.
    hit->words[2] = uint32_t(best);
    return int(kHitKind);
}

// The mark is stored in the node's pointer itself and never points to anything. -1 tells an
// unmarked city from one marked 0.
int32_t CityDrawer::MarkOf(int32_t record) const {
    const IntHashMap::Node* node = m_marks.Find(uint32_t(record));
    return node ? int32_t(reinterpret_cast<intptr_t>(node->value)) : -1;
}

int CityDrawer::SetCityMark(const MapHitInfo* hit, uint8_t value) {
    if (hit == nullptr || hit->words[0] != kHitKind) return -1;
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    int result = -1;
    const uint32_t i = hit->words[2];
    if (i < m_drawList.Count()) {
        result = 0;
        if (LabelFlagAt(i) != value) {
            // Keyed by the city record, because list positions change whenever the list is
            // rebuilt.
            const uint32_t key = uint32_t(m_drawList[i]->record);
            // A city marked before has its node overwritten, so there is one node for each record.
            if (IntHashMap::Node* node = m_marks.Find(key))
                node->value = reinterpret_cast<void*>(intptr_t(value));
            else if (m_marks.AllocBuckets())
                m_marks.InsertNode(key, reinterpret_cast<void*>(intptr_t(value)));
        }
    }
    if (view) view->LockFrame(false);
    return result;
}

int32_t CityDrawer::LabelFlag(const MapHitInfo* hit) {
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    const int32_t flag = hit ? LabelFlagAt(hit->words[2]) : 0;
    if (view) view->LockFrame(false);
    return flag;
}

// Turns the city of a hit into a stop. The early returns leave the stop untouched; on success the
// text fields are filled or emptied, and fields not written here keep their values.
int32_t CityDrawer::GetCityStop(const MapHitInfo* hit, StopRecord* stop) {
    if (hit == nullptr || stop == nullptr) return kMapErrorMissingArgument;
    MapView* view = GetView();
    if (view) view->LockFrame(true);
    const uint32_t i = hit->words[2];
    // Only the record number is taken under the lock; the file reads that follow need nothing from
    // the draw list. A position past the end of the list gives -1.
    const int32_t record = i < m_drawList.Count() && m_drawList[i] ? m_drawList[i]->record : -1;
    if (view) view->LockFrame(false);
    if (record < 0) return kMapErrorNoTrip;
    uint8_t r[kCityRecordBytes];
    if (!m_files.cities.ReadOne(uint32_t(record), r)) return -1;
    uint32_t length = 0;
    const char* name = m_files.GetCityName(uint32_t(record), &length);
    stop->City[0] = 0;
    if (name) WideField(name, std::min<uint32_t>(length, 80), stop->City, StopRecord::kCityUnits);
    const int32_t country = r[CityRecord::kCountryAt];
    // The cast undoes U16At's sign: the bytes 01 80 mean 32769, not -32767.
    const int32_t state = uint16_t(U16At(r + CityRecord::kStateAt));
    char text[16] = {};
    Region_GetJurisdictionText(nullptr, country, region::kSpaceCountry, region::kFormRegion, text,
                               sizeof text);
    std::snprintf(stop->Region, sizeof stop->Region, "%s", text);
    text[0] = 0;
    Region_GetJurisdictionText(nullptr, state, region::kSpaceState, region::kFormState, text, sizeof text);
    // Cuts the state text to three characters at most.
    text[3] = 0;
    WideField(text, uint32_t(std::strlen(text)), stop->State, StopRecord::kStateUnits);
    stop->County[0] = 0;
    if (r[CityRecord::kCountyNameCountAt])
        CityFiles::GetCountyName(m_county, r, stop->County, StopRecord::kCountyUnits,
                                 m_files.LanguageObject());
    stop->Zip[0] = 0;
    const uint32_t zip = uint32_t(U32At(r + CityRecord::kPostcodeAt));
    if (zip != 0)
        if (const uint8_t* z = m_postcodes.Seek(zip)) {
            uint32_t n = 0;
            // The postcode field need not end in a zero, so the loop also stops after 12 bytes or
            // when the stop's field is full.
            while (n < kPostcodeTextBytes && n < uint32_t(StopRecord::kZipUnits - 1) && z[n])
                ++n;
            WideField(reinterpret_cast<const char*>(z), n, stop->Zip, StopRecord::kZipUnits);
        }
    stop->Longitude = U32At(r + CityRecord::kLongitudeAt);
    stop->Latitude = U32At(r + CityRecord::kLatitudeAt);
    stop->Grid[0] = U32At(r + CityRecord::kGridAt);
    const int16_t type = U16At(r + CityRecord::kPlaceClassAt);
    // The two place types become 1 and 2; other types go through as stored.
    stop->Type = uint16_t(type == kTypeCity ? 1 : type == kTypePlace ? 2 : type);
    return 0;
}

// A rough figure with fixed costs: a cell with two cities named in 6 and 9 bytes counts 44 + (32 +
// 12) + (32 + 18) = 138. Names not read yet count as 0, and the large-city list is left out.
uint32_t CityDrawer::EstimateCacheBytes() const {
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < m_cells.Count(); ++i) {
        bytes += 44;
        for (uint32_t c = 0; c < m_cells[i]->cities.Count(); ++c)
            bytes += 32 + 2 * m_cells[i]->cities[c]->nameBytes;
    }
    return bytes;
}

// ---- by map id ----

namespace {

// Checks in a fixed order, so a missing map or drawer is reported before a missing or wrong hit.
// The result is null whenever code is not 0.
CityDrawer* FindCityDrawer(MapModule& module, int32_t mapId, const MapHitInfo* hit, int* code) {
    MapDrawer* drawer = nullptr;
    *code = MapControl_GetDrawer(module, mapId, CityDrawer::kName, &drawer);
    if (*code != 0) return nullptr;
    if (hit == nullptr) {
        *code = kMapErrorMissingArgument;
        return nullptr;
    }
    // The hit must be of the city kind and come from this very map, since its list position means
    // nothing to another drawer.
    if (hit->words[0] != CityDrawer::kHitKind || int32_t(hit->words[1]) != mapId) {
        *code = kMapErrorWrongHit;
        return nullptr;
    }
    auto* city = dynamic_cast<CityDrawer*>(drawer);
    if (city == nullptr) *code = kMapErrorNotFound;
    return city;
}

} // namespace

int MapControl_GetCityLabelFlag(MapModule& module, int32_t mapId, const MapHitInfo* hit) {
    int code = 0;
    CityDrawer* city = FindCityDrawer(module, mapId, hit, &code);
    // The flag and the error code share the return value, so a caller has to tell them apart by
    // range.
    return city ? city->LabelFlag(hit) : code;
}

int MapControl_GetCityStop(MapModule& module, int32_t mapId, const MapHitInfo* hit, StopRecord* stop) {
    int code = 0;
    CityDrawer* city = FindCityDrawer(module, mapId, hit, &code);
    return city ? city->GetCityStop(hit, stop) : code;
}

int Map_GetCityLabelFlag(int32_t mapId, const MapHitInfo* hit) {
    return MapControl_GetCityLabelFlag(MapModule::Instance(), mapId, hit);
}

int Map_GetCityStop(int32_t mapId, const MapHitInfo* hit, StopRecord* stop) {
    return MapControl_GetCityStop(MapModule::Instance(), mapId, hit, stop);
}
