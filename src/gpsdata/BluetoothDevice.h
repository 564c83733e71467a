// The Bluetooth devices of the GPS input: the device search of either Bluetooth stack, the device
// records it lists, the remembered device "btaddress.dat", and the stack test.
//
// Records: a name of 256 UTF-16 units then the address. The socket stack's kind holds its 8-byte
// address (stored form 4 + 520 bytes); the serial-port stack's kind is BtDeviceRecord with the helper
// library's 6 address bytes (4 + 518). A file loads only into the kind that wrote it.
//
// Finders: a search adds devices (at most 20) and sends event 100 for each, and for the emptied list
// when a socket-stack search starts; the completion callback runs once when a search ends, unless it
// was cancelled. The socket stack's search runs on "ThreadFindDevices"; the serial-port stack's in the
// helper library "Bluvane", whose callbacks arrive on its thread.
//
// Threads: the list is read under the finder's lock from any thread; GetDevice answers a copy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dqorutil/BluetoothFinder.h"
#include "dqorutil/BtDeviceRecord.h"

constexpr uint32_t kEventBluetoothDevicesChanged = 100;

using BluetoothDevice = CRecordBase;

// The socket stack's device record.
class SocketBluetoothDevice final : public CRecordBase {
public:
    static constexpr uint32_t kNameUnits = 256;
    static constexpr uint32_t kAddressBytes = 8;
    static constexpr uint32_t kBodyBytes = kNameUnits * 2 + kAddressBytes; // 520

    SocketBluetoothDevice() { Clear(); }
    const uint8_t* GetAddress() const override { return m_address; }
    void SetAddress(const uint8_t* address) override;
    const char16_t* GetName() const override { return m_name; }
    // At most 255 units are kept, so the name stays terminated.
    void SetName(const char16_t* name, uint32_t length) override;
    void Clear() override;
    // 1 when the size word is 520 and the whole body was read; the record changes only then.
    int Read(CFileStream* stream) override;
    int Write(CFileStream* stream) override;

private:
    char16_t m_name[kNameUnits];
    uint8_t m_address[kAddressBytes];
};

// The number of address bytes of a record's kind (8 or 6).
uint32_t BluetoothAddressBytes(const BluetoothDevice& device);
// The six written address bytes of a record of either kind.
void BluetoothWrittenAddress(const BluetoothDevice& device, uint8_t* out);
bool BluetoothAddressEmpty(const BluetoothDevice& device);
// A new empty record of the same kind, with the same contents when copy is set.
std::unique_ptr<BluetoothDevice> CloneBluetoothDevice(const BluetoothDevice& device, bool copy = true);
void CopyBluetoothDevice(const BluetoothDevice& from, BluetoothDevice& to);

constexpr const char* kBluetoothDeviceFile = "btaddress.dat";
// Writes the record to "btaddress.dat" in directory (made when missing); 1, or 0 when it cannot.
int SaveBluetoothDevice(BluetoothDevice& device, const char* directory);
// Reads "btaddress.dat" of directory into the record; 1 only when the file exists and holds a whole
// record of the record's kind. The record is unchanged otherwise.
int LoadBluetoothDevice(BluetoothDevice& device, const char* directory);

// Whether the serial-port stack is installed (its version key in the platform registry).
int IsWidcommInstalled();
// The helper library's serial port of a device (6 address bytes), mapped under "SerialPorts" to the
// device's tty; 0 when the library, its entry point or the device is missing.
int32_t GetWidcommDevicePort(const uint8_t* address);

class BluetoothDeviceFinder : public BluetoothFinder {
public:
    static constexpr uint32_t kMaxDevices = 20;
    using SearchDone = void (*)(int32_t result);

    ~BluetoothDeviceFinder() override = default;
    virtual int Init() = 0;
    // 1 when a search started or one is running (then only the callback is replaced), 0 otherwise.
    virtual int FindDevices(SearchDone callback) = 0;
    virtual void CancelSearch() = 0;
    // A record of the finder's kind.
    virtual std::unique_ptr<BluetoothDevice> NewDevice() const = 0;

    // A copy of the device at index; null when out of range.
    std::unique_ptr<BluetoothDevice> GetDevice(uint32_t index);
    CWideString GetDeviceName(uint32_t index);
    // 0 when 20 are listed; otherwise appends and sends event 100.
    int AddDevice(std::unique_ptr<BluetoothDevice> device);
    bool IsSearching() const { return m_searching.load(); }

    uint32_t DeviceCount() override;
    CWideString DeviceName(uint32_t index) override { return GetDeviceName(index); }

protected:
    void ClearDevices();
    // The search ended: the callback, unless it was cancelled.
    void SearchEnded();

    std::atomic<bool> m_searching{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<SearchDone> m_onSearchDone{nullptr};
    std::mutex m_lock;
    std::vector<std::unique_ptr<BluetoothDevice>> m_devices;
};

// The socket stack's finder: the inquiry on "ThreadFindDevices".
class SocketBluetoothFinder final : public BluetoothDeviceFinder {
public:
    // The inquiry asks for this many responses; only the first 20 are kept.
    static constexpr uint32_t kMaxResponses = 20;
    static constexpr const char* kThreadName = "ThreadFindDevices";

    ~SocketBluetoothFinder() override;
    int Init() override { return 1; }
    int FindDevices(SearchDone callback) override;
    void CancelSearch() override { m_cancelRequested.store(true); }
    std::unique_ptr<BluetoothDevice> NewDevice() const override;
    // Waits for a search thread that has ended its work.
    void JoinSearch();

private:
    void SearchBody();
    std::mutex m_threadLock;
    std::thread m_thread;
};

// The serial-port stack's finder over "Bluvane".
class WidcommBluetoothFinder final : public BluetoothDeviceFinder {
public:
    static constexpr const char* kLibraryName = "libBluvane.so";
    // The device-found record: 256 UTF-16 units of name, then 6 address bytes.
    struct FoundRecord {
        char16_t name[256];
        uint8_t address[6];
    };
    // The library's callbacks: the record comes as plain bytes of that layout.
    using DeviceFound = void (*)(const void* record);
    using SearchFinished = void (*)();

    WidcommBluetoothFinder();
    ~WidcommBluetoothFinder() override;
    int Init() override { return 1; }
    int FindDevices(SearchDone callback) override;
    void CancelSearch() override;
    std::unique_ptr<BluetoothDevice> NewDevice() const override;

    // The library's reports, exposed so tests can replay a stack's reports without the library.
    void OnDeviceFound(const FoundRecord* record);
    void OnSearchFinished();
};

// The finder of the installed stack; the GPS store installs this as the utility module's factory.
BluetoothFinder* MakeBluetoothDeviceFinder();
