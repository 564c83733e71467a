// The clean-up of a leg's maneuvers after the turn analysis: merging the cuts that are not worth an
// instruction, the display unit, compass directions of route numbers, roundabout exits and turns,
// missing turn codes, and the shape points a maneuver keeps for those turns.
#include <cmath>
#include <cstring>

#include "dqorutil/DQorUtil.h"
#include "dqorutil/GeoMath.h"
#include "dqorutil/Rounding.h"
#include "grid/GridId.h"
#include "grid/LinkAngleRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/ConnectedLinks.h"
#include "link/EquivalentLinks.h"
#include "region/RegionCodes.h"
#include "region/RegionModule.h"
#include "region/RegionTables.h"
#include "trip/TripGrid.h"
#include "trip/directions/DirectionsText.h"
#include "trip/directions/ManeuverList.h"
#include "trip/directions/ManeuverPasses.h"
#include "trip/route/TurnCodes.h"

namespace {

namespace Reason = ManeuverReason;
using directionstext::CopyText;
using directionstext::FoldedCompare;
using maneuverpass::ChainedLink;
using maneuverpass::RingLink;

constexpr double kPi = 3.14159265358979323846;
// Metres before and after a roundabout at which its approach and exit are taken without a centre.
constexpr double kRoundaboutReachMetres = 75.0;
constexpr double kMicroDegrees = 1e-6;
// Connected links at a node below which it is no junction, and drivable ones away from it that make
// it an exit of a roundabout (the ring's continuation and one road).
constexpr uint32_t kJunctionLinks = 3;
constexpr uint32_t kExitDepartures = 2;

// A point at exactly 0, 0 counts as not set, so the default value of a RoutePoint doubles as the
// marker for a missing one.
bool IsSet(const RoutePoint& p) {
    return p.x != 0 || p.y != 0;
}

GeoPoint Geo(const RoutePoint& p) {
    return GeoPoint{p.x, p.y};
}

// Exact comparison, code unit by code unit up to the shared terminator. The jog rule uses it,
// while the same-name rule goes through FoldedCompare.
bool SameText(const char16_t* a, const char16_t* b) {
    for (; *a == *b; ++a, ++b)
        if (*a == 0) return true;
    return false;
}

// Bit 1 allows driving from a link's start to its end, bit 2 the opposite way; ChainRing tests the
// same two bits.
bool Drivable(uint8_t directions, bool fromStart) {
    return (directions & (fromStart ? 1u : 2u)) != 0;
}

GeoPoint NodePoint(const NodeCoordsView& nodes, uint16_t node) {
    const NodeCoordsRecord r = nodes.Get(node);
    return GeoPoint{r.x, r.y};
}

// The roundabout links of a maneuver with the coordinates where the roundabout is entered and left.
struct Ring {
    std::vector<RingLink> links;
    GeoPoint entry{0, 0};
    GeoPoint exit{0, 0};
    bool upperLevel = false;
};

// Binds the tables of a grid only when the grid changes from one link to the next.
struct RingTables {
    // The start value stands for no grid bound yet, so that the first Bind gets past the
    // comparison and opens its grid.
    uint32_t gridId = 0xFFFFFFFFu;
    GridRef grid;
    LinkBaseView base;
    NodeCoordsView nodes;

