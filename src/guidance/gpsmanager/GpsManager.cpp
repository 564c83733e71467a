/*
 * Keeps the state of guidance along one trip: whether the route is followed, the destination's
 * link, the prompt distances and the settings read at the start. The trip is held as an id and
 * looked up on each use, so the methods here cope with there being none. Construction loads the
 * trip, resets guidance, picks the mode and reads the settings before it subscribes to events;
 * destruction waits for the Wi-Fi work first. ResetGuidance() starts everything over, while
 * RestartGuidance() clears what belongs to the spoken and shown instructions when following is
 * switched. The prompt table is addressed by slot, so its order must agree with SlotOfKind(). The
 * free function at the end turns a position into a stop with address and place.
 */
#include "guidance/gpsmanager/GpsManager.h"
#include "guidance/gpsmanager/GpsManagerShared.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CTextConverter.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/Rounding.h"
#include "gpsdata/GPSData.h"
#include "geocode/GeoContext.h"
#include "geocode/GeoContextList.h"
#include "geocode/GeoModule.h"
#include "link/LinkAddress.h"
#include "geocode/address/PlaceText.h"
#include "guidance/GuidanceEvents.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "language/Language.h"
#include "link/NearestLink.h"
#include "link/StreetNames.h"
#include "platform/power/Power.h"
#include "region/RegionModule.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "trip/TripOptions.h"
#include "trip/directions/Maneuver.h"
#include "trip/directions/TripDirections.h"

namespace {

// The constructor hands these ids to the listener base; OnEvent() has a branch for each.
constexpr uint32_t kListenedIds[] = {kEventExtrapolation, kEventLanguageSaved};
// Longer names are cut to seven characters, which still cannot match one of the three-letter
// formats.
constexpr size_t kImageFormatChars = 7;
// Snapping the vehicle's place: thousandths of a mile.
constexpr int32_t kSnapRadius = 25;
// Backlight modes 0 and 1 make the constructor take over the backlight.
constexpr int32_t kBacklightKeptBelow = 2;
// Distances are set in tenths: a setting of 25 gives 2.5.
constexpr double kTenths = 0.1;
constexpr int32_t kMsPerSecond = 1000;
// The region code ("EU", "NA") is at most 15 characters.
constexpr size_t kRegionCodeBytes = 16;

// Negative settings count as off here, whereas settings compared with != 0 treat -1 as on.
uint8_t Flag(int32_t value) {
    return value > 0 ? 1 : 0;
}

// The key of a slot's enabling setting, "Cutoff<slot>".
void CutoffKey(int32_t slot, char (&key)[16]) {
    // Slot 3 gives "Cutoff3".
    std::snprintf(key, sizeof key, "Cutoff%d", slot);
}

GuidanceState* State() {
    return Guidance_GetState();
}

// Road classes of the maneuver the near-turn prompt comes before.
constexpr uint8_t kLastMotorwayClass = 3;
constexpr uint8_t kPrimaryClass = 4;

// Prompt kinds and the table's default distances.
constexpr int32_t kKindThreeTenthsMiles = 2;
constexpr int32_t kKindThreeTenthsYards = 4;
constexpr int32_t kKindNearTurnMiles = 5;
constexpr int32_t kKindNearTurnYards = 7;
constexpr int32_t kKindAtTurnMiles = 8;
constexpr int32_t kKindAtTurnKilometres = 9;
constexpr int32_t kKindOneMile = 10;
constexpr int32_t kKindTwoMiles = 12;
constexpr int32_t kKindTimePrompt = 15;
constexpr int32_t kKindTenSeconds = 16;
constexpr int32_t kKindFiveSeconds = 17;
constexpr int32_t kKindChime = 18;
constexpr int32_t kKindTimeAtTurn = 19;
constexpr double kYardsPerMile = 1760.0;
// In miles this is 500 / 1760, about 0.284, used in place of 0.3 where yards are spoken.
constexpr int32_t kThreeTenthsYards = 500;
// 200 / 1760 is about 0.114 miles.
constexpr int32_t kNearTurnYards = 200;
constexpr double kThreeTenthsKilometres = 0.5;
constexpr double kThreeTenthsMiles = 0.3;
constexpr double kAtTurnKilometres = 0.0381; // 125 feet
// The same 125 feet in miles: 125 / 5280.
constexpr double kAtTurnMiles = 0.0236742;
constexpr double kNearTurnKilometres = 0.2;
constexpr double kNearTurnMiles = 0.13;
constexpr int32_t kPromptNumbers = 20;
constexpr int32_t kLastSlot = 9;

} // namespace

