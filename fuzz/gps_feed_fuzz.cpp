// Feeds arbitrary bytes to the GPS device listener the way a receiver's read loop does (one byte at a
// time into a 256-byte line buffer) and hands the whole input over as one sentence too: framing,
// field reading and number conversion must never read or write past a buffer, and the getters must
// convert whatever the parser stored without undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dqorutil/ProgramDirectory.h"
#include "gpsdata/CGpsDeviceListener.h"
#include "gpsdata/GPSData.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr int32_t kLineBytes = 256;

GPSData& Store() {
    static GPSData& store = []() -> GPSData& {
        std::string t = (std::filesystem::temp_directory_path() / "gps-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        platform::fs::SetDeviceRoot(folder.string());
        // The program's folder does not exist: no settings or log file is ever written.
        const std::filesystem::path program = folder.string() + "-program";
        SetProgramFileName((program / "absent" / "gps-fuzz").c_str());
        GPSData::Instance().AddRef();
        return GPSData::Instance();
    }();
    return store;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GPSData& store = Store();
    store.ResetFix();
    CGpsDeviceListener* listener = store.GetListener();
    if (listener == nullptr) return 0;
    uint8_t line[kLineBytes];
    int32_t fill = 0;
    for (size_t i = 0; i < size; ++i) {
        line[fill++] = data[i];
        int32_t length = fill;
        listener->Feed(line, length);
        if (length < 0 || length > fill) std::abort();
        fill = length >= kLineBytes ? 0 : length;
    }
    store.FeedSentence(reinterpret_cast<const char*>(data), int32_t(size));
    int32_t lat, lon;
    double course;
    store.GetPosition(&lat, &lon, &course);
    GpsFix fix;
    store.TakeFix(&fix, 1);
    store.GetSignalLevel();
    return 0;
}
