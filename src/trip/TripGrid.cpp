/*
 * Opens map grids and looks up their cell rectangles through two replaceable function pointers,
 * and checks a table view before one of its rows is read or a grid is bound to it. Both pointers
 * are process-wide atomics that can be swapped at run time. Changing the opener also clears the
 * shared RouteGraphCache, whose graphs came through the former opener. The row helpers compare the
 * record length first, so code that reads fixed offsets gets the default record instead of a row
 * of another length.
 */
#include "trip/TripGrid.h"

#include <atomic>

#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridSchema.h"
#include "grid/LinkTravelTimeRecord.h"
#include "trip/route/RouteGraphCache.h"

namespace {

constexpr uint32_t kRows20 = 20;
constexpr uint32_t kRows12 = 12;
constexpr uint32_t kRows8 = 8;

std::atomic<TripGridOpener> g_opener{nullptr};
std::atomic<TripGridRectSource> g_rectSource{nullptr};

// The cell of the id in the index of its level (the Grid module's current index set).
bool IndexGridRect(uint32_t gridId, int32_t rect[4]) {
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* index = indexes ? indexes->ForLevel(gridId) : nullptr;
    GridRect cell;
    // rect is written only after the look-up succeeded, so the caller's values survive a false.
    if (!index || !index->GetGridRect(gridId, &cell)) return false;
    rect[0] = cell.minX;
    rect[1] = cell.minY;
    rect[2] = cell.maxX;
    rect[3] = cell.maxY;
    return true;
}

const uint8_t* RowOfLength(const GridTableView& view, int32_t i, uint32_t length) {
    // A view with 16-byte rows asked through MappedArray20 gives its default record whatever i is.
    if (view.RecordLength() != length) return view.DefaultRecord();
    return view.GetItem(i);
}

int BindAs(GridTableView& view, uint32_t tableId, const GridRef& grid) {
    if (view.GetTableId() != tableId) return kGridNotDone;
    return grid.BindTable(view);
}

} // namespace

void Trip_SetGridOpener(TripGridOpener opener) {
    // Stored before the cache is cleared: the other way round, a graph built in between would
    // still come from the old opener and stay.
    g_opener.store(opener, std::memory_order_release);
    // The kept route graphs were read through the old opener; their grids are let go.
    if (RouteGraphCache* graphs = RouteGraphCache::Shared()) graphs->Clear();
}

bool Trip_InstallGridOpener(TripGridOpener opener) {
    TripGridOpener none = nullptr;
    // A failed exchange writes the installed opener into none, which is dropped; the kept graphs
    // still fit that opener, so they stay.
    if (!g_opener.compare_exchange_strong(none, opener, std::memory_order_acq_rel)) return false;
    if (RouteGraphCache* graphs = RouteGraphCache::Shared()) graphs->Clear();
    return true;
}

void Trip_RemoveGridOpener(TripGridOpener opener) {
    if (!g_opener.compare_exchange_strong(opener, nullptr, std::memory_order_acq_rel)) return;
    if (RouteGraphCache* graphs = RouteGraphCache::Shared()) graphs->Clear();
}

int Trip_OpenThroughGridModule(uint32_t gridId, GridRef& ref) {
    return ref.Open(gridId) ? kGridDone : kGridNotDone;
}

void Trip_SetGridRectSource(TripGridRectSource source) {
    g_rectSource.store(source, std::memory_order_release);
}

bool Trip_GridRect(uint32_t gridId, int32_t rect[4]) {
    TripGridRectSource source = g_rectSource.load(std::memory_order_acquire);
    // Works on the copy loaded once above, so a source removed meanwhile by another thread cannot
    // turn into a null call here.
    return (source ? source : IndexGridRect)(gridId, rect);
}

int Trip_OpenGrid(uint32_t gridId, GridRef& ref) {
    TripGridOpener opener = g_opener.load(std::memory_order_acquire);
    if (opener == nullptr) {
        // Emptied, so that a ref reused from an earlier open does not go on showing the former
        // grid.
        ref.SetBlob(nullptr);
        return kGridNotDone;
    }
    return opener(gridId, ref);
}

const uint8_t* MappedArray20::At(const GridTableView& view, int32_t i) {
    return RowOfLength(view, i, kRows20);
}

const uint8_t* MappedArray12::At(const GridTableView& view, int32_t i) {
    return RowOfLength(view, i, kRows12);
}

const uint8_t* MappedArray8::At(const GridTableView& view, int32_t i) {
    return RowOfLength(view, i, kRows8);
}

int LinkTravelTime_IsEmpty(const uint8_t* row) {
    return row == nullptr || !TravelTime::HasData(row) ? 1 : 0;
}

int GridTableView_BindLinkRouting(GridTableView& view, const GridRef& grid) {
    return BindAs(view, GridTableId::kLinkRouting, grid);
}

int GridTableView_BindNameInfo(GridTableView& view, const GridRef& grid) {
    return BindAs(view, GridTableId::kNameInfo, grid);
}
