/*
 * Keeps the tables of one POI set folder and turns the index of a POI into a filled record. The
 * constructor binds the tables to their files and opens the set; the state that Open leaves
 * decides whether Save and Close write. Changes raise the modified flag, and Save writes the
 * tables, the categories and the set's description together. A read goes from the index to the
 * grid tables for cell and type, to poi.loc for the place, and to poi.inf for the offsets of
 * names, phone, attributes and address. Reads share two cursors into the grid tables, so ReadPOI
 * and FillPOI hold the set's lock; the cache of places found by road has its own mutex.
 */
#include "poi/MainPOISet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/DataVersion.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "geocode/address/StopSnap.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/LinkJurisdictionRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/LinkAddress.h"
#include "link/NearestLink.h"
#include "language/ArgumentSubstitution.h"
#include "poi/POIModule.h"
#include "poi/POISetFiles.h"

namespace {

constexpr uint32_t kEventTextForKey = 11;
constexpr char16_t kTextTable[] = u"text";
constexpr const char* kTitle = "Trovela";
constexpr uint32_t kBoxOk = 0x30;       // exclamation icon, OK
constexpr uint32_t kBoxYesNo = 0x30 | 4; // exclamation icon, Yes and No
constexpr int kAnswerOk = 1;
constexpr int kAnswerYes = 6;
constexpr int32_t kMostPlaceholders = 100;
constexpr int32_t kVersionBytes = 128;

// A row is one kind of name, in the order of kPOINames, kStreetNames, kCityNames and kStateNames;
// its columns go to m_names, m_buckets and m_refs. Rows and constants must change together.
constexpr const char16_t* kNameFiles[4][3] = {{u"poi.nms", u"poi.nlu", u"poi.nix"},
                                              {u"poi.snm", u"poi.slu", u"poi.six"},
                                              {u"poi.cnm", u"poi.clu", u"poi.cix"},
                                              {u"poi.ynm", u"poi.ylu", u"poi.yix"}};

CWideString Text(const char16_t* t) {
    CWideString s;
    s.Assign(t);
    return s;
}

// Empty when there is no configuration store; callers take an empty folder to mean that the user's
// files cannot be written.
CWideString SaveFolder() {
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", folder, true);
    return folder;
}

// The save folder is shared between sets, so the set's name is part of the file name: a set
// "Diners" gets poi_Diners.usr and poi_Diners.del.
CWideString UserFileName(const CWideString& setName, const char16_t* extension) {
    CWideString name = Text(u"poi_");
    name.Append(setName);
    name.Append(extension);
    return name;
}

// Appends the override records of the entry and below it, in preorder.
bool CollectOverrides(const POICategoryRef& entry, RecordArrayFile<POIUsrRecord>& file) {
    // An entry that does not match ends its branch without being an error, so its siblings are
    // still visited.
    if (!POICategory::MatchesType(entry, POITypeBits::kOverrideActive, true)) return true;
    const int32_t word = entry->GetOverrideMask();
    POIUsrRecord record;
    record.id = entry.Id();
    // An entry that matched but whose own word lacks the active bit is written with mask 0, not
    // with its inactive bits.
    record.mask = uint32_t((word & POITypeBits::kOverrideActive) ? word : 0);
    if (file.Append(record) != 1) return false;
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(entry); ++i) {
        POICategoryRef child;
        POICategoryRef::GetEntry(entry, child, i);
        if (!CollectOverrides(child, file)) return false;
    }
    return true;
}

} // namespace

MainPOISet::MainPOISet(const CWideString& name, int32_t setId, const CWideString& directory, bool create,
                       POISetManager* manager)
    : POISet(manager), m_info(kPOISetKindMain, setId) {
    // The root has to exist before Open below, which loads the categories into it.
    POICategoryRef::InitRoot(m_categories);
    m_info.name = name;
    m_info.SetDirectory(directory);
    m_info.ReadSetFile();
    m_info.ReadVersionFile();
    const CWideString& dir = m_info.directory;
    m_loc.Init(dir, Text(u"poi.loc"));
    m_inf.Init(dir, Text(u"poi.inf"));
    m_fts.Init(dir, Text(u"poi.fts"));
    m_gnf.Init(dir, Text(u"poi.gnf"));
    m_gnx.Init(dir, Text(u"poi.gnx"));
    m_ovd.Init(dir, Text(u"poi.ovd"));
    m_pho.Init(dir, Text(u"poi.pho"));
    m_typ2.Init(dir, Text(u"poi.typ2"));
    const CWideString save = SaveFolder();
    // The user's overrides and the deleted list live in the save folder, apart from the set's own
    // files.
    m_usr.Init(save, UserFileName(name, u".usr"));
    m_ccp.Init(dir, Text(u"poi.ccp"));
    for (int i = 0; i < 4; ++i) {
        m_names[i].Init(dir, Text(kNameFiles[i][0]));
        m_buckets[i].Init(dir, Text(kNameFiles[i][1]));
        m_refs[i].Init(dir, Text(kNameFiles[i][2]));
    }
    m_postcodes.Init(dir, Text(u"poi.pnm"));
    m_postcodeBuckets.Init(dir, Text(u"poi.plu"));
    m_deleted.Init(save, UserFileName(name, u".del"));
    // The blanket switch comes first and the exceptions after it; in the other order it would make
    // poi.ovd and the user's files writable again.
    ForEachFile([](auto& file) { file.SetWritable(true); });
    m_ovd.SetWritable(m_info.ovdEnabled != 0);
    // Without a save folder the user's files have nowhere to go.
    m_usr.SetWritable(!save.IsEmpty());
    m_deleted.SetWritable(!save.IsEmpty());
    // The answer is not kept: a set that could not be opened still exists, and its state tells the
    // difference.
    Open(create);
    Subscribe();
}

