// The GPS manager: the object that drives guidance from the GPS. It keeps the newest fix and the tick
// state of the guidance tick, the guidance mode (follow the route, plan on the map, straight line),
// the per-trip state of the instructions and the stop approach, the prompt cut-off table that says at
// which distances or times instructions are spoken, the time-zone and tunnel state of the position
// processing, the display's backlight and the power checks, the sun times of day and night, and the
// SDK guidance-map settings. The Guidance module makes the one instance after the navigator (it
// follows the navigator's trip) and reaches it through Guidance_GetGpsManager.
//
// It listens to event 50 (the extrapolation choice) and 51 (the language changed). All of it runs on
// the UI thread, except the SDK handlers that set the guidance-map size from the SDK core's thread
// (two 16-bit stores read by the UI thread) and the power monitor's thread (GpsPowerState).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dqorutil/CEventListener.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/PackedDateTime.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GpsFix.h"
#include "gpsdata/PositionFix.h"
#include "geocode/address/PlaceText.h"
#include "guidance/gpsmanager/GuidanceTick.h"

class CFileStream;
class CTrip;
struct NearestLinkSources;
struct TurnInstructionsReport;
class GuidanceState;

// The feature code of a link (above 95: a tunnel), or 0 when the map says nothing.
using LinkFeatureReader = int32_t (*)(uint32_t gridId, uint16_t link);

// The nearest place of a point: its state abbreviation (at most stateCapacity characters with the
// terminator) and its UTC offset in hours. Positive when a place was found.
using PlaceZoneReader = int (*)(int32_t longitude, int32_t latitude, char16_t* stateOut, int32_t stateCapacity,
                                float* offsetHoursOut);
// The geocoder's nearest city and state.
int Guidance_ReadPlaceZone(int32_t longitude, int32_t latitude, char16_t* stateOut, int32_t stateCapacity,
                           float* offsetHoursOut);

// Whether a tunnel starts within 499 thousandths of a mile along the road ahead of the link driven in
// direction (1 with its digitisation): the road is followed while it has exactly one continuation.
// Each link is visited once, so a ring of links ends the walk. Without a reader no link is a tunnel.
uint8_t Guidance_IsTunnelAheadOnRoad(uint32_t gridId, uint16_t link, int32_t direction, uint32_t lengthSoFar,
                                     const NearestLinkSources& sources, LinkFeatureReader feature);

// Whether a tunnel starts within 500 thousandths of a mile of route after the segment of the link:
// the segments that follow it are tested in route order. Without a reader no link is a tunnel.
struct RouteSegment;
uint8_t Guidance_IsTunnelAheadOnRoute(const RouteSegment* segments, uint32_t count, uint32_t gridId, uint16_t link,
                                      LinkFeatureReader feature);

// The sun's rise and set at a place on a day, in hours of universal time (civil twilight, the published
// low-precision solar position): -1 the sun stays below the horizon, 1 above, 0 it rises and sets.
int ComputeSunriseSunset(int32_t year, int32_t month, int32_t day, double longitude, double latitude,
                         double* sunrise, double* sunset);

// The sun times of the position and when they were computed.
struct GpsSunState {
    double sunrise = 0.0;
    double sunset = 0.0;
    int32_t dayOverride = 0; // -1 always night, 0 compare, else always day
    uint8_t computed = 0;
    double computedAt = -1.0; // the fix time hhmmss x 0.0001 of the tick's last computation; -1 none yet
    uint8_t daytime = 1;     // the last answer the tick remembered
};

// One entry of the prompt cut-off table: when the prompt of its kind is spoken.
struct PromptCutoff {
    int32_t kind = 0;
    uint8_t yard = 0;  // the default was set in yards (the kind is then 4 or 7)
    int32_t units = 0; // User Settings\DistUnits when the default was set
    uint8_t enabled = 0;
    uint8_t spoken = 0;    // cleared when the entry changes
    double distance = 0.0; // in the user's unit
    int32_t seconds = 0;
};

// The settings read once when the GPS manager is made.
struct GpsManagerSettings {
    int32_t directionNextTurn = 0;
    uint8_t checkPowerLevel = 0;
    uint8_t autoStopDelete = 0;
    int32_t backlightMode = 0;
    int32_t highSpeedCutoff = 0; // mph
    uint8_t warningOnPrimary = 0;
    uint8_t truckLogging = 0;
    double safetyViewDistance = 0.0;
    double distanceBetweenInstructions = 0.0;
    int32_t msBetweenInstructions = 0;
    int32_t extrapolationPoints = 0; // per second
    int32_t imageFormat = 0;
};

// What the guidance tick counts and remembers between ticks.
struct GpsTickState {
    static constexpr int32_t kPeriodMs = 100;
    static constexpr int32_t kFixTimeoutMs = 10000;

