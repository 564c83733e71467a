/*
 * Finds the links in other levels and layers that describe the same piece of road as a given link.
 * It works in two steps: Link_FindNearbySameClassLinks gathers links of the same road class whose
 * shapes come near, and Link_MatchEquivalents keeps those whose geometry and driving directions
 * agree. Link_GetEquivalentLinkList runs both steps, and a second time from a coarser level if the
 * first answer reached one. Both steps append to their output, so the caller of a step must empty
 * the list when it wants a fresh one.
 */
#include "link/EquivalentLinks.h"

#include <algorithm>
#include <cstdlib>

#include "dqorutil/Rounding.h"
#include "grid/GridDataMgr.h"
#include "grid/GridIndex.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/NodeCoordsRecord.h"
#include "link/LinkEnds.h"
#include "link/LinkShape.h"

namespace {

// The top two bits of a grid id are the level and the next two the layer: 0x50000000 is level 1,
// layer 1. Compared as unsigned numbers, a coarser level therefore has the larger id.
constexpr uint32_t kLevelShift = 30;
constexpr uint32_t kPrefixShift = 28;
constexpr uint32_t kLevel0Layer0End = 0x10000000;
// Level 0, then each coarser level's layers 0 and 1; the core links of layer 2 are never candidates.
constexpr uint32_t kSearchedPrefixes[] = {0x00000000, 0x40000000, 0x50000000, 0x80000000,
                                          0x90000000, 0xC0000000, 0xD0000000};
constexpr double kBoxScale = 1.2;
constexpr double kWideSearchScale = 2.0;
constexpr int64_t kCellFraction = 6; // the search reaches this part of a level-0 cell beyond the box
constexpr int32_t kMeanSpan = 45;    // micro-degrees, per unit of the level factor
constexpr int32_t kLargestSpan = 180;
constexpr uint8_t kBothWays = 3;

GridRect BoxOf(GeoPoint a, GeoPoint b) {
    return GridRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Each extent scaled and rounded, about the rounded centre.
void ScaleAbout(GridRect& r, double factor) {
    // Widened to 64 bits first, as the extent of two 32-bit coordinates may not fit in 32. A span
    // from 0 to 100 scaled by 1.2 gets width 120 about centre 50 and becomes -10 to 110.
    const int64_t width = RoundToInt(std::llabs(int64_t(r.maxX) - r.minX) * factor);
    const int64_t height = RoundToInt(std::llabs(int64_t(r.maxY) - r.minY) * factor);
    const int64_t cx = RoundToInt((double(r.minX) + r.maxX) / 2.0);
    const int64_t cy = RoundToInt((double(r.minY) + r.maxY) / 2.0);
    r.minX = int32_t(cx - width / 2);
    // Taken from the new minimum instead of the centre, so an odd width is kept: width 5 about 10
    // gives 8 to 13.
    r.maxX = int32_t(r.minX + width);
    r.minY = int32_t(cy - height / 2);
    r.maxY = int32_t(r.minY + height);
}

// The aspect rule comes before the scaling, since a flat box has an extent of 0 and would stay
// flat however it is scaled. The box is taken by value, so the caller's own is unchanged.
GridRect AspectBox(GridRect r, double factor) {
    Rect_EnforceAspect(r);
    ScaleAbout(r, factor);
    return r;
}

// Shared edges meet.
bool Meets(const GridRect& a, const GridRect& b) {
    return !(a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY);
}

// The link's unsmoothed polyline; 0 for a grid without data or a link beyond its Link Base rows (whose
// default record would read as a link between node 0 and itself).
uint32_t PolylineOf(const GridRef& grid, uint16_t link, CDynArray<GeoPoint>& points) {
    if (!grid.HasGrid() || link >= LinkBaseView(grid).RecordCount()) return 0;
    // A negative result counts as no points; converted directly it would become a huge unsigned
    // count.
    return uint32_t(std::max(0, Link_GetPolyline(grid, link, points)));
}

// Where candidates are looked for: for a lone level-0 link a sixth of its cell beyond its box on each
// side; for anything else the box doubled about its centre.
GridRect SearchRect(const GridRect& box, uint32_t gridId, bool single, const NearestLinkSources& sources) {
    GridRect s = box;
    if (single && gridId < kLevel0Layer0End) {
        GridIndexSet* set = Link_GridIndexes(sources);
        const GridIndex* index = set ? set->ForLevel(gridId) : nullptr;
        GridRect cell;
        if (index && index->GetGridRect(gridId, &cell)) {
            // A cell 6000 wide lets the search reach 1000 further on either side. The sums are
            // made in 64 bits and clamped, so a box near the end of the coordinate range does not
            // wrap round.
            const int64_t w = std::llabs(int64_t(cell.maxX) - cell.minX) / kCellFraction;
            const int64_t h = std::llabs(int64_t(cell.maxY) - cell.minY) / kCellFraction;
            s.minX = int32_t(std::max<int64_t>(INT32_MIN, s.minX - w));
            s.maxX = int32_t(std::min<int64_t>(INT32_MAX, s.maxX + w));
            s.minY = int32_t(std::max<int64_t>(INT32_MIN, s.minY - h));
            s.maxY = int32_t(std::min<int64_t>(INT32_MAX, s.maxY + h));
            return s;
        }
    }
    // Also the way out for a lone level-0 link whose cell the index cannot give.
    ScaleAbout(s, kWideSearchScale);
    return s;
}

// Whole prefixes are compared, so the layer counts too: up to 0x40000000 takes level 0 and layer 0
// of level 1, but not 0x50000000. An unknown mode searches nothing.
bool Searched(uint32_t prefix, int mode, uint32_t levelLimit) {
    if (mode == EquivalentLinks::kModeOneLevel) return prefix == levelLimit;
    if (mode == EquivalentLinks::kModeUpToLevel) return prefix <= levelLimit;
    return false;
}

// Whether some segment of the polyline, its box widened to the aspect rule, meets the box.
bool PolylineMeets(const CDynArray<GeoPoint>& points, const GridRect& box) {
    // Starts at the second point, so a polyline of a single point has no segment and meets
    // nothing.
    for (uint32_t j = 1; j < points.Count(); ++j) {
        GridRect segment = BoxOf(points[j - 1], points[j]);
        Rect_EnforceAspect(segment);
        if (Meets(segment, box)) return true;
    }
    return false;
}

// Appends the links of one grid that have the wanted class and come near the box. The tests run
// from cheap to costly: the class, then the box of the two end nodes, and the polyline is read
// just for links that passed both.
void AddCandidatesOf(uint32_t gridId, uint32_t roadClass, const GridRect& box,
                     const NearestLinkSources& sources, CDynArray<LinkRef>& out) {
    const GridRef grid = Link_OpenGrid(sources, gridId);
    if (!grid.HasGrid()) return;
    const LinkBaseView bases(grid);
    const NodeCoordsView nodes(grid);
    CDynArray<GeoPoint> points;
    for (uint32_t row = 0; row < bases.RecordCount(); ++row) {
        const LinkBaseRecord base = bases.Get(int32_t(row));
        if (base.RoadClass() != roadClass) continue;
        const NodeCoordsRecord a = nodes.Get(base.fromNode);
        const NodeCoordsRecord b = nodes.Get(base.toNode);
        if (!Meets(AspectBox(BoxOf({a.x, a.y}, {b.x, b.y}), kBoxScale), box)) continue;
        if (Link_GetPolyline(grid, int32_t(row), points) <= 0 || !PolylineMeets(points, box)) continue;
        // The flag is the same for all candidates, so one link found twice compares equal and can
        // be removed; the matching works out its own flag.
        out.Append(LinkRef{int32_t(gridId), uint16_t(row), 1, 0, 0});
    }
}

bool RefBefore(const LinkRef& a, const LinkRef& b) {
    // Compared as unsigned: ids from 0x80000000 up are negative in the signed field and would
    // otherwise sort before level 0.
    if (a.gridId != b.gridId) return uint32_t(a.gridId) < uint32_t(b.gridId);
    if (a.link != b.link) return a.link < b.link;
    return a.flag < b.flag;
}

// Compares the same three fields as RefBefore, which puts equal entries side by side as
// std::unique needs.
bool SameRef(const LinkRef& a, const LinkRef& b) {
    return a.gridId == b.gridId && a.link == b.link && a.flag == b.flag;
}

// Leaves the flag out of the comparison, so a link is held once, whichever direction it was
// matched in.
bool Holds(const CDynArray<LinkRef>& list, int32_t gridId, uint16_t link) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i].gridId == gridId && list[i].link == link) return true;
    return false;
}

