/*
 * Makes and draws the widgets that screens declare by a custom type name. CreateCustomWidget asks
 * the installed screen maker first and then a fixed table. For arrows, lanes and the scale bar,
 * Draw gathers live state from the hub and the modules, and a paint method turns plain values into
 * GuidanceCanvas calls, so the geometry can run without a drawing context. Route shields are built
 * in blocks of a shared pool; a count of the blocks in use puts off the pool's destruction until
 * the last one is released.
 */
#include "app/AppCustomWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "app/AppHub.h"
#include "config/ConfigStore.h"
#include "guidance/GuidanceModule.h"
#include "guidance/TurnView.h"
#include "language/Translation.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/UIGraphics.h"

#include "dqorutil/CBlockPool.h"
#include "dqorutil/CHeap.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/RouteShield.h"
#include "widgets/GuiDrawContext.h"

namespace {

CBlockPool* g_pool = nullptr;
ScreenWidgetMaker g_screenMaker = nullptr;
bool (*g_flowLoading)() = nullptr;
TurnView* (*g_turnViewSource)() = nullptr;
// Counts pool blocks only, not the custom widgets on the heap. Neither it nor the pool, which is
// made without a lock, is guarded, so making and releasing pooled widgets belongs to one thread.
uint32_t g_inUse = 0;
// True only between a destroy request that found blocks in use and either the last release or the
// next call for the pool.
bool g_destroyPending = false;

// Needs g_inUse to be 0, since the blocks go with the pool. The release hook is cleared first, so
// that no widget is offered to a pool that is going.
void DeletePool() {
    SetPooledWidgetRelease(nullptr);
    HeapDelete(g_pool);
    g_pool = nullptr;
    g_destroyPending = false;
}

// The hook for released widgets: false says that the widget is not in a pool block and has to be
// freed in another way.
bool ReleasePooledWidget(QorWidget* widget) {
    if (g_pool == nullptr || !g_pool->HoldsBlock(widget)) return false;
    // The object was made by placement new, so its destructor is run by hand, and before Free,
    // which may hand the block out again.
    widget->~QorWidget();
    g_pool->Free(widget);
    --g_inUse;
    if (g_inUse == 0 && g_destroyPending) DeletePool();
    return true;
}

template <class W> QorWidget* MakeOnHeap(const CWideString& declPath) {
    // Called for its effect, although the widget itself goes on the heap: the pool exists
    // afterwards and a pending destroy is called off.
    GetWidgetBlockPool();
    return HeapNew<W>(declPath);
}

// Null when there is no pool or no free block. The widget must fit in kWidgetBlockBytes, and each
// block counted here is counted off again in ReleasePooledWidget.
QorWidget* MakeRouteShield(const CWideString& declPath) {
    CBlockPool* pool = GetWidgetBlockPool();
    void* block = pool != nullptr ? pool->Alloc() : nullptr;
    if (block == nullptr) return nullptr;
    ++g_inUse;
    return new (block) RouteShieldWidget(declPath);
}

struct CustomType {
    const char16_t* name;
    QorWidget* (*make)(const CWideString& declPath);
};

// Compared exactly, in this order.
constexpr CustomType kTypes[] = {
    {u"turnarrowwidget", &MakeOnHeap<TurnArrowWidget>},
    {u"scaleofmiles", &MakeOnHeap<ScaleOfMilesWidget>},
    {u"laneassistwidget", &MakeOnHeap<LaneAssistWidget>},
    {u"routeshieldwidget", &MakeRouteShield},
    {u"flowtrafficstatus", &MakeOnHeap<FlowTrafficStatusWidget>},
};

// The turn-arrow widget's pictures by icon index.
constexpr int32_t kPlainCodes[8] = {90, 180, 0, 135, 45, 225, 315, 361};
// The two exit tables differ only in their last entry, 361 here and 362 below, so they cannot be
// merged.
constexpr int32_t kClockwiseExits[8] = {90, 180, 0, 135, 45, 225, 315, 361};
constexpr int32_t kAnticlockwiseExits[8] = {90, 180, 0, 135, 45, 225, 315, 362};
constexpr int32_t kSpecialCodes[5] = {362, 364, 365, 367, 368};
// These three are frames of the widget's own picture, which the base class draws; PaintArrow
// refuses them.
constexpr int32_t kFirstIconFrame = 8, kLastIconFrame = 10;
// First index of each run: 11 to 18 clockwise, 19 to 26 anticlockwise, special codes from 27. The
// runs must match the table lengths, because PaintArrow subtracts these starts to index the
// tables. With five special codes, kLastPicture may not exceed 32.
constexpr int32_t kFirstClockwise = 11, kFirstAnticlockwise = 19, kFirstSpecial = 27;
constexpr int32_t kDownArrowCode = 316, kDownArrowVariant = 16;

// Lane dividers of these kinds are solid lines; every other kind is dashed.
constexpr int32_t kSolidDividers[] = {2, 3, 9, 13};
constexpr uint16_t kTwoArrows = 0x8000;

// The scale bar's ticks (half heights in pixels) and the text band's gap below the bar.
constexpr int32_t kEndTick = 4, kMiddleTick = 3, kQuarterTick = 2, kTextGap = 8;
constexpr uint32_t kPlaceLeft = 5, kPlaceRight = 9, kPlaceCentre = 1;
constexpr double kFeetPerMile = 5280.0;
constexpr double kMilesPerFoot = 0.0001893939393939394;
constexpr int32_t kTenthsChars = 7;

// Carries canvas calls to a real drawing context. It owns neither pointer and lives only for one
// Draw call.
class ContextCanvas final : public GuidanceCanvas {
public:
    explicit ContextCanvas(GuiDrawContext* context, QorWidget* widget) : m_gc(context), m_widget(widget) {}
    void TurnArrow(const Rect& rect, int32_t code, int32_t variant) override {
        m_gc->DrawTurnArrowImage(rect, code, variant);
    }
    void Roundabout(const Rect& rect, int32_t code, bool clockwise) override {
        m_gc->DrawRoundaboutImage(rect, code, clockwise);
    }
    void LaneArrow(const Rect& rect, uint32_t arrows, bool highlight) override {
        m_gc->DrawLaneArrow(rect, arrows, highlight);
    }
    void SelectStyle(const char* name) override { m_gc->SelectStyle(m_gc->FindStyleIndex(name), nullptr); }
    void Line(const Point& from, const Point& to) override {
        const Point p[2] = {from, to};
        m_gc->DrawPolyline(p, 2, false);
    }
    void Text(const ShortRect& band, const CWideString& text, uint32_t placement) override {
        // The widget text call takes widget coordinates.
        const int16_t x = m_gc->origin.x, y = m_gc->origin.y;
        // Bands arrive in the context's coordinates: with an origin of x 100, a left edge of 130
        // becomes 30. The results must fit in 16 bits.
        const ShortRect local{int16_t(band.left - x), int16_t(band.top - y), int16_t(band.right - x),
                              int16_t(band.bottom - y)};
        m_gc->DrawText(local, text, m_widget, placement, GuiDrawContext::kOneLine);
    }

private:
    GuiDrawContext* m_gc;
    QorWidget* m_widget;
};

// Takes only the size from rect and the place from the context: a rect of 10,20 to 110,60 with the
// origin at 200,300 becomes 200,300 to 300,340.
Rect AtOrigin(const GuiDrawContext* context, const ShortRect& rect) {
    const int32_t x = context->origin.x, y = context->origin.y;
    return Rect{x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
}

bool SolidDivider(int32_t kind) {
    for (int32_t solid : kSolidDividers)
        if (kind == solid) return true;
    return false;
}

// Map units per pixel of the current map's view, or the stand-ins without a map or view.
double CurrentUnitsPerPixel() {
    AppHub* hub = PeekAppHub();
    // The module is tested before the map is asked for, because the instance may only be acquired
    // from an initialised module.
    if (hub == nullptr || hub->CurrentMapId() <= 0 || !MapModule::Instance().IsInitialised())
        return ScaleOfMilesWidget::kNoMap;
    MapInstance* map = Map_AcquireInstance(hub->CurrentMapId());
    if (map == nullptr) return ScaleOfMilesWidget::kNoMap;
    double units = ScaleOfMilesWidget::kNoView;
    // A scale of 0 would divide by zero, so such a view counts as none. There must be no return
    // between the acquire above and the release below, or the map's reference would stay taken.
    if (map->View() != nullptr && map->View()->Scale() > 0) units = 1.0 / map->View()->Scale();
    map->Release();
    return units;
}

// Kilometres when the current view's trip exists and the distance units say so.
bool ScaleInKilometres() {
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    TripManager* trips = Trip_PeekManager();
    // Without a current view whose trip exists the scale is in miles, whatever the setting says.
    if (view == nullptr || trips == nullptr || trips->GetTrip(view->tripId) == nullptr) return false;
    ConfigStore* store = GetConfigStore();
    return store != nullptr && store->GetInt("User Settings", "DistUnits") == 1;
}

} // namespace

void TurnArrowWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    const int32_t index = IconIndex();
    // Indexes 8 to 10 go to the base class. An index outside every range reaches PaintArrow, which
    // then draws nothing.
    if (index >= kFirstIconFrame && index <= kLastIconFrame) {
        QorWidget::Draw(context);
        return;
    }
    ContextCanvas canvas(context, this);
    PaintArrow(canvas, AtOrigin(context, GetRect()), index);
}

