// The set of one file of the user's own places (".csv", ".tsv", ".ecs", ".ov2", ".qor"): read at once
// when the manager makes it, held in memory in file order, and taken over by a main set, after which
// it is discarded. Every POI takes the set's own category, shown under a parent category. The set has
// no files of its own besides the import file; it is not editable and searches nothing.
//
// Locks: the base's do-nothing hook. The set is made and filled on one thread before the manager lists
// it and only read afterwards.
#pragma once

#include <cstdint>

#include "poi/POIRecords.h"
#include "poi/POISet.h"

class UserPOISet final : public POISet {
public:
    UserPOISet(const CWideString& name, const CWideString& dataVersion, int32_t setId,
               const CWideString& path, POISetManager* manager, const POICategoryRef& parent,
               const POICategoryRef& own);
    ~UserPOISet() override;

    // ReadFile, then indexes 0, 1, ..., the categories and state 1 when it read a POI; the count.
    int32_t Import();
    // The POIs of the file by the reader its path names; the count appended.
    int32_t ReadFile();
    const CWideString& Path() const { return m_path; }
    const POIRecord* RecordAt(uint32_t i) const { return i < m_pois.Count() ? m_pois.GetAt(i) : nullptr; }

    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return -1; }
    uint8_t GetAuxFlag() override { return 0; }
    void SetAuxFlag(uint8_t) override {}
    void SetProductName(const CWideString&) override {}
    CWideString GetProductName() override { return m_info.productName; }
    void SetDataVersion(const CWideString&) override {}
    CWideString GetDataVersion() override { return m_info.dataVersion; }
    void SetDataFormat(const CWideString&) override {}
    CWideString GetDataFormat() override { return m_info.dataFormat; }
    void SetGridData(const CWideString&) override {}
    CWideString GetGridData() override { return m_info.gridData; }
    int32_t GetPOICount() override { return int32_t(m_pois.Count()); }
    // The POI of the record's index; 0, the record untouched, past the set.
    int32_t ReadPOI(POIDetailRecord& record, int32_t flag) override;
    // Every POI: copies into a list that owns its elements, the set's own records otherwise.
    int32_t ListPOIsBrief(CPtrArray& out) override;

    int32_t DeletePOI(int32_t, int32_t) override { return 0; }
    int32_t Clear() override { return 0; }
    // The import file.
    int32_t DeleteFiles() override;
    void SetKeyCategory(uint16_t) override {}
    uint16_t GetKeyCategory() override { return 0; }
    void SetDisplayName(const CWideString&) override {}
    CWideString GetDisplayName() override { return m_info.displayName; }
    void SetEditable(uint8_t) override {}
    uint8_t IsEditable() override { return 0; }
    bool Open(bool) override { return m_state == kPOISetOpen; }
    bool Close() override { return true; }
    bool Save(bool) override { return true; }
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    void SetType(int32_t) override {}
    // The own category counts the POIs, alone under the parent, the parent alone in the set's tree.
    void LoadCategories() override;
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return false; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 0; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

private:
    POISetInfo m_info;
    CWideString m_path;
    POIRecordList<POIRecord> m_pois{64};
    POICategoryRef m_parent;
    POICategoryRef m_own;
};