// The id from the coarsest level present, or 0 for an empty list.
uint32_t LargestGrid(const CDynArray<LinkRef>& list) {
    uint32_t largest = 0;
    for (uint32_t i = 0; i < list.Count(); ++i)
        largest = std::max(largest, uint32_t(list[i].gridId));
    return largest;
}

// The flag of an input link goes in as its direction, and the matches of the whole list gather in
// one output.
void MatchAll(const CDynArray<LinkRef>& links, const CDynArray<LinkRef>& candidates, CDynArray<LinkRef>& out,
              const NearestLinkSources& sources) {
    for (uint32_t i = 0; i < links.Count(); ++i)
        Link_MatchEquivalents(uint32_t(links[i].gridId), links[i].link, links[i].flag, candidates, out,
                              sources);
}

} // namespace

uint32_t Link_GetEquivalentLinks(uint32_t gridId, uint16_t link, CDynArray<LinkRef>& out, uint32_t levelLimit,
                                 const NearestLinkSources& sources) {
    // Flag 1 stands for the link's own direction, against which the flags of the matches are
    // given.
    CDynArray<LinkRef> one;
    one.Append(LinkRef{int32_t(gridId), link, 1, 0, 0});
    return Link_GetEquivalentLinkList(one, out, levelLimit, sources);
}

