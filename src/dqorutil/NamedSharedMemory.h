// A named shared-memory region guarded by a named mutex, for hand-overs between processes (the
// destination hand-over region, the SDK's shared memory, the map image export). Readers and writers of
// the region take the mutex around every access.
#pragma once

#include <cstdint>

#include "platform/kernel/SharedObjects.h"
#include "platform/kernel/WaitObjects.h"

class NamedSharedMemory {
public:
    // Creates the mutex (named after mutexName when it is non-empty, else unnamed), then Open. flag has
    // no effect.
    NamedSharedMemory(const char* mappingName, const char* mutexName, uint32_t size, int flag);
    ~NamedSharedMemory();
    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    // Creates, or opens when another process has created it, the region of size bytes, under the mutex.
    // 1 with View() set; 0 with View() null when the mutex could not be had or the region not mapped.
    int Open(const char* mappingName, uint32_t size, int flag);

    // Takes the mutex: 1 when granted (abandoned is then true when its last owner died holding it), 0 on
    // time-out or failure, in which case the caller must not touch the region.
    int Lock(uint32_t timeoutMs = platform::kInfinite, bool* abandoned = nullptr);
    void Unlock();

    void* View() const { return m_mapping ? m_mapping->View() : nullptr; }
    uint32_t Size() const { return m_size; }
    platform::SharedMutex* Mutex() const { return m_mutex; }

private:
    platform::SharedMutex* m_mutex;
    platform::SharedMemory* m_mapping = nullptr;
    uint32_t m_size = 0;
};
