// A serial port of the host as the GPS receivers use it: a termios character device opened for reading
// and writing, held exclusively, set to raw 8N1 at a baud rate with no flow control and with DTR and
// RTS held on. Reads wait a bounded time for bytes; Wake ends a read that waits, at once and for every
// later read until the port is closed, so a closing owner never waits for the line.
//
// Threads: one thread reads while any other may write or wake; Close runs when no read is in
// progress. Failure: every operation answers a plain result and sets nothing else; a port whose
// device is not a terminal does not open.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class SerialPort {
public:
    // Open results.
    static constexpr int kOpened = 0;
    static constexpr int kOpenFailed = -1; // no such device, busy, not a terminal, or the line refused
    static constexpr int kWakeFailed = -2; // the wake-up channel could not be made; the device is open

    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device at the host path and sets up the line at baud. Any input or output already
    // queued is dropped.
    int Open(const char* path, uint32_t baud);
    bool IsOpen() const { return m_fd.load() >= 0; }

    // Bytes waiting to be read; -1 when the count cannot be had.
    int32_t BytesWaiting() const;
    // Waits up to timeoutMs for bytes and reads at most size of them: the count, 0 after the time-out
    // or a wake, -1 on a failure of the line, which includes a line that hung up.
    int32_t Read(void* buffer, int32_t size, uint32_t timeoutMs);
    // Writes every byte (waiting while the line is busy); the count written, -1 on failure.
    int32_t Write(const void* data, int32_t size);
    // Ends a waiting read at once; later reads return 0 at once until the port is closed.
    void Wake();
    void SetDtr(bool on);
    // Drops what waits in both directions.
    void Purge();
    void Close();

    // The rates a port can be set to: the standard termios rates and any other through the
    // driver's free rate.
    static bool SetLineSpeed(int fd, uint32_t baud);

private:
    bool ConfigureLine(uint32_t baud);

    std::atomic<int> m_fd{-1};
    std::atomic<int> m_wakeFd{-1};
};

// Sets a rate that has no termios constant through the kernel's free-rate interface; false when the
// driver refuses it. In a file of its own: its kernel header cannot meet <termios.h>.
bool SetCustomLineSpeed(int fd, uint32_t baud);

} // namespace platform
