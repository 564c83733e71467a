// Reads a GPS receiver through the GPS data store and prints what it hears, once a second: the UTC
// time, the position, speed and course, the fix kind, the satellites used and the signal level. A way
// to check that a receiver and its port mapping work before the navigator exists.
//
// Usage: gpsmonitor <device> [baud [seconds]]     e.g. gpsmonitor /dev/ttyACM0 9600 60
//        gpsmonitor --scan [seconds]              searches every mapped port at every baud rate
// The device becomes port COM1:, the rate defaults to 4800 and the run to 30 seconds. The device's
// file system is a temporary folder, removed at the end: nothing of the run is kept.
//
// Exit status: 0 after a run that heard the receiver to its end; 1 when the receiver could not be
// opened or found, or went away during the run (unplugged, hung up); 2 for a wrong command line.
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
#include "platform/kernel/WaitObjects.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr int32_t kMonitorPort = 1;
constexpr int32_t kDefaultBaud = 4800;
constexpr int kDefaultSeconds = 30;
constexpr uint32_t kOpenWaitMs = 10000;
constexpr uint32_t kPrintEveryMs = 1000;

struct Options {
    bool scan = false;
    const char* device = nullptr;
    int baud = kDefaultBaud;
    int seconds = kDefaultSeconds;
};

// Tells the monitor at once when the receiver's read loop ends, whatever the reason.
class EndedSignal final : public GpsReceiverExitHook {
public:
    void OnReadLoopEnded(GpsReceiver*) override { ended.Set(); }
    platform::KernelEvent ended{true, false};
};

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

bool ParseOptions(int argc, char** argv, Options& options) {
    if (argc < 2) return false;
    options.scan = std::strcmp(argv[1], "--scan") == 0;
    int next = 2;
    if (!options.scan) {
        options.device = argv[1];
        if (argc > next) options.baud = std::atoi(argv[next++]);
    }
    if (argc > next) options.seconds = std::atoi(argv[next++]);
    return argc <= next;
}

// Searches the serial ports; the receiver found is left open and active. False when there is none.
bool Scan(GPSData& store) {
    GpsPortConfig request;
    request.type = kSearchBuiltIn;
    store.StartScan(nullptr, request);
    std::printf("searching the serial ports...\n");
    std::fflush(stdout);
    while (store.GetDeviceScanner()->IsSearching())
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return store.GetDeviceScanner()->GetState() == CGpsDeviceScanner::kFound;
}

// Opens the active receiver and waits for its open to finish; false when it did not open.
bool OpenActive(GPSData& store) {
    GpsReceiver* active = store.GetActiveReceiver();
    if (active == nullptr) return false;
    store.OpenGps();
    platform::WaitForSingleObject(&active->OpenDoneEvent(), kOpenWaitMs);
    return store.IsReceiverOpen() != 0;
}

// Prints a line a second until the time is up; false when the receiver went away first.
bool Monitor(GPSData& store, int seconds) {
    GpsReceiver* active = store.GetActiveReceiver();
    EndedSignal signal;
    active->SetExitHook(&signal);
    bool gone = false;
    for (int s = 0; s < seconds && !gone; ++s) {
        // The exit hook wakes the wait the moment the receiver's loop ends.
        platform::WaitForSingleObject(&signal.ended, kPrintEveryMs);
        gone = store.IsReceiverOpen() == 0;
        if (!gone) PrintFix(store);
    }
    store.CloseGps();
    active->SetExitHook(nullptr);
    return !gone;
}

int Run(const Options& options) {
    Config_SetUserInt("GPS", "GPSReceiver", kReceiverSerial);
    if (!options.scan) {
        Config_SetUserString("SerialPorts", "COM1:", options.device);
        Config_SetUserInt("GPSInfo", "PortNum", kMonitorPort);
        Config_SetUserInt("GPSInfo", "BaudRate", options.baud);
    }
    GPSData& store = GPSData::Instance();
    store.AddRef();
    int status = 0;
    if (options.scan ? !Scan(store) : !OpenActive(store)) {
        if (options.scan)
            std::fprintf(stderr, "gpsmonitor: no GPS found\n");
        else
            std::fprintf(stderr, "gpsmonitor: cannot open %s\n", options.device);
        store.CloseGps();
        status = 1;
    } else if (!Monitor(store, options.seconds)) {
        std::fprintf(stderr, "gpsmonitor: the receiver went away\n");
        status = 1;
    }
    store.Release();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s <device> [baud [seconds]] | --scan [seconds]\n", argv[0]);
        return 2;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "gpsmonitor-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return 1;
    platform::fs::SetDeviceRoot(folder);
    DQorUtil::Instance().AddRef();
    ConfigDefaults::Tables defaults;
    int status = 1;
    if (ConfigDefaults::RegisterAll(defaults)) {
        ConfigStore config(&defaults, kProgramFolder);
        SetConfigStoreInstance(&config);
        status = Run(options);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
