// The base of every GPS input. Open starts the thread "ThreadOpenBaseIO", which opens the port
// (DoOpen) and then runs the read loop: bytes are read into a 1024-byte buffer and handed one at a
// time, through a 256-byte line buffer, to the store's device listener. Probe opens the receiver and
// waits for a sentence a parser accepts, which is how the device scanner finds a GPS.
//
// Threads: DoOpen, Read and the read loop run on the open thread; Open, Close, Probe and the settings
// operations on the caller's. A subclass's Close asks the loop to stop (RequestStop), wakes a read
// that waits, waits without limit for the open thread (WaitForOpenThread) and only then closes its
// port, so the loop never reads a closed port. Every subclass closes in its own destructor: the loop
// calls its virtual operations, which are gone by the time this base's destructor runs.
// Failure: a DoOpen failure leaves the receiver closed (GetState 0); nothing is reported here.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CritSectionLock.h"
#include "gpsdata/GpsPortConfig.h"
#include "platform/kernel/WaitObjects.h"

class CGpsDeviceScanner;
class CThread;
class GPSData;
class GpsReceiver;

// Receiver types: the number in GpsReceiver::Type, in GPS\GPSReceiver and in GpsPortConfig::type.
constexpr int32_t kReceiverSerial = 1;
constexpr int32_t kReceiverRecordedFile = 2;
constexpr int32_t kReceiverTrackPlayback = 4;
constexpr int32_t kReceiverTaxanUsb = 5;
constexpr int32_t kReceiverGpsDriver = 6;
constexpr int32_t kReceiverCustom = 7;
constexpr int32_t kReceiverTrafficPort = 8;
constexpr int32_t kReceiverBluetooth = 9;
constexpr int32_t kReceiverSpot = 10;
constexpr int32_t kReceiverRouteDemo = 12;
// Search requests of the scanner: every receiver, or the built-in ones.
constexpr int32_t kSearchAll = 13;
constexpr int32_t kSearchBuiltIn = 6;

// Receiver flags.
constexpr uint32_t kReceiverAutoSearch = 0x1;  // takes part in the automatic search
constexpr uint32_t kReceiverKeepSetting = 0x2; // making it active does not write GPS\GPSReceiver
constexpr uint32_t kReceiverBuiltIn = 0x4;     // takes part in the built-in search

// DoOpen results.
constexpr int kOpenOk = 0;
constexpr int kOpenNotAvailable = -3;
constexpr int kOpenDriverFailed = -4;

// Told when a receiver's read loop ends, on the open thread.
class GpsReceiverExitHook {
public:
    virtual ~GpsReceiverExitHook() = default;
    virtual void OnReadLoopEnded(GpsReceiver* receiver) = 0;
};

class GpsReceiver {
public:
    static constexpr int32_t kReadBufferBytes = 1024;
    static constexpr int32_t kLineBytes = 256;
    static constexpr uint32_t kOpenWaitMs = 5000;
    static constexpr uint32_t kDataWaitMs = 5000;
    static constexpr uint32_t kIdleMs = 50;
    static constexpr const char* kOpenThreadName = "ThreadOpenBaseIO";
    // A lost line of a receiver that comes back (gpsd restarted) is tried again after the first pause,
    // each further pause twice the one before up to the last.
    static constexpr uint32_t kReopenFirstMs = 500;
    static constexpr uint32_t kReopenLastMs = 30000;
    // What Read answers when the line has failed for good (unplugged, hung up): the read loop ends,
    // the receiver closes itself (LineLost) and the store is told.
    static constexpr int32_t kReadLost = -1;

    GpsReceiver(GPSData* store, int32_t type, uint32_t flags);
    virtual ~GpsReceiver();
    GpsReceiver(const GpsReceiver&) = delete;
    GpsReceiver& operator=(const GpsReceiver&) = delete;

