#include "compress/PackServices.h"

#include <cstdarg>

#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"

namespace packservices {

void Log(const char* file, int line, const char* format, ...) {
    CLogMgr* log = GetLogMgr();
    if (log == nullptr) return;
    log->BeginCall();
    va_list args;
    va_start(args, format);
    const char* text = log->FormatV(format, args);
    va_end(args);
    log->Log(kLogCategory, kLogLevel, file, line, text);
    log->EndCall();
}

void SendAppEvent(int appEvent) {
    // The application queues event 1's payload for its user-interface thread.
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    AppEventPayload payload(uint32_t(appEvent), 0, 0, 0);
    bus->Send(kEventToApplication, &payload);
}

} // namespace packservices
