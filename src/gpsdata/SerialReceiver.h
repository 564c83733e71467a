// The serial port receiver (type 1): reads the NMEA stream of a GPS on a serial port. Ports are named
// "COM<n>:" as the settings store them (GPSInfo\PortNum, GPSInfo\BaudRate); the section "SerialPorts"
// maps each name to the host device that stands for it ("COM1:" = "/dev/ttyUSB0"), so a USB receiver
// works once its port is mapped. A probe tries the configured setting and then every port at every
// common baud rate.
//
// Threads: DoOpen and Read run on the framework's open thread; Close wakes a read that waits (within
// the 250 ms read time-out at the latest), waits for that thread and only then closes the port.
// Failure: DoOpen answers -1 for a port above 256, an unmapped name or a device that cannot be opened,
// -2 when the wake-up channel cannot be made. A line that fails for good (the device unplugged, the
// other end hung up) closes the receiver from its own read loop, and the store hears of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"
#include "gpsdata/GpsReceiver.h"
#include "platform/serial/SerialPort.h"

class SerialReceiver : public GpsReceiver {
public:
    static constexpr int32_t kMaxPortNumber = 256;
    static constexpr int32_t kFallbackBaud = 4800;
    static constexpr uint32_t kReadTimeoutMs = 250;
    static constexpr int kOpenBadPort = -1;
    static constexpr int kOpenEventMask = -2;
    static constexpr const char* kPortSection = "SerialPorts";
    static constexpr size_t kDevicePathBytes = 256;
    static constexpr const char* kLogCategoryName = "serialwin";

    static const int32_t kAcceptedBauds[12];
    // The search tries these ports when the device lists none, and these rates, in this order.
    static const int32_t kSearchPorts[10];
    static const int32_t kSearchBauds[8];

    explicit SerialReceiver(GPSData* store);
    ~SerialReceiver() override;
    // The same receiver under another type: the Bluetooth GPS over a stack's virtual port.
    SerialReceiver(GPSData* store, int32_t type);

    int GetSettings(GpsPortConfig* config) override;
    int Configure(const GpsPortConfig* config, int apply) override;
    int SaveSettings() override;
    int MakeActive() override;
    int Close() override;
    int GetState() override;
    int Write(const void* data, int32_t length) override;
    int Probe(CGpsDeviceScanner* scanner) override;
    int GetProbeCount(CGpsDeviceScanner* scanner) override;

    int32_t PortNumber() const { return m_portNumber.load(); }
    int32_t BaudRate() const { return m_baudRate.load(); }

    static bool IsAcceptedBaud(int32_t baud);
    // The device mapped to "COM<port>:", into path; false when the name is not mapped.
    static bool DevicePathOf(int32_t port, char* path, size_t size);
    // The ports whose mapped device exists on this machine and is no Bluetooth device's tty, in
    // number order.
    static void GetComPortList(CDynArray<int32_t>& ports);

protected:
    int DoOpen() override;
    int CanOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;
    void LineLost() override;

    // The search over ports and rates after the configured setting failed.
    int SearchPorts(CGpsDeviceScanner* scanner);

private:
    std::atomic<int32_t> m_portNumber{-1};
    std::atomic<int32_t> m_baudRate{-1};
    std::atomic<bool> m_open{false};
    platform::SerialPort m_port;
    // Serialises Close against itself (the scanner and the store may both close).
    CritSectionLock m_closeLock;
    // Held to open, close, wake or write the port, never while waiting for the open thread: a line
    // that is lost is closed by the open thread itself while another thread may wake or write.
    CritSectionLock m_portLock;
    int32_t m_logCategory = -1;
};
