// Feeds arbitrary bytes as SDK messages to guidance's handlers (NMEA text, guidance-map resize, GPS
// request), whole and cut at every length of the header and the fields after it: no read past the message, at
// most 1022 characters of NMEA text handed on, and a stored guidance-map size always within its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dqorutil/CHeap.h"
#include "dqorutil/ProgramDirectory.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSdk.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/fs/DeviceFiles.h"

namespace {

// Stands in for the SDK-fed receiver: open at once, checks what is written to it.
class CheckingReceiver final : public GpsReceiver {
public:
    CheckingReceiver() : GpsReceiver(&GPSData::Instance(), kReceiverCustom, 0) {}
    int Open() override {
        m_open = true;
        return 0;
    }
    int Close() override {
        m_open = false;
        return 0;
    }
    int GetState() override { return m_open ? Type() : 0; }
    int Write(const void* data, int32_t length) override {
        if (length <= 0 || length > kSdkNmeaMaxChars) std::abort();
        const char* text = static_cast<const char*>(data);
        for (int32_t i = 0; i < length; ++i)
            if (text[i] == 0) std::abort();
        return 1;
    }

protected:
    int DoOpen() override { return 0; }
    int32_t Read(uint8_t*, int32_t) override { return 0; }

private:
    bool m_open = false;
};

GpsManager* Manager() {
    static GpsManager* manager = [] {
        std::string t = (std::filesystem::temp_directory_path() / "guidance-fuzz-XXXXXX").string();
        const std::filesystem::path folder(mkdtemp(t.data()));
        platform::fs::SetDeviceRoot(folder.string());
        // The program's folder does not exist: no settings or log file is ever written.
        const std::filesystem::path program = folder.string() + "-program";
        SetProgramFileName((program / "absent" / "guidance-fuzz").c_str());
        GuidanceModule::Instance().AddRef();
        GpsManager* made = Guidance_GetGpsManager();
        GPSData::Instance().AddReceiver(HeapNew<CheckingReceiver>());
        return made;
    }();
    return manager;
}

// Every cut up to here crosses the header, the text count and the resize pair.
constexpr size_t kCutLengths = 32;

// A copy of exactly that many of the input's bytes, so that the sanitizer sees any read past them.
void Feed(GpsManager* manager, const uint8_t* data, size_t length) {
    uint8_t* message = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (message == nullptr) return;
    if (length) std::memcpy(message, data, length);
    Guidance_OnSdkNmea(message, int32_t(length));
    Guidance_OnSdkResizeGuidanceMap(message, int32_t(length));
    Guidance_OnSdkGpsRequest(message, int32_t(length));
    std::free(message);
    const uint16_t w = manager->GuidanceMapWidth();
    const uint16_t h = manager->GuidanceMapHeight();
    const bool untouched = w == GpsManager::kDefaultMapWidth && h == GpsManager::kDefaultMapHeight;
    if (!untouched &&
        (w < kSdkMapMinSide || w > kSdkMapMaxWidth || h < kSdkMapMinSide || h > kSdkMapMaxHeight))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GpsManager* manager = Manager();
    if (manager == nullptr) return 0;
    for (size_t length = 0; length <= size && length <= kCutLengths; ++length)
        Feed(manager, data, length);
    if (size > kCutLengths) Feed(manager, data, size);
    return 0;
}
