/*
 * Stores a set of landmarks as parallel record files and rebuilds them as a whole whenever
 * landmarks are added or deleted. A landmark's number is its index in m_loc, m_idx and m_rct
 * alike; its header words give offsets and lengths into the byte files m_dat and m_img, while
 * m_gnx and m_gnf map grid cells to runs of numbers. A build runs BeginBulkAdd, GatherLandmark for
 * the landmarks and then EndBulkAdd, which sorts them by cell and writes the tables; m_building
 * makes AddLandmark gather only in between. Save puts the changed files on disk. Locked methods
 * call one another, so the set's lock must let the same thread enter again.
 */
#include "poi/LandmarkPOISet.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "config/ConfigFileIo.h"
#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "data/DataVersion.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgressHandle.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "platform/kernel/Clock.h"
#include "poi/POIGridInfo.h"
#include "poi/POISetManager.h"

namespace {

constexpr uint32_t kHeaderWindow = 20;
constexpr uint32_t kCategoryWindow = 20;
constexpr int32_t kProgressTail = 7;
// Blocks are read from the medium a piece at a time.
constexpr uint32_t kBlockPiece = 4096;
constexpr char16_t kBuildDetail[] = u"Construct Grid Info Data";

CWideString Text(const char16_t* t) {
    CWideString s;
    s.Assign(t);
    return s;
}

// An exact multiple of the step does not count its last step: n equal to the step gives 0, one
// more gives 1. Zero and negative n give 0.
int32_t Hundreds(int32_t n) {
    return n > 0 ? (n - 1) / kIntegrationStep : 0;
}

uint32_t ProgramTicks() {
    return platform::GetTickCount();
}

} // namespace

// The directory must be set before the Init calls that take it, and the description is read before
// m_info.editable decides whether the files can be written. Open's result is not passed on: when
// CheckFiles refuses the files, the object still exists but is not marked open.
LandmarkPOISet::LandmarkPOISet(const CWideString& name, int32_t setId, const CWideString& directory,
                               bool create, POISetManager* manager)
    : POISet(manager), m_info(kPOISetKindLandmarks, setId) {
    POICategoryRef::InitRoot(m_categories);
    m_info.name = name;
    m_info.SetDirectory(directory);
    m_info.ReadSetFile();
    m_info.ReadVersionFile();
    const CWideString& dir = m_info.directory;
    m_loc.Init(dir, Text(u"landmarks.loc"));
    m_gnf.Init(dir, Text(u"landmarks.gnf"));
    m_gnx.Init(dir, Text(u"landmarks.gnx"));
    m_idx.Init(dir, Text(u"landmarks.idx"));
    m_rct.Init(dir, Text(u"landmarks.rct"));
    m_dat.Init(dir, Text(u"landmarks.dat"));
    m_img.Init(dir, Text(u"landmarks.img"));
    m_typ2.Init(dir, Text(u"landmarks.typ2"));
    ForEachFile([&](auto& file) { file.SetWritable(m_info.editable != 0); });
    Open(create);
    Subscribe();
}

// Close saves an open set with unsaved changes, so destroying the object can write files.
// FreePending then deletes landmarks of a build that never reached EndBulkAdd.
LandmarkPOISet::~LandmarkPOISet() {
    Unsubscribe();
    Close();
    FreePending();
}

// The files hold different record types, so f has to be a generic callable taking auto&. A return
// inside it leaves only the current file, not the walk.
template <class F> void LandmarkPOISet::ForEachFile(F f) {
    f(m_typ2);
    f(m_loc);
    f(m_gnf);
    f(m_gnx);
    f(m_idx);
    f(m_rct);
    f(m_dat);
    f(m_img);
}

// ---- the description ----

void LandmarkPOISet::SetText(CWideString& field, const CWideString& text) {
    POISetLockGuard hold(*this);
    // An equal text returns before MarkModified, so setting the same value again causes no save.
    if (field.Equals(text)) return;
    field = text;
    MarkModified();
}

void LandmarkPOISet::SetType(int32_t type) {
    // The comparison has to come before the assignment, or a change would never be noticed.
    if (m_info.type != type) MarkModified();
    m_info.type = type;
}

uint8_t LandmarkPOISet::GetAuxFlag() {
    POISetLockGuard hold(*this);
    return m_info.auxFlag;
}

void LandmarkPOISet::SetAuxFlag(uint8_t value) {
    POISetLockGuard hold(*this);
    if (m_info.auxFlag != value) MarkModified();
    m_info.auxFlag = value;
}

void LandmarkPOISet::SetKeyCategory(uint16_t id) {
    POISetLockGuard hold(*this);
    // The set is not marked modified here, so this change alone brings no save; SetDisplayName
    // behaves the same way.
    m_info.keyCategory = id;
}

uint16_t LandmarkPOISet::GetKeyCategory() {
    POISetLockGuard hold(*this);
    return m_info.keyCategory;
}

