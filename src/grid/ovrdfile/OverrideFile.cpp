/*
 * Stores one override set in three files: blocks of records behind a header, an index with an
 * entry per grid, and the size of each grid's block. Reading selects a grid, finds its block
 * through the entry, parses the records into m_records and applies those of the blob's exact grid.
 * Writing never changes a block in place: the old bytes and the new records go to a free range or
 * the end, then the entry is switched over and the old space released. m_current and m_records
 * describe the one grid in hand and are shared by both paths, under the set's lock.
 */
#include "grid/ovrdfile/OverrideFile.h"

#include <cstdlib>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CPathName.h"
#include "dqorutil/FileFunctions.h"
#include "grid/GridBlob.h"
#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "grid/GridMessages.h"
#include "grid/ovrdfile/OverrideKinds.h"
#include "platform/fs/DeviceFiles.h"

using namespace OverrideFormat;

namespace {

constexpr const char* kBlockTag = "OverrideBlock";
// Offsets and sizes are stored in 32 bits, so sums are formed in 64 bits and checked against this.
constexpr uint32_t kMaxOffset = UINT32_MAX;

// The path with the extension of its file name replaced (or added).
std::string WithExtension(const std::string& path, const char* extension) {
    CWideString wide, ext;
    wide.AssignNarrow(path.c_str());
    ext.AssignNarrow(extension);
    CPathName name(wide);
    name.SetExtension(ext);
    return name.GetDirectory(true).GetNarrowText();
}

// Also false when there is no file system, so a caller can't tell that from a missing file.
bool IsFile(const std::string& path) {
    CFileSystem* fs = File_GetFileSystem();
    return fs && fs->IsFileNarrow(path.c_str());
}

// True when the last bytes reached storage and the file closed: a writable stream commits each flush,
// so a failure here means bytes the caller counts as written may not be on the medium.
bool CloseStream(CFileStream*& stream) {
    // A stream that was not opened counts as closed, which lets CloseFiles run on a set that was
    // opened halfway. The pointer is cleared below even after a failure, so a stream is not closed
    // twice.
    if (stream == nullptr) return true;
    const bool flushed = File_Flush(stream) == 0;
    const bool closed = File_Close(stream) == 1;
    stream = nullptr;
    return flushed && closed;
}

// The names of files just made survive a power cut only once their folder is committed.
bool CommitFolderOf(const std::string& path) {
    std::string host;
    return platform::fs::ToHostPath(path.c_str(), &host) && platform::fs::SyncFolderOf(host) == 0;
}

// Seek and read share the stream's position, so two threads must not use one stream at once; the
// callers' locks see to that. A short read counts as a failure.
bool ReadAt(CFileStream* stream, uint64_t offset, void* buffer, uint32_t bytes) {
    if (stream == nullptr || File_Seek(stream, int64_t(offset), kSeekStart) != 0) return false;
    return File_Read(stream, buffer, bytes, 1) == bytes;
}

bool WriteAt(CFileStream* stream, uint64_t offset, const void* buffer, uint32_t bytes) {
    if (stream == nullptr || File_Seek(stream, int64_t(offset), kSeekStart) != 0) return false;
    return File_Write(stream, buffer, bytes) == bytes;
}

// Without a stream this is a failure, while CloseStream takes the same case as success: here there
// were bytes to commit.
bool Flush(CFileStream* stream) {
    return stream != nullptr && File_Flush(stream) == 0;
}

// The size of an open stream when it fits the 32-bit offsets of the files.
bool SizeOf(CFileStream* stream, uint32_t* size) {
    const int64_t bytes = File_GetSize(stream);
    if (bytes < 0 || uint64_t(bytes) > kMaxOffset) return false;
    *size = uint32_t(bytes);
    return true;
}

// The write buffer: the setting's absolute value in kilobytes, read once per set.
uint32_t WriteBufferBytes() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return 0;
    // The arithmetic is done in 64 bits and cut to 32 at the end, so a huge setting can't wrap to
    // a small buffer. Settings of -64 and 64 mean the same.
    const int64_t kb =
        std::llabs(int64_t(store->GetInt(OverrideFile::kSettingsSection, OverrideFile::kBufferWriteSizeKey)));
    const int64_t bytes = kb * OverrideFile::kBytesPerKB;
    return bytes > int64_t(kMaxOffset) ? kMaxOffset : uint32_t(bytes);
}

struct BlockBuffer {
    // At least one byte is asked for, so a null pointer means that the allocation failed, even for
    // a size of 0.
    explicit BlockBuffer(uint32_t size)
        : bytes(static_cast<uint8_t*>(AllocBlock(size ? size : 1, kBlockTag, true, false))) {}
    ~BlockBuffer() { ProgramFree(bytes); }
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    uint8_t* bytes;
};

} // namespace

