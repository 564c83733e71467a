/*
 * Presents a traffic receiver's driver as a GPS receiver. The driver's function table sits in one
 * pointer shared by all instances, while each instance keeps its own port, rate and open flag.
 * Open stops the driver and starts it again with the current port and rate; Probe sets and saves
 * one candidate pair after another and leaves each trial to the base class.
 */
#include "gpsdata/GpsTmcPortReceiver.h"

#include "config/ConfigStore.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/SerialReceiver.h"

namespace {

std::atomic<const GpsTmcDriver*> g_driver{nullptr};

constexpr const char* kInfoSection = "GPSInfo";

} // namespace

// Without a configuration store both values stay -1, and Probe then skips the try with configured
// settings.
GpsTmcPortReceiver::GpsTmcPortReceiver(GPSData* store) : GpsReceiver(store, kReceiverTrafficPort, 0) {
    if (ConfigStore* config = GetConfigStore()) {
        m_portNumber.store(config->GetInt(kInfoSection, "PortNum"));
        m_baudRate.store(config->GetInt(kInfoSection, "BaudRate"));
    }
}

GpsTmcPortReceiver::~GpsTmcPortReceiver() {
    m_open.store(false);
}

void GpsTmcPortReceiver::InstallDriver(const GpsTmcDriver* driver) {
    g_driver.store(driver);
}

void GpsTmcPortReceiver::StopDriver() {
    // Loaded once, so that the test and the calls use the same table even if another is installed
    // meanwhile.
    const GpsTmcDriver* driver = g_driver.load();
    if (driver == nullptr) return;
    if (driver->uninit) driver->uninit();
    if (driver->clearReceiverState) driver->clearReceiverState();
}

// Close stops the driver only under one setting, so StopDriver follows to stop it in every case.
// The driver's uninit may thus be called twice, or with nothing running, and must bear it. The
// events are reset before the start so that a waiter does not see an earlier open.
int GpsTmcPortReceiver::Open() {
    Close();
    OpenDoneEvent().Reset();
    DataEvent().Reset();
    StopDriver();
    const GpsTmcDriver* driver = g_driver.load();
    // Stands when no driver is installed or it does not start; the done event is set then too, so
    // a waiter is released.
    int result = kOpenDriverFailed;
    if (driver && driver->initReceiver && driver->initReceiver(m_portNumber.load(), m_baudRate.load())) {
        m_open.store(true);
        result = kOpenOk;
    }
    // The open is done, as a threaded receiver's open thread says: a probe waits for this.
    OpenDoneEvent().Set();
    return result;
}

int GpsTmcPortReceiver::DoOpen() {
    return Open();
}

int32_t GpsTmcPortReceiver::Read(uint8_t*, int32_t) {
    return 0;
}

int GpsTmcPortReceiver::GetSettings(GpsPortConfig* config) {
    if (config == nullptr) return 0;
    config->port = m_portNumber.load();
    config->baudRate = m_baudRate.load();
    return 1;
}

int GpsTmcPortReceiver::Configure(const GpsPortConfig* config, int apply) {
    if (config == nullptr) return 0;
    m_portNumber.store(config->port);
    m_baudRate.store(config->baudRate);
    if (apply) SaveSettings();
    return 1;
}

int GpsTmcPortReceiver::SaveSettings() {
    Config_SetUserInt(kInfoSection, "PortNum", m_portNumber.load());
    Config_SetUserInt(kInfoSection, "BaudRate", m_baudRate.load());
    return 1;
}

int GpsTmcPortReceiver::Close() {
    ConfigStore* config = GetConfigStore();
    // Without a configuration store the driver is left running.
    if (config && config->GetInt("TMC", "EnableAltGpsPort") == 0) StopDriver();
    m_open.store(false);
    return 1;
}

int GpsTmcPortReceiver::GetState() {
    return m_open.load() ? kReceiverTrafficPort : 0;
}

void GpsTmcPortReceiver::SearchPortList(CDynArray<int32_t>& ports) {
    SerialReceiver::GetComPortList(ports);
    if (ports.Count() == 0)
        ports.Append(SerialReceiver::kSearchPorts,
                     sizeof SerialReceiver::kSearchPorts / sizeof SerialReceiver::kSearchPorts[0]);
}

// One step for the configured pair plus one for each port at each rate: 2 ports at 3 rates would
// make 7.
int GpsTmcPortReceiver::GetProbeCount(CGpsDeviceScanner*) {
    CDynArray<int32_t> ports;
    SearchPortList(ports);
    return int(ports.Count() *
               (sizeof SerialReceiver::kSearchBauds / sizeof SerialReceiver::kSearchBauds[0])) +
           1;
}

int GpsTmcPortReceiver::Probe(CGpsDeviceScanner* scanner) {
    int found = 0;
    if (m_portNumber.load() >= 0 && m_baudRate.load() >= 1) {
        SaveSettings();
        found = GpsReceiver::Probe(scanner);
    }
    if (!found && !ScanConfigured()) {
        // Accounts for the configured try, also when it was skipped, to match the extra step in
        // GetProbeCount.
        if (scanner) scanner->Advance(1);
        CDynArray<int32_t> ports;
        SearchPortList(ports);
        // All ports are tried at one rate before the next rate begins. Success ends both loops at
        // once, so the pair that worked is the one held and saved.
        for (int32_t baud : SerialReceiver::kSearchBauds) {
            for (uint32_t i = 0; i < ports.Count() && !found; ++i) {
                if (scanner && scanner->IsCancelled()) break;
                m_portNumber.store(ports[i]);
                m_baudRate.store(baud);
                SaveSettings();
                found = GpsReceiver::Probe(scanner);
                if (scanner) scanner->Advance(1);
            }
            // The break above leaves only the port loop; this one ends the search.
            if (found || (scanner && scanner->IsCancelled())) break;
        }
    }
    // The restriction to configured settings holds for one probe, whatever its result.
    SetScanConfigured(false);
    return found;
}
