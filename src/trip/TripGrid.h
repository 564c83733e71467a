// How the trip code reaches the map's grids, and the grid-table helpers of the route engine's records.
//
// Grids are opened through one opener: the grid data manager installs its look-up here
// (Trip_SetGridOpener) once it exists, and without one every grid reads as missing, so every table
// view of it reads the table's default row. The opener answers from any thread; the views it fills
// belong to the caller's thread.
#pragma once

#include <cstdint>

#include "grid/GridRef.h"

// Fills ref with the grid of the id: kGridDone, or kGridNotDone when the grid does not exist.
using TripGridOpener = int (*)(uint32_t gridId, GridRef& ref);

// Null removes the opener.
void Trip_SetGridOpener(TripGridOpener opener);
// kGridNotDone without an opener.
int Trip_OpenGrid(uint32_t gridId, GridRef& ref);

// The micro-degree cell rectangle of a grid id {min longitude, min latitude, max longitude, max
// latitude}: true, or false when the id's level has no index.
using TripGridRectSource = bool (*)(uint32_t gridId, int32_t rect[4]);
// Null restores the grid indexes' answer.
void Trip_SetGridRectSource(TripGridRectSource source);
bool Trip_GridRect(uint32_t gridId, int32_t rect[4]);

// Row i of a view whose rows have the stated length: the view's default row when i is negative or
// past the last row, when the view's index map names no row for it, or when the view's rows have
// another length; else through the index map when the table has one, else row i.
struct MappedArray20 {
    static const uint8_t* At(const GridTableView& view, int32_t i);
};
struct MappedArray12 {
    static const uint8_t* At(const GridTableView& view, int32_t i);
};
struct MappedArray8 {
    static const uint8_t* At(const GridTableView& view, int32_t i);
};

// 1 when a "Link TravelTime" row is empty: both value pairs (bytes 2, 4, 8 and 10) and bytes 14 and
// 15 zero; the other bytes do not count. Else 0.
int LinkTravelTime_IsEmpty(const uint8_t* row);

// Views of "Link Routing" and "Name Info" bound to the grid; kGridNotDone (view unbound, every row the
// default) without a grid.
int GridTableView_BindLinkRouting(GridTableView& view, const GridRef& grid);
int GridTableView_BindNameInfo(GridTableView& view, const GridRef& grid);
