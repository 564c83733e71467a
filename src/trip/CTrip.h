// One trip: an ordered list of stops, the 60 option values, the road speeds of its vehicle, the
// route computed for it (one RouteLeg per leg) and the directions built from that route. Trips live in
// the TripManager, which gives each a 1-based id; a trip made outside the manager has id 0.
//
// What changed is told by flags and by event 138 (kEventTripChanged, no payload) on the event bus:
// - a change of the stops after the first one sets "stops changed" and "route changed", which
//   guidance reads and clears; a change of the first stop (the origin, which guidance moves as the
//   vehicle drives) only clears "routed" and the directions;
// - a discarded route (ClearStops, DiscardRoute with notice, Invalidate with kChangeRoute) deletes the
//   legs and the directions, clears "routed" and sets both change flags;
// - dropped directions (Invalidate with kChangeDirections, DropDirections) keep the legs.
//
// A trip has no lock of its own: it is made, changed, routed, read and saved on the UI thread (the
// screens, the guidance tick and the SDK dispatcher all run there). The lock other threads take is
// that of the trip's route-track writer, which a route calculation holds from its start to its end.
//
// Allocation failures: an option array or cost container that could not be made stays null (options
// then read as their defaults and cannot be set); a stop that could not be stored is not added and the
// operation answers as if it had not been asked.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/StopRecord.h"
#include "trip/RecordArrays.h"
#include "trip/TripOptions.h"
#include "trip/TripStop.h"
#include "trip/route/RouteLeg.h"

class Language;
class RouteCostParams;
namespace stoporder {
struct OptimizeReport;
}
class TripTextReader;
class TripTextWriter;
struct TripReadReport;
struct RoadSpeedKey;
class RouteTrackWriter;
class TripDirections;
struct RestrictedLink;

// ---- route calculation: what it asks of the Link module ----
// The link attributes the route calculation reads for its warnings (congestion zones, vehicle access,
// street names, truck limits): the Link module's answers, unless a test installs its own here.
// Installing is atomic; the calls come from the UI thread.
struct TripLinkServices {
    // Query 1: the link lies in a congestion zone; 3: with the zone's timed charge.
    bool (*testRoutingFlag)(uint32_t gridId, int32_t link, int32_t query);
    // A vehicle-access code (0 allowed; 5..8 a length, width, height or weight limit) for the vehicle
    // {Length, Width, Height, Weight, WeightPerAxle, weight class}.
    int32_t (*vehicleAccess)(uint32_t gridId, int32_t link, int32_t vehicleType, int32_t hazType,
                             const int32_t vehicle[6]);
    // The street name, at most length - 1 bytes and a terminating 0; its length.
    int32_t (*streetName)(uint32_t gridId, int32_t link, char* out, int32_t length);
    // The limit of the access code (5 length, 6 width, 7 height, 8 weight) holds for the value.
    bool (*truckLimit)(int32_t access, uint32_t gridId, int32_t link, int32_t value);
};
// Null restores the Link module's answers; the caller keeps the record alive.
void Trip_SetLinkServices(const TripLinkServices* services);

class CTrip {
public:
    static constexpr uint32_t kListGrowBy = 5;
    static constexpr int32_t kDirectionsKinds = 8;
    // Flags of CopyFrom.
    static constexpr int32_t kCopySettings = 1;
    static constexpr int32_t kCopyStops = 2;
    // Kinds of GetStopOption.
    static constexpr int32_t kStopCost = 0;
    static constexpr int32_t kStopTime = 1;
    static constexpr int32_t kStopLoaded = 2;
    static constexpr int32_t kStopOnDuty = 3;
    // Road classes and vehicle types of the speed tables.
    static constexpr int32_t kRoadClasses = 9;
    static constexpr int32_t kVehicleTypes = 12;
    // Bits of the zone flags.
    static constexpr uint32_t kZoneRouteCrosses = 0x1;
    static constexpr uint32_t kZoneStopInside = 0x2;
    static constexpr uint32_t kZoneChargeNow = 0x4;
    static constexpr int32_t kStreetBytes = 128;
    static constexpr int32_t kNotFound = -1;

    explicit CTrip(int32_t id);
    ~CTrip();
    CTrip(const CTrip&) = delete;
    CTrip& operator=(const CTrip&) = delete;

