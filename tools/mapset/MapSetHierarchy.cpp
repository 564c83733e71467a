/*
 * Joins one level's pieces into chains. BuildChains sizes the declared breaks and hands over to
 * ChainFinder, whose constructor indexes pieces by node and marks the break nodes, and whose Run
 * walks from break to break. Rings the walks did not reach then get a break of their own. The
 * finished chains are sorted by leaf into the output, and breaks on declared nodes go back to the
 * caller's LevelBreaks, so levels have to be built from the top down with the same object.
 */
#include "tools/mapset/MapSetHierarchy.h"

#include <algorithm>

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// Pieces meeting at each node, as one array of piece numbers with an offset per node.
struct NodePieces {
    // One entry more than there are nodes: the pieces of node n lie from offsets[n] up to, not
    // including, offsets[n + 1].
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> pieces;

    uint32_t Degree(uint32_t node) const { return offsets[node + 1] - offsets[node]; }
    const uint32_t* Begin(uint32_t node) const { return pieces.data() + offsets[node]; }
};

// Counts go one slot late, at node + 1, so that the running sum turns them into starts: degrees 1,
// 2, 1 give offsets 0, 1, 3, 4. A piece with both ends on one node is counted and listed twice
// there.
NodePieces CollectNodePieces(const LevelCut& cut) {
    NodePieces np;
    np.offsets.assign(cut.NodeCount() + 1, 0);
    for (const LevelPiece& p : cut.pieces) {
        ++np.offsets[p.fromNode + 1];
        ++np.offsets[p.toNode + 1];
    }
    for (size_t i = 1; i < np.offsets.size(); ++i)
        np.offsets[i] += np.offsets[i - 1];
    np.pieces.resize(np.offsets.back());
    // A moving write position per node, copied so that the offsets themselves stay intact; the
    // last offset is the total and belongs to no node.
    std::vector<uint32_t> fill(np.offsets.begin(), np.offsets.end() - 1);
    for (uint32_t i = 0; i < cut.pieces.size(); ++i) {
        np.pieces[fill[cut.pieces[i].fromNode]++] = i;
        np.pieces[fill[cut.pieces[i].toNode]++] = i;
    }
    return np;
}

// Direction of travel of a piece seen from the node it leaves.
RoadDirection LeavingDirection(const RoadNetwork& network, const LevelPiece& p, uint32_t node) {
    const RoadDirection d = network.Link(p.link).direction;
    return p.fromNode == node ? d : Reversed(d);
}

// Whether a chain may run on through a node where exactly the two pieces a and b meet.
bool Continues(const RoadNetwork& network, const LevelCut& cut, uint32_t a, uint32_t b, uint32_t node) {
    // A piece that meets itself fills both places of a node of degree 2; running on would lead
    // back into the same piece.
    if (a == b) return false;
    const LevelPiece& pa = cut.pieces[a];
    const LevelPiece& pb = cut.pieces[b];
    const RoadLink& la = network.Link(pa.link);
    const RoadLink& lb = network.Link(pb.link);
    if (la.StoredClass() != lb.StoredClass()) return false;
    // Only roundabout against not roundabout counts; a change between two other forms does not
    // break the chain.
    if ((la.form == RoadForm::kRoundabout) != (lb.form == RoadForm::kRoundabout)) return false;
    // Arriving along a is leaving the node backwards on a.
    return Reversed(LeavingDirection(network, pa, node)) == LeavingDirection(network, pb, node);
}

class ChainFinder {
public:
    ChainFinder(const RoadNetwork& network, const LevelCut& cut, LevelBreaks* breaks, LevelChains* out)
        : m_network(network), m_cut(cut), m_breaks(breaks), m_out(out), m_nodePieces(CollectNodePieces(cut)),
          m_turnNodes(TurnNodes()), m_isBreak(BreakNodes()), m_visited(cut.pieces.size(), false) {}

    void Run() {
        // Breaks go first: a piece still unvisited afterwards lies on a ring whose nodes each join
        // exactly two pieces, which LowestNodeOfRing relies on to come round.
        for (uint32_t node = 0; node < m_cut.NodeCount(); ++node)
            if (m_isBreak[node]) WalkFrom(node);
        // What is left are rings without a break: each breaks at its lowest node.
        for (uint32_t p = 0; p < m_cut.pieces.size(); ++p) {
            if (m_visited[p]) continue;
            const uint32_t node = LowestNodeOfRing(p);
            // Has to be set before the walk, which stops only at a break and would otherwise
            // circle the ring without end.
            m_isBreak[node] = true;
            if (node < m_breaks->declared.size()) m_breaks->declared[node] = true;
            WalkFrom(node);
        }
        for (uint32_t node = 0; node < m_breaks->declared.size(); ++node)
            if (m_isBreak[node]) m_breaks->declared[node] = true;
        GroupByLeaf();
    }

private:
    // Nodes of forbidden turns between two links this level holds.
    std::vector<bool> TurnNodes() const {
        std::vector<bool> nodes(m_cut.NodeCount(), false);
        // Restrictions over more than two links are passed over, as are those with a link this
        // level does not hold; a negative shared node marks nothing.
        for (const RoadTurnRestriction& r : m_network.Restrictions()) {
            if (r.links.size() != 2 || !m_cut.HasLink(r.links[0]) || !m_cut.HasLink(r.links[1])) continue;
            const int64_t node = m_network.SharedNode(r.links[0], r.links[1]);
            if (node >= 0) nodes[size_t(node)] = true;
        }
        return nodes;
    }

