#include "config/ConfigServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"

namespace {

// A record longer than this is cut; the log manager's own line limit is shorter still.
constexpr size_t kLogTextBytes = 512;

std::atomic<ConfigServices::LogFn> g_logSink{nullptr};

int CompareAsciiNoCase(const char* a, const char* b) {
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);
    for (;; ++pa, ++pb) {
        int ca = ConfigServices::FoldByte(*pa);
        int cb = ConfigServices::FoldByte(*pb);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

} // namespace

void ConfigServices::SetLogSink(LogFn sink) {
    g_logSink.store(sink, std::memory_order_release);
}

int ConfigServices::CompareNoCase(const char* a, const char* b) {
    if (CTextConverter* converter = GetTextConverter())
        return converter->CompareUtf8(a, b, CTextConverter::kIgnoreCase, CTextConverter::kAllChars);
    return CompareAsciiNoCase(a, b);
}

bool ConfigServices::EqualNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return false;
    return CompareNoCase(a, b) == 0;
}

void ConfigServices::LogError(const char* file, int line, const char* format, ...) {
    LogFn sink = g_logSink.load(std::memory_order_acquire);
    if (sink == nullptr) return;
    char text[kLogTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink(kLogCategory, kLogLevelError, file, line, text);
}
