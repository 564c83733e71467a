// The favourites and the recent destinations as POI sets, so that a POI search also finds them. The
// set holds no copy of the stops: every operation reads the stop list at the time of the call, a stop's
// POI index is its position in the list then, and its category comes from the list and its Code.
//
// Categories: 90 "Favorites" (key "fav") with 2002 (ordinary favourites), 2003 "Home" and 2004 "Work";
// 91 "Recent Destinations" (key "recent") with 2005. A favourite with another Code has category 0.
//
// Locks: the manager calls the set under its lock and the set's own (do-nothing) lock hook; the stop
// lists guard themselves and may change on the UI thread meanwhile, so a POI index read later may
// name another stop.
#pragma once

#include <cstdint>

#include "poi/POISet.h"

class StopList;
namespace region {
class RegionTables;
}

constexpr uint16_t kPOIFavoritesRootId = 90;
constexpr uint16_t kPOIRecentsRootId = 91;
constexpr uint16_t kPOIFavoriteId = 2002;
constexpr uint16_t kPOIHomeId = 2003;
constexpr uint16_t kPOIWorkId = 2004;
constexpr uint16_t kPOIRecentId = 2005;

class StopListPOISet final : public POISet {
public:
    // list 0: "Recent Destinations", 1: "Favorites", any other number an unnamed set without stops.
    // Open, of type 2, its categories counted.
    StopListPOISet(POISetManager* manager, int32_t listNumber, int32_t setId);
    ~StopListPOISet() override;

    // The category of a stop of the list by its Code.
    static uint16_t CategoryOf(int32_t listNumber, uint8_t code);

    // Tests read a list of their own instead of the program's.
    void SetList(StopList* list) { m_list = list; }
    // Tests give region tables of their own; null: the program's (GetRegionTables).
    void SetRegionTables(const region::RegionTables* tables) { m_tables = tables; }
    int32_t ListNumber() const { return m_listNumber; }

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

    int32_t GetPOICount() override;
    int32_t EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                void* cacheOwner) override;
    int32_t ReadPOI(POIDetailRecord& record, int32_t flag) override;
    int32_t FillPOI(POIRecord& record, int32_t flag) override;
    int32_t ListPOIs(CPtrArray& out) override;
    int32_t ListPOIsBrief(CPtrArray& out) override;

    // Every stop of the list that passes the areas (its first grid), the codes (its category), the name
    // and the radius; POIRecord, POINamedRecord, POIPlainRecord. The list's count.
    int32_t SearchFull(POISearchRequest* request) override;
    int32_t SearchNamed(POISearchRequest* request) override;
    int32_t SearchPlain(POISearchRequest* request) override;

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
    bool Close() override { return true; }
    bool Save(bool) override { return true; }
    void SetOvdEnabled(uint8_t) override {}
    uint8_t IsOvdEnabled() override { return 0; }
    void SetType(int32_t type) override { m_info.type = type; }

    // Counts start from zero at every call: Open after construction must not count the stops twice.
    void LoadCategories() override;
    bool SaveCategories() override { return true; }
    bool BeginBulkAdd(int32_t, ProgressHandle*) override { return true; }
    int32_t EndBulkAdd(ProgressHandle*) override { return 1; }
    int32_t BulkAddSteps(int32_t) override { return 0; }
    int32_t BuildSteps(int32_t) override { return 0; }

private:
    StopList* List() const;
    int32_t Search(POISearchRequest* request, int slot);

    POISetInfo m_info;
    const int32_t m_listNumber;
    StopList* m_list = nullptr;
    const region::RegionTables* m_tables = nullptr;
};
