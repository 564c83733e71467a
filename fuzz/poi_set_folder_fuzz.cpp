// The files of a POI set folder come from the medium. The input is cut into the folder's files (its
// description, version text and record files); every record of every file is read through the same
// objects a set uses, and the description read from what is there; then the folder is opened as a set
// and its first POIs read back whole, through every reference their records hold; last it is searched
// (every cell and the cells of a few grid ids, with codes and a name), which must end and give only
// POIs the set holds. Then the set is changed in place as single places and the regrid change it (a
// POI put in, two taken out, every POI placed again): no change may reach past a table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/fs/DeviceFiles.h"
#include "poi/POICategory.h"
#include "poi/POICcpRecord.h"
#include "poi/POIGnfRecord.h"
#include "poi/POIGnxRecord.h"
#include "poi/POIGridInfo.h"
#include "poi/POISearch.h"
#include "poi/POIInfRecord.h"
#include "poi/MainPOISet.h"
#include "poi/POIRecords.h"
#include "poi/POILocRecord.h"
#include "poi/POISetInfo.h"
#include "poi/POIUsrRecord.h"
#include "poi/RecordArrayFile.h"
#include "dqorutil/CHeap.h"

namespace {

std::string g_folder;

// Four cells a million units wide from x 0, ids 0 to 3.
uint32_t CellOf(int32_t x, int32_t, void*) {
    return x >= 0 && x < 4000000 ? uint32_t(x / 1000000) : 99u;
}

void AddName(OwnedPtrArray<POINameEntry>& list, const char* text) {
    POINameEntry entry;
    entry.text = POIDuplicateText(text, -1);
    list.AppendCopy(&entry);
}
constexpr const char* kFiles[] = {"poi.set", "version.dat", "poi.loc", "poi.inf", "poi.ccp", "poi.gnx",
                                  "poi.gnf", "poi.typ2", "poi.usr", "poi.nms", "poi.nix", "poi.nlu",
                                  "poi.snm", "poi.six", "poi.cnm", "poi.cix", "poi.ynm", "poi.pnm",
                                  "poi.pho", "poi.fts"};
constexpr int32_t kPOIsRead = 64;
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "poi-set-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/poi-set-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    g_folder = folder + "/set/";
    std::filesystem::create_directories(g_folder);
    return true;
}

template <class T> void ReadAll(const char* name, uint32_t window) {
    CWideString folder, file;
    folder.Assign(u"\\set\\");
    file.AssignNarrow(name);
    RecordArrayFile<T> records;
    records.Init(folder, file);
    const uint32_t count = records.GetCount();
    T r;
    for (uint32_t i = 0; i < count + 2; ++i)
        records.ReadAt(i, r, window);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    size_t at = 0;
    for (size_t f = 0; f < kFileCount; ++f) {
        size_t n = 0;
        if (at < size) n = data[at++];
        if (n > size - at) n = size - at;
        FILE* out = std::fopen((g_folder + kFiles[f]).c_str(), "wb");
        if (out == nullptr) return 0;
        std::fwrite(data + at, 1, n, out);
        std::fclose(out);
        at += n;
    }
    POISetInfo info(kPOISetKindMain, 0);
    CWideString folder;
    folder.Assign(u"\\set\\");
    info.SetDirectory(folder);
    info.ReadSetFile();
    info.ReadVersionFile();
    ReadAll<POILocRecord>("poi.loc", 20);
    ReadAll<POIInfRecord>("poi.inf", 7);
    ReadAll<POICcpRecord>("poi.ccp", 20);
    ReadAll<POIGnxRecord>("poi.gnx", 3);
    ReadAll<POIGnfRecord>("poi.gnf", 20);
    ReadAll<POIUsrRecord>("poi.usr", 20);
    ReadAll<POICategoryRecord>("poi.typ2", 20);

    MainPOISet set(CWideString(), 0, folder, false, nullptr);
    const int32_t count = set.GetPOICount();
    for (int32_t i = 0; i < count && i < kPOIsRead; ++i) {
        POIDetailRecord detail(i, 0);
        set.ReadPOI(detail, 1);
        POIRecord brief(i, 0);
        set.FillPOI(brief, 0);
        uint32_t grid = 0;
        uint16_t type = 0;
        set.LocatePOI(count - 1 - i, &grid, &type);
        set.NameIndex(0).MatchesBucket(brief.Name(), int32_t(i), i & 3);
    }

    CDynArray<uint32_t> levelIds(4);
    for (uint32_t id = 0; id < 4; ++id)
        levelIds.Append(id);
    set.SetLevelGridIds(levelIds);
    CDynArray<uint32_t> areas(4);
    areas.Append(1);
    areas.Append(3);
    CDynArray<uint16_t> codes(4);
    codes.Append(uint16_t(size));
    codes.Append(10);
    GridInfoCacheOwner owner;
    POISearchParams params;
    params.query.Assign(u"a");
    for (const CDynArray<uint32_t>* a : {static_cast<CDynArray<uint32_t>*>(nullptr), &areas})
        for (const CDynArray<uint16_t>* c : {static_cast<CDynArray<uint16_t>*>(nullptr), &codes}) {
            POIRecordList<POIPlainRecord> found;
            POISearchRequest request;
            request.results = &found;
            request.areas = a;
            request.typeCodes = c;
            request.wantName = 1;
            request.params = &params;
            request.cacheOwner = &owner;
            set.SearchNamed(&request);
            for (uint32_t k = 0; k < found.Count(); ++k)
                if (found.GetAt(k)->poiIndex < 0 || found.GetAt(k)->poiIndex >= count) std::abort();
        }

    set.SetEditable(1);
    set.SetOvdEnabled(0);
    set.SetGridLocator(CellOf, nullptr);
    set.SetBulkAdding(false);
    // The texts begin with byte 1: a text's bucket key is its first two bytes, and a bucket table
    // reaches its highest key, so keys kept low keep each run's tables small.
    const std::string text(reinterpret_cast<const char*>(data), size < 40 ? size : 40);
    const std::string name = "\x01" + std::string(text.c_str());
    const uint16_t type = uint16_t(size & 0xFF) ? uint16_t(size & 0xFF) : uint16_t(10);
    POICategoryRef category;
    POICategory::Create(category, type, 2, folder, folder, {0, 255}, 0);
    set.AddCategory(category);
    for (int32_t k = 0; k < 2; ++k) {
        POIDetailRecord place(0, 0);
        place.typeCode = type;
        place.x = int32_t((size * 977 + uint32_t(k) * 1000000) % 4000000);
        place.y = int32_t(size);
        AddName(place.names, name.c_str());
        if (k) AddName(place.names, "\x01b");
        AddName(place.streets, k ? name.c_str() : "\x01s");
        if (place.address) place.address->Release();
        place.address =
            HeapNew<AddressCombination>(name.c_str(), "\x01t", k ? "" : name.c_str(), uint8_t(1), uint8_t(2));
        set.AddPOI(place);
    }
    set.DeletePOI(0, 0);
    set.DeletePOI(set.GetPOICount() / 2, 0);
    set.Regrid(nullptr);
    return 0;
}
