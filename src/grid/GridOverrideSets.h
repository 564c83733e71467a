// The seam between the grid data manager and the override sets that change grids as they enter the
// cache. The Grid module makes its sets through the installed factory when it starts (none until the
// override sets are built) and hands every grid it reads from the files to ApplyToGrid before caching
// it; Grid_ApplyOverrideRecords hands batches of records to AddRecords.
//
// Threads: ApplyToGrid runs on whichever thread missed the cache, for a blob no other thread sees yet;
// AddRecords on the caller's thread. Implementations guard their own state.
#pragma once

#include <cstdint>

class GridBlob;
class GridIndexSet;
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
};

// Makes the module's sets over its index set and opens the override files; null when there are none.
using GridOverrideFactory = GridOverrideSets* (*)(GridIndexSet& indexes);
// Installed before the Grid module starts; null makes no sets.
void SetGridOverrideFactory(GridOverrideFactory factory);
GridOverrideFactory CurrentGridOverrideFactory();
