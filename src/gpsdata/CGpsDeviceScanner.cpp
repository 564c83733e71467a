/*
 * Runs the search for a GPS as a small state machine, one receiver type per worker step. Start
 * resets the counters, builds the list of types and sets the wake event; DoWork then walks that
 * list twice through one shared position, first adding up probe counts, then probing. Whatever
 * ends the search goes through Finish, which acts once per search and signals the waiters. Start
 * and Stop share the gate with the steps, while state and progress counters are atomics that other
 * threads read without it.
 */
#include "gpsdata/CGpsDeviceScanner.h"

#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsScanSignal.h"

namespace {

constexpr int kWorkerPriority = CThread::kPriorityNormal;
constexpr uint32_t kWorkerStack = 8192;
constexpr int kPhaseCounting = 0;
constexpr int kPhaseProbing = 1;

} // namespace

CGpsDeviceScanner::CGpsDeviceScanner(GPSData& store)
    : CWorkerThread(kThreadName, kWorkerPriority, kWorkerStack), m_store(store) {}

// This class's Stop hides the base's, hence the qualified second call. The search ends first, then
// the thread, both while the members the steps use still exist.
CGpsDeviceScanner::~CGpsDeviceScanner() {
    Stop();
    CWorkerThread::Stop(true);
}

// The labels are literals that live as long as the program, so m_label can hand the bare pointer
// to other threads without a copy or a lock.
const char16_t* CGpsDeviceScanner::ProgressLabel(int32_t type) {
    switch (type) {
    case kReceiverSerial:
        return u"Serial ports...";
    case kReceiverTaxanUsb:
        return u"Taxan USB...";
    case kReceiverGpsDriver:
        return u"GPS driver...";
    case kReceiverCustom:
        return u"Custom device...";
    case kReceiverTrafficPort:
        return u"TMC ports...";
    case kReceiverBluetooth:
        return u"Bluetooth devices...";
    case kReceiverSpot:
        return u"Spot GPS...";
    default:
        return u"";
    }
}

bool CGpsDeviceScanner::IsSearching() const {
    int32_t state = m_state.load();
    return state == kStarted || state == kCounted;
}

void CGpsDeviceScanner::Start(const ProgressHandle* progress, const GpsPortConfig& config) {
    TakeGate();
    // Automatic opening stays off while the search runs; Finish switches it on again unless the
    // search was cancelled or stopped.
    m_store.SetAutoOpen(false);
    m_doneEvent.Reset();
    m_searchFinished.Reset();
    m_stopRequested.store(false);
    m_ignoreCancel.store(progress == nullptr);
    m_progress.Copy(progress);
    m_state.store(kStarted);
    m_tried = 0;
    m_stepsDone.store(0);
    m_totalSteps.store(0);
    m_position = 0;
    m_phase = kPhaseCounting;
    m_label.store(u"");
    BuildTypeList(config);
    ReleaseGate();
    if (GpsScanSignal* signal = m_store.GetScanSignal()) signal->Post(kStarted, 0);
    EnsureRunning();
    WakeEvent().Set();
}

// A type that comes up again keeps its first place: adding A, B, A, C gives A, B, C, so none is
// probed twice.
void CGpsDeviceScanner::AddType(int32_t type) {
    for (uint32_t i = 0; i < m_types.Count(); ++i)
        if (m_types[i] == type) return;
    m_types.Append(type);
}

void CGpsDeviceScanner::BuildTypeList(const GpsPortConfig& config) {
    m_types.SetCount(0);
    CDynArray<GpsReceiver*> receivers;
    m_store.SnapshotReceivers(receivers);
    if (config.type == kSearchAll) {
        // A configured type of 0 adds nothing, and the default type then leads the list.
        if (int32_t configured = m_store.GetConfiguredType()) AddType(configured);
        AddType(m_store.GetDefaultReceiverType());
        for (uint32_t i = 0; i < receivers.Count(); ++i)
            if (receivers[i]->Flags() & kReceiverAutoSearch) AddType(receivers[i]->Type());
    } else if (config.type == kSearchBuiltIn) {
        // The built-in search never waits for a Bluetooth inquiry.
        for (uint32_t i = 0; i < receivers.Count(); ++i) {
            GpsReceiver* r = receivers[i];
            if ((r->Flags() & kReceiverBuiltIn) && r->Type() != kReceiverBluetooth) AddType(r->Type());
        }
    } else if (GpsReceiver* r = m_store.FindReceiver(config.type)) {
        r->Configure(&config, 1);
        r->SetScanConfigured(true);
        AddType(config.type);
    }
}

