// The maneuvers of a trip's directions, owned by its TripDirections, built and read on the UI thread;
// no lock. Besides the list it keeps the build's modes: condensed (directions kinds 1, 2, 3 and 6, which
// leave out the junction analysis so that a maneuver spans one road in one jurisdiction), the bracket
// suppression of the road texts, whether the list was loaded from an outside route, and the links a
// truck may not use.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/OwnedPtrArray.h"
#include "grid/GridRef.h"
#include "grid/NameInfoRecord.h"
#include "trip/directions/Maneuver.h"

class CTrip;
class Language;
class RouteLeg;
namespace region {
class RouteCoder;
}

// A link a truck may not use (the byte marks a continued stretch in the copies handed out).
struct RestrictedLink {
    uint32_t gridId = 0;
    uint16_t link = 0;
    uint8_t continued = 0;
};

class ManeuverList {
public:
    static constexpr uint32_t kGrowBy = 25;
    static constexpr uint32_t kRestrictedGrowBy = 8;
    // Answers of GetInstructionSummary.
    static constexpr int kSummaryNone = 0;
    static constexpr int kSummaryFound = 1;
    static constexpr int kSummaryNoInstruction = 2;
    // Street names and previous names carried through the turn analysis.
    static constexpr int32_t kStreetNameChars = 63;
    static constexpr int32_t kStreetNameUnits = kStreetNameChars + 1;
    static constexpr int32_t kNoSegmentLimit = 2147483647;

    explicit ManeuverList(CTrip* trip);
    ~ManeuverList();
    ManeuverList(const ManeuverList&) = delete;
    ManeuverList& operator=(const ManeuverList&) = delete;

    uint32_t Count() const { return m_maneuvers.Count(); }
    Maneuver* GetAt(uint32_t index) const { return m_maneuvers.GetAt(index); }
    // Maneuver n, or null when n is not below the count.
    Maneuver* Get(int32_t n) const { return n >= 0 ? GetAt(static_cast<uint32_t>(n)) : nullptr; }
    // Takes ownership; the new count, or CPtrArray::kFailed (the maneuver stays the caller's).
    uint32_t Append(Maneuver* maneuver) { return m_maneuvers.Append(maneuver); }
    // Deletes every maneuver.
    void Clear() { m_maneuvers.Clear(); }
    // Hands the maneuvers from index on to the caller (in order, appended to out) without deleting them.
    void DetachFrom(uint32_t index, CDynArray<Maneuver*>& out);
    // Deletes the maneuvers from index on.
    void TruncateTo(uint32_t index);

    // The instruction of maneuver index as guidance shows it: text, road, turn code, roundabout flag,
    // distance in display units and drive line. kSummaryNone for an index outside the list,
    // kSummaryNoInstruction when the maneuver's line code carries none ('A' or 'R', with includeBC also
    // 'B' or 'C'), else kSummaryFound.
    int GetInstructionSummary(int32_t index, char16_t* text, int32_t textLimit, char16_t* road,
                              int32_t roadLimit, int32_t* turnCode, int32_t* roundabout, double* distance,
                              bool walkBack, bool includeBC, int32_t* driveLine) const;
    bool HasInstructionCode(int32_t index, bool includeBC) const;
    // Whether maneuver index goes on along the road a roundabout's exit has just named, at the fork a few
    // metres on where the exit link meets it (StartsGroup leaves it under the roundabout's heading).
    bool ContinuesRoundaboutExit(uint32_t index) const;

