/*
 * Holds the links of the visible grids, with their points and attributes, and builds them from
 * grid data within a byte budget. SyncToGrids drops entries that no longer fit the view and lists
 * the missing ids; FillMissing then builds from that list. Account keeps the link and byte totals
 * in step with the entries. The whole cache can also be flattened to a file, written on
 * destruction, and read back with its counts and indexes checked. The lock must allow the same
 * thread to take it again, as FillMissing holds it while calling BuildEntry.
 */
#include "map/LinkCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "config/ConfigStore.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/MemoryBudget.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/NodeCoordsRecord.h"
#include "language/LanguageModule.h"
#include "link/LinkShape.h"
#include "link/SplineSmoother.h"
#include "map/LinkLabelDrawer.h"
#include "map/MapView.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "region/RouteCoder.h"

namespace {

constexpr uint32_t kListened[] = {LinkCache::kEventRouteCalculated, LinkCache::kEventLanguageChanged,
                                  LinkCache::kEventProfileSaved};
constexpr uint32_t kRecordBytes = 72;
// These sizes must match what the writers put out, because the readers use them to check the room
// left: a link item is 4 + 4 + 2 + 2 + 4 single bytes, 16 in all, and a route link is 2 + 2 + 4 *
// 4, 20 in all.
constexpr uint32_t kLinkItemBytes = 16;
constexpr uint32_t kRouteLinkBytes = 20;
constexpr uint32_t kWriterGrowBy = 8;
constexpr uint32_t kMaxGrowBy = 1u << 16;
constexpr double kPi = 3.14159265358979323846;

using linkcachefile::Reader;
using linkcachefile::Writer;

// The order used for sorting both the entries and the id lists. The merge loops walk the two side
// by side and compare with this same function, so all of them must change together.
bool Unsigned(uint32_t a, uint32_t b) {
    return a < b;
}

// ---- the file's bytes ----

bool AllBytesEqual(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 1; i < n; ++i)
        if (b[i] != b[0]) return false;
    return true;
}

// Array block: fill flag, growth step, spare flag, count, capacity, default item, items.
template <class T, class ItemWriter>
void WriteBlock(Writer& w, const CDynArray<T>& a, uint32_t itemBytes, ItemWriter writeItem) {
    w.U8(a.FillBytewise() ? 1 : 0);
    w.U32(a.GrowBy());
    w.U8(0);
    w.U32(a.Count());
    // The count stands in for the capacity as well: spare room is not stored, and ReadBlock
    // refuses a count above the capacity.
    w.U32(a.Count());
    writeItem(a.DefaultItem());
    for (uint32_t i = 0; i < a.Count(); ++i)
        writeItem(a[i]);
    (void)itemBytes;
}

