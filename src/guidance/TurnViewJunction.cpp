// The turn view's junction view: the arms of the junction ahead with the lanes that feed them and their
// signs, from the map's lane and sign tables; and the debug generator that walks the map's junctions.
#include <algorithm>

#include "dqorutil/GeoMath.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LaneConnectivityRecord.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkInfoRecord.h"
#include "grid/LinkJurisdictionRecord.h"
#include "grid/LinkLaneAssistRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "grid/SignPostConnectivityRecord.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceSettings.h"
#include "guidance/GuidanceState.h"
#include "guidance/TurnView.h"
#include "guidance/TurnViewTables.h"
#include "link/EquivalentLinks.h"
#include "link/LinkAttributes.h"
#include "link/LinkShape.h"

namespace {

using turnview::Connection;
using turnview::HasLaneData;
using turnview::LeftHand;
using turnview::RowsOf;

constexpr uint32_t kLevelLayerShift = 28;
constexpr uint32_t kLinkInfoFlagBit = 0x80000000;
constexpr uint8_t kKindPlainBelow = 64;
constexpr uint8_t kKindRampAbove = 111;
constexpr uint32_t kGridListGrowBy = 50;
constexpr int32_t kNotForced = -1;

// The link's two end nodes lie on the other's shape: the same road on another layer.
bool EndsOnShape(uint32_t grid, uint16_t link, uint32_t shapeGrid, uint16_t shapeLink) {
    // Compares coordinates for exact equality with the shape's points, so an end node lying
    // between two points does not match. The test is one-sided: it asks whether the first link's
    // ends are on the second link's shape, and swapping the arguments can change the answer.
    GridRef ref;
    ref.Open(grid);
    const LinkBaseRecord base = LinkBaseView(ref).Get(link);
    const NodeCoordsView nodes(ref);
    const NodeCoordsRecord a = nodes.Get(base.fromNode);
    const NodeCoordsRecord b = nodes.Get(base.toNode);
    CDynArray<GeoPoint> shape(16);
    if (Link_GetShapePoints(shape, shapeGrid, shapeLink, false) < 2) return false;
    const auto onShape = [&](int32_t x, int32_t y) {
        for (uint32_t i = 0; i < shape.Count(); ++i)
            if (shape[i].x == x && shape[i].y == y) return true;
        return false;
    };
    return onShape(a.x, a.y) && onShape(b.x, b.y);
}

// Lane marker kinds of a link into markers (32 slots).
void ReadMarkers(CDynArray<int32_t>& markers, uint32_t grid, uint16_t link, bool forwards,
                 const LinkLaneAssistRecord& r, bool leftHand) {
    // The slots are zeroed before the call so that one Link_GetLaneMarkers leaves alone reads 0.
    // If the list cannot grow to its full size it stays empty and no markers are read.
    markers.SetCount(0);
    if (!markers.SetCount(JunctionView::kMarkerSlots)) return;
    for (uint32_t k = 0; k < JunctionView::kMarkerSlots; ++k)
        markers[k] = 0;
    Link_GetLaneMarkers(grid, link, markers, forwards ? 0 : 1, uint8_t(r.TotalLanes()),
                        uint8_t(r.ForwardLanes()), leftHand ? 1 : 0);
}

} // namespace

std::shared_ptr<const JunctionView> TurnView::GetJunctionView() const {
    CLockGuard hold(m_junctionLock);
    // The returned pointer is copied while the lock is held, so its count is raised before
    // PublishJunctionView can swap the view out.
    if (m_junctionView) return m_junctionView;
    static const std::shared_ptr<const JunctionView> kEmpty = std::make_shared<const JunctionView>();
    return kEmpty;
}

void TurnView::PublishJunctionView(std::shared_ptr<const JunctionView> view) {
    // Declared before the locked block so that it outlives the guard; freeing a whole view under
    // the lock would hold up readers in GetJunctionView.
    std::shared_ptr<const JunctionView> old;
    {
        CLockGuard hold(m_junctionLock);
        old = std::move(m_junctionView);
        m_junctionView = std::move(view);
    }
    // The old view goes here, outside the lock, unless a reader still holds it.
}

