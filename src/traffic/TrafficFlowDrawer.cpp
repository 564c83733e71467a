/*
 * Shows traffic flow on the map, either as bands beside the roads or, when the view is wide, as
 * one picture obtained from the flow service. BeginDraw picks the mode and line width for the view
 * and asks for data; PrepareDraw takes over a finished picture, and Draw paints the picture or the
 * bands. The bands come from the travel-time records of the visible grids, which HitTest also
 * walks to find the link near a point. The pending picture, its area and the screen rectangle are
 * shared with requests and the timer callback under the service's lock.
 */
#include "traffic/TrafficFlowDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "dqorutil/CHeap.h"
#include "dqorutil/CPeriodicTimer.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grid/GridIndex.h"
#include "grid/GridModule.h"
#include "grid/GridRef.h"
#include "grid/LinkBaseRecord.h"
#include "grid/LinkTravelTimeRecord.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "link/LinkAddress.h"
#include "link/LinkShape.h"
#include "map/MapContext.h"
#include "map/MapView.h"
#include "traffic/FlowTrafficInternal.h"
#include "traffic/FlowTrafficService.h"
#include "traffic/TrafficModule.h"

namespace {

constexpr uint32_t kImageTimerId = 0;
// Coordinates are in micro-degrees, so these two limits are 90 and 180 degrees.
constexpr int32_t kMaxLatitude = 90000000;
constexpr int32_t kMaxLongitude = 180000000;
// Leaves the top two bits of a 32-bit level value, a number from 0 to 3.
constexpr uint32_t kLevelShift = 30;
constexpr double kPositionScale = 10000.0;
constexpr const char* kNoName = "No Name";

// A direction's state in a travel-time record: whether it carries flow, and its congestion value.
struct DirectionFlow {
    bool flow = false;
    // Can be true only together with flow; a direction may carry flow and still have no congestion
    // value.
    bool hasValue = false;
    int32_t congestion = TravelTime::kNone;
};

// A non-zero direction reads mark14 and a1, zero reads mark15 and a0. The congestion class is
// looked up only once the mark and a non-zero reference say that the direction carries flow.
DirectionFlow FlowOf(const uint8_t* record, int direction) {
    const LinkTravelTimeRecord r = LinkTravelTimeRecord::Read(record);
    DirectionFlow out;
    const uint8_t mark = direction ? r.mark14 : r.mark15;
    const uint16_t reference = direction ? r.a1 : r.a0;
    out.flow = mark == TrafficFlowDrawer::kFlowMark && reference != 0;
    if (out.flow) out.hasValue = TravelTime::GetFlowClass(record, direction, &out.congestion) == kGridDone;
    return out;
}

// The sign is dropped, so callers may subtract the edges of a rectangle in either order.
double Miles(int32_t micro) {
    return std::fabs(double(micro)) * TrafficFlowDrawer::kMilesPerMicroDegree;
}

// The distance of p from the segment a-b, and where along it the nearest point lies (0..1).
double SegmentDistance(GeoPoint p, GeoPoint a, GeoPoint b, double* along) {
    // Widened to double before subtracting, so distant points cannot overflow 32 bits.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double length2 = dx * dx + dy * dy;
    // Projects p onto the line through a and b. For p (3,4), a (0,0), b (10,0) this is 30/100 =
    // 0.3 and the distance is 4. A segment of zero length takes t = 0 and measures to a.
    double t = length2 > 0 ? ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    *along = t;
    const double x = a.x + t * dx - p.x, y = a.y + t * dy - p.y;
    return std::sqrt(x * x + y * y);
}

} // namespace

TrafficFlowDrawer::TrafficFlowDrawer(FlowTrafficService* service) : m_service(service) {
    SetVisible(false);
    // If the timer cannot be created the drawer still works: BeginDraw then calls
    // RequestVisibleFlow directly.
    m_imageTimer = HeapNew<CPeriodicTimer>(kImageTimerId, kTimerName, kImageDelayMs, true);
    if (m_imageTimer) m_imageTimer->SetCallback(&TrafficFlowDrawer::OnImageTimer, this);
}

