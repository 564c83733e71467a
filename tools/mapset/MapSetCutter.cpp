/*
 * Cuts the included links of a network into pieces, one quadtree cell at a time. CutLevel turns
 * each link into one run, and LevelCutter sends the runs down from the world cell, either whole
 * into one quadrant or through RunSplitter, until IsLeaf stops it. Leaves collect pieces in cell
 * order, so they are then sorted along their links, and NumberNodes depends on that order to join
 * neighbours. The resulting CellTree can be passed as `below` when the next level up is cut.
 * BorderNodes and PiecePoints read the finished pieces.
 */
#include "tools/mapset/MapSetCutter.h"

#include <algorithm>
#include <cmath>

#include "tools/mapset/MapSetBuildResult.h"

namespace {

constexpr uint32_t kNoLeaf = 0xFFFFFFFF;

// A stretch of one declared link that lies in the cell being split. A link that leaves a cell and
// comes back has several runs there.
struct CutRun {
    uint32_t link;
    CutPos start;
    CutPos end;
};

using RunList = std::vector<CutRun>;

// The segment parameter where a place lies, with the end of the segment at 1.
double EndParameter(const CutPos& p, uint32_t seg) {
    // A stretch that ends at the next vertex has its end stored as (seg + 1, 0), which on this
    // segment is parameter 1.
    return p.seg == seg ? p.t : 1.0;
}

int32_t RoundedLerp(int32_t a, int32_t b, int64_t num, int64_t den) {
    // a + (b - a) * num / den, rounded half away from zero, in exact integers.
    const int64_t q = int64_t(b - int64_t(a)) * num;
    const int64_t r = (2 * q + (q >= 0 ? den : -den)) / (2 * den);
    return int32_t(a + r);
}

class RunSplitter {
public:
    RunSplitter(const RoadNetwork& network, const GridCellRect& cell)
        : m_network(network), m_mx(GridCellMidpoint(cell.minX, cell.maxX)),
          m_my(GridCellMidpoint(cell.minY, cell.maxY)) {}

    void Split(const CutRun& run, RunList out[4]) {
        m_places.clear();
        m_places.push_back(run.start);
        // An end with t = 0 is itself a vertex and is added after the loop, so the loop must stop
        // one vertex earlier. If the end is (0, 0) the subtraction wraps, and the second loop test
        // against run.end.seg keeps the loop from running.
        const uint32_t last = run.end.t > 0.0 ? run.end.seg : run.end.seg - 1;
        for (uint32_t v = run.start.seg + 1; v <= last && v <= run.end.seg; ++v) {
            const GeoPoint p = m_network.LinkPoint(run.link, v);
            m_places.push_back(CutPos{v, 0.0, p.x, p.y});
        }
        m_places.push_back(run.end);

        // The open run is carried across segments, so vertices inside one quadrant do not cut it.
        // It is written out when the quadrant changes, and the last one after the loop.
        CutRun current{run.link, run.start, run.start};
        uint32_t currentQuadrant = kNoQuadrant;
        for (size_t i = 0; i + 1 < m_places.size(); ++i)
            SplitSegment(m_places[i], m_places[i + 1], &current, &currentQuadrant, out);
        current.end = run.end;
        if (currentQuadrant != kNoQuadrant) out[currentQuadrant].push_back(current);
    }

private:
    static constexpr uint32_t kNoQuadrant = 4;

