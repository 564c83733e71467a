// The road hierarchy of a map set. Level 0 holds every link; each upper level holds the links whose
// declared road class the level takes (by default classes 1-4, 1-3 and 1-2 at levels 1, 2 and 3), cut
// at that level's coarser cells. There a cell has two grids: layer 1 holds the pieces with all their
// attributes, layer 2 the core links the route search runs on. A core link stands for a chain of
// layer-1 pieces stored one after another in the chain's direction (the Core Links table names the
// first and the number); a chain runs from one break node to the next:
// - a node where other than two pieces meet, or where a piece meets itself;
// - a border node (held by two grids of the level);
// - a node where the two pieces differ in stored class or form, or in their direction of travel seen
//   along the chain;
// - the node of a forbidden turn between two links of the level, so that the turn names whole core
//   links (forbidden sequences stay at level 0 and break nothing);
// - every break of the level above, so that each core link is made of whole core links (or, one level
//   up from level 0, whole level-0 links) of the level below, which the Link Junction rows name;
// - one node of every ring without another break (its lowest node), carried to the levels below.
//
// Single-threaded; nothing is shared; nothing fails but memory.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/mapset/MapSetCutter.h"
#include "tools/mapset/RoadNetwork.h"

// Default declared classes of each level, one bit per class (bit c for class c).
constexpr uint16_t kLevelClassesAll = 0xFFFF;
constexpr uint16_t kLevelClassesMajor = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4);
constexpr uint16_t kLevelClassesArterial = (1u << 1) | (1u << 2) | (1u << 3);
constexpr uint16_t kLevelClassesMotorway = (1u << 1) | (1u << 2);

// Which declared links a level holds.
std::vector<bool> LevelLinks(const RoadNetwork& network, uint16_t classes);

struct ChainPiece {
    uint32_t piece; // index into LevelCut::pieces
    bool reversed;  // stored against its declared direction
};

struct LevelChain {
    uint32_t leaf;
    uint32_t first; // index into LevelChains::pieces
    uint32_t count;
    uint32_t fromNode; // level node ids, in the chain's direction
    uint32_t toNode;
};

struct LevelChains {
    std::vector<LevelChain> chains;   // grouped by leaf, leaves in order
    std::vector<ChainPiece> pieces;   // the pieces of each chain in chain order, chain after chain
    std::vector<uint32_t> pieceChain; // per LevelCut piece: its chain
    std::vector<uint32_t> piecePlace; // per LevelCut piece: its index in `pieces`
};

// Nodes of the network where chains must break on this level and every level below (declared node ids).
struct LevelBreaks {
    std::vector<bool> declared;
};

// Finds the chains of one upper level. `breaks` comes in with the breaks of the levels above and goes
// out with this level's breaks among declared nodes added.
void BuildChains(const RoadNetwork& network, const LevelCut& cut, LevelBreaks* breaks, LevelChains* out);

// The direction of a piece of a link seen from the other end.
RoadDirection Reversed(RoadDirection d);
