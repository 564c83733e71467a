/*
 * Searches for Bluetooth GPS devices and talks to the chosen one, over an RFCOMM socket or a
 * mapped serial port. Probing has two steps: GetProbeCount blocks on a device search, then Probe
 * picks devices from the finder's list one by one and lets GpsReceiver::Probe test each. In the
 * socket kind the choice sits in m_selected; DoOpen connects to a copy of it, and Read, Write and
 * the close paths share the descriptor in m_socket. m_saved is the record behind the
 * remembered-device file, and its kind decides the address width.
 */
#include "gpsdata/BluetoothReceiver.h"

#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "platform/bluetooth/Bluetooth.h"

namespace bt = platform::bluetooth;

namespace {

constexpr size_t kDirectoryBytes = 512;

// The receiver that waits for the search that runs; the lock keeps it alive while it is told.
std::mutex g_waiterLock;
BluetoothSearchWaiter* g_waiter = nullptr;

// The text takes 17 characters and the terminator, so out needs 18 bytes; snprintf cuts it short
// in a smaller buffer.
void AddressText(const BluetoothDevice& device, char* out, size_t size) {
    uint8_t a[bt::kAddressBytes];
    BluetoothWrittenAddress(device, a);
    std::snprintf(out, size, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

void Log(int32_t category, int level, const char* text) {
    if (CLogMgr* log = GetLogMgr()) log->Printf(category, level, __FILE__, __LINE__, "%s", text);
}

} // namespace

// Arrives on the finder's search thread, so the slot is read under the lock. When the waiting
// receiver is already gone the slot is null and the report is dropped.
void BluetoothSearchCompleted(int32_t result) {
    std::lock_guard<std::mutex> hold(g_waiterLock);
    if (g_waiter && result == 1) g_waiter->SearchDoneEvent().Set();
}

BluetoothSearchWaiter::~BluetoothSearchWaiter() {
    std::lock_guard<std::mutex> hold(g_waiterLock);
    // A waiter that has since taken the slot is left in place. m_searchDone outlives this body, so
    // a callback that holds the lock still sets a live event.
    if (g_waiter == this) g_waiter = nullptr;
}

bool BluetoothSearchWaiter::SearchAndWait(BluetoothDeviceFinder* finder, CGpsDeviceScanner* scanner) {
    if (finder == nullptr) return false;
    // The reset and the registration both come before FindDevices: a search that ends at once
    // would otherwise find no waiter, or have its signal wiped by a late reset.
    m_searchDone.Reset();
    {
        std::lock_guard<std::mutex> hold(g_waiterLock);
        g_waiter = this;
    }
    if (finder->FindDevices(&BluetoothSearchCompleted) != 1) return false;
    for (;;) {
        // Checked before each wait of at most 100 ms, so a cancel is noticed within about that
        // time. A cancelled search still answers true, since false stands for a search that did
        // not start.
        if (scanner && scanner->IsCancelled()) {
            finder->CancelSearch();
            return true;
        }
        uint32_t r = platform::WaitForSingleObject(&m_searchDone, kSearchPollMs);
        if (r == platform::kWaitObject0) return true;
        if (r != platform::kWaitTimeout) return true;
    }
}

// ---- the shared base ----

BluetoothReceiver::BluetoothReceiver(GPSData* store)
    : GpsReceiver(store, kReceiverBluetooth, kReceiverAutoSearch) {
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
}

// A category of -1 means none was obtained, so nothing is released.
BluetoothReceiver::~BluetoothReceiver() {
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
    }
}

BluetoothDeviceFinder* BluetoothReceiver::Finder() {
    return Store() ? Store()->GetBluetoothDeviceFinder() : nullptr;
}

bool BluetoothReceiver::SavedDeviceDirectory(char* out, size_t size) {
    ConfigStore* config = GetConfigStore();
    if (config == nullptr || out == nullptr) return false;
    // An empty path counts as a failure too, so the second directory is tried both when the first
    // is missing and when it is blank.
    if (config->GetDirectory("LRGlobalSaveDir", out, size, true) == 1 && out[0]) return true;
    return config->GetDirectory("LRSaveDir", out, size, true) == 1 && out[0];
}

// Hands out a clone made under the lock, so the open thread can go on using its record while a
// probe selects the next device.
std::unique_ptr<BluetoothDevice> BluetoothReceiver::SelectedDevice() {
    std::lock_guard<std::mutex> hold(m_deviceLock);
    return m_selected ? CloneBluetoothDevice(*m_selected) : nullptr;
}

void BluetoothReceiver::SelectDevice(const BluetoothDevice& device) {
    std::lock_guard<std::mutex> hold(m_deviceLock);
    m_selected = CloneBluetoothDevice(device);
}

int BluetoothReceiver::LoadSavedDevice() {
    if (m_savedLoaded.load()) return 1;
    // Called before m_deviceLock is taken, because the socket kind's version locks that same
    // non-recursive mutex and would deadlock under it.
    EnsureSavedDevice();
    char directory[kDirectoryBytes];
    if (!SavedDeviceDirectory(directory, sizeof directory)) return 0;
    std::lock_guard<std::mutex> hold(m_deviceLock);
    if (!m_saved || LoadBluetoothDevice(*m_saved, directory) != 1) return 0;
    m_savedLoaded.store(true);
    // The first successful load also replaces the current selection; later calls return early and
    // leave the selection alone.
    m_selected = CloneBluetoothDevice(*m_saved);
    return 1;
}

int BluetoothReceiver::GetSettings(GpsPortConfig* config) {
    if (config == nullptr) return 0;
    std::unique_ptr<BluetoothDevice> device = SelectedDevice();
    config->address[0] = 0;
    config->name[0] = 0;
    if (device) {
        AddressText(*device, config->address, sizeof config->address);
        CWideString name;
        name.Assign(device->GetName());
        std::snprintf(config->name, sizeof config->name, "%s",
                      name.GetNarrowText() ? name.GetNarrowText() : "");
    }
    return 1;
}

int BluetoothReceiver::Configure(const GpsPortConfig* config, int apply) {
    if (config == nullptr) return 0;
    uint8_t written[bt::kAddressBytes];
    // An address that does not parse leaves the selection as it was. The call still answers 1, and
    // apply then saves the earlier selection.
    if (bt::ParseAddress(config->address, written)) {
        EnsureSavedDevice();
        std::lock_guard<std::mutex> hold(m_deviceLock);
        if (m_saved) {
            // An empty clone of m_saved supplies a record of the right kind; the new device is
            // built aside and replaces m_selected only once address and name are set.
            std::unique_ptr<BluetoothDevice> device = CloneBluetoothDevice(*m_saved, false);
            if (BluetoothAddressBytes(*device) == BtDeviceRecord::kAddressBytes) {
                device->SetAddress(written);
            } else {
                uint8_t stack[bt::kStackAddressBytes];
                // The 8-byte kind takes the stack's form of the address, so the six written bytes
                // are converted first.
                bt::ToStackAddress(written, stack);
                device->SetAddress(stack);
            }
            CWideString name;
            name.AssignNarrow(config->name);
            device->SetName(name.GetBuffer(), name.GetLength());
            m_selected = std::move(device);
        }
    }
    if (apply) SaveSettings();
    return 1;
}

int BluetoothReceiver::SaveSettings() {
    EnsureSavedDevice();
    char directory[kDirectoryBytes];
    std::lock_guard<std::mutex> hold(m_deviceLock);
    // With nothing selected or no directory the answer is 0 before m_saved or the file is touched.
    if (!m_saved || !m_selected || !SavedDeviceDirectory(directory, sizeof directory)) return 0;
    CopyBluetoothDevice(*m_selected, *m_saved);
    if (SaveBluetoothDevice(*m_saved, directory) != 1) return 0;
    // The record in memory now matches the file, so LoadSavedDevice need not read it again.
    m_savedLoaded.store(true);
    return 1;
}

int BluetoothReceiver::MakeActive() {
    EnsureSavedDevice();
    {
        std::lock_guard<std::mutex> hold(m_deviceLock);
        // Carries the working device into the saved record in memory; the file itself is written
        // by SaveSettings.
        if (m_saved && m_selected) CopyBluetoothDevice(*m_selected, *m_saved);
    }
    return GpsReceiver::MakeActive();
}

int BluetoothReceiver::Probe(CGpsDeviceScanner* scanner) {
    int found = 0;
    if (LoadSavedDevice()) {
        {
            std::lock_guard<std::mutex> hold(m_deviceLock);
            // Selected again because LoadSavedDevice returns early once loaded, and an earlier
            // probe may have left another device selected.
            m_selected = CloneBluetoothDevice(*m_saved);
        }
        // While this flag is set CanOpen accepts the selected device even when no saved one
        // exists, which the devices of a search depend on.
        m_tryingDevice.store(true);
        found = GpsReceiver::Probe(scanner);
        if (scanner) scanner->Advance(1);
        m_tryingDevice.store(false);
    }
    BluetoothDeviceFinder* finder = Finder();
    // The list is walked only when the remembered device did not answer and the scan is not
    // limited to the configured one.
    if (!found && !ScanConfigured() && finder) {
        for (uint32_t i = 0; i < finder->DeviceCount(); ++i) {
            if (scanner && scanner->IsCancelled()) break;
            std::unique_ptr<BluetoothDevice> device = finder->GetDevice(i);
            if (!device) break;
            SelectDevice(*device);
            m_tryingDevice.store(true);
            found = GpsReceiver::Probe(scanner);
            if (scanner) scanner->Advance(1);
            m_tryingDevice.store(false);
            if (found) break;
        }
    }
    SetScanConfigured(false);
    return found;
}

int BluetoothReceiver::GetProbeCount(CGpsDeviceScanner* scanner) {
    BluetoothDeviceFinder* finder = Finder();
    SearchAndWait(finder, scanner);
    int count = finder ? int(finder->DeviceCount()) : 0;
    // Matches the Advance(1) calls of a probe that finds nothing: three listed devices and a saved
    // one give 4 steps.
    return count + (LoadSavedDevice() ? 1 : 0);
}

// ---- the socket kind ----

BluetoothSocketReceiver::BluetoothSocketReceiver(GPSData* store) : BluetoothReceiver(store) {}

BluetoothSocketReceiver::~BluetoothSocketReceiver() {
    // Closed here because the base destructors run after m_socket and this class's overrides are
    // gone.
    Close();
}

void BluetoothSocketReceiver::EnsureSavedDevice() {
    std::lock_guard<std::mutex> hold(m_deviceLock);
    if (!m_saved) m_saved = std::make_unique<SocketBluetoothDevice>();
}

int BluetoothSocketReceiver::CanOpen() {
    if (!LoadSavedDevice() && !TryingDevice()) return 0;
    // Cleared first, so a PIN from an earlier open is not reused after the setting is turned off.
    // The zeros also terminate a PIN of the full 16 characters in the 17-byte field.
    std::memset(m_pin, 0, sizeof m_pin);
    ConfigStore* config = GetConfigStore();
    if (config && config->GetInt("GPSInfo", "BTSetPIN") == 1) {
        char pin[kPinBytes + 1] = {};
        config->GetString("GPSInfo", "BTPIN", pin, sizeof pin);
        // Every PIN of 1 to 16 characters is used; a longer text is not a PIN.
        if (std::strlen(pin) <= bt::kMaxPinChars) std::memcpy(m_pin, pin, std::strlen(pin));
    }
    return 1;
}

int BluetoothSocketReceiver::DoOpen() {
    std::unique_ptr<BluetoothDevice> device = SelectedDevice();
    if (!device || BluetoothAddressEmpty(*device)) return kOpenNotAvailable;
    BluetoothDeviceFinder* finder = Finder();
    if (finder && finder->Init() != 1) return kOpenNotAvailable;
    int s = bt::Socket(bt::kFamilyBluetooth, bt::kSocketStream, bt::kProtocolRfcomm);
    if (s < 0) return kOpenNotAvailable;
    uint8_t written[bt::kAddressBytes];
    BluetoothWrittenAddress(*device, written);
    size_t pinLength = std::strlen(m_pin);
    if (pinLength) {
        uint8_t record[bt::kPinRecordBytes];
        bt::MakePinRecord(written, m_pin, pinLength, record);
        // Set before Connect, since the PIN is needed while the link is being made.
        bt::SetOption(s, bt::kLevelRfcomm, bt::kOptionPin, record, sizeof record);
        // Wipes the PIN from the stack copy once the option call has returned.
        std::memset(record, 0, sizeof record);
    }
    uint8_t address[bt::kSocketAddressBytes];
    bt::MakeSocketAddress(written, address);
    if (bt::Connect(s, address, sizeof address) != 0) {
        bt::Close(s);
        return kOpenNotAvailable;
    }
    CLockGuard guard(m_socketLock);
    // Published only after the connection stands; until then Read and Write see -1 and do nothing.
    m_socket.store(s);
    m_connected.store(true);
    return kOpenOk;
}

int32_t BluetoothSocketReceiver::Read(uint8_t* buffer, int32_t size) {
    int s = m_socket.load();
    if (s < 0) return 0;
    if (size > kReadBytes) size = kReadBytes;
    // A quiet link answers 0 after 50 ms, which gives the read loop regular chances to stop. A
    // negative result falls through to kReadLost.
    int ready = bt::Select(s, kSelectMs);
    if (ready == 0) return 0;
    if (ready > 0) {
        int32_t got = bt::Receive(s, buffer, size);
        if (got > 0) return got;
        if (got < 0) Log(LogCategory(), kLogError, "Read");
    }
    // The link ended (a hang-up reads as readable with nothing to receive) or the wait failed:
    // waiting again would never end, so the read loop ends and the socket goes.
    return kReadLost;
}

void BluetoothSocketReceiver::CloseSocket() {
    // The exchange gives the descriptor to one caller, so when LineLost and Close both arrive the
    // second finds -1 and does not close a number that may be in use again.
    int s = m_socket.exchange(-1);
    if (s >= 0 && bt::Close(s) != 0) Log(LogCategory(), kLogError, "SocketClose");
    m_connected.store(false);
}

void BluetoothSocketReceiver::LineLost() {
    CLockGuard guard(m_socketLock);
    CloseSocket();
}

int BluetoothSocketReceiver::Write(const void* data, int32_t length) {
    // Held across Send so that LineLost cannot close the descriptor in the middle of it. The
    // answer is 0 whether or not anything was sent.
    CLockGuard guard(m_socketLock);
    int s = m_socket.load();
    if (s >= 0 && data && length > 0) bt::Send(s, data, length);
    return 0;
}

int BluetoothSocketReceiver::Close() {
    CLockGuard guard(m_closeLock);
    // A waiting read returns within its 50 ms select.
    StopAndRelease(
        m_socketLock, [] {}, [this] { CloseSocket(); });
    return 1;
}

int BluetoothSocketReceiver::GetState() {
    return m_connected.load() ? kReceiverBluetooth : 0;
}

// ---- the serial kind ----

BluetoothSerialReceiver::BluetoothSerialReceiver(GPSData* store)
    : SerialReceiver(store, kReceiverBluetooth) {}

BluetoothSerialReceiver::~BluetoothSerialReceiver() {
    Close();
}

BluetoothDeviceFinder* BluetoothSerialReceiver::Finder() {
    return Store() ? Store()->GetBluetoothDeviceFinder() : nullptr;
}

int BluetoothSerialReceiver::GetProbeCount(CGpsDeviceScanner* scanner) {
    BluetoothDeviceFinder* finder = Finder();
    SearchAndWait(finder, scanner);
    return finder ? int(finder->DeviceCount()) : 0;
}

// Points the inherited serial receiver at the device's mapped port, at 4800 baud. A port of 0 or
// less leaves the present configuration untouched.
bool BluetoothSerialReceiver::ConfigureForDevice(const BluetoothDevice& device) {
    uint8_t written[bt::kAddressBytes];
    BluetoothWrittenAddress(device, written);
    int32_t port = GetWidcommDevicePort(written);
    if (port <= 0) return false;
    GpsPortConfig config;
    config.type = kReceiverSerial;
    config.port = port;
    config.baudRate = kDeviceBaud;
    config.valueA = -1;
    config.mode = GpsPortConfig::kDefaultMode;
    Configure(&config, 1);
    return true;
}

int BluetoothSerialReceiver::Probe(CGpsDeviceScanner* scanner) {
    // A scan limited to the configured device tries nothing here; the flag is cleared, so the next
    // probe walks the list.
    if (ScanConfigured()) {
        SetScanConfigured(false);
        return 0;
    }
    int found = 0;
    BluetoothDeviceFinder* finder = Finder();
    for (uint32_t i = 0; finder && i < finder->DeviceCount(); ++i) {
        if (scanner && scanner->IsCancelled()) break;
        std::unique_ptr<BluetoothDevice> device = finder->GetDevice(i);
        if (!device) break;
        bool configured = ConfigureForDevice(*device);
        m_deviceTried.store(true);
        {
            std::lock_guard<std::mutex> hold(m_deviceLock);
            // The record is moved away here, so ConfigureForDevice has to come first.
            m_current = std::move(device);
        }
        // A device without a port counts as not found but still advances the scanner, which keeps
        // the steps in line with GetProbeCount.
        found = configured ? GpsReceiver::Probe(scanner) : 0;
        if (scanner) scanner->Advance(1);
        m_deviceTried.store(false);
        if (found) break;
    }
    SetScanConfigured(false);
    return found;
}
