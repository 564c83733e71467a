// Reads a GPS receiver on a serial port through the GPS data store and prints what it hears, once a
// second: the UTC time, the position, speed and course, the fix kind, the satellites used and the
// signal level. A way to check that a receiver and its port mapping work before the navigator exists.
//
// Usage: gpsmonitor <device> [baud [seconds]]     e.g. gpsmonitor /dev/ttyACM0 9600 60
//        gpsmonitor --scan [seconds]              searches every mapped port at every baud rate
// The device becomes port COM1:, the rate defaults to 4800 and the run to 30 seconds. The device's
// file system is a temporary folder, removed at the end: nothing of the run is kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "config/ConfigStore.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "platform/fs/DeviceFiles.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr int32_t kMonitorPort = 1;
constexpr int32_t kDefaultBaud = 4800;
constexpr int kDefaultSeconds = 30;

void PrintFix(GPSData& store) {
    GpsFix fix;
    store.TakeFix(&fix, 1);
    int32_t lat = 0, lon = 0;
    double course = 0;
    bool position = store.GetPosition(&lat, &lon, &course) != 0;
    std::printf("%06d  ", fix.utcTime);
    if (position) {
        std::printf("%11.6f %11.6f  %5.1f mph  %5.1f deg", lat / 1e6, lon / 1e6, fix.position.speed, course);
    } else {
        std::printf("%-45s", "no position");
    }
    std::printf("  fix %d  used %2d  signal %d  receiver %d%s\n", fix.quality.fixKind,
                fix.quality.satellitesUsed, store.GetSignalLevel(), store.IsReceiverOpen(),
                (fix.changeFlags & GPSFIX_POSITION) ? "  new" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <device> [baud [seconds]] | --scan [seconds]\n", argv[0]);
        return 2;
    }
    bool scan = std::strcmp(argv[1], "--scan") == 0;
    int baud = !scan && argc > 2 ? std::atoi(argv[2]) : kDefaultBaud;
    int secondsArg = scan ? 2 : 3;
    int seconds = argc > secondsArg ? std::atoi(argv[secondsArg]) : kDefaultSeconds;

    std::string folder = (std::filesystem::temp_directory_path() / "gpsmonitor-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    platform::fs::SetDeviceRoot(folder);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    if (!ConfigDefaults::RegisterAll(defaults)) return 1;
    int status = 0;
    {
        ConfigStore config(&defaults, kProgramFolder);
        SetConfigStoreInstance(&config);
        Config_SetUserInt("GPS", "GPSReceiver", kReceiverSerial);
        if (!scan) {
            Config_SetUserString("SerialPorts", "COM1:", argv[1]);
            Config_SetUserInt("GPSInfo", "PortNum", kMonitorPort);
            Config_SetUserInt("GPSInfo", "BaudRate", baud);
        }
        GPSData& store = GPSData::Instance();
        store.AddRef();
        if (scan) {
            GpsPortConfig request;
            request.type = kSearchBuiltIn;
            store.StartScan(nullptr, request);
            std::printf("searching the serial ports...\n");
            while (store.GetDeviceScanner()->IsSearching())
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (store.GetDeviceScanner()->GetState() != CGpsDeviceScanner::kFound) {
                std::printf("no GPS found\n");
                status = 1;
            }
        } else {
            store.OpenGps();
        }
        for (int s = 0; status == 0 && s < seconds; ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            PrintFix(store);
        }
        store.CloseGps();
        store.Release();
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
