// What the pack functions need of services that are not in the library yet: the log manager (the
// "otadata" lines), the event bus (application events 86 and 88) and the progress objects. Each is a
// seam that answers "absent" until it is set: no log line, no event, no progress.
#pragma once

#include <cstdint>

namespace packservices {

constexpr const char* kLogCategory = "otadata";
constexpr int kLogLevelError = 1;

// Application events sent through event 1 of the event bus (kind-7 payload, parameter 0, point (0, 0)).
constexpr int kEventUnpackStarted = 86;
constexpr int kEventUnpackWriteFailed = 88;

using LogSink = void (*)(const char* category, int level, const char* file, int line, const char* text);
using EventSink = void (*)(int appEvent);

void SetLogSink(LogSink sink);
void SetEventSink(EventSink sink);

// Formats printf-style and hands the line to the sink, if there is one.
void Log(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Through the installed sink when there is one (tests), else as event 1 on the utility module's bus.
void SendAppEvent(int appEvent);

} // namespace packservices

// The progress of one unpacking as the pack functions use it; the user interface may pause or cancel
// from its own thread.
class PackProgress {
public:
    virtual ~PackProgress() = default;
    virtual void SetRange(uint64_t range) = 0;
    virtual uint64_t GetRange() const = 0;
    virtual void SetPosition(uint64_t position) = 0;
    virtual void Advance(uint64_t by) = 0;
    virtual void SetTitle(const char16_t* title) = 0;
    virtual bool IsCancelled() const = 0;
    // Waits while paused; false when cancelled.
    virtual bool WaitIfPaused() = 0;
};