bool TurnArrowWidget::PaintArrow(GuidanceCanvas& canvas, const Rect& rect, int32_t index) {
    // Keeps every table access below within bounds. After it, each branch needs only the upper end
    // of its run: index 13 reads kClockwiseExits[2], and 28 reads kSpecialCodes[1], which is 364.
    if (index < 0 || index > kLastPicture || (index >= kFirstIconFrame && index <= kLastIconFrame))
        return false;
    if (index < kFirstIconFrame)
        canvas.TurnArrow(rect, kPlainCodes[index], 0);
    else if (index < kFirstAnticlockwise)
        canvas.Roundabout(rect, kClockwiseExits[index - kFirstClockwise], true);
    else if (index < kFirstSpecial)
        canvas.Roundabout(rect, kAnticlockwiseExits[index - kFirstAnticlockwise], false);
    else if (index < kLastPicture)
        canvas.TurnArrow(rect, kSpecialCodes[index - kFirstSpecial], 0);
    else
        canvas.TurnArrow(rect, kDownArrowCode, kDownArrowVariant);
    return true;
}

void LaneAssistWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    // An installed source is final: if it answers null, guidance is not asked instead.
    TurnView* view = g_turnViewSource != nullptr                  ? g_turnViewSource()
                     : GuidanceModule::Instance().IsInitialised() ? Guidance_GetTurnView()
                                                                  : nullptr;
    // Tested before the base class draws, so that a widget without lanes leaves not even its
    // background.
    if (view == nullptr || view->routeArrows.Count() == 0) return;
    QorWidget::Draw(context);
    const int32_t margin = GetUIGraphics().ScaleY(kMargin);
    ContextCanvas canvas(context, this);
    PaintLanes(canvas, AtOrigin(context, GetRect()), margin, *view);
}