    // The stretch from u to w lies on segment u.seg; it is cut where it crosses the two midlines.
    void SplitSegment(const CutPos& u, const CutPos& w, CutRun* current, uint32_t* quadrant, RunList out[4]) {
        const uint32_t s = u.seg;
        const GeoPoint a = m_network.LinkPoint(current->link, s);
        const GeoPoint b = m_network.LinkPoint(current->link, s + 1);
        const double t0 = u.t;
        const double t1 = EndParameter(w, s);
        CutPos cuts[2];
        int n = 0;
        if (a.x != b.x) {
            // The parameter comes from the whole declared segment and not from the current
            // stretch, so it is the same number however often the link was cut before. With a.x =
            // 0, b.x = 100 and the midline at 25, t is 0.25. The strict comparisons below leave
            // out crossings at the stretch's own ends, so no empty piece arises there.
            const double t = double(int64_t(m_mx) - a.x) / double(int64_t(b.x) - a.x);
            if (t > t0 && t < t1)
                cuts[n++] =
                    CutPos{s, t, m_mx, RoundedLerp(a.y, b.y, int64_t(m_mx) - a.x, int64_t(b.x) - a.x)};
        }
        if (a.y != b.y) {
            const double t = double(int64_t(m_my) - a.y) / double(int64_t(b.y) - a.y);
            if (t > t0 && t < t1) {
                // Both midlines met at the same parameter make one cut, not two with an empty
                // stretch between them.
                if (n == 1 && cuts[0].t == t) {
                    cuts[0].y = m_my; // through the corner of the quadrants
                } else {
                    cuts[n++] =
                        CutPos{s, t, RoundedLerp(a.x, b.x, int64_t(m_my) - a.y, int64_t(b.y) - a.y), m_my};
                }
            }
        }
        // The loop below walks along the segment, so the cuts must be in order of t.
        if (n == 2 && cuts[1].t < cuts[0].t) std::swap(cuts[0], cuts[1]);

        CutPos from = u;
        for (int i = 0; i <= n; ++i) {
            const double until = i < n ? cuts[i].t : t1;
            // The quadrant is taken from the middle of the stretch, because its ends may lie on a
            // midline and would not tell which side it runs on. With cuts at 0.25 and 0.75 the
            // points tested are 0.125, 0.5 and 0.875.
            const uint32_t q = QuadrantAt(a, b, (from.t + until) / 2);
            if (q != *quadrant) {
                if (*quadrant != kNoQuadrant) {
                    current->end = from;
                    out[*quadrant].push_back(*current);
                }
                current->start = from;
                *quadrant = q;
            }
            if (i < n) from = cuts[i];
        }
    }

    // Quadrant of the point at parameter t of the segment a-b, by the cells' edge rule.
    uint32_t QuadrantAt(GeoPoint a, GeoPoint b, double t) const {
        const double x = a.x + (double(b.x) - a.x) * t;
        const double y = a.y + (double(b.y) - a.y) * t;
        // A stretch lying exactly on a midline counts as east or south, so it goes to one quadrant
        // only. QuadrantHolding must use the same rule, or runs passed down whole would land in
        // other cells than split ones.
        const bool east = x >= m_mx;
        const bool south = y <= m_my;
        // Relies on each southern quadrant's code being one more than that of the northern one
        // above it.
        return (east ? kStepNorthEast : kStepNorthWest) + (south ? 1u : 0u);
    }

    const RoadNetwork& m_network;
    const int32_t m_mx;
    const int32_t m_my;
    std::vector<CutPos> m_places;
};

class LevelCutter {
public:
    LevelCutter(const RoadNetwork& network, const CutOptions& options, const CellTree* below, LevelCut* out)
        : m_network(network), m_options(options), m_below(below), m_out(out) {}

    // `bounds` holds every point of the runs (it may be larger).
    int Cut(RunList& runs, uint32_t cell, uint32_t depth, const GridCellRect& rect,
            const GridCellRect& bounds) {
        if (runs.empty()) return MapSetBuildResult::kOk;
        if (IsLeaf(runs, cell, depth)) {
            // IsLeaf can stop the splitting without looking at the number of runs, at the deepest
            // depth or because of the level below, so the limit is tested again here.
            if (runs.size() > m_options.maxLinksPerGrid) return MapSetBuildResult::kGridFull;
            EmitLeaf(runs, cell, depth);
            return MapSetBuildResult::kOk;
        }
        // Runs that all lie in one quadrant go down unchanged: most of the tree above the data is passed
        // this way without touching a run.
        const uint32_t only = QuadrantHolding(rect, bounds);
        if (only != kNoQuadrant)
            return Cut(runs, GridCellChild(cell, depth, only), depth + 1, GridCellQuadrant(rect, only),
                       bounds);
        RunList children[4];
        for (RunList& child : children)
            child.reserve(runs.size() / 4 + 1);
        RunSplitter splitter(m_network, rect);
        for (const CutRun& run : runs)
            splitter.Split(run, children);
        // Frees the parent's runs before going down, so that memory does not hold a copy of the
        // runs for every depth of the recursion.
        RunList().swap(runs);
        for (uint32_t q = 0; q < 4; ++q) {
            const GridCellRect quadrant = GridCellQuadrant(rect, q);
            // The bounds shrink to the quadrant, which lets the shortcut above apply again further
            // down.
            const int r =
                Cut(children[q], GridCellChild(cell, depth, q), depth + 1, quadrant, Clip(bounds, quadrant));
            if (r != MapSetBuildResult::kOk) return r;
        }
        return MapSetBuildResult::kOk;
    }

private:
    static constexpr uint32_t kNoQuadrant = 4;

