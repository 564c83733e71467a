#include "msg/MsgExportLog.h"

#include <cstdio>

#include "LiveMsg/MessengerPort.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "msg/SdkCore.h"

namespace {

constexpr const char* kCategory = "sdkmessage";
constexpr size_t kFormatBytes = 128;

} // namespace

bool MsgExportLoggingOn() {
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger != nullptr && messenger->ExportLogging() && GetLogMgr() != nullptr;
}

void MsgExportLogf(const char* source, int32_t line, const char* format, int32_t value) {
    if (!MsgExportLoggingOn()) return;
    CLogMgr* log = GetLogMgr();
    log->Printf(log->FindOrAddCategory(kCategory), kLogInfo, source, line, format, int(value));
}

int32_t MsgExportLogged(int32_t result, const char* source, int32_t line, const char* name) {
    if (!MsgExportLoggingOn()) return result;
    char format[kFormatBytes];
    std::snprintf(format, sizeof format, "%s - Return %%d", name);
    MsgExportLogf(source, line, format, result);
    return result;
}