    int32_t periodMs = kPeriodMs;
    int32_t fixTimeoutMs = kFixTimeoutMs;
    uint32_t tickCount = 0;
    int32_t powerCheckCounter = -1;
    int32_t noFixTicks = 0;
    int32_t lostFixTicks = 0;
    int32_t fiveSecondCountdown = 0;
    int32_t trackCounter = 0;
    int32_t dayNightCounter = 0;
    uint8_t fixLost = 1;
    uint8_t searching = 0;
    uint8_t lostForLong = 0;
    uint8_t qualitySeen = 0;
    uint8_t timeSeen = 0;
    uint8_t startupOver = 0;
    int32_t flaggedFixes = 0;
    uint8_t reopenReceiver = 1;
    uint8_t externalPower = 0;
    uint8_t skyhookPending = 0;
    uint8_t noticePending = 1;
    uint8_t linkMarkArmed = 1;
    int32_t fillCount = 0;
    uint8_t returnTripPending = 0;
    uint8_t mapCentred = 0;
    // The display is kept lit.
    uint8_t backlightMark = 0;
};

// The last link the tunnel test looked at and its answer, and the two extrapolation marks.
struct GpsTunnelState {
    int32_t gridId = -1;
    uint16_t link = 8191;
    int32_t direction = 2;
    uint8_t result = 0;
    uint8_t extrapolating = 0;
    uint8_t resumeFromNewest = 0;
};

struct GpsTimeZoneState {
    static constexpr int32_t kUnknownOffset = 1440; // minutes
    static constexpr uint8_t kCheckNow = 255;

    uint8_t checkCounter = kCheckNow;
    int32_t destinationOffset = kUnknownOffset;
    int32_t currentOffset = kUnknownOffset;
    bool hasZone = false;
    bool hasPosition = false;
    int32_t positionX = 0;
    int32_t positionY = 0;
};

// One position of a power check: unsigned degrees with hemisphere letters, as the fix has them.
struct PowerCheckPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    char latHemisphere = 'N';
    char lonHemisphere = 'E';
};

// A position of the trip log: unsigned degrees with the hemisphere letters, as the fix has them. Set
// when both coordinates are non-zero (a fix at 0,0 is no place the vehicle was).
struct TripLogPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    char latHemisphere = 'N';
    char lonHemisphere = 'E';
    bool IsSet() const { return latitude != 0.0 && longitude != 0.0; }
    bool IsEmpty() const { return latitude == 0.0 && longitude == 0.0; }
};

// The trip log's segment with a fix, the gap without one, and the trip totals (GpsManagerLogs.cpp).
struct GpsTripLogState {
    uint8_t enabled = 1;
    CFileStream* file = nullptr;
    // The gap since the previous run is still to be written (at the first position).
    uint8_t readLastEntry = 1;
    int16_t previousFixCount = 0;
    TripLogPosition segmentStart, last, loss, regain;
    PackedDateTime segmentStartTime{kPackedUnset, kPackedUnset};
    PackedDateTime lastTime{kPackedUnset, kPackedUnset};
    PackedDateTime lossTime{kPackedUnset, kPackedUnset};
    PackedDateTime regainTime{kPackedUnset, kPackedUnset};
    double segmentMiles = 0.0;
    double segmentHours = 0.0;
    double gapMiles = 0.0;
    double gapHours = 0.0;
    int32_t fixesInSegment = 0;
    int32_t ticksWithoutFix = 0;
    // Trip totals: miles driven above the guidance state's moving speed, hours with a fix.
    double movingMiles = 0.0;
    double totalHours = 0.0;
};

namespace platform::power {
class PowerQueue;
class PowerNotifications;
class PowerExitEvent;
} // namespace platform::power
class CThread;

// The power monitor. The thread writes only the power-on, suspended and resume-tick marks and the
// backlight requirement; the UI thread reads the marks without a lock, so they are atomics.
struct GpsPowerState {
    platform::power::PowerExitEvent* exitEvent = nullptr;
    platform::power::PowerQueue* queue = nullptr;
    platform::power::PowerNotifications* notifications = nullptr;
    CThread* thread = nullptr;
    std::atomic<uint8_t> powerOn{1};
    std::atomic<uint8_t> suspended{0};
    std::atomic<uint32_t> resumeTick{0};
    // The no-fix mark of each of the last four checks, oldest first.
    uint8_t fixHistory[4] = {};
    PowerCheckPosition previous[2]; // older, newer
};

class GpsManager final : public CEventListener {
public:
    static constexpr int32_t kModeUnset = -1;
    static constexpr int32_t kModeFollow = 0;
    static constexpr int32_t kModePlan = 1;
    static constexpr int32_t kModeStraightLine = 2;
    static constexpr uint32_t kCutoffGrowBy = 5;
    static constexpr int32_t kNoSlot = -1;
    static constexpr int32_t kSlotNearTurn = 1;
    static constexpr int32_t kTextChars = 512;
    static constexpr uint16_t kDefaultMapWidth = 320;
    static constexpr uint16_t kDefaultMapHeight = 240;
    // Image formats of the SDK guidance map.
    static constexpr int32_t kImageBmp = 1;
    static constexpr int32_t kImageOther = 2;
    static constexpr int32_t kImagePng = 3;
    static constexpr int32_t kImageRaw = 4;
    static constexpr int32_t kDefaultExtrapolationPoints = 10;
    static constexpr int32_t kMaxExtrapolationPoints = 1000;
    static constexpr const char* kLogCategoryName = "gpsmanager";

    GpsManager();
    ~GpsManager() override;

    int32_t OnEvent(uint32_t id, CEventPayload* payload) override;

