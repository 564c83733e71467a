#include "dqorutil/LogRecord.h"

#include <cstring>

namespace {

constexpr const char* kLevelNames[] = {"OVERFLOW", "STATUS", "ERROR", "WARNING", "BRIEF", "INFO"};
constexpr char kUnknownLevel[] = "UNKNOWN";
constexpr char kNoText[] = "";

} // namespace

const char* LogLevelName(uint32_t level) {
    return level < sizeof(kLevelNames) / sizeof(kLevelNames[0]) ? kLevelNames[level] : kUnknownLevel;
}

bool LogRecord::PackText(const char* text) {
    if (text == nullptr) return false;
    size_t length = std::strlen(text);
    if (entry.textLength + length + 1 > kLogTextBytes) return false;
    char* place = entry.texts + entry.textLength;
    if (place != text) std::memmove(place, text, length + 1);
    entry.textLength += uint32_t(length + 1);
    return true;
}

void LogRecord::ReadTexts() {
    uint32_t at = 0;
    for (int i = 0; i < kLogTextCount; ++i) {
        if (at >= entry.textLength) {
            textPtrs[i] = kNoText;
            continue;
        }
        textPtrs[i] = entry.texts + at;
        at += uint32_t(strnlen(entry.texts + at, entry.textLength - at)) + 1;
    }
}
