/*
 * Keeps the current fix and carries each sentence from the receivers to the program. FeedSentence
 * passes text to the listener, whose result comes back through SubmitFix; there the changed groups
 * are merged under the fix lock, the signal level is worked out from copies, and Publish calls out
 * with no lock held. Readers take copies under the same lock, and TakeFix with clear acknowledges
 * the changes, so that an old position is not published again. Init builds the helper objects
 * before the receivers that use them, and Uninit stops the scanner and the receivers before it
 * deletes those objects.
 */
#include "gpsdata/GPSData.h"

#include <cstring>

#include "app/QorAppContainer.h"
#include "commio/Commio.h"
#include "config/ConfigModule.h"
#include "config/ConfigStore.h"
#include "dqorutil/BluetoothFinder.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LibraryRegistry.h"
#include "dqorutil/ProgressHandle.h"
#include "gpsdata/BluetoothDevice.h"
#include "gpsdata/CGpsDeviceListener.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GpsRawLogger.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsRecordedFileReader.h"
#include "gpsdata/GpsScanSignal.h"
#include "gpsdata/GpsSimulator.h"
#include "trip/RouteTrackWriter.h"
#include "trip/directions/DirectionsFormatter.h"

namespace {

constexpr const char* kLogCategoryName = "gpsglobal";
constexpr const char* kSection = "GPS";

// Without a config store every setting reads as 0, which among other things leaves the SDK export
// off.
int32_t ReadSetting(const char* key) {
    ConfigStore* config = GetConfigStore();
    return config ? config->GetInt(kSection, key) : 0;
}

} // namespace

void PostGuidanceTickEvent() {
    QorAppContainer::Instance().PostEvent(kAppEventGuidanceTick, 0, AppPoint{}, nullptr, false);
}

GPSData::GPSData() {
    m_fix.Reset();
    // Before the utility module starts, so that its finder is the one of the installed stack.
    SetBluetoothFinderFactory(&MakeBluetoothDeviceFinder);
}

GPSData::~GPSData() {
    // The shut-down comes before the finder goes, so that whatever it closes can still use the
    // finder.
    ShutDownAtExit();
    CLockGuard guard(m_finderLock);
    if (m_ownFinder) HeapDelete(m_ownFinder);
    m_ownFinder = nullptr;
}

BluetoothDeviceFinder* GPSData::GetBluetoothDeviceFinder() {
    if (BluetoothDeviceFinder* set = m_finderOverride.load()) return set;
    // The cast gives null both when the utility module has no finder and when its finder is of
    // another class; either way the store falls back on its own.
    if (auto* finder = dynamic_cast<BluetoothDeviceFinder*>(GetBluetoothFinder())) return finder;
    CLockGuard guard(m_finderLock);
    // Tested and made under the lock, so two threads asking at once share one finder.
    if (m_ownFinder == nullptr)
        m_ownFinder = static_cast<BluetoothDeviceFinder*>(MakeBluetoothDeviceFinder());
    return m_ownFinder;
}

GPSData& GPSData::Instance() {
    // The modules it depends on are made first so that they are destroyed after it: its shut-down at
    // exit still logs, frees and closes through them.
    DQorUtil::Instance();
    ConfigModule::Instance();
    Commio::Instance();
    static GPSData store;
    return store;
}

void GPSData::AddDependencies() {
    AddDependency(DQorUtil::Instance());
    AddDependency(ConfigModule::Instance());
    AddDependency(Commio::Instance());
}

int GPSData::Init() {
    // The category stays -1 when there is no log manager, and Uninit then has nothing to release.
    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);
    {
        CLockGuard guard(m_fixLock);
        m_fix.Reset();
    }
    m_listener.store(HeapNew<CGpsDeviceListener>(*this));
    m_scanSignal.store(HeapNew<GpsScanSignal>());
    m_scanner.store(HeapNew<CGpsDeviceScanner>(*this));
    m_playbackProgress = HeapNew<ProgressHandle>(kPlaybackProgressName);
    m_rawLogger.store(HeapNew<GpsRawLogger>());
    m_recordedReader.store(HeapNew<GpsRecordedFileReader>(this));
    ResetFix();
    // A fix seen before a shut-down belongs to that run: this one has seen none yet.
    m_hadFix.store(kFixNotSeen);
    m_sendSdkPosition = ReadSetting("SendGPSPosition") != 0;
    m_rawLogSettings.frequency = ReadSetting("Frequency");
    m_rawLogSettings.minSpeed = ReadSetting("MinSpeed");
    m_rawLogSettings.messages = ReadSetting("Messages");
    if (m_playbackProgress) m_playbackProgress->SetRange(kPlaybackProgressRange);
    // Receivers come after the listener, the scanner and the settings above, because an open
    // receiver delivers its sentences through them.
    InstallReceivers();
    SelectConfiguredReceiver();
    GpsSimulator_InstallTrackWriter();
    // The directions' stop lines are placed where the route meets its stops.
    Directions_SetLegBoundsFunction(&RouteLeg_GetEndSegmentBounds);
    return 1;
}

