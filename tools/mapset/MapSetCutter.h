// Cutting the road network into the grid cells of one level. The cells form a quadtree (GridCells.h):
// a cell is split while it holds more link pieces than a grid may hold or is shallower than the level
// asks, and an upper level's cells are never smaller than the level below's, so that every cell of a
// level is a union of cells of the level below and the borders of a level are borders below too.
//
// A link that crosses a cell border is cut where it meets the border: each piece lies in one cell and
// becomes one link of that cell's grid, and the cut point becomes a node that both grids hold (a border
// node). The point where a segment meets a border line is computed from the declared segment alone, so
// every level that cuts there finds the same point. Pieces keep where they lie along their declared
// link, which is how the levels are tied together (MapSetHierarchy.h).
//
// Single-threaded; nothing is shared. Failure: MapSetBuildResult codes (MapSetWriter.h).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dqorutil/GeoMath.h"
#include "grid/GridCells.h"
#include "tools/mapset/RoadNetwork.h"

// A place on a declared link: segment seg (from point seg to point seg + 1 of its polyline) at
// parameter t in [0, 1). Point i of the polyline is (i, 0); the to node is (last point, 0). x and y are
// the place's coordinate (rounded where a border cut the segment).
struct CutPos {
    uint32_t seg = 0;
    double t = 0.0;
    int32_t x = 0;
    int32_t y = 0;

    bool SameAs(const CutPos& o) const { return seg == o.seg && t == o.t; }
    bool Before(const CutPos& o) const { return seg < o.seg || (seg == o.seg && t < o.t); }
};

struct LevelLeaf {
    uint32_t cell;  // path bits of the cell (no level or layer bits)
    uint32_t depth; // 0..14
};

// One piece of a declared link inside one cell, in the declared direction.
struct LevelPiece {
    uint32_t link = 0; // declared link
    uint32_t leaf = 0; // index into LevelCut::leaves
    CutPos start;
    CutPos end;
    uint32_t fromNode = 0; // level node id: declared node, or LevelCut::declaredNodes + cut node
    uint32_t toNode = 0;
};

// The cells of a level as a tree, to keep the next level's cells from being smaller.
class CellTree {
public:
    struct Node {
        bool leaf = false;
        uint32_t minLeafDepth = kGridCellMaxDepth; // shallowest leaf at or below the node
    };
    void AddLeaf(uint32_t cell, uint32_t depth);
    // Null when no leaf lies at or below the cell (it lies inside a leaf, or holds no data).
    const Node* Find(uint32_t cell, uint32_t depth) const;

private:
    static uint64_t Key(uint32_t cell, uint32_t depth) { return (uint64_t(depth) << 32) | cell; }
    std::unordered_map<uint64_t, Node> m_nodes;
};

struct CutOptions {
    uint32_t maxLinksPerGrid = 2000;
    uint32_t minDepth = 12;
    // Steps an upper level's cells stay above the shallowest cell of the level below them.
    uint32_t levelStep = 2;
};

struct LevelCut {
    std::vector<LevelLeaf> leaves;   // in quadtree pre-order
    std::vector<LevelPiece> pieces;  // by declared link, then along it
    std::vector<uint32_t> linkFirst; // first piece of each declared link; one more entry than links
    uint32_t declaredNodes = 0;
    std::vector<GeoPoint> cutNodes; // coordinate of node declaredNodes + i
    CellTree tree;

    GeoPoint NodePoint(const RoadNetwork& network, uint32_t node) const {
        return node < declaredNodes ? network.Node(node) : cutNodes[node - declaredNodes];
    }
    uint32_t NodeCount() const { return declaredNodes + uint32_t(cutNodes.size()); }
    bool HasLink(uint32_t link) const { return linkFirst[link] != linkFirst[link + 1]; }
};

// Cuts the links for which `included` is true into the cells of a level (below: the level beneath, or
// null for level 0). MapSetBuildResult::kOk or kGridFull when a cell of the deepest depth holds more
// pieces than a grid may.
int CutLevel(const RoadNetwork& network, const std::vector<bool>& included, const CutOptions& options,
             const CellTree* below, LevelCut* out);

// The polyline of a piece from its start to its end: the two cut places and the link points between.
void PiecePoints(const RoadNetwork& network, const LevelPiece& piece, std::vector<GeoPoint>* points);

// Nodes held by pieces of more than one cell of the level: the border nodes of its grids.
std::vector<bool> BorderNodes(const LevelCut& cut);
