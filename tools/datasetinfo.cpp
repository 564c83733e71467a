// Runs the installed-data-set search on a device folder and prints what it found: the keys of the
// section "Directories", the installed regions and the active data set's versions.
//
// Usage: datasetinfo <device root> [storage card name ...]
//        datasetinfo <device root> --regions
// The program's folder is the device root, so its layer files are read from there. Changes stay in
// memory: nothing is saved (an empty user.cfg is created when the root has none, as the program does).
// --regions then loads the region tables of the data set found as the program does (so region files
// without present flags are rebuilt from the roads and written back) and prints every region as
// "region <number> <code> present <0|1> current <0|1>", every country as "country <code> <name>
// present <0|1>" and, when the flags were rebuilt, "rebuilt from <n> grids".
#include <cstdio>
#include <string>
#include <vector>

#include "config/ConfigStore.h"
#include "config/DataSetInfo.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "platform/fs/DeviceFiles.h"
#include "region/RegionTables.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr size_t kValueBytes = 512;
constexpr const char* kKeys[] = {
    "RootDir",      "RegionDir",  "LRGridDir",     "LRGeoDir",        "PolyDir",        "CitiesDir",
    "AddonDir",     "LRSaveDir",  "LRInfoDir",     "LRGlobalSaveDir", "GlobalAddonDir", "SpeechDir",
    "LRGPSSaveDir", "GPSDemoDir", "DavodCacheDir", "SkinDir",         "UIConfigDir",    "AudioDir",
};
constexpr const char* kGridStates[] = {"not found", "found", "in main memory", "not searched"};
constexpr const char* kDataStates[] = {"no version file read", "format matches", "format differs"};

void PrintReport(ConfigStore& store, DataSetInfo& info) {
    std::printf("[Directories]\n");
    for (const char* key : kKeys) {
        char value[kValueBytes];
        store.GetDirectory(key, value, sizeof value, false);
        std::printf("%s=%s\n", key, value);
    }
    std::printf("\n[InstalledRegions]\n");
    for (const char* code : DataSetInfo::kRegionCodes)
        std::printf("%s=%d\n", code, store.GetInt("InstalledRegions", code));
    int32_t grid = info.GridState();
    int32_t data = info.DataState();
    std::printf("\ngrid data: %s\ndata set: %s\n", grid >= 0 && grid <= 3 ? kGridStates[grid] : "?",
                data >= 0 && data <= 2 ? kDataStates[data] : "?");

    char folder[kValueBytes];
    store.GetDirectory("LRGridDir", folder, sizeof folder, true);
    for (const char* key : {"Product Name:", "Data Version:", "Data Format:", "Grid Data:"}) {
        char value[kValueBytes] = "";
        bool read =
            info.ReadVersionFile(folder, DataSetInfo::kVersionFileName, key, value, sizeof value, false);
        std::printf("%s %s\n", key, read ? value : "(no version file)");
    }
}

void PrintRegions() {
    GridModule::Instance().AddRef();
    {
        region::RegionTables tables;
        region::RegionSettings settings = region::RegionSettings::FromConfigStore();
        // The program's load writes the data set's region files; the settings stay unsaved.
        settings.writeFiles = true;
        tables.Load(settings);
        for (uint32_t i = 0; i < tables.regions.Count(); ++i)
            if (const region::RegionRecord* r = tables.regions.GetAt(i))
                std::printf("region %d %s present %d current %d\n", r->number, r->code.GetNarrowText(),
                            r->present ? 1 : 0, r->current ? 1 : 0);
        for (uint32_t i = 0; i < tables.countries.Count(); ++i)
            if (const region::CountryRecord* c = tables.countries.GetAt(i))
                std::printf("country %d %s present %d\n", c->code, c->name.GetNarrowText(), c->present ? 1 : 0);
        if (tables.rebuiltFromGrids > 0) std::printf("rebuilt from %d grids\n", tables.rebuiltFromGrids);
    }
    GridModule::Instance().Release();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <device root> [storage card name ...]\n       %s <device root> --regions\n",
                     argv[0], argv[0]);
        return 2;
    }
    const bool regions = argc == 3 && std::string(argv[2]) == "--regions";
    platform::fs::SetDeviceRoot(argv[1]);
    if (!regions) platform::fs::SetStorageCards(std::vector<std::string>(argv + 2, argv + argc));
    DQorUtil::Instance().AddRef();

    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int status = 1;
    {
        ConfigStore store(&defaults, kProgramFolder);
        store.SetAutoSave(false);
        SetConfigStoreInstance(&store);
        DataSetInfo info;
        PrintReport(store, info);
        if (regions) PrintRegions();
        SetConfigStoreInstance(nullptr);
        status = 0;
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    return status;
}
