// The RDS-TMC receiver: the module "QORTmc" owns a hidden window, QORGpsTmcWnd, on its own thread
// "createTmcWnd", to which the receiver's driver (platform/tmcdriver) posts its messages. It tunes the
// radio, keeps the connection state the traffic screens and the GPS input read, hands the receiver's
// raw GPS sentences to the GPS input, and turns the driver's TMC messages into traffic events for the
// traffic alerts: added, changed and removed messages wait in a queue (duplicates merged) for the
// processing pass that timer 514 runs every two minutes.
//
// Threads: the window procedure, the queue and every message handling run on "createTmcWnd";
// QORTmc_InitReceiver and QORTmc_TuneStation on their callers' threads. The connection state, the
// frequency and the auto-tune flag are atomics shared with those callers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "alert/TrafficEvent.h"
#include "dqorutil/CModule.h"
#include "dqorutil/CWideString.h"
#include "platform/kernel/WaitObjects.h"
#include "platform/tmcdriver/TmcDriver.h"
#include "platform/window/Window.h"

#include "qortmc/TmcLocationTable.h"

class TmcEventList;
class CThread;
class DataFileRegistry;
class Language;

// Where the receiver reads its event and location tables: the program's (all null) unless a test or a
// tool gives its own.
struct TmcReceiverTables {
    DataFileRegistry* events = nullptr;
    Language* language = nullptr;
    TmcTableSources locations;
};

struct TmcConnectionState {
    std::atomic<uint8_t> connectAttempted{0};
    std::atomic<uint8_t> tablesDefined{0};
    std::atomic<uint8_t> tunerRunning{0};
    std::atomic<uint8_t> reserved{0};
    std::atomic<uint8_t> receiverOpened{0};

    void Clear();
};

struct TmcNotification {
    uint32_t message;
    int32_t messageId;
};

// The fields of the driver's 164-byte message record that the navigator reads.
struct TmcMessageRecord {
    int32_t allDirections = 0;
    uint16_t locationCode = 0;
    uint16_t eventCodes[platform::tmcdriver::kRecordEvents + 1] = {}; // a zero always ends them
    uint16_t lengthCodes[platform::tmcdriver::kRecordEvents] = {};
    uint8_t direction = 0;
    uint8_t countryCode = 0;
    uint8_t extent = 0;

    static TmcMessageRecord Read(const uint8_t (&bytes)[platform::tmcdriver::kRecordBytes]);
};

// Event numbers the receiver sends.
namespace TmcBusEvent {
constexpr uint32_t kFrequency = 30;
constexpr uint32_t kReceiver = 31;
constexpr uint32_t kStation = 32;
constexpr uint32_t kTunerReady = 33;
constexpr uint32_t kReInit = 34;
constexpr uint32_t kMessage = 47;
constexpr uint32_t kMessageAdded = 48;
} // namespace TmcBusEvent

// The change values of events 47 and 48.
namespace TmcChange {
constexpr uint32_t kAdded = 0;
constexpr uint32_t kUpdated = 1;
constexpr uint32_t kRemoved = 2;
} // namespace TmcChange

class QORTmcModule final : public CModule {
public:
    static constexpr const char* kWindowClass = "QORGpsTmcWnd";
    static constexpr const char* kThreadName = "createTmcWnd";
    static constexpr uint32_t kQuitMessage = 0x4FF;
    static constexpr uint32_t kTimerId = 514;
    static constexpr uint32_t kPassMs = 120000;
    static constexpr uint32_t kMessagePauseMs = 50;
    static constexpr uint32_t kWindowWaitMs = 5000;
    static constexpr uint32_t kInitFlags = 0x6FF00;
    static constexpr int32_t kLogRawPortBit = 0x100;
    static constexpr int32_t kMinFrequency = 8750; // 10 kHz units
    static constexpr int32_t kMaxFrequency = 10800;
    static constexpr int kReInitRetries = 5;
    static constexpr uint32_t kReInitPauseMs = 40;
    static constexpr uint32_t kQueueGrowBy = 32;

    QORTmcModule();
    ~QORTmcModule() override;
    static QORTmcModule& Instance();
    const char* GetName() const override { return "QORTmc"; }

    platform::window::HWND Window() const { return m_window.load(); }
    // Waits (up to kWindowWaitMs) for the window thread's window; kNoWindow when none came.
    platform::window::HWND WaitForWindow();
    TmcConnectionState& State() { return m_state; }
    int32_t CurrentFrequency() const { return m_frequency.load(); }
    int32_t AutoTune() const { return m_autoTune.load(); }
    CWideString StationName();
    uint32_t QueuedCount();

    intptr_t WindowProc(platform::window::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The processing pass of the timer.
    void ProcessPass();

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    static uint32_t WindowThread(void* module);
    void OnFrequency(int32_t units100kHz);
    void OnTunerReady();
    void OnReInit();
    void Queue(const TmcNotification& item);
    void OnRawSentence(uint32_t message);
    void MessageAdded(int32_t messageId, int32_t tripId);
    void MessageUpdated(int32_t messageId, int32_t tripId);
    bool MessageRemoved(int32_t messageId);
    bool ReadMessage(int32_t messageId, TmcEventList& events, TmcLocationTable& locations,
                     TrafficEvent& event, bool exactlyOne);
    void SendMessageEvent(uint32_t id, int32_t messageId, uint32_t change, const TrafficEvent* event);

    std::atomic<platform::window::HWND> m_window{platform::window::kNoWindow};
    platform::KernelEvent m_windowReady{true, false};
    CThread* m_thread = nullptr;
    std::mutex m_queueLock;
    std::vector<TmcNotification> m_queue;
    std::atomic<uint32_t> m_timerId{0};
    TmcConnectionState m_state;
    std::atomic<int32_t> m_frequency{kMinFrequency};
    std::atomic<int32_t> m_autoTune{0};
    std::mutex m_nameLock;
    CWideString m_stationName;
};

int QORTmc_InitReceiver(int32_t port, int32_t baud);
int QORTmc_TuneStation();
// The disconnect of the screens and the GPS receiver's open and close: the driver stops, the flags go.
void QORTmc_Disconnect();
void QORTmc_ClearReceiverState();
// The radio as TMC\Enabled says: on (with TMCDeviceType 0 and EnableAltGpsPort 1) the receiver opens on
// TMCPortNum at TMCBaudRate and is tuned; cleared, the receiver this opened is closed. A receiver
// another user holds open (the GPS input's traffic port) is left to it. Cheap while the settings stay
// as they were; 1 while the receiver the setting opened runs.
int QORTmc_ApplyEnabledSetting();
// Closes the receiver the setting opened (the end of the user interface); the next apply opens it again.
void QORTmc_CloseEnabledReceiver();
// Installs the module's driver with the GPS input's traffic port (receiver type 8).
void QORTmc_InstallGpsDriver();
// The tables the pass reads (copied); null restores the program's.
void QORTmc_SetTables(const TmcReceiverTables* tables);

// Kilometres of an ALERT-C length-of-route code (ISO 14819-1): 1-10 that many, 11-15 (v - 5) x 2,
// 16-31 (v - 11) x 5, 32 and above 0.
int32_t TmcLengthKm(int32_t code);
// The traffic event of a read message: texts, category, kind, points, bearing, incident id.
// The texts are translated in the language given (null: the program's).
void QORTmc_BuildEvent(TmcEventList& events, TmcLocationTable& locations, const TmcMessageRecord& record,
                       int32_t messageId, TrafficEvent& event, Language* language = nullptr);
