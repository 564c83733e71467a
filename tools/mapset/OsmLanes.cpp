/*
 * Turns the lane, turn and destination tags of drivable ways into lane counts, lane connections
 * and signposts on a road network. LaneBuilder's constructor indexes the links at each node and
 * the forbidden turns, so links and restrictions must be complete before AddOsmLanesAndSigns is
 * called. That function stores the lane counts of every way first, since joining lanes at a node
 * also needs the counts of the ways out. A second pass joins lanes where traffic leaves a tagged
 * way and puts signs where traffic enters it.
 */
#include "tools/mapset/OsmLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "trip/route/TurnCodes.h"

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr int32_t kFullCircle = 360;
constexpr int32_t kHalfCircle = 180;
constexpr size_t kMaxSignTextBytes = 254;
// Texts, exit prefix and exit suffix share this allowance: with both a prefix and a suffix, 253
// texts remain.
constexpr size_t kMaxSignEntries = 255;
constexpr uint16_t kCars = 0x0001;

// The turn angle each turn code stands for (degrees, positive to the left), for finding the way out
// nearest a tagged turn that no way out makes exactly.
int32_t NominalAngle(uint8_t code) {
    // The merge codes fall to 0 here although SideOf gives them a side, so a merge without an
    // exact match takes the gentlest bend on its side: with ways out at 20 and 80 degrees, a merge
    // to the left takes the one at 20.
    switch (code) {
    case kTurnKeepLeft:
        return 30;
    case kTurnLeft:
        return 90;
    case kTurnSharpLeft:
        return 145;
    case kTurnKeepRight:
        return -30;
    case kTurnRight:
        return -90;
    case kTurnSharpRight:
        return -145;
    case kTurnAround:
        return kHalfCircle;
    default:
        return 0;
    }
}

// -1 a turn to the right, 1 to the left, 0 straight on or around.
int SideOf(uint8_t code) {
    switch (code) {
    case kTurnKeepRight:
    case kTurnRight:
    case kTurnSharpRight:
    case kTurnMergeRight:
        return -1;
    case kTurnKeepLeft:
    case kTurnLeft:
    case kTurnSharpLeft:
    case kTurnMergeLeft:
        return 1;
    default:
        return 0;
    }
}

struct WayOut {
    uint32_t link;
    bool forwards;                 // entered at its from node
    uint8_t code;                  // direction of the turn into it
    int32_t angle;                 // -179 .. 180, positive to the left
    // Ascending and without repeats (AddSource keeps it so): the front is the leftmost lane and
    // the size is the number of lanes to place.
    std::vector<uint32_t> sources; // lane positions of the arriving link that lead into it
};

class LaneBuilder {
public:
    LaneBuilder(RoadNetwork* network, OsmLaneReport* report) : m_net(*network), m_report(*report) {
        m_linksAt.assign(m_net.NodeCount(), {});
        for (uint32_t l = 0; l < m_net.LinkCount(); ++l) {
            m_linksAt[m_net.Link(l).from].push_back(l);
            if (m_net.Link(l).to != m_net.Link(l).from) m_linksAt[m_net.Link(l).to].push_back(l);
        }
        // Only a restriction of exactly two links can be judged from one link and the next; a
        // longer one depends on the road travelled before and is not applied here.
        for (const RoadTurnRestriction& r : m_net.Restrictions())
            if (r.links.size() == 2 && (r.vehicles & kCars)) m_forbidden.emplace(r.links[0], r.links[1]);
    }

    void Counts(const OsmLaneWay& way) {
        const OsmWayAttributes& a = way.attributes;
        if (way.links.empty() || (a.lanes == 0 && (a.lanesForward == 0 || a.lanesBackward == 0))) return;
        const RoadDirection direction = m_net.Link(way.links.front()).direction;
        uint32_t total = a.lanes;
        uint32_t forward = 0;
        switch (direction) {
        case RoadDirection::kNone:
            return;
        case RoadDirection::kForward:
            forward = total;
            break;
        case RoadDirection::kBackward:
            forward = 0;
            break;
        case RoadDirection::kBoth:
            // With lanes=3 alone, forward gets (3 + 1) / 2 = 2 and backward 1; with
            // lanes:backward=1 as well, forward gets 3 - 1 = 2. Without a total, 2 forward and 1
            // backward make 3.
            if (total == 0) total = uint32_t(a.lanesForward) + a.lanesBackward;
            if (a.lanesForward > 0)
                forward = a.lanesForward;
            else if (a.lanesBackward > 0)
                forward = total > a.lanesBackward ? total - a.lanesBackward : 0;
            else
                forward = (total + 1) / 2;
            if (a.lanesForward > 0 && a.lanesBackward > 0 &&
                uint32_t(a.lanesForward) + a.lanesBackward != total)
                total = 0; // the three counts disagree
            break;
        }
        // A count for one direction can exceed the total: lanes=2 with lanes:forward=3 is dropped
        // here. The test comes before the narrowing casts below, which rely on it.
        if (total == 0 || total > kRoadMaxLanes || forward > total) {
            ++m_report.droppedLaneCounts;
            return;
        }
        for (uint32_t link : way.links) {
            m_net.SetLanes(link, uint8_t(total), uint8_t(forward));
            ++m_report.laneLinks;
        }
    }

