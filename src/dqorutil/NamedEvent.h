// Kernel objects that other processes open by their 8-bit (UTF-8) names: an event (the notice to SDK
// clients that a new map image waits in shared memory) and the mutex that guards a shared region. A null
// or empty name gives an object that no other process can open.
#pragma once

#include <cstdint>

#include "platform/kernel/SharedObjects.h"
#include "platform/kernel/WaitObjects.h"

class NamedEvent {
public:
    // Not signalled at creation; manual reset when manualReset is non-zero. Handle() is null when the
    // event could not be created, and then every wait fails.
    NamedEvent(int32_t manualReset, const char* name);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    void Set();
    void Reset();
    // kWaitObject0, kWaitTimeout, or kWaitFailed (also when there is no event).
    uint32_t Wait(uint32_t timeoutMs);
    platform::SharedEvent* Handle() const { return m_handle; }

private:
    platform::SharedEvent* m_handle;
};

// A mutex that the caller does not own yet, or null on failure. Freed with CloseNamedMutex.
platform::SharedMutex* CreateNamedMutex(const char* name);
void CloseNamedMutex(platform::SharedMutex* mutex);
