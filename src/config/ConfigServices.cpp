#include "config/ConfigServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"

namespace {

std::atomic<ConfigServices::LogFn> g_logSink{nullptr};

// The converter names are compared with, the same for the whole run: a tree sorted under one rule and
// searched under another misses names. The utility module's converter comes and goes with the module,
// and settings are read before it starts and after it stops, so the store has one of its own: built on
// first use in static storage and never destroyed, since static objects compare names at exit too.
const CTextConverter& NameConverter() {
    alignas(CTextConverter) static unsigned char storage[sizeof(CTextConverter)];
    static const CTextConverter* const converter = new (storage) CTextConverter();
    return *converter;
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
    return NameConverter().CompareUtf8(a, b, CTextConverter::kIgnoreCase, CTextConverter::kAllChars);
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
