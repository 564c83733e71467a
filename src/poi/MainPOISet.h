// The POI set stored as a folder of poi.* files (kind 4), built by the program or shipped with map
// data, plus two files per set in the save folder: "poi_<name>.usr" (the user's category overrides)
// and "poi_<name>.del" (the deleted-POI bitmap), so a set on read-only media keeps its user state
// elsewhere.
//
// Opening checks that the files belong together (else "POI_Corrupt", whose Yes deletes the set) and
// that the set was built for the installed map data (else it waits for a regrid when it is a
// program-made set of fewer than 100000 POIs, or "POI_WrongVersion"); a new set is stamped with the
// installed data's version and has poi.set and version.dat on disk at once. The files are read on
// demand; a save writes back what changed, each file replaced whole.
//
// The operations of later parts (single-POI editing and regrids) keep the base behaviour until they
// land. Locks: as POISet.h.
#pragma once

#include "poi/POICcpRecord.h"
#include "poi/POIGnfRecord.h"
#include "poi/POIGnxRecord.h"
#include "poi/POIGridTables.h"
#include "poi/POIInfRecord.h"
#include "poi/POILocRecord.h"
#include "poi/POINameIndex.h"
#include "poi/POINameRefRecord.h"
#include "geocode/address/PlaceText.h"
#include "poi/POIAttributes.h"
#include "poi/POISet.h"
#include "poi/POIUsrRecord.h"
#include "poi/POIWordRecord.h"
#include "poi/POISearch.h"
#include "poi/RecordArrayFile.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class GridInfoCacheOwner;
class GridInfoRecord;

// Below this many POIs a program-made set of another map version waits for a regrid.
constexpr int32_t kPOIRegridLimit = 100000;