    // Lanes are joined where traffic leaves the way: at the last link's to node going forwards, at
    // the first link's from node going backwards.
    void Turns(const OsmLaneWay& way) {
        if (way.links.empty()) return;
        const OsmWayAttributes& a = way.attributes;
        const RoadDirection direction = m_net.Link(way.links.front()).direction;
        const std::string* forward = nullptr;
        const std::string* backward = nullptr;
        if (direction == RoadDirection::kForward)
            forward = !a.turnLanes.empty() ? &a.turnLanes : &a.turnLanesForward;
        else if (direction == RoadDirection::kBackward)
            backward = !a.turnLanes.empty() ? &a.turnLanes : &a.turnLanesBackward;
        else if (direction == RoadDirection::kBoth) {
            // The plain turn:lanes does not say which direction it describes, so a two-way road
            // uses only the directional tags.
            forward = &a.turnLanesForward;
            backward = &a.turnLanesBackward;
        }
        if (forward && !forward->empty()) Connect(way.links.back(), true, *forward);
        if (backward && !backward->empty()) Connect(way.links.front(), false, *backward);
    }

    void Signs(const OsmLaneWay& way, const std::unordered_map<uint32_t, OsmJunctionNode>& junctions) {
        if (way.links.empty()) return;
        const OsmWayAttributes& a = way.attributes;
        const RoadDirection direction = m_net.Link(way.links.front()).direction;
        if (direction == RoadDirection::kNone) return;
        const bool backwards = direction == RoadDirection::kBackward;
        const uint32_t entry = backwards ? way.links.back() : way.links.front();
        const uint32_t node = backwards ? m_net.Link(entry).to : m_net.Link(entry).from;
        RoadSignPost sign;
        // Only ramps look up the junction. An end iterator below therefore means no ramp or no
        // junction at the node, and then neither exit number nor junction name is used.
        const bool ramp = m_net.Link(entry).form == RoadForm::kRamp;
        const auto junction = ramp ? junctions.find(node) : junctions.end();
        if (junction != junctions.end() && !junction->second.ref.empty()) {
            int16_t number = 0;
            if (ParseOsmExitRef(junction->second.ref, &number, &sign.exitPrefix, &sign.exitSuffix))
                sign.exitNumber = number;
            else
                ++m_report.droppedExitRefs;
        }
        const size_t room = kMaxSignEntries - !sign.exitPrefix.empty() - !sign.exitSuffix.empty();
        const auto add = [&](uint8_t type, const std::string& text) {
            if (text.empty()) return;
            // Once the allowance is used up, further texts are dropped, so the order of the calls
            // below decides what stays: road numbers before places.
            if (sign.texts.size() >= room) {
                ++m_report.cutSignTexts;
                return;
            }
            if (text.size() > kMaxSignTextBytes) ++m_report.cutSignTexts;
            sign.texts.push_back(RoadSignText{type, 0, CutOsmText(text, kMaxSignTextBytes)});
        };
        for (const std::string& ref : a.destinationRefs)
            add(1, ref);
        for (const std::string& place : a.destinations)
            add(2, place);
        if (a.destinations.empty() && junction != junctions.end()) add(2, junction->second.name);
        if (!sign.Any()) return;
        m_net.SetSignPost(entry, sign);
        ++m_report.signPosts;
        for (uint32_t from : m_linksAt[node]) {
            // A connection record names two links but no node, so the pair is taken only if
            // SharedNode gives the node where the signed link is entered.
            if (from == entry || !Arrives(from, node) || m_forbidden.count({from, entry})) continue;
            if (!(m_net.Link(from).access & kCars) || m_net.SharedNode(from, entry) != int64_t(node))
                continue;
            m_net.AddSignConnection(RoadSignConnection{from, entry});
            ++m_report.signConnections;
        }
    }

private:
    bool Arrives(uint32_t link, uint32_t node) const {
        const RoadLink& l = m_net.Link(link);
        const uint8_t d = uint8_t(l.direction);
        return (l.to == node && (d & uint8_t(RoadDirection::kForward))) ||
               (l.from == node && (d & uint8_t(RoadDirection::kBackward)));
    }
    // Sets forwards only on success. A two-way link that begins and ends at the node counts as
    // entered forwards, since that test comes first.
    bool Enters(uint32_t link, uint32_t node, bool* forwards) const {
        const RoadLink& l = m_net.Link(link);
        const uint8_t d = uint8_t(l.direction);
        if (l.from == node && (d & uint8_t(RoadDirection::kForward))) {
            *forwards = true;
            return true;
        }
        if (l.to == node && (d & uint8_t(RoadDirection::kBackward))) {
            *forwards = false;
            return true;
        }
        return false;
    }

