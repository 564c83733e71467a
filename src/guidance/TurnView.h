// The turn view: what the driving screen shows of the junction ahead beyond the spoken instruction. Its
// sign list holds the sign posts of the junction ahead (one JunctionLanes record per sign connection
// from the junction's link, in ascending turn angle, the one into the route's next link marked
// onRoute), read from the grid's SignPost Connectivity, Link SignPost and SignPost Description tables.
// The lane arrays and the lane instruction list are the lane views' (later fields of the same object).
//
// The Guidance module makes the one turn view after the GPS manager and deletes it at its teardown
// (Guidance_GetTurnView). Used on the UI thread: the driving screen's refresh rebuilds it and reads it.
// Everything it reads is installed map data, bounded by the tables' views (a row past a table reads its
// default record); a rebuild that finds no position, match or trip keeps the previous list.
#pragma once

#include <cstdint>
#include <memory>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/OwnedPtrArray.h"
#include "guidance/JunctionView.h"
#include "link/JunctionLanes.h"

class GridRef;
struct RouteSegment;

// One lane of a junction of the lane instruction list, with where it leads: per connection the turn
// angle, the lane entry (byte 0 the target lane's position + 1 on the target link, 0 outside the
// direction the target is left in; byte 1 the source lane's position + 1; byte 2 the on-route value 0,
// 1 or 255), the target grid and link. The four lists are parallel, in ascending angle.
struct LaneInstructionLane {
    static constexpr uint32_t kGrowBy = 8;
    uint8_t position = 0; // 0 leftmost
    uint16_t link = 0;
    uint32_t grid = 0;
    CDynArray<int16_t> angles{kGrowBy};
    CDynArray<uint32_t> lanes{kGrowBy};
    CDynArray<uint32_t> targetGrids{kGrowBy};
    CDynArray<uint16_t> targetLinks{kGrowBy};

    static uint32_t LaneEntry(uint8_t targetPosition, uint8_t sourcePosition, uint8_t onRoute) {
        return uint32_t(targetPosition) | (uint32_t(sourcePosition) << 8) | (uint32_t(onRoute) << 16);
    }
    static uint8_t TargetPosition(uint32_t entry) { return uint8_t(entry); }
    static uint8_t OnRoute(uint32_t entry) { return uint8_t(entry >> 16); }
};

// One junction of the lane instruction list: its lanes of the travel direction, left to right.
struct LaneInstruction {
    OwnedPtrArray<LaneInstructionLane> lanes{8};

    // Where a new connection goes into the lane's four lists: after the connections of smaller angle;
    // among equal angles, into a target left forwards before the first whose target position is not
    // above the new one (descending target positions), into one left backwards after them.
    static uint32_t InsertPosition(const LaneInstructionLane& lane, bool forwards, int16_t angle,
                                   uint8_t targetPosition);
};

// The junction ahead with lane data, as FindLaneJunction finds it on the route.
struct LaneJunction {
    uint32_t grid = 0;
    uint16_t link = 0;
    uint8_t forward = 0;
    uint8_t turnCode = 0; // the move from the junction's segment into the next
    uint32_t nextGrid = 0;
    uint16_t nextLink = 0;
    uint8_t nextForward = 0;
    double distance = 0.0; // route miles to the next segment
    int32_t index = -1;    // of the junction's segment
    const RouteSegment* segments = nullptr;
    int32_t count = 0;
};

// Per sign of the sign list: how many lanes of the sign's road lead into the sign's target (its lane
// arrows on a junction sign), and whether that target is the route's.
struct SignArrowRecord {
    int8_t count = 0;
    uint8_t onRoute = 0;
};

class TurnView {
public:
    // Signs of a junction further along the route than this, in miles, are not shown.
    static constexpr double kSignDistanceMiles = 0.5;
    // The fallback search looks this far (thousandths of a mile, route segment lengths) each way.
    static constexpr uint32_t kSignBackSearchLength = 500;
    // Texts of a record as the driving screen shows them: characters with the terminator.
    static constexpr int32_t kExitTextUnits = 64;
    static constexpr int32_t kSignTextUnits = 256;
    static constexpr int32_t kSignTextsShown = 3;

    TurnView();
    ~TurnView();
    TurnView(const TurnView&) = delete;
    TurnView& operator=(const TurnView&) = delete;

    // Rebuilds the sign list for the junction ahead (the driving screen's sign panel refresh).
    void UpdateSignPosts();
    // Signs standing before the current maneuver that point at a link of the next one: inserts the
    // record and answers the route segment index of the sign's link, or -1.
    int32_t FindSignPostBack(const RouteSegment* segments, int32_t count, int32_t current, int32_t next,
                             int32_t nextLast);

    // The exit text (prefix, exit number when above 0, suffix) and the sign text (the first three texts
    // joined by " · ") of a record, each terminated within its size.
    static void RecordTexts(const JunctionLanes& record, char16_t* exitText, int32_t exitUnits,
                            char16_t* signText, int32_t signUnits);

    // The exit number, second value and description entries of a link's signpost in the grid, into r
    // (its other fields untouched); every read bounded by the grid's tables.
    static void ReadSign(JunctionLanes& r, const GridRef& grid, uint16_t link);