    // Whether positions are extrapolated between fixes for a choice of the driving screen: below 0 and
    // 2 or 4 and above yes, 3 no; 0 and 1 only while a track or the route demo plays, or for 0 with
    // GPS\UseExtrapolation on when not walking.
    uint8_t UseExtrapolation(int32_t value) const;

    void ResetGuidance();
    void RestartGuidance();
    void UpdateDestinationInfo();
    void SetFollowRoute(bool on);
    // The event bus's answer to event 41.
    int32_t SetGuidanceMode(int32_t mode);
    uint8_t IsNavDragAllowed() const;
    // Distances are given in yards: the installed region is coded "EU".
    uint8_t UseYards() const;

    // ---- the prompt cut-off table (slot n is entry n) ----
    void LoadPromptCutoffs();
    void AddPromptCutoff(int32_t kind, double distance, int32_t seconds);
    void SetDefaultCutoffDistance(PromptCutoff& entry) const;
    uint8_t SetYardDistance(PromptCutoff& entry, int32_t kind, int32_t yards) const;
    void SetPromptCutoff(int32_t kind, bool enabled, double distance);
    uint8_t IsPromptCutoffEnabled(int32_t kind) const;
    // The slot of prompt kind n + 2, where n is a prompt number 0..19 (18 and 19 both the last slot).
    static int32_t CutoffSlotOfKind(int32_t n);
    static int32_t SlotOfKind(int32_t kind);
    // 0 when the slot's prompt is off; the near-turn prompt also not before a turn off a motorway or
    // (unless 200mWarningOnPrimary) a primary road.
    uint8_t IsPromptAllowedNow(int32_t slot) const;
    const PromptCutoff* Cutoff(int32_t slot) const;
    uint32_t CutoffCount() const { return m_cutoffs.Count(); }

    // The vehicle's last known place as a stop on the road, with its postcode, city, state, county and
    // street: 1, or 0 (the stop's texts untouched) when there is no last known position.
    int GetCurrentLocationStop(StopRecord* stop) const;
    // Where the place look-ups read the map (null members: the modules').
    GeoPlaceSources placeSources;

    // ---- the display backlight and power (GpsManagerBacklight.cpp) ----
    static constexpr const char* kBacklightDevice = "BKL1:";
    static constexpr const char* kPowerQueueName = "PowerMsgQueue";
    static constexpr const char* kPowerThreadName = "ThreadPowerMonitor";
    static constexpr const char* kExitPowerEventName = "ExitPowerHandlingThreadEvent";
    // Results of CheckPowerLevel.
    static constexpr int32_t kPowerNothingDone = 0;
    static constexpr int32_t kPowerLowBattery = 2;
    static constexpr int32_t kPowerStandingStill = 3;
    // Holds (hold) or releases the power requirement that keeps a device lit; the program installs
    // the platform's, null none.
    using BacklightPower = void (*)(const char* device, bool hold);
    static void SetBacklightPower(BacklightPower power);
    // The queue later managers read their power notifications from (tests take names of their own);
    // null or empty: "PowerMsgQueue".
    static void SetPowerQueueName(const char* name);
    // The manager's backlight setting stored and saved (User Settings\Backlight); settings 0 and 1
    // keep the display lit, every other lets it go dark; applied at once. Nothing while guidance is
    // unavailable.
    static void SetBacklightMode(int32_t mode);
    // Takes the requirement while the backlight mode asks for it and the device is on (or forced),
    // gives it back when the mode no longer asks for it; while the display is kept lit, or for
    // setting 2, the system's idle timer is reset so that the device neither dims nor sleeps.
    void UpdateBacklightRequirement(bool force);
    bool BacklightHeld() const { return m_backlightHeld.load(std::memory_order_acquire) != 0; }
    // For the program's notification dispatcher: the display is no longer kept lit, for this run (the
    // setting in force comes back at the next start).
    void SuspendBacklightControl();
    // The thread that takes the platform's power notifications (suspend and resume); 0, or -1 when the
    // event, the queue, the notification request or the thread could not be made (the manager then
    // runs without them).
    int32_t StartPowerMonitor();
    static uint32_t PowerMonitorThread(void* manager);
    // Once every ten minutes of ticks: the GPS goes off on a low battery, or when the vehicle stood
    // still on battery power or the fix stayed away (kPower...).
    int32_t CheckPowerLevel();
    void SwitchOffGps();
    // The current fix within 0.3 mile of the positions of the last two checks; the positions move on.
    uint8_t IsStationary();
    bool PowerOn() const { return m_power.powerOn.load(std::memory_order_acquire) != 0; }
    bool Suspended() const { return m_power.suspended.load(std::memory_order_acquire) != 0; }
    uint32_t ResumeTick() const { return m_power.resumeTick.load(std::memory_order_acquire); }
    bool PowerMonitorRuns() const { return m_power.thread != nullptr; }