OverrideFile::OverrideFile(const char* path, bool writable, const OverrideGridIndex& index,
                           OverrideDataSource& data)
    : m_path(path ? path : ""), m_writable(writable), m_index(index), m_data(data),
      m_writeBufferBytes(WriteBufferBytes()) {
    // A path too long for OverrideFileInfo would be cut there and no longer match in the list's
    // searches. OpenFiles refuses such a set, so it stays unloaded.
    m_pathFits = !m_path.empty() && m_path.size() <= OverrideFileInfo::kMaxPathChars;
    if (m_pathFits) {
        m_indexPath = WithExtension(m_path, kIndexExtension);
        m_sizePath = WithExtension(m_path, kSizeExtension);
    }
}

// Close also writes the header of a loaded writable set, so destroying a set can still touch its
// files.
OverrideFile::~OverrideFile() {
    Close();
}

OverrideFile* OverrideFile::OpenReadOnly(const char* path, const OverrideGridIndex& index,
                                         OverrideDataSource& data) {
    OverrideFile* set = HeapNew<OverrideFile>(path, false, index, data);
    // The result of Load is not passed on: the caller gets the set either way and asks IsLoaded.
    // Null means that no set could be made.
    if (set) set->Load();
    return set;
}

OverrideFile* OverrideFile::OpenWritable(const char* path, const char* setName, uint32_t levelMask,
                                         const OverrideGridIndex& index, OverrideDataSource& data) {
    OverrideFile* set = HeapNew<OverrideFile>(path, true, index, data);
    if (set == nullptr) return nullptr;
    // These fields must be set before Load, because CreateFiles takes the number of entries from
    // the level mask and writes the header as it stands. For a file that exists, OpenExisting
    // decodes the stored header into the same object.
    set->m_header.setValue = kSetValue;
    set->m_header.levelMask = levelMask;
    OverrideHeader::SetText(set->m_header.setName, setName);
    set->Load();
    return set;
}

// ---- opening ----

bool OverrideFile::Load() {
    CLockGuard set(m_setLock);
    OverrideDataSource::MapStrings strings{};
    // Without the installed map's strings a set can't be checked against the map, so it is left
    // unloaded before a file is touched.
    if (!m_data.GetMapStrings(strings)) {
        m_loaded = false;
        GridLogMessage("%s", kLoadFailedMessage);
        return false;
    }
    for (uint32_t i = 0; i < kMapStringCount; ++i)
        OverrideHeader::SetText(m_header.mapStrings[i], strings[i]);
    // The record is built from the strings in the order 1, 3, 2.
    DataVersion::Build(m_installed, m_header.mapStrings[0], m_header.mapStrings[2], m_header.mapStrings[1]);
    m_loaded = OpenFiles();
    return m_loaded;
}

bool OverrideFile::OpenFiles() {
    // Drops the state of an earlier opening first, so the entry count, end offset and records
    // can't come from another run.
    CloseFiles();
    m_header.recordCount = 0;
    m_header.nextGroup = 0;
    if (!m_pathFits) return false;
    // A missing file is created for a writable set, while a read-only set just fails to load.
    if (!IsFile(m_path)) return m_writable && CreateFiles();
    if (OpenExisting()) return true;
    CloseFiles();
    return false;
}

// Runs after the header is decoded and compares the version built from its strings with
// m_installed. The set must match the map and be in its date range; when either fails, the
// force-read setting can still let it in.
bool OverrideFile::IsAccepted() const {
    DataVersionInfo made;
    DataVersion::Build(made, m_header.mapStrings[0], m_header.mapStrings[2], m_header.mapStrings[1]);
    if (DataVersion::Equals(made, m_installed) && m_header.IsInDateRange(m_data.Today())) return true;
    return Config_GetBool(kSettingsSection, kForceReadKey);
}

// A read-only set never writes, so its files are opened for reading only; it takes its block sizes
// from the .osz file when there is one.
bool OverrideFile::OpenExisting() {
    // Even a writable set is opened for reading at first, so a file that is refused by the checks
    // below has not been opened for update.
    m_ovr = File_OpenA(m_path.c_str(), kOpenRead, kKindBinary);
    if (m_ovr == nullptr || !SizeOf(m_ovr, &m_endOffset)) return false;
    uint8_t bytes[kHeaderBytes];
    // A file shorter than a header fails here, so from now on m_endOffset is at least
    // kHeaderBytes.
    if (!ReadAt(m_ovr, 0, bytes, kHeaderBytes)) return false;
    m_header.Decode(bytes);
    if (!IsAccepted()) return false;

    if (!IsFile(m_indexPath)) return false;
    m_oix = File_OpenA(m_indexPath.c_str(), kOpenRead, kKindBinary);
    uint32_t indexBytes = 0;
    if (m_oix == nullptr || !SizeOf(m_oix, &indexBytes)) return false;
    // The division drops a partial entry at the end of the index, so each number below
    // m_entryCount has a whole entry.
    m_entryCount = indexBytes / kEntryBytes;

    // A read-only set can do without the size file, because ReadBlock then works sizes out from
    // the entries. A writable set needs it: its blocks move to free ranges, after which their
    // order no longer follows the entries.
    if (!IsFile(m_sizePath)) return !m_writable;
    if (!m_writable) {
        m_osz = File_OpenA(m_sizePath.c_str(), kOpenRead, kKindBinary);
        return m_osz != nullptr;
    }
    m_osz = File_OpenA(m_sizePath.c_str(), kOpenUpdate, kKindBinary);
    if (m_osz == nullptr) return false;
    // The reading streams are closed before the same files are opened again for update.
    CloseStream(m_oix);
    CloseStream(m_ovr);
    m_oix = File_OpenA(m_indexPath.c_str(), kOpenUpdate, kKindBinary);
    m_ovr = File_OpenA(m_path.c_str(), kOpenUpdate, kKindBinary);
    return m_oix != nullptr && m_ovr != nullptr;
}

