/*
 * Writes one fixed-column text line per messenger operation into a ring of numbered log files.
 * LogActivity drops lines that are switched off or say nothing, builds the text in a local buffer
 * without the lock, then takes the lock to open or rotate the file and write. OpenIfNeeded relies
 * on that lock being held, as it changes the file, its index and its opening time without taking
 * it.
 */
#include "LiveMsg/MessageLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LiveMsg/MsgHeader.h"
#include "config/ConfigStore.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgramDirectory.h"
#include "platform/kernel/Clock.h"

namespace {

// The columns follow the field widths of the formats in LogActivity, so the two have to change
// together.
constexpr const char* kHeading =
    "  Date     Time                   UniqueID Name              Ret Bytes Pkts    MsgID   "
    "Descr             Source        Dest Group1  Counter\n";
constexpr size_t kPathBytes = 512;
// Enough for "livemsg", a 32-bit number with its sign, ".log" and the end mark: 7 + 11 + 4 + 1 =
// 23.
constexpr size_t kFileNameBytes = 32;
// Room for the date and time with any field values.
constexpr size_t kStampBytes = 64;
constexpr uint32_t kNameBytes = 31;
// 2009 gives 9, printed as "09"; 2123 gives 123, which %02d prints in full.
constexpr uint32_t kYearDigitsModulo = 1000;
// The highest id in the table below. An entry with a higher id is not found until this is raised
// too.
constexpr int32_t kMaxShortNameId = 80;

struct ShortName {
    int32_t id;
    const char* name;
};
const ShortName kShortNames[] = {
    {1, "PosFreq"},     {2, "StrTrp"},      {3, "StpTrp"},         {4, "GeoRes"},        {5, "GetMap"},
    {6, "Zoom"},        {7, "GetUnt"},      {8, "ChUnt"},          {11, "ChSpch"},       {12, "GetSpch"},
    {14, "ViewMD"},     {19, "Compress"},   {20, "ChgAlrtsMtd"},   {21, "GetAlrtMtd"},   {22, "ChMapHdg"},
    {23, "GetMapHdg"},  {26, "SetGPS"},     {27, "GetGPS"},        {28, "ChgUIControl"}, {29, "GetUIControl"},
    {30, "ChgNavMode"}, {31, "GetNavMode"}, {80, "ReOpenGPSPort"},
};

// Appends printf-style text, cut at the line's end.
void Append(char* line, size_t* used, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* line, size_t* used, const char* format, ...) {
    if (*used >= kMessageLogLineBytes - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line + *used, kMessageLogLineBytes - *used, format, args);
    va_end(args);
    // vsnprintf returns the length the text would have had, not what fitted, so the sum is capped.
    // In a line of 100 bytes with 90 used, a text of 20 gives min(110, 99) = 99.
    if (n > 0) *used = std::min(*used + size_t(n), size_t(kMessageLogLineBytes - 1));
}

bool LoggingOn() {
    ConfigStore* store = GetConfigStore();
    return store && store->GetInt("ClientInfo", "Logging") == 1;
}

} // namespace

// The result is never null, so it can go straight into a format; gaps in the table give an empty
// text as well.
const char* GenericDataShortName(int32_t dataId) {
    if (dataId < 0 || dataId > kMaxShortNameId) return "";
    for (const ShortName& s : kShortNames)
        if (s.id == dataId) return s.name;
    return "";
}

MessageLog::MessageLog(NameLookup names) : m_names(names) {}

MessageLog::~MessageLog() {
    Close();
}

// Clearing the pointer makes a second call do nothing, and a line logged later opens the file of
// the same index again.
void MessageLog::Close() {
    CLockGuard guard(m_lock);
    if (m_file) File_Close(m_file);
    m_file = nullptr;
}

int32_t MessageLog::FileIndex() {
    CLockGuard guard(m_lock);
    return m_index;
}