int GPSData::Uninit(int, int) {
    if (CGpsDeviceScanner* scanner = m_scanner.load()) {
        scanner->SetIgnoreCancel(false);
        scanner->Stop();
        platform::WaitForSingleObject(&scanner->DoneEvent(), platform::kInfinite);
    }
    // Read loops feed the listener, so they must end before it is deleted. The last fix is written
    // further down for the same reason: by then the receivers can add no newer position.
    CloseAll();
    // Each of these pointers is swapped for null before its object is deleted, so an accessor that
    // loads it later gets null and not a freed object.
    HeapDelete(m_listener.exchange(nullptr));
    HeapDelete(m_scanner.exchange(nullptr));
    HeapDelete(m_scanSignal.exchange(nullptr));
    m_lastFix.Write();
    // The stack gets back the browser setting it had before the serial receiver switched it off.
    SetBluetoothBrowser(m_savedBrowser.exchange(-1));
    // The next run writes its first request whatever this one left: the stack may change it meanwhile.
    m_lastBrowserWritten.store(-1);
    HeapDelete(m_rawLogger.exchange(nullptr));
    HeapDelete(m_recordedReader.exchange(nullptr));
    RouteTrackWriter::SetTrackFunction(nullptr);
    Directions_SetLegBoundsFunction(nullptr);
    HeapDelete(m_playbackProgress);
    m_playbackProgress = nullptr;
    // m_active points to a receiver that m_receivers owns, so it is cleared before the list
    // deletes its receivers.
    m_active.store(nullptr);
    {
        CLockGuard guard(m_registryLock);
        m_receivers.Clear();
    }
    if (m_logCategory >= 0) {
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
        m_logCategory = -1;
    }
    return 1;
}

int GPSData::GetExternalPosition(int32_t*, int32_t*, double*, void*) {
    return 0;
}

// Copy and clear happen under one hold of the lock. A record merged between them would otherwise
// lose its flags without ever having been copied.
void GPSData::TakeFix(GpsFix* out, int clear) {
    EnsureInit();
    if (out == nullptr) return;
    CLockGuard guard(m_fixLock);
    CopyFixKeepingTick(*out, m_fix);
    if (clear) m_fix.changeFlags = 0;
}

void GPSData::GetFix(GpsPosition* out) {
    EnsureInit();
    if (out == nullptr) return;
    CLockGuard guard(m_fixLock);
    CopyPositionGroup(*out, m_fix.position);
}

void GPSData::GetFixQuality(GpsQuality* out) {
    EnsureInit();
    if (out == nullptr) return;
    CLockGuard guard(m_fixLock);
    *out = m_fix.quality;
}

void GPSData::GetFixTimestamp(int32_t out[2]) {
    EnsureInit();
    if (out == nullptr) return;
    CLockGuard guard(m_fixLock);
    out[0] = m_fix.utcTime;
    out[1] = m_fix.utcDate;
}

void GPSData::GetSatellites(GpsSatellite out[kSatelliteSlots]) {
    EnsureInit();
    if (out == nullptr) return;
    CLockGuard guard(m_fixLock);
    for (int i = 0; i < kSatelliteSlots; ++i)
        out[i] = m_fix.satellites[i];
}

