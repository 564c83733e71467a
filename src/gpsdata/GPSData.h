// The module "GPSData", the GPS data store of the program. It holds the current fix under its fix
// lock, turns the bytes receivers read into fixes through its device listener, and after every merge
// decides what to publish: the new-position notifier (application event 61, the guidance tick) and,
// when GPS\SendGPSPosition is on, the export SDK_GPSData_PostGPSPosition of the optional library "sdk"
// from the program's folder. It also keeps the signal level shown while there is no fix, the last
// known position and the raw sentence log.
//
// The store also keeps the receivers (serial port and the others, by type number) with the active one,
// the device scanner that searches for a GPS, and the scan signal; the receiver commands (OpenGps,
// SelectReceiver, StartScan, ...) run on the caller's thread. It makes the texts of the GPS status
// screens from the current fix.
//
// Positions in micro-degrees are signed 32-bit values (south and west negative), converted from
// degrees by truncation toward zero. Mind the orders: GetPosition answers (latitude, longitude), while
// GetLastKnownPosition and GpsData_GetPositionOrLast answer (longitude, latitude).
//
// Locks: the fix lock guards the current fix and is held only to copy; the device listener's lock is
// never held together with it. The satellite history has a lock of its own, taken after the fix lock
// has been left. The notifier and the "sdk" export run on the receiver's thread with no lock held.
// The receiver registry has a lock of its own, held only to add or to copy the list: receivers are
// opened and closed outside it, since closing waits for a read loop that may be inside the fix lock.
// Every operation first makes sure the module is initialised (CModule).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CModule.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/TimeHelpers.h"
#include "gpsdata/GpsFix.h"
#include "gpsdata/GpsPortConfig.h"
#include "gpsdata/GpsReceiver.h"
#include "gpsdata/LastFix.h"
#include "gpsdata/SatelliteHistory.h"

class BluetoothDeviceFinder;
class CGpsDeviceListener;
class GpsRecordedFileReader;
class CGpsDeviceScanner;
class GpsRawLogger;
class GpsScanSignal;
class ProgressHandle;

// The raw-log settings, read once by Init.
struct GpsRawLogSettings {
    int32_t frequency = 0; // GPS\Frequency: seconds of fix time between logged positions; < 1 logs all
    int32_t minSpeed = 0;  // GPS\MinSpeed: mph at or below which positions are not logged
    int32_t messages = 0;  // GPS\Messages: change flags whose sentences are logged
};

// Fix-seen states (HadFix).
constexpr int32_t kFixNotSeen = 0;
constexpr int32_t kFixSeen = 1;
constexpr int32_t kFixPlayback = 2;

// The signal level while a fix kind is set.
constexpr int32_t kSignalLevelFix = 5;

class GPSData : public CModule {
public:
    // Called for every published position, on the receiver's thread.
    using PositionNotifier = void (*)();
    using SdkPostPosition = void (*)();

    static constexpr const char* kSdkLibrary = "sdk";
    static constexpr const char* kSdkExport = "SDK_GPSData_PostGPSPosition";
    static constexpr const char* kPlaybackProgressName = "PlaybackProgress";
    static constexpr double kDefaultPlaybackSpeed = 3.0;
    static constexpr int32_t kTmcSentenceChars = 255;
    static constexpr int32_t kPlaybackProgressRange = 100;
    static constexpr int32_t kSlowSpeedMph = 5;
    static constexpr uint32_t kReceiversGrowBy = 8;
    // Longest texts, in characters.
    static constexpr size_t kTimeTextChars = 63;
    static constexpr size_t kDateTextChars = 63;
    static constexpr size_t kPdopTextChars = 15;
    static constexpr size_t kAltitudeTextChars = 31;
    static constexpr size_t kCourseTextChars = 15;
    static constexpr size_t kSpeedTextChars = 19;
    static constexpr size_t kCoordinateTextChars = 31;

    GPSData();
    ~GPSData() override;

    // The program's one store.
    static GPSData& Instance();

    const char* GetName() const override { return "GPSData"; }

