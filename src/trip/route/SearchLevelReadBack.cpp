// The read-back of a searched level: from a node along the predecessors to a seed, each node turned
// into segments of real road links (a level-0 link as it is, an upper-level link as its chain of
// layer-1 links, a monument connection as the links it runs over), with the multi-link turn
// restrictions, which the graph cannot hold, checked against the links as they come.
#include <algorithm>
#include <cstring>

#include "dqorutil/Rounding.h"
#include "dqorutil/UtfConversion.h"
#include "grid/CoreLinksRecord.h"
#include "grid/GridId.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkRoutingRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "grid/M2MCoreLinkRecord.h"
#include "grid/M2MLinkRecord.h"
#include "grid/MonumentRecord.h"
#include "trip/CTrip.h"
#include "trip/TripOptions.h"
#include "trip/TripRegions.h"
#include "trip/route/LinkCosting.h"
#include "trip/route/RouteCostParams.h"
#include "trip/route/RouteLeg.h"
#include "trip/route/SearchLevel.h"
#include "trip/route/TurnCodes.h"

namespace {

// Travel-time speeds are stored as whole tenths, so a stored 654 is 65.4 and is rounded to 65
// before it bounds a speed.
constexpr double kTravelTimeSpeedScale = 0.1;
constexpr uint32_t kMarkedLengthBit = 0x80000000u; // of the "Link Info" length word
constexpr int32_t kNoSpeedBound = -1;
constexpr uint8_t kOneWayMask = 0x07;
constexpr uint32_t kLayerNibbleShift = 28;
constexpr uint32_t kMultiLinkLevelLimit = 0xC0000000u; // sequences are read on levels 0 to 2
constexpr int32_t kHalfTurnUnits = 90; // Link Angle units of 2 degrees
constexpr int32_t kFullCircle = 360;


// The attribute rows of one grid's links, bound again only when the grid changes.
struct AttributeTables {
    // Needed beside gridId, whose starting value 0 would otherwise pass for a grid that is already
    // bound.
    bool bound = false;
    uint32_t gridId = 0;
    GridRef grid;
    LinkInfoView info;
    LinkBaseView base;
    GridTableView routing{GridTableId::kLinkRouting, LinkRoutingRecord::kSize};
    LinkJurisdictionView jurisdiction;
    LinkTravelTimeView travelTime;
    LinkAngleView angle;

    void Bind(uint32_t id, TripGridOpener opener) {
        if (bound && id == gridId) return;
        bound = true;
        gridId = id;
        // Dropping the old reference first means that nothing of the previous grid can remain if
        // the opener leaves the reference as it is. The views are rebuilt afterwards, since they
        // read from the grid just opened.
        grid = GridRef();
        opener(id, grid);
        info = LinkInfoView(grid);
        base = LinkBaseView(grid);
        routing = GridTableView(GridTableId::kLinkRouting, LinkRoutingRecord::kSize);
        GridTableView_BindLinkRouting(routing, grid);
        jurisdiction = LinkJurisdictionView(grid);
        travelTime = LinkTravelTimeView(grid);
        angle = LinkAngleView(grid);
    }
};

// The tables of a node's own grid: Core Links of an upper level, the monument tables of a monument
// level.
struct NodeTables {
    bool bound = false;
    uint32_t gridId = 0;
    GridRef routingGrid;
    GridRef grid;
    CoreLinksView coreLinks;
    M2MLinkView m2mLinks;
    M2MCoreLinkView m2mCoreLinks;
    MonumentView monuments;