void LandmarkPOISet::SetDisplayName(const CWideString& text) {
    POISetLockGuard hold(*this);
    m_info.displayName = text;
}

CWideString LandmarkPOISet::GetDisplayName() {
    POISetLockGuard hold(*this);
    return m_info.displayName;
}

void LandmarkPOISet::SetEditable(uint8_t value) {
    if (m_info.editable != value) MarkModified();
    m_info.editable = value;
    ForEachFile([&](auto& file) { file.SetWritable(value != 0); });
}

void LandmarkPOISet::SetOvdEnabled(uint8_t value) {
    m_info.ovdEnabled = value;
    // Whether the files can be written still follows m_info.editable; the flag set here has no
    // part in it.
    ForEachFile([&](auto& file) { file.SetWritable(m_info.editable != 0); });
}

// When there is no data set, or its state is not kDataMatches, both texts stay empty and replace
// the stored ones. The set is marked modified only if a text really differs.
void LandmarkPOISet::StampDataVersion() {
    DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo();
    CWideString grid, format;
    if (data && data->DataState() == DataSetInfo::kDataMatches) {
        DataVersionInfo current;
        DataVersion::GetCurrent(current);
        DataVersion::GridDataText(current, grid);
        format = CWideString(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataFormat));
    }
    if (!m_info.gridData.Equals(grid)) MarkModified();
    if (!m_info.dataFormat.Equals(format)) MarkModified();
    m_info.gridData = grid;
    m_info.dataFormat = format;
}

// ---- open, save, close ----

bool LandmarkPOISet::CheckFiles(bool create) {
    // A set with landmarks must also have categories and both cell tables. A new set, or one
    // without landmarks, must have none of the three tables tested below. So 5 places with an
    // empty m_gnx are refused, and so is creating a set over existing landmarks.
    if (!create && m_loc.GetCount() > 0)
        return m_typ2.GetCount() > 0 && m_gnf.GetCount() > 0 && m_gnx.GetCount() > 0;
    return m_loc.GetCount() == 0 && m_gnf.GetCount() == 0 && m_gnx.GetCount() == 0;
}

bool LandmarkPOISet::Open(bool create) {
    if (m_state == kPOISetOpen) return true;
    if (!CheckFiles(create)) return false;
    if (create) {
        SetEditable(1);
        SetType(kPOISetTypeProgramMade);
        StampDataVersion();
    }
    LoadCategories();
    // A new set stays modified, so that its first save writes poi.set (the probe knows it by its kind).
    if (!create)
        m_modified = 0;
    else
        MarkModified();
    m_state = kPOISetOpen;
    // The category tree has just been read from m_typ2, so the two agree until a landmark is
    // gathered or the arrays are emptied.
    m_categoriesSaved = 1;
    return true;
}

bool LandmarkPOISet::Close() {
    // A failed save returns before anything is dropped, and the set stays open with its changes in
    // memory.
    if (m_state == kPOISetOpen && m_modified && !Save(false)) return false;
    m_typ2.Destroy();
    m_state = kPOISetClosed;
    return true;
}

bool LandmarkPOISet::Save(bool close) {
    // Save and Close call each other, but not without end: Close passes false, and Save reaches
    // Close only with m_modified at 0 or the set not open, when Close does not save again.
    if (m_state != kPOISetOpen || !m_modified) return close ? Close() : true;
    // The tree is turned into m_typ2's records first, so that the collecting loop below can pick
    // them up along with the other files.
    if (!m_categoriesSaved) {
        if (!SaveCategories()) return false;
        m_categoriesSaved = 1;
    }
    // The changed files are replaced together: every one is written beside its target before the
    // first takes its place, so a failure leaves the set's files as they were.
    std::vector<std::string> paths, blobs;
    std::vector<std::string> emptied;
    bool staged = true;
    ForEachFile([&](auto& file) {
        if (!file.IsModified() || !file.IsLoaded()) return;
        const char* path = file.Path().GetNarrowText();
        if (path == nullptr) {
            staged = false;
            return;
        }
        using Record = std::remove_reference_t<decltype(*file.LoadedRecords())>;
        const uint32_t count = file.GetCount();
        // A file left without records is not written as an empty one; it is only noted here and
        // deleted further down.
        if (count == 0) {
            emptied.emplace_back(path);
            return;
        }
        std::string bytes(size_t(count) * Record::kSize, '\0');
        const Record* records = file.LoadedRecords();
        for (uint32_t i = 0; i < count; ++i)
            records[i].Write(reinterpret_cast<uint8_t*>(&bytes[size_t(i) * Record::kSize]));
        paths.emplace_back(path);
        blobs.push_back(std::move(bytes));
    });
    if (!staged) return false;
    // The replacements hold bare pointers into paths and blobs, so they are made only when both
    // vectors have stopped growing. A push_back after this point could move the strings and leave
    // the pointers dangling.
    std::vector<ConfigFileIo::Replacement> replacements;
    for (size_t i = 0; i < paths.size(); ++i)
        replacements.push_back({paths[i].c_str(), blobs[i].data(), blobs[i].size()});
    if (!replacements.empty() && !ConfigFileIo::ReplaceFiles(replacements.data(), replacements.size()))
        return false;
    // Deleting waits until the replacement has succeeded, since a deleted file could not be
    // brought back after a failure.
    if (CFileSystem* fs = GetFileSystem())
        for (const std::string& path : emptied)
            if (fs->IsFileNarrow(path.c_str())) fs->DeleteFileNarrow(path.c_str());
    // What was written is read from the files again when asked.
    ForEachFile([](auto& file) {
        if (file.IsModified()) file.Forget();
    });
    // If either description file fails, m_modified stays set, so the next Save tries again. The
    // landmark files are already replaced by then.
    const bool described = m_info.WriteSetFile() && m_info.WriteVersionFile();
    if (!described) return false;
    m_modified = 0;
    return close ? Close() : true;
}

