// How the trip code reaches the map's grids, and the grid-table helpers of the route engine's records.
//
// Grids are opened through one opener: the Trip module installs the Grid module's look-up here when it
// starts (Trip_InstallGridOpener; tests and tools may install their own first), and without one every
// grid reads as missing, so every table view of it reads the table's default row. The opener answers from any thread; the views it fills
// belong to the caller's thread.
#pragma once

#include <cstdint>

#include "grid/GridRef.h"

// Fills ref with the grid of the id: kGridDone, or kGridNotDone when the grid does not exist.
using TripGridOpener = int (*)(uint32_t gridId, GridRef& ref);

// Null removes the opener.
void Trip_SetGridOpener(TripGridOpener opener);
// The Trip module's start and stop: installs the opener only when none is installed, true when it is
// now; removes it only when it is still the one installed.
bool Trip_InstallGridOpener(TripGridOpener opener);
void Trip_RemoveGridOpener(TripGridOpener opener);
// The Grid module's look-up (GridRef::Open through the current grid data manager).
int Trip_OpenThroughGridModule(uint32_t gridId, GridRef& ref);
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
