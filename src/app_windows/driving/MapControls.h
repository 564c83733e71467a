// The driving and map screens' controls of the main map (the hub's current map): zoom, pan, rotation,
// the 3D pitch and convergence, and the tool tip at a widget. The pitch controls also move the
// navigation screen controller between its flat (1) and three-dimensional (4) views.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;

// The pitch and convergence limits and the steps of the controls.
constexpr double kPitchFloor = 0.03125;
constexpr double kPitchCeiling = 128.0;
constexpr double kConvergenceFloor = 0.03125;
constexpr double kConvergenceCeiling = 32.0;
constexpr double kPitchStepUp = 0.7071085623775818;
constexpr double kPitchStepDown = 1.41421;
constexpr double kRotateStepDegrees = 10.0;
constexpr double kZoomInFactor = 0.5;
constexpr double kZoomOutFactor = 2.0;
// The pan step while the maps draw through OpenGL ES.
constexpr double kOpenGLPanFraction = 0.05;

// What the controls act through. The program's answers are the map module's and guidance's calls on
// the hub's current map; tests install recording ones (SetMapControlOps).
class MapControlOps {
public:
    virtual ~MapControlOps() = default;
    // The main map's id; 0 or less: none.
    virtual int32_t MainMapId();
    virtual bool Is3D(int32_t id);
    virtual bool Pitch(int32_t id, double* pitch);
    virtual void SetPitch(int32_t id, double pitch);
    virtual bool Convergence(int32_t id, double* convergence);
    virtual void SetConvergence(int32_t id, double convergence);
    virtual void Zoom(int32_t id, double factor);
    // The GPS manager's 3D zoom level moved by the step (nothing without one).
    virtual void StepZoomLevel(int32_t step);
    virtual bool Heading(int32_t id, double* heading);
    virtual void SetHeading(int32_t id, double heading);
    virtual void SetDragged(int32_t id, bool dragged);
    virtual void Pan(int32_t id, uint32_t directions, float fraction);
    // The map's pan fraction (Map_GetPanFraction: "Features\PanPercent" / 100, 0 while unset).
    virtual float PanFraction();
    virtual bool UsesOpenGL();
    virtual void ShowToolTip(int32_t id, int32_t x, int32_t y, const char* text);
};
void SetMapControlOps(MapControlOps* ops);
MapControlOps& GetMapControlOps();

// Below 1 zooms in, above 1 out; in 3D the GPS manager's zoom level steps instead.
void ZoomMainMap(double factor);
void PanMainMap(uint32_t directions);
// The text (empty for none) at the centre of the widget's screen rectangle.
void ShowWidgetTooltip(QorWidget* widget, const char* text);

namespace NavDlgView {
void PerspectiveUp();
void PerspectiveDown();
void ChangeConvergence(double factor, QorWidget* source);
} // namespace NavDlgView

int32_t MapZoomIn(QorWidget* source, QorWidget* dialog);
int32_t MapZoomOut(QorWidget* source, QorWidget* dialog);
int32_t MapRotate(QorWidget* source, QorWidget* dialog);
int32_t MapPowerToysPerspectiveUp(QorWidget* source, QorWidget* dialog);
int32_t MapPowerToysPerspectiveDown(QorWidget* source, QorWidget* dialog);
int32_t MapPowerToysConvergenceUp(QorWidget* source, QorWidget* dialog);
int32_t MapPowerToysConvergenceDown(QorWidget* source, QorWidget* dialog);

class GuiRoot;
// The controls' names bound in the root's table.
void BindMapControlHandlers(GuiRoot* root);
