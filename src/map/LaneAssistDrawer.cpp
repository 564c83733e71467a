/*
 * Draws the lane-assist picture of a junction with two or three branches: a background, dividers
 * between the branches, lane markings, arrows and optional lane numbers. BeginDraw computes the
 * layout when the view's size changes and has to succeed before Draw paints anything; LoadStyles
 * supplies the style indexes for arrows and numbers. Draw fetches the published junction, leaves
 * the picture alone when Skip finds it still valid, and otherwise repaints everything. Markings
 * and arrows are first drawn into one shared mask, through which a colour is then filled onto the
 * target. When the layout is scaled, background and dividers go to a scene surface that is
 * stretched onto the target. The surfaces and mirrored images last for one paint.
 */
#include "map/LaneAssistDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/ConfigStore.h"
#include "dqorutil/CLogMgr.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/LogRecord.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/FontManager.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "grfxengine/qorsurfacemgr_common/DisplayInfo.h"
#include "map/MapContext.h"
#include "map/MapView.h"

namespace {

constexpr double kDashStart = 0.15; // of the view height: the first dash line above the bottom
constexpr double kDashPen = 0.05;
constexpr double kDashShrink = 0.8;
constexpr double kArrowTip = 0.8;      // of the ground height above the bottom
constexpr double kArrowHead = 0.15;    // of the lane width: half the head's width
constexpr double kArrowTipTall = 0.87; // on layout classes 9 and 10
constexpr double kArrowHeadTall = 0.1;
constexpr int32_t kShaftShare = 5; // the shaft is a fifth of the lane wide
constexpr int32_t kThinLane = 110; // px of lane width: wider markings from here
constexpr int32_t kWideLane = 150;
constexpr int32_t kBandRowsExtra = 2;
constexpr int32_t kLabelChars = 64;
constexpr int32_t kLabelMargin = 5;
constexpr int32_t kLabelTextX = 5, kLabelTextY = 3;
constexpr int32_t kOpaque = 255;
// Arrow colours for when the wanted style has no index or the context cannot supply it.
constexpr uint32_t kArrowFallback = 0x20A0F0;
constexpr uint32_t kIgnoreFallback = 0x909090;

// Cuts towards zero: 2.7 gives 2 and -2.7 gives -2.
int32_t T(double v) {
    return int32_t(std::trunc(v));
}

// Codes drawn as unbroken lines. Any other code, 0 included, is dashed.
bool SolidMarking(int32_t code) {
    return code == 2 || code == 3 || code == 9 || code == 13;
}

// The x where the line from the bottom point to the tip crosses height y.
int32_t XOnLine(RectPoint bottom, RectPoint tip, int32_t y) {
    return laneassist::XAtHeight(bottom, tip, y);
}

// The text's size in the context's current font; the estimate without a font manager.
TextSize Measure(MapContext* context, const char* text) {
    TextSize size;
    if (FontManager* fonts = context->Fonts())
        fonts->MeasureNarrowText(text, int32_t(std::strlen(text)), &size);
    else
        size = context->EstimateTextExtent(context->Style().fontSize, int32_t(std::strlen(text)));
    return size;
}

// A box in the current style's brush with its pen's outline, in whole pixels.
void FillBox(MapContext* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Surface* target = context->Target();
    if (target == nullptr) return;
    const DrawStyle& style = context->Style();
    target->FillRectXYColor(x1, y1, x2, y2, style.fillColour, 0, nullptr);
    const Rect frame{x1, y1, x2, y2};
    // The pen's width only decides whether there is an outline; it does not change the frame's
    // thickness argument.
    if (style.lineWidth > 0) target->FrameRect(&frame, 1, style.lineColour, 0, nullptr);
}

// The text centred on the point, whatever alignment the context's fonts had.
void DrawCentredText(MapContext* context, const Point& centre, const char* text) {
    FontManager* fonts = context->Fonts();
    // The font manager outlives this call, so its alignment is put back for whoever draws next.
    const uint32_t alignment = fonts ? fonts->Alignment() : 0;
    if (fonts) fonts->SetAlignment(0);
    context->DrawTextAt(centre, text);
    if (fonts) fonts->SetAlignment(alignment);
}

} // namespace

LaneAssistDrawer::~LaneAssistDrawer() {
    ReleaseTemporaries();
}