void LandmarkPOISet::LoadCategories() {
    POICategoryRef::Detach(m_categories);
    POICategory::Clear(m_categories);
    const uint32_t count = m_typ2.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        POICategoryRecord record;
        // A record that can't be read ends the loading; the categories merged so far stay in the
        // tree.
        if (m_typ2.ReadAt(i, record, kCategoryWindow) != 1) break;
        POICategoryRef node;
        POICategory::CreateFromRecord(node, record);
        POICategory::Merge(m_categories, node);
    }
}

bool LandmarkPOISet::SaveCategories() {
    if (!m_typ2.IsWritable()) return false;
    POICategory::SetAnyFlag(m_categories, 0);
    CDynArray<POICategoryRecord> records(RecordArrayFile<POICategoryRecord>::kRecordsGrowBy);
    // Records come from the root's children on; the root itself is not written.
    for (uint32_t i = 0; i < m_categories->ChildCount(); ++i)
        POICategory::WriteRecords(*m_categories->ChildAt(i), records);
    return m_typ2.SetRecords(records.Data(), records.Count());
}

int32_t LandmarkPOISet::DeleteFiles() {
    ResetCursor();
    CWideString folder = m_info.directory;
    ForEachFile([](auto& file) { file.Destroy(); });
    if (CFileSystem* fs = GetFileSystem())
        ForEachFile([&](auto& file) { fs->DeleteFile(file.Path().GetBuffer()); });
    // Whatever else the folder holds (poi.set, version.dat, a save's leftovers) goes with it.
    const int removed = File_DeleteDirectory(folder.GetNarrowText(), false);
    // With the state closed and nothing modified, a later Close or the destructor does not save,
    // which would bring the deleted files back.
    m_state = kPOISetClosed;
    m_modified = 0;
    return removed ? 1 : 0;
}

// ---- the cell tables ----

void LandmarkPOISet::ResetCursor() {
    // Both cursors carry LocatePOI's place in the cell tables from one call to the next. They must
    // be dropped whenever those tables or the grid ids change, or a lookup would start from a
    // place that no longer fits.
    m_cell = POICellCursor{};
    m_group = POIGroupCursor{};
}

// The given ids take the place of those LevelGridId would collect from the grid index. Their order
// matters: the position in this list is the grid index that m_gnx is built on.
void LandmarkPOISet::SetLevelGridIds(const CDynArray<uint32_t>& ids) {
    m_levelGridIds.SetCount(0);
    for (uint32_t i = 0; i < ids.Count(); ++i)
        m_levelGridIds.Append(ids[i]);
    m_levelGridIdsKnown = true;
    ResetCursor();
}

bool LandmarkPOISet::LevelGridId(int32_t gridIndex, uint32_t* gridId) {
    if (!m_levelGridIdsKnown) {
        GridIndexSet* indexes = GetGridIndexes();
        GridIndex* level = indexes ? indexes->ForLevel(0) : nullptr;
        // Nothing is remembered on this failure, so the next call looks for the level again.
        if (level == nullptr) return false;
        // Kept for the set: the level's ids do not change while the set is open on this map.
        CDynArray<uint32_t> borrowed(50);
        level->CollectGridIds(borrowed, 0);
        for (uint32_t i = 0; i < borrowed.Count(); ++i)
            m_levelGridIds.Append(borrowed[i]);
        m_levelGridIdsKnown = true;
    }
    if (gridIndex < 0 || uint32_t(gridIndex) >= m_levelGridIds.Count()) return false;
    *gridId = m_levelGridIds[uint32_t(gridIndex)];
    return true;
}

int32_t LandmarkPOISet::GridIndexOf(uint32_t gridId) {
    uint32_t first = 0;
    // This call is made for its side effect of filling m_levelGridIds before the search. It also
    // fails for an empty list, and then the answer is -1 as well.
    if (!LevelGridId(0, &first)) return -1;
    for (uint32_t i = 0; i < m_levelGridIds.Count(); ++i)
        if (m_levelGridIds[i] == gridId) return int32_t(i);
    return -1;
}