    // Back to the state of a new trip's settings: flags, names, jurisdiction tables (forgotten, not
    // freed), restriction state and every option at its default. Stops and legs stay.
    void Reset();
    // kCopySettings and kCopyStops from source, then the route goes with notice. 0; nothing at all when
    // source is this trip.
    int32_t CopyFrom(const CTrip& source, int32_t flags);
    // True when copying source's settings would plan no other route: the options, the cost
    // parameters, the road speeds and weights and (where source has them) the jurisdiction speeds are
    // equal. Memo and default trip are left out; no route depends on them.
    bool PlansAs(const CTrip& source) const;
    // The settings of the user trip this trip follows. A trip whose route was planned with settings
    // equal to source's keeps it (only memo and default trip are taken); otherwise CopyFrom with
    // kCopySettings, which discards the route.
    void FollowSettingsOf(const CTrip& source);

    int32_t Id() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    // ---- stops (every operation copies the caller's record; none keeps its pointer) ----
    // The index of the new last stop.
    int32_t AppendStop(const StopRecord& stop);
    // Before the stop at index (at the end when index equals the count): the new count.
    int32_t InsertStop(int32_t index, const StopRecord& stop);
    // Replaces (or, at or past the end, grows the list to) index; slots in between stay null. The count.
    int32_t ReplaceStop(int32_t index, const StopRecord& stop);
    // The count, or -1 when from equals to or either is not below the count.
    int32_t MoveStop(int32_t from, int32_t to);
    // Removes the legs that begin or end at the stop's place, then the stop: the new count, or -1.
    int32_t DeleteStop(int32_t index);
    void ClearStops();
    int32_t GetStopCount() const { return static_cast<int32_t>(m_stops.Count()); }
    // Null for an index out of range or an empty slot.
    TripStop* GetStop(int32_t index) const;
    // kStopCost, kStopTime, kStopLoaded or kStopOnDuty of a stop; -1 for an index not below the count,
    // an empty slot or another kind.
    int32_t GetStopOption(int32_t index, int32_t kind) const;
    // Stores a stop that the caller made (the file reader): at index, or appended with index -1.
    // Ownership passes to the trip in every case; 0 when it could not be stored (it is then deleted).
    int AdoptStop(TripStop* stop, int32_t index);
    void StopsChanged(int32_t index);
    void RenumberStops();
    void MarkEndStopsShown();
    // The stop options a new stop of this trip gets: those of the user trip it follows, else built-in.
    void GetNewStopDefaults(TripStop* out) const;

    // ---- legs and route state ----
    int32_t GetLegCount() const;
    RouteLeg* GetLeg(int32_t index) const;
    // Takes ownership of the leg at index (growing the list with null slots); 0 when not stored (the
    // leg is then deleted).
    int SetLeg(int32_t index, RouteLeg* leg);
    RouteLeg* EnsureFirstLeg();
    // -1 when not routed; else the distances of the legs that exist, thousandths of a mile.
    int32_t SumLegTotals() const;
    void DiscardRoute(bool notify);
    void DropDirections();
    void Invalidate(int32_t mask);
    void CopySegmentTimes();

    // ---- directions ----
    TripDirections* GetDirections();
    TripDirections* Directions() const { return m_directions; }
    int BuildDirections(int32_t kind);
    // The summary of maneuver n of the directions (ManeuverList::GetInstructionSummary) with an icon
    // code; 0 without directions.
    int GetManeuverText(int32_t n, char16_t* text, int32_t textLimit, char16_t* road, int32_t roadLimit,
                        int32_t* icon, double* distance);

    // ---- names ----
    const char16_t* GetFileNameText() const { return m_fileName.GetBuffer(); }
    const char16_t* GetDefaultTripText() const { return m_defaultTrip.GetBuffer(); }
    const CWideString& FileName() const { return m_fileName; }
    const CWideString& SaveFileName() const { return m_saveFileName; }
    const CWideString& Memo() const { return m_memo; }
    const CWideString& DefaultTrip() const { return m_defaultTrip; }
    void SetFileName(const CWideString& name) { m_fileName = name; }
    void SetSaveFileName(const CWideString& name) { m_saveFileName = name; }
    void SetMemo(const CWideString& memo) { m_memo = memo; }
    void SetDefaultTrip(const CWideString& name) { m_defaultTrip = name; }

