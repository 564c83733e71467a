/*
 * Queues written text in blocks and hands it out as a byte stream. Write and Read share the queue,
 * the open flag and the read position under one lock, and a block stays at the head until its last
 * byte is read. Write accepts nothing until DoOpen has run.
 */
#include "gpsdata/SdkNmeaReceiver.h"

#include <cstring>
#include <string>

#include "gpsdata/CGpsDeviceScanner.h"

SdkNmeaReceiver::SdkNmeaReceiver(GPSData* store) : GpsReceiver(store, kReceiverCustom, 0) {}

SdkNmeaReceiver::~SdkNmeaReceiver() {
    Close();
}

int SdkNmeaReceiver::Write(const void* data, int32_t length) {
    if (data == nullptr || length <= 0) return 0;
    CLockGuard guard(m_lock);
    if (!m_open.load()) return 0;
    m_queue.Push(std::string(static_cast<const char*>(data), size_t(length)));
    return 1;
}

int SdkNmeaReceiver::DoOpen() {
    m_readWaitMs.store(kReadWaitMs);
    {
        CLockGuard guard(m_lock);
        m_queue.Clear();
        m_readPosition = 0;
        m_open.store(true);
    }
    return kOpenOk;
}

int32_t SdkNmeaReceiver::Read(uint8_t* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    // The wait comes before the lock is taken: holding the lock here would keep Write from queuing
    // the text that ends the wait.
    if (m_queue.IsEmpty()) m_queue.Wait(m_readWaitMs.load());
    CLockGuard guard(m_lock);
    if (m_queue.IsEmpty()) return 0;
    std::string head = m_queue.Front();
    if (m_readPosition > head.size()) m_readPosition = head.size();
    size_t left = head.size() - m_readPosition;
    // A 300-byte block read with size 256 gives 256 bytes, then 44; one read never joins two
    // blocks.
    size_t n = size_t(size) < left ? size_t(size) : left;
    std::memcpy(buffer, head.data() + m_readPosition, n);
    m_readPosition += n;
    if (m_readPosition >= head.size()) {
        m_queue.PopFront();
        m_readPosition = 0;
    }
    return int32_t(n);
}

int SdkNmeaReceiver::Close() {
    CLockGuard guard(m_closeLock);
    RequestStop();
    // Wakes a read that waits for text.
    m_queue.Raise();
    WaitForOpenThread();
    m_open.store(false);
    return 1;
}

int SdkNmeaReceiver::GetState() {
    return m_open.load() ? kReceiverCustom : 0;
}

int SdkNmeaReceiver::Probe(CGpsDeviceScanner* scanner) {
    int found = GpsReceiver::Probe(scanner);
    if (scanner) scanner->Advance(1);
    return found;
}
