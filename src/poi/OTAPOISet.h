// The over-the-air set: the live server's places as one more POI set, named "OTA". A search over all
// sets that includes the online area (-2) asks the server through the Live module ("Create POI List"),
// waits on the module's POI-list waiter, keeps the places of the reply in memory and hands them out
// page by page: the same query again asks for the page after the places held, another query starts
// again at 0.
//
// Categories: a file of 76-byte category records in LRInfoDir ("davod_poi_NA.typ2" when
// User Settings\OTADataRegion is 4, else "davod_poi_EU.typ2"); the user's overrides in "poi_OTA.usr" of
// LRSaveDir, in the main set's .usr layout.
//
// Threads: the search runs on the thread of the search over all sets, under the manager's and the
// set's locks, and blocks it for up to the Live module's reply wait (30000 ms), never the UI thread;
// the reply's bytes are read under the waiter's lock (a copy taken out).
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "poi/POICategoryRecord.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"
#include "poi/POISet.h"
#include "poi/POIUsrRecord.h"
#include "poi/RecordArrayFile.h"

constexpr int32_t kPOISetTypeOverTheAir = 4;
constexpr int32_t kOTARegionNorthAmerica = 4;

class OTAPOISet final : public POISet {
public:
    OTAPOISet(const CWideString& name, int32_t setId, POISetManager* manager);
    ~OTAPOISet() override;

    // The reply header's two counts as last kept: the reply's total and its entries.
    uint16_t LastTotal() const { return uint16_t(m_header[5] & 0xFFFF); }
    uint16_t LastEntries() const { return uint16_t(m_header[5] >> 16); }

    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return m_info.type; }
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

    int32_t GetPOICount() override { return int32_t(m_held.Count()); }
    int32_t ReadPOI(POIDetailRecord& record, int32_t flag) override;
    int32_t FillPOI(POIRecord& record, int32_t flag) override;
    int32_t ListPOIs(CPtrArray& out) override;
    int32_t ListPOIsBrief(CPtrArray& out) override;

    int32_t SearchFull(POISearchRequest* request) override { return Search(request, 44); }
    int32_t SearchNamed(POISearchRequest* request) override { return Search(request, 45); }
    int32_t SearchPlain(POISearchRequest* request) override { return Search(request, 46); }

    int32_t DeletePOI(int32_t, int32_t) override { return 0; }
    int32_t Clear() override { return 0; }
    int32_t DeleteFiles() override { return 0; }
    void SetKeyCategory(uint16_t) override {}
    uint16_t GetKeyCategory() override { return 0; }
    void SetDisplayName(const CWideString&) override {}
    CWideString GetDisplayName() override { return {}; }

    void SetEditable(uint8_t) override {}
    uint8_t IsEditable() override { return 1; }
    bool Open(bool create) override;
    bool Close() override;
    bool Save(bool close) override;
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    // Does not mark the set modified.
    void SetType(int32_t type) override { m_info.type = type; }

    void LoadCategories() override;
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return true; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 1; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

private:
    int32_t Search(POISearchRequest* request, int slot);
    // Whether the query differs from the last one (then the held places go and it is remembered).
    bool NewQuery(const CDynArray<uint16_t>* codes, const POISearchParams& params);
    void ReceiveReply(bool sent);
    void TellNoResponse();

    POISetInfo m_info;
    RecordArrayFile<POICategoryRecord> m_typ2;
    RecordArrayFile<POIUsrRecord> m_usr;
    uint32_t m_header[6] = {};
    CDynArray<uint16_t> m_lastCodes{8};
    POISearchParams m_lastParams;
    bool m_queried = false;
    POIRecordList<POIRecord> m_held{16};
};