    // ---- links ----
    void CollectAllLegLinks(LinkRefList& out) const;
    // The links of leg index's route segments appended to out; nothing for a leg that does not exist.
    void CollectRouteLinks(int32_t legIndex, LinkRefList& out) const;
    // The detour preview: the link bounds grown over the shape points of every listed link, and
    // cleared (empty) before each detour is worked out.
    void RouteLinksToPoints(const LinkRefList& links);
    void ClearDetourPreview();
    // Merges the leg's links into the target as a symmetric difference: a link already there (grid and
    // link equal) is removed (its first entry), any other appended. Nothing without a leg.
    void ToggleRouteLinks(LinkRefList& target, const RouteLeg* leg) const;
    // The weight class link costing, directions and guidance pass on: kWeightClassLight for a positive
    // Weight below kHeavyWeightLimit, else kWeightClassHeavy.
    static constexpr int32_t kWeightClassHeavy = 32;
    static constexpr int32_t kWeightClassLight = 16;
    static constexpr double kHeavyWeightLimit = 1653.466965;
    int32_t GetWeightClass() const;
    // The id of the nearest "Monument" row of the grid on the link: at or after position, or with
    // backwards at or before it; the last of equal positions wins; -1 when none.
    int32_t FindMonument(uint16_t link, uint32_t gridId, uint16_t position, bool backwards) const;

    // ---- options ----
    // Stores the value; the option's change mask when the stored value changed, else 0. The cost
    // parameters follow RouteType and VehicleType, event 143 goes out with the option id (also when
    // nothing changed), and the trip is invalidated with the answer.
    int32_t SetOption(int32_t id, int32_t value);
    // The stored value, or the table default (no option array, unknown ids give 0).
    int32_t GetOption(int32_t id) const;
    // Stores the value without the consequences of a change (the file reader and copies use it): 1
    // when stored.
    int StoreOption(int32_t id, int32_t value);
    const int32_t* OptionValues() const { return m_options; }
    // ---- truck dimensions in the user's units (TripDimensions.h) ----
    // A dimension option (34-38), or the value given instead of the trip's, as the two parts of its
    // display style: the style. An unset value reads the region's default; other options leave the
    // parts unchanged.
    int32_t GetDimension(int32_t optionId, int32_t* major, int32_t* minor, const int32_t* value = nullptr) const;
    // The region's default in the internal unit, 0 when it has none.
    int32_t GetDefaultDimension(int32_t optionId) const;
    // Stores parts, or a decimal in the major unit, through SetOption: its answer, or -1 for another
    // option or a negative input.
    int32_t SetDimension(int32_t optionId, int32_t major, int32_t minor);
    int32_t SetDimensionDecimal(int32_t optionId, double value);
    int32_t GetDimensionStyle(int32_t optionId) const;
    RouteCostParams* CostParams() const { return m_costParams; }

    // ---- road speeds ----
    // Kinds of GetRoadSpeed and SetRoadSpeed.
    static constexpr int32_t kRoadWeightKind = 0;
    static constexpr int32_t kRoadSpeed1Kind = 1;
    static constexpr int32_t kRoadSpeed2Kind = 2;
    // Every stored weight and speed fits the two hex digits of the trip text; a speed of 0 would
    // divide by zero in the totals.
    static constexpr int32_t kMinWeight = 0;
    static constexpr int32_t kMinSpeed = 1;
    static constexpr int32_t kMaxStoredValue = 255;
    // Answers of SetRoadSpeed besides kChangeRoute.
    static constexpr int32_t kRoadSpeedRefused = 0;

