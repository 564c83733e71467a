/*
 * Searches for Bluetooth devices through one of two stacks, keeps the results in a list guarded by
 * a mutex, and saves or loads a single device as a small binary file. Each stack has its own
 * record type and its own address form, and the free functions convert between them. A search
 * fills the list through AddDevice, which announces each change on the event bus, and ends in
 * SearchEnded, which calls the completion callback unless the search was cancelled. The socket
 * finder runs its inquiry on a thread of its own, while the other finder is driven by callbacks
 * from a helper library.
 */
#include "gpsdata/BluetoothDevice.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/LibraryRegistry.h"
#include "platform/bluetooth/Bluetooth.h"
#include "platform/registry/Registry.h"

namespace {

constexpr const char* kWidcommVersionKey = "\\Software\\WIDCOMM\\Version";
constexpr const char* kWidcommVersionValue = "Software";
constexpr size_t kWidcommVersionChars = 256;
constexpr const char* kHelperLibrary = "Bluvane";
constexpr size_t kPathBytes = 512;
constexpr size_t kPortNameBytes = 16;

using FindDevicesFn = int (*)(void* window, uint32_t message, WidcommBluetoothFinder::DeviceFound found,
                              WidcommBluetoothFinder::SearchFinished done);
using CancelFn = void (*)();
using GetDevicePortFn = int32_t (*)(const uint8_t* address);

// The helper library calls back without a context: the finder of the serial-port stack is one.
std::atomic<WidcommBluetoothFinder*> g_widcommFinder{nullptr};

// The bytes are copied into a local record before a field is read, so the library's pointer needs
// no particular alignment. A device reported while no finder is registered is dropped.
void WidcommDeviceFound(const void* bytes) {
    if (bytes == nullptr) return;
    WidcommBluetoothFinder::FoundRecord record;
    std::memcpy(&record, bytes, sizeof record);
    if (WidcommBluetoothFinder* f = g_widcommFinder.load()) f->OnDeviceFound(&record);
}

void WidcommSearchFinished() {
    if (WidcommBluetoothFinder* f = g_widcommFinder.load()) f->OnSearchFinished();
}

void SendDevicesChanged() {
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventBluetoothDevicesChanged, nullptr);
}

void* HelperEntry(const char* entry) {
    return LoadModuleOrReport(kHelperLibrary, entry, 0);
}

// The file's path in a directory, its trailing blanks removed.
std::string DeviceFilePath(const char* directory) {
    std::string path = directory ? directory : "";
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t'))
        path.pop_back();
    // An empty directory gets no separator, so the result is the bare file name and not a path
    // from the root.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + kBluetoothDeviceFile;
}

uint32_t Le32(const uint8_t* b) {
    // Each byte is widened before its shift, so a high byte of 0x80 or more never reaches the sign
    // bit of an int. The bytes 1, 2, 0, 0 give 513.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace

// ---- the socket stack's record ----

void SocketBluetoothDevice::SetAddress(const uint8_t* address) {
    // A null address leaves the stored one as it was.
    if (address) std::memcpy(m_address, address, kAddressBytes);
}

// Copies up to the first zero, the given length or one unit less than the array holds, whichever
// comes first. The rest is zeroed, so the name is always terminated and no part of an older,
// longer name reaches the file. A null name clears it.
void SocketBluetoothDevice::SetName(const char16_t* name, uint32_t length) {
    uint32_t n = 0;
    if (name) {
        while (n < length && n < kNameUnits - 1 && name[n])
            ++n;
        std::memcpy(m_name, name, n * sizeof(char16_t));
    }
    std::memset(m_name + n, 0, (kNameUnits - n) * sizeof(char16_t));
}

void SocketBluetoothDevice::Clear() {
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_address, 0, sizeof m_address);
}

// The record is a little-endian size word followed by the name units and the address. Both reads
// are checked before a member is touched, so a failed read leaves the device unchanged.
int SocketBluetoothDevice::Read(CFileStream* stream) {
    uint8_t word[4];
    if (File_Read(stream, word, 4, 1) != 4 || Le32(word) != kBodyBytes) return 0;
    uint8_t body[kBodyBytes];
    if (File_Read(stream, body, kBodyBytes, 1) != kBodyBytes) return 0;
    for (uint32_t i = 0; i < kNameUnits; ++i)
        m_name[i] = char16_t(body[2 * i] | body[2 * i + 1] << 8);
    // The file may hold a name that fills every unit, so the terminator is set here.
    m_name[kNameUnits - 1] = 0;
    std::memcpy(m_address, body + kNameUnits * 2, kAddressBytes);
    return 1;
}

