// What the junction picture (the "LaneAssist" drawer) reads of guidance: the junction ahead with its
// branches. The Map module does not link guidance, so guidance hands the map a LaneAssistSource
// (Map_SetLaneAssistSource) that turns the turn view's published junction view into these records.
//
// Threads: ReadJunction runs on the thread that draws the map. A junction is handed out as a counted
// reference to a finished record nobody changes, so a rebuild on the UI thread never frees what a
// frame paints.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct LaneAssistLaneEntry {
    uint8_t branchLane = 0;   // 1-based lane number in the branch
    uint8_t approachLane = 0; // lane number of the road before the junction
};

struct LaneAssistBranch {
    uint32_t grid = 0;
    uint16_t link = 0;
    uint8_t numberingLanes = 0; // lane count the numbers run over
    uint8_t lanesFed = 0;       // lanes of the road before leading here
    uint8_t lanesOut = 0;
    uint8_t numberFromLeft = 0;    // 0: lanes are numbered from the right
    uint8_t take = 0;              // 1: the route leaves through this branch
    std::vector<int32_t> markings; // one code per lane boundary
    std::vector<LaneAssistLaneEntry> lanes;
};

struct LaneAssistJunction {
    static constexpr uint32_t kNoGrid = 0xFFFFFFFFu;
    static constexpr uint16_t kNoLink = 8191;
    uint32_t grid = kNoGrid;
    uint16_t link = kNoLink;
    int32_t debugGrid = 0; // the debug generator's grid index and lane index
    int32_t debugLane = 0;
    uint8_t approachLanes = 0;
    uint8_t approachFromLeft = 0;
    std::vector<LaneAssistBranch> branches; // left to right
};

class LaneAssistSource {
public:
    virtual ~LaneAssistSource() = default;
    // The junction ahead as last published, or null while guidance has none.
    virtual std::shared_ptr<const LaneAssistJunction> ReadJunction() = 0;
};

// The source every junction picture reads (not owned; null: none). Set once at start-up.
void Map_SetLaneAssistSource(LaneAssistSource* source);
LaneAssistSource* Map_GetLaneAssistSource();
