// A client program of the SDK, linking libtrovelasdk only: it starts the library with Msg_StartUp on a
// client settings folder and talks to the running navigator.
//
// Usage: sdkclient [--port <p>] [--wait <s>] [--timeout <s>] [--settings <folder>] <command>
//   status                       prints "started <n> connected <n>" once linked (or after --wait)
//   watch <id>... [--count <n>]  subscribes to each id with -1 and prints "event 0x<id> <name> <v1> <v2>"
//                                per event until --count events came or --timeout passed
// Without --settings a folder of its own is written (ConnectionInfo0: SDK, 127.0.0.1, port 9878 or
// --port). Prints "state <s> connection 0x<id>" per status change. Exit status 0, 1 when the link or
// the events did not come in time, 2 on bad usage.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigStore.h"
#include "msg/MsgApi.h"
#include "msg/MsgNames.h"
#include "msg/MsgOptions.h"
#include "msg/MsgTracking.h"
#include "platform/fs/DeviceFiles.h"
#include "qorsdk/MsgStartUp.h"

namespace {

constexpr int kUsage = 2;
constexpr const char* kDeviceSettingsFolder = "/";
constexpr int kDefaultPort = 9878;
constexpr int kDefaultWaitSeconds = 10;
constexpr int kDefaultTimeoutSeconds = 30;
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr uint32_t kNameBytes = 64;

std::atomic<int> g_loggedIn{0};
std::atomic<long> g_events{0};

void OnStatus(int32_t state, int32_t id) {
    std::printf("state %d connection 0x%08X\n", int(state), unsigned(id));
    std::fflush(stdout);
    if (state == 1) g_loggedIn = 1;
}

int OnEvent(const uint8_t* message, uint32_t length) {
    if (message == nullptr || length < 16) return 0;
    const uint32_t id = uint32_t(message[0]) | uint32_t(message[1]) << 8 | uint32_t(message[2]) << 16 |
                        uint32_t(message[3]) << 24;
    int32_t a = 0, b = 0;
    if (id == MSG_ID_TruckWarning)
        Msg_GetTruckWarning(message, length, &a);
    else if (!Msg_GetRoutingEvent(message, length, &a, &b) && !Msg_GetGenericEvent(message, length, &a, &b) &&
             !Msg_GetSpeedLimitEvent(message, length, &a, &b) && !Msg_GetTruckAlert(message, length, &a, &b))
        return 0;
    char name[kNameBytes];
    MsgIdToName(id, name, sizeof name);
    std::printf("event 0x%08X %s %d %d\n", unsigned(id), name, int(a), int(b));
    std::fflush(stdout);
    ++g_events;
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: sdkclient [--port <p>] [--wait <s>] [--timeout <s>] [--settings <folder>] "
                         "status | watch <id>... [--count <n>]\n");
    return kUsage;
}

bool Until(const std::atomic<int>& flag, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int port = kDefaultPort, waitSeconds = kDefaultWaitSeconds, timeoutSeconds = kDefaultTimeoutSeconds;
    long count = -1;
    std::string settings, command;
    std::vector<uint32_t> ids;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && more) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--wait") == 0 && more) {
            waitSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--timeout") == 0 && more) {
            timeoutSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--settings") == 0 && more) {
            settings = argv[++i];
        } else if (std::strcmp(argv[i], "--count") == 0 && more) {
            count = std::atol(argv[++i]);
        } else if (command.empty() &&
                   (std::strcmp(argv[i], "status") == 0 || std::strcmp(argv[i], "watch") == 0)) {
            command = argv[i];
        } else if (command == "watch") {
            char* end = nullptr;
            const unsigned long id = std::strtoul(argv[i], &end, 0);
            if (end == argv[i] || *end != 0) return Usage();
            ids.push_back(uint32_t(id));
        } else {
            return Usage();
        }
    }
    if (command.empty() || port <= 0 || port > 65535 || (command == "watch" && ids.empty())) return Usage();
    const bool ownFolder = settings.empty();
    if (ownFolder) {
        char folder[] = "/tmp/sdkclient.XXXXXX";
        if (mkdtemp(folder) == nullptr) return 1;
        settings = folder;
    }
    // The folder is the device's root, its settings the library's; started unconnected, then with the
    // client's description.
    platform::fs::SetDeviceRoot(settings.c_str());
    Msg_StartUp(OnStatus, kDeviceSettingsFolder, 0, 1, 0, 0);
    if (ownFolder) {
        Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
        Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 0);
        Config_SetUserInt("ConnectionInfo0", "Port", port);
        Config_SetUserInt("ConnectionInfo0", "Port2", 0);
        Config_SetUserString("ConnectionInfo0", "ConnectionType", "SDK");
        Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1");
        Config_SetUserString("ClientInfo", "DeviceType", "Other");
    }
    for (uint32_t id : ids)
        Msg_SetCallback(id, OnEvent, 0, 0);
    if (Msg_StartUp(OnStatus, nullptr, 0, 1, 1, 0) != 1)
        std::fprintf(stderr, "sdkclient: no connection made\n");
    const bool linked = Until(g_loggedIn, waitSeconds);
    int status = linked ? 0 : 1;
    if (command == "status") {
        std::printf("started %d connected %d\n", int(Msg_HasStarted()), int(Msg_IsConnected()));
    } else if (linked) {
        for (uint32_t id : ids)
            Msg_Subscribe(id, -1, -1);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        while ((count < 0 || g_events.load() < count) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(kPoll);
        if (count >= 0 && g_events.load() < count) status = 1;
    }
    std::fflush(stdout);
    Msg_ShutDown();
    if (ownFolder) {
        std::error_code ignored;
        std::filesystem::remove_all(settings, ignored);
    }
    return status;
}