// Without a guidance state the user counts as not walking.
bool GpsManager_Walking() {
    const GuidanceState* state = State();
    return state && state->pedestrian;
}

bool GpsManager_PlaybackRuns() {
    GPSData& store = GPSData::Instance();
    return store.GetReceiverState(kReceiverTrackPlayback) > 0 ||
           store.GetReceiverState(kReceiverRouteDemo) > 0;
}

// Upper and lower case are the same: "PNG" gives kImagePng. Null or empty text and any other name
// give kImageOther.
int32_t GpsManager_ImageFormatOf(const char* text) {
    // Zeroed and one longer than the loop can fill, so the text ends even when it was cut.
    char lower[kImageFormatChars + 1] = {};
    for (size_t i = 0; text && i < kImageFormatChars && text[i]; ++i) {
        const char c = text[i];
        lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    const std::string_view format(lower);
    if (format == "bmp") return GpsManager::kImageBmp;
    if (format == "png") return GpsManager::kImagePng;
    if (format == "raw") return GpsManager::kImageRaw;
    return GpsManager::kImageOther;
}

// The order matters: the trip is loaded before ResetGuidance(), which reads its destination and
// distance units.
GpsManager::GpsManager() : CEventListener(kListenedIds, sizeof kListenedIds / sizeof kListenedIds[0]) {
    fix.Reset();
    Navigator* navigator = Guidance_GetNavigator();
    // -1 stands for no trip, and GetTrip() then returns null.
    m_tripId = navigator ? navigator->TripId() : -1;
    TripApi_LoadGpsTrip(m_tripId);
    if (navigator) navigator->ResetPreviousLink();

    m_settings.directionNextTurn = GuidanceSetting("User Settings", "DirectionNextTurn");
    m_settings.checkPowerLevel = Flag(GuidanceSetting("User Settings", "CheckPowerLevel"));
    m_settings.autoStopDelete = GuidanceSetting("User Settings", "AutoStopDelete") != 0 ? 1 : 0;
    ResetGuidance();
    // Set after ResetGuidance(), which replaces the whole tick state and would undo it.
    tick.fixTimeoutMs = GpsTickState::kFixTimeoutMs;
    m_bluetoothPort = -1;

    if (GuidanceState* state = State()) {
        const int32_t vehicle = VehicleType();
        // A straight-line trip is treated like a walk: both switch pedestrian mode on.
        state->SetPedestrianMode(vehicle == int32_t(TripVehicle::kWalking) ||
                                 vehicle == int32_t(TripVehicle::kCrowFlies));
    }
    // Makes the call below see a change of mode even if the member already held kModeFollow.
    m_mode = kModeUnset;
    SetGuidanceMode(kModeFollow);

    if (CLogMgr* log = GetLogMgr()) m_logCategory = log->GetCategory(kLogCategoryName);

    // The earlier backlight mode becomes the current one again, in the settings as well as here.
    m_settings.backlightMode = GuidanceSetting("User Settings", "PrevBacklight");
    Config_SetUserInt("User Settings", "Backlight", m_settings.backlightMode);
    if (m_settings.backlightMode < kBacklightKeptBelow) {
        tick.backlightMark = 1;
        // The release store lets a thread that loads the value with acquire also see what was
        // written before it.
        m_backlightModeShared.store(1, std::memory_order_release);
        TakeBacklight();
    }
    StartPowerMonitor();

    ReadSettings();
    // Subscribing comes last, so an event finds the settings and the trip in place.
    Subscribe();
}

GpsManager::~GpsManager() {
    // The Wi-Fi thread writes through this manager: it ends first.
    WaitForWifiPositioning();
    StopPowerMonitor();
    ReleaseBacklight();
    // Subscriptions end before the trip and the log are let go, so events no longer arrive during
    // those steps.
    Unsubscribe();
    if (m_stopReached) DropReachedStop();
    CloseTripLog();
    // A negative category means that none was obtained and there is nothing to release.
    if (m_logCategory >= 0)
        if (CLogMgr* log = GetLogMgr()) log->ReleaseCategory(m_logCategory);
}

// Reads the settings that hold for the manager's lifetime; the constructor calls it after the
// reset, and values that a reset reads anew are kept in ResetGuidance().
void GpsManager::ReadSettings() {
    m_settings.highSpeedCutoff = GuidanceSetting("User Settings", "HighSpeedCutoff");
    m_settings.warningOnPrimary = Flag(GuidanceSetting("User Settings", "200mWarningOnPrimary"));
    // Truck mileage is logged for the region whose fuel-tax reports need it.
    const region::RegionTables* regions = GetRegionTables();
    // Without region tables, or in another region, logging is off whatever the setting says.
    m_settings.truckLogging =
        regions && regions->currentRegion.load(std::memory_order_acquire) == region::kRegionNorthAmerica
            ? Flag(GuidanceSetting("TruckLogging", "Enabled"))
            : 0;
    m_settings.safetyViewDistance = GuidanceSetting("SafetyView", "SafetyViewDist") * kTenths;
    m_settings.distanceBetweenInstructions =
        GuidanceSetting("User Settings", "DistanceBetweenInstructions") * kTenths;
    // The product is formed as a double, since an int would overflow from 2,147,484 seconds on.
    m_settings.msBetweenInstructions =
        TruncateToInt(double(GuidanceSetting("User Settings", "SecondsBetweenInstructions")) * kMsPerSecond);
    tick.skyhookPending = Flag(GuidanceSetting("User Settings", "Skyhook"));
    // 0 leaves the choice to the setting, a running playback and the walking mode.
    m_useExtrapolation = UseExtrapolation(0);
    const int32_t points = GuidanceSetting("GPS", "NumExtrapolationPts");
    // A count out of range is replaced by the default, not moved to the nearest limit: one above
    // the maximum gives the default too.
    m_settings.extrapolationPoints =
        points < 0 || points > kMaxExtrapolationPoints ? kDefaultExtrapolationPoints : points;
    char format[kImageFormatChars + 1] = {};
    Config_GetStringBuffer("User Settings", "MapImageFormat", format, sizeof format, CfgTree::kFileCfg);
    m_settings.imageFormat = GpsManager_ImageFormatOf(format);
    // The sizes are atomics with relaxed order, so each is a value of its own and nothing else is
    // published with it.
    m_mapWidth.store(uint16_t(GuidanceSetting("SDK", "GuidanceMapWidth")), std::memory_order_relaxed);
    m_mapHeight.store(uint16_t(GuidanceSetting("SDK", "GuidanceMapHeight")), std::memory_order_relaxed);
}

// Looks the trip up by id each time instead of keeping a pointer. Callers must expect null, when
// no trip is set or there is no trip manager.
CTrip* GpsManager::GetTrip() const {
    if (m_tripId == -1) return nullptr;
    TripManager* manager = Trip_GetManager();
    return manager ? manager->GetTrip(m_tripId) : nullptr;
}

int32_t GpsManager::VehicleType() const {
    return TripApi_GetOption(m_tripId, TripOption::kVehicleType);
}

void GpsManager::SetGuidanceMapSize(uint16_t width, uint16_t height) {
    m_mapWidth.store(width, std::memory_order_relaxed);
    m_mapHeight.store(height, std::memory_order_relaxed);
}

// Takes over a changed extrapolation choice and renews the directions' texts after a change of
// language.
int32_t GpsManager::OnEvent(uint32_t id, CEventPayload* payload) {
    if (id == kEventExtrapolation) {
        // The kind is tested first, as the cast below is valid for a value payload alone. Other
        // payloads change nothing.
        if (payload && payload->kind == kPayloadValue)
            m_useExtrapolation = UseExtrapolation(int32_t(static_cast<ValueEventPayload*>(payload)->value));
    } else if (id == kEventLanguageSaved) {
        m_languageChanged = 1;
        // Within a tick the switch may come from inside the directions being built (the language
        // module's first start, reached from their texts): dropping them there freed what the builder
        // was writing. They are rebuilt at the start of the next tick instead.
        if (m_inTick) {
            m_directionsStale = 1;
        } else if (CTrip* trip = GetTrip()) {
            // Dropped before they are built again, so that no text in the old language is left.
            trip->DropDirections();
            trip->BuildDirections(TripDirections::kGuidanceKind);
        }
    }
    return 0;
}

// Below 0, 2 and above 3 mean on, and 3 means off. With 1 extrapolation runs during playback only;
// with 0 it runs during playback, or when the setting is on and the user is not walking.
uint8_t GpsManager::UseExtrapolation(int32_t value) const {
    if (value < 0) return 1;
    if (value <= 1) {
        if (GpsManager_PlaybackRuns()) return 1;
        return value == 0 && GuidanceSetting("GPS", "UseExtrapolation") != 0 && !GpsManager_Walking() ? 1 : 0;
    }
    if (value == 2) return 1;
    if (value == 3) return 0;
    return 1;
}

// Puts guidance back to its start for the same trip. The constructor relies on it for first
// values, so members it leaves alone must be set elsewhere.
void GpsManager::ResetGuidance() {
    fix.Reset();
    m_stopApproachRunning = 0;
    m_stopApproachMarks[0] = m_stopApproachMarks[1] = 0;
    m_statusText[0] = 0;
    m_destinationSide = -1;
    timeZone = GpsTimeZoneState{};
    tunnel = GpsTunnelState{};
    // The tick starts over, but the Wi-Fi attempt and the display stay as they were decided.
    const uint8_t skyhookPending = tick.skyhookPending;
    const uint8_t backlightMark = tick.backlightMark;
    // Assigning a fresh state resets every field at once, which is why the two kept ones are saved
    // before and put back after.
    tick = GpsTickState{};
    tick.skyhookPending = skyhookPending;
    tick.backlightMark = backlightMark;
    ResetPowerChecks();
    platform::power::PowerStatus status;
    // A failed query, or a line state other than 1, counts as running without external power.
    tick.externalPower = platform::power::GetPowerStatus(&status) && status.acLine == 1 ? 1 : 0;
    if (Navigator* navigator = Guidance_GetNavigator()) navigator->ResetPreviousLink();
    // Set directly rather than through SetFollowRoute(), which would restart guidance; the mode is
    // not touched.
    m_followingRoute = 1;
    m_noticeShown = 0;
    m_itineraryIndex = -1;
    m_currentText[0] = m_previousText[0] = 0;
    m_distanceValue = 0.0;
    m_positionAttribute = 8;
    m_enableTimeSync = GuidanceSetting("User Settings", "EnableGPSTimeSync") != 0 ? 1 : 0;
    m_promptReturnToOrigin = Flag(GuidanceSetting("User Settings", "PromptReturnToOrigin"));
    m_autoUpdateNextStop = GuidanceSetting("User Settings", "AutoUpdateNextStop") != 0 ? 1 : 0;
    UpdateDestinationInfo();
    // Builds the table on the first call; later calls keep the entries and adjust distances if the
    // units have changed.
    LoadPromptCutoffs();
}

// Clears less than ResetGuidance(): the fix, the tick state and the settings stay, while texts,
// distances and stop marks go.
void GpsManager::RestartGuidance() {
    m_currentText[0] = m_previousText[0] = 0;
    m_joinedMark = 0;
    m_distanceValue = 0.0;
    m_jurisdictionValue = 0;
    m_languageChanged = 0;
    for (uint8_t& mark : m_stopMarks)
        mark = 0;
    approachActive = 0;
    m_guidanceByte = 0;
    UpdateDestinationInfo();
}

// Remembers the last segment of the leg that ends at the trip's last stop. Without such a stop the
// old values stay.
void GpsManager::UpdateDestinationInfo() {
    const CTrip* trip = GetTrip();
    const TripStop* destination = trip ? trip->GetStop(trip->GetStopCount() - 1) : nullptr;
    if (destination == nullptr) return;
    // A leg has the number of the stop it ends at, less one: Sequence 2 gives leg 1.
    const RouteLeg* leg = trip->GetLeg(int32_t(destination->stop.Sequence) - 1);
    const RouteSegment* segments = nullptr;
    const uint32_t count = leg ? leg->GetSegments(&segments) : 0;
    // Without segments grid, link and direction are all -1, so a route that appears later is
    // noticed as a change.
    const int32_t grid = count ? int32_t(segments[count - 1].gridId) : -1;
    const int32_t link = count ? int32_t(segments[count - 1].link) : -1;
    const int32_t direction = count ? int32_t(segments[count - 1].forward) : -1;
    // All three must agree, since the same link travelled the other way is a different arrival.
    if (grid == m_destinationGrid && link == m_destinationLink && direction == m_destinationDirection) return;
    m_destinationGrid = grid;
    m_destinationLink = link;
    m_destinationDirection = direction;
    // Which side of its road the destination's house number lies on needs the house-number ranges of
    // the link, which the map data does not carry here: the side stays unknown.
    m_destinationSide = -1;
}

// Does nothing if the state already fits, so repeated calls do not clear the instructions.
// Switching off also discards the navigator's directions. The mode stays as it is.
void GpsManager::SetFollowRoute(bool on) {
    if ((m_followingRoute != 0) == on) return;
    m_followingRoute = on ? 1 : 0;
    RestartGuidance();
    if (!on)
        if (Navigator* navigator = Guidance_GetNavigator()) navigator->DiscardDirections();
}

// Switches between following, planning and straight-line guidance and announces the mode. The
// result is what the bus returns, or 0 without a bus.
int32_t GpsManager::SetGuidanceMode(int32_t mode) {
    // A straight-line trip has no road route to follow. The replacement comes before the
    // comparison, so the stored and the announced mode are the real one.
    if (mode == kModeFollow && VehicleType() == int32_t(TripVehicle::kCrowFlies)) mode = kModeStraightLine;
    if (mode != m_mode) {
        m_mode = mode;
        if (mode == kModeFollow) {
            // Restarts only on a real switch: following that is already on, as after
            // ResetGuidance(), keeps its texts.
            if (!m_followingRoute) {
                m_followingRoute = 1;
                RestartGuidance();
            }
        } else if (mode == kModePlan) {
            if (m_followingRoute) {
                m_followingRoute = 0;
                RestartGuidance();
                // Planning ends following, so the directions worked out for it are dropped, just
                // as SetFollowRoute(false) does.
                if (Navigator* navigator = Guidance_GetNavigator()) navigator->DiscardDirections();
            }
        } else if (mode == kModeStraightLine) {
            SetFollowRoute(false);
        }
    }
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return 0;
    // The event is sent even when the mode has not changed. The payload lives on the stack and is
    // gone once this method returns.
    CodeValueEventPayload payload(kGuidanceModeCode, uint32_t(mode));
    return bus->Send(kEventGuidanceMode, &payload);
}

// Walkers may drag the map whatever the setting says.
uint8_t GpsManager::IsNavDragAllowed() const {
    return GuidanceSetting("User Settings", "AllowNavDrag") != 0 || GpsManager_Walking() ? 1 : 0;
}

// Yards are used in the region with the code "EU", and also when there is no converter to compare
// with.
uint8_t GpsManager::UseYards() const {
    const CTextConverter* converter = GetTextConverter();
    if (converter == nullptr) return 1;
    // Zeroed, and one less than its size is offered below, so the code ends in a zero.
    char code[kRegionCodeBytes] = {};
    if (const region::RegionTables* tables = GetRegionTables())
        tables->GetCurrentRegionCode(code, int32_t(sizeof code) - 1);
    return converter->CompareUtf8(code, "EU", CTextConverter::kIgnoreCase, CTextConverter::kAllChars) == 0
               ? 1
               : 0;
}

// ---- the prompt cut-off table ----

int32_t GpsManager::SlotOfKind(int32_t kind) {
    // Kinds that differ just in unit share a slot: 2 to 4 give slot 2, 5 to 7 slot 1, 8 and 9 slot
    // 0. Kind 14 and kinds outside 2 to 19 have none.
    switch (kind) {
    case 2:
    case 3:
    case 4:
        return 2;
    case 5:
    case 6:
    case 7:
        return 1;
    case 8:
    case 9:
        return 0;
    case 10:
    case 11:
        return 3;
    case 12:
    case 13:
        return 4;
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        // Kinds 15 to 19 give slots 5 to 9.
        return kind - 10;
    default:
        return kNoSlot;
    }
}

// Takes numbers from 0 to 19, two below the kinds: 0 is kind 2 and gives slot 2, 8 is kind 10 and
// gives slot 3, and 12 is kind 14, which has no slot.
int32_t GpsManager::CutoffSlotOfKind(int32_t n) {
    if (n < 0 || n >= kPromptNumbers) return kNoSlot;
    // 18 and 19 would be kinds 20 and 21, which do not exist; they share the last slot with 17.
    if (n >= kPromptNumbers - 2) return kLastSlot;
    return SlotOfKind(n + 2);
}

// A negative slot must not reach the unsigned index, where it would become a huge number.
const PromptCutoff* GpsManager::Cutoff(int32_t slot) const {
    return slot >= 0 ? m_cutoffs.GetAt(uint32_t(slot)) : nullptr;
}

void GpsManager::LoadPromptCutoffs() {
    if (m_cutoffs.Count() == 0) {
        // The entries are added in slot order, kinds 8, 5, 2, 10, 12 and then 15 to 19, because
        // SlotOfKind() gives positions in this table. A new entry must keep both in step.
        AddPromptCutoff(kKindAtTurnMiles, 0.0, GuidanceSetting("User Settings", "Cutoff0Seconds"));
        // A distance of 0.0 asks AddPromptCutoff() for the default in the current units. The timed
        // kinds have no such default and stay at 0.
        AddPromptCutoff(kKindNearTurnMiles, 0.0, 0);
        AddPromptCutoff(kKindThreeTenthsMiles, 0.0, 0);
        AddPromptCutoff(kKindOneMile, 1.0, 0);
        AddPromptCutoff(kKindTwoMiles, 2.0, 0);
        AddPromptCutoff(kKindTimePrompt, 0.0, 35);
        AddPromptCutoff(kKindTenSeconds, 0.0, 14);
        AddPromptCutoff(kKindFiveSeconds, 0.0, 9);
        AddPromptCutoff(kKindChime, 0.0, 1);
        AddPromptCutoff(kKindTimeAtTurn, 0.0, 0);
    }
    // The units of the first entry stand for the whole table. Without a trip the distances are
    // left alone.
    PromptCutoff* first = m_cutoffs.GetAt(0);
    if (first == nullptr || GetTrip() == nullptr || GetDistUnitsSetting() == first->units) return;
    // Slots 0 to 2 have defaults that depend on the units, and a distance set by SetPromptCutoff()
    // is replaced as well. The entries of 1.0 and 2.0 keep their number in either unit.
    for (uint32_t i = 0; i < 3; ++i)
        if (PromptCutoff* entry = m_cutoffs.GetAt(i)) SetDefaultCutoffDistance(*entry);
}

void GpsManager::AddPromptCutoff(int32_t kind, double distance, int32_t seconds) {
    PromptCutoff* entry = HeapNew<PromptCutoff>();
    if (entry == nullptr) return;
    char key[16];
    CutoffKey(SlotOfKind(kind), key);
    entry->kind = kind;
    entry->enabled = Flag(GuidanceSetting("User Settings", key));
    entry->distance = distance;
    entry->seconds = seconds;
    // The default is worked out before the entry joins the table, so the table holds complete
    // entries.
    if (distance == 0.0) SetDefaultCutoffDistance(*entry);
    // The table owns the entry from here on, unless appending failed.
    if (m_cutoffs.Append(entry) == CPtrArray::kFailed) HeapDelete(entry);
}

// Chooses the distance by kind and units, where units of 1 mean kilometres. Without a trip the
// entry's own units are kept.
void GpsManager::SetDefaultCutoffDistance(PromptCutoff& entry) const {
    if (GetTrip()) entry.units = GetDistUnitsSetting();
    const bool kilometres = entry.units == 1;
    // A range rather than one kind, since SetYardDistance() may already have changed 2 into 4.
    if (entry.kind >= kKindThreeTenthsMiles && entry.kind <= kKindThreeTenthsYards) {
        if (kilometres)
            entry.distance = kThreeTenthsKilometres;
        else if (!SetYardDistance(entry, kKindThreeTenthsYards, kThreeTenthsYards))
            entry.distance = kThreeTenthsMiles;
    } else if (entry.kind == kKindAtTurnMiles || entry.kind == kKindAtTurnKilometres) {
        // This distance has no variant in yards, so it needs no check of the region.
        entry.distance = kilometres ? kAtTurnKilometres : kAtTurnMiles;
    } else if (entry.kind >= kKindNearTurnMiles && entry.kind <= kKindNearTurnYards) {
        if (kilometres)
            entry.distance = kNearTurnKilometres;
        else if (!SetYardDistance(entry, kKindNearTurnYards, kNearTurnYards))
            entry.distance = kNearTurnMiles;
    }
}

// For units of 0 where yards are used, gives the entry its yard kind and stores the distance in
// miles: 500 yards become about 0.284. The returned mark tells the caller whether the plain mile
// distance is still needed.
uint8_t GpsManager::SetYardDistance(PromptCutoff& entry, int32_t kind, int32_t yards) const {
    if (entry.units == 0 && UseYards()) {
        entry.kind = kind;
        entry.yard = 1;
        entry.distance = yards / kYardsPerMile;
    }
    return entry.yard;
}

// Changes a prompt both in the settings and in the table. A kind without an entry changes neither.
void GpsManager::SetPromptCutoff(int32_t kind, bool enabled, double distance) {
    const int32_t slot = SlotOfKind(kind);
    PromptCutoff* entry = slot >= 0 ? m_cutoffs.GetAt(uint32_t(slot)) : nullptr;
    if (entry == nullptr) return;
    char key[16];
    CutoffKey(slot, key);
    Config_SetUserInt("User Settings", key, enabled ? 1 : 0);
    entry->enabled = enabled ? 1 : 0;
    // A distance of 0 or less keeps the present one, so a prompt can be switched without knowing
    // its distance.
    if (distance > 0.0) entry->distance = distance;
    // Clearing the mark lets the changed prompt be spoken again.
    entry->spoken = 0;
}

uint8_t GpsManager::IsPromptCutoffEnabled(int32_t kind) const {
    const PromptCutoff* entry = Cutoff(SlotOfKind(kind));
    return entry ? entry->enabled : 0;
}

// Takes a slot, unlike IsPromptCutoffEnabled(), which takes a kind. Apart from the near-turn slot,
// being enabled is enough.
uint8_t GpsManager::IsPromptAllowedNow(int32_t slot) const {
    const PromptCutoff* entry = Cutoff(slot);
    if (entry == nullptr || !entry->enabled) return 0;
    if (slot != kSlotNearTurn) return 1;
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = GetTrip();
    const TripDirections* directions = trip ? trip->Directions() : nullptr;
    const Maneuver* maneuver =
        directions && navigator ? directions->Maneuvers().Get(navigator->CurrentManeuverIndex()) : nullptr;
    // With no current maneuver the road class is unknown, and the prompt is allowed.
    if (maneuver == nullptr) return 1;
    // Classes 1 to 3 rule the near-turn prompt out, class 4 leaves it to the setting, and class 0
    // or those above 4 allow it.
    if (maneuver->roadClass >= 1 && maneuver->roadClass <= kLastMotorwayClass) return 0;
    if (maneuver->roadClass == kPrimaryClass) return m_settings.warningOnPrimary;
    return 1;
}

// Returns 1 when a position was found, even if no link lies near it. With 0 the stop has not been
// touched.
int GpsManager::GetCurrentLocationStop(StopRecord* stop) const {
    if (stop == nullptr) return 0;
    int32_t longitude = 0;
    int32_t latitude = 0;
    // The current fix first: the kept last fix is written by guidance's tick, a moment after the fix.
    GPSData::Instance().GetPositionOrLast(&longitude, &latitude, nullptr, 1);
    // A 0 in either coordinate is taken as no position.
    if (longitude == 0 || latitude == 0) return 0;
    stop->Longitude = longitude;
    stop->Latitude = latitude;
    // Walkers may use any road, so restrictions count for nothing when snapping them.
    Guidance_FillLocationStop(stop, GpsManager_Walking(), placeSources);
    return 1;
}

// Fills grid, link, postcode, place and street from the coordinates already in the stop.
void Guidance_FillLocationStop(StopRecord* stop, bool walking, const GeoPlaceSources& placeSources) {
    const int found =
        Link_GetNearestGridAndLink(*stop, NearestLink::kLevel0, 0, true, 0, walking, placeSources.links);
    // The limit of 25 thousandths of a mile is about 40 metres. Beyond it grid and link become -1
    // and the text fields stay as the caller left them.
    if (found != NearestLink::kFound || stop->Distance[0] > kSnapRadius) {
        stop->Grid[0] = -1;
        stop->Link[0] = -1;
        return;
    }
    const uint32_t grid = uint32_t(stop->Grid[0]);
    const int32_t link = stop->Link[0];
    char zip[StopRecord::kZipUnits] = {};
    Link_GetPostalCode(grid, link, zip, int32_t(sizeof zip), 0, placeSources.links);
    int32_t i = 0;
    // Widened byte by byte; the cast through uint8_t keeps bytes above 127 from turning into
    // negative values first. The loop stops one unit early to leave room for the closing zero.
    for (; i + 1 < StopRecord::kZipUnits && zip[i]; ++i)
        stop->Zip[i] = char16_t(uint8_t(zip[i]));
    stop->Zip[i] = 0;
    // The place of the postcode when a city has it, else the place nearest the link. A postcode of
    // several places (9490: Rotenboden, Vaduz, Ebenholz) names the one nearest the link when that is
    // among them, not merely the first listed.
    char16_t nearCity[StopRecord::kCityUnits] = {}, nearState[StopRecord::kStateUnits] = {};
    char16_t nearCounty[StopRecord::kCountyUnits] = {}, nearZip[StopRecord::kZipUnits] = {};
    // The nearest place has two uses: it is the answer if the postcode yields nothing, and it
    // picks among the places of a postcode.
    Geo_GetNearestPlaceText(stop->Longitude, stop->Latitude, int32_t(grid), link, nearCity, StopRecord::kCityUnits,
                            nearState, StopRecord::kStateUnits, nearCounty, nearZip, StopRecord::kZipUnits, 0,
                            placeSources);
    StopRecord place;
    ResetStopRecord(&place);
    std::memcpy(place.City, nearCity, sizeof place.City);
    std::memcpy(place.State, nearState, sizeof place.State);
    std::memcpy(place.County, nearCounty, sizeof place.County);
    GeoContextList* contexts = Geo_GetContextList();
    // Without a postcode there is nothing to search for, so no context is created.
    const int32_t index = contexts != nullptr && zip[0] != 0 ? contexts->Create(placeSources) : GeoContextList::kNoContext;
    if (GeoContext* context = Geo_GetContext(index)) {
        const int32_t count = context->FindPostcode(stop->Zip, nullptr);
        for (int32_t r = 0; r < count; ++r) {
            StopRecord found;
            ResetStopRecord(&found);
            context->GetResult(r, &found);
            // An empty near city must not match, or a result without a city would be taken as the
            // nearest.
            const bool nearest = nearCity[0] != 0 && std::u16string_view(found.City) == std::u16string_view(nearCity);
            // The first result is a stand-by that a later match replaces. If the nearest city is
            // Vaduz, result 0 (Rotenboden) is copied first, then result 1, and the loop ends.
            if (r == 0 || nearest) StopRecord_Copy(&place, &found);
            if (nearest) break;
        }
    }
    // The context was created here and is deleted here, also when the search found nothing.
    if (contexts != nullptr && index != GeoContextList::kNoContext) contexts->Delete(index);
    // City, state and county are taken from the place found; the postcode stays the link's own.
    std::memcpy(stop->City, place.City, sizeof stop->City);
    std::memcpy(stop->State, place.State, sizeof stop->State);
    std::memcpy(stop->County, place.County, sizeof stop->County);
    Link_GetStreetNameW(grid, link, stop->Address, StopRecord::kAddressUnits, true, true, true, 0, 0, false, nullptr);
}

// Removes the stop just reached, or the whole trip file when nothing would be left to drive to.
void GpsManager::DropReachedStop() {
    TripManager* manager = Trip_GetManager();
    CTrip* trip = GetTrip();
    // Two stops are just a start and a destination, so reaching one ends the trip. A trip that
    // cannot be found goes the same way.
    if (trip == nullptr || trip->GetStopCount() < 3) {
        TripApi_DeleteTripFile(m_tripId);
        return;
    }
    // Stop 0 is the start, so 1 is the one reached: of stops 0, 1 and 2 the old 0 and 2 remain.
    trip->DeleteStop(1);
    // The manager needs no null test: GetTrip() returned a trip, which it obtains through the same
    // manager. User trips are saved together, any other trip to its own file.
    if (manager->IsUserTrip(trip->Id()))
        manager->SaveUserTrips();
    else
        trip->SaveToFile();
}