void TurnView::AttachArmSignPost(JunctionLanes& sign, const JunctionView& view, uint32_t arm) {
    // Reset comes first, so an arm without a sign connection ends with an empty record and
    // signPostFlag not set to 1 here. BuildJunctionView relies on that flag when it moves the
    // route mark to another arm.
    sign.Reset();
    const JunctionArm* a = view.arms.GetAt(arm);
    if (a == nullptr) return;
    GridRef ref;
    ref.Open(view.grid);
    const SignPostConnectivityView rows(ref);
    // Goes through the table from its first row and stops at the first one that joins the incoming
    // link to this arm.
    for (int32_t i = 0; i <= rows.MaxIndex(); ++i) {
        const SignPostConnectivityRecord r = rows.Get(i);
        if (r.sourceLink != int32_t(view.link) || r.targetGrid != a->grid || r.targetLink != a->link)
            continue;
        sign.fromLink = view.link;
        sign.toGrid = a->grid;
        sign.toLink = a->link;
        sign.angle = a->angle;
        sign.onRoute = a->onRoute;
        sign.signPostFlag = 1;
        // Byte 0 of the record.
        sign.jurisdiction = LinkJurisdictionView(ref).Get(view.link).country;
        // The exit number and texts come from the arm's own grid, while the connection and the
        // jurisdiction were read from the incoming link's.
        ReadTargetSign(sign, a->grid, a->link);
        return;
    }
}

