// The link-shape cache: for each grid the road drawer draws, the flattened shape points of every link
// (node to node through the shape points, spline-smoothed for detailed views) and one CachedLink per
// link, kept between frames within a byte budget, plus the route-shield table "routehash". At the
// start of each road drawing SyncToView drops the grids the view no longer shows (or shows at another
// detail) and lists the missing ones; the road drawer builds them while the budget allows. The cache
// can be flattened into "flattenlinkcache.dat" so that the next start begins warm.
//
// Lock: the frame pipeline holds Lock() for a whole frame. Everything that changes the entries from
// another thread (Clear on events 37, 51 and 89, DropGrids from the UI thread) takes the same lock, so
// it waits for the frame rather than freeing entries a drawer reads. The lock is re-entrant.
//
// The file: little-endian, format 4 (the layout of format 2 with the map data's version after the
// format word, and the grids' street labels without their texts). Every count, capacity and index is checked
// against the bytes left and the arrays' sizes; a file that fails any check, or of another format or map
// data, leaves the cache empty. Totals are worked out again from what was read, and truck masks from the
// grids' own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CPtrArray.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rect.h"
#include "grid/GridRef.h"
#include "map/CachedLink.h"
#include "map/RouteShield.h"

class MapContext;
class MapView;
class NetworkDrawer;
class StreetLabel;

// The file's bytes, little-endian.
namespace linkcachefile {

class Writer {
public:
    explicit Writer(CDynArray<uint8_t>& out) : m_out(out) {}
    void Bytes(const void* p, uint32_t n) { m_out.Append(static_cast<const uint8_t*>(p), n); }
    void U8(uint8_t v) { Bytes(&v, 1); }
    void U16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    uint32_t Size() const { return m_out.Count(); }
    void PatchU32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_out[at + uint32_t(i)] = uint8_t(v >> (8 * i));
    }

private:
    CDynArray<uint8_t>& m_out;
};

// Reads only what is there: any read past the end fails the reader for good.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : m_p(p), m_left(n) {}
    bool Ok() const { return m_ok; }
    size_t Left() const { return m_left; }
    bool Has(uint64_t n) const { return m_ok && n <= m_left; }
    const uint8_t* Take(size_t n) {
        if (!Has(n)) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_p;
        m_p += n;
        m_left -= n;
        return at;
    }
    uint8_t U8() {
        const uint8_t* b = Take(1);
        return b ? b[0] : 0;
    }
    uint16_t U16() {
        const uint8_t* b = Take(2);
        return b ? uint16_t(b[0] | b[1] << 8) : 0;
    }
    uint32_t U32() {
        const uint8_t* b = Take(4);
        return b ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    }
    int32_t I32() { return int32_t(U32()); }
    void Fail() { m_ok = false; }

private:
    const uint8_t* m_p;
    size_t m_left;
    bool m_ok = true;
};

} // namespace linkcachefile

// One cached grid.
class LinkCacheGrid {
public:
    static constexpr uint32_t kNoGrid = 0xFFFFFFFF;
    static constexpr uint32_t kLabelGrowBy = 20;

    // Empty (grid id none), as before a read.
    LinkCacheGrid();
    // For a grid of linkCount links: the arrays grow by linkCount + 1.
    LinkCacheGrid(uint32_t linkCount, bool withShapePoints, bool smoothed);
    ~LinkCacheGrid();
    LinkCacheGrid(const LinkCacheGrid&) = delete;
    LinkCacheGrid& operator=(const LinkCacheGrid&) = delete;

    // 416 + 28 per link + 8 per shape point.
    int64_t AccountedBytes() const;
    // The grid's record in the file; Read answers false (the grid then half read) for bytes that are
    // not one: counts past the bytes, a link's points past the points, street labels, a route link
    // past the links. Reading restores the route records the table holds (RestoreRouteRecords).
    void Write(linkcachefile::Writer& w) const;
    bool Read(linkcachefile::Reader& r, RouteHash& routes);
    struct RouteLinkKey {
        uint32_t link;
        RouteShieldKey key;
    };
    void RestoreRouteRecords(const CDynArray<RouteLinkKey>& keys, RouteHash& routes);
    // Takes a reference on the record (null: none) and drops the one the link held; links beyond the
    // array are ignored.
    void SetRoute(uint32_t link, RouteShieldRecord* record);

