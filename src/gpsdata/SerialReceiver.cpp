/*
 * Runs a GPS on a serial port whose number is turned into a host device path through the settings.
 * The port number and baud rate are shared state: the search stores each candidate pair in them
 * and runs the base class's probe, and DoOpen reads them from there. Opening, waking, writing and
 * closing hold the port lock, while Read takes none. A lost line is closed by the read loop
 * itself, an ordinary Close goes through StopAndRelease.
 */
#include "gpsdata/SerialReceiver.h"

#include <sys/stat.h>

#include <cstdio>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "platform/bluetooth/Bluetooth.h"

namespace {

constexpr size_t kPortNameBytes = 16;

void PortName(int32_t port, char* name) {
    // Port 3 gives "COM3:"; the colon is part of the settings key.
    std::snprintf(name, kPortNameBytes, "%s%d:", "COM", port);
}

} // namespace

const int32_t SerialReceiver::kAcceptedBauds[12] = {1200,  2400,  4800,  9600,   14400,  19200,
                                                    38400, 56000, 57600, 115200, 128000, 256000};
const int32_t SerialReceiver::kSearchPorts[10] = {8, 4, 5, 6, 7, 9, 10, 3, 2, 1};
const int32_t SerialReceiver::kSearchBauds[8] = {115200, 4800, 9600, 57600, 38400, 1200, 2400, 19200};

SerialReceiver::SerialReceiver(GPSData* store) : SerialReceiver(store, kReceiverSerial) {}

SerialReceiver::SerialReceiver(GPSData* store, int32_t type)
    : GpsReceiver(store, type, kReceiverAutoSearch | kReceiverBuiltIn) {
    if (ConfigStore* config = GetConfigStore()) {
        m_portNumber.store(config->GetInt("GPSInfo", "PortNum"));
        m_baudRate.store(config->GetInt("GPSInfo", "BaudRate"));
    }
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
}

SerialReceiver::~SerialReceiver() {
    // Closing comes first, while the port and the locks that the open thread uses still exist.
    Close();
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
    }
}

bool SerialReceiver::IsAcceptedBaud(int32_t baud) {
    for (int32_t accepted : kAcceptedBauds)
        if (accepted == baud) return true;
    return false;
}

bool SerialReceiver::DevicePathOf(int32_t port, char* path, size_t size) {
    ConfigStore* config = GetConfigStore();
    if (config == nullptr || path == nullptr || size == 0) return false;
    char name[kPortNameBytes];
    PortName(port, name);
    return config->GetString(kPortSection, name, path, size) != 0;
}

void SerialReceiver::GetComPortList(CDynArray<int32_t>& ports) {
    ports.SetCount(0);
    char path[kDevicePathBytes];
    for (int32_t port = 1; port <= kMaxPortNumber; ++port) {
        struct stat info {};
        // The order matters: path is filled only when the lookup succeeds. A mapped name whose
        // device is absent fails stat and is left out.
        if (DevicePathOf(port, path, sizeof path) && stat(path, &info) == 0 && S_ISCHR(info.st_mode) &&
            !platform::bluetooth::IsBluetoothTty(path))
            ports.Append(port);
    }
}

int SerialReceiver::GetSettings(GpsPortConfig* config) {
    if (config == nullptr) return 0;
    config->port = m_portNumber.load();
    config->baudRate = m_baudRate.load();
    return 1;
}

int SerialReceiver::Configure(const GpsPortConfig* config, int apply) {
    if (config == nullptr) return 0;
    // Nothing is checked here and an open port is left as it is; DoOpen judges the values when it
    // next runs.
    m_portNumber.store(config->port);
    m_baudRate.store(config->baudRate);
    if (apply) SaveSettings();
    return 1;
}

int SerialReceiver::SaveSettings() {
    Config_SetUserInt("GPSInfo", "PortNum", m_portNumber.load());
    Config_SetUserInt("GPSInfo", "BaudRate", m_baudRate.load());
    return 1;
}

int SerialReceiver::MakeActive() {
    Config_SetUserInt("TMC", "EnableAltGpsPort", 1);
    return GpsReceiver::MakeActive();
}

int SerialReceiver::CanOpen() {
    GPSData* store = Store();
    if (store == nullptr || store->IsSdkFed()) return 0;
    store->SetBluetoothBrowser(0);
    return 1;
}

int SerialReceiver::DoOpen() {
    int32_t port = m_portNumber.load();
    if (port > kMaxPortNumber) return kOpenBadPort;
    int32_t baud = m_baudRate.load();
    // The replacement rate is stored too, so that GetSettings reports the rate in use: 14401
    // becomes 4800. The saved setting stays unchanged until SaveSettings.
    if (!IsAcceptedBaud(baud)) {
        baud = kFallbackBaud;
        m_baudRate.store(baud);
    }
    char path[kDevicePathBytes];
    if (!DevicePathOf(port, path, sizeof path)) return kOpenBadPort;
    CLockGuard guard(m_portLock);
    int r = m_port.Open(path, uint32_t(baud));
    if (r == platform::SerialPort::kWakeFailed) return kOpenEventMask;
    if (r != platform::SerialPort::kOpened) return kOpenBadPort;
    m_open.store(true);
    return kOpenOk;
}

