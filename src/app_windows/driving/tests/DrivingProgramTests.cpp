// The navigator after its first start: the program in this process on a headless window of a temporary
// device holding the installed content opens on a driving document.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/AppContainerRoot.h"
#include "app/MainFrame.h"
#include "app/QorAppContainer.h"
#include "app/WinMain.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/driving/NavDlg.h"
#include "platform/fs/DeviceFiles.h"
#include "platform/window/Instance.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TempDir.h"
#include "widgets/QorWidget.h"

namespace {

namespace win = platform::window;

constexpr int kGenerousMs = 120000;

class DrivingProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ChildProcess install;
        ASSERT_TRUE(install.Start(
            CONTENT_PATH, {"install", std::string(TROVELA_SOURCE_DIR) + "/content", m_device.Path()}));
        ASSERT_EQ(install.WaitForExit(kGenerousMs), 0) << install.Output();
        std::filesystem::permissions(m_runtime.Path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        win::SetInstanceFolder(m_runtime.Path());
        setenv("TROVELA_HEADLESS", "1", 1);
        setenv("TROVELA_FRAME_DIR", m_frames.Path().c_str(), 1);
        setenv("TROVELA_DEVICE_ROOT", m_device.Path().c_str(), 1);
        platform::fs::SetDeviceRoot(m_device.Path());
        m_folder = m_programFolder.File(std::filesystem::path(TROVELA_PROGRAM_FOLDER).filename().string());
        std::filesystem::create_directory(m_folder);
        for (const auto& entry : std::filesystem::directory_iterator(TROVELA_PROGRAM_FOLDER)) {
            const std::string name = entry.path().filename().string();
            if (name != "user.cfg" && name != "user_ro.cfg")
                std::filesystem::create_symlink(entry.path(), m_folder + "/" + name);
        }
        // The first start is done.
        std::ofstream user(m_folder + "/user.cfg");
        user << "[Application]\n\"LanguageWizardFirstRun\"=0\n\"HomeScreenUseFirstRun\"=0\n";
        user.close();
        platform::fs::SetProgramHostFolder(m_folder);
        RegisterDrivingScreen();
        SetProgramApplication(&QorAppContainer::Instance());
    }
    void TearDown() override {
        if (m_program.joinable()) {
            win::PostMessage(Window(), win::kWmClose, 0, 0);
            m_program.join();
        }
        platform::fs::SetProgramHostFolder("");
        win::SetInstanceFolder("");
        for (const char* name :
             {"XDG_RUNTIME_DIR", "TROVELA_HEADLESS", "TROVELA_FRAME_DIR", "TROVELA_DEVICE_ROOT"})
            unsetenv(name);
    }
    bool WaitFor(const std::function<bool(AppContainerRoot*)>& condition) {
        for (int i = 0; i < 1200; ++i) {
            if (m_result != -1) return false;
            AppContainerRoot* root = QorAppContainer::Instance().Root();
            if (root != nullptr && condition(root)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    win::HWND Window() { return win::FindWindow("Trovela WndCls", u"Trovela"); }

    testsupport::TempDir m_device, m_runtime, m_frames, m_programFolder;
    std::string m_folder;
    std::thread m_program;
    std::atomic<int32_t> m_result{-1};
};

TEST_F(DrivingProgramTest, AfterTheFirstStartTheProgramOpensOnTheDrivingScreen) {
    m_program = std::thread([this] { m_result = WinMain(0, 0, u"", 1); });
    std::string first;
    ASSERT_TRUE(WaitFor([&](AppContainerRoot* root) {
        // The home screen, then the second home screen (the start menu) over it.
        QorWidget* bottom = root->DialogAt(0);
        if (bottom == nullptr || root->DialogCount() < 2) return false;
        first = bottom->Name().GetNarrowText();
        return true;
    }));
    EXPECT_EQ(first.rfind("navdlg_", 0), 0u) << first;
    // Its show handler bound it: the driving screen object holds it.
    ASSERT_TRUE(WaitFor([](AppContainerRoot* root) {
        NavDlg* dlg = NavDlg::Peek();
        return dlg != nullptr && dlg->Dialog() == root->DialogAt(0);
    }));
    win::PostMessage(Window(), win::kWmClose, 0, 0);
    m_program.join();
    EXPECT_EQ(m_result.load(), 0);
}

} // namespace
