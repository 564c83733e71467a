// The junction view of the junction ahead: the incoming link with its lanes and markers, and its arms
// (the outgoing links lanes lead to, in ascending turn angle) with the lanes that feed each, which one
// the route takes and each arm's sign record. The turn view builds it (TurnViewJunction.cpp) only where
// the map's lane tables hold connections; nothing is guessed.
//
// A view is built whole on the UI thread and then published by the turn view as a finished object
// (TurnView::GetJunctionView hands out a counted reference): the drawer reads one that nobody changes.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/OwnedPtrArray.h"
#include "link/JunctionLanes.h"

// A Lane Connectivity row into an arm: the target lane's 1-based left-to-right position on the arm's
// link in the direction it is left (0 outside it; the raw target lane number until the view is
// complete) and the source lane number on the incoming link, as stored.
struct ArmLaneEntry {
    uint8_t targetPosition = 0;
    uint8_t sourceLane = 0;
    uint16_t unused = 0;
};
static_assert(sizeof(ArmLaneEntry) == 4, "an arm lane entry is four bytes");

struct JunctionArm {
    static constexpr uint8_t kNoFeed = 127;
    uint32_t grid = JunctionLanes::kNoGrid;
    uint16_t link = JunctionLanes::kNoLink;
    int16_t angle = 0;              // turn angle from the incoming link (Link_GetTurnAngle), the sort key
    uint8_t feedCount = 0;          // distinct incoming lanes of the travel direction leading here
    uint8_t laneCount = 0;          // lanes of the arm in the direction it is left (feedCount without counts)
    uint8_t leftmostFeed = kNoFeed; // 1-based position of the leftmost feeding lane
    uint8_t forwards = 0;           // the arm is left in its stored direction
    uint8_t onRoute = 0;
    CDynArray<int32_t> markers{8};
    CDynArray<ArmLaneEntry> lanes{8};
};

struct JunctionView {
    static constexpr uint32_t kMarkerSlots = 32;
    int32_t laneCount = 0; // of the incoming link in the travel direction
    uint32_t grid = JunctionLanes::kNoGrid;
    uint16_t link = JunctionLanes::kNoLink;
    int32_t debugGrid = 0; // the debug generator's grid list index and link
    int32_t debugLink = 0;
    uint8_t forwards = 0;     // set by the debug generator only
    uint8_t linkInfoFlag = 0; // bit 31 of the incoming link's Link Info length word
    CDynArray<int32_t> markers{8};
    OwnedPtrArray<JunctionArm> arms{8};
    OwnedPtrArray<JunctionLanes> signs{8}; // sign k belongs to arm k

    void Empty() {
        laneCount = 0;
        grid = JunctionLanes::kNoGrid;
        link = JunctionLanes::kNoLink;
        forwards = 0;
        linkInfoFlag = 0;
        markers.SetCount(0);
        markers.SetCapacity(kMarkerSlots);
        arms.ClearFrom(0);
        signs.ClearFrom(0);
    }
    // A view that names its incoming link and has arms is completed for that junction.
    bool IsPreset() const {
        return grid != JunctionLanes::kNoGrid && link != JunctionLanes::kNoLink && arms.Count() > 0;
    }
};
