/*
 * Draws one frame by walking grids, then polygon groups, then records, and hands the decoded
 * points to the context. DrawPolitical runs after that walk and depends on which classes it met.
 * The filter, the style choice and the frame counts share one class table, ClassOf, so a class is
 * changed there. Both passes refill m_points for each record or entry, so its contents hold just
 * until the next decode. Reads and drawing calls go through small virtual methods, which lets the
 * frame logic run against replaced sources.
 */
#include "map/PolygonDrawer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/PolygonIndex.h"

namespace {

// Draw compares style bases with these two names to count, so classes that share a style share a
// count: 1 and 11 both count as parks.
constexpr const char* kWater = "Water";
constexpr const char* kParks = "ParkAreas";
// Start value of previousClass in Draw, so that the first record drawn selects its style even when
// its class is 0.
constexpr uint32_t kNoClass = 0xFFFFFFFFu;

// Edges count as meeting.
bool Meets(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, const Rect& world) {
    // Two boxes are apart when one lies wholly beyond the other on either axis, hence four tests.
    // Here top is the smaller y and bottom the larger.
    return minX <= world.right && maxX >= world.left && minY <= world.bottom && maxY >= world.top;
}

} // namespace

PolygonDrawer::ClassInfo PolygonDrawer::ClassOf(uint32_t polygonClass) {
    switch (polygonClass) {
    case 0:
        return {0x800, kWater, false};
    case 1:
        return {0x200, kParks, false};
    case 2:
        return {0x100, "UrbanAreas", false};
    case 3:
        return {0x20, "RailLines", false};
    case 4:
        return {0x4000, "RunwaysZoomOut", false};
    case 5:
        return {0x400000, "LandArea", false};
    case 6:
        return {0x400, "MilitaryBase", false};
    case 7:
        return {0x80, "CB_Detail", true};
    case 8:
        return {0x40, "SB_Detail", true};
    case 11:
        return {0, kParks, false};
    case 12:
        return {0, "WaterLines", false};
    default:
        return {0, kWater, false};
    }
}

bool PolygonDrawer::ClassEnabled(uint32_t polygonClass, uint32_t viewFlags) {
    const ClassInfo info = ClassOf(polygonClass);
    // A class without a bit of its own takes the whole mask, so one enabled area class is enough
    // for it: with flags 0x20, class 11 draws and class 2 (0x100) does not.
    const uint32_t bits = info.featureBit ? info.featureBit : kClassMask;
    return (bits & kClassMask & viewFlags) != 0;
}

PolygonDrawer::~PolygonDrawer() = default;

void PolygonDrawer::FreeCaches() {
    m_points.ResetStorage();
    MapDrawer::FreeCaches();
}

int32_t PolygonDrawer::Setting(const char* key, int32_t fallback) {
    ConfigStore* store = GetConfigStore();
    // The fallback is for a run without a configuration store; a store's answer is taken as it
    // comes.
    return store ? store->GetInt(kSettingsSection, key) : fallback;
}

void PolygonDrawer::CopyVisibleGrids(CDynArray<uint32_t>& out) {
    const MapView* view = GetView();
    if (view) out = view->VisibleGrids();
}

bool PolygonDrawer::FetchPolygons(uint32_t gridId, PolygonRef& out) {
    // An index given outright wins over the one of a given module; the program's own comes last.
    PolygonIndex* index = m_sources.index    ? m_sources.index
                          : m_sources.module ? m_sources.module->GetPolygonIndex()
                                             : Map_GetPolygonIndex();
    return index && index->GetPolygons(gridId, out);
}

void PolygonDrawer::GetPolitical(PoliticalBoundaries* out) {
    MapModule& module = m_sources.module ? *m_sources.module : MapModule::Instance();
    out->entryCount = module.GetPoliticalPolygons(&out->entries, &out->parts, &out->points);
    const PolygonSetTables& tables = module.PoliticalTables();
    // These lengths come from the tables, not from the entries, because DrawPolitical cuts each
    // entry's ranges against them.
    out->partCount = tables.ChainCount();
    out->pointCount = tables.PointCount();
}

void PolygonDrawer::SelectNamedStyle(MapContext* context, const char* name) {
    context->SelectStyle(context->FindStyleIndex(name), nullptr);
}