    uint32_t gridId = kNoGrid;
    int32_t lonScale = 0;
    int16_t nameInfoRows = 0;
    uint8_t withShapePoints = 0;
    uint8_t smoothed = 0;
    uint8_t routesResolved = 0;
    CDynArray<CachedLink> links;
    CDynArray<GeoPoint> points;
    CDynArray<GeoPoint> screenPoints;
    CDynArray<GeoPoint> normals;
    // The street-name labels of the grid by Name Info row, built by the label drawer (one reference
    // each, null where no link bears the name); ReleaseLabels drops them (LinkLabelDrawer.cpp).
    CDynArray<StreetLabel*> labels{kLabelGrowBy};
    void ReleaseLabels();
    // Labels read from the file carry no texts; the label drawer composes them from the name tables.
    uint8_t labelTextsPending = 0;
    static constexpr uint32_t kMaxLabelSlots = 0x10000; // name indexes are 16-bit

    // ---- the road renderer (NetworkRender.cpp): this frame's layout and the passes' drawing ----
    static constexpr uint32_t kClassCount = 9;
    static constexpr uint32_t kScreenGrowBy = 4096;
    struct ClassBucket {
        int32_t start;
        int32_t count;
    };
    // Visibility and screen points of every link, and the class counts; BuildClassOrder follows.
    void PrepareForView();
    // A visible link's screen points appended; how many.
    uint16_t AppendScreenPoints(CachedLink& link);
    void ComputeNormals(CachedLink& link);
    void BuildClassOrder();
    void DrawLines2D(MapContext* context, int32_t roadClass, int32_t layer);
    void DrawCentreLines3D(MapContext* context, int32_t roadClass, int32_t layer,
                           CDynArray<GeoPoint>& scratch);
    void DrawRibbons3D(MapContext* context, int32_t roadClass, int32_t layer);
    void DrawRibbon(MapContext* context, const CachedLink& link, int32_t half, int32_t edge, int64_t wide,
                    int32_t horizon, const Rect& area);
    // The arrows of the grid's one-way links on their middle screen segment (OneWayArrows.cpp), with
    // the drawer and the view lent. The number drawn.
    uint32_t DrawOneWayArrows(MapContext* context);

    // What the lay-out derives from the links alone and keeps from frame to frame: the box of each
    // link's shape points (a link whose box the view rejects is passed over without reading its
    // points) and the class order. Whoever changes links or points in place calls LinksChanged; links
    // added or removed, or a class count that moved, are noticed without it.
    void LinksChanged();

    NetworkDrawer* drawer = nullptr; // lent for one call
    MapView* view = nullptr;
    CDynArray<GeoPoint> exactScratch;
    CDynArray<int32_t> classOrder;
    ClassBucket classBuckets[kClassCount] = {};
    int8_t passCounters[kClassCount] = {};
    uint32_t visibleClasses = 0; // bit c: the last lay-out found a visible link of class c
    CDynArray<Rect> linkBoxes;

private:
    // False when the boxes could not be had; the lay-out then reads every link's points.
    bool EnsureLinkBoxes();
    bool m_classOrderBuilt = false;
    int32_t m_classOrderCounts[kClassCount] = {}; // the class counts the order was built for
};

// What the cache reads a grid with; tests and tools hand in their own.
struct LinkCacheSources {
    // The program's grid data manager and grid indexes when null; openGrid, when set, before both.
    bool (*openGrid)(uint32_t gridId, GridRef& out) = nullptr;
    class GridDataMgr* manager = nullptr;
    const class GridIndexSet* indexes = nullptr;
    const region::RegionTables* tables = nullptr;   // the Region module's when null
    const class SplineSmoother* smoother = nullptr; // the Link module's when null
    const Language* language = nullptr;
    bool useModuleDefaults = true; // false: null members stay null
};

class LinkCache : public CEventListener {
public:
    static constexpr uint32_t kEntriesGrowBy = 10;
    static constexpr uint32_t kMissingGrowBy = 8;
    static constexpr uint32_t kScratchGrowBy = 100;
    static constexpr int32_t kEntryBytes = 416;
    static constexpr int32_t kLinkBytes = 28;
    static constexpr int32_t kPointBytes = 8;
    static constexpr uint32_t kFileFormat = 4;
    static constexpr const char* kFileName = "flattenlinkcache.dat";
    static constexpr uint32_t kEventRouteCalculated = 37;
    static constexpr uint32_t kEventLanguageChanged = 51;
    static constexpr uint32_t kEventProfileSaved = 89;