void LaneAssistWidget::SetTurnViewSource(TurnView* (*source)()) {
    g_turnViewSource = source;
}

// Gives each lane an equal share of the strip and centres its arrow box in it. A 300 by 60 strip
// with 4 lanes and margin 5 gives w = 75 and s = 50, so the boxes start at x 12 and 87. False only
// when there are no lanes.
bool LaneAssistWidget::PaintLanes(GuidanceCanvas& canvas, const Rect& strip, int32_t margin,
                                  const TurnView& view) {
    const int32_t n = int32_t(view.routeArrows.Count());
    if (n == 0) return false;
    const int32_t width = strip.right - strip.left, height = strip.bottom - strip.top;
    const int32_t w = width / n;
    const int32_t s = std::min(height - 2 * margin, w);
    // More lanes than pixels, or no room between the margins: no lane to draw.
    if (w > 0 && s > 0) {
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = strip.left + (w - s) / 2 + i * w;
            const Rect lane{x, strip.top + margin, x + s, strip.bottom - margin};
            const uint16_t take = view.routeArrows[uint32_t(i)];
            // otherArrows may be shorter than routeArrows; a lane beyond its end has no other
            // arrows.
            const uint16_t all = i < int32_t(view.otherArrows.Count()) ? view.otherArrows[uint32_t(i)] : 0;
            // A lane off the route shows its arrows plain, a lane on it only the highlighted ones.
            // When take is exactly kTwoArrows both calls run, and the plain one must come first so
            // that the highlight lies on top.
            if (take == 0 || take == kTwoArrows) canvas.LaneArrow(lane, uint32_t(all) | take, false);
            if (take != 0) canvas.LaneArrow(lane, take, true);
        }
    }
    canvas.SelectStyle("LaneDivider");
    // With no width per lane all dividers would fall on the left edge. A strip too low for arrows,
    // but with w above 0, still gets its dividers.
    if (w <= 0) return true;
    const int32_t y1 = strip.top + margin, y2 = strip.top + height - margin;
    for (uint32_t j = 0; j < view.dividers.Count(); ++j) {
        // Divider j stands on the right edge of lane j: with w = 75 the first is at 75.
        const int32_t x = strip.left + int32_t(j + 1) * w;
        if (SolidDivider(view.dividers[j])) {
            canvas.Line(Point{x, y1}, Point{x, y2});
            continue;
        }
        // Two dashes, each in its own half with a sixth of that half left free at both ends. From
        // y 5 to 55, c is 25 and c / 6 is 4, so they run from 9 to 26 and from 34 to 51.
        const int32_t c = (y2 - y1) / 2;
        for (int32_t k = 0; k < 2; ++k)
            canvas.Line(Point{x, y1 + k * c + c / 6}, Point{x, y1 + k * c + c - c / 6});
    }
    return true;
}

