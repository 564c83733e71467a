// The receiver registry of the store and the commands that open, close and select receivers.
#include <cstdio>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "dqorutil/CLogMgr.h"
#include "gpsdata/BluetoothReceiver.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsDriverReceiver.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/GpsRecordedFileReader.h"
#include "gpsdata/GpsScanSignal.h"
#include "gpsdata/GpsTmcPortReceiver.h"
#include "gpsdata/GpsTrackPlayback.h"
#include "gpsdata/SdkNmeaReceiver.h"
#include "gpsdata/SerialReceiver.h"

namespace {

constexpr const char* kSection = "GPS";
constexpr const char* kReceiverKey = "GPSReceiver";
// The SDK-fed receiver opens at once on its thread; this only bounds a machine that stalls.
constexpr uint32_t kCustomOpenWaitMs = 5000;

bool StopsTheScanner(int32_t type) {
    return type == kReceiverTrackPlayback || type == kReceiverRouteDemo;
}

} // namespace

void GPSData::InstallReceivers() {
    AddReceiver(HeapNew<GpsTrackPlayback>(this));
    AddReceiver(HeapNew<SerialReceiver>(this));
    AddReceiver(HeapNew<SdkNmeaReceiver>(this));
    // With the serial-port stack the Bluetooth GPS is its virtual port; otherwise the program's own
    // RFCOMM socket.
    if (IsWidcommInstalled())
        AddReceiver(HeapNew<BluetoothSerialReceiver>(this));
    else
        AddReceiver(HeapNew<BluetoothSocketReceiver>(this));
    AddReceiver(HeapNew<GpsTmcPortReceiver>(this));
    AddReceiver(HeapNew<GpsDriverReceiver>(this));
}

int GPSData::StartTrackPlayback(const char* fileName) {
    EnsureInit();
    ClearActive(kReceiverTrackPlayback);
    GpsReceiver* playback = FindReceiver(kReceiverTrackPlayback);
    if (playback == nullptr) return 1;
    m_active.store(playback);
    GpsPortConfig config;
    config.type = kReceiverTrackPlayback;
    CWideString folder;
    if (ConfigStore* store = GetConfigStore()) store->GetDirectoryString("LRGPSSaveDir", folder, true);
    const char* narrow = folder.GetNarrowText();
    // The record holds 255 characters: a longer path is cut.
    std::snprintf(config.name, sizeof config.name, "%s%s", narrow ? narrow : "", fileName ? fileName : "");
    CloseAll();
    playback->Configure(&config, 1);
    playback->Open();
    return 1;
}

void GPSData::GetPlaybackFileName(char* out, size_t size) {
    EnsureInit();
    if (out == nullptr || size == 0) return;
    out[0] = 0;
    GpsReceiver* active = m_active.load();
    GpsPortConfig config;
    if (active && active->Type() == kReceiverTrackPlayback && active->GetSettings(&config))
        std::snprintf(out, size, "%s", config.name);
}

int32_t GPSData::GetDefaultReceiverType() {
    return IsTypeAvailable(kReceiverGpsDriver) ? kReceiverGpsDriver : kReceiverBluetooth;
}

int GPSData::AddReceiver(GpsReceiver* receiver) {
    EnsureInit();
    if (receiver == nullptr) return 0;
    CLockGuard guard(m_registryLock);
    if (m_receivers.Append(receiver) != CPtrArray::kFailed) return 1;
    HeapDelete(receiver);
    return 0;
}

void GPSData::SnapshotReceivers(CDynArray<GpsReceiver*>& out) {
    EnsureInit();
    out.SetCount(0);
    CLockGuard guard(m_registryLock);
    for (uint32_t i = 0; i < m_receivers.Count(); ++i) {
        GpsReceiver* r = m_receivers.GetAt(i);
        if (r) out.Append(r);
    }
}

GpsReceiver* GPSData::FindReceiver(int32_t type) {
    EnsureInit();
    CLockGuard guard(m_registryLock);
    // A receiver registered later stands in for an earlier one of its type (a test's scripted
    // receiver for the installed one).
    for (uint32_t i = m_receivers.Count(); i-- > 0;) {
        GpsReceiver* r = m_receivers.GetAt(i);
        if (r && r->Type() == type) return r;
    }
    return nullptr;
}

