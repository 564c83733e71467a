#include "gpsdata/GpsDriverReceiver.h"

#include "gpsdata/CGpsDeviceScanner.h"

GpsDriverReceiver::GpsDriverReceiver(GPSData* store)
    : GpsReceiver(store, kReceiverGpsDriver, kReceiverAutoSearch | kReceiverBuiltIn) {}

GpsDriverReceiver::~GpsDriverReceiver() {
    Close();
}

int GpsDriverReceiver::DoOpen() {
    platform::gpsdriver::DeviceState state;
    if (platform::gpsdriver::GetDeviceState(&state) != platform::gpsdriver::kStateOk ||
        state.multiplexPort[0] == 0)
        return kOpenNotAvailable;
    CLockGuard guard(m_portLock);
    if (m_port.Open(state.multiplexPort) != platform::gpsdriver::MultiplexPort::kOpened)
        return kOpenNotAvailable;
    m_open.store(true);
    return kOpenOk;
}

int32_t GpsDriverReceiver::Read(uint8_t* buffer, int32_t size) {
    int32_t n = m_port.Read(buffer, size, kReadWaitMs);
    return n == platform::gpsdriver::MultiplexPort::kLost ? kReadLost : n;
}

void GpsDriverReceiver::LineLost() {
    CLockGuard guard(m_portLock);
    m_port.Close();
    m_open.store(false);
}

int GpsDriverReceiver::Close() {
    CLockGuard guard(m_closeLock);
    StopAndRelease(
        m_portLock, [this] { m_port.Wake(); },
        [this] {
            m_port.Close();
            m_open.store(false);
        });
    return 1;
}

int GpsDriverReceiver::GetState() {
    return m_open.load() ? kReceiverGpsDriver : 0;
}

int GpsDriverReceiver::IsAvailable() {
    platform::gpsdriver::DeviceState state;
    return platform::gpsdriver::GetDeviceState(&state) == platform::gpsdriver::kStateOk &&
                   (state.serviceState & platform::gpsdriver::kServiceOn) && state.multiplexPort[0] != 0
               ? 1
               : 0;
}

int GpsDriverReceiver::Probe(CGpsDeviceScanner* scanner) {
    int found = GpsReceiver::Probe(scanner);
    if (scanner) scanner->Advance(1);
    return found;
}