    // The id is stored before the open is tried, so a failed open is remembered as well: asking
    // for the same id again returns at once, without another try. Both views are reset first
    // because they still refer to the previous grid.
    void Bind(uint32_t id) {
        if (id == gridId) return;
        gridId = id;
        base.Reset();
        nodes.Reset();
        if (Trip_OpenGrid(id, grid) == kGridDone) {
            grid.BindTable(base);
            grid.BindTable(nodes);
        } else {
            grid.SetBlob(nullptr);
        }
    }
};

// Reads the maneuver's links in travel order and keeps those with a roundabout form. The entry
// comes from the first kept link and the exit is overwritten by each later one, so it ends up at
// the last. With no such link the result has no links and both points stay 0, 0.
Ring CollectRing(const Maneuver& m, RingTables& tables) {
    Ring ring;
    bool first = true;
    for (uint32_t i = 0; i < m.links.Count(); ++i) {
        const ManeuverLink& l = m.links[i];
        tables.Bind(l.gridId);
        const LinkBaseRecord b = tables.base.Get(l.link);
        if (!Maneuver::IsRoundaboutForm(uint8_t(b.Form()))) continue;
        const GeoPoint from = NodePoint(tables.nodes, b.fromNode);
        const GeoPoint to = NodePoint(tables.nodes, b.toNode);
        ring.links.push_back(RingLink{l.gridId, l.link, from, to, uint8_t(b.Directions())});
        // A link driven forward is entered at its from node and left at its to node; driven
        // backward the two swap.
        if (first) ring.entry = l.forward ? from : to;
        first = false;
        ring.exit = l.forward ? to : from;
        if (GridLevel(l.gridId) != 0) ring.upperLevel = true;
    }
    return ring;
}

// The roundabout links of the base level that stand for the ring's links, each once.
std::vector<RingLink> BaseLevelRing(const Ring& ring, RingTables& tables) {
    // Base-level links are taken over as they are and upper-level links are replaced by their
    // level 0 equivalents. The result follows lookup order rather than travel order, which is why
    // CountRoundaultExits passes it through ChainRing.
    std::vector<RingLink> out;
    for (const RingLink& r : ring.links) {
        CDynArray<LinkRef> same;
        if (GridLevel(r.gridId) == 0) {
            same.Append(LinkRef{int32_t(r.gridId), r.link, 1, 0, 0});
        } else {
            Link_GetEquivalentLinks(r.gridId, r.link, same, EquivalentLinks::kLevel0);
        }
        for (uint32_t i = 0; i < same.Count(); ++i) {
            const uint32_t gridId = uint32_t(same[i].gridId);
            if (GridLevel(gridId) != 0) continue;
            bool known = false;
            // Two ring links can name the same base link. Keeping it twice would let the chain
            // pass it twice and count its exit again.
            for (const RingLink& o : out)
                known = known || (o.gridId == gridId && o.link == same[i].link);
            if (known) continue;
            tables.Bind(gridId);
            const LinkBaseRecord b = tables.base.Get(same[i].link);
            if (!Maneuver::IsRoundaboutForm(uint8_t(b.Form()))) continue;
            out.push_back(RingLink{gridId, same[i].link, NodePoint(tables.nodes, b.fromNode),
                                   NodePoint(tables.nodes, b.toNode), uint8_t(b.Directions())});
        }
    }
    return out;
}

// The node at which a chained link is left, with its grid handle.
bool LeavingNode(const ChainedLink& c, RingTables& tables, uint16_t* node) {
    tables.Bind(c.gridId);
    if (!tables.grid.HasGrid()) return false;
    const LinkBaseRecord b = tables.base.Get(c.link);
    *node = c.forward ? b.toNode : b.fromNode;
    return true;
}

// Tests the node at the end of a chained link. Where a road leaves the ring, the ring's
// continuation and that road both lead away, which makes 2 and an exit. Where a road only feeds
// into the ring, just the continuation leads away, which makes 1 and no exit.
bool IsExitNode(const ChainedLink& c, RingTables& tables) {
    uint16_t node = 0;
    if (!LeavingNode(c, tables, &node)) return false;
    ConnectedLinkArray connected;
    const uint32_t n = Link_GetConnectedLinks(tables.grid, c.link, node, connected, false);
    if (n < kJunctionLinks) return false;
    uint32_t away = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const ConnectedLink cl = connected.At(i);
        // The link just driven is no departure. If it is two-way it would otherwise count as a way
        // out of its own end node.
        if (uint32_t(cl.grid) == c.gridId && cl.link == c.link) continue;
        if (Drivable(cl.directions, cl.startsHere != 0)) ++away;
    }
    return away >= kExitDepartures;
}

// Walks the shape from point index `from` in steps of `step` (-1 or +1) until distance metres are
// covered; the point at that distance, or false when the shape ends first.
bool PointAlongShape(const RoutePoint* points, uint32_t count, uint32_t from, int step, double distance,
                     RoutePoint* out) {
    double covered = 0.0;
    // Signed and wider than the index type, so that stepping back from point 0 gives -1 and ends
    // the walk instead of wrapping to a huge index.
    int64_t i = from;
    while (true) {
        const int64_t next = i + step;
        if (next < 0 || next >= int64_t(count)) return false;
        const RoutePoint& p = points[i];
        const RoutePoint& q = points[next];
        const double piece = GeoDistance(p.x, p.y, q.x, q.y, kGeoUnitMetres);
        // With pieces of 50 m and 40 m and a distance of 75 m, the first is covered whole and the
        // second gives f = 25 / 40 = 0.625. The comparison is strict, so a distance that ends
        // exactly on a point is resolved by the following piece with f = 0, and fails if that
        // point is the last.
        if (covered + piece > distance) {
            const double f = piece > 0.0 ? (distance - covered) / piece : 0.0;
            out->x = RoundToInt(p.x + (q.x - p.x) * f);
            out->y = RoundToInt(p.y + (q.y - p.y) * f);
            return true;
        }
        covered += piece;
        i = next;
    }
}

