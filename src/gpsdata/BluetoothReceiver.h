// The Bluetooth GPS (receiver type 9). Without the serial-port stack the program connects to the
// device itself over an RFCOMM socket (BluetoothSocketReceiver); with it, the serial receiver talks to
// the virtual serial port the helper library opens for the device (BluetoothSerialReceiver). Both
// try the device remembered in "btaddress.dat" (Directories\LRGlobalSaveDir, else LRSaveDir) first,
// then every device of a search, and remember the one that worked.
//
// Settings record: the device's written address ("00:11:22:33:44:55") in `address`, its name (UTF-8)
// in `name`.
//
// Threads: DoOpen and Read run on the open thread; the search on the finder's; the probe count waits
// for the search's completion event. Close stops the read loop before the socket goes.
// Failure: DoOpen answers -3 for no device, no socket or no connection. A link that ends (the peer
// hangs up, a failed receive after a readable wait) closes the socket from the read loop, and the
// store hears of it. The PIN (GPSInfo\BTPIN, 1 to 16 characters, with GPSInfo\BTSetPIN 1) goes to
// the socket and nowhere else.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dqorutil/CritSectionLock.h"
#include "gpsdata/BluetoothDevice.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/SerialReceiver.h"
#include "platform/kernel/WaitObjects.h"

// What the shared completion callback of a search sets.
class BluetoothSearchWaiter {
public:
    static constexpr uint32_t kSearchPollMs = 100;
    virtual ~BluetoothSearchWaiter();
    platform::KernelEvent& SearchDoneEvent() { return m_searchDone; }

protected:
    // Starts a search on the finder and waits for its end (or the scanner's cancel); false when the
    // finder refused it.
    bool SearchAndWait(BluetoothDeviceFinder* finder, CGpsDeviceScanner* scanner);

private:
    platform::KernelEvent m_searchDone{true, false};
};

// The completion callback shared by both kinds: sets the search event of the receiver that started
// the search (the store's type 9 receiver, or a receiver of a tool or test).
void BluetoothSearchCompleted(int32_t result);

class BluetoothReceiver : public GpsReceiver, public BluetoothSearchWaiter {
public:
    static constexpr const char* kLogCategoryName = "btsocket";

    explicit BluetoothReceiver(GPSData* store);
    ~BluetoothReceiver() override;

    int GetSettings(GpsPortConfig* config) override;
    int Configure(const GpsPortConfig* config, int apply) override;
    int SaveSettings() override;
    int MakeActive() override;
    int Probe(CGpsDeviceScanner* scanner) override;
    int GetProbeCount(CGpsDeviceScanner* scanner) override;

    // Makes the saved record when it is missing.
    virtual void EnsureSavedDevice() = 0;
    // Reads "btaddress.dat" once; 1 when a saved device exists.
    int LoadSavedDevice();
    // The directory of "btaddress.dat", with its separator.
    static bool SavedDeviceDirectory(char* out, size_t size);
    // A copy of the device to connect to; null when none is chosen.
    std::unique_ptr<BluetoothDevice> SelectedDevice();
    void SelectDevice(const BluetoothDevice& device);
    bool TryingDevice() const { return m_tryingDevice.load(); }

protected:
    BluetoothDeviceFinder* Finder();
    int32_t LogCategory() const { return m_logCategory; }

    std::mutex m_deviceLock; // guards the two records
    std::unique_ptr<BluetoothDevice> m_selected;
    std::unique_ptr<BluetoothDevice> m_saved;
    std::atomic<bool> m_savedLoaded{false};
    std::atomic<bool> m_tryingDevice{false};

private:
    int32_t m_logCategory = -1;
};

class BluetoothSocketReceiver : public BluetoothReceiver {
public:
    static constexpr int32_t kReadBytes = 128;
    static constexpr uint32_t kSelectMs = 50;
    static constexpr size_t kPinBytes = 17;

    explicit BluetoothSocketReceiver(GPSData* store);
    ~BluetoothSocketReceiver() override;

    void EnsureSavedDevice() override;
    int Write(const void* data, int32_t length) override;
    int Close() override;
    int GetState() override;

protected:
    int CanOpen() override;
    int DoOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;
    void LineLost() override;

private:
    void CloseSocket();

    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_connected{false};
    char m_pin[kPinBytes] = {}; // set by CanOpen before the open thread starts
    CritSectionLock m_closeLock;
    CritSectionLock m_socketLock;
};

class BluetoothSerialReceiver : public SerialReceiver, public BluetoothSearchWaiter {
public:
    static constexpr int32_t kDeviceBaud = 4800;

    explicit BluetoothSerialReceiver(GPSData* store);
    ~BluetoothSerialReceiver() override;

    int Probe(CGpsDeviceScanner* scanner) override;
    int GetProbeCount(CGpsDeviceScanner* scanner) override;
    // Configures the receiver for the device's virtual port; false when the library gives none.
    bool ConfigureForDevice(const BluetoothDevice& device);
    bool DeviceTried() const { return m_deviceTried.load(); }

private:
    BluetoothDeviceFinder* Finder();
    std::atomic<bool> m_deviceTried{false};
    std::mutex m_deviceLock;
    std::unique_ptr<BluetoothDevice> m_current;
};
