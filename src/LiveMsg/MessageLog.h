// The messenger's message log: one text line per transport event in "livemsg<n>.log" of the "LRSaveDir"
// folder, n = 1 to 3, a new file each week (n after 3 is 1 again), while "ClientInfo\Logging" is 1.
// Lines carry the message's id, name, source and destination, never its body, so no log-in password
// reaches a file. Writers on every thread are serialised by the log's lock (the messenger's lock for
// its lines).
#pragma once

#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "dqorutil/TimeHelpers.h"

class CFileStream;

constexpr uint32_t kMessageLogRotateMs = 604800000; // seven days
constexpr int32_t kMessageLogFiles = 3;
constexpr uint32_t kMessageLogLineBytes = 256;
constexpr uint32_t kMessageLogOperationBytes = 32;

// The short name of a "Generic Data" id in "Send" and "Read" lines; "" for others.
const char* GenericDataShortName(int32_t dataId);

class MessageLog {
public:
    // The message-name table lives with the message layer; the messenger hands it over.
    using NameLookup = bool (*)(uint32_t id, char* buffer, uint32_t length);
    using TimeSource = void (*)(CalendarTime* out);

    explicit MessageLog(NameLookup names = nullptr);
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    // Messenger::LogActivity. message and length may be null/0 (no message part). group is the
    // connection's first group id, null when it has none. Lines of the messenger itself are written only
    // when result or bytes is not 0; the connection code's own lines (always) are written whatever.
    void LogActivity(const char* operation, int32_t uniqueId, const int32_t* group, const char* name,
                     int32_t result, const uint8_t* message, uint32_t length, int32_t bytes, int32_t frames,
                     int32_t counter, bool always = false);
    int32_t FileIndex();
    void Close();
    void SetTimeSource(TimeSource source) { m_time = source ? source : GetLocalTimeFields; }

private:
    bool OpenIfNeeded(uint32_t now);

    CritSectionLock m_lock;
    NameLookup m_names;
    TimeSource m_time = GetLocalTimeFields;
    CFileStream* m_file = nullptr;
    int32_t m_index = 1;
    uint32_t m_opened = 0;
};
