/*
 * Turns messages posted by the tuner driver into traffic events for the alert manager and into
 * notices on the event bus. Message notifications are first collected in a queue; a timer pass
 * later reads each message's record, resolves its event codes, walks the location table and hands
 * the finished event on. The tuner-ready message starts this: it sets the running flag that the
 * pass needs, tunes the radio and starts the timer. Callers on other threads open and close the
 * receiver through the free functions, sharing the module's atomic state flags, and one hold flag
 * pairs their module reference with its release.
 */
#include "qortmc/receiver/QORTmc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "alert/AlertMgr.h"
#include "alert/AlertMgrTraffic.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CThread.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsTmcPortReceiver.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "platform/kernel/Clock.h"
#include "platform/tmcdriver/TmcSimulator.h"
#include "platform/window/MessageQueue.h"
#include "qortmc/TmcEventList.h"
#include "qortmc/TmcLocationTable.h"

namespace td = platform::tmcdriver;
namespace pw = platform::window;

namespace {

constexpr const char* kSection = "TMC";
// The location tables the receiver accepts: any table of countries 1 to 14, tables up to 0x20 of 15.
constexpr uint16_t kValidTables[15] = {0x01FF, 0x02FF, 0x03FF, 0x04FF, 0x05FF, 0x06FF, 0x07FF, 0x08FF,
                                       0x09FF, 0x0AFF, 0x0BFF, 0x0CFF, 0x0DFF, 0x0EFF, 0x0F20};
// Serves as the translation key, while the translated result serves as the pattern that
// AppendLength fills in.
constexpr const char* kLengthKey = "Length %d km";
constexpr int32_t kMaxCategory = 4;
constexpr int32_t kKindOther = 3;
constexpr int32_t kKindSecond = 2;
constexpr int32_t kKindUrgent = 5;
constexpr int8_t kUrgentMark = 1;
constexpr int32_t kTrafficType = 2;

// A missing settings store reads as 0, so switches count as off and a frequency falls to the
// minimum once clamped.
int32_t Setting(const char* key) {
    ConfigStore* config = GetConfigStore();
    return config ? config->GetInt(kSection, key) : 0;
}

// Works in 10 kHz units. A value outside the range goes to the minimum, not to the nearer end:
// 10130 stays, but both 0 and 10900 become 8750.
int32_t ClampFrequency(int32_t f) {
    return (f < QORTmcModule::kMinFrequency || f > QORTmcModule::kMaxFrequency) ? QORTmcModule::kMinFrequency
                                                                                : f;
}

void SendEvent(uint32_t id, CEventPayload* payload) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

void SendValue(uint32_t id, int32_t value) {
    ValueEventPayload payload{uint32_t(value)};
    SendEvent(id, &payload);
}

// Low byte first, assembled byte by byte so that neither alignment nor the machine's byte order
// matters: bytes 34 12 (hex) give 0x1234.
uint16_t Load16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Null when there is no such alert type or it is of another class, so callers test the result
// before using it.
AlertMgrTraffic* TrafficType() {
    return dynamic_cast<AlertMgrTraffic*>(AlertMgr_GetAlertType(kTrafficType));
}

// Guidance is asked only when it runs: the receiver does not bring it up.
int32_t GuidanceTripId() {
    if (!GuidanceModule::Instance().IsInitialised()) return -1;
    GpsManager* manager = Guidance_GetGpsManager();
    return manager ? manager->TripId() : -1;
}

std::mutex g_tablesLock;
TmcReceiverTables g_tables;

// Hands out a copy, so one message is worked through with the same set even if QORTmc_SetTables
// runs meanwhile. The pointers inside are copied, not what they point to.
TmcReceiverTables Tables() {
    std::lock_guard<std::mutex> hold(g_tablesLock);
    return g_tables;
}

intptr_t ModuleWindowProc(pw::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return QORTmcModule::Instance().WindowProc(window, message, wParam, lParam);
}

// "Length %d km" in the user's language with the kilometres in its first "%d" only.
void AppendLength(CWideString& out, int32_t km, Language* language) {
    if (language == nullptr) return;
    // Zero-filled, so the loop below finds an end at once if no translation is written.
    char16_t text[256] = {};
    language->Translate(kLengthKey, text, 256, 0);
    CWideString formatted;
    const char16_t* at = text;
    bool done = false;
    // With the untranslated text and 14 km this yields "Length 14 km"; a further "%d" would be
    // copied as it stands.
    while (*at) {
        if (!done && at[0] == u'%' && at[1] == u'd') {
            formatted.Append(FormatIntWide(km));
            at += 2;
            done = true;
            continue;
        }
        formatted.Append(at, 1);
        ++at;
    }
    out.Append(u" ");
    out.Append(formatted);
}

// Opened as the GPS, the receiver's sentences are the fix: the GPS port's open clears the mark that
// keeps them out.
int DriverInit(int32_t port, int32_t baud) {
    // The open comes first because QORTmc_InitReceiver sets the mark to 1 itself; clearing it
    // before the call would have no effect.
    const int opened = QORTmc_InitReceiver(port, baud);
    QORTmcModule::Instance().State().receiverOpened = 0;
    return opened;
}
void DriverUninit() {
    QORTmc_Disconnect();
}
void DriverClear() {
    QORTmc_ClearReceiverState();
}
const GpsTmcDriver kGpsDriver{&DriverInit, &DriverUninit, &DriverClear};

// True while an open receiver holds its reference to the module. Opening and disconnecting both
// use exchange, so repeated calls on either side change the reference count once.
std::atomic<bool> g_receiverHold{false};

// What the simulated receiver knows of a code, from the installed event table: messages of one
// category at one place replace each other. The table the project ships has no event that clears.
void EventInfoOfTable(uint16_t code, uint8_t* updateClass, bool* clears) {
    static thread_local TmcEventList list;
    *clears = false;
    *updateClass = 0;
    // Resolve takes a list ended by zero, so the single code gets its own terminator.
    const uint16_t codes[2] = {code, 0};
    if (!list.Resolve(codes)) return;
    int8_t categories[TmcEventList::kMaxEvents] = {};
    list.Classify(categories, nullptr);
    *updateClass = uint8_t(categories[0]);
}

} // namespace

