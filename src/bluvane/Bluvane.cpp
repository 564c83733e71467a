// The serial-port stack's helper library "Bluvane": the device search on a thread of its own, and the
// virtual serial port of a device. Built over the platform's Bluetooth layer (platform/bluetooth).
//
// Threads: WidCommBT_FindDevices returns at once; the callbacks run on the search thread, the done
// callback once per search, after every device-found callback. Cancel waits for the search thread.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bluetooth/Bluetooth.h"

namespace {

constexpr size_t kNameUnits = 256;
// Results beyond these are not reported: the program keeps 20 anyway.
constexpr size_t kMaxResults = 32;
constexpr const char* kThreadName = "BluvaneSearch";

struct FoundRecord {
    char16_t name[kNameUnits];
    uint8_t address[platform::bluetooth::kAddressBytes];
};

// The record goes as plain bytes of its layout: the program has a type of its own for it.
using DeviceFound = void (*)(const void* record);
using SearchDone = void (*)();

std::mutex g_lock; // guards g_thread
std::thread g_thread;
std::atomic<bool> g_running{false};
std::atomic<bool> g_cancel{false};

// UTF-8 into at most 255 UTF-16 units (code points beyond the basic plane as surrogate pairs).
void NameUnits(const std::string& text, char16_t* out) {
    std::memset(out, 0, kNameUnits * sizeof(char16_t));
    size_t n = 0;
    for (size_t i = 0; i < text.size() && n + 1 < kNameUnits;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len <= text.size()) {
            cp = len == 1 ? c : c & (0x7F >> len);
            for (size_t k = 1; k < len; ++k)
                cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            if (len == 1 && c >= 0x80) cp = 0xFFFD;
        }
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            if (n + 2 >= kNameUnits) break;
            cp -= 0x10000;
            out[n++] = char16_t(0xD800 + (cp >> 10));
            out[n++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[n++] = char16_t(cp > 0xFFFF ? 0xFFFD : cp);
        }
    }
}

void Search(DeviceFound found, SearchDone done) {
    pthread_setname_np(pthread_self(), kThreadName);
    for (const platform::bluetooth::Device& d : platform::bluetooth::Inquiry(kMaxResults)) {
        if (g_cancel.load()) break;
        FoundRecord record{};
        NameUnits(d.name, record.name);
        std::memcpy(record.address, d.address, sizeof record.address);
        if (found) found(&record);
    }
    g_running.store(false);
    if (done) done();
}

void JoinSearch() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_thread.joinable() && g_thread.get_id() != std::this_thread::get_id()) g_thread.join();
}

// A search thread still to be joined when the library goes (at the program's exit or unload) is
// joined then: a thread object destroyed unjoined ends the process.
struct JoinAtUnload {
    ~JoinAtUnload() {
        g_cancel.store(true);
        JoinSearch();
    }
} g_joinAtUnload;

} // namespace

extern "C" {

__attribute__((visibility("default"))) int WidCommBT_FindDevices(void*, uint32_t, DeviceFound found,
                                                                 SearchDone done) {
    if (g_running.exchange(true)) return 0;
    JoinSearch();
    g_cancel.store(false);
    std::lock_guard<std::mutex> hold(g_lock);
    g_thread = std::thread(Search, found, done);
    return 1;
}

__attribute__((visibility("default"))) void WidCommBT_CancelFindingDevices() {
    g_cancel.store(true);
    JoinSearch();
}

__attribute__((visibility("default"))) int WidCommBT_IsSearchFinished() {
    return g_running.load() ? 0 : 1;
}

__attribute__((visibility("default"))) int32_t WidCommBT_GetDevicePort(const uint8_t* address) {
    return platform::bluetooth::VirtualPortOf(address);
}

// Run by the program's library registry before it unloads the library: no search thread may outlive
// the code it runs.
__attribute__((visibility("default"))) void Bluvane_cleanup() {
    WidCommBT_CancelFindingDevices();
}

} // extern "C"
