#include "gpsdata/GpsReceiver.h"

#include "dqorutil/CThread.h"
#include "gpsdata/CGpsDeviceListener.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Thread.h"

namespace {

constexpr int kOpenThreadPriority = CThread::kPriorityNormal;
constexpr uint32_t kOpenThreadStack = 8192;

bool Cancelled(CGpsDeviceScanner* scanner) {
    return scanner && scanner->IsCancelled();
}

bool IsParsedSource(uint32_t kind) {
    return kind == kFrameBinaryHeader || kind == kFrameNmea || kind == kFrameBinaryTrailer;
}

} // namespace

GpsReceiver::GpsReceiver(GPSData* store, int32_t type, uint32_t flags)
    : m_store(store), m_type(type), m_flags(flags) {}

GpsReceiver::~GpsReceiver() {
    RequestStop();
    WaitForOpenThread();
    CLockGuard guard(m_threadLock);
    if (m_openThread) CThread::StopAndRelease(m_openThread, false, false, 0);
    m_openThread = nullptr;
}

int GpsReceiver::Open() {
    if (m_store) m_store->ResetFix();
    m_openDone.Reset();
    m_openResult.store(kOpenNotAvailable);
    m_dataEvent.Reset();
    if (!CanOpen()) return 0;
    CLockGuard guard(m_threadLock);
    if (m_openThread) {
        // A thread whose routine has returned counts as ended even while the platform has not yet
        // marked its handle: a close has already waited for exactly that.
        if (m_openThread->IsRunning() && !m_openThread->EndedEvent().IsSet()) return 0;
        CThread::StopAndRelease(m_openThread, false, false, 0);
        m_openThread = nullptr;
    }
    m_stopping.store(false);
    m_stopEvent.Reset();
    m_openThread = StartThread(kOpenThreadName, &GpsReceiver::OpenThreadMain, this, kOpenThreadPriority,
                               kOpenThreadStack);
    return 0;
}

uint32_t GpsReceiver::OpenThreadMain(void* receiver) {
    static_cast<GpsReceiver*>(receiver)->RunOpenThread();
    return 0;
}

void GpsReceiver::RunOpenThread() {
    int result = DoOpen();
    // The spot receiver's thread only opens; no such receiver exists here, the rule is kept.
    if (m_type == kReceiverSpot) return;
    m_openResult.store(result);
    m_openDone.Set();
    if (result != kOpenOk) return;
    while (ReadLoop() && ReopenAfterLoss()) {
    }
}

bool GpsReceiver::ReopenAfterLoss() {
    if (!ReopensAfterLoss() || m_store == nullptr) return false;
    uint32_t pause = kReopenFirstMs;
    for (;;) {
        // Real time: how soon a receiver that went away is looked for again, woken by a Close.
        if (platform::WaitForSingleObject(&m_stopEvent, pause) == platform::kWaitObject0 || m_stopping.load())
            return false;
        if (m_store->GetActiveReceiver() != this) return false;
        if (DoOpen() == kOpenOk) {
            m_store->ReceiverReopened(this);
            return true;
        }
        pause = pause >= kReopenLastMs / 2 ? kReopenLastMs : pause * 2;
    }
}

bool GpsReceiver::ReopensAfterLoss() {
    return false;
}

bool GpsReceiver::ReadLoop() {
    CGpsDeviceListener* listener = m_store ? m_store->GetListener() : nullptr;
    uint8_t line[kLineBytes];
    int32_t fill = 0;
    int32_t available = 0;
    int32_t next = 0;
    bool lost = false;
    while (GetState() != 0 && !m_stopping.load()) {
        if (next >= available) {
            if (RestartLine()) fill = 0;
            available = Read(m_readBuffer, kReadBufferBytes);
            next = 0;
            if (available == kReadLost) {
                lost = true;
                break;
            }
            if (available <= 0 || available > kReadBufferBytes) {
                available = 0;
                Idle();
                continue;
            }
        }
        line[fill++] = m_readBuffer[next++];
        int32_t length = fill;
        if (listener && listener->Feed(line, length)) m_dataEvent.Set();
        fill = length;
        // A line that grew this long without ending is noise: start again, from its last "$" if any.
        if (fill >= kLineBytes) fill = CGpsDeviceListener::KeepTailAfterOverflow(line, fill);
    }
    if (lost) {
        LineLost();
        if (m_store) m_store->ReceiverLost(this);
    }
    if (GpsReceiverExitHook* hook = m_exitHook.load()) hook->OnReadLoopEnded(this);
    return lost;
}

void GpsReceiver::LineLost() {}

void GpsReceiver::RequestStop() {
    m_stopping.store(true);
    m_stopEvent.Set();
}

void GpsReceiver::WaitForOpenThread() {
    CThread* thread;
    {
        CLockGuard guard(m_threadLock);
        thread = m_openThread;
        if (thread) thread->AddRef();
    }
    if (thread == nullptr) return;
    // The loop may close its own receiver (through its exit hook): it must not wait for itself.
    if (thread->ThreadId() != platform::GetCurrentThreadId() && thread->IsRunning())
        platform::WaitForSingleObject(&thread->EndedEvent(), platform::kInfinite);
    thread->Release();
}

int GpsReceiver::GetSettings(GpsPortConfig*) {
    return 0;
}

int GpsReceiver::Configure(const GpsPortConfig*, int) {
    return 0;
}

int GpsReceiver::SaveSettings() {
    return 1;
}

int GpsReceiver::MakeActive() {
    SaveSettings();
    return m_store ? m_store->Activate(this) : 0;
}

int GpsReceiver::Write(const void*, int32_t) {
    return 0;
}

int GpsReceiver::IsAvailable() {
    return 1;
}

void GpsReceiver::Idle() {
    // Real time: a throttle of the loop, not a time-out of the program.
    platform::WaitForSingleObject(&m_stopEvent, kIdleMs);
}

int GpsReceiver::GetProbeCount(CGpsDeviceScanner*) {
    return 1;
}

bool GpsReceiver::WaitOpened(uint32_t ms) {
    return platform::WaitOnClock(&m_openDone, ms) == platform::kWaitObject0 && m_openResult.load() == kOpenOk;
}

int GpsReceiver::RestartLine() {
    return 0;
}

int GpsReceiver::CanOpen() {
    return 1;
}

bool GpsReceiver::ProbeSucceeded(CGpsDeviceScanner* scanner) {
    // A stop that came while the events were reset for this open is seen here, before any wait.
    if (Cancelled(scanner)) return false;
    if (platform::WaitOnClock(&m_openDone, kOpenWaitMs) != platform::kWaitObject0) return false;
    if (GetState() == 0 || Cancelled(scanner)) return false;
    if (platform::WaitOnClock(&m_dataEvent, kDataWaitMs) != platform::kWaitObject0) return false;
    if (Cancelled(scanner) || m_store == nullptr) return false;
    GpsFix fix;
    m_store->TakeFix(&fix, 0);
    return IsParsedSource(fix.sourceKind);
}

int GpsReceiver::Probe(CGpsDeviceScanner* scanner) {
    Open();
    bool found = ProbeSucceeded(scanner);
    if (found) {
        MakeActive();
    } else {
        Close();
    }
    return found ? 1 : 0;
}
