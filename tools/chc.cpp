// Connects through the connection manager module as the program does before a web service call, and
// shows what the module reports.
//
// Usage: chc [--async] [--release 0|1]
// Prints "answer <n>" (CHC_Connect's 1 or 0), "state <s> code <c>" at each change of the module's
// state, and after the release (CHC_ReleaseConnection with the dropCache given, default 0) the
// keep-cached flag the connection was released with. An asynchronous connect is followed until the
// watcher leaves the connecting state, or for 10 s. The link's state comes from TROVELA_NETWORK ("none",
// "failing", else connected). Exit status 0 when connected, 1 when not, 2 on bad usage.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/CHC/CHC.h"
#include "platform/connmgr/ConnectionManager.h"

namespace {

constexpr int kUsage = 2;
constexpr auto kFollowLimit = std::chrono::seconds(10);

std::mutex g_lock;
std::condition_variable g_changed;
int32_t g_state = CHC::kStateDisconnected;
int g_changes = 0;

void PrintChange(int32_t state, int32_t code) {
    std::lock_guard<std::mutex> guard(g_lock);
    std::printf("state %d code %d\n", state, code);
    std::fflush(stdout);
    g_state = state;
    ++g_changes;
    g_changed.notify_all();
}

int Usage() {
    std::fprintf(stderr, "usage: chc [--async] [--release 0|1]\n");
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    bool async = false;
    int dropCache = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--async") == 0) {
            async = true;
        } else if (std::strcmp(argv[i], "--release") == 0 && i + 1 < argc &&
                   (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "1") == 0)) {
            dropCache = argv[++i][0] - '0';
        } else {
            return Usage();
        }
    }
    CHC& module = *CHC_GetModule();
    module.AddRef();
    module.SetStateListener(PrintChange);
    const int answer = CHC_Connect(CHC::kName, async ? 0 : 1);
    {
        std::lock_guard<std::mutex> guard(g_lock);
        std::printf("answer %d\n", answer);
        std::fflush(stdout);
    }
    if (async && answer) {
        // The watcher begins in the connecting state (its first change, which may come after the
        // answer); what it reports next is what a caller would see.
        std::unique_lock<std::mutex> lock(g_lock);
        g_changed.wait_for(lock, kFollowLimit, [] { return g_changes > 0 && g_state != CHC::kStateConnecting; });
    }
    const bool connected = answer && (!async || module.State() == CHC::kStateConnected);
    CHC_ReleaseConnection(dropCache);
    std::printf("released keep-cached %d\n", platform::connmgr::DefaultConnectionService().LastKeepCached());
    module.Release();
    module.SetStateListener(nullptr);
    return connected ? 0 : 1;
}