    // Opens two grids for one id: the layer-2 grid for the Core Links and the grid itself for the
    // monument tables. ReadBack uses only the half that suits the level and shares one instance
    // over the walk, so neighbouring nodes in the same grid open it once.
    void Bind(uint32_t id, TripGridOpener opener) {
        if (bound && id == gridId) return;
        bound = true;
        gridId = id;
        routingGrid = GridRef();
        grid = GridRef();
        opener(Layer2GridOf(id), routingGrid);
        opener(id, grid);
        coreLinks = CoreLinksView(routingGrid);
        m2mLinks = M2MLinkView(grid);
        m2mCoreLinks = M2MCoreLinkView(grid);
        monuments = MonumentView(grid);
    }
};

// Link attributes, link time and travel-time delay of a segment whose forward flag is set.
void TimeSegment(RouteSegment& s, const AttributeTables& t, uint16_t link, const CTrip& trip,
                 int32_t* lastJurisdiction) {
    const LinkInfoRecord info = t.info.Get(link);
    const bool marked = (info.length & kMarkedLengthBit) != 0;
    const int32_t roadClass = int32_t(t.base.Get(link).RoadClass());
    const uint8_t* jurisdiction = t.jurisdiction.GetItem(link);
    const int32_t plain =
        trip.GetSegmentSpeed(roadClass, marked, jurisdiction, lastJurisdiction, kNoSpeedBound, kNoSpeedBound);
    // Without travel-time bounds the bounded speed is the plain one: the first call has already
    // taken the link's jurisdiction as the last one, so a second would read the same speed.
    int32_t bounded = plain, a = 0, b = 0;
    // The forward flag picks the direction whose speeds are read, so the caller must set it first.
    // With stored speeds 500 and 804 the second speed is bounded by 50 and 80.
    if (TravelTime::GetSpeeds(t.travelTime.GetItem(link), s.forward ? 1 : 0, &a, &b) == kGridDone) {
        const int32_t lower = RoundToInt(a * kTravelTimeSpeedScale);
        const int32_t upper = RoundToInt(b * kTravelTimeSpeedScale);
        // The bounded call works on a copy, so that only the plain call moves the jurisdiction
        // carried to the next segment.
        int32_t same = *lastJurisdiction;
        bounded = trip.GetSegmentSpeed(roadClass, marked, jurisdiction, &same, lower, upper);
    }
    RouteLeg::FillSegmentFromLink(s, t.gridId, link, bounded, t.info, t.base, t.routing, t.jurisdiction);
    // The delay is the time at the bounded speed less the time at the plain one, read after the
    // segment is filled. A length of 130 at plain speed 65 gives 2.0, so a link time of 2.5 leaves
    // a delay of 0.5. A plain speed below 1 counts as time zero and avoids the division.
    const double plainTime = plain >= 1 ? double(s.linkLength) / plain : 0.0;
    s.travelTimeDelay = s.linkTime - plainTime;
}

// Headings (degrees) at which a piece of a chain is entered and left, in its direction of travel.
int32_t EnteredHeading(const LinkAngleRecord& a, bool along) {
    // Against the link, the piece is entered at its far end and the heading there is turned by
    // half a circle. A stored 100 is 200 degrees and becomes (100 + 90) * 2 = 380, which wraps to
    // 20.
    return along ? a.fromHeading * 2 : ((a.toHeading + kHalfTurnUnits) * 2) % kFullCircle;
}
int32_t LeftHeading(const LinkAngleRecord& a, bool along) {
    return along ? a.toHeading * 2 : ((a.fromHeading + kHalfTurnUnits) * 2) % kFullCircle;
}

uint16_t PositionOnPiece(int64_t distance, int64_t pieceStart, uint32_t pieceLength) {
    // A piece without length has no inner positions, and the division below would fail on it.
    if (pieceLength == 0) return 0;
    // Distance 150 on a piece that starts at 100 and is 200 long gives a quarter of kFullPosition.
    // The clamp keeps the value in range before it is narrowed to 16 bits.
    const int32_t p = RoundToInt(double(distance - pieceStart) / pieceLength * RouteLeg::kFullPosition);
    return uint16_t(std::clamp<int32_t>(p, 0, RouteLeg::kFullPosition));
}

bool SegmentMatches(const RouteSegment& r, uint32_t gridId, uint16_t link, bool along, uint16_t entry,
                    uint16_t exit, uint8_t turn) {
    // The layer is left out of the grid comparison, so a segment still matches when the two ids
    // name different layers of the same grid. Everything else must be equal, the turn code
    // included.
    return GridWithoutLayer(r.gridId) == GridWithoutLayer(gridId) && r.link == link &&
           (r.forward != 0) == along && r.entryPosition == entry && r.exitPosition == exit &&
           r.turnCode == turn;
}

} // namespace

