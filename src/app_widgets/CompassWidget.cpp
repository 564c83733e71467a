/*
 * Draws a rose turned against the map's heading, then works out a bearing and shows it as an arrow
 * and as text in another widget under the same parent. PaintCompass takes the heading of the hub's
 * current map, so the rose waits until that map answers, and hands it to CompassBearing as one
 * possible source. Geometry stays in widget coordinates until the painter adds the context's
 * origin. With the GPS heading off, a single fixed arrow replaces all of this.
 */
#include "app_widgets/CompassWidget.h"

#include <cmath>

#include "app/AppHub.h"
#include "app_widgets/AppWidgetSources.h"
#include "dqorutil/CHeadingSensor.h"
#include "grfxengine/GraphicsContext.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/Surface.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "widgets/GuiDrawContext.h"
#include "widgets/UICfgDecl.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFullCircle = 360.0;
constexpr uint32_t kEventLeftDown = 46;
constexpr int32_t kShowCompassQibla = 2;
constexpr int32_t kLetterInset = 8;     // pixels from the rose's edge to the "N"
constexpr int32_t kLetterHalfWidth = 3; // half the line the "N" is drawn across
constexpr int32_t kArrowHeadLength = 8;
constexpr double kArrowHeadAngle = 10.0;
constexpr const char* kRoseStyle = "Compass";
constexpr const char* kArrowStyle = "compass_qibla";

