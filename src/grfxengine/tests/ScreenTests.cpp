// The panel on the desktop: frames presented through the display-backed manager reach the frame folder
// when headless and, under an X server of the test's own, an SDL window whose picture equals the panel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SurfaceMgrTestRig.h"
#include "grfxengine/GLSurfaceMgr.h"
#include "platform/display/Panel.h"
#include "platform/window/Screen.h"
#include "testsupport/TempDir.h"

// Handed to posix_spawn so the server starts with the test's own environment.
extern char** environ;

using namespace mgrtest;
namespace gdi = platform::display;
namespace win = platform::window;

namespace {

// Time limit in milliseconds, used for flushing the screen and for each wait on the X server's
// pipe.
constexpr uint32_t kFlushMs = 30000;

// An environment variable set for one test and restored afterwards.
class ScopedEnv {
public:
    // A null value removes the variable for the test's duration. The old value is copied into a
    // string because setenv may invalidate the pointer getenv returned.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        // Keeps a variable that was unset apart from one set to an empty string, so the destructor
        // restores the right state.
        m_had = old != nullptr;
        if (m_had) m_old = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// The size matches the window and picture of PresentStripes, so the panel can be compared pixel by
// pixel. The tests put the default configuration back at their end.
bool UseSmallPanel() {
    gdi::PanelConfig config;
    config.width = 64;
    config.height = 48;
    return gdi::SetPanel(config);
}

// The panel as RGB565, whatever its own layout.
std::vector<uint16_t> PanelAs565() {
    // The pixels are returned as read, without conversion; a panel that reports the 555 layout
    // fails the expectation below.
    std::vector<uint16_t> pixels;
    bool rgb555 = false;
    EXPECT_TRUE(gdi::ReadPanel(&pixels, nullptr, nullptr, &rgb555));
    EXPECT_FALSE(rgb555);
    return pixels;
}

// Presents a striped picture through a manager opened on a shown window; n frames.
void PresentStripes(int frames) {
    // The assertions here leave only this helper, not the calling test. Declaration order makes
    // the picture go first, then the manager, then the window it was opened on.
    TestWindow window(64, 48);
    GLSurfaceMgr mgr;
    ASSERT_EQ(mgr.OpenDisplay(window.handle, nullptr, 0), 0);
    std::unique_ptr<Surface> picture(mgr.CreateSizedSurface(64, 48));
    ASSERT_NE(picture, nullptr);
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 4; ++i) {
            // Four bands of 16 pixels fill the width of 64. The colours move one band per frame:
            // the leftmost is red in frame 0 and green in frame 1, so a stale frame cannot pass
            // for the last one.
            const Rect band{i * 16, 0, i * 16 + 16, 48};
            picture->FillRectColor(&band, colours[(i + f) % 4], 0, nullptr);
        }
        ASSERT_EQ(mgr.PresentSurface(picture.get(), 0), 0);
    }
    mgr.CloseDisplay();
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // Depends on the format set above: 64 * 48 pixels at 3 bytes make 9216.
    rgb->resize(PNG_IMAGE_SIZE(image));
    *width = image.width;
    *height = image.height;
    return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
}

// An X server of the test's own on a display number it picks itself; absent when Xvfb is missing.
class Xvfb {
public:
    // Starts the server and waits until it reports its display. Whatever fails on the way leaves
    // m_display empty, which the test takes as the sign to skip. If both candidates are
    // executable, the later one is used.
    Xvfb() {
        const char* const candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        const char* program = nullptr;
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) program = c;
        // With -displayfd the server picks a free display and writes its number to this pipe. The
        // child inherits the write end under the same descriptor number, which is why that number
        // can go on the command line.
        int ready[2];
        if (program == nullptr || pipe(ready) != 0) return;
        const std::string fd = std::to_string(ready[1]);
        const char* argv[] = {program, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child has no use for the read end, and its error output is discarded.
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Without closing the parent's copy, a server that dies early would not give end of file,
        // and the read loop would sit out the full time limit.
        close(ready[1]);
        if (spawned != 0) {
            // posix_spawn leaves the pid unspecified on failure; -1 keeps the destructor from
            // signalling some other process.
            m_pid = -1;
            close(ready[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        // Reads a byte at a time until the newline, end of file or the time limit; "7" and a
        // newline give ":7".
        pollfd wait{ready[0], POLLIN, 0};
        char c;
        while (poll(&wait, 1, int(kFlushMs)) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(ready[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~Xvfb() {
        // Waiting after the signal reaps the child, so no zombie process stays behind.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace

TEST(ScreenConcurrent, HeadlessWritesEveryPresentedFrameAsPng) {
    testsupport::TempDir frames;
    // The variables are set before StartScreen, whose result shows the mode that was chosen.
    ScopedEnv headless(win::kHeadlessVariable, "1");
    ScopedEnv folder(win::kFrameDirVariable, frames.Path().c_str());
    SettingsDevice settings;
    ASSERT_TRUE(UseSmallPanel());
    ASSERT_EQ(win::StartScreen(), win::ScreenMode::kHeadless);
    PresentStripes(3);
    // Flushing comes before the count and the file are looked at, so presented frames have reached
    // the folder.
    ASSERT_TRUE(win::FlushScreen(kFlushMs));
    EXPECT_GE(win::FramesWritten(), 3u);
    const std::vector<uint16_t> panel = PanelAs565();
    // File numbers start at 0, so with three frames written the last is frame_000002.png.
    const uint32_t last = win::FramesWritten() - 1;
    win::StopScreen();

    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06u.png", last);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ReadPng(frames.Path() + name, &rgb, &w, &h));
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 48u);
    for (size_t i = 0; i < panel.size(); ++i) {
        // Cuts 8-bit channels back to 565, so the low bits the writer filled in do not matter: 0,
        // 255, 0 gives 63 << 5 = 0x07E0.
        const uint16_t p = uint16_t((rgb[i * 3] >> 3) << 11 | (rgb[i * 3 + 1] >> 2) << 5 | rgb[i * 3 + 2] >> 3);
        ASSERT_EQ(p, panel[i]) << "pixel " << i;
    }
    gdi::SetPanel(gdi::PanelConfig{});
}

TEST(ScreenConcurrent, UnderAnXServerTheWindowShowsThePanel) {
    // Declared first and so destroyed last, after the screen has stopped and the variables are
    // restored.
    Xvfb server;
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb is missing or does not start";
    ScopedEnv display("DISPLAY", server.Display().c_str());
    // Without a Wayland display SDL has the private X server to open its window on, and clearing
    // the headless variable permits the windowed mode.
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv headless(win::kHeadlessVariable, nullptr);
    ScopedEnv folder(win::kFrameDirVariable, nullptr);
    SettingsDevice settings;
    ASSERT_TRUE(UseSmallPanel());
    ASSERT_EQ(win::StartScreen(), win::ScreenMode::kWindowed);
    PresentStripes(2);
    ASSERT_TRUE(win::FlushScreen(kFlushMs));
    std::vector<uint16_t> shown;
    int32_t w = 0, h = 0;
    // Read back while the screen is still running, before StopScreen.
    ASSERT_TRUE(win::ReadBackScreen(&shown, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(shown, PanelAs565());
    win::StopScreen();
    gdi::SetPanel(gdi::PanelConfig{});
}