// Each out pointer may be null. When several seeds share the node, the first in the list wins.
// When none matches, only the origin is written, and both positions keep what the caller had in
// them.
int8_t SearchLevel::FindSeed(int32_t node, int32_t* origin, uint16_t* position,
                             uint16_t* secondPosition) const {
    for (size_t i = 0; i < m_seeds.Count(); ++i) {
        const SearchSeed& seed = m_seeds[i];
        if (seed.node != node) continue;
        if (origin) *origin = seed.origin;
        if (position) *position = seed.position;
        if (secondPosition) *secondPosition = seed.secondPosition;
        return int8_t(seed.tag);
    }
    if (origin) *origin = kNoNode;
    return kNoSeed;
}

// The returned pointer leads into the shared reference list and covers count entries. It holds
// only until that list changes, and ReadBack empties the list when it reaches a seed.
const LinkRef* SearchLevel::MultiLinkRestriction(uint32_t k, uint32_t* count) const {
    if (k >= m_multiLinks.Count()) {
        if (count) *count = 0;
        return nullptr;
    }
    const MultiLinkEntry& e = m_multiLinks[k];
    if (count) *count = e.count;
    return m_multiLinkRefs.Data() + e.first;
}

void SearchLevel::CollectMultiLinkRestrictions(const CTrip& trip) {
    m_multiLinks.SetCount(0);
    m_multiLinkRefs.SetCount(0);
    // The id of the first grid decides for the whole level, and an empty level has nothing to
    // collect.
    if (m_grids.Count() == 0 || m_grids.Entry(0).gridId >= kMultiLinkLevelLimit) return;
    const RouteCostParams* params = trip.CostParams();
    const int32_t vehicle =
        params ? int32_t(params->VehicleType()) : trip.GetOption(TripOption::kVehicleType);
    // If the search itself evaluated restrictions, its own clock is used again, so that a timed
    // restriction is judged at the same moment in both places.
    const CalendarTime clock = m_evaluatesRestrictions ? m_clock : ReadSearchClock();
    for (uint32_t g = 0; g < m_grids.Count(); ++g) {
        const LevelGrid& entry = m_grids.Entry(g);
        // Grids without conditional rows are passed over before they are opened.
        if (entry.conditionalRows <= 0) continue;
        GridRef grid;
        m_opener(Layer2GridOf(entry.gridId), grid);
        RestrictionViews views;
        views.Bind(grid);
        const int32_t rows = int32_t(views.turnData.RecordCount());
        for (int32_t r = 0; r < rows;) {
            const TurnDataRecord head = views.turnData.Get(r);
            // The type of a head row is also the number of rows in its sequence. A head with 3
            // covers rows r to r + 2 and gives four references, the from link and three to links,
            // after which r moves on by 3. A row of type 0 is stepped over singly.
            const int32_t n = int32_t(head.Type());
            if (n == 0) {
                ++r;
                continue;
            }
            if (TurnRestrictionApplies(views, vehicle, r, trip, false, clock)) {
                // The start is stored as an index, not a pointer, because the list may move as it
                // grows. The count is filled in once the references are appended.
                MultiLinkEntry e{m_multiLinkRefs.Count(), 0, 0};
                m_multiLinkRefs.Append(LinkRef{int32_t(entry.gridId), head.fromLink, 1, 0, 0});
                for (int32_t k = r; k < r + n; ++k) {
                    const TurnDataRecord row = views.turnData.Get(k);
                    m_multiLinkRefs.Append(LinkRef{int32_t(row.toGrid), uint16_t(row.ToLink()), 1, 0, 0});
                }
                e.count = m_multiLinkRefs.Count() - e.first;
                m_multiLinks.Append(e);
            }
            r += n;
        }
    }
}