int32_t LandmarkPOISet::InstalledGridIndex(int32_t x, int32_t y) {
    uint32_t gridId = 0;
    // A locator, when set, replaces the grid index for finding the id. Its answer still has to be
    // in the id list, or GridIndexOf gives -1, which GatherLandmark counts as outside the grids.
    if (m_gridLocator) {
        gridId = m_gridLocator(x, y, m_gridLocatorContext);
    } else {
        GridIndexSet* indexes = GetGridIndexes();
        GridIndex* level = indexes ? indexes->ForLevel(0) : nullptr;
        if (level == nullptr) return -1;
        gridId = level->GridIdAtPoint(x, y);
        if (level->FindGrid(gridId) < 0) return -1;
    }
    return GridIndexOf(gridId);
}

POIGridTables LandmarkPOISet::GridTables() {
    POIGridTables tables{m_gnx, m_gnf, this};
    // The callbacks capture nothing and get the set back through the void pointer, so the tables
    // must not outlive this object.
    tables.gridIdOf = [](void* set, int32_t gridIndex, uint32_t* gridId) {
        return static_cast<LandmarkPOISet*>(set)->LevelGridId(gridIndex, gridId);
    };
    tables.indexOf = [](void* set, uint32_t gridId) {
        return static_cast<LandmarkPOISet*>(set)->GridIndexOf(gridId);
    };
    return tables;
}

int32_t LandmarkPOISet::LocatePOI(int32_t i, uint32_t* gridId, uint16_t* typeCode) {
    return GridTables().Locate(i, m_cell, m_group, gridId, typeCode);
}

// ---- reading ----

bool LandmarkPOISet::ReadBlock(RecordArrayFile<POIByteRecord>& file, uint32_t offset, uint32_t length,
                               uint8_t** out) {
    *out = nullptr;
    // An empty block counts as success with a null pointer, so callers must test the result and
    // not the pointer.
    if (length == 0) return true;
    const uint64_t size = file.GetCount();
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010 and is
    // refused, where 32 bits would wrap to 0x10 and pass.
    if (uint64_t(offset) + length > size) return false;
    uint8_t* block = static_cast<uint8_t*>(AllocBlock(length, nullptr, true, false));
    if (block == nullptr) return false;
    bool ok = true;
    // Records in memory come first, because during a change they can be ahead of the file on disk.
    if (const POIByteRecord* loaded = file.LoadedRecords()) {
        for (uint32_t i = 0; i < length; ++i)
            block[i] = loaded[offset + i].value;
    } else if (file.OpenMode(kRecordFileRead)) {
        POIByteRecord piece[kBlockPiece];
        for (uint32_t done = 0; ok && done < length;) {
            // A length of 10000 is read as 4096, 4096 and 1808 records. A short piece ends the
            // loop and the whole block is given up.
            const uint32_t want = std::min(kBlockPiece, length - done);
            const uint32_t got = file.ReadRange(offset + done, piece, want);
            for (uint32_t i = 0; i < got; ++i)
                block[done + i] = piece[i].value;
            ok = got == want;
            done += got;
        }
        file.CloseStream();
    } else {
        ok = false;
    }
    if (!ok) {
        ProgramFree(block);
        return false;
    }
    *out = block;
    return true;
}

// The caller sets poiIndex and the rest is filled in from it. Everything that can fail comes
// before the first write to the record, so a result of 0 leaves it as it was.
int32_t LandmarkPOISet::ReadLandmark(LandmarkRecord& record) {
    POISetLockGuard hold(*this);
    const int32_t i = record.poiIndex;
    if (i < 0 || uint32_t(i) >= m_loc.GetCount()) return 0;
    if (uint32_t(i) >= m_idx.GetCount() || uint32_t(i) >= m_rct.GetCount()) return 0;
    POILocRecord loc;
    LandmarkIdxRecord header;
    LandmarkRctRecord rect;
    if (m_loc.ReadAt(uint32_t(i), loc, kHeaderWindow) != 1 ||
        m_idx.ReadAt(uint32_t(i), header, kHeaderWindow) != 1 ||
        m_rct.ReadAt(uint32_t(i), rect, kHeaderWindow) != 1)
        return 0;
    uint8_t* blocks[2] = {nullptr, nullptr};
    if (!ReadBlock(m_dat, header.words[kLandmarkDataOffsetWord], header.words[kLandmarkDataLengthWord],
                   &blocks[0]))
        return 0;
    if (!ReadBlock(m_img, header.words[kLandmarkImageOffsetWord], header.words[kLandmarkImageLengthWord],
                   &blocks[1])) {
        // The first block is not yet owned by the record, so it has to be freed here.
        ProgramFree(blocks[0]);
        return 0;
    }
    // The preset stands for an unknown grid, because LocatePOI's result is not tested.
    uint32_t gridId = 0xFFFFFFFFu;
    uint16_t type = 0;
    LocatePOI(i, &gridId, &type);
    record.x = loc.x;
    record.y = loc.y;
    record.gridId = int32_t(gridId);
    record.typeCode = type;
    record.setId = m_info.setId;
    std::memcpy(record.header, header.words, sizeof record.header);
    for (int k = 0; k < 4; ++k)
        record.extra[k] = rect.values[k];
    for (int b = 0; b < 2; ++b) {
        // The record's old blocks are freed before it takes over the new ones, so it can be
        // reused, provided its buffers are null or came from the same allocator.
        ProgramFree(record.buffers[b]);
        record.buffers[b] = blocks[b];
    }
    return 1;
}