bool MessageLog::OpenIfNeeded(uint32_t now) {
    // A file is left after its time is up or when the tick count has wrapped below its opening
    // time.
    if (m_file && (now - m_opened >= kMessageLogRotateMs || now < m_opened)) {
        File_Close(m_file);
        m_file = nullptr;
        // Indexes run from 1 to kMessageLogFiles: the last one leaves remainder 0 and so is
        // followed by 1.
        m_index = m_index % kMessageLogFiles + 1;
    }
    if (m_file) return true;
    char directory[kPathBytes] = "";
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || !store->GetDirectory("LRSaveDir", directory, sizeof directory, true) ||
        !*directory)
        std::snprintf(directory, sizeof directory, ".\\");
    TrimTrailingBlanks(directory, int32_t(sizeof directory));
    char path[kPathBytes + kFileNameBytes];
    // No separator is put in, so the directory has to end with one, as the fallback does.
    std::snprintf(path, sizeof path, "%slivemsg%ld.log", directory, long(m_index));
    m_file = File_OpenA(path, kOpenWrite, kKindText);
    // The index is kept on failure, so the next line tries the same name again.
    if (m_file == nullptr) return false;
    m_opened = now;
    File_Write(m_file, kHeading, uint32_t(std::strlen(kHeading)));
    return true;
}

void MessageLog::LogActivity(const char* operation, int32_t uniqueId, const int32_t* group, const char* name,
                             int32_t result, const uint8_t* message, uint32_t length, int32_t bytes,
                             int32_t frames, int32_t counter, bool always) {
    if (!LoggingOn()) return;
    // An operation that moved no bytes and returned 0 is noise unless the caller insists on it.
    if (!always && result == 0 && bytes == 0) return;
    const bool hasMessage = message && length >= kMsgHeaderBytes;
    MsgHeader h;
    if (hasMessage) h.Read(message, length);

    char op[kMessageLogOperationBytes];
    std::snprintf(op, sizeof op, "%s", operation ? operation : "");
    // The data id follows the header, so four more bytes are required before it is read. The text
    // is rebuilt from operation and not from op, because snprintf must not read from the buffer it
    // writes. "Send" with id 6 becomes "Send Zoom".
    if (hasMessage && h.id == MSG_ID_GenericData && length >= kMsgHeaderBytes + 4 &&
        (std::strcmp(op, "Send") == 0 || std::strcmp(op, "Read") == 0))
        std::snprintf(op, sizeof op, "%s %s", operation, GenericDataShortName(msgwire::GetI32(message + 16)));

    CalendarTime t{};
    m_time(&t);
    char line[kMessageLogLineBytes];
    size_t used = 0;
    char stamp[kStampBytes];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", t.month, t.day,
                  t.year % kYearDigitsModulo, t.hour, t.minute, t.second);
    Append(line, &used, "%s %-12.12s %11ld %-15.15s %5ld %5ld %4ld", stamp, op, long(uniqueId),
           name ? name : "", long(result), long(bytes), long(frames));
    // An operation that moved no bytes ends after the frame count, without message columns.
    if (bytes != 0 && hasMessage) {
        char idName[kNameBytes] = "";
        if (m_names) m_names(h.id, idName, sizeof idName);
        Append(line, &used, " 0x%08lX %-12.12s %11ld %11ld", static_cast<unsigned long>(h.id), idName,
               long(h.source), long(h.destination));
        // A missing group still takes its six characters, so the counter stays in its column.
        if (group)
            Append(line, &used, " %6ld", long(*group));
        else
            Append(line, &used, " %6s", "");
        Append(line, &used, " %4d", int(counter));
    }
    // A line cut at its longest still ends with its newline.
    if (used < kMessageLogLineBytes - 1)
        Append(line, &used, "\n");
    else
        line[used - 1] = '\n';

    // Opening and writing happen under one lock, so no other thread can rotate or close the file
    // in between.
    CLockGuard guard(m_lock);
    if (!OpenIfNeeded(platform::GetTickCount())) return;
    File_Write(m_file, line, uint32_t(used));
}