bool OverrideFile::FillFile(CFileStream* file, const uint8_t* pattern, uint32_t patternBytes,
                            uint64_t total) {
    // Writes the pattern over and over and cuts the last piece: a total of 25 bytes with a pattern
    // of 10 goes out as 10, 10 and 5. A total of 0 writes nothing and just flushes.
    while (total > 0) {
        const uint32_t n = total < patternBytes ? uint32_t(total) : patternBytes;
        if (File_Write(file, pattern, n) != n) return false;
        total -= n;
    }
    return Flush(file);
}

bool OverrideFile::CreateFiles() {
    // The locks are taken in the order index, block, size, the same as in SaveCurrentGrid. Another
    // order in one of them could make two threads wait for each other.
    CLockGuard index(m_indexLock);
    CLockGuard block(m_blockLock);
    CLockGuard size(m_sizeLock);
    m_entryCount = m_index.GridCount(m_header.levelMask);
    bool ok = false;
    // The loop runs once; it is there so that each failing step can break out to the common
    // clean-up below.
    do {
        m_ovr = File_OpenA(m_path.c_str(), kOpenWrite, kKindBinary);
        uint8_t header[kHeaderBytes];
        m_header.Encode(header);
        if (m_ovr == nullptr || File_Write(m_ovr, header, kHeaderBytes) != kHeaderBytes) break;
        // The file is closed before the others are made, so a header that didn't reach storage
        // stops the creation here.
        if (!CloseStream(m_ovr)) break;
        m_endOffset = kHeaderBytes;

        BlockBuffer pattern(kIndexFillBytes);
        if (pattern.bytes == nullptr) break;
        uint8_t entry[kEntryBytes];
        OverrideIndexEntry::Empty().Encode(entry);
        // FillFile starts again at the front of the pattern, so kIndexFillBytes must be a multiple
        // of kEntryBytes, or the entries after the first pattern would be shifted.
        for (uint32_t at = 0; at + kEntryBytes <= kIndexFillBytes; at += kEntryBytes)
            std::memcpy(pattern.bytes + at, entry, kEntryBytes);
        m_oix = File_OpenA(m_indexPath.c_str(), kOpenWrite, kKindBinary);
        if (m_oix == nullptr ||
            !FillFile(m_oix, pattern.bytes, kIndexFillBytes, uint64_t(m_entryCount) * kEntryBytes) ||
            !CloseStream(m_oix))
            break;

        // The index pattern's buffer is used again, so kSizeFillBytes must not be larger than
        // kIndexFillBytes. A size of 0 goes with an entry without records.
        std::memset(pattern.bytes, 0, kSizeFillBytes);
        m_osz = File_OpenA(m_sizePath.c_str(), kOpenWrite, kKindBinary);
        if (m_osz == nullptr ||
            !FillFile(m_osz, pattern.bytes, kSizeFillBytes, uint64_t(m_entryCount) * kSizeBytes) ||
            !CloseStream(m_osz))
            break;
        // A set whose .osz name is lost could never be opened again, so the three names are committed
        // before any record relies on them.
        if (!CommitFolderOf(m_path)) break;

        // The streams so far were opened for writing from scratch; the set's later reads and
        // writes need streams opened for update.
        m_ovr = File_OpenA(m_path.c_str(), kOpenUpdate, kKindBinary);
        m_oix = File_OpenA(m_indexPath.c_str(), kOpenUpdate, kKindBinary);
        m_osz = File_OpenA(m_sizePath.c_str(), kOpenUpdate, kKindBinary);
        ok = m_ovr && m_oix && m_osz;
    } while (false);
    if (ok) return true;
    // Half-made files would keep the name from ever being created again (a set without .osz is
    // refused), so they go.
    CloseFiles();
    DeleteCreatedFiles();
    return false;
}