    // ---- the next instruction, for guidance (InstructionLookup.cpp) ----
    // The n-th maneuver after f that begins another heading line (a heading line index above the one
    // before it) or is ramp-like; -1 when none is left or f is outside the list.
    int32_t FindNextInstruction(int32_t from, int32_t n) const;
    // As FindNextInstruction; with skip set a maneuver phrased as a change of name is passed over by
    // searching again from the next start index.
    int32_t FindNextInstructionEx(int32_t from, int32_t n, bool skip) const;
    // The next instruction's heading line index, turn code, roundabout flag (link form 1 or 4), exit
    // number and maneuver index; 1 when found, else 0 with the index -1.
    int GetNextInstructionInfo(int32_t from, int32_t* headingLine, int32_t* turnCode, int32_t* roundabout,
                               int32_t* exitNumber, int32_t* index, int32_t n, bool skip) const;
    // The exit text of the next instruction's ramp chain and the road it reaches, joined by " - ", into
    // out (cut at limit - 1 characters); the road texts keep their brackets only with showBrackets.
    // road (may be null) gets the road text of a ramp or road. 1 when there is a next instruction.
    int GetNextExitAndRoadText(int32_t from, char16_t* out, int32_t limit, bool showBrackets, CWideString* road);
    // The Link module's exit text of maneuver index (at most 31 characters) into out (units characters);
    // numbered when a later ramp's first sign repeats this one's second. exitString may be null.
    int GetExitText(int32_t index, char16_t* out, int32_t units, CWideString* exitString) const;
    // Guidance's names for them.
    int32_t FindNextAnnounced(int32_t from, int32_t n, bool skip) const { return FindNextInstructionEx(from, n, skip); }
    int GetTurnInfo(int32_t from, int32_t* headingLine, int32_t* turnCode, int32_t* roundabout, int32_t* exitNumber,
                    int32_t* index, int32_t n, bool skip) const {
        return GetNextInstructionInfo(from, headingLine, turnCode, roundabout, exitNumber, index, n, skip);
    }

    // ---- groups of the directions lines (DirectionsReportLines.cpp) ----
    // Whether maneuver index begins a group of its own (a heading line, and one instruction of the tool
    // text and of guidance), or is driven under the one before it: reasons 0 does; exactly 1, 2 or 3
    // (state or toll changes only) do not; with the ramp bit 0x4 only a ramp-like maneuver that is the
    // first or follows one that is not, so the road a ramp or roundabout leads onto belongs to it; any
    // other reasons do, except going on along a roundabout's exit road at the fork where the exit link
    // meets it (ContinuesRoundaboutExit). False outside the list.
    bool StartsGroup(int32_t index) const;
    // Guidance's name for StartsGroup.
    bool IsNewStretch(int32_t index) const { return StartsGroup(index); }

    // ---- road texts and border remarks (RoadText.cpp) ----
    // The road text of maneuver index as the directions show it: its names in the order of its
    // country and road level, and the heading word of a numbered road in North America; at most limit
    // characters into out (limit + 1 units). Empty for an index outside the list.
    void GetRoadText(int32_t index, char16_t* out, int32_t limit) const;
    // The name a detour around maneuver index is given: with fullText its road text as above, else its
    // own name alone; at most limit characters into out (limit + 1 units). The length; 0 (empty) for
    // an index outside the list or a maneuver without a name.
    int32_t GetDetourName(int32_t index, char16_t* out, int32_t limit, bool fullText) const;
    // The remark on the border crossed after maneuver index (country or state line), UTF-8 into out
    // (size bytes); 1 when one was written, else 0 with out empty.
    int GetBorderText(int32_t index, char* out, int32_t size) const;

    // ---- making maneuvers ----
    // A new maneuver (not in the list; the caller appends it) for the first link of a stretch: names,
    // route number text, phoneme, sign post of ramps and roundabouts, roundabout centre. routeText may
    // be null; countryText holds up to 3 characters. Null when memory ran out.
    Maneuver* MakeManeuver(uint32_t reasons, uint8_t direction, bool stateAsAbbreviation,
                           const char* countryText, int32_t country, int32_t state, uint8_t toll,
                           uint8_t roadClass, uint8_t linkForm, uint32_t routeNumber, const char* routeText,
                           uint32_t gridId, uint16_t link, const ManeuverExtra& extra = {}) const;

    // ---- building (the turn analysis of one leg) ----
    // Analyses the segments [startSegment, min(count, segmentLimit)) of the leg: appends the finished
    // maneuvers, continues the list's last one when continuing, and updates the carried break clock,
    // road identity and previous name (nameLength characters).
    void AnalyseLeg(RouteLeg& leg, int32_t legIndex, bool continuing, double& breakClock, int32_t startSegment,
                    NameInfoRecord& roadIdentity, char16_t* previousName, int32_t nameLength,
                    int32_t segmentLimit);
    // The running leg and trip totals of the maneuvers from index on (those before it are taken as
    // right): legDistance and legTime restart at each maneuver that begins a new leg; stop, border and
    // driver-break times are added. The on-duty clock of the breaks is the list's own and goes on from
    // the last call (it starts again at maneuver 0), so a list rebuilt from a maneuver on gets the
    // totals of a full build whatever other list was totalled between.
    void AccumulateTotals(uint32_t from);