// The block's items into a (which is emptied). The capacity read is only checked, never allocated:
// the array takes what the items need.
template <class T, class ItemReader>
bool ReadBlock(Reader& r, CDynArray<T>& a, uint32_t itemBytes, ItemReader readItem) {
    r.U8();
    const uint32_t growBy = r.U32();
    r.U8();
    const uint32_t count = r.U32();
    const uint32_t capacity = r.U32();
    // The extra one is the default item. The sum is made in 64 bits, so a count of 0xFFFFFFFF
    // cannot wrap to 0, and the check precedes the allocation, so a damaged count cannot ask for
    // more items than the remaining bytes hold.
    if (!r.Ok() || count > capacity || !r.Has((uint64_t(count) + 1) * itemBytes)) return false;
    a = CDynArray<T>(std::clamp(growBy, 1u, kMaxGrowBy));
    T item{};
    readItem(item);
    a.SetDefaultItem(item);
    // The stored flag was read past and is worked out from the default item instead: filling byte
    // by byte can only reproduce an item whose bytes are all equal.
    a.SetFillBytewise(AllBytesEqual(&item, sizeof item));
    if (count && !a.SetCapacity(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        readItem(item);
        a.Append(item);
    }
    return r.Ok() && a.Count() == count;
}

void WritePoint(Writer& w, const GeoPoint& p) {
    w.I32(p.x);
    w.I32(p.y);
}
void ReadPoint(Reader& r, GeoPoint& p) {
    p.x = r.I32();
    p.y = r.I32();
}

void WriteLinkItem(Writer& w, const CachedLink& l) {
    w.I32(l.firstShape);
    w.I32(l.firstScreen);
    w.U16(l.shapeCount);
    w.U16(l.screenCount);
    w.U8(l.roadClass);
    w.U8(l.flags);
    w.U8(l.visible);
    w.U8(l.named);
}
void ReadLinkItem(Reader& r, CachedLink& l) {
    // Fields that are not stored must start at zero. The route pointer above all has to be null,
    // since SetRoute and the grid's destructor release whatever it holds.
    std::memset(static_cast<void*>(&l), 0, sizeof l);
    l.firstShape = r.I32();
    l.firstScreen = r.I32();
    l.shapeCount = r.U16();
    l.screenCount = r.U16();
    l.roadClass = r.U8();
    l.flags = r.U8();
    l.visible = r.U8();
    l.named = r.U8();
}

// A route record's stored fields at their offsets; the suffix words go as their list indexes.
void WriteRecord(Writer& w, const RouteShieldRecord& s) {
    // Bytes without a field stay zero in the file. The offsets are shared with ReadRecord, and
    // numbers go low byte first: 0x01020304 is stored as 04 03 02 01.
    uint8_t b[kRecordBytes] = {};
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](uint32_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    b[12] = s.inUse;
    put32(32, s.codeA);
    std::memcpy(b + 36, s.prefixA, 4);
    b[41] = s.numberFirstA;
    put16(42, uint16_t(s.numberA));
    put32(44, s.codeB);
    std::memcpy(b + 48, s.prefixB, 4);
    b[53] = s.numberFirstB;
    put16(54, uint16_t(s.numberB));
    put32(56, s.suffixIndexA);
    put32(60, s.suffixIndexB);
    b[64] = s.suffixAfterA;
    b[65] = s.suffixAfterB;
    b[66] = s.jurisdiction;
    b[67] = s.roadClass;
    put16(68, s.routeClassA);
    w.Bytes(b, kRecordBytes);
}

void ReadRecord(const uint8_t* b, RouteShieldRecord& s) {
    auto get32 = [&](uint32_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    auto get16 = [&](uint32_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    auto suffix = [](uint32_t index) {
        // The index is used to look up a word in the suffix list, so a value beyond the list falls
        // back to 0.
        return uint8_t(index < uint32_t(region::RouteCoder::kSuffixCount) ? index : 0);
    };
    // The fifth byte stays zero, which ends the text even when all four stored bytes are used.
    char prefixA[5] = {}, prefixB[5] = {};
    std::memcpy(prefixA, b + 36, 4);
    std::memcpy(prefixB, b + 48, 4);
    s.InitKey(get32(32), prefixA, get32(44), prefixB);
    s.numberFirstA = b[41] ? 1 : 0;
    s.numberA = int16_t(get16(42));
    s.numberFirstB = b[53] ? 1 : 0;
    s.numberB = int16_t(get16(54));
    s.suffixIndexA = suffix(get32(56));
    s.suffixIndexB = suffix(get32(60));
    s.suffixAfterA = b[64] ? 1 : 0;
    s.suffixAfterB = b[65] ? 1 : 0;
    s.jurisdiction = b[66];
    s.roadClass = b[67];
    s.routeClassA = get16(68);
}

} // namespace

// ---- LinkCacheGrid ----

LinkCacheGrid::LinkCacheGrid() = default;

// The arrays get the link count plus one as their growth step, which keeps the step above zero for
// a grid without links.
LinkCacheGrid::LinkCacheGrid(uint32_t linkCount, bool shapes, bool smooth)
    : withShapePoints(shapes ? 1 : 0), smoothed(smooth ? 1 : 0), links(linkCount + 1), points(linkCount + 1),
      screenPoints(linkCount + 1), normals(linkCount + 1) {}

// Each link that has a route record holds one reference to it, taken in SetRoute and given back
// here.
LinkCacheGrid::~LinkCacheGrid() {
    ReleaseLabels();
    for (uint32_t i = 0; i < links.Count(); ++i)
        if (RouteShieldRecord* r = links[i].route) r->Release();
}

// The result follows the present link and point counts, and Account subtracts it again on removal.
// Those two counts must therefore not change while the grid is in the cache, or the totals drift.
// Screen points, normals and labels are not part of the figure.
int64_t LinkCacheGrid::AccountedBytes() const {
    return LinkCache::kEntryBytes + int64_t(LinkCache::kLinkBytes) * links.Count() +
           int64_t(LinkCache::kPointBytes) * points.Count();
}

void LinkCacheGrid::SetRoute(uint32_t link, RouteShieldRecord* record) {
    if (link >= links.Count()) return;
    CachedLink& l = links[link];
    // The new record is referenced before the old one is released, so setting the record a link
    // already has cannot free it in between.
    if (record) record->AddRef();
    if (l.route) l.route->Release();
    l.route = record;
}

void LinkCacheGrid::Write(Writer& w) const {
    w.U32(gridId);
    w.I32(lonScale);
    w.U16(uint16_t(nameInfoRows));
    w.U8(withShapePoints);
    w.U8(smoothed);
    WriteBlock(w, links, kLinkItemBytes, [&](const CachedLink& l) { WriteLinkItem(w, l); });
    for (const CDynArray<GeoPoint>* list : {&points, &screenPoints, &normals})
        WriteBlock(w, *list, 8, [&](const GeoPoint& p) { WritePoint(w, p); });
    // Street labels: the non-empty slots by index, without their texts.
    uint32_t stored = 0;
    for (uint32_t i = 0; i < labels.Count(); ++i)
        stored += labels[i] != nullptr;
    w.U8(0);
    w.U32(LinkCacheGrid::kLabelGrowBy);
    w.U8(0);
    w.U32(stored);
    w.U32(labels.Count());
    for (uint32_t i = 0; i < labels.Count(); ++i) {
        if (labels[i] == nullptr) continue;
        w.U32(i);
        labels[i]->Write(w);
    }
    uint32_t routed = 0;
    // Link numbers are written in 16 bits, so links above 0xFFFF are left out. This count and the
    // loop below must use the same condition, or the reader would expect a different number of
    // entries than were written.
    for (uint32_t l = 0; l < links.Count(); ++l)
        routed += links[l].route && l <= 0xFFFF ? 1 : 0;
    w.U32(routed);
    w.U32(kWriterGrowBy);
    for (uint32_t l = 0; l < links.Count() && l <= 0xFFFF; ++l) {
        const RouteShieldRecord* r = links[l].route;
        if (r == nullptr) continue;
        const RouteShieldKey key = r->Key();
        w.U16(uint16_t(l));
        w.U16(0);
        w.U32(key.codeA);
        w.U32(key.prefixA);
        w.U32(key.codeB);
        w.U32(key.prefixB);
    }
}

// Reads the fields in exactly the order Write puts them out. A false result can leave the grid
// partly filled, so the caller has to discard it; LinkCache::Read does so by clearing the whole
// cache.
bool LinkCacheGrid::Read(Reader& r, RouteHash& routes) {
    LinksChanged();
    gridId = r.U32();
    lonScale = r.I32();
    nameInfoRows = int16_t(r.U16());
    withShapePoints = r.U8() ? 1 : 0;
    smoothed = r.U8() ? 1 : 0;
    bool ok = r.Ok() && ReadBlock(r, links, kLinkItemBytes, [&](CachedLink& l) { ReadLinkItem(r, l); });
    for (CDynArray<GeoPoint>* list : {&points, &screenPoints, &normals})
        ok = ok && ReadBlock(r, *list, 8, [&](GeoPoint& p) { ReadPoint(r, p); });
    // Every link's points lie within the grid's points.
    for (uint32_t l = 0; ok && l < links.Count(); ++l) {
        const CachedLink& link = links[l];
        // The sum is made in 64 bits so that it cannot wrap. A link starting at point 10 with 5
        // points needs at least 15 points in the grid.
        ok = link.firstShape >= 0 && uint64_t(link.firstShape) + link.shapeCount <= points.Count();
    }
    // Street labels: slots within a capacity a name index can reach, each candidate of a link the grid
    // has; a label that cannot be allocated is left out.
    r.U8();
    r.U32();
    r.U8();
    const uint32_t stored = r.U32();
    const uint32_t capacity = r.U32();
    ok = ok && r.Ok() && capacity <= kMaxLabelSlots && stored <= capacity;
    ReleaseLabels();
    if (ok && capacity > 0 && stored > 0) ok = labels.SetCount(capacity) != 0;
    for (uint32_t k = 0; ok && k < stored; ++k) {
        const uint32_t index = r.U32();
        // A slot that is already filled means the same index came twice, and the file is refused.
        ok = r.Ok() && index < capacity && labels[index] == nullptr;
        if (!ok) break;
        StreetLabel* label = StreetLabel::Read(r, links.Count());
        // The reader's state separates the two causes of a null label: damaged data ends the loop,
        // while a label that could not be made is skipped and the reading goes on.
        ok = r.Ok();
        if (label == nullptr) continue;
        label->nameIndex = uint16_t(index);
        labels[index] = label;
        labelTextsPending = 1;
    }
    const uint32_t routed = r.U32();
    r.U32();
    // The room is checked before the key list is sized from this count.
    ok = ok && r.Has(uint64_t(routed) * kRouteLinkBytes);
    if (!ok) return false;
    CDynArray<RouteLinkKey> keys(routed + 1);
    for (uint32_t k = 0; k < routed; ++k) {
        RouteLinkKey entry;
        entry.link = r.U16();
        r.U16();
        entry.key.codeA = r.U32();
        entry.key.prefixA = r.U32();
        entry.key.codeB = r.U32();
        entry.key.prefixB = r.U32();
        if (entry.link >= links.Count()) return false;
        keys.Append(entry);
    }
    RestoreRouteRecords(keys, routes);
    return r.Ok();
}

void LinkCacheGrid::RestoreRouteRecords(const CDynArray<RouteLinkKey>& keys, RouteHash& routes) {
    // A key whose record is not in the table leaves its link without a route. The grid is marked
    // resolved below in either case.
    for (uint32_t k = 0; k < keys.Count(); ++k)
        if (RouteShieldRecord* record = routes.FindAndTouch(keys[k].key)) SetRoute(keys[k].link, record);
    routesResolved = 1;
}

// ---- LinkCache ----

void LinkCache::EntryArray::ReleaseElement(void* element, void**) {
    // The array owns its grids, and they are made with HeapNew, so they have to be freed with
    // HeapDelete.
    HeapDelete(static_cast<LinkCacheGrid*>(element));
}

LinkCache::LinkCache(int64_t byteBudget) : CEventListener(kListened, 3), m_byteBudget(byteBudget) {
    Subscribe();
}

// The budget comes in kilobytes, and without a memory budget it is 0. FillMissing compares before
// it builds, so even then it can build a grid into an empty cache.
LinkCache::LinkCache()
    : LinkCache(int64_t(DQorUtil::Instance().GetMemoryBudget()
                            ? DQorUtil::Instance().GetMemoryBudget()->CacheBudgetKB(MemoryBudget::ELinkCache)
                            : 0) *
                1024) {}

LinkCache::~LinkCache() {
    // The order matters: after unsubscribing, no event can empty the cache before it is saved, and
    // the save needs the entries that ClearLocked then frees.
    Unsubscribe();
    SaveFlattenFile();
    ClearLocked();
}

int32_t LinkCache::OnEvent(uint32_t id, CEventPayload*) {
    if (id == kEventRouteCalculated || id == kEventLanguageChanged || id == kEventProfileSaved) Clear();
    return 0;
}

// A table set in the sources wins; the module's own is used only when none is set and defaults are
// allowed. Otherwise the result is null, which BuildEntry allows for.
const region::RegionTables* LinkCache::Tables() const {
    if (m_sources.tables || !m_sources.useModuleDefaults) return m_sources.tables;
    return GetRegionTables();
}

GridRef LinkCache::OpenGrid(uint32_t gridId) const {
    GridRef grid;
    if (m_sources.openGrid)
        m_sources.openGrid(gridId, grid);
    else if (m_sources.manager)
        m_sources.manager->GetGridHeader(gridId, grid, false, false);
    else
        grid.Open(gridId);
    return grid;
}

LinkCacheGrid* LinkCache::FindEntry(uint32_t gridId) const {
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        LinkCacheGrid* g = m_entries.GetAt(i);
        if (g && g->gridId == gridId) return g;
    }
    return nullptr;
}

void LinkCache::Account(const LinkCacheGrid& g, int sign) {
    m_linkTotal += sign * int32_t(g.links.Count());
    m_byteTotal += sign * g.AccountedBytes();
}

void LinkCache::RemoveAt(uint32_t i) {
    // The totals are lowered first, because the grid is freed with its place in the array and
    // could not be measured afterwards.
    if (LinkCacheGrid* g = m_entries.GetAt(i)) Account(*g, -1);
    m_entries.RemoveAt(i);
}

void LinkCache::SortEntries() {
    // Sorting moves the pointers within the array, so positions noted before this call no longer
    // name the same grids.
    CDynArray<void*>& items = m_entries.Items();
    if (items.Count() < 2) return;
    std::sort(items.Data(), items.Data() + items.Count(), [](void* a, void* b) {
        return Unsigned(static_cast<LinkCacheGrid*>(a)->gridId, static_cast<LinkCacheGrid*>(b)->gridId);
    });
}

bool LinkCache::IsDetailed(const MapView& view) {
    return view.ZoomLevel() >= 8 || view.Is3D();
}

// Whatever makes a view detailed also makes it want shapes: level 8 is above 5, and 3D counts in
// both.
bool LinkCache::WantsShapes(const MapView& view) {
    return view.ZoomLevel() >= 5 || view.Is3D() || view.Scale() <= 200.0;
}

int LinkCache::SyncToView(const MapView& view) {
    return SyncToGrids(view.VisibleGrids(), IsDetailed(view), WantsShapes(view));
}

// Walks the sorted ids and the sorted entries together. With entries 3, 5, 9 and visible ids 5, 7,
// entry 3 is removed, 5 is kept if its detail fits, 7 is listed as missing and 9 goes in the last
// loop. RemoveAt moves the next entry into position e, so e advances only past a kept entry.
int LinkCache::SyncToGrids(const CDynArray<uint32_t>& visible, bool detailed, bool shapes) {
    CLockGuard hold(m_lock);
    m_missing.SetCount(0);
    // An empty list of visible grids clears the missing list but keeps the entries.
    if (visible.Count() == 0) return 0;
    CDynArray<uint32_t> grids(visible);
    std::sort(grids.Data(), grids.Data() + grids.Count(), Unsigned);
    SortEntries();
    uint32_t e = 0;
    for (uint32_t v = 0; v < grids.Count(); ++v) {
        const uint32_t id = grids[v];
        while (e < m_entries.Count() && Unsigned(m_entries.GetAt(e)->gridId, id))
            RemoveAt(e);
        if (e < m_entries.Count() && m_entries.GetAt(e)->gridId == id) {
            const LinkCacheGrid* g = m_entries.GetAt(e);
            // Smoothing has to match exactly, but shape points are only required when asked for:
            // an entry that has them also serves a view that does not want them.
            if ((g->smoothed != 0) == detailed && (!shapes || g->withShapePoints)) {
                ++e;
            } else {
                m_missing.Append(id);
                RemoveAt(e);
            }
        } else {
            m_missing.Append(id);
        }
    }
    while (e < m_entries.Count())
        RemoveAt(e);
    return 0;
}

// Returns the number of links. A result of 0 stands for a failed build as well as for a grid
// without links.
int32_t LinkCache::BuildEntry(uint32_t gridId, bool shapes, bool smooth) {
    const GridRef grid = OpenGrid(gridId);
    const LinkBaseView bases(grid);
    const NodeCoordsView nodes(grid);
    const LinkRoutingView routing(grid);
    const LinkTruckView trucks(grid);
    const LinkInfoView infos(grid);
    const NameInfoView names(grid);
    const LinkJurisdictionView jurisdictions(grid);
    const WeightPerAxleView axles(grid);
    const uint32_t linkCount = bases.RecordCount();

    auto* entry = HeapNew<LinkCacheGrid>(linkCount, shapes, smooth);
    if (entry == nullptr) return 0;
    entry->gridId = gridId;
    entry->nameInfoRows = int16_t(names.RecordCount() + 1);

    const GridIndexSet* indexes = m_sources.indexes ? m_sources.indexes : GetGridIndexes();
    const GridIndex* index = indexes ? indexes->ForLevel(gridId) : nullptr;
    GridRect cell;
    int64_t mid = 0;
    if (index && index->GetGridRect(gridId, &cell)) mid = (int64_t(cell.minY) + cell.maxY) / 2;
    // The cosine of the cell's middle latitude in 1024ths, with coordinates in millionths of a
    // degree. At 60 degrees it is 512; when no cell rectangle is found the middle stays 0 and the
    // scale is 1024.
    entry->lonScale = int32_t(std::cos(double(mid) * kPi / 180000000.0) * 1024.0);

    CachedLink::Context context;
    context.names = &names;
    context.tables = Tables();
    context.language =
        m_sources.language || !m_sources.useModuleDefaults ? m_sources.language : GetLanguage();
    context.truck = TruckProfile::Current();
    const SplineSmoother* smoother =
        m_sources.smoother || !m_sources.useModuleDefaults ? m_sources.smoother : GetSplineSmoother();

    // The loop below uses m_rawPoints, a buffer shared by all builds, so the lock must be held
    // from here on.
    CLockGuard hold(m_lock);
    for (uint32_t w = 0; w < linkCount; ++w) {
        const LinkBaseRecord base = bases.Get(int32_t(w));
        const LinkJurisdictionRecord jurisdiction = jurisdictions.Get(int32_t(w));
        bool leftHand = false;
        if (context.tables)
            if (const region::CountryRecord* c = context.tables->Country(jurisdiction.country))
                leftHand = c->side == 'L';
        m_rawPoints.SetCount(0);
        if (shapes) {
            Link_GetShapePoints(m_rawPoints, grid, int32_t(w), smooth ? smoother : nullptr);
        } else {
            // Without shapes a link is the straight line between its two end nodes, so it has two
            // points.
            const NodeCoordsRecord from = nodes.Get(base.fromNode), to = nodes.Get(base.toNode);
            m_rawPoints.Append(GeoPoint{from.x, from.y});
            m_rawPoints.Append(GeoPoint{to.x, to.y});
        }
        // Taken before the append, so it is the index of this link's first point. If the first
        // link has 2 points, the second starts at 2.
        const uint32_t first = entry->points.Count();
        entry->points.Append(m_rawPoints.Data(), m_rawPoints.Count());
        const LinkTruckRecord truck = trucks.Get(int32_t(w));
        CachedLink link;
        link.Build(int32_t(w), base, routing.Get(int32_t(w)), truck, infos.Get(int32_t(w)), jurisdiction,
                   axles.Get(truck.weightPerAxleRow), leftHand, m_rawPoints.Count(), int32_t(first), context);
        entry->links.Append(link);
    }
    entry->links.SetCapacity(entry->links.Count());
    entry->points.SetCapacity(entry->points.Count());
    // The cache owns the entry only once it has been appended. On failure it is freed here, and it
    // must not have been counted yet.
    if (m_entries.Append(entry) == CPtrArray::kFailed) {
        HeapDelete(entry);
        return 0;
    }
    Account(*entry, 1);
    return int32_t(linkCount);
}

uint32_t LinkCache::FillMissing(bool shapes, bool smooth) {
    uint32_t built = 0;
    CLockGuard hold(m_lock);
    // The budget is compared before each build, so the last grid may carry the total past it. Ids
    // not reached stay in the list for a later call.
    while (m_missing.Count() > 0 && m_byteTotal <= m_byteBudget) {
        const uint32_t id = m_missing[m_missing.Count() - 1];
        // The id is taken off before the build, so a grid that cannot be built does not hold up
        // the loop. The count returned includes such attempts.
        m_missing.SetCount(m_missing.Count() - 1);
        BuildEntry(id, shapes, smooth);
        ++built;
    }
    return built;
}

uint32_t LinkCache::DropGrids(const CDynArray<uint32_t>& list) {
    CLockGuard hold(m_lock);
    CDynArray<uint32_t> grids(list);
    std::sort(grids.Data(), grids.Data() + grids.Count(), Unsigned);
    SortEntries();
    uint32_t removed = 0, e = 0, g = 0;
    while (e < m_entries.Count() && g < grids.Count()) {
        const uint32_t id = m_entries.GetAt(e)->gridId;
        // Neither position advances after a removal: the next entry has moved into e, and it is
        // compared with the same id.
        if (id == grids[g]) {
            RemoveAt(e);
            ++removed;
        } else if (Unsigned(id, grids[g])) {
            ++e;
        } else {
            ++g;
        }
    }
    return removed;
}

// Resets everything, route records included. Callers other than the destructor hold the lock.
void LinkCache::ClearLocked() {
    m_entries.Clear();
    m_linkTotal = 0;
    m_byteTotal = 0;
    m_missing.ResetStorage();
    m_rawPoints.ResetStorage();
    m_routes.Empty();
}

// Unlike ClearLocked, this keeps the missing list and the route records.
void LinkCache::DropEntries() {
    CLockGuard hold(m_lock);
    m_entries.Clear();
    m_linkTotal = 0;
    m_byteTotal = 0;
}

void LinkCache::Clear() {
    CLockGuard hold(m_lock);
    ClearLocked();
}

// ---- the flatten file ----

void LinkCache::Write(CDynArray<uint8_t>& out) {
    CLockGuard hold(m_lock);
    out.SetCount(0);
    Writer w(out);
    // Holds the place of the total length, which is only known at the end and is patched in by the
    // last statement.
    w.U32(0);
    w.U32(kFileFormat);
    w.U32(m_dataVersion);
    w.I32(m_linkTotal);
    w.I32(int32_t(std::min<int64_t>(m_byteTotal, INT32_MAX)));
    CDynArray<PtrHashTable::Element*> records(m_routes.Count() + 1);
    m_routes.CollectElements(&records);
    w.U32(records.Count());
    w.U32(kWriterGrowBy);
    for (uint32_t i = 0; i < records.Count(); ++i) {
        auto* r = static_cast<RouteShieldRecord*>(records[i]);
        // This changes the live records, not copies, so writing the cache also resets their use
        // counts.
        r->useCount = 0;
        r->lastUse = 0;
        WriteRecord(w, *r);
    }
    w.U32(m_entries.Count());
    w.U32(kEntriesGrowBy);
    for (uint32_t i = 0; i < m_entries.Count(); ++i) {
        m_entries.GetAt(i)->Write(w);
    }
    w.PatchU32(0, w.Size());
}

bool LinkCache::Read(const uint8_t* data, size_t size) {
    CLockGuard hold(m_lock);
    // The cache is emptied before the data is examined, so refused data also costs the previous
    // contents.
    ClearLocked();
    Reader r(data, size);
    const uint32_t length = r.U32();
    const uint32_t format = r.U32();
    const uint32_t version = r.U32();
    // The stored length must equal the size given, which catches a file that was cut short;
    // another format or data version is refused as well.
    if (!r.Ok() || length != size || format != kFileFormat || version != m_dataVersion) return false;
    r.I32(); // the stored totals are worked out again from what is read
    r.I32();

    bool ok = true;
    const uint32_t recordCount = r.U32();
    r.U32();
    if (!r.Has(uint64_t(recordCount) * kRecordBytes)) ok = false;
    for (uint32_t i = 0; ok && i < recordCount; ++i) {
        const uint8_t* bytes = r.Take(kRecordBytes);
        RouteShieldRecord* record = RouteShieldRecord::New();
        if (record == nullptr || bytes == nullptr) {
            if (record) record->Release();
            ok = false;
            break;
        }
        ReadRecord(bytes, *record);
        m_routes.InsertCopy(*record); // stamped and counted in use
        record->Release();
    }
    // Done before the grids are read, while no link refers to a record yet. Links then find only
    // the records that remain.
    if (ok) m_routes.Trim(RouteHash::kKeepInUse, RouteHash::kKeepTotal);

    const uint32_t entryCount = ok ? r.U32() : 0;
    r.U32();
    // Every entry takes at least its fixed fields and six empty blocks.
    if (!r.Has(uint64_t(entryCount) * 12)) ok = false;
    for (uint32_t i = 0; ok && i < entryCount; ++i) {
        auto* g = HeapNew<LinkCacheGrid>();
        if (g == nullptr || m_entries.Append(g) == CPtrArray::kFailed) {
            if (g) HeapDelete(g);
            ok = false;
            break;
        }
        // FindEntry returns the first entry with the id, so it is this grid only if no earlier one
        // has the same id. On failure the array already owns the grid, and ClearLocked below frees
        // it.
        ok = g->Read(r, m_routes) && FindEntry(g->gridId) == g;
        if (ok) {
            Account(*g, 1);
            // The truck fields are not in the file; they are worked out from the grid data and the
            // current profile.
            RecomputeTruckFields(*g);
        }
    }
    // Bytes left over count as damage too, and a partly read cache is never kept.
    if (!ok || !r.Ok() || r.Left() != 0) {
        ClearLocked();
        return false;
    }
    return true;
}

void LinkCache::RecomputeTruckFields(LinkCacheGrid& g) const {
    RecomputeTruckFields(g, TruckProfile::Current());
}

// The first call only notes the profile and recomputes nothing. A later call with a different
// profile recomputes the entries and raises the generation; an equal profile returns the same
// number, so a caller can compare numbers to notice a change.
uint32_t LinkCache::SyncTruckProfile(const TruckProfile& vehicle) {
    CLockGuard hold(m_lock);
    if (!m_truckProfileKnown || vehicle == m_truckProfile) {
        m_truckProfile = vehicle;
        m_truckProfileKnown = true;
        return m_truckGeneration;
    }
    m_truckProfile = vehicle;
    for (uint32_t i = 0; i < m_entries.Count(); ++i)
        if (LinkCacheGrid* g = m_entries.GetAt(i)) RecomputeTruckFields(*g, vehicle);
    return ++m_truckGeneration;
}

// Takes ownership of the grid even when it answers false: a duplicate id or a failed append frees
// it, so the caller must not use the pointer afterwards.
bool LinkCache::AdoptEntry(LinkCacheGrid* grid) {
    if (grid == nullptr) return false;
    CLockGuard hold(m_lock);
    if (FindEntry(grid->gridId) != nullptr || m_entries.Append(grid) == CPtrArray::kFailed) {
        HeapDelete(grid);
        return false;
    }
    Account(*grid, 1);
    return true;
}

void LinkCache::RecomputeTruckFields(LinkCacheGrid& g, const TruckProfile& vehicle) const {
    const GridRef grid = OpenGrid(g.gridId);
    // If the grid cannot be opened, the fields keep the values they had.
    if (!grid.HasGrid()) return;
    const LinkRoutingView routing(grid);
    const LinkTruckView trucks(grid);
    const LinkJurisdictionView jurisdictions(grid);
    const WeightPerAxleView axles(grid);
    const region::RegionTables* tables = Tables();
    for (uint32_t l = 0; l < g.links.Count(); ++l) {
        CachedLink& link = g.links[l];
        const LinkTruckRecord truck = trucks.Get(int32_t(l));
        link.truckMask = link.ComputeTruckMask(truck, jurisdictions.Get(int32_t(l)), routing.Get(int32_t(l)),
                                               axles.Get(truck.weightPerAxleRow), vehicle, tables);
        link.hazmat = truck.truckRouteType;
        // Keeps bits 0, 1 and 7 only: 0x87 becomes 0x83.
        link.truckFlags = truck.truckFlags & 0x83;
    }
}

namespace {

bool FlattenPath(char* out, size_t size) {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !store->GetDirectory("LRSaveDir", out, size, true) || out[0] == 0) return false;
    const size_t used = std::strlen(out);
    // The five bytes leave room for ".tmp" and the closing zero. The file name is appended
    // directly, without adding a separator.
    return used + std::strlen(LinkCache::kFileName) + 5 < size &&
           std::strcat(out, LinkCache::kFileName) != nullptr;
}

} // namespace

