// The custom device (type 7): NMEA text that SDK clients send, written into the receiver by the store
// (GPSData::WriteToCustomReceiver) and read by the framework's read loop like any port's bytes.
//
// Threads: Write runs on the thread that handles SDK messages, Read on the open thread; the
// receiver's lock serialises them and the queue's signal lets Read sleep while nothing waits.
// Failure: a Write while closed answers 0 and queues nothing; a Read with nothing queued answers 0
// after the read wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/QueueWithEvent.h"
#include "gpsdata/GpsReceiver.h"

class SdkNmeaReceiver : public GpsReceiver {
public:
    static constexpr uint32_t kReadWaitMs = 250;

    explicit SdkNmeaReceiver(GPSData* store);
    ~SdkNmeaReceiver() override;

    int Write(const void* data, int32_t length) override;
    int Close() override;
    int GetState() override;
    int Probe(CGpsDeviceScanner* scanner) override;
    // Queued blocks not yet read whole.
    size_t QueuedBlocks() { return m_queue.Count(); }

protected:
    int DoOpen() override;
    int32_t Read(uint8_t* buffer, int32_t size) override;

private:
    QueueWithEvent m_queue;
    std::atomic<uint32_t> m_readWaitMs{0};
    std::atomic<bool> m_open{false};
    CritSectionLock m_lock;
    CritSectionLock m_closeLock;
    // Bytes of the head block already read; guarded by m_lock.
    size_t m_readPosition = 0;
};
