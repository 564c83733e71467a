#include "trip/route/RouteGraph.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

#include "config/DataSetInfo.h"
#include "data/DataVersion.h"
#include "grid/GridBytes.h"
#include "grid/GridId.h"
#include "grid/M2MCoreLinkRecord.h"
#include "grid/M2MLinkRecord.h"
#include "grid/TurnDataRecord.h"
#include "trip/route/TurnCodes.h"

namespace {

// The four road-class counters of a junction node, one byte each (saturating).
constexpr uint32_t kClassCounters = 4;
constexpr uint32_t kOnes = 0;   // ends of class 1
constexpr uint32_t kSevens = 1; // ends of class 7
constexpr uint32_t kThrees = 2; // ends of class 3 or 4
constexpr uint32_t kOthers = 3; // ends of any class but 1 and 7
constexpr uint8_t kCounterMax = 255;
constexpr uint32_t kRoadClasses = 16;

// Road classes the junction rules single out.
constexpr uint8_t kClassMotorway = 1;
constexpr uint8_t kClassRamp = 7;
constexpr uint8_t kClassLocal = 8;
constexpr uint8_t kClassAboveMajor = 2; // classes above this one are below the two major classes
constexpr uint8_t kClassMinorLimit = 4; // classes below this one are major roads for the U-turn rule
constexpr uint16_t kHalfTurnDegrees = 180;
constexpr uint16_t kFullTurnDegrees = 360;

// Turn Data rows that forbid a turn for every vehicle at all times.
constexpr uint16_t kEveryVehicle = 0x313F;

// What an end of each road class adds to a junction's four counters read as one little-endian word,
// so that every end is counted without a jump on its class.
struct ClassCounts {
    uint32_t add[kRoadClasses];
    constexpr ClassCounts() : add{} {
        for (uint32_t c = 0; c < kRoadClasses; ++c) {
            const uint32_t bits[kClassCounters] = {c == kClassMotorway, c == kClassRamp, c == 3 || c == 4,
                                                   c != kClassMotorway && c != kClassRamp};
            for (uint32_t k = 0; k < kClassCounters; ++k)
                add[c] |= bits[k] << (8 * k);
        }
    }
};
constexpr ClassCounts kClassCounts;

void Count(uint8_t* counters, uint8_t roadClass) {
    static_assert(kCounterMax == 0xFF, "a full counter is a byte of ones");
    const uint32_t c = LoadU32(counters);
    // Saturating: a counter of eight ones (its low seven and its top bit) takes nothing.
    const uint32_t full = ((c & 0x7F7F7F7Fu) + 0x01010101u) & c & 0x80808080u;
    StoreU32(counters, c + (kClassCounts.add[roadClass % kRoadClasses] & ~(full >> 7)));
}

// The link ends at every node: for node n, entries[start[n] .. start[n + 1]) are first the links whose
// node a is n, then those whose node b is n, each group in link order. An entry is the directed link
// that leaves n along the link: l for a link leaving from its node a, E + l from its node b. Each link
// end is named by its link and side (fromB: left from its node b): open(l, fromB) tells whether the
// graph lets a move leave by it (only those are entered, so that the moves out of a junction are read
// from it without a look at links they may not take), place(i, l, fromB) where it was entered, for
// arrays the caller keeps beside the entries, and shut(l, fromB) that it was left out. The side is
// named where it is known rather than found again from a directed link's number, so that no test on it
// is left once compiled.
// One array of entries and one of starts (placed without a second cursor array) touch fewer fresh
// pages than an index per end, which is what a large level's build pays for most.
struct NodeIndex {
    explicit NodeIndex(SearchMemory memory) : start(memory), entries(memory) {}
    SearchArray<int32_t> start; // node count + 2; the last one is working room
    SearchArray<int32_t> entries;

    // What a caller may gather beside the index in its passes, so that it needs none of its own over
    // the links: Link(l) is asked of every link as the entries are counted, Node(n, entries) of every
    // node with its entry count, End(l, fromB) of every link end as it is entered (or shut).
    struct NoExtras {
        void Link(int32_t) {}
        void Node(int32_t, int32_t) {}
        void End(int32_t, bool) {}
    };

    template <class Open, class Place, class Shut>
    bool Build(const BuilderLink* all, int32_t linkCount, int32_t nodeCount, Open open, Place place,
               Shut shut) {
        NoExtras none;
        return Build(all, linkCount, nodeCount, open, place, shut, none);
    }
    template <class Open, class Place, class Shut, class Extras>
    bool Build(const BuilderLink* all, int32_t linkCount, int32_t nodeCount, Open open, Place place,
               Shut shut, Extras& extras) {
        if (!start.Resize(size_t(nodeCount) + 2) || !entries.ResizeForOverwrite(2 * size_t(linkCount)))
            return false;
        int32_t* s = start.Data();
        for (int32_t l = 0; l < linkCount; ++l) {
            s[size_t(all[l].nodeA) + 2] += open(l, false) ? 1 : 0;
            s[size_t(all[l].nodeB) + 2] += open(l, true) ? 1 : 0;
            extras.Link(l);
        }
        for (size_t n = 2; n < size_t(nodeCount) + 2; ++n) {
            extras.Node(int32_t(n - 2), s[n]);
            s[n] += s[n - 1];
        }
        // s[n + 1] is the next free entry of node n; once every entry is placed it is the end of n,
        // that is the start of n + 1, and s[0] stays 0.
        int32_t* e = entries.Data();
        auto enter = [&](int32_t node, int32_t l, bool fromB) {
            const int32_t i = s[size_t(node) + 1]++;
            e[i] = fromB ? linkCount + l : l;
            place(i, l, fromB);
        };
        for (int32_t l = 0; l < linkCount; ++l) {
            if (open(l, false))
                enter(all[l].nodeA, l, false);
            else
                shut(l, false);
            extras.End(l, false);
        }
        for (int32_t l = 0; l < linkCount; ++l) {
            if (open(l, true))
                enter(all[l].nodeB, l, true);
            else
                shut(l, true);
            extras.End(l, true);
        }
        return true;
    }
};

// The first and last M2M CoreLink rows of monument links, re-bound only when the grid changes.
class MonumentCoreRows {
public:
    MonumentCoreRows(const BuilderLinkRef* refs, TripGridOpener opener) : m_refs(refs), m_opener(opener) {}