// A maneuver with no reason bits at all does not qualify: the bits must be the route number, the
// street name or both, and nothing else.
bool HasOnlyNameChanges(const Maneuver& m) {
    constexpr uint32_t kBoth = Reason::kRouteNumber | Reason::kStreetName;
    return m.reasons == Reason::kRouteNumber || m.reasons == Reason::kStreetName || m.reasons == kBoth;
}

// Masks the code first, so the tests below look at the direction alone, whatever other bits the
// turn code carries.
uint8_t Direction(const Maneuver& m) {
    return m.turnCode & kTurnDirectionMask;
}
bool IsStraight(const Maneuver& m) {
    return Direction(m) == kTurnStraight;
}
bool IsKeep(const Maneuver& m) {
    return Direction(m) == kTurnKeepLeft || Direction(m) == kTurnKeepRight;
}
bool IsLeftOrRight(const Maneuver& m) {
    return Direction(m) == kTurnLeft || Direction(m) == kTurnRight;
}
bool IsEmptyName(const char16_t* name) {
    return name[0] == 0;
}

// Reason bits that end a same-name run: everything but the name and route number changes.
constexpr uint32_t kRunBreakingReasons = Reason::kState | Reason::kToll | Reason::kRamp |
                                         Reason::kTurnAround | Reason::kRouteEnded | Reason::kJunction |
                                         Reason::kAfterBreak | Reason::kHazmat | Reason::kTruckState |
                                         Reason::kCountry | Reason::kLinkForm;

// Distances of the merge rules, thousandths of a mile.
constexpr int32_t kShortStretch = 70;
// If the absorbed stretch is shorter than this, the turn after it is worked out again as if the
// stretch were not there.
constexpr int32_t kRecomputeBelow = 50;
constexpr int32_t kJogBelow = 25;
// Both name change limits are inclusive. A stretch of 600 is absorbed on a road of class 3, where
// the far limit of 700 holds, but not on class 5, where 250 is the limit.
constexpr int32_t kNameChangeNear = 250;
constexpr int32_t kNameChangeFar = 700;
constexpr uint8_t kNameChangeFarClass = 4;
constexpr int32_t kConnectorBelow = 300;
// Below this a maneuver reads "0.00 mi": a few metres between two turns.
constexpr int32_t kNegligibleBelow = 5;
// What a stretch that short must not carry away: a border, a truck rule or a break said there.
constexpr uint32_t kNegligibleKeeps = Reason::kState | Reason::kTurnAround | Reason::kAfterBreak |
                                      Reason::kHazmat | Reason::kTruckState | Reason::kCountry;

// Compass directions of Maneuver::direction.
constexpr uint8_t kDirectionNorth = 1;
constexpr uint8_t kDirectionEast = 2;
constexpr uint8_t kDirectionSouth = 3;
constexpr uint8_t kDirectionWest = 4;

// Whether the country belongs to the region whose route numbers tell their direction by parity.
bool IsCountryFour(int32_t country) {
    const region::RegionTables* tables = GetRegionTables();
    return tables != nullptr && tables->ConvertCode(nullptr, country, region::kSpaceRegion,
                                                    region::kSpaceCountry) == region::kRegionNorthAmerica;
}

// The returned text serves two purposes: it is the key handed to the translation, and the wording
// shown when no language is loaded. Rewording one here therefore also breaks its lookup.
const char* TurnKey(uint8_t code) {
    switch (code & kTurnDirectionMask) {
    case kTurnStraight:
        return "Straight";
    case kTurnAround:
        return "Turn around";
    case kTurnKeepRight:
        return "Keep right";
    case kTurnRight:
        return "Right";
    case kTurnSharpRight:
        return "Sharp right";
    case kTurnMergeRight:
        return "Merge right";
    case kTurnKeepLeft:
        return "Keep left";
    case kTurnLeft:
        return "Left";
    case kTurnSharpLeft:
        return "Sharp left";
    case kTurnMergeLeft:
        return "Merge left";
    default:
        return "Unknown";
    }
}

} // namespace