void LinkCache::SaveFlattenFile() {
    ConfigStore* store = GetConfigStore();
    CFileSystem* fs = GetFileSystem();
    char path[300], temp[310];
    if (store == nullptr || fs == nullptr || store->GetInt("LinkCacheFlatten", "Enabled") == 0 ||
        !FlattenPath(path, sizeof path))
        return;
    CDynArray<uint8_t> bytes(1 << 12);
    Write(bytes);
    // The data goes to a temporary name first, so a failed write leaves the previous file
    // untouched.
    std::snprintf(temp, sizeof temp, "%s.tmp", path);
    CFileStream* stream = File_OpenA(temp, kOpenWrite, kKindBinary);
    if (stream == nullptr) {
        char folder[300];
        std::snprintf(folder, sizeof folder, "%s", path);
        // Cutting at the last backslash leaves the folder, which is created before one more
        // attempt to open the file.
        if (char* slash = std::strrchr(folder, '\\')) *slash = 0;
        fs->CreateDirectoryTreeNarrow(folder);
        stream = File_OpenA(temp, kOpenWrite, kKindBinary);
    }
    if (stream == nullptr) return;
    const bool written = File_Write(stream, bytes.Data(), bytes.Count()) == bytes.Count();
    File_Close(stream);
    if (written) {
        // The old file is removed just before the rename to free its name, and only once all bytes
        // have been written.
        fs->DeleteFileNarrow(path);
        fs->RenameFile(temp, path);
    } else {
        fs->DeleteFileNarrow(temp);
    }
}

bool LinkCache::LoadFlattenFile() {
    CFileSystem* fs = GetFileSystem();
    char path[300];
    if (fs == nullptr || !FlattenPath(path, sizeof path) || !fs->IsFileNarrow(path)) return false;
    uint8_t* data = nullptr;
    size_t size = 0;
    const int read = fs->ReadWholeFileNarrow(path, &data, &size);
    const bool taken = read == CFileSystem::kFileRead && data && Read(data, size);
    if (data) ProgramFree(data);
    // The file is deleted whether or not it was accepted, so refused data is not tried again at
    // the next start.
    fs->DeleteFileNarrow(path);
    return taken;
}