class MainPOISet : public POISet {
public:
    MainPOISet(const CWideString& name, int32_t setId, const CWideString& directory, bool create,
               POISetManager* manager);
    ~MainPOISet() override;

    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return m_info.type; }
    uint8_t GetAuxFlag() override { return m_info.auxFlag; }
    void SetAuxFlag(uint8_t value) override;
    void SetProductName(const CWideString& text) override { SetText(m_info.productName, text); }
    CWideString GetProductName() override { return m_info.productName; }
    void SetDataVersion(const CWideString& text) override { SetText(m_info.dataVersion, text); }
    CWideString GetDataVersion() override { return m_info.dataVersion; }
    void SetDataFormat(const CWideString& text) override { SetText(m_info.dataFormat, text); }
    CWideString GetDataFormat() override { return m_info.dataFormat; }
    void SetGridData(const CWideString& text) override { SetText(m_info.gridData, text); }
    CWideString GetGridData() override { return m_info.gridData; }
    int32_t GetPOICount() override { return int32_t(m_inf.GetCount()); }
    // The POI of the record's index: place, cell, type, every name, house number, streets, address; 0
    // for an index past the set.
    int32_t ReadPOI(POIDetailRecord& record, int32_t flag) override;
    // The same as one name in language order and coded texts; with snap, an incomplete address is
    // completed from the road the POI lies on.
    int32_t FillPOI(POIRecord& record, int32_t snap) override;
    int32_t ListPOIs(CPtrArray& out) override;
    int32_t ListPOIsBrief(CPtrArray& out) override;
    // Mode non-zero marks the POI deleted in the bitmap (1 when marked); mode 0 removes its records and
    // counts it out of its cell (later POIs and their deletion marks move down by one); its texts stay.
    int32_t DeletePOI(int32_t index, int32_t mode) override;
    // Every POI goes, the categories stay with counts 0; the set is saved.
    int32_t Clear() override;
    // Every file of the folder and the folder, and the set's files in the save folder; state 0.
    int32_t DeleteFiles() override;
    void SetKeyCategory(uint16_t id) override { m_info.keyCategory = id; }
    uint16_t GetKeyCategory() override { return m_info.keyCategory; }
    void SetDisplayName(const CWideString& text) override { m_info.displayName = text; }
    CWideString GetDisplayName() override { return m_info.displayName; }
    void SetEditable(uint8_t value) override;
    uint8_t IsEditable() override { return m_info.editable; }
    bool Open(bool create) override;
    bool Close() override;
    // False, the set still modified, only when a file of the set could not be written.
    bool Save(bool close) override;
    void SetOvdEnabled(uint8_t value) override;
    uint8_t IsOvdEnabled() override { return m_info.ovdEnabled; }
    void SetType(int32_t type) override;
    void LoadCategories() override;
    bool SaveCategories() override;
    // The one-pass build: Begin, the bulk-adding flag set, AddPOI for every POI (gathered in memory),
    // End writes every file of the POIs from scratch; 0 when the set is not editable or a file of the
    // build could not be written.
    bool BeginBulkAdd(int32_t count, ProgressHandle* progress) override;
    int32_t EndBulkAdd(ProgressHandle* progress) override;
    int32_t AddPOI(const POIDetailRecord& record) override;
    int32_t AddPOIRecord(const POIRecord& record) override;
    int32_t AddPOIs(CPtrArray& records) override;
    void SetBulkAdding(bool on) { m_bulkAdding = on ? 1 : 0; }
    // The gathering step of a POI: 0 refused (not editable, unknown category, no name, its cell full),
    // 1 stored or dropped because no installed grid holds it.
    int32_t AddPOIData(uint16_t typeCode, int32_t x, int32_t y, const OwnedPtrArray<POINameEntry>& names,
                       int32_t houseNumber, const OwnedPtrArray<POINameEntry>& streets,
                       const AddressCombination* address, uint8_t fuelAttributes, int32_t valueVP,
                       const char* phone, const char* misc);
    // Outside a bulk build: the POI put straight into the set's files at the place of its cell and
    // type; every text it brings that the set lacks goes in at its sorted place and the offsets it moves
    // are corrected; later POIs and their deletion marks move up by one. 1 inserted; 0 not editable,
    // its cell full or a file that could not be changed. The info record brings house number, phone
    // and attribute offsets.
    int32_t InsertPOIDirect(int32_t gridIndex, uint16_t typeCode, const POILocRecord& location,
                            POIInfRecord info, const OwnedPtrArray<POINameEntry>& names,
                            const OwnedPtrArray<POINameEntry>& streets, const AddressCombination* address);
    // Where the last InsertPOIDirect put its POI; -1 before any.
    int32_t LastInsertIndex() const { return m_lastInsertIndex; }
    // The POI counted into its cell and type group (cells up to the grid index made, a group made at its
    // sorted place, the first indexes of later cells and groups moved): the index at which it is to go,
    // the end of its type's run; -1 for a negative grid index or a cell that holds 65535 POIs.
    int32_t PlaceInGridInfo(int32_t gridIndex, uint16_t typeCode);
    // One POI of the type counted out of its cell; the last of a type takes its group with it. An empty
    // or unknown cell changes nothing.
    void RemoveFromGridInfo(int32_t gridIndex, uint16_t typeCode);
    // Every POI placed again in the installed map's cells (the locator's when set): a POI in no installed
    // cell is dropped and counted. The four tables are written only when every POI landed, so a failed
    // regrid leaves the files as they were. Then stamped, reopened and saved; nonzero when open.
    int32_t Regrid(ProgressHandle* progress) override;
    // What the last regrid kept and dropped.
    uint32_t RegridKept() const { return m_regridKept; }
    uint32_t RegridDropped() const { return m_regridDropped; }
    // Where a point lies: its first-level grid id, and whether that grid is installed. The program's
    // grid index and map data unless set (tests, tools); a set locator counts the grids of
    // SetLevelGridIds as the installed ones.
    using GridLocator = uint32_t (*)(int32_t x, int32_t y, void* context);
    void SetGridLocator(GridLocator locator, void* context) {
        m_gridLocator = locator;
        m_gridLocatorContext = context;
    }
    // The search (under the set's lock, held by the caller): one step per 500 POIs an area holds.
    int32_t EstimateSearchSteps(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                                void* cacheOwner) override;
    // Records of every POI of the areas and codes that passes the filters (not deleted, state, name
    // bucket, radius, name): POIRecord, POINamedRecord, POIPlainRecord; the number appended.
    int32_t SearchFull(POISearchRequest* request) override;
    int32_t SearchNamed(POISearchRequest* request) override;
    int32_t SearchPlain(POISearchRequest* request) override;
    // The named search's POIs read whole (POIDetailRecord); the size of the list after.
    int32_t SearchDetailed(POISearchRequest* request) override;
    // The summary of the cell of the grid index: the owner's cache's for this set, else one of its own
    // (cached false) that the caller deletes; null for a negative index or an empty pool.
    GridInfoRecord* FetchGridInfo(int32_t gridIndex, GridInfoCacheOwner* owner);
    // The runs of POI indexes of the areas (grid ids; none: every cell) and codes (none: every code),
    // sorted by first index.
    void CollectRuns(std::vector<POIRun>& out, const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                     GridInfoCacheOwner* owner);
    int32_t CountInAreas(const CDynArray<uint32_t>* areas, const CDynArray<uint16_t>* typeCodes,
                         GridInfoCacheOwner* owner);
    // The whole POIs of the source through one bulk build.
    bool Integrate(POISet* source, int32_t count, const CDynArray<uint32_t>* gridIds,
                   ProgressHandle* progress) override;
    // Built beside the set (its folder + ".import") and swapped in only once written, so a failed
    // import leaves the set as it was; the deletion marks go with the old POIs.
    bool ImportSet(POISet* source, ProgressHandle* progress) override;
    void ApplyUpdate(const UpdateJob& job) override;
    // False only when both versions are given and the package's is not above the set's, number by
    // number.
    bool IsUpdateNewer(const CWideString& version);
    // The package read into a user set (under the parent, as the category) and imported; this set's
    // new POI count, 0 when nothing was imported. A "0.0.0.1" package is deleted once imported.
    int32_t ImportUpdateSet(const UpdateJob& job, const POICategoryRef& parent,
                            const POICategoryRef& category);
    int32_t BulkAddSteps(int32_t) override { return 1; }
    int32_t BuildSteps(int32_t n) override { return int32_t((uint32_t(n) - 1) / 100 * 5 + 5); }

    // The files belong together: with POIs, categories, type groups, cells and locations; without
    // (or when creating), no attribute, group, location, info, ovd or phone records.
    bool CheckFiles(bool create);
    // Back to a closed set with nothing in memory.
    void ResetState();
    // Every file looked for again, as after its folder was replaced.
    void ForgetFiles();
    // The installed data's version texts as the set's; poi.set and version.dat written at once.
    void StampDataVersion();
    // The text of the key through event 11, its "%s" the set's name, shown with "Trovela" as title;
    // true for OK or Yes. An empty text shows nothing and counts as No.
    bool AskUser(const char* key, bool question);
    // The override records of the categories on the way to an active override; false without a
    // writable override file.
    bool SaveCategoryOverrides();

    // The cell (first level grid id) and type code of POI i: the cell by bisection of poi.gnx, the
    // type by its cell's poi.gnf groups, both kept for the next call. 0, grid id -1 and type 0, when no
    // cell holds the POI.
    int32_t LocatePOI(int32_t i, uint32_t* gridId, uint16_t* typeCode);
    // Forgets the cell and group LocatePOI keeps (the grid tables changed).
    void ResetGridCursor();
    // The grid ids of the first level, by grid index; the installed map's unless set (tests, tools).
    void SetLevelGridIds(const CDynArray<uint32_t>& ids);
    // Where the snap flag's road look-up reads; the program's map unless set (tests).
    // What the road look-up found for each point is kept while the sources stay.
    void SetPlaceSources(const GeoPlaceSources& sources);
    // Appends the text and its NUL to poi.pho; its offset, -1 when it could not be written.
    int32_t AddPhoneText(const char* text, int32_t length);
    bool IsDeleted(int32_t index) { return index >= 0 && m_deleted.IsDeleted(uint32_t(index)); }
    POINameIndex& NameIndex(int i) { return m_index[i]; }