// ---- seams ----

ImageRef* LaneAssistDrawer::FindImage(const char* name, bool mirrored) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString wide;
    wide.AssignNarrow(name);
    ImageRef* image = cache->GetImage(wide.GetBuffer());
    // Unmirrored images are handed back just as the cache gave them.
    if (!mirrored || image == nullptr) return image;
    // The cache mirrors only for right-to-left text: the drawer keeps its own copies for the draw.
    for (const MirroredImage& m : m_mirrored)
        if (m.source == image) return m.copy;
    ImageRef* copy = ImageRef::New(nullptr);
    if (copy == nullptr) return nullptr;
    // A failed copy is released and not listed, so the next request for it tries again.
    if (ImageRef::MakeMirrored(copy, image) != 0) {
        ImageRef::Release(copy);
        return nullptr;
    }
    // The list holds the reference: callers must not release a mirrored image, nor keep it past
    // ReleaseTemporaries.
    m_mirrored.push_back(MirroredImage{image, copy});
    return copy;
}

LaneAssistDrawer::Display LaneAssistDrawer::ReadDisplay() {
    Display d;
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    // Without a surface manager the display keeps its default values.
    if (manager == nullptr) return d;
    d.layoutClass = manager->GetDisplayInfo(false).layoutClass;
    // The manager knows one screen family only.
    d.screenFamily = 0;
    // Doubled means that one pixel scales to exactly two.
    d.doubled = manager->ScaleX(1) == 2;
    return d;
}

int32_t LaneAssistDrawer::ScalePixels(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

Surface* LaneAssistDrawer::MakeSurface(int32_t width, int32_t height) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->CreateSizedSurface(width, height) : nullptr;
}

int32_t LaneAssistDrawer::ReadSetting(const char* section, const char* key) {
    ConfigStore* store = GetConfigStore();
    // Without a store every setting reads 0, which leaves lane numbers and the debug label off.
    return store ? store->GetInt(section, key) : 0;
}

void LaneAssistDrawer::Log(uint32_t level, const char* text) {
    DQorUtil& module = DQorUtil::Instance();
    // Messages are dropped until the module is initialised. The text goes through "%s" below, so a
    // percent sign in it is not taken for a format.
    if (!module.IsInitialised()) return;
    if (CLogMgr* log = module.GetLogMgr())
        log->Printf(log->FindOrAddCategory(kLogName), level, __FILE__, __LINE__, "%s", text);
}

void LaneAssistDrawer::Logf(uint32_t level, const char* format, ...) {
    // Longer messages are cut to 159 characters; vsnprintf still terminates them.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Log(level, text);
}

// ---- frame ----

int LaneAssistDrawer::BeginDraw() {
    MapView* view = GetView();
    if (view == nullptr) return 1;
    const Rect& screen = view->ScreenRect();
    const int32_t width = screen.right - screen.left, height = screen.bottom - screen.top;
    if (width <= 0 || height <= 0) return 1;
    // The usual path: an unchanged size costs neither image lookups nor a new layout.
    if (m_laidOut && width == m_width && height == m_height) return 0;
    ImageRef* edge = FindImage(kEdgeImage, false);
    ImageRef* sky = FindImage(kSkyImage, false);
    // The size is remembered only with a complete layout, so a frame never draws one half made.
    if (edge == nullptr || sky == nullptr || edge->height <= 0) return 1;
    const Display display = ReadDisplay();
    laneassist::SceneInputs scene;
    scene.skyWidth = sky->width;
    scene.skyHeight = sky->height;
    scene.edgeWidth = edge->width;
    scene.edgeHeight = edge->height;
    scene.layoutClass = display.layoutClass;
    scene.screenFamily = display.screenFamily;
    scene.doubled = display.doubled;
    // Computed into a local, so a failure leaves the previous layout whole.
    laneassist::Layout layout;
    if (!laneassist::ComputeLayout(width, height, scene, &layout)) return 1;
    m_layout = layout;
    m_skyHeight = sky->height;
    m_edgeHeight = edge->height;
    m_layoutClass = display.layoutClass;
    m_width = width;
    m_height = height;
    m_laidOut = true;
    // The old picture does not fit the new layout; this makes the next Draw paint even if the
    // junction is the same.
    m_redraw = true;
    return 0;
}