    // Heading in whole degrees counter-clockwise from east of the link's segment at the node: the
    // last one arriving there, or the first one leaving.
    int32_t Heading(uint32_t link, bool forwards, bool arriving) const {
        // The link needs at least two points, since both loops step before they test. Points equal
        // to the end point are passed over, because a segment of no length has no heading.
        const uint32_t n = m_net.LinkPointCount(link);
        GeoPoint a;
        GeoPoint b;
        // Points in the direction of travel: index i of the travelled polyline.
        const auto at = [&](uint32_t i) { return m_net.LinkPoint(link, forwards ? i : n - 1 - i); };
        if (arriving) {
            b = at(n - 1);
            uint32_t i = n - 1;
            do
                a = at(--i);
            while (i > 0 && a.x == b.x && a.y == b.y);
        } else {
            a = at(0);
            uint32_t i = 0;
            do
                b = at(++i);
            while (i + 1 < n && a.x == b.x && a.y == b.y);
        }
        const int32_t degrees = int32_t(std::lround(GeoAngle(a, b) * kDegreesPerRadian));
        return ((degrees % kFullCircle) + kFullCircle) % kFullCircle;
    }

    // Lanes of the link in the travel direction, and the lane at a position (0 leftmost) of it.
    uint32_t LanesOf(uint32_t link, bool forwards) const {
        const RoadLink& l = m_net.Link(link);
        return forwards ? l.forwardLanes : uint32_t(l.totalLanes - l.forwardLanes);
    }
    uint8_t LaneAt(uint32_t link, bool forwards, uint32_t position) const {
        const RoadLink& l = m_net.Link(link);
        const uint32_t t = l.totalLanes;
        const uint32_t f = l.forwardLanes;
        // Lanes are numbered from 1 at the right edge as seen along the link's own direction. With
        // 3 lanes, 2 of them forward, and driving on the right, forward positions 0 and 1 are
        // lanes 2 and 1, and backward position 0 is lane 3. Driving on the left, they are lanes 3
        // and 2, and lane 1.
        if (m_net.drivesOnLeft) return uint8_t(forwards ? t - position : position + 1);
        return uint8_t(forwards ? f - position : position + f + 1);
    }