    // ---- routes received from outside (the "Segments" message) ----
    static constexpr uint32_t kSegmentRecordBytes = 124;
    // Appends one maneuver per whole record of the body (records in route order, little-endian; a
    // trailing part shorter than a record is ignored) and marks the list built; the list is not cleared
    // first. Nothing past length is read; names are kept to 47 characters and terminated.
    void LoadSegments(const uint8_t* body, size_t length);
    // The writer of those records (a server's side): the maneuvers from the first, one whole record each,
    // while they fit; the bytes written. Names are cut to 47 characters; times round to the record's
    // hundredths.
    size_t WriteSegments(uint8_t* out, size_t capacity) const;
    // The same, by the name the guidance handler of the messages uses.
    void SetSegments(const uint8_t* body, size_t length) { LoadSegments(body, length); }

    // ---- the vehicle's place along the list ----
    // A position on the route: the link, whether it is driven along its stored direction, and how far
    // along it the vehicle is from the end at which it entered (0 to 1; clamped).
    struct RoutePosition {
        uint32_t gridId = 0;
        uint16_t link = 0;
        bool forward = true;
        double fraction = 0;
    };
    // The distances ahead of LocatePosition, in the unit of User Settings\DistUnits at the call.
    struct DistancesAhead {
        double toHeadingEnd = 0;     // D1: the rest of the current instruction
        double toNextHeadingEnd = 0; // D2: to the end of the next instruction
        double toFirstLegEnd = 0;    // D3: to the end of the first leg
        double toStop = 0;           // D4: to the next stop
        double toRouteChange = 0;    // D5: to the next maneuver that changes the route number
    };
    // The rest of maneuver k from the position: 1 with the distance and time (thousandths of an hour)
    // when the position lies on one of its segments, else 0 (both 0). A maneuver whose leg or segments do
    // not exist (one received from outside) is never matched.
    int MeasureToManeuverEnd(int32_t k, const RoutePosition& at, double* distance, double* time) const;
    // Finds the position on maneuver *index or a later one and measures what lies ahead of it: 1 with
    // *index the maneuver found, the distances, the time to the next stop and the next route number
    // (number, text of up to 4 bytes and a terminator (routeText may be null), low byte of its country);
    // 0 when the position lies on none of them, *index then unchanged and D1 0.
    int LocatePosition(const RoutePosition& at, DistancesAhead* ahead, int32_t* index, double* time,
                       uint32_t* routeNumber, char* routeText, int32_t* country) const;