    void InitRoadSpeeds();
    // Kind 0 the weight of the class, 1 and 2 the speeds of the trip's vehicle type; -1 for a class
    // above 8 or another kind.
    int32_t GetRoadSpeed(int32_t kind, int32_t roadClass) const;
    // Stores a weight (kind 0) or a speed of the trip's vehicle (kinds 1, 2); kChangeRoute for kinds
    // 0 to 2 (also for a class above 8, which stores nothing), then event 143 with the kind and the
    // route goes. A value the trip text could not hold (a weight outside 0..255, a speed outside
    // 1..255) is refused: nothing stored or sent, kRoadSpeedRefused. Other kinds: 0.
    int32_t SetRoadSpeed(int32_t kind, int32_t roadClass, int32_t value);
    static bool IsStorableValue(int32_t kind, int32_t value);
    // Table 2 for which 1, else table 1 (null without tables).
    int32_t** GetJurisdictionSpeedTable(int32_t which) const;
    // The class's speed in the row of the jurisdiction code (table 2 for which 1); -1 without tables,
    // for a code the region tables do not place, or a class above 8.
    int32_t GetJurisdictionSpeed(int32_t which, int32_t code, int32_t roadClass) const;
    // The speed (miles per hour) of a link of the road class (taken modulo 9), marked or not, with its
    // two "Link Jurisdiction" bytes (country, state; null for none). A code of 0 is replaced by
    // *lastJurisdiction, any other becomes it. With both bounds at least 0 the speed is raised to the
    // lower and then lowered to the upper one. Bicycles and walkers use their tables alone.
    int32_t GetSegmentSpeed(int32_t roadClass, bool marked, const uint8_t* jurisdiction,
                            int32_t* lastJurisdiction, int32_t lower, int32_t upper) const;
    // Recomputes the time and travel-time delay of every segment from the speeds and the grids'
    // travel-time data, then drops the directions; the legs, their totals and "routed" stay.
    void RetimeRoute();
    // Stores a whole row of weights (vehicle -1) or the two speed rows of a vehicle as the reader
    // decoded them; false (nothing stored) when a value is not storable.
    bool StoreWeights(const int32_t* weights);
    bool StoreSpeedRows(int32_t vehicleType, const int32_t* speeds1, const int32_t* speeds2);
    int32_t RoadWeight(int32_t roadClass) const;
    int32_t RoadSpeed1(int32_t vehicleType, int32_t roadClass) const;
    // Miles per hour of a local street (class 8) for the trip's vehicle in the jurisdiction (a state,
    // or a country with CountriesAsStates): the jurisdiction speed tables' when both exist and they
    // place the jurisdiction, else the first road-speed table's.
    int32_t GetLocalRoadSpeed(int32_t jurisdiction) const;
    int32_t RoadSpeed2(int32_t vehicleType, int32_t roadClass) const;
    void AllocJurisdictionSpeeds();
    void FreeJurisdictionSpeeds();
    bool HasJurisdictionSpeeds() const { return m_jurisdictionSpeeds1 && m_jurisdictionSpeeds2; }
    int32_t JurisdictionCount() const { return m_jurisdictionCount; }
    // Row of table 2 with which 1, else of table 1; null out of range or without tables.
    int32_t* JurisdictionSpeedRow(int32_t which, int32_t row) const;

    // ---- the trip text (TripFile.cpp) ----
    // Appends the trip's text (version line, header, stops); 1, or 0 when memory ran out.
    int WriteText(TripTextWriter& out);
    void WriteHeader(TripTextWriter& out);
    // Reads the next trip of the text into this trip: the header's settings over the trip's own (a
    // setting the text leaves out keeps its value), then the stops, which replace the trip's. 1 when a
    // complete header or at least one stop was read. The report, when given, says what else was met.
    int ReadText(TripTextReader& in, bool resnap, TripReadReport* report = nullptr);
    // 1 when a "Start Trip" ... "End Trip" block was read; the two flags the header announced.
    int ReadHeader(TripTextReader& in, int* readRoadSpeeds, int* readStopOptions);

    // The lines of the road-speed block: each jurisdiction of the speed tables whose text leads back to
    // its row. Their count.
    int32_t MakeRoadSpeedKeys(CDynArray<RoadSpeedKey>& keys) const;
    // Appends the road-speed block (every jurisdiction the region tables can name back).
    void WriteRoadSpeeds(TripTextWriter& out);
    // Reads a road-speed block into fresh jurisdiction tables; 1 when complete.
    int ReadRoadSpeeds(TripTextReader& in, TripReadReport* report);
    // Writes the trip's own file (the save file name, else the file name) through a temporary file:
    // 1, or 0 when there is no path or it could not be written.
    int SaveToFile();
    // Reads the trip's own file; its stops are snapped again when the file was written for other map
    // data (another data version, or another grid index stamp). ReadText's answer, or 0 for a missing,
    // empty or unmarked file.
    int LoadFromFile(TripReadReport* report = nullptr);

    // ---- the route-track writer ----
    // Made on first use and kept; set up again with the path (null: "test.gps" in LRGPSSaveDir),
    // speed factor 1.0 and the progress each time.
    RouteTrackWriter* GetRouteTrackWriter(const char16_t* path, const ProgressHandle* progress);
    RouteTrackWriter* TrackWriter() const { return m_trackWriter; }

    // The language the trip's texts are made in; asked for on first use.
    Language* GetLanguageObject();