// Advances every sequence by one link of the walk, with matched holding how many of its references
// have been met in a row. For links 10, 11, 12 the first two calls raise it to 1 and 2, and the
// third completes the sequence and returns kReadBackRestricted.
int32_t SearchLevel::CheckMultiLinkRestrictions(uint32_t gridId, uint16_t link) {
    for (uint32_t k = 0; k < m_multiLinks.Count(); ++k) {
        MultiLinkEntry& e = m_multiLinks.Data()[k];
        const LinkRef* refs = m_multiLinkRefs.Data() + e.first;
        if (e.matched >= e.count || uint32_t(refs[e.matched].gridId) != gridId ||
            refs[e.matched].link != link) {
            e.matched = 0;
            continue;
        }
        if (++e.matched < e.count) continue;
        // Complete: the same sequence starts counting afresh, whatever the caller does next.
        e.matched = 0;
        // The turn marked is the last but one: for A, B, C, D it is B to C, and for A, B, C it is
        // A to B. A sequence of two links has no such turn, and the unsigned index would wrap, so
        // it is reported without a mark.
        if (!m_noMark && e.count >= 3) {
            const LinkRef& from = refs[e.count - 3];
            const LinkRef& to = refs[e.count - 2];
            MarkRestrictedTurns(NodeOfLink(uint32_t(from.gridId), from.link),
                                NodeOfLink(uint32_t(to.gridId), to.link));
        }
        // Sequences later in the list have not seen this link. That does not matter, as ReadBack
        // gives up the walk on this result and zeroes all counts when it next starts.
        return kReadBackRestricted;
    }
    return kRestrictionPassed;
}