void PolygonDrawer::FillArea(MapContext* context, const GeoPoint* points, uint32_t count) {
    context->FillAreaAtWorld(points, count, true);
}

void PolygonDrawer::StrokeLine(MapContext* context, const GeoPoint* points, uint32_t count) {
    context->DrawPolylineAtWorld(points, count);
}

void PolygonDrawer::StrokeParts(MapContext* context, const GeoPoint* points, const uint32_t* lengths,
                                uint32_t parts) {
    // The parts lie end to end in points: lengths {3, 2} mean points 0 to 2, then 3 to 4.
    context->DrawPolylinePartsAtWorld(points, lengths, parts);
}

void PolygonDrawer::SelectClassStyle(MapContext* context, uint32_t polygonClass, int32_t detail) {
    const ClassInfo info = ClassOf(polygonClass);
    m_styleBase.AssignNarrow(info.styleBase);
    // snprintf cuts a longer name to 63 characters and still terminates it. Class 8 at detail 12
    // gives "SB_Detail12".
    char name[kStyleNameChars + 1];
    if (info.withDetail)
        std::snprintf(name, sizeof name, "%s%d", info.styleBase, int(detail));
    else
        std::snprintf(name, sizeof name, "%s", info.styleBase);
    SelectNamedStyle(context, name);
    ++m_counts.styleSelections;
}

int PolygonDrawer::Draw(MapContext* context) {
    // Reset before the early returns, so that a frame that draws nothing reports zeros and not the
    // frame before.
    m_counts = FrameCounts{};
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    // Read at each frame, so a changed setting takes effect without rebuilding the drawer.
    m_minUrbanDetail = Setting(kMinUrbanKey, kDefaultMinUrban);
    m_maxUrbanDetail = Setting(kMaxUrbanKey, kDefaultMaxUrban);
    const int32_t maxPolitical = Setting(kMaxPoliticalKey, kDefaultMaxPolitical);
    const int32_t detail = std::clamp(view->ZoomLevel(), kMinDetail, kMaxDetail);
    const uint32_t flags = view->DrawFlags();
    // Classes without a bit of their own need a mask bit too, so nothing could draw here; the
    // political set is skipped as well.
    if ((m_classMask & flags) == 0) return 0;

    CDynArray<uint32_t> grids;
    CopyVisibleGrids(grids);
    uint32_t gridCount = grids.Count();
    // Ids starting 0x8, 0x9, 0x4 give a run of 2, and the third grid is dropped. A list that
    // starts with another kind of grid is walked whole.
    if (gridCount > 0 && ((grids[0] >> 28) & kDetailGridNibble) != 0) {
        uint32_t run = 1;
        while (run < gridCount && ((grids[run] >> 28) & kDetailGridNibble) != 0)
            ++run;
        gridCount = run;
    }

    const Rect& world = context->WorldBounds();
    const int32_t zoom = view->ZoomLevel();
    // Tests the view's own zoom, not the clamped detail. With the defaults, built-up land shows at
    // zoom 4, 5 and 6.
    const bool urbanAllowed = zoom <= m_maxUrbanDetail && zoom >= m_minUrbanDetail && !view->Is3D();
    uint32_t previousClass = kNoClass;
    bool drewStateBoundary = false;
    PolygonRef ref;
    for (uint32_t g = 0; g < gridCount; ++g) {
        // ref keeps the item alive while its records are read, even if the cache evicts it
        // meanwhile. The next fetch reuses ref, so item must not be used past this pass of the
        // loop.
        if (!FetchPolygons(grids[g], ref)) continue;
        const PolygonItem* item = ref.Item();
        for (uint32_t k = 0; item && k < item->GroupCount(); ++k) {
            const PolygonGroup& group = item->Groups()[k];
            for (uint32_t i = 0; i < group.polygonCount; ++i) {
                const PolygonHeader polygon = item->Polygon(group, i);
                const uint32_t cls = polygon.polygonClass;
                // The class, box and zoom tests come before the style choice and the decoding, so
                // a rejected record costs neither and does not break a run of one class.
                if (!ClassEnabled(cls, flags)) continue;
                if (!Meets(polygon.minX, polygon.minY, polygon.maxX, polygon.maxY, world)) continue;
                if (cls == kUrbanClass && !urbanAllowed) continue;
                // The run carries on across groups and grids: classes 0, 0, 5, 0 make three
                // selections.
                if (cls != previousClass) {
                    SelectClassStyle(context, cls, detail);
                    previousClass = cls;
                }
                // One such record drops the political set for the whole frame, not just for its
                // own grid.
                if (cls == kStateClass) drewStateBoundary = true;
                const uint32_t n = PolygonIndex::DecodePolygonPoints(polygon, m_points);
                if (n == 0) continue;
                if (polygon.lineFlag)
                    StrokeLine(context, m_points.Data(), n);
                else
                    FillArea(context, m_points.Data(), n);
                ++m_counts.polygons;
                const char* base = ClassOf(cls).styleBase;
                // Compared by style and not by class number, so class 9, which falls to the
                // default row, counts as water, while class 12 ("WaterLines") adds to polygons
                // alone.
                if (std::strcmp(base, kWater) == 0)
                    ++m_counts.water;
                else if (std::strcmp(base, kParks) == 0)
                    ++m_counts.parks;
                else if (cls == kUrbanClass)
                    ++m_counts.builtUp;
                else if (cls == 3)
                    ++m_counts.rail;
            }
        }
    }
    // Lets go of the last grid's item before the political pass, which does not need it.
    ref.Reset();

    // With the default limit of 6, detail 6 still draws the political set and detail 7 does not.
    if (!drewStateBoundary && maxPolitical >= detail) DrawPolitical(context, detail);
    return 0;
}

