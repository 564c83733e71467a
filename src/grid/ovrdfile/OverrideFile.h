// One override set and its three files (.ovr header and record blocks, .oix entries by grid number,
// .osz block sizes; see OverrideFileFormat.h). A read-only set is a set file found in the override
// directory at start-up; a writable set is opened or created by name for the flow-traffic service,
// which adds records grid by grid and removes a grid's records. Only the records of the current grid
// are in memory: applying a grid selects it and reads its block once; applying the same grid again
// reuses them.
//
// Writing keeps the files consistent after every save, whatever happens next:
//   - a grid's new block goes to a free range (best fit) or the end of .ovr, never over the block the
//     index still names; the old block is released only after the new entry is written, so a failed
//     save leaves the old entry, block, size, header and free list as they were;
//   - the header (record count, next group) is written and every file flushed with each saved grid, so
//     a process that ends without Close leaves every saved grid readable at the next start;
//   - a writable file commits each flush to storage (fsync), so every step the order relies on is on
//     the medium before the next one begins, and the order holds after a power cut too; the folder is
//     committed once a new set's three files exist.
//
// Locks: the set lock (held by every public operation) before the index, block-read and size locks,
// which guard the positioned reads and writes of .oix, .ovr and .osz and are always taken in that order.
// Callers that hold the override list's lock take it before the set lock. All locks are re-entrant.
//
// Failures are results, never exceptions: a set that cannot be opened stays unloaded (it takes no part
// in applying and refuses records); a block that does not parse shows "Bad Override Read in Grid %lu
// Override Index %lu" as a warning and gives the grid no records from this set.
#pragma once

#include <cstdint>
#include <string>

#include "data/DataVersion.h"
#include "dqorutil/CFileStream.h"
#include "dqorutil/CritSectionLock.h"
#include "grid/ovrdfile/OverrideFileFormat.h"
#include "grid/ovrdfile/OverrideFreeList.h"
#include "grid/ovrdfile/OverrideRecordList.h"
#include "grid/ovrdfile/OverrideSources.h"

class GridBlob;

// What GetInfo tells about a set.
struct OverrideFileInfo {
    static constexpr uint32_t kMaxPathChars = 510;

    OverrideHeader header;
    char path[kMaxPathChars + 1] = {};
    bool loaded = false;
    bool writable = false;
};

class OverrideFile {
public:
    static constexpr int kDone = 1;
    static constexpr int kNotDone = 0;
    static constexpr int32_t kNoEntry = -1;
    static constexpr uint32_t kNoGrid = 0xFFFFFFFF;
    static constexpr int64_t kWriteFailed = -1;

    static constexpr const char* kSettingsSection = "Override";
    static constexpr const char* kForceReadKey = "ForceRead";
    static constexpr const char* kBufferWriteSizeKey = "BufferWriteSizeKB";
    static constexpr uint32_t kBytesPerKB = 1024;
    // Pattern buffers that fill a new .oix (8192 entries) and a new .osz.
    static constexpr uint32_t kIndexFillBytes = 98304;
    static constexpr uint32_t kSizeFillBytes = 32768;
    // Entries read at once when a read-only set without .osz looks for the next used entry.
    static constexpr uint32_t kEntryScanBatch = 1024;

    static constexpr const char* kIndexExtension = ".oix";
    static constexpr const char* kSizeExtension = ".osz";
    static constexpr const char* kLoadFailedMessage = "Could not load Override File";
    static constexpr const char* kBadReadMessage = "Bad Override Read in Grid %lu Override Index %lu";

    // Neither opens anything. The set keeps references to the index and the data source, which must
    // outlive it. A path longer than OverrideFileInfo::kMaxPathChars never loads.
    OverrideFile(const char* path, bool writable, const OverrideGridIndex& index, OverrideDataSource& data);
    // Close.
    ~OverrideFile();
    OverrideFile(const OverrideFile&) = delete;
    OverrideFile& operator=(const OverrideFile&) = delete;

    // A read-only set for the .ovr path, loaded; null only when memory runs out.
    static OverrideFile* OpenReadOnly(const char* path, const OverrideGridIndex& index,
                                      OverrideDataSource& data);
    // A writable set: set value 100, the name's first 127 characters, the level mask; then loaded, its
    // three files created when the .ovr file does not exist. Null only when memory runs out.
    static OverrideFile* OpenWritable(const char* path, const char* setName, uint32_t levelMask,
                                      const OverrideGridIndex& index, OverrideDataSource& data);

    // Takes the installed map data's strings and opens (or, for a writable set, creates) the files.
    bool Load();
    bool IsLoaded() const { return m_loaded; }
    bool IsWritable() const { return m_writable; }

    // Makes the grid current and brings its records into memory; false when the set cannot serve it
    // (another level, or an unreadable block).
    bool SelectGrid(uint32_t gridId);
    // Applies the records of the blob's grid and layer, in the order they were added: kDone when the
    // set took part.
    int ApplyToGrid(GridBlob& blob);

