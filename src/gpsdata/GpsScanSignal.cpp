/*
 * Keeps a list of listener pointers it does not own and calls them in turn for each post. A
 * listener has to unsubscribe before it is destroyed, since Post calls through the stored pointer.
 */
#include "gpsdata/GpsScanSignal.h"

void GpsScanSignal::Subscribe(GpsScanListener* listener) {
    if (listener == nullptr) return;
    CLockGuard guard(m_lock);
    for (uint32_t i = 0; i < m_listeners.Count(); ++i)
        if (m_listeners[i] == listener) return;
    m_listeners.Append(listener);
}

void GpsScanSignal::Unsubscribe(GpsScanListener* listener) {
    CLockGuard guard(m_lock);
    for (uint32_t i = 0; i < m_listeners.Count(); ++i) {
        if (m_listeners[i] != listener) continue;
        // Moving the later entries down keeps the call order: taking B from A, B, C leaves A, C.
        for (uint32_t j = i + 1; j < m_listeners.Count(); ++j)
            m_listeners[j - 1] = m_listeners[j];
        m_listeners.SetCount(m_listeners.Count() - 1);
        return;
    }
}

void GpsScanSignal::Post(int32_t state, int32_t value) {
    CLockGuard guard(m_lock);
    for (uint32_t i = 0; i < m_listeners.Count(); ++i)
        m_listeners[i]->OnScanSignal(state, value);
}