// The timer goes first, so that its callback starts no new image request while the queued and
// running ones are being cancelled. After that the images can be released.
TrafficFlowDrawer::~TrafficFlowDrawer() {
    if (m_imageTimer) {
        m_imageTimer->SetCallback(nullptr, nullptr);
        HeapDelete(m_imageTimer);
        m_imageTimer = nullptr;
    }
    if (FlowTrafficService* service = Service()) {
        CLockGuard hold(*service);
        // A request still running must not fill slots that are gone.
        service->CancelQueued(FlowRequestKind::kImage);
        service->Worker().Queue().CancelCurrent(FlowRequestKind::kImage);
        if (m_pendingImage) m_pendingImage = ImageRef::Release(m_pendingImage);
    }
    // Without a service there is no lock to take, but a pending image must still be released.
    if (m_pendingImage) ImageRef::Release(m_pendingImage);
    if (m_image) ImageRef::Release(m_image);
}

// The service given to the constructor wins; otherwise the module is asked, and only once it is
// initialised. The answer can be null, so callers test it.
FlowTrafficService* TrafficFlowDrawer::Service() {
    if (m_service) return m_service;
    return TrafficModule::Instance().IsInitialised() ? Traffic_GetService() : nullptr;
}

// ---- the rules ----

int32_t TrafficFlowDrawer::LineWidthFor(int32_t zoom) {
    zoom = std::clamp(zoom, 0, kMaxZoom);
    // Linear between the two widths: zoom 0 gives kNarrowWidth and kMaxZoom gives kWideWidth.
    // Multiplying before dividing keeps the steps in between, which integer division would
    // otherwise lose.
    return kNarrowWidth + (kWideWidth - kNarrowWidth) * zoom / kMaxZoom;
}

// Both sides must exceed the limit, so a wide but low view keeps its bands.
bool TrafficFlowDrawer::ImageModeFor(int32_t widthMicro, int32_t heightMicro) {
    return Miles(widthMicro) > kImageModeMiles && Miles(heightMicro) > kImageModeMiles;
}

// Fewer road classes are asked for as the level value rises: 0 gives bits 0 to 6, 1 gives bits 0
// and 1, and 2 or 3 give bit 0 alone. For example 0x40000000 shifts down to 1 and yields mask 3.
uint8_t TrafficFlowDrawer::FrcMaskFor(uint32_t levelValue) {
    switch (levelValue >> kLevelShift) {
    case 0:
        return 127;
    case 1:
        return 3;
    default:
        return 1;
    }
}

// Half the width of the filled band plus half the gap, so a band's inner edge stays about kGap / 2
// from the road's centre. Lesser roads have bands of half width, hence the quarter: at line width
// 8 the offset is 4 or 2, plus kGap / 2.
int32_t TrafficFlowDrawer::OffsetFor(int32_t lineWidth, int32_t roadClass) {
    return (roadClass <= kMainRoadClasses ? lineWidth / 2 : lineWidth / 4) + kGap / 2;
}

int32_t TrafficFlowDrawer::BandWidth(bool outline, int32_t lineWidth, int32_t roadClass, bool hasValue) {
    // The outline is 2 wider than the fill, and is halved with it on lesser roads: line width 6
    // gives 8 and 6 on main roads, 4 and 3 on others. Flow without a value has fill width 0, so
    // just its outline is drawn.
    int32_t width = outline ? lineWidth + 2 : (hasValue ? lineWidth : 0);
    if (roadClass > kMainRoadClasses) width /= 2;
    return width;
}

