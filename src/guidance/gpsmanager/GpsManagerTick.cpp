// The guidance tick and the position processing of the GPS manager.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "alert/AlertMgr.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CTimeZoneService.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/PackedDateTime.h"
#include "dqorutil/Rounding.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/CGpsDeviceScanner.h"
#include "gpsdata/GPSData.h"
#include "gpsdata/GpsReceiver.h"
#include "geocode/address/PlaceText.h"
#include "guidance/GuidanceMapDrawers.h"
#include "guidance/GpsDemoPlayer.h"
#include "guidance/GuidanceModule.h"
#include "guidance/PositionLog.h"
#include "guidance/GuidancePeers.h"
#include "guidance/GuidanceSdk.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/Navigator.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "guidance/gpsmanager/GpsManagerShared.h"
#include "grid/GridRef.h"
#include "grid/LinkInfoRecord.h"
#include "link/ConnectedLinks.h"
#include "link/LinkEnds.h"
#include "link/LinkShape.h"
#include "link/NearestLink.h"
#include "gpsdata/LastFix.h"
#include "map/MapModule.h"
#include "guidance/GuidanceMapPort.h"
#include "region/RegionModule.h"
#include "trip/TripOptions.h"
#include "platform/kernel/Clock.h"
#include "platform/power/Power.h"
#include "trip/CTrip.h"
#include "trip/directions/TripDirections.h"
#include "trip/route/RouteLeg.h"

