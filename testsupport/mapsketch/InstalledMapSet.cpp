/*
 * Writes a map set under a temporary directory and opens the registry, the grid indexes and the
 * grid data manager over it. The constructor makes that directory the device root and installs the
 * settings store, which the readers need in place first. Every install route writes its files and
 * then ends in OpenReaders, which rebuilds the three readers from the bottom up. The manager holds
 * raw pointers to the indexes and the registry, and the indexes one to the registry, so teardown
 * runs the other way.
 */
#include "testsupport/mapsketch/InstalledMapSet.h"

#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "platform/fs/DeviceFiles.h"
#include "testsupport/SharedImport.h"

namespace testsupport {

namespace {

// Has to agree with the "\NA\" in kDeviceFolder and kCitiesFolder: the writers place files by this
// code, the readers open them by those folder names.
constexpr const char* kRegion = "NA";
constexpr int32_t kMemoryTierAllInMemory = 4;

// The settings defaults come from the utility module's services, which stay up from here on.
bool RegisterDefaults(ConfigDefaults::Tables& tables) {
    // The static runs AddRef once per process, however many objects are made, and the comma
    // expression gives it a value to initialise from.
    static const bool kept = (DQorUtil::Instance().AddRef(), true);
    (void)kept;
    return ConfigDefaults::RegisterAll(tables) == 1;
}

} // namespace

// The initialisers rely on the member order: m_defaults is filled before m_store is given its
// address.
InstalledMapSet::InstalledMapSet()
    : m_defaultsRegistered(RegisterDefaults(m_defaults)), m_store(&m_defaults, "/") {
    platform::fs::SetDeviceRoot(m_dir.Path());
    SetConfigStoreInstance(&m_store);
    m_store.SetAutoSave(false);
    SetFolders();
}

void InstalledMapSet::SetFolders() {
    CWideString folder;
    folder.AssignNarrow(kDeviceFolder);
    m_store.SetUserDirectory("LRGridDir", folder);
    folder.AssignNarrow(kCitiesFolder);
    m_store.SetUserDirectory("CitiesDir", folder);
    // The skin beside the program, as the program's start-up takes it when the configured one is not
    // there: the drawing tests' graphics contexts look for their fonts in it.
    folder.AssignNarrow((platform::fs::ProgramDevicePath() + "\\skin\\").c_str());
    m_store.SetUserDirectory("SkinDir", folder);
}

InstalledMapSet::~InstalledMapSet() {
    // Reset by hand so that the readers are gone before the settings store and device root they
    // were opened under are withdrawn.
    m_manager.reset();
    m_indexes.reset();
    m_registry.reset();
    SetConfigStoreInstance(nullptr);
    platform::fs::SetDeviceRoot("");
    if (m_defaultsRegistered) ConfigDefaults::DestroyAll(m_defaults);
}

int InstalledMapSet::Install(const std::vector<MapSetGrid>& grids, MapSetStorage storage) {
    MapSetFileOptions options;
    options.storage = storage;
    options.regionCode = kRegion;
    const int r = WriteMapSet(m_dir.Path(), grids, options);
    // On failure the readers of an earlier install, if there are any, stay as they were.
    if (r != MapSetResult::kOk) return r;
    OpenReaders();
    return MapSetResult::kOk;
}

void InstalledMapSet::OpenReaders() {
    // Both hold the old registry's raw pointer, so they go before the assignment below destroys
    // it.
    m_manager.reset();
    m_indexes.reset();
    // A module brought up meanwhile may have pointed the folders at the data set it searched for.
    SetFolders();
    m_registry = std::make_unique<DataFileRegistry>();
    m_registry->RegisterFixedFiles();
    m_indexes = std::make_unique<GridIndexSet>(kDeviceFolder, GridIndexSet::kWorld,
                                               GridIndexSources{kMemoryTierAllInMemory, m_registry.get()});
    GridDataFiles::Sources sources;
    sources.indexes = m_indexes.get();
    sources.registry = m_registry.get();
    m_manager = std::make_unique<GridDataMgr>(kDeviceFolder, kCacheBytes, sources);
}

int InstalledMapSet::WriteBuild(const std::string& root, const MapSetBuild& build, MapSetStorage storage) {
    MapSetFileOptions options;
    options.storage = storage;
    options.regionCode = kRegion;
    const int r = WriteMapSet(root, build.grids, options);
    if (r != MapSetResult::kOk) return r;
    const int written = WriteMapSetDataFiles(MapSetDataFolder(root, options), build.files);
    if (written != MapSetResult::kOk) return written;
    // City files report in their own result codes, so any failure there is folded into
    // kWriteFailed; the two steps above pass their codes through. Files written before a failing
    // step stay on disk.
    return WriteCityFiles(MapSetCitiesFolder(root, options), MapSetDataFolder(root, options), build.cities) ==
                   CityFilesResult::kOk
               ? MapSetResult::kOk
               : MapSetResult::kWriteFailed;
}

int InstalledMapSet::Install(const MapSetBuild& build, MapSetStorage storage) {
    const int r = WriteBuild(m_dir.Path(), build, storage);
    if (r != MapSetResult::kOk) return r;
    OpenReaders();
    return MapSetResult::kOk;
}

bool InstalledMapSet::InstallShared(const std::string& extract, const std::string& tag, const MakeBuild& make,
                                    std::string* why) {
    // A failing make leaves its own reason in *failure; a failing write is described here by its
    // folder.
    const MakeEntry write = [&](const std::string& folder, std::string* failure) {
        MapSetBuild build;
        if (!make(&build, failure)) return false;
        if (WriteBuild(folder, build, MapSetStorage::kCompressed) == MapSetResult::kOk) return true;
        *failure = "cannot write the set into " + folder;
        return false;
    };
    if (!ShareThroughCache(extract, "installed " + tag, write, m_dir.Path(), why)) return false;
    OpenReaders();
    return true;
}

GridRef InstalledMapSet::Grid(uint32_t gridId) {
    GridRef ref;
    // Before the first successful install there is no manager, and the caller gets an empty ref.
    // The call's result is dropped, so the ref alone tells whether a grid was found.
    if (m_manager) m_manager->GetGridHeader(gridId, ref, false, false);
    return ref;
}

} // namespace testsupport
