/*
 * Turns a road network into the grid blobs of a map set, in memory, along with a layout that tells
 * where each declared link ended up. BuildMapSetGrids checks the input and runs the builder, which
 * cuts the levels into leaves, joins upper-level pieces into chains, and gives pieces and chains
 * their row numbers before any record refers to them. Restrictions, junctions, lanes and signs are
 * then collected per leaf, and only after that are the leaves written out. The steps share the
 * per-level cuts, chains and rows, so the numbering made early must match the order in which links
 * are written late. City files come last because they read the finished layout.
 */
#include "tools/mapset/MapSetWriter.h"

#include <algorithm>
#include <cmath>

#include "grid/GridId.h"
#include "tools/mapset/MapSetCutter.h"
#include "tools/mapset/MapSetTables.h"

namespace {

// Marks a piece without a row yet and, in NodeRows, a node that no grid has used.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kMaxTurnLink = 0x0FFF; // Turn Data names its second link in 12 bits
constexpr uint32_t kMaxSequenceRows = 15; // and a sequence's length in 4
constexpr uint32_t kTypeShift = 12;
constexpr uint16_t kNoLink = 0xFFFF;
constexpr uint16_t kFollowerVehicles = 0; // the later rows of a sequence apply on their own to nobody
constexpr double kMilliMilesPerMile = 1000.0;
constexpr double kPositionScale = 10000.0; // positions along a link in ten-thousandths
constexpr uint32_t kLayerLinks = 1;
constexpr uint32_t kLayerCore = 2;
constexpr uint16_t kNodeKeyMask = 0xFFFF;

// Distances along declared links in thousandths of a mile, scaled to a declared length.
class LinkMeasure {
public:
    // Lays the running distances of all links end to end, one entry per point and starting at 0
    // for each link. The extra entry of m_first closes the last link, so a link's final distance
    // can be read just before the next link's start.
    explicit LinkMeasure(const RoadNetwork& network) : m_network(network) {
        m_first.resize(network.LinkCount() + 1);
        for (uint32_t l = 0; l < network.LinkCount(); ++l) {
            m_first[l] = uint32_t(m_cumulative.size());
            const uint32_t n = network.LinkPointCount(l);
            double sum = 0.0;
            m_cumulative.push_back(0.0);
            for (uint32_t i = 1; i < n; ++i) {
                const GeoPoint a = network.LinkPoint(l, i - 1);
                const GeoPoint b = network.LinkPoint(l, i);
                sum += GeoDistance(a.x, a.y, b.x, b.y, kGeoUnitMiles) * kMilliMilesPerMile;
                m_cumulative.push_back(sum);
            }
        }
        m_first[network.LinkCount()] = uint32_t(m_cumulative.size());
    }

    // Reads the distance at the cut's segment, moves on by the fraction t, then scales. With
    // running distances 0, 300, 500 and a declared length of 1000, segment 1 at t 0.5 gives 400
    // and, scaled by 2, 800. A segment at or past the last point takes the link's end, which keeps
    // the read of p.seg + 1 out of the next link's entries.
    double At(uint32_t link, const CutPos& p) const {
        const double* c = m_cumulative.data() + m_first[link];
        const uint32_t last = m_network.LinkPointCount(link) - 1;
        const double geometric = p.seg >= last ? c[last] : c[p.seg] + p.t * (c[p.seg + 1] - c[p.seg]);
        return geometric * Scale(link);
    }

    // Never returns 0, so later divisions by a sum of stored lengths have something to divide by.
    // Pieces are rounded one by one, so they need not add up to the declared length: 1000 cut into
    // three equal parts gives 333 each, 999 in all. A link whose points all coincide has no
    // geometry to share out and takes its declared length.
    uint32_t Stored(uint32_t link, const CutPos& a, const CutPos& b) const {
        const uint32_t declared = m_network.Link(link).length;
        if (Total(link) <= 0.0) return std::max<uint32_t>(1, declared);
        return uint32_t(std::max<int64_t>(1, std::llround(At(link, b) - At(link, a))));
    }

private:
    double Total(uint32_t link) const { return m_cumulative[m_first[link + 1] - 1]; }
    // A link without a declared length, or without geometric length, keeps factor 1.0, which also
    // avoids dividing by zero.
    double Scale(uint32_t link) const {
        const uint32_t declared = m_network.Link(link).length;
        const double total = Total(link);
        return declared > 0 && total > 0.0 ? declared / total : 1.0;
    }

    const RoadNetwork& m_network;
    std::vector<uint32_t> m_first;
    std::vector<double> m_cumulative;
};

// Rows and the cross-grid records of one level, numbered before any grid is written.
struct LevelRows {
    std::vector<uint32_t> pieceRow;    // level 0: row in its grid; upper levels: layer-1 row
    std::vector<uint32_t> pieceLength; // stored length of each piece
    // Running starts: the pieces of leaf i lie from leafFirst[i] up to, not including, leafFirst[i
    // + 1], hence one more entry than leaves.
    std::vector<uint32_t> leafFirst;   // level 0: pieces of each leaf in `leafPieces`
    std::vector<uint32_t> leafPieces;
    std::vector<uint32_t> chainRow; // upper levels: layer-2 row of each chain
    std::vector<uint32_t> chainLength;
    std::vector<uint32_t> placeOffset; // distance from a chain's start to each of its pieces (by place)
    std::vector<uint32_t> leafChains;  // first chain of each leaf; one more entry than leaves
    std::vector<std::vector<TurnDataRecord>> turns;         // per leaf
    std::vector<std::vector<LinkJunctionRecord>> junctions; // per leaf (upper levels)
    std::vector<std::vector<GridLaneOut>> lanes;            // per leaf, by from row
    std::vector<std::vector<GridLaneOut>> signs;            // per leaf, by from row
};

// A position of 250 on a length of 1000 becomes 2500. The clamp holds the result within 0 to
// 10000, so callers can narrow it to 16 bits; a length of zero gives 0.
int32_t RoundPosition(double position, double length) {
    if (length <= 0.0) return 0;
    const double p = std::round(kPositionScale * position / length);
    return int32_t(std::clamp(p, 0.0, kPositionScale));
}

} // namespace

