// Reads a GPS receiver through the GPS data store and prints what it hears, once a second: the UTC
// time, the position, speed and course, the fix kind, the satellites used and the signal level. A way
// to check that a receiver and its port mapping work before the navigator exists.
//
// Usage: gpsmonitor <device> [baud [seconds]]     e.g. gpsmonitor /dev/ttyACM0 9600 60
//        gpsmonitor --scan [seconds]              searches every mapped port at every baud rate
//        gpsmonitor --playback <file> [factor [seconds]]
//                                                 plays a recorded track (gpssim's, or a raw log) at
//                                                 factor recorded seconds a second (default 3)
//        gpsmonitor --gpsd [host:port] [seconds]  reads the receivers a gpsd serves, through the GPS
//                                                 driver receiver (default 127.0.0.1:2947)
//        gpsmonitor --bluetooth [--widcomm] [seconds]
//                                                 searches the Bluetooth devices (TROVELA_BLUETOOTH_DEVICES
//                                                 and the RFCOMM devices bound with `rfcomm bind`) and
//                                                 reads the first that sends NMEA, over an RFCOMM socket
//                                                 or, with --widcomm, the helper library's virtual port;
//                                                 the device remembered in ./btaddress.dat is tried first,
//                                                 and the one found is remembered there
// The device becomes port COM1:, the rate defaults to 4800 and the run to 30 seconds (a playback runs
// to the end of its file unless seconds are given). The device's file system is a temporary folder,
// removed at the end: nothing of the run is kept.
//
// Exit status: 0 after a run that heard the receiver to its end (or played its file to the end); 1
// when the receiver or file could not be opened or found, or the receiver went away during the run
// (unplugged, hung up); 2 for a wrong command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "config/ConfigStore.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/BluetoothDevice.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/gpsdriver/GpsDriver.h"
#include "platform/kernel/WaitObjects.h"
#include "platform/registry/Registry.h"

