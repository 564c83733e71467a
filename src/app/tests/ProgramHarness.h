// The navigator run in a test's own process, as its program tests run it: a temporary device holding
// the installed content, a program folder of the run's own that links the built program's files (so no
// settings file an earlier run left beside the program skips the first start), a headless window, and
// questions asked on the program's UI thread, which makes and destroys everything they look at.
// A test target that includes it defines CONTENT_PATH, TROVELA_SOURCE_DIR and TROVELA_PROGRAM_FOLDER.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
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
#include "platform/window/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "widgets/QorListBox.h"
#include "widgets/QorWidget.h"

namespace apptest {

class ProgramHarness {
public:
    static constexpr int kGenerousMs = 120000;
    // The settings of a start past the first run.
    static constexpr const char* kFirstStartDone =
        "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n";

    static std::string SourceContent() { return std::string(TROVELA_SOURCE_DIR) + "/content"; }

    ProgramHarness() = default;
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;
    ~ProgramHarness() {
        Close();
        if (!m_prepared) return;
        platform::fs::SetProgramHostFolder("");
        platform::window::SetInstanceFolder("");
        for (const char* name : {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }

    // The content tool installs a content folder into the device.
    ::testing::AssertionResult Install(const std::string& content = SourceContent()) {
        testsupport::ChildProcess install;
        if (!install.Start(CONTENT_PATH, {"install", content, device.Path()}))
            return ::testing::AssertionFailure() << "the content tool did not start";
        const int status = install.WaitForExit(kGenerousMs);
        if (status != 0) return ::testing::AssertionFailure() << "content install: " << status << install.Output();
        return ::testing::AssertionSuccess();
    }

    // The position the program last knew, in both save folders a data set may use.
    void WriteLastPosition(const char* latitude, const char* longitude) {
        for (const char* save : {"trovela/save", "trovela/EU/save"}) {
            std::filesystem::create_directories(device.File(save));
            std::ofstream last(device.File(std::string(save) + "/gpssave.dat"), std::ios::binary);
            last << "Latitude=" << latitude << "\r\nLongitude=" << longitude
                 << "\r\nUTCDate=191226\r\nUTCTime=120000\r\nHeading=0.000000\r\n";
        }
    }

    // The headless environment and the program folder; the program is this process's application.
    void Prepare() {
        namespace fs = std::filesystem;
        fs::permissions(m_runtime.Path(), fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        platform::window::SetInstanceFolder(m_runtime.Path());
        setenv("TROVELA_HEADLESS", "1", 1);
        setenv("TROVELA_FRAME_DIR", frames.Path().c_str(), 1);
        setenv("TROVELA_DEVICE_ROOT", device.Path().c_str(), 1);
        platform::fs::SetDeviceRoot(device.Path());
        // Its name is the built program's, so that every run in this process sees the same device path.
        folder = m_programFolder.File(fs::path(TROVELA_PROGRAM_FOLDER).filename().string());
        fs::create_directory(folder);
        for (const auto& entry : fs::directory_iterator(TROVELA_PROGRAM_FOLDER)) {
            const std::string name = entry.path().filename().string();
            if (name != "user.cfg" && name != "user_ro.cfg") fs::create_symlink(entry.path(), folder + "/" + name);
        }
        platform::fs::SetProgramHostFolder(folder);
        SetProgramApplication(&QorAppContainer::Instance());
        m_prepared = true;
    }

    // The user's settings file the program starts from (after Prepare).
    void WriteUserSettings(const std::string& text) { std::ofstream(folder + "/user.cfg") << text; }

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

    // Asks the program's UI thread (real time, bounded) until the condition holds on its root: the
    // condition runs there, in the completion of a repaint posted to the program (a refused post, the
    // program starting or ending, is asked again).
    bool WaitFor(const std::function<bool(AppContainerRoot*)>& condition) {
        struct Ask {
            const std::function<bool(AppContainerRoot*)>* condition = nullptr;
            std::promise<int> answer; // 1 it holds, 0 not, -1 the post was refused
        };
        for (int i = 0; i < 1200; ++i) {
            if (m_result != -1) return false;
            auto ask = std::make_shared<Ask>();
            ask->condition = &condition;
            std::future<int> answer = ask->answer.get_future();
            const AppEventCompletion completion{[](int32_t status, void* data) {
                                                    auto* held = static_cast<std::shared_ptr<Ask>*>(data);
                                                    int result = -1;
                                                    if (status == kAppEventHandled) {
                                                        AppContainerRoot* root = QorAppContainer::Instance().Root();
                                                        result = root != nullptr && (*(*held)->condition)(root) ? 1 : 0;
                                                    }
                                                    (*held)->answer.set_value(result);
                                                    delete held;
                                                },
                                                new std::shared_ptr<Ask>(ask)};
            QorAppContainer::Instance().PostEvent(AppCode::kRepaint, 0, AppPoint{}, &completion, false);
            if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return false;
            if (answer.get() == 1) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    static std::string TopName(AppContainerRoot* root) {
        QorWidget* top = root->GetTopDialog(false);
        return top != nullptr ? top->Name().GetNarrowText() : std::string();
    }
    bool WaitForPage(const std::string& name) {
        return WaitFor([&](AppContainerRoot* root) { return TopName(root) == name; });
    }

    platform::window::HWND Window() { return platform::window::FindWindow("Trovela WndCls", u"Trovela"); }
    void Press(int32_t x, int32_t y) {
        const intptr_t point = intptr_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF));
        platform::window::PostMessage(Window(), platform::window::kWmLButtonDown, 1, point);
        platform::window::PostMessage(Window(), platform::window::kWmLButtonUp, 0, point);
    }
    // Presses the centre of a widget of the top dialog (a row of a list when row is 0 or more).
    bool PressWidget(const char16_t* name, int32_t row = -1) {
        int32_t x = 0, y = 0;
        const bool found = WaitFor([&](AppContainerRoot* root) {
            QorWidget* top = root->GetTopDialog(false);
            CWideString wanted;
            wanted.Assign(name);
            QorWidget* widget = top != nullptr ? top->FindChild(wanted, true) : nullptr;
            if (widget == nullptr) return false;
            ShortRect r = widget->GetRect();
            // A row's rectangle is the list's own, across its width.
            if (row >= 0) {
                const ShortRect rowRect = static_cast<QorListBox*>(widget)->RowRect(row);
                r = ShortRect{r.left, int16_t(r.top + rowRect.top), r.right, int16_t(r.top + rowRect.bottom)};
            }
            x = (r.left + r.right) / 2;
            y = (r.top + r.bottom) / 2;
            return true;
        });
        if (found) Press(x, y);
        return found;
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
        for (const auto& entry : std::filesystem::directory_iterator(frames.Path()))
            if (entry.path().extension() == ".png" && entry.path().string() > newest) newest = entry.path().string();
        return newest;
    }

    testsupport::TempDir device, frames;
    std::string folder; // the program folder

private:
    testsupport::TempDir m_runtime, m_programFolder;
    std::thread m_program;
    std::atomic<int32_t> m_result{-1};
    bool m_prepared = false;
};

} // namespace apptest