class MapSetGridBuilder {
public:
    MapSetGridBuilder(const RoadNetwork& network, const MapSetBuildOptions& options, MapSetBuild* out)
        : m_network(network), m_options(options), m_out(out), m_measure(network) {}

    // The order of the steps matters. Rows of all levels are numbered first because a turn or lane
    // row can name a row in another grid, and a junction names one in the level below. Grids are
    // written after the per-leaf lists are complete, since writing copies them.
    int Build() {
        m_nameKeys.RankNames(m_network);
        int r = CutLevels();
        if (r != MapSetBuildResult::kOk) return r;
        FindChains();
        for (uint32_t k = 0; k < kGridLevelCount; ++k)
            NumberRows(k);
        r = PlaceRestrictions();
        if (r != MapSetBuildResult::kOk) return r;
        for (uint32_t k = 1; k < kGridLevelCount; ++k)
            TieToLevelBelow(k);
        for (uint32_t k = 0; k < kGridLevelCount; ++k)
            PlaceLanesAndSigns(k);
        for (uint32_t k = 0; k < kGridLevelCount; ++k) {
            r = WriteLevel(k);
            // Grids already added stay in the output on this path; BuildMapSetGrids clears them
            // when it sees the error.
            if (r != MapSetBuildResult::kOk) return r;
            FillLayout(k);
        }
        FillDeclaredDataFiles(m_network, &m_out->files);
        // Taken after the last grid, because the link grids are written with this same name key
        // object.
        m_out->files.streetNames = m_nameKeys.StreetNameFile();
        m_out->files.phonemes = m_nameKeys.PhonemeFile();
        return MapSetBuildResult::kOk;
    }

private:
    uint32_t GridIdOf(uint32_t level, uint32_t layer, uint32_t leaf) const {
        return MakeGridId(level, layer, m_cuts[level].leaves[leaf].cell);
    }
    // The grid a level's route search runs on: the grid itself at level 0, its layer-2 grid above.
    uint32_t RoutingGridOf(uint32_t level, uint32_t leaf) const {
        return GridIdOf(level, level == 0 ? 0 : kLayerCore, leaf);
    }

    // Runs from level 0 upwards, since each higher cut is handed the finished tree of the level
    // below it.
    int CutLevels() {
        for (uint32_t k = 0; k < kGridLevelCount; ++k) {
            CutOptions cut;
            cut.maxLinksPerGrid = m_options.maxLinksPerGrid;
            cut.minDepth = m_options.minDepth[k];
            cut.levelStep = m_options.levelStep;
            const std::vector<bool> links = LevelLinks(m_network, m_options.levelClasses[k]);
            const int r = CutLevel(m_network, links, cut, k == 0 ? nullptr : &m_cuts[k - 1].tree, &m_cuts[k]);
            if (r != MapSetBuildResult::kOk) return r;
        }
        return MapSetBuildResult::kOk;
    }

    // Runs from the top level down with one breaks object passed to each call, so a level can see
    // what the calls for higher levels left there. Level 0 has no chains, and its m_chains entry
    // stays empty; code for that level must not look into it.
    void FindChains() {
        LevelBreaks breaks;
        breaks.declared.assign(m_network.NodeCount(), false);
        for (uint32_t k = kGridLevelCount - 1; k >= 1; --k)
            BuildChains(m_network, m_cuts[k], &breaks, &m_chains[k]);
    }

