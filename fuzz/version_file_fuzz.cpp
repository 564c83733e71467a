// Version files come with downloaded data sets and content packages. Any bytes must read without a
// fault, every value must arrive cut to the caller's buffer and terminated, and the region number must
// come out of any product name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/ConfigModule.h"
#include "config/DataSetInfo.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/kernel/Clock.h"

namespace {

// The data-set search of the module's start waits between passes; the fuzzer has no time for that.
class NoWaitClock final : public platform::Clock {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }

private:
    uint32_t m_now = 0;
};

constexpr int32_t kOutBytes = 16;

DataSetInfo* Setup(std::string* root) {
    static NoWaitClock clock;
    platform::SetClock(&clock);
    std::string folder = (std::filesystem::temp_directory_path() / "trovela-versionfuzz-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    *root = folder;
    platform::fs::SetDeviceRoot(*root);
    return ConfigModule::Instance().GetDataSetInfo();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string root;
    static DataSetInfo* info = Setup(&root);
    if (info == nullptr) return 0;
    FILE* file = std::fopen((root + "/version.dat").c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    for (const char* key : {"Product Name:", "Data Version:", "Data Format:", "Grid Data:"}) {
        char out[kOutBytes + 1];
        std::memset(out, 'x', sizeof out);
        bool read = info->ReadVersionFile("\\", "version.dat", key, out, kOutBytes, true);
        if (read && out[kOutBytes - 1] != 0) __builtin_trap();
        if (out[kOutBytes] != 'x') __builtin_trap();
    }
    CWideString folder;
    folder.Assign(u"\\");
    info->GetRegionIdOfDataDir(folder);
    return 0;
}