int GPSData::GetReceiverState(int32_t type) {
    GpsReceiver* r = FindReceiver(type);
    return r ? r->GetState() : 0;
}

int GPSData::IsReceiverOpen() {
    GpsReceiver* r = GetActiveReceiver();
    return r ? r->GetState() : 0;
}

int32_t GPSData::GetActiveType() {
    GpsReceiver* r = GetActiveReceiver();
    return r ? r->Type() : 0;
}

GpsReceiver* GPSData::GetActiveReceiver() {
    EnsureInit();
    return m_active.load();
}

int GPSData::IsTypeAvailable(int32_t type) {
    GpsReceiver* r = FindReceiver(type);
    return r && r->IsAvailable() ? 1 : 0;
}

int GPSData::AnyReceiverOpen() {
    EnsureInit();
    if (GpsRecordedFileReader* reader = m_recordedReader.load()) {
        if (int state = reader->GetState()) return state;
    }
    CDynArray<GpsReceiver*> receivers;
    SnapshotReceivers(receivers);
    int state = 0;
    for (uint32_t i = 0; i < receivers.Count(); ++i)
        if (receivers[i]->Type() != kReceiverCustom) state |= receivers[i]->GetState();
    return state;
}

int32_t GPSData::GetConfiguredType() {
    EnsureInit();
    ConfigStore* config = GetConfigStore();
    return config ? config->GetInt(kSection, kReceiverKey) : 0;
}

void GPSData::WriteConfiguredType(GpsReceiver* receiver) {
    if (!(receiver->Flags() & kReceiverKeepSetting))
        Config_SetUserInt(kSection, kReceiverKey, receiver->Type());
}

int GPSData::Activate(GpsReceiver* receiver) {
    EnsureInit();
    if (receiver == nullptr || FindReceiver(receiver->Type()) == nullptr) return 0;
    m_active.store(receiver);
    WriteConfiguredType(receiver);
    return 1;
}

CGpsDeviceScanner* GPSData::GetDeviceScanner() {
    EnsureInit();
    return m_scanner.load();
}

GpsScanSignal* GPSData::GetScanSignal() {
    EnsureInit();
    return m_scanSignal.load();
}

void GPSData::ReceiverLost(GpsReceiver* receiver) {
    EnsureInit();
    if (receiver == nullptr) return;
    LogPrintf(m_logCategory, kLogError, __FILE__, __LINE__, "receiver of type %d lost", receiver->Type());
    if (m_active.load() == receiver) ResetFix();
}

void GPSData::ReceiverReopened(GpsReceiver* receiver) {
    LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__, "receiver of type %d reopened", receiver->Type());
}

void GPSData::CloseAll() {
    CDynArray<GpsReceiver*> receivers;
    SnapshotReceivers(receivers);
    for (uint32_t i = 0; i < receivers.Count(); ++i)
        receivers[i]->Close();
}

void GPSData::StopScanner() {
    CGpsDeviceScanner* scanner = m_scanner.load();
    if (scanner == nullptr) return;
    scanner->Stop();
    platform::WaitForSingleObject(&scanner->DoneEvent(), platform::kInfinite);
}

void GPSData::ClearActive(int32_t newType) {
    if (StopsTheScanner(newType)) StopScanner();
    CloseActive();
    ResetFix();
}

void GPSData::CloseActive() {
    EnsureInit();
    if (GpsReceiver* r = m_active.exchange(nullptr)) r->Close();
}

void GPSData::CloseType(int32_t type) {
    EnsureInit();
    if (GpsReceiver* r = FindReceiver(type)) r->Close();
}

int32_t GPSData::ChosenOrDefaultType() {
    const int32_t chosen = GetConfiguredType();
    return chosen != 0 ? chosen : GetDefaultReceiverType();
}