// Builds two lines parallel to the given one, first moving every segment sideways and then joining
// neighbours. With leftHand false, a segment from (0,0) to (10,0) at offset 3 puts the positive
// line at y = 3 and the negative one at y = -3; leftHand swaps them. Both outputs are emptied
// first and stay empty when no two successive points differ.
void TrafficFlowDrawer::OffsetLines(const GeoPoint* points, uint32_t count, int32_t offset, bool leftHand,
                                    CDynArray<GeoPoint>& positive, CDynArray<GeoPoint>& negative) {
    positive.SetCount(0);
    negative.SetCount(0);
    struct Segment {
        double ax, ay, bx, by;
    };
    std::vector<Segment> plus, minus;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        const double dx = double(points[i + 1].x) - points[i].x;
        const double dy = double(points[i + 1].y) - points[i].y;
        const double big = std::max(std::fabs(dx), std::fabs(dy));
        const double small = std::min(std::fabs(dx), std::fabs(dy));
        // A repeated point has no direction and would divide by zero below.
        if (big == 0) continue;
        // Approximates the length without a square root: sides 4 and 3 give 4 + 9/8 = 5.125
        // instead of 5. The error is largest on a diagonal, about 6 percent, and makes the offset
        // that much smaller.
        const double length = big + small * small / (2 * big);
        double nx = -dy / length * offset, ny = dx / length * offset;
        if (leftHand) {
            nx = -nx;
            ny = -ny;
        }
        plus.push_back({points[i].x + nx, points[i].y + ny, points[i + 1].x + nx, points[i + 1].y + ny});
        minus.push_back({points[i].x - nx, points[i].y - ny, points[i + 1].x - nx, points[i + 1].y - ny});
    }
    // Writes the first start, one join per pair of neighbours and the last end, so n segments give
    // n + 1 points.
    const auto build = [](const std::vector<Segment>& segments, CDynArray<GeoPoint>& out) {
        if (segments.empty()) return;
        const auto put = [&](double x, double y) {
            out.Append(GeoPoint{int32_t(std::lround(x)), int32_t(std::lround(y))});
        };
        put(segments[0].ax, segments[0].ay);
        for (size_t i = 0; i + 1 < segments.size(); ++i) {
            const Segment& a = segments[i];
            const Segment& b = segments[i + 1];
            const double d1x = a.bx - a.ax, d1y = a.by - a.ay, d2x = b.bx - b.ax, d2y = b.by - b.ay;
            const double cross = d1x * d2y - d1y * d2x;
            // Parallel neighbours have no single crossing point. Going straight on, the two ends
            // practically coincide; on a full turn back they lie on opposite sides, and their
            // middle is the original corner.
            if (std::fabs(cross) < 1e-9) {
                put((a.bx + b.ax) / 2, (a.by + b.ay) / 2);
                continue;
            }
            // Crossing of the two segments extended as endless lines. For (0,0), (10,0), (10,10)
            // at offset 2 the positive side has t = 0.8 and joins at (8,2); the negative side has
            // t = 1.2 and joins at (12,-2), beyond the segment's end.
            const double t = ((b.ax - a.ax) * d2y - (b.ay - a.ay) * d2x) / cross;
            put(a.ax + t * d1x, a.ay + t * d1y);
        }
        put(segments.back().bx, segments.back().by);
    };
    build(plus, positive);
    build(minus, negative);
}

// ---- the slots ----

void TrafficFlowDrawer::InitViewMask() {
    SetViewMask(kLayerBit);
}

// Looks the styles up by name once, so that drawing needs just their indexes. Without a view they
// become -1, which DrawBands takes as no style to select.
void TrafficFlowDrawer::OnStylesChanged() {
    MapView* view = GetView();
    const auto index = [&](const char16_t* name) {
        CWideString text;
        text.Assign(name);
        return view ? view->GetStyleIndex(text) : -1;
    };
    m_outlineStyle = index(u"CongestionOutline");
    m_noneStyle = index(u"CongestionNone");
    m_lightStyle = index(u"CongestionLight");
    m_heavyStyle = index(u"CongestionHeavy");
    m_closedStyle = index(u"CongestionClosed");
}