namespace maneuverpass {

// Puts unordered links in driving order by matching end coordinates exactly. For links 2-3 and 1-2
// with entry 1 and exit 3, the first pass takes 1-2, the second takes 2-3 and the exit is reached.
// The walk stops early when no unused link continues from the current point; the partial chain is
// still returned and reached, which may be null, is set to false.
std::vector<ChainedLink> ChainRing(const std::vector<RingLink>& links, GeoPoint entry, GeoPoint exit,
                                   bool* reached) {
    std::vector<ChainedLink> chain;
    std::vector<bool> used(links.size(), false);
    GeoPoint at = entry;
    bool done = false;
    // Each pass takes one unused link, so the walk ends after every link was taken at most once.
    while (!done && chain.size() < links.size()) {
        bool found = false;
        for (size_t i = 0; i < links.size() && !found; ++i) {
            if (used[i]) continue;
            const RingLink& l = links[i];
            // A link can be taken from either end, but only in a direction it may be driven.
            // Forward wins if both would fit.
            const bool forward = l.start.x == at.x && l.start.y == at.y && (l.directions & 1u);
            const bool backward = !forward && l.end.x == at.x && l.end.y == at.y && (l.directions & 2u);
            if (!forward && !backward) continue;
            used[i] = true;
            found = true;
            chain.push_back(ChainedLink{l.gridId, l.link, forward});
            at = forward ? l.end : l.start;
            // The exit is tested after a link has been taken, not before the walk. A route that
            // leaves where it entered thus goes round the ring instead of ending with an empty
            // chain.
            done = at.x == exit.x && at.y == exit.y;
        }
        if (!found) break;
    }
    if (reached) *reached = done;
    return chain;
}

} // namespace maneuverpass

// --- merging -------------------------------------------------------------------------------------

bool ManeuverList::RuleSameNameRun(uint32_t a, MergeDecision& d) const {
    const Maneuver* ma = GetAt(a);
    if (ma == nullptr || IsEmptyName(ma->name)) return false;
    for (uint32_t k = a + 1; k < Count(); ++k) {
        const Maneuver* mk = GetAt(k);
        // The first maneuver that turns, changes class or carries a breaking reason ends the
        // search, even if the name would come back after it.
        if (mk->roadClass != ma->roadClass || !IsStraight(*mk) || (mk->reasons & kRunBreakingReasons) != 0 ||
            mk->extraInt[0] != ma->extraInt[0])
            break;
        if (FoldedCompare(mk->name, ma->name) == 0) d.last = k;
    }
    return d.last > a;
}

// Joins two maneuvers when one of them is too short to announce. With 40 then 900, the first takes
// over the second's name and becomes 940. With 900 then 30, the first keeps its name, becomes 930,
// and the turn after it is computed again.
bool ManeuverList::RuleShortFollowUp(uint32_t a, MergeDecision& d) const {
    const Maneuver* ma = GetAt(a);
    const Maneuver* mj = GetAt(a + 1);
    if (ma == nullptr || mj == nullptr) return false;
    if (!IsStraight(*mj) && !(IsKeep(*mj) && mj->roadClass == ma->roadClass)) return false;
    if (!HasOnlyNameChanges(*mj)) return false;
    if (ma->distance < kShortStretch) {
        // When a itself is the short one, the follow-up may be of any length and may even be the
        // last maneuver. In the other branch the last maneuver is left alone.
        d.takeName = true;
    } else if (mj->distance >= kShortStretch || a + 1 == Count() - 1) {
        return false;
    }
    d.last = a + 1;
    d.recompute = mj->distance < kRecomputeBelow;
    return true;
}

// Covers a road that shifts sideways: a very short left or right over a road of another class,
// then the same name and class again. The piece between goes into the maneuver after it, whose
// turn is then measured directly from the end of a.
bool ManeuverList::RuleJog(uint32_t a, MergeDecision& d) const {
    const Maneuver* ma = GetAt(a);
    const Maneuver* mj = GetAt(a + 1);
    const Maneuver* mb = GetAt(a + 2);
    if (ma == nullptr || mj == nullptr || mb == nullptr) return false;
    if (!IsLeftOrRight(*mj) || mb->roadClass != ma->roadClass || mj->roadClass == ma->roadClass ||
        mj->linkForm != 0 || mj->distance >= kJogBelow || !SameText(mb->name, ma->name))
        return false;
    d.last = a + 2;
    d.recompute = true;
    d.absorbBackwards = true;
    return true;
}

// Drops an announcement that only says the straight road is now called something else. The
// maneuver at a keeps its own name, since takeName stays false, and the last maneuver of the list
// is not absorbed.
bool ManeuverList::RuleNameChangeOnTheWay(uint32_t a, MergeDecision& d) const {
    const Maneuver* ma = GetAt(a);
    const Maneuver* mj = GetAt(a + 1);
    if (ma == nullptr || mj == nullptr || a + 1 == Count() - 1) return false;
    const bool nameOnly = HasOnlyNameChanges(*mj) || mj->reasons == Reason::kRouteEnded;
    const bool nearEnough = mj->distance <= kNameChangeNear ||
                            (mj->distance <= kNameChangeFar && ma->roadClass <= kNameChangeFarClass);
    if (!nameOnly || !IsStraight(*mj) || !nearEnough) return false;
    d.last = a + 1;
    return true;
}

