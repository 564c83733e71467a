#include "dqorutil/LogSink.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "dqorutil/CDeviceReport.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/FileFunctions.h"
#include "dqorutil/ProgramDirectory.h"

// Filled in by the build when it knows them.
#ifndef TROVELA_BUILD_ACCOUNT
#define TROVELA_BUILD_ACCOUNT "unknown"
#endif
#ifndef TROVELA_BUILD_MACHINE
#define TROVELA_BUILD_MACHINE "unknown"
#endif
#ifndef TROVELA_VCS_LOCATION
#define TROVELA_VCS_LOCATION "unknown"
#endif
#ifndef TROVELA_VCS_REVISION
#define TROVELA_VCS_REVISION "unknown"
#endif
#ifndef TROVELA_VCS_LAST_CHANGE
#define TROVELA_VCS_LAST_CHANGE "unknown"
#endif
#ifndef TROVELA_VCS_TREE_STATE
#define TROVELA_VCS_TREE_STATE "unknown"
#endif

namespace {

// Field buffers and their counts: date and time, bracketed category, angled level.
constexpr size_t kDateBytes = 24;
constexpr size_t kDateCount = 23;
constexpr size_t kNameFieldBytes = 16;
constexpr size_t kNameFieldCount = 12;
constexpr int kNamePrecision = 10;
// Column widths of the line.
constexpr int kDateWidth = 24;
constexpr int kNameWidth = 13;
constexpr char kBriefLevel[] = "BRIEF";
constexpr char kLogExtension[] = ".log";
constexpr char kSeparatorLine[] =
    "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++\r\n";
constexpr char kLineEnd[] = "\r\n";
static_assert(sizeof(kSeparatorLine) == 80 + 3, "80 '+' and the line end");

constexpr char kBuildIdentification[] = "Trovela navigator. All rights reserved.\r\n"
                                        "Build date: " __DATE__ " " __TIME__ "\r\n"
                                        "Build account: " TROVELA_BUILD_ACCOUNT "\r\n"
                                        "Build machine: " TROVELA_BUILD_MACHINE "\r\n"
                                        "Source path: " __FILE__ "\r\n"
                                        "Version control: " TROVELA_VCS_LOCATION "\r\n"
                                        "Revision: " TROVELA_VCS_REVISION "\r\n"
                                        "Last change: " TROVELA_VCS_LAST_CHANGE "\r\n"
                                        "Source tree: " TROVELA_VCS_TREE_STATE "\r\n";

const char* LastComponent(const char* path) {
    if (path == nullptr) return "";
    const char* last = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') last = p + 1;
    return last;
}

} // namespace

const char* BuildIdentificationText() {
    return kBuildIdentification;
}

uint32_t FormatLogLine(const LogRecord& record, char* line) {
    const LogEntry& e = record.entry;
    char date[kDateBytes] = {};
    char category[kNameFieldBytes] = {};
    char level[kNameFieldBytes] = {};
    // year, month, day of week, day, hour, minute, second, millisecond
    const uint16_t* t = e.time;
    int n = std::snprintf(date, kDateCount + 1, "%02d/%02d/%04d %02d:%02d:%02d.%03d", t[1], t[3], t[0], t[4],
                          t[5], t[6], t[7]);
    n = std::snprintf(category, kNameFieldCount + 1, "[%-.*s]", kNamePrecision, record.Text(kTextCategory));
    n = std::snprintf(level, kNameFieldCount + 1, "<%-.*s>", kNamePrecision, record.Text(kTextLevel));
    (void)n;

    std::memset(line, 0, kLogLineBytes);
    int written;
    if (std::strcmp(record.Text(kTextLevel), kBriefLevel) == 0) {
        written = std::snprintf(line, kLogLineBytes, "%-*.*s %10lu %10lu %-*.*s %-*.*s \"%s\"\r\n",
                                kDateWidth, kDateWidth, date, static_cast<unsigned long>(e.tick),
                                static_cast<unsigned long>(e.sinceLast), kNameWidth, kNameWidth, category,
                                kNameWidth, kNameWidth, level, record.Text(kTextMessage));
    } else {
        written = std::snprintf(line, kLogLineBytes, "%-*.*s %10lu %10lu %-*.*s %-*.*s \"%s\" (@ %s:%d)\r\n",
                                kDateWidth, kDateWidth, date, static_cast<unsigned long>(e.tick),
                                static_cast<unsigned long>(e.sinceLast), kNameWidth, kNameWidth, category,
                                kNameWidth, kNameWidth, level, record.Text(kTextMessage),
                                LastComponent(record.Text(kTextSourceFile)), int(e.line));
    }
    if (written < 0) return 0;
    return written < int(kLogLineBytes) ? uint32_t(written) : uint32_t(kLogLineBytes - 1);
}