TurnArrowWidget::TurnArrowWidget(const CWideString& declPath) : QorWidget(WidgetKind::kCustom, declPath) {
    SetState(WidgetState::kSlicedStrip, true);
}

LaneAssistWidget::LaneAssistWidget(const CWideString& declPath) : QorWidget(WidgetKind::kCustom, declPath) {}

ScaleOfMilesWidget::ScaleOfMilesWidget(const CWideString& declPath)
    : QorWidget(WidgetKind::kCustom, declPath) {
    SetState(WidgetState::kInactive, true);
}

void ScaleOfMilesWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    DrawBackground(context);
    CWideString styleName;
    styleName.Assign(u"ScaleOfMiles");
    // PaintScale selects no style of its own, so this has to come before it.
    SelectTextStyle(context, styleName, GetDrawState(context));
    const ShortRect rect = GetRect();
    ContextCanvas canvas(context, this);
    PaintScale(canvas, AtOrigin(context, rect), CurrentUnitsPerPixel(), ScaleInKilometres());
}

// Finds the distance that the longest allowed bar covers, rounds it down to an even figure and
// shortens the bar to match. If 100 pixels cover 3.7 miles, the label is 3 and the bar 81 pixels
// long.
void ScaleOfMilesWidget::PaintScale(GuidanceCanvas& canvas, const Rect& box, double unitsPerPixel,
                                    bool kilometres) {
    const int32_t width = box.right - box.left, height = box.bottom - box.top;
    const int32_t maxLen = int32_t(kMaxLengthShare * width);
    // Without a map view the stand-in factors would print negative distances: the background only.
    double D = std::trunc(maxLen * unitsPerPixel) * kMilesPerUnit;
    if (kilometres) D *= kKilometresPerMile;
    // Written as a negation so that NaN is refused too. The scale members then keep the values of
    // the last bar painted.
    if (!(D > 0)) return;
    // J is the distance in tenths, so the limits below are ten times the distance they mean: J <
    // 100 is under 10 miles or kilometres.
    int32_t J = int32_t(10 * D), K = int32_t(D), step = 1;
    enum { kSmall, kTenths, kWhole } mode = kWhole;
    // Feet below a tenth of a mile, metres below one kilometre. 0.06 mile is 316 feet and is shown
    // as 300; 0.64 km is 640 m and is shown as 625.
    if (J < 1 || (kilometres && J < 10)) {
        mode = kSmall;
        K = int32_t(kilometres ? D * 1000 : D * kFeetPerMile);
        step = K < 10 ? 1 : K < 100 ? 5 : K < 200 ? 10 : 25;
    } else if (!kilometres && J < 10) {
        // From 0.1 up to 1 mile the label is a fraction: 0.37 gives J = 3 and "3/10".
        mode = kTenths;
        K = J;
    } else {
        // 37 miles has J = 370 and step 10, so 30 is shown; 180 has J = 1800 and step 25, so 175.
        step = J < 100 ? 1 : J < 1000 ? 10 : J < 2500 ? 25 : J < 5000 ? 50 : 100;
    }
    // Rounding down keeps the bar within maxLen. No step is larger than the smallest K it is used
    // for, so v is 0 only when K is.
    const int32_t v = K / step * step;
    // Brought back to miles or kilometres, the unit of D, so that value / D is the share of maxLen
    // to draw.
    double value = v;
    if (mode == kSmall) value = kilometres ? v * 0.001 : v * kMilesPerFoot;
    if (mode == kTenths) value = v * 0.1;
    const int32_t barLen = int32_t(value / D * maxLen);
    m_scaleLength = barLen;
    m_scaleValue = v;

    const int32_t x0 = box.left + (width - barLen) / 2, x1 = x0 + barLen, mid = x0 + barLen / 2;
    const int32_t y = box.top + height / 3;
    canvas.Line(Point{x0, y}, Point{x1, y});
    canvas.Line(Point{x0, y - kEndTick}, Point{x0, y + kEndTick});
    canvas.Line(Point{x1, y - kEndTick}, Point{x1, y + kEndTick});
    canvas.Line(Point{mid, y - kMiddleTick}, Point{mid, y + kMiddleTick});
    canvas.Line(Point{(mid + x0) / 2, y - kQuarterTick}, Point{(mid + x0) / 2, y + kQuarterTick});
    canvas.Line(Point{(mid + x1) / 2, y - kQuarterTick}, Point{(mid + x1) / 2, y + kQuarterTick});
    // All three texts share this band, which is as wide as the bar: 0 at its left end, the figure
    // at its right and the unit between them.
    const ShortRect band{int16_t(x0), int16_t(y + kTextGap), int16_t(x1), int16_t(y + kTextGap + height / 2)};
    CWideString text;
    text.Assign(u"0");
    canvas.Text(band, text, kPlaceLeft);
    char number[kTenthsChars + 1 + 16] = {};
    if (mode == kTenths)
        std::snprintf(number, kTenthsChars + 1, "%ld/10", long(v));
    else
        std::snprintf(number, sizeof number, "%ld", long(v));
    text.AssignNarrow(number);
    canvas.Text(band, text, kPlaceRight);
    const char* unit = mode == kSmall ? (kilometres ? "m" : "feet") : (kilometres ? "km" : "mi");
    m_unitText = TranslateString(unit, 0);
    canvas.Text(band, m_unitText, kPlaceCentre);
}