// Works both ways round: a short nameless a takes the name of what follows, and a short nameless
// follow-up disappears into a. In both cases the second maneuver must be straight and carry name
// changes only.
bool ManeuverList::RuleNamelessConnector(uint32_t a, MergeDecision& d) const {
    const Maneuver* ma = GetAt(a);
    const Maneuver* mj = GetAt(a + 1);
    if (ma == nullptr || mj == nullptr || !IsStraight(*mj)) return false;
    if (ma->distance < kConnectorBelow && IsEmptyName(ma->name)) {
        if (!HasOnlyNameChanges(*mj)) return false;
        d.takeName = true;
    } else if (mj->distance >= kConnectorBelow || !IsEmptyName(mj->name) || !HasOnlyNameChanges(*mj)) {
        return false;
    }
    d.last = a + 1;
    return true;
}

bool ManeuverList::RuleNegligibleStretch(uint32_t a, MergeDecision& d) const {
    const Maneuver* ma = GetAt(a);
    const Maneuver* mj = GetAt(a + 1);
    const Maneuver* mb = GetAt(a + 2);
    // A start on a node (a stretch of no length) starts on the road after it, under that road's name.
    if (ma != nullptr && mj != nullptr && ma->turnCode == kTurnNone && ma->reasons == 0 &&
        ma->distance < kNegligibleBelow && ma->links.Count() > 0 && mj->links.Count() > 0 && mj->linkForm == 0 &&
        (mj->reasons & kNegligibleKeeps) == 0) {
        d.last = a + 1;
        d.takeName = true;
        return true;
    }
    if (ma == nullptr || mj == nullptr || mb == nullptr) return false;
    // A roundabout's ring, a stop and the route's end stay what they are, however short.
    if (mj->distance >= kNegligibleBelow || mj->linkForm != 0 || mj->stopNumber >= 0 ||
        (mj->reasons & kNegligibleKeeps) != 0 || mj->links.Count() == 0 || mb->links.Count() == 0)
        return false;
    // The tiny stretch is given to the maneuver after it, so a stays as it is and the following
    // turn is measured from a's last link.
    d.last = a + 2;
    d.recompute = true;
    d.absorbBackwards = true;
    return true;
}

// The rules run in this order and the first that applies decides. A rule that returns false leaves
// d as it found it, which any new rule must keep to, or its leftovers would leak into the next
// one's decision.
bool ManeuverList::DecideMerge(uint32_t a, MergeDecision& d) const {
    d = MergeDecision{};
    d.last = a;
    return RuleSameNameRun(a, d) || RuleShortFollowUp(a, d) || RuleJog(a, d) ||
           RuleNameChangeOnTheWay(a, d) || RuleNamelessConnector(a, d) || RuleNegligibleStretch(a, d);
}

// Sets the turn into b from the last link of a and the first link of b, ignoring what lies
// between. It returns without a change if either maneuver is missing or has no links.
void ManeuverList::RecomputeTurnAfter(uint32_t a, uint32_t b) {
    Maneuver* ma = GetAt(a);
    Maneuver* mb = GetAt(b);
    if (ma == nullptr || mb == nullptr || ma->links.Count() == 0 || mb->links.Count() == 0) return;
    const ManeuverLink& out = ma->links[ma->links.Count() - 1];
    const ManeuverLink& in = mb->links[0];
    GridRef grid;
    LinkAngleView angles;
    Trip_OpenGrid(out.gridId, grid);
    grid.BindTable(angles);
    const int32_t h1 = maneuverpass::HeadingLeaving(angles.Get(out.link), out.forward != 0);
    // The second grid is opened only if the links lie in different ones. The view is reset first
    // because it still refers to the grid being replaced.
    if (in.gridId != out.gridId) {
        angles.Reset();
        Trip_OpenGrid(in.gridId, grid);
        grid.BindTable(angles);
    }
    const int32_t h2 = maneuverpass::HeadingEntering(angles.Get(in.link), in.forward != 0);
    const uint8_t t = ClassifyTurnAngle(h1, h2, 0, kTurnAngleDefault);
    // A ramp keeps its earlier code and text when the angle looks straight, so the instruction to
    // take it is not lost.
    if ((mb->reasons & Reason::kRamp) != 0 && t == kTurnStraight) return;
    mb->turnCode = t;
    SetTurnName(*mb);
}