    // A second position source consulted by GetPositionOrLast; there is none here: 0, nothing written.
    virtual int GetExternalPosition(int32_t* lat, int32_t* lon, double* course, void* reserved);
    // Switches the automatic browser of one Bluetooth stack on (1) or off (0) on the virtual serial
    // port the stack gave GPS programs (its registry keys under HKLM\Software\WidComm\BtConfig),
    // remembering the value the stack had, which Uninit puts back. A negative value, the value last
    // written, missing keys and values of another type change nothing beyond the value remembered.
    virtual void SetBluetoothBrowser(int32_t value);
    // The receiver type used while GPS\GPSReceiver is 0: the platform's GPS driver when it is there,
    // else Bluetooth.
    virtual int32_t GetDefaultReceiverType();
    // The course as "%.1f" and the coordinates as "%.6f" with their hemisphere letters.
    virtual void GetCourseText8(char* out, size_t size);
    virtual void GetCoordinateTexts(char* lat, size_t latSize, char* lon, size_t lonSize);
    // Creates and registers the receivers of this platform (run by Init).
    virtual void InstallReceivers();
    // The Bluetooth device finder of the receivers: the utility module's, made by the factory this
    // store installs; when the module was started before the store (a tool, a test), one of the
    // store's own. A finder set here (not owned) is used instead.
    BluetoothDeviceFinder* GetBluetoothDeviceFinder();
    void SetBluetoothDeviceFinder(BluetoothDeviceFinder* finder) { m_finderOverride.store(finder); }

    // Copies the whole current fix (but the position tick) into out; with clear the current fix's
    // change flags are set to 0 afterwards.
    void TakeFix(GpsFix* out, int clear);
    // The position group of the current fix; out's tick is left as it was.
    void GetFix(GpsPosition* out);
    void GetFixQuality(GpsQuality* out);
    // out[0] UTC time hhmmss, out[1] UTC date ddmmyy (-1 when unknown).
    void GetFixTimestamp(int32_t out[2]);
    void GetSatellites(GpsSatellite out[kSatelliteSlots]);
    // (latitude, longitude) in micro-degrees and the course; each written only when given. Not 0 when
    // the latitude or the longitude is not 0.
    int GetPosition(int32_t* lat, int32_t* lon, double* course);
    // (longitude, latitude) of the last known position; 1 when there is one, else 0 and nothing written.
    int GetLastKnownPosition(int32_t* lon, int32_t* lat, double* course);
    // With current: the current position, else the external one; otherwise or when both give nothing,
    // the last known position. (longitude, latitude). The answer of the source that answered.
    int GetPositionOrLast(int32_t* lon, int32_t* lat, double* course, int current);
    int HadFix();
    int GetSignalLevel();
    int HasLastKnownPosition();
    // Installs the notifier that posts the guidance tick; answers the one installed before.
    PositionNotifier InstallPositionNotifier();
    // Hands one whole NMEA sentence to the listener. 1 when it was taken.
    int FeedSentence(const char* text, int32_t length);
    // A GGA, RMC or GSV sentence the traffic receiver's driver read (cut at 255 bytes): fed as any
    // sentence, unless a track plays or the route demo runs. A sentence taken tells the traffic port
    // receiver that its GPS speaks (its data event), so that a search can find it.
    int FeedTmcSentence(const char* text, int32_t length);
    int OpenRawLog(const char* path);
    int IsRawLogOpen(const char* path);
    ProgressHandle* GetPlaybackProgress();

    // Texts of the current fix for the status screens. Time and date are empty while unknown, in the
    // user's locale otherwise; metric chooses metres and km/h over feet and mph.
    void GetFixTimeText(char16_t* out, size_t size);
    void GetFixDateText(char16_t* out, size_t size);
    void GetPdopText(char* out, size_t size);
    void GetAltitudeText(bool metric, char* out, size_t size);
    void GetCourseText(char16_t* out, size_t size);
    void GetSpeedText(bool metric, char* out, size_t size);
    // Both coordinates (31 characters at most each) and the course; 0 unless all three are given.
    int GetPositionTexts(char* lat, char* lon, char* course, size_t courseSize);
    // The calendar fields of a fix time (hhmmss) and date (ddmmyy, years 81-99 as 19yy); false when
    // the value is not valid.
    static bool FixTimeToCalendar(int32_t time, CalendarTime* out);
    static bool FixDateToCalendar(int32_t date, CalendarTime* out);