    // ---- turn analysis, merging and completion (TurnAnalysis.cpp, ManeuverMerging.cpp) ----
    // What one decision of MergeManeuvers found: the last maneuver merged (the first one itself when
    // nothing is merged), whether the turn after them is recomputed from the link headings, whether
    // the survivor takes the last one's name, and whether the short middle one goes into the third.
    struct MergeDecision {
        uint32_t last = 0;
        bool recompute = false;
        bool takeName = false;
        bool absorbBackwards = false;
    };
    // The six rules, each tried for maneuver a in this order by DecideMerge; true when it applies.
    bool RuleSameNameRun(uint32_t a, MergeDecision& d) const;
    bool RuleShortFollowUp(uint32_t a, MergeDecision& d) const;
    bool RuleJog(uint32_t a, MergeDecision& d) const;
    bool RuleNameChangeOnTheWay(uint32_t a, MergeDecision& d) const;
    bool RuleNamelessConnector(uint32_t a, MergeDecision& d) const;
    // A stretch too short to be driven as an instruction (a junction drawn as two nodes a few metres
    // apart) goes into the maneuver after it, whose turn is then the whole move; a start of no length
    // takes in the maneuver after it, with its road.
    bool RuleNegligibleStretch(uint32_t a, MergeDecision& d) const;
    bool DecideMerge(uint32_t a, MergeDecision& d) const;
    void ApplyMerge(uint32_t a, const MergeDecision& d);
    // Merges the maneuvers from start on that are not worth an instruction of their own (distances
    // still in thousandths of a mile).
    void MergeManeuvers(uint32_t start);
    // Distances from start on times factor (maneuvers rounded half away from zero, links not).
    void ScaleDistances(uint32_t start, double factor);
    // Compass directions of the maneuvers from start on that have none.
    void DeriveDirections(uint32_t start);
    // The direction of a maneuver from its geometry, or for a numbered road of the North American
    // numbering (countryFour) from the parity of its number.
    static uint8_t DirectionOf(const Maneuver& m, bool countryFour);
    void CompleteRoundabouts(uint32_t start);
    void FillMissingTurnCodes(uint32_t start);
    // The exits of the roundabout driven on maneuver k, the one taken included; 0 when none is found.
    uint8_t CountRoundaboutExits(uint32_t k) const;
    int SetRoundaboutTurn(uint32_t k);
    void SetTurnBetween(uint32_t a, uint32_t b, uint32_t k, bool ends);
    void SetTurnFromPoints(uint32_t k, RoutePoint p1, RoutePoint p2, RoutePoint p3, int32_t kind);
    // The turn of maneuver b from the headings of maneuver a's last link and b's first link.
    void RecomputeTurnAfter(uint32_t a, uint32_t b);
    // turnText of the maneuver's turn code in the trip's language.
    void SetTurnName(Maneuver& m) const;
    static bool IsSignificantBranch(const Maneuver& m, uint8_t branchClass, uint8_t code, int32_t category);
    // The off-network stretches of a leg: the whole leg, or the snap distance of one of its stops.
    void AddLocalLeg(RouteLeg& leg, int32_t legIndex, double& breakClock);
    void AddLocalEnd(RouteLeg& leg, int32_t legIndex, bool atStart, double& breakClock);
    // The break interval of the trip in thousandths of an hour (0: no breaks).
    double BreakInterval() const;
    // Cuts current where the break clock passes the interval, as often as it does: each part that
    // ends at a break is appended (unless it is already in the list, inList), and current becomes the
    // continuation (reason bits 0x200) that the caller appends later.
    void SplitForBreaks(int32_t legIndex, Maneuver*& current, bool& inList, uint32_t gridId, uint16_t link,
                        double& breakClock);
    // Deletes maneuver index and closes the gap.
    void RemoveAt(uint32_t index) { m_maneuvers.RemoveAt(index); }

    // ---- the parts the list is built with ----
    CTrip* Trip() const { return m_trip; }
    Language* LanguageObject() const;
    region::RouteCoder* Coder() const { return m_coder; }
    int32_t RegionCode() const { return m_regionCode; }
    CDynArray<RestrictedLink>& RestrictedLinks() { return m_restricted; }
    const CDynArray<RestrictedLink>& RestrictedLinks() const { return m_restricted; }

    uint8_t condensed = 0;
    uint8_t bracketSuppression = 0;
    uint8_t built = 0; // loaded from an outside route

private:
    CTrip* m_trip;
    OwnedPtrArray<Maneuver> m_maneuvers{kGrowBy};
    region::RouteCoder* m_coder = nullptr;
    int32_t m_regionCode = 0;
    CDynArray<RestrictedLink> m_restricted{kRestrictedGrowBy};
    double m_breakClock = 0; // on-duty time since the last driver break, thousandths of an hour
};

// The road identity of a link: its "Name Info" row of the name in the current language. 0 (and the
// identity with no name, the rest as described there) for grid id -1 or a grid without names.
int GetRoadIdentity(NameInfoRecord& out, uint32_t gridId, uint16_t link);
// As above with the grid already open (the turn analysis holds it for every segment).
int GetRoadIdentity(NameInfoRecord& out, const GridRef& grid, uint16_t link);
// The road identity nobody has: no name, no words, no phoneme.
NameInfoRecord NoRoadIdentity();
// The pronunciation text of the link's name (at most capacity characters) when the name is in the
// current language; out is left as it is otherwise.
void GetRoadNamePhoneme(uint32_t gridId, uint16_t link, char* out, int32_t capacity);
// Removes repeated route numbers (their texts stay) and orders the three values by number part, empty
// ones last; n becomes the number of non-empty values. Nothing for n <= 1 or a first number part
// below 10000. Texts move with their values.
constexpr int32_t kRouteTextBytes = 5;
void SortRouteNumbers(int32_t& n, uint32_t values[3], char texts[3][kRouteTextBytes]);

// Turn analysis and merging: the points and bounds a maneuver receives from the leg's shape points
// first..last (of count); with roundabout set on a roundabout maneuver also its approach and exit points.
void SetManeuverGeometry(Maneuver& m, const RoutePoint* points, uint32_t first, uint32_t last, uint32_t count,
                         bool roundabout);