// Used when the module shuts down. Unlike QORTmc_ClearReceiverState it also resets the reserved
// flag. The flags are stored one after another, so another thread can see a half-cleared state.
void TmcConnectionState::Clear() {
    connectAttempted = 0;
    tablesDefined = 0;
    tunerRunning = 0;
    reserved = 0;
    receiverOpened = 0;
}

// Picks the fields out by byte offset rather than by overlaying a struct, so padding and byte
// order play no part.
TmcMessageRecord TmcMessageRecord::Read(const uint8_t (&b)[td::kRecordBytes]) {
    TmcMessageRecord r;
    r.allDirections =
        int32_t(uint32_t(b[td::kAllDirectionsAt]) | uint32_t(b[td::kAllDirectionsAt + 1]) << 8 |
                uint32_t(b[td::kAllDirectionsAt + 2]) << 16 | uint32_t(b[td::kAllDirectionsAt + 3]) << 24);
    r.locationCode = Load16(b + td::kLocationCodeAt);
    // Event i and length i belong together, each two bytes wide and therefore at twice the index.
    for (int i = 0; i < td::kRecordEvents; ++i) {
        r.eventCodes[i] = Load16(b + td::kEventCodesAt + 2 * i);
        r.lengthCodes[i] = Load16(b + td::kLengthCodesAt + 2 * i);
    }
    // The array has one place more than the record has events, so the list ends in zero even when
    // all the record's event codes are used.
    r.eventCodes[td::kRecordEvents] = 0;
    r.direction = b[td::kDirectionAt] != 0 ? 1 : 0;
    r.countryCode = b[td::kCountryCodeAt];
    r.extent = b[td::kExtentAt];
    return r;
}

// Traced at the edges of the ranges: 10 gives 10, 11 gives 12, 15 gives 20, 16 gives 25 and 31
// gives 100. Zero and negative codes give 0 as well.
int32_t TmcLengthKm(int32_t v) {
    if (v >= 1 && v <= 10) return v;
    if (v >= 11 && v <= 15) return (v - 5) * 2;
    if (v >= 16 && v <= 31) return (v - 11) * 5;
    return 0;
}