namespace {

constexpr const char* kProgramFolder = "/";
constexpr int32_t kMonitorPort = 1;
constexpr int32_t kDefaultBaud = 4800;
constexpr int kDefaultSeconds = 30;
constexpr uint32_t kOpenWaitMs = 10000;
constexpr uint32_t kPrintEveryMs = 1000;

enum class Mode { kSerial, kScan, kPlayback, kGpsd, kBluetooth };

struct Options {
    Mode mode = Mode::kSerial;
    const char* device = nullptr; // the serial device, the track file or the gpsd address
    int baud = kDefaultBaud;
    double factor = GPSData::kDefaultPlaybackSpeed;
    int seconds = kDefaultSeconds;
    bool widcomm = false;
};

// The remembered Bluetooth device, kept in the current folder between runs.
constexpr const char* kSavedDeviceFile = "btaddress.dat";
constexpr const char* kSaveFolder = "trovela/save";
constexpr const char* kWidcommVersionKey = "\\Software\\WIDCOMM\\Version";

// The playback runs to its file's end unless told otherwise.
constexpr int kUntilTheEnd = 1 << 30;
constexpr const char* kTrackName = "track.gps";
constexpr uint32_t kPlaybackOpenWaitMs = 30000;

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
    int next = 1;
    if (std::strcmp(argv[1], "--scan") == 0) {
        options.mode = Mode::kScan;
        next = 2;
    } else if (std::strcmp(argv[1], "--playback") == 0) {
        if (argc < 3) return false;
        options.mode = Mode::kPlayback;
        options.device = argv[2];
        options.seconds = kUntilTheEnd;
        next = 3;
        if (argc > next) options.factor = std::atof(argv[next++]);
    } else if (std::strcmp(argv[1], "--gpsd") == 0) {
        options.mode = Mode::kGpsd;
        options.device = platform::gpsdriver::kDefaultAddress;
        next = 2;
        // An address has a colon; a number alone is the run's seconds.
        if (argc > next && std::strchr(argv[next], ':')) options.device = argv[next++];
    } else if (std::strcmp(argv[1], "--bluetooth") == 0) {
        options.mode = Mode::kBluetooth;
        options.device = "Bluetooth GPS";
        next = 2;
        if (argc > next && std::strcmp(argv[next], "--widcomm") == 0) {
            options.widcomm = true;
            ++next;
        }
    } else {
        options.device = argv[1];
        next = 2;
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

// Searches the Bluetooth devices and tries them, the remembered one first; the receiver found is left
// open and active. False when none sends NMEA.
bool SearchBluetooth(GPSData& store) {
    GpsReceiver* bluetooth = store.FindReceiver(kReceiverBluetooth);
    if (bluetooth == nullptr) return false;
    std::printf("searching the Bluetooth devices...\n");
    std::fflush(stdout);
    int steps = bluetooth->GetProbeCount(nullptr);
    if (BluetoothDeviceFinder* finder = store.GetBluetoothDeviceFinder()) {
        for (uint32_t i = 0; i < finder->DeviceCount(); ++i) {
            std::unique_ptr<BluetoothDevice> device = finder->GetDevice(i);
            if (!device) break;
            uint8_t a[6];
            BluetoothWrittenAddress(*device, a);
            CWideString name;
            name.Assign(device->GetName());
            const char* narrow = name.GetNarrowText();
            std::printf("found %u %02X:%02X:%02X:%02X:%02X:%02X \"%s\"\n", i, a[0], a[1], a[2], a[3], a[4],
                        a[5], narrow ? narrow : "");
        }
    }
    std::printf("probe steps %d\n", steps);
    std::fflush(stdout);
    if (!bluetooth->Probe(nullptr)) return false;
    store.OpenGps();
    return bluetooth->WaitOpened(kOpenWaitMs);
}

// Opens the active receiver and waits for its open to finish; false when it did not open.
bool OpenActive(GPSData& store) {
    GpsReceiver* active = store.GetActiveReceiver();
    if (active == nullptr) return false;
    store.OpenGps();
    platform::WaitForSingleObject(&active->OpenDoneEvent(), kOpenWaitMs);
    return store.IsReceiverOpen() != 0;
}

// Copies the track into the store's track folder and starts its playback; false when it does not
// open.
bool StartPlayback(GPSData& store, const Options& options, const std::string& deviceFolder) {
    std::error_code error;
    const std::filesystem::path tracks = std::filesystem::path(deviceFolder) / "tracks";
    std::filesystem::create_directories(tracks, error);
    if (!std::filesystem::copy_file(options.device, tracks / kTrackName, error)) return false;
    CWideString folder;
    folder.AssignNarrow("\\tracks\\");
    GetConfigStore()->SetUserDirectory("LRGPSSaveDir", folder);
    store.SetPlaybackSpeedFactor(options.factor);
    store.StartTrackPlayback(kTrackName);
    // Asked of the open itself, not of the state: the playback waits only a second for its open
    // thread, which a busy machine can take longer to run, and unpaced it may have read the whole file
    // and closed by the time the state could be read. The wait ends as soon as the open has.
    GpsReceiver* playback = store.GetActiveReceiver();
    return playback != nullptr && playback->Type() == kReceiverTrackPlayback &&
           playback->WaitOpened(kPlaybackOpenWaitMs);
}

// Prints a line a second until the time is up; false when the receiver went away first (for a
// playback, the end of its file is where it ends: true).
bool Monitor(GPSData& store, int seconds, bool endIsDone) {
    GpsReceiver* active = store.GetActiveReceiver();
    EndedSignal signal;
    active->SetExitHook(&signal);
    bool gone = false;
    for (int s = 0; s < seconds && !gone; ++s) {
        // The exit hook wakes the wait the moment the receiver's loop ends.
        platform::WaitForSingleObject(&signal.ended, kPrintEveryMs);
        gone = store.IsReceiverOpen() == 0;
        if (!gone || endIsDone) PrintFix(store);
    }
    store.CloseGps();
    active->SetExitHook(nullptr);
    return !gone || endIsDone;
}

int Run(const Options& options, const std::string& deviceFolder) {
    Config_SetUserInt("GPS", "GPSReceiver",
                      options.mode == Mode::kGpsd        ? kReceiverGpsDriver
                      : options.mode == Mode::kBluetooth ? kReceiverBluetooth
                                                         : kReceiverSerial);
    const std::filesystem::path saved = std::filesystem::path(deviceFolder) / kSaveFolder / kSavedDeviceFile;
    if (options.mode == Mode::kBluetooth) {
        std::error_code error;
        std::filesystem::create_directories(saved.parent_path(), error);
        if (std::filesystem::exists(kSavedDeviceFile, error))
            std::filesystem::copy_file(kSavedDeviceFile, saved, error);
        // The stack is told apart by its key in the registry of the run's device folder.
        platform::registry::UseFile((std::filesystem::path(deviceFolder) / "registry").string());
        if (options.widcomm) {
            platform::registry::SetString(platform::registry::kLocalMachine, kWidcommVersionKey, "Software",
                                          "stand-in");
            platform::fs::SetProgramHostFolder(TROVELA_PROGRAM_FOLDER);
        }
    }
    if (options.mode == Mode::kGpsd) {
        // The driver's settings live in the registry of the run's own device folder.
        platform::registry::UseFile((std::filesystem::path(deviceFolder) / "registry").string());
        platform::registry::SetString(platform::registry::kLocalMachine, platform::gpsdriver::kSettingsKey,
                                      platform::gpsdriver::kAddressValue, options.device);
    }
    if (options.mode == Mode::kSerial) {
        Config_SetUserString("SerialPorts", "COM1:", options.device);
        Config_SetUserInt("GPSInfo", "PortNum", kMonitorPort);
        Config_SetUserInt("GPSInfo", "BaudRate", options.baud);
    }
    GPSData& store = GPSData::Instance();
    store.AddRef();
    int status = 0;
    bool started = options.mode == Mode::kScan        ? Scan(store)
                   : options.mode == Mode::kPlayback  ? StartPlayback(store, options, deviceFolder)
                   : options.mode == Mode::kBluetooth ? SearchBluetooth(store)
                                                      : OpenActive(store);
    if (started && options.mode == Mode::kBluetooth && !options.widcomm) {
        std::error_code error;
        std::filesystem::copy_file(saved, kSavedDeviceFile, std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    if (!started) {
        if (options.mode == Mode::kScan || options.mode == Mode::kBluetooth)
            std::fprintf(stderr, "gpsmonitor: no GPS found\n");
        else
            std::fprintf(stderr, "gpsmonitor: cannot open %s\n", options.device);
        store.CloseGps();
        status = 1;
    } else if (!Monitor(store, options.seconds, options.mode == Mode::kPlayback)) {
        std::fprintf(stderr, "gpsmonitor: the receiver went away\n");
        status = 1;
    } else if (options.mode == Mode::kPlayback) {
        std::printf("playback ended\n");
    }
    store.Release();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s <device> [baud [seconds]] | --scan [seconds] | --playback <file> [factor "
                     "[seconds]] | --gpsd [host:port] [seconds] | --bluetooth [--widcomm] [seconds]\n",
                     argv[0]);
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
        status = Run(options, folder);
        SetConfigStoreInstance(nullptr);
    }
    ConfigDefaults::DestroyAll(defaults);
    DQorUtil::Instance().Release();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
