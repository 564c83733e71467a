// The landmark set: a POI set folder (poi.set kind 5) whose places are buildings the map draws in 3D.
// Besides its place, type and cell, each landmark carries a rectangle, a model block and an image
// block, which this set stores as opaque bytes (the map's landmark layer reads them). Files:
//
//   landmarks.loc   8 bytes a landmark: x; y << 1
//   landmarks.gnf   4 bytes a cell: its one type group {92, count}
//   landmarks.gnx  12 bytes a first-level grid index, dense (as poi.gnx)
//   landmarks.idx  52 bytes a landmark: the 13 header words of its LandmarkRecord; words 3 and 4 the
//                  offsets of its blocks in landmarks.dat and landmarks.img, words 8 and 9 their lengths
//   landmarks.rct  16 bytes a landmark: its rectangle (min x, min y, max x, max y)
//   landmarks.dat  the model blocks, back to back
//   landmarks.img  the image blocks, back to back
//   landmarks.typ2 76 bytes a category
//
// Every addition rebuilds the set: the landmarks are listed, the tables emptied in memory and built
// again in one pass, and written once the build succeeded; a failed rebuild forgets what it changed,
// so the files on disk stay as they were.
//
// Locks: as POISet.h; the set's data operations bracket themselves with its lock hook.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "poi/MainPOISet.h"
#include "poi/POICategoryRecord.h"
#include "poi/POIGnfRecord.h"
#include "poi/POIGnxRecord.h"
#include "poi/POIGridTables.h"
#include "poi/POILocRecord.h"
#include "poi/POIRecordBytes.h"
#include "poi/POIRecords.h"
#include "poi/POISet.h"
#include "poi/POIWordRecord.h"
#include "poi/RecordArrayFile.h"

// Every landmark's type.
constexpr uint16_t kLandmarkCategoryId = 92;
// Words of the landmark header.
constexpr int kLandmarkIdLowWord = 0;
constexpr int kLandmarkIdHighWord = 1;
constexpr int kLandmarkDataOffsetWord = 3;
constexpr int kLandmarkImageOffsetWord = 4;
constexpr int kLandmarkDataLengthWord = 8;
constexpr int kLandmarkImageLengthWord = 9;
// A cell's landmarks are counted in 16 bits.
constexpr uint32_t kLandmarkCellLimit = 65535;

struct LandmarkIdxRecord {
    static constexpr uint32_t kSize = 52;
    uint32_t words[LandmarkRecord::kHeaderWords] = {};

    static LandmarkIdxRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        for (int i = 0; i < LandmarkRecord::kHeaderWords; ++i)
            words[i] = poibytes::U32(b + 4 * i);
    }
    void Write(uint8_t* b) const {
        for (int i = 0; i < LandmarkRecord::kHeaderWords; ++i)
            poibytes::Put32(b + 4 * i, words[i]);
    }
};

struct LandmarkRctRecord {
    static constexpr uint32_t kSize = 16;
    uint32_t values[4] = {};

    static LandmarkRctRecord Default() { return {}; }
    void Read(const uint8_t* b) {
        for (int i = 0; i < 4; ++i)
            values[i] = poibytes::U32(b + 4 * i);
    }
    void Write(uint8_t* b) const {
        for (int i = 0; i < 4; ++i)
            poibytes::Put32(b + 4 * i, values[i]);
    }
};

class LandmarkPOISet : public POISet {
public:
    LandmarkPOISet(const CWideString& name, int32_t setId, const CWideString& directory, bool create,
                   POISetManager* manager);
    ~LandmarkPOISet() override;

    POISetInfo& GetInfo() override { return m_info; }
    int32_t GetType() override { return m_info.type; }
    void SetType(int32_t type) override;
    uint8_t GetAuxFlag() override;
    void SetAuxFlag(uint8_t value) override;
    void SetProductName(const CWideString& text) override { SetText(m_info.productName, text); }
    CWideString GetProductName() override { return m_info.productName; }
    void SetDataVersion(const CWideString& text) override { SetText(m_info.dataVersion, text); }
    CWideString GetDataVersion() override { return m_info.dataVersion; }
    void SetDataFormat(const CWideString& text) override { SetText(m_info.dataFormat, text); }
    CWideString GetDataFormat() override { return m_info.dataFormat; }
    void SetGridData(const CWideString& text) override { SetText(m_info.gridData, text); }
    CWideString GetGridData() override { return m_info.gridData; }
    void SetKeyCategory(uint16_t id) override;
    uint16_t GetKeyCategory() override;
    void SetDisplayName(const CWideString& text) override;
    CWideString GetDisplayName() override;
    void SetEditable(uint8_t value) override;
    uint8_t IsEditable() override { return m_info.editable; }
    void SetOvdEnabled(uint8_t value) override;
    uint8_t IsOvdEnabled() override { return m_info.ovdEnabled; }