    // Receivers and their commands.
    // The receiver of the type registered last (a later one stands in for an earlier), or null.
    GpsReceiver* FindReceiver(int32_t type);
    // Takes ownership; 0 when it could not be stored (the receiver is then deleted).
    int AddReceiver(GpsReceiver* receiver);
    // The registered receivers, in the order they were added.
    void SnapshotReceivers(CDynArray<GpsReceiver*>& out);
    int GetReceiverState(int32_t type);
    int IsReceiverOpen();
    int32_t GetActiveType();
    GpsReceiver* GetActiveReceiver();
    int IsTypeAvailable(int32_t type);
    int AnyReceiverOpen();
    int32_t GetConfiguredType();
    // Makes the receiver active and, unless its flags keep the setting, writes its type to
    // GPS\GPSReceiver; 0 when its type is not registered.
    int Activate(GpsReceiver* receiver);
    void SelectConfiguredReceiver();
    // GPS\GPSReceiver when the user chose one, else the default of this start (not written).
    int32_t ChosenOrDefaultType();
    void OpenGps();
    void CloseGps();
    void CloseActive();
    void CloseType(int32_t type);
    void SelectReceiver(const GpsPortConfig& config);
    void ReopenConfiguredReceiver();
    // 1 when the open receiver is not the configured one (a demonstration's or a played track's
    // stands in for it), so that the configured one should be opened again; else 0.
    int NeedsReopen();
    void OpenCustomReceiver();
    int WriteToCustomReceiver(const void* data, int32_t length);
    // Plays the trip (valueA its id, valueB repeat) through the route-demo receiver, which becomes
    // active, with the send-one-fix signal raised. 1 when the store has that receiver and it was
    // started, else 0 (nothing changes then).
    int StartRouteDemo(int32_t valueA, int32_t valueB);
    // progress may be null.
    void StartScan(const ProgressHandle* progress, const GpsPortConfig& config);
    CGpsDeviceScanner* GetDeviceScanner();
    GpsScanSignal* GetScanSignal();
    bool AutoOpen() const { return m_autoOpen.load(); }
    void SetAutoOpen(bool on) { m_autoOpen.store(on); }
    // A receiver whose line failed for good closed itself (on its own thread): when it was the active
    // one, the fix it left is no longer the vehicle's and goes; the receiver stays active, so the next
    // OpenGps tries it again (a receiver that reopens by itself, the GPS driver, tries on its own
    // thread with growing pauses while it stays active, and then tells ReceiverReopened).
    void ReceiverLost(GpsReceiver* receiver);
    void ReceiverReopened(GpsReceiver* receiver);
    // Set when an SDK client first feeds NMEA; never cleared (but by tests, for a store no client fed).
    bool IsSdkFed() const { return m_sdkFed.load(); }
    void MarkSdkFed() { m_sdkFed.store(true); }
    void ForgetSdkFeed() { m_sdkFed.store(false); }

    // The track playback reader marks a recorded track open (fix-seen state 2) and closed again (0).
    void SetPlaybackOpen(bool open);
    // Plays the track file of that name in the folder LRGPSSaveDir through the track playback receiver
    // (type 4), which becomes active without being written to GPS\GPSReceiver. 1.
    int StartTrackPlayback(const char* fileName);
    // The name the active receiver reports when it is the track playback; empty otherwise (the
    // playback reports no settings, so the name is always empty).
    void GetPlaybackFileName(char* out, size_t size);
    // Recorded seconds per second of playback; the UI thread changes it while a track plays.
    double GetPlaybackSpeedFactor() const { return m_playbackSpeed.load(); }
    void SetPlaybackSpeedFactor(double factor) { m_playbackSpeed.store(factor); }
    // The next read of a playing track starts again from the file's first line.
    void SetPlaybackRestart() { m_playbackRestart.store(true); }
    // Whether a restart was asked for; the request is taken.
    bool TakePlaybackRestart() { return m_playbackRestart.exchange(false); }
    // A move of the playing track by percent of its file (negative back), taken by the track player's
    // next read as it takes the restart; requests before that add up.
    void RequestPlaybackSeek(int32_t percent) { m_playbackSeek.fetch_add(percent); }
    int32_t TakePlaybackSeek() { return m_playbackSeek.exchange(0); }
    // The route demo's send-one-fix signal: the UI thread raises it (at the demo's start, at its
    // beginning control, at the end of the route) and the demo player's reader takes it, handing out
    // the route's first fix once however often it was raised before.
    void RaiseSendOneFix() { m_sendOneFix.store(true); }
    bool TakeSendOneFix() { return m_sendOneFix.exchange(false); }
    // The stand-alone recorded file reader (nothing opens it).
    GpsRecordedFileReader* GetRecordedFileReader();