// An index below 0 counts as no style: arrows then use the fallback colours and number boxes
// select style -1.
void LaneAssistDrawer::LoadStyles() {
    MapView* view = GetView();
    auto index = [view](const char* name) { return StyleIndexOf(view, name); };
    m_arrowStyle = index(kArrowStyle);
    m_ignoreArrowStyle = index(kIgnoreArrowStyle);
    m_numberBlackStyle = index(kNumberBlackStyle);
    m_numberRedStyle = index(kNumberRedStyle);
}

// True when the picture already painted still holds for this junction.
bool LaneAssistDrawer::Skip(const LaneAssistJunction& junction) const {
    if (m_redraw) return false;
    // The same published record: nothing of it changed.
    if (m_lastJunction.get() == &junction) return true;
    // A new record for the same grid and link is repainted only when the branch last drawn as
    // taken is gone or no longer taken. With branch 1 last taken, takes of 0, 1 are skipped and 1,
    // 0 are painted. Other differences in the record do not cause a repaint.
    if (junction.grid != m_lastGrid || junction.link != m_lastLink) return false;
    const int32_t count = int32_t(junction.branches.size());
    return m_lastTaken < count && junction.branches[size_t(m_lastTaken)].take == 1;
}

int LaneAssistDrawer::Draw(MapContext* context) {
    if (context == nullptr || !m_laidOut) return 0;
    Surface* target = context->Target();
    if (target == nullptr) return 0;
    // A source set on this drawer goes before the shared one.
    LaneAssistSource* source = m_source ? m_source : Map_GetLaneAssistSource();
    // The shared pointer keeps the record alive through the whole draw, even if the source
    // publishes another meanwhile.
    std::shared_ptr<const LaneAssistJunction> held = source ? source->ReadJunction() : nullptr;
    static const LaneAssistJunction kNone;
    const LaneAssistJunction& junction = held ? *held : kNone;
    // Still no junction and the empty scene is already painted. When a junction has just gone,
    // m_lastJunction is still set, so the frame passes this test and goes on to Skip.
    if (held == nullptr && m_lastJunction == nullptr && !m_redraw && m_paints > 0) return 0;
    if (Skip(junction)) return 0;
    ++m_paints;

    const Rect whole{0, 0, target->GetWidth(), target->GetHeight()};
    target->FillRectColor(&whole, 0, 0, nullptr);
    // An unscaled layout needs no scene; the background then goes straight to the target.
    if (m_layout.scalePercent != 0) Temporary(&m_scene, m_layout.sceneWidth, m_layout.sceneHeight);
    DrawBackground(context);
    ShowScene(target);
    DrawLanes(context, target, junction);
    // Stored before the debug label is drawn, because the label prints m_lastGrid and m_lastLink.
    m_lastGrid = junction.grid;
    m_lastLink = junction.link;
    // Holding the record also keeps its address from being reused by a new one, which Skip's
    // pointer comparison depends on.
    m_lastJunction = held;
    if (ReadSetting(kDebugSection, kFabricateKey) != 0) DrawDebugLabel(context, junction);
    ReleaseTemporaries();
    m_redraw = false;
    return 0;
}

void LaneAssistDrawer::DrawBackground(MapContext* context) {
    const bool scaled = m_layout.scalePercent != 0;
    // Has to leave before PushTarget, so that pushes and pops stay paired.
    if (scaled && m_scene == nullptr) return;
    if (scaled) {
        const Rect all{0, 0, m_layout.sceneWidth, m_layout.sceneHeight};
        m_scene->FillRectColor(&all, 0, 0, nullptr);
        context->PushTarget(m_scene);
    }
    const int32_t half = m_layout.sceneWidth / 2, bottom = m_layout.sceneHeight;
    // A missing image is left out without stopping the others. Bottom-aligned ones end on the
    // scene's last row: in a scene 272 high, an image of 100 starts at row 172.
    auto place = [&](const char* name, bool mirrored, int32_t x, bool bottomAligned) {
        ImageRef* image = FindImage(name, mirrored);
        if (image == nullptr) return;
        context->DrawImage(Point{x, bottomAligned ? bottom - image->height : 0}, image, 0, 0);
    };
    // Painted from back to front, later images over earlier ones. Edge and rail are drawn twice,
    // the mirrored copy starting at the middle.
    place(kSkyImage, false, 0, false);
    place(kEdgeImage, false, 0, true);
    place(kEdgeImage, true, half, true);
    place(kTreesImage, false, 0, true);
    place(kRailImage, false, 0, true);
    place(kRailImage, true, half, true);
    if (scaled) context->PopTarget();
}