    // The road link a monument link starts (last false) or ends (last true) on; false when it has none.
    bool Row(int32_t link, bool last, M2MCoreLinkRecord* out) {
        const BuilderLinkRef& ref = m_refs[link];
        Bind(Layer1GridOf(ref.gridId));
        const M2MLinkRecord m = m_m2m.Get(ref.row);
        if (m.coreLinkCount == 0) return false;
        const uint64_t row = uint64_t(m.firstCoreLink) + (last ? m.coreLinkCount - 1 : 0);
        if (row >= m_core.RecordCount()) return false;
        *out = m_core.Get(int32_t(row));
        return true;
    }

private:
    void Bind(uint32_t gridId) {
        if (m_bound && gridId == m_gridId) return;
        GridRef grid;
        m_opener(gridId, grid);
        m_m2m.Reset();
        m_core.Reset();
        grid.BindTable(m_m2m);
        grid.BindTable(m_core);
        m_gridId = gridId;
        m_bound = true;
    }

    const BuilderLinkRef* m_refs;
    TripGridOpener m_opener;
    M2MLinkView m_m2m;
    M2MCoreLinkView m_core;
    uint32_t m_gridId = 0;
    bool m_bound = false;
};

struct Junction {
    bool check = false;
    bool override = false;
    bool rampMarks = false;
};

Junction JunctionSwitches(const uint8_t* c, bool vendorRules, bool border) {
    Junction j;
    if (!vendorRules) return j;
    const uint8_t ones = c[kOnes], sevens = c[kSevens], threes = c[kThrees], others = c[kOthers];
    if (sevens > 0 && ones > 0) {
        j.check = true;
        if (ones == 1 && others == 1 && threes == 1) {
            j.check = border;
            j.override = j.rampMarks = border;
        }
    } else if (ones >= 2 && others > 0) {
        j.check = true;
        j.override = j.rampMarks = others == 1 || others == threes;
    } else if (ones == 1 && border) {
        j.check = j.override = j.rampMarks = true;
    }
    return j;
}

// A major road met by a lesser one that is not a ramp.
bool MajorMeetsLesser(uint8_t major, uint8_t other, uint8_t majorClass) {
    return major == majorClass && other > kClassAboveMajor && other != kClassRamp;
}

bool ForbiddenAtCheckedJunction(uint8_t cIn, uint8_t cOut) {
    return MajorMeetsLesser(cIn, cOut, kClassMotorway) || MajorMeetsLesser(cOut, cIn, kClassMotorway) ||
           MajorMeetsLesser(cIn, cOut, kClassRamp) || MajorMeetsLesser(cOut, cIn, kClassRamp);
}

uint8_t ReplaceSharpAndAround(uint8_t code) {
    if (code == kTurnSharpLeft || code == kTurnSharpRight) return kTurnMarked;
    if (code == kTurnAround) return kTurnNotAllowed;
    return code;
}

// A heading turned round, modulo a full turn: Link Angle headings lie below 2 * 256 degrees, so one
// subtraction or addition gives the remainder.
int32_t TurnedRound(int32_t heading) {
    return heading >= kHalfTurnDegrees ? heading - kHalfTurnDegrees : heading + kHalfTurnDegrees;
}

// The heading of a link driven one way as it arrives at its far end, and as it leaves its near end.
int32_t ArrivingHeading(const BuilderLink& l, bool aToB) {
    return aToB ? l.angleB : TurnedRound(l.angleA);
}
int32_t LeavingHeading(const BuilderLink& l, bool aToB) {
    return aToB ? l.angleA : TurnedRound(l.angleB);
}

// A junction's switches as one of four rule sets, the index of the kind table.
constexpr uint8_t kJunctionForbids = 0x01;   // motorways and ramps may not meet lesser roads
constexpr uint8_t kJunctionRampMarks = 0x02; // moves between a motorway and a lesser road are marked
constexpr uint32_t kJunctionModes = 4;
// The direction standing for a move back onto the link it arrived on: the angle table never answers it.
constexpr uint8_t kSameLinkMove = kTurnAround;
// Directions of their own for a turn in the angle classifier's turn-around range between two links,
// codes no turn direction is.
constexpr uint8_t kHairpinLeft = 12;
constexpr uint8_t kHairpinRight = 13;

uint8_t JunctionMode(const uint8_t* counters, bool vendorRules, bool border) {
    const Junction j = JunctionSwitches(counters, vendorRules, border);
    return uint8_t((j.check && !j.override ? kJunctionForbids : 0) | (j.rampMarks ? kJunctionRampMarks : 0));
}

// Step 5: the direction of a move between two links turning by turn degrees (leaving heading less
// arriving one), unmarked.
uint8_t AngleDirection(int32_t turn, bool narrowStraight) {
    const uint8_t code =
        ClassifyTurnAngle(0, turn, 0, narrowStraight ? kTurnAngleNarrowStraight : kTurnAngleDefault);
    // Turning the car round is a move back onto the link it arrived on. Between two links, the
    // angle classifier's turn-around range is an acute turn: a hairpin bend of a road split at a
    // junction on its apex, or a street leaving at a sharp angle. Priced as turning round (and
    // forbidden between major roads) it cut roads off that every driver takes.
    if (code != kTurnAround) return code;
    const int32_t d = (turn + kFullTurnDegrees) % kFullTurnDegrees;
    return d <= kHalfTurnDegrees ? kHairpinLeft : kHairpinRight;
}

// A hairpin is priced as the sharp turn on its side, except where a ramp meets a road: there it
// stands for turning back onto the other carriageway and stays marked.
uint8_t SideOfHairpin(uint8_t direction) {
    if (direction == kHairpinLeft) return kTurnSharpLeft;
    if (direction == kHairpinRight) return kTurnSharpRight;
    return direction;
}

// The rest of the classification of a move in a direction of AngleDirection (kSameLinkMove for one
// back onto its own link) from class cIn to class cOut at a junction of the mode given.
uint8_t FinishMove(uint8_t direction, uint8_t cIn, uint8_t cOut, uint8_t mode) {
    if ((mode & kJunctionForbids) && ForbiddenAtCheckedJunction(cIn, cOut)) return kTurnNotAllowed;
    const bool ramp = (mode & kJunctionRampMarks) && (MajorMeetsLesser(cIn, cOut, kClassMotorway) ||
                                                      MajorMeetsLesser(cOut, cIn, kClassMotorway));
    const bool hairpin = direction == kHairpinLeft || direction == kHairpinRight;
    direction = SideOfHairpin(direction);
    uint8_t code;
    if (direction == kSameLinkMove) {
        code = kTurnAround;
    } else {
        code = uint8_t(direction + (ramp ? kTurnMarked : 0));
        auto minor = [](uint8_t c) { return c == 3 || c == 4; };
        const bool motorwayAndMinor =
            (cIn == kClassMotorway && minor(cOut)) || (cOut == kClassMotorway && minor(cIn));
        if (ramp && motorwayAndMinor &&
            (direction == kTurnStraight || direction == kTurnKeepRight || direction == kTurnKeepLeft))
            code = uint8_t(code & ~kTurnMarked);
    }
    // A sharp turn off or onto a ramp is a junction's ordinary move on roads whose junctions are
    // where they join (a slip road ending on a street at 130 degrees), priced as a sharp turn; marked,
    // it cost as much as 50 miles of road, and routes drove on to the next exit and back.
    if ((cIn == kClassRamp || cOut == kClassRamp) && (hairpin || code == kTurnAround))
        code = ReplaceSharpAndAround(code);
    if (cIn < kClassMinorLimit && cOut < kClassMinorLimit) code = ReplaceSharpAndAround(code);
    if (cOut < cIn && cIn != kClassRamp) code = uint8_t(code + kTurnToLowerClass);
    if (cIn != cOut && cOut == kClassLocal && code != kTurnNotAllowed) code = uint8_t(code + kTurnOntoLocal);
    return code;
}

// Every move's kind is one of these tables' entries: a turn code by half the turn, then a kind by
// junction mode, the two classes and turn code, one set for each level direction (made when a level
// of that direction is first built). A turn code is the direction of the turn or, where leaving a
// ramp onto another road (narrower straight) gives another direction than the plain rule, a code of
// its own for that pair; kSameLinkMove stands for a move back onto its own link. Made once from the
// two steps above, so that a build reads two bytes a move instead of branching through them, and the
// classes alone choose between the ramp's rule and the plain one.
constexpr uint32_t kTurnCodes = kTurnDirectionMask + 1;
// Headings are even degrees, so a turn is too: half of it lies within this either way.
constexpr int32_t kMaxHalfTurn = 255;
constexpr int32_t kHalfTurnSpan = 2 * kMaxHalfTurn + 1;

struct MoveTables {
    uint8_t code[kHalfTurnSpan];
    // [mode][class at the junction of the directed link whose moves they are][the other end's
    // class][turn code]: arriving and leaving swap roles on a reversed level.
    uint8_t kind[kJunctionModes][kRoadClasses][kRoadClasses][kTurnCodes];