// Expects events.Resolve and locations.Walk to have succeeded for this record, as ReadMessage
// ensures, because texts, categories and points are taken from their results. Position and bearing
// are written only when points allow it, so the caller passes a fresh event.
void QORTmc_BuildEvent(TmcEventList& events, TmcLocationTable& locations, const TmcMessageRecord& record,
                       int32_t messageId, TrafficEvent& event, Language* language) {
    char road[TmcLocationTable::kRoadTextBytes] = {};
    locations.GetRoadText(road);
    event.roadText.AssignNarrow(road);

    // Static storage shared by all calls, so two calls must not overlap; it is zeroed next so that
    // nothing of the previous message's text remains.
    static char16_t text[TmcEventList::kTextChars];
    std::memset(text, 0, sizeof text);
    events.GetText(text);
    event.descriptionText.Assign(text);
    // Each non-zero length code adds a phrase of its own after the description: codes 3 and 12
    // append one for 3 km and one for 14 km.
    for (int i = 0; i < td::kRecordEvents; ++i)
        if (record.lengthCodes[i] != 0)
            AppendLength(event.descriptionText, TmcLengthKm(record.lengthCodes[i]),
                         language ? language : GetLanguage());

    char16_t place[TmcLocationTable::kLocationTextChars] = {};
    locations.GetLocationText(place);
    event.locationText.Assign(place);

    int8_t categories[TmcEventList::kMaxEvents] = {};
    int8_t marks[TmcEventList::kMaxEvents] = {};
    const int n = events.Classify(categories, marks);
    int32_t highest = 0;
    bool urgent = false;
    // Bounded by the array size as well as by the reported count, so a larger count cannot read
    // past the arrays.
    for (int i = 0; i < n && i < TmcEventList::kMaxEvents; ++i) {
        highest = std::max<int32_t>(highest, categories[i]);
        if (marks[i] == kUrgentMark) urgent = true;
    }
    // The message takes the highest category among its events. A result above the limit becomes 0
    // and is not capped: categories 1 and 3 give 3, whereas 1 and 7 give 0.
    event.eventCode = uint16_t(highest >= 0 && highest <= kMaxCategory ? highest : 0);
    // The second kind takes precedence: an urgent mark counts only when IsKind2 says no.
    event.kind = events.IsKind2() ? kKindSecond : (urgent ? kKindUrgent : kKindOther);

    event.locationPoints.SetCount(0);
    const uint32_t walked = uint32_t(locations.WalkList().size());
    // Locations without a point are skipped, so the event's own position is that of the first
    // location that has one. GetPoint delivers y before x, while GeoPoint takes x first.
    for (uint32_t i = 0; i < walked; ++i) {
        int32_t y = 0, x = 0;
        if (!locations.GetPoint(i, &y, &x)) continue;
        if (event.locationPoints.Count() == 0) {
            event.x = x;
            event.y = y;
        }
        event.locationPoints.Append(GeoPoint{x, y});
    }
    // MessageUpdated and MessageRemoved find the stored event again by this id.
    event.incidentId = messageId;
    if (record.allDirections == 0 && walked >= 2 && event.locationPoints.Count() >= 2) {
        // The direction runs from the first point found to the second. A negative result means no
        // bearing and leaves the field alone. The remainder is taken after rounding, so 359.7
        // becomes 360 and then 0.
        const double bearing = GeoBearing(event.locationPoints[0], event.locationPoints[1], -1.0);
        if (bearing >= 0) event.bearing = int32_t(std::lround(bearing)) % TrafficEvent::kDegreesInCircle;
    }
}

// Merely creating the module makes the driver available to the GPS input; the window thread starts
// later, in Init.
QORTmcModule::QORTmcModule() {
    QORTmc_InstallGpsDriver();
}

// A module still initialised at exit has its window thread running on this object: it is stopped
// before the members it uses go.
QORTmcModule::~QORTmcModule() {
    ShutDownAtExit();
}

QORTmcModule& QORTmcModule::Instance() {
    // The modules it depends on are made first, so that they are destroyed after it.
    DQorUtil::Instance();
    AlertMgrModule::Instance();
    ConfigModule::Instance();
    static QORTmcModule module;
    return module;
}

// The dependencies are registered before EnsureInit is called.
void QORTmcModule::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(AlertMgrModule::Instance());
    AddDependency(ConfigModule::Instance());
    EnsureInit();
}