int TrafficFlowDrawer::BeginDraw() {
    MapView* view = GetView();
    if (view == nullptr) return 0;
    const Rect& world = view->VisibleRect();
    // The mode must be stored before the width, because the width is doubled in image mode.
    m_imageMode.store(ImageModeFor(world.right - world.left, world.bottom - world.top),
                      std::memory_order_release);
    m_lineWidth.store(LineWidthFor(view->ZoomLevel()) * (ImageMode() ? 2 : 1), std::memory_order_release);
    if (FlowTrafficService* service = Service()) {
        // RequestImage reads this rectangle from the timer callback under the same lock.
        CLockGuard hold(*service);
        m_screenRect = view->ScreenRect();
    } else {
        m_screenRect = view->ScreenRect();
    }
    // Switching the setting off stops new requests from here; data already held is still drawn.
    if (FlowSetting("RequestMapTraffic") == 0) return 0;
    if (!m_imageMode) {
        RequestVisibleFlow();
    } else if (std::memcmp(&world, &m_lastImageArea, sizeof world) != 0) {
        m_lastImageArea = world;
        if (m_imageTimer)
            m_imageTimer->Restart();
        else
            RequestVisibleFlow();
    }
    return 0;
}

// Covers the visible grids with a few box requests, working outwards from the middle of the view.
// Each round starts at the nearest grid still wanted and looks for a larger cell around it that is
// worth fetching whole.
void TrafficFlowDrawer::RequestVisibleFlow() {
    MapView* view = GetView();
    FlowTrafficService* service = Service();
    GridIndexSet* indexes = GetGridIndexes();
    GridIndex* level0 = indexes ? indexes->ForLevel(0) : nullptr;
    if (view == nullptr || service == nullptr || level0 == nullptr) return;
    const Rect& world = view->VisibleRect();
    if (Miles(world.right - world.left) > kMaxRequestMiles ||
        Miles(world.bottom - world.top) > kMaxRequestMiles)
        return;
    const uint8_t mask = FrcMaskFor(view->GridLevelMask());
    const int32_t x1 = std::min(world.left, world.right), x2 = std::max(world.left, world.right);
    const int32_t y1 = std::min(world.top, world.bottom), y2 = std::max(world.top, world.bottom);
    CDynArray<uint32_t> grids(16);
    level0->GridIdsInRect(x1, y1, x2, y2, grids, 0);
    // Grids the service does not need to fetch again leave the list here, before any grouping.
    service->DropRecentGrids(grids, mask, nullptr);
    const int64_t cx = (int64_t(x1) + x2) / 2, cy = (int64_t(y1) + y2) / 2;
    struct Pair {
        uint32_t grid;
        int64_t distance;
    };
    std::vector<Pair> pairs;
    for (uint32_t i = 0; i < grids.Count(); ++i) {
        GridRect cell{};
        if (!level0->GetGridRect(grids[i], &cell)) continue;
        const int64_t gx = (int64_t(cell.minX) + cell.maxX) / 2, gy = (int64_t(cell.minY) + cell.maxY) / 2;
        pairs.push_back({grids[i], std::llabs(cx - gx) + std::llabs(cy - gy)});
    }
    // min_element returns the first of equals, so this order gives ties in distance to the lowest
    // grid id.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.grid < b.grid; });
    const auto remaining = [&](uint32_t grid) {
        return std::any_of(pairs.begin(), pairs.end(), [&](const Pair& p) { return p.grid == grid; });
    };
    // Each round removes at least the grid it started from, so the loop ends.
    while (!pairs.empty()) {
        const auto nearest = std::min_element(
            pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
        const uint32_t grid = nearest->grid;
        GridRect cell{};
        CDynArray<GridRect> chain(8);
        level0->GetGridRect(grid, &cell, &chain);
        // The chain runs from the root down to the cell's parent; the cell's own rectangle ends it
        // when the index lists it.
        uint32_t parents = chain.Count();
        if (parents && chain[parents - 1] == cell) --parents;
        GridRect chosen = cell;
        bool found = false;
        CDynArray<uint32_t> inCell(16);
        // Tries the highest of up to four ancestors first, to fetch as much as possible in one
        // request.
        for (uint32_t up = 4; up >= 1 && !found; --up) {
            if (up > parents) continue;
            const GridRect& ancestor = chain[parents - up];
            inCell.SetCount(0);
            level0->GridIdsInRect(ancestor.minX, ancestor.minY, ancestor.maxX, ancestor.maxY, inCell, 0);
            // With more than twice as many grids as are left, half of them cannot still be wanted,
            // so the slower count is skipped. With 7 left, an ancestor of 16 is passed over.
            if (inCell.Count() > 2 * pairs.size()) continue;
            uint32_t still = 0;
            for (uint32_t i = 0; i < inCell.Count(); ++i)
                still += remaining(inCell[i]) ? 1 : 0;
            // Accepts an ancestor when at least half its grids are still wanted, for example 8 of
            // 16.
            if (2 * still >= inCell.Count()) {
                chosen = ancestor;
                found = true;
            }
        }
        // No ancestor was dense enough: the direct parent serves, however few of its grids are
        // wanted. A cell without a parent keeps its own rectangle.
        if (!found && parents) chosen = chain[parents - 1];
        inCell.SetCount(0);
        level0->GridIdsInRect(chosen.minX, chosen.minY, chosen.maxX, chosen.maxY, inCell, 0);
        if (inCell.Find(grid) < 0) inCell.Append(grid);
        CDynArray<uint32_t> request(16);
        // Filtered in a copy, since the full list is needed below to strike out everything this
        // box covers.
        request.Assign(inCell);
        service->DropRecentGrids(request, mask, nullptr);
        if (request.Count() > 1) std::sort(request.Data(), request.Data() + request.Count());
        if (request.Count() && service->Running())
            service->RequestBoxFlow(request, chosen.minX, chosen.minY, chosen.maxX, chosen.maxY, mask);
        // Done whether or not a request went out; otherwise the same grid would be chosen again
        // for ever.
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [&](const Pair& p) { return p.grid == grid || inCell.Find(p.grid) >= 0; }),
                    pairs.end());
    }
}

