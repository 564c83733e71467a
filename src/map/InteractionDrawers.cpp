/*
 * Draws the map's small interactive overlays and handles the key steps and taps that go with them.
 * The drawers with an image look it up by name at each draw and, when it is missing, draw nothing
 * and still return 0. Positions outlast the frame: the cursor moves between draws, and the button
 * rectangle laid out in PrepareDraw serves both Draw and HitTest. The link highlight and the label
 * grid overlay keep a style index until OnStylesChanged drops it. The functions at the end reach a
 * drawer or the pan settings through the map module.
 */
#include "map/InteractionDrawers.h"

#include <algorithm>

#include "dqorutil/CWideString.h"
#include "grfxengine/DrawStyle.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/ImageCache.h"
#include "grfxengine/ImageRef.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/LabelGrid.h"
#include "map/LinkCache.h"
#include "map/MapContext.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "map/MapView.h"
#include "map/NetworkDrawer.h"

namespace {

constexpr int32_t kSolidLine = 1;
constexpr int32_t kOpaque = 255;
constexpr int32_t kLevelMin = 1, kLevelMax = 12;

// The named style, or the default entry when the sheet has none of that name.
void SelectNamed(MapContext* context, const char* name) {
    context->SelectStyle(context->FindStyleIndex(name), nullptr);
}

// The right and bottom edges are outside, so an empty rectangle contains no point; a button that
// was never measured therefore cannot be hit.
bool Inside(const Rect& r, RectPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

// ---- images ----

ImageRef* DrawerImages::FindImage(const char* name) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return nullptr;
    CWideString wide;
    wide.AssignNarrow(name);
    return cache->GetImage(wide.GetBuffer());
}

bool DrawerImages::ImageSize(const char* name, int32_t* width, int32_t* height) {
    ImageCache* cache = GrfxEngineModule::Instance().GetImageCache();
    if (cache == nullptr) return false;
    CWideString wide;
    wide.AssignNarrow(name);
    // The -1 values make a size the cache left unfilled count as a failure. The caller's width and
    // height are written only on success.
    int16_t size[2] = {-1, -1};
    if (!cache->GetImageSize(wide.GetBuffer(), size) || size[0] < 0 || size[1] < 0) return false;
    *width = size[0];
    *height = size[1];
    return true;
}

// ---- the cross hairs ----

PickStopDrawer::PickStopDrawer() = default;

int32_t PickStopDrawer::ScaleX(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager ? manager->ScaleX(length) : length;
}

void PickStopDrawer::Place() {
    if (!m_scaled) {
        // Scaled once the display is there (the drawer is made before the view's surfaces).
        m_margin = ScaleX(kEdgeMargin);
        m_step = ScaleX(kStep);
        m_scaled = true;
    }
    // Both coordinates must be set for the cursor to count as placed; if either one is missing,
    // both are computed again. Once placed, the cursor stays where it is even when the view
    // changes size.
    if (m_x != kNotPlaced && m_y != kNotPlaced) return;
    MapView* view = GetView();
    if (view == nullptr) return;
    const Rect& screen = view->ScreenRect();
    const RectPoint origin = view->ScreenOrigin();
    m_x = (origin.x + (screen.right - screen.left)) / 2;
    m_y = (origin.y + (screen.bottom - screen.top)) / 2;
}

int PickStopDrawer::Draw(MapContext* context) {
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    ImageRef* image = FindImage(kImageName);
    if (image == nullptr) return 0;
    // Comes after the image check, so without an image a draw does not place the cursor;
    // MoveCursor places it by itself.
    Place();
    if (m_x == kNotPlaced || m_y == kNotPlaced) return 0;
    const Rect& screen = view->ScreenRect();
    const RectPoint origin = view->ScreenOrigin();
    const int32_t w = screen.right - screen.left, h = screen.bottom - screen.top;
    // The image is centred on the cursor: one 32 pixels wide with the cursor at x 400 starts at
    // 384.
    context->DrawImage(Point{m_x - image->width / 2, m_y - image->height / 2}, image, 0, 0);
    SelectNamed(context, kStyleName);
    const Point across[2] = {{origin.x, m_y}, {origin.x + w, m_y}};
    const Point down[2] = {{m_x, origin.y}, {m_x, origin.y + h}};
    context->DrawPolyline(across, 2, false);
    context->DrawPolyline(down, 2, false);
    return 0;
}

int PickStopDrawer::MoveCursor(int32_t direction, uint8_t* atEdge) {
    MapView* view = GetView();
    Place();
    if (view == nullptr || m_x == kNotPlaced || m_y == kNotPlaced) return 0;
    const Rect& screen = view->ScreenRect();
    const RectPoint origin = view->ScreenOrigin();
    const int32_t left = origin.x, right = origin.x + (screen.right - screen.left);
    const int32_t top = origin.y, bottom = origin.y + (screen.bottom - screen.top);
    bool edge = false;
    // Keeps a coordinate at least the margin away from both ends and notes when it had to. With
    // the left end at 0, margin 30 and step 8, a step left from 34 gives 26, which becomes 30 and
    // reports the edge; from 38 it lands on 30 exactly and reports nothing.
    auto hold = [&](int32_t value, int32_t low, int32_t high) {
        if (value < low + m_margin) {
            edge = true;
            return low + m_margin;
        }
        if (value > high - m_margin) {
            edge = true;
            return high - m_margin;
        }
        return value;
    };
    switch (direction) {
    case kUp:
        m_y = hold(m_y - m_step, top, bottom);
        break;
    case kDown:
        m_y = hold(m_y + m_step, top, bottom);
        break;
    case kRight:
        m_x = hold(m_x + m_step, left, right);
        break;
    case kLeft:
        m_x = hold(m_x - m_step, left, right);
        break;
    // An unknown direction leaves before the edge report, so the caller's flag stays as it was.
    default:
        return 0;
    }
    // The flag is only ever raised here, never cleared, so the caller has to zero it before the
    // call.
    if (edge && atEdge) *atEdge = 1;
    return 0;
}

// ---- the rotate button ----

int RotateButtonDrawer::PrepareDraw(MapContext* context) {
    MapView* view = GetView();
    int32_t w = 0, h = 0;
    // When the size is not available the rectangle of an earlier frame stays in force. In a view
    // 480 wide, an image 60 wide gets left 240 - 30 = 210 and right 270.
    if (view != nullptr && ImageSize(kImageName, &w, &h)) {
        const Rect& screen = view->ScreenRect();
        const int32_t width = screen.right - screen.left;
        // The view's own rectangle: the map pass draws relative to it.
        m_button.left = width / 2 - w / 2;
        m_button.top = kTopGap;
        m_button.right = m_button.left + w;
        m_button.bottom = m_button.top + h;
    }
    return MapDrawer::PrepareDraw(context);
}

int RotateButtonDrawer::Draw(MapContext* context) {
    if (context == nullptr) return 0;
    ImageRef* image = FindImage(kImageName);
    if (image == nullptr) return 0;
    SelectNamed(context, kStyleName);
    // Uses the rectangle from PrepareDraw, so that call has to come first in the frame for the
    // image and the tap area to match the view's present size.
    context->DrawImage(Point{m_button.left, m_button.top}, image, 0, 0);
    return 0;
}

int RotateButtonDrawer::HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) {
    // The mask lets a caller ask for certain kinds only; without this button's bit a point on the
    // image is no hit and the hit record is left untouched.
    if (hit == nullptr || (kindMask & kHitKind) == 0 || !Inside(m_button, point)) return 0;
    hit->words[0] = kHitKind;
    return int(kHitKind);
}