int QORTmcModule::Init() {
    // Reset before the thread starts: a signal left from an earlier run would let waiters through
    // before the new window exists.
    m_windowReady.Reset();
    // If the thread object cannot be made, Init still returns 1. WaitForWindow then runs into its
    // time limit, and QORTmc_InitReceiver reports 0.
    m_thread = HeapNew<CFunctionThread>(kThreadName, &QORTmcModule::WindowThread, this,
                                        CThread::kPriorityNormal, CThread::kDefaultStackBytes, false);
    if (m_thread) m_thread->Create();
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_queue.clear();
        m_queue.reserve(kQueueGrowBy);
    }
    td::SetEventInfo(&EventInfoOfTable);
    return 1;
}

// The order matters: the thread is ended first, because it fills the queue and handles the
// driver's messages; only then are the queue, the driver and the flags cleared.
int QORTmcModule::Uninit(int, int) {
    // A shut-down right after Init may come before the thread has made its window: without the window
    // the quit message could not be posted and the thread would wait for messages for ever.
    if (m_thread) platform::WaitForSingleObject(&m_windowReady, kWindowWaitMs);
    const pw::HWND window = m_window.load();
    if (window != pw::kNoWindow) pw::PostMessage(window, kQuitMessage, 0, 0);
    if (m_thread) {
        // Waits without a time limit, since the thread works on this object's members and must be
        // gone before they are reset.
        CThread::StopAndRelease(m_thread, true, false, CThread::kNoTimeLimit);
        m_thread = nullptr;
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        m_queue.clear();
    }
    // The thread has already killed the window's timers on its way out, so only the remembered id
    // is left to clear.
    m_timerId = 0;
    td::SetEventInfo(nullptr);
    GpsTmc_Uninit();
    m_state.Clear();
    return 1;
}

// The window is created, served and destroyed on this one thread, so the message handlers run one
// after another and never overlap.
uint32_t QORTmcModule::WindowThread(void* context) {
    auto* self = static_cast<QORTmcModule*>(context);
    pw::RegisterWindowClass(kWindowClass, &ModuleWindowProc);
    char16_t title[32] = {};
    // Widens the class name character by character for the title and leaves at least the last of
    // the 32 places as terminator.
    for (size_t i = 0; kWindowClass[i] && i + 1 < 32; ++i)
        title[i] = char16_t(kWindowClass[i]);
    const pw::HWND window = pw::CreateWindowOfClass(kWindowClass, title, 0, 0, 0, 0, 0, pw::kNoWindow);
    // Stored before the event is set, because waiters read the handle as soon as they wake. The
    // event is also set when creation failed, which spares them the full wait.
    self->m_window = window;
    self->m_windowReady.Set();
    if (window == pw::kNoWindow) return 0;
    pw::Msg msg;
    while (true) {
        // A zero or negative result ends the loop just as the quit message does, so that message
        // never reaches WindowProc. With the 50 ms pause below, at most about 20 messages a second
        // are handled.
        const int32_t got = pw::GetMessage(&msg, window, 0, 0);
        if (got <= 0 || msg.message == kQuitMessage) break;
        pw::TranslateMessage(&msg);
        pw::DispatchMessage(&msg);
        // A burst of driver messages is spread out; real time, so a test's clock cannot stall it.
        std::this_thread::sleep_for(std::chrono::milliseconds(kMessagePauseMs));
    }
    pw::KillWindowTimers(window);
    // The handle is withdrawn before the window is destroyed, so a thread that asks from now on
    // gets kNoWindow and not a dead window.
    self->m_window = pw::kNoWindow;
    pw::DestroyWindow(window);
    pw::DiscardThreadQueue();
    return 0;
}

// Starts the module if need be, then blocks for at most 5 seconds. The handle is read again after
// the wait because the wait's own result does not say whether a window was made.
pw::HWND QORTmcModule::WaitForWindow() {
    EnsureInit();
    if (m_window.load() == pw::kNoWindow) platform::WaitForSingleObject(&m_windowReady, kWindowWaitMs);
    return m_window.load();
}

// Returns a copy made under the lock, since the window thread may replace the name at any moment.
CWideString QORTmcModule::StationName() {
    std::lock_guard<std::mutex> hold(m_nameLock);
    return m_stationName;
}

uint32_t QORTmcModule::QueuedCount() {
    std::lock_guard<std::mutex> hold(m_queueLock);
    return uint32_t(m_queue.size());
}