// The survivor is a, or a + 2 when absorbing backwards, and it collects links, distance, time,
// bounds and end points of what is removed. Its turn code and reasons are not merged: the
// instruction at its beginning stays valid, apart from the recomputed turn.
void ManeuverList::ApplyMerge(uint32_t a, const MergeDecision& d) {
    // This must come before the merge: afterwards the last link of a would belong to the absorbed
    // stretch, and the indexes would have shifted. If a + 2 does not exist, the call does nothing.
    if (d.recompute) RecomputeTurnAfter(a, a + 2);
    const uint32_t survivorIndex = d.absorbBackwards ? a + 2 : a;
    Maneuver* survivor = GetAt(survivorIndex);
    // The name is copied before the loop because the maneuver it comes from is removed there.
    if (d.takeName) {
        const Maneuver* f = GetAt(d.last);
        survivor->roadClass = f->roadClass;
        survivor->routeNumber = f->routeNumber;
        std::memcpy(survivor->routeText, f->routeText, sizeof survivor->routeText);
        CopyText(survivor->name, f->name);
        CopyText(survivor->streetName, f->streetName);
    }
    // Going backwards exactly one maneuver is absorbed. That keeps inserting at the front in route
    // order, and the survivor is not used again after the removal has shifted it.
    const uint32_t lastAbsorbed = d.absorbBackwards ? a + 1 : d.last;
    for (uint32_t k = a + 1; k <= lastAbsorbed; ++k) {
        // Each absorbed maneuver leaves the list, so the next one is always at a + 1.
        Maneuver* m = GetAt(a + 1);
        if (d.absorbBackwards) {
            survivor->links.Insert(m->links.Data(), 0, m->links.Count());
        } else {
            survivor->links.Append(m->links.Data(), m->links.Count());
        }
        survivor->distance += m->distance;
        survivor->time += m->time;
        // A negative index or stop number means none, so such a value does not overwrite what the
        // survivor has. Among several absorbed maneuvers the last one with a value wins.
        if (m->legIndex >= 0) survivor->legIndex = m->legIndex;
        if (m->stopNumber >= 0) survivor->stopNumber = m->stopNumber;
        survivor->bounds[0] = std::min(survivor->bounds[0], m->bounds[0]);
        survivor->bounds[1] = std::min(survivor->bounds[1], m->bounds[1]);
        survivor->bounds[2] = std::max(survivor->bounds[2], m->bounds[2]);
        survivor->bounds[3] = std::max(survivor->bounds[3], m->bounds[3]);
        // Only the side on which the survivor grows moves: its start when it absorbs backwards,
        // its end otherwise.
        if (d.absorbBackwards) {
            survivor->startPoint = m->startPoint;
            survivor->startNext = m->startNext;
            if (m->firstSegment >= 0 && m->firstSegment < survivor->firstSegment)
                survivor->firstSegment = m->firstSegment;
        } else {
            survivor->endPoint = m->endPoint;
            survivor->endPrevious = m->endPrevious;
            if (m->lastSegment > survivor->lastSegment) survivor->lastSegment = m->lastSegment;
        }
        survivor->extraFloat[0] += m->extraFloat[0];
        survivor->extraFloat[1] += m->extraFloat[1];
        survivor->extraInt[0] += m->extraInt[0];
        survivor->extraInt[1] += m->extraInt[1];
        RemoveAt(a + 1);
    }
}

// After a merge the index stays, so the enlarged maneuver is tried again against its new
// neighbour. The loop ends because each round either removes a maneuver or advances. Writing the
// test as a + 1 < Count() also covers an empty list, where Count() - 1 would wrap.
void ManeuverList::MergeManeuvers(uint32_t start) {
    uint32_t a = start;
    while (a + 1 < Count()) {
        MergeDecision d;
        if (DecideMerge(a, d)) {
            ApplyMerge(a, d);
        } else {
            ++a;
        }
    }
}

// Has to follow each change of the turn code, since the text is stored beside it and is not
// derived later.
void ManeuverList::SetTurnName(Maneuver& m) const {
    constexpr uint32_t kTranslateFlags = 1;
    const char* key = TurnKey(m.turnCode);
    Language* language = LanguageObject();
    if (language != nullptr) {
        language->Translate(key, m.turnText, Maneuver::kTurnTextUnits, kTranslateFlags);
        return;
    }
    // Without a language the key is widened character by character and cut to fit, with one unit
    // kept for the terminator.
    int32_t i = 0;
    for (; i + 1 < Maneuver::kTurnTextUnits && key[i] != 0; ++i)
        m.turnText[i] = char16_t(key[i]);
    m.turnText[i] = 0;
}

