// The log records of the SDK exports: one INFO record of the category "sdkmessage" per call, with the
// export's source file and line, written only while the messenger exists and its export logging is on
// and the log manager exists. Nothing of a message's body is written.
#pragma once

#include <cstdint>

constexpr const char* kExportSourceTracking = "msg_tracking";
constexpr const char* kExportSourceSystem = "msg_system";

bool MsgExportLoggingOn();
// "<name> - Return %d" with the result; answers the result.
int32_t MsgExportLogged(int32_t result, const char* source, int32_t line, const char* name);
// A record of the format with one integer.
void MsgExportLogf(const char* source, int32_t line, const char* format, int32_t value);
