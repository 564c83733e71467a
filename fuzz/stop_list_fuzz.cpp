// Stop-list files come from the medium, and their drop-in files from other programs. The input is
// written as a .lst file and read the way a list loads: the version check, then block after block.
// Reading must end, stay inside the file and leave every text of a stop ending within its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgramDirectory.h"
#include "grid/GridDataFiles.h"
#include "platform/fs/DeviceFiles.h"
#include "stopmgr/StopListFile.h"

namespace {

std::string g_host;

bool Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "stop-list-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    SetProgramFileName((folder + "-program/absent/stop-list-fuzz").c_str());
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    g_host = folder + "/stops.lst";
    return true;
}

template <size_t N> void CheckEnds(const char16_t (&field)[N]) {
    bool ended = false;
    for (size_t i = 0; i < N && !ended; ++i)
        ended = field[i] == 0;
    if (!ended) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size < 1) return 0;
    FILE* f = std::fopen(g_host.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    CFileStream* stream = File_OpenA("\\stops.lst", kOpenRead, kKindBinary);
    if (stream == nullptr) return 0;
    const bool changed = MapData_ChangedSinceFile(stream);
    // Without grid data the re-attach finds nothing; the flag varies which branch runs.
    const bool noReattach = (data[0] & 1) != 0;
    StopRecord stop;
    for (int round = 0; round < 10000; ++round) {
        const int64_t before = File_Tell(stream);
        if (StopRecord_ReadNext(&stop, stream, changed, (data[0] & 2) != 0, noReattach) == kStopNotRead) break;
        CheckEnds(stop.Name);
        CheckEnds(stop.Address);
        CheckEnds(stop.City);
        CheckEnds(stop.State);
        CheckEnds(stop.County);
        CheckEnds(stop.Zip);
        if (stop.Region[StopRecord::kRegionBytes - 1] != 0) std::abort();
        if (File_Tell(stream) > int64_t(size)) std::abort();
        if (File_Tell(stream) == before) break;
    }
    File_Close(stream);
    return 0;
}