// ---- highlighted links ----

void LinkHighlightDrawer::OnStylesChanged() {
    // Indexes belong to the old sheet, so the next draw has to look the name up again.
    m_styleRead = false;
    MapDrawer::OnStylesChanged();
}

LinkCache* LinkHighlightDrawer::Cache() {
    MapDrawer* root = GetRoot();
    auto* network = root ? dynamic_cast<NetworkDrawer*>(root->FindChild(NetworkDrawer::kName)) : nullptr;
    // The network drawer's own cache comes first, because the screen points used in Draw have to
    // be those laid out for this map's frame. The module's cache is the fallback when there is no
    // such drawer or it has no cache.
    return network && network->Cache() ? network->Cache() : Map_GetLinkCache();
}

int32_t LinkHighlightDrawer::RoadPen(MapContext* context, int32_t roadClass, int32_t level) {
    return context->GetLayerWidth(roadClass, level);
}

// The links are first painted opaque white on a black scratch surface, and that surface then
// serves as the mask for a single fill of the target. Links that overlap or meet are therefore
// blended once, where drawing each one translucent would darken the joints.
int LinkHighlightDrawer::Draw(MapContext* context) {
    m_drawn = 0;
    MapView* view = GetView();
    if (context == nullptr || view == nullptr) return 0;
    if (!m_styleRead) {
        // A negative index is remembered as well, so a sheet without the style costs one lookup
        // and not one per frame.
        m_style = StyleIndexOf(view, kStyleName);
        m_styleRead = true;
    }
    if (m_style < 0 || m_links.Count() == 0) return 0;
    Surface* target = context->Target();
    LinkCache* cache = Cache();
    if (target == nullptr || cache == nullptr || !context->PrepareScratchSurface(false)) return 0;
    Surface* scratch = context->Scratch();
    scratch->FillRectColor(nullptr, kBlack, 0, nullptr);
    // Sends the drawing below to the scratch. The loop leaves only by continue or break, so
    // PopTarget is reached in every case.
    context->PushTarget(scratch);
    const int32_t level = std::clamp(view->ZoomLevel(), kLevelMin, kLevelMax);
    CDynArray<Point> screen;
    for (uint32_t i = 0; i < m_links.Count(); ++i) {
        const LinkHighlightRef& ref = m_links[i];
        const LinkCacheGrid* grid = cache->FindEntry(ref.gridId);
        // A reference holds only a grid id and an index, so the grid may have left the cache or
        // hold fewer links by now; such a reference is skipped but stays in the list.
        if (grid == nullptr || ref.link >= grid->links.Count()) continue;
        const CachedLink& link = grid->links[ref.link];
        // Widened to 64 bits so that first + count cannot wrap and slip past the range check.
        const int64_t first = link.firstScreen, count = link.screenCount;
        // Only what this frame laid out on the screen can be drawn.
        if (!link.visible || count < 2 || first < 0 || first + count > int64_t(grid->screenPoints.Count()))
            continue;
        const int32_t pen = RoadPen(context, link.roadClass, level);
        if (pen <= 0) continue;
        // If the point buffer cannot grow, the loop stops, but the links already in the mask are
        // still blended.
        if (!screen.SetCount(uint32_t(count))) break;
        for (int64_t p = 0; p < count; ++p) {
            const GeoPoint s = grid->screenPoints[uint32_t(first + p)];
            screen[uint32_t(p)] = Point{s.x, s.y};
        }
        DrawStyle white{};
        // A road pen of 5 gives 9 and one of 6 gives 12; a pen of 64 would give 128 and is held at
        // 127 before the conversion to the field's type.
        white.lineWidth = decltype(white.lineWidth)(std::min(HighlightWidth(pen), 127));
        white.lineKind = kSolidLine;
        white.lineColour = kWhite;
        white.fillColour = kWhite;
        white.fillKind = 1;
        white.alpha = kOpaque;
        context->PushStyle(white);
        context->DrawPolyline(screen.Data(), int32_t(count), false);
        context->PopStyle();
        ++m_drawn;
    }
    context->PopTarget();
    DrawStyle look{};
    // With no link in the mask the fill is skipped. The colour and alpha come from the sheet's
    // style, while the white used above only marks coverage.
    if (m_drawn > 0 && context->GetStyle(m_style, &look)) {
        const int32_t alpha = GraphicsContext::IsTranslucent(look.alpha) ? look.alpha : kOpaque;
        const Point at{0, 0};
        target->MaskFillColor(nullptr, look.lineColour, alpha < kOpaque ? kSurfaceUseAlpha : 0, &alpha,
                              scratch, &at);
    }
    // The scratch goes back to its key colour for the translucent primitives that share it.
    context->ClearScratch();
    return 0;
}

