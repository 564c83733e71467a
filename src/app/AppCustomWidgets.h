// The application's own widget types, made when a UI document names them (the framework's event 8 with
// the type name): the turn arrow, the lane assist, the route shield, the scale of miles and the
// flow-traffic status. Their drawing and input belong to the driving screens; here they are built with
// their kind and state bits. "mapwidget" and "compass" are the map screens' (the screen widget maker
// the program installs); without that maker they fall through to the framework's report, as every
// unknown type does.
//
// The route shields of a list come and go with every sign, so they live in blocks of the widget block
// pool instead of the program heap; the pool's release hook in the widget framework gives their blocks
// back wherever the framework deletes them.
//
// User-interface thread only (the framework builds and deletes widgets there).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/Rect.h"
#include "grfxengine/GraphicsContext.h"
#include "grid/RouteNumRecord.h"
#include "widgets/QorWidget.h"

class CBlockPool;
struct ImageRef;
struct RouteShieldList;

class TurnView;

// What the guidance widgets draw, in target pixels (the widget's origin already added). The widgets
// paint through the context's own drawings; tests put a recorder in its place.
class GuidanceCanvas {
public:
    virtual ~GuidanceCanvas() = default;
    virtual void TurnArrow(const Rect& rect, int32_t code, int32_t variant) = 0;
    virtual void Roundabout(const Rect& rect, int32_t code, bool clockwise) = 0;
    virtual void LaneArrow(const Rect& rect, uint32_t arrows, bool highlight) = 0;
    // The style of that name (none: -1).
    virtual void SelectStyle(const char* name) = 0;
    virtual void Line(const Point& from, const Point& to) = 0;
    // A text in a band, placed by the text call's anchor bits.
    virtual void Text(const ShortRect& band, const CWideString& text, uint32_t placement) = 0;
};

// The next maneuver's arrow: its icon index picks a turn arrow, a roundabout or (8-10) the ordinary
// icon frame; above 32 nothing.
class TurnArrowWidget final : public QorWidget {
public:
    static constexpr int32_t kLastPicture = 32;
    explicit TurnArrowWidget(const CWideString& declPath);
    void Draw(GuiDrawContext* context) override;
    // The arrow of the icon index in rect; false for the indexes the ordinary painting shows and
    // those that show nothing.
    static bool PaintArrow(GuidanceCanvas& canvas, const Rect& rect, int32_t index);
};

// The lanes of the junction ahead from the turn view: every lane's arrows, those to take highlighted,
// with the dividers between them. Without lanes nothing at all is drawn.
class LaneAssistWidget final : public QorWidget {
public:
    static constexpr int32_t kMargin = 5; // base-layout pixels above and below the arrows
    explicit LaneAssistWidget(const CWideString& declPath);
    void Draw(GuiDrawContext* context) override;
    // The strip in the rectangle (target pixels); margin in pixels. False when there are no lanes.
    static bool PaintLanes(GuidanceCanvas& canvas, const Rect& strip, int32_t margin, const TurnView& view);
    // Where the strip finds the turn view (null: guidance's own).
    static void SetTurnViewSource(TurnView* (*source)());
};

// The map's scale: a bar of a round length no longer than nine tenths of the widget, "0" under its
// left end, the length under its right end and the unit between.
class ScaleOfMilesWidget final : public QorWidget {
public:
    static constexpr double kMaxLengthShare = 0.9;
    static constexpr double kMilesPerUnit = 6.0e-05 * 1.1507794488636365;
    static constexpr double kKilometresPerMile = 1.609344;
    static constexpr double kNoView = -1007.0;
    static constexpr double kNoMap = -1.0;

