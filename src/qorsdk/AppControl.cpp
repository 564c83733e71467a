#include "qorsdk/AppControl.h"

#include <sys/stat.h>

#include <cstring>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgHeader.h"
#include "dqorutil/ProgramDirectory.h"
#include "msg/MsgExportLog.h"
#include "msg/MsgSystem.h"
#include "msg/SdkCore.h"
#include "platform/kernel/Clock.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "qorsdk/MsgStartUp.h"

namespace win = platform::window;

namespace {

constexpr const char* kSource = "msgguictl";
constexpr uint32_t kIdGuiMode = 0xF1000801;
constexpr uint32_t kIdWindowMode = 0xF1000802;
constexpr uint32_t kModeMessageBytes = 20;
constexpr uint32_t kModeOffset = 16;
// The class is the program's name followed by " WndCls" and the title is that name, so the class
// alone decides which window is the navigator's.
constexpr const char* kWindowClass = "Trovela WndCls";
constexpr const char16_t* kWindowTitle = u"Trovela";
// The handheld's "Trovela.exe".
constexpr const char* kProgramFile = "trovela";
constexpr int32_t kExitWaits = 7;
constexpr uint32_t kExitPauseMs = 1000;
// "+12": a separator, the program's file name and the terminator must fit behind the folder.
constexpr size_t kFolderRoom = 12;
// An extra must leave room for its space, the terminator and a margin the command line keeps.
constexpr size_t kExtraRoom = 6;

void RealPause(uint32_t milliseconds) {
    platform::Sleep(milliseconds);
}

AppControlPause g_pause = &RealPause;
AppControlLaunch g_launch = &LaunchProgram;

int32_t SendMode(uint32_t id, int32_t mode, int32_t destination) {
    uint8_t m[kModeMessageBytes] = {};
    MsgHeader(id, -1).Write(m);
    msgwire::PutI32(m + kModeOffset, mode);
    MessengerPort* messenger = SdkCore::GetMessenger();
    return messenger ? messenger->Send(m, sizeof m, destination) : 0;
}

bool WindowThere() {
    return QOR_GetTrovelaWindow() != 0;
}

// Looks before each pause; true when the window is gone.
bool WaitForWindowToGo() {
    for (int32_t i = 0; i < kExitWaits; ++i) {
        if (!WindowThere()) return true;
        g_pause(kExitPauseMs);
    }
    return !WindowThere();
}

bool HostFolderExists(const char* folder) {
    struct stat s{};
    return stat(folder, &s) == 0 && S_ISDIR(s.st_mode);
}

bool EndsInSeparator(const char* text, size_t length) {
    return length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\');
}

} // namespace

void SetAppControlPause(AppControlPause pause) {
    g_pause = pause ? pause : &RealPause;
}

void SetAppControlLaunch(AppControlLaunch launch) {
    g_launch = launch ? launch : &LaunchProgram;
}

int32_t Msg_SendGuiMode(int32_t mode, int32_t destination) {
    return MsgExportLogged(SendMode(kIdGuiMode, mode, destination), kSource, __LINE__, "Msg_SendGuiMode");
}

int32_t Msg_SendWindowMode(int32_t mode, int32_t destination) {
    return MsgExportLogged(SendMode(kIdWindowMode, mode, destination), kSource, __LINE__,
                           "Msg_SendWindowMode");
}

int32_t QOR_StartTrovela(const char* folder, int32_t show) {
    return MsgExportLogged(QOR_StartTrovelaEx(folder, show, 0, 0, nullptr, nullptr, 0), kSource, __LINE__,
                           "QOR_StartTrovela");
}

int32_t QOR_StartTrovelaEx(const char* folder, int32_t show, int32_t, int32_t, const char* first,
                           const char* second, uint8_t sip) {
    Initialize_Qorsdk();
    // The checks run in this order and the last failing one gives the code; without a folder nothing
    // else is looked at.
    int32_t result = 0;
    if (QOR_GetTrovelaWindow() != 0) result = kStartAlreadyRunning;
    if (folder == nullptr) return MsgExportLogged(kStartNoFolder, kSource, __LINE__, "QOR_StartTrovelaEx");
    const size_t folderLength = std::strlen(folder);
    if (folderLength + kFolderRoom >= size_t(kStartPathBytes)) result = kStartFolderTooLong;
    if (!HostFolderExists(folder)) result = kStartNoSuchFolder;
    if (result != 0) return MsgExportLogged(result, kSource, __LINE__, "QOR_StartTrovelaEx");

    char path[kStartPathBytes] = {};
    std::memcpy(path, folder, folderLength);
    size_t at = folderLength;
    if (!EndsInSeparator(folder, folderLength)) path[at++] = '/';
    std::memcpy(path + at, kProgramFile, std::strlen(kProgramFile) + 1);

    char line[kStartCommandLineBytes] = {};
    std::strcpy(line, show != 0 ? "Show " : "Hide ");
    if (sip != 0) std::strcat(line, " SIPControl ");
    if (first != nullptr) {
        if (std::strlen(first) + std::strlen(line) + kExtraRoom >= size_t(kStartCommandLineBytes)) {
            result = kStartExtraTooLong;
        } else {
            std::strcat(line, first);
            std::strcat(line, " ");
        }
    }
    if (second != nullptr && result == 0) {
        if (std::strlen(second) + std::strlen(line) + kExtraRoom >= size_t(kStartCommandLineBytes))
            result = kStartExtraTooLong;
        else
            std::strcat(line, second);
    }
    if (result == 0) result = g_launch(line, nullptr, path);
    return MsgExportLogged(result, kSource, __LINE__, "QOR_StartTrovelaEx");
}

int32_t QOR_ExitTrovela(int32_t exitFlag) {
    if (Msg_IsConnected() > 0) {
        Msg_SendAppExit(exitFlag, -1);
        WaitForWindowToGo();
    }
    const intptr_t window = QOR_GetTrovelaWindow();
    if (window != 0) win::PostMessage(win::HWND(window), win::kWmClose, 0, 0);
    const int32_t result = WaitForWindowToGo() ? 0 : -1;
    return MsgExportLogged(result, kSource, __LINE__, "QOR_ExitTrovela");
}

intptr_t QOR_GetTrovelaWindow() {
    const win::HWND window = win::FindWindow(kWindowClass, kWindowTitle);
    MsgExportLogged(int32_t(window), kSource, __LINE__, "QOR_GetTrovelaWindow");
    return intptr_t(window);
}

int32_t QOR_HasTrovelaStarted() {
    return MsgExportLogged(QOR_GetTrovelaWindow() != 0 ? 1 : 0, kSource, __LINE__, "QOR_HasTrovelaStarted");
}