// ---- the location being sent ----

int SendLocationDrawer::Draw(MapContext* context) {
    // Only both coordinates at zero mean that no point is set; a point on the equator or on the
    // prime meridian is still drawn.
    if (context == nullptr || (m_point.x == 0 && m_point.y == 0)) return 0;
    ImageRef* image = FindImage(kImageName);
    if (image == nullptr) return 0;
    // The anchor is state of the shared context, so it is put back after the image for whatever
    // draws next.
    const int32_t anchor = context->LabelAnchor();
    context->SetLabelAnchor(0); // centred
    SelectNamed(context, kStyleName);
    context->DrawImageAtWorld(m_point, image, Rect{0, 0, image->width, image->height});
    context->SetLabelAnchor(anchor);
    return 0;
}

// ---- the label grid overlay ----

void CollisionDrawer::OnStylesChanged() {
    m_styleRead = false;
    MapDrawer::OnStylesChanged();
}

int CollisionDrawer::Draw(MapContext* context) {
    m_marked = 0;
    MapView* view = GetView();
    LabelGrid* grid = GetLabelGrid();
    if (context == nullptr || view == nullptr || grid == nullptr || !grid->HasBits()) return 0;
    if (!m_styleRead) {
        m_style = StyleIndexOf(view, kStyleName);
        m_styleRead = true;
    }
    DrawStyle look{};
    // Falls back to the context's current style when no entry can be read, so the fields not
    // overwritten below still hold usable values.
    if (!context->GetStyle(m_style >= 0 ? m_style : -1, &look)) look = context->Style();
    look.lineColour = kFirstColour;
    look.fillColour = kSecondColour;
    look.alpha = kOpaque;
    context->SelectStyle(-1, &look);
    Surface* target = context->Target();
    if (target == nullptr) return 0;
    const int32_t tw = target->GetWidth(), th = target->GetHeight();
    const int32_t w = grid->Width(), h = grid->Height();
    for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column) {
            // Going along a row asks for consecutive cells, which the grid answers from its cached
            // bit position. HasBits was checked above, so a set answer means a marked cell and not
            // a missing array.
            if (!grid->TestCell(row * w + column)) continue;
            const int32_t x = grid->OriginX() + column, y = grid->OriginY() + row;
            // Cells are relative to the grid's origin and the target may be smaller than the grid,
            // so each pixel is checked before it is written. Skipped ones are not counted.
            if (x < 0 || y < 0 || x >= tw || y >= th) continue;
            target->SetPixel(x, y, kSecondColour);
            ++m_marked;
        }
    return 0;
}

// ---- by map id ----

int MapControl_ClearLinkHighlight(MapModule& module, int32_t mapId) {
    MapDrawer* drawer = nullptr;
    const int code = MapControl_GetDrawer(module, mapId, LinkHighlightDrawer::kName, &drawer);
    if (code != 0) return code;
    auto* links = dynamic_cast<LinkHighlightDrawer*>(drawer);
    // A drawer found under that name but of another type is reported as not found.
    if (links == nullptr) return kMapErrorNotFound;
    links->Clear();
    return 0;
}

int Map_ClearLinkHighlight(int32_t mapId) {
    return MapControl_ClearLinkHighlight(MapModule::Instance(), mapId);
}

float MapControl_GetPanFraction(MapModule& module) {
    PanSettings* pan = module.GetPanSettings();
    // Without pan settings the fraction is 0, so a caller that scales its step by it does not
    // move.
    return pan ? float(pan->GetPanFraction()) : 0.0f;
}

float Map_GetPanFraction() {
    return MapControl_GetPanFraction(MapModule::Instance());
}