// Events are cut off first so that none arrives while the set is closing; Close then saves what is
// still modified.
MainPOISet::~MainPOISet() {
    Unsubscribe();
    Close();
}

// The one list of the set's tables, used for write access, saving, emptying and deleting. A table
// left out here would miss all of these. The callback must be generic, since the tables hold
// different record types.
template <class F> void MainPOISet::ForEachFile(F f) {
    f(m_typ2);
    f(m_usr);
    f(m_loc);
    f(m_inf);
    f(m_fts);
    f(m_ovd);
    f(m_pho);
    f(m_ccp);
    f(m_deleted);
    for (int i : {0, 2, 1, 3}) { // POI names, cities, streets, states: the save order
        f(m_names[i]);
        f(m_buckets[i]);
        f(m_refs[i]);
    }
    f(m_postcodes);
    f(m_postcodeBuckets);
    f(m_gnf);
    f(m_gnx);
}

void MainPOISet::SetText(CWideString& field, const CWideString& text) {
    POISetLockGuard hold(*this);
    // A text equal to the stored one leaves the set unmodified, so closing does not rewrite the
    // files for nothing.
    if (!m_info.editable || field.Equals(text)) return;
    field = text;
    MarkModified();
}

void MainPOISet::SetAuxFlag(uint8_t value) {
    POISetLockGuard hold(*this);
    if (m_info.auxFlag != value) MarkModified();
    m_info.auxFlag = value;
}

void MainPOISet::SetEditable(uint8_t value) {
    if (m_info.editable != value) MarkModified();
    m_info.editable = value;
}

void MainPOISet::SetType(int32_t type) {
    if (m_info.type != type) MarkModified();
    m_info.type = type;
}

// Repeats the constructor's order, all tables writable and then the exceptions, and asks for the
// save folder anew, as it may have been set since the set was made.
void MainPOISet::SetOvdEnabled(uint8_t value) {
    if (m_info.ovdEnabled != value) MarkModified();
    m_info.ovdEnabled = value;
    ForEachFile([](auto& file) { file.SetWritable(true); });
    m_ovd.SetWritable(value != 0);
    m_usr.SetWritable(!SaveFolder().IsEmpty());
    m_deleted.SetWritable(!SaveFolder().IsEmpty());
}

// A set with POIs needs its categories, both grid tables and its places. A new set, or one without
// POIs, must have none of the POI data: leftovers, such as phone texts without a place, count as
// damage. Categories alone are fine, which is how a cleared set looks.
bool MainPOISet::CheckFiles(bool create) {
    if (!create && GetPOICount() > 0)
        return m_typ2.GetCount() > 0 && m_gnf.GetCount() > 0 && m_gnx.GetCount() > 0 && m_loc.GetCount() > 0;
    return m_fts.GetCount() == 0 && m_gnf.GetCount() == 0 && m_loc.GetCount() == 0 && m_inf.GetCount() == 0 &&
           m_ovd.GetCount() == 0 && m_pho.GetCount() == 0;
}

// True for OK or Yes. Without an event bus or a text for the key nothing is shown and the answer
// is false, so Open never deletes a set the user was not asked about.
bool MainPOISet::AskUser(const char* key, bool question) {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr || key == nullptr) return false;
    CWideString wideKey;
    wideKey.AssignNarrow(key);
    TextKeyPayload request(Text(kTextTable), wideKey.GetBuffer());
    bus->Send(kEventTextForKey, &request);
    CWideString text = request.output;
    if (text.IsEmpty()) return false;
    CWideString name = m_info.name;
    WrapTranslationKey(name);
    text.ReplaceAll(u"%s", name.GetBuffer(), kMostPlaceholders);
    const int answer = DQorUtil::Instance().ShowMessageBox(text.GetBuffer(), false, kTitle,
                                                           question ? kBoxYesNo : kBoxOk, true);
    return answer == kAnswerOk || answer == kAnswerYes;
}

