/*
 * Loads one import file into records held in memory and answers reads and listings from them.
 * Import drives the order: ReadFile fills the records, they are numbered, the categories are
 * counted, and only then is the set marked open. A failed or empty read stops before the
 * numbering.
 */
#include "poi/UserPOISet.h"

#include "dqorutil/CFileStream.h"
#include "dqorutil/CFileSystem.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "poi/POIImport.h"
#include "poi/POISetManager.h"

UserPOISet::UserPOISet(const CWideString& name, const CWideString& dataVersion, int32_t setId,
                       const CWideString& path, POISetManager* manager, const POICategoryRef& parent,
                       const POICategoryRef& own)
    : POISet(manager), m_info(kPOISetKindNone, setId), m_path(path), m_parent(parent), m_own(own) {
    POICategoryRef::InitRoot(m_categories);
    m_info.type = kPOISetTypeUnset;
    m_info.name = name;
    m_info.productName = name;
    m_info.dataVersion = dataVersion;
}

UserPOISet::~UserPOISet() = default;

int32_t UserPOISet::ReadFile() {
    const char* narrow = m_path.GetNarrowText();
    // A path whose kind has no reader is turned away before the file is opened.
    if (narrow == nullptr || ImportKindOfPath(narrow) == ImportKind::kNone) return 0;
    CFileStream stream(m_path, kOpenRead, kKindBinary, 0, nullptr);
    if (stream.Open() != 0) return 0;
    ProgressHandle progress;
    progress.Copy(nullptr);
    POIImportTarget target;
    target.records = &m_pois;
    target.setId = m_info.setId;
    target.type = m_own.Id();
    target.progress = &progress;
    const int32_t read = ImportPOIFile(target, &stream, narrow);
    stream.Flush();
    stream.Close();
    return read;
}

int32_t UserPOISet::Import() {
    const int32_t read = ReadFile();
    if (read <= 0 || m_pois.Count() == 0) return 0;
    // ReadPOI uses the index as a position in the records, so the two must agree.
    for (uint32_t i = 0; i < m_pois.Count(); ++i)
        m_pois.GetAt(i)->poiIndex = int32_t(i);
    LoadCategories();
    m_state = kPOISetOpen;
    return read;
}

int32_t UserPOISet::ReadPOI(POIDetailRecord& record, int32_t) {
    if (record.poiIndex < 0 || uint32_t(record.poiIndex) >= m_pois.Count()) return 0;
    POIRecord copy(record.poiIndex, m_info.setId);
    copy.Assign(*m_pois.GetAt(uint32_t(record.poiIndex)));
    record.Assign(copy);
    return 1;
}

int32_t UserPOISet::ListPOIsBrief(CPtrArray& out) {
    for (uint32_t i = 0; i < m_pois.Count(); ++i) {
        POIRecord* own = m_pois.GetAt(i);
        // A list that owns its elements would delete the set's records, so it gets copies. Any
        // other list gets pointers that are valid only while the set keeps its records.
        if (!out.OwnsElements()) {
            out.Append(own);
            continue;
        }
        POIRecord* copy = new POIRecord(own->poiIndex, own->setId);
        if (copy == nullptr) continue;
        copy->Assign(*own);
        if (out.Append(copy) == CPtrArray::kFailed) delete copy;
    }
    return int32_t(out.Count());
}

// Removes the file only; the records in memory stay. Without a file system the result is 0.
int32_t UserPOISet::DeleteFiles() {
    CFileSystem* fs = GetFileSystem();
    return fs && fs->DeleteFile(m_path.GetBuffer()) ? 1 : 0;
}

void UserPOISet::LoadCategories() {
    if (m_own.IsNull()) return;
    // Cleared before counting, so a second call with 40 POIs gives 40 again, not 80.
    POICategory::Clear(m_own);
    POICategory::AddCount(m_own, int32_t(m_pois.Count()));
    POICategoryRef::Detach(m_categories);
    POICategory::Clear(m_categories);
    // A parent that is the root of every tree is the set's own root.
    if (m_parent.IsNull() || m_parent.Id() == kPOITreeRootId || m_parent.Id() == kPOIModuleRootId) {
        POICategory::Merge(m_categories, m_own);
        return;
    }
    // The tree is built from the bottom up: own category into the parent, then the parent into the
    // set's tree.
    POICategory::Clear(m_parent);
    POICategory::Merge(m_parent, m_own);
    POICategory::Merge(m_categories, m_parent);
}