private:
    using CellCursor = POICellCursor;
    using GroupCursor = POIGroupCursor;

    enum class SearchKind { kFull, kNamed, kPlain };
    int32_t RunSearch(POISearchRequest& request, SearchKind kind);
    // What a search keeps of a run of POIs it has read (the run's first POI and count): the box of
    // their locations and, once a search looked for a text anywhere, their names' pre-filter bytes
    // (POINameIndex::AppendSearchKeys), POI after POI. Valid while the tables they come from stay as
    // they were and are read from their files; bounded.
    struct RunSummary {
        int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool hasNames = false;
        std::string names;
        std::vector<uint32_t> nameEnds; // per POI of the run, the end of its bytes in names
    };
    // Whether summaries may be used now (forgetting them when their tables changed).
    bool SummariesUsable();
    RunSummary* Summary(const POIRun& run, bool withNames);
    std::unordered_map<uint64_t, RunSummary> m_summaries;
    size_t m_summaryBytes = 0;
    uint32_t m_summaryStamp[5] = {};
    // The position of the grid id in the first level's ids; -1 when the level has no such grid.
    int32_t GridIndexOf(uint32_t gridId);
    // The lookups over poi.gnx and poi.gnf, shared with the other grid-ordered sets.
    POIGridTables GridTables();
    void SetText(CWideString& field, const CWideString& text);
    bool ReadInfo(int32_t i, POIInfRecord& info);
    // The record's cell, type, set and location and the POI's info record; false past the set.
    bool ReadPlace(POIPlainRecord& record, POIInfRecord& info);
    void ReadLocation(int32_t i, POIPlainRecord& record);
    void ReadPhone(const POIInfRecord& info, char* out);
    bool ReadAttributes(const POIInfRecord& info, POIAttributes& out);
    void ReadDetails(const POIInfRecord& info, POIDetailRecord& record);
    void ReadDetailsBrief(const POIInfRecord& info, POIRecord& record, bool snap);
    void ReadAddressObject(uint32_t id, POIDetailRecord& record);
    void ReadAddressTexts(uint32_t id, int32_t language, POIRecord& record, bool snap);
    void ReadPostcode(uint32_t offset, char* out, int32_t size);
    bool LevelGridId(int32_t gridIndex, uint32_t* gridId);
    template <class F> void ForEachFile(F f);
    struct BuildName {
        std::string text;
        uint8_t language = 0;
        uint8_t order = 0;
    };
    struct BuildRecord {
        int32_t gridIndex = 0;
        POILocRecord location;
        POIInfRecord info;
        uint16_t typeCode = 0;
        std::vector<BuildName> names;
        std::vector<BuildName> streets;
    };
    struct BuildAddress {
        std::vector<BuildName> cities;
        std::vector<BuildName> states;
        std::string postcode;
        uint8_t stateCode = 0;
        uint8_t countryCode = 0;
    };
    // The first-level grid index of the point; -1 when no installed grid holds it.
    int32_t InstalledGridIndex(int32_t x, int32_t y);
    // The deletion marks at and after the index moved up (insert) or down (remove) by one POI.
    void ShiftDeletionMarks(uint32_t index, bool insert);
    uint32_t AddressId(const AddressCombination* address);
    void GatherBuildRecord(BuildRecord&& record, const OwnedPtrArray<POINameEntry>& names,
                           const OwnedPtrArray<POINameEntry>& streets, const AddressCombination* address);
    bool BuildAddresses();
    bool BuildStreets(ProgressHandle* progress);
    bool BuildNames(ProgressHandle* progress);
    bool BuildGridInfo();
    bool WriteInfAndLoc(ProgressHandle* progress);

    POISetInfo m_info;
    RecordArrayFile<POILocRecord> m_loc;
    RecordArrayFile<POIInfRecord> m_inf;
    RecordArrayFile<POIByteRecord> m_fts;
    RecordArrayFile<POIGnfRecord> m_gnf;
    RecordArrayFile<POIGnxRecord> m_gnx;
    RecordArrayFile<POIByteRecord> m_ovd;
    RecordArrayFile<POIByteRecord> m_pho;
    RecordArrayFile<POICategoryRecord> m_typ2;
    RecordArrayFile<POIUsrRecord> m_usr;
    RecordArrayFile<POICcpRecord> m_ccp;
    // The name indexes (POI names, streets, cities, states: names, buckets, references) and postcodes.
    RecordArrayFile<POIByteRecord> m_names[4];
    RecordArrayFile<POIWordRecord> m_buckets[4];
    RecordArrayFile<POINameRefRecord> m_refs[4];
    RecordArrayFile<POIByteRecord> m_postcodes;
    RecordArrayFile<POIWordRecord> m_postcodeBuckets;
    POIDeletedBitmap m_deleted;
    // POI names, streets, cities, states.
    POINameIndex m_index[4] = {{m_names[0], m_buckets[0], m_refs[0], kPOINameWindow},
                               {m_names[1], m_buckets[1], m_refs[1], kPOIOtherNameWindow},
                               {m_names[2], m_buckets[2], m_refs[2], kPOIOtherNameWindow},
                               {m_names[3], m_buckets[3], m_refs[3], kPOIOtherNameWindow}};
    CellCursor m_cell;
    GroupCursor m_group;
    CDynArray<uint32_t> m_levelGridIds{50};
    bool m_levelGridIdsKnown = false;
    GeoPlaceSources m_placeSources;
    // The road look-up's answers by point: it costs a nearest-link search, and every search that fills
    // details asks it again for the same POIs. Bounded; emptied when full or when the sources change.
    struct SnappedPlace {
        bool attached = false;
        uint8_t country = 0, state = 0;
        std::string city, postcode;
    };
    static constexpr size_t kSnappedPlacesKept = 65536;
    SnappedPlace SnapToRoad(int32_t x, int32_t y);
    std::mutex m_snappedLock;
    std::unordered_map<uint64_t, SnappedPlace> m_snapped;
    uint8_t m_cleared = 0;
    // The bulk build's gathered POIs, addresses (by their key) and POIs per cell.
    std::vector<BuildRecord> m_build;
    std::vector<BuildAddress> m_buildAddresses;
    std::unordered_map<std::string, uint32_t> m_addressIds;
    std::unordered_map<int32_t, uint32_t> m_cellCounts;
    int32_t m_lastInsertIndex = -1;
    uint32_t m_regridKept = 0;
    uint32_t m_regridDropped = 0;
    GridLocator m_gridLocator = nullptr;
    void* m_gridLocatorContext = nullptr;
};

// The text cut to the 254 bytes a text table's length byte holds, without splitting a UTF-8 sequence.
std::string POIBoundedText(const char* text);

// None when the folder holds a file named "skip"; otherwise the set, whatever its opening answered.
POISet* OpenMainPOISet(const CWideString& name, int32_t setId, const CWideString& directory, POISetManager* manager);
// A new set: editable, type 2, stamped.
POISet* CreateMainPOISet(const CWideString& name, int32_t setId, const CWideString& directory, POISetManager* manager);

// 1 when the set of the folder fits the installed map data or there is nothing to compare, else 0.
int32_t CheckPOISetDataVersion(const CWideString& folder);