// Driver messages handled here return 1; the timer and unknown messages go on to the default
// procedure.
intptr_t QORTmcModule::WindowProc(pw::HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case pw::kWmTimer:
        if (wParam == kTimerId) ProcessPass();
        break;
    case td::kMsgFrequency:
        OnFrequency(int32_t(lParam));
        return 1;
    case td::kMsgReInit:
        OnReInit();
        return 1;
    case td::kMsgTunerReady:
        OnTunerReady();
        return 1;
    case td::kMsgAdded:
    case td::kMsgUpdated:
    case td::kMsgRemoved:
        // Only noted here. The record is read when the timer pass runs, by which time the driver
        // may hold newer data for that id.
        Queue({message, int32_t(lParam)});
        return 1;
    case td::kMsgReceiver:
        SendValue(TmcBusEvent::kReceiver, 0);
        return 1;
    case td::kMsgStation: {
        uint32_t info = 0;
        char16_t name[td::kStationNameChars + 1] = {};
        const int found = GpsTmc_GetRdsStation(&info, name, 0);
        {
            // The lock ends before the station event is sent: a handler called on this thread may
            // ask for StationName, and the mutex cannot be locked twice by one thread.
            std::lock_guard<std::mutex> hold(m_nameLock);
            if (found)
                m_stationName.Assign(name, int32_t(td::kStationNameChars - 1));
            else
                m_stationName = CWideString();
        }
        SendValue(TmcBusEvent::kStation, 0);
        return 1;
    }
    // Acknowledged without any action, which keeps them from the default procedure.
    case 0x9024:
    case 0x9031:
        return 1;
    case td::kMsgRawGga:
    case td::kMsgRawRmc:
    case td::kMsgRawGsv:
        OnRawSentence(message);
        return 1;
    default:
        break;
    }
    return pw::DefWindowProc(window, message, wParam, lParam);
}

// The driver counts in 100 kHz steps, the module in 10 kHz steps: 1013 becomes 10130, that is
// 101.3 MHz. A repeated frequency is neither saved nor announced.
void QORTmcModule::OnFrequency(int32_t units100kHz) {
    const int32_t frequency = units100kHz * 10;
    if (frequency == m_frequency.load()) return;
    m_frequency = frequency;
    // Saved only in manual tuning, so the stations an automatic search passes through do not
    // overwrite the user's choice.
    if (!m_autoTune.load()) Config_SetUserInt(kSection, "RDSFrequency", frequency);
    SendValue(TmcBusEvent::kFrequency, frequency);
}

void QORTmcModule::OnTunerReady() {
    m_state.connectAttempted = 1;
    // Done once per connection; QORTmc_ClearReceiverState drops the flag, so the next connection
    // defines the tables again. It comes before tuning, so the table list and station filter are
    // in place when a station is chosen.
    if (!m_state.tablesDefined.load()) {
        GpsTmc_DefineValidLtns(kValidTables, 15);
        GpsTmc_SetStationFilter(0, 0);
        m_state.tablesDefined = 1;
    }
    // ProcessPass and ReadMessage do no message work until this flag is set.
    m_state.tunerRunning = 1;
    // Kept in 10 kHz units and divided by ten for the driver: 9850 is tuned as 985.
    m_frequency = ClampFrequency(Setting("RDSFrequency"));
    m_autoTune = Setting("RDSAutoTune");
    if (m_autoTune.load())
        GpsTmc_ControlTuner(td::kAutoTune, 0);
    else
        GpsTmc_ControlTuner(td::kTuneFrequency, m_frequency.load() / 10);
    SendValue(TmcBusEvent::kTunerReady, 0);
    // The timer also starts again after a re-initialisation stopped it.
    const pw::HWND window = m_window.load();
    // A timer that is still running is left alone, so repeated tuner-ready messages do not keep
    // pushing the next pass back.
    if (m_timerId.load() == 0 || !pw::IsTimerRunning(window, kTimerId))
        m_timerId = pw::SetTimer(window, kTimerId, kPassMs);
}