CWideString Wide(const char16_t* text) {
    CWideString out;
    out.Assign(text);
    return out;
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundAway(double v) {
    return int32_t(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

double Normalised(double b) {
    while (b < 0.0)
        b += kFullCircle;
    while (b >= kFullCircle)
        b -= kFullCircle;
    return b;
}

// Lengths of the base layout, stretched with the display.
int32_t StretchedX(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr && manager->StretchAxis() != 0 ? manager->ScaleX(length) : length;
}
int32_t StretchedY(int32_t length) {
    CQorSurfaceMgr* manager = GetSurfaceMgr();
    return manager != nullptr && manager->StretchAxis() != 0 ? manager->ScaleY(length) : length;
}

// The program's painter: the context's style by name, lines and the filled triangle at the origin.
class ContextPainter final : public CompassPainter {
public:
    explicit ContextPainter(GuiDrawContext& context) : m_context(context) {}
    void SelectStyle(const char* name) override { m_context.SelectStyleByName(name); }
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
        const Point points[2] = {At(x0, y0), At(x1, y1)};
        m_context.DrawPolyline(points, 2, false);
    }
    void Triangle(const int32_t xs[3], const int32_t ys[3]) override {
        const Point points[3] = {At(xs[0], ys[0]), At(xs[1], ys[1]), At(xs[2], ys[2])};
        m_context.FillPolygon(points, 3, 0);
        m_context.DrawPolyline(points, 3, true);
    }
    void TextAlong(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* text) override {
        m_context.DrawTextAlongLine(At(x0, y0), At(x1, y1), text);
    }

private:
    Point At(int32_t x, int32_t y) const { return Point{x + m_context.origin.x, y + m_context.origin.y}; }
    GuiDrawContext& m_context;
};

} // namespace

// Y is subtracted because screen rows grow downwards: from (50, 50) at distance 10, angle 0 gives
// (50, 40) and angle 90 gives (60, 50).
void CompassPointAt(int32_t x, int32_t y, double d, double angle, int32_t* outX, int32_t* outY) {
    const double radians = angle * kPi / 180.0;
    *outX = x + RoundAway(d * std::sin(radians));
    *outY = y - RoundAway(d * std::cos(radians));
}

const char16_t* CompassPointName(double bearing) {
    // Rounding comes before the bounds, so 23.4 is still N while 23.5 becomes 24 and reads NE. The
    // bearing must already lie within one turn: -90 would pass the first test and read N.
    const int32_t n = RoundAway(bearing);
    if (n < 24 || n > 338) return u"N";
    if (n <= 68) return u"NE";
    if (n <= 113) return u"E";
    if (n <= 158) return u"SE";
    if (n <= 203) return u"S";
    if (n <= 248) return u"SW";
    if (n <= 293) return u"W";
    return u"NW";
}

// The qibla setting and the device heading are final choices: when one is selected but has no
// value, the result is false and no later source is tried. The fix's course, the followed map and
// the latest position do fall through in turn.
bool CompassBearing(AppWidgetSources& sources, double mapHeading, double* bearing) {
    if (sources.SettingInt("User Settings", "ShowCompass") == kShowCompassQibla)
        return sources.QiblaBearing(bearing);
    if (sources.UsesDeviceHeading()) {
        CHeadingSensor* sensor = sources.HeadingSensor();
        if (sensor == nullptr || !sensor->IsAvailable()) return false;
        *bearing = sensor->GetHeading();
        // *bearing has been written by now even if it holds the no-heading value, so callers must
        // go by the result.
        return *bearing != CHeadingSensor::kNoHeading;
    }
    if (sources.FixCourse(bearing)) return true;
    if (sources.MapHeadingFollowed()) {
        *bearing = Normalised(mapHeading);
        return true;
    }
    double heading = 0;
    if (sources.LatestPositionHeading(&heading)) {
        *bearing = Normalised(heading);
        return true;
    }
    return false;
}

CompassWidget::CompassWidget(const CWideString& declPath) : QorWidget(WidgetKind::kCompass, declPath) {
    UICfgDecl* decl = Decl();
    // The base reads "pendraw" too; the compass's default is off.
    RawState(WidgetState::kPenDraw, decl != nullptr && decl->GetInt(Wide(u"pendraw"), 0) == 1);
    m_useGpsHeading = decl == nullptr || decl->GetInt(Wide(u"usegpsheading"), 1) != 0;
}

int32_t CompassWidget::HandleEvent(const UIEvent& event) {
    AppWidgetSources& sources = GetAppWidgetSources();
    if (event.code == kEventLeftDown && sources.SettingInt("User Settings", "FeedbackSoundEnabled") != 0)
        sources.PlayFeedbackSound();
    return QorWidget::HandleEvent(event);
}

void CompassWidget::Draw(GuiDrawContext* context) {
    DrawBackground(context);
    if (context == nullptr) return;
    ContextPainter painter(*context);
    PaintCompass(painter);
}

// (x, y) is the tail. The head's two back corners are also measured from the tail, 8 unstretched
// pixels short of the tip and 10 degrees to either side, so the head widens with the arrow: at
// length 50 they sit 42 out, about 7 pixels off the shaft.
void CompassWidget::DrawArrow(CompassPainter& painter, int32_t x, int32_t y, double length, double angle) {
    painter.SelectStyle(kArrowStyle);
    int32_t tx = 0, ty = 0;
    CompassPointAt(x, y, length, angle, &tx, &ty);
    painter.Line(x, y, tx, ty);
    const double back = length - StretchedX(kArrowHeadLength);
    int32_t xs[3] = {tx, 0, 0}, ys[3] = {ty, 0, 0};
    CompassPointAt(x, y, back, angle + kArrowHeadAngle, &xs[1], &ys[1]);
    CompassPointAt(x, y, back, angle - kArrowHeadAngle, &xs[2], &ys[2]);
    painter.Triangle(xs, ys);
}

void CompassWidget::PaintCompass(CompassPainter& painter) {
    const ShortRect rect = GetRect();
    const int32_t width = std::abs(rect.right - rect.left);
    const int32_t height = std::abs(rect.bottom - rect.top);
    if (!m_useGpsHeading) {
        const int32_t r = width / 2 < height / 2 ? width / 2 : height / 2;
        const double radians = m_fixedDirection * kPi / 180.0;
        // The tail starts one radius behind the centre, so an arrow of two radii passes through
        // it: at 100 by 80 and 90 degrees, r is 40 and the arrow runs from (10, 40) to (90, 40).
        const int32_t x = width / 2 - int32_t(r * std::sin(radians));
        const int32_t y = height / 2 + int32_t(r * std::cos(radians));
        DrawArrow(painter, x, y, 2.0 * r, m_fixedDirection);
        return;
    }
    AppWidgetSources& sources = GetAppWidgetSources();
    AppHub* hub = PeekAppHub();
    double h = 0;
    if (hub == nullptr || !sources.MapHeading(hub->CurrentMapId(), &h)) return;
    // North turns opposite to the map: heading 90 gives 270, so the N spoke points left.
    const double a = kFullCircle - h;
    const int32_t r = width / 2;
    int32_t x = 0, y = 0;
    painter.SelectStyle(kRoseStyle);
    CompassPointAt(r, r, r, a, &x, &y);
    painter.Line(r, r, x, y);
    int32_t px = 0, py = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CompassPointAt(r, r, r - StretchedX(kLetterInset), a, &px, &py);
    const int32_t u = StretchedY(kLetterHalfWidth);
    // The letter's line crosses the spoke at right angles, so the N turns with the rose. With
    // heading 0, r 50 and no stretching it runs from (47, 8) to (53, 8).
    CompassPointAt(px, py, u, a + 270.0, &x0, &y0);
    CompassPointAt(px, py, u, a + 90.0, &x1, &y1);
    painter.TextAlong(x0, y0, x1, y1, "N");
    for (const double turn : {180.0, 90.0, 270.0}) {
        CompassPointAt(r, r, r, a + turn, &x, &y);
        painter.Line(r, r, x, y);
    }
    double b = 0;
    const bool valid = CompassBearing(sources, h, &b);
    QorWidget* parent = Parent();
    QorWidget* box = parent != nullptr ? parent->FindChild(Wide(u"HeadingNumberBox"), true) : nullptr;
    // Without the box there is no arrow either, though the rose is already drawn.
    if (box == nullptr) return;
    const bool shown = (box->State() & WidgetState::kVisible) != 0 &&
                       (box->Parent() == nullptr || box->Parent()->TestState(WidgetState::kVisible, true));
    if (valid && shown) {
        // The bearing counts from north, which the rose has turned by a. Adding the two makes a
        // bearing equal to the map's heading point straight up, as in 90 + 270 = 360.
        DrawArrow(painter, r, r, r, b + a);
        box->SetText(Wide(CompassPointName(b)));
    } else {
        // Emptying the box keeps an old compass point from standing once the bearing is lost.
        box->SetText(Wide(u""));
    }
}