int32_t LandmarkPOISet::ListLandmarks(CPtrArray& out) {
    POISetLockGuard hold(*this);
    const int32_t count = GetPOICount();
    for (int32_t i = 0; i < count; ++i) {
        LandmarkRecord* record = new LandmarkRecord();
        if (record == nullptr) break;
        record->poiIndex = i;
        record->setId = m_info.setId;
        // The list takes the record over only when the append succeeds; otherwise it is deleted
        // below and left out.
        if (ReadLandmark(*record) == 1 && out.Append(record) != CPtrArray::kFailed) continue;
        delete record;
    }
    return int32_t(out.Count());
}

// ---- the build ----

void LandmarkPOISet::FreePending() {
    for (Pending& p : m_pending)
        delete p.record;
    m_pending.clear();
    // The counts describe the pending landmarks, so the two are cleared together; leftover counts
    // would fill cells too early in the next build.
    m_cellCounts.clear();
}

// Drops what an unfinished build left behind and restarts both counters. It does not set
// m_building: the caller does that, and clears it after EndBulkAdd.
bool LandmarkPOISet::BeginBulkAdd(int32_t count, ProgressHandle* progress) {
    POISetLockGuard hold(*this);
    (void)count;
    FreePending();
    m_fullCellRefusals = 0;
    m_outsideGrids = 0;
    if (progress) progress->Advance(1);
    return true;
}

// The offset handed back is the file's length before the insert: a block of 120 bytes added to 500
// gets offset 500 and leaves 620. An empty block adds nothing but still gets an offset.
bool LandmarkPOISet::AppendBlock(RecordArrayFile<POIByteRecord>& file, const uint8_t* bytes, uint32_t length,
                                 uint32_t* offset) {
    *offset = file.GetCount();
    if (length == 0) return true;
    if (bytes == nullptr || !file.Load()) return false;
    std::vector<POIByteRecord> records(length);
    for (uint32_t i = 0; i < length; ++i)
        records[i].value = bytes[i];
    return file.Insert(*offset, records.data(), length) == int32_t(length);
}

// Copies one landmark into the running build. One without a usable category or outside the level's
// grids is passed over with 1, so it does not fail a batch. A set that isn't editable, a full cell
// or a failed copy gives 0.
int32_t LandmarkPOISet::GatherLandmark(const LandmarkRecord& record) {
    if (!IsEditable()) return 0;
    if (!EnsureCategory(record.typeCode)) return 1;
    const int32_t gridIndex = InstalledGridIndex(record.x, record.y);
    if (gridIndex < 0) {
        ++m_outsideGrids;
        return 1;
    }
    uint32_t& inCell = m_cellCounts[gridIndex];
    if (inCell >= kLandmarkCellLimit) {
        ++m_fullCellRefusals;
        return 0;
    }
    LandmarkRecord* copy = new LandmarkRecord();
    if (copy == nullptr) return 0;
    static_cast<POIPlainRecord&>(*copy).typeCode = record.typeCode;
    copy->x = record.x;
    copy->y = record.y;
    copy->setId = m_info.setId;
    std::memcpy(copy->header, record.header, sizeof copy->header);
    std::memcpy(copy->extra, record.extra, sizeof copy->extra);
    uint32_t dataOffset = 0, imageOffset = 0;
    // A missing buffer makes the length 0 whatever the header says, so the stored header never
    // claims bytes that were not added.
    const uint32_t dataLength = record.buffers[0] ? record.header[kLandmarkDataLengthWord] : 0;
    const uint32_t imageLength = record.buffers[1] ? record.header[kLandmarkImageLengthWord] : 0;
    if (!AppendBlock(m_dat, record.buffers[0], dataLength, &dataOffset) ||
        !AppendBlock(m_img, record.buffers[1], imageLength, &imageOffset)) {
        delete copy;
        return 0;
    }
    // The offsets that came with the record belong to the files it was read from. They are
    // replaced in the copy by the places in this set's own m_dat and m_img.
    copy->header[kLandmarkDataOffsetWord] = dataOffset;
    copy->header[kLandmarkImageOffsetWord] = imageOffset;
    copy->header[kLandmarkDataLengthWord] = dataLength;
    copy->header[kLandmarkImageLengthWord] = imageLength;
    // From here m_pending owns the copy, and FreePending deletes it.
    m_pending.push_back(Pending{copy, gridIndex});
    ++inCell;
    if (POICategoryRef* node = POICategory::FindNodeById(m_categories, record.typeCode))
        POICategory::AddCount(*node, 1);
    m_modified = 1;
    m_categoriesSaved = 0;
    return 1;
}

