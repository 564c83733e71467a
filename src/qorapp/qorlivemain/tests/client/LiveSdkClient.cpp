// A client program of the navigator for the controller's tests, linking libtrovelasdk alone: it links
// to the navigator on 127.0.0.1:<port> through Msg_StartUp on a settings folder of its own, prints
// "linked" once logged in, sends each message it is told to as "<id>:<value>" (20 bytes: the header,
// then the value) on its link, prints "generic <data id> <value>" for every Generic Data the navigator
// sends it, and stays linked until SIGTERM or --hold seconds.
//
// Usage: live_sdk_client --port <p> [--hold <s>] [<id>:<value>]...   Exit status 0, 1 when it never
// linked, 2 on bad usage.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LiveMsg/MessengerPort.h"
#include "LiveMsg/MsgBytes.h"
#include "LiveMsg/MsgHeader.h"
#include "config/ConfigStore.h"
#include "msg/MsgQueueExports.h"
#include "msg/SdkCore.h"
#include "platform/fs/DeviceFiles.h"
#include "qorsdk/MsgStartUp.h"

namespace {

constexpr int kUsage = 2;
constexpr uint32_t kGenericData = 0xF1000115;
constexpr uint32_t kRequestBytes = 20;
constexpr int kLinkWaitSeconds = 30;
constexpr auto kPoll = std::chrono::milliseconds(10);

std::atomic<bool> g_stop{false};
std::atomic<int32_t> g_link{0};

void OnStatus(int32_t state, int32_t id) {
    if (state == 1) g_link = id;
}

void OnTerm(int) {
    g_stop = true;
}

// Generic Data waiting in the client's queue, printed and freed.
void DrainGenericData() {
    for (int32_t i = 0; i < Msg_QueCount();) {
        if (Msg_QueID(i) != kGenericData) {
            ++i;
            continue;
        }
        uint8_t* block = nullptr;
        const int32_t n = Msg_QueAllocAndCopy(i, &block, 1);
        if (block != nullptr && n >= 28)
            std::printf("generic %d %d\n", int(msgwire::GetI32(block + 16)),
                        int(msgwire::GetI32(block + 20)));
        std::fflush(stdout);
        Msg_QueFree(&block);
    }
}

} // namespace

int main(int argc, char** argv) {
    int port = 0, holdSeconds = 60;
    std::vector<std::pair<uint32_t, int32_t>> requests;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--hold") == 0 && i + 1 < argc) {
            holdSeconds = std::atoi(argv[++i]);
        } else {
            char* end = nullptr;
            const unsigned long id = std::strtoul(argv[i], &end, 0);
            if (end == argv[i] || *end != ':') return kUsage;
            requests.push_back({uint32_t(id), int32_t(std::strtol(end + 1, nullptr, 0))});
        }
    }
    if (port <= 0 || port > 65535) return kUsage;
    signal(SIGTERM, OnTerm);
    char folder[] = "/tmp/live_sdk_client.XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    platform::fs::SetDeviceRoot(folder);
    Msg_StartUp(OnStatus, "/", 0, 1, 0, 0);
    Config_SetUserInt("ConnectionInfo0", "Enabled", 1);
    Config_SetUserInt("ConnectionInfo0", "ListenForSockets", 0);
    Config_SetUserInt("ConnectionInfo0", "Port", port);
    Config_SetUserInt("ConnectionInfo0", "Port2", 0);
    Config_SetUserString("ConnectionInfo0", "ConnectionType", "SDK");
    Config_SetUserString("ConnectionInfo0", "ListenerIP", "127.0.0.1");
    Config_SetUserString("ClientInfo", "DeviceType", "Other");
    Config_SetUserString("ClientInfo", "ScreenName", ("client-" + std::to_string(getpid())).c_str());
    Msg_StartUp(OnStatus, nullptr, 0, 1, 1, 0);
    const auto linkBy = std::chrono::steady_clock::now() + std::chrono::seconds(kLinkWaitSeconds);
    while (g_link.load() == 0 && !g_stop.load() && std::chrono::steady_clock::now() < linkBy)
        std::this_thread::sleep_for(kPoll);
    int status = g_link.load() != 0 ? 0 : 1;
    if (status == 0) {
        std::printf("linked 0x%08X\n", unsigned(g_link.load()));
        std::fflush(stdout);
        for (const auto& [id, value] : requests) {
            uint8_t bytes[kRequestBytes] = {};
            MsgHeader(id).Write(bytes);
            msgwire::PutI32(bytes + kMsgHeaderBytes, value);
            MessengerPort* messenger = SdkCore::GetMessenger();
            const int sent = messenger ? messenger->Send(bytes, sizeof bytes, g_link.load()) : 0;
            std::printf("sent 0x%08X %d\n", unsigned(id), sent);
            std::fflush(stdout);
        }
        const auto holdUntil = std::chrono::steady_clock::now() + std::chrono::seconds(holdSeconds);
        while (!g_stop.load() && std::chrono::steady_clock::now() < holdUntil) {
            DrainGenericData();
            std::this_thread::sleep_for(kPoll);
        }
    }
    Msg_ShutDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