// Works in two passes: the first groups the lane connections into arms sorted by angle, the second
// works out feeds and lane places once the set of arms is final. A result of 0 can leave arms and
// signs in view, so callers must go by the number returned and empty the view themselves.
int32_t TurnView::BuildJunctionView(JunctionView& view) {
    const double show = GuidanceSetting("User Settings", "LumivraViewDistance") * kTenthMile;
    const double hide = GuidanceSetting("User Settings", "LumivraViewHideDistance") * kTenthMile;
    const bool preset = view.IsPreset();
    uint32_t grid = 0;
    uint16_t link = 0;
    bool forwards = false;
    uint32_t nextGrid = JunctionLanes::kNoGrid;
    uint16_t nextLink = JunctionLanes::kNoLink;
    double distance = 0.0;
    // A preset view names its junction, its direction and, through the arm marked onRoute, the
    // link to follow. These must be taken out before Empty is called below.
    if (preset) {
        grid = view.grid;
        link = view.link;
        forwards = view.forwards != 0;
        for (uint32_t i = 0; i < view.arms.Count(); ++i)
            if (view.arms.GetAt(i)->onRoute) {
                nextGrid = view.arms.GetAt(i)->grid;
                nextLink = view.arms.GetAt(i)->link;
            }
    } else {
        LaneJunction j;
        if (!FindLaneJunction(kModeJunctionView, &j)) return 0;
        grid = j.grid;
        link = j.link;
        forwards = j.forward != 0;
        nextGrid = j.nextGrid;
        nextLink = j.nextLink;
        distance = j.distance;
    }
    const uint8_t presetForwards = view.forwards;
    view.Empty();
    if (preset) view.forwards = presetForwards;
    GridRef ref;
    ref.Open(grid);
    // Both settings are in tenths of a mile and both bounds are exclusive: with 5 and 1 the view
    // is built between 0.1 and 0.5 miles. A preset junction has no distance and skips the test.
    if (!preset && !(distance > hide && distance < show)) return 0;
    const bool leftHand = LeftHand();
    const LinkLaneAssistRecord lanes = LinkLaneAssistView(ref).Get(link);
    if (!HasLaneData(lanes) || lanes.ConnectivityCount() == 0) return 0;
    view.grid = grid;
    view.link = link;
    const uint32_t total = lanes.TotalLanes();
    // Clamped so that total - forward cannot wrap below zero: a total of 3 with 5 forward lanes
    // becomes 3 forward and 0 backward.
    const uint32_t forward = std::min(lanes.ForwardLanes(), total);
    view.laneCount = int32_t(forwards ? forward : total - forward);
    const LaneConnectivityView rows(ref);

    for (uint32_t k = 0; k < RowsOf(rows, lanes); ++k) {
        const LaneConnectivityRecord c = Connection(rows, lanes, k);
        // Connections from lanes of the opposite direction make no arm.
        if (LaneDisplayIndex(c.sourceLane, forwards, total, forward, leftHand) == kOtherDirection) continue;
        if (c.targetGrid == grid && c.targetLink == link) continue; // back into itself: no arm
        uint8_t leaves = 0;
        const int16_t angle = Link_GetTurnAngle(grid, link, forwards ? 1 : 0, c.targetGrid, c.targetLink,
                                                &leaves, nullptr, nullptr);
        // targetPosition holds the raw target lane number for now; the second pass replaces it
        // with a place counted from the left.
        const ArmLaneEntry entry{c.targetLane, c.sourceLane, 0};
        uint32_t at = 0;
        JunctionArm* same = nullptr;
        for (uint32_t i = 0; i < view.arms.Count(); ++i) {
            JunctionArm* a = view.arms.GetAt(i);
            // Arms at -30 and 10 with a new angle of 0 give index 1. A repeated target yields the
            // same angle as before, so its arm cannot be among the smaller angles and is looked
            // for only in the other branch.
            if (a->angle < angle)
                at = i + 1;
            else if (a->grid == c.targetGrid && a->link == c.targetLink)
                same = a;
        }
        if (same) {
            // Several lanes into the same target share one arm; each connection adds its own
            // entry.
            same->lanes.Append(entry);
            continue;
        }
        JunctionArm* arm = HeapNew<JunctionArm>();
        JunctionLanes* sign = HeapNew<JunctionLanes>();
        if (arm == nullptr || sign == nullptr) {
            HeapDelete(arm);
            HeapDelete(sign);
            continue;
        }
        arm->grid = c.targetGrid;
        arm->link = c.targetLink;
        arm->angle = angle;
        arm->forwards = leaves;
        arm->onRoute = c.targetGrid == nextGrid && c.targetLink == nextLink ? 1 : 0;
        arm->lanes.Append(entry);
        // arms and signs are parallel lists, so both inserts use the same index and a failure of
        // either must leave neither behind.
        if (view.arms.Insert(arm, at) == CPtrArray::kFailed) {
            HeapDelete(arm);
            HeapDelete(sign);
            continue;
        }
        // Must follow the arm's insert, because AttachArmSignPost looks the arm up in the view by
        // index.
        AttachArmSignPost(*sign, view, at);
        if (view.signs.Insert(sign, at) == CPtrArray::kFailed) {
            // Without its sign the arm is taken out again; otherwise later signs would stand
            // beside the wrong arms.
            view.arms.RemoveAt(at);
            HeapDelete(sign);
        }
    }

    bool routed = false;
    for (uint32_t i = 0; i < view.arms.Count(); ++i)
        routed = routed || view.arms.GetAt(i)->onRoute;
    // The route's next link on another layer of the same road: the arm lying along it.
    for (uint32_t i = 0; i < view.arms.Count() && !routed && nextGrid != JunctionLanes::kNoGrid; ++i) {
        JunctionArm* a = view.arms.GetAt(i);
        CDynArray<LinkRef> connected(8);
        // Looks for the route's next link among the links equivalent to the arm's, since the lane
        // table may name the same road under another grid and link.
        Link_GetEquivalentLinks(a->grid, a->link, connected, EquivalentLinks::kAllLevels);
        for (uint32_t k = 0; k < connected.Count() && !routed; ++k) {
            const LinkRef& l = connected[k];
            if (l.gridId < 0 || uint32_t(l.gridId) != nextGrid || l.link != nextLink) continue;
            // The shift leaves the top four bits of a grid id, so 0x20000001 gives 2. The link
            // with the lower value has its end nodes tested against the other's shape; on a tie
            // the arm's link is the one tested.
            const bool armUpper = (a->grid >> kLevelLayerShift) > (nextGrid >> kLevelLayerShift);
            const bool along = armUpper ? EndsOnShape(nextGrid, nextLink, a->grid, a->link)
                                        : EndsOnShape(a->grid, a->link, nextGrid, nextLink);
            if (!along) continue;
            a->onRoute = 1;
            // The sign takes over the route mark only if AttachArmSignPost filled it; an empty
            // record stays unmarked.
            if (JunctionLanes* s = view.signs.GetAt(i)) s->onRoute = s->signPostFlag ? 1 : 0;
            routed = true;
        }
    }
    // No arm leads along the route, so there is nothing to recommend and no view.
    if (!routed) return 0;

    // The top bit of the length field is a flag and not part of a length.
    view.linkInfoFlag = (LinkInfoView(ref).Get(link).length & kLinkInfoFlagBit) ? 1 : 0;
    if (lanes.HasMarkers()) ReadMarkers(view.markers, grid, link, forwards, lanes, leftHand);
    // A single arm offers no choice, so the per-arm work below is skipped.
    if (view.arms.Count() < 2) return 0;

    for (uint32_t i = 0; i < view.arms.Count(); ++i) {
        JunctionArm* a = view.arms.GetAt(i);
        // A bit set counts a lane once however many rows it has: source lanes 1, 1, 2 set bits 1
        // and 2 and give a feedCount of 2.
        uint32_t fed = 0; // bit per source lane
        for (uint32_t k = 0; k < RowsOf(rows, lanes); ++k) {
            const LaneConnectivityRecord c = Connection(rows, lanes, k);
            if (c.targetGrid != a->grid || c.targetLink != a->link) continue;
            const uint8_t p = LaneDisplayIndex(c.sourceLane, forwards, total, forward, leftHand);
            if (p == kOtherDirection) continue;
            // Stored counting from 1, so the leftmost lane, place 0, is recorded as 1.
            a->leftmostFeed = std::min<uint8_t>(a->leftmostFeed, uint8_t(p + 1));
            fed |= 1u << (c.sourceLane & 31u);
        }
        a->feedCount = uint8_t(__builtin_popcount(fed));
        GridRef armRef;
        armRef.Open(a->grid);
        const LinkLaneAssistRecord out = LinkLaneAssistView(armRef).Get(a->link);
        const uint32_t outTotal = out.TotalLanes();
        const uint32_t outForward = std::min(out.ForwardLanes(), outTotal);
        // Uses the arm's own lane totals and direction, not the incoming link's. A target lane at
        // place 0 becomes 1, and 0 is kept for a lane outside the direction the arm is left in.
        for (uint32_t k = 0; k < a->lanes.Count(); ++k) {
            const uint8_t p = LaneDisplayIndex(a->lanes[k].targetPosition, a->forwards != 0, outTotal,
                                               outForward, leftHand);
            a->lanes[k].targetPosition = p == kOtherDirection ? 0 : uint8_t(p + 1);
        }
        const uint32_t outLanes = a->forwards ? outForward : outTotal - outForward;
        // When the arm's link has no lanes stored for this direction, the number of lanes feeding
        // it stands in as its width.
        a->laneCount = uint8_t(outLanes == 0 ? a->feedCount : outLanes);
        if (out.HasMarkers()) ReadMarkers(a->markers, a->grid, a->link, a->forwards != 0, out, leftHand);
    }
    return int32_t(view.arms.Count());
}

