#include "poi/MainPOISet.h"

#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "data/DataVersion.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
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

constexpr const char16_t* kNameFiles[4][3] = {{u"poi.nms", u"poi.nlu", u"poi.nix"},
                                              {u"poi.snm", u"poi.slu", u"poi.six"},
                                              {u"poi.cnm", u"poi.clu", u"poi.cix"},
                                              {u"poi.ynm", u"poi.ylu", u"poi.yix"}};

CWideString Text(const char16_t* t) {
    CWideString s;
    s.Assign(t);
    return s;
}

CWideString SaveFolder() {
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRSaveDir", folder, true);
    return folder;
}

CWideString UserFileName(const CWideString& setName, const char16_t* extension) {
    CWideString name = Text(u"poi_");
    name.Append(setName);
    name.Append(extension);
    return name;
}

// Appends the override records of the entry and below it, in preorder.
bool CollectOverrides(const POICategoryRef& entry, RecordArrayFile<POIUsrRecord>& file) {
    if (!POICategory::MatchesType(entry, POITypeBits::kOverrideActive, true)) return true;
    const int32_t word = entry->GetOverrideMask();
    POIUsrRecord record;
    record.id = entry.Id();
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
    ForEachFile([](auto& file) { file.SetWritable(true); });
    m_ovd.SetWritable(m_info.ovdEnabled != 0);
    // Without a save folder the user's files have nowhere to go.
    m_usr.SetWritable(!save.IsEmpty());
    m_deleted.SetWritable(!save.IsEmpty());
    Open(create);
    Subscribe();
}

MainPOISet::~MainPOISet() {
    Unsubscribe();
    Close();
}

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

void MainPOISet::SetOvdEnabled(uint8_t value) {
    if (m_info.ovdEnabled != value) MarkModified();
    m_info.ovdEnabled = value;
    ForEachFile([](auto& file) { file.SetWritable(true); });
    m_ovd.SetWritable(value != 0);
    m_usr.SetWritable(!SaveFolder().IsEmpty());
    m_deleted.SetWritable(!SaveFolder().IsEmpty());
}

bool MainPOISet::CheckFiles(bool create) {
    if (!create && GetPOICount() > 0)
        return m_typ2.GetCount() > 0 && m_gnf.GetCount() > 0 && m_gnx.GetCount() > 0 && m_loc.GetCount() > 0;
    return m_fts.GetCount() == 0 && m_gnf.GetCount() == 0 && m_loc.GetCount() == 0 && m_inf.GetCount() == 0 &&
           m_ovd.GetCount() == 0 && m_pho.GetCount() == 0;
}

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

void MainPOISet::StampDataVersion() {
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
    m_info.WriteSetFile();
    m_info.WriteVersionFile();
}

bool MainPOISet::Open(bool create) {
    if (m_state == kPOISetOpen) return true;
    if (!CheckFiles(create)) {
        if (AskUser("POI_Corrupt", true)) {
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
        if (GetType() == kPOISetTypeProgramMade && GetPOICount() < kPOIRegridLimit) {
            m_state = kPOISetPendingRegrid;
            return false;
        }
        AskUser("POI_WrongVersion", false);
        return false;
    }
    LoadCategories();
    m_state = kPOISetOpen;
    m_categoriesSaved = 1;
    return true;
}

void MainPOISet::LoadCategories() {
    POICategoryRef::Detach(m_categories);
    POICategory::Clear(m_categories);
    const uint32_t count = m_typ2.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        POICategoryRecord record;
        if (m_typ2.ReadAt(i, record, kPOICategoryWindow) != 1) break;
        POICategoryRef node;
        POICategory::CreateFromRecord(node, record);
        POICategory::Merge(m_categories, node);
    }
    const uint32_t overrides = m_usr.GetCount();
    for (uint32_t i = 0; i < overrides; ++i) {
        POIUsrRecord record;
        if (m_usr.ReadAt(i, record, kPOICategoryWindow) != 1) break;
        POICategoryRef* node = POICategory::FindNodeById(m_categories, record.id);
        if (node == nullptr) continue;
        POICategory::SetTypeBits(*node, int32_t(record.mask), true, false);
        node = POICategory::FindNodeById(m_categories, record.id);
        if (node) POICategory::SetTypeBits(*node, ~int32_t(record.mask), false, false);
    }
    POICategory::UpdateIconKeys(m_categories, CWideString(), false);
}