    explicit MoveTables(bool reversed) {
        // The plain and the ramp's direction of each code. A direction is its own code; a pair that
        // differs takes a code no direction is (seven directions and kSameLinkMove leave eight).
        uint8_t plain[kTurnCodes], ramp[kTurnCodes];
        bool taken[kTurnCodes] = {};
        for (uint32_t c = 0; c < kTurnCodes; ++c)
            plain[c] = ramp[c] = uint8_t(c);
        taken[kSameLinkMove] = true;
        for (int32_t half = -kMaxHalfTurn; half <= kMaxHalfTurn; ++half)
            taken[AngleDirection(2 * half, false)] = taken[AngleDirection(2 * half, true)] = true;
        for (int32_t half = -kMaxHalfTurn; half <= kMaxHalfTurn; ++half) {
            const uint8_t p = AngleDirection(2 * half, false), r = AngleDirection(2 * half, true);
            uint32_t c = p;
            if (p != r) {
                c = 0;
                while (c < kTurnCodes && (plain[c] != p || ramp[c] != r))
                    ++c;
                if (c == kTurnCodes) {
                    c = 0;
                    while (c + 1 < kTurnCodes && taken[c])
                        ++c;
                    taken[c] = true;
                    plain[c] = p;
                    ramp[c] = r;
                }
            }
            code[half + kMaxHalfTurn] = uint8_t(c);
        }
        for (uint32_t mode = 0; mode < kJunctionModes; ++mode)
            for (uint32_t own = 0; own < kRoadClasses; ++own)
                for (uint32_t other = 0; other < kRoadClasses; ++other)
                    for (uint32_t c = 0; c < kTurnCodes; ++c) {
                        const uint8_t cIn = uint8_t(reversed ? other : own);
                        const uint8_t cOut = uint8_t(reversed ? own : other);
                        const bool leavesRamp = cIn == kClassRamp && cOut != kClassRamp;
                        kind[mode][own][other][c] =
                            FinishMove(leavesRamp ? ramp[c] : plain[c], cIn, cOut, uint8_t(mode));
                    }
    }
};

template <bool kReversed> const MoveTables& Moves() {
    static const MoveTables tables(kReversed);
    return tables;
}

// Classes whose links allow no move back onto themselves.
constexpr uint32_t kNoSameLinkClasses = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 7);