namespace {

// The spans in milliseconds are turned into tick counts by TicksOf, so they hold for whatever tick
// period is set.
constexpr int32_t kTenSecondsMs = 10000;
// A change of country opens the welcome popup (program event 2); every change of road tells the posted
// limit (event 46, code 2).
constexpr uint32_t kEventShowPopup = 2;
constexpr uint32_t kEventSpeedLimit = 46;
constexpr uint32_t kSpeedLimitCode = 2;
constexpr const char16_t* kBorderPopup = u"popup_countryborder";
// The country code of a road is the low byte of its jurisdiction word.
constexpr int32_t kJurisdictionByte = 0xFF;
constexpr int32_t kLostForLongMs = 8000;
constexpr int32_t kFiveSecondsMs = 5000;
// The track log switches to the day's file at most this often.
constexpr int32_t kTrackEveryMs = 20000;
constexpr double kMaxPlausibleSpeedMph = 500.0;
// These three are counts, not times: kStartupFixes counts ticks that brought a change, the other
// two count calls of FillNextTurnInfo. Their length in seconds follows the tick rate.
constexpr int32_t kStartupFixes = 20;
constexpr int32_t kDayNightRecheck = 20;
constexpr int32_t kRouteDrawingEvery = 15;
constexpr uint32_t kOtherChange = 0x10;
constexpr int32_t kScannerSearching = 1;
constexpr int32_t kScannerProbing = 2;
constexpr int32_t kDefaultNextTurnSetting = 3;
constexpr double kMilesToKilometres = 1.609344;
constexpr double kMicroDegrees = 1e6; // a degree
// Thousandths of a mile: how near the road the last position must be to route from it.
constexpr int32_t kRecoverySnapRadius = 25;
constexpr int32_t kNoZone = GpsTimeZoneState::kUnknownOffset;
constexpr double kHhmmssToHours = 0.0001;
constexpr double kSunRecomputeHours = 0.5;
// The stop texts as the driving screen's panel words them: the distance and its abbreviated unit.
constexpr int32_t kStopTextModeScreen = 0;
// The regulation notices the tick filters by region and trip.
constexpr int32_t kNoticeNorthAmerica = 2;
constexpr int32_t kNoticeTruck = 4;
constexpr int32_t kNoticeHazardous = 10;
// The safety view's speed bands (mph).
constexpr double kSafetySlowMph = 8.0;
constexpr double kSafetyModerateFromMph = 10.0;
constexpr double kSafetyCutoffMarginMph = 2.0;
constexpr int32_t kOldFixSeconds = 15 * 60;
constexpr size_t kRegionCodeBytes = 16;

// Starts true so that the first real fix looks up the time zone without waiting for the check
// counter. OnNewPosition clears it after that lookup; ForceTimeZoneCheck sets it again.
bool g_forceTimeZoneCheck = true;

bool ScannerSearching() {
    CGpsDeviceScanner* scanner = GPSData::Instance().GetDeviceScanner();
    if (scanner == nullptr) return false;
    const int32_t state = scanner->GetState();
    return state == kScannerSearching || state == kScannerProbing;
}

// Takes the digits apart: 134501 is 13 * 3600 + 45 * 60 + 1 = 49501.
int32_t SecondsOfDay(int32_t hhmmss) {
    return (hhmmss / 10000) * 3600 + (hhmmss / 100 % 100) * 60 + hhmmss % 100;
}

// Cuts a long text and terminates it in either case. The capacity must be at least 1 and the text
// must not be null.
void CopyWide(char16_t* out, size_t capacity, const char16_t* text) {
    size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Days since 2000-01-01 of a ddmmyy date (two-digit years from 2000).
int32_t DayNumberOf(int32_t ddmmyy) {
    // The integer divisions are part of the formula and must not be reordered. Only the order and
    // the difference of two results carry meaning: 1 January 2000 gives 730531 and the next day
    // 730532.
    const int32_t y = 2000 + ddmmyy % 100;
    const int32_t m = ddmmyy / 100 % 100;
    const int32_t d = ddmmyy / 10000;
    return 367 * y - 7 * (y + (m + 9) / 12) / 4 + 275 * m / 9 + d;
}

void SetText(char16_t* out, size_t capacity, const char* text) {
    size_t i = 0;
    // The cast through unsigned char keeps bytes above 127 from being sign-extended into a wrong
    // UTF-16 unit.
    for (; text[i] && i + 1 < capacity; ++i)
        out[i] = char16_t(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// A link counts as a tunnel when its feature value is above this number; the number itself does
// not count. The two reaches below are in thousandths of a mile.
constexpr int32_t kTunnelFeature = 95;
constexpr uint32_t kTunnelLookAhead = 499;
constexpr uint32_t kTunnelRouteLookAhead = 500;

// Thousandths of a mile: the stored length, or the polyline's where the grid stores none (level 0).
uint32_t LinkLength(const GridRef& grid, uint16_t link) {
    const LinkInfoView infos(grid);
    if (infos.IsBound()) return infos.Get(link).Length();
    CDynArray<GeoPoint> points;
    // A link without a shape adds nothing to the distance walked. With a shape, 0.1234 miles
    // become 123.
    if (!Link_GetPolyline(grid, link, points)) return 0;
    return uint32_t(std::lround(Polyline_Length(points) * 1000.0));
}

struct VisitedLink {
    int32_t grid;
    uint16_t link;
};

// Follows the road from junction to junction until it finds a tunnel, a fork, a dead end or the
// end of the reach. The direction is 1 when the link is driven from its from-node to its to-node.
uint8_t TunnelAheadOnRoad(uint32_t gridId, uint16_t link, int32_t direction, uint32_t lengthSoFar,
                          const NearestLinkSources& sources, LinkFeatureReader feature,
                          CDynArray<VisitedLink>& visited) {
    // Stops on a link already walked. Without this a ring of links with no recorded length would
    // recurse without end, because the distance limit would not grow.
    for (uint32_t i = 0; i < visited.Count(); ++i)
        if (visited[i].grid == int32_t(gridId) && visited[i].link == link) return 0;
    visited.Append(VisitedLink{int32_t(gridId), link});
    const GridRef grid = Link_OpenGrid(sources, gridId);
    if (!Link_GetEndPoints(grid, link, nullptr, nullptr, nullptr, nullptr)) return 0;
    // The junction by its row in the grid, not by its key (which names it across a grid border).
    const LinkBaseRecord base = LinkBaseView(grid).Get(link);
    ConnectedLinkArray connected;
    // The junction ahead is the to-node when driving with the link and the from-node when driving
    // against it.
    Link_GetConnectedLinks(grid, link, direction == 1 ? base.toNode : base.fromNode, connected, false, sources);
    for (uint32_t i = 0; i < connected.Count(); ++i) {
        const ConnectedLink c = connected.At(i);
        if (c.grid == int32_t(gridId) && c.link == link) continue;
        // The first pass looks at the other links of the junction, including those that may not be
        // entered and whatever their length. A tunnel mouth at a fork is thus found before the
        // fork ends the walk.
        if (feature && feature(uint32_t(c.grid), c.link) > kTunnelFeature) return 1;
    }
    // The continuations: links that can be driven away from the node.
    int32_t next = -1;
    uint32_t count = 0;
    for (uint32_t i = 0; i < connected.Count(); ++i) {
        const ConnectedLink c = connected.At(i);
        if (c.grid == int32_t(gridId) && c.link == link) continue;
        const bool along = c.directions & 1u;   // from-to
        const bool against = c.directions & 2u; // to-from
        // A link that starts at this junction leaves it in from-to direction, one that ends here
        // leaves it in to-from direction. The bit for that direction must be set, so a one-way
        // road coming towards the junction is no continuation.
        if (c.startsHere ? !along : !against) continue;
        next = int32_t(i);
        ++count;
    }
    // With two or more ways on, it is not known which one the vehicle will take; with none, the
    // road ends. Both give no tunnel.
    if (count != 1) return 0;
    const ConnectedLink c = connected.At(uint32_t(next));
    const GridRef nextGrid = c.grid == int32_t(gridId) ? grid : Link_OpenGrid(sources, uint32_t(c.grid));
    const uint32_t length = lengthSoFar + LinkLength(nextGrid, c.link);
    // The length of the link to be entered is counted before the walk goes on: 300 so far and a
    // link of 250 make 550, beyond the reach. The link the vehicle is on is not part of the sum.
    if (length > kTunnelLookAhead) return 0;
    // Entering at the link's start means driving it from-to, hence direction 1 for the next step.
    return TunnelAheadOnRoad(uint32_t(c.grid), c.link, c.startsHere ? 1 : 0, length, sources, feature, visited);
}

} // namespace

// Gives each query its own list of visited links, so one answer cannot influence the next.
uint8_t Guidance_IsTunnelAheadOnRoad(uint32_t gridId, uint16_t link, int32_t direction, uint32_t lengthSoFar,
                                     const NearestLinkSources& sources, LinkFeatureReader feature) {
    CDynArray<VisitedLink> visited;
    return TunnelAheadOnRoad(gridId, link, direction, lengthSoFar, sources, feature, visited);
}

uint8_t Guidance_IsTunnelAheadOnRoute(const RouteSegment* segments, uint32_t count, uint32_t gridId, uint16_t link,
                                      LinkFeatureReader feature) {
    uint32_t i = 0;
    while (i < count && !(segments[i].gridId == gridId && segments[i].link == link)) ++i;
    uint32_t length = 0;
    // Starts behind the segment the vehicle is on. If that segment is not part of the route, the
    // index already stands at the end and the answer is 0.
    for (++i; i < count; ++i) {
        // A segment is tested before its length is added, so a long tunnel that begins within the
        // reach is found. With segments of 200, 200 and 150 the third is still tested, then 550
        // ends the search.
        if (feature && feature(segments[i].gridId, segments[i].link) > kTunnelFeature) return 1;
        length += segments[i].linkLength;
        if (length > kTunnelRouteLookAhead) return 0;
    }
    return 0;
}

// Answers just while there is no fix: it decides whether the position is to be run on along the
// road. A result other than 0 also proves that a guidance state with a newest position exists,
// which ProcessPositionSteps relies on.
uint8_t GpsManager::IsTunnelAhead() {
    if (fix.quality.fixKind >= 1) return 0;
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    if (newest == nullptr || newest->match.gridId == GpsRoadMatch::kNoGrid) return 0;
    const GpsRoadMatch& m = newest->match;
    // The walk is costly, so its answer is kept until the matched link or the direction of travel
    // changes.
    if (m.gridId == tunnel.gridId && m.link == tunnel.link && m.direction == tunnel.direction) return tunnel.result;
    // Along a routed trip the route's own segments say what lies ahead; else the road is followed.
    const Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = navigator ? navigator->GetTrip() : nullptr;
    const RouteLeg* leg = trip && trip->IsRouted() ? trip->GetLeg(0) : nullptr;
    if (leg) {
        const RouteSegment* segments = nullptr;
        const uint32_t count = leg->GetSegments(&segments);
        tunnel.result = Guidance_IsTunnelAheadOnRoute(segments, count, uint32_t(m.gridId), m.link, featureReader);
    } else {
        tunnel.result = Guidance_IsTunnelAheadOnRoad(uint32_t(m.gridId), m.link, m.direction, 0,
                                                     state->matchSources, featureReader);
    }
    // The key is stored together with the result; one without the other would hand out the answer
    // of another road.
    tunnel.gridId = m.gridId;
    tunnel.link = m.link;
    tunnel.direction = m.direction;
    return tunnel.result;
}

double NextTurnThreshold(int32_t setting) {
    static constexpr double kThresholds[] = {0.2, 0.3, 0.5, 0.7, 1.0};
    // A setting outside 0 to 4 falls back to index 3, a threshold of 0.7.
    if (setting < 0 || setting > 4) setting = kDefaultNextTurnSetting;
    return kThresholds[setting];
}

void GpsManager::ForceTimeZoneCheck() {
    g_forceTimeZoneCheck = true;
}

// Rounds down but returns at least 1, since callers use the result as a divisor. With a period of
// 3000 ms, ten seconds are 3 ticks.
int32_t GpsManager::TicksOf(int32_t ms) const {
    const int32_t period = tick.periodMs > 0 ? tick.periodMs : GpsTickState::kPeriodMs;
    const int32_t n = ms / period;
    return n > 0 ? n : 1;
}

// One guidance tick: it takes the fix, lets guidance act on it and fills the report. A tick with
// change flags is published; one without them counts towards the loss of the fix.
void GpsManager::Update(GuidanceTick* report) {
    if (report == nullptr) return;
    std::memset(static_cast<void*>(report), 0, sizeof *report);
    // Starts from the state of the last tick. PublishTick or the timeout check below may overwrite
    // it.
    report->noFix = tick.fixLost;
    report->nextTurn.isDaytime = 1;
    report->nextTurn.iconKind = -1;
    ++tick.tickCount;
    if (tick.tickCount % uint32_t(TicksOf(kTenSecondsMs)) == 0) report->tenSecondMark = 1;
    if (tick.fiveSecondCountdown > 0) --tick.fiveSecondCountdown;
    if (m_directionsStale) {
        // Cleared before the work, so a request made while no trip exists is used up. The rebuild
        // comes before ProcessFix because that may run the instructions, which should find the new
        // directions.
        m_directionsStale = 0;
        if (CTrip* trip = GetTrip()) {
            trip->DropDirections();
            trip->BuildDirections(TripDirections::kGuidanceKind);
        }
    }
    m_inTick = 1;
    UpdateBacklightRequirement(false);
    if (m_settings.checkPowerLevel) report->powerState = CheckPowerLevel();
    report->changeFlags = ProcessFix();
    if (report->changeFlags)
        PublishTick(report);
    else
        CheckFixState(report);
    m_inTick = 0;
    Guidance_PublishChevronScene();
}

uint32_t GpsManager::ProcessFix() {
    GPSData::Instance().TakeFix(&fix, 1);
    // A receiver's speed no vehicle has (a damaged or made-up sentence) is no speed: the cursor runs on
    // by it between fixes.
    double& speed = fix.position.speed;
    // The speed is corrected in the stored fix itself, so everything after this reads the
    // corrected value. The finite test is needed because NaN passes both comparisons.
    if (!std::isfinite(speed) || speed < 0.0 || speed > kMaxPlausibleSpeedMph) speed = 0.0;
    uint32_t flags = fix.changeFlags;
    if (flags & GPSFIX_QUALITY) SetStatusSearching();
    if (flags & GPSFIX_TIME) UpdateTimeOfDay();
    if (flags & GPSFIX_POSITION) {
        // A received position goes straight into the pipeline. Without one, ProcessPosition may
        // supply a position from the route and add the position flag, so that the tick still
        // counts as changed; such a position is not logged here.
        OnNewPosition();
        PositionLog_TakeTickFix(fix);
    } else
        ProcessPosition(&flags);
    if (flags > 0) {
        ++tick.flaggedFixes;
        // After more than twenty ticks with changes the startup marks are set by force, so a
        // receiver that does not report quality cannot keep startup open.
        if (tick.flaggedFixes > kStartupFixes && !(tick.startupOver && tick.qualitySeen)) {
            tick.startupOver = 1;
            tick.qualitySeen = 1;
        }
    }
    return flags;
}

void GpsManager::PublishTick(GuidanceTick* report) {
    GPSData& store = GPSData::Instance();
    if (store.IsReceiverOpen() || store.IsSdkFed()) {
        tick.fixLost = 0;
        report->noFix = 0;
        tick.noFixTicks = 0;
        // A fix after a long loss is treated like a new start: the startup marks and their counter
        // go back, and the next positions pass through that phase again.
        if (tick.lostForLong) {
            report->fixRegained = 1;
            // A fix back after a long loss lets the map follow the vehicle again.
            if (GuidanceState* state = Guidance_GetState()) state->holdView = 0;
            tick.qualitySeen = tick.timeSeen = tick.startupOver = 0;
            tick.flaggedFixes = 0;
            tick.lostForLong = 0;
        }
        if (store.HadFix()) {
            // The counter is tested before it is raised, so a count of 0 logs at once and further
            // entries follow one interval apart.
            if (tick.trackCounter % TicksOf(kTrackEveryMs) == 0) LogGpsTrack();
            ++tick.trackCounter;
        }
    }
    UpdateTripLog();
    // The track player and the route demo are simulated receivers: their positions count as a fix.
    const int32_t active = store.GetActiveType();
    if (active == kReceiverTrackPlayback || active == kReceiverRouteDemo) {
        tick.fixLost = 0;
        report->noFix = 0;
    }
    const uint32_t flags = report->changeFlags;
    if (flags & GPSFIX_SATELLITES) report->satellitesChanged = 1;
    if (flags & GPSFIX_TIME) {
        report->timeChanged = 1;
        if (m_settings.backlightMode == 0 || m_settings.backlightMode == 1) tick.backlightMark = 1;
    }
    if (flags & GPSFIX_POSITION) {
        FillNextTurnInfo(&report->nextTurn);
        report->positionChanged = 1;
    }
    if (flags & GPSFIX_QUALITY) {
        if (m_settings.backlightMode == 0 || m_settings.backlightMode == 1) tick.backlightMark = 1;
        report->qualityChanged = 1;
    }
    if (flags & kOtherChange) report->otherChange = 1;
    report->anyChange = 1;
    report->gpsStatus = store.GetSignalLevel();
    if (fix.quality.fixKind > 0) {
        // Counted atomically, so the number can be read outside the tick's thread.
        m_fixCount.fetch_add(1, std::memory_order_acq_rel);
        const CTrip* trip = GetTrip();
        if (trip == nullptr || trip->GetStopCount() < 2) report->noDestination = 1;
    } else {
        report->positionWithoutFix = 1;
        // Withdraws the mark set above: something arrived, but without a fix it is not reported as
        // a new position. The next-turn block filled for it stays in the report.
        report->positionChanged = 0;
        // Tried at most once, whether or not the thread could be started.
        if (tick.skyhookPending && store.HadFix() == kFixNotSeen) StartWifiPositioning();
        tick.skyhookPending = 0;
    }
}

void GpsManager::CheckFixState(GuidanceTick* report) {
    GPSData& store = GPSData::Instance();
    const int32_t active = store.GetActiveType();
    // Played sources have no timeout. As long as playback or the demo reports a state above 0 a
    // silent tick means nothing; once both have ended, the fix is reported lost at once.
    if (active == kReceiverRecordedFile || active == kReceiverRouteDemo) {
        if (store.GetReceiverState(kReceiverTrackPlayback) > 0 || store.GetReceiverState(kReceiverRouteDemo) > 0)
            return;
        report->receiverLost = 1;
        tick.fixLost = 1;
        report->noFix = 1;
        tick.searching = 0;
        report->searching = 0;
        if (const GuidanceState* state = Guidance_GetState()) Guidance_MapPort().MarkDirty(state->mapId);
        return;
    }
    const GuidanceState* state = Guidance_GetState();
    // While a route is being planned, silent ticks are not counted, so long planning is not
    // mistaken for a lost receiver.
    if (state && state->busyPlanning)
        tick.noFixTicks = 0;
    else
        ++tick.noFixTicks;
    CheckFixTimeout(report);
    // The timeout check runs first and may set the count back to 0. The lower bound is needed
    // because 0 is a multiple of any interval and would mark a long loss straight away.
    if (tick.noFixTicks >= 1 && tick.noFixTicks % TicksOf(kLostForLongMs) == 0) tick.lostForLong = 1;
}

void GpsManager::CheckFixTimeout(GuidanceTick* report) {
    // A running device search is reported as searching instead of lost. The silent ticks go on
    // being counted by the caller meanwhile.
    if (ScannerSearching()) {
        tick.searching = 1;
        report->searching = 1;
        return;
    }
    if (tick.noFixTicks < 1 || tick.noFixTicks % TicksOf(tick.fixTimeoutMs) != 0) return;
    if (tick.reopenReceiver) GPSData::Instance().OpenGps();
    // Starting the count over makes the timeout come round again, so the receiver is reopened once
    // per timeout period while silence lasts.
    tick.noFixTicks = 0;
    // Sets the map style at the moment of the loss, not on each further timeout.
    if (!tick.fixLost) MapModule::Instance().SelectDayNightStyle(IsDaytime() != 0, false);
    tick.fixLost = 1;
    report->noFix = 1;
    tick.searching = 0;
    report->searching = 0;
    tick.backlightMark = m_settings.backlightMode == 1 ? 1 : 0;
}

// Fills the block in two stages. The part up to the fix test runs on every call; the rest needs a
// fix, so without one the block keeps the defaults and carries just the status fields.
void GpsManager::FillNextTurnInfo(NextTurnInfo* block) {
    tick.backlightMark = m_settings.backlightMode < 2 ? 1 : 0;
    // Wipes the defaults Update had put in as well, which is why daytime and the two -1 marks are
    // set again here. -1 means that there is no icon or turn to show.
    std::memset(static_cast<void*>(block), 0, sizeof *block);
    block->isDaytime = 1;
    m_isDaytime.store(block->isDaytime, std::memory_order_relaxed);
    block->iconKind = -1;
    block->nextTurnCode = -1;
    tick.fiveSecondCountdown = TicksOf(kFiveSecondsMs);
    block->fixKind = fix.quality.fixKind;
    if (fix.quality.fixKind > 0) {
        tick.lostFixTicks = 0;
    } else {
        ++tick.lostFixTicks;
        if (tick.lostFixTicks % TicksOf(kFiveSecondsMs) == 0) {
            block->positionStale = IsLastFixOld();
            // Power just connected brings back a GPS that was switched off to spare the battery.
            platform::power::PowerStatus status;
            const uint8_t external = platform::power::GetPowerStatus(&status) && status.acLine == 1 ? 1 : 0;
            // Reacts to the change from battery to external power, not to power being present;
            // otherwise the receiver would be reopened at each of these checks.
            if (external && !tick.externalPower && tick.reopenReceiver) GPSData::Instance().OpenGps();
            tick.externalPower = external;
        }
    }
    if (Navigator* navigator = Guidance_GetNavigator()) block->navigatorNotice = navigator->TakeNotice() ? 1 : 0;
    block->extrapolating = tunnel.extrapolating;
    if (fix.quality.fixKind <= 0) return;
    // The answer is refreshed when the counter has run out and then held for twenty calls, so it
    // is computed on every twenty-first call with a fix.
    if (tick.dayNightCounter == 0) {
        m_sun.daytime = IsDaytime();
        tick.dayNightCounter = kDayNightRecheck;
    } else {
        --tick.dayNightCounter;
    }
    block->isDaytime = m_sun.daytime;
    m_isDaytime.store(block->isDaytime, std::memory_order_relaxed);
    // The sun is computed again after half an hour of fix time (or when the fix time went back: a new
    // day), and the map takes the style of the remembered answer.
    const double fixHours = fix.utcTime * kHhmmssToHours;
    if (std::fabs(fixHours - m_sun.computedAt) > kSunRecomputeHours) {
        ComputeSunTimes();
        m_sun.computed = 1;
        m_sun.computedAt = fixHours;
        MapModule::Instance().SelectDayNightStyle(m_sun.daytime != 0, false);
    }
    block->guidanceByte = m_guidanceByte;
    block->iconKind = GetTurnIconKind();
    Navigator* navigator = Guidance_GetNavigator();
    if (navigator) {
        double second = navigator->RouteDistance(1);
        if (second < 0.0) second = 0.0;
        double first = std::round(navigator->RouteDistance(0) * 100.0) / 100.0;
        if (first < 0.0) first = 0.0;
        // The stretch between the next two maneuvers, with negative distances taken as 0. From
        // 0.40 to 0.65 it is 0.25, which threshold 0.3 lets through; a stretch of 0 means that
        // there is no second turn to show.
        double between = std::fabs(second - first);
        if (GuidanceSetting("User Settings", "DistUnits") == 1 && GetTrip()) between *= kMilesToKilometres;
        if (between > 0.0 &&
            between <= NextTurnThreshold(GuidanceSetting("User Settings", "DisplayNextTurnDistance"))) {
            const int32_t code = GetNextTurnCode(false);
            // Codes without a picture of their own are turned back into -1, the value that stands
            // for no second turn.
            block->nextTurnCode = code < 1 || code == kLeftTrafficMark ? -1 : code;
        }
    }
    FillNextTurnTexts(block);
    // The route drawing is refreshed on one call in fifteen that reaches this point, not with each
    // position.
    if (tick.fillCount % kRouteDrawingEvery == 0 && navigator) navigator->RefreshRouteDrawer();
    ++tick.fillCount;
    uint8_t moderate = 0, fast = 0;
    GetSafetyViewState(false, &block->nearTurn, &block->slow, &moderate, &fast);
    // Below the high-speed cut-off: slow or moderate, never fast.
    block->belowHighSpeed = (block->slow || moderate) && !fast ? 1 : 0;
    if (block->nearTurn && m_settings.backlightMode == 2) tick.backlightMark = 1;
    FillRegulationNotice(block);
    const CTrip* trip = GetTrip();
    const GuidanceState* state = Guidance_GetState();
    if (trip && state && trip->GetOption(TripOption::kVehicleType) == int32_t(TripVehicle::kTruck)) {
        // For trucks the mark is given once per flagged stretch: it disarms itself and is armed
        // again by the first link that is not flagged.
        if (state->IsLinkFlagged()) {
            if (tick.linkMarkArmed) {
                block->linkMark = 1;
                tick.linkMarkArmed = 0;
            }
        } else {
            tick.linkMarkArmed = 1;
        }
    }
    if (navigator) m_itineraryIndex = navigator->CurrentManeuverIndex();
}

// The road texts depend on whether a route is followed, while distance, arrival and stop texts are
// filled in both cases. Each filler clears its own output, so a missing value shows as an empty
// text.
void GpsManager::FillNextTurnTexts(NextTurnInfo* block) {
    Navigator* navigator = Guidance_GetNavigator();
    const CTrip* trip = GetTrip();
    if (m_followingRoute) {
        // Without a destination there is neither a road of the route nor a status of guidance to show.
        if (navigator && trip && trip->GetStopCount() >= 2) {
            int32_t extra1 = 0, extra2 = 0;
            navigator->GetCurrentRoadText(block->roadText, NextTurnInfo::kRoadText + 1, 0, &extra1, &extra2);
            navigator->GetNextRoadText(block->nextRoadText, NextTurnInfo::kRoadText + 1);
            // The directions' road text brings no sign texts: both stay empty.
            size_t i = 0;
            for (; m_statusText[i] && i < NextTurnInfo::kStatusText; ++i)
                block->statusText[i] = m_statusText[i];
            block->statusText[i] = 0;
        }
    } else {
        Guidance_GetLocationText(block->locationText, NextTurnInfo::kRoadText + 1);
    }
    GetAirDistanceText(block->distanceText, NextTurnInfo::kShortText + 1);
    GetArrivalTimeText(block->arrivalText, NextTurnInfo::kShortText + 1, false);
    // The wide text is built at full length and then cut to the shorter field by CopyWide. Writing
    // into the field directly would leave the formatters less room to work in.
    char16_t stopText[NextTurnInfo::kStatusText + 1] = {};
    GetStopDistanceText(stopText, NextTurnInfo::kStatusText + 1, kStopTextModeScreen, true, block->stopNumberText,
                        NextTurnInfo::kStopText + 1, block->stopUnitText, NextTurnInfo::kStopText + 1);
    CopyWide(block->stopDistanceText, NextTurnInfo::kStopText + 1, stopText);
    char16_t instruction[NextTurnInfo::kStatusText + 1] = {};
    GetNextInstructionTexts(instruction, NextTurnInfo::kStatusText + 1, true, false, true,
                            block->instructionNumberText, NextTurnInfo::kStopText + 1, block->instructionUnitText,
                            NextTurnInfo::kStopText + 1, u"");
    CopyWide(block->instructionDistanceText, NextTurnInfo::kStopText + 1, instruction);
}

// Shows a regulation notice once. noticePending is the latch: showing or refusing a notice clears
// it, and it is set again when no notice applies any more.
void GpsManager::FillRegulationNotice(NextTurnInfo* block) {
    const int32_t kind = GetRegulationNotice(nullptr, 0);
    if (kind == 0) {
        tick.noticePending = 1;
        // While this mark is set, the texts of the next instruction and the stop stay empty and
        // positions are added as if no route were followed. It must therefore be cleared once the
        // notice has gone.
        m_noticeShown = 0;
        return;
    }
    if (!tick.noticePending) return;
    bool keep = true;
    if (kind == kNoticeNorthAmerica) {
        char code[kRegionCodeBytes] = {};
        if (const region::RegionTables* tables = GetRegionTables())
            tables->GetCurrentRegionCode(code, int32_t(sizeof code) - 1);
        // Without region tables the code stays empty and the notice is dropped.
        keep = std::strcmp(code, "NA") == 0;
    } else if (kind == kNoticeHazardous) {
        keep = TripOptionOf(TripOption::kHazType) != 0;
    } else if (kind != kNoticeTruck) {
        // Reached by the kinds not named above; they need a truck and the trip's truck
        // restrictions switched on. The truck notice itself passes without a filter.
        keep = TripOptionOf(TripOption::kRestrTrucks) != 0 &&
               TripOptionOf(TripOption::kVehicleType) == int32_t(TripVehicle::kTruck);
    }
    if (!keep) {
        // A refused notice is used up too, so the filters do not run again on each position while
        // the same notice applies.
        tick.noticePending = 0;
        return;
    }
    block->regulationNotice = 1;
    block->jurisdiction = uint32_t(m_jurisdictionValue);
    m_noticeShown = 1;
    tick.noticePending = 0;
}

int32_t GpsManager::TripOptionOf(int32_t option) const {
    const CTrip* trip = GetTrip();
    return trip ? trip->GetOption(option) : 0;
}

// Reports at most one of four states, and nearness to the turn beats speed. Outputs may be null.
// The result is 1 if one of the marks is set.
int GpsManager::GetSafetyViewState(bool checkDestination, uint8_t* nearTurn, uint8_t* slow, uint8_t* moderate,
                                   uint8_t* fast) const {
    uint8_t marks[4] = {};
    double nearDistance = m_settings.safetyViewDistance;
    if (GetTrip() && GuidanceSetting("User Settings", "DistUnits") == 1) nearDistance *= kMilesToKilometres;
    if (nearDistance >= GetDistanceValue(false) &&
        (!checkDestination || nearDistance >= GetNextStopDistance(false)))
        marks[0] = 1;
    if (!marks[0]) {
        // The bands leave gaps, so small changes of speed do not flip the view back and forth.
        // With a cut-off of 55, 5 mph is slow, 9 is none, 30 is moderate, 54 is none and 55 is
        // fast.
        const double speed = fix.position.speed;
        if (speed < kSafetySlowMph) {
            marks[1] = 1;
        } else if (speed > kSafetyModerateFromMph) {
            if (speed < m_settings.highSpeedCutoff - kSafetyCutoffMarginMph) marks[2] = 1;
        }
        if (speed >= m_settings.highSpeedCutoff) marks[3] = 1;
    }
    if (nearTurn) *nearTurn = marks[0];
    if (slow) *slow = marks[1];
    if (moderate) *moderate = marks[2];
    if (fast) *fast = marks[3];
    return marks[0] || marks[1] || marks[2] || marks[3] ? 1 : 0;
}

uint8_t GpsManager::IsLastFixOld() const {
    // The question arises just while a long loss lasts; otherwise the last fix does not count as
    // old.
    if (!(tick.fixLost && tick.lostForLong) || fix.quality.fixKind > 0) return 0;
    LastFix* last = GPSData::Instance().GetLastFix();
    PackedDateTime when{};
    if (last == nullptr || !last->Get(nullptr, &when)) return 1;
    // On the same day the age in seconds decides: a fix of 115000 seen at 120000 is 600 seconds
    // old and still good, since the limit is 900.
    if (when.date == fix.utcDate)
        return SecondsOfDay(fix.utcTime) - SecondsOfDay(when.time) < kOldFixSeconds ? 0 : 1;
    if (when.date == 0) return 1;
    // The dates differ here. An earlier date counts as old however few minutes lie between; a
    // stored date later than the present one does not.
    return DayNumberOf(fix.utcDate) >= DayNumberOf(when.date) ? 1 : 0;
}

void GpsManager::SetStatusSearching() {
    tick.qualitySeen = 1;
    // The searching text must not overwrite the status of a running stop approach or appear while
    // there is a fix.
    if (m_stopApproachRunning || fix.quality.fixKind > 0) return;
    SetText(m_statusText, kTextChars, "Determining current GPS position ...");
}

void GpsManager::UpdateTimeOfDay() {
    tick.timeSeen = 1;
    m_timeOfDay = SecondsOfDay(fix.utcTime);
}

namespace {

// The subscriptions of every client (destination -1) that a new position serves. The guidance map's
// goes with the map image export.
void ServeSdkSubscriptions(const GpsManager& manager) {
    const GuidancePeers& peers = Guidance_Peers();
    // The hooks may be unset, so each one is tested before it is called.
    if (peers.sdkSubscribed == nullptr) return;
    if (peers.sendTurnDistances && peers.sdkSubscribed(kSdkMsgTurnDistances, -1)) {
        const double second = manager.GetSecondManeuverDistance();
        // -1.0 means off the route, where the five distances would have no meaning and nothing is
        // sent. The position report below does not depend on the route.
        if (second != -1.0) {
            const double distances[5] = {manager.GetDistanceValue(false), second, manager.GetNextStopDistance(false),
                                         manager.GetAirDistanceToNextStop(nullptr),
                                         manager.GetArrivalTimeText(nullptr, 0, false)};
            peers.sendTurnDistances(distances);
        }
    }
    if (peers.sdkSubscribed(kSdkMsgPositionReport, -1)) Guidance_SendSdkGpsReport();
}

} // namespace

void GpsManager::SendGuidanceMapIfSubscribed() {
    const GuidancePeers& peers = Guidance_Peers();
    if (peers.sdkSubscribed == nullptr || peers.notifySharedImage == nullptr) return;
    // One rendered image serves both kinds of subscribers. Without either, the costly rendering is
    // skipped.
    if (!peers.sdkSubscribed(kSdkMsgGuidanceMap, kDestinationAll) &&
        !peers.sdkSubscribed(kSdkMsgGuidanceMap, kDestinationSharedImage))
        return;
    GuidanceMapPort& map = Guidance_MapPort();
    const int32_t id = Guidance_GetGuidanceMapId();
    uint32_t size = 0;
    if (map.RenderImage(id, GuidanceMapWidth(), GuidanceMapHeight(), &size, m_settings.imageFormat) != 0 || size == 0)
        return;
    // The notification follows a successful export, so receivers are not told of an image that is
    // not there.
    if (map.ExportImage(id, size) == 0) peers.notifySharedImage();
}

// The entry for a position that really arrived. Positions made up from the route go through
// SetFixFromRecord, which runs the pipeline without the steps around it here.
void GpsManager::OnNewPosition() {
    if (GuidanceState* state = Guidance_GetState()) {
        state->lastFixTick = platform::GetTickCount();
        // A receiver's fix: the route demo (its player's start) walks on from it.
        state->demoWalk.segment = -1;
    }
    // A received position ends the run through a tunnel, both the extrapolation and the wait at
    // its end.
    tunnel.extrapolating = 0;
    tunnel.resumeFromNewest = 0;
    RunPositionPipeline();
    // Played positions must not become the stored last fix, the return trip's origin or the reason
    // for a change of time zone.
    if (fix.quality.fixKind > 0 && !GpsManager_PlaybackRuns()) {
        if (tick.returnTripPending) SaveReturnTripOrigin();
        if (LastFix* last = GPSData::Instance().GetLastFix()) {
            const PackedDateTime when{fix.utcTime, fix.utcDate};
            last->Update(fix.position, when);
        }
        const bool forced = g_forceTimeZoneCheck;
        const int32_t result = UpdateCurrentTimeZone(forced);
        if (forced)
            LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__, "UpdateCurrentTimeZone() returned: %d", result);
        // Cleared inside this branch, so a forced check waits until there is a real fix to make it
        // with.
        g_forceTimeZoneCheck = false;
    }
    // Served after the pipeline, so clients get the distances that belong to this position.
    ServeSdkSubscriptions(*this);
    SendGuidanceMapIfSubscribed();
}

void GpsManager::RunPositionPipeline() {
    m_stopApproachMarks[0] = m_stopApproachMarks[1] = 0;
    tick.startupOver = 1;
    // Centring the guidance map on the first fix comes with the Map module.
    if (tick.qualitySeen && fix.quality.fixKind > 0) tick.mapCentred = 1;
    // A discarded route is replaced before the position is added; otherwise the position would be
    // measured against the old route.
    EndDetoursOfDiscardedRoute();
    bool use = true;
    bool hold = false;
    CheckSpeedForStopApproach(&use, &hold);
    // Either answer keeps the position from guidance. Alerts are still fed below, from the newest
    // position guidance already has.
    if (!hold && use) UpdateGuidanceState();
    FeedAlerts();
    // The traffic behind the vehicle comes with the live services.
}

void GpsManager::EndDetoursOfDiscardedRoute() {
    CTrip* trip = GetTrip();
    Navigator* navigator = Guidance_GetNavigator();
    if (!m_followingRoute || m_noticeShown || trip == nullptr || navigator == nullptr ||
        !trip->RouteDiscardedMark())
        return;
    // The detours are removed before the new route is computed, so they cannot shape it. The mark
    // is cleared last, after which further positions do not repeat the work.
    navigator->ClearDetourAvoids(false);
    navigator->RemoveDetourAhead();
    navigator->RecalculateRoute(true);
    RestartGuidance();
    navigator->ResetManeuverState();
    trip->SetRouteDiscardedMark(false);
}

void GpsManager::FeedAlerts() {
    const GuidanceState* state = Guidance_GetState();
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    const CTrip* trip = GetTrip();
    const Navigator* navigator = Guidance_GetNavigator();
    if (newest == nullptr || newest->match.gridId == GpsRoadMatch::kNoGrid || trip == nullptr || navigator == nullptr)
        return;
    // The fraction counts from the link's start. Driven the other way, 0.3 from the start means
    // that 0.7 of the link has been covered.
    const double along = newest->match.direction == 0 ? 1.0 - newest->match.fraction : newest->match.fraction;
    double distance = navigator->RouteDistance(Navigator::kNextStopDistance);
    // The alerts get the distance in the user's unit, while the traffic flow hook below gets the
    // navigator's value unconverted.
    if (GuidanceSetting("User Settings", "DistUnits") == 1) distance *= kMilesToKilometres;
    // Between stops of a trip with more to come, nothing is left to place alerts on.
    if (auto moved = Guidance_Peers().flowPositionMoved)
        moved(navigator->RouteDistance(Navigator::kNextStopDistance));
    if (!(distance > 0.0) && trip->GetStopCount() > 1) return;
    AlertMgr_UpdatePosition(trip->Id(), distance, newest->match.gridId, newest->match.link, along,
                            int32_t(std::lround(newest->longitude * kMicroDegrees)),
                            int32_t(std::lround(newest->latitude * kMicroDegrees)),
                            int32_t(std::lround(newest->course)));
}

// Decides whether this position may be used and whether the vehicle is to be held where it is.
// Both cases share m_standstillCount, which a usable position in motion sets back to 0.
void GpsManager::CheckSpeedForStopApproach(bool* use, bool* hold) {
    *use = true;
    *hold = false;
    const GuidanceState* state = Guidance_GetState();
    const double minimum = state ? state->minMovingSpeed : GuidanceState::kVehicleMinSpeed;
    const double speed = fix.position.speed;
    const bool usable = fix.position.statusValid || fix.quality.fixKind > 0;
    if (usable) {
        if (speed <= minimum && m_stopApproachRunning) {
            const CTrip* trip = GetTrip();
            // The first position at a standstill still passes, so guidance learns where the
            // vehicle stopped. From the second on, a routed vehicle is held, so that the scatter
            // of the receiver does not move it about; on foot it is not held.
            if (m_standstillCount > 0 && trip && trip->IsRouted() && !GpsManager_Walking()) *hold = true;
            ++m_standstillCount;
        } else {
            m_standstillCount = 0;
        }
    } else {
        *use = false;
        *hold = speed <= minimum || m_standstillCount > 9 || minimum >= m_approachSpeed;
        ++m_standstillCount;
    }
    // Remembers the speed of the last usable position, against which later unusable ones are
    // judged.
    if (*use) m_approachSpeed = speed;
}

// Called when the matched link has changed. The country is dealt with first, then the speed
// limits, which are stored even if there is no event bus to tell them to.
void GpsManager::OnRoadChanged(const GuidanceState& state) {
    const PositionFix* newest = state.GetLatestPosition();
    const int32_t jurisdiction =
        newest != nullptr && state.IsOnMatchedLink(*newest) ? newest->match.words[2] & kJurisdictionByte : -1;
    CEventBus* bus = GetEventBus();
    // Off the roads there is no country: the border is crossed on the first road of the other one.
    if (jurisdiction > 0) {
        // The first known country is just stored; a popup needs an earlier one that differs. The
        // last country is kept while off the roads, so returning to a road in the same country
        // opens nothing.
        if (m_lastJurisdiction > 0 && jurisdiction != m_lastJurisdiction && bus != nullptr) {
            CWideString name;
            name.Assign(kBorderPopup);
            TextEventPayload popup(0, name);
            bus->Send(kEventShowPopup, &popup);
        }
        m_lastJurisdiction = jurisdiction;
        m_jurisdictionValue = jurisdiction;
    }
    m_speedLimit = state.GetSpeedLimit(&m_truckSpeedLimit);
    if (bus != nullptr) {
        CodeValueEventPayload limit(kSpeedLimitCode, uint32_t(m_speedLimit));
        bus->Send(kEventSpeedLimit, &limit);
    }
}

void GpsManager::UpdateGuidanceState() {
    GuidanceState* state = Guidance_GetState();
    if (state == nullptr) return;
    const double latitude = SignedDegrees(fix.position.latitude, fix.position.latHemisphere);
    const double longitude = SignedDegrees(fix.position.longitude, fix.position.lonHemisphere);
    // Positions go on being added while a notice is shown, but without following the route.
    const bool following = m_followingRoute && !m_noticeShown;
    const int32_t changes = state->AddPosition(latitude, longitude, fix.position.speed, fix.position.course,
                                               fix.utcDate, fix.utcTime, &fix.quality, following,
                                               GetApproachLevel());
    // The road change is handled before the instructions run, so they see the limits and the
    // jurisdiction of the new road.
    if (changes & GuidanceState::kLinkChanged) OnRoadChanged(*state);
    if (changes & GuidanceState::kNewRoute) {
        UpdateDestinationInfo();
        AlertMgr_UpdateAll();
        if (auto routeChanged = Guidance_Peers().flowRouteChanged) {
            const PositionFix* newest = state->GetLatestPosition();
            const bool known = newest && newest->match.gridId != GpsRoadMatch::kNoGrid &&
                               newest->match.link != GpsRoadMatch::kNoLink;
            // The share of the link already covered in the direction of travel, as in FeedAlerts.
            // Without a matched link it is 0 and the hook is told that the place is not known.
            const float ahead = known && newest->match.direction == 0 ? 1.0f - newest->match.fraction
                                                                      : (known ? newest->match.fraction : 0.0f);
            if (const CTrip* trip = GetTrip())
                routeChanged(trip->Id(), known ? newest->match.gridId : GpsRoadMatch::kNoGrid,
                             known ? newest->match.link : GpsRoadMatch::kNoLink, ahead, known);
        }
    }
    // Instructions run just when the link, the place or the route has changed. A repeated position
    // at the same spot does not trigger them again.
    if (changes & (GuidanceState::kLinkChanged | GuidanceState::kMoved | GuidanceState::kNewRoute)) {
        RunInstructions();
        // The engine has seen the new maneuver: the next one is told by the navigator again.
        if (Navigator* navigator = Guidance_GetNavigator()) navigator->ClearManeuverChanged();
    }
    if (changes & GuidanceState::kGoodMatch) m_onRouteSeen = 1;
}

namespace {

// The route demo runs and its player has put the vehicle at the route's start: from then on guidance
// drives it (before that fix the cursor is still wherever the vehicle was).
bool RouteDemoDrives() {
    if (GPSData::Instance().GetReceiverState(kReceiverRouteDemo) <= 0) return false;
    GpsDemoPlayer* player = Guidance_GetDemoPlayer();
    return player != nullptr && player->DeliveredPairs() > 0;
}

// Between fixes the cursor runs on along the route, and the map goes with it.
void FollowRouteProgress(GuidanceState& state) {
    // A null result means that the cursor did not move, and then the map is left alone.
    if (const PositionFix* moved = state.UpdateRouteProgress(false, false)) state.UpdateMapView(*moved, false);
}

} // namespace

void GpsManager::ProcessPosition(uint32_t* flags) {
    ProcessPositionSteps(flags);
    SendGuidanceMapIfSubscribed();
}

// Supplies a position when the receiver brought none. The cases exclude one another and their
// order counts: the route demo, a tick without changes, the wait after a tunnel, the tunnel
// itself, its end, and last a sentence without a usable position.
void GpsManager::ProcessPositionSteps(uint32_t* flags) {
    GuidanceState* state = Guidance_GetState();
    if (RouteDemoDrives()) {
        // The demo's vehicle is the route cursor, moved on by the time since the last tick at the
        // road's speed times the playback factor, and taken as this tick's fix.
        tunnel.extrapolating = 0;
        tunnel.resumeFromNewest = 0;
        if (state && state->UpdateRouteProgress(false, true)) {
            // A copy is needed: SetFixFromRecord runs the whole pipeline, which works on the same
            // state and may move the cursor while the record is still being read.
            const PositionFix record = state->cursor;
            SetFixFromRecord(flags, record);
        }
        return;
    }
    if (m_mode != kModeFollow && m_mode != kModeUnset) return;
    // Nothing arrived in this tick: the cursor moves on the map, but the fix and the flags stay as
    // they are.
    if (*flags == 0) {
        if (state && !tunnel.extrapolating) FollowRouteProgress(*state);
        return;
    }
    const PositionFix* newest = state ? state->GetLatestPosition() : nullptr;
    // After the tunnel the newest position is repeated until a received one arrives; OnNewPosition
    // then clears this mark.
    if (tunnel.resumeFromNewest) {
        if (newest) {
            tunnel.extrapolating = 1;
            SetFixFromRecord(flags, *newest);
        } else {
            tunnel.resumeFromNewest = 0;
        }
        return;
    }
    const uint8_t was = tunnel.extrapolating;
    tunnel.extrapolating = IsTunnelAhead();
    if (tunnel.extrapolating) {
        // state needs no test, because IsTunnelAhead gives a result other than 0 just when the
        // state has a newest position.
        if (const PositionFix* ahead = state->UpdateRouteProgress(false, true)) {
            const PositionFix record = *ahead;
            SetFixFromRecord(flags, record);
        }
    } else if (was && newest) {
        tunnel.resumeFromNewest = 1;
        tunnel.extrapolating = 1;
        SetFixFromRecord(flags, *newest);
    } else if (!was && (*flags & GPSFIX_RMC_NO_POSITION)) {
        RecoverFromBadPosition();
    }
    if (state && !tunnel.extrapolating) FollowRouteProgress(*state);
}

// Turns a position record into this tick's fix. It is given the 3D kind and the position flag so
// that later steps treat it like a received one.
void GpsManager::SetFixFromRecord(uint32_t* flags, const PositionFix& record) {
    fix.quality.fixKind = kFix3D;
    *flags |= GPSFIX_POSITION;
    // On a matched road the road's heading is taken, otherwise the record's own course.
    fix.position.course = record.match.gridId != GpsRoadMatch::kNoGrid ? record.match.heading : record.course;
    // The fix holds unsigned degrees and a hemisphere letter: -93.25 becomes 93.25 and W.
    // UpdateGuidanceState puts the sign back.
    fix.position.latitude = std::fabs(record.latitude);
    fix.position.latHemisphere = record.latitude < 0 ? 'S' : 'N';
    fix.position.longitude = std::fabs(record.longitude);
    fix.position.lonHemisphere = record.longitude < 0 ? 'W' : 'E';
    RunPositionPipeline();
}

void GpsManager::RecoverFromBadPosition() {
    Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr) return;
    const int32_t status = navigator->GetDestinationStatus();
    // Goes on just when the stops are usable and there is no route yet; an existing route is not
    // replaced because of a bad sentence.
    if ((status & Navigator::kNoUsableStop) || navigator->UpdateRerouteState(status) != Navigator::kNoRoute) return;
    int32_t longitude = 0;
    int32_t latitude = 0;
    GPSData::Instance().GetPositionOrLast(&longitude, &latitude, nullptr, 1);
    StopRecord stop;
    ResetStopRecord(&stop);
    stop.Longitude = longitude;
    stop.Latitude = latitude;
    const int found = Link_GetNearestGridAndLink(stop, NearestLink::kLevel0, 0, true, 0, GpsManager_Walking());
    // Distances here are thousandths of a mile, so 25 is 0.025 miles. Farther from a road the last
    // position is no sound start for a route.
    if (found == NearestLink::kFound && stop.Distance[0] <= kRecoverySnapRadius) {
        LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__,
                  "Received Bad GPS Position message and ran route from last known location.");
        PositionFix snapped(latitude * 0.000001, longitude * 0.000001, 0.0, 0.0, 0, 0, nullptr);
        snapped.match.gridId = stop.Grid[0];
        snapped.match.link = uint16_t(stop.Link[0]);
        // The place along the link comes as 0 to 10000: 2500 becomes 0.25. The clamp keeps the
        // fraction between 0 and 1 whatever the lookup gave.
        snapped.match.fraction = float(std::clamp(int32_t(stop.Percent[0]), 0, 10000) / 10000.0);
        snapped.match.x = stop.Longitude;
        snapped.match.y = stop.Latitude;
        navigator->StartReroute(snapped, status, false);
        navigator->UpdateRerouteState(navigator->GetDestinationStatus());
        navigator->RefreshRouteDrawer();
        // The traffic refresh and the map's turn and zoom come with the traffic service and the Map
        // module.
        LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__, "Received Bad GPS Position message and finished route.");
    } else {
        LogPrintf(m_logCategory, kLogInfo, __FILE__, __LINE__,
                  "Received Bad GPS Position message but last position snap was bad.");
    }
}

