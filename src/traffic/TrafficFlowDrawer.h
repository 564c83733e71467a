// The map layer of flow traffic ("TrafficFlow", made by the Traffic module's drawer provider). Beside
// every road link of the visible grids whose "Link TravelTime" record carries flow it draws one band
// per direction of travel, coloured by congestion over an outline; a view larger than 3 by 3 miles
// shows instead the flow image the live service draws for the visible rectangle, asked for 500 ms
// after the view last changed. The layer also asks the flow-traffic service for the flow the view
// needs: the visible level-0 grids not asked for recently, nearest first, one quadtree cell a request.
//
// Threads: BeginDraw, PrepareDraw and Draw run on the thread that renders the view; the image timer's
// callback on the timer's thread; the service fills the pending image on its worker under the
// service lock, which PrepareDraw and the destructor take too. HitTest runs on the tapping thread and
// reads only grids.
#pragma once

#include <atomic>
#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/GeoMath.h"
#include "map/MapDrawer.h"

class CPeriodicTimer;
class FlowTrafficService;
struct ImageRef;

// What DescribeLink writes: the road's name (or "No Name") and its road class.
struct FlowLinkDescription {
    static constexpr uint32_t kNameChars = 80;
    char16_t name[kNameChars];
    uint8_t roadClass;
};

class TrafficFlowDrawer final : public MapDrawer {
public:
    static constexpr const char* kName = "TrafficFlow";
    static constexpr uint32_t kLayerBit = 0x40000000u;
    static constexpr uint32_t kHitKind = 0x10000000u;
    static constexpr double kMilesPerMicroDegree = 6.904676693181817e-05;
    static constexpr double kImageModeMiles = 3.0;
    static constexpr double kMaxRequestMiles = 400.0;
    static constexpr double kMaxImageMiles = 10000.0;
    static constexpr int32_t kGap = 2;
    static constexpr int32_t kNarrowWidth = 2;
    static constexpr int32_t kWideWidth = 4;
    static constexpr int32_t kMaxZoom = 12;
    static constexpr int32_t kMainRoadClasses = 3; // classes 0 to 3 get full bands
    static constexpr uint32_t kImageDelayMs = 500;
    static constexpr const char* kTimerName = "Timer_FlowTrafficImageRequestFunc";
    static constexpr int32_t kHitTolerance = 20;
    static constexpr int32_t kRotatedHitTolerance = 30;
    static constexpr uint32_t kMaxShapePoints = 1022;
    static constexpr int32_t kNoPosition = 5000;
    static constexpr uint8_t kFlowMark = 0xFF;
    static constexpr int32_t kNoTable = -1010;
    // The hit record's words.
    static constexpr uint32_t kHitGrid = 2, kHitLink = 3, kHitDistance = 4, kHitPosition = 5, kHitSegment = 6;

    // Null: the Traffic module's service.
    explicit TrafficFlowDrawer(FlowTrafficService* service = nullptr);
    ~TrafficFlowDrawer() override;

    int BeginDraw() override;
    void OnStylesChanged() override;
    int PrepareDraw(MapContext* context) override;
    int Draw(MapContext* context) override;
    int HitTest(RectPoint point, MapHitInfo* hit, uint32_t kindMask) override;
    void InitViewMask() override;

    // Releases the image on show (flow traffic stopped).
    void DropImages();
    // 0, or kNoTable without an out record.
    int DescribeLink(const MapHitInfo& hit, FlowLinkDescription* out);
    // What the image timer does: asks for the image of the visible rectangle.
    void RequestImage();
    void RequestVisibleFlow();

    int32_t LineWidth() const { return m_lineWidth.load(std::memory_order_acquire); }
    bool ImageMode() const { return m_imageMode.load(std::memory_order_acquire); }
    bool ShowsImage() const { return m_image != nullptr; }
    // Of the last frame: bands drawn in the fill pass, and the grids they were in.
    uint32_t BandsDrawn() const { return m_bands; }
    uint32_t GridsDrawn() const { return m_bandGrids; }
    const int32_t* RequestedArea() const { return m_requestedArea; }

    // ---- the rules, for the layer and its tests ----
    // a + (b - a) x zoom / 12 with a = 2 and b = 4 (a display without scaling).
    static int32_t LineWidthFor(int32_t zoom);
    // Both sides above 3 miles.
    static bool ImageModeFor(int32_t widthMicro, int32_t heightMicro);
    // 127 for level 0, 3 for level 1, 1 above (the grid level in the top two bits of the level value).
    static uint8_t FrcMaskFor(uint32_t levelValue);
    // A band's distance from the centre line: half the width (a quarter above class 3), plus half the gap.
    static int32_t OffsetFor(int32_t lineWidth, int32_t roadClass);
    // The pen of a band: the outline pass lineWidth + 2, the fill pass lineWidth with a congestion
    // value and 0 without; halved above class 3.
    static int32_t BandWidth(bool outline, int32_t lineWidth, int32_t roadClass, bool hasValue);
    // The two offset lines of a screen polyline (left-hand traffic swaps the sides); zero-length
    // segments are skipped, joints meet at the intersection of the offset segments (the mid-point when
    // parallel).
    static void OffsetLines(const GeoPoint* points, uint32_t count, int32_t offset, bool leftHand,
                            CDynArray<GeoPoint>& positive, CDynArray<GeoPoint>& negative);

private:
    void DrawBands(MapContext* context, bool outline);
    FlowTrafficService* Service();
    static void OnImageTimer(void* self);

    FlowTrafficService* m_service;
    Rect m_screenRect = {0, 0, 0, 0};
    Rect m_lastImageArea = {0, 0, 0, 0};
    int32_t m_outlineStyle = -1, m_noneStyle = -1, m_lightStyle = -1, m_heavyStyle = -1, m_closedStyle = -1;
    // Read by the image timer's thread too; the screen rectangle is copied under the service lock.
    std::atomic<int32_t> m_lineWidth{kNarrowWidth};
    CDynArray<GeoPoint> m_world{8};
    CDynArray<GeoPoint> m_shapePoints{8};
    CDynArray<GeoPoint> m_positiveLine{8};
    CDynArray<GeoPoint> m_negativeLine{8};
    std::atomic<bool> m_imageMode{true};
    CPeriodicTimer* m_imageTimer = nullptr;
    ImageRef* m_image = nullptr;
    // Filled by the service's worker under the service lock.
    ImageRef* m_pendingImage = nullptr;
    int32_t m_requestedArea[4] = {};
    int32_t m_pendingArea[4] = {};
    int32_t m_imageArea[4] = {};
    uint32_t m_bands = 0;
    uint32_t m_bandGrids = 0;
};
