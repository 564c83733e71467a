// The messenger's acknowledgement store: a copy of every message sent with a sequence number, keyed by
// the peer's identity (screen name, device id) and the number, kept until its acknowledgement arrives.
// Records take the first empty place, else go to the end; their places are stable, so an index names a
// record until it is removed. A compressed message is stored restored. The store has its own lock;
// every call takes it.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"

constexpr uint32_t kAckIdentityBytes = 32;
constexpr uint32_t kAckStoreGrowBy = 16;
// The scan's periods, milliseconds.
constexpr uint32_t kAckScanPeriodMs = 60000;
constexpr uint32_t kAckResendMs = 300000;
constexpr uint32_t kAckMaximumAgeMs = 3600000;

struct AckRecord {
    char screenName[kAckIdentityBytes];
    char deviceId[kAckIdentityBytes];
    int32_t sequence;
    uint8_t* data; // null: an empty place
    uint32_t length;
    uint32_t lastSend;
    uint32_t firstStored;
};

class AckStore : public CritSectionLock {
public:
    AckStore() = default;
    ~AckStore() override;
    AckStore(const AckStore&) = delete;
    AckStore& operator=(const AckStore&) = delete;

    // AckStore_Put: lastSend = firstStored = now. The record's index, -1 without memory or for a
    // compressed message that does not restore.
    int32_t Put(const uint8_t* message, uint32_t length, const char* screenName, const char* deviceId,
                int32_t sequence);
    // AckStore_Replace: a new record in the place of the old, lastSend = now, firstStored as given.
    bool Replace(int32_t index, const uint8_t* message, uint32_t length, const char* screenName,
                 const char* deviceId, int32_t sequence, uint32_t firstStored);
    bool Remove(int32_t index);
    // The first record of the identity and number, or -1.
    int32_t Find(const char* screenName, const char* deviceId, int32_t sequence);
    // The highest number stored for the identity, or -1.
    int32_t MaxSequence(const char* screenName, const char* deviceId);
    // Copies at most capacity bytes of the record's message and its fields; the bytes copied, 0 for an
    // empty place. Any output may be null.
    uint32_t CopyOut(int32_t index, uint8_t* buffer, uint32_t capacity, AckRecord* fields);
    // Places, empty ones included; the scan walks them all.
    uint32_t Places();
    uint32_t Count();
    // Shut-down: every record goes, nothing is sent.
    void Clear();

private:
    bool Fill(AckRecord& record, const uint8_t* message, uint32_t length, const char* screenName,
              const char* deviceId, int32_t sequence);
    CDynArray<AckRecord> m_records{kAckStoreGrowBy};
};

// What the scan needs of the messenger.
class AckScanSink {
public:
    virtual ~AckScanSink() = default;
    // Messenger::Send of the copy, to the copy's own destination.
    virtual void Resend(const uint8_t* message, uint32_t length, int32_t destination) = 0;
    // One log line of the scan ("DelMsg", "UpdateTS", "RsndAckMsg") for the stored message.
    virtual void LogScan(const char* operation, const AckRecord& record, const uint8_t* message,
                         uint32_t length) = 0;
};

// Messenger::ScanAckStore: every record once. Older than maximumAge since first stored: dropped
// ("DelMsg"). Last sent after now (the tick wrapped): its time renewed ("UpdateTS"). Last sent resend or
// more ago: sent again with its ackByte unchanged, its time renewed ("RsndAckMsg").
void ScanAckStore(AckStore& store, uint32_t now, uint32_t resend, uint32_t maximumAge, AckScanSink& sink);