void TrafficFlowDrawer::OnImageTimer(void* self) {
    static_cast<TrafficFlowDrawer*>(self)->RequestImage();
}

// Runs from the image timer. It works out the area from the last stored screen rectangle and hands
// the service the slots in which the answer is to be put.
void TrafficFlowDrawer::RequestImage() {
    MapView* view = GetView();
    FlowTrafficService* service = Service();
    if (view == nullptr || service == nullptr || !service->Running()) return;
    Rect screen;
    {
        CLockGuard hold(*service);
        screen = m_screenRect;
    }
    const GeoPoint corners[2] = {{screen.left, screen.bottom}, {screen.right, screen.top}};
    GeoPoint world[2];
    view->ScreenToWorld(corners, world, 2);
    // The order is smallest x, smallest y, largest x, largest y, whichever way the axes run. Draw
    // relies on it when it places the picture.
    int32_t area[4] = {std::clamp(std::min(world[0].x, world[1].x), -kMaxLongitude, kMaxLongitude),
                       std::clamp(std::min(world[0].y, world[1].y), -kMaxLatitude, kMaxLatitude),
                       std::clamp(std::max(world[0].x, world[1].x), -kMaxLongitude, kMaxLongitude),
                       std::clamp(std::max(world[0].y, world[1].y), -kMaxLatitude, kMaxLatitude)};
    const double w = Miles(area[2] - area[0]), h = Miles(area[3] - area[1]);
    // Checked again here because the view may have changed since the timer was started.
    if (w < kImageModeMiles || h < kImageModeMiles || w > kMaxImageMiles || h > kMaxImageMiles) return;
    {
        // Recorded before the request is queued, so that even a very quick answer finds the area
        // it is compared with in PrepareDraw.
        CLockGuard hold(*service);
        std::memcpy(m_requestedArea, area, sizeof area);
    }
    // The request keeps the addresses of m_pendingImage and m_pendingArea, which is why the
    // destructor must cancel it before this object goes.
    service->RequestFlowImage(area[0], area[1], area[2], area[3], screen.right - screen.left,
                              screen.bottom - screen.top, LineWidth(), &m_pendingImage, m_pendingArea,
                              FrcMaskFor(view->GridLevelMask()));
}