    // ---- flags ----
    bool IsRouted() const { return m_routed != 0; }
    void SetRouted(bool routed) { m_routed = routed ? 1 : 0; }
    bool DirectionsBuilt(int32_t kind) const;
    bool FullRebuild() const { return m_fullRebuild != 0; }
    void SetFullRebuild(bool on) { m_fullRebuild = on ? 1 : 0; }
    bool StopsChangedFlag() const { return m_stopsChanged != 0; }
    void SetStopsChangedFlag(bool on) { m_stopsChanged = on ? 1 : 0; }
    bool RouteChangedFlag() const { return m_routeChanged != 0; }
    void SetRouteChangedFlag(bool on) { m_routeChanged = on ? 1 : 0; }
    bool GuidanceFlag() const { return m_guidanceFlag != 0; }
    void SetGuidanceFlag(bool on) { m_guidanceFlag = on ? 1 : 0; }
    bool SearchFlag() const { return m_searchFlag != 0; }
    void SetSearchFlag(bool on) { m_searchFlag = on ? 1 : 0; }
    bool TravelTimeFlag() const { return m_travelTimeFlag != 0; }
    void SetTravelTimeFlag(bool on) { m_travelTimeFlag = on ? 1 : 0; }
    // The route was planned with measured flow speeds (the flow detour search sets it); when flow
    // traffic stops such a route is planned again.
    bool PlannedWithFlow() const { return m_plannedWithFlow != 0; }
    void SetPlannedWithFlow(bool on) { m_plannedWithFlow = on ? 1 : 0; }
    // The route was thrown away from outside guidance (a declined traffic detour): the GPS manager ends
    // the navigator's detours at its next fix and clears the mark.
    bool RouteDiscardedMark() const { return m_routeDiscardedMark != 0; }
    void SetRouteDiscardedMark(bool on) { m_routeDiscardedMark = on ? 1 : 0; }
    uint32_t ZoneFlags() const { return m_zoneFlags; }
    void SetZoneFlags(uint32_t flags) { m_zoneFlags = flags; }
    bool CongestionZonesAvoidedFlag() const { return m_congestionZonesAvoided != 0; }
    // The answer the link costing works with: 1 avoid congestion zones, 0 use them. With the option
    // CongestionZonesOpen 0 or 1 the option decides; with 2 (ask) the user's last answer.
    int32_t GetCongestionZonesAvoided();
    // The user's answer (with the option at 2; otherwise the option decides). A changed answer
    // discards the route with notice.
    void SetCongestionZonesAvoided(int32_t answer);
    bool RestrictionOnRoute() const { return m_restrictionOnRoute != 0; }
    bool DestinationRestricted() const { return m_destinationRestricted != 0; }
    // The driving warnings clear them once their message has been shown.
    void SetRestrictionOnRoute(bool on) { m_restrictionOnRoute = on ? 1 : 0; }
    void SetDestinationRestricted(bool on) { m_destinationRestricted = on ? 1 : 0; }
    double RestrictionDistance() const { return m_restrictionDistance; }
    const char* RestrictionStreet() const { return m_restrictionStreet; }
    const char* DestinationStreet() const { return m_destinationStreet; }
    int32_t PerBuildWord(int32_t i) const { return m_perBuild[i & 1]; }
    void SetPerBuildWord(int32_t i, int32_t value) { m_perBuild[i & 1] = value; }
    const int32_t* LinkBounds() const { return m_linkBounds; }
    int32_t* MutableLinkBounds() { return m_linkBounds; }

