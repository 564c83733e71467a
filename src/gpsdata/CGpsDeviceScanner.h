// The device scanner: a worker thread ("CGpsDeviceScanner") that tries receiver types in turn until
// one delivers NMEA. A search first counts the probe steps of every available type (one type a step),
// then probes them in order; the first receiver that finds a GPS stays open and active. Progress goes
// to the caller's progress object (total steps, steps done, a label per type) and every change of
// state to the store's scan signal.
//
// Search requests: 13 tries GPS\GPSReceiver, then the default type, then every other receiver of the
// automatic search in registry order; 6 tries the receivers of the built-in search but Bluetooth;
// any other value tries that one type, configured for the search from the request.
//
// Threads: Start and Stop come from any thread (the store's commands, the set-up screens); the steps
// run on the worker under its gate, which Start and Stop take too. Stop always ends the search: it
// cancels, wakes the receiver being probed and waits for the step under way.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWorkerThread.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/GpsPortConfig.h"

class GPSData;
class GpsReceiver;

// What GetProgress reports.
struct GpsScanProgress {
    int32_t totalSteps = 0;
    int32_t stepsDone = 0;
    const char16_t* label = u"";
};

class CGpsDeviceScanner final : public CWorkerThread {
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kStarted = 1;
    static constexpr int32_t kCounted = 2;
    static constexpr int32_t kFound = 3;
    static constexpr int32_t kFinished = 4; // without a GPS, or stopped
    static constexpr uint32_t kTypesGrowBy = 8;
    static constexpr const char* kThreadName = "CGpsDeviceScanner";

    explicit CGpsDeviceScanner(GPSData& store);
    ~CGpsDeviceScanner() override;

    // Starts a search; progress may be null (the search then ignores cancellation through it).
    void Start(const ProgressHandle* progress, const GpsPortConfig& config);
    // Ends the search under way, if any, and sets the done event.
    void Stop();

    int32_t GetState() const { return m_state.load(); }
    bool IsSearching() const;
    void GetProgress(GpsScanProgress* out);
    // True once the search was stopped or its progress object cancelled.
    bool IsCancelled();
    // A probe step done (receivers that try several ports call it per attempt).
    void Advance(int32_t steps);
    void SetIgnoreCancel(bool ignore) { m_ignoreCancel.store(ignore); }

    platform::KernelEvent& DoneEvent() { return m_doneEvent; }
    platform::KernelEvent& SearchFinishedEvent() { return m_searchFinished; }

    // The progress label of a receiver type ("Serial ports..."); empty for types without one.
    static const char16_t* ProgressLabel(int32_t type);

protected:
    void Interrupt() override {}
    void Prepare() override {}
    void DoWork() override;

private:
    void BuildTypeList(const GpsPortConfig& config);
    void AddType(int32_t type);
    void CountStep();
    void ProbeStep();
    // Ends the search in the state given (kFound or kFinished); not again once ended.
    void Finish(int32_t state, bool enableAutoOpen);

    GPSData& m_store;
    std::atomic<int32_t> m_state{kIdle};
    std::atomic<bool> m_ignoreCancel{true};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<GpsReceiver*> m_probing{nullptr};
    platform::KernelEvent m_doneEvent{true, true};
    platform::KernelEvent m_searchFinished{true, false};
    // Written by Start under the gate, read by the steps under the gate.
    ProgressHandle m_progress;
    CDynArray<int32_t> m_types{kTypesGrowBy};
    uint32_t m_position = 0;
    int m_phase = 0;
    uint32_t m_tried = 0;
    // Read by GetProgress from other threads.
    std::atomic<int32_t> m_totalSteps{0};
    std::atomic<int32_t> m_stepsDone{0};
    std::atomic<const char16_t*> m_label{u""};
};