// Whether a link end of each class bars the move back onto its link: on level 0 (those classes) and
// above it (every class). One byte a class, so that a link's two ends are read without shifts.
struct SameLinkBars {
    uint8_t barred[2][kRoadClasses];
    constexpr SameLinkBars() : barred{} {
        for (uint32_t c = 0; c < kRoadClasses; ++c) {
            barred[0][c] = 1;
            barred[1][c] = uint8_t((kNoSameLinkClasses >> c) & 1);
        }
    }
};
constexpr SameLinkBars kSameLinkBars;

// The moves back onto link l that its classes bar, of those its open ways (0 or 1 each) would take:
// each way open finds the other at its junction, and on a loop also itself.
uint32_t BarredSameLinkMoves(const BuilderLink& l, uint32_t aToB, uint32_t bToA, const uint8_t* barred) {
    if (!(barred[l.classA % kRoadClasses] | barred[l.classB % kRoadClasses])) return 0;
    const uint32_t loop = l.nodeA == l.nodeB;
    return aToB * (bToA + loop) + bToA * (aToB + loop);
}

// Beside each entry of the edge pass's node index, what a move onto its directed link (forward) or off
// its opposite (reversed) is classified by, so that the pass reads the ends of a junction one after the
// other rather than each end's link wherever it lies.
struct RoadEnd {
    // Half the heading (forward: leaving the junction along the link; reversed: arriving at it), turned
    // round on a reversed level, so that added to its start in the code table it is half the turn.
    uint8_t turnKey;
    uint8_t classRow; // the class at the junction's end of the link, times the turn codes
};

// The end of link l left from its node b (fromB) or its node a.
template <bool kReversed> RoadEnd RoadEndOf(const BuilderLink& l, bool fromB) {
    const bool aToB = !fromB;
    const int32_t half = (kReversed ? ArrivingHeading(l, !aToB) : LeavingHeading(l, aToB)) /
                         RouteGraphBuilder::kDegreesPerAngleUnit;
    return RoadEnd{uint8_t(kReversed ? kMaxHalfTurn - half : half),
                   uint8_t((aToB ? l.classA : l.classB) * kTurnCodes)};
}

// What the edge pass reads of a road level, and its arrays.
struct RoadEdgeInput {
    int32_t linkCount;
    const BuilderLink* links;
    const int32_t* starts;
    const int32_t* entries;
    const RoadEnd* ends;
    const uint8_t* modes; // a byte a node, or null: every junction of mode 0
    // 2 E + 1: first, for each directed link, the entry of its opposite at its junction (-1 for none);
    // then its offset, written by the pass in that place once read
    int32_t* offsets;
    bool level0;
    bool everyWayOpen; // pedestrian: every link is taken both ways
    uint8_t aToBBit;   // the direction bits that open a link a to b and b to a on this graph
    uint8_t bToABit;
};

// The edges (successor and kind) of the directed links driven a to b (kAToB) or b to a, in the order
// of the node index, from move at on, and their offsets; the next move's place. Reversed: an edge d -> e
// means e's opposite is driven into d's opposite. kModes: the junctions' modes are read (else all 0).
template <bool kReversed, bool kAToB, bool kModes>
int32_t FillRoadEdgeHalf(const RoadEdgeInput& in, uint32_t* edges, int32_t at) {
    const MoveTables& moves = Moves<kReversed>();
    const int32_t E = in.linkCount;
    const BuilderLink* links = in.links;
    const int32_t* entries = in.entries;
    const RoadEnd* ends = in.ends;
    const int32_t* starts = in.starts;
    const uint8_t* modes = in.modes;
    int32_t* offsets = in.offsets + (kAToB ? 0 : E);
    // Every bit set opens every link.
    const uint8_t everyWay = in.everyWayOpen ? 0xFF : 0;
    const uint8_t openBit = kAToB ? in.aToBBit : in.bToABit;
    const uint8_t* barred = kSameLinkBars.barred[in.level0];
    for (int32_t own = 0; own < E; ++own) {
        // The moves are written in directed link order, so each link's offset is where the ones
        // before it ended.
        const int32_t back = offsets[own];
        offsets[own] = at;
        const BuilderLink& ownLink = links[own];
        if (!((ownLink.directions | everyWay) & openBit)) continue;
        const int32_t junction = kAToB ? ownLink.nodeB : ownLink.nodeA;
        const uint8_t mode = kModes ? modes[junction] : 0;
        // Asked only where the link meets itself at its junction.
        auto sameLinkAllowed = [&] {
            return !(barred[ownLink.classA % kRoadClasses] | barred[ownLink.classB % kRoadClasses]);
        };
        // Forward: the link arrives driven kAToB. Reversed: it is the opposite of the link leaving,
        // which therefore leaves driven !kAToB. Either way its class is the one at the junction.
        const uint8_t ownClass = kAToB ? ownLink.classB : ownLink.classA;
        const int32_t ownHalf =
            (kReversed ? LeavingHeading(ownLink, !kAToB) : ArrivingHeading(ownLink, kAToB)) /
            RouteGraphBuilder::kDegreesPerAngleUnit;
        const uint8_t* codes = &moves.code[kReversed ? ownHalf : kMaxHalfTurn - ownHalf];
        const uint8_t* kindRow = &moves.kind[mode][ownClass][0][0];
        const int32_t first = starts[junction], end = starts[junction + 1];
        auto fill = [&](int32_t from, int32_t to) {
            for (int32_t i = from; i < to; ++i) {
                const RoadEnd other = ends[i];
                const uint8_t kind = kindRow[size_t(other.classRow) + codes[other.turnKey]];
                edges[at] = RouteGraph::EdgeOf(entries[i], kind);
                ++at;
            }
        };
        if (ownLink.nodeA == ownLink.nodeB) {
            // A loop's junction holds both of its ends, and a move onto either is one back onto it.
            const bool allowed = sameLinkAllowed();
            for (int32_t i = first; i < end; ++i) {
                const int32_t e = entries[i];
                const bool same = (e < E ? e : e - E) == own;
                if (same && !allowed) continue;
                const uint8_t code = same ? kSameLinkMove : codes[ends[i].turnKey];
                const uint8_t kind = kindRow[ends[i].classRow + code];
                edges[at] = RouteGraph::EdgeOf(e, kind);
                ++at;
            }
        } else if (back < 0) {
            fill(first, end);
        } else if (sameLinkAllowed()) {
            fill(first, end);
            uint32_t& sameLink = edges[at - (end - back)];
            const uint8_t kind = kindRow[ends[back].classRow + kSameLinkMove];
            sameLink = RouteGraph::EdgeOf(RouteGraph::EdgeTarget(sameLink), kind);
        } else {
            fill(first, back);
            fill(back + 1, end);
        }
    }
    return at;
}