void GPSData::SelectConfiguredReceiver() {
    EnsureInit();
    // Only a receiver the user chose (or a search found) is written: the default is looked for again
    // at every start, so a first start without gpsd does not tie later starts to Bluetooth.
    const bool chosen = GetConfiguredType() != 0;
    const int32_t type = ChosenOrDefaultType();
    ClearActive(type);
    if (GpsReceiver* r = FindReceiver(type)) {
        m_active.store(r);
        if (chosen) WriteConfiguredType(r);
    }
}

void GPSData::OpenGps() {
    EnsureInit();
    CGpsDeviceScanner* scanner = m_scanner.load();
    if ((scanner && scanner->IsSearching()) || !m_autoOpen.load()) return;
    GpsReceiver* active = m_active.load();
    if (active == nullptr) return;
    CloseAll();
    active->Open();
}

void GPSData::CloseGps() {
    EnsureInit();
    StopScanner();
    CloseAll();
}

void GPSData::SelectReceiver(const GpsPortConfig& config) {
    EnsureInit();
    ClearActive(config.type);
    GpsReceiver* r = FindReceiver(config.type);
    if (r == nullptr) return;
    m_active.store(r);
    r->Configure(&config, 1);
    WriteConfiguredType(r);
}

void GPSData::ReopenConfiguredReceiver() {
    EnsureInit();
    const bool chosen = GetConfiguredType() != 0;
    const int32_t type = ChosenOrDefaultType();
    ClearActive(type);
    if (GpsReceiver* r = FindReceiver(type)) {
        m_active.store(r);
        if (chosen) WriteConfiguredType(r);
    }
    if (!m_autoOpen.load()) return;
    CloseAll();
    if (GpsReceiver* active = m_active.load()) active->Open();
}

int GPSData::NeedsReopen() {
    EnsureInit();
    GpsReceiver* active = m_active.load();
    if (active == nullptr) return 0;
    const int32_t configured = GetConfiguredType();
    // Without a chosen receiver the default stands and only the route demonstration, which the
    // program started itself, gives way to it again; a track the driver plays goes on playing.
    if (configured == 0) return active->Type() == kReceiverRouteDemo ? 1 : 0;
    return active->Type() != configured ? 1 : 0;
}

void GPSData::OpenCustomReceiver() {
    EnsureInit();
    GpsReceiver* r = FindReceiver(kReceiverCustom);
    if (r == nullptr) return;
    CloseAll();
    // The SDK feed stands in for the receiver until another is selected, so a reopen after a fix
    // time-out reopens it rather than closing it for the configured one; GPS\GPSReceiver is kept.
    m_active.store(r);
    GpsPortConfig config;
    config.type = kReceiverCustom;
    r->Configure(&config, 1);
    r->Open();
    // The open thread takes writes once it has opened: the sentence that asked for it must not be lost.
    platform::WaitForSingleObject(&r->OpenDoneEvent(), kCustomOpenWaitMs);
}

int GPSData::WriteToCustomReceiver(const void* data, int32_t length) {
    EnsureInit();
    GpsReceiver* r = FindReceiver(kReceiverCustom);
    if (r == nullptr || r->GetState() == 0) return 0;
    return r->Write(data, length) ? 1 : 0;
}

int GPSData::StartRouteDemo(int32_t valueA, int32_t valueB) {
    EnsureInit();
    GpsReceiver* r = FindReceiver(kReceiverRouteDemo);
    if (r == nullptr) return 0;
    ClearActive(kReceiverRouteDemo);
    m_active.store(r);
    GpsPortConfig config;
    config.type = kReceiverRouteDemo;
    config.repeat = valueB;
    config.valueA = valueA;
    CloseAll();
    r->Configure(&config, 1);
    // Each start begins with the route's first fix, whatever an earlier demo took.
    RaiseSendOneFix();
    r->Open();
    return 1;
}

void GPSData::StartScan(const ProgressHandle* progress, const GpsPortConfig& config) {
    EnsureInit();
    StopScanner();
    CloseAll();
    if (CGpsDeviceScanner* scanner = m_scanner.load()) scanner->Start(progress, config);
}
