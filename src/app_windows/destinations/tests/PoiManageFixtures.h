// The user's own places' tests: a set in memory of the test's own.
#pragma once

#include <vector>

#include "PoiFixtures.h"
#include "poi/POIRecords.h"
#include "poi/POISet.h"

namespace poiscreens {

// How many sets deleted their files.
inline int g_filesDeleted = 0;

// A set in memory with the type, kind and name the test gives; it may refuse every new place.
class PlacesSet final : public POISet {
public:
    // The type is kept twice, in m_info.type and in m_type, and GetType() reads the second, so a
    // test that changes the type through GetInfo() leaves GetType() as it was. The set starts in
    // the open state without an Open call, and the category root is set up here so that
    // AddCategory has a tree to merge into.
    PlacesSet(POISetManager* manager, int32_t id, int32_t type, uint32_t kind, const char* name)
        : POISet(manager), m_info(kind, id), m_type(type) {
        m_info.name = Text(name);
        m_info.type = type;
        m_info.editable = 1;
        m_state = kPOISetOpen;
        POICategoryRef::InitRoot(m_categories);
    }
    ~PlacesSet() override {
        for (POIRecord* r : m_records)
            delete r;
    }
    void AddCategory(uint16_t id, uint16_t parent, const char* name) {
        POICategoryRef node;
        POICategory::Create(node, id, parent, Text(name), Text(name), {0, 0}, 1);
        POICategory::Merge(m_categories, node);
    }
    // Null past the end. A negative index cast to size_t becomes a huge number and gives null too.
    const POIRecord* At(size_t i) const { return i < m_records.size() ? m_records[i] : nullptr; }
    size_t Size() const { return m_records.size(); }
    bool refuse = false;

    // Stores a copy that the set owns. The copy's index is the size before the push, so the first
    // place gets 0 and a new place is always the last. A refusal returns 0 before anything has
    // changed.
    int32_t AddPOIRecord(const POIRecord& record) override {
        if (refuse) return 0;
        auto* copy = new POIRecord();
        copy->Assign(record);
        copy->setId = m_info.setId;
        copy->poiIndex = int32_t(m_records.size());
        m_records.push_back(copy);
        return 1;
    }
    // Frees the record, so pointers got from At() for it end here. The rest are renumbered because
    // poiIndex must equal the position: deleting 0 of three turns 1 and 2 into 0 and 1.
    int32_t DeletePOI(int32_t index, int32_t) override {
        if (index < 0 || size_t(index) >= m_records.size()) return 0;
        delete m_records[size_t(index)];
        m_records.erase(m_records.begin() + index);
        for (size_t i = 0; i < m_records.size(); ++i)
            m_records[i]->poiIndex = int32_t(i);
        return 1;
    }
    // The caller names the place by the record's own poiIndex. On an index out of range the record
    // is left as it came.
    int32_t FillPOI(POIRecord& record, int32_t) override {
        const POIRecord* stored = At(size_t(record.poiIndex));
        if (record.poiIndex < 0 || stored == nullptr) return 0;
        record.Assign(*stored);
        return 1;
    }
    // Hands out the live info: tests switch editable and type by writing through this reference,
    // since SetEditable and SetType do nothing here.
    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return m_type; }
    uint8_t GetAuxFlag() override { return 0; }
    void SetAuxFlag(uint8_t) override {}
    void SetProductName(const CWideString&) override {}
    CWideString GetProductName() override { return {}; }
    void SetDataVersion(const CWideString&) override {}
    CWideString GetDataVersion() override { return {}; }
    void SetDataFormat(const CWideString&) override {}
    CWideString GetDataFormat() override { return {}; }
    void SetGridData(const CWideString&) override {}
    CWideString GetGridData() override { return {}; }
    int32_t GetPOICount() override { return int32_t(m_records.size()); }
    int32_t Clear() override { return 0; }
    // Counts the call and keeps the records, which go with the destructor.
    int32_t DeleteFiles() override {
        ++g_filesDeleted;
        return 1;
    }
    void SetKeyCategory(uint16_t) override {}
    uint16_t GetKeyCategory() override { return 0; }
    void SetDisplayName(const CWideString&) override {}
    CWideString GetDisplayName() override { return m_info.name; }
    void SetEditable(uint8_t) override {}
    uint8_t IsEditable() override { return m_info.editable; }
    bool Open(bool) override { return true; }
    bool Close() override { return true; }
    bool Save(bool) override { return true; }
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    void SetType(int32_t) override {}
    void LoadCategories() override {}
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return true; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 1; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

private:
    POISetInfo m_info;
    int32_t m_type;
    // Owned by the set; a record's position here is its poiIndex.
    std::vector<POIRecord*> m_records;
};

} // namespace poiscreens
