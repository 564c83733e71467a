/*
 * Picks the stretches of road where street names fit and writes the names there, keeping
 * placements steady from frame to frame. BeginDraw fixes the frame's detail, label area, fonts and
 * vehicle link; PrepareDraw relies on these to build missing labels and place them; Draw then
 * writes the placements collected in m_drawn. Each candidate carries its state and timer across
 * frames, so Revalidate first rechecks what is already placed and PlaceNew fills the places left
 * over. The labels live in the link cache's grids, and Write and Read carry them through the cache
 * file without texts, which FillTexts composes again.
 */
#include "map/LinkLabelDrawer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "config/ConfigStore.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/ClipGeometry.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grid/LinkInfoRecord.h"
#include "grid/NameInfoRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/StreetNames.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapModule.h"
#include "map/MapView.h"

namespace {

// The style and font tables are indexed by detail 1 to 12, so this must stay one below kLevels;
// their slot 0 is not used.
constexpr int32_t kZoomLevels = 12;
constexpr int32_t kFullName = 0;
constexpr int32_t kShortName = 1;
constexpr int32_t kBaseName = 2;
constexpr int32_t kNameBytes = 256;
constexpr int32_t kBonusStep = 20;
constexpr int32_t kBonusSteps = 10;
// Must equal what Write puts out per candidate: 8 bytes of ends, 2 of link, 1 of font, 2 of length
// and 1 each of segment, state and timer make 16. Read checks the remaining bytes with it before
// it allocates.
constexpr int32_t kCandidateBytes = 16;
// DrawnEntry keeps a candidate's position in 16 bits, so a label read back may not hold more than
// this.
constexpr uint32_t kMaxCandidates = 0xFFFF;
constexpr const char* kSkyImage = "sky_day";

std::atomic<VehicleLinkQuery> g_vehicleQuery{nullptr};

int32_t ScaleX(int32_t n) {
    CQorSurfaceMgr* m = GetSurfaceMgr();
    return m ? m->ScaleX(n) : n;
}

int32_t ScaleY(int32_t n) {
    CQorSurfaceMgr* m = GetSurfaceMgr();
    return m ? m->ScaleY(n) : n;
}

// Saturates instead of wrapping: 40000 becomes 32767, so a very long stretch still sorts as a long
// one and does not turn negative.
int16_t Short(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The bounding form of a polyline's length: along an axis exact, else a + b^2 / (2a).
int64_t ApproxLength(int64_t dx, int64_t dy) {
    dx = std::llabs(dx);
    dy = std::llabs(dy);
    if (dx == 0) return dy;
    if (dy == 0) return dx;
    const int64_t a = std::max(dx, dy), b = std::min(dx, dy);
    // For 30 by 40 this gives 40 + 900 / 80 = 51 where the true length is 50; the worst case is
    // the diagonal, 150 for 100 by 100 against 141. No square root is needed.
    return a + b * b / (2 * a);
}

bool SameText(const CWideString& a, const CWideString& b) {
    if (a.GetLength() != b.GetLength()) return false;
    return std::char_traits<char16_t>::compare(a.GetBuffer(), b.GetBuffer(), a.GetLength()) == 0;
}

// States 0 to 2 double as the index into the label's texts, which is why Draw may use c.state as
// an index once this holds.
bool Placed(const LabelCandidate& c) {
    return c.state >= 0 && c.state <= 2;
}

} // namespace

// May be called while frames run: the release store pairs with the acquire load in BeginDraw. With
// null installed, no street is left out on the vehicle's account.
void Map_SetVehicleLinkQuery(VehicleLinkQuery query) {
    g_vehicleQuery.store(query, std::memory_order_release);
}

// ---- StreetLabel ----

StreetLabel* StreetLabel::New(uint16_t nameIndex) {
    // The block comes from the program heap and the object is built in place, so it must end
    // through Release, which runs the destructor and hands the block to ProgramFree; a plain
    // delete would not match.
    void* block = CHeap::AllocOrFallback(sizeof(StreetLabel), "StreetLabel", true, false);
    return block ? new (block) StreetLabel(nameIndex) : nullptr;
}

// The array holds bare pointers, so the candidates have to be freed here one by one.
StreetLabel::~StreetLabel() {
    for (uint32_t i = 0; i < candidates.Count(); ++i)
        HeapDelete(candidates[i]);
}

int32_t StreetLabel::Release() {
    // The count is kept in a local because the object, m_refs included, is gone by the time the
    // result is returned.
    const int32_t left = --m_refs;
    if (left == 0) {
        this->~StreetLabel();
        ProgramFree(this);
    }
    return left;
}

// The label owns the new candidate. The pointer back to the label takes no reference, as the
// candidate never outlives it; when the array cannot grow, the candidate is freed again and the
// label stays as it was.
LabelCandidate* StreetLabel::AddCandidate(uint16_t link) {
    LabelCandidate* c = HeapNew<LabelCandidate>();
    if (c == nullptr) return nullptr;
    c->link = link;
    c->label = this;
    if (candidates.Append(c) == CDynArray<LabelCandidate*>::kFailed) {
        HeapDelete(c);
        return nullptr;
    }
    return c;
}

// Field order and widths must match Read exactly. Signed values travel as their unsigned bit
// patterns and are cast back there, so a length of -1 is written as 0xFFFF.
void StreetLabel::Write(linkcachefile::Writer& w) const {
    w.U16(placedCount);
    w.U16(nameIndex);
    w.U32(candidates.Count());
    w.U32(kCandidatesGrowBy);
    for (uint32_t i = 0; i < candidates.Count(); ++i) {
        const LabelCandidate& c = *candidates[i];
        w.U16(uint16_t(c.x0));
        w.U16(uint16_t(c.y0));
        w.U16(uint16_t(c.x1));
        w.U16(uint16_t(c.y1));
        w.U16(c.link);
        w.U8(c.fontSize);
        w.U16(uint16_t(c.length));
        w.U8(c.segment);
        w.U8(uint8_t(c.state));
        w.U8(c.timer);
    }
}

StreetLabel* StreetLabel::Read(linkcachefile::Reader& r, uint32_t linkCount) {
    const uint16_t placed = r.U16();
    const uint16_t index = r.U16();
    const uint32_t count = r.U32();
    r.U32(); // the grow step: the array's own
    // The count is checked against the limit and the bytes left before anything is allocated for
    // it. The product is taken in 64 bits, so a huge count cannot wrap to a small size and pass.
    if (!r.Ok() || count > kMaxCandidates || !r.Has(uint64_t(count) * kCandidateBytes)) {
        r.Fail();
        return nullptr;
    }
    StreetLabel* label = New(index);
    if (label == nullptr) {
        // Running out of memory is not a damaged file: the candidates' bytes are skipped so that
        // the reader stands at whatever follows this label, and null is returned without failing
        // the reader.
        r.Take(size_t(count) * kCandidateBytes);
        return nullptr;
    }
    label->placedCount = placed;
    for (uint32_t i = 0; i < count; ++i) {
        LabelCandidate c;
        c.x0 = int16_t(r.U16());
        c.y0 = int16_t(r.U16());
        c.x1 = int16_t(r.U16());
        c.y1 = int16_t(r.U16());
        c.link = r.U16();
        c.fontSize = r.U8();
        c.length = int16_t(r.U16());
        c.segment = r.U8();
        c.state = int8_t(r.U8());
        c.timer = r.U8();
        // A candidate of a link the grid does not have, or of a state no frame makes, is not ours.
        if (c.link >= linkCount || c.state < 0 || c.state > LabelCandidate::kBlocked) {
            r.Fail();
            label->Release();
            return nullptr;
        }
        LabelCandidate* made = label->AddCandidate(c.link);
        // Without memory for one candidate the label simply has one fewer; its bytes have already
        // been consumed, so the next record still lines up.
        if (made == nullptr) continue;
        // Set before the copy, because copying the whole struct would otherwise overwrite the
        // pointer AddCandidate stored with null.
        c.label = label;
        *made = c;
    }
    return label;
}

void LinkCacheGrid::ReleaseLabels() {
    for (uint32_t i = 0; i < labels.Count(); ++i)
        if (labels[i]) labels[i]->Release();
    // The released pointers must leave the array. An empty array is also what makes PrepareDraw
    // build the grid's labels again once it has screen points.
    labels.SetCount(0);
}

// ---- the drawer ----

LinkLabelDrawer::LinkLabelDrawer() : LinkLabelDrawer(LinkLabelSources{}) {}

LinkLabelDrawer::LinkLabelDrawer(const LinkLabelSources& sources) : m_sources(sources) {
    m_cache = sources.cache ? sources.cache : Map_GetLinkCache();
    // -1 marks a style not looked up or not found; LoadResources raises it to 0 before asking for
    // the font size.
    std::fill(m_styles2D, m_styles2D + kLevels, -1);
    std::fill(m_styles3D, m_styles3D + kLevels, -1);
    if (sources.lengthFactor >= 0) {
        m_lengthFactor = sources.lengthFactor;
    } else if (ConfigStore* store = GetConfigStore()) {
        m_lengthFactor = store->GetInt("User Settings", "LinkLabelMult");
    }
    if (sources.skyHeight >= 0) m_skyHeight = sources.skyHeight;
}

LinkLabelDrawer::~LinkLabelDrawer() = default;

void LinkLabelDrawer::FreeCaches() {
    m_drawn.SetCount(0);
    m_drawnLabels.SetCount(0);
    MapDrawer::FreeCaches();
}

// Looks up the style indices only, from "StreetNames_1" to "StreetNames_12" and their 3D
// counterparts. Font sizes need a MapContext, so clearing m_fontsLoaded leaves them to the next
// PrepareDraw that has one.
void LinkLabelDrawer::OnStylesChanged() {
    const MapView* view = GetView();
    char name[32];
    CWideString wide;
    for (int32_t level = 1; level < kLevels; ++level) {
        std::snprintf(name, sizeof name, "StreetNames_%d", int(level));
        wide.AssignNarrow(name);
        m_styles2D[level] = view ? view->GetStyleIndex(wide) : -1;
        std::snprintf(name, sizeof name, "StreetNames3d_%d", int(level));
        wide.AssignNarrow(name);
        m_styles3D[level] = view ? view->GetStyleIndex(wide) : -1;
    }
    m_fontsLoaded = false;
    MapDrawer::OnStylesChanged();
}

void LinkLabelDrawer::LoadResources(MapContext* context) {
    if (context != nullptr) {
        for (int32_t level = 1; level < kLevels; ++level) {
            DrawStyle style;
            // A missing style reads as the sheet's first, whose font size is then used.
            m_fonts2D[level] = context->GetStyle(std::max(m_styles2D[level], 0), &style) ? style.fontSize : 0;
            m_fonts3D[level] = context->GetStyle(std::max(m_styles3D[level], 0), &style) ? style.fontSize : 0;
        }
        m_fontsLoaded = true;
    }
    // A height given by the sources, zero included, wins over the image. While the height is still
    // 0, each later call tries the image cache again.
    if (m_skyHeight == 0 && m_sources.skyHeight < 0) {
        if (ImageCache* cache = GetImageCache()) {
            int16_t size[2] = {0, 0};
            CWideString sky;
            sky.AssignNarrow(kSkyImage);
            if (cache->GetImageSize(sky.GetBuffer(), size)) m_skyHeight = std::max<int16_t>(size[1], 0);
        }
    }
    m_reserve = ScaleX(kReservePx);
    MapDrawer::LoadResources(context);
}

// Not a pure test: while the countdown runs, each call takes one off it, and a cache over its byte
// budget sets it back to kSkipFrames. Labels therefore stay away for a while after memory has
// recovered instead of flickering at the limit. A 3D view is exempt from the zoom limits but not
// from the memory rule.
bool LinkLabelDrawer::Skipped() {
    if (m_cache && m_cache->ByteTotal() > m_cache->ByteBudget()) {
        m_skipCountdown = kSkipFrames;
        return true;
    }
    if (m_skipCountdown > 0) {
        --m_skipCountdown;
        return true;
    }
    const MapView* view = GetView();
    if (view == nullptr) return true;
    if (view->Is3D()) return false;
    // The zoom is the step of the halving table (the band), not the detail level: the driving map's
    // detail 9 is a band-12 view, whose streets a driver must be able to read.
    return !(view->ZoomLevel() > kMinLabelDetail && view->ZoomBand() + view->ZoomOffset() > kMinLabelZoom);
}

int32_t LinkLabelDrawer::FontFor(int32_t y) const {
    if (!m_3d) return m_fontSize;
    if (y <= m_bandLimits[0]) return m_bandFonts[0];
    if (y <= m_bandLimits[1]) return m_bandFonts[1];
    if (y <= m_bandLimits[2]) return m_bandFonts[2];
    return m_bandFonts[3];
}

void LinkLabelDrawer::UpdateFonts() {
    const MapView* view = GetView();
    // The detail is -1 until BeginDraw has run to its end once, and it indexes the font tables
    // below.
    if (view == nullptr || m_detail < 1) return;
    const bool is3D = m_3d;
    const Rect& s = view->ScreenRect();
    m_fontSize = is3D ? m_fonts3D[m_detail] : m_fonts2D[m_detail];
    if (is3D) {
        // The ground height below the sky is cut into quarters. With a screen from 0 to 480 and a
        // sky of 80, H is 400 and the limits are 100, 200 and 300; a style size of 16 at scale 1
        // then gives fonts 11, 14, 16 and 20 from top to bottom. No band goes below 11 scaled
        // pixels.
        const int32_t H = s.bottom - m_skyHeight - s.top;
        m_bandLimits[0] = H / 4;
        m_bandLimits[1] = H / 2;
        m_bandLimits[2] = (H / 4) * 3;
        const int32_t m = ScaleY(11);
        m_bandFonts[0] = std::max(m, m_fontSize - ScaleY(5));
        m_bandFonts[1] = std::max(m, m_fontSize - ScaleY(2));
        m_bandFonts[2] = std::max(m, m_fontSize);
        m_bandFonts[3] = std::max(m, m_fontSize + ScaleY(4));
    }
}

int LinkLabelDrawer::BeginDraw() {
    // Both lists are emptied before any label can be released below, since m_drawnLabels points
    // into the labels' texts.
    m_drawn.SetCount(0);
    m_drawnLabels.SetCount(0);
    MapView* view = GetView();
    if (view == nullptr || m_cache == nullptr) return 0;
    if (Skipped()) {
        // Under memory pressure the 2D labels go; they are built again when labels come back.
        if (!view->Is3D())
            for (uint32_t g = 0; g < m_cache->EntryCount(); ++g)
                if (LinkCacheGrid* grid = m_cache->EntryAt(g)) grid->ReleaseLabels();
        return 0;
    }
    const int32_t detail = std::clamp(view->ZoomLevel(), 1, kZoomLevels);
    const int32_t zoom = std::clamp(view->ZoomLevel() + view->ZoomOffset(), 1, kZoomLevels);
    const bool is3D = view->Is3D();
    // On a change PlaceStreet frees every candidate and places the street afresh; otherwise it
    // rechecks the placed ones. The comparison must come before the three members are overwritten.
    m_changed = detail != m_detail || zoom != m_zoom || is3D != m_3d;
    m_detail = detail;
    m_zoom = zoom;
    m_3d = is3D;
    // 3D and details up to 9 allow one label per street, detail 10 allows two, and 11 and 12 allow
    // three.
    m_perStreet = is3D ? 1 : detail < 10 ? 1 : detail == 10 ? 2 : 3;
    // Reset each frame, so that a query that is missing or returns false leaves no stale vehicle
    // position behind.
    m_vehicleLink = LabelCandidate::kNoLink;
    m_vehicleGrid = 0xFFFFFFFF;
    // Loaded once into a local, so the pointer tested for null is the one called even if another
    // thread replaces it meanwhile.
    if (VehicleLinkQuery query = g_vehicleQuery.load(std::memory_order_acquire)) {
        uint32_t grid = 0, link = 0;
        if (query(&grid, &link)) {
            m_vehicleGrid = grid;
            m_vehicleLink = link;
        }
    }
    // Must be empty at the start of a frame: PlaceStreet looks for the vehicle's street only while
    // it is, and Draw then leaves out equal names in all grids.
    m_currentRoad.SetLength(0);
    const Rect& s = view->ScreenRect();
    const int32_t margin = ScaleX(kAreaMarginPx);
    m_area = {s.left - margin, s.top - margin, s.right + margin, s.bottom + margin};
    // Kept doubled for the horizon test in ClippedLength, which compares 5 times the sum of two y
    // values with it and so needs no division. With a bottom of 490, ends whose mean y is below 98
    // are dropped.
    m_areaBottom2 = 2 * int64_t(m_area.bottom);
    UpdateFonts();
    return 0;
}

// The three texts of a street from its Name Info record, as the link's name: the full name, the name
// with the short forms of its words (left empty when it reads the same), the base name alone.
static void ComposeTexts(const GridRef& tables, const NameInfoRecord& name, int32_t link,
                         StreetLabel& label) {
    char text[kNameBytes];
    StreetNameOptions full;
    Link_ComposeStreetName(tables, link, name, text, kNameBytes, full);
    label.texts[kFullName].AssignNarrow(text);
    StreetNameOptions shortForms;
    shortForms.abbreviate = true;
    Link_ComposeStreetName(tables, link, name, text, kNameBytes, shortForms);
    CWideString shortened;
    shortened.AssignNarrow(text);
    // An empty text has width 0 and never passes Fits, so placement goes straight from the full
    // name to the base name instead of measuring the same words twice.
    label.texts[kShortName] = SameText(label.texts[kFullName], shortened) ? CWideString() : shortened;
    StreetNameOptions base;
    base.withPrefix = base.withType = base.withSuffix = false;
    Link_ComposeStreetName(tables, link, name, text, kNameBytes, base);
    label.texts[kBaseName].AssignNarrow(text);
}

// Gives the labels read from the cache file their texts. A label's position in the array is its
// Name Info row, as BuildLabels lays it out, so i serves as the record index. Labels without
// candidates are passed over, because composing a name needs one of the links that bear it.
void LinkLabelDrawer::FillTexts(LinkCacheGrid& grid) {
    grid.labelTextsPending = 0;
    const GridRef tables = m_cache->OpenGridTables(grid.gridId);
    const NameInfoView names(tables);
    for (uint32_t i = 0; i < grid.labels.Count(); ++i) {
        StreetLabel* label = grid.labels[i];
        if (label == nullptr || label->candidates.Count() == 0) continue;
        // An index past the Name Info table keeps no label.
        if (!names.IsBound() || i >= names.RecordCount()) {
            label->Release();
            // The slot is cleared at once because Release may have destroyed the label; the other
            // loops over the array test for null.
            grid.labels[i] = nullptr;
            continue;
        }
        ComposeTexts(tables, names.Get(int32_t(i)), label->candidates[0]->link, *label);
    }
}

// Groups the grid's named links by name. Links 4, 9 and 12 that all resolve to row 37 grow the
// array to 38 slots and share one label with three candidates, its texts composed from link 4.
// Rows that no link uses stay as null slots.
void LinkLabelDrawer::BuildLabels(LinkCacheGrid& grid) {
    const GridRef tables = m_cache->OpenGridTables(grid.gridId);
    const LinkInfoView infos(tables);
    const NameInfoView names(tables);
    if (!infos.IsBound() || !names.IsBound()) return;
    const Language* language = GetLanguage();
    const int32_t wanted = language ? language->CurrentLanguageId() : kLanguageUsEnglish;
    // Link numbers stop below kNoLink, the value that stands for no link in a candidate.
    for (uint32_t l = 0; l < grid.links.Count() && l < LabelCandidate::kNoLink; ++l) {
        if (!grid.links[l].named) continue;
        const LinkInfoRecord info = infos.Get(int32_t(l));
        const int32_t row = info.NameCount() > 1 ? Link_GetNameLanguage(info, names, wanted, language)
                                                 : int32_t(info.firstName);
        // A name index past the Name Info table gets no label.
        if (row < 0 || uint32_t(row) >= names.RecordCount() || row > UINT16_MAX) continue;
        if (uint32_t(row) >= grid.labels.Count() && !grid.labels.SetCount(uint32_t(row) + 1)) continue;
        StreetLabel* label = grid.labels[uint32_t(row)];
        if (label == nullptr) {
            label = StreetLabel::New(uint16_t(row));
            if (label == nullptr) continue;
            ComposeTexts(tables, names.Get(row), int32_t(l), *label);
            grid.labels[uint32_t(row)] = label;
        }
        label->AddCandidate(uint16_t(l));
    }
}

bool LinkLabelDrawer::Hidden(const LinkCacheGrid& grid, const LabelCandidate& c) const {
    if (c.link >= grid.links.Count()) return true;
    const CachedLink& link = grid.links[c.link];
    if (link.screenCount == 0 || !link.visible) return true;
    // 2D labels start above detail 6, so in practice this holds back the class 8 roads at detail 7
    // only.
    return !m_3d && m_detail <= kLocalClassDetail && link.roadClass == kLocalClass;
}

int64_t LinkLabelDrawer::ClippedLength(GeoPoint a, GeoPoint b, int16_t out[4]) const {
    const Rect& r = m_area;
    // Rejects segments with both ends beyond the same side before the costlier clipping; one that
    // crosses a corner region still goes through ClipSegmentToRect.
    if ((a.x < r.left && b.x < r.left) || (a.x > r.right && b.x > r.right) || (a.y < r.top && b.y < r.top) ||
        (a.y > r.bottom && b.y > r.bottom))
        return 0;
    // Near the horizon: a segment whose mean y lies in the top fifth of the area.
    if (m_3d && 5 * (int64_t(a.y) + b.y) < m_areaBottom2) return 0;
    int32_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    if (!ClipSegmentToRect(&x0, &y0, &x1, &y1, r)) return 0;
    out[0] = Short(x0);
    out[1] = Short(y0);
    out[2] = Short(x1);
    out[3] = Short(y1);
    // Measured from the full integers, not from the saturated values in out.
    return ApproxLength(int64_t(x1) - x0, int64_t(y1) - y0);
}

int64_t LinkLabelDrawer::SegmentLength(const LinkCacheGrid& grid, LabelCandidate& c, uint32_t segment,
                                       int16_t out[4]) const {
    const CachedLink& link = grid.links[c.link];
    // The far end, segment + span, must be a point of the link, and the link's points must lie
    // inside the grid's array. The candidate may date from an earlier frame with other screen
    // points, so this is checked before any of them is read.
    if (segment + c.span >= link.screenCount || c.span == 0 || link.firstScreen < 0 ||
        uint64_t(link.firstScreen) + link.screenCount > grid.screenPoints.Count())
        return 0;
    const GeoPoint* p = grid.screenPoints.Data() + link.firstScreen;
    // A stretch that no longer runs straight (the view turned or zoomed) is not written along.
    if (c.span > 1 && StraightEnd(p, segment, segment + c.span + 1) < segment + c.span) return 0;
    return ClippedLength(p[segment], p[segment + c.span], out);
}

// Returns at least first + 1, which the loop in PlaceNew needs to advance. Growth ends at the
// first point that breaks the rule, even if a longer chord would satisfy it again, and at 254
// segments, so the span fits its byte.
uint32_t LinkLabelDrawer::StraightEnd(const GeoPoint* points, uint32_t first, uint32_t count) const {
    // The imported shapes hold a point every few metres, so one segment is rarely long enough for a
    // name: the stretch grows while every point between its ends lies near the chord.
    const int64_t tolerance = ScaleX(kStraightPx);
    uint32_t end = first + 1;
    for (uint32_t e = first + 2; e < count && e - first <= LabelCandidate::kNoSegment - 1; ++e) {
        const int64_t dx = int64_t(points[e].x) - points[first].x, dy = int64_t(points[e].y) - points[first].y;
        const int64_t chord2 = dx * dx + dy * dy;
        // A chord of length zero, where the line has come back to its start, gives no direction to
        // write along and ends the stretch.
        bool straight = chord2 > 0;
        for (uint32_t k = first + 1; k < e && straight; ++k) {
            const int64_t cross = dx * (int64_t(points[k].y) - points[first].y) - dy * (int64_t(points[k].x) - points[first].x);
            // The point's distance from the chord is |cross| / |chord|; also between the ends.
            const int64_t along = dx * (int64_t(points[k].x) - points[first].x) + dy * (int64_t(points[k].y) - points[first].y);
            // Both sides are squared to avoid a root, in double because cross squared can exceed
            // 64 bits. From (0,0) to (100,0) with tolerance 2, a point at (50,1) has cross 100 and
            // 10000 <= 40000 passes; at (50,3) it has 300 and 90000 fails. The test on along
            // rejects a line that doubles back beyond the ends.
            straight = double(cross) * double(cross) <= double(tolerance * tolerance) * double(chord2) && along >= 0 &&
                       along <= chord2;
        }
        if (!straight) break;
        end = e;
    }
    return end;
}

// An estimate from the number of characters and the font size, not from the letters. It gives 0
// for an empty text or without a context, which Fits treats as not fitting.
int32_t LinkLabelDrawer::TextWidth(const StreetLabel& label, int32_t k, int32_t font) const {
    const int32_t count = int32_t(label.texts[k].GetLength());
    if (count <= 0 || m_context == nullptr) return 0;
    return m_context->EstimateTextExtent(font, count).width;
}

bool LinkLabelDrawer::Fits(int32_t width, int32_t variant, int64_t length) const {
    // With the default factor 14, a full name 100 wide needs a length of at least 141, since 1400
    // < 1410; the two shorter texts need only 101.
    return width > 0 && int64_t(width) * (variant == kFullName ? m_lengthFactor : 10) < length * 10;
}

// Keeps labels from switching back and forth near the limit. The current text gains one pixel per
// full 20, up to ten steps, and one more: 134 counts as 134 + 6 + 1 = 141, while 200 counts as 210
// + 1 = 211. So a full name 100 wide with factor 14 is placed at 141, stays down to 134, and is
// taken up again from a shorter text only at 156, which counts as 141.
int64_t LinkLabelDrawer::AdjustedLength(int64_t length, int32_t k, int32_t current) {
    if (k == current) {
        int64_t bonus = length;
        int32_t i = 0;
        while (i < kBonusSteps && length >= int64_t(kBonusStep) * (i + 1))
            ++i;
        bonus = i < kBonusSteps ? length + i : length * 20 / 19;
        return bonus + 1;
    }
    if (k < current) return length * 10 / 11;
    return length;
}

void LinkLabelDrawer::SetState(LabelCandidate& c, int8_t state) {
    c.state = state;
    c.timer = kTimerFrames;
}

// Tries text k on the stretch the candidate already has. The ends, font and state are written only
// on success, so a failed try leaves the candidate as it was and the caller can go on to another
// text.
bool LinkLabelDrawer::TryVariant(const LinkCacheGrid& grid, LabelCandidate& c, int32_t k) {
    if (c.segment == LabelCandidate::kNoSegment) return false;
    int16_t ends[4];
    int64_t L = SegmentLength(grid, c, c.segment, ends);
    if (L <= 0) return false;
    L = AdjustedLength(L, k, c.state);
    const int32_t font = FontFor((ends[1] + ends[3]) / 2);
    if (!Fits(TextWidth(*c.label, k, font), k, L)) return false;
    c.x0 = ends[0];
    c.y0 = ends[1];
    c.x1 = ends[2];
    c.y1 = ends[3];
    c.fontSize = uint8_t(std::clamp(font, 0, 255));
    // The timer restarts only when the text changes. For a text that stays it keeps running down,
    // which is what lets Revalidate try a longer one in time.
    if (k != c.state) SetState(c, int8_t(k));
    return true;
}

void LinkLabelDrawer::Keep(const LinkCacheGrid& grid, StreetLabel& label, uint32_t index) {
    const DrawnEntry entry{grid.gridId, label.nameIndex, uint16_t(index)};
    // The count grows only when the entry was stored, so a failed append does not use up one of
    // the street's places.
    if (m_drawn.Append(entry) != CDynArray<DrawnEntry>::kFailed) ++label.placedCount;
}

// Expects the placed candidates in the first placedAtFront positions, as PlaceStreet arranges
// them.
void LinkLabelDrawer::Revalidate(LinkCacheGrid& grid, StreetLabel& label, uint32_t placedAtFront) {
    for (uint32_t i = 0; i < placedAtFront; ++i) {
        LabelCandidate& c = *label.candidates[i];
        if (label.placedCount >= m_perStreet || Hidden(grid, c)) {
            // Freed, not blocked, so the candidate can compete again in PlaceNew within the same
            // frame if places remain.
            SetState(c, LabelCandidate::kFree);
            continue;
        }
        const int32_t v = c.state;
        if (!TryVariant(grid, c, v)) {
            // When the current text no longer fits, the next shorter one is tried. From the full
            // name the base name is tried too, because the short form may be empty. If nothing
            // fits, the candidate is blocked until its timer runs out.
            if (v == kBaseName ||
                (!TryVariant(grid, c, v + 1) && !(v == kFullName && TryVariant(grid, c, v + 2))))
                SetState(c, LabelCandidate::kBlocked);
        } else if (c.timer == 0 && v > kFullName) {
            // Back to the longer text when there is room again.
            if (TryVariant(grid, c, v - 1) && c.state > kFullName) TryVariant(grid, c, c.state - 1);
        }
        if (Placed(c)) Keep(grid, label, i);
    }
}

void LinkLabelDrawer::PlaceNew(LinkCacheGrid& grid, StreetLabel& label, int32_t wanted) {
    bool any = false;
    for (uint32_t i = 0; i < label.candidates.Count(); ++i) {
        LabelCandidate& c = *label.candidates[i];
        if (c.state != LabelCandidate::kFree) continue;
        c.length = -1;
        if (Hidden(grid, c)) {
            c.timer = kTimerFrames;
            continue;
        }
        const CachedLink& link = grid.links[c.link];
        int64_t best = 0;
        const bool drawn = link.firstScreen >= 0 &&
                           uint64_t(link.firstScreen) + link.screenCount <= grid.screenPoints.Count();
        const GeoPoint* points = drawn ? grid.screenPoints.Data() + link.firstScreen : nullptr;
        uint8_t bestSpan = 1;
        // Walks the link stretch by stretch, each starting where the last one ended, and keeps the
        // longest clipped one; on a tie the first stays. The start must stay below kNoSegment to
        // fit its byte.
        for (uint32_t s = 0; drawn && s + 1 < link.screenCount && s < LabelCandidate::kNoSegment;) {
            const uint32_t e = StraightEnd(points, s, link.screenCount);
            int16_t ends[4];
            const int64_t L = ClippedLength(points[s], points[e], ends);
            if (L > best) {
                best = L;
                bestSpan = uint8_t(e - s);
                c.segment = uint8_t(s);
                c.x0 = ends[0];
                c.y0 = ends[1];
                c.x1 = ends[2];
                c.y1 = ends[3];
            }
            s = e;
        }
        c.span = bestSpan;
        if (best > 0) {
            c.length = Short(best);
            any = true;
        }
    }
    // Longest stretches first, so the street's few places go to the roomiest links; the stable
    // sort leaves equal lengths in their order and so avoids needless jumps.
    if (any)
        std::stable_sort(
            label.candidates.Data(), label.candidates.Data() + label.candidates.Count(),
            [](const LabelCandidate* a, const LabelCandidate* b) { return a->length > b->length; });
    int32_t placed = 0;
    for (uint32_t i = 0; i < label.candidates.Count() && placed < wanted; ++i) {
        LabelCandidate& c = *label.candidates[i];
        if (c.state != LabelCandidate::kFree || c.length <= 0) continue;
        const int32_t font = FontFor((c.y0 + c.y1) / 2);
        // The first text that fits wins, from longest to shortest. A new placement gets the plain
        // length without the bonus for kept labels, so it has to meet the stricter limit.
        for (int32_t k = kFullName; k <= kBaseName; ++k) {
            if (!Fits(TextWidth(label, k, font), k, c.length)) continue;
            c.fontSize = uint8_t(std::clamp(font, 0, 255));
            SetState(c, int8_t(k));
            Keep(grid, label, i);
            ++placed;
            break;
        }
    }
}

void LinkLabelDrawer::PlaceStreet(LinkCacheGrid& grid, StreetLabel& label) {
    label.placedCount = 0;
    const uint32_t n = label.candidates.Count();
    // Without screen points the grid has nothing to write along; its candidates are freed so that
    // they are measured anew when points return.
    if (grid.screenPoints.Count() == 0) {
        for (uint32_t i = 0; i < n; ++i)
            SetState(*label.candidates[i], LabelCandidate::kFree);
        return;
    }
    // The street the vehicle is on gets no label.
    if (m_currentRoad.GetLength() == 0 && grid.gridId == m_vehicleGrid) {
        for (uint32_t i = n; i-- > 0;) {
            if (label.candidates[i]->link != m_vehicleLink) continue;
            m_currentRoad = label.texts[kFullName];
            // Blocking restarts the timers each frame the vehicle is on this street, so after it
            // leaves at an unchanged view the name waits out kTimerFrames before it can return.
            for (uint32_t k = 0; k < n; ++k)
                SetState(*label.candidates[k], LabelCandidate::kBlocked);
            return;
        }
    }
    uint32_t placedAtFront = 0;
    if (m_changed) {
        for (uint32_t i = 0; i < n; ++i)
            SetState(*label.candidates[i], LabelCandidate::kFree);
    } else {
        LabelCandidate** list = label.candidates.Data();
        for (uint32_t i = 0; i < n; ++i) {
            LabelCandidate* c = list[i];
            // Counted down once per frame, before the test, so a blocked candidate is freed on the
            // twentieth frame and may be placed in that same frame.
            if (c->timer > 0) --c->timer;
            if (c->state == LabelCandidate::kBlocked && c->timer == 0) SetState(*c, LabelCandidate::kFree);
            if (Placed(*c)) {
                // To the front: the placed ones end up first, in reverse order of their positions.
                std::copy_backward(list, list + i, list + i + 1);
                list[0] = c;
                ++placedAtFront;
            }
        }
        if (placedAtFront > 0) Revalidate(grid, label, placedAtFront);
    }
    const int32_t wanted = m_perStreet - label.placedCount;
    if (wanted >= 1 && wanted <= m_perStreet) PlaceNew(grid, label, wanted);
}

int LinkLabelDrawer::PrepareDraw(MapContext* context) {
    m_context = context;
    if (GetView() == nullptr || m_cache == nullptr || Skipped()) return 0;
    // The styles' font sizes need a context: read at the first frame after the sheet changed.
    if (!m_fontsLoaded && context != nullptr) {
        LoadResources(context);
        UpdateFonts();
    }
    for (uint32_t g = 0; g < m_cache->EntryCount(); ++g) {
        LinkCacheGrid* grid = m_cache->EntryAt(g);
        if (grid == nullptr) continue;
        // Labels from the file get their texts first; only a grid left without any labels is built
        // from its link records, and only once it has points on screen.
        if (grid->labelTextsPending) FillTexts(*grid);
        if (grid->labels.Count() == 0 && grid->screenPoints.Count() > 0) BuildLabels(*grid);
        for (uint32_t i = 0; i < grid->labels.Count(); ++i)
            if (StreetLabel* label = grid->labels[i]) PlaceStreet(*grid, *label);
    }
    return 0;
}

int LinkLabelDrawer::Draw(MapContext* context) {
    m_context = context;
    MapView* view = GetView();
    if (view == nullptr || m_cache == nullptr || context == nullptr || Skipped()) return 0;
    const int32_t style = m_3d ? m_styles3D[m_detail] : m_styles2D[m_detail];
    context->SelectStyle(style, nullptr);
    if (FontManager* fonts = context->Fonts()) fonts->SetBold(false);
    LabelGrid& occupied = view->LabelOccupancy();
    for (uint32_t i = 0; i < m_drawn.Count(); ++i) {
        // The road batches of the network drawer may have replaced a grid since the labels were placed.
        const DrawnEntry& e = m_drawn[i];
        // Looked up again by grid id and name index instead of held by pointer, and the
        // candidate's position is checked against the present count, since a replaced grid may
        // have other labels.
        LinkCacheGrid* grid = m_cache->FindEntry(e.gridId);
        StreetLabel* label = grid && e.nameIndex < grid->labels.Count() ? grid->labels[e.nameIndex] : nullptr;
        if (label == nullptr || e.candidate >= label->candidates.Count()) continue;
        LabelCandidate& c = *label->candidates[e.candidate];
        if (!Placed(c)) continue;
        // Catches the vehicle's street in other grids and in streets placed before it was found,
        // which the blocking in PlaceStreet does not reach.
        if (m_currentRoad.GetLength() > 0 && SameText(label->texts[kFullName], m_currentRoad)) continue;
        bool free = occupied.TestLine(c.x0, c.y0, c.x1, c.y1) != 0;
        // In 3D a square of m_reserve pixels around the middle of the label must be granted as
        // well, at scale 1 that is 8 pixels to each side.
        if (free && m_3d) {
            const int32_t mx = (c.x0 + c.x1) / 2, my = (c.y0 + c.y1) / 2, h = m_reserve / 2;
            free = occupied.TryMarkRect(mx - h, my - h, mx + h, my + h, false) != 0;
        }
        if (!free) {
            // A label that finds its place taken pauses for kTimerFrames instead of trying again
            // in the next frame, which would make it flicker.
            SetState(c, LabelCandidate::kBlocked);
            continue;
        }
        if (FontManager* fonts = context->Fonts()) fonts->SetSize(c.fontSize);
        const char* text = label->texts[c.state].GetNarrowText();
        context->DrawTextAlongLine(Point{c.x0, c.y0}, Point{c.x1, c.y1}, text ? text : "");
        // Stores pointers into the label's texts, not copies, so the entry is good only as long as
        // the label lives.
        m_drawnLabels.Append(
            DrawnLabel{&label->texts[kFullName], &label->texts[c.state], c.x0, c.y0, c.x1, c.y1, c.fontSize});
    }
    return 0;
}
