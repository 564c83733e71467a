#include "config/ConfigServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"

namespace {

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

// Only while the utility module is up: a record neither starts the module nor waits for another
// thread that is starting it.
CLogMgr* LogMgrIfUp() {
    DQorUtil& module = DQorUtil::Instance();
    return module.IsInitialised() ? module.GetLogMgr() : nullptr;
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
    va_list args;
    va_start(args, format);
    if (LogFn sink = g_logSink.load(std::memory_order_acquire)) {
        // Cut as the log manager cuts its own records.
        char text[kLogTextBytes];
        std::vsnprintf(text, sizeof text, format, args);
        sink(kLogCategory, kLogLevelError, file, line, text);
    } else if (CLogMgr* log = LogMgrIfUp()) {
        log->BeginCall();
        const char* text = log->FormatV(format, args);
        log->Log(kLogCategory, kLogLevelError, file, line, text);
        log->EndCall();
    }
    va_end(args);
}