// Every directed link's moves (the arrays taken at the size the moves were counted at).
template <bool kReversed, bool kModes> void FillRoadEdges(const RoadEdgeInput& in, uint32_t* edges) {
    const int32_t half = FillRoadEdgeHalf<kReversed, true, kModes>(in, edges, 0);
    const int32_t all = FillRoadEdgeHalf<kReversed, false, kModes>(in, edges, half);
    in.offsets[2 * size_t(in.linkCount)] = all;
}

} // namespace

RouteGraph::RouteGraph(SearchMemory memory) : m_memory(memory), m_edges(memory), m_offsets(memory) {}

bool RouteGraph::InstalledDataHasVendorRules() {
    // Every level's preparation asks, and reading the version texts takes some 16 000 instructions: the
    // answer is kept with the stamp it was read under (stamp + 1 above the answer's bit, 0 for none).
    // The stamp is taken before the texts, so a change meanwhile has them read again.
    static std::atomic<uint64_t> kept{0};
    const uint64_t stamp = uint64_t(DataSetInfo::ActiveVersionStamp()) + 1;
    const uint64_t known = kept.load(std::memory_order_relaxed);
    if (known >> 1 == stamp) return (known & 1) != 0;
    DataVersionInfo info;
    DataVersion::GetCurrent(info);
    const int32_t vendor = VendorCodeToEnum(info.parts[DataVersionInfo::kVendor]);
    const bool rules = vendor != DataVendor::kNavteq && vendor != DataVendor::kTeleAtlas;
    kept.store(stamp << 1 | uint64_t(rules), std::memory_order_relaxed);
    return rules;
}

void RouteGraph::SetFlags(uint8_t levelFlags) {
    SetFlags(levelFlags, InstalledDataHasVendorRules());
}

void RouteGraph::SetFlags(uint8_t levelFlags, bool vendorRules) {
    m_reversed = !(levelFlags & kLevelForward);
    m_vendorRules = vendorRules;
    m_monument = levelFlags & kLevelMonument;
    m_pedestrian = levelFlags & kLevelPedestrian;
}

void RouteGraph::FreeEdges() {
    m_edges.Free();
    m_offsets.Free();
    m_edgeCount = 0;
    m_shared.reset();
    m_edgesOwned = false;
}

uint32_t* RouteGraph::MutableEdges() {
    if (m_shared && !m_edgesOwned) {
        const SearchArray<uint32_t>& shared = m_shared->m_edges;
        if (!m_edges.ResizeForOverwrite(shared.Count())) return nullptr;
        if (shared.Count()) std::memcpy(m_edges.Data(), shared.Data(), shared.Count() * sizeof(uint32_t));
        m_edgesOwned = true;
    }
    return m_edges.Data();
}

int32_t RouteGraph::KindOf(int32_t from, int32_t to) const {
    if (from < 0 || from >= NodeCount()) return -1;
    const SearchArray<uint32_t>& edges = EdgeArray();
    for (int32_t i = FirstEdge(from); i < EndEdge(from); ++i)
        if (EdgeTarget(edges[size_t(i)]) == to) return EdgeKind(edges[size_t(i)]);
    return -1;
}

bool RouteGraph::Build(RouteGraphBuilder& builder) {
    if (m_reversed && !m_monument && !m_pedestrian && BuildFromTables(builder.Grids(), builder.Opener()))
        return true;
    return BuildFromBuilder(builder);
}

bool RouteGraph::BuildFromBuilder(RouteGraphBuilder& builder) {
    // A node beyond an edge word's successor bits could not be named.
    const int64_t nodes = int64_t(builder.LinkCount()) * (m_monument ? 1 : 2);
    if (builder.NodeCount() == 0 || builder.LinkCount() == 0 || nodes > kMaxNodes) return false;
    FreeEdges();
    m_linkCount = builder.LinkCount();
    if (m_monument) return BuildMonumentSuccessors(builder) != kBuildFailed;
    if (BuildRoadEdges(builder) == kBuildFailed) return false;
    if (!m_pedestrian) ApplyTurnRestrictions(builder.Grids(), builder.Opener());
    return true;
}

