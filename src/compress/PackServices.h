// How the pack functions reach the utility module: their "otadata" log lines go to the log manager and
// their application events to the event bus. Either is skipped while the module has none.
#pragma once

#include <cstdint>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/LogRecord.h"

namespace packservices {

// The category is one of the log manager's fixed ones, registered with its file when the manager is
// made, so the pack functions need not register it themselves.
constexpr int32_t kLogCategory = CLogMgr::kCategoryOtaData;
constexpr uint32_t kLogLevel = kLogError;

// Application events sent through event 1 of the event bus (kind-7 payload, parameter 0, point (0, 0)).
constexpr int kEventUnpackStarted = 86;
constexpr int kEventUnpackWriteFailed = 88;

// Formats printf-style and logs the line in the category "otadata" at level ERROR.
void Log(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Event 1 on the utility module's bus, which hands it to the application.
void SendAppEvent(int appEvent);

} // namespace packservices