// Builds the whole record in one buffer, in the layout Read expects. Only the low two bytes of the
// size are stored, which holds while the body stays below 65536 bytes.
int SocketBluetoothDevice::Write(CFileStream* stream) {
    uint8_t out[4 + kBodyBytes];
    out[0] = uint8_t(kBodyBytes);
    out[1] = uint8_t(kBodyBytes >> 8);
    out[2] = out[3] = 0;
    for (uint32_t i = 0; i < kNameUnits; ++i) {
        out[4 + 2 * i] = uint8_t(m_name[i]);
        out[5 + 2 * i] = uint8_t(m_name[i] >> 8);
    }
    std::memcpy(out + 4 + kNameUnits * 2, m_address, kAddressBytes);
    return File_Write(stream, out, sizeof out) == sizeof out ? 1 : 0;
}

// ---- records of either kind ----

uint32_t BluetoothAddressBytes(const BluetoothDevice& device) {
    // The address length also serves as the mark of the record's kind in the functions below, so
    // the two lengths must stay different. Any record that is not a BtDeviceRecord counts as a
    // socket one.
    return dynamic_cast<const BtDeviceRecord*>(&device) ? BtDeviceRecord::kAddressBytes
                                                        : SocketBluetoothDevice::kAddressBytes;
}

// BtDeviceRecord already holds the written form; the socket record's stack form is converted. The
// output must have room for BtDeviceRecord::kAddressBytes.
void BluetoothWrittenAddress(const BluetoothDevice& device, uint8_t* out) {
    if (BluetoothAddressBytes(device) == BtDeviceRecord::kAddressBytes)
        std::memcpy(out, device.GetAddress(), BtDeviceRecord::kAddressBytes);
    else
        platform::bluetooth::FromStackAddress(device.GetAddress(), out);
}

bool BluetoothAddressEmpty(const BluetoothDevice& device) {
    const uint8_t* a = device.GetAddress();
    for (uint32_t i = 0; i < BluetoothAddressBytes(device); ++i)
        if (a[i]) return false;
    return true;
}

void CopyBluetoothDevice(const BluetoothDevice& from, BluetoothDevice& to) {
    // The target is cleared before the source is read, so the two must be different records.
    to.Clear();
    if (BluetoothAddressBytes(from) == BluetoothAddressBytes(to)) {
        to.SetAddress(from.GetAddress());
    } else {
        // Records of different kinds meet in the written form: it is taken from the source, and
        // the stack form is derived from it in case the target needs that one.
        uint8_t written[platform::bluetooth::kAddressBytes];
        BluetoothWrittenAddress(from, written);
        uint8_t stack[platform::bluetooth::kStackAddressBytes];
        platform::bluetooth::ToStackAddress(written, stack);
        to.SetAddress(BluetoothAddressBytes(to) == BtDeviceRecord::kAddressBytes ? written : stack);
    }
    to.SetName(from.GetName(), BtDeviceRecord::kNameUnits);
}

// Without copy the result is an empty record of the same kind, which LoadBluetoothDevice uses as
// its scratch record.
std::unique_ptr<BluetoothDevice> CloneBluetoothDevice(const BluetoothDevice& device, bool copy) {
    std::unique_ptr<BluetoothDevice> out;
    if (BluetoothAddressBytes(device) == BtDeviceRecord::kAddressBytes)
        out = std::make_unique<BtDeviceRecord>();
    else
        out = std::make_unique<SocketBluetoothDevice>();
    if (copy) CopyBluetoothDevice(device, *out);
    return out;
}

int SaveBluetoothDevice(BluetoothDevice& device, const char* directory) {
    std::string path = DeviceFilePath(directory);
    CWideString wide;
    wide.AssignNarrow(path.c_str());
    // The old file goes first, so if the open then fails no saved device remains.
    File_Delete(wide);
    CFileStream* stream = File_OpenA(path.c_str(), kOpenWrite, kKindBinary);
    if (stream == nullptr) return 0;
    int ok = device.Write(stream);
    // Results are joined with &= and not with &&, so the flush and the close still run after a
    // failed write. File_Flush reports success as 0, hence the comparison.
    ok &= File_Flush(stream) == 0 ? 1 : 0;
    ok &= File_Close(stream);
    return ok ? 1 : 0;
}