uint32_t Link_GetEquivalentLinkList(const CDynArray<LinkRef>& in, CDynArray<LinkRef>& out,
                                    uint32_t levelLimit, const NearestLinkSources& sources) {
    // The answer replaces out, so a caller asking in place keeps its list until it has been read.
    CDynArray<LinkRef> own;
    if (&in == &out) own.CopyFrom(in);
    const CDynArray<LinkRef>& links = &in == &out ? own : in;

    // Searches the levels without regard to levelLimit, which only decides below whether a second
    // search follows.
    CDynArray<LinkRef> candidates;
    Link_FindNearbySameClassLinks(links, candidates, EquivalentLinks::kModeUpToLevel,
                                  EquivalentLinks::kAllLevels, sources);
    out.ResetStorage();
    MatchAll(links, candidates, out, sources);

    const uint32_t maxIn = LargestGrid(links);
    // The level of the second search: the coarsest one reached, but not above levelLimit. With a
    // largest match of 0x80000012 and a limit of 0x40000000 the target is level 1. An input
    // already that coarse, or a limit of 0, keeps the first answer.
    const uint32_t target = std::min(levelLimit, LargestGrid(out));
    if (maxIn >= target) return out.Count();
    // Searched again from the coarser level, where a road cut at the link's level is one link.
    CDynArray<LinkRef> coarser;
    for (uint32_t i = 0; i < out.Count(); ++i)
        if ((uint32_t(out[i].gridId) >> kLevelShift) == (target >> kLevelShift))
            coarser.Append(LinkRef{out[i].gridId, out[i].link, 1, 0, 0});
    // Without a link of that level (the road skips it) the first answer stands instead of none.
    if (coarser.Count() == 0) return out.Count();
    // Emptied because the search appends, and the candidates of the first round must not be
    // matched again.
    candidates.SetCount(0);
    Link_FindNearbySameClassLinks(coarser, candidates, EquivalentLinks::kModeUpToLevel,
                                  EquivalentLinks::kAllLevels, sources);
    out.ResetStorage();
    MatchAll(coarser, candidates, out, sources);
    return out.Count();
}

