// Map matching: which directed segment of which road link a GPS position lies on. Unlike snapping
// (NearestLink.h), which ranks links by distance alone, matching scores directed segments by how well
// their direction agrees with the vehicle's heading, how near they are, and two marks the caller sets
// (the route, and a second mark of guidance's own), with the weights of MatchParams.h, and then picks
// among the best three by rules that favour the route, a plausible heading and a short overshoot.
//
// Steps: Link_CollectMatchCandidates gathers the segments of the links near the position on every
// level (Link_AddSegmentCandidates turns one link's polyline into candidates), Link_ChooseMatch scores
// them and chooses; Link_MatchPosition does all of it for one position. Link_HeadingAgreement is the
// geometric step they share.
//
// The previous fix is guidance's position record (gpsdata/PositionFix.h, used as a plain record): its
// match holds the grid, point and heading of the last match.
//
// Threads: every call runs on its caller's thread; the candidate array is the caller's. Grids come
// through NearestLinkSources (the Grid module's when its members are null).
//
// Failure: nothing near (or a position outside the world) gives no candidates and a score of -1.0; a
// candidate that cannot be stored is dropped; a grid without Link Base is counted and passed over.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "gpsdata/PositionFix.h"
#include "grid/GridIndex.h"
#include "grid/GridRef.h"
#include "link/MatchParams.h"
#include "link/NearestLink.h"

// One directed segment of a link, with its scores once Link_ChooseMatch has run. A collected one is
// built from its prepared grid's record of the link (MatchGrids.h) and the segment's own fields.
struct MatchCandidate {
    GeoPoint start;    // first point in the direction of travel
    GeoPoint end;      // second point
    int32_t segment;   // index in the link's polyline, 0 from the from node
    int32_t direction; // 1 along the link (point i to i + 1), 0 against it
    // Measured once with the grid the candidate came from, when `measured` is set: the segment's angle
    // and its length in metres, which the choice would otherwise work out for every candidate again.
    double segmentAngle;
    double segmentMetres;
    uint32_t length; // great-circle miles x 1200, truncated
    int32_t grid;    // the link-geometry grid (layer 1 on levels 1-3)
    uint16_t link;
    uint8_t jurisdiction; // Link Jurisdiction byte 0
    uint8_t named;        // a name count, or a route number
    int32_t roadClass;    // high nibble of Link Base byte 4
    int32_t form;         // Link Base byte 5 >> 5
    uint8_t routeMark;    // bit 2 of the caller's marks
    uint8_t secondMark;   // bit 1 of the caller's marks
    uint8_t measured;
    float score;
    float headingScore;
    float distanceScore;
    float routeScore;
    float markScore;
    float distance;         // planar micro-degrees from the position to the segment
    int32_t overshoot;      // metres the position's projection falls beyond the segment (0 inside)
    float angle;            // radians, counter-clockwise from east
    float headingAgreement; // cosine of heading against segment (1.4 under the slow rule)
};

class MatchGrid;
struct MatchWalkLink;

// The candidates of one fix. The collection lists every segment of every link it meets, but a record is
// built only when something reads it (operator[], Data()): the choice bounds a link by its box before
// it builds the link's records, and most of a fix's candidates are never read whole. A record, once
// built, is the candidate (what a caller writes there stays); the accessors below read or mark one
// without building it. Until a choice has run, a record built later has every score field 0; after it,
// an unbuilt candidate is one the choice did not score, and its record comes with the score
// MapMatch::kNotScored and its other score fields 0.
//
// The array keeps a reference on each prepared grid its unbuilt candidates come from until it is
// emptied. Threads: one thread at a time, reading included (reading builds).
class MatchCandidateArray {
public:
    static constexpr uint32_t kGrowBy = 40;
    static constexpr uint32_t kFailed = CDynArray<MatchCandidate>::kFailed;
    static constexpr uint32_t kNoRun = 0xFFFFFFFFu;

    MatchCandidateArray();
    // A copy holds every record built, and no grid.
    MatchCandidateArray(const MatchCandidateArray& source);
    MatchCandidateArray& operator=(const MatchCandidateArray& source);
    ~MatchCandidateArray();

    uint32_t Count() const { return m_flags.Count(); }
    // The record, built on first read (out of range: a zero record, as CDynArray gives).
    MatchCandidate& operator[](uint32_t i) { return Built(i); }
    const MatchCandidate& operator[](uint32_t i) const { return Built(i); }
    // Every record built.
    MatchCandidate* Data();
    const MatchCandidate* Data() const;
    // As CDynArray's: the new count, or kFailed.
    uint32_t Append(const MatchCandidate& c) { return Append(&c, 1); }
    uint32_t Append(const MatchCandidate* source, uint32_t k);
    // The index, or kFailed; every record is built first.
    uint32_t Insert(const MatchCandidate* source, uint32_t index, uint32_t k);
    // Fewer keeps the first n; more adds zero records. 1, or 0 when memory ran out.
    int SetCount(uint32_t n);

