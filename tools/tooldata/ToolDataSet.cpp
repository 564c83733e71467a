/*
 * Opens a data set for one tool run by pointing the program's process-wide hooks at objects owned
 * here. The constructor sets the device root and the config store, builds the registry, the
 * indexes and the grid manager in that order, since later ones take pointers to earlier ones, and
 * then installs them for the Grid module and the trip code. The destructor unhooks first and frees
 * in reverse, so no hook is left pointing at a freed object. Snap uses the same indexes, manager
 * and region tables.
 */
#include "tools/tooldata/ToolDataSet.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "dqorutil/CWideString.h"
#include "grid/GridModule.h"
#include "link/NearestLink.h"
#include "platform/fs/DeviceFiles.h"
#include "trip/TripGrid.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr const char* kGridFolder = "\\";
constexpr const char* kVersionFile = "version.dat";
constexpr int32_t kMemoryTierAllInMemory = 4;
constexpr uint64_t kCacheBytes = 64u << 20;
constexpr double kMicroDegrees = 1e6;

// The opener given to the trip code is a plain function with no object, so it finds the manager
// here. Null outside the life of a ToolDataSet.
GridDataMgr*& Manager() {
    static GridDataMgr* manager = nullptr;
    return manager;
}

int Open(uint32_t gridId, GridRef& ref) {
    GridDataMgr* manager = Manager();
    if (manager == nullptr || !manager->GetGridHeader(gridId, ref, false, false)) return kGridNotDone;
    return ref.Blob() ? kGridDone : kGridNotDone;
}

int32_t ToMicro(double degrees) {
    // The cast cuts toward zero, so half a unit is added away from it first: -1.0000006 becomes
    // -1000001.1 and then -1000001, not -1000000.
    return int32_t(degrees * kMicroDegrees + (degrees < 0 ? -0.5 : 0.5));
}

} // namespace

std::string ToolDataSet::DataFolder(const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(fs::path(given) / kVersionFile, error)) return given;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(given, error)) {
        const fs::path data = entry.path() / "data";
        if (fs::exists(data / kVersionFile, error)) return data.string();
    }
    return given;
}

bool ToolDataSet::ParseStop(const char* text, double* lat, double* lon) {
    char* end = nullptr;
    const double y = std::strtod(text, &end);
    if (end == text || *end != ',') return false;
    const char* rest = end + 1;
    const double x = std::strtod(rest, &end);
    // The second number must end the text, so "52.1,4.3x" is refused.
    if (end == rest || *end != 0) return false;
    // "nan" and "inf" convert too: only a finite point on the earth is a stop.
    if (!std::isfinite(y) || !std::isfinite(x) || y < -90 || y > 90 || x < -180 || x > 180) return false;
    *lat = y;
    *lon = x;
    return true;
}

ToolDataSet::Defaults::Defaults() {
    registered = ConfigDefaults::RegisterAll(tables) == 1;
}

ToolDataSet::Defaults::~Defaults() {
    if (registered) ConfigDefaults::DestroyAll(tables);
}

// m_defaults is declared before m_store, so its tables are registered before the store takes them
// and destroyed after it.
ToolDataSet::ToolDataSet(const std::string& folder) : m_store(&m_defaults.tables, kProgramFolder) {
    platform::fs::SetDeviceRoot(folder);
    m_store.SetAutoSave(false);
    SetConfigStoreInstance(&m_store);
    CWideString grids;
    grids.AssignNarrow(kGridFolder);
    m_store.SetUserDirectory("LRGridDir", grids);
    m_registry = std::make_unique<DataFileRegistry>();
    m_registry->RegisterFixedFiles();
    m_indexes = std::make_unique<GridIndexSet>(kGridFolder, GridIndexSet::kWorld,
                                               GridIndexSources{kMemoryTierAllInMemory, m_registry.get()});
    GridDataFiles::Sources sources;
    sources.indexes = m_indexes.get();
    sources.registry = m_registry.get();
    m_manager = std::make_unique<GridDataMgr>(kGridFolder, kCacheBytes, sources);
    Manager() = m_manager.get();
    Grid_SwapIndexes(m_indexes.get());
    Grid_SwapDataMgr(m_manager.get());
    Trip_SetGridOpener(Open);
    m_tables.Load(region::RegionSettings::FromConfigStore());
}

ToolDataSet::~ToolDataSet() {
    Trip_SetGridOpener(nullptr);
    Grid_SwapDataMgr(nullptr);
    Grid_SwapIndexes(nullptr);
    Manager() = nullptr;
    m_manager.reset();
    m_indexes.reset();
    m_registry.reset();
    SetConfigStoreInstance(nullptr);
}

bool ToolDataSet::HasGrids() const {
    return m_indexes->ForLevel(0) && m_indexes->ForLevel(0)->LeafCount() > 0;
}

bool ToolDataSet::Snap(double lat, double lon, StopRecord* stop) {
    ResetStopRecord(stop);
    stop->Latitude = ToMicro(lat);
    stop->Longitude = ToMicro(lon);
    const NearestLinkSources sources{m_indexes.get(), m_manager.get(), &m_tables};
    return Link_GetNearestGridAndLinkDefault(*stop, NearestLink::kLevel0, false, 0, false, sources) ==
           NearestLink::kFound;
}