    int32_t GetPOICount() override { return int32_t(m_loc.GetCount()); }
    // The landmark of the record's index: place, cell, type, header, rectangle and both blocks. 0 for an
    // index past the set, or tables that do not hold it or its blocks (nothing is allocated then).
    int32_t ReadLandmark(LandmarkRecord& record) override;
    // A new record of every landmark appended; the list's count.
    int32_t ListLandmarks(CPtrArray& out) override;
    // While building: the landmark gathered (1; also when its category is unknown, which skips it; 0
    // when its cell is full). Otherwise the set is rebuilt with it.
    int32_t AddLandmark(const LandmarkRecord& record) override;
    // The set's landmarks and the list's, rebuilt in one pass; the AND of the adds, 0 when the rebuild
    // could not be written.
    int32_t AddLandmarks(CPtrArray& records) override;
    int32_t AddLandmarks(CPtrArray& records, ProgressHandle* progress);
    // Mode 0: the set rebuilt without the landmark; other modes 0.
    int32_t DeletePOI(int32_t index, int32_t mode) override;
    // Every landmark goes (categories stay, counts 0); the set is saved.
    int32_t Clear() override;
    // Every file of the folder and the folder; state 0. 1 when the folder went.
    int32_t DeleteFiles() override;

    // Records of the landmarks of the areas and codes (the other parameters are not applied): plain
    // records, or landmarks read whole. Both answer 0.
    int32_t SearchPlain(POISearchRequest* request) override;
    int32_t SearchLandmarks(POISearchRequest* request) override;

    bool Open(bool create) override;
    bool Close() override;
    // False, the set still modified, when the categories or a file could not be written.
    bool Save(bool close) override;
    void LoadCategories() override;
    bool SaveCategories() override;
    bool BeginBulkAdd(int32_t count, ProgressHandle* progress) override;
    // The build: the cell tables, then the headers, rectangles and places of the gathered landmarks.
    int32_t EndBulkAdd(ProgressHandle* progress) override;
    int32_t BulkAddSteps(int32_t) override { return 1; }
    int32_t BuildSteps(int32_t n) override { return int32_t((uint32_t(n) - 1) / 100 * 5 + 5); }
    // The source's landmarks: the first count, or those of the cells in the list's order up to count.
    bool Integrate(POISet* source, int32_t count, const CDynArray<uint32_t>* gridIds,
                   ProgressHandle* progress) override;

    // The cell (grid id) and type of landmark i through the cached cell and group.
    int32_t LocatePOI(int32_t i, uint32_t* gridId, uint16_t* typeCode);
    // Where a point lies and the first level's ids, as MainPOISet (tests, tools).
    void SetGridLocator(MainPOISet::GridLocator locator, void* context) {
        m_gridLocator = locator;
        m_gridLocatorContext = context;
    }
    void SetLevelGridIds(const CDynArray<uint32_t>& ids);
    // Landmarks outside every grid since the last BeginBulkAdd (FullCellRefusals counts the full cells).
    uint32_t OutsideGrids() const { return m_outsideGrids; }
    bool IsBuilding() const { return m_building != 0; }

private:
    struct Pending {
        LandmarkRecord* record = nullptr; // header, rectangle and place; its blocks already appended
        int32_t gridIndex = 0;
    };
    template <class F> void ForEachFile(F f);
    void SetText(CWideString& field, const CWideString& text);
    void StampDataVersion();
    bool CheckFiles(bool create);
    void ResetCursor();
    void FreePending();
    // The arrays emptied in memory (nothing written), the counts of the categories cleared.
    bool EmptyArrays();
    // The rebuild of every landmark of the list; written when built, else the files read again.
    int32_t Rebuild(CPtrArray& records, ProgressHandle* progress, int32_t dropped = -1);
    int32_t GatherLandmark(const LandmarkRecord& record);
    bool AppendBlock(RecordArrayFile<POIByteRecord>& file, const uint8_t* bytes, uint32_t length,
                     uint32_t* offset);
    bool ReadBlock(RecordArrayFile<POIByteRecord>& file, uint32_t offset, uint32_t length, uint8_t** out);
    int32_t RunSearch(POISearchRequest* request, bool whole);
    int32_t InstalledGridIndex(int32_t x, int32_t y);
    bool LevelGridId(int32_t gridIndex, uint32_t* gridId);
    int32_t GridIndexOf(uint32_t gridId);
    POIGridTables GridTables();

    RecordArrayFile<POILocRecord> m_loc;
    RecordArrayFile<POIGnfRecord> m_gnf;
    RecordArrayFile<POIGnxRecord> m_gnx;
    RecordArrayFile<LandmarkIdxRecord> m_idx;
    RecordArrayFile<LandmarkRctRecord> m_rct;
    RecordArrayFile<POIByteRecord> m_dat;
    RecordArrayFile<POIByteRecord> m_img;
    RecordArrayFile<POICategoryRecord> m_typ2;
    POISetInfo m_info;
    uint8_t m_building = 0;
    std::vector<Pending> m_pending;
    std::unordered_map<int32_t, uint32_t> m_cellCounts; // pending landmarks by grid index
    POICellCursor m_cell;
    POIGroupCursor m_group;
    CDynArray<uint32_t> m_levelGridIds{50};
    bool m_levelGridIdsKnown = false;
    MainPOISet::GridLocator m_gridLocator = nullptr;
    void* m_gridLocatorContext = nullptr;
    uint32_t m_outsideGrids = 0;
};

// None when the folder holds a file named "skip"; otherwise the set, whatever its opening answered.
POISet* OpenLandmarkPOISet(const CWideString& name, int32_t setId, const CWideString& directory,
                           POISetManager* manager);
// A new set: editable, type 2, stamped.
LandmarkPOISet* CreateLandmarkPOISet(const CWideString& name, int32_t setId, const CWideString& directory,
                                     POISetManager* manager);