int32_t SerialReceiver::Read(uint8_t* buffer, int32_t size) {
    // Asking for no more than is waiting lets the read finish without waiting for a full buffer:
    // with size 256, 40 bytes waiting asks for 40, and 300 waiting asks for 256.
    int32_t waiting = m_port.BytesWaiting();
    // With nothing waiting the read itself waits, up to its time-out, for what comes.
    int32_t n = (waiting <= 0 || waiting > size) ? size : waiting;
    int32_t got = m_port.Read(buffer, n, kReadTimeoutMs);
    // A negative count means a failed line and is kept apart from 0, a wait that brought nothing.
    if (got < 0) return kReadLost;
    return got <= n ? got : 0;
}

// Runs on the open thread, so it closes the port directly: Close waits for that thread to end,
// which would make it wait for itself.
void SerialReceiver::LineLost() {
    CLogMgr* log = GetLogMgr();
    if (log) log->Printf(m_logCategory, kLogError, __FILE__, __LINE__, "COM%d: lost; closed", PortNumber());
    CLockGuard guard(m_portLock);
    m_port.Close();
    m_open.store(false);
}

int SerialReceiver::Write(const void* data, int32_t length) {
    CLogMgr* log = GetLogMgr();
    if (log) log->Printf(m_logCategory, kLogInfo, __FILE__, __LINE__, "In WriteComm()");
    int32_t written;
    {
        CLockGuard guard(m_portLock);
        written = m_port.Write(data, length);
    }
    if (log) log->Printf(m_logCategory, kLogInfo, __FILE__, __LINE__, "Leaving WriteComm()");
    // Success means that at least one byte was written, not the whole length.
    return written > 0 ? 1 : 0;
}

int SerialReceiver::GetState() {
    return m_open.load() ? Type() : 0;
}

int SerialReceiver::Close() {
    CLockGuard guard(m_closeLock);
    // The first step wakes a waiting read so that the open thread can end; the second releases the
    // port after that.
    StopAndRelease(
        m_portLock, [this] { m_port.Wake(); },
        [this] {
            // The port may be closed already, by LineLost or because it was never opened.
            if (m_port.IsOpen()) {
                m_port.SetDtr(false);
                m_port.Purge();
                m_port.Close();
            }
            m_open.store(false);
        });
    return 1;
}

// Counts the progress steps of a probe. Three listed ports give 3 * 8 + 1 = 25, and an empty list
// falls back to the ten search ports, 10 * 8 + 1 = 81. The extra step is the configured setting,
// which SearchPorts counts on entry.
int SerialReceiver::GetProbeCount(CGpsDeviceScanner*) {
    if (ScanConfigured()) return 1;
    CDynArray<int32_t> ports;
    GetComPortList(ports);
    uint32_t portCount =
        ports.Count() ? ports.Count() : uint32_t(sizeof kSearchPorts / sizeof kSearchPorts[0]);
    return int(portCount * (sizeof kSearchBauds / sizeof kSearchBauds[0])) + 1;
}

int SerialReceiver::SearchPorts(CGpsDeviceScanner* scanner) {
    if (scanner) scanner->Advance(1);
    CDynArray<int32_t> ports;
    GetComPortList(ports);
    if (ports.Count() == 0) ports.Append(kSearchPorts, sizeof kSearchPorts / sizeof kSearchPorts[0]);
    // The rate is the outer loop, so every port is tried at 115200 before any is tried at 4800.
    for (int32_t baud : kSearchBauds) {
        for (uint32_t i = 0; i < ports.Count(); ++i) {
            if (scanner && scanner->IsCancelled()) return 0;
            // The pair that answers stays in these members as the receiver's setting; saving it is
            // left to the caller.
            m_portNumber.store(ports[i]);
            m_baudRate.store(baud);
            int found = GpsReceiver::Probe(scanner);
            if (scanner) scanner->Advance(1);
            if (found) return 1;
        }
    }
    return 0;
}

int SerialReceiver::Probe(CGpsDeviceScanner* scanner) {
    int32_t port = m_portNumber.load();
    int32_t baud = m_baudRate.load();
    int found = 0;
    // Unset values of -1 skip the direct try and go straight to the search.
    if (port >= 0 && baud >= 1) found = GpsReceiver::Probe(scanner);
    if (!found && !ScanConfigured()) {
        found = SearchPorts(scanner);
        // A search that found nothing leaves the receiver on the port it was given, not the last tried.
        if (!found) {
            m_portNumber.store(port);
            m_baudRate.store(baud);
        }
    }
    // The flag holds for one probe only and is cleared whatever the result, so the next probe may
    // search again.
    SetScanConfigured(false);
    return found;
}