// When the installed data does not match, both texts are stored empty; CheckPOISetDataVersion
// accepts a set whose texts read as empty.
void MainPOISet::StampDataVersion() {
    DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo();
    CWideString grid, format;
    if (data && data->DataState() == DataSetInfo::kDataMatches) {
        DataVersionInfo current;
        DataVersion::GetCurrent(current);
        DataVersion::GridDataText(current, grid);
        format = CWideString(DataSetInfo::GetActiveVersionField(DataSetInfo::kDataFormat));
    }
    // The comparisons come before the assignments, which would otherwise hide the change from
    // MarkModified.
    if (!m_info.gridData.Equals(grid)) MarkModified();
    if (!m_info.dataFormat.Equals(format)) MarkModified();
    m_info.gridData = grid;
    m_info.dataFormat = format;
    m_info.WriteSetFile();
    m_info.WriteVersionFile();
}

// True only when the set ends up open. The file check comes first, since the version of a damaged
// set does not matter; a new set is stamped with the current data instead of being compared with
// it.
bool MainPOISet::Open(bool create) {
    if (m_state == kPOISetOpen) return true;
    if (!CheckFiles(create)) {
        if (AskUser("POI_Corrupt", true)) {
            // A damaged set is deleted only after the user agreed. The opening fails either way,
            // so the caller gets no emptied set in its place.
            SetEditable(1);
            DeleteFiles();
        }
        return false;
    }
    if (create) {
        SetEditable(1);
        SetType(kPOISetTypeProgramMade);
        StampDataVersion();
    } else if (!CheckPOISetDataVersion(m_info.directory)) {
        // A program-made set below the limit is put in the pending state without a message, its
        // categories not loaded. Other sets get the notice and keep the state they had.
        if (GetType() == kPOISetTypeProgramMade && GetPOICount() < kPOIRegridLimit) {
            m_state = kPOISetPendingRegrid;
            return false;
        }
        AskUser("POI_WrongVersion", false);
        return false;
    }
    LoadCategories();
    m_state = kPOISetOpen;
    // The tree has just been read from the files, so Save need not write it back until something
    // clears this flag.
    m_categoriesSaved = 1;
    return true;
}

void MainPOISet::LoadCategories() {
    POICategoryRef::Detach(m_categories);
    POICategory::Clear(m_categories);
    LoadCategoryFiles(m_typ2, m_usr);
    POICategory::UpdateIconKeys(m_categories, CWideString(), false);
}

bool MainPOISet::SaveCategories() {
    POICategory::SetAnyFlag(m_categories, 0);
    CDynArray<POICategoryRecord> records(RecordArrayFile<POICategoryRecord>::kRecordsGrowBy);
    // The root has no record of its own; the records start with its children, each written by
    // WriteRecords.
    for (uint32_t i = 0; i < m_categories->ChildCount(); ++i)
        POICategory::WriteRecords(*m_categories->ChildAt(i), records);
    if (m_typ2.IsWritable()) m_typ2.SetRecords(records.Data(), records.Count());
    return true;
}

// Writes the list from scratch, so an override that was switched off disappears from the file.
// False without a save folder, which Save answers with a warning but does not treat as a failure.
bool MainPOISet::SaveCategoryOverrides() {
    if (!m_usr.IsWritable() || !m_usr.Clear()) return false;
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(m_categories); ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(m_categories, entry, i);
        CollectOverrides(entry, m_usr);
    }
    return true;
}

// A set that is not open answers true without writing, so a pending or closed set never overwrites
// its files. Categories and overrides go into their tables first, because the pass over the files
// below is what saves them.
bool MainPOISet::Save(bool close) {
    if (m_state != kPOISetOpen || !m_modified) return true;
    if (!m_categoriesSaved && SaveCategories()) m_categoriesSaved = 1;
    if (!SaveCategoryOverrides())
        LogPrintf(POIModule::Instance().LogCategory(), kLogWarning, __FILE__, __LINE__,
                  "MainPOISet::Save() -- no save folder for the category overrides of %s; they are lost",
                  m_info.name.GetNarrowText());
    bool all = true;
    // The save stands left of the && on purpose: after one failure the remaining files are still
    // tried. With the operands swapped, the first failure would skip the rest.
    ForEachFile([&](auto& file) { all = file.Save(true) && all; });
    m_info.WriteSetFile();
    m_info.WriteVersionFile();
    // The modified flag stays up after a failure, so the next Save or Close tries again.
    if (!all) return false;
    m_modified = 0;
    // Close calls Save in turn, but only for a modified set; the flag was cleared just above, so
    // the two do not call each other endlessly.
    return close ? Close() : true;
}