// Returns 0 when the check was not due, -1 when no zone was found and 1 when the offset was set.
// After a failure the former offset stays in force.
int32_t GpsManager::UpdateCurrentTimeZone(bool force) {
    if (!force && timeZone.checkCounter < GpsTimeZoneState::kCheckNow) {
        ++timeZone.checkCounter;
        return 0;
    }
    int32_t x = 0;
    int32_t y = 0;
    GPSData::Instance().GetPosition(&y, &x, nullptr);
    const int32_t minutes = GetTimeZoneAt(x, y, !GpsManager_PlaybackRuns());
    // Reset before the result is looked at, so a place without a zone is not looked up again with
    // the very next position.
    timeZone.checkCounter = 0;
    if (minutes == kNoZone) return -1;
    timeZone.hasZone = true;
    timeZone.currentOffset = minutes;
    return 1;
}

int Guidance_ReadPlaceZone(int32_t longitude, int32_t latitude, char16_t* stateOut, int32_t stateCapacity,
                           float* offsetHoursOut) {
    // The lookup wants room for city and county too; both are dropped and just the state and the
    // offset go back to the caller.
    char16_t city[64] = {};
    char16_t county[64] = {};
    return Geo_GetNearestCityAndStateW(longitude, latitude, city, 64, stateOut, stateCapacity, county, 64, 0, nullptr,
                                       offsetHoursOut);
}