    // Fixes the row each piece and chain will have in its grid. At level 0 rows follow the order
    // of the pieces within a leaf; above it they follow the chains, so the pieces of one chain get
    // consecutive rows. WriteLevel0Grid and WriteUpperGrids must append links in exactly this
    // order, or the stored row numbers would point at other links.
    void NumberRows(uint32_t k) {
        const LevelCut& cut = m_cuts[k];
        LevelRows& rows = m_rows[k];
        const uint32_t leaves = uint32_t(cut.leaves.size());
        rows.pieceRow.assign(cut.pieces.size(), kNone);
        rows.pieceLength.resize(cut.pieces.size());
        for (uint32_t p = 0; p < cut.pieces.size(); ++p) {
            const LevelPiece& piece = cut.pieces[p];
            rows.pieceLength[p] = m_measure.Stored(piece.link, piece.start, piece.end);
        }
        rows.turns.assign(leaves, {});
        rows.junctions.assign(leaves, {});
        std::vector<uint32_t> counter(leaves, 0);
        // Groups pieces by leaf with a counting sort. For pieces in leaves 0, 1, 0 the starts
        // become 0, 2, 3, leafPieces becomes 0, 2, 1 and the rows 0, 0, 1.
        if (k == 0) {
            rows.leafFirst.assign(leaves + 1, 0);
            for (const LevelPiece& piece : cut.pieces)
                ++rows.leafFirst[piece.leaf + 1];
            for (uint32_t i = 1; i <= leaves; ++i)
                rows.leafFirst[i] += rows.leafFirst[i - 1];
            rows.leafPieces.resize(cut.pieces.size());
            for (uint32_t p = 0; p < cut.pieces.size(); ++p) {
                const uint32_t leaf = cut.pieces[p].leaf;
                rows.pieceRow[p] = counter[leaf];
                rows.leafPieces[rows.leafFirst[leaf] + counter[leaf]++] = p;
            }
            return;
        }
        const LevelChains& chains = m_chains[k];
        std::vector<uint32_t> chainCounter(leaves, 0);
        rows.chainRow.resize(chains.chains.size());
        rows.chainLength.resize(chains.chains.size());
        rows.placeOffset.resize(chains.pieces.size());
        // Finds the first chain of each leaf, relying on chains being grouped by ascending leaf.
        // Walking backwards leaves the lowest index, and the second pass gives a leaf without
        // chains the start of the next one. Three chains in leaves 0, 0, 2 give 0, 2, 2, 3, so
        // leaf 1 has an empty range.
        rows.leafChains.assign(leaves + 1, uint32_t(chains.chains.size()));
        for (uint32_t c = chains.chains.size(); c-- > 0;)
            rows.leafChains[chains.chains[c].leaf] = c;
        for (uint32_t i = leaves; i-- > 0;)
            rows.leafChains[i] = std::min(rows.leafChains[i], rows.leafChains[i + 1]);
        for (uint32_t c = 0; c < chains.chains.size(); ++c) {
            const LevelChain& chain = chains.chains[c];
            rows.chainRow[c] = chainCounter[chain.leaf]++;
            // Offsets add up the rounded piece lengths, not the raw distances, so a chain is
            // exactly as long as its stored pieces together. Lengths 120, 80, 50 give offsets 0,
            // 120, 200 and a chain length of 250.
            uint32_t offset = 0;
            for (uint32_t i = 0; i < chain.count; ++i) {
                const uint32_t place = chain.first + i;
                const uint32_t piece = chains.pieces[place].piece;
                rows.pieceRow[piece] = counter[chain.leaf]++;
                rows.placeOffset[place] = offset;
                offset += rows.pieceLength[piece];
            }
            rows.chainLength[c] = offset;
        }
    }

    // Pieces of a link at a level: the one that arrives at a node, the one that leaves it.
    uint32_t ArrivingPiece(uint32_t k, uint32_t link, uint32_t node) const {
        // Pieces of a link are numbered from its from node to its to node, so the piece touching a
        // node is the first or the last one. With pieces 4 to 6, the to node gives 6 and the from
        // node gives 4. For a link that starts and ends at the same node, this picks the last
        // piece and LeavingPiece the first, as if it were driven from start to end.
        const LevelCut& cut = m_cuts[k];
        return m_network.Link(link).to == node ? cut.linkFirst[link + 1] - 1 : cut.linkFirst[link];
    }
    uint32_t LeavingPiece(uint32_t k, uint32_t link, uint32_t node) const {
        const LevelCut& cut = m_cuts[k];
        return m_network.Link(link).from == node ? cut.linkFirst[link] : cut.linkFirst[link + 1] - 1;
    }

    // Restrictions over more than two links are placed at level 0 only; those of exactly two links
    // also go to the upper levels. One that cannot be placed ends the whole build.
    int PlaceRestrictions() {
        for (const RoadTurnRestriction& r : m_network.Restrictions()) {
            const int result = PlaceAtLevel0(r);
            if (result != MapSetBuildResult::kOk) return result;
            if (r.links.size() == 2)
                for (uint32_t k = 1; k < kGridLevelCount; ++k)
                    PlaceAtUpperLevel(k, r);
        }
        return MapSetBuildResult::kOk;
    }

    // Every level-0 grid link the restriction runs over, from the last piece of its first link to the
    // first piece of its last.
    std::vector<uint32_t> SequencePieces(const RoadTurnRestriction& r) const {
        // The first link gives only its last piece and the last link only its first, while links
        // in between give all their pieces in driving order. Three links whose middle one is cut
        // into three pieces give five entries. The variable node is the point where the next link
        // is entered, and so decides whether its pieces are taken forwards or backwards.
        const LevelCut& cut = m_cuts[0];
        std::vector<uint32_t> refs;
        uint32_t node = uint32_t(m_network.SharedNode(r.links[0], r.links[1]));
        refs.push_back(ArrivingPiece(0, r.links[0], node));
        for (size_t i = 1; i + 1 < r.links.size(); ++i) {
            const uint32_t link = r.links[i];
            const uint32_t next = uint32_t(m_network.SharedNode(link, r.links[i + 1]));
            const uint32_t first = cut.linkFirst[link];
            const uint32_t end = cut.linkFirst[link + 1];
            if (m_network.Link(link).from == node)
                for (uint32_t p = first; p < end; ++p)
                    refs.push_back(p);
            else
                for (uint32_t p = end; p-- > first;)
                    refs.push_back(p);
            node = next;
        }
        refs.push_back(LeavingPiece(0, r.links.back(), node));
        return refs;
    }