void LaneAssistDrawer::ShowScene(Surface* target) {
    if (m_layout.scalePercent == 0 || m_scene == nullptr) return;
    // A negative percentage shows the scene at its own size; a positive one enlarges it by the
    // layout's scale.
    const float grow = m_layout.scalePercent < 0 ? 1.0f : 1.0f + m_layout.scale;
    const int32_t w = T(m_layout.sceneWidth * grow), h = T(m_layout.sceneHeight * grow);
    // Centred across the view, with the foot of the sky image on the layout's sky row. With scale
    // 0.25, a 480 wide scene becomes 600 and starts at x 100 in a view of 800; a sky 60 high
    // becomes 75, so with the sky row at 100 the scene starts at y 25.
    const int32_t x = (m_layout.width - w) / 2, y = m_layout.sky - T(m_skyHeight * grow);
    const Rect destination{x, y, x + w, y + h};
    const Rect source{0, 0, m_layout.sceneWidth, m_layout.sceneHeight};
    target->StretchBlt(&destination, m_scene, &source, 0, nullptr);
}

void LaneAssistDrawer::DrawDivider(MapContext* context, Surface* target, int32_t ratio, bool doubleForm,
                                   bool mirrorAt100) {
    laneassist::Divider divider = laneassist::DividerForRatio(ratio);
    // Only the first divider of a three-branch junction asks for this; at a ratio of 100 it is
    // mirrored whatever the table said.
    if (ratio == 100 && mirrorAt100) divider.mirrored = true;
    Logf(kLogStatus, "Draw divider row [%d] col [%d]", int(divider.row), int(divider.column));
    char name[32];
    laneassist::DividerName(divider, doubleForm, name, sizeof name);
    ImageRef* image = FindImage(name, divider.mirrored);
    if (image == nullptr) return;
    const bool scaled = m_layout.scalePercent != 0;
    if (scaled && m_scene == nullptr) return;
    if (scaled) context->PushTarget(m_scene);
    context->DrawImage(Point{0, m_layout.sceneHeight - image->height}, image, 0, 0);
    if (scaled) {
        context->PopTarget();
        // The scene still holds the background and any earlier divider, and all of it is stretched
        // over the target again. That covers lanes already painted there, so branches must be
        // drawn after the divider.
        ShowScene(target);
    }
}