void OverrideFile::DeleteCreatedFiles() {
    CFileSystem* fs = File_GetFileSystem();
    if (fs == nullptr) return;
    // A path that was not built is empty and is skipped. A file that can't be deleted doesn't stop
    // the others and is not reported.
    for (const std::string* path : {&m_path, &m_indexPath, &m_sizePath})
        if (!path->empty() && fs->IsFileNarrow(path->c_str())) fs->DeleteFileNarrow(path->c_str());
}

bool OverrideFile::CloseFiles() {
    bool closed = CloseStream(m_ovr);
    // The call stands before the && so that each stream is closed even when an earlier one failed.
    closed = CloseStream(m_oix) && closed;
    closed = CloseStream(m_osz) && closed;
    // m_header is left alone, so a closed set still has its name for searches in the list. With
    // m_loaded false and no entries, later reads and writes are turned away.
    ClearCurrent();
    DropRecords();
    m_dirty = false;
    m_loaded = false;
    m_entryCount = 0;
    m_endOffset = 0;
    return closed;
}

// AppendRecords depends on a cleared m_current having the entry kNoEntry, which tells it that
// there is no earlier run to save.
void OverrideFile::ClearCurrent() {
    m_current = Current{};
}

// Destroys the records, so it must not run while m_records holds records that a batch still owns.
// LendRecordsBack is for that case.
void OverrideFile::DropRecords() {
    m_records.ClearFrom(0);
}

// ---- entries, sizes and the header ----

bool OverrideFile::ReadEntry(uint32_t entry, OverrideIndexEntry* out) {
    // The file locks are taken again here by a thread that may hold them already, as in
    // SaveCurrentGrid, so they have to be re-entrant.
    CLockGuard index(m_indexLock);
    uint8_t bytes[kEntryBytes];
    if (!ReadAt(m_oix, uint64_t(entry) * kEntryBytes, bytes, kEntryBytes)) return false;
    out->Decode(bytes);
    return true;
}

bool OverrideFile::WriteEntry(uint32_t entry, const OverrideIndexEntry& value) {
    CLockGuard index(m_indexLock);
    uint8_t bytes[kEntryBytes];
    value.Encode(bytes);
    // Flushed at once, because SaveCurrentGrid counts on the entry being stored before its next
    // write begins.
    return WriteAt(m_oix, uint64_t(entry) * kEntryBytes, bytes, kEntryBytes) && Flush(m_oix);
}

bool OverrideFile::ReadSize(uint32_t entry, uint32_t* size) {
    CLockGuard lock(m_sizeLock);
    uint8_t bytes[kSizeBytes];
    if (!ReadAt(m_osz, uint64_t(entry) * kSizeBytes, bytes, kSizeBytes)) return false;
    *size = LoadU32(bytes);
    return true;
}

bool OverrideFile::WriteSize(uint32_t entry, uint32_t size) {
    CLockGuard lock(m_sizeLock);
    uint8_t bytes[kSizeBytes];
    StoreU32(bytes, size);
    return WriteAt(m_osz, uint64_t(entry) * kSizeBytes, bytes, kSizeBytes) && Flush(m_osz);
}

bool OverrideFile::WriteHeader() {
    CLockGuard block(m_blockLock);
    uint8_t bytes[kHeaderBytes];
    m_header.Encode(bytes);
    return WriteAt(m_ovr, 0, bytes, kHeaderBytes) && Flush(m_ovr);
}

// Used when there is no size file, and correct while the blocks lie in the order of their entries
// without gaps. If entry 3 is at 1000, entry 4 is empty and entry 5 is at 1600, the size of block
// 3 is 600. The last block reaches to m_endOffset.
bool OverrideFile::SizeFromNextEntry(uint32_t entry, uint32_t offset, uint32_t* size) {
    CLockGuard index(m_indexLock);
    uint32_t next = m_endOffset;
    uint8_t bytes[kEntryScanBatch * kEntryBytes];
    // Entries are read in batches, so a long stretch of empty ones takes few reads. The loop ends
    // as soon as a later block has moved next away from the end of the file.
    for (uint32_t first = entry + 1; first < m_entryCount && next == m_endOffset;) {
        const uint32_t n = m_entryCount - first < kEntryScanBatch ? m_entryCount - first : kEntryScanBatch;
        if (!ReadAt(m_oix, uint64_t(first) * kEntryBytes, bytes, n * kEntryBytes)) return false;
        for (uint32_t i = 0; i < n; ++i) {
            OverrideIndexEntry e;
            e.Decode(*reinterpret_cast<const uint8_t(*)[kEntryBytes]>(bytes + i * kEntryBytes));
            if (!e.HasRecords()) continue;
            next = e.offset;
            break;
        }
        first += n;
    }
    // A next block that lies before this one would make the subtraction wrap to a huge size.
    if (next < offset) return false;
    *size = next - offset;
    return true;
}

// ---- reading ----

