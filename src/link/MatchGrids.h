// The grids map matching searches, prepared once per grid blob: every link of the walk the candidate
// collection makes over the grid (a level's rows in order, on levels 1-3 each row's run of layer-1
// links), with its bounding box, end nodes, attributes and polyline, and a bucket index over the boxes.
// A fix then finds the links that meet its search box without binding a table view or decoding a shape,
// which the collection would otherwise do for every link of every nearby grid at every fix.
//
// The cache holds a few prepared grids with their blobs (the most recently used kept), so a blob it holds
// is never replaced underneath it; a grid read anew (a reload, an override) is a new blob and is prepared
// again. Memory pressure (event 36) empties it.
//
// Threads: any thread may ask; one lock guards the list for a look-up or an insertion, and a prepared
// grid is read-only and reference-counted, so a caller keeps using one the cache has let go. Preparing
// happens outside the lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "grid/GridRef.h"
#include "link/MapMatch.h"
#include "link/NearestLink.h"

// What the candidate records take from a link's tables.
struct MatchLinkAttributes {
    int32_t roadClass = 0;    // high nibble of Link Base byte 4
    int32_t form = 0;         // Link Base byte 5 >> 5
    uint8_t jurisdiction = 0; // Link Jurisdiction byte 0
    uint8_t named = 0;        // a name count, or a route number
};
MatchLinkAttributes Link_ReadMatchAttributes(const GridRef& grid, uint16_t link);
// A segment's length as the candidates carry it: great-circle miles x 1200, truncated.
uint32_t Link_MatchSegmentLength(GeoPoint a, GeoPoint b);

// One segment of a prepared link, measured both ways as the candidates and the choice measure it.
// Each direction's angle and metres stand together, as a candidate holds them.
struct MatchSegmentMeasures {
    uint32_t length;     // Link_MatchSegmentLength
    double angleAlong;   // Link_SegmentAngle from point i to i + 1
    double metresAlong;  // GeoDistance in metres from point i to i + 1
    double angleAgainst; // and back
    double metresAgainst;
};

// One link as the walk over its grid meets it.
struct MatchWalkLink {
    uint16_t link;
    uint8_t directions; // Link Base bits 0x18 >> 3
    uint8_t fromListed; // the end node is a row of Node Coords
    uint8_t toListed;
    MatchLinkAttributes attributes;
    GeoPoint from; // Node Coords of the end nodes (the table's default for an unlisted one)
    GeoPoint to;
    GridRect box; // of the polyline
    uint32_t firstPoint;
    uint32_t pointCount;
};

class MatchGrid {
public:
    static constexpr uint32_t kBuckets = 32; // a side of the bucket index

    // Prepares the grid of a row id; no rows when its row grid lacks Link Base.
    MatchGrid(uint32_t rowId, const GridRef& rowGrid, const GridRef& linkGrid);
    // Through Release only (HeapDelete needs it public).
    ~MatchGrid() = default;
    MatchGrid(const MatchGrid&) = delete;
    MatchGrid& operator=(const MatchGrid&) = delete;

    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    bool Complete() const { return m_complete; } // false when memory ran out while preparing
    bool HasRows() const { return m_hasRows; }
    uint32_t RowCount() const { return m_rowCount; }
    uint32_t LinkCount() const { return m_linkCount; }
    uint32_t LinkGridId() const { return m_linkGridId; }
    const GridRef& RowGrid() const { return m_rowGrid; }
    const GridRef& LinkGrid() const { return m_linkGrid; }
    const CDynArray<GeoPoint>& Nodes() const { return m_nodes; }
    const MatchWalkLink& Walk(uint32_t i) const { return m_walk.AtOrDefault(i); }
    const GeoPoint* Points(const MatchWalkLink& w) const { return m_points.Data() + w.firstPoint; }
    // Segment i of the link's polyline measured at i.
    const MatchSegmentMeasures* Measures(const MatchWalkLink& w) const {
        return m_measures.Data() + w.firstPoint;
    }
    // The candidate record of the link at a walk position: its grid, link, attributes and `measured`
    // set, every other field zero (MapMatch.h; the walk's candidates are built from it).
    const MatchCandidate& Record(uint32_t i) const { return m_records.AtOrDefault(i); }
    // The walk positions whose boxes may meet the rectangle, ascending, into out (emptied first).
    void Near(const GridRect& r, CDynArray<uint32_t>& out) const;

private:
    bool Prepare(const GridRef& rowGrid, const GridRef& linkGrid);
    bool Index();
    void BucketSpan(const GridRect& r, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) const;

    std::atomic<int32_t> m_refs{1};
    GridRef m_rowGrid;
    GridRef m_linkGrid;
    uint32_t m_linkGridId = 0;
    bool m_complete = true;
    bool m_hasRows = false;
    uint32_t m_rowCount = 0;
    uint32_t m_linkCount = 0;
    CDynArray<GeoPoint> m_nodes;
    CDynArray<MatchWalkLink> m_walk;
    CDynArray<MatchCandidate> m_records; // of the walk, position by position
    CDynArray<GeoPoint> m_points;
    CDynArray<MatchSegmentMeasures> m_measures; // of the segment starting at the point of the same index
    GridRect m_extent;
    CDynArray<uint32_t> m_bucketStart; // kBuckets^2 + 1 offsets into m_bucketItems
    CDynArray<uint32_t> m_bucketItems;
};

// The prepared grid of a row id (a level-0 grid, or a layer-2 grid of levels 1-3 whose layer-1 twin holds
// the links), with one reference for the caller; null when memory ran out.
MatchGrid* Link_GetMatchGrid(uint32_t rowId, const NearestLinkSources& sources);
// Lets every prepared grid go (memory pressure).
void Link_ClearMatchGrids();