// --- units and directions -----------------------------------------------------------------------

void ManeuverList::ScaleDistances(uint32_t start, double factor) {
    for (uint32_t k = start; k < Count(); ++k) {
        Maneuver* m = GetAt(k);
        m->distance = RoundToInt(m->distance * factor);
        for (uint32_t i = 0; i < m->links.Count(); ++i)
            m->links[i].distance *= factor;
    }
}

// Compares the straight line from start to end, with the east-west part shrunk by the cosine of
// the middle latitude. At 60 degrees north, dx = 10000 and dy = 6000 become about 5000 and 6000,
// so the result is north; unscaled it would have been east.
uint8_t ManeuverList::DirectionOf(const Maneuver& m, bool countryFour) {
    const int32_t dy = m.endPoint.y - m.startPoint.y;
    const int32_t middle = m.startPoint.y + dy / 2;
    const int32_t dx = RoundToInt((m.endPoint.x - m.startPoint.x) *
                                  std::fabs(std::cos(middle * kMicroDegrees / 180.0 * kPi)));
    const uint32_t n = m.routeNumber & 0xFFFFu;
    bool northSouth;
    // In this range the parity of the last two digits picks the axis: 10005 gives 5, odd, so north
    // or south; 10090 gives 90, even, so east or west. The geometry still picks which of the two.
    if (countryFour && n >= 10001 && n <= 10099) {
        northSouth = (n % 10000) % 2 == 1;
    } else {
        northSouth = std::abs(dx) <= std::abs(dy);
    }
    // No movement along the chosen axis falls to south or west, since 0 is below 1.
    if (northSouth) return dy < 1 ? kDirectionSouth : kDirectionNorth;
    return dx < 1 ? kDirectionWest : kDirectionEast;
}

// Fills in only what is missing: a direction already set is kept, and a route number with its own
// direction leaves the field at 0. The country is looked up for each maneuver because it can
// change along the route.
void ManeuverList::DeriveDirections(uint32_t start) {
    for (uint32_t k = start; k < Count(); ++k) {
        Maneuver* m = GetAt(k);
        if (m->direction != 0) continue;
        // The top four bits name the route number's own compass direction (1 to 8).
        const uint32_t own = m->routeNumber >> 28;
        if (own >= 1 && own <= 8) continue;
        m->direction = DirectionOf(*m, IsCountryFour(m->country));
    }
}

// --- roundabouts and turns ----------------------------------------------------------------------

uint8_t ManeuverList::CountRoundaboutExits(uint32_t k) const {
    const Maneuver* m = GetAt(k);
    if (m == nullptr) return 0;
    RingTables tables;
    const Ring ring = CollectRing(*m, tables);
    std::vector<ChainedLink> chain;
    if (ring.upperLevel) {
        // The ring's base-level links, in any order, then chained from where the route enters; a
        // chain that never meets the exit counts the links chained so far.
        chain = maneuverpass::ChainRing(BaseLevelRing(ring, tables), ring.entry, ring.exit, nullptr);
    } else {
        for (uint32_t i = 0; i < m->links.Count(); ++i) {
            const ManeuverLink& l = m->links[i];
            for (const RingLink& r : ring.links)
                if (r.gridId == l.gridId && r.link == l.link) {
                    chain.push_back(ChainedLink{l.gridId, l.link, l.forward != 0});
                    break;
                }
        }
    }
    uint32_t exits = 0;
    for (const ChainedLink& c : chain)
        if (IsExitNode(c, tables)) ++exits;
    // Capped rather than cast directly, as 256 would otherwise turn into 0.
    return uint8_t(exits > 255 ? 255 : exits);
}

// Takes the heading from p1 to p2 as arriving and from p2 to p3 as leaving, converts both from
// radians to degrees with the fraction cut off, and classifies the difference.
void ManeuverList::SetTurnFromPoints(uint32_t k, RoutePoint p1, RoutePoint p2, RoutePoint p3, int32_t kind) {
    Maneuver* m = GetAt(k);
    if (m == nullptr) return;
    const int32_t arriving = int32_t(GeoAngle(Geo(p1), Geo(p2)) * 180.0 * (1.0 / kPi));
    const int32_t leaving = int32_t(GeoAngle(Geo(p2), Geo(p3)) * 180.0 * (1.0 / kPi));
    m->turnCode = ClassifyTurnAngle(arriving, leaving, 0, kind);
    SetTurnName(*m);
}