    // Writes one row per step between neighbouring pieces, all into the grid of the first piece
    // and one after another. The first row carries the count of rows in its upper 4 bits, or 0 for
    // a plain two-link turn, so the rows must stay adjacent and in order; nothing in this class
    // sorts turns. Five pieces make four rows, and a first target row of 37 is stored as 37 + 4 *
    // 4096 = 16421.
    int PlaceAtLevel0(const RoadTurnRestriction& r) {
        const LevelCut& cut = m_cuts[0];
        const LevelRows& rows = m_rows[0];
        const std::vector<uint32_t> refs = SequencePieces(r);
        const uint32_t rowCount = uint32_t(refs.size() - 1);
        if (rowCount > kMaxSequenceRows) return MapSetBuildResult::kRestrictionTooLong;
        const uint32_t headLeaf = cut.pieces[refs[0]].leaf;
        const uint32_t type = r.links.size() == 2 ? 0 : rowCount;
        std::vector<TurnDataRecord>& turns = m_rows[0].turns[headLeaf];
        for (uint32_t j = 1; j <= rowCount; ++j) {
            const uint32_t previous = refs[j - 1];
            const uint32_t to = refs[j];
            TurnDataRecord row;
            // A from row has no grid id beside it and so means something only inside the head
            // grid; a piece in another leaf gets kNoLink instead. The target can lie anywhere
            // because toGrid names its grid. The first row always has a real from link, since the
            // head leaf is that piece's own leaf.
            row.fromLink =
                cut.pieces[previous].leaf == headLeaf ? uint16_t(rows.pieceRow[previous]) : kNoLink;
            row.toLinkAndType =
                uint16_t((rows.pieceRow[to] & kMaxTurnLink) | ((j == 1 ? type : 0) << kTypeShift));
            row.toGrid = GridIdOf(0, 0, cut.pieces[to].leaf);
            row.condition = j == 1 ? r.vehicles : kFollowerVehicles;
            row.timeRow = 0;
            row.specRestrRow = 0;
            turns.push_back(row);
        }
        return MapSetBuildResult::kOk;
    }

    // Names chains by their layer-2 rows, because that is the grid searched at these levels. The
    // level is skipped unless it holds both links. The type bits stay 0, as only two-link
    // restrictions get here.
    void PlaceAtUpperLevel(uint32_t k, const RoadTurnRestriction& r) {
        const LevelCut& cut = m_cuts[k];
        if (!cut.HasLink(r.links[0]) || !cut.HasLink(r.links[1])) return;
        const uint32_t node = uint32_t(m_network.SharedNode(r.links[0], r.links[1]));
        const uint32_t from = m_chains[k].pieceChain[ArrivingPiece(k, r.links[0], node)];
        const uint32_t to = m_chains[k].pieceChain[LeavingPiece(k, r.links[1], node)];
        const uint32_t fromLeaf = m_chains[k].chains[from].leaf;
        const uint32_t toLeaf = m_chains[k].chains[to].leaf;
        TurnDataRecord row;
        row.fromLink = uint16_t(m_rows[k].chainRow[from]);
        row.toLinkAndType = uint16_t(m_rows[k].chainRow[to] & kMaxTurnLink);
        row.toGrid = GridIdOf(k, kLayerCore, toLeaf);
        row.condition = r.vehicles;
        row.timeRow = 0;
        row.specRestrRow = 0;
        m_rows[k].turns[fromLeaf].push_back(row);
    }

