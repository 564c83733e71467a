// The store's switch of one Bluetooth stack's automatic browser on the GPS programs' virtual port.
#include <cstdio>

#include "gpsdata/GPSData.h"
#include "platform/registry/Registry.h"

namespace {

using platform::registry::kLocalMachine;

constexpr const char* kApplicationKey = "\\Software\\WidComm\\BtConfig\\Applications\\0001";
constexpr const char* kPortValue = "ComPortNumber";
constexpr const char* kAutoConnectFormat = "\\Software\\WidComm\\BtConfig\\AutoConnect\\%04u";
constexpr const char* kBrowserValue = "BtBrowserEnabled";
constexpr size_t kKeyBytes = 96;

} // namespace

void GPSData::SetBluetoothBrowser(int32_t value) {
    if (value < 0 || value == m_lastBrowserWritten.exchange(value)) return;
    uint32_t port = 0;
    if (!platform::registry::KeyExists(kLocalMachine, kApplicationKey) ||
        !platform::registry::GetDword(kLocalMachine, kApplicationKey, kPortValue, &port))
        return;
    char key[kKeyBytes];
    std::snprintf(key, sizeof key, kAutoConnectFormat, unsigned(port));
    if (platform::registry::KeyExists(kLocalMachine, key)) {
        platform::registry::Value old;
        if (platform::registry::GetValue(kLocalMachine, key, kBrowserValue, &old)) {
            // A value of another kind is the stack's own business: it is neither kept nor overwritten.
            if (old.type != platform::registry::kDword) return;
            int32_t none = -1;
            m_savedBrowser.compare_exchange_strong(none, int32_t(old.dword));
        }
    }
    platform::registry::SetDword(kLocalMachine, key, kBrowserValue, uint32_t(value));
}
