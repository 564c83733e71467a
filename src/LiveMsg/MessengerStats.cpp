/*
 * Keeps two parallel sets of traffic counters and writes them to the user settings. The
 * constructor seeds the inception set from the stored values, while the session set starts at 0.
 * Each counting call then updates both sets under one lock, so they advance by the same amounts.
 * The getters return copies made under that lock, and WriteActivity holds it while it stores both
 * sets.
 */
#include "LiveMsg/MessengerStats.h"

#include <cstdio>

#include "config/ConfigStore.h"

namespace {

constexpr const char* kSinceInception = "Since Inception";
constexpr const char* kThisSession = "This Session";
constexpr const char* kKeyDate = "Date";
constexpr const char* kKeyRequests = "Connections: Connection Requests";
constexpr const char* kKeyMaxConcurrent = "Connections: Max Concurrent Connects";
constexpr const char* kKeyReceivedBytes = "Received: Bytes";
constexpr const char* kKeyReceivedMessages = "Received: Messages";
constexpr const char* kKeyReceivedAverage = "Received: Avg Message Size";
constexpr const char* kKeySentBytes = "Sent: Bytes";
constexpr const char* kKeySentMessages = "Sent: Messages";
constexpr const char* kKeySentAverage = "Sent: Avg Message Size";
constexpr const char* kKeyCurrentCount = "Connections: Current Count";
// Room for the date and time with any field values.
constexpr size_t kDateBytes = 64;

// Reverses the cast WriteSet makes: a count of 3000000000 is stored as -1294967296, and the cast
// back to uint32_t gives 3000000000 again. Without a store the count starts at 0.
uint32_t Read(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store ? uint32_t(store->GetInt(kSinceInception, key)) : 0;
}

// Rounds to the nearest whole byte, halves up: 5 bytes in 2 messages give 3, and 1000 in 3 give
// 333. No messages gives 0 instead of a division by zero.
int32_t Average(uint32_t bytes, uint32_t messages) {
    return messages ? int32_t(double(bytes) / double(messages) + 0.5) : 0;
}

void WriteSet(const char* section, const ActivityCounters& c) {
    Config_SetUserInt(section, kKeyRequests, int32_t(c.connectionRequests));
    Config_SetUserInt(section, kKeyMaxConcurrent, int32_t(c.maxConcurrent));
    Config_SetUserInt(section, kKeyReceivedBytes, int32_t(c.receivedBytes));
    Config_SetUserInt(section, kKeyReceivedMessages, int32_t(c.receivedMessages));
    Config_SetUserInt(section, kKeyReceivedAverage, Average(c.receivedBytes, c.receivedMessages));
    Config_SetUserInt(section, kKeySentBytes, int32_t(c.sentBytes));
    Config_SetUserInt(section, kKeySentMessages, int32_t(c.sentMessages));
    Config_SetUserInt(section, kKeySentAverage, Average(c.sentBytes, c.sentMessages));
}

} // namespace

// The stored averages are not read back, because WriteSet derives them anew from bytes and
// messages.
MessengerStats::MessengerStats() {
    m_inception.connectionRequests = Read(kKeyRequests);
    m_inception.maxConcurrent = Read(kKeyMaxConcurrent);
    m_inception.receivedBytes = Read(kKeyReceivedBytes);
    m_inception.receivedMessages = Read(kKeyReceivedMessages);
    m_inception.sentBytes = Read(kKeySentBytes);
    m_inception.sentMessages = Read(kKeySentMessages);
}

void MessengerStats::CountConnection(uint32_t liveConnections) {
    CLockGuard guard(m_lock);
    ++m_inception.connectionRequests;
    ++m_session.connectionRequests;
    m_live = liveConnections;
    // The session maximum is raised first, since the inception maximum is compared with it. With
    // maxima of 3 and 5 and 4 live connections, the session goes to 4 and inception stays at 5.
    if (m_session.maxConcurrent < liveConnections) m_session.maxConcurrent = liveConnections;
    if (m_inception.maxConcurrent < m_session.maxConcurrent)
        m_inception.maxConcurrent = m_session.maxConcurrent;
}

void MessengerStats::SetLiveConnections(uint32_t liveConnections) {
    CLockGuard guard(m_lock);
    m_live = liveConnections;
}

void MessengerStats::CountRead(uint32_t bytesWithHeader, int32_t result) {
    CLockGuard guard(m_lock);
    for (ActivityCounters* c : {&m_inception, &m_session}) {
        c->receivedBytes += bytesWithHeader;
        // The bytes count whatever the result. A negative result adds no message, where a plain
        // cast would add a huge number.
        c->receivedMessages += uint32_t(result > 0 ? result : 0);
    }
}

void MessengerStats::CountSend(uint32_t bytesWritten) {
    // A write of no bytes is not a message; counting it would pull the sent average down.
    if (bytesWritten == 0) return;
    CLockGuard guard(m_lock);
    for (ActivityCounters* c : {&m_inception, &m_session}) {
        c->sentBytes += bytesWritten;
        ++c->sentMessages;
    }
}

ActivityCounters MessengerStats::SinceInception() {
    CLockGuard guard(m_lock);
    return m_inception;
}

ActivityCounters MessengerStats::ThisSession() {
    CLockGuard guard(m_lock);
    return m_session;
}

void MessengerStats::WriteActivity() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetInt("Messenger", "WriteActivity") == 0) return;
    // Held across the settings writes, so the stored bytes, messages and averages belong to one
    // moment; counting threads wait meanwhile.
    CLockGuard guard(m_lock);
    char date[kDateBytes] = "";
    if (m_inception.receivedBytes == 0 || !m_sessionDateWritten) {
        CalendarTime t{};
        m_time(&t);
        std::snprintf(date, sizeof date, "%02d/%02d/%04d @ %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                      t.minute, t.second);
        // Until a first byte has been received, each call stamps the inception date again; after
        // that it stays fixed.
        if (m_inception.receivedBytes == 0) Config_SetUserString(kSinceInception, kKeyDate, date);
    }
    // A session without a connection request stops here, leaving the previously stored session
    // values in place.
    if (m_inception.connectionRequests == 0 || m_inception.receivedBytes == 0 ||
        m_session.connectionRequests == 0)
        return;
    // The date text is filled here, because the same flag being false made the block above format
    // it. It marks the first full write of the session, and later writes keep it.
    if (!m_sessionDateWritten) {
        Config_SetUserString(kThisSession, kKeyDate, date);
        m_sessionDateWritten = true;
    }
    WriteSet(kSinceInception, m_inception);
    WriteSet(kThisSession, m_session);
    Config_SetUserInt(kThisSession, kKeyCurrentCount, int32_t(m_live));
}