    // The budget from the memory budget's link-cache figure.
    LinkCache();
    // A given budget in bytes.
    explicit LinkCache(int64_t byteBudget);
    ~LinkCache() override;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // The frame lock.
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    LinkCacheGrid* FindEntry(uint32_t gridId) const;
    // Brings the entries into line with the view's grids (see the header); 0.
    int SyncToView(const MapView& view);
    // The same for a grid list and the view's detail: detailed entries are smoothed, shapes carry
    // their shape points.
    int SyncToGrids(const CDynArray<uint32_t>& grids, bool detailed, bool shapes);
    // Whether a view is drawn detailed (detail level 8 or more, or 3D) and with shapes (level 5 or
    // more, 3D, or a scale figure of at most 200). The view's zoom level stands for its detail level.
    static bool IsDetailed(const MapView& view);
    static bool WantsShapes(const MapView& view);
    // Reads the grid and appends its entry: the link count, 0 when nothing was built.
    int32_t BuildEntry(uint32_t gridId, bool withShapePoints, bool smoothed);
    // Builds missing grids, last first, while the byte total is within the budget (checked before
    // each build); the number built.
    uint32_t FillMissing(bool withShapePoints, bool smoothed);
    // Removes the entries of the listed grids; the number removed.
    uint32_t DropGrids(const CDynArray<uint32_t>& grids);
    void Clear();
    // Deletes every entry and zeroes the totals but keeps the missing grids: the road drawer's next
    // batch when a view's grids do not all fit.
    void DropEntries();

    // The flatten file in a byte buffer and back. Read answers whether the bytes were taken; refused
    // bytes leave the cache empty.
    void Write(CDynArray<uint8_t>& out);
    bool Read(const uint8_t* data, size_t size);
    // The file in LRSaveDir: SaveFlattenFile writes it when "LinkCacheFlatten\Enabled" is set (through
    // a temporary file renamed into place); LoadFlattenFile reads it when there and deletes it.
    void SaveFlattenFile();
    bool LoadFlattenFile();

    // Brings the grids' truck masks in line with the vehicle when it is not the one of the last call (a
    // grid whose tables cannot be opened keeps its own); the first call only notes the vehicle, which
    // the grids were built for. The answer moves on each time the masks were recomputed, so that
    // whoever made something of the masks knows to make it again.
    uint32_t SyncTruckProfile(const TruckProfile& vehicle);
    // Takes a grid laid out elsewhere (tools and tests that make links by hand); false, and the grid
    // deleted, when the cache holds one of its id.
    bool AdoptEntry(LinkCacheGrid* grid);

    // The map data the cache's grids come from; a file of other data is refused.
    void SetDataVersion(uint32_t version) { m_dataVersion = version; }
    void SetSources(const LinkCacheSources& sources) { m_sources = sources; }

    uint32_t EntryCount() const { return m_entries.Count(); }
    LinkCacheGrid* EntryAt(uint32_t i) const { return m_entries.GetAt(i); }
    const CDynArray<uint32_t>& MissingGrids() const { return m_missing; }
    int32_t LinkTotal() const { return m_linkTotal; }
    int64_t ByteTotal() const { return m_byteTotal; }
    int64_t ByteBudget() const { return m_byteBudget; }
    RouteHash& Routes() { return m_routes; }
    // The grid's tables as the cache reads them (its sources).
    GridRef OpenGridTables(uint32_t gridId) const { return OpenGrid(gridId); }

private:
    class EntryArray : public TypedPtrArray<LinkCacheGrid> {
    public:
        EntryArray() : TypedPtrArray<LinkCacheGrid>(kEntriesGrowBy) {}
        ~EntryArray() override { Clear(); }

    protected:
        void ReleaseElement(void* element, void**) override;
    };

    void Account(const LinkCacheGrid& grid, int sign);
    void RemoveAt(uint32_t i);
    void SortEntries();
    void ClearLocked();
    // Truck masks, hazmat codes and truck flags of a grid read from the file, from its tables.
    void RecomputeTruckFields(LinkCacheGrid& grid) const;
    void RecomputeTruckFields(LinkCacheGrid& grid, const TruckProfile& vehicle) const;
    const region::RegionTables* Tables() const;
    GridRef OpenGrid(uint32_t gridId) const;

    mutable CritSectionLock m_lock;
    EntryArray m_entries;
    CDynArray<uint32_t> m_missing{kMissingGrowBy};
    int32_t m_linkTotal = 0;
    int64_t m_byteTotal = 0;
    int64_t m_byteBudget = 0;
    CDynArray<GeoPoint> m_rawPoints{kScratchGrowBy};
    RouteHash m_routes;
    uint32_t m_dataVersion = 0;
    LinkCacheSources m_sources;
    TruckProfile m_truckProfile;
    bool m_truckProfileKnown = false;
    uint32_t m_truckGeneration = 0;
};