// A status display: it takes no input.
FlowTrafficStatusWidget::FlowTrafficStatusWidget(const CWideString& declPath)
    : QorWidget(WidgetKind::kCustom, declPath) {
    SetState(WidgetState::kInactive, true);
}

// Loading wins over the zoom hint, and null means that there is nothing to say. One side over the
// limit is enough for the hint. The edges become doubles before the subtraction, which so cannot
// overflow, and fabs makes their order irrelevant.
const char16_t* FlowTrafficStatusWidget::StatusKey(bool loading, const Rect* visible) {
    if (loading) return u"flowtrafficloading";
    if (visible == nullptr) return nullptr;
    const double w = std::fabs(double(visible->right) - double(visible->left)) * kMilesPerMicroDegree;
    const double h = std::fabs(double(visible->top) - double(visible->bottom)) * kMilesPerMicroDegree;
    return w > kZoomMoreMiles || h > kZoomMoreMiles ? u"flowtrafficzoommore" : nullptr;
}

void FlowTrafficStatusWidget::SetLoadingSource(bool (*loading)()) {
    g_flowLoading = loading;
}

void FlowTrafficStatusWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    Rect visible{0, 0, 0, 0};
    bool hasView = false;
    AppHub* hub = PeekAppHub();
    if (hub != nullptr && hub->CurrentMapId() > 0 && MapModule::Instance().IsInitialised()) {
        if (MapInstance* map = Map_AcquireInstance(hub->CurrentMapId())) {
            // A view whose extent is not set yet counts as no view, so its rectangle is never
            // judged. The rectangle is copied out because the map is released before it is used.
            hasView = map->View() != nullptr && map->View()->ExtentSet();
            if (hasView) visible = map->CurrentWorldRect();
            map->Release();
        }
    }
    const char16_t* key =
        StatusKey(g_flowLoading != nullptr && g_flowLoading(), hasView ? &visible : nullptr);
    // Returns before DrawBackground, so without a message the widget paints nothing.
    if (key == nullptr) return;
    CWideString section, name;
    section.Assign(u"text");
    name.Assign(key);
    const CWideString text = GetGuiDataString(section, name);
    if (text.IsEmpty()) return;
    DrawBackground(context);
    const ShortRect rect = GetRect();
    // DrawText takes widget coordinates, so the box starts at 0,0 and not at the context's origin.
    const ShortRect box{0, 0, int16_t(rect.right - rect.left), int16_t(rect.bottom - rect.top)};
    context->DrawText(box, text, this, 0, GuiDrawContext::kOneLine);
}

