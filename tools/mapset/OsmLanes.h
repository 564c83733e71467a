// Lanes and signposts of an OpenStreetMap extract (OsmImport.h), taken only from the tags that state
// them: nothing is guessed from lane counts, road kinds or angles.
// - Lane counts from lanes (one-ways: all lanes forward; two-way ways: lanes:forward and
//   lanes:backward, else the odd lane forward), on every link of the way.
// - Lane connections from turn:lanes (one-ways) or turn:lanes:forward / :backward, at the node where the
//   way ends in that direction: each lane leads into every way out there whose turn (ClassifyTurnAngle)
//   is one the lane is tagged with, else into the way out nearest that turn on its side. One-way ways
//   and turn restrictions are kept. The lanes a way out receives take its lanes from the side turned to
//   (straight on, position to position); a way out without lane counts is one lane.
// - Signposts on the first link of a way: destination:ref pieces as road-number texts (type 1),
//   destination pieces as place texts (type 2); a ramp leaving a motorway_junction takes its ref as the
//   exit number and its name as a place text when the ramp has no destination. Sign connections lead
//   from every drivable link that may enter the signed way there.
// What cannot be stored is dropped and counted (OsmLaneReport), never written half-read.
//
// Single-threaded; it only adds to the network it is given.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/mapset/OsmTags.h"
#include "tools/mapset/RoadNetwork.h"

struct OsmLaneReport {
    uint32_t laneLinks = 0;       // links given lane counts
    uint32_t laneConnections = 0; // lane connections made
    uint32_t signPosts = 0;       // links given a signpost
    uint32_t signConnections = 0;
    // Left out: lane counts that cannot be stored (more than 15 lanes, forward and backward that do
    // not add up), turn:lanes with unknown values or another number of lanes than the direction has,
    // sign texts cut to fit a record, exit refs without a number, junction nodes on no drivable way.
    uint32_t droppedLaneCounts = 0;
    uint32_t droppedTurnLanes = 0;
    uint32_t cutSignTexts = 0;
    uint32_t droppedExitRefs = 0;
    uint32_t junctionsOffRoads = 0;
};

// A drivable way: its links in the way's order (each in the way's direction) and its tags.
struct OsmLaneWay {
    std::vector<uint32_t> links;
    OsmWayAttributes attributes;
};

// A motorway_junction node of the network.
struct OsmJunctionNode {
    std::string ref;
    std::string name;
};

void AddOsmLanesAndSigns(const std::vector<OsmLaneWay>& ways,
                         const std::unordered_map<uint32_t, OsmJunctionNode>& junctions, RoadNetwork* network,
                         OsmLaneReport* report);