// False when the save failed; the set then stays open with its changes in memory. A set pending a
// regrid is closed without writing.
bool MainPOISet::Close() {
    if (m_state == kPOISetOpen && m_modified) {
        if (!Save(false)) return false;
    }
    m_state = kPOISetClosed;
    return true;
}

// With the state closed and the modified flag down, a later Save or Close finds nothing to write,
// so the emptied tables are not saved.
void MainPOISet::ResetState() {
    ForEachFile([](auto& file) { file.Destroy(); });
    POICategory::Clear(m_categories);
    m_state = kPOISetClosed;
    m_modified = 0;
}

// Unlike ResetState this touches the tables alone: categories, state and modified flag stay as
// they are.
void MainPOISet::ForgetFiles() {
    ForEachFile([](auto& file) { file.Forget(); });
}

// The user's files in the save folder go as well, since they are in the same list. State and flag
// are reset even when the folder could not be removed; otherwise the destructor's Close would save
// a modified set and write files again.
int32_t MainPOISet::DeleteFiles() {
    ForEachFile([](auto& file) {
        file.Destroy();
        if (CFileSystem* fs = GetFileSystem()) fs->DeleteFile(file.Path().GetBuffer());
    });
    const int removed = File_DeleteDirectory(m_info.directory.GetNarrowText(), false);
    m_state = kPOISetClosed;
    m_modified = 0;
    return removed ? 1 : 0;
}

POISet* OpenMainPOISet(const CWideString& name, int32_t setId, const CWideString& directory, POISetManager* manager) {
    // A separator is added only when the folder does not end in one: "sets/a/" gives
    // "sets/a/skip", while "sets/a" gets a backslash first.
    CWideString skip = directory;
    if (!skip.IsEmpty() && skip.GetBuffer()[skip.GetLength() - 1] != u'\\' &&
        skip.GetBuffer()[skip.GetLength() - 1] != u'/')
        skip.Append(u"\\");
    skip.Append(u"skip");
    CFileSystem* fs = GetFileSystem();
    if (fs && fs->IsFile(skip.GetBuffer())) return nullptr;
    return HeapNew<MainPOISet>(name, setId, directory, false, manager);
}

POISet* CreateMainPOISet(const CWideString& name, int32_t setId, const CWideString& directory, POISetManager* manager) {
    MainPOISet* set = HeapNew<MainPOISet>(name, setId, directory, true, manager);
    // Open sets this type too, but not when leftover files stop it before that point; here the new
    // set gets it in both cases.
    if (set) set->SetType(kPOISetTypeProgramMade);
    return set;
}

// 0 only for a proven mismatch. Where either side cannot be known (no matching installed data, an
// empty version field, a set without version texts) the answer is 1, so the set opens.
int32_t CheckPOISetDataVersion(const CWideString& folder) {
    DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo();
    if (data == nullptr || data->DataState() != DataSetInfo::kDataMatches) return 1;
    const CNarrowString product = DataSetInfo::GetActiveVersionField(DataSetInfo::kProductName);
    const CNarrowString format = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataFormat);
    const CNarrowString version = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion);
    if (product.IsEmpty() || format.IsEmpty() || version.IsEmpty()) return 1;
    // Both start empty, so a read that stores nothing counts as a set without version texts.
    char grid[kVersionBytes] = "", setFormat[kVersionBytes] = "";
    const char* dir = folder.GetNarrowText();
    data->ReadVersionFile(dir ? dir : "", kPOIVersionFileName, "Grid Data:", grid, kVersionBytes, true);
    data->ReadVersionFile(dir ? dir : "", kPOIVersionFileName, "Data Format:", setFormat, kVersionBytes, false);
    if (grid[0] == 0 || setFormat[0] == 0) return 1;
    // The installed version goes through the grid-data text the set was stamped with: reading that
    // text skips empty parts, so a product name of fewer than four parts would otherwise shift the
    // set's version into a product part and the set would never fit the data it was made for.
    DataVersionInfo installed, map, set;
    DataVersion::Build(installed, product.GetBuffer(), format.GetBuffer(), version.GetBuffer());
    CWideString text;
    DataVersion::GridDataText(installed, text);
    const char* narrow = text.GetNarrowText();
    DataVersion::BuildFromGridData(map, narrow ? narrow : "", format.GetBuffer());
    DataVersion::BuildFromGridData(set, grid, setFormat);
    return DataVersion::Matches(map, set) ? 1 : 0;
}

// ---- reading single POIs ----

