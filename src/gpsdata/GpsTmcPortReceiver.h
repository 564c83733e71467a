// The traffic receiver's GPS port (type 8): an RDS-TMC traffic receiver that doubles as the GPS. The
// traffic module starts the receiver's driver on a port at a rate and hands over the raw GGA, RMC and
// GSV sentences the driver reads (GPSData::FeedTmcSentence), so this receiver has no thread or read loop
// of its own: Open starts the driver on the caller's thread. The driver is reached through the narrow
// interface the traffic module installs (InstallDriver); until it does, Open fails with -4.
//
// Threads: Open, Close, Probe and the settings run on the caller's thread; sentences arrive on the
// traffic module's thread. Failure: a driver that does not start leaves the receiver closed (-4).
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "gpsdata/GpsReceiver.h"

// What the traffic module lends the GPS input of its receiver's driver.
struct GpsTmcDriver {
    // Starts the receiver on the port at the rate: 1 when it runs, 0 on failure.
    int (*initReceiver)(int32_t port, int32_t baud);
    // Stops the driver.
    void (*uninit)();
    // Clears the traffic module's receiver state kept around start and stop.
    void (*clearReceiverState)();
};

class GpsTmcPortReceiver : public GpsReceiver {
public:
    explicit GpsTmcPortReceiver(GPSData* store);
    ~GpsTmcPortReceiver() override;

    // The traffic module's driver; null takes it away. The pointer must stay valid while installed.
    static void InstallDriver(const GpsTmcDriver* driver);

    // Stops and starts the driver with the port and rate; 0, or -4 when it does not start.
    int Open() override;
    int GetSettings(GpsPortConfig* config) override;
    int Configure(const GpsPortConfig* config, int apply) override;
    int SaveSettings() override;
    // Marks the receiver closed; the driver keeps running for traffic unless TMC\EnableAltGpsPort is 0.
    int Close() override;
    int GetState() override;
    // The configured port and rate first, then every port at every rate (the serial search's lists).
    int Probe(CGpsDeviceScanner* scanner) override;
    int GetProbeCount(CGpsDeviceScanner* scanner) override;

    int32_t PortNumber() const { return m_portNumber.load(); }
    int32_t BaudRate() const { return m_baudRate.load(); }

protected:
    // No open thread: Open does the work.
    int DoOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    // The search's port list: the device's serial ports, else the default list.
    static void SearchPortList(CDynArray<int32_t>& ports);
    void StopDriver();

    std::atomic<int32_t> m_portNumber{-1};
    std::atomic<int32_t> m_baudRate{-1};
    std::atomic<bool> m_open{false};
};