// Returns the seed node it arrives at, kReadBackRestricted when a multi-link sequence is
// completed, or kReadBackUnreached when the labels lead to no seed. Segments appended before
// either failure stay in the leg, so the caller has to deal with them.
int32_t SearchLevel::ReadBack(int32_t startNode, uint16_t startPosition, const CTrip& trip, RouteLeg& leg,
                              const CDynArray<RouteSegment>* reference, int32_t* referenceIndex,
                              bool backward, bool collect) {
    // The walk meets only nodes settled before its start: a settled place of a paused search will do.
    if (m_paused) {
        bool settled = false;
        for (uint32_t i = 0; i < m_choiceCount; ++i)
            settled = settled || (m_choices[i].node == startNode && m_choiceSettled[i]);
        if (!settled) Finished();
    }
    if (collect) CollectMultiLinkRestrictions(trip);
    // Done even when nothing is collected, because sequences kept from an earlier walk may hold
    // half-finished counts.
    for (uint32_t k = 0; k < m_multiLinks.Count(); ++k)
        m_multiLinks.Data()[k].matched = 0;
    // This value passes through every TimeSegment call of the walk, so the speed of one segment
    // can depend on those timed before it.
    int32_t lastJurisdiction =
        Trip_StopJurisdiction(leg.startStop, trip.GetOption(TripOption::kCountriesAsStates) != 0);

    // Runs when the walk reaches a seed or has no start node. A restricted walk returns without
    // it, so the collected sequences remain and another walk can run with collect false.
    auto finish = [this]() {
        m_multiLinks.SetCount(0);
        m_multiLinkRefs.SetCount(0);
        ClearRestrictionLists();
    };
    if (startNode == kSeedNode) {
        finish();
        return kReadBackUnreached;
    }

    const int32_t links = m_grids.LinkCount();
    const int32_t nodes = NodeCount();
    const bool monument = (m_levelFlags & kLevelMonument) != 0;
    AttributeTables attributes, pieceAttributes;
    NodeTables own;
    CDynArray<RouteSegment> made;
    uint8_t previousKind = 0;
    bool first = true;
    int32_t n = startNode;
    // A path is simple, so a walk longer than the level's nodes has met a cycle of bad labels.
    for (int32_t steps = 0; steps <= nodes; ++steps) {
        // The check on links also protects the modulo below from a division by zero.
        if (n < 0 || n >= nodes || n >= m_nodeCapacity || links <= 0) return kReadBackUnreached;
        const int32_t predecessor = m_predecessor[size_t(n)];
        const bool seed = predecessor == kSeedNode;
        // Each link has two node numbers, n and n + links, one for each direction. With 1000
        // links, node 1250 is link index 250.
        const int32_t number = n % links;
        const int32_t k = m_grids.EntryOfIndex(number);
        if (k < 0) return kReadBackUnreached;
        const LevelGrid& entry = m_grids.Entry(uint32_t(k));
        const uint32_t gridId = entry.gridId;
        // linkEnd - linkCount is the index of the grid's first link. With linkEnd 300 and
        // linkCount 100, index 250 is link 50 of the grid.
        const uint16_t link = uint16_t(number - (entry.linkEnd - entry.linkCount));
        // Numbers below links run along the link, and a backward search turns the sense round.
        // Node 1250 of 1000 links is driven against the link in a forward search and along it in a
        // backward one.
        const bool along = (n < links) != backward;
        const uint8_t penalised =
            size_t(number) < m_penalty.Count() && MarksPenalised(m_penalty[size_t(number)]);
        // A segment carries the turn at its driven end. A backward search has that turn in the
        // node's own label. A forward search has it in the label of the node met one step earlier,
        // and the first node, the end of the drive, has no turn after it.
        const uint8_t turn = backward ? uint8_t(m_predecessorKind[size_t(n)]) : (first ? 0 : previousKind);

        uint16_t entryPosition, exitPosition;
        const uint16_t start = std::min<uint16_t>(startPosition, kFullPosition);
        const uint16_t seedEntry = std::min<uint16_t>(m_entryPosition[size_t(n)], kFullPosition);
        if (first)
            entryPosition = along ? uint16_t(kFullPosition - start) : start;
        else
            entryPosition = along ? 0 : kFullPosition;
        if (seed)
            exitPosition = along ? uint16_t(kFullPosition - seedEntry) : seedEntry;
        else
            exitPosition = along ? kFullPosition : 0;
        // The positions above are laid out from the walk's start towards the seed, which a forward
        // search drives the other way. For a start position s on a link driven along,
        // kFullPosition - s to kFullPosition becomes 0 to s. Nodes in between cover the full link,
        // which this mirroring would not change.
        if (!backward && (first || seed)) {
            const uint16_t e = entryPosition;
            entryPosition = uint16_t(kFullPosition - exitPosition);
            exitPosition = uint16_t(kFullPosition - e);
        }

        bool reused = false;
        // Only a backward walk reuses segments. An index of 0 means that no common part has been
        // found yet, a positive one is the next segment expected, and -1 ends the reuse for the
        // rest of the walk.
        if (backward && reference && referenceIndex && *referenceIndex >= 0) {
            const RouteSegment* r = reference->Data();
            const int32_t count = int32_t(reference->Count());
            if (*referenceIndex == 0) {
                int32_t i = 0;
                while (i < count && (r[i].gridId >> kLayerNibbleShift) != (gridId >> kLayerNibbleShift))
                    ++i;
                while (i < count &&
                       !SegmentMatches(r[i], gridId, link, along, entryPosition, exitPosition, turn))
                    ++i;
                if (i < count) *referenceIndex = i;
            }
            int32_t i = *referenceIndex;
            if (i < count && SegmentMatches(r[i], gridId, link, along, entryPosition, exitPosition, turn)) {
                // One link may stand in the reference as several segments in a row, so the whole
                // run is copied under this node's number. Copied segments do not go through
                // CheckMultiLinkRestrictions.
                const uint32_t runGrid = r[i].gridId;
                const uint16_t runLink = r[i].link;
                for (; i < count && r[i].gridId == runGrid && r[i].link == runLink; ++i) {
                    RouteSegment copy = r[i];
                    copy.node = number;
                    leg.AppendSegment(copy, false);
                }
                *referenceIndex = i;
                reused = true;
            } else if (entryPosition != exitPosition) {
                *referenceIndex = -1;
            }
        }

        if (!reused) {
            made.SetCount(0);
            bool merge = false;
            RouteSegment s;
            // Fields that a branch below does not set stay zero. This matters for monument pieces,
            // which are never passed to TimeSegment.
            std::memset(&s, 0, sizeof s);
            s.node = number;
            s.penalised = penalised;
            if (monument) {
                merge = true;
                // A connection with no extent gives no pieces, and the walk simply goes on to the
                // predecessor.
                if (entryPosition != exitPosition) {
                    own.Bind(gridId, m_opener);
                    const M2MLinkRecord m = own.m2mLinks.Get(link);
                    const MonumentRecord a = own.monuments.Get(m.firstMonument);
                    const MonumentRecord b = own.monuments.Get(m.secondMonument);
                    // The sum is taken in 64 bits so that it cannot wrap and slip under the record
                    // count. A range that runs past the table gives no pieces.
                    const uint64_t end = uint64_t(m.firstCoreLink) + m.coreLinkCount;
                    if (end <= own.m2mCoreLinks.RecordCount()) {
                        for (uint32_t p = 0; p < m.coreLinkCount; ++p) {
                            const M2MCoreLinkRecord piece =
                                own.m2mCoreLinks.Get(int32_t(m.firstCoreLink + p));
                            RouteSegment ps = s;
                            ps.gridId = piece.grid;
                            ps.link = piece.link;
                            ps.linkCopy = piece.link;
                            ps.forward = piece.direction ? 1 : 0;
                            ps.entryPosition = ps.forward ? 0 : kFullPosition;
                            ps.exitPosition = ps.forward ? kFullPosition : 0;
                            // Pieces count as driven in full except at the two ends: the link
                            // holding the first monument is entered at that monument's position,
                            // and the link holding the second is left at its position.
                            if (piece.grid == a.grid && piece.link == a.link)
                                ps.entryPosition = std::min<uint16_t>(a.position, kFullPosition);
                            if (piece.grid == b.grid && piece.link == b.link)
                                ps.exitPosition = std::min<uint16_t>(b.position, kFullPosition);
                            pieceAttributes.Bind(piece.grid, m_opener);
                            ps.oneWay = pieceAttributes.base.Get(piece.link).flags & kOneWayMask;
                            ps.firstEntryPosition = ps.entryPosition;
                            ps.firstExitPosition = ps.exitPosition;
                            made.Append(ps);
                        }
                        if (made.Count()) made.Data()[made.Count() - 1].turnCode = turn;
                    }
                }
            } else if (GridLevel(gridId) == 0) {
                attributes.Bind(gridId, m_opener);
                s.forward = along ? 1 : 0;
                s.linkCopy = link;
                s.entryPosition = s.firstEntryPosition = entryPosition;
                s.exitPosition = s.firstExitPosition = exitPosition;
                s.turnCode = turn;
                TimeSegment(s, attributes, link, trip, &lastJurisdiction);
                made.Append(s);
            } else {
                own.Bind(gridId, m_opener);
                attributes.Bind(Layer1GridOf(gridId), m_opener);
                const CoreLinksRecord chain = own.coreLinks.Get(link);
                int64_t total = 0;
                for (uint32_t p = 0; p < chain.linkCount; ++p)
                    total += attributes.info.Get(int32_t(chain.firstLink) + int32_t(p)).Length();
                const uint16_t lo = std::min(entryPosition, exitPosition);
                const uint16_t hi = std::max(entryPosition, exitPosition);
                // A full range takes every piece without looking at distances, which would miss a
                // zero-length piece at the start of the chain.
                const bool whole = hi - lo >= kFullPosition;
                // The range becomes distances along the chain. With pieces of 100, 200 and 100 and
                // a range from 150 to 350, the first piece drops out, the second runs from a
                // quarter to its end, and the third from its start to a half.
                const int64_t from = RoundToInt(lo * kPositionScale * double(total));
                const int64_t to = RoundToInt(hi * kPositionScale * double(total));
                int64_t done = 0;
                for (uint32_t p = 0; p < chain.linkCount; ++p) {
                    const uint16_t piece = uint16_t(chain.firstLink + p);
                    const uint32_t length = attributes.info.Get(piece).Length();
                    const int64_t pieceEnd = done + length;
                    // A zero-length range still lies on the piece that holds it.
                    const bool overlaps =
                        whole || (from < to ? done < to && pieceEnd > from
                                            : done <= from && from <= pieceEnd && made.Count() == 0);
                    if (overlaps) {
                        RouteSegment ps = s;
                        ps.forward = along ? 1 : 0;
                        ps.linkCopy = piece;
                        uint16_t low = 0, high = kFullPosition;
                        if (!whole) {
                            if (from > done) low = PositionOnPiece(from, done, length);
                            if (to < pieceEnd) high = PositionOnPiece(to, done, length);
                        }
                        // low and high are measured along the link, so against it the piece is
                        // entered at the high one.
                        ps.entryPosition = ps.firstEntryPosition = along ? low : high;
                        ps.exitPosition = ps.firstExitPosition = along ? high : low;
                        TimeSegment(ps, attributes, piece, trip, &lastJurisdiction);
                        made.Append(ps);
                    }
                    done = pieceEnd;
                }
                // Driving order: the chain's, or its reverse against the link.
                RouteSegment* m = made.Data();
                // This must come before the turn codes, which compare each piece with the one
                // driven after it.
                if (!along) std::reverse(m, m + made.Count());
                for (uint32_t p = 0; p + 1 < made.Count(); ++p) {
                    const LinkAngleRecord here = attributes.angle.Get(m[p].link);
                    const LinkAngleRecord next = attributes.angle.Get(m[p + 1].link);
                    m[p].turnCode = ClassifyTurnAngle(LeftHeading(here, along), EnteredHeading(next, along),
                                                      0, kTurnAngleDefault);
                }
                // The last piece driven takes the turn towards the next node, because the loop
                // above sets only the turns inside the chain.
                if (made.Count()) m[made.Count() - 1].turnCode = turn;
            }
            // A walk against the driving order appends each node's pieces last first too, so that
            // the caller's turning round of the list leaves them in order.
            if (!backward) std::reverse(made.Data(), made.Data() + made.Count());
            uint32_t appended = 0;
            for (uint32_t p = 0; p < made.Count(); ++p)
                if (leg.AppendSegment(made[p], merge) != RouteSegmentList::kFailed) ++appended;
            if (appended && made.Count()) {
                // However many pieces a node gives, the sequences are offered only the last one in
                // append order, and nothing if every append failed.
                const RouteSegment& last = made[made.Count() - 1];
                if (CheckMultiLinkRestrictions(last.gridId, last.link) == kReadBackRestricted) {
                    m_labelsReset = true;
                    m_runKept = false;
                    return kReadBackRestricted;
                }
            }
        }

        if (seed) {
            finish();
            return n;
        }
        // Taken before n moves on: this label holds the turn from the predecessor into this node,
        // which belongs on the predecessor's segment in a forward search.
        previousKind = uint8_t(m_predecessorKind[size_t(n)]);
        first = false;
        n = predecessor;
    }
    return kReadBackUnreached;
}
