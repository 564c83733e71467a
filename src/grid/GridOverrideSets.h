// The seam between the grid data manager and the override sets that change grids as they enter the
// cache. The Grid module makes its sets through the installed factory when it starts (by default the
// override files of the override folder, `GridOverrides`, over the module's index set) and hands every
// grid it reads from the files to ApplyToGrid before caching it; Grid_ApplyOverrideRecords hands
// batches of records to AddRecords. Tests install sets of their own.
//
// Threads: ApplyToGrid runs on whichever thread missed the cache, for a blob no other thread sees yet;
// AddRecords on the caller's thread. Implementations guard their own state.
#pragma once

#include <cstdint>

class GridBlob;
class GridIndexSet;
class GridOverrides;
class OverrideRecordList;

class GridOverrideSets {
public:
    virtual ~GridOverrideSets() = default;
    // Applies every set to a grid read from the files.
    virtual void ApplyToGrid(GridBlob& blob) = 0;
    // Takes the batch over into the set of that index (negative: the own writable set); a non-zero
    // result when it was taken.
    virtual int AddRecords(OverrideRecordList& records, int32_t setIndex) = 0;
    virtual bool HasOwnWritableSet() const = 0;
    // The list of override files behind the sets (for opening, emptying and deleting sets), or null.
    virtual GridOverrides* List() { return nullptr; }
};

// Makes the module's sets over its index set and opens the override files; null when there are none.
using GridOverrideFactory = GridOverrideSets* (*)(GridIndexSet& indexes);
// Installed before the Grid module starts; null restores the default, MakeFileOverrideSets.
void SetGridOverrideFactory(GridOverrideFactory factory);
GridOverrideFactory CurrentGridOverrideFactory();
// The override files of the override folder over the index set (GridOverrides::LoadAll), with no own
// writable set; null when memory runs out.
GridOverrideSets* MakeFileOverrideSets(GridIndexSet& indexes);