    // ---- the Wi-Fi positioning fallback (GpsManagerWifi.cpp) ----
    // Before the receiver's first fix, the kit's location becomes the last known position and the
    // guidance map opens there. The tick starts the thread "skyhook" at most once per manager; the
    // manager's destructor waits for it, so a slow kit never outlives the manager it writes through.
    static constexpr const char* kWifiThreadName = "skyhook";
    // Starts the thread unless one was started before; false when it could not be.
    bool StartWifiPositioning();
    static uint32_t WifiPositioningThread(void* manager);
    // One request to the kit: loaded, asked, freed. Stores the answer only while no fix has come
    // (the manager's and the store's), and only a finite location within +-90 / +-180 degrees.
    void LocateByWifi();
    // Waits for a thread started by StartWifiPositioning to end (tools; the destructor).
    void WaitForWifiPositioning();
    // Fixes the tick has taken since the manager was made; the Wi-Fi thread reads it.
    int32_t FixCount() const { return m_fixCount.load(std::memory_order_acquire); }

    // ---- the guidance tick ----
    // One tick of the driving screen's timer: takes the newest fix, runs the position pipeline for a
    // new position, watches for a lost fix and fills the report.
    void Update(GuidanceTick* tick);
    uint32_t ProcessFix();
    void PublishTick(GuidanceTick* tick);
    void CheckFixState(GuidanceTick* tick);
    void CheckFixTimeout(GuidanceTick* tick);
    void FillNextTurnInfo(NextTurnInfo* block);

    // ---- position processing ----
    void SetStatusSearching();
    void UpdateTimeOfDay();
    void OnNewPosition();
    void ProcessPosition(uint32_t* flags);
    void SetFixFromRecord(uint32_t* flags, const PositionFix& record);
    // A tunnel lies just ahead of the newest record's link (cached per link and direction).
    uint8_t IsTunnelAhead();
    // The map's tunnel marks: none of the installed data sets carry them yet.
    LinkFeatureReader featureReader = nullptr;
    // Where a place's zone is read (tests put in their own).
    PlaceZoneReader zoneReader = Guidance_ReadPlaceZone;
    // 1 zone applied, 0 not checked this time, -1 no zone found.
    int32_t UpdateCurrentTimeZone(bool force);
    // The UTC offset in minutes of a place, kUnknownOffset when unknown.
    int32_t GetTimeZoneAt(int32_t longitude, int32_t latitude, bool apply);
    int32_t GetDestinationTimeOffset();
    void SaveReturnTripOrigin();
    void SetReturnTripPending(bool on) { tick.returnTripPending = on ? 1 : 0; }
    // The speed test of the stop approach: whether the position is used and whether it is held.
    void CheckSpeedForStopApproach(bool* use, bool* hold);
    void UpdateGuidanceState();
    // A new road under the vehicle: the welcome popup when it lies in another country than the road
    // before, and its posted limit kept and told.
    void OnRoadChanged(const GuidanceState& state);
    int32_t TimeOfDaySeconds() const { return m_timeOfDay; }
    const char16_t* StatusText() const { return m_statusText; }
    // The next time-zone check is forced (the program's first position).
    static void ForceTimeZoneCheck();

    // ---- day and night (GpsManagerSun.cpp) ----
    // A fix time and date the sun may be computed from (not while a track or the route demo plays).
    uint8_t HasValidFixTime() const;
    // The sun times of the fix's place and date, else of the last known position and the device's
    // date; without a position every hour is day.
    void ComputeSunTimes();
    // 1 day, 0 night at the fix's (or the device clock's) universal time.
    uint8_t IsDaytime();
    GpsSunState& Sun() { return m_sun; }

    // ---- the tick's safety view and stale-fix queries ----
    // The near-turn, slow, moderate and fast marks (any may be null); 1 when one is set.
    int GetSafetyViewState(bool checkDestination, uint8_t* nearTurn, uint8_t* slow, uint8_t* moderate,
                           uint8_t* fast) const;
    // Without a fix while the tick counts the fix lost: the last known fix is missing or 15 minutes old.
    uint8_t IsLastFixOld() const;

    // ---- the trip log and the GPS track log (GpsManagerLogs.cpp) ----
    // Fix kinds of the trip log's lines.
    static constexpr int32_t kLogGap = 0;
    static constexpr int32_t kLogSegment = 1;
    static constexpr int32_t kLogSincePreviousRun = 2;
    static constexpr int32_t kLogLineBytes = 511;
    // The step of the tick's publishing: the segment with a fix and the gap without one, written to the
    // month's trip log as each ends; the trip totals; and, for a truck with truck logging on and a real
    // receiver, the distance into the mileage log.
    void UpdateTripLog();
    // Opens the month's log for appending (folders made as needed); a new file gets its header.
    void OpenTripLog();
    void WriteTripLogRecord(const PackedDateTime& start, const PackedDateTime& end, const TripLogPosition& from,
                            const TripLogPosition& to, int32_t kind, double miles, double hours, int32_t count);
    // Where the month's log says the vehicle was last: the end of a segment, the start of a gap or of a
    // line that lacks fields; nothing for a missing log or another kind.
    void ReadLastTripLogEntry(TripLogPosition* position, PackedDateTime* time) const;
    // Miles (great circle) and hours (0 unless both stamps are valid) between two logged points.
    static void MeasureLeg(const PackedDateTime& from, const PackedDateTime& to, const TripLogPosition& a,
                           const TripLogPosition& b, double* miles, double* hours);
    // LRSaveDir + "<Mon><yy>Trip.log" of the local date.
    void TripLogPath(char* path, size_t size) const;
    const GpsTripLogState& TripLog() const { return m_tripLog; }
    // Every 20 s of ticks with a receiver's data: the raw logger writes to the day's track file
    // (LRGPSSaveDir + "<Mon><dd><yy>.gps" of the fix's date, else the local date), unless it already
    // does or its volume has 1 MB or less free.
    void LogGpsTrack();
    void TrackLogPath(char* path, size_t size) const;
    // The fix's UTC time and date: 1 with a fix of a real receiver whose time and date are valid.
    int GetFixDateTime(PackedDateTime* out) const;
    // Free megabytes of a folder's volume (tests give their own).
    using FreeSpaceReader = double (*)(const char* directory);
    static double FreeMegabytes(const char* directory);
    FreeSpaceReader freeSpaceReader = FreeMegabytes;

