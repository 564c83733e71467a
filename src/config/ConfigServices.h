// The case-insensitive comparison of names and the log records of the configuration store. Names
// compare through the utility module's text converter; without one (after the module has shut down)
// ASCII letters are folded, so lookups keep working. The log manager arrives later: until a sink is
// installed, records are dropped.
#pragma once

#include <cstdint>

class ConfigServices {
public:
    // The log manager's level of error records; the store writes no other level.
    static constexpr int kLogLevelError = 2;
    // The store's records go to the first category.
    static constexpr int kLogCategory = 0;

    // Writes one finished log record.
    using LogFn = void (*)(int category, int level, const char* file, int line, const char* text);

    // Null drops the records again.
    static void SetLogSink(LogFn sink);

    // Names of sections, keys, defaults and files compare this way everywhere in the store.
    static int CompareNoCase(const char* a, const char* b);
    // Both texts equal under CompareNoCase; a null text equals nothing.
    static bool EqualNoCase(const char* a, const char* b);
    // The byte with ASCII letters upper-cased, as the fallback compares it and the defaults' hash sees it.
    static uint8_t FoldByte(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

    // Formats a printf-style record and hands it to the log sink, when one is installed.
    static void LogError(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};