    // Resets the store's fix and starts the open thread; always 0. A thread still opening is left
    // to go on, and nothing starts when CanOpen says no.
    virtual int Open();
    // Not 0 when it filled config.
    virtual int GetSettings(GpsPortConfig* config);
    virtual int Configure(const GpsPortConfig* config, int apply);
    // Writes the port settings the receiver found to the settings store.
    virtual int SaveSettings();
    // SaveSettings, then makes this the store's active receiver; 0 when its type is not registered.
    virtual int MakeActive();
    virtual int Close() = 0;
    // The type number while open, 0 when closed.
    virtual int GetState() = 0;
    virtual int Write(const void* data, int32_t length);
    virtual int IsAvailable();
    // The read loop's pause after a read that gave nothing; ends early when the receiver is closed.
    virtual void Idle();
    // Opens and waits for a sentence; makes the receiver active on success, closes it otherwise.
    virtual int Probe(CGpsDeviceScanner* scanner);
    virtual int GetProbeCount(CGpsDeviceScanner* scanner);
    // Not 0 when the read loop must drop its partial line before the next read.
    virtual int RestartLine();

    int32_t Type() const { return m_type; }
    uint32_t Flags() const { return m_flags; }
    GPSData* Store() const { return m_store; }
    bool ScanConfigured() const { return m_scanConfigured.load(); }
    void SetScanConfigured(bool on) { m_scanConfigured.store(on); }
    void SetExitHook(GpsReceiverExitHook* hook) { m_exitHook.store(hook); }
    platform::KernelEvent& OpenDoneEvent() { return m_openDone; }
    // Waits up to ms for the open thread's DoOpen of the last Open and answers whether it succeeded,
    // however soon the receiver closed again: an unpaced playback may read its whole file before the
    // caller can look at GetState.
    bool WaitOpened(uint32_t ms);
    platform::KernelEvent& DataEvent() { return m_dataEvent; }

protected:
    // 0 on success, a negative code on failure.
    virtual int DoOpen() = 0;
    virtual int CanOpen();
    // Bytes read into buffer, 0 when none, kReadLost when the line is gone.
    virtual int32_t Read(uint8_t* buffer, int32_t size) = 0;
    // On the open thread, after Read answered kReadLost and the loop ended: the receiver releases its
    // port and counts as closed (GetState 0). It must not wait for the open thread (it is that thread).
    virtual void LineLost();
    // Whether the open thread opens the port again after a lost line while the receiver is active.
    virtual bool ReopensAfterLoss();

    // The first two steps of every Close.
    void RequestStop();
    void WaitForOpenThread();
    // Close of a receiver with a port: the loop is asked to stop and a read that waits is woken (wake,
    // under portLock), the open thread ends, and only then is the port released (release, under
    // portLock). portLock is never held while waiting: a thread whose line is lost takes it itself.
    template <class Wake, class Release>
    void StopAndRelease(CritSectionLock& portLock, Wake wake, Release release) {
        RequestStop();
        {
            CLockGuard guard(portLock);
            wake();
        }
        WaitForOpenThread();
        CLockGuard guard(portLock);
        release();
    }
    bool Stopping() const { return m_stopping.load(); }

private:
    static uint32_t OpenThreadMain(void* receiver);
    void RunOpenThread();
    // True when it ended because the line was lost.
    bool ReadLoop();
    bool ReopenAfterLoss();
    bool ProbeSucceeded(CGpsDeviceScanner* scanner);

    GPSData* const m_store;
    const int32_t m_type;
    const uint32_t m_flags;
    std::atomic<bool> m_scanConfigured{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<GpsReceiverExitHook*> m_exitHook{nullptr};
    platform::KernelEvent m_openDone{true, false};
    // DoOpen's result, stored before m_openDone is set.
    std::atomic<int> m_openResult{kOpenNotAvailable};
    platform::KernelEvent m_dataEvent{true, false};
    // Set by RequestStop: ends the pause of Idle at once.
    platform::KernelEvent m_stopEvent{true, false};
    CritSectionLock m_threadLock;
    // Guarded by m_threadLock.
    CThread* m_openThread = nullptr;
    // Only the open thread touches the read buffer.
    uint8_t m_readBuffer[kReadBufferBytes] = {};
};