void QORTmcModule::OnReInit() {
    // Skipped when a connection was attempted and the tuner is not yet running, as the flags then
    // already have these values.
    if (m_state.tunerRunning.load() || !m_state.connectAttempted.load()) {
        m_state.connectAttempted = 1;
        m_state.tunerRunning = 0;
        m_state.reserved = 0;
    }
    // One call and up to five repeats, each after 40 ms, so the pauses hold up the window thread
    // for 200 ms at most. The event below is sent whether or not the driver came back.
    int done = GpsTmc_ReInit();
    for (int retry = 0; !done && retry < kReInitRetries; ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kReInitPauseMs));
        done = GpsTmc_ReInit();
    }
    SendValue(TmcBusEvent::kReInit, 0);
    // No pass runs until the tuner reports ready again; the zeroed id makes OnTunerReady start a
    // new timer.
    pw::KillTimer(m_window.load(), kTimerId);
    m_timerId = 0;
}

void QORTmcModule::Queue(const TmcNotification& item) {
    std::lock_guard<std::mutex> hold(m_queueLock);
    // Only the same id with the same kind of message is a duplicate. Added and updated for one id
    // both stay, in their order of arrival.
    for (const TmcNotification& queued : m_queue)
        if (queued.messageId == item.messageId && queued.message == item.message) return;
    m_queue.push_back(item);
}

void QORTmcModule::OnRawSentence(uint32_t message) {
    // The mark is 1 when the receiver was opened for traffic alone; its sentences must then not
    // reach the GPS input. DriverInit clears it when the receiver is the GPS.
    if (m_state.receiverOpened.load() == 1) return;
    char sentence[td::kSentenceBytes] = {};
    int32_t length = 0;
    if (message == td::kMsgRawGga)
        length = GpsTmc_ReadRawGGA(sentence, int32_t(td::kSentenceMax));
    else if (message == td::kMsgRawRmc)
        length = GpsTmc_ReadRawRMC(sentence, int32_t(td::kSentenceMax));
    else
        length = GpsTmc_ReadRawGSV(sentence, int32_t(td::kSentenceMax));
    // The driver's buffer is trusted no further than its size.
    sentence[td::kSentenceMax] = 0;
    // Measured anew from the text itself, replacing the count the driver returned; an empty
    // sentence is not passed on.
    length = int32_t(strnlen(sentence, td::kSentenceMax));
    if (length > 0) GPSData::Instance().FeedTmcSentence(sentence, length);
}

void QORTmcModule::ProcessPass() {
    AlertMgrTraffic* traffic = TrafficType();
    // Leaving here keeps the queue as it is, so the notifications wait for a later pass.
    if (traffic == nullptr || traffic->suspended.load()) return;
    // The worker is stopped before the events below are added, replaced or removed.
    traffic->StopWorker();
    const int32_t tripId = GuidanceTripId();
    std::vector<TmcNotification> items;
    {
        // The work is done on a copy, so the lock is not held while messages are read and bus
        // events are sent.
        std::lock_guard<std::mutex> hold(m_queueLock);
        items = m_queue;
    }
    std::vector<TmcNotification> retry;
    for (const TmcNotification& item : items) {
        // Without a running tuner an item is passed over, and it still leaves the queue below with
        // the others.
        if (!m_state.tunerRunning.load()) continue;
        if (item.message == td::kMsgAdded)
            MessageAdded(item.messageId, tripId);
        else if (item.message == td::kMsgUpdated)
            MessageUpdated(item.messageId, tripId);
        else if (item.message == td::kMsgRemoved && !MessageRemoved(item.messageId))
            retry.push_back(item);
    }
    {
        std::lock_guard<std::mutex> hold(m_queueLock);
        // Removes just the items copied above: with 5 copied and 7 now queued, the last 2 stay.
        // The smaller count is used in case the queue was emptied in between.
        m_queue.erase(m_queue.begin(), m_queue.begin() + long(std::min(items.size(), m_queue.size())));
    }
    // Failed removals go back only after the erase; before it, Queue would see them as duplicates
    // and drop them, and the erase would then take the originals.
    for (const TmcNotification& item : retry)
        Queue(item);
    traffic->tripId = tripId;
    traffic->Recheck();
}