    // Read or marked without building the record.
    int32_t GridOf(uint32_t i) const;
    uint16_t LinkOf(uint32_t i) const;
    int32_t SegmentOf(uint32_t i) const;
    int32_t DirectionOf(uint32_t i) const;
    void SetRouteMark(uint32_t i, uint8_t on);
    void SetSecondMark(uint32_t i, uint8_t on);

    // For the collection and the choice (MapMatch.cpp). A candidate's flags:
    static constexpr uint8_t kBuilt = 1;     // its record is the candidate
    static constexpr uint8_t kOwnRecord = 2; // a caller's record, of no run (built too)
    static constexpr uint8_t kRouteFlag = 4; // the marks of an unbuilt one
    static constexpr uint8_t kSecondFlag = 8;
    // The candidates of one prepared link: its segments, along then against each where both.
    struct Run {
        const MatchGrid* grid;
        uint32_t walk;  // the link's walk position in the grid
        uint32_t first; // its first candidate
        uint32_t count;
        GridRect box;      // of the link's polyline
        double squared;    // from the array's point to the box (MeasureRuns)
        uint32_t nextNear; // the next run of its distance class (kNoRun after the last)
        uint8_t marks;     // a bound: every mark set on an unbuilt one (MapMatch::kRouteMark, kSecondMark)
        uint8_t built;     // 1: some of its records are built, kRunBuilt: all
        uint8_t fast;      // road class below 5
        uint8_t both;      // each segment along, then against; else only `direction`
        uint8_t direction; // 1 along, 0 against
    };
    // The point the links' box distances are measured from, before the first link is added.
    void CollectAt(GeoPoint point);
    // Measures them from the position, unless it is that point already.
    void MeasureRuns(GeoPoint position);
    // The bitwise or of every box corner's Reach (MapMatch.cpp).
    uint32_t BoxReach() const { return m_boxReach; }
    // Whether the list is as collected: no record built, none of a caller's, none cut off.
    bool AsCollected() const { return m_asCollected; }
    // The runs of the links whose boxes lie nearest the point, nearest first (kNoRun past the last).
    static constexpr int kNearestRuns = 1;
    const uint32_t* NearestRuns() const { return m_nearestRuns; }
    // The runs by distance class: class 0 holds the boxes at squared distance below 1, class c > 0 those
    // from 2^(c - 1) on to 2^c (the last class everything beyond). False when runs were cut off and the
    // lists no longer hold.
    static constexpr int kDistanceClasses = 64;
    bool HasDistanceClasses() const { return m_classesHold; }
    uint32_t FirstOfClass(int c) const { return m_classHeads[c]; }
    // The segments of a prepared link (w: its walk entry at that position) in the directions given;
    // false when they could not be stored.
    bool AddLink(MatchGrid* grid, uint32_t walk, const MatchWalkLink& w, bool along, bool against);
    uint32_t RunCount() const { return m_runs.Count(); }
    const Run& RunAt(uint32_t r) const { return m_runs.AtOrDefault(r); }
    uint8_t FlagsAt(uint32_t i) const { return m_flags.AtOrDefault(i); }
    // Whether a caller's record stands among the candidates.
    bool HasOwnRecords() const { return m_ownRecords; }
    static constexpr uint8_t kRunBuilt = 2;
    // Builds the records of one run; one record of run r.
    void BuildRun(uint32_t r);
    void BuildIn(uint32_t r, uint32_t i);
    // The polyline of run r's link: segment i from point i to i + 1.
    const GeoPoint* RunPoints(uint32_t r) const;
    // Whether candidate i is the same segment as i - 1 the other way (read without building).
    bool TwinOfPrevious(uint32_t i) const;
    // From now on an unbuilt record is one the choice did not score.
    void MarkChosen();
    // The records as they stand, built or not: the choice reads only those it built.
    MatchCandidate* Records() { return m_records.Data(); }

private:
    // A mark on the built record's field, or on the candidate's flag and its run's marks.
    void SetMark(uint32_t i, uint8_t on, uint8_t MatchCandidate::*field, uint8_t flag, uint8_t runMark);
    MatchCandidate& Built(uint32_t i) const;
    // The run of an unbuilt candidate (kNoRun for none).
    uint32_t RunOf(uint32_t i) const;
    void BuildAt(uint32_t i, uint32_t r) const;
    void BuildAll() const;
    void DropRuns();
    // A reference on the grid, once (a grid's links come one after another).
    bool Hold(MatchGrid* grid) {
        return (m_grids.Count() != 0 && m_grids.Data()[m_grids.Count() - 1] == grid) || HoldNew(grid);
    }
    bool HoldNew(MatchGrid* grid);
    static constexpr uint32_t kFlagSlack = 16; // AddLink clears flags in 8-byte words

