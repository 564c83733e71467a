// One log record, in the one layout used while it is built, inside the log ring and when the writer
// reads it back: the fixed fields, then the message, category name, level name and source file packed
// one after the other, each with its terminating zero, as far as they fit.
#pragma once

#include <cstddef>
#include <cstdint>

// Levels; any other value is written as "UNKNOWN".
constexpr uint32_t kLogOverflow = 0;
constexpr uint32_t kLogStatus = 1;
constexpr uint32_t kLogError = 2;
constexpr uint32_t kLogWarning = 3;
constexpr uint32_t kLogBrief = 4;
constexpr uint32_t kLogInfo = 5;

// Kinds of record.
constexpr uint32_t kRecordOrdinary = 0;
constexpr uint32_t kRecordOverflowNotice = 1;

// The category of the overflow notice.
constexpr int32_t kOverflowCategory = -1;

// The texts of a record share this many bytes.
constexpr uint32_t kLogTextBytes = 512;
// The fixed fields from the kind on; a ring entry is these, the packed texts and 4 more bytes.
constexpr uint32_t kLogFixedBytes = 48;
constexpr uint32_t kLogEntryExtraBytes = 4;
constexpr uint32_t kLogMaxEntryBytes = kLogTextBytes + kLogFixedBytes + kLogEntryExtraBytes;

enum LogText { kTextMessage = 0, kTextCategory = 1, kTextLevel = 2, kTextSourceFile = 3, kLogTextCount = 4 };

// The part of a record that travels through the ring.
struct LogEntry {
    uint32_t kind;
    uint32_t reserved; // written as 0
    int32_t category;
    uint32_t level;
    int32_t line;
    uint32_t tick;      // platform tick count (ms) when the record was made
    uint32_t sinceLast; // ms since the category's previous record; 0 for an unknown category
    // Local time: year, month, day of week, day, hour, minute, second, millisecond.
    uint16_t time[8];
    uint32_t textLength;
    // The texts, and room for the 4 bytes that every entry carries past them.
    char texts[kLogTextBytes + kLogEntryExtraBytes];
};

static_assert(offsetof(LogEntry, texts) == kLogFixedBytes, "the fixed fields take 48 bytes");

struct LogRecord {
    // Filled on the reading side; a text missing from the entry points to an empty string.
    const char* textPtrs[kLogTextCount];
    LogEntry entry;

    // Bytes of the ring entry for this record.
    uint32_t EntrySize() const { return entry.textLength + kLogFixedBytes + kLogEntryExtraBytes; }
    // Appends text with its zero unless it would pass the text area; false (and nothing more is
    // packed after) when it does not fit or is null. A text already in place is not copied again.
    bool PackText(const char* text);
    // Points textPtrs at the packed texts.
    void ReadTexts();
    const char* Text(LogText which) const { return textPtrs[which]; }
};

// The name written for a level.
const char* LogLevelName(uint32_t level);