int LoadBluetoothDevice(BluetoothDevice& device, const char* directory) {
    std::string path = DeviceFilePath(directory);
    CFileStream* stream = File_OpenA(path.c_str(), kOpenRead, kKindBinary);
    if (stream == nullptr) return 0;
    // Read into a copy first: a record of the right size word but a body cut short changes nothing.
    std::unique_ptr<BluetoothDevice> read = CloneBluetoothDevice(device, false);
    int ok = read->Read(stream);
    // Closed before the result is judged, so a failed read does not leave the stream open.
    File_Close(stream);
    if (ok != 1) return 0;
    CopyBluetoothDevice(*read, device);
    return 1;
}

int IsWidcommInstalled() {
    std::string version;
    if (!platform::registry::KeyExists(platform::registry::kLocalMachine, kWidcommVersionKey)) return 0;
    if (!platform::registry::GetString(platform::registry::kLocalMachine, kWidcommVersionKey,
                                       kWidcommVersionValue, &version))
        return 0;
    // The version text itself is not examined; only one longer than 256 characters makes the stack
    // count as absent.
    return version.size() <= kWidcommVersionChars ? 1 : 0;
}

// Asks the helper for the device's port number, finds the tty behind it and records that tty in
// the SerialPorts settings. Every failure returns 0, and the settings are touched only after the
// port and the tty are both known.
int32_t GetWidcommDevicePort(const uint8_t* address) {
    auto getPort = reinterpret_cast<GetDevicePortFn>(HelperEntry("WidCommBT_GetDevicePort"));
    if (getPort == nullptr || address == nullptr) return 0;
    int32_t port = getPort(address);
    if (port <= 0) return 0;
    // The stack's virtual port stands for the device's tty: the serial receiver opens it by name.
    std::string tty;
    if (!platform::bluetooth::VirtualPortDevice(port, &tty)) return 0;
    char name[kPortNameBytes];
    // The largest port, 2147483647, makes 14 characters and a terminator, which fits the 16 bytes.
    // Port 5 becomes "COM5:".
    std::snprintf(name, sizeof name, "COM%d:", port);
    char mapped[kPathBytes] = {};
    ConfigStore* config = GetConfigStore();
    if (config == nullptr) return 0;
    // The setting is written only when it is missing or names another tty, so repeated calls do
    // not rewrite it.
    if (config->GetString("SerialPorts", name, mapped, sizeof mapped) == 0 || tty != mapped)
        Config_SetUserString("SerialPorts", name, tty.c_str());
    return port;
}

// ---- the finders ----

std::unique_ptr<BluetoothDevice> BluetoothDeviceFinder::GetDevice(uint32_t index) {
    // The caller receives a record of its own, made under the lock, which stays valid after
    // ClearDevices.
    std::lock_guard<std::mutex> hold(m_lock);
    if (index >= m_devices.size()) return nullptr;
    return CloneBluetoothDevice(*m_devices[index]);
}

CWideString BluetoothDeviceFinder::GetDeviceName(uint32_t index) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (index >= m_devices.size()) return CWideString();
    CWideString name;
    name.Assign(m_devices[index]->GetName());
    return name;
}

// The list can change between this call and the next, so an index below the count may still give a
// null device.
uint32_t BluetoothDeviceFinder::DeviceCount() {
    std::lock_guard<std::mutex> hold(m_lock);
    return uint32_t(m_devices.size());
}

int BluetoothDeviceFinder::AddDevice(std::unique_ptr<BluetoothDevice> device) {
    if (!device) return 0;
    {
        // The lock ends with this block, before the event is sent. A listener that reads the list
        // on the same thread would otherwise lock the mutex twice. A full list refuses the device
        // and sends no event.
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_devices.size() >= kMaxDevices) return 0;
        m_devices.push_back(std::move(device));
    }
    SendDevicesChanged();
    return 1;
}

void BluetoothDeviceFinder::ClearDevices() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_devices.clear();
    }
    SendDevicesChanged();
}

void BluetoothDeviceFinder::SearchEnded() {
    // Cleared before the callback runs, so the callback already sees the search as over. A
    // cancelled search clears it too but makes no call.
    m_searching.store(false);
    if (m_cancelRequested.load()) return;
    if (SearchDone done = m_onSearchDone.load()) done(1);
}

SocketBluetoothFinder::~SocketBluetoothFinder() {
    // The flag is set before the join so that the thread stops at its next result and skips the
    // callback. It is not looked at during the inquiry, so the destructor waits for a running one
    // to return.
    m_cancelRequested.store(true);
    JoinSearch();
}

void SocketBluetoothFinder::JoinSearch() {
    std::lock_guard<std::mutex> hold(m_threadLock);
    if (m_thread.joinable()) m_thread.join();
}

std::unique_ptr<BluetoothDevice> SocketBluetoothFinder::NewDevice() const {
    return std::make_unique<SocketBluetoothDevice>();
}

