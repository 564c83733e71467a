// What the configuration store takes from services of the utility library that arrive later: the
// case-insensitive UTF-8 comparison of the text converter and the log manager. Each is a replaceable
// function; until one is installed the store still works: names compare with ASCII letters folded,
// and log records are dropped.
#pragma once

#include <cstdint>

class ConfigServices {
public:
    // The log manager's level of error records; the store writes no other level.
    static constexpr int kLogLevelError = 2;
    // The store's records go to the first category.
    static constexpr int kLogCategory = 0;
    // The comparison mode that folds letter case (letters compare as upper case).
    static constexpr int kCompareFoldCase = 2;

    // Compares two UTF-8 texts over at most count characters (-1: all): negative, 0 or positive.
    using CompareFn = int (*)(const char* a, const char* b, int mode, int count);
    // Writes one finished log record.
    using LogFn = void (*)(int category, int level, const char* file, int line, const char* text);

    // Null restores the built-in behaviour.
    static void SetCompare(CompareFn compare);
    static void SetLogSink(LogFn sink);

    // Names of sections, keys, defaults and files compare this way everywhere in the store.
    static int CompareNoCase(const char* a, const char* b);
    // Both texts equal under CompareNoCase; a null text equals nothing.
    static bool EqualNoCase(const char* a, const char* b);
    // The byte as the ASCII fallback compares it, which is also how the defaults' hash sees it.
    static uint8_t FoldByte(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

    // Formats a printf-style record and hands it to the log sink, when one is installed.
    static void LogError(const char* file, int line, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};
