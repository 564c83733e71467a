// The navigator run in this process, as its program tests and the session tool run it: a device holding
// the installed content (a temporary one, or a given folder), a program folder of the run's own that
// links the built program's files (so no settings file an earlier run left beside the program skips the
// first start), a headless window (or the desktop one), and questions asked on the program's UI thread,
// which makes and destroys everything they look at. Free of any test framework; header only, so that
// whoever includes it links the application as its own target does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/AppContainerRoot.h"
#include "app/MainFrame.h"
#include "app/QorAppContainer.h"
#include "app/WinMain.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Screen.h"
#include "platform/window/ScreenScript.h"
#include "platform/window/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "widgets/QorListBox.h"
#include "widgets/QorWidget.h"

namespace testsupport {

class ProgramRun {
public:
    static constexpr int kGenerousMs = 120000;
    // How often a condition is asked again while it does not hold.
    static constexpr int kAskEveryMs = 100;
    // The longest a question waits for the UI thread's answer.
    static constexpr int kAnswerMs = 60000;
    // The settings of a start past the first run, with the day map whatever the hour (the map's style
    // follows the sun at the position, so pictures would depend on when the run takes place). Lines
    // appended to it belong to its last section, "Application".
    static constexpr const char* kFirstStartDone =
        "[User Settings]\n\"DayNightMode\"=0\n"
        "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n";

