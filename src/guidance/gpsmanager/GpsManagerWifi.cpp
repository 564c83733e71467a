// The Wi-Fi positioning fallback: one request to the positioning kit before the first fix.
#include <cmath>

#include "config/ConfigStore.h"
#include "dqorutil/CThread.h"
#include "dqorutil/PackedDateTime.h"
#include "gpsdata/GPSData.h"
#include "guidance/GuidanceMapPort.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "platform/loader/LibraryLoader.h"
#include "platform/wps/WpsInterface.h"

namespace {

namespace wps = platform::wps;

constexpr int kWifiPriorityClass = 2;
constexpr uint32_t kWifiStackBytes = 8192;
constexpr double kMicroDegrees = 1000000.0;
constexpr double kLatitudeLimit = 90.0;
constexpr double kLongitudeLimit = 180.0;
constexpr const char* kUserSettings = "User Settings";
// The account a deployment configures; nothing is shipped and the values are never logged.
constexpr const char* kUserKey = "SkyhookUser";
constexpr const char* kRealmKey = "SkyhookRealm";
constexpr size_t kAccountBytes = 128;

// Converting a double that is not finite, or too large for 32 bits, to an integer is undefined.
bool Usable(const wps::Location& at) {
    return std::isfinite(at.latitude) && std::isfinite(at.longitude) && std::fabs(at.latitude) <= kLatitudeLimit &&
           std::fabs(at.longitude) <= kLongitudeLimit;
}

} // namespace

bool GpsManager::StartWifiPositioning() {
    if (m_wifiThread != nullptr) return false;
    CThread* thread = StartThread(kWifiThreadName, &GpsManager::WifiPositioningThread, this, kWifiPriorityClass,
                                  kWifiStackBytes);
    if (thread == nullptr) return false;
    if (thread->Handle() == nullptr) {
        thread->Release();
        return false;
    }
    m_wifiThread = thread;
    return true;
}

void GpsManager::WaitForWifiPositioning() {
    if (m_wifiThread == nullptr) return;
    CThread::StopAndRelease(m_wifiThread, true, false, CThread::kNoTimeLimit);
    m_wifiThread = nullptr;
}

uint32_t GpsManager::WifiPositioningThread(void* manager) {
    static_cast<GpsManager*>(manager)->LocateByWifi();
    return 1;
}

void GpsManager::LocateByWifi() {
    platform::LibraryLoader& loader = platform::CurrentLibraryLoader();
    platform::LibraryHandle library = loader.Load(wps::kLibraryKey);
    if (library == nullptr) return;
    auto locate = reinterpret_cast<wps::LocationFn>(loader.FindEntry(library, wps::kLocationEntry));
    if (locate != nullptr) {
        char user[kAccountBytes] = {};
        char realm[kAccountBytes] = {};
        if (ConfigStore* store = GetConfigStore()) {
            store->GetString(kUserSettings, kUserKey, user, sizeof user);
            store->GetString(kUserSettings, kRealmKey, realm, sizeof realm);
        }
        const wps::Authentication account{user, realm};
        wps::Location* location = nullptr;
        const int32_t answer = locate(&account, 0, &location);
        GPSData& gps = GPSData::Instance();
        if (answer == wps::kOk && location != nullptr && Usable(*location) && FixCount() <= 0 &&
            gps.HadFix() == kFixNotSeen) {
            const int32_t lat = int32_t(location->latitude * kMicroDegrees);
            const int32_t lon = int32_t(location->longitude * kMicroDegrees);
            GpsPosition position{};
            LastFix::FromMicroDegrees(lon, lat, &position);
            PackedDateTime now{kPackedUnset, kPackedUnset};
            PackedDateTime_NowUtc(&now);
            gps.GetLastFix()->Update(position, now);
            Guidance_MapPort().ShowInitialView(m_wifiMapId.load(std::memory_order_acquire));
        }
    }
    loader.Unload(library);
}
