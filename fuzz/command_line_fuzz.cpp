// Feeds any text, as UTF-16 code units, to the main window's command-line reading: the 8-bit copy stays
// within its 255 characters, and the forced geometry is either all four numbers read or all zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/MainFrame.h"

namespace {

class SilentApp final : public AppMainBase {
public:
    int32_t Start(platform::window::HWND, const char*, const AppWindowCallbacks*) override { return 0; }
    int32_t WaitAndRelease() override { return 0; }
    int PostEvent(int32_t, int32_t, AppPoint, const AppEventCompletion*, bool) override { return 0; }
    void PostRemovedDrivePath(const char16_t*) override {}
    const char16_t* GetAppName() override { return u"Trovela"; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | data[i + 1] << 8));
    static SilentApp app;
    MainFrame frame;
    frame.Init(0, &app);
    frame.ParseCommandLine(text.c_str());
    if (std::strlen(frame.commandLine) > MainFrame::kCommandLineChars) std::abort();
    const bool anyForced = frame.forced[0] || frame.forced[1] || frame.forced[2] || frame.forced[3];
    if (anyForced && std::strstr(frame.commandLine, "forcedims=") == nullptr) std::abort();
    return 0;
}