int32_t RouteGraph::BuildRoadEdges(const RouteGraphBuilder& builder) {
    const int32_t E = builder.LinkCount();
    const int32_t N = builder.NodeCount();
    const BuilderLink* links = builder.Links();
    const BuilderNode* nodes = builder.Nodes();
    // A link driven one way needs the bit of that way on a forward graph, the other on a reversed one;
    // a pedestrian takes every link both ways.
    const bool pedestrian = m_pedestrian;
    const uint8_t aToBBit = m_reversed ? kLinkOpenBToA : kLinkOpenAToB;
    const uint8_t bToABit = m_reversed ? kLinkOpenAToB : kLinkOpenBToA;
    auto open = [=](int32_t l, bool fromB) {
        return pedestrian || (links[l].directions & (fromB ? bToABit : aToBBit)) != 0;
    };
    // The offsets are written whole below; a build stopped part way leaves none rather than some.
    auto stopped = [&] {
        m_offsets.Clear();
        return kBuildFailed;
    };
    NodeIndex index(m_memory);
    SearchArray<RoadEnd> ends(m_memory);
    SearchArray<uint8_t> modes(m_memory);
    // The road classes meeting at each junction choose its rule set; without the vendor's rules every
    // junction has the plain one. A junction no motorway meets has it too, so the motorway ends are
    // counted first (as the index counts its entries) and the others only where one was (as it enters
    // them): a large level's links are read from memory once a pass.
    const bool vendorRules = m_vendorRules;
    if (vendorRules && !modes.Resize(size_t(N) * kClassCounters)) return stopped();
    const LevelGridList& grids = builder.Grids();
    const bool level0 = grids.Count() > 0 && GridLevel(grids.Entry(0).gridId) == 0;
    const uint8_t* barred = kSameLinkBars.barred[level0];
    if (!m_offsets.ResizeForOverwrite(2 * size_t(E) + 1) || !ends.ResizeForOverwrite(2 * size_t(E)))
        return stopped();
    // The moves are counted as the index is: every move out of directed link d at its junction, but
    // those back onto its own link where that is not allowed; so that the edge array is taken at its
    // size and written once. The moves into a junction's entries are one per directed link arriving
    // there, counted per node in the offsets' places until the index needs them (a level of more
    // nodes than they hold counts its moves in a pass of their own). Summed in 64 bits and checked once:
    // a level of more edges than an offset holds is dropped whole.
    struct Gathered {
        const BuilderLink* links;
        uint8_t* counters; // the modes' class counters, or null without the vendor's rules
        int32_t* arriving; // per node, or null
        const uint8_t* barred;
        bool pedestrian;
        uint8_t aToBBit, bToABit;
        uint64_t moves = 0, unallowed = 0;

        uint8_t* CountersOf(int32_t node) const { return &counters[size_t(node) * kClassCounters]; }
        void Link(int32_t l) {
            const BuilderLink& k = links[l];
            if (counters) {
                if (k.classA == kClassMotorway) Count(CountersOf(k.nodeA), kClassMotorway);
                if (k.classB == kClassMotorway) Count(CountersOf(k.nodeB), kClassMotorway);
            }
            if (!arriving) return;
            const uint32_t aToB = pedestrian || (k.directions & aToBBit);
            const uint32_t bToA = pedestrian || (k.directions & bToABit);
            arriving[k.nodeB] += int32_t(aToB);
            arriving[k.nodeA] += int32_t(bToA);
            unallowed += BarredSameLinkMoves(k, aToB, bToA, barred);
        }
        void Node(int32_t n, int32_t entries) {
            if (arriving) moves += uint64_t(uint32_t(arriving[n])) * uint32_t(entries);
        }
        // Only where a motorway meets the junction.
        void End(int32_t l, bool fromB) {
            if (!counters) return;
            uint8_t* c = CountersOf(fromB ? links[l].nodeB : links[l].nodeA);
            const uint8_t roadClass = fromB ? links[l].classB : links[l].classA;
            if (roadClass != kClassMotorway && c[kOnes]) Count(c, roadClass);
        }
    };
    Gathered gathered{links, vendorRules ? modes.Data() : nullptr,
                      size_t(N) <= m_offsets.Count() ? m_offsets.Data() : nullptr,
                      barred, pedestrian, aToBBit, bToABit};
    if (gathered.arriving) std::memset(gathered.arriving, 0, size_t(N) * sizeof(int32_t));
    // Each entry's end, and in the offsets' places until the pass writes them, where the opposite of
    // each directed link was entered: the move back onto its own link, found without a test a move.
    // A pedestrian level's index has an instance of its own (every link open both ways), so that a road
    // level's asks only the direction bits of each link.
    auto buildIndex = [&](auto isOpen) {
        RoadEnd* at = ends.Data();
        int32_t* back = m_offsets.Data();
        // The opposite of l left from its node b is l, of l left from its node a E + l.
        auto shut = [=](int32_t l, bool fromB) { back[fromB ? l : E + l] = -1; };
        auto placing = [=](auto reversed) {
            return [=](int32_t i, int32_t l, bool fromB) {
                at[i] = RoadEndOf<decltype(reversed)::value>(links[l], fromB);
                back[fromB ? l : E + l] = i;
            };
        };
        return m_reversed ? index.Build(links, E, N, isOpen, placing(std::true_type{}), shut, gathered)
                          : index.Build(links, E, N, isOpen, placing(std::false_type{}), shut, gathered);
    };
    auto openByBits = [=](int32_t l, bool fromB) {
        return (links[l].directions & (fromB ? bToABit : aToBBit)) != 0;
    };
    if (!(pedestrian ? buildIndex([](int32_t, bool) { return true; }) : buildIndex(openByBits)))
        return stopped();
    // Each node's mode goes into byte n, below the counters of every node not yet read.
    if (vendorRules) {
        uint8_t* counters = modes.Data();
        for (int32_t n = 0; n < N; ++n) {
            const uint8_t* c = gathered.CountersOf(n);
            counters[n] = c[kOnes] ? JunctionMode(c, true, nodes[n].border != 0) : 0;
        }
    }

    const int32_t* starts = index.start.Data();
    uint64_t edges = gathered.moves - gathered.unallowed;
    if (!gathered.arriving) {
        edges = 0;
        for (int32_t u = 0; u < E; ++u) {
            const BuilderLink& l = links[u];
            const uint32_t aToB = open(u, false), bToA = open(u, true);
            // Each way open takes every move at its junction (a mask of ones or of zeros picks the count).
            edges += (uint32_t(starts[l.nodeB + 1] - starts[l.nodeB]) & (0u - aToB)) +
                     (uint32_t(starts[l.nodeA + 1] - starts[l.nodeA]) & (0u - bToA));
            edges -= BarredSameLinkMoves(l, aToB, bToA, barred);
        }
    }
    if (edges > uint64_t(INT32_MAX)) return stopped();
    if (!m_edges.ResizeForOverwrite(size_t(edges))) return stopped();
    const uint8_t* junctionModes = m_vendorRules ? modes.Data() : nullptr;
    const int32_t* entries = index.entries.Data();
    const RoadEdgeInput in{E, links, starts, entries, ends.Data(), junctionModes, m_offsets.Data(),
                           level0, pedestrian, aToBBit, bToABit};
    using Fill = void (*)(const RoadEdgeInput&, uint32_t*);
    const Fill fill = m_reversed ? (junctionModes ? FillRoadEdges<true, true> : FillRoadEdges<true, false>)
                                 : (junctionModes ? FillRoadEdges<false, true> : FillRoadEdges<false, false>);
    fill(in, m_edges.Data());
    m_edgeCount = int32_t(edges);
    return m_edgeCount;
}