int32_t GpsManager::GetTimeZoneAt(int32_t longitude, int32_t latitude, bool apply) {
    if (zoneReader == nullptr) return kNoZone;
    char16_t state[16] = {};
    // Doubles as the mark for no answer: if the reader leaves it untouched, the test below refuses
    // it.
    float hours = 14.0f;
    if (zoneReader(longitude, latitude, state, 16, &hours) <= 0) return kNoZone;
    // Written so that a NaN offset counts as none too.
    if (!(hours < 14.0f)) return kNoZone;
    // Offsets are kept in whole minutes, so zones off the full hour work: -3.5 hours give -210.
    // Rounding first keeps the float's small error from cutting a minute off.
    const int32_t minutes = TruncateToInt(std::round(static_cast<double>(hours) * 60.0));
    // The device's zone list turns the offset into a named zone when it has one. Applying it changes the
    // zone this process shows times in, never the system's.
    if (CTimeZoneService* service = GetTimeZoneService()) {
        CWideString region = Config_GetStringObject("Directories", "RegionDir");
        CWideString stateText;
        stateText.Assign(state);
        // A zone without a name in the list is no failure: the offset is returned either way, and
        // just the change of the displayed zone is left out.
        if (TimeZoneRecord* record = service->FindZone(minutes, region, stateText)) {
            if (apply) service->SetCurrentZone(record);
        }
    }
    return minutes;
}

