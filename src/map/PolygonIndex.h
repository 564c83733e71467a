// The area polygons of the installed map, per grid cell: four pairs of files in Directories\PolyDir, one
// per grid level ("poly0", "poly4", "poly8", "polyc"; .cix the index, .cgd the data, the data files
// served by the data-file registry as ids 34, 36, 38 and 40). Entry k of a level's index belongs to
// the grid at position k of the level's grid hash: {offset of its compressed record (signed, -1 none),
// size after inflation (0 none)}; the compressed length is the next entry's offset minus this one, so
// the index carries one entry past the last grid. A record is a compressed buffer (method 0 stored or 8
// DEFLATE, 4 bytes not read, then the bytes) that inflates to the layout of PolygonItem.h.
//
// GetPolygons serves a grid's item from the polygon cache or reads, inflates and checks its record and
// caches it. Events 36 (memory pressure) and 37 empty the cache.
//
// Threads: the drawing thread asks for polygons, the UI thread sets the routing server's polygon and
// any thread may send event 36; the cache serialises them (PolygonCache.h). The index arrays are read
// at construction and only read afterwards; the data streams serialise their own reads. The set of
// grids whose inflation failed has a lock of its own, taken alone.
//
// Failure: a missing file leaves its level without polygons; an entry that names nothing, lies past
// the index or the file, runs backwards, or is larger than 64 MiB gives no polygons; so does a record
// that does not inflate to its size or whose contents point outside it. An inflation error is shown
// once per grid and run ("Polygon decompression error: %ld") and logged after that; the next request
// reads the record again.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CEventListener.h"
#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"
#include "grid/RecordBuffer.h"
#include "map/PolygonCache.h"
#include "map/PolygonItem.h"

class DataFileRegistry;
class DataStream;
class GridIndexSet;

// Where a polygon index reads from; null or negative members mean the program's own.
struct PolygonSources {
    DataFileRegistry* registry = nullptr; // null: the Data module's
    GridIndexSet* indexes = nullptr;      // null: the Grid module's current set
    const char* directory = nullptr;      // with a trailing separator; null: Directories\PolyDir
    int64_t budgetBytes = -1;             // negative: the polygon cache's share of the memory budget
};

class PolygonIndex : public CEventListener {
public:
    static constexpr uint32_t kLevelCount = 4;
    static constexpr uint32_t kEntryBytes = 8;
    static constexpr uint32_t kMaxRecordBytes = 64u << 20; // larger sizes are damage, not data
    static constexpr uint32_t kDirectoryChars = 259;
    static constexpr int32_t kFirstDataFileId = 34; // poly0.cgd; the levels' data files are 34, 36, 38, 40
    static constexpr uint32_t kPathBytes = 300;

    explicit PolygonIndex(const PolygonSources& sources = {});
    ~PolygonIndex() override;

    // The grid's polygons into out (emptied first); false when it has none.
    bool GetPolygons(uint32_t gridId, PolygonRef& out);
    // The polygon's n + 1 points: the first, then each delta added to the point before; the count, or
    // 0 with nothing written when the array cannot grow.
    static uint32_t DecodePolygonPoints(const PolygonHeader& polygon, CDynArray<GeoPoint>& points);

    // The routing server's polygon: the cache emptied, then the item under key 0 unless one is there.
    void ClearCache() { m_cache.Clear(); }
    bool SetCustomPolygon(PolygonItem* item);

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    PolygonCache& Cache() { return m_cache; }
    uint32_t EntryCount(uint32_t level) const {
        return level < kLevelCount ? m_levels[level].entries.Count() : 0;
    }
    // A level's index from bytes in memory, as the file would give them (tests and fuzz targets).
    void SetLevelIndex(uint32_t level, const uint8_t* bytes, size_t size);

private:
    struct Level {
        DataStream* data = nullptr; // one use of the registry's stream
        RecordBuffer entries;
        char path[kPathBytes] = {};
    };

    // The inflated record of the grid, a block of the program heap, or null.
    uint8_t* ReadRecord(uint32_t gridId, uint32_t* size);
    void ReportInflateError(uint32_t gridId, int result);

    // The Compress module, whose inflater reads the records, stays up while the index lives.
    DepHolder m_modules;
    PolygonSources m_sources;
    Level m_levels[kLevelCount];
    PolygonCache m_cache;
    CritSectionLock m_reportedLock;
    CDynArray<uint32_t> m_reported; // grids whose inflation error was shown
};
