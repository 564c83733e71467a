#include "tools/dataset/ToolDataSet.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "data/DataModule.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "grid/GridModule.h"
#include "platform/fs/DeviceFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramFolder = "/";
constexpr const char* kVersionFile = "version.dat";
constexpr const char* kInfoFolderName = "info";
constexpr const char* kInfoFolder = "\\info\\";
constexpr int32_t kMemoryTierAllInMemory = 4;

void SetDirectory(ConfigStore& store, const char* key, const char* folder) {
    CWideString wide;
    wide.AssignNarrow(folder);
    store.SetUserDirectory(key, wide);
}

} // namespace

std::string ToolDataFolder(const std::string& given) {
    std::error_code error;
    if (fs::exists(fs::path(given) / kVersionFile, error)) return given;
    for (const fs::directory_entry& entry : fs::directory_iterator(given, error)) {
        const fs::path data = entry.path() / "data";
        if (fs::exists(data / kVersionFile, error)) return data.string();
    }
    return given;
}

bool ToolParseStop(const char* text, double* lat, double* lon) {
    char* end = nullptr;
    const double y = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* rest = end + 1;
    const double x = std::strtod(rest, &end);
    if (end == rest || *end != 0) return false;
    // "nan" and "inf" convert too: only a finite point on the earth is a stop.
    if (!std::isfinite(y) || !std::isfinite(x) || y < -90 || y > 90 || x < -180 || x > 180) return false;
    *lat = y;
    *lon = x;
    return true;
}

ToolDataSet::Defaults::Defaults() {
    DQorUtil::Instance().AddRef();
    registered = ConfigDefaults::RegisterAll(tables) == 1;
}

ToolDataSet::Defaults::~Defaults() {
    if (registered) ConfigDefaults::DestroyAll(tables);
    DQorUtil::Instance().Release();
}

ToolDataSet::ToolDataSet(const std::string& dataFolder, bool withInfo)
    : m_store(&m_defaults.tables, kProgramFolder) {
    fs::path folder = fs::path(dataFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    const fs::path region = folder.parent_path();
    std::error_code error;
    const bool setRoot = withInfo && fs::is_directory(region.parent_path() / kInfoFolderName, error);
    platform::fs::SetDeviceRoot(setRoot ? region.parent_path().string() : region.string());
    const std::string regionFolder = setRoot ? "\\" + region.filename().string() : "";
    m_gridFolder = regionFolder + "\\" + folder.filename().string() + "\\";
    m_store.SetAutoSave(false);
    SetConfigStoreInstance(&m_store);
    // A tool reading a set is no first start of the navigator, whose trip module fixes the units of
    // the user's trips then and saves them into the device folder: a tool leaves it as it found it.
    Config_SetUserBool("User Settings", "TrovelaOutOfBoxFirstRun", false);
    SetDirectory(m_store, "LRGridDir", m_gridFolder.c_str());
    SetDirectory(m_store, "PolyDir", (regionFolder + kPolygonFolder).c_str());
    SetDirectory(m_store, "CitiesDir", (regionFolder + kCitiesFolder).c_str());
    if (setRoot) SetDirectory(m_store, "LRInfoDir", kInfoFolder);
    m_registry = std::make_unique<DataFileRegistry>();
    m_registry->RegisterFixedFiles();
    m_indexes = std::make_unique<GridIndexSet>(m_gridFolder.c_str(), GridIndexSet::kWorld,
                                               GridIndexSources{kMemoryTierAllInMemory, m_registry.get()});
    GridDataFiles::Sources sources;
    sources.indexes = m_indexes.get();
    sources.registry = m_registry.get();
    m_manager = std::make_unique<GridDataMgr>(m_gridFolder.c_str(), kCacheBytes, sources);
    Grid_SwapIndexes(m_indexes.get());
    Grid_SwapDataMgr(m_manager.get());
}

ToolDataSet::~ToolDataSet() {
    Grid_SwapDataMgr(nullptr);
    Grid_SwapIndexes(nullptr);
    m_manager.reset();
    m_indexes.reset();
    m_registry.reset();
    // Readers given no registry opened this set's files through the program's one: they are closed
    // with the set, as its folders are no longer the ones their entries name.
    DataModule::Instance().ReleaseStreams();
    SetConfigStoreInstance(nullptr);
}

bool ToolDataSet::HasGrids() const {
    const GridIndex* level0 = m_indexes->ForLevel(0);
    return level0 && level0->LeafCount() > 0;
}
