// The case-insensitive comparison of names and the log records of the configuration store. Names
// compare by one rule for the whole run, the text converter's with letter case ignored, through a
// converter of the store's own that does not depend on the utility module being up. Records go to the
// utility module's log manager while the module is up, and are dropped otherwise.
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

    // Takes the records instead of the log manager, so that a test can see them; null gives them back
    // to the log manager.
    static void SetLogSink(LogFn sink);

    // Names of sections, keys, defaults and files compare this way everywhere in the store.
    static int CompareNoCase(const char* a, const char* b);
    // Both texts equal under CompareNoCase; a null text equals nothing.
    static bool EqualNoCase(const char* a, const char* b);
    // The byte with ASCII letters upper-cased, as the defaults' hash sees it; the defaults' names are
    // ASCII, where this agrees with the comparison.
    static uint8_t FoldByte(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

    // Formats a printf-style record and logs it (or hands it to the installed sink).
    static void LogError(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};