bool MainPOISet::SaveCategories() {
    POICategory::SetAnyFlag(m_categories, 0);
    CDynArray<POICategoryRecord> records(RecordArrayFile<POICategoryRecord>::kRecordsGrowBy);
    for (uint32_t i = 0; i < m_categories->ChildCount(); ++i)
        POICategory::WriteRecords(*m_categories->ChildAt(i), records);
    if (m_typ2.IsWritable()) m_typ2.SetRecords(records.Data(), records.Count());
    return true;
}

bool MainPOISet::SaveCategoryOverrides() {
    if (!m_usr.IsWritable() || !m_usr.Clear()) return false;
    for (uint32_t i = 0; i < POICategoryRef::GetEntryCount(m_categories); ++i) {
        POICategoryRef entry;
        POICategoryRef::GetEntry(m_categories, entry, i);
        CollectOverrides(entry, m_usr);
    }
    return true;
}

bool MainPOISet::Save(bool close) {
    if (m_state != kPOISetOpen || !m_modified) return true;
    if (!m_categoriesSaved && SaveCategories()) m_categoriesSaved = 1;
    if (!SaveCategoryOverrides())
        LogPrintf(POIModule::Instance().LogCategory(), kLogWarning, __FILE__, __LINE__,
                  "MainPOISet::Save() -- no save folder for the category overrides of %s; they are lost",
                  m_info.name.GetNarrowText());
    bool all = true;
    ForEachFile([&](auto& file) { all = file.Save(true) && all; });
    m_info.WriteSetFile();
    m_info.WriteVersionFile();
    if (!all) return false;
    m_modified = 0;
    return close ? Close() : true;
}

bool MainPOISet::Close() {
    if (m_state == kPOISetOpen && m_modified) {
        if (!Save(false)) return false;
    }
    m_state = kPOISetClosed;
    return true;
}

void MainPOISet::ResetState() {
    ForEachFile([](auto& file) { file.Destroy(); });
    POICategory::Clear(m_categories);
    m_state = kPOISetClosed;
    m_modified = 0;
}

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
    if (set) set->SetType(kPOISetTypeProgramMade);
    return set;
}

int32_t CheckPOISetDataVersion(const CWideString& folder) {
    DataSetInfo* data = ConfigModule::Instance().GetDataSetInfo();
    if (data == nullptr || data->DataState() != DataSetInfo::kDataMatches) return 1;
    const CNarrowString product = DataSetInfo::GetActiveVersionField(DataSetInfo::kProductName);
    const CNarrowString format = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataFormat);
    const CNarrowString version = DataSetInfo::GetActiveVersionField(DataSetInfo::kDataVersion);
    if (product.IsEmpty() || format.IsEmpty() || version.IsEmpty()) return 1;
    char grid[kVersionBytes] = "", setFormat[kVersionBytes] = "";
    const char* dir = folder.GetNarrowText();
    data->ReadVersionFile(dir ? dir : "", kPOIVersionFileName, "Grid Data:", grid, kVersionBytes, true);
    data->ReadVersionFile(dir ? dir : "", kPOIVersionFileName, "Data Format:", setFormat, kVersionBytes, false);
    if (grid[0] == 0 || setFormat[0] == 0) return 1;
    DataVersionInfo map, set;
    DataVersion::Build(map, product.GetBuffer(), format.GetBuffer(), version.GetBuffer());
    DataVersion::BuildFromGridData(set, grid, setFormat);
    return DataVersion::Matches(map, set) ? 1 : 0;
}
