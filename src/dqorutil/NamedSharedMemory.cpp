#include "dqorutil/NamedSharedMemory.h"

#include "dqorutil/NamedEvent.h"

NamedSharedMemory::NamedSharedMemory(const char* mappingName, const char* mutexName, uint32_t size, int flag)
    : m_mutex(CreateNamedMutex(mutexName)) {
    Open(mappingName, size, flag);
}

NamedSharedMemory::~NamedSharedMemory() {
    delete m_mapping;
    CloseNamedMutex(m_mutex);
}

int NamedSharedMemory::Lock(uint32_t timeoutMs, bool* abandoned) {
    if (abandoned) *abandoned = false;
    if (m_mutex == nullptr) return 0;
    uint32_t r = m_mutex->Wait(timeoutMs);
    if (r == platform::kWaitAbandoned0) {
        if (abandoned) *abandoned = true;
        return 1;
    }
    return r == platform::kWaitObject0 ? 1 : 0;
}

void NamedSharedMemory::Unlock() {
    if (m_mutex) m_mutex->Release();
}

int NamedSharedMemory::Open(const char* mappingName, uint32_t size, int /*flag*/) {
    delete m_mapping;
    m_mapping = nullptr;
    m_size = 0;
    // Without the mutex another process could be creating the same region under us.
    if (!Lock()) return 0;
    m_mapping = platform::SharedMemory::Open(mappingName, size);
    if (m_mapping) m_size = size;
    Unlock();
    return m_mapping ? 1 : 0;
}