    // The quadrant every point within the bounds lies in by the splitter's rule (a segment on the
    // middle line going south or east), or kNoQuadrant.
    static uint32_t QuadrantHolding(const GridCellRect& rect, const GridCellRect& bounds) {
        const int32_t mx = GridCellMidpoint(rect.minX, rect.maxX);
        const int32_t my = GridCellMidpoint(rect.minY, rect.maxY);
        const bool east = bounds.minX >= mx;
        const bool west = bounds.maxX < mx;
        const bool south = bounds.maxY <= my;
        const bool north = bounds.minY > my;
        // Bounds that reach over either midline have no single quadrant, and the runs must be
        // split.
        if (!(east || west) || !(south || north)) return kNoQuadrant;
        return (east ? kStepNorthEast : kStepNorthWest) + (south ? 1u : 0u);
    }

    static GridCellRect Clip(const GridCellRect& a, const GridCellRect& b) {
        return GridCellRect{std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX),
                            std::min(a.maxY, b.maxY)};
    }

    bool IsLeaf(const RunList& runs, uint32_t cell, uint32_t depth) const {
        if (depth >= kGridCellMaxDepth) return true;
        uint32_t wanted = m_options.minDepth;
        if (m_below) {
            const CellTree::Node* node = m_below->Find(cell, depth);
            // Never smaller than the level below: inside or at one of its cells the splitting stops.
            if (!node || node->leaf) return true;
            // The test also keeps the unsigned subtraction from wrapping. With a shallowest leaf
            // of 13 below this cell, a step of 2 and a minimum depth of 8, splitting goes on to
            // depth 11 at least. The node is looked up for each cell, so the depth asked for can
            // differ from one part of the map to another.
            if (node->minLeafDepth > m_options.levelStep)
                wanted = std::max(wanted, node->minLeafDepth - m_options.levelStep);
        }
        return runs.size() <= m_options.maxLinksPerGrid && depth >= wanted;
    }

    void EmitLeaf(const RunList& runs, uint32_t cell, uint32_t depth) {
        // Pieces refer to their leaf by this index, so the leaves must keep their order when the
        // pieces are sorted later.
        const uint32_t leaf = uint32_t(m_out->leaves.size());
        m_out->leaves.push_back(LevelLeaf{cell, depth});
        m_out->tree.AddLeaf(cell, depth);
        for (const CutRun& run : runs) {
            LevelPiece piece;
            piece.link = run.link;
            piece.leaf = leaf;
            piece.start = run.start;
            piece.end = run.end;
            m_out->pieces.push_back(piece);
        }
    }

    const RoadNetwork& m_network;
    const CutOptions& m_options;
    const CellTree* m_below;
    LevelCut* m_out;
};

void SortPieces(std::vector<LevelPiece>& pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const LevelPiece& a, const LevelPiece& b) {
        if (a.link != b.link) return a.link < b.link;
        return a.start.Before(b.start);
    });
}

// Declared nodes at the ends of links, cut nodes where consecutive pieces of a link meet.
void NumberNodes(const RoadNetwork& network, LevelCut* out) {
    out->declaredNodes = network.NodeCount();
    out->linkFirst.assign(network.LinkCount() + 1, 0);
    std::vector<LevelPiece>& pieces = out->pieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        LevelPiece& p = pieces[i];
        const RoadLink& link = network.Link(p.link);
        const bool atStart = p.start.seg == 0 && p.start.t == 0.0;
        const bool atEnd = p.end.seg == network.LinkPointCount(p.link) - 1 && p.end.t == 0.0;
        // A piece that does not begin its link starts where the previous one ended. That one is
        // the entry before it, which holds only because the pieces are sorted by link and then by
        // position.
        p.fromNode = atStart ? link.from : pieces[i - 1].toNode;
        if (atEnd) {
            p.toNode = link.to;
        } else {
            // Cut nodes are numbered after the declared ones: with 100 declared nodes the first
            // cut gets id 100 and coordinate cutNodes[0].
            p.toNode = out->declaredNodes + uint32_t(out->cutNodes.size());
            out->cutNodes.push_back(GeoPoint{p.end.x, p.end.y});
        }
        // Overwritten by each piece of the link, so it ends as one past the last. Links without
        // pieces keep 0 until the pass below carries the previous value on: two pieces, none and
        // one give 0, 2, 0, 3 and then 0, 2, 2, 3.
        out->linkFirst[p.link + 1] = uint32_t(i + 1);
    }
    for (size_t l = 1; l < out->linkFirst.size(); ++l)
        out->linkFirst[l] = std::max(out->linkFirst[l], out->linkFirst[l - 1]);
}

} // namespace