int SocketBluetoothFinder::FindDevices(SearchDone callback) {
    // Stored even when a search is already running, so that search reports to the latest callback.
    // The exchange below lets just one caller start a thread.
    m_onSearchDone.store(callback);
    if (m_searching.exchange(true)) return 1;
    // The thread of the last search has done its work (searching was clear): only its end is awaited.
    JoinSearch();
    // Reset only after the join, because the old thread may still be reading the flag in
    // SearchEnded. The list is emptied before the new thread starts, so none of its results are
    // lost.
    m_cancelRequested.store(false);
    Init();
    ClearDevices();
    std::lock_guard<std::mutex> hold(m_threadLock);
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), kThreadName);
        SearchBody();
    });
    return 1;
}

// The inquiry hands over all its results at once. A cancel during the loop keeps the devices
// already added, and SearchEnded still runs, so a later search can start.
void SocketBluetoothFinder::SearchBody() {
    std::vector<platform::bluetooth::Device> found = platform::bluetooth::Inquiry(kMaxResponses);
    for (const platform::bluetooth::Device& d : found) {
        if (m_cancelRequested.load()) break;
        // A result without a name is not listed.
        if (d.name.empty()) continue;
        auto device = std::make_unique<SocketBluetoothDevice>();
        uint8_t stack[platform::bluetooth::kStackAddressBytes];
        platform::bluetooth::ToStackAddress(d.address, stack);
        device->SetAddress(stack);
        CWideString name;
        name.AssignNarrow(d.name.c_str());
        device->SetName(name.GetBuffer(), name.GetLength());
        AddDevice(std::move(device));
    }
    SearchEnded();
}

WidcommBluetoothFinder::WidcommBluetoothFinder() {
    g_widcommFinder.store(this);
}

WidcommBluetoothFinder::~WidcommBluetoothFinder() {
    WidcommBluetoothFinder* self = this;
    // The slot is cleared only if it still holds this finder, so a newer one stays registered. The
    // exchange overwrites its first argument on failure, which is why a local copy is passed.
    g_widcommFinder.compare_exchange_strong(self, nullptr);
}

std::unique_ptr<BluetoothDevice> WidcommBluetoothFinder::NewDevice() const {
    return std::make_unique<BtDeviceRecord>();
}

int WidcommBluetoothFinder::FindDevices(SearchDone callback) {
    m_onSearchDone.store(callback);
    // Looked up before m_searching is set, so a missing helper returns 0 and leaves no search
    // marked as running.
    auto find = reinterpret_cast<FindDevicesFn>(HelperEntry("WidCommBT_FindDevices"));
    if (find == nullptr) return 0;
    if (m_searching.exchange(true)) return 1;
    m_cancelRequested.store(false);
    // Another finder may have taken the slot since this one was built. Unlike the socket finder,
    // this one keeps its earlier results, and OnDeviceFound drops the repeats.
    g_widcommFinder.store(this);
    int started = find(nullptr, 0, &WidcommDeviceFound, &WidcommSearchFinished);
    if (started != 1) m_searching.store(false);
    return started;
}

void WidcommBluetoothFinder::CancelSearch() {
    // Cancelled here too, so the completion callback is not called for a search given up.
    m_cancelRequested.store(true);
    // m_searching stays set until the helper reports the end; until then FindDevices returns 1
    // without starting a search.
    if (auto cancel = reinterpret_cast<CancelFn>(HelperEntry("WidCommBT_CancelFindingDevices"))) cancel();
}

void WidcommBluetoothFinder::OnDeviceFound(const FoundRecord* record) {
    if (record == nullptr) return;
    {
        // A device reported again is known by its address: names may repeat or begin alike.
        std::lock_guard<std::mutex> hold(m_lock);
        for (const auto& d : m_devices)
            if (std::memcmp(d->GetAddress(), record->address, BtDeviceRecord::kAddressBytes) == 0) return;
    }
    // The lock has been released by now, as AddDevice takes the same mutex itself.
    auto device = std::make_unique<BtDeviceRecord>();
    device->SetName(record->name, BtDeviceRecord::kNameUnits);
    device->SetAddress(record->address);
    AddDevice(std::move(device));
}

void WidcommBluetoothFinder::OnSearchFinished() {
    SearchEnded();
}

// The stack is chosen anew on each call from the registry alone. The helper library is not tried
// here, so FindDevices may still return 0.
BluetoothFinder* MakeBluetoothDeviceFinder() {
    if (IsWidcommInstalled()) return HeapNew<WidcommBluetoothFinder>();
    return HeapNew<SocketBluetoothFinder>();
}