// Copies the position under the lock and converts it afterwards; a latitude of 12.5 degrees south
// becomes -12500000. The outputs are written even when the answer is 0, and a position of exactly
// 0, 0 counts as none.
int GPSData::GetPosition(int32_t* lat, int32_t* lon, double* course) {
    EnsureInit();
    GpsPosition pos;
    {
        CLockGuard guard(m_fixLock);
        pos = m_fix.position;
    }
    if (lat) *lat = DegreesToMicro(SignedDegrees(pos.latitude, pos.latHemisphere));
    if (lon) *lon = DegreesToMicro(SignedDegrees(pos.longitude, pos.lonHemisphere));
    if (course) *course = pos.course;
    return pos.latitude != 0.0 || pos.longitude != 0.0 ? 1 : 0;
}

int GPSData::GetLastKnownPosition(int32_t* lon, int32_t* lat, double* course) {
    EnsureInit();
    GpsPosition pos{};
    if (!m_lastFix.Get(&pos, nullptr)) return 0;
    if (lon) *lon = DegreesToMicro(SignedDegrees(pos.longitude, pos.lonHemisphere));
    if (lat) *lat = DegreesToMicro(SignedDegrees(pos.latitude, pos.latHemisphere));
    if (course) *course = pos.course;
    return 1;
}

// When GetPosition answers 0 it has already written its values. With no last known position
// either, the caller is left with zeros in lat and lon, not with what they held before.
int GPSData::GetPositionOrLast(int32_t* lon, int32_t* lat, double* course, int current) {
    EnsureInit();
    if (current) {
        // GetPosition and GetExternalPosition take the latitude first, the reverse of this
        // method's own order. Both arguments are int32_t pointers, so the compiler would not
        // notice a mix-up.
        int r = GetPosition(lat, lon, course);
        if (r) return r;
        r = GetExternalPosition(lat, lon, course, nullptr);
        if (r) return r;
    }
    return GetLastKnownPosition(lon, lat, course);
}

int GpsData_GetPositionOrLast(int32_t* lon, int32_t* lat, double* course, int current) {
    return GPSData::Instance().GetPositionOrLast(lon, lat, course, current);
}

int GPSData::HadFix() {
    EnsureInit();
    return m_hadFix.load();
}

int GPSData::GetSignalLevel() {
    EnsureInit();
    return m_signalLevel.load();
}

int GPSData::HasLastKnownPosition() {
    EnsureInit();
    // Null outputs ask only whether a position exists.
    return m_lastFix.Get(nullptr, nullptr) ? 1 : 0;
}

GPSData::PositionNotifier GPSData::InstallPositionNotifier() {
    EnsureInit();
    return m_notifier.exchange(&PostGuidanceTickEvent);
}

int GPSData::FeedSentence(const char* text, int32_t length) {
    EnsureInit();
    CGpsDeviceListener* listener = m_listener.load();
    if (listener == nullptr) return 0;
    return listener->ProcessCopy(reinterpret_cast<const uint8_t*>(text), length, kFrameNmea);
}

int GPSData::FeedTmcSentence(const char* text, int32_t length) {
    EnsureInit();
    if (text == nullptr || length <= 0) return 0;
    // Live traffic sentences would otherwise mix with the position being played or demonstrated.
    if (GetReceiverState(kReceiverTrackPlayback) > 0 || GetReceiverState(kReceiverRouteDemo) > 0) return 0;
    char sentence[kTmcSentenceChars + 1];
    // A text of 300 bytes keeps its first 255, and the terminator goes to index 255, the last of
    // the buffer.
    const int32_t n = length < kTmcSentenceChars ? length : kTmcSentenceChars;
    std::memcpy(sentence, text, size_t(n));
    sentence[n] = 0;
    int taken = FeedSentence(sentence, n);
    if (taken) {
        if (GpsReceiver* port = FindReceiver(kReceiverTrafficPort)) port->DataEvent().Set();
    }
    return taken;
}

int GPSData::OpenRawLog(const char* path) {
    EnsureInit();
    GpsRawLogger* logger = m_rawLogger.load();
    return logger ? logger->Open(path) : 0;
}

int GPSData::IsRawLogOpen(const char* path) {
    EnsureInit();
    GpsRawLogger* logger = m_rawLogger.load();
    return logger ? logger->IsOpenAt(path) : 0;
}

ProgressHandle* GPSData::GetPlaybackProgress() {
    EnsureInit();
    return m_playbackProgress;
}

GpsRecordedFileReader* GPSData::GetRecordedFileReader() {
    EnsureInit();
    return m_recordedReader.load();
}