    // ---- the guidance map (GpsManagerMap.cpp) ----
    // The map becomes the guidance map, and its "Route" drawer shows the trip's route; 0.
    int32_t AttachGuidanceMap(int32_t mapId);
    // The trip's route rebuilt in the guidance map's "Route" drawer: the drawer's result, 0 without one.
    int UpdateGuidanceRouteDrawer();
    // The 3D zoom level moved by step (held in the guidance state's range); the previous level, -1
    // without a guidance state.
    int32_t StepZoomLevel(int32_t step);

    int32_t GuidanceMode() const { return m_mode; }
    int32_t TripId() const { return m_tripId; }
    // The road class of the newest position, as the last location text found it (8 after a reset).
    uint8_t PositionAttribute() const { return m_positionAttribute; }
    void SetPositionAttribute(uint8_t value) { m_positionAttribute = value; }
    // The last tick report's day flag (the sun at the position, day without a fix); any thread.
    bool IsDaytime() const { return m_isDaytime.load(std::memory_order_relaxed) != 0; }
    CTrip* GetTrip() const;
    bool FollowingRoute() const { return m_followingRoute != 0; }
    uint8_t ExtrapolationOn() const { return m_useExtrapolation; }
    const GpsManagerSettings& Settings() const { return m_settings; }
    // Miles ahead of a turn at which the safety view gives way (a settings page changes it live).
    void SetSafetyViewDistance(double miles) { m_settings.safetyViewDistance = miles; }
    uint16_t GuidanceMapWidth() const { return m_mapWidth.load(std::memory_order_relaxed); }
    uint16_t GuidanceMapHeight() const { return m_mapHeight.load(std::memory_order_relaxed); }
    void SetGuidanceMapSize(uint16_t width, uint16_t height);
    // With "Guidance Map" subscribed by every client (-1) or through the shared block (-2): the guidance
    // map rendered at the guidance map size in imageFormat, exported into the shared block and, when
    // that took, the clients told through their notifier.
    void SendGuidanceMapIfSubscribed();
    int32_t DestinationSide() const { return m_destinationSide; }
    // The trip's reached stop leaves its saved file when the manager goes.
    void SetStopReached(bool on) { m_stopReached = on ? 1 : 0; }
    int32_t LogCategory() const { return m_logCategory; }

    // ---- distances, arrival time and texts of the road ahead (GpsManagerTexts.cpp) ----
    static constexpr int32_t kScheduledTimeChars = 31;
    static constexpr int32_t kPlaceTextChars = 31;
    static constexpr int32_t kRegionTextChars = 3;
    // Prompt kinds of GetPromptKind besides the cut-off kinds.
    static constexpr int32_t kPromptFar = 1;
    static constexpr int32_t kPromptJustAhead = 8;
    static constexpr int32_t kPromptJustAheadSlot7 = 17;
    static constexpr int32_t kPromptChime = 18;
    // Results of GetStopDistanceText.
    static constexpr int kStopTextNone = 0;
    static constexpr int kStopTextRoute = 1;
    static constexpr int kStopTextAir = 2;
    static constexpr int kStopTextName = 3;
    // A 12-hour clock text of a 24-hour time, kept for the arrival-time screen.
    void SetScheduledTimeText(int32_t hour, int32_t minute);
    const char* ScheduledTimeText() const { return m_scheduledTime; }
    // The place and region texts of the reverse look-up; TakeLocationTexts hands them out once found.
    void SetLocationTexts(const char16_t* place, const char16_t* region);
    int TakeLocationTexts(char16_t* placeOut, int32_t placeSize, char16_t* regionOut);
    uint8_t LocationTextsTaken() const { return m_locationTaken; }
    // The distance value of the instruction engine (the user's unit).
    void SetDistanceValue(double value) { m_distanceValue = value; }
    double GetDistanceValue(bool adjusted) const;
    // The navigator's route distances ahead, rounded to 0.01; -1.0 off the route.
    double GetNextStopDistance(bool allowTotal) const;
    double GetDestinationDistance() const;
    double GetSecondManeuverDistance() const;
    // The straight-line distance to the next shown stop, rounded; -1.0 without one. text (255
    // characters, may be null) gets the number and the abbreviated unit.
    double GetAirDistanceToNextStop(char16_t* text) const;
    double GetAirDistanceText(char* text, int32_t capacity) const;
    // 0 none, 1 near (0.2), 2 very near (0.1) to the next stop while the approach is active.
    int32_t GetApproachLevel() const;
    // The navigator's arrival result (negative: none) with the clock or duration text (UTF-8).
    double GetArrivalTimeText(char* text, int32_t capacity, bool asDuration) const;
    // The sentence about the turn after the next one (255 characters); 0.
    int GetNextTurnSentence(char16_t* text) const;
    // The street(s) crossing at the far end of the vehicle's link when within 0.2 (127 characters).
    void GetCrossStreetText(char16_t* text) const;
    // The distance at which cut-off index fires (the user's unit, miles or kilometres).
    double GetCutoffTriggerDistance(int32_t index) const;
    // The prompt kind of a distance with its text; parts and texts may be null (then not written).
    int32_t GetPromptKind(double distance, bool convert, char16_t* text, int32_t capacity, bool abbreviate,
                          bool spokenForm, bool withParts, char16_t* numberText, int32_t numberCapacity,
                          char16_t* unitText, int32_t unitCapacity, const char16_t* separator) const;
    // GetPromptKind of the distance value while the route is followed and the newest fix is on it; else 0.
    int32_t GetNextInstructionTexts(char16_t* text, int32_t capacity, bool abbreviate, bool spokenForm,
                                    bool withParts, char16_t* numberText, int32_t numberCapacity,
                                    char16_t* unitText, int32_t unitCapacity, const char16_t* separator) const;
    // The distance to the next stop as the driving screen words it (kStopText...).
    int GetStopDistanceText(char16_t* text, int32_t capacity, int32_t mode, bool withParts, char16_t* numberText,
                            int32_t numberCapacity, char16_t* unitText, int32_t unitCapacity) const;
    // Appends a blank (after a text), the stop's name in double angle brackets and the side of the road
    // the destination lies on, when known.
    void AppendStopName(const StopRecord* stop, char16_t* text, int32_t capacity) const;
    // The stop approach is on (set by the instruction engine).
    uint8_t approachActive = 0;