RouteShieldWidget::RouteShieldWidget(const CWideString& declPath) : QorLabel(declPath) {
    if (ImageCache* cache = GetImageCache()) m_picture = cache->NewImageRef();
}

RouteShieldWidget::~RouteShieldWidget() {
    m_picture = ImageRef::Release(m_picture);
}

// Keeps a copy of the record for the next Draw; nothing here marks the widget for redrawing.
void RouteShieldWidget::SetShield(const RouteNumRecord& record, uint8_t style) {
    m_record = record;
    m_style = style;
}

void RouteShieldWidget::Draw(GuiDrawContext* context) {
    if (context == nullptr) return;
    const ShortRect rect = GetRect();
    // The shield is placed by its centre: origin 100 and width 40 give x 120.
    const int32_t x = context->origin.x + (rect.right - rect.left) / 2;
    const int32_t y = context->origin.y + (rect.bottom - rect.top) / 2;
    Map_DrawRouteShield(context, m_record, m_style, x, y);
}

CBlockPool* GetWidgetBlockPool() {
    if (g_pool != nullptr) {
        // Asking for the pool means that it is wanted again, so a destroy still waiting for its
        // last block is called off.
        g_destroyPending = false;
        return g_pool;
    }
    g_pool = HeapNew<CBlockPool>(kWidgetBlockBytes, CSyncLock::kNone, kWidgetBlockPage);
    if (g_pool != nullptr) SetPooledWidgetRelease(&ReleasePooledWidget);
    return g_pool;
}

// With two shields alive this only sets the flag; releasing the second one deletes the pool.
void DestroyWidgetBlockPool() {
    if (g_pool == nullptr) return;
    if (g_inUse == 0)
        DeletePool();
    else
        g_destroyPending = true;
}

uint32_t WidgetBlocksInUse() {
    return g_inUse;
}

void SetScreenWidgetMaker(ScreenWidgetMaker maker) {
    g_screenMaker = maker;
}

// True means that the type name is known, not that a widget was made: for a route shield without a
// free block, out receives null.
bool CreateCustomWidget(const CWideString& type, const CWideString& declPath, QorWidget** out) {
    if (g_screenMaker != nullptr) {
        // Made before the screen maker runs, so that the pool and its release hook are in place
        // whatever the maker builds.
        GetWidgetBlockPool();
        if (g_screenMaker(type, declPath, out)) return true;
    }
    for (const CustomType& row : kTypes) {
        if (!type.EqualsText(row.name)) continue;
        *out = row.make(declPath);
        return true;
    }
    return false;
}
