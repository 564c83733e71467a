// The Grid module's list of override sets. At start every non-empty ".ovr" file of the override
// directory becomes a read-only set, in the order of the files' last-write times; later the
// flow-traffic service opens writable sets by name, adds batches of records to them, removes a grid's
// records and deletes sets with their files. Every grid blob built for the grid cache gets all sets
// applied (ApplyToGrid) before anyone reads it: sets in index order, records in the order they were
// added.
//
// A set's index is its position in the list and never changes: a deleted set leaves an empty slot,
// and new sets are appended. An unloaded set keeps its slot and its name but takes no part.
//
// Locks: the list's lock (re-entrant) is held for the whole of every operation, so a blob is never
// half-applied while a set changes; each set's own locks are taken inside it (list, then set, then the
// set's file locks). Nothing fails loudly: results are counts, indexes, kDone or kNotDone.
#pragma once

#include <cstdint>

#include "dqorutil/CNarrowString.h"
#include "dqorutil/LockedPtrArray.h"
#include "grid/ovrdfile/OverrideFile.h"

class GridBlob;

class GridOverrides : public LockedPtrArray<OverrideFile> {
public:
    static constexpr uint32_t kGrowBy = 32;
    static constexpr int32_t kNoSet = -1;
    static constexpr const char* kSetExtension = ".ovr";
    // "y/m/d-h:m:s", the listing's last-write time of a set file.
    static constexpr const char* kTimeFormat = "%d/%d/%d-%d:%d:%d";

    // The sets take their grid numbers from the index and the installed map data from the source;
    // both must outlive the list.
    explicit GridOverrides(const OverrideGridIndex& index,
                           OverrideDataSource& data = ProgramOverrideDataSource());
    // Closes every set.
    ~GridOverrides() override = default;

    // Opens the set files of the override directory (GetOverrideDirectory); the number of elements.
    int32_t LoadAll();
    // The same for a directory given.
    int32_t LoadDirectory(const char* directory);
    // The index of the last set with this name when its level mask is the one asked for (-1 when it
    // differs); otherwise a writable set at directory\name, opened or created, appended: its index,
    // or -1 when it could not be loaded.
    int32_t OpenSet(const char* directory, const char* setName, uint32_t levelMask);
    // The batch goes to the writable set of the index (see OverrideFile::AppendRecords); kNotDone for
    // a read-only set, an empty slot or an index outside the list.
    int AddRecords(OverrideRecordList& batch, int32_t setIndex);
    // The entry's records leave the writable set of the index.
    int RemoveGrid(uint32_t entry, int32_t setIndex);
    // Deletes the files of the first set with exactly this path and closes it; its slot stays empty.
    int DeleteSet(const char* path);
    // Applies every set to the blob; the number of sets that took part.
    int32_t ApplyToGrid(GridBlob& blob);

    // The chronological key of a listing's time text; texts that do not parse sort first.
    static int64_t TimeKey(const char* text);

private:
    // The set of a valid index with a writable set in its slot, else null.
    OverrideFile* WritableAt(int32_t setIndex);
    bool HasSetAt(const char* path);

    const OverrideGridIndex& m_index;
    OverrideDataSource& m_data;
};

// The override directory with a trailing backslash: the setting Directories\Overrides names another
// key of the section "Directories" (default "LRInfoDir"; "RuntimeDir" is the program's directory),
// whose folder it is. Empty when it is not set.
CNarrowString GetOverrideDirectory();