int32_t RouteGraph::BuildMonumentSuccessors(const RouteGraphBuilder& builder) {
    const int32_t E = builder.LinkCount();
    const int32_t N = builder.NodeCount();
    const BuilderLink* links = builder.Links();
    const int32_t D = m_monument ? E : 2 * E;
    const size_t step = E < 2 ? size_t(kSuccessorsPerLink) * size_t(E) + 1 : size_t(E);
    NodeIndex index(m_memory);
    auto always = [](int32_t, bool) { return true; };
    auto nothing = [](int32_t, int32_t, bool) {};
    auto none = [](int32_t, bool) {};
    if (!m_edges.Reserve(size_t(kSuccessorsPerLink) * size_t(E) + 1) ||
        !m_offsets.ResizeForOverwrite(size_t(D) + 1) || !index.Build(links, E, N, always, nothing, none))
        return kBuildFailed;
    m_edges.Clear();

    const LevelGridList& grids = builder.Grids();
    const bool level0 = grids.Count() > 0 && GridLevel(grids.Entry(0).gridId) == 0;
    auto sameLinkAllowed = [&](int32_t l) {
        if (!level0) return false;
        for (uint8_t c : {links[l].classA, links[l].classB})
            if (c == 1 || c == 2 || c == 3 || c == 5 || c == 7) return false;
        return true;
    };
    // A link driven one way needs the bit of that way on a forward graph, the other on a reversed one.
    auto open = [&](int32_t l, bool aToB) {
        if (m_pedestrian) return true;
        const uint8_t bit = aToB != m_reversed ? kLinkOpenAToB : kLinkOpenBToA;
        return (links[l].directions & bit) != 0;
    };
    MonumentCoreRows coreRows(builder.LinkRefs(), builder.Opener());
    auto uTurnAtMonument = [&](int32_t u, int32_t v) {
        M2MCoreLinkRecord first, last;
        if (!coreRows.Row(v, true, &last) || !coreRows.Row(u, false, &first)) return false;
        return first.grid == last.grid && first.link == last.link && first.direction != last.direction;
    };

    // The moves from link u, driven uAToB, at its junction node into the links that touch it: those
    // leaving from their node a, then those leaving from their node b (the index's order).
    const int32_t* starts = index.start.Data();
    const int32_t* entries = index.entries.Data();
    auto expand = [&](int32_t u, bool uAToB, int32_t junction, bool monumentCheck) {
        if (!open(u, uAToB)) return true;
        for (int32_t i = starts[junction]; i < starts[junction + 1]; ++i) {
            const int32_t leaving = entries[i];
            const bool vAToB = leaving < E;
            const int32_t v = vAToB ? leaving : leaving - E;
            if (v == u && !sameLinkAllowed(u)) continue;
            if (monumentCheck && uTurnAtMonument(u, v)) continue;
            if (!open(v, vAToB)) continue;
            if (!m_edges.Append(EdgeOf(m_monument ? v : leaving, 0), step)) return false;
        }
        return true;
    };

    // The offsets are written whole below; a build stopped part way leaves none rather than some.
    auto stopped = [&] {
        m_offsets.Clear();
        return kBuildFailed;
    };
    m_offsets[0] = 0;
    if (!(m_monument && !m_reversed)) {
        for (int32_t u = 0; u < E; ++u) {
            if (!expand(u, true, links[u].nodeB, m_monument)) return stopped();
            m_offsets[size_t(u) + 1] = int32_t(m_edges.Count());
        }
    }
    if (!(m_monument && m_reversed)) {
        for (int32_t u = 0; u < E; ++u) {
            if (!expand(u, false, links[u].nodeA, false)) return stopped();
            m_offsets[size_t(m_monument ? u : E + u) + 1] = int32_t(m_edges.Count());
        }
    }
    m_edgeCount = int32_t(m_edges.Count());
    return m_edgeCount;
}

void RouteGraph::TransitionEnds(int32_t from, int32_t to, int32_t linkCount, const BuilderLink* links,
                                bool reversed, int32_t* start, int32_t* end, int32_t* leavingEnd) {
    auto opposite = [linkCount](int32_t n) { return n < linkCount ? n + linkCount : n - linkCount; };
    int32_t arriving = from, leaving = to;
    if (reversed) {
        arriving = opposite(to);
        leaving = opposite(from);
    }
    const BuilderLink& in = links[arriving < linkCount ? arriving : arriving - linkCount];
    const BuilderLink& out = links[leaving < linkCount ? leaving : leaving - linkCount];
    *start = arriving < linkCount ? in.nodeA : in.nodeB;
    *end = arriving < linkCount ? in.nodeB : in.nodeA;
    *leavingEnd = leaving < linkCount ? out.nodeB : out.nodeA;
}