    // Merges the groups the record's change flags name into the current fix and publishes.
    void SubmitFix(const GpsFix& record);
    // The current fix back to its reset state and the satellite history forgotten.
    void ResetFix();

    CGpsDeviceListener* GetListener();
    LastFix* GetLastFix();

    // For the listener.
    uint32_t AcceptedFrameKinds();
    const GpsRawLogSettings& RawLogSettings() const { return m_rawLogSettings; }
    void MarkFixSeen();
    void AppendRawLog(const char* frame, int32_t length);

protected:
    void AddDependencies() override;
    int Init() override;
    int Uninit(int reason, int flags) override;

private:
    void UpdateSignalLevel(int16_t fixKind, uint32_t flags, const GpsSatellite* satellites,
                           const PackedDateTime& now);
    void Publish();
    // The track playback receiver reports its state; the fix-seen state says so too while its reader
    // has a file open.
    bool PlaybackOpen() {
        return m_hadFix.load() == kFixPlayback || GetReceiverState(kReceiverTrackPlayback) != 0;
    }
    void CloseAll();
    void StopScanner();
    // Closes and forgets the active receiver and resets the fix, as every selection does first.
    void ClearActive(int32_t newType);
    void WriteConfiguredType(GpsReceiver* receiver);

    CritSectionLock m_fixLock;
    // Guarded by m_fixLock.
    GpsFix m_fix{};

    CritSectionLock m_historyLock;
    // Guarded by m_historyLock.
    SatelliteHistory m_history;

    LastFix m_lastFix;
    std::atomic<PositionNotifier> m_notifier{nullptr};
    std::atomic<int32_t> m_hadFix{kFixNotSeen};
    std::atomic<int32_t> m_signalLevel{0};
    // Made by Init, deleted by Uninit; read by the receivers' threads only while open receivers exist.
    std::atomic<CGpsDeviceListener*> m_listener{nullptr};
    std::atomic<GpsRawLogger*> m_rawLogger{nullptr};
    ProgressHandle* m_playbackProgress = nullptr;
    std::atomic<CGpsDeviceScanner*> m_scanner{nullptr};
    std::atomic<GpsScanSignal*> m_scanSignal{nullptr};

    CritSectionLock m_registryLock;
    // Guarded by m_registryLock; receivers live until Uninit.
    OwnedPtrArray<GpsReceiver> m_receivers{kReceiversGrowBy};
    std::atomic<GpsReceiver*> m_active{nullptr};
    std::atomic<bool> m_autoOpen{true};
    std::atomic<bool> m_sdkFed{false};
    std::atomic<double> m_playbackSpeed{kDefaultPlaybackSpeed};
    std::atomic<bool> m_playbackRestart{true};
    std::atomic<bool> m_sendOneFix{true};
    std::atomic<int32_t> m_playbackSeek{0};
    std::atomic<GpsRecordedFileReader*> m_recordedReader{nullptr};
    // The Bluetooth stack's own browser setting, -1 until it was read.
    std::atomic<int32_t> m_savedBrowser{-1};
    // What this run of the module last wrote there (-1: nothing yet): a repeat writes nothing.
    std::atomic<int32_t> m_lastBrowserWritten{-1};
    GpsRawLogSettings m_rawLogSettings;
    bool m_sendSdkPosition = false;
    int32_t m_logCategory = -1;
    std::atomic<BluetoothDeviceFinder*> m_finderOverride{nullptr};
    CritSectionLock m_finderLock;
    // Guarded by m_finderLock; made on first use, deleted with the store.
    BluetoothDeviceFinder* m_ownFinder = nullptr;
};

// GPSData::Instance().GetPositionOrLast.
int GpsData_GetPositionOrLast(int32_t* lon, int32_t* lat, double* course, int current);
// The notifier InstallPositionNotifier installs: posts application event 61.
void PostGuidanceTickEvent();