// Outside a build a single landmark costs a full rebuild and save of the set, so several are
// better passed to AddLandmarks together.
int32_t LandmarkPOISet::AddLandmark(const LandmarkRecord& record) {
    POISetLockGuard hold(*this);
    if (m_building) return GatherLandmark(record);
    POIRecordList<LandmarkRecord> list(8);
    // The list deletes what it holds, so it gets a copy and the caller keeps its own record.
    LandmarkRecord* copy = new LandmarkRecord(record);
    if (copy == nullptr || list.Append(copy) == CPtrArray::kFailed) {
        delete copy;
        return 0;
    }
    return Rebuild(list, nullptr);
}

int32_t LandmarkPOISet::AddLandmarks(CPtrArray& records) {
    return AddLandmarks(records, nullptr);
}

int32_t LandmarkPOISet::AddLandmarks(CPtrArray& records, ProgressHandle* progress) {
    POISetLockGuard hold(*this);
    if (m_building) {
        int32_t result = 1;
        // A refused landmark turns the result to 0, but the loop still gathers the rest. The
        // records stay the caller's, since gathering copies them.
        for (uint32_t i = 0; i < records.Count(); ++i)
            result &= GatherLandmark(*static_cast<LandmarkRecord*>(records.GetAt(i)));
        return result;
    }
    return Rebuild(records, progress);
}

// Deleting rebuilds the set without that landmark, and the ones after it move to new numbers, so
// numbers kept by a caller no longer hold. It is refused while a build is running.
int32_t LandmarkPOISet::DeletePOI(int32_t index, int32_t mode) {
    POISetLockGuard hold(*this);
    if (mode != 0 || m_building || index < 0 || index >= GetPOICount()) return 0;
    POIRecordList<LandmarkRecord> none(1);
    return Rebuild(none, nullptr, index);
}

bool LandmarkPOISet::EmptyArrays() {
    bool ok = true;
    ForEachFile([&](auto& file) {
        // m_typ2 is passed over because the categories stay; only their counts go to zero, and
        // GatherLandmark adds them up again. The addresses are compared as void pointers since the
        // file types differ. Clear stands before ok, so that a failure does not keep later files
        // from being cleared.
        if (static_cast<void*>(&file) != static_cast<void*>(&m_typ2)) ok = file.Clear() && ok;
    });
    ResetCursor();
    POICategory::ClearCounts(m_categories);
    m_modified = 1;
    m_categoriesSaved = 0;
    return ok;
}

int32_t LandmarkPOISet::Rebuild(CPtrArray& records, ProgressHandle* progress, int32_t dropped) {
    if (!IsEditable()) return 0;
    const uint8_t wasModified = m_modified;
    // The set's own landmarks are read before the arrays are emptied; the list then owns them.
    POIRecordList<LandmarkRecord> own(64);
    ListLandmarks(own);
    if (dropped >= 0 && uint32_t(dropped) < own.Count()) own.RemoveAt(uint32_t(dropped));
    const int32_t total = int32_t(own.Count() + records.Count());
    int32_t result = EmptyArrays() ? 1 : 0;
    ProgressHandle fallback("LandmarkPOISet");
    ProgressHandle* used = progress ? progress : &fallback;
    if (result && BeginBulkAdd(total, used)) {
        m_building = 1;
        // The new landmarks are gathered before the set's own, and the stable sort in EndBulkAdd
        // keeps that order, so they come first within their cell.
        for (uint32_t i = 0; i < records.Count(); ++i)
            result &= GatherLandmark(*static_cast<LandmarkRecord*>(records.GetAt(i)));
        for (uint32_t i = 0; i < own.Count(); ++i)
            result &= GatherLandmark(*own.GetAt(i));
        const int32_t built = EndBulkAdd(used);
        m_building = 0;
        // A refused landmark does not stop the save; it only shows in the result. So 0 can also
        // mean that the rebuilt set was saved without that landmark.
        if (built == 1 && Save(false)) return result;
    }
    // What the rebuild changed in memory goes; the files are read again as they are.
    FreePending();
    ForEachFile([](auto& file) { file.Forget(); });
    ResetCursor();
    // The tree was changed by the build too. It is read again only after Forget, so that it comes
    // from the file and not from the dropped records.
    LoadCategories();
    // A change made before the rebuild (a description's) is still to be saved.
    m_modified = wasModified;
    m_categoriesSaved = 1;
    return 0;
}