bool CGpsDeviceScanner::IsCancelled() {
    if (m_stopRequested.load()) return true;
    return !m_ignoreCancel.load() && m_progress.IsCancelled();
}

void CGpsDeviceScanner::Advance(int32_t steps) {
    m_stepsDone.fetch_add(steps);
    m_progress.Advance(steps);
}

void CGpsDeviceScanner::GetProgress(GpsScanProgress* out) {
    if (out == nullptr) return;
    out->totalSteps = m_totalSteps.load();
    out->stepsDone = m_stepsDone.load();
    out->label = m_label.load();
}

void CGpsDeviceScanner::Finish(int32_t state, bool enableAutoOpen) {
    if (!IsSearching()) return;
    if (enableAutoOpen) m_store.SetAutoOpen(true);
    m_state.store(state);
    WakeEvent().Reset();
    if (GpsScanSignal* signal = m_store.GetScanSignal())
        signal->Post(state, state == kFound ? m_totalSteps.load() : 0);
    // The events come after the new state, so a thread they wake no longer reads a search in
    // progress.
    m_doneEvent.Set();
    m_searchFinished.Set();
}

// Counts one type per call. With two types the first call leaves m_position at 1 and returns; the
// second reaches 2 and falls through to rewind for probing. A type that is missing or unavailable
// adds 0 steps but stays in the list, and ProbeStep passes over it with the same test.
void CGpsDeviceScanner::CountStep() {
    uint32_t count = m_types.Count();
    if (m_position < count) {
        int32_t type = m_types[m_position++];
        GpsReceiver* r = m_store.FindReceiver(type);
        if (r && m_store.IsTypeAvailable(type) && !IsCancelled())
            m_totalSteps.fetch_add(r->GetProbeCount(this));
    }
    if (m_position < count || IsCancelled()) return;
    if (count == 0) {
        // Nothing to try: the search ends at once instead of waiting in the counted state for ever.
        Finish(kFinished, true);
        return;
    }
    m_position = 0;
    m_phase = kPhaseProbing;
    m_state.store(kCounted);
    if (GpsScanSignal* signal = m_store.GetScanSignal()) signal->Post(kCounted, m_totalSteps.load());
}

void CGpsDeviceScanner::ProbeStep() {
    uint32_t count = m_types.Count();
    if (m_position >= count) {
        Finish(kFinished, true);
        return;
    }
    int32_t type = m_types[m_position++];
    GpsReceiver* r = m_store.FindReceiver(type);
    bool found = false;
    if (r && m_store.IsTypeAvailable(type) && !IsCancelled()) {
        m_label.store(ProgressLabel(type));
        m_progress.SetDetail(ProgressLabel(type));
        // Stop reads this pointer from another thread to wake the probe, so it is set only around
        // the call.
        m_probing.store(r);
        found = r->Probe(this) != 0;
        m_probing.store(nullptr);
    }
    ++m_tried;
    if (found) {
        Finish(kFound, true);
    } else if (m_tried >= count) {
        Finish(kFinished, true);
    }
}

void CGpsDeviceScanner::DoWork() {
    if (!IsSearching()) {
        WakeEvent().Reset();
        return;
    }
    if (m_phase == kPhaseCounting) {
        CountStep();
    } else {
        ProbeStep();
    }
    // A cancellation seen here does not undo a GPS found in the same step, because Finish has then
    // already left the searching states.
    if (IsCancelled()) Finish(kFinished, false);
}

void CGpsDeviceScanner::Stop() {
    // The flag goes up before the events are set: a probe woken first could ask IsCancelled, get
    // false and wait again. The gate comes after both, since taking it earlier would leave this
    // thread waiting for a probe that nobody wakes.
    m_stopRequested.store(true);
    // The probe under way waits for these; set, its waits end and it sees the stop.
    if (GpsReceiver* r = m_probing.load()) {
        r->DataEvent().Set();
        r->OpenDoneEvent().Set();
    }
    TakeGate();
    if (IsSearching()) m_progress.Cancel();
    Finish(kFinished, false);
    WakeEvent().Reset();
    ReleaseGate();
    // Finish does nothing when no search runs, so the event is set here too; GPSData::Uninit waits
    // on it without a time limit.
    m_doneEvent.Set();
}