// Appends the links of the same class near the input links, then sorts the whole output and
// removes duplicates, so entries that were already in it may change place.
uint32_t Link_FindNearbySameClassLinks(const CDynArray<LinkRef>& in, CDynArray<LinkRef>& out, int mode,
                                       uint32_t levelLimit, const NearestLinkSources& sources) {
    GridIndexSet* set = Link_GridIndexes(sources);
    CDynArray<GeoPoint> points;
    CDynArray<uint32_t> ids;
    for (uint32_t i = 0; i < in.Count(); ++i) {
        const uint32_t gridId = uint32_t(in[i].gridId);
        const GridRef grid = Link_OpenGrid(sources, gridId);
        // An input link without a shape is passed over and the others are still searched.
        if (PolylineOf(grid, in[i].link, points) == 0) continue;
        const GridRect box = AspectBox(Points_Bounds(points), kBoxScale);
        const uint32_t roadClass = LinkBaseView(grid).Get(in[i].link).RoadClass();
        // The wider reach of a lone link depends on the list's length, so a link may find other
        // candidates in a list than by itself.
        const GridRect search = SearchRect(box, gridId, in.Count() == 1, sources);
        for (uint32_t prefix : kSearchedPrefixes) {
            if (!Searched(prefix, mode, levelLimit)) continue;
            const GridIndex* index = set ? set->ForLevel(prefix) : nullptr;
            if (index == nullptr) continue;
            index->GridIdsInRect(search.minX, search.minY, search.maxX, search.maxY, ids, prefix);
            for (uint32_t g = 0; g < ids.Count(); ++g)
                AddCandidatesOf(ids[g], roadClass, box, sources, out);
        }
    }
    LinkRef* data = out.Data();
    // An array without storage has nothing to sort.
    if (data == nullptr) return out.Count();
    // Neighbouring input links find the same candidates again; sorting brings the repeats together
    // for std::unique.
    std::sort(data, data + out.Count(), RefBefore);
    out.SetCount(uint32_t(std::unique(data, data + out.Count(), SameRef) - data));
    return out.Count();
}

// Appends the candidates that follow the same road as the link. The direction is the flag of the
// link itself, and a match drawn the other way gets the opposite one. A link without a shape adds
// nothing.
uint32_t Link_MatchEquivalents(uint32_t gridId, uint16_t link, uint8_t direction,
                               const CDynArray<LinkRef>& candidates, CDynArray<LinkRef>& out,
                               const NearestLinkSources& sources) {
    const GridRef own = Link_OpenGrid(sources, gridId);
    CDynArray<GeoPoint> a;
    if (PolylineOf(own, link, a) == 0) return out.Count();
    const uint32_t directions = LinkBaseView(own).Get(link).Directions();
    CDynArray<GeoPoint> b;
    for (uint32_t i = 0; i < candidates.Count(); ++i) {
        const uint32_t g = uint32_t(candidates[i].gridId);
        const uint16_t l = candidates[i].link;
        const bool self = g == gridId && l == link;
        // Within one level and layer a road is not stored as its own equivalent, so candidates
        // from there are passed over, except the link itself, which stays in the answer.
        if ((g >> kPrefixShift) == (gridId >> kPrefixShift) && !self) continue;
        const GridRef grid = g == gridId ? own : Link_OpenGrid(sources, g);
        if (PolylineOf(grid, l, b) == 0) continue;
        // A link of the same grid counts as a more exact match than one of another level.
        const int32_t r = g == gridId ? 1 : 2;
        // Squared, like the deviations it is compared with. After the skip above, factor 1 is left
        // for the link itself, with a limit of 180 squared, 32400; a link elsewhere has factor 2
        // and 129600.
        const double limit = double(kLargestSpan * r) * (kLargestSpan * r);
        // The more detailed geometry (the lower grid id) is measured against the coarser one.
        int32_t largest = 0;
        bool same = true;
        const int32_t mean = g <= gridId ? Polyline_MeanSquaredDeviation(b, a, &largest, limit, &same)
                                         : Polyline_MeanSquaredDeviation(a, b, &largest, limit, &same);
        // Both bounds are exclusive. With factor 2 the mean must stay below 90 squared: 8099
        // passes and 8100 does not.
        if (!(mean < kMeanSpan * r * kMeanSpan * r && largest < limit)) continue;
        const uint32_t theirs = LinkBaseView(grid).Get(l).Directions();
        // A road open both ways matches only another such road. One-way links must lead the same
        // way on the ground: values 1 and 1 need the same drawing direction, 1 and 2 opposite
        // ones. Two links with value 1 drawn against each other are opposite carriageways and are
        // dropped.
        if (directions == kBothWays || theirs == kBothWays) {
            if (directions != theirs) continue;
        } else if (!((directions == theirs && same) || (directions != theirs && !same))) {
            continue;
        }
        // Several input links can match one coarse link; the first match stays, with its flag and
        // deviations.
        if (Holds(out, int32_t(g), l)) continue;
        // A match drawn the same way keeps the direction, and one drawn against it turns 1 into 0
        // and 0 into 1.
        const uint8_t flag = same ? direction : uint8_t(direction == 0 ? 1 : 0);
        out.Append(LinkRef{int32_t(g), l, flag, mean, largest});
    }
    return out.Count();
}