    explicit ScaleOfMilesWidget(const CWideString& declPath);
    void Draw(GuiDrawContext* context) override;
    // The bar and its texts for the widget at box (target pixels) at unitsPerPixel map units; with no
    // positive length nothing is drawn and the unit text stays as it was.
    void PaintScale(GuidanceCanvas& canvas, const Rect& box, double unitsPerPixel, bool kilometres);
    int32_t ScaleLength() const { return m_scaleLength; }
    int32_t ScaleValue() const { return m_scaleValue; }
    const CWideString& UnitText() const { return m_unitText; }

private:
    int32_t m_scaleLength = 0;
    int32_t m_scaleValue = 0;
    CWideString m_unitText;
};

// The flow-traffic status line of the map screens: "flowtrafficloading" while the service loads (at
// any zoom), "flowtrafficzoommore" while the current map shows more than 10000 miles across, else
// nothing at all is drawn.
class FlowTrafficStatusWidget final : public QorWidget {
public:
    static constexpr double kMilesPerMicroDegree = 6.904676693181817e-05;
    static constexpr double kZoomMoreMiles = 10000.0;

    explicit FlowTrafficStatusWidget(const CWideString& declPath);
    void Draw(GuiDrawContext* context) override;
    // The "text" key the line shows (null: none) for the service's state and the current map's visible
    // world rectangle (none without a map or view).
    static const char16_t* StatusKey(bool loading, const Rect* visible);
    // Whether the flow-traffic service is loading (the application installs its busy state; none: never).
    static void SetLoadingSource(bool (*loading)());
};

// A label that shows the shields of one road: the list it shows and the one it is about to show start
// empty; its picture handle comes from the image cache's handle pool (none when that pool is full).
// It paints one shield, its route record (both words 0 at first) with its style (the record's
// jurisdiction), centred in the widget through the map's shield drawing.
class RouteShieldWidget final : public QorLabel {
public:
    explicit RouteShieldWidget(const CWideString& declPath);
    ~RouteShieldWidget() override;
    void Draw(GuiDrawContext* context) override;
    const RouteShieldList* Shields() const { return m_shields; }
    const RouteShieldList* PendingShields() const { return m_pending; }
    ImageRef* Picture() const { return m_picture; }
    // The shield painted from now on; the caller redraws the widget.
    void SetShield(const RouteNumRecord& record, uint8_t style);
    const RouteNumRecord& ShieldRecord() const { return m_record; }
    uint8_t ShieldStyle() const { return m_style; }

private:
    RouteShieldList* m_shields = nullptr;
    RouteShieldList* m_pending = nullptr;
    ImageRef* m_picture = nullptr; // one reference
    RouteNumRecord m_record{{0, 0, 0, 0}, 0};
    uint8_t m_style = 0;
};

// The pool's block fits a route shield exactly, whatever the widget base's size on this build.
constexpr uint32_t kWidgetBlockAlign = 8;
constexpr uint32_t kWidgetBlockBytes =
    uint32_t((sizeof(RouteShieldWidget) + kWidgetBlockAlign - 1) / kWidgetBlockAlign * kWidgetBlockAlign);
static_assert(alignof(RouteShieldWidget) <= kWidgetBlockAlign, "pool blocks are 8-byte aligned");
constexpr uint32_t kWidgetBlockPage = 16384;

// The pool of custom widget blocks, made on first use (null without memory) together with its release
// hook in the framework.
CBlockPool* GetWidgetBlockPool();
// The UI end's step: the pool goes now, or with the last of its widgets when some still live (the
// dialogs are deleted after the shut-down step).
void DestroyWidgetBlockPool();
// Widgets of the pool alive now.
uint32_t WidgetBlocksInUse();

// The map screens' types ("mapwidget", "compass"), asked before the others: false for a type that is
// not theirs. The library of those screens installs it at start (the shell links no screen).
using ScreenWidgetMaker = bool (*)(const CWideString& type, const CWideString& declPath, QorWidget** out);
void SetScreenWidgetMaker(ScreenWidgetMaker maker);

// The factory case of event 8: false for a type that is not one of these; else true with the new widget
// in *out (null without memory).
bool CreateCustomWidget(const CWideString& type, const CWideString& declPath, QorWidget** out);