    mutable CDynArray<MatchCandidate> m_records; // one per candidate; unbuilt ones are not yet written
    mutable CDynArray<uint8_t> m_flags;
    mutable CDynArray<Run> m_runs;
    CDynArray<MatchGrid*> m_grids;  // one reference each
    mutable uint32_t m_lastRun = 0; // where the last look-up found its run
    bool m_ownRecords = false;
    GeoPoint m_point{0, 0};
    uint32_t m_boxReach = 0;
    mutable bool m_asCollected = true;
    uint32_t m_nearestRuns[kNearestRuns];
    double m_nearestSquared[kNearestRuns];
    uint32_t m_classHeads[kDistanceClasses];
    bool m_classesHold = true;
    void ClearNearest();
    void OfferNearest(uint32_t r, double squared);
    float m_unbuiltScore = 0.0f;
};

namespace MapMatch {
// Direction bits of Link_AddSegmentCandidates.
constexpr uint32_t kAlong = 1;
constexpr uint32_t kAgainst = 2;
// Marks.
constexpr uint32_t kSecondMark = 1;
constexpr uint32_t kRouteMark = 2;
// Link_MatchPosition's direction byte.
constexpr uint8_t kDirectionAlong = 1;
constexpr uint8_t kDirectionAgainst = 2;
constexpr uint8_t kDirectionOther = 3;
// Link_HeadingAgreement's answer for an undefined angle (a heading that is not a number).
constexpr double kNoAgreement = -100.0;
constexpr float kNoScore = -1.0f;
// The score of a candidate Link_ChooseMatch did not score: it could not be among the best three.
constexpr float kNotScored = -10000.0f;
// Link_CollectMatchCandidates when no grid was listed at any level.
constexpr int kNoGridListed = -1;
} // namespace MapMatch

// The direction of a segment, radians counter-clockwise from east: +-pi/2 when its ends share x (north
// and zero length +pi/2), else atan2 with the longitude step shortened by the start's latitude.
double Link_SegmentAngle(GeoPoint start, GeoPoint end);

// The cosine of the angle between the heading (compass degrees) and the segment, or kNoAgreement
// (outputs untouched); else *out = 0 and *angle = the segment's angle.
double Link_HeadingAgreement(const MatchCandidate& segment, double heading, int32_t* out, float* angle);

// Candidates for every segment of the polyline: direction bits 1 along, 2 against (both with
// bothDirections); marks bit 1 second mark, bit 2 route mark; insertAt below 0 appends, else every
// record goes in at that index (so later ones come first). The link's attributes come from its grid.
void Link_AddSegmentCandidates(MatchCandidateArray& candidates, uint32_t gridId, uint16_t link,
                               uint32_t directionBits, const GeoPoint* polyline, uint32_t pointCount,
                               const GridRef& grid, uint32_t marks, int32_t insertAt, bool bothDirections);

// Empties candidates and lists in them the segments of the links near the point, level by level (their
// records built when read, MatchCandidateArray);
// gridList adds grids the caller wants searched (its first id's level decides which level takes
// them), the previous fix its own grid. *box gets the last box used. The count of grids searched that
// had no Link Base, or MapMatch::kNoGridListed.
int Link_CollectMatchCandidates(GeoPoint point, const MatchParams& params, int32_t ignored,
                                const PositionFix* previous, MatchCandidateArray& candidates, GridRect* box,
                                const CDynArray<uint32_t>& gridList, bool bothDirections,
                                const NearestLinkSources& sources = {});

// Scores the candidates (their score fields are written) and answers the chosen one's index, or -1;
// *runnerUp the next best without the second mark, or -1. Of more than three candidates, one whose
// score cannot reach the best three (bounded by its marks, the largest heading term and the distance
// term at its segment's box) is not scored: its score is MapMatch::kNotScored and its other score fields
// stay as they were. The best three, and so the choice, are those of scoring every candidate.
int32_t Link_ChooseMatch(const PositionFix& fix, const PositionFix* previous, MatchCandidateArray& candidates,
                         int32_t* runnerUp, const MatchParams& params, bool restrictCoarse, bool slowRule,
                         bool fastRule, bool reduced);

// One position matched: the point on the chosen link ((0, 0) when none), its grid, link, position
// along it (0-10000) and direction byte; the score, or -1.0 (the other outputs then unwritten).
float Link_MatchPosition(int32_t x, int32_t y, double heading, double speed, GeoPoint* point,
                         uint32_t* gridId, uint16_t* link, uint16_t* percent, uint8_t* direction,
                         int32_t ignored, bool bothDirections, const NearestLinkSources& sources = {});
