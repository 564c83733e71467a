// The coast and political set files are installed map data that may be damaged: the input is cut into
// the four files of each family (three 2-byte lengths first, the last file the rest), written into a
// device folder and loaded as the Map module loads them; then every kept set's chains and every
// chain's points, and each point's thinning byte, are read. Nothing may be read outside what was
// loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/ConfigStore.h"
#include "config/config_defaults/ConfigDefaults.h"
#include "map/PolygonSets.h"
#include "platform/fs/DeviceFiles.h"

namespace {

// Where the sums of what was read go, so that the reads are not optimised away.
volatile int64_t g_sink;

constexpr const char* kDeviceFolder = "\\sets\\";

std::string Setup() {
    std::string folder = (std::filesystem::temp_directory_path() / "polygon-sets-fuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    platform::fs::SetDeviceRoot(folder);
    static ConfigDefaults::Tables defaults;
    ConfigDefaults::RegisterAll(defaults);
    static ConfigStore store(&defaults, "\\absent");
    store.SetAutoSave(false);
    SetConfigStoreInstance(&store);
    std::filesystem::create_directories(folder + "/sets");
    return folder + "/sets/";
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

int64_t Walk(const PolygonSetTables& t, bool thinning) {
    int64_t sum = 0;
    for (uint32_t s = 0; s < t.SetCount(); ++s) {
        const PolygonSet& set = t.Sets()[s];
        for (int32_t c = 0; c < set.chainCount; ++c) {
            const PolygonChain& chain = t.Chains()[set.firstChain + c];
            for (int32_t i = 0; i < chain.pointCount; ++i) {
                sum += t.Points()[chain.firstPoint + i].x;
                if (thinning) sum += t.Thinning()[chain.firstPoint + i];
            }
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Setup();
    static PolygonSetTables coast, political;
    size_t lengths[4];
    size_t at = 6 < size ? 6 : size;
    for (int i = 0; i < 3; ++i) {
        const size_t wanted = size >= 6 ? size_t(data[2 * i]) | (size_t(data[2 * i + 1]) << 8) : 0;
        lengths[i] = wanted < size - at ? wanted : size - at;
        at += lengths[i];
    }
    lengths[3] = size - at;
    const char* extensions[] = {"crd", "thn", "chn", "set"};
    size_t from = 6 < size ? 6 : size;
    for (int i = 0; i < 4; ++i) {
        for (const char* base : {"coast", "politcal"})
            Put(folder + base + "." + extensions[i], data + from, lengths[i]);
        from += lengths[i];
    }
    coast.LoadCoast(kDeviceFolder);
    political.LoadPolitical(kDeviceFolder);
    // The sum goes to a volatile so that the reads stay; its value never decides the run.
    g_sink = Walk(coast, true) + Walk(political, false);
    return 0;
}
