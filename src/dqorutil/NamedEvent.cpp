#include "dqorutil/NamedEvent.h"

NamedEvent::NamedEvent(int32_t manualReset, const char* name)
    : m_handle(platform::SharedEvent::Create(manualReset != 0, name)) {}

NamedEvent::~NamedEvent() {
    delete m_handle;
}

void NamedEvent::Set() {
    if (m_handle) m_handle->Set();
}

void NamedEvent::Reset() {
    if (m_handle) m_handle->Reset();
}

uint32_t NamedEvent::Wait(uint32_t timeoutMs) {
    return m_handle ? m_handle->Wait(timeoutMs) : platform::kWaitFailed;
}

platform::SharedMutex* CreateNamedMutex(const char* name) {
    return platform::SharedMutex::Create(name);
}

void CloseNamedMutex(platform::SharedMutex* mutex) {
    delete mutex;
}