// The minutes by which local time here is ahead of the destination: -300 here and -360 there give
// 60. It is 0 as well when one of the two offsets is not known.
int32_t GpsManager::GetDestinationTimeOffset() {
    const Navigator* navigator = Guidance_GetNavigator();
    if (navigator == nullptr || !navigator->HasDestination()) return 0;
    // Looked up without applying it, since asking about the destination must not change the zone
    // in which times are shown here.
    timeZone.destinationOffset =
        GetTimeZoneAt(navigator->GetNextStopLongitude(), navigator->GetNextStopLatitude(), false);
    if (timeZone.destinationOffset == kNoZone || timeZone.currentOffset == kNoZone) return 0;
    return timeZone.currentOffset - timeZone.destinationOffset;
}

void GpsManager::SaveReturnTripOrigin() {
    const int32_t latitude =
        TruncateToInt(std::round(SignedDegrees(fix.position.latitude, fix.position.latHemisphere) * 1e6));
    const int32_t longitude =
        TruncateToInt(std::round(SignedDegrees(fix.position.longitude, fix.position.lonHemisphere) * 1e6));
    // Zero in both coordinates is taken as no position. The request stays pending, so the next fix
    // tries again.
    if (latitude == 0 && longitude == 0) return;
    Config_SetUserInt("Return Trip", "Lat", latitude);
    Config_SetUserInt("Return Trip", "Lon", longitude);
    // Cleared after both values are written, so the origin is saved once per request and later
    // fixes do not overwrite it.
    tick.returnTripPending = 0;
}