    // ---- the instruction engine (GpsManagerInstructions.cpp) ----
    static constexpr int32_t kInstructionChars = 511;
    static constexpr int32_t kNameChars = 255;
    // Recorded prompts the engine posts.
    static constexpr int32_t kPromptRerouting = 11;
    static constexpr int32_t kPromptApproaching = 12;
    // Prompt kinds of the sentences.
    static constexpr int32_t kPromptNoDistance = 14;
    static constexpr int32_t kPromptRepeat = 19;
    // The icon kind of a next stop that is near.
    static constexpr int32_t kIconNearStop = 10;
    static constexpr int32_t kIconArrival = 8;
    static constexpr int32_t kIconAirArrival = 9;
    // Marks of the turn codes.
    static constexpr int32_t kJunctionMark = 0x10;
    static constexpr int32_t kLeftTrafficMark = 0x20;
    static constexpr int32_t kLinkedMark = 0x80;
    static constexpr int32_t kOverrideMark = 0x10;
    // The speech message of an instruction.
    static constexpr int32_t kInstructionClass = 2;

    // The step of the tick that decides what the driver is told and says it when a cut-off is reached.
    void RunInstructions();
    // 1 when a routed trip is followed and the navigator is not re-routing; else the status text.
    int CheckRouteReady();
    void PreloadUpcomingPrompts();
    // 1 when the text begins with the re-route status ("Determining new route.").
    int IsDeterminingNewRoute(const char16_t* text) const;
    // The notice kind; kinds 1..10 write the notice into text (8-bit, capacity bytes).
    int32_t GetRegulationNotice(char* text, int32_t capacity) const;
    int RefreshGuidance();
    int RestartInstructions();
    // Builds the sentence of the current text and posts it, when the cut-off of its prompt kind may
    // still speak (or force is set).
    void SpeakInstruction(bool useRoutePromptKind, bool attachNextTurn, bool force);
    void ComposeInstructionText(int32_t kind, const char16_t* promptText, char16_t* out);
    void AppendTurnWords(char16_t* out, const char16_t* promptText, int32_t kind) const;
    static int32_t TurnCodeOfKind(int32_t kind);
    int32_t GetInstructionCode(int32_t kind, bool junctionCheck) const;
    int32_t GetNextTurnCode(bool useExitNumber) const;
    int IsLinkedManeuverAhead(bool afterCurrent) const;
    int32_t GetTurnIconKind() const;
    // Whether the maneuver distance, less a second's drive, has reached a cut-off not yet spoken, unless
    // an enabled cut-off lies within 0.13 beyond (the driver is almost there).
    bool IsCutoffReached() const;
    // Nothing is said on the newest fix's link: a link kind that keeps quiet, or a ramp before a
    // major road's straight-on maneuver.
    bool IsSilencedOnLink() const;