    // Stores a batch (writable, loaded sets only; every record of the set's level, else nothing is
    // taken): each record gets the set's next group number and its position in the batch as ID, each
    // run of records of one grid is saved with that grid's stored records. The records of a grid are
    // taken only once that grid is saved: their slots in the batch are emptied (the set destroys
    // them); after a failure the records from the failed grid on stay the caller's, unchanged but for
    // their group and ID. kDone when every grid was saved.
    int AppendRecords(OverrideRecordList& batch);
    // Removes every record of the entry's grid (writable, loaded sets). kDone also for an entry
    // without records; kNotDone for an entry beyond the index.
    int RemoveGrid(uint32_t entry);

    void GetInfo(OverrideFileInfo* out);
    // Closes the files and deletes those that exist. kDone.
    int DeleteFiles();
    // Writes a loaded writable set's header, closes the files and forgets the free ranges. kDone when
    // the header and every file reached storage and closed.
    int Close();

    // For diagnostics and tests: the state as it is now, read under the set lock.
    OverrideHeader Header();
    uint32_t EntryCount();
    uint32_t EndOffset();
    OverrideFreeList FreeRanges();
    // Blocks read from .ovr since the set was made.
    uint32_t BlockReads();

private:
    struct Current {
        int32_t entry = kNoEntry;
        uint32_t gridId = kNoGrid; // layer bits cleared
        uint32_t offset = 0;
        uint32_t count = 0;
        uint32_t blockSize = 0;
    };
    // Where a written block went: a free range, or the end of .ovr.
    struct Placement {
        int32_t freeRange = OverrideFreeList::kNoRange;
        uint32_t offset = 0;
        uint32_t size = 0;
    };

    bool OpenFiles();
    bool OpenExisting();
    bool IsAccepted() const;
    bool CreateFiles();
    bool FillFile(CFileStream* file, const uint8_t* pattern, uint32_t patternBytes, uint64_t total);
    // False when a file's last flush (a commit to storage for a writable one) or its close failed.
    bool CloseFiles();
    void DeleteCreatedFiles();
    void ClearCurrent();
    void DropRecords();

    bool ReadEntry(uint32_t entry, OverrideIndexEntry* out);
    bool WriteEntry(uint32_t entry, const OverrideIndexEntry& value);
    bool ReadSize(uint32_t entry, uint32_t* size);
    bool WriteSize(uint32_t entry, uint32_t size);
    bool WriteHeader();
    // The distance from the entry's block to the next used entry's block or the end of .ovr.
    bool SizeFromNextEntry(uint32_t entry, uint32_t offset, uint32_t* size);

    bool ReadBlock();
    bool ParseBlock(const uint8_t* bytes, uint32_t size);
    // Starts filling the grid of a record: its entry, its stored count and block size.
    bool BeginGrid(uint32_t gridId);
    bool SaveCurrentGrid(bool dropOldBytes);
    // Saves the current grid, whose records are the batch's [first, end); once saved they are the
    // set's, and their slots in the batch are emptied.
    bool SaveRunAndTakeIt(OverrideRecordList& batch, uint32_t first, uint32_t end);
    // Forgets the records in memory without destroying them: they are still the batch's.
    void LendRecordsBack();
    // The entry and its size, with the header before them when the record count grew and after them
    // when it fell.
    bool WriteEntryInOrder(uint32_t entry, const OverrideIndexEntry& value, uint32_t size, bool countRaised);
    // Writes the old bytes and the records in memory; the block's offset or kWriteFailed. Nothing is
    // taken from the free list or the end until CommitPlacement.
    int64_t WriteBlock(const uint8_t* oldBytes, uint32_t oldSize, Placement* placement);
    bool WriteRecords();
    void CommitPlacement(const Placement& placement);
    void FreeBlock(uint32_t offset, uint32_t size);
    // The range lies behind the header and within the end offset.
    bool IsInsideBlocks(uint32_t offset, uint32_t size) const;

    std::string m_path;
    std::string m_indexPath;
    std::string m_sizePath;
    bool m_pathFits;
    bool m_writable;
    bool m_loaded = false;
    const OverrideGridIndex& m_index;
    OverrideDataSource& m_data;
    DataVersionInfo m_installed;

    OverrideHeader m_header;
    CFileStream* m_ovr = nullptr;
    CFileStream* m_oix = nullptr;
    CFileStream* m_osz = nullptr;
    uint32_t m_endOffset = 0;
    uint32_t m_entryCount = 0;

    Current m_current;
    OverrideRecordList m_records;
    bool m_dirty = false;
    OverrideFreeList m_free;
    uint32_t m_writeBufferBytes;
    uint32_t m_blockReads = 0;

    CritSectionLock m_setLock;
    CritSectionLock m_indexLock;
    CritSectionLock m_blockLock;
    CritSectionLock m_sizeLock;
};
