// Watches the device's phone-status value in the registry and announces its changes as program
// events: 160 (two seconds after the change) when the change carries the delayed bit, 161 otherwise.
#pragma once

#include <cstdint>

#include "platform/registry/Registry.h"

// The base the utility module keeps its watchers behind: a start that watches nothing.
class CStateWatcher {
public:
    virtual ~CStateWatcher() = default;
    virtual int Start() { return 0; }
    virtual void Stop() {}
};

class PhoneStateWatcher : public CStateWatcher {
public:
    static constexpr const char* kPhoneKey = "System\\State\\Phone";
    static constexpr const char* kStatusValue = "Status";
    static constexpr uint32_t kWatchableBit = 0x10000;
    static constexpr uint32_t kDelayedBit = 0x20000000;
    static constexpr uint32_t kDelayMs = 2000;
    static constexpr uint32_t kEventDelayed = 160;
    static constexpr uint32_t kEventChanged = 161;

    // Events go to the utility module's event bus (a synchronous send without payload) unless a sender
    // is installed in its place.
    using EventSender = void (*)(void* context, uint32_t event);

    PhoneStateWatcher() = default;
    ~PhoneStateWatcher() override { Stop(); }
    PhoneStateWatcher(const PhoneStateWatcher&) = delete;
    PhoneStateWatcher& operator=(const PhoneStateWatcher&) = delete;

    void SetEventSender(EventSender sender, void* context);
    // 1 when the notification is registered; 0 when already watching, when the status cannot be read
    // or lacks the watchable bit, or when the registry refuses.
    int Start() override;
    void Stop() override;
    bool IsWatching() const { return m_handle != 0; }

private:
    static void OnChange(void* context, const platform::registry::Value* value);

    platform::registry::NotificationHandle m_handle = 0;
    EventSender m_sender = nullptr;
    void* m_senderContext = nullptr;
};