bool OverrideFile::SelectGrid(uint32_t gridId) {
    CLockGuard set(m_setLock);
    const uint32_t grid = GridWithoutLayer(gridId);
    // A set without records has nothing to read for a grid of any level, so it succeeds without
    // touching the index file.
    if (m_header.recordCount == 0 && m_records.Count() == 0) {
        ClearCurrent();
        m_current.entry = m_index.FindGrid(gridId);
        m_current.gridId = grid;
        return true;
    }
    // The index numbers grids of the set's own level, so a grid of another level can't be looked
    // up and the set takes no part.
    if (GridLevelBits(gridId) != m_header.levelMask) {
        ClearCurrent();
        DropRecords();
        return false;
    }
    // The records stay in memory between calls, so blobs of the same grid that differ in layer
    // share one read of the block.
    if (grid == m_current.gridId) return true;
    DropRecords();
    ClearCurrent();
    const int32_t number = m_index.FindGrid(gridId);
    OverrideIndexEntry entry;
    // An entry that can't be read is treated as empty: the grid then has no overrides from this
    // set, which is not an error.
    if (number >= 0 && uint32_t(number) < m_entryCount && !ReadEntry(uint32_t(number), &entry))
        entry = OverrideIndexEntry::Empty();
    m_current.entry = number;
    m_current.gridId = grid;
    if (number < 0 || uint32_t(number) >= m_entryCount || !entry.HasRecords()) return true;
    m_current.offset = entry.offset;
    m_current.count = entry.count;
    return ReadBlock();
}

bool OverrideFile::ReadBlock() {
    uint32_t size = 0;
    const uint32_t entry = uint32_t(m_current.entry);
    // The stored size is preferred when the size file is open; otherwise the size follows from the
    // next entry.
    if (m_osz ? !ReadSize(entry, &size) : !SizeFromNextEntry(entry, m_current.offset, &size)) return false;
    m_current.blockSize = size;
    if (size == 0) return true;
    // Checked before the allocation, so a damaged size can't ask for more memory than the file has
    // bytes.
    if (uint64_t(m_current.offset) + size > m_endOffset) return false;
    BlockBuffer block(size);
    if (block.bytes == nullptr) return false;
    {
        CLockGuard lock(m_blockLock);
        // Counts the block reads tried, which shows whether SelectGrid's reuse of loaded records
        // works.
        ++m_blockReads;
        if (!ReadAt(m_ovr, m_current.offset, block.bytes, size)) return false;
    }
    return ParseBlock(block.bytes, size);
}

bool OverrideFile::ParseBlock(const uint8_t* bytes, uint32_t size) {
    const uint8_t* cursor = bytes;
    uint32_t remaining = size;
    // The entry's count drives the loop, not the bytes. With a count of 3 and bytes for two
    // records, the third pass finds nothing remaining, gets no record, and the two good ones are
    // dropped as well. Each record moves the cursor on by what it reads, so a bad one leaves no
    // way to find the next.
    for (uint32_t position = 0; position < m_current.count; ++position) {
        // A table this program has no kind for ends the block; the records before it stay.
        if (remaining > 0 && FindOverrideKind(*cursor) == nullptr) return position > 0;
        OverrideRecord* record = remaining > 0 ? CreateOverrideRecord(*cursor) : nullptr;
        if (record == nullptr || !record->Read(&cursor, &remaining) ||
            m_records.Append(record) == CPtrArray::kFailed) {
            HeapDelete(record);
            GridWarningMessage(kBadReadMessage, (unsigned long)m_current.gridId, (unsigned long)position);
            DropRecords();
            return false;
        }
    }
    return true;
}

int OverrideFile::ApplyToGrid(GridBlob& blob) {
    CLockGuard set(m_setLock);
    // SelectGrid must come first, since it puts this grid's records into m_records; they may still
    // be another grid's.
    if (!m_loaded || !SelectGrid(blob.GridId())) return kNotDone;
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        OverrideRecord* record = m_records.GetAt(i);
        // A block holds the records of all layers of a grid, because m_current is chosen without
        // the layer. Comparing the full number keeps another layer's records out of this blob.
        if (record && record->GridId() == blob.GridId()) record->Apply(blob);
    }
    return kDone;
}

// ---- writing ----