int TrafficFlowDrawer::PrepareDraw(MapContext*) {
    FlowTrafficService* service = Service();
    if (service == nullptr) return 0;
    CLockGuard hold(*service);
    if (m_pendingImage == nullptr) return 0;
    // The areas must match exactly. If the view has moved on and a newer area was requested, the
    // older answer is dropped and the current picture stays.
    if (std::memcmp(m_pendingArea, m_requestedArea, sizeof m_pendingArea) == 0) {
        if (m_image) ImageRef::Release(m_image);
        // The reference moves from the pending slot to m_image without a new one being taken;
        // clearing the slot below keeps it from being released twice.
        m_image = m_pendingImage;
        std::memcpy(m_imageArea, m_pendingArea, sizeof m_imageArea);
    } else {
        // An answer for a view left behind.
        ImageRef::Release(m_pendingImage);
    }
    m_pendingImage = nullptr;
    return 0;
}

// Requests under way are not cancelled, so one that finishes later can fill the pending slot
// again. m_image is never handed to a request and needs no lock.
void TrafficFlowDrawer::DropImages() {
    if (FlowTrafficService* service = Service()) {
        CLockGuard hold(*service);
        if (m_pendingImage) m_pendingImage = ImageRef::Release(m_pendingImage);
    }
    if (m_image) m_image = ImageRef::Release(m_image);
}

int TrafficFlowDrawer::Draw(MapContext* context) {
    m_bands = 0;
    m_bandGrids = 0;
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    if (m_imageMode) {
        if (m_image == nullptr || m_image->bitmap == nullptr || context->Target() == nullptr) return 0;
        // Placed by the area the picture was made for, not by the current view. An older picture
        // therefore shifts and scales with the map until its successor arrives.
        const GeoPoint world[2] = {{m_imageArea[0], m_imageArea[3]}, {m_imageArea[2], m_imageArea[1]}};
        GeoPoint screen[2];
        view->WorldToScreen(world, screen, 2);
        const Rect target{std::min(screen[0].x, screen[1].x), std::min(screen[0].y, screen[1].y),
                          std::max(screen[0].x, screen[1].x), std::max(screen[0].y, screen[1].y)};
        context->Target()->StretchBltMasked(&target, m_image->bitmap, nullptr, m_image->mask, nullptr, 0,
                                            nullptr);
        return 0;
    }
    // All outlines are drawn before any fill, so the outline of one road cannot cover the fill of
    // another where they meet.
    DrawBands(context, true);
    DrawBands(context, false);
    return 0;
}