void LaneAssistDrawer::DrawLanes(MapContext* context, Surface* target, const LaneAssistJunction& junction) {
    const int32_t count = int32_t(junction.branches.size());
    // A reduced copy of the branches, holding just what CheckJunction needs.
    std::vector<laneassist::Branch> checked;
    for (const LaneAssistBranch& b : junction.branches)
        checked.push_back(laneassist::Branch{b.grid, b.link, b.lanesFed, b.lanesOut, b.take});
    char text[96];
    laneassist::JunctionCheck check = laneassist::CheckJunction(checked.data(), count, text, sizeof text);
    // This failure has to return before the status line below, which reads checked[0]. The other
    // failures are logged after it.
    if (check == laneassist::JunctionCheck::kBranchCount) {
        Log(kLogError, text);
        return;
    }
    Logf(kLogStatus, "Attempt to draw lane assist at grid[%x] link[%d]", unsigned(checked[0].grid),
         int(checked[0].link));
    if (check != laneassist::JunctionCheck::kOk) {
        Log(kLogError, text);
        return;
    }
    m_approachNumbers.clear();
    // DrawMarkings reads this, so it is set before any branch is drawn.
    m_twoBranches = count == 2;
    const auto& br = junction.branches;
    if (count == 2) {
        const LaneAssistBranch &l = br[0], &r = br[1];
        Logf(kLogStatus, "Draw 1 divider - lanes lhs [%d:%d] rhs[%d:%d]", int(l.lanesFed), int(l.lanesOut),
             int(r.lanesFed), int(r.lanesOut));
        // Left lanes as a percentage of right lanes, cut to a whole number: 1 and 2 give 50, 2 and
        // 3 give 66, 2 and 1 give 200.
        DrawDivider(context, target, T(100.0 * l.lanesOut / r.lanesOut), false, false);
        const int32_t total = l.lanesOut + r.lanesOut;
        // The numbers are index in the record, side (0 left, 1 middle, 2 right), first lane and
        // lane count. The second of two branches therefore has index 1 but side 2. With 2 and 1
        // lanes out, it starts at lane 2 of 3.
        DrawBranch(context, target, junction, DrawnBranch{&l, 0, 0, 0, l.lanesOut}, total);
        DrawBranch(context, target, junction, DrawnBranch{&r, 1, 2, l.lanesOut, r.lanesOut}, total);
        return;
    }
    Logf(kLogStatus, "Draw 2 dividers - lanes lhs [%d] rhs[%d]", int(br[0].lanesOut + br[1].lanesOut),
         int(br[1].lanesOut + br[2].lanesOut));
    // From here the returned counts place the lanes, not the record's lanesOut. Counts of 1, 2 and
    // 1 give first lanes 0, 1 and 3 and a total of 4.
    const laneassist::ThreeBranches drawn =
        laneassist::DrawnThreeBranches(br[0].lanesOut, br[1].lanesOut, br[2].lanesOut);
    const int32_t total = drawn.left + drawn.middle + drawn.right;
    // All branches are drawn after each divider, since the second divider paints over what the
    // first pass left on the target.
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            DrawDivider(context, target, drawn.ratio1, true, true);
        else
            DrawDivider(context, target, drawn.ratio2, true, false);
        DrawBranch(context, target, junction, DrawnBranch{&br[0], 0, 0, 0, drawn.left}, total);
        DrawBranch(context, target, junction, DrawnBranch{&br[1], 1, 1, drawn.left, drawn.middle}, total);
        DrawBranch(context, target, junction,
                   DrawnBranch{&br[2], 2, 2, drawn.left + drawn.middle, drawn.right}, total);
    }
}

void LaneAssistDrawer::DrawBranch(MapContext* context, Surface* target, const LaneAssistJunction& junction,
                                  const DrawnBranch& drawn, int32_t total) {
    // Also guards the division below.
    if (total <= 0 || drawn.count <= 0) return;
    // Every lane of the junction gets the same whole width at the bottom edge. A bottom 800 wide
    // with 3 lanes gives 266 each, and the 2 pixels left over stay unused at the right.
    const int32_t d = m_layout.bottomWidth / total;
    // The point towards which all of this branch's lines run.
    const RectPoint tip = drawn.side == 0   ? m_layout.leftBranch
                          : drawn.side == 1 ? m_layout.middleBranch
                                            : m_layout.rightBranch;
    Surface* mask = Temporary(&m_mask, m_layout.width, m_layout.height);
    if (mask == nullptr) return;
    DrawMarkings(mask, drawn, d, tip);
    // The markings must reach the target now, because DrawArrows wipes the same mask.
    PaintThroughMask(target, kMarkingColour);

    const bool numbers = ReadSetting(kSettingsSection, kLaneNumbersKey) != 0;
    const bool take = drawn.branch->take == 1;
    // A branch not taken gets arrows only while lane numbers are switched on, in the ignore style.
    if (take || numbers) {
        DrawArrows(mask, drawn, d, tip);
        const int32_t styleIndex = take ? m_arrowStyle : m_ignoreArrowStyle;
        DrawStyle style{};
        const bool styled = styleIndex >= 0 && context->GetStyle(styleIndex, &style) != 0;
        PaintThroughMask(target, styled ? style.fillColour : take ? kArrowFallback : kIgnoreFallback);
        // Remembered for Skip, which checks whether this branch is still the one to take.
        if (take) m_lastTaken = drawn.index;
    }
    if (numbers) DrawLaneNumbers(context, junction, drawn, d, tip);
}