int OverrideFile::AppendRecords(OverrideRecordList& batch) {
    // Splits the batch into runs of neighbouring records of one grid and saves each run when the
    // next begins. Grids A A B A give the runs 0-2, 2-3 and 3-4. The second run of A starts from
    // the entry that the first one saved, so the result is right, but a batch sorted by grid saves
    // writes. Runs saved before a failure stay saved.
    CLockGuard set(m_setLock);
    const uint32_t count = batch.Count();
    if (count == 0 || !m_writable || !m_loaded) return kNotDone;
    // Every record is checked before any is taken: one of another level would name an entry of another
    // level's index in this set's files.
    for (uint32_t i = 0; i < count; ++i) {
        const OverrideRecord* record = batch.GetAt(i);
        if (record == nullptr || GridLevelBits(record->GridId()) != m_header.levelMask) return kNotDone;
    }
    DropRecords();
    ClearCurrent();
    m_dirty = false;
    // Until its grid is saved a record is only lent to the set: a save that fails leaves it with the
    // caller, who may store it again.
    bool ok = true;
    uint32_t runStart = 0;
    uint32_t previousGrid = kNoGrid;
    for (uint32_t i = 0; i < count && ok; ++i) {
        OverrideRecord* record = batch.GetAt(i);
        // The whole batch shares one group number, and the id is the record's place in the batch.
        record->SetGroup(m_header.nextGroup);
        record->SetId(i);
        const uint32_t grid = GridWithoutLayer(record->GridId());
        if (i == 0 || grid != previousGrid) {
            // On the first pass there is no run yet, which the kNoEntry left by ClearCurrent
            // shows.
            if (m_current.entry != kNoEntry && !SaveRunAndTakeIt(batch, runStart, i)) {
                ok = false;
                break;
            }
            if (!BeginGrid(record->GridId())) {
                ok = false;
                break;
            }
            runStart = i;
            previousGrid = grid;
        }
        if (m_records.Append(record) == CPtrArray::kFailed) {
            ok = false;
            break;
        }
        // BeginGrid put the stored count here, so a grid with 5 records that gets 2 more ends at
        // 7, the count its new entry will name.
        ++m_current.count;
        m_dirty = true;
    }
    ++m_header.nextGroup;
    // The loop saves a run when the next grid begins, so the last run has to be saved here.
    if (ok) ok = SaveRunAndTakeIt(batch, runStart, count);
    // The group number is spent even when a grid failed; it is kept on disk with the records.
    WriteHeader();
    // After a failure m_records may still point at records of the batch. They must be let go
    // before anything calls DropRecords, or the caller would be left with destroyed records.
    LendRecordsBack();
    ClearCurrent();
    m_dirty = false;
    return ok ? kDone : kNotDone;
}

// Moves ownership of a saved run from the batch to the set, which then destroys the records, as
// their bytes are in the file. The batch keeps its length with null slots. AppendRecords refuses
// null records, so a caller that tries the rest again must leave those slots out.
bool OverrideFile::SaveRunAndTakeIt(OverrideRecordList& batch, uint32_t first, uint32_t end) {
    if (!SaveCurrentGrid(false)) return false;
    // The slots are emptied before DropRecords, so the batch never names a destroyed record.
    for (uint32_t i = first; i < end; ++i)
        batch.Items()[i] = nullptr;
    DropRecords();
    return true;
}

void OverrideFile::LendRecordsBack() {
    // Sets the count back without destroying anything, unlike DropRecords.
    m_records.Items().SetCount(0);
}

// Prepares a grid for writing without parsing its old block: the old bytes are copied whole when
// the grid is saved, so even records of a kind unknown here are kept. It fails for a grid that has
// no entry in this set's index.
bool OverrideFile::BeginGrid(uint32_t gridId) {
    ClearCurrent();
    const int32_t number = m_index.FindGrid(gridId);
    if (number < 0 || uint32_t(number) >= m_entryCount) return false;
    OverrideIndexEntry entry;
    uint32_t size = 0;
    if (!ReadEntry(uint32_t(number), &entry) || !ReadSize(uint32_t(number), &size)) return false;
    m_current.entry = number;
    m_current.gridId = GridWithoutLayer(gridId);
    // An entry without records has no bytes to keep, whatever a stale size says.
    if (!entry.HasRecords()) return true;
    m_current.offset = entry.offset;
    m_current.count = entry.count;
    m_current.blockSize = size;
    return true;
}

int OverrideFile::RemoveGrid(uint32_t entry) {
    CLockGuard set(m_setLock);
    if (!m_writable || !m_loaded || entry >= m_entryCount) return kNotDone;
    OverrideIndexEntry old;
    if (!ReadEntry(entry, &old)) return kNotDone;
    // Nothing stored means nothing to remove, which counts as done.
    if (!old.HasRecords()) return kDone;
    DropRecords();
    ClearCurrent();
    uint32_t size = 0;
    // The size is needed to release the old block, so without it the removal is not begun.
    if (!ReadSize(entry, &size)) return kNotDone;
    m_current.entry = int32_t(entry);
    m_current.gridId = old.gridId;
    m_current.offset = old.offset;
    m_current.blockSize = size;
    // A count of 0 together with the dirty mark makes SaveCurrentGrid write an empty entry and no
    // block.
    m_current.count = 0;
    m_dirty = true;
    const bool saved = SaveCurrentGrid(true);
    ClearCurrent();
    m_dirty = false;
    return saved ? kDone : kNotDone;
}