    // What the engine keeps (read by the driving screen, the tools and tests).
    const char16_t* InstructionText() const { return m_currentText; }
    // The instruction as the driver reads it: its marked names resolved (ResolveMarkedText).
    void GetShownInstructionText(char16_t* out, int32_t capacity) const;
    // The prompt kind a cut-off speaks with in the current unit (0 without the cut-off).
    int32_t PromptKindOfCutoff(int32_t slot) const;
    // The nearest cut-off the distance has reached that may still speak for this maneuver (kinds 1 to 7
    // of the table), or -1.
    int32_t ReachedCutoffSlot(double distance) const;
    // Marks the cut-off spoken, with every cut-off farther out than it.
    void MarkPassedCutoffs(int32_t slot);
    void SetInstructionText(const char16_t* text);
    const char16_t* PreviousInstructionText() const { return m_previousText; }
    uint8_t InstructionKind() const { return m_instructionKind; }
    void SetInstructionKind(uint8_t kind) { m_instructionKind = kind; }
    uint8_t FollowingManeuverMark() const { return m_followingMark; }
    uint8_t JoinedMark() const { return m_joinedMark; }
    uint8_t EndOfRouteMark() const { return m_endOfRoute; }
    void RequestRepeat() { m_repeatRequest = 1; }
    void SetOverride(bool on, uint8_t kind) {
        m_overrideFlag = on ? 1 : 0;
        m_overrideKind = kind;
    }
    void SetRegulationNoticeKind(int32_t kind) { m_regulationNoticeKind = kind; }
    // The road under the vehicle, as the last change of road left it: its posted limit in mph (255 and
    // above no limit, 0 not known), whether that limit is a truck limit, the no-overtaking mark for
    // trucks and the restriction kind (4 to 9 truck restrictions, 10 hazardous material). The truck
    // marks and the restriction kind are guidance's truck restrictions, which set none yet: 0.
    int32_t CurrentSpeedLimit() const { return m_speedLimit; }
    bool TruckSpeedLimit() const { return m_truckSpeedLimit != 0; }
    bool NoOvertakingForTrucks() const { return m_noOvertakingTrucks != 0; }
    int32_t RoadRestrictionKind() const { return m_roadRestrictionKind; }
    // The next instruction's roundabout flag and exit number (the override pair).
    bool OnRoundabout() const { return m_overrideFlag != 0; }
    int32_t RoundaboutExit() const { return m_overrideKind; }
    void SetDestinationReached(bool on) { m_destinationReached = on ? 1 : 0; }
    PromptCutoff* MutableCutoff(int32_t slot) { return slot >= 0 ? m_cutoffs.GetAt(uint32_t(slot)) : nullptr; }
    // The result of the last next-instruction query (step 4 of the engine).
    int32_t LastInstructionResult() const { return m_lastInstructionResult; }

    // ---- the stop approach (GpsManagerStops.cpp) ----
    static constexpr int kStopMarks = 4; // below 10, 5, 1 and 0.2
    // A waypoint reached or passed taken off, or the approach text written: 1 (the step ends).
    int CheckWaypointPassed();
    // Takes the reached stop off the trip (force: even with AutoUpdateNextStop off); 1 when one went.
    int AdvanceToNextStop(bool force);
    uint8_t StopMark(int i) const { return i >= 0 && i < kStopMarks ? m_stopMarks[i] : 0; }
    uint8_t ApproachAnnounced() const { return m_approachAnnounced; }
    // A re-planned route approaches its stop afresh: the remembered approach speed, the approach mark
    // and the running stop approach go.
    void ForgetStopApproach() {
        m_approachSpeed = 0.0;
        m_approachAnnounced = 0;
        m_stopApproachRunning = 0;
    }
    uint8_t StopAdvanced() const { return m_stopAdvanced; }
    void SetDestinationSide(int32_t side) { m_destinationSide = side; }

    GpsFix fix{};
    GpsTickState tick;
    GpsTunnelState tunnel;
    GpsTimeZoneState timeZone;

private:
    GpsSunState m_sun;
    GpsTripLogState m_tripLog;
    // The segment still open goes into the log, and the log is closed (the manager's end).
    void CloseTripLog();
    // The distance of a real receiver's fix, for a truck with truck logging on.
    void FeedMileageLog(double miles);
    // Steps 10 and 13 of the next-turn block: its texts, and the regulation notice shown once.
    void FillNextTurnTexts(NextTurnInfo* block);
    void FillRegulationNotice(NextTurnInfo* block);
    int32_t TripOptionOf(int32_t option) const;
    void JoinFollowingManeuver(double reported, bool noJoin);
    void SendTurnInstructions(bool maneuverChanged);
    void FillTurnInstructions(TurnInstructionsReport& report, bool withRoadTexts);
    void UpdateStopMarks();
    void AnnounceArrival(int result);
    void ClearStopState();
    // The texts, kinds and marks of the stop being approached go (a stop taken off, a restart).
    void ForgetInstructions();
    void ReadSettings();
    int32_t VehicleType() const;
    void DropReachedStop();
    void RunPositionPipeline();
    // ProcessPosition without the guidance map it sends at every way out.
    void ProcessPositionSteps(uint32_t* flags);
    // The position pipeline's step for the alert manager: the newest matched fix and the distance to the
    // next stop (user units).
    void FeedAlerts();
    // The route was discarded from outside while following it: the navigator's detours end, the route
    // is worked out again without them and guidance starts over on it.
    void EndDetoursOfDiscardedRoute();
    void RecoverFromBadPosition();
    int32_t TicksOf(int32_t ms) const;