    // ---- lanes (TurnViewLanes.cpp) ----
    static constexpr int32_t kModeJunctionView = 0;
    static constexpr int32_t kModeHeadsUp = 1;
    static constexpr int32_t kModeInstructions = 2;
    static constexpr uint8_t kOtherDirection = 255;
    static constexpr uint16_t kTwoArrows = 0x8000;
    static constexpr uint32_t kMarkerSlots = 32;
    static constexpr double kFarDistance = 1000.0; // miles, the distance of a junction past the leg's end
    static constexpr double kTenthMile = 0.1;

    // The junction ahead on the route with lane data, by mode (0 the junction view, 1 heads-up lane
    // assist, 2 the lane instruction list). 1 found.
    int FindLaneJunction(int32_t mode, LaneJunction* out);
    // The left-to-right place of lane n (lanes 1 .. total from the right-hand edge of the link's stored
    // direction) for a vehicle driving the link forwards or backwards; 255 for a lane of the other way.
    static uint8_t LaneDisplayIndex(uint32_t lane, bool forwards, uint32_t total, uint32_t forward,
                                    bool leftHand);
    // Whether the lane of the link leads along the route from segment index on: 1 or 255 (a roundabout
    // link, or no lane data to tell) yes, 0 no. Without segments, the GPS manager's trip's first leg.
    int IsLaneOnRoute(uint32_t grid, uint16_t link, uint32_t lane, int32_t segment,
                      const RouteSegment* segments, int32_t count);
    // The lanes of the link, driven forwards or backwards, with a connection into the target; 0 without
    // lane data. At most 127.
    static int32_t LanesInto(uint32_t grid, uint16_t link, bool forwards, uint32_t targetGrid,
                             uint16_t targetLink);
    // Heads-up lane assist: the arrows to take and the other arrows of each lane of the junction ahead,
    // left to right, and the divider kinds between them. True when shown.
    bool UpdateLaneAssist(CDynArray<uint16_t>& route, CDynArray<uint16_t>& other,
                          CDynArray<int32_t>& dividers);
    // The lane instruction list of the junctions ahead with lane data. True when a junction was found
    // within the distance.
    bool BuildLaneInstructions(OwnedPtrArray<LaneInstruction>& list);

    OwnedPtrArray<JunctionLanes> signPosts{1};
    // One record per sign of signPosts, in the same order (UpdateSignPosts fills both).
    CDynArray<SignArrowRecord> signArrows{1};
    CDynArray<uint16_t> routeArrows{8};
    CDynArray<uint16_t> otherArrows{8};
    CDynArray<int32_t> dividers{8};
    CDynArray<int32_t> markerScratch{8};
    // ---- the junction view (TurnViewJunction.cpp) ----
    // Builds the junction view for the junction ahead and publishes it (empty below two arms); the
    // number of arms.
    int32_t RefreshJunctionView();
    // Fills view for the junction ahead, or completes it for the preset junction it names; the number of
    // arms, 0 when no view.
    int32_t BuildJunctionView(JunctionView& view);
    // The arm's sign record: the incoming link's sign connection into the arm, else an empty record.
    void AttachArmSignPost(JunctionLanes& sign, const JunctionView& view, uint32_t arm);
    // The debug generator: the map's next junction with lane connections, published; the arm count.
    int32_t FabricateJunctionView();
    // The view published last (never null): a counted reference readers on any thread may hold while
    // the UI thread publishes the next one.
    std::shared_ptr<const JunctionView> GetJunctionView() const;

    OwnedPtrArray<LaneInstruction> laneInstructions{8};
    int32_t fabricateGrid = 0;
    int32_t fabricateLink = 0;

private:
    // The arrow records of the sign list, all signs standing on the segment's link.
    void FillSignArrows(const RouteSegment& signLink);
    // A record for the connection from fromLink into the target, its signpost read from the target's
    // grid; inserted by angle. 0 when it could not be stored.
    int AddRecord(uint16_t fromLink, uint32_t toGrid, uint16_t toLink, uint8_t onRoute, int16_t angle);
    // Step 3 of the on-route test for one Lane Connectivity row: 1 or 255 when it leads along the
    // route, 0 when not, -1 when it says nothing (a target of this level and layer off the route).
    int ConnectionOnRoute(uint32_t grid, uint16_t link, uint32_t targetGrid, uint16_t targetLink,
                          uint32_t targetLane, int32_t segment, const RouteSegment* segments, int32_t count,
                          int32_t depth);
    int LaneOnRoute(uint32_t grid, uint16_t link, uint32_t lane, int32_t segment,
                    const RouteSegment* segments, int32_t count, int32_t depth);
    void PublishJunctionView(std::shared_ptr<const JunctionView> view);
    // The exit number, second value and description entries of the target's signpost, into r.
    static void ReadTargetSign(JunctionLanes& r, uint32_t toGrid, uint16_t toLink);

    mutable CritSectionLock m_junctionLock;
    std::shared_ptr<const JunctionView> m_junctionView;
};