    std::vector<bool> BreakNodes() const {
        std::vector<bool> isBreak = BorderNodes(m_cut);
        for (uint32_t node = 0; node < m_cut.NodeCount(); ++node) {
            if (isBreak[node]) continue;
            if (node < m_breaks->declared.size() && m_breaks->declared[node]) {
                isBreak[node] = true;
                continue;
            }
            if (m_turnNodes[node]) {
                isBreak[node] = true;
                continue;
            }
            const uint32_t degree = m_nodePieces.Degree(node);
            if (degree == 0) continue;
            const uint32_t* at = m_nodePieces.Begin(node);
            // The second piece is read only once the degree is known to be 2, so a dead end with
            // one piece never reads past its list.
            isBreak[node] = degree != 2 || !Continues(m_network, m_cut, at[0], at[1], node);
        }
        return isBreak;
    }

    uint32_t OtherEnd(uint32_t piece, uint32_t node) const {
        const LevelPiece& p = m_cut.pieces[piece];
        return p.fromNode == node ? p.toNode : p.fromNode;
    }

    // Meaningful only at a node of degree 2. Walks call it after the break test, and nodes that
    // are no break have that degree.
    uint32_t OtherPiece(uint32_t node, uint32_t piece) const {
        const uint32_t* at = m_nodePieces.Begin(node);
        return at[0] == piece ? at[1] : at[0];
    }

    // A ring gives one chain starting and ending at the same node: the walk marks its last piece
    // too, so the second entry at the start is skipped.
    void WalkFrom(uint32_t start) {
        const uint32_t degree = m_nodePieces.Degree(start);
        for (uint32_t i = 0; i < degree; ++i) {
            uint32_t piece = m_nodePieces.Begin(start)[i];
            if (m_visited[piece]) continue;
            // The first piece's leaf serves for the whole chain, as border nodes are breaks.
            // `first` counts into m_pieces here and is rewritten by GroupByLeaf.
            LevelChain chain{m_cut.pieces[piece].leaf, uint32_t(m_pieces.size()), 0, start, start};
            uint32_t node = start;
            for (;;) {
                m_visited[piece] = true;
                const bool reversed = m_cut.pieces[piece].fromNode != node;
                m_pieces.push_back(ChainPiece{piece, reversed});
                ++chain.count;
                node = OtherEnd(piece, node);
                // Tested after the step, so a chain holds at least one piece even though its start
                // is itself a break.
                if (m_isBreak[node]) break;
                piece = OtherPiece(node, piece);
            }
            chain.toNode = node;
            m_chains.push_back(chain);
        }
    }

    uint32_t LowestNodeOfRing(uint32_t piece) const {
        uint32_t node = m_cut.pieces[piece].fromNode;
        uint32_t lowest = node;
        const uint32_t first = piece;
        do {
            node = OtherEnd(piece, node);
            lowest = std::min(lowest, node);
            piece = OtherPiece(node, piece);
        } while (piece != first);
        return lowest;
    }

    // Lays the chains out again by leaf, keeping the order found within a leaf. Chains found with
    // leaves 1 and 0 and counts 2 and 3 come out with leaf 0 first at 0 and leaf 1 at 3.
    void GroupByLeaf() {
        std::vector<uint32_t> order(m_chains.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return m_chains[a].leaf < m_chains[b].leaf; });
        m_out->chains.clear();
        m_out->pieces.clear();
        m_out->pieceChain.assign(m_cut.pieces.size(), kNone);
        m_out->piecePlace.assign(m_cut.pieces.size(), kNone);
        for (uint32_t c : order) {
            LevelChain chain = m_chains[c];
            const uint32_t first = uint32_t(m_out->pieces.size());
            for (uint32_t k = 0; k < chain.count; ++k) {
                const ChainPiece cp = m_pieces[chain.first + k];
                m_out->pieceChain[cp.piece] = uint32_t(m_out->chains.size());
                m_out->piecePlace[cp.piece] = uint32_t(m_out->pieces.size());
                m_out->pieces.push_back(cp);
            }
            // Only now may `first` change: the loop above still reads it as the place in m_pieces.
            chain.first = first;
            m_out->chains.push_back(chain);
        }
    }

    const RoadNetwork& m_network;
    const LevelCut& m_cut;
    LevelBreaks* m_breaks;
    LevelChains* m_out;
    NodePieces m_nodePieces;
    std::vector<bool> m_turnNodes;
    // Members are initialised in the order declared, and BreakNodes reads m_nodePieces and
    // m_turnNodes, so this one has to stay below both.
    std::vector<bool> m_isBreak;
    std::vector<bool> m_visited;
    std::vector<LevelChain> m_chains;
    std::vector<ChainPiece> m_pieces;
};

} // namespace

RoadDirection Reversed(RoadDirection d) {
    if (d == RoadDirection::kForward) return RoadDirection::kBackward;
    if (d == RoadDirection::kBackward) return RoadDirection::kForward;
    return d;
}

// Tests the bit of each link's class: with kLevelClassesMotorway (binary 110) class 2 is in, as
// 110 shifted by 2 is 1, and class 3 is out, as shifting by 3 leaves 0.
std::vector<bool> LevelLinks(const RoadNetwork& network, uint16_t classes) {
    std::vector<bool> in(network.LinkCount());
    for (uint32_t l = 0; l < network.LinkCount(); ++l)
        in[l] = (classes >> network.Link(l).roadClass) & 1u;
    return in;
}

void BuildChains(const RoadNetwork& network, const LevelCut& cut, LevelBreaks* breaks, LevelChains* out) {
    // Only ever grows, so marks from the levels above survive and the first call may pass an empty
    // vector.
    if (breaks->declared.size() < network.NodeCount()) breaks->declared.resize(network.NodeCount(), false);
    ChainFinder(network, cut, breaks, out).Run();
}
