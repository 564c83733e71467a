// The GPS driver receiver (type 6): reads the platform GPS driver's multiplexed NMEA port
// (platform/gpsdriver: a gpsd), so any receiver the driver serves, and several programs at once, can
// be used. Available while the driver's service is on.
//
// Threads: DoOpen and Read run on the framework's open thread; Close wakes a read that waits, waits for
// that thread and only then closes the port. A connection lost while reading closes the receiver
// (state 0) from its own thread; the next open finds the driver again. Failure: DoOpen answers -3 when
// the driver is off, has no port, or the port does not open.
#pragma once

#include <atomic>

#include "dqorutil/CritSectionLock.h"
#include "gpsdata/GpsReceiver.h"
#include "platform/gpsdriver/GpsDriver.h"

class GpsDriverReceiver : public GpsReceiver {
public:
    // How long one read waits for bytes before the loop looks at its stop flag again.
    static constexpr uint32_t kReadWaitMs = 250;

    explicit GpsDriverReceiver(GPSData* store);
    ~GpsDriverReceiver() override;

    int Close() override;
    int GetState() override;
    int IsAvailable() override;
    // The framework's probe, then one step of the search's progress.
    int Probe(CGpsDeviceScanner* scanner) override;

protected:
    int DoOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;
    void LineLost() override;
    // gpsd restarted (an update, a crash) comes back on the same address.
    bool ReopensAfterLoss() override { return true; }

private:
    std::atomic<bool> m_open{false};
    platform::gpsdriver::MultiplexPort m_port;
    // Serialises Close against itself.
    CritSectionLock m_closeLock;
    // Held to open, wake and close the port, never while waiting for the open thread.
    CritSectionLock m_portLock;
};
