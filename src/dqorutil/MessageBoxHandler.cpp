#include "dqorutil/MessageBoxHandler.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr char16_t kFirstNonAscii = 0x80;
constexpr char kUnprintable = '?';

// Standard error takes 8-bit text; characters outside ASCII are marked rather than converted, since the
// text converter sits above this fallback.
void WriteAsAscii(const char16_t* text, FILE* out) {
    for (const char16_t* c = text; c && *c; ++c)
        std::fputc(*c < kFirstNonAscii ? char(*c) : kUnprintable, out);
}

class StdErrMessageBox final : public MessageBoxHandler {
public:
    int Show(const char16_t* text, const char* title, uint32_t type) override {
        if (title && *title) std::fprintf(stderr, "%s: ", title);
        WriteAsAscii(text, stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        const uint32_t buttons = type & kButtonsMask;
        const bool hasCancel =
            buttons == kButtonsOkCancel || buttons == kButtonsYesNoCancel || buttons == kButtonsRetryCancel;
        return hasCancel ? kAnswerCancel : kAnswerOk;
    }

    // No message loop runs here yet; whoever asked for a fatal message ends the program itself.
    void PostQuit(int) override {}
};

StdErrMessageBox g_default;
std::atomic<MessageBoxHandler*> g_handler{nullptr};

} // namespace

void SetMessageBoxHandler(MessageBoxHandler* handler) {
    g_handler.store(handler);
}

MessageBoxHandler& CurrentMessageBoxHandler() {
    MessageBoxHandler* handler = g_handler.load();
    return handler ? *handler : g_default;
}
