/*
 * Formats each message on the caller's stack and passes it to the installed sink, or to a default
 * one while none is installed. The default shows fatal messages and warnings through the same
 * message box call, differing only in the fatal flag, and sends log lines to the utility module's
 * log manager.
 */
#include "grid/GridMessages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/EncodingConversion.h"

namespace {

constexpr const char* kCaption = "Trovela";
constexpr uint32_t kMessageBytes = 256;
constexpr int32_t kLogCategory = CLogMgr::kCategoryGeneral;
constexpr uint32_t kLogLevel = kLogError;

class DefaultSink final : public GridMessageSink {
public:
    void Fatal(const char* text) override { Show(text, true); }
    void Warning(const char* text) override { Show(text, false); }

    // Only while the utility module is up: a log line neither starts the module nor waits for a start
    // under way on another thread.
    void Log(const char* text) override {
        DQorUtil& module = DQorUtil::Instance();
        if (!module.IsInitialised()) return;
        if (CLogMgr* log = module.GetLogMgr())
            log->Printf(kLogCategory, kLogLevel, __FILE__, __LINE__, "%s", text);
    }

private:
    static void Show(const char* text, bool fatal) {
        char16_t wide[kMessageBytes];
        // A text that does not convert still brings up the box, with an empty string instead of
        // uninitialised characters.
        if (!NarrowToWide(text, -1, wide, int32_t(kMessageBytes))) wide[0] = 0;
        DQorUtil::Instance().ShowMessageBox(wide, fatal, kCaption, DQorUtil::kMessageExclamation, true);
    }
};

DefaultSink g_defaultSink;
std::atomic<GridMessageSink*> g_sink{nullptr};

} // namespace

void SetGridMessageSink(GridMessageSink* sink) {
    // Pairs with the acquire load in CurrentGridMessageSink, so a thread that sees the new pointer
    // also sees the sink fully built. The previous sink is not deleted.
    g_sink.store(sink, std::memory_order_release);
}

GridMessageSink& CurrentGridMessageSink() {
    GridMessageSink* sink = g_sink.load(std::memory_order_acquire);
    return sink ? *sink : g_defaultSink;
}

void GridFatalMessage(const char* format, ...) {
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    // A longer text is cut to 255 characters and its terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CurrentGridMessageSink().Fatal(text);
}

void GridWarningMessage(const char* format, ...) {
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CurrentGridMessageSink().Warning(text);
}

void GridLogMessage(const char* format, ...) {
    char text[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CurrentGridMessageSink().Log(text);
}
