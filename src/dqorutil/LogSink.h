// Where log records go. A sink accepts every category or those in its list; the log manager hands it
// each accepted record on its writer thread. The file sink writes them as text lines to a ".log" file
// in the program directory, opened (truncated, with a header) at its first record.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/LogRecord.h"

class CDeviceReport;
class CFileStream;

// The category value of a sink that accepts every category.
constexpr int32_t kAllCategories = 1;
// Room of a formatted line, with its terminator.
constexpr uint32_t kLogLineBytes = 1024;

// The text line of a record into line (kLogLineBytes): date and time, tick, milliseconds since the
// category's previous record, category, level, the message in quotes and, except at level BRIEF, the
// source file's last component and line. Answers the length; a line that does not fit is cut and
// then lacks its line end.
uint32_t FormatLogLine(const LogRecord& record, char* line);

// The fixed text that identifies the build, "\r\n" after each line; part of every log file's header.
const char* BuildIdentificationText();

class LogSink {
public:
    static constexpr uint32_t kCategoriesGrowBy = 2;

    using Callback = void (*)(void* data, const LogRecord& record, int32_t extra);

    // categoryValue kAllCategories: every category; 2 or more: that one; else none.
    LogSink(int32_t id, int32_t categoryValue);
    virtual ~LogSink() = default;
    LogSink(const LogSink&) = delete;
    LogSink& operator=(const LogSink&) = delete;

    // entry is a ring entry (fixed fields, then textLength bytes of texts).
    virtual void Write(const LogEntry& entry);
    virtual void Open() {}
    virtual void Close() {}
    virtual void Flush() {}

    int32_t Id() const { return m_id; }
    bool AcceptsAll() const { return m_allCategories != 0; }
    bool Accepts(int32_t category) const;
    void AddCategory(int32_t category);
    // Accepts nothing any more.
    void Detach();
    void SetCallback(Callback callback, void* data) {
        m_callback = callback;
        m_callbackData = data;
    }

protected:
    static void ReadEntry(const LogEntry& entry, LogRecord* record);

private:
    const int32_t m_id;
    uint8_t m_allCategories = 0;
    void* m_callbackData = nullptr;
    Callback m_callback = nullptr;
    CDynArray<int32_t> m_categoryIds{kCategoriesGrowBy};
};

class LogFileSink final : public LogSink {
public:
    static constexpr int32_t kDefaultMaxLevel = 6;

    // The file is the program directory, the name and ".log". The header's device report comes from
    // report, or from the utility module's when it is null.
    LogFileSink(const char* name, int32_t id, int32_t categoryValue, CDeviceReport* report = nullptr);
    ~LogFileSink() override;

    void Write(const LogEntry& entry) override;
    void Open() override;
    void Close() override;
    void Flush() override;

    const char* Name() const { return m_name; }
    // Whether the sink writes to the file of that name (names compare ignoring ASCII case, as the
    // device's file names do).
    bool HasName(const char* name) const;

private:
    void WriteHeader();
    void WriteText(const char* text, uint32_t bytes);

    uint8_t m_headerPending = 1;
    CWideString m_deviceReport;
    int32_t m_maxLevel = kDefaultMaxLevel;
    CFileStream* m_file = nullptr;
    CritSectionLock m_lock;
    CWideString m_path;
    uint8_t m_opened = 0;
    char* m_name;
    CDeviceReport* m_report;
};