void LaneAssistDrawer::DrawMarkings(Surface* mask, const DrawnBranch& drawn, int32_t d, RectPoint tip) {
    const int32_t W = m_layout.width, H = m_layout.height;
    const Rect all{0, 0, W, H};
    mask->FillRectColor(&all, kMaskOff, 0, nullptr);
    // Line width grows with the lane before display scaling: lanes 100, 120 and 160 wide give 1, 3
    // and 5.
    const int32_t base = ScalePixels(d < kThinLane ? 1 : d < kWideLane ? 3 : 5);
    // The right branch of two, of one lane fed and two out: its second lane opens up ahead.
    const bool opensAhead =
        m_twoBranches && drawn.side == 2 && drawn.branch->lanesFed == 1 && drawn.branch->lanesOut == 2;
    // Draws the line between the branch's lanes j and j + 1, counted from 1, as a thin triangle
    // that narrows to nothing at the tip. The branch's outer edges get no line.
    auto boundary = [&](int32_t j) {
        const int32_t x = m_layout.bottomLeft.x + (drawn.first + j) * d;
        // At least one pixel wide at the bottom. For x 100 and base 3 it runs from 99 to 102.
        RectPoint left{x - base / 2, H}, right{x - base / 2 + std::max(base, 1), H};
        if (opensAhead) {
            // Moves the triangle's foot up along the same two lines, so the marking keeps its
            // direction but starts further ahead.
            const int32_t y = m_layout.lowerBase;
            left = RectPoint{XOnLine(left, tip, y), y};
            right = RectPoint{XOnLine(right, tip, y), y};
        }
        const Point triangle[3] = {left, right, tip};
        mask->FillPolygonColor(triangle, 3, kMaskOn, 0);
    };
    const auto& codes = drawn.branch->markings;
    // Line j uses entry j - 1. A missing entry reads as 0 and gives a dashed line.
    auto code = [&codes](int32_t j) { return size_t(j - 1) < codes.size() ? codes[size_t(j - 1)] : 0; };
    // Dashed lines go in first, because the black rows below cut through everything in the mask at
    // that moment.
    for (int32_t j = 1; j < drawn.count; ++j)
        if (!SolidMarking(code(j))) boundary(j);
    // The dash pattern: black rows across the mask, closer and thinner towards the horizon.
    double spacing = kDashStart * H, pen = kDashPen * H;
    // For a height of 400 the first row is centred on y 340 and 20 thick. The next spacing is 48
    // and the pen 16, which puts the second row at y 292.
    int32_t y = H - T(kDashStart * H);
    while (y > m_layout.sky) {
        const int32_t p = std::max(T(pen), 1);
        mask->FillRectXYColor(0, y - p / 2, W, y - p / 2 + p, kMaskOff, 0, nullptr);
        // The lower limits of 1 make y fall on every round, so the loop ends even in a very low
        // view.
        spacing = std::max(spacing * kDashShrink, 1.0);
        pen = std::max(pen * kDashShrink, 1.0);
        y -= std::max(T(spacing), 1);
    }
    // Solid lines come after the black rows and so stay whole.
    for (int32_t j = 1; j < drawn.count; ++j)
        if (SolidMarking(code(j))) boundary(j);
    const int32_t extra =
        (m_layoutClass == kLayoutHalfVga || m_layout.scalePercent != 0) ? kBandRowsExtra : 0;
    // The triangles run on to the tip, beyond the horizon, so the rows from the vanishing point
    // down to the sky's edge are blanked. The vanishing point may lie above the view, hence the
    // limit at 0.
    mask->FillRectXYColor(0, std::max(m_layout.vanishing.y, 0), W, m_layout.sky + extra, kMaskOff, 0,
                          nullptr);
    // Nothing above the vanishing point's row either: the sky keeps no marking.
    if (m_layout.vanishing.y > 0) mask->FillRectXYColor(0, 0, W, m_layout.vanishing.y, kMaskOff, 0, nullptr);
}