    // Works in three steps: collect the ways out with their turn codes, hand each tagged lane to
    // the ways out that suit it, then pair lanes with lanes. LanesOf is 0 for a link without
    // stored counts, so a turn tag on such a link is dropped.
    void Connect(uint32_t from, bool forwards, const std::string& tag) {
        std::vector<uint16_t> lanes;
        if (!ParseOsmTurnLanes(tag, &lanes) || lanes.size() != LanesOf(from, forwards)) {
            ++m_report.droppedTurnLanes;
            return;
        }
        const uint32_t node = forwards ? m_net.Link(from).to : m_net.Link(from).from;
        const int32_t arriving = Heading(from, forwards, true);
        std::vector<WayOut> outs;
        for (uint32_t to : m_linksAt[node]) {
            bool out = false;
            if (to == from || !Enters(to, node, &out) || m_forbidden.count({from, to})) continue;
            if (!(m_net.Link(to).access & kCars)) continue;
            const int32_t leaving = Heading(to, out, false);
            // Arriving at 350 and leaving at 10 gives 20, a bend to the left; arriving at 0 and
            // leaving at 270 gives -90, a turn to the right.
            int32_t angle = ((leaving - arriving) % kFullCircle + kFullCircle) % kFullCircle;
            if (angle > kHalfCircle) angle -= kFullCircle;
            const uint8_t code =
                ClassifyTurnAngle(arriving, leaving, 0, kTurnAngleDefault) & kTurnDirectionMask;
            outs.push_back(WayOut{to, out, code, angle, {}});
        }
        if (outs.empty()) return;
        for (uint32_t p = 0; p < lanes.size(); ++p)
            for (uint8_t code = 0; code < 16; ++code) {
                // A lane's value holds one bit per turn code, so a lane tagged with two turns is
                // placed once for each of them.
                if (!(lanes[p] & (1u << code))) continue;
                bool exact = false;
                for (WayOut& o : outs)
                    if (o.code == code) {
                        AddSource(&o, p);
                        exact = true;
                    }
                if (exact) continue;
                WayOut* nearest = nullptr;
                int32_t best = kFullCircle;
                for (WayOut& o : outs) {
                    const int side = SideOf(code);
                    // A way out at angle 0 counts for neither side. If no way out bends to the
                    // tagged side, this turn makes no connection.
                    if ((side > 0 && o.angle <= 0) || (side < 0 && o.angle >= 0)) continue;
                    // Turning around is measured by how near the angle comes to 180 on either
                    // side. For a left turn with ways out at 40 and 150 degrees the misses are 50
                    // and 60, so the first wins; at equal misses the earlier way out stays.
                    const int32_t miss = code == kTurnAround ? kHalfCircle - std::abs(o.angle)
                                                             : std::abs(o.angle - NominalAngle(code));
                    if (miss < best) {
                        best = miss;
                        nearest = &o;
                    }
                }
                if (nearest) AddSource(nearest, p);
            }
        // The tally is kept by link and not by direction, so both directions of a two-way way made
        // of one link share the limit.
        uint32_t& made = m_made[from];
        for (const WayOut& o : outs) {
            const uint32_t k = uint32_t(o.sources.size());
            const uint32_t n = m_net.Link(o.link).totalLanes == 0 ? 1 : LanesOf(o.link, o.forwards);
            if (k == 0 || n == 0) continue;
            const int side = SideOf(o.code);
            // Straight on, lanes keep their places as far as the lanes out allow.
            const uint32_t base = k <= n ? std::min(o.sources.front(), n - k) : 0;
            // Three lanes into two: a right turn gives targets 0, 0, 1 and a left turn 0, 1, 1, so
            // the surplus shares the lane farthest from the side turned to. Two lanes into three:
            // a right turn fills 1 and 2, and straight on, sources 1 and 2 stay 1 and 2.
            for (uint32_t j = 0; j < k; ++j) {
                uint32_t target = 0;
                if (side < 0)
                    target = k - 1 - j < n ? n - 1 - (k - 1 - j) : 0;
                else if (side > 0)
                    target = std::min(j, n - 1);
                else
                    target = std::min(o.sources[j] - o.sources.front() + base, n - 1);
                if (made >= kRoadMaxLaneConnections) {
                    ++m_report.droppedTurnLanes;
                    return;
                }
                const uint8_t targetLane =
                    m_net.Link(o.link).totalLanes == 0 ? 1 : LaneAt(o.link, o.forwards, target);
                m_net.AddLaneConnection(
                    RoadLaneConnection{from, LaneAt(from, forwards, o.sources[j]), o.link, targetLane});
                ++made;
                ++m_report.laneConnections;
            }
        }
    }

    static void AddSource(WayOut* o, uint32_t position) {
        // Two turns tagged on one lane can lead to the same way out, which must still count that
        // lane once.
        if (std::find(o->sources.begin(), o->sources.end(), position) == o->sources.end())
            o->sources.insert(std::upper_bound(o->sources.begin(), o->sources.end(), position), position);
    }

    RoadNetwork& m_net;
    OsmLaneReport& m_report;
    std::vector<std::vector<uint32_t>> m_linksAt;
    std::set<std::pair<uint32_t, uint32_t>> m_forbidden;
    std::unordered_map<uint32_t, uint32_t> m_made; // lane connections of each link so far
};

} // namespace

void AddOsmLanesAndSigns(const std::vector<OsmLaneWay>& ways,
                         const std::unordered_map<uint32_t, OsmJunctionNode>& junctions, RoadNetwork* network,
                         OsmLaneReport* report) {
    LaneBuilder builder(network, report);
    for (const OsmLaneWay& w : ways)
        builder.Counts(w);
    for (const OsmLaneWay& w : ways) {
        builder.Turns(w);
        builder.Signs(w, junctions);
    }
}