    // The level-k piece of a declared link that holds a distance along it.
    uint32_t PieceAt(uint32_t k, uint32_t link, double distance) const {
        // Binary search for the last piece that starts at or before the distance. With starts 0,
        // 400, 700, a distance of 650 gives the second piece. The first piece's start is never
        // tested, so a distance before it still lands there, and one past the end lands on the
        // last piece. The level must hold the link.
        const LevelCut& cut = m_cuts[k];
        uint32_t lo = cut.linkFirst[link];
        uint32_t hi = cut.linkFirst[link + 1];
        while (hi - lo > 1) {
            const uint32_t mid = (lo + hi) / 2;
            if (m_measure.At(link, cut.pieces[mid].start) <= distance)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }

    // One Link Junction row: the lower link's stored start, on the core link that holds it.
    void AddJunction(uint32_t k, uint32_t link, double startDistance, double midDistance, bool lowerReversed,
                     uint32_t lowerGrid, uint32_t lowerRow) {
        // Looks the piece up by the middle of the lower link, not its start: the start can fall
        // exactly on a cut between two core pieces, where the choice would hang on rounding.
        const uint32_t q = PieceAt(k, link, midDistance);
        const LevelPiece& piece = m_cuts[k].pieces[q];
        const LevelChains& chains = m_chains[k];
        const LevelRows& rows = m_rows[k];
        const uint32_t place = chains.piecePlace[q];
        const uint32_t chain = chains.pieceChain[q];
        const bool reversed = chains.pieces[place].reversed;
        const double a = m_measure.At(link, piece.start);
        const double b = m_measure.At(link, piece.end);
        // Turns the start into a share of the core piece, then into a distance along its chain,
        // counting from the other end if the piece is stored reversed. For a reversed piece
        // spanning 400 to 700, stored length 300 and offset 120, a start at 500 is 1/3, flipped to
        // 2/3, so 120 + 200 = 320; on a chain of 640 that is position 5000. A piece of no length
        // counts as share 0.
        double fraction = b > a ? std::clamp((startDistance - a) / (b - a), 0.0, 1.0) : 0.0;
        if (reversed) fraction = 1.0 - fraction;
        const double along = rows.placeOffset[place] + fraction * rows.pieceLength[q];
        LinkJunctionRecord row;
        row.link = uint16_t(rows.chainRow[chain]);
        row.position = uint16_t(RoundPosition(along, rows.chainLength[chain]));
        row.otherGrid = lowerGrid;
        row.otherLink = uint16_t(lowerRow);
        // Tells whether the two links run against each other: 1 when just one of them is stored
        // reversed, 0 when both or neither are.
        row.otherEntry = uint16_t(lowerReversed != reversed ? 1 : 0);
        m_rows[k].junctions[chains.chains[chain].leaf].push_back(row);
    }

    // Adds a junction for each link of the level below's routing grid that also belongs to level
    // k: pieces when that level is 0, chains otherwise. Needs the rows of both levels to be
    // numbered.
    void TieToLevelBelow(uint32_t k) {
        const LevelCut& cut = m_cuts[k];
        const LevelCut& below = m_cuts[k - 1];
        if (k == 1) {
            for (uint32_t p = 0; p < below.pieces.size(); ++p) {
                const LevelPiece& piece = below.pieces[p];
                if (!cut.HasLink(piece.link)) continue;
                const double a = m_measure.At(piece.link, piece.start);
                const double b = m_measure.At(piece.link, piece.end);
                AddJunction(k, piece.link, a, (a + b) / 2, false, GridIdOf(0, 0, piece.leaf),
                            m_rows[0].pieceRow[p]);
            }
        } else {
            const LevelChains& lower = m_chains[k - 1];
            for (uint32_t c = 0; c < lower.chains.size(); ++c) {
                // A chain is tied through its first piece alone; that piece's link decides whether
                // the chain gets a junction at all. If the piece is stored reversed, the chain
                // begins at the piece's far end, so b is its start.
                const ChainPiece first = lower.pieces[lower.chains[c].first];
                const LevelPiece& piece = below.pieces[first.piece];
                if (!cut.HasLink(piece.link)) continue;
                const double a = m_measure.At(piece.link, piece.start);
                const double b = m_measure.At(piece.link, piece.end);
                AddJunction(k, piece.link, first.reversed ? b : a, (a + b) / 2, first.reversed,
                            GridIdOf(k - 1, kLayerCore, lower.chains[c].leaf), m_rows[k - 1].chainRow[c]);
            }
        }
        // Puts the junctions of one core link together, in order along it. The stable sort leaves
        // those at the same position in the order they were added.
        for (std::vector<LinkJunctionRecord>& rows : m_rows[k].junctions)
            std::stable_sort(rows.begin(), rows.end(),
                             [](const LinkJunctionRecord& x, const LinkJunctionRecord& y) {
                                 return x.link != y.link ? x.link < y.link : x.position < y.position;
                             });
    }

    // A piece of a level as its link grid stores it.
    struct PieceRef {
        uint32_t leaf;
        uint16_t row;
        uint32_t gridId;
        bool reversed;
    };
    // Above level 0 the leaf comes from the piece's chain, since NumberRows counted the row within
    // that chain's leaf. Pieces at level 0 are stored in declared direction and are never
    // reversed.
    PieceRef RefOf(uint32_t k, uint32_t piece) const {
        const uint32_t leaf =
            k == 0 ? m_cuts[k].pieces[piece].leaf : m_chains[k].chains[m_chains[k].pieceChain[piece]].leaf;
        const bool reversed = k > 0 && m_chains[k].pieces[m_chains[k].piecePlace[piece]].reversed;
        return PieceRef{leaf, uint16_t(m_rows[k].pieceRow[piece]),
                        GridIdOf(k, k == 0 ? 0 : kLayerLinks, leaf), reversed};
    }
    // A declared lane number as a piece stored in its direction numbers it.
    uint8_t StoredLane(uint32_t link, uint8_t lane, bool reversed) const {
        // Lanes count from 1, so on a reversed four-lane link lane 1 becomes 4 and lane 3 becomes
        // 2. A link with no declared lane count keeps the number as given.
        const uint8_t total = m_network.Link(link).totalLanes;
        return reversed && total > 0 ? uint8_t(total + 1 - lane) : lane;
    }
    // The record goes to the grid of the from piece and carries the target's grid id, so a
    // connection may cross a border.
    void AddLane(uint32_t k, uint32_t fromPiece, uint8_t sourceLane, uint32_t toPiece, uint8_t targetLane) {
        const PieceRef from = RefOf(k, fromPiece);
        const PieceRef to = RefOf(k, toPiece);
        const uint32_t fromLink = m_cuts[k].pieces[fromPiece].link;
        const uint32_t toLink = m_cuts[k].pieces[toPiece].link;
        m_rows[k].lanes[from.leaf].push_back(
            GridLaneOut{from.row, StoredLane(fromLink, sourceLane, from.reversed),
                        StoredLane(toLink, targetLane, to.reversed), to.row, to.gridId});
    }

    // Lane connections join the from link's piece at the node to the to link's piece there; the pieces of
    // one link cut at a border carry each lane on into the same lane. Sign connections likewise.
    void PlaceLanesAndSigns(uint32_t k) {
        const LevelCut& cut = m_cuts[k];
        LevelRows& rows = m_rows[k];
        rows.lanes.assign(cut.leaves.size(), {});
        rows.signs.assign(cut.leaves.size(), {});
        for (const RoadLaneConnection& c : m_network.LaneConnections()) {
            if (!cut.HasLink(c.fromLink) || !cut.HasLink(c.toLink)) continue;
            const uint32_t node = uint32_t(m_network.LaneConnectionNode(c));
            AddLane(k, ArrivingPiece(k, c.fromLink, node), c.sourceLane, LeavingPiece(k, c.toLink, node),
                    c.targetLane);
        }
        for (uint32_t link = 0; link < m_network.LinkCount(); ++link) {
            const RoadLink& l = m_network.Link(link);
            if (l.totalLanes == 0) continue;
            // A link with one piece or none at this level adds nothing. A forward lane leads from
            // each piece to the next and a backward lane the other way: three pieces with two
            // forward lanes give four records.
            for (uint32_t p = cut.linkFirst[link]; p + 1 < cut.linkFirst[link + 1]; ++p)
                for (uint8_t lane = 1; lane <= l.totalLanes; ++lane) {
                    if (m_network.LaneIsForward(link, lane))
                        AddLane(k, p, lane, p + 1, lane);
                    else
                        AddLane(k, p + 1, lane, p, lane);
                }
        }
        for (const RoadSignConnection& c : m_network.SignConnections()) {
            if (!cut.HasLink(c.fromLink) || !cut.HasLink(c.toLink)) continue;
            const uint32_t node = uint32_t(m_network.SharedNode(c.fromLink, c.toLink));
            const PieceRef from = RefOf(k, ArrivingPiece(k, c.fromLink, node));
            const PieceRef to = RefOf(k, LeavingPiece(k, c.toLink, node));
            // Sign connections share the lane record but leave both lane numbers at 0.
            rows.signs[from.leaf].push_back(GridLaneOut{from.row, 0, 0, to.row, to.gridId});
        }
        // The from row is the only sort key; the stable sort keeps records of the same row in the
        // order they were added, declared connections ahead of those made at cuts.
        const auto byRow = [](const GridLaneOut& a, const GridLaneOut& b) { return a.fromRow < b.fromRow; };
        for (std::vector<GridLaneOut>& v : rows.lanes)
            std::stable_sort(v.begin(), v.end(), byRow);
        for (std::vector<GridLaneOut>& v : rows.signs)
            std::stable_sort(v.begin(), v.end(), byRow);
    }

    // Node rows of the grid being written, numbered on first use.
    class NodeRows {
    public:
        // Reuses its arrays for one grid after another without clearing them. Start raises the
        // current number, which makes older stamps count as unseen, so a grid costs only the nodes
        // it uses. Start must come before RowOf, and the vector it is given must outlive the
        // calls, as new nodes are appended to it.
        explicit NodeRows(uint32_t nodeCount) : m_stamp(nodeCount, kNone), m_row(nodeCount, 0) {}
        void Start(std::vector<GridNodeOut>* nodes) {
            ++m_current;
            m_nodes = nodes;
        }
        uint16_t RowOf(uint32_t node, GeoPoint point, bool border) {
            if (m_stamp[node] != m_current) {
                m_stamp[node] = m_current;
                m_row[node] = uint32_t(m_nodes->size());
                // Point and border flag come from the first call for a node; later calls in the
                // same grid only return its row. The key keeps the low 16 bits of the index, so
                // node 65541 gets key 5, and different nodes can share one.
                m_nodes->push_back(GridNodeOut{point, uint16_t(node & kNodeKeyMask), border});
            }
            return uint16_t(m_row[node]);
        }

    private:
        std::vector<uint32_t> m_stamp;
        std::vector<uint32_t> m_row;
        uint32_t m_current = 0;
        std::vector<GridNodeOut>* m_nodes = nullptr;
    };

    // Points and end nodes are turned round together, so the from node always lies at the first
    // point. Asking for the from row before the to row also settles the order of new nodes in the
    // grid.
    GridLinkOut LinkOut(uint32_t k, uint32_t piece, bool reversed, NodeRows& nodes,
                        const std::vector<bool>& border) {
        const LevelCut& cut = m_cuts[k];
        const LevelPiece& p = cut.pieces[piece];
        GridLinkOut l;
        l.link = p.link;
        l.reversed = reversed;
        l.length = m_rows[k].pieceLength[piece];
        PiecePoints(m_network, p, &l.points);
        uint32_t from = p.fromNode;
        uint32_t to = p.toNode;
        if (reversed) {
            std::reverse(l.points.begin(), l.points.end());
            std::swap(from, to);
        }
        l.fromNode = nodes.RowOf(from, cut.NodePoint(m_network, from), border[from]);
        l.toNode = nodes.RowOf(to, cut.NodePoint(m_network, to), border[to]);
        return l;
    }

    // An empty blob and a write that returns 0 both count as failure, and nothing is added then.
    int AddGrid(uint32_t gridId, uint32_t depth, const GridBlobBuilder& builder) {
        MapSetGrid grid;
        grid.gridId = gridId;
        grid.depth = int(depth);
        grid.blob.resize(builder.BlobSize());
        if (grid.blob.empty() || builder.Write(grid.blob.data(), uint32_t(grid.blob.size())) == 0)
            return MapSetBuildResult::kBlobFailed;
        m_out->grids.push_back(std::move(grid));
        return MapSetBuildResult::kOk;
    }

    int WriteLevel(uint32_t k) {
        const LevelCut& cut = m_cuts[k];
        const std::vector<bool> border = BorderNodes(cut);
        NodeRows nodes(cut.NodeCount());
        for (uint32_t leaf = 0; leaf < cut.leaves.size(); ++leaf) {
            const int r =
                k == 0 ? WriteLevel0Grid(leaf, nodes, border) : WriteUpperGrids(k, leaf, nodes, border);
            if (r != MapSetBuildResult::kOk) return r;
        }
        return MapSetBuildResult::kOk;
    }

    int WriteLevel0Grid(uint32_t leaf, NodeRows& nodes, const std::vector<bool>& border) {
        const LevelRows& rows = m_rows[0];
        LinkGridOut grid;
        grid.gridId = GridIdOf(0, 0, leaf);
        nodes.Start(&grid.nodes);
        for (uint32_t i = rows.leafFirst[leaf]; i < rows.leafFirst[leaf + 1]; ++i)
            grid.links.push_back(LinkOut(0, rows.leafPieces[i], false, nodes, border));
        grid.turns = rows.turns[leaf];
        grid.lanes = rows.lanes[leaf];
        grid.signs = rows.signs[leaf];
        GridBlobBuilder builder(grid.gridId);
        if (!WriteLinkGrid(m_network, grid, &m_nameKeys, &builder)) return MapSetBuildResult::kBlobFailed;
        return AddGrid(grid.gridId, m_cuts[0].leaves[leaf].depth, builder);
    }

    // Writes the two grids of one leaf: every piece of its chains in layer 1, and one link per
    // chain in layer 2. Lanes and signs go with the pieces, turns and junctions with the chains.
    int WriteUpperGrids(uint32_t k, uint32_t leaf, NodeRows& nodes, const std::vector<bool>& border) {
        const LevelCut& cut = m_cuts[k];
        const LevelChains& chains = m_chains[k];
        const LevelRows& rows = m_rows[k];
        LinkGridOut links;
        links.gridId = GridIdOf(k, kLayerLinks, leaf);
        CoreGridOut core;
        core.gridId = GridIdOf(k, kLayerCore, leaf);
        nodes.Start(&links.nodes);
        for (uint32_t c = rows.leafChains[leaf]; c < rows.leafChains[leaf + 1]; ++c) {
            const LevelChain& chain = chains.chains[c];
            CoreLinkOut out;
            out.firstLink = uint16_t(links.links.size());
            out.linkCount = uint16_t(chain.count);
            out.length = rows.chainLength[c];
            for (uint32_t i = 0; i < chain.count; ++i) {
                const ChainPiece cp = chains.pieces[chain.first + i];
                links.links.push_back(LinkOut(k, cp.piece, cp.reversed, nodes, border));
            }
            // This reference into links.links holds only until the next push_back, which may move
            // the vector; it is not used beyond this pass of the loop.
            const GridLinkOut& first = links.links[out.firstLink];
            const RoadLink& link = m_network.Link(first.link);
            uint8_t ignored = 0;
            PolylineHeadings(first.points, &out.fromHeading, &ignored);
            PolylineHeadings(links.links.back().points, &ignored, &out.toHeading);
            // Class, form and direction of the whole chain are read from its first link. The
            // direction is flipped when that piece is stored reversed, as it must be given along
            // the chain.
            out.roadClass = link.StoredClass();
            out.form = link.form == RoadForm::kRoundabout ? RoadForm::kRoundabout : RoadForm::kPlain;
            out.direction = first.reversed ? Reversed(link.direction) : link.direction;
            core.links.push_back(out);
        }
        // The layer-2 grid numbers its nodes afresh and holds only chain ends. This needs a second
        // pass, because NodeRows fills one node list at a time and the first pass was filling that
        // of layer 1.
        nodes.Start(&core.nodes);
        for (uint32_t c = rows.leafChains[leaf]; c < rows.leafChains[leaf + 1]; ++c) {
            const LevelChain& chain = chains.chains[c];
            CoreLinkOut& out = core.links[c - rows.leafChains[leaf]];
            out.fromNode =
                nodes.RowOf(chain.fromNode, cut.NodePoint(m_network, chain.fromNode), border[chain.fromNode]);
            out.toNode =
                nodes.RowOf(chain.toNode, cut.NodePoint(m_network, chain.toNode), border[chain.toNode]);
        }
        links.lanes = rows.lanes[leaf];
        links.signs = rows.signs[leaf];
        core.junctions = rows.junctions[leaf];
        core.turns = rows.turns[leaf];
        const uint32_t depth = cut.leaves[leaf].depth;
        GridBlobBuilder linkBuilder(links.gridId);
        if (!WriteLinkGrid(m_network, links, &m_nameKeys, &linkBuilder))
            return MapSetBuildResult::kBlobFailed;
        int r = AddGrid(links.gridId, depth, linkBuilder);
        if (r != MapSetBuildResult::kOk) return r;
        GridBlobBuilder coreBuilder(core.gridId);
        if (!WriteCoreGrid(core, &coreBuilder)) return MapSetBuildResult::kBlobFailed;
        return AddGrid(core.gridId, depth, coreBuilder);
    }

    // Records for each piece where it was stored, in arrays that share the piece index. Level 0
    // leaves cores and chainIndex empty, which CoreLinkOf relies on.
    void FillLayout(uint32_t k) {
        const LevelCut& cut = m_cuts[k];
        const LevelRows& rows = m_rows[k];
        MapSetLayout::Level& level = m_out->layout.m_levels[k];
        for (const LevelLeaf& leaf : cut.leaves)
            level.cells.emplace_back(MakeGridId(k, 0, leaf.cell), leaf.depth);
        level.linkFirst = cut.linkFirst;
        level.pieces.resize(cut.pieces.size());
        level.declared.resize(cut.pieces.size());
        for (uint32_t p = 0; p < cut.pieces.size(); ++p) {
            const bool reversed = k > 0 && m_chains[k].pieces[m_chains[k].piecePlace[p]].reversed;
            level.pieces[p] = MapSetLinkRef{GridIdOf(k, k == 0 ? 0 : kLayerLinks, cut.pieces[p].leaf),
                                            uint16_t(rows.pieceRow[p]), reversed};
            level.declared[p] = cut.pieces[p].link;
        }
        if (k == 0) return;
        level.cores.resize(cut.pieces.size());
        level.chainIndex.resize(cut.pieces.size());
        for (uint32_t p = 0; p < cut.pieces.size(); ++p) {
            const uint32_t chain = m_chains[k].pieceChain[p];
            level.cores[p] = MapSetLinkRef{GridIdOf(k, kLayerCore, m_chains[k].chains[chain].leaf),
                                           uint16_t(rows.chainRow[chain]), false};
            // Place of the piece within its chain, counting from 0: place 14 in a chain that
            // starts at 12 gives 2.
            level.chainIndex[p] = m_chains[k].piecePlace[p] - m_chains[k].chains[chain].first;
        }
    }

    const RoadNetwork& m_network;
    // Held by reference, like the network, so both must outlive the builder; the output is
    // likewise only pointed to.
    const MapSetBuildOptions& m_options;
    MapSetBuild* m_out;
    LinkMeasure m_measure;
    NameKeys m_nameKeys;
    LevelCut m_cuts[kGridLevelCount];
    LevelChains m_chains[kGridLevelCount];
    LevelRows m_rows[kGridLevelCount];
};

namespace {

// The limit on links per grid matches the 12 bits a turn row has for its second link. Each level
// may only use classes the level below also has: with 0111 below, 1001 is refused because of its
// top bit.
bool OptionsValid(const MapSetBuildOptions& o) {
    if (o.maxLinksPerGrid == 0 || o.maxLinksPerGrid > kMaxTurnLink) return false;
    for (uint32_t k = 0; k < kGridLevelCount; ++k) {
        if (o.minDepth[k] > kGridCellMaxDepth) return false;
        if (k > 0 && (o.levelClasses[k] & ~o.levelClasses[k - 1]) != 0) return false;
    }
    return true;
}

} // namespace

// Gives the pieces in order from the link's from node, or an empty list for a link the level does
// not hold or an index past the end. The level itself is not checked and must be below
// kGridLevelCount.
std::vector<MapSetLinkRef> MapSetLayout::LinksOf(uint32_t level, uint32_t declaredLink) const {
    const Level& l = m_levels[level];
    if (declaredLink + 1 >= l.linkFirst.size()) return {};
    return std::vector<MapSetLinkRef>(l.pieces.begin() + l.linkFirst[declaredLink],
                                      l.pieces.begin() + l.linkFirst[declaredLink + 1]);
}

// Searches the level's pieces one by one. Without a match, as for any level-0 link, it returns a
// default reference and leaves chainIndex untouched.
MapSetLinkRef MapSetLayout::CoreLinkOf(MapSetLinkRef layer1, uint32_t* chainIndex) const {
    const Level& l = m_levels[GridLevel(layer1.gridId)];
    for (size_t p = 0; p < l.cores.size(); ++p)
        if (l.pieces[p].gridId == layer1.gridId && l.pieces[p].link == layer1.link) {
            if (chainIndex) *chainIndex = l.chainIndex[p];
            return l.cores[p];
        }
    return MapSetLinkRef{};
}

// Also a linear search. Only the grids that store pieces are matched, so a layer-2 reference gives
// -1. The signed 64-bit result leaves room for -1 beside every 32-bit link index.
int64_t MapSetLayout::DeclaredLinkOf(MapSetLinkRef link) const {
    const Level& l = m_levels[GridLevel(link.gridId)];
    for (size_t p = 0; p < l.pieces.size(); ++p)
        if (l.pieces[p].gridId == link.gridId && l.pieces[p].link == link.link) return l.declared[p];
    return -1;
}

int BuildMapSetGrids(const RoadNetwork& network, const MapSetBuildOptions& options, MapSetBuild* out) {
    *out = MapSetBuild();
    // A network that fails its own check returns that check's code unchanged. The output is
    // emptied before this and again after a later failure, so a caller never sees a partial set.
    const int valid = network.Validate();
    if (valid != RoadNetworkResult::kOk) return valid;
    if (!OptionsValid(options)) return MapSetBuildResult::kBadOptions;
    int r = MapSetGridBuilder(network, options, out).Build();
    if (r == MapSetBuildResult::kOk) r = BuildCityFiles(network, out->layout, options.cities, &out->cities);
    if (r != MapSetBuildResult::kOk) *out = MapSetBuild();
    return r;
}
