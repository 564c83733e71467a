#include "compress/PackServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"

namespace packservices {

namespace {

constexpr size_t kLineBytes = 1024;

std::atomic<LogSink> g_logSink{nullptr};
std::atomic<EventSink> g_eventSink{nullptr};

} // namespace

void SetLogSink(LogSink sink) {
    g_logSink.store(sink, std::memory_order_release);
}

void SetEventSink(EventSink sink) {
    g_eventSink.store(sink, std::memory_order_release);
}

void Log(const char* file, int line, const char* format, ...) {
    LogSink sink = g_logSink.load(std::memory_order_acquire);
    if (sink == nullptr) return;
    char text[kLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink(kLogCategory, kLogLevelError, file, line, text);
}

void SendAppEvent(int appEvent) {
    EventSink sink = g_eventSink.load(std::memory_order_acquire);
    if (sink != nullptr) {
        sink(appEvent);
        return;
    }
    // The application queues event 1's payload for its user-interface thread.
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    AppEventPayload payload(uint32_t(appEvent), 0, 0, 0);
    bus->Send(kEventToApplication, &payload);
}

} // namespace packservices
