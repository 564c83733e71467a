// The files of a landmark set folder come from the medium. The input is cut into the folder's files
// (its description and the eight landmark files); the folder is then opened as a landmark set, every
// landmark listed and read alone, and the set searched (every cell, a few grid ids, with and without
// the landmark code), which must end and give only landmarks the set holds.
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
#include "poi/LandmarkPOISet.h"
#include "poi/POIGridInfo.h"
#include "poi/POIRecords.h"
#include "poi/POISearch.h"

namespace {

std::string g_folder;
constexpr const char* kFiles[] = {"poi.set",       "landmarks.loc", "landmarks.gnf",
                                  "landmarks.gnx", "landmarks.idx", "landmarks.rct",
                                  "landmarks.dat", "landmarks.img", "landmarks.typ2"};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
constexpr int32_t kLandmarksRead = 64;

bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "landmark-set-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/landmark-set-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    g_folder = folder + "/set/";
    std::filesystem::create_directories(g_folder);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    // Each file: a 16-bit length, then its bytes.
    size_t at = 0;
    for (size_t f = 0; f < kFileCount; ++f) {
        size_t n = 0;
        if (at + 1 < size) {
            n = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
        }
        if (n > size - at) n = size - at;
        FILE* out = std::fopen((g_folder + kFiles[f]).c_str(), "wb");
        if (out == nullptr) return 0;
        std::fwrite(data + at, 1, n, out);
        std::fclose(out);
        at += n;
    }
    CWideString folder;
    folder.Assign(u"\\set\\");
    {
        LandmarkPOISet set(CWideString(), 0, folder, false, nullptr);
        CDynArray<uint32_t> levelIds(4);
        for (uint32_t id = 0; id < 4; ++id)
            levelIds.Append(id);
        set.SetLevelGridIds(levelIds);
        const int32_t count = set.GetPOICount();
        POIRecordList<LandmarkRecord> listed(8);
        set.ListLandmarks(listed);
        if (int32_t(listed.Count()) > count) std::abort();
        for (int32_t i = 0; i < count && i < kLandmarksRead; ++i) {
            LandmarkRecord r;
            r.poiIndex = count - 1 - i;
            set.ReadLandmark(r);
        }
        CDynArray<uint32_t> areas(4);
        areas.Append(1);
        areas.Append(3);
        CDynArray<uint16_t> codes(4);
        codes.Append(kLandmarkCategoryId);
        codes.Append(uint16_t(size));
        GridInfoCacheOwner owner;
        for (const CDynArray<uint32_t>* a : {static_cast<CDynArray<uint32_t>*>(nullptr), &areas})
            for (const CDynArray<uint16_t>* c : {static_cast<CDynArray<uint16_t>*>(nullptr), &codes})
                for (bool whole : {false, true}) {
                    POIRecordList<POIPlainRecord> found(8);
                    POISearchRequest request;
                    request.results = &found;
                    request.areas = a;
                    request.typeCodes = c;
                    request.cacheOwner = &owner;
                    if (whole)
                        set.SearchLandmarks(&request);
                    else
                        set.SearchPlain(&request);
                    for (uint32_t k = 0; k < found.Count(); ++k)
                        if (found.GetAt(k)->poiIndex < 0 || found.GetAt(k)->poiIndex >= count) std::abort();
                }
    }
    return 0;
}