void LaneAssistDrawer::DrawArrows(Surface* mask, const DrawnBranch& drawn, int32_t d, RectPoint tip) {
    const int32_t W = m_layout.width, H = m_layout.height, G = m_layout.ground;
    const Rect all{0, 0, W, H};
    // Wipes the markings, which have already been painted.
    mask->FillRectColor(&all, kMaskOff, 0, nullptr);
    const bool tall = m_layoutClass == kLayoutExtraTall || m_layoutClass == kLayoutHalfVga;
    // Row of the arrow's point. Height 400 and ground 250 give 400 - 200 = 200 on an ordinary
    // layout.
    const int32_t h = H - T((tall ? kArrowTipTall : kArrowTip) * G);
    const int32_t a = T((tall ? kArrowHeadTall : kArrowHead) * d);
    // The head is as tall as half its half-width. With lanes 200 wide, a is 30, so the head is 60
    // wide and its base lies at row 215 under a point at 200.
    const int32_t top = h + a / 2;
    const int32_t depth = H - tip.y;
    for (int32_t k = 0; k < drawn.count; ++k) {
        const int32_t left = m_layout.bottomLeft.x + (drawn.first + k) * d;
        const RectPoint centreBottom{left + d / 2, H};
        const int32_t cx = XOnLine(centreBottom, tip, top);
        // Half the shaft's width at the bottom: 20 for a lane of 200.
        const int32_t half = d / kShaftShare / 2;
        // The shaft narrows with the lane towards the branch's point.
        const int32_t halfTop = depth > 0 ? half * (top - tip.y) / depth : half;
        const Point shaft[4] = {
            {centreBottom.x - half, H}, {centreBottom.x + half, H}, {cx + halfTop, top}, {cx - halfTop, top}};
        mask->FillPolygonColor(shaft, 4, kMaskOn, 0);
        const Point head[3] = {{cx - a, top}, {cx + a, top}, {XOnLine(centreBottom, tip, h), h}};
        mask->FillPolygonColor(head, 3, kMaskOn, 0);
    }
    // On the tall layouts the lower part of the shafts is blanked, so the arrows begin above the
    // bottom edge.
    if (tall) mask->FillRectXYColor(0, H - h / 2, W, H, kMaskOff, 0, nullptr);
}

// The mask has the view's size and starts at its corner, so mask and target share coordinates. It
// paints whatever the mask was last filled with.
void LaneAssistDrawer::PaintThroughMask(Surface* target, uint32_t colour) {
    if (m_mask == nullptr) return;
    const Rect all{0, 0, m_layout.width, m_layout.height};
    const Point origin{0, 0};
    const int32_t opaque = kOpaque;
    target->MaskFillColor(&all, colour, 0, &opaque, m_mask, &origin);
}

void LaneAssistDrawer::DrawLaneNumbers(MapContext* context, const LaneAssistJunction& junction,
                                       const DrawnBranch& drawn, int32_t d, RectPoint tip) {
    // The list runs on across the branches of one pass. Clearing it at the first branch keeps the
    // second pass of a three-branch junction from adding to the first one's numbers.
    if (drawn.index == 0) m_approachNumbers.clear();
    const LaneAssistBranch& b = *drawn.branch;
    struct Entry {
        int32_t branchLane, approach;
    };
    std::vector<Entry> entries;
    for (const LaneAssistLaneEntry& e : b.lanes) {
        int32_t n = e.branchLane, a = e.approachLane;
        // Turns numbers counted from the right into numbers from the left: lane 1 of 3 becomes 3.
        // The approach lanes are turned the same way by their own flag.
        if (b.numberFromLeft == 0) n = b.numberingLanes - n + 1;
        if (junction.approachFromLeft == 0) a = junction.approachLanes - a + 1;
        entries.push_back(Entry{n, a});
    }
    // Highest lane first, so a branch's boxes are handled from right to left.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& x, const Entry& y) { return x.branchLane > y.branchLane; });
    const int32_t H = m_layout.height;
    // Half a head above the ordinary arrow's point: with height 400, ground 250 and lanes of 200
    // it is 400 - 200 - 15 = 185.
    const int32_t lowerY = H - T(kArrowTip * m_layout.ground) - T(kArrowHead * d) / 2;
    for (const Entry& e : entries) {
        // Stored before the range test, so a lane that gets no box still counts in the order check
        // below. The clamp keeps the value within a byte.
        m_approachNumbers.push_back(uint8_t(std::clamp(e.approach, 0, 255)));
        if (e.branchLane < 1 || e.branchLane > drawn.count) continue;
        const int32_t left = m_layout.bottomLeft.x + (drawn.first + e.branchLane - 1) * d;
        // Centre of the lane at row y, halfway between its two edges, which close in on each other
        // towards the tip.
        auto midAt = [&](int32_t y) {
            return (XOnLine(RectPoint{left, H}, tip, y) + XOnLine(RectPoint{left + d, H}, tip, y)) / 2;
        };
        bool falls = e.approach != 0;
        // The whole list is checked, not just the last pair. Approach lanes 3, 2, 2 stay black; a
        // 3 after them rises and turns red, as does every later box of this pass. Approach lane 0
        // is red by itself.
        for (size_t i = 1; falls && i < m_approachNumbers.size(); ++i)
            if (m_approachNumbers[i] > m_approachNumbers[i - 1]) falls = false;
        NumberBox(context, midAt(kNumberBoxY), kNumberBoxY, e.approach, falls);
        NumberBox(context, midAt(lowerY), lowerY, e.branchLane, e.branchLane != 0);
    }
}