void TrafficFlowDrawer::DrawBands(MapContext* context, bool outline) {
    MapView* view = GetView();
    const CDynArray<uint32_t>& grids = view->VisibleGrids();
    // The list may end early with the marker 0xFFFFFFFF, which is not a grid.
    for (uint32_t g = 0; g < grids.Count() && grids[g] != 0xFFFFFFFFu; ++g) {
        GridRef grid;
        if (grid.Open(grids[g]) != 1) continue;
        const LinkTravelTimeView flows(grid);
        if (!flows.IsBound()) continue;
        const GridTableViewOf<LinkBaseRecord> links(grid);
        bool drew = false;
        for (int32_t row = 0; row <= flows.MaxIndex(); ++row) {
            const uint8_t* record = flows.GetItem(row);
            // Compared by address: a row that yields the shared default record has no entry of its
            // own.
            if (record == flows.DefaultRecord()) continue;
            const DirectionFlow positive = FlowOf(record, 1), negative = FlowOf(record, 0);
            if (!positive.flow && !negative.flow) continue;
            // The link number comes from the record; the row is just the position in the
            // travel-time table.
            const uint16_t link = LinkTravelTimeRecord::Read(record).link;
            const LinkBaseRecord base = links.Get(link);
            const int32_t roadClass = int32_t(base.RoadClass());
            const uint32_t directions = base.Directions();
            m_world.SetCount(0);
            if (Link_GetShapePoints(m_world, grid, link, nullptr) < 2) continue;
            if (!m_shapePoints.SetCount(m_world.Count())) continue;
            // Projection reports its own number of points, so n, not the world count, is used from
            // here on.
            const uint32_t n = view->ProjectPolyline(m_world.Data(), m_world.Count(), m_shapePoints.Data());
            if (n < 2) continue;
            OffsetLines(m_shapePoints.Data(), n, OffsetFor(LineWidth(), roadClass), false, m_positiveLine,
                        m_negativeLine);
            const auto band = [&](const DirectionFlow& flow, const CDynArray<GeoPoint>& line) {
                int32_t style = m_outlineStyle;
                if (!outline)
                    style = !flow.hasValue                                ? m_noneStyle
                            : flow.congestion == TravelTime::kClassClosed ? m_closedStyle
                            : flow.congestion == TravelTime::kClassHeavy  ? m_heavyStyle
                            : flow.congestion == TravelTime::kClassLight  ? m_lightStyle
                                                                          : m_noneStyle;
                const int32_t width = BandWidth(outline, LineWidth(), roadClass, flow.hasValue);
                if (width <= 0 || line.Count() < 2) return;
                // With an unknown style the band is still drawn, using whatever the context has
                // selected.
                if (style >= 0) context->SelectRoadStyleWidth(style, width);
                std::vector<Point> points(line.Count());
                for (uint32_t i = 0; i < line.Count(); ++i)
                    points[i] = Point{line[i].x, line[i].y};
                context->DrawPolyline(points.data(), int32_t(points.size()), false);
                // Counted in the fill pass alone, so a band with an outline is not counted twice.
                if (!outline) {
                    ++m_bands;
                    drew = true;
                }
            };
            // Bit 1 allows the positive direction and bit 2 the negative one, so a one-way link
            // gets a band on one side at most.
            if ((directions & 1) && positive.flow) band(positive, m_positiveLine);
            if ((directions & 2) && negative.flow) band(negative, m_negativeLine);
        }
        if (drew) ++m_bandGrids;
    }
}

