// trovela_frame: the main window with a small application object of its own, until the navigator's
// application object runs in it. The object paints a test card into the panel at start and at every
// show, prints each event it gets ("event <code> <param> <x> <y>") and ends the program on a close
// (event 16) as the application does: by posting the exit message to the window. Any command line
// the navigator takes is read as the navigator reads it.
#include <cstdio>
#include <vector>

#include "app/AppMainBase.h"
#include "app/WinMain.h"
#include "app/program/GlobalObjects.h"
#include "platform/display/Panel.h"
#include "platform/window/MessageQueue.h"

namespace {

namespace win = platform::window;
namespace gdi = platform::display;

constexpr int32_t kEventClose = 16;
constexpr int32_t kEventRedraw = 7;

class FrameDemoApp final : public AppMainBase {
public:
    int32_t Start(win::HWND window, const char* commandLine, const AppWindowCallbacks*) override {
        m_window = window;
        Paint();
        std::printf("started \"%s\"\n", commandLine);
        std::fflush(stdout);
        return 0;
    }
    int32_t WaitAndRelease() override { return 0; }
    int PostEvent(int32_t code, int32_t param, AppPoint point, const AppEventCompletion*, bool) override {
        std::printf("event %d %d %d %d\n", code, param, point.x, point.y);
        std::fflush(stdout);
        if (code == kEventRedraw && m_window != win::kNoWindow) Paint();
        if (code == kEventClose && !m_ending) {
            m_ending = true;
            win::PostMessage(m_window, 1279, 0, 0);
        }
        return 0;
    }
    void PostRemovedDrivePath(const char16_t*) override {}
    const char16_t* GetAppName() override { return u"Trovela"; }

private:
    // Eight vertical bars of the primaries and their mixtures.
    void Paint() {
        const gdi::PanelConfig panel = gdi::CurrentPanel();
        static const uint16_t kBars[8] = {0xFFFF, 0xFFE0, 0x07FF, 0x07E0, 0xF81F, 0xF800, 0x001F, 0x0000};
        std::vector<uint16_t> pixels(size_t(panel.width) * size_t(panel.height));
        for (int32_t y = 0; y < panel.height; ++y)
            for (int32_t x = 0; x < panel.width; ++x)
                pixels[size_t(y) * size_t(panel.width) + size_t(x)] = kBars[(x * 8) / panel.width];
        gdi::WritePanelPixels(0, 0, panel.width, panel.height, pixels.data(), panel.width, false);
        gdi::NotifyFramePresented();
    }

    win::HWND m_window = win::kNoWindow;
    bool m_ending = false;
};

} // namespace

int main(int argc, char** argv) {
    ConstructGlobalObjects();
    static FrameDemoApp app;
    SetProgramApplication(&app);
    const std::u16string commandLine = CommandLineOfArguments(argc, argv);
    const int32_t result = WinMain(0, 0, commandLine.c_str(), 1);
    std::printf("result %d\n", result);
    return result == 0 ? 0 : result == 1 ? 1 : result == 8 ? 8 : 2;
}