int32_t LandmarkPOISet::EndBulkAdd(ProgressHandle* progress) {
    POISetLockGuard hold(*this);
    if (progress) progress->SetDetail(kBuildDetail);
    ResetCursor();
    bool ok = m_gnf.Clear() && m_gnx.Clear();
    // The position after sorting becomes the landmark's number, which makes each cell one unbroken
    // run. Equal cells keep the order in which they were gathered.
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Pending& a, const Pending& b) { return a.gridIndex < b.gridIndex; });
    std::vector<POIGnxRecord> cells;
    std::vector<POIGnfRecord> groups;
    int32_t lastGrid = -1;
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const int32_t grid = m_pending[i].gridIndex;
        if (grid != lastGrid) {
            // Cells without landmarks still need a record, because m_gnx is indexed by grid index.
            // For landmarks in cells 0, 0 and 3, cell 0 gets firstPOI 0 and poiCount 2, and cells
            // 1 and 2 get gap records with firstPOI 2 and firstGroup 1. Cell 3 then starts at the
            // same 2 and 1. The table ends with the last cell in use.
            POIGnxRecord gap;
            if (!cells.empty()) {
                gap.firstPOI = cells.back().firstPOI + cells.back().poiCount;
                gap.firstGroup = cells.back().firstGroup + cells.back().groupCount;
            }
            while (int32_t(cells.size()) < grid)
                cells.push_back(gap);
            POIGnxRecord cell;
            cell.firstPOI = int32_t(i);
            cell.firstGroup = int32_t(groups.size());
            cell.groupCount = 1;
            cells.push_back(cell);
            // Each cell in use has exactly one group, so the group's count and the cell's count
            // rise together below.
            groups.push_back(POIGnfRecord{kLandmarkCategoryId, 0});
            lastGrid = grid;
        }
        ++cells.back().poiCount;
        ++groups.back().poiCount;
    }
    // After the first failure the remaining tables are not set; the 0 returned makes Rebuild
    // forget the changes and read the files again.
    ok = ok && m_gnx.SetRecords(cells.data(), uint32_t(cells.size()));
    ok = ok && m_gnf.SetRecords(groups.data(), uint32_t(groups.size()));
    // The three arrays are filled with the same index, which keeps header, extra values and place
    // of one landmark under one number.
    std::vector<LandmarkIdxRecord> headers(m_pending.size());
    std::vector<LandmarkRctRecord> rects(m_pending.size());
    std::vector<POILocRecord> places(m_pending.size());
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const LandmarkRecord& r = *m_pending[i].record;
        std::memcpy(headers[i].words, r.header, sizeof headers[i].words);
        std::memcpy(rects[i].values, r.extra, sizeof rects[i].values);
        places[i].x = r.x;
        places[i].y = r.y;
    }
    ok = ok && m_idx.SetRecords(headers.data(), uint32_t(headers.size()));
    ok = ok && m_rct.SetRecords(rects.data(), uint32_t(rects.size()));
    ok = ok && m_loc.SetRecords(places.data(), uint32_t(places.size()));
    FreePending();
    m_modified = 1;
    return ok ? 1 : 0;
}

int32_t LandmarkPOISet::Clear() {
    POISetLockGuard hold(*this);
    if (!EmptyArrays()) return 0;
    m_typ2.Clear();
    return Save(false) ? 1 : 0;
}

// ---- searching ----

int32_t LandmarkPOISet::RunSearch(POISearchRequest* request, bool whole) {
    // The return value is 0 on every path, so it says nothing about hits; callers look at
    // request->results.
    if (request == nullptr || request->results == nullptr) return 0;
    POISetLockGuard hold(*this);
    std::vector<POIRun> runs;
    GridTables().CollectRuns(runs, m_info.setId, m_loc.GetCount(), request->areas, request->typeCodes,
                             request->cacheOwner);
    for (const POIRun& run : runs) {
        // A run is a range of landmark numbers: first 10 and count 3 visit 10, 11 and 12.
        for (int32_t i = run.first; i < run.first + run.count; ++i) {
            if (whole) {
                LandmarkRecord* record = new LandmarkRecord();
                if (record == nullptr) return 0;
                record->poiIndex = i;
                if (ReadLandmark(*record) != 1 || request->results->Append(record) == CPtrArray::kFailed)
                    delete record;
                continue;
            }
            // The plain form reads only the place and the category, leaving the data and image
            // blocks alone.
            POILocRecord loc;
            if (m_loc.ReadAt(uint32_t(i), loc, kHeaderWindow) != 1) continue;
            POIPlainRecord* record = new POIPlainRecord(i, m_info.setId);
            if (record == nullptr) return 0;
            uint32_t gridId = 0xFFFFFFFFu;
            uint16_t type = 0;
            LocatePOI(i, &gridId, &type);
            record->typeCode = type;
            record->gridId = int32_t(gridId);
            record->x = loc.x;
            record->y = loc.y;
            if (request->results->Append(record) == CPtrArray::kFailed) delete record;
        }
    }
    return 0;
}