void PolygonDrawer::DrawPolitical(MapContext* context, int32_t detail) {
    PoliticalBoundaries set;
    GetPolitical(&set);
    char name[kStyleNameChars + 1];
    std::snprintf(name, sizeof name, "%s%d", kPoliticalStyle, int(detail));
    // One style serves the whole set, so it is selected once, ahead of the loop.
    SelectNamedStyle(context, name);
    ++m_counts.styleSelections;
    if (set.entries == nullptr || set.parts == nullptr || set.points == nullptr) return;

    const Rect& world = context->WorldBounds();
    CDynArray<uint32_t> lengths;
    for (uint32_t e = 0; e < set.entryCount; ++e) {
        const PolygonSet& entry = set.entries[e];
        if (!Meets(entry.minX, entry.minY, entry.maxX, entry.maxY, world)) continue;
        // The set comes from the medium: parts and points past the arrays are cut at their end.
        m_points.SetCount(0);
        lengths.SetCount(0);
        // Sums are made in 64 bits so that a large first index plus a count cannot wrap. A first
        // part of -2 with a count of 5 gives parts 0 to 2; one of 5 with a count of 10 in a table
        // of 12 gives 5 to 11.
        const int64_t firstPart = std::max<int64_t>(entry.firstChain, 0);
        const int64_t endPart =
            std::min<int64_t>(int64_t(entry.firstChain) + std::max(entry.chainCount, 0), set.partCount);
        for (int64_t p = firstPart; p < endPart; ++p) {
            const PolygonChain& part = set.parts[p];
            const int64_t first = std::max<int64_t>(part.firstPoint, 0);
            const int64_t end =
                std::min<int64_t>(int64_t(part.firstPoint) + std::max(part.pointCount, 0), set.pointCount);
            // A line needs two points. With 100 points in the table, a part starting at 98 keeps
            // two and is drawn; one starting at 99 keeps one and is dropped.
            if (end - first < 2) continue;
            // When the array cannot grow, the rest of the set is given up; entries already stroked
            // stay.
            if (m_points.Append(set.points + first, uint32_t(end - first)) == CDynArray<GeoPoint>::kFailed)
                return;
            // Added right after its points, so that the lengths keep matching the points gathered
            // so far.
            lengths.Append(uint32_t(end - first));
        }
        // An entry whose parts were all dropped is neither stroked nor counted.
        if (lengths.Count() == 0) continue;
        StrokeParts(context, m_points.Data(), lengths.Data(), lengths.Count());
        ++m_counts.boundaries;
    }
}