// The order of the writes keeps the files consistent between any two of them: the new block lands
// where nothing points; the header's count is raised before the entry names more records (a count that
// is too high costs nothing, one that reads 0 would hide the set); the old block is released only when
// nothing names it any more. A failure before the entry is in place restores what was written.
bool OverrideFile::SaveCurrentGrid(bool dropOldBytes) {
    if (!m_dirty) return true;
    // All three file locks are held to the end, so no reader that takes them can see a new entry
    // beside an old size.
    CLockGuard index(m_indexLock);
    CLockGuard blockRead(m_blockLock);
    CLockGuard size(m_sizeLock);
    const uint32_t entry = uint32_t(m_current.entry);
    OverrideIndexEntry old;
    // The entry is read again from the file, because the old offset and count are needed for the
    // restore and for the new record count.
    if (!ReadEntry(entry, &old)) return false;
    const uint32_t oldSize = old.HasRecords() ? m_current.blockSize : 0;
    const uint32_t keptSize = dropOldBytes ? 0 : oldSize;
    // Bytes to be kept must lie inside the block area. A removal keeps none, so a damaged size
    // doesn't stop it, and FreeBlock later ignores a range that isn't valid.
    if (keptSize && !IsInsideBlocks(old.offset, keptSize)) return false;
    BlockBuffer oldBytes(keptSize);
    if (keptSize && (oldBytes.bytes == nullptr || !ReadAt(m_ovr, old.offset, oldBytes.bytes, keptSize)))
        return false;

    OverrideIndexEntry next = OverrideIndexEntry::Empty();
    Placement placement;
    if (m_current.count > 0) {
        const int64_t offset = WriteBlock(oldBytes.bytes, keptSize, &placement);
        if (offset == kWriteFailed) return false;
        next = {m_current.gridId, uint32_t(offset), m_current.count};
    }

    const uint32_t oldRecordCount = m_header.recordCount;
    // Computed with a sign in 64 bits: 10 records in the set and a grid going from 5 to 7 give 12,
    // while removing that grid gives 5. A header count that was too low would fall below 0 and is
    // held at 0.
    const int64_t newRecordCount = int64_t(oldRecordCount) + m_current.count - old.count;
    m_header.recordCount = newRecordCount > 0 ? uint32_t(newRecordCount) : 0;
    if (!WriteEntryInOrder(entry, next, placement.size, m_header.recordCount >= oldRecordCount)) {
        // The old entry still names the old block, whose bytes were not touched, so writing it
        // back restores the grid. The placement was not committed, so the new block's space still
        // counts as unused.
        WriteEntry(entry, old);
        WriteSize(entry, oldSize);
        m_header.recordCount = oldRecordCount;
        WriteHeader();
        return false;
    }
    // Must come before FreeBlock: the placement holds the number of a free range, and releasing a
    // block may add or join ranges and shift the numbers.
    CommitPlacement(placement);
    if (old.HasRecords() && oldSize) FreeBlock(old.offset, oldSize);
    m_current.offset = next.offset;
    m_current.blockSize = placement.size;
    m_dirty = false;
    return true;
}

// When the count rises or stays, the header goes first; when it falls, the header goes last. A
// stop in between then leaves a header count that is too high rather than too low.
bool OverrideFile::WriteEntryInOrder(uint32_t entry, const OverrideIndexEntry& value, uint32_t size,
                                     bool countRaised) {
    if (countRaised && !WriteHeader()) return false;
    if (!WriteEntry(entry, value) || !WriteSize(entry, size)) return false;
    return countRaised || WriteHeader();
}

// Chooses the place and writes the block, but leaves m_free and m_endOffset unchanged. If a later
// step fails, nothing has to be undone, and the next save may use the same place again.
int64_t OverrideFile::WriteBlock(const uint8_t* oldBytes, uint32_t oldSize, Placement* placement) {
    uint64_t total = oldSize;
    for (uint32_t i = 0; i < m_records.Count(); ++i)
        total += m_records.GetAt(i)->StoredSize();
    if (total > kMaxOffset) return kWriteFailed;
    const uint32_t size = uint32_t(total);
    // A free range is preferred to growing the file; BestFit gives a negative number when none is
    // large enough.
    const int32_t range = m_free.BestFit(size);
    const uint32_t offset = range >= 0 ? m_free.At(uint32_t(range)).offset : m_endOffset;
    if (range < 0 && uint64_t(m_endOffset) + size > kMaxOffset) return kWriteFailed;

    // One seek is enough, because the old bytes and the new records follow each other. Old records
    // therefore stay ahead of new ones, which is the order they are applied in.
    if (File_Seek(m_ovr, offset, kSeekStart) != 0) return kWriteFailed;
    if (oldSize && File_Write(m_ovr, oldBytes, oldSize) != oldSize) return kWriteFailed;
    if (!WriteRecords() || !Flush(m_ovr)) return kWriteFailed;
    *placement = Placement{range, offset, size};
    return offset;
}