int32_t TurnView::RefreshJunctionView() {
    std::shared_ptr<JunctionView> view = std::make_shared<JunctionView>();
    int32_t arms = BuildJunctionView(*view);
    // Also clears what a failed build left behind. The empty view is still published, so readers
    // stop seeing the previous junction once it no longer applies.
    if (arms < 2) {
        view->Empty();
        arms = 0;
    }
    PublishJunctionView(std::move(view));
    return arms;
}

// Searches the level 0 grids for a junction that BuildJunctionView accepts, offering each
// candidate as a preset view. fabricateGrid and fabricateLink carry the position from call to
// call; a forced lane and grid try just that one link.
int32_t TurnView::FabricateJunctionView() {
    std::shared_ptr<JunctionView> view = std::make_shared<JunctionView>();
    const int32_t forceLane = GuidanceSetting("LaneAssistDebug", "ForceLane");
    const int32_t forceGrid = GuidanceSetting("LaneAssistDebug", "ForceGrid");
    // Both settings must differ from -1; with only one of them set the normal walk runs.
    const bool forced = forceLane != kNotForced && forceGrid != kNotForced;
    CDynArray<uint32_t> grids(kGridListGrowBy);
    const GridIndexSet* indexes = GetGridIndexes();
    const GridIndex* level0 = indexes ? indexes->ForLevel(0) : nullptr;
    if (level0) {
        const GridRect world = GridIndexSet::kWorld;
        level0->GridIdsInRect(world.minX, world.minY, world.maxX, world.maxY, grids, 0);
    }
    // forceGrid is an index into the list of grids found above, not a grid id. One out of range
    // publishes an empty view.
    if (forced && (forceGrid < 0 || uint32_t(forceGrid) >= grids.Count() || forceLane < 0)) {
        PublishJunctionView(std::move(view));
        return 0;
    }
    // fabricateGrid is likewise a list index, so it keeps its meaning only while the list comes
    // back in the same order.
    for (uint32_t g = forced ? uint32_t(forceGrid) : uint32_t(std::max(fabricateGrid, 0)); g < grids.Count();
         ++g) {
        GridRef ref;
        ref.Open(grids[g]);
        const LinkBaseView bases(ref);
        const LinkLaneAssistView lanesView(ref);
        const LaneConnectivityView rows(ref);
        if (fabricateLink > bases.MaxIndex()) fabricateLink = 0;
        const int32_t first = forced ? forceLane : fabricateLink;
        const int32_t last = forced ? forceLane : bases.MaxIndex();
        for (int32_t l = first; l <= last; ++l) {
            const LinkLaneAssistRecord lanes = lanesView.Get(l);
            const uint8_t kind = bases.Get(l).kind;
            if (!HasLaneData(lanes) || lanes.ConnectivityCount() == 0) continue;
            // Kinds 64 to 111 inclusive are passed over; 63 and 112 are still taken.
            if (!(kind < kKindPlainBelow || kind > kKindRampAbove)) continue;
            // Pass 1 tries the link driven forwards, pass 0 backwards. The view is emptied and
            // refilled for each, so a rejected attempt leaves nothing to the next.
            for (int pass = 1; pass >= 0; --pass) {
                JunctionView& v = *view;
                v.Empty();
                v.grid = grids[g];
                v.link = uint16_t(l);
                v.debugGrid = int32_t(g);
                v.debugLink = l;
                v.forwards = uint8_t(pass);
                for (uint32_t k = 0; k < RowsOf(rows, lanes); ++k) {
                    const LaneConnectivityRecord c = Connection(rows, lanes, k);
                    // Lanes count from 1 with the forward ones first: with 2 forward lanes, lane 2
                    // belongs to pass 1 and lane 3 to pass 0.
                    const bool forwardLane = c.sourceLane <= lanes.ForwardLanes();
                    if (forwardLane != (pass == 1)) continue;
                    if (c.targetGrid == grids[g] && c.targetLink == uint32_t(l)) continue;
                    // One arm per target is enough here, because BuildJunctionView reads the lane
                    // connections again and makes its own arms.
                    bool known = false;
                    for (uint32_t i = 0; i < v.arms.Count() && !known; ++i)
                        known =
                            v.arms.GetAt(i)->grid == c.targetGrid && v.arms.GetAt(i)->link == c.targetLink;
                    if (known) continue;
                    GridRef target;
                    target.Open(c.targetGrid);
                    JunctionArm* arm = HeapNew<JunctionArm>();
                    if (arm == nullptr) continue;
                    arm->grid = c.targetGrid;
                    arm->link = c.targetLink;
                    arm->forwards =
                        c.targetLane < LinkLaneAssistView(target).Get(c.targetLink).ForwardLanes() ? 1 : 0;
                    if (v.arms.Append(arm) == CPtrArray::kFailed) HeapDelete(arm);
                }
                if (v.arms.Count() < 2) continue;
                // There is no route to follow, so the first arm is named as the next link; without
                // a marked arm BuildJunctionView would find none on the route and answer 0.
                for (uint32_t i = 0; i < v.arms.Count(); ++i)
                    v.arms.GetAt(i)->onRoute = i == 0 ? 1 : 0;
                if (BuildJunctionView(v) < 2) continue;
                // Set a second time because BuildJunctionView empties the view before filling it.
                v.debugGrid = int32_t(g);
                v.debugLink = l;
                if (!forced) {
                    fabricateGrid = int32_t(g);
                    fabricateLink = l + 1; // the next call continues after this junction
                }
                // Read before the move, after which the view is shared with readers and must no
                // longer be changed through v.
                const int32_t arms = int32_t(v.arms.Count());
                PublishJunctionView(std::move(view));
                return arms;
            }
        }
        if (forced) break;
        fabricateLink = 0;
    }
    // Every grid walked: the next call starts over.
    fabricateGrid = 0;
    fabricateLink = 0;
    view->Empty();
    PublishJunctionView(std::move(view));
    return 0;
}