void RouteGraph::ApplyTurnRestrictions(LevelGridList& grids, TripGridOpener opener) {
    const int32_t E = m_linkCount ? m_linkCount : grids.LinkCount();
    auto forbid = [&](int32_t node, int32_t t, int32_t uTurnTarget) {
        bool any = false;
        for (int32_t i = FirstEdge(node); i < EndEdge(node); ++i) {
            const int32_t target = EdgeTarget(m_edges[size_t(i)]);
            if (target != t && target != E + t) continue;
            m_edges[size_t(i)] = EdgeOf(target, kTurnNotAllowed);
            any = true;
        }
        if (!any) return;
        for (int32_t i = FirstEdge(node); i < EndEdge(node); ++i)
            if (EdgeTarget(m_edges[size_t(i)]) == uTurnTarget)
                m_edges[size_t(i)] = EdgeOf(uTurnTarget, kTurnNotAllowed);
    };
    // The level-wide number of a link as LevelGridList::IndexOfLink answers it, the grid found by
    // binary search: a scan of the list for each end of each row cost the square of a large level's
    // grids.
    SearchArray<uint64_t> byId(m_memory);
    const uint32_t gridCount = grids.Count();
    const bool indexed = byId.ResizeForOverwrite(gridCount);
    for (uint32_t k = 0; indexed && k < gridCount; ++k)
        byId[k] = (uint64_t(GridWithoutLayer(grids.Entry(k).gridId)) << 32) | k;
    if (indexed) std::sort(byId.Data(), byId.Data() + gridCount);
    auto numberOf = [&](uint32_t gridId, int32_t link, int32_t* number) {
        if (!indexed) return grids.IndexOfLink(gridId, link, number);
        const uint64_t key = uint64_t(GridWithoutLayer(gridId)) << 32;
        const uint64_t* first = std::lower_bound(byId.Data(), byId.Data() + gridCount, key);
        if (first == byId.Data() + gridCount || (*first >> 32) != (key >> 32)) return false;
        return grids.IndexOfLinkAt(uint32_t(*first), link, number);
    };
    for (uint32_t k = 0; k < gridCount; ++k) {
        const LevelGrid& entry = grids.Entry(k);
        if (entry.turnRows == 0) continue;
        GridRef grid;
        opener(Layer2GridOf(entry.gridId), grid);
        TurnDataView turns;
        grid.BindTable(turns);
        for (uint32_t r = 0; r < turns.RecordCount(); ++r) {
            const TurnDataRecord row = turns.Get(int32_t(r));
            if (row.Type() != 0 || row.timeRow != 0 || row.specRestrRow != 0 ||
                row.condition != kEveryVehicle)
                continue;
            uint32_t fromGrid = entry.gridId, toGrid = row.toGrid;
            int32_t fromLink = row.fromLink, toLink = int32_t(row.ToLink());
            if (m_reversed) {
                std::swap(fromGrid, toGrid);
                std::swap(fromLink, toLink);
            }
            int32_t f, t;
            if (!numberOf(fromGrid, fromLink, &f) || !numberOf(toGrid, toLink, &t))
                continue;
            if (f >= E || t >= E || E + f >= NodeCount()) continue;
            forbid(f, t, E + f);
            forbid(E + f, t, f);
        }
    }
}

bool RouteGraph::BuildFromEdges(int32_t nodeCount, int32_t linkCount, const RouteGraphEdge* edges,
                                uint32_t count) {
    if (nodeCount > kMaxNodes) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (edges[i].from < 0 || edges[i].from >= nodeCount || edges[i].to < 0 || edges[i].to >= nodeCount)
            return false;
    FreeEdges();
    if (nodeCount < 0 || !m_offsets.Resize(size_t(nodeCount) + 1) || !m_edges.Resize(count)) return false;
    for (uint32_t i = 0; i < count; ++i)
        ++m_offsets[size_t(edges[i].from) + 1];
    for (int32_t n = 0; n < nodeCount; ++n)
        m_offsets[size_t(n) + 1] += m_offsets[size_t(n)];
    SearchArray<int32_t> fill(m_memory);
    if (!fill.Resize(size_t(nodeCount))) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t(m_offsets[size_t(edges[i].from)] + fill[size_t(edges[i].from)]++);
        m_edges[at] = EdgeOf(edges[i].to, edges[i].kind);
    }
    m_edgeCount = int32_t(count);
    m_linkCount = linkCount;
    return true;
}

bool RouteGraph::CopyFrom(const RouteGraph& other) {
    FreeEdges();
    const SearchArray<int32_t>& otherOffsets = other.OffsetArray();
    const SearchArray<uint32_t>& otherEdges = other.EdgeArray();
    const size_t offsets = otherOffsets.Count(), edges = otherEdges.Count();
    // Filled whole from the other graph's arrays below.
    if (!m_offsets.ResizeForOverwrite(offsets) || !m_edges.ResizeForOverwrite(edges)) {
        FreeEdges();
        return false;
    }
    if (offsets) std::memcpy(m_offsets.Data(), otherOffsets.Data(), offsets * sizeof(int32_t));
    if (edges) std::memcpy(m_edges.Data(), otherEdges.Data(), edges * sizeof(uint32_t));
    m_edgeCount = other.m_edgeCount;
    m_linkCount = other.m_linkCount;
    m_reversed = other.m_reversed;
    m_vendorRules = other.m_vendorRules;
    m_monument = other.m_monument;
    m_pedestrian = other.m_pedestrian;
    return true;
}

bool RouteGraph::ShareFrom(std::shared_ptr<const RouteGraph> other) {
    // Every array read stays one step away: a graph that shares is not shared in turn.
    if (!other || other->m_shared) return false;
    FreeEdges();
    m_edgeCount = other->m_edgeCount;
    m_linkCount = other->m_linkCount;
    m_reversed = other->m_reversed;
    m_vendorRules = other->m_vendorRules;
    m_monument = other->m_monument;
    m_pedestrian = other->m_pedestrian;
    m_shared = std::move(other);
    return true;
}