    GpsManagerSettings m_settings;
    int32_t m_tripId = -1;
    int32_t m_mode = kModeUnset;
    uint8_t m_followingRoute = 1;
    uint8_t m_noticeShown = 0;
    uint8_t m_useExtrapolation = 0;
    uint8_t m_stopReached = 0;
    uint8_t m_stopApproachRunning = 0;
    uint8_t m_stopApproachMarks[2] = {};
    uint8_t m_stopMarks[kStopMarks] = {};
    uint8_t m_approachAnnounced = 0;
    uint8_t m_stopAdvanced = 0;
    uint8_t m_guidanceByte = 0;
    uint8_t m_languageChanged = 0;
    uint8_t m_positionAttribute = 0;
    uint8_t m_enableTimeSync = 0;
    uint8_t m_promptReturnToOrigin = 0;
    uint8_t m_autoUpdateNextStop = 0;
    // The requirement on the display and the backlight mode as the power thread sees it; taking and
    // giving back the requirement is one step under the lock (both threads do it).
    std::atomic<uint8_t> m_backlightHeld{0};
    std::atomic<uint8_t> m_backlightModeShared{0};
    std::mutex m_backlightLock;
    GpsPowerState m_power;
    std::atomic<int32_t> m_fixCount{0};
    // The map AttachGuidanceMap was given, for the Wi-Fi thread (which may not call the module's
    // accessors: the module's teardown holds its lock while it waits for the thread).
    std::atomic<int32_t> m_wifiMapId{-1};
    CThread* m_wifiThread = nullptr;
    void TakeBacklight();
    void ReleaseBacklight();
    void StopPowerMonitor();
    void ResetPowerChecks();
    // The instruction engine's state.
    char16_t m_currentText[kTextChars] = {};
    char16_t m_previousText[kTextChars] = {};
    char16_t m_noManeuverText[kTextChars] = {};
    // The last sentence said and the tick it was said on: the same sentence is not said again soon
    // after (two maneuvers of one road often read alike).
    char16_t m_lastSpokenSentence[kTextChars] = {};
    uint32_t m_lastSpokenTick = 0;
    // A tick runs; a language switch it met wants the directions made again at the next one.
    uint8_t m_inTick = 0;
    uint8_t m_directionsStale = 0;
    uint8_t m_joinedMark = 0;
    uint8_t m_instructionKind = 0;
    uint8_t m_lastInstructionKind = 0;
    uint8_t m_overrideFlag = 0;
    uint8_t m_overrideKind = 0;
    uint8_t m_followingMark = 0;
    uint8_t m_endOfRoute = 0;
    uint8_t m_repeatRequest = 0;
    uint8_t m_iconRepeat = 0;
    int32_t m_iconRepeatManeuver = -1;
    uint8_t m_statusWasReroute = 0;
    uint8_t m_destinationReached = 0;
    uint8_t m_genericDataSent = 0;
    int32_t m_regulationNoticeKind = 0;
    int32_t m_lastInstructionResult = 0;
    uint16_t m_iconChar = 0;
    char16_t m_statusText[kTextChars] = {};
    double m_distanceValue = 0.0;
    int32_t m_jurisdictionValue = 0;
    int32_t m_itineraryIndex = -1;
    int32_t m_destinationSide = -1;
    // The final route segment the destination side was worked out for.
    int32_t m_destinationGrid = -1;
    int32_t m_destinationLink = -1;
    int32_t m_destinationDirection = -1;
    int32_t m_bluetoothPort = -1;
    std::atomic<uint16_t> m_mapWidth{kDefaultMapWidth};
    std::atomic<uint8_t> m_isDaytime{1};
    std::atomic<uint16_t> m_mapHeight{kDefaultMapHeight};
    int32_t m_logCategory = -1;
    int32_t m_timeOfDay = -1;
    double m_approachSpeed = 0.0;
    int32_t m_standstillCount = 0;
    uint8_t m_onRouteSeen = 0;
    int32_t m_lastJurisdiction = -1;
    int32_t m_speedLimit = 0;
    int32_t m_truckSpeedLimit = 0;
    uint8_t m_noOvertakingTrucks = 0;
    int32_t m_roadRestrictionKind = 0;
    OwnedPtrArray<PromptCutoff> m_cutoffs{kCutoffGrowBy};
    // The texts of GpsManagerTexts.cpp.
    char m_scheduledTime[kScheduledTimeChars + 1] = {};
    char16_t m_placeText[kPlaceTextChars + 1] = {};
    char16_t m_regionText[kRegionTextChars + 1] = {};
    char16_t m_placeHandedOut[kPlaceTextChars + 1] = {};
    char16_t m_regionHandedOut[kRegionTextChars + 1] = {};
    uint8_t m_locationTaken = 0;
};

// GetCurrentLocationStop's stop at its Longitude and Latitude: snapped within 25 thousandths of a mile
// (Grid -1 when no road is that near; walking ignores restrictions), the link's postcode, the city,
// state and county of a city with that postcode, else the place texts nearest the link, and the street.
void Guidance_FillLocationStop(StopRecord* stop, bool walking, const GeoPlaceSources& sources = {});

// "bmp" 1, "png" 3, "raw" 4, any other text 2; letter case ignored, at most 7 characters read.
int32_t GpsManager_ImageFormatOf(const char* text);