int32_t LandmarkPOISet::SearchPlain(POISearchRequest* request) {
    return RunSearch(request, false);
}

int32_t LandmarkPOISet::SearchLandmarks(POISearchRequest* request) {
    return RunSearch(request, true);
}

// ---- integration ----

bool LandmarkPOISet::Integrate(POISet* source, int32_t n, const CDynArray<uint32_t>* gridIds,
                               ProgressHandle* progress) {
    POISetLockGuard hold(*this);
    if (source == nullptr) return false;
    const int32_t steps = BulkAddSteps(n) + BuildSteps(n) + Hundreds(n) * kIntegrationStepAdvance;
    if (progress && steps + kProgressTail > 0) progress->SetRange(steps + kProgressTail);
    bool began = false;
    bool result = true;
    // When a build is already running, its starter also ends it: began stays false and this call
    // only adds to it.
    if (!m_building && IsEditable() && BeginBulkAdd(n, progress)) {
        // The build writes the tables from what it gathered: the set's own landmarks go first.
        POIRecordList<LandmarkRecord> own(64);
        // The set's own landmarks are gathered first here, so they come before the source's within
        // a cell.
        ListLandmarks(own);
        result = EmptyArrays();
        m_building = 1;
        began = true;
        for (uint32_t i = 0; result && i < own.Count(); ++i)
            result = GatherLandmark(*own.GetAt(i)) == 1;
    }
    if (progress) {
        const std::string title = "Integrating " + std::to_string(n) + " POIs";
        const std::u16string wide(title.begin(), title.end());
        progress->SetTitle(wide.c_str());
    }
    const POITickSource tick = m_tick ? m_tick : ProgramTicks;
    const uint32_t start = tick();
    uint32_t last = start;
    int32_t taken = 0;
    auto add = [&](const LandmarkRecord& record) {
        // With m_building set, AddLandmark only gathers. After a failure nothing more is added,
        // and the loops below stop on result.
        result = result && AddLandmark(record) == 1;
        ++taken;
        if (taken % kIntegrationStep == 0 && progress) progress->Advance(kIntegrationStepAdvance);
        if (taken % kIntegrationTimingEvery == 0) LogIntegrationProgress(tick, start, last, taken, progress);
    };
    if (gridIds) {
        // Searching one grid at a time keeps only that grid's landmarks in memory. The limit n
        // holds across all the grids, so the last one may be taken in part.
        for (uint32_t c = 0; result && c < gridIds->Count() && taken < n; ++c) {
            POIRecordList<LandmarkRecord> found(16);
            CDynArray<uint32_t> area(1);
            area.Append((*gridIds)[c]);
            POISearchRequest request;
            request.results = &found;
            request.areas = &area;
            // The source is locked only for the search; the found records are copies in the local
            // list and can be added without that lock.
            source->Lock();
            source->SearchLandmarks(&request);
            source->Unlock();
            for (uint32_t k = 0; result && k < found.Count() && taken < n; ++k)
                add(*found.GetAt(k));
        }
    } else {
        // Here n counts the source's numbers from 0, not successes, so landmarks that can't be
        // read make the number taken smaller than n.
        for (int32_t i = 0; result && i < n; ++i) {
            LandmarkRecord record;
            record.poiIndex = i;
            record.setId = source->GetInfo().setId;
            if (source->ReadLandmark(record) == 1) add(record);
        }
    }
    if (began) {
        // EndBulkAdd stands before result so that it runs even after a failure, which frees the
        // pending landmarks. Nothing is saved here; the set stays modified until Save or Close.
        result = EndBulkAdd(progress) == 1 && result;
        m_building = 0;
    }
    return result;
}

// ---- makers ----

POISet* OpenLandmarkPOISet(const CWideString& name, int32_t setId, const CWideString& directory,
                           POISetManager* manager) {
    // A file named "skip" in the set's folder keeps the set from being opened, and the result is
    // null. A separator is added only when the directory lacks one, so "maps" and "maps\" both
    // lead to "maps\skip".
    CWideString skip = directory;
    if (!skip.IsEmpty() && skip.GetBuffer()[skip.GetLength() - 1] != u'\\' &&
        skip.GetBuffer()[skip.GetLength() - 1] != u'/')
        skip.Append(u"\\");
    skip.Append(u"skip");
    CFileSystem* fs = GetFileSystem();
    if (fs && fs->IsFile(skip.GetBuffer())) return nullptr;
    return HeapNew<LandmarkPOISet>(name, setId, directory, false, manager);
}

LandmarkPOISet* CreateLandmarkPOISet(const CWideString& name, int32_t setId, const CWideString& directory,
                                     POISetManager* manager) {
    // Passing true makes Open insist on empty tables, then mark the set editable and modified. The
    // object is returned even if Open refused.
    return HeapNew<LandmarkPOISet>(name, setId, directory, true, manager);
}
