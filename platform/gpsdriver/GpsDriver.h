// The handheld's GPS Intermediate Driver on a Linux host: gpsd. The driver's device-state query asks
// the gpsd at the address in the platform settings (the registry value "GpsdAddress" of
// HKLM\System\CurrentControlSet\GPS Intermediate Driver, default 127.0.0.1:2947): its service is on
// when gpsd sends its version banner within a short time-out. The multiplexed port, which many
// programs may read at once as on the device, is a connection to that gpsd whose watch asks for the
// receiver's NMEA: reads hand over the NMEA lines only (gpsd's own JSON replies are dropped).
//
// Threads: one thread reads a port while another may wake or close it (Wake, then the reader's end,
// then Close). Failure: every call answers a plain result; a lost connection makes reads fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform::gpsdriver {

constexpr const char* kSettingsKey = "System\\CurrentControlSet\\GPS Intermediate Driver";
constexpr const char* kAddressValue = "GpsdAddress";
constexpr const char* kDefaultAddress = "127.0.0.1:2947";
// How long the state query waits for the connection and the banner.
constexpr uint32_t kBannerWaitMs = 2000;
constexpr size_t kPortNameBytes = 160;

// The fields of the driver's device record the program uses.
constexpr uint32_t kServiceOn = 0x1;
struct DeviceState {
    uint32_t serviceState = 0;               // kServiceOn while gpsd answers
    char multiplexPort[kPortNameBytes] = {}; // the name the port opens with; empty when off
};

// Query results.
constexpr int kStateOk = 0;
constexpr int kStateFailed = -1; // no address could be formed

// The address from the settings (the default when the value is missing or not text).
void ConfiguredAddress(char* out, size_t size);
// Fills state; kStateOk when the query itself could be made (the service may still be off).
int GetDeviceState(DeviceState* state);

// Turns the bytes of a gpsd connection into NMEA lines: a line starting with "$" or "!" and ending in a
// line feed, of at most kMaxLine bytes, is kept whole (with its CR LF); JSON, noise, overlong lines and
// a line the connection cut off are dropped. Complete lines wait (up to kReadyBytes) until taken.
class GpsdLineReader {
public:
    static constexpr size_t kMaxLine = 255;
    static constexpr size_t kReadyBytes = 4096;

    void Push(const uint8_t* data, size_t size);
    // Takes up to size bytes of the complete lines, in order.
    size_t Pop(uint8_t* out, size_t size);
    size_t Ready() const { return m_readyEnd - m_readyStart; }
    void Reset();

private:
    void EndLine();

    uint8_t m_line[kMaxLine] = {};
    size_t m_lineLength = 0;
    bool m_overlong = false;
    uint8_t m_ready[kReadyBytes] = {};
    size_t m_readyStart = 0;
    size_t m_readyEnd = 0;
};

class MultiplexPort {
public:
    // Open results.
    static constexpr int kOpened = 0;
    static constexpr int kOpenFailed = -1;
    // Read result when the connection is gone.
    static constexpr int32_t kLost = -1;
    static constexpr uint32_t kConnectWaitMs = kBannerWaitMs;

    MultiplexPort() = default;
    ~MultiplexPort();
    MultiplexPort(const MultiplexPort&) = delete;
    MultiplexPort& operator=(const MultiplexPort&) = delete;

    // Connects to the gpsd the port name gives and asks it to watch with NMEA.
    int Open(const char* portName);
    bool IsOpen() const { return m_socket.load() >= 0; }
    // NMEA bytes: what is there at once, else whatever comes within timeoutMs; 0 after the time-out
    // or a wake, kLost once the connection is gone (seen before a wake).
    int32_t Read(uint8_t* buffer, int32_t size, uint32_t timeoutMs);
    // Ends a waiting read at once, and every later one until the port is closed.
    void Wake();
    void Close();

private:
    std::atomic<int> m_socket{-1};
    std::atomic<int> m_wake{-1};
    GpsdLineReader m_lines;
};

} // namespace platform::gpsdriver