// The records go out through a buffer of whole largest records, about the write-buffer setting in size,
// so that a block takes few writes; with a setting of 0 each record is one write.
bool OverrideFile::WriteRecords() {
    uint32_t largest = 0;
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        const uint32_t stored = m_records.GetAt(i)->StoredSize();
        if (stored > largest) largest = stored;
    }
    if (largest == 0) return true;
    // Rounds the setting up to whole largest records: 1000 bytes with a largest record of 28 gives
    // 36 * 28 = 1008. If the rounding passes 32 bits, the buffer holds one largest record instead.
    const uint64_t wanted =
        m_writeBufferBytes ? (uint64_t(m_writeBufferBytes) + largest - 1) / largest * largest : largest;
    const uint32_t capacity = uint32_t(wanted > kMaxOffset ? largest : wanted);
    BlockBuffer buffer(capacity);
    if (buffer.bytes == nullptr) return false;
    uint32_t used = 0;
    for (uint32_t i = 0; i < m_records.Count(); ++i) {
        // Tests for the largest record, not the next one, so any record fits after this check. As
        // the capacity is at least one largest record, an empty buffer is not written out.
        if (uint64_t(used) + largest > capacity) {
            if (File_Write(m_ovr, buffer.bytes, used) != used) return false;
            used = 0;
        }
        // Write gives back the position after the record, which becomes the new fill level.
        const int64_t end = m_records.GetAt(i)->Write(buffer.bytes, capacity, used);
        if (end == OverrideRecord::kNoRoom) return false;
        used = uint32_t(end);
    }
    // The last, partly filled buffer goes out here.
    return used == 0 || File_Write(m_ovr, buffer.bytes, used) == used;
}

// Makes the space of a written block count as used. A block of 300 bytes placed at the end offset
// 5000 moves the end to 5300; one placed in a free range takes the front of it and leaves the end
// alone. A size of 0 means that no block was written.
void OverrideFile::CommitPlacement(const Placement& placement) {
    if (placement.size == 0) return;
    if (placement.freeRange >= 0)
        m_free.TakeFront(placement.freeRange, placement.size);
    else
        m_endOffset = placement.offset + placement.size;
}

// A range that is not inside the block area (a damaged entry or size) is never handed out again: the
// next block written there would overwrite the header or overlap the blocks appended later.
void OverrideFile::FreeBlock(uint32_t offset, uint32_t size) {
    if (IsInsideBlocks(offset, size)) m_free.Release(offset, size);
}

bool OverrideFile::IsInsideBlocks(uint32_t offset, uint32_t size) const {
    // The sum is formed in 64 bits, so an offset near the 32-bit limit can't wrap round and pass.
    return offset >= kHeaderBytes && uint64_t(offset) + size <= m_endOffset;
}

// ---- the rest ----

void OverrideFile::GetInfo(OverrideFileInfo* out) {
    if (out == nullptr) return;
    CLockGuard set(m_setLock);
    // Filled for an unloaded set too, since the list finds sets by name and path whatever their
    // state.
    out->header = m_header;
    const size_t length =
        m_path.size() < OverrideFileInfo::kMaxPathChars ? m_path.size() : OverrideFileInfo::kMaxPathChars;
    // Copies at most kMaxPathChars characters and then ends the text, so the path buffer needs
    // room for one more.
    std::memcpy(out->path, m_path.data(), length);
    out->path[length] = 0;
    out->loaded = m_loaded;
    out->writable = m_writable;
}

int OverrideFile::DeleteFiles() {
    CLockGuard set(m_setLock);
    // The streams are closed before the files are deleted. This also clears m_loaded, so the Close
    // in the destructor doesn't try to write a header to files that are gone.
    CloseFiles();
    DeleteCreatedFiles();
    return kDone;
}

int OverrideFile::Close() {
    CLockGuard set(m_setLock);
    // The header is written while its stream is still open. A set that isn't loaded or writable
    // has nothing to write and counts as written, so closing a second time succeeds.
    const bool written = !(m_loaded && m_writable) || WriteHeader();
    const bool closed = CloseFiles();
    // The free ranges live in memory alone: after the set is opened again, space released earlier
    // is not known and new blocks go to the end.
    m_free.Clear();
    return written && closed ? kDone : kNotDone;
}

OverrideHeader OverrideFile::Header() {
    // Returns a copy made under the lock, so the caller's header doesn't change when the set is
    // written later.
    CLockGuard set(m_setLock);
    return m_header;
}

uint32_t OverrideFile::EntryCount() {
    CLockGuard set(m_setLock);
    return m_entryCount;
}

uint32_t OverrideFile::EndOffset() {
    CLockGuard set(m_setLock);
    return m_endOffset;
}

OverrideFreeList OverrideFile::FreeRanges() {
    CLockGuard set(m_setLock);
    // The list is copied as well, so changing the result has no effect on where blocks are placed.
    return m_free;
}

uint32_t OverrideFile::BlockReads() {
    CLockGuard set(m_setLock);
    return m_blockReads;
}