void LaneAssistDrawer::NumberBox(MapContext* context, int32_t cx, int32_t cy, int32_t number, bool black) {
    const int32_t style = black ? m_numberBlackStyle : m_numberRedStyle;
    context->SelectStyle(style >= 0 ? style : -1, nullptr);
    FillBox(context, cx - kNumberBoxHalf, cy - kNumberBoxHalf, cx + kNumberBoxHalf, cy + kNumberBoxHalf);
    // Twelve bytes hold any 32-bit number with its sign and terminator.
    char text[12];
    std::snprintf(text, sizeof text, "%d", int(number));
    DrawCentredText(context, Point{cx, cy}, text);
}

void LaneAssistDrawer::DrawDebugLabel(MapContext* context, const LaneAssistJunction& junction) {
    char text[kLabelChars];
    // Text beyond 63 characters is cut off. Grid and link come from the values Draw has just
    // stored.
    std::snprintf(text, sizeof text, "gridInd [%ld] | LaneInd [%ld] | grid [x%08lX] | link [%d]",
                  long(junction.debugGrid), long(junction.debugLane), (unsigned long)m_lastGrid,
                  int(m_lastLink));
    // Without that style the label falls back to style -1.
    if (context->SelectStyleByName("ToolTip") == 0) context->SelectStyle(-1, nullptr);
    const TextSize extent = Measure(context, text);
    // Centres the box on the layout's centre: for text 200 wide and a centre of 400 it runs from
    // 295 to 505. Vertically its middle lies at three quarters of the height.
    const int32_t x = m_layout.centre - extent.width / 2 - kLabelMargin;
    const int32_t y = m_layout.height * 3 / 4 - extent.height / 2 - kLabelMargin;
    FillBox(context, x, y, x + extent.width + 2 * kLabelMargin, y + extent.height + 2 * kLabelMargin);
    // The vertical offset is 2 less than the margin, so the text sits 2 pixels above the middle of
    // the box.
    DrawCentredText(context, Point{x + kLabelTextX + extent.width / 2, y + kLabelTextY + extent.height / 2},
                    text);
}

// A surface already in the slot is returned whatever size is asked for. That holds because each
// slot is asked for one size during a paint and emptied at its end. The result may be null, and
// callers test for it.
Surface* LaneAssistDrawer::Temporary(Surface** slot, int32_t width, int32_t height) {
    if (*slot == nullptr && width > 0 && height > 0) *slot = MakeSurface(width, height);
    return *slot;
}

void LaneAssistDrawer::ReleaseTemporaries() {
    // Emptying the slots makes Temporary create new surfaces next time, and lets the destructor
    // run this again after a Draw without freeing anything twice.
    for (Surface** slot : {&m_mask, &m_scene}) {
        delete *slot;
        *slot = nullptr;
    }
    // Only the copies made by FindImage are released, not the cache's source images.
    for (MirroredImage& m : m_mirrored)
        ImageRef::Release(m.copy);
    m_mirrored.clear();
}

// ---- the source ----

namespace {
// Shared by every drawer that has no source of its own. It is a plain pointer: nothing here
// deletes the source, so it has to live for as long as it is set.
LaneAssistSource* g_laneAssistSource = nullptr;
}

// Null is allowed: Draw then takes it that there is no junction and paints only the background.
void Map_SetLaneAssistSource(LaneAssistSource* source) {
    g_laneAssistSource = source;
}

LaneAssistSource* Map_GetLaneAssistSource() {
    return g_laneAssistSource;
}