// Closing goes back to "not seen" even if a live fix came before the playback; the next
// MarkFixSeen sets it again.
void GPSData::SetPlaybackOpen(bool open) {
    EnsureInit();
    m_hadFix.store(open ? kFixPlayback : kFixNotSeen);
}

CGpsDeviceListener* GPSData::GetListener() {
    EnsureInit();
    return m_listener.load();
}

LastFix* GPSData::GetLastFix() {
    EnsureInit();
    return &m_lastFix;
}

uint32_t GPSData::AcceptedFrameKinds() {
    CLockGuard guard(m_fixLock);
    return m_fix.frameKinds;
}

// Only 0 turns into 1. During playback the state is 2, so the exchange fails and the playback mark
// survives.
void GPSData::MarkFixSeen() {
    int32_t expected = kFixNotSeen;
    m_hadFix.compare_exchange_strong(expected, kFixSeen);
}

void GPSData::AppendRawLog(const char* frame, int32_t length) {
    if (GpsRawLogger* logger = m_rawLogger.load()) logger->Append(frame, length);
}

// The inner block releases the fix lock before the history lock is taken; without it the two would
// be nested.
void GPSData::ResetFix() {
    {
        CLockGuard guard(m_fixLock);
        m_fix.Reset();
    }
    CLockGuard guard(m_historyLock);
    m_history.Reset();
}

// Merges and copies what is needed under the lock, then judges and publishes from the copies, so
// that a slow notifier or export does not hold up the readers of the fix.
void GPSData::SubmitFix(const GpsFix& record) {
    EnsureInit();
    int16_t fixKind;
    uint32_t flags;
    GpsSatellite satellites[kSatelliteSlots];
    PackedDateTime now;
    {
        CLockGuard guard(m_fixLock);
        MergeFixGroups(m_fix, record, record.changeFlags);
        // Flags add up until TakeFix clears them: after a position that nobody took, a record with
        // satellites only still leaves GPSFIX_POSITION set. The fix kind read next may likewise
        // come from an earlier record.
        m_fix.changeFlags |= record.changeFlags;
        fixKind = m_fix.quality.fixKind;
        flags = m_fix.changeFlags;
        for (int i = 0; i < kSatelliteSlots; ++i)
            satellites[i] = m_fix.satellites[i];
        now = PackedDateTime{m_fix.utcTime, m_fix.utcDate};
    }
    UpdateSignalLevel(fixKind, flags, satellites, now);
    // A position nobody has taken yet is published again with every sentence until it is taken.
    if (flags & GPSFIX_POSITION) Publish();
}

// A fix kind above 0 gives level 5 outright; otherwise the satellite history decides when the
// flags name satellites. These are the store's accumulated flags, so satellites not yet taken are
// evaluated again with a later sentence.
void GPSData::UpdateSignalLevel(int16_t fixKind, uint32_t flags, const GpsSatellite* satellites,
                                const PackedDateTime& now) {
    if (fixKind > 0) {
        m_signalLevel.store(kSignalLevelFix);
    } else if (flags & GPSFIX_SATELLITES) {
        CLockGuard guard(m_historyLock);
        m_signalLevel.store(m_history.Update(satellites, now, &m_lastFix));
    } else {
        // Moves only the initial 0. A level reached earlier, even the 5 of a fix since lost, stays
        // until satellites are evaluated again.
        int32_t expected = 0;
        m_signalLevel.compare_exchange_strong(expected, SatelliteHistory::kLevelNothingHeard);
    }
}

void GPSData::Publish() {
    // One load serves both the test and the call, so an exchange by another thread in between
    // cannot turn the pointer tested into a different one.
    PositionNotifier notifier = m_notifier.load();
    // Playback silences only the notifier; the SDK export below is still called when its setting
    // is on.
    if (notifier && !PlaybackOpen()) notifier();
    if (!m_sendSdkPosition) return;
    // Missing library or export: nothing is shown, and the library is not looked for again.
    void* entry = LoadModuleOrReport(kSdkLibrary, kSdkExport, LibraryRegistry::kRememberFailure);
    // The cast hides a wrong signature from the compiler, so the export must take no arguments and
    // return nothing, as SdkPostPosition says.
    if (entry) reinterpret_cast<SdkPostPosition>(entry)();
}
