// The messenger's activity statistics, in two sets: "Since Inception" (starting from the values in
// the settings) and "This Session" (starting at 0), plus the live connection count. Connection
// threads and the transmit thread count under the statistics lock; WriteActivity writes them into the
// user settings when "Messenger\WriteActivity" is not 0.
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/TimeHelpers.h"

// The messenger writes them this often, and once at construction and at shut-down, milliseconds.
constexpr uint32_t kActivityWritePeriodMs = 120000;

struct ActivityCounters {
    uint32_t receivedBytes = 0;
    uint32_t receivedMessages = 0;
    uint32_t sentBytes = 0;
    uint32_t sentMessages = 0;
    uint32_t connectionRequests = 0;
    uint32_t maxConcurrent = 0;
};

class MessengerStats {
public:
    using TimeSource = void (*)(CalendarTime* out);

    // Reads the "Since Inception" values from the settings.
    MessengerStats();

    // Messenger::AddConnection: one request in both sets, the maxima raised to the live count.
    void CountConnection(uint32_t liveConnections);
    void SetLiveConnections(uint32_t liveConnections);
    // A frame read that delivered a message (result 1) or at least a fragment header (0).
    void CountRead(uint32_t bytesWithHeader, int32_t result);
    void CountSend(uint32_t bytesWritten);
    void WriteActivity();

    ActivityCounters SinceInception();
    ActivityCounters ThisSession();
    // Tests give a fixed local time; null restores the clock's.
    void SetTimeSource(TimeSource source) { m_time = source ? source : GetLocalTimeFields; }

private:
    CritSectionLock m_lock;
    ActivityCounters m_inception;
    ActivityCounters m_session;
    uint32_t m_live = 0;
    bool m_sessionDateWritten = false;
    TimeSource m_time = GetLocalTimeFields;
};