namespace {

constexpr int32_t kPhoneBytes = 64;
constexpr int32_t kAttributeBytes = 4096;
constexpr int32_t kPostcodeBytes = 16;
constexpr int32_t kSnappedTextBytes = 128;
constexpr uint32_t kTextWindow = 256;
constexpr uint32_t kInfWindow = 20;
constexpr uint8_t kUnknownState = 128;
constexpr uint8_t kUnknownCountry = 13;
// Positions in m_index, m_names, m_buckets and m_refs, matching the rows of kNameFiles.
constexpr int kPOINames = 0, kStreetNames = 1, kCityNames = 2, kStateNames = 3;

int32_t CurrentLanguage() {
    Language* language = GetLanguage();
    return language ? language->CurrentLanguageId() : 0;
}

// Up to size - 1 bytes of a text file at the offset, ending at the first NUL; the last byte is NUL.
void ReadText(RecordArrayFile<POIByteRecord>& file, uint32_t offset, char* out, int32_t size) {
    out[0] = 0;
    for (int32_t i = 0; i < size - 1; ++i) {
        POIByteRecord b;
        if (file.ReadAt(offset + uint32_t(i), b, kTextWindow) != 1) {
            out[i] = 0;
            return;
        }
        out[i] = char(b.value);
        if (b.value == 0) return;
    }
    out[size - 1] = 0;
}

// The text cut to size - 1 bytes, never inside a character.
void CopyCut(char* out, int32_t size, const char* text) {
    int32_t n = 0;
    if (text)
        while (text[n] && n < size - 1)
            ++n;
    if (text && text[n])
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80)
            --n;
    if (n) std::memcpy(out, text, size_t(n));
    out[n] = 0;
}

bool NoHouseNumber(uint16_t field) {
    return field == 0 || field == POIInfRecord::kNoHouseNumber;
}

} // namespace

// Needed after any change to the grid tables: the cursors remember a cell and a group, and would
// otherwise place POIs by the old contents.
void MainPOISet::ResetGridCursor() {
    POISetLockGuard hold(*this);
    m_cell = CellCursor{};
    m_group = GroupCursor{};
    // The runs the summaries were made of may hold other POIs now.
    m_summaries.clear();
    m_summaryBytes = 0;
}

// Replaces the ids and marks them known, so LevelGridId no longer asks the installed map. With an
// empty list no grid index has an id.
void MainPOISet::SetLevelGridIds(const CDynArray<uint32_t>& ids) {
    m_levelGridIds.SetCount(0);
    for (uint32_t i = 0; i < ids.Count(); ++i)
        m_levelGridIds.Append(ids[i]);
    m_levelGridIdsKnown = true;
}

