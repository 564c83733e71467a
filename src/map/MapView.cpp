// The view object: its settings, its events and the questions the drawers ask of it.
#include "map/MapView.h"

#include <cmath>

#include "dqorutil/Rounding.h"
#include "grfxengine/StyleSheet.h"
#include "grfxengine/Surface.h"
#include "map/MapContext.h"
#include "map/MapDrawer.h"
#include "map/MapFixedPoint.h"

namespace {

constexpr uint32_t kListenedEvents[] = {kMapEventRouteCalculated, kMapEventLanguageChanged};
constexpr double kMicroDegreesPerDegree = 1e6;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int32_t kSpanFactor = 50;

// A deceleration of the settings (at 96 dpi) on this display; 0 falls back, a positive one turns
// negative.
int32_t ThrowDeceleration(int32_t setting, int32_t dpi, int32_t fallback) {
    const int32_t scaled = mapfp::Sat32(int64_t(setting) * dpi / MapView::kReferenceDpi);
    if (scaled == 0) return fallback;
    return scaled > 0 ? -scaled : scaled;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

MapView::MapView() : MapView(MapViewSettings::FromConfigStore()) {}

MapView::MapView(const MapViewSettings& settings) : CEventListener(kListenedEvents, 2) {
    ApplySettings(settings);
    SetHeading(0.0);
    Subscribe();
}

MapView::~MapView() {
    // First, so that no event from another thread reaches the tree while it goes.
    Unsubscribe();
    if (!m_styleName.IsEmpty()) {
        if (m_styleIndex) m_styleIndex->Release();
        if (m_styleTable) m_styleTable->Release();
    }
    m_styleIndex = nullptr;
    m_styleTable = nullptr;
    if (m_rootDrawer) m_rootDrawer->Release();
    m_rootDrawer = nullptr;
    m_spriteDrawers.SetCount(0);
    // The view's own reference; a context someone still holds loses its view and its target.
    if (MapContext* context = m_context) {
        ReleaseContext(context);
        if (m_context) {
            m_context->SetView(nullptr);
            m_context->PopTarget();
        }
    }
    delete m_backSurface;
    if (m_ownsFrontSurface) delete m_frontSurface;
    m_backSurface = m_frontSurface = nullptr;
}

void MapView::ApplySettings(const MapViewSettings& settings) {
    // A smallest extent of 0 would let a view shrink to nothing and divide by its size.
    m_minExtent = settings.minProjDiff < 1 ? kDefaultMinExtent : settings.minProjDiff;
    m_drawFlags = settings.drawOneWays == 0 ? kAllDrawFlags & ~kOneWayDrawFlag : kAllDrawFlags;
    for (uint32_t i = 0; i < kMapDensityLevelCount; ++i)
        m_densityLevels[i] = uint8_t(settings.densityLevels[i]);
    m_zoomThresholds[0] = 0;
    for (uint32_t level = 1; level <= kMapZoomLevelCount; ++level)
        m_zoomThresholds[level] = settings.zoomThresholds[level];
    m_dpi = settings.dpi;
    m_throwDecel2D = ThrowDeceleration(settings.mapAccel2d, settings.dpi, kFallbackThrowDecel2D);
    m_throwDecel3D = ThrowDeceleration(settings.mapAccel3d, settings.dpi, kFallbackThrowDecel3D);
}

int32_t MapView::OnEvent(uint32_t id, CEventPayload*) {
    if (id != kMapEventRouteCalculated && id != kMapEventLanguageChanged) return 0;
    // The grids are worked out again at the next draw, since what they hold may have changed.
    if (m_rootDrawer) m_rootDrawer->OnNotify(int32_t(id), 0);
    m_visibleGrids.SetCount(0);
    m_gridOptionsRead = false;
    if (id == kMapEventLanguageChanged) m_redraw = true;
    return 0;
}

int MapView::IsDetailedZoom() const {
    return m_zoomLevel > kDetailedZoomLevel || Is3D();
}

int MapView::AllowsDetail() const {
    return m_zoomLevel > kDetailZoomLevel || Is3D() || m_lastDrawMs <= kSlowDrawMs;
}

int32_t MapView::ViewSpanMiles50() const {
    const int32_t wholeDegrees = m_center.y / int32_t(kMicroDegreesPerDegree);
    const double widthMiles =
        m_extentWidth * std::fabs(std::cos(wholeDegrees * kRadiansPerDegree)) * kMilesPerMicroDegree;
    const double heightMiles = m_extentHeight * kMilesPerMicroDegree;
    return TruncateToInt((widthMiles < heightMiles ? widthMiles : heightMiles) * kSpanFactor);
}

bool MapView::NeedsFullDraw(bool force) const {
    return force || m_redraw || !SameRect(m_visibleRect, m_lastDrawnRect) ||
           std::fabs(m_lastDrawnHeading - m_heading) >= kHeadingRedraw;
}

void MapView::FullDrawDone(int32_t milliseconds) {
    m_redraw = false;
    m_lastDrawnRect = m_visibleRect;
    m_lastDrawnHeading = m_heading;
    m_lastDrawMs = milliseconds;
}