LogSink::LogSink(int32_t id, int32_t categoryValue) : m_id(id) {
    if (categoryValue == kAllCategories)
        m_allCategories = 1;
    else if (categoryValue > kAllCategories)
        m_categoryIds.Append(categoryValue);
}

bool LogSink::Accepts(int32_t category) const {
    return m_allCategories != 0 || m_categoryIds.Find(category) >= 0;
}

void LogSink::AddCategory(int32_t category) {
    if (!Accepts(category)) m_categoryIds.Append(category);
}

void LogSink::Detach() {
    m_categoryIds.SetCount(0);
    m_allCategories = 0;
}

void LogSink::ReadEntry(const LogEntry& entry, LogRecord* record) {
    uint32_t length = entry.textLength <= kLogTextBytes ? entry.textLength : kLogTextBytes;
    std::memcpy(&record->entry, &entry, kLogFixedBytes + length);
    record->entry.textLength = length;
    record->entry.texts[length] = '\0';
    record->ReadTexts();
}

void LogSink::Write(const LogEntry& entry) {
    if (m_callback == nullptr) return;
    LogRecord record;
    ReadEntry(entry, &record);
    m_callback(m_callbackData, record, 0);
}

LogFileSink::LogFileSink(const char* name, int32_t id, int32_t categoryValue, CDeviceReport* report)
    : LogSink(id, categoryValue), m_name(StrDup(name ? name : "")), m_report(report) {
    char directory[kProgramDirectorySlashBytes];
    GetProgramDirectorySlash(directory);
    m_path.AssignNarrow(directory);
    CWideString wideName;
    wideName.AssignNarrow(name ? name : "");
    m_path.Append(wideName);
}

LogFileSink::~LogFileSink() {
    Close();
    ProgramFree(m_name);
}

bool LogFileSink::HasName(const char* name) const {
    return m_name && name && strcasecmp(m_name, name) == 0;
}

void LogFileSink::Write(const LogEntry& entry) {
    CLockGuard guard(m_lock);
    if (!m_opened) Open();
    LogRecord record;
    ReadEntry(entry, &record);
    if (int32_t(record.entry.level) > m_maxLevel || m_file == nullptr) return;
    if (record.entry.kind != kRecordOrdinary && record.entry.kind != kRecordOverflowNotice) return;
    char line[kLogLineBytes];
    uint32_t n = FormatLogLine(record, line);
    File_Write(m_file, line, n);
}

void LogFileSink::Open() {
    CLockGuard guard(m_lock);
    if (m_file == nullptr) {
        CWideString extension;
        extension.AssignNarrow(kLogExtension);
        CWideString fileName = CWideString::Concat(m_path, extension);
        if (!fileName.IsEmpty()) m_file = File_Open(fileName, kOpenWrite, kKindText);
        if (m_file && m_headerPending) {
            m_headerPending = 0;
            WriteHeader();
        }
    }
    // Also after a failed open: the records are dropped until the sink is closed and opened again.
    m_opened = 1;
}

void LogFileSink::WriteText(const char* text, uint32_t bytes) {
    File_Write(m_file, text, bytes);
}

// The report is written whole as UTF-8. As many bytes as it has characters would be the same for an
// ASCII report, but a device or system name outside ASCII makes the UTF-8 form longer, and that count
// would cut off the end of the lower frame and its line end. Building the report needs no state of the
// utility module's report object, so a sink without one of its own uses a local one: the module
// destroys its report before its log manager, while the writer may still be opening files.
void LogFileSink::WriteHeader() {
    CDeviceReport local;
    CDeviceReport* report = m_report ? m_report : &local;
    m_deviceReport.Release();
    report->BuildDeviceReport(m_deviceReport);
    const char* text = m_deviceReport.GetNarrowText();
    WriteText(text ? text : "", text ? uint32_t(std::strlen(text)) : 0);
    WriteText(kLineEnd, sizeof(kLineEnd) - 1);
    WriteText(kSeparatorLine, sizeof(kSeparatorLine) - 1);
    WriteText(kBuildIdentification, sizeof(kBuildIdentification) - 1);
    WriteText(kLineEnd, sizeof(kLineEnd) - 1);
    WriteText(kSeparatorLine, sizeof(kSeparatorLine) - 1);
    WriteText(kLineEnd, sizeof(kLineEnd) - 1);
}

void LogFileSink::Close() {
    CLockGuard guard(m_lock);
    if (m_file) File_Close(m_file);
    m_file = nullptr;
    m_opened = 0;
}

void LogFileSink::Flush() {
    CLockGuard guard(m_lock);
    if (m_file) File_Flush(m_file);
}