// Each step needs the one before: the provider gives the table number, the record gives the codes,
// and these lead to events and locations. On false the event is untouched, since it is filled
// last.
bool QORTmcModule::ReadMessage(int32_t messageId, TmcEventList& events, TmcLocationTable& locations,
                               TrafficEvent& event, bool exactlyOne) {
    uint8_t sid = 0, ltn = 0;
    char provider[20] = {};
    if (!GpsTmc_GetSvcProvider(&sid, &ltn, provider) || !m_state.tunerRunning.load()) return false;
    uint8_t bytes[td::kRecordBytes] = {};
    const int read = GpsTmc_ReadTmcData(messageId, bytes);
    // An update insists on a result of exactly 1, while an added message accepts any non-zero
    // result: 2 passes for the latter and fails for the former.
    if (exactlyOne ? read != 1 : read == 0) return false;
    const TmcMessageRecord record = TmcMessageRecord::Read(bytes);
    if (!events.Resolve(record.eventCodes)) return false;
    if (!locations.Walk(int8_t(record.countryCode), int16_t(ltn), record.direction, record.locationCode,
                        record.extent))
        return false;
    QORTmc_BuildEvent(events, locations, record, messageId, event, Tables().language);
    return true;
}

// A removed message has no event any more; null then sends zeros and empty texts along with the
// id.
void QORTmcModule::SendMessageEvent(uint32_t id, int32_t messageId, uint32_t change,
                                    const TrafficEvent* event) {
    ValuesTextsPayload payload(uint32_t(messageId), change, event ? event->eventCode : 0u,
                               event ? event->onRoute : 0u, event ? event->roadText : CWideString(),
                               event ? event->locationText : CWideString());
    SendEvent(id, &payload);
}

void QORTmcModule::MessageAdded(int32_t messageId, int32_t tripId) {
    const TmcReceiverTables tables = Tables();
    TrafficEvent event;
    TmcEventList events(tables.events, tables.language);
    TmcLocationTable locations(tables.locations);
    if (!ReadMessage(messageId, events, locations, event, false)) return;
    // The alert is stored before the bus events go out, so a listener that looks it up finds it.
    AlertMgr_AddTrafficEvent(tripId, event);
    SendMessageEvent(TmcBusEvent::kMessage, messageId, TmcChange::kAdded, &event);
    SendMessageEvent(TmcBusEvent::kMessageAdded, messageId, TmcChange::kAdded, &event);
}

void QORTmcModule::MessageUpdated(int32_t messageId, int32_t tripId) {
    uint8_t sid = 0, ltn = 0;
    char provider[20] = {};
    if (!GpsTmc_GetSvcProvider(&sid, &ltn, provider)) return;
    AlertMgrTraffic* traffic = TrafficType();
    // Id 0 is never looked up, and an id without a stored event is treated as a new message below.
    const int32_t index = (traffic && messageId != 0) ? traffic->FindByIncidentId(messageId) : -1;
    if (index < 0) {
        if (m_state.tunerRunning.load()) MessageAdded(messageId, tripId);
        return;
    }
    const TmcReceiverTables tables = Tables();
    TrafficEvent event;
    TmcEventList events(tables.events, tables.language);
    TmcLocationTable locations(tables.locations);
    // A failed read leaves the stored event as it was.
    if (!ReadMessage(messageId, events, locations, event, true)) return;
    // The pointer needs no test here: the index can be non-negative only if the traffic type was
    // found.
    traffic->SetEventAt(index, event);
    SendMessageEvent(TmcBusEvent::kMessage, messageId, TmcChange::kUpdated, &event);
}

bool QORTmcModule::MessageRemoved(int32_t messageId) {
    AlertMgrTraffic* traffic = TrafficType();
    // False makes ProcessPass queue the removal again, and no event is sent for it.
    if (traffic == nullptr || !traffic->RemoveByIncidentId(messageId)) return false;
    SendMessageEvent(TmcBusEvent::kMessage, messageId, TmcChange::kRemoved, nullptr);
    return true;
}

int QORTmc_InitReceiver(int32_t port, int32_t baud) {
    QORTmcModule& module = QORTmcModule::Instance();
    // An open receiver keeps the module up: one reference however often it is opened (a GPS search
    // opens it at every port and rate), given back by the disconnect.
    if (!g_receiverHold.exchange(true)) module.AddRef();
    // The driver posts its messages to this window, so it must exist before the driver starts. The
    // caller may block here for up to 5 seconds.
    const pw::HWND window = module.WaitForWindow();
    // The module reference stays held on this and the driver's failure; QORTmc_Disconnect gives it
    // back, as QORTmc_ApplyEnabledSetting does.
    if (window == pw::kNoWindow) return 0;
    int32_t portArgument = port;
    // Logging is asked for through an extra bit in the port number: port 3 becomes 259. The next
    // setting overrides both and passes 0.
    if (Setting("LogTMCRawData") != 0) portArgument += QORTmcModule::kLogRawPortBit;
    if (Setting("OpenTMCLog") != 0) portArgument = 0;
    // Set before the driver starts, so that sentences arriving right after the start are already
    // kept from the GPS input.
    module.State().receiverOpened = 1;
    // The driver reports success as 0; callers of this function get 1 for it.
    return GpsTmc_InitV4(window, portArgument, baud, QORTmcModule::kInitFlags) == 0 ? 1 : 0;
}