// Returns 0 if the roundabout has no centre point, which tells CompleteRoundabouts to fall back on
// the neighbouring maneuvers. The approach and exit points come from SetManeuverGeometry, which
// must have run before.
int ManeuverList::SetRoundaboutTurn(uint32_t k) {
    Maneuver* m = GetAt(k);
    if (m == nullptr || !IsSet(m->roundaboutPoint)) return 0;
    SetTurnFromPoints(k, m->approachPoint, m->roundaboutPoint, m->exitPoint, kTurnAngleNarrowAround);
    return 1;
}

// With ends set, the headings span the whole maneuvers, from the start of a over its end to the
// end of b. Without it they use the shape points next to the junction, which gives the local
// angle.
void ManeuverList::SetTurnBetween(uint32_t a, uint32_t b, uint32_t k, bool ends) {
    const Maneuver* ma = GetAt(a);
    const Maneuver* mb = GetAt(b);
    if (ma == nullptr || mb == nullptr) return;
    const RoutePoint p1 = ends ? ma->startPoint : ma->endPrevious;
    const RoutePoint p2 = ma->endPoint;
    const RoutePoint p3 = ends ? mb->endPoint : mb->startNext;
    const int32_t kind =
        (ma->IsRampOrRoundabout() != mb->IsRampOrRoundabout()) ? kTurnAngleNarrowStraight : kTurnAngleDefault;
    SetTurnFromPoints(k, p1, p2, p3, kind);
}

void ManeuverList::CompleteRoundabouts(uint32_t start) {
    for (uint32_t k = start; k < Count(); ++k) {
        Maneuver* m = GetAt(k);
        if (!Maneuver::IsRoundaboutForm(m->linkForm)) continue;
        m->roundaboutExit = CountRoundaboutExits(k);
        // The fallback needs a maneuver on both sides. A roundabout at either end of the list
        // without a centre keeps the turn code it has.
        if (SetRoundaboutTurn(k) == 0 && k > 0 && k + 1 < Count()) SetTurnBetween(k - 1, k + 1, k, true);
    }
}

// Begins one after start because each turn is measured against the maneuver before it; the one at
// start keeps whatever code it has.
void ManeuverList::FillMissingTurnCodes(uint32_t start) {
    for (uint32_t k = start + 1; k < Count(); ++k)
        if (GetAt(k)->turnCode == 0) SetTurnBetween(k - 1, k, k, false);
}

// --- geometry -----------------------------------------------------------------------------------

void SetManeuverGeometry(Maneuver& m, const RoutePoint* points, uint32_t first, uint32_t last, uint32_t count,
                         bool roundabout) {
    if (points == nullptr || first > last || last >= count) return;
    for (uint32_t i = first; i <= last; ++i) {
        m.bounds[0] = std::min(m.bounds[0], points[i].x);
        m.bounds[1] = std::min(m.bounds[1], points[i].y);
        m.bounds[2] = std::max(m.bounds[2], points[i].x);
        m.bounds[3] = std::max(m.bounds[3], points[i].y);
    }
    const auto at = [&](uint32_t i) { return points[i]; };
    if (!IsSet(m.startPoint)) {
        m.startPoint = at(first);
        // With a single point the neighbour is the point itself, so no index outside the range is
        // read.
        m.startNext = at(first < last ? first + 1 : first);
    }
    m.endPoint = at(last);
    m.endPrevious = at(first < last ? last - 1 : last);
    if (!roundabout || !Maneuver::IsRoundaboutForm(m.linkForm)) return;
    double reach = kRoundaboutReachMetres;
    if (IsSet(m.roundaboutPoint)) {
        const RoutePoint c = m.roundaboutPoint;
        // With a known centre the reach follows the size of the roundabout: if entry and exit both
        // lie 20 m from it, the points are taken 40 m away instead of 75 m.
        reach = GeoDistance(points[first].x, points[first].y, c.x, c.y, kGeoUnitMetres) +
                GeoDistance(points[last].x, points[last].y, c.x, c.y, kGeoUnitMetres);
    }
    RoutePoint p{0, 0};
    // The approach is walked backwards from the first point and kept once found, while the exit is
    // replaced on later calls as the end moves. If the shape is too short for the reach, the point
    // keeps its previous value.
    if (!IsSet(m.approachPoint) && PointAlongShape(points, count, first, -1, reach, &p)) m.approachPoint = p;
    if (last + 1 < count && PointAlongShape(points, count, last, +1, reach, &p)) m.exitPoint = p;
}
