// The compass of the driving screens ("compass"): a rose turned with the current map, the bearing the
// driver should see as an arrow over it and as a compass point in the "HeadingNumberBox" beside it; or,
// without the GPS heading, one arrow across the widget at a fixed direction.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "widgets/QorWidget.h"

class AppWidgetSources;

// What the compass draws with; the program's goes to the widget's graphics context, tests record.
class CompassPainter {
public:
    virtual ~CompassPainter() = default;
    virtual void SelectStyle(const char* name) = 0;
    virtual void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void Triangle(const int32_t xs[3], const int32_t ys[3]) = 0;
    virtual void TextAlong(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const char* text) = 0;
};

// The point at distance d and angle (degrees clockwise from screen up) from (x, y), rounded half away
// from zero.
void CompassPointAt(int32_t x, int32_t y, double d, double angle, int32_t* outX, int32_t* outY);
// "N", "NE", ... "NW" of a bearing in degrees.
const char16_t* CompassPointName(double bearing);
// The bearing the compass shows, by the first rule that applies; false for none.
bool CompassBearing(AppWidgetSources& sources, double mapHeading, double* bearing);

class CompassWidget final : public QorWidget {
public:
    static constexpr double kNoFixedDirection = 4294967295.0;

    explicit CompassWidget(const CWideString& declPath);

    int32_t HandleEvent(const UIEvent& event) override;
    void Draw(GuiDrawContext* context) override;
    // The compass's drawing without the base's background, through the painter.
    void PaintCompass(CompassPainter& painter);

    bool UsesGpsHeading() const { return m_useGpsHeading; }
    void SetUseGpsHeading(bool on) { m_useGpsHeading = on; }
    double FixedDirection() const { return m_fixedDirection; }
    void SetFixedDirection(double degrees) { m_fixedDirection = degrees; }

private:
    void DrawArrow(CompassPainter& painter, int32_t x, int32_t y, double length, double angle);

    bool m_useGpsHeading = true;
    double m_fixedDirection = kNoFixedDirection;
};