// Finds the link nearest to the point within the tolerance, measured to the road's own line and
// not to the shifted bands. The hit is overwritten only by something strictly nearer, so on a tie
// the earlier find stays.
int TrafficFlowDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    MapView* view = GetView();
    if (hit == nullptr || view == nullptr || (kindMask & kHitKind) == 0) return 0;
    // The display is not scaled here, so the tolerance stays in plain pixels.
    const int32_t tolerance = std::fabs(view->Heading()) > 0.001 ? kRotatedHitTolerance : kHitTolerance;
    // A non-zero first word means the caller already has a hit, whose distance must be beaten.
    double best = hit->words[0] != 0 ? double(hit->words[kHitDistance]) : std::numeric_limits<double>::max();
    const GeoPoint at{point.x, point.y};
    bool found = false;
    CDynArray<GeoPoint> world(8), screen(8);
    const CDynArray<uint32_t>& grids = view->VisibleGrids();
    for (uint32_t g = 0; g < grids.Count() && grids[g] != 0xFFFFFFFFu; ++g) {
        GridRef grid;
        if (grid.Open(grids[g]) != 1) continue;
        const LinkTravelTimeView flows(grid);
        for (int32_t row = 0; row <= flows.MaxIndex(); ++row) {
            const uint8_t* record = flows.GetItem(row);
            if (record == flows.DefaultRecord()) continue;
            if (!FlowOf(record, 1).flow && !FlowOf(record, 0).flow) continue;
            const uint16_t link = LinkTravelTimeRecord::Read(record).link;
            world.SetCount(0);
            const uint32_t read = Link_GetShapePoints(world, grid, link, nullptr);
            // Longer links are tested on their first kMaxShapePoints points only.
            const uint32_t n = std::min<uint32_t>(read, kMaxShapePoints);
            if (n < 2 || !screen.SetCount(n)) continue;
            view->WorldToScreen(world.Data(), screen.Data(), n);
            int32_t minX = screen[0].x, maxX = minX, minY = screen[0].y, maxY = minY;
            for (uint32_t i = 1; i < n; ++i) {
                minX = std::min(minX, screen[i].x);
                maxX = std::max(maxX, screen[i].x);
                minY = std::min(minY, screen[i].y);
                maxY = std::max(maxY, screen[i].y);
            }
            // A cheap test against the link's bounding box, widened by the tolerance, spares most
            // links the work per segment.
            if (at.x < minX - tolerance || at.x > maxX + tolerance || at.y < minY - tolerance ||
                at.y > maxY + tolerance)
                continue;
            for (uint32_t i = 0; i + 1 < n; ++i) {
                double along = 0;
                const double d = SegmentDistance(at, screen[i], screen[i + 1], &along);
                if (d > tolerance || d >= best) continue;
                best = d;
                found = true;
                hit->words[0] = kHitKind;
                hit->words[kHitGrid] = grids[g];
                hit->words[kHitLink] = link;
                hit->words[kHitDistance] = uint32_t(std::lround(d));
                hit->words[kHitSegment] = i;
                // The position runs from 0 to 10000 and gives every segment an equal share,
                // whatever its length: with 5 points, halfway along segment 1 is 1.5 / 4, or 3750.
                // A link cut short has no position, as the share would not refer to the whole
                // link.
                hit->words[kHitPosition] =
                    read > kMaxShapePoints
                        ? uint32_t(kNoPosition)
                        : uint32_t(std::lround((i + along) / double(n - 1) * kPositionScale));
            }
        }
    }
    return found ? 1 : 0;
}

// Returns kNoTable for a null output and 0 otherwise. A grid that cannot be opened also returns 0
// and leaves the description all zero, so callers cannot tell that case by the return value.
int TrafficFlowDrawer::DescribeLink(const MapHitInfo& hit, FlowLinkDescription* out) {
    if (out == nullptr) return kNoTable;
    std::memset(out, 0, sizeof *out);
    GridRef grid;
    if (grid.Open(hit.words[kHitGrid]) != 1) return 0;
    char16_t name[FlowLinkDescription::kNameChars] = {};
    Link_GetNameOrRouteW(grid, int32_t(hit.words[kHitLink]), name);
    name[FlowLinkDescription::kNameChars - 1] = 0;
    // A link without name or route number gets the translated placeholder; with no language
    // available the name stays empty.
    if (name[0] == 0) {
        if (Language* language = GetLanguage())
            language->Translate(kNoName, name, int32_t(FlowLinkDescription::kNameChars - 1), 0);
    }
    std::memcpy(out->name, name, sizeof name);
    out->name[FlowLinkDescription::kNameChars - 1] = 0;
    out->roadClass =
        uint8_t(GridTableViewOf<LinkBaseRecord>(grid).Get(int32_t(hit.words[kHitLink])).RoadClass());
    return 0;
}
