// The scan signal: the device scanner posts each change of its state here (state, value) and every
// subscribed listener hears of it, such as the GPS set-up screens.
//
// Threads: posts come from the scanner's worker and from the thread that starts a search. Listeners
// are called under the signal's lock, in the order they subscribed: a listener must not subscribe or
// unsubscribe from inside OnScanSignal, and unsubscribing waits for a running call to end.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"

class GpsScanListener {
public:
    virtual ~GpsScanListener() = default;
    // state: the scanner's state (1 started, 2 counted, 3 found, 4 finished); value: the total probe
    // steps with 2 and 3, else 0.
    virtual void OnScanSignal(int32_t state, int32_t value) = 0;
};

class GpsScanSignal {
public:
    static constexpr uint32_t kListenersGrowBy = 8;

    // Adds the listener once; a second subscription of the same listener changes nothing.
    void Subscribe(GpsScanListener* listener);
    void Unsubscribe(GpsScanListener* listener);
    void Post(int32_t state, int32_t value);

private:
    CritSectionLock m_lock;
    // Guarded by m_lock.
    CDynArray<GpsScanListener*> m_listeners{kListenersGrowBy};
};