void CellTree::AddLeaf(uint32_t cell, uint32_t depth) {
    m_nodes[Key(cell, depth)].leaf = true;
    // Goes from the leaf up to the root and creates every cell on the way, which is why Find can
    // take a missing cell to have no leaf at or below it. The decrement inside the test lets the
    // unsigned counter reach depth 0 and stop.
    for (uint32_t d = depth + 1; d-- > 0;) {
        Node& n = m_nodes[Key(GridCellPathBits(cell, d), d)];
        n.minLeafDepth = std::min(n.minLeafDepth, depth);
    }
}

const CellTree::Node* CellTree::Find(uint32_t cell, uint32_t depth) const {
    auto it = m_nodes.find(Key(cell, depth));
    return it == m_nodes.end() ? nullptr : &it->second;
}

int CutLevel(const RoadNetwork& network, const std::vector<bool>& included, const CutOptions& options,
             const CellTree* below, LevelCut* out) {
    *out = LevelCut();
    RunList runs;
    // Starts inside out, so the first point sets all four sides. With no included links it stays
    // so, but Cut returns on the empty list before using it.
    GridCellRect bounds = {kGridWorldMaxX, kGridWorldMaxY, kGridWorldMinX, kGridWorldMinY};
    for (uint32_t l = 0; l < network.LinkCount(); ++l) {
        if (!included[l]) continue;
        const uint32_t last = network.LinkPointCount(l) - 1;
        for (uint32_t i = 0; i <= last; ++i) {
            const GeoPoint p = network.LinkPoint(l, i);
            bounds = GridCellRect{std::min(bounds.minX, p.x), std::min(bounds.minY, p.y),
                                  std::max(bounds.maxX, p.x), std::max(bounds.maxY, p.y)};
        }
        const GeoPoint a = network.LinkPoint(l, 0);
        const GeoPoint b = network.LinkPoint(l, last);
        runs.push_back(CutRun{l, CutPos{0, 0.0, a.x, a.y}, CutPos{last, 0.0, b.x, b.y}});
    }
    LevelCutter cutter(network, options, below, out);
    const int r = cutter.Cut(runs, 0, 0, kGridWorldRect, bounds);
    // On failure the leaves and pieces gathered so far stay in `out`, unsorted and without node
    // ids, so it is usable only after kOk.
    if (r != MapSetBuildResult::kOk) return r;
    SortPieces(out->pieces);
    NumberNodes(network, out);
    return MapSetBuildResult::kOk;
}

// Nodes held by pieces of more than one cell.
std::vector<bool> BorderNodes(const LevelCut& cut) {
    std::vector<uint32_t> firstLeaf(cut.NodeCount(), kNoLeaf);
    std::vector<bool> border(cut.NodeCount(), false);
    for (const LevelPiece& p : cut.pieces)
        for (uint32_t node : {p.fromNode, p.toNode}) {
            // The first cell seen at a node is remembered, and any different one later marks the
            // border. This covers declared nodes too, where links from several cells meet.
            if (firstLeaf[node] == kNoLeaf)
                firstLeaf[node] = p.leaf;
            else if (firstLeaf[node] != p.leaf)
                border[node] = true;
        }
    return border;
}

void PiecePoints(const RoadNetwork& network, const LevelPiece& piece, std::vector<GeoPoint>* points) {
    points->clear();
    points->push_back(GeoPoint{piece.start.x, piece.start.y});
    // Follows the same end rule as RunSplitter::Split. A piece from (1, 0.5) to (3, 0) gives its
    // start, point 2 and its end, while an end at (3, 0.25) adds point 3 before it.
    const uint32_t last = piece.end.t > 0.0 ? piece.end.seg : piece.end.seg - 1;
    for (uint32_t v = piece.start.seg + 1; v <= last && v <= piece.end.seg; ++v)
        points->push_back(network.LinkPoint(piece.link, v));
    points->push_back(GeoPoint{piece.end.x, piece.end.y});
}