bool MainPOISet::LevelGridId(int32_t gridIndex, uint32_t* gridId) {
    if (!m_levelGridIdsKnown) {
        // Kept for the set: the level's ids do not change while the set is open on this map.
        GridIndexSet* indexes = GetGridIndexes();
        GridIndex* level = indexes ? indexes->ForLevel(0) : nullptr;
        // The ids stay unknown here, so the next call tries again once the map's index is there.
        if (level == nullptr) return false;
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

// Moves the shared cursors, so a caller on more than one thread must hold the set's lock, as
// ReadPOI and FillPOI do around ReadPlace.
int32_t MainPOISet::LocatePOI(int32_t i, uint32_t* gridId, uint16_t* typeCode) {
    return GridTables().Locate(i, m_cell, m_group, gridId, typeCode);
}

POIGridTables MainPOISet::GridTables() {
    POIGridTables tables{m_gnx, m_gnf, this};
    // The callbacks capture nothing and get the set back through the untyped pointer given above,
    // which must therefore be a MainPOISet.
    tables.gridIdOf = [](void* set, int32_t gridIndex, uint32_t* gridId) {
        return static_cast<MainPOISet*>(set)->LevelGridId(gridIndex, gridId);
    };
    tables.indexOf = [](void* set, uint32_t gridId) {
        return static_cast<MainPOISet*>(set)->GridIndexOf(gridId);
    };
    return tables;
}

// The record is reset before the read, so a caller that ignores the answer, as ReadPlace does,
// goes on with the defaults.
bool MainPOISet::ReadInfo(int32_t i, POIInfRecord& info) {
    info = POIInfRecord::Default();
    return i >= 0 && m_inf.ReadAt(uint32_t(i), info, kInfWindow) == 1;
}

void MainPOISet::ReadLocation(int32_t i, POIPlainRecord& record) {
    POILocRecord loc;
    if (m_loc.ReadAt(uint32_t(i), loc, kInfWindow) != 1) loc = POILocRecord::Default();
    record.x = loc.x;
    // The y in the file is shifted left by one bit: a stored 200 is 100.
    record.y = loc.y >> 1;
}

void MainPOISet::ReadPhone(const POIInfRecord& info, char* out) {
    out[0] = 0;
    if (info.phoneOffset != POIInfRecord::kNone) ReadText(m_pho, info.phoneOffset, out, kPhoneBytes);
}

bool MainPOISet::ReadAttributes(const POIInfRecord& info, POIAttributes& out) {
    if (info.attributeOffset == POIInfRecord::kNone) return false;
    // The text is too large for the stack to be a good place; the block is freed after parsing,
    // whatever the parser answered. At most 4095 bytes of text reach it.
    char* text = static_cast<char*>(AllocBlock(kAttributeBytes, nullptr, true, false));
    if (text == nullptr) return false;
    ReadText(m_fts, info.attributeOffset, text, kAttributeBytes);
    const bool parsed = out.Parse(text);
    ProgramFree(text);
    return parsed;
}

void MainPOISet::ReadPostcode(uint32_t offset, char* out, int32_t size) {
    out[0] = 0;
    if (offset != 0xFFFFFFFFu) ReadText(m_postcodes, offset, out, size);
}

// Replaces the record's address. The old one is released only once the new one exists, so a failed
// allocation leaves the record with a valid address, though the codes are already the new ones.
void MainPOISet::ReadAddressObject(uint32_t id, POIDetailRecord& record) {
    if (id == POIInfRecord::kNone) return;
    POICcpRecord ccp;
    if (m_ccp.ReadAt(id, ccp, kInfWindow) != 1) ccp = POICcpRecord::Default();
    const int32_t language = CurrentLanguage();
    char city[kPOINameBytes], state[kPOINameBytes], postcode[kPostcodeBytes];
    m_index[kCityNames].FetchName(int32_t(ccp.cityRef), ccp.cityCount, city, language);
    m_index[kStateNames].FetchName(int32_t(ccp.stateRef), ccp.stateCount, state, language);
    ReadPostcode(ccp.postcodeOffset, postcode, kPostcodeBytes);
    record.stateCode = ccp.stateCode;
    record.countryCode = ccp.countryCode;
    AddressCombination* made = HeapNew<AddressCombination>(city, state, postcode, ccp.stateCode, ccp.countryCode);
    if (made == nullptr) return;
    if (record.address) record.address->Release();
    record.address = made;
}

void MainPOISet::ReadDetails(const POIInfRecord& info, POIDetailRecord& record) {
    char phone[kPhoneBytes];
    ReadPhone(info, phone);
    if (phone[0]) record.SetField('P', phone, -1);
    POIAttributes attributes;
    if (ReadAttributes(info, attributes)) {
        const CNarrowString number = attributes.Get("HseNum");
        if (!number.IsEmpty()) record.houseNumber = std::atoi(number.GetBuffer());
        const CNarrowString misc = attributes.Get("Misc");
        record.SetField('M', misc.IsEmpty() ? "" : misc.GetBuffer(), -1);
    }
    // The attribute text wins over the field of poi.inf: with "HseNum" 12 and a field of 14 the
    // number is 12. The field counts only while the number is still -1, and its values for "none"
    // leave it so.
    if (record.houseNumber == -1 && !NoHouseNumber(info.houseNumber)) record.houseNumber = info.houseNumber;
    if (info.streetRef != POIInfRecord::kNone)
        m_index[kStreetNames].ReadAllNames(int32_t(info.streetRef), info.streetCount, record.streets);
    ReadAddressObject(info.addressIndex, record);
}

// Remembered places came from the old sources, so they are dropped under the same lock.
void MainPOISet::SetPlaceSources(const GeoPlaceSources& sources) {
    std::lock_guard<std::mutex> hold(m_snappedLock);
    m_placeSources = sources;
    m_snapped.clear();
}

MainPOISet::SnappedPlace MainPOISet::SnapToRoad(int32_t x, int32_t y) {
    // Without the inner casts a negative y would be sign-extended and fill the upper half with
    // ones, giving all points with that y the same key. With them, x = 1 and y = -1 make
    // 0x00000001FFFFFFFF.
    const uint64_t key = (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
    {
        std::lock_guard<std::mutex> hold(m_snappedLock);
        if (auto found = m_snapped.find(key); found != m_snapped.end()) return found->second;
    }
    SnappedPlace place;
    StopRecord stop;
    ResetStopRecord(&stop);
    // Attached to a road, also where no place was found for it: the codes are the road's.
    Geo_SnapStopToRoad(x, y, 0, &stop, m_placeSources);
    if (stop.Grid[0] != -1 && stop.Link[0] != -1) {
        place.attached = true;
        const GridRef grid = Link_OpenGrid(m_placeSources.links, uint32_t(stop.Grid[0]));
        const LinkJurisdictionRecord row = LinkJurisdictionView(grid).Get(stop.Link[0]);
        place.country = row.country;
        place.state = row.jurisdiction;
        char text[kSnappedTextBytes];
        CWideString wide;
        wide.Assign(stop.City);
        CopyCut(text, kSnappedTextBytes, wide.GetNarrowText());
        place.city = text;
        wide.Assign(stop.Zip);
        CopyCut(text, kSnappedTextBytes, wide.GetNarrowText());
        place.postcode = text;
    }
    std::lock_guard<std::mutex> hold(m_snappedLock);
    // A full cache is emptied as a whole. Points without a road are remembered too, so they are
    // not searched for again.
    if (m_snapped.size() >= kSnappedPlacesKept) m_snapped.clear();
    m_snapped.emplace(key, place);
    return place;
}

// The set's own texts come first; with snap, the nearest road fills only what is missing. The
// record's x and y must already be read, as the search starts from them.
void MainPOISet::ReadAddressTexts(uint32_t id, int32_t language, POIRecord& record, bool snap) {
    char city[kPOINameBytes] = "", postcode[kSnappedTextBytes] = "";
    if (id != POIInfRecord::kNone) {
        POICcpRecord ccp;
        if (m_ccp.ReadAt(id, ccp, kInfWindow) != 1) ccp = POICcpRecord::Default();
        char text[kPOINameBytes];
        if (ccp.cityRef != 0xFFFFFFFFu) {
            m_index[kCityNames].FetchName(int32_t(ccp.cityRef), ccp.cityCount, city, language);
        }
        if (ccp.stateRef != 0xFFFFFFFFu) {
            m_index[kStateNames].FetchName(int32_t(ccp.stateRef), ccp.stateCount, text, language);
            record.SetField('J', text, -1);
        }
        record.stateCode = ccp.stateCode;
        record.countryCode = ccp.countryCode;
        ReadPostcode(ccp.postcodeOffset, postcode, kPostcodeBytes);
    }
    // State 128 counts as unknown only together with country 13, whereas a 0 in either code is
    // enough. Both codes are then replaced together, so they never mix two sources.
    const bool unknownCodes = (record.stateCode == kUnknownState && record.countryCode == kUnknownCountry) ||
                              record.stateCode == 0 || record.countryCode == 0;
    if (snap && (unknownCodes || city[0] == 0 || postcode[0] == 0)) {
        const SnappedPlace place = SnapToRoad(record.x, record.y);
        if (place.attached) {
            if (unknownCodes) {
                record.countryCode = place.country;
                record.stateCode = place.state;
            }
            if (city[0] == 0) CopyCut(city, kSnappedTextBytes, place.city.c_str());
            if (postcode[0] == 0) CopyCut(postcode, kSnappedTextBytes, place.postcode.c_str());
        }
    }
    if (city[0]) record.SetField('C', city, -1);
    if (postcode[0]) record.SetField('Z', postcode, -1);
}

void MainPOISet::ReadDetailsBrief(const POIInfRecord& info, POIRecord& record, bool snap) {
    char phone[kPhoneBytes];
    ReadPhone(info, phone);
    if (phone[0]) record.SetField('P', phone, -1);
    CNarrowString number;
    POIAttributes attributes;
    if (ReadAttributes(info, attributes)) {
        number = attributes.Get("HseNum");
        // An attribute of "-1" stands for no number, which lets the field of poi.inf supply one
        // below.
        if (std::strcmp(number.GetBuffer() ? number.GetBuffer() : "", "-1") == 0) number.Assign("");
        const CNarrowString misc = attributes.Get("Misc");
        if (!misc.IsEmpty()) record.SetField('M', misc.GetBuffer(), -1);
    }
    if (number.IsEmpty() && !NoHouseNumber(info.houseNumber)) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%u", unsigned(info.houseNumber));
        number.Assign(digits);
    }
    const int32_t language = CurrentLanguage();
    char street[kPOINameBytes] = "";
    if (info.streetRef != POIInfRecord::kNone)
        m_index[kStreetNames].FetchName(int32_t(info.streetRef), info.streetCount, street, language);
    // Must come before the address line is composed: Address_Compose needs the country code, which
    // this call may set or take from the road.
    ReadAddressTexts(info.addressIndex, language, record, snap);
    if (street[0] || !number.IsEmpty()) {
        const CNarrowString line =
            Address_Compose(number.IsEmpty() ? "" : number.GetBuffer(), street, record.countryCode);
        if (!line.IsEmpty()) record.SetField('A', line.GetBuffer(), -1);
    }
}

// The caller sets poiIndex; an index outside the set answers false before anything in the record
// is changed. Grid and type stay 0 unless LocatePOI fills them.
bool MainPOISet::ReadPlace(POIPlainRecord& record, POIInfRecord& info) {
    const int32_t i = record.poiIndex;
    if (i < 0 || i >= GetPOICount()) return false;
    uint32_t grid = 0;
    uint16_t type = 0;
    LocatePOI(i, &grid, &type);
    record.gridId = int32_t(grid);
    record.typeCode = type;
    record.setId = m_info.setId;
    ReadLocation(i, record);
    ReadInfo(i, info);
    return true;
}

// The full form: all names and streets, and an address object. FillPOI gives one name and one
// street in the current language, with the address as text fields.
int32_t MainPOISet::ReadPOI(POIDetailRecord& record, int32_t flag) {
    (void)flag;
    POISetLockGuard hold(*this);
    POIInfRecord info;
    if (!ReadPlace(record, info)) return 0;
    m_index[kPOINames].ReadAllNames(int32_t(info.nameRef), info.nameCount, record.names);
    ReadDetails(info, record);
    return 1;
}

int32_t MainPOISet::FillPOI(POIRecord& record, int32_t snap) {
    POISetLockGuard hold(*this);
    POIInfRecord info;
    if (!ReadPlace(record, info)) return 0;
    char name[kPOINameBytes];
    m_index[kPOINames].FetchMatchingName(int32_t(info.nameRef), info.nameCount, name, CurrentLanguage(), nullptr,
                                         0, false, false);
    record.SetName(name, -1);
    ReadDetailsBrief(info, record, snap != 0);
    return 1;
}

int32_t MainPOISet::ListPOIs(CPtrArray& out) {
    const int32_t count = GetPOICount();
    for (int32_t i = 0; i < count; ++i) {
        POIDetailRecord* record = new POIDetailRecord(i, m_info.setId);
        if (record == nullptr) continue;
        // A record in the list belongs to the caller; one that could not be read or appended is
        // deleted here.
        if (ReadPOI(*record, 1) != 1 || out.Append(record) == CPtrArray::kFailed) delete record;
    }
    // The length of the whole list, not the number added: a list that held 2 records and gets 3
    // more answers 5.
    return int32_t(out.Count());
}

int32_t MainPOISet::ListPOIsBrief(CPtrArray& out) {
    const int32_t count = GetPOICount();
    for (int32_t i = 0; i < count; ++i) {
        POIRecord* record = new POIRecord(i, m_info.setId);
        if (record == nullptr) continue;
        record->ClearFields();
        // The road search is on here, so each POI with a gap in its address may cost one; the
        // cache helps when POIs share a point.
        if (FillPOI(*record, 1) != 1 || out.Append(record) == CPtrArray::kFailed) delete record;
    }
    return int32_t(out.Count());
}

// Removes the POIs but keeps the categories, streets, cities, states and postcodes. The tables
// that CheckFiles wants empty are all among those cleared, so the set can be opened again.
int32_t MainPOISet::Clear() {
    if (!IsEditable()) return 0;
    {
        POISetLockGuard hold(*this);
        POICategory::ClearCounts(m_categories);
        // poi.pho goes too: a set without POIs but with phone texts would open as damaged.
        for (auto* file : {&m_fts, &m_ovd, &m_pho, &m_names[kPOINames]})
            file->Clear();
        m_loc.Clear();
        m_inf.Clear();
        m_buckets[kPOINames].Clear();
        m_refs[kPOINames].Clear();
        m_gnf.Clear();
        m_gnx.Clear();
    }
    // Called after the guard's block has ended, as it takes the set's lock itself.
    ResetGridCursor();
    MarkModified();
    // The counts in the tree were cleared; without this Save would leave the old counts in
    // poi.typ2.
    m_categoriesSaved = 0;
    m_cleared = 1;
    return Save(false) ? 1 : 0;
}

int32_t MainPOISet::AddPhoneText(const char* text, int32_t length) {
    // The count below is the new text's offset, so the existing bytes have to be loaded first.
    if (!m_pho.Load()) return -1;
    const int32_t offset = int32_t(m_pho.GetCount());
    // A negative length means the whole text; copying still stops at an earlier NUL. With 10 bytes
    // stored, "555" answers 10 and brings the table to 14 bytes. A null or empty text stores just
    // its NUL, and its offset is valid.
    const int32_t n = text == nullptr ? 0 : length < 0 ? int32_t(std::strlen(text)) : length;
    for (int32_t i = 0; i < n && text[i]; ++i)
        if (m_pho.Append(POIByteRecord{uint8_t(text[i])}) != 1) return -1;
    if (m_pho.Append(POIByteRecord{0}) != 1) return -1;
    return offset;
}