    // ---- route calculation (CTripRunRoute.cpp) ----
    // Results besides 0 and the failing leg's code - 100 x (leg index + 1).
    static constexpr int32_t kRouteCancelled = -9;
    static constexpr int32_t kLegCodeStep = 100;
    // Every leg in order, re-using kept searches, with the route checks and retries: 0, a failing leg's
    // code - 100 x (leg index + 1), or kRouteCancelled when the progress was cancelled (the trip then
    // stays as it was: not routed, its flags untouched). nextShownOnly: only up to the first leg
    // ending at a shown stop; checkMemory: event 37 on a device of the lowest memory tier.
    int32_t RunRoute(ProgressHandle* progress, bool nextShownOnly, bool checkMemory);
    // The stops put in a cheaper order under the trip's SeqType (trip/optimize/StopOrder.h): 1 reordered,
    // 0 nothing to do, -1 without a progress handle or cancelled before the first pass. report (may be
    // null) receives what was done.
    int32_t OptimizeStops(ProgressHandle* progress, stoporder::OptimizeReport* report = nullptr);
    void UpdateZoneFlags();
    void CheckDestinationRestriction();
    void FindFirstRestriction();
    int32_t TestTruckLimit(int32_t access, uint32_t gridId, int32_t link) const;
    // The access code of the link for the trip's vehicle, as the route's warnings judge it (0 open).
    int32_t GetLinkAccess(uint32_t gridId, int32_t link) const;
    // The index of a place (percent 0..10000 of the link from its stored start, driven along it or
    // not) in the routed trip's link sequence, every leg's segments in order; kNotFound when the route
    // does not drive it. Where the route drives the link more than once, the segment that spans the
    // place wins, else the first.
    int32_t FindRouteLinkIndex(uint16_t link, uint32_t gridId, uint16_t percent, bool along) const;
    // ---- route queries for traffic (TripRouteQueries.cpp) ----
    // TripRoute_LocatePoint: 1 when the point lies on the route (grid id, link and position set), else 0.
    int32_t LocateOnRoute(int32_t x, int32_t y, int32_t* gridId, uint16_t* link, uint16_t* position,
                          int32_t routeNumber) const;
    // TripRoute_DistanceToEnd in miles (skipping that many segments of the first leg); -1.0 when not
    // routed or the link is not on the route.
    double RemainingDistanceFrom(int32_t gridId, uint16_t link, uint16_t position, int32_t legStart) const;
    // The restricted links of the route ahead: TripRoute_RestrictedLinksAhead over range thousandths of
    // a mile from the link (grid id, link), byte 0, then the directions' restricted links the route
    // does not drive, byte 1 (off the route).
    void CollectRestrictedLinks(CDynArray<RestrictedLink>& out, double range, uint32_t gridId,
                                uint16_t link) const;
    void GetRestrictionStreet(CWideString& out) const;
    void GetDestinationStreet(CWideString& out) const;

private:
    // The Link module's vehicle record of the trip's dimensions.
    void VehicleRecord(int32_t out[6]) const;

    void ReadHeaderLine(const char16_t* line, int* readRoadSpeeds, int* readStopOptions);
    void ReadStops(TripTextReader& in, bool withOptions, bool resnap, TripReadReport& report);
    TripStop* MakeStop(const StopRecord& stop) const;
    void ClearDirectionsBuilt();
    void ClearLegsAndStops();
    void CopySettingsFrom(const CTrip& source);
    void CopyStopsFrom(const CTrip& source);
    void CopyJurisdictionSpeedsFrom(const CTrip& source);
    // The road speeds, road weights and, when source has them, the jurisdiction speeds are equal.
    bool SpeedsEqual(const CTrip& source) const;

    int32_t m_id;
    CWideString m_fileName;
    CWideString m_saveFileName;
    CWideString m_memo;
    CWideString m_defaultTrip;
    uint8_t m_routed = 0;
    uint8_t m_directionsBuilt[kDirectionsKinds] = {};
    uint8_t m_fullRebuild = 0;
    uint8_t m_stopsChanged = 1;
    uint8_t m_routeChanged = 1;
    uint8_t m_guidanceFlag = 0;
    uint8_t m_searchFlag = 0;
    uint8_t m_travelTimeFlag = 0;
    uint8_t m_routeDiscardedMark = 0;
    uint8_t m_plannedWithFlow = 0;
    uint32_t m_zoneFlags = 0;
    OwnedPtrArray<RouteLeg> m_legs{kListGrowBy};
    OwnedPtrArray<TripStop> m_stops{kListGrowBy};
    TripDirections* m_directions = nullptr;
    int32_t* m_options = nullptr;
    RouteCostParams* m_costParams = nullptr;
    int32_t** m_jurisdictionSpeeds1 = nullptr;
    int32_t** m_jurisdictionSpeeds2 = nullptr;
    int32_t m_jurisdictionCount = 0;
    int32_t m_roadWeights[kRoadClasses] = {};
    int32_t m_roadSpeeds1[kVehicleTypes][kRoadClasses] = {};
    int32_t m_roadSpeeds2[kVehicleTypes][kRoadClasses] = {};
    int32_t m_perBuild[2] = {};
    uint8_t m_congestionZonesAvoided = 0;
    Language* m_language = nullptr;
    uint8_t m_restrictionOnRoute = 0;
    uint8_t m_destinationRestricted = 0;
    double m_restrictionDistance = 0;
    char m_restrictionStreet[kStreetBytes] = {};
    char m_destinationStreet[kStreetBytes] = {};
    RouteTrackWriter* m_trackWriter = nullptr;
    int32_t m_linkBounds[4] = {};
    // Weight and speed values refused by the header being read.
    uint32_t m_readBadValues = 0;
};