    // programFolder: where the built program's files are; deviceRoot: a device of the caller's, else a
    // temporary one.
    explicit ProgramRun(std::string programFolder, std::string deviceRoot = std::string())
        : m_programSource(std::move(programFolder)) {
        if (deviceRoot.empty()) {
            m_ownDevice.emplace();
            m_devicePath = m_ownDevice->Path();
        } else {
            m_devicePath = std::move(deviceRoot);
        }
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() {
        Close();
        if (!m_prepared) return;
        platform::fs::SetProgramHostFolder("");
        platform::window::SetInstanceFolder("");
        for (const char* name : {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR",
                                 "TROVELA_DEVICE_ROOT", platform::window::kInputScriptVariable})
            unsetenv(name);
    }

    const std::string& DevicePath() const { return m_devicePath; }
    std::string DeviceFile(const std::string& name) const { return m_devicePath + "/" + name; }
    const std::string& FramesPath() const { return m_frames.Path(); }
    const std::string& Folder() const { return m_folder; }

    // The content tool installs a content folder into the device; "" or what went wrong.
    std::string Install(const std::string& contentTool, const std::string& content) {
        ChildProcess install;
        if (!install.Start(contentTool, {"install", content, m_devicePath}))
            return "the content tool did not start";
        const int status = install.WaitForExit(kGenerousMs);
        if (status != 0) return "content install: " + std::to_string(status) + install.Output();
        return std::string();
    }

    // The position the program last knew, in both save folders a data set may use.
    void WriteLastPosition(const char* latitude, const char* longitude) {
        for (const char* save : {"trovela/save", "trovela/EU/save"}) {
            std::filesystem::create_directories(DeviceFile(save));
            std::ofstream last(DeviceFile(std::string(save) + "/gpssave.dat"), std::ios::binary);
            last << "Latitude=" << latitude << "\r\nLongitude=" << longitude
                 << "\r\nUTCDate=191226\r\nUTCTime=120000\r\nHeading=0.000000\r\n";
        }
    }

    // The environment and the program folder; the program is this process's application. Headless,
    // each frame goes to FramesPath() when writeFrames; keepPresented keeps the last presented frame
    // for WritePresented.
    void Prepare(bool headless = true, bool writeFrames = true, bool keepPresented = false) {
        namespace fs = std::filesystem;
        fs::permissions(m_runtime.Path(), fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        platform::window::SetInstanceFolder(m_runtime.Path());
        if (headless) setenv("TROVELA_HEADLESS", "1", 1);
        if (writeFrames) setenv("TROVELA_FRAME_DIR", m_frames.Path().c_str(), 1);
        // The screen keeps the presented frame while an input script runs: an empty one keeps it.
        if (keepPresented) {
            std::ofstream(m_runtime.File("no-input.txt")) << "# no scripted input\n";
            setenv(platform::window::kInputScriptVariable, m_runtime.File("no-input.txt").c_str(), 1);
        }
        setenv("TROVELA_DEVICE_ROOT", m_devicePath.c_str(), 1);
        platform::fs::SetDeviceRoot(m_devicePath);
        // Its name is the built program's, so that every run in this process sees the same device path.
        m_folder = m_programFolder.File(fs::path(m_programSource).filename().string());
        fs::create_directory(m_folder);
        for (const auto& entry : fs::directory_iterator(m_programSource)) {
            const std::string name = entry.path().filename().string();
            if (name != "user.cfg" && name != "user_ro.cfg")
                fs::create_symlink(entry.path(), m_folder + "/" + name);
        }
        platform::fs::SetProgramHostFolder(m_folder);
        SetProgramApplication(&QorAppContainer::Instance());
        m_prepared = true;
    }

    // The user's settings file the program starts from (after Prepare).
    void WriteUserSettings(const std::string& text) { std::ofstream(m_folder + "/user.cfg") << text; }

    void Start() {
        m_result = -1;
        m_program = std::thread([this] { m_result = WinMain(0, 0, u"", 1); });
    }
    // The program's status once it ended by itself or by a close.
    int32_t Stop() {
        if (m_program.joinable()) m_program.join();
        return m_result;
    }
    int32_t Close() {
        if (m_program.joinable()) platform::window::PostMessage(Window(), platform::window::kWmClose, 0, 0);
        return Stop();
    }
    int32_t Result() const { return m_result; }
    bool Running() const { return m_program.joinable() && m_result == -1; }

    // Runs the step on the program's UI thread, in the completion of a repaint posted to the program,
    // and waits for it (bounded): 1 it ran and answered true, 0 false, -1 the post was refused or not
    // answered (the program starting or ending).
    int AskOnUi(const std::function<bool(AppContainerRoot*)>& step) {
        struct Ask {
            std::function<bool(AppContainerRoot*)> step;
            std::promise<int> answer;
        };
        auto ask = std::make_shared<Ask>();
        ask->step = step;
        std::future<int> answer = ask->answer.get_future();
        const AppEventCompletion completion{[](int32_t status, void* data) {
                                                auto* held = static_cast<std::shared_ptr<Ask>*>(data);
                                                int result = -1;
                                                if (status == kAppEventHandled) {
                                                    AppContainerRoot* root =
                                                        QorAppContainer::Instance().Root();
                                                    result = root != nullptr && (*held)->step(root) ? 1 : 0;
                                                }
                                                (*held)->answer.set_value(result);
                                                delete held;
                                            },
                                            new std::shared_ptr<Ask>(ask)};
        QorAppContainer::Instance().PostEvent(AppCode::kRepaint, 0, AppPoint{}, &completion, false);
        if (answer.wait_for(std::chrono::milliseconds(kAnswerMs)) != std::future_status::ready) return -1;
        return answer.get();
    }

    // Asks the program's UI thread (real time, up to timeoutMs) until the condition holds on its root.
    bool WaitFor(const std::function<bool(AppContainerRoot*)>& condition, int timeoutMs = kGenerousMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        do {
            if (m_result != -1) return false;
            if (AskOnUi(condition) == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(kAskEveryMs));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    static std::string TopName(AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(true);
        return top != nullptr ? top->Name().GetNarrowText() : std::string();
    }
    bool WaitForPage(const std::string& name, int timeoutMs = kGenerousMs) {
        return WaitFor([&](AppContainerRoot* root) { return TopName(root) == name; }, timeoutMs);
    }

    platform::window::HWND Window() { return platform::window::FindWindow("Trovela WndCls", u"Trovela"); }
    void Press(int32_t x, int32_t y) {
        const intptr_t point = intptr_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
        platform::window::PostMessage(Window(), platform::window::kWmLButtonDown, 1, point);
        platform::window::PostMessage(Window(), platform::window::kWmLButtonUp, 0, point);
    }
    void Type(char16_t unit) { platform::window::PostMessage(Window(), platform::window::kWmChar, unit, 0); }
    void Key(uint32_t code) {
        platform::window::PostMessage(Window(), platform::window::kWmKeyDown, code, 0);
        platform::window::PostMessage(Window(), platform::window::kWmKeyUp, code, 0);
    }
    // The centre of a widget of the top dialog (of a row of a list when row is 0 or more) once it is
    // there (up to timeoutMs): false when it never came, or the list never had that row.
    bool FindWidgetCentre(const char16_t* name, int32_t row, int32_t* x, int32_t* y,
                          int timeoutMs = kGenerousMs) {
        return WaitFor(
            [&](AppContainerRoot* root) {
                QorWidget* top = root->GetTopDialog(true);
                CWideString wanted;
                wanted.Assign(name);
                QorWidget* widget = top != nullptr ? top->FindChild(wanted, true) : nullptr;
                if (widget == nullptr) return false;
                ShortRect r = widget->GetAbsoluteRect();
                // On the panel, whatever group holds it; a row's rectangle is the list's own, across its
                // width.
                if (row >= 0) {
                    // Only a list box places rows by its own rectangle (a grid is no list box).
                    auto* list = dynamic_cast<QorListBox*>(widget);
                    if (list == nullptr || row >= widget->GetRowCount()) return false;
                    const ShortRect rowRect = list->RowRect(row);
                    r = ShortRect{r.left, int16_t(r.top + rowRect.top), r.right,
                                  int16_t(r.top + rowRect.bottom)};
                }
                *x = (r.left + r.right) / 2;
                *y = (r.top + r.bottom) / 2;
                return true;
            },
            timeoutMs);
    }
    // Presses the centre of a widget of the top dialog (a row of a list when row is 0 or more).
    bool PressWidget(const char16_t* name, int32_t row = -1, int timeoutMs = kGenerousMs) {
        int32_t x = 0, y = 0;
        const bool found = FindWidgetCentre(name, row, &x, &y, timeoutMs);
        if (found) Press(x, y);
        return found;
    }

    // The last presented frame as a PNG (after every announced frame was shown), with keepPresented.
    bool WritePresented(const std::string& path) {
        platform::window::FlushScreen(kGenerousMs);
        return platform::window::WritePresentedPng(path);
    }

    // The settings file the program wrote, or "".
    std::string UserSettings() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_programFolder.Path()))
            if (entry.path().filename() == "user.cfg") {
                std::ifstream in(entry.path());
                std::stringstream text;
                text << in.rdbuf();
                return text.str();
            }
        return std::string();
    }
    // The newest frame the program wrote, or "".
    std::string NewestFrame() {
        std::string newest;
        for (const auto& entry : std::filesystem::directory_iterator(m_frames.Path()))
            if (entry.path().extension() == ".png" && entry.path().string() > newest)
                newest = entry.path().string();
        return newest;
    }

private:
    std::string m_programSource;
    std::optional<TempDir> m_ownDevice;
    std::string m_devicePath;
    TempDir m_frames, m_runtime, m_programFolder;
    std::string m_folder; // the program folder
    std::thread m_program;
    std::atomic<int32_t> m_result{-1};
    bool m_prepared = false;
};

} // namespace testsupport