namespace {

std::mutex g_enabledLock;
bool g_enabledOpen = false;     // guarded by g_enabledLock
uint64_t g_enabledStamp = 0;    // the settings' change stamp of the last apply; guarded by g_enabledLock

} // namespace

// The lock is held throughout, so two callers cannot both open the receiver.
int QORTmc_ApplyEnabledSetting() {
    std::lock_guard<std::mutex> hold(g_enabledLock);
    ConfigStore* config = GetConfigStore();
    if (config == nullptr) return g_enabledOpen ? 1 : 0;
    const uint64_t stamp = config->ChangeStamp();
    // Stamp 0 never counts as unchanged. It is the value at the start and after
    // QORTmc_CloseEnabledReceiver, and both must lead to a real check.
    if (stamp == g_enabledStamp && stamp != 0) return g_enabledOpen ? 1 : 0;
    g_enabledStamp = stamp;
    const bool wanted =
        Setting("Enabled") != 0 && Setting("TMCDeviceType") == 0 && Setting("EnableAltGpsPort") == 1;
    // A hold without g_enabledOpen means someone else opened the receiver, so it is not opened a
    // second time.
    if (wanted && !g_enabledOpen && !g_receiverHold.load()) {
        if (QORTmc_InitReceiver(Setting("TMCPortNum"), Setting("TMCBaudRate")) > 0) {
            g_enabledOpen = true;
            QORTmc_TuneStation();
        } else {
            // A receiver that did not start is not held: the next change of the settings tries again.
            QORTmc_Disconnect();
        }
    } else if (!wanted && g_enabledOpen) {
        QORTmc_Disconnect();
        g_enabledOpen = false;
    }
    return g_enabledOpen ? 1 : 0;
}

void QORTmc_CloseEnabledReceiver() {
    std::lock_guard<std::mutex> hold(g_enabledLock);
    if (g_enabledOpen) QORTmc_Disconnect();
    g_enabledOpen = false;
    // Forgetting the stamp makes the next apply look at the settings even if they have not
    // changed.
    g_enabledStamp = 0;
}

int QORTmc_TuneStation() {
    QORTmcModule& module = QORTmcModule::Instance();
    // The flag is the one OnTunerReady last read from the settings; until then it is 0 and the
    // stored frequency is tuned. That frequency is read afresh on each call.
    if (module.AutoTune() == 1) {
        GpsTmc_ControlTuner(td::kAutoTune, 0);
        return 1;
    }
    GpsTmc_ControlTuner(td::kTuneFrequency, ClampFrequency(Setting("RDSFrequency")) / 10);
    return 1;
}

// The driver is stopped before the flags are cleared. The reference goes last, because giving it
// back may let the module shut down; a second call finds the hold gone and releases nothing.
void QORTmc_Disconnect() {
    GpsTmc_Uninit();
    QORTmc_ClearReceiverState();
    if (g_receiverHold.exchange(false)) QORTmcModule::Instance().Release();
}

// Leaves the reserved flag, the frequency and the auto-tune choice as they are.
void QORTmc_ClearReceiverState() {
    TmcConnectionState& state = QORTmcModule::Instance().State();
    state.connectAttempted = 0;
    state.tablesDefined = 0;
    state.tunerRunning = 0;
    state.receiverOpened = 0;
}

void QORTmc_InstallGpsDriver() {
    GpsTmcPortReceiver::InstallDriver(&kGpsDriver);
}

// The structure is copied, but what it points to must outlive its use. A message already being
// processed finishes with the set it took.
void QORTmc_SetTables(const TmcReceiverTables* tables) {
    std::lock_guard<std::mutex> hold(g_tablesLock);
    g_tables = tables ? *tables : TmcReceiverTables{};
}
