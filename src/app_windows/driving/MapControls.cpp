/*
 * A control asks the installed MapControlOps for the main map's id, stops when there is none, then
 * reads one property of that map, limits the new value and writes it back. The default
 * MapControlOps methods hand the calls to the map module and to guidance, and a read that fails
 * leaves the map as it was. Handlers near the end wrap the controls for the GUI root's table. No
 * map values are kept between calls, so a press starts from what the map holds then.
 */
#include "app_windows/driving/MapControls.h"

#include <cmath>

#include "app/AppHub.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "dqorutil/WideLiteral.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "map/InteractionDrawers.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

// The map counts as flat up to this pitch.
constexpr double kFlatPitch = 0.001;

MapControlOps g_programOps;
MapControlOps* g_ops = nullptr;

bool MapModuleUp() {
    return MapModule::Instance().IsInitialised();
}

void Redraw(QorWidget* widget) {
    if (widget != nullptr) widget->SetState(WidgetState::kNeedsRedraw, true);
}

using wideliteral::Wide;

// The zoom comes first so that the redraw shows the new scale. Focus moves to the map only when
// the pressed button sits directly in a map widget; in another parent it leaves the focus where it
// was.
int32_t ZoomAndFocus(QorWidget* source, QorWidget* dialog, double factor) {
    ZoomMainMap(factor);
    Redraw(dialog);
    QorWidget* parent = source != nullptr ? source->Parent() : nullptr;
    if (parent != nullptr && parent->Kind() == WidgetKind::kMap)
        if (GuiRoot* root = GetGuiRoot()) root->SetFocusWidget(parent);
    return 0;
}

} // namespace

int32_t MapControlOps::MainMapId() {
    AppHub* hub = PeekAppHub();
    return hub != nullptr ? hub->CurrentMapId() : 0;
}
bool MapControlOps::Is3D(int32_t id) {
    return MapModuleUp() && Map_Is3D(id) == 1;
}
// Map_GetPerspective answers 0 for success, so true means that the pitch was filled in; the
// callers stop on false.
bool MapControlOps::Pitch(int32_t id, double* pitch) {
    return MapModuleUp() && Map_GetPerspective(id, pitch) == 0;
}
void MapControlOps::SetPitch(int32_t id, double pitch) {
    if (MapModuleUp()) Map_SetPerspective(id, pitch);
}
bool MapControlOps::Convergence(int32_t id, double* convergence) {
    return MapModuleUp() && Map_GetConvergence(id, convergence) == 0;
}
void MapControlOps::SetConvergence(int32_t id, double convergence) {
    if (MapModuleUp()) Map_SetConvergence(id, convergence);
}
void MapControlOps::Zoom(int32_t id, double factor) {
    if (MapModuleUp()) Map_Zoom(id, factor);
}
void MapControlOps::StepZoomLevel(int32_t step) {
    if (GpsManager* manager = Guidance_GetGpsManager()) manager->StepZoomLevel(step);
}
bool MapControlOps::Heading(int32_t id, double* heading) {
    return MapModuleUp() && Map_GetHeading(id, heading) == 0;
}
void MapControlOps::SetHeading(int32_t id, double heading) {
    if (MapModuleUp()) Map_SetHeading(id, heading);
}
void MapControlOps::SetDragged(int32_t id, bool dragged) {
    if (!MapModuleUp()) return;
    if (MapInstance* map = Map_AcquireInstance(id)) {
        map->SetDragged(dragged);
        map->Release();
    }
}
void MapControlOps::Pan(int32_t id, uint32_t directions, float fraction) {
    if (MapModuleUp()) Map_Pan(id, directions, fraction);
}
float MapControlOps::PanFraction() {
    return MapModuleUp() ? Map_GetPanFraction() : 0.0f;
}
bool MapControlOps::UsesOpenGL() {
    return Map_UsesOpenGL();
}
void MapControlOps::ShowToolTip(int32_t id, int32_t x, int32_t y, const char* text) {
    if (MapModuleUp()) Map_ShowToolTip(id, 1, x, y, text, nullptr, 0);
}

// The pointer is borrowed: the object must stay alive while installed, and null goes back to
// g_programOps.
void SetMapControlOps(MapControlOps* ops) {
    g_ops = ops;
}

MapControlOps& GetMapControlOps() {
    return g_ops != nullptr ? *g_ops : g_programOps;
}

void ZoomMainMap(double factor) {
    MapControlOps& ops = GetMapControlOps();
    const int32_t id = ops.MainMapId();
    if (id <= 0) return;
    // In 3D only the direction of the factor counts: 0.5 becomes a step of 1 and 2.0 a step of -1,
    // and 0.9 or 1.1 would give the same two steps.
    if (ops.Is3D(id)) {
        ops.StepZoomLevel(factor < 1.0 ? 1 : -1);
        return;
    }
    ops.Zoom(id, factor);
}

void PanMainMap(uint32_t directions) {
    MapControlOps& ops = GetMapControlOps();
    // With OpenGL the pan is a fixed twentieth. Otherwise it is the map's own fraction, which is 0
    // while the module is down and so ends the pan below.
    const double fraction = ops.UsesOpenGL() ? kOpenGLPanFraction : double(ops.PanFraction());
    const int32_t id = ops.MainMapId();
    // A fraction of 0 would still run the map's pan steps and redraw for nothing.
    if (id <= 0 || !(fraction > 0.0) || !std::isfinite(fraction)) return;
    ops.Pan(id, directions, float(fraction));
}

void ShowWidgetTooltip(QorWidget* widget, const char* text) {
    if (widget == nullptr) return;
    MapControlOps& ops = GetMapControlOps();
    const int32_t id = ops.MainMapId();
    if (id <= 0) return;
    const ShortRect r = widget->GetAbsoluteRect();
    const int32_t x = r.left + (r.right - r.left) / 2;
    const int32_t y = r.top + (r.bottom - r.top) / 2;
    ops.ShowToolTip(id, x, y, text != nullptr ? text : "");
}

namespace NavDlgView {

void PerspectiveUp() {
    MapControlOps& ops = GetMapControlOps();
    const int32_t id = ops.MainMapId();
    double pitch = 0.0;
    if (id <= 0 || !ops.Pitch(id, &pitch)) return;
    // Two presses halve the pitch: 1.0 goes to about 0.707 and then 0.5. From 0.04 the result is
    // about 0.028, under the 0.03125 floor, and the map goes flat instead.
    const double next = pitch * kPitchStepUp;
    if (!(next < kPitchFloor)) {
        ops.SetPitch(id, std::fmin(next, kPitchCeiling));
        return;
    }
    // The pitch is zeroed before the view switch, because the switch may make another map the main
    // one and leave this id behind.
    ops.SetPitch(id, 0.0);
    // The flat view: preference, "HybridView" 2, the previous state and view 1, applied.
    if (NavScreenController* controller = NavScreenController::Get())
        controller->SetViewMode(int32_t(NavViewState::Map2D));
}

void PerspectiveDown() {
    MapControlOps& ops = GetMapControlOps();
    int32_t id = ops.MainMapId();
    double pitch = 0.0;
    if (id <= 0 || !ops.Pitch(id, &pitch)) return;
    // A flat map's pitch of 0 stays 0 however often it is multiplied, so the branch under the
    // floor is what tilts it at all.
    double next = pitch * kPitchStepDown;
    if (next < kPitchFloor) {
        if (NavScreenController* controller = NavScreenController::Get())
            controller->SetViewMode(int32_t(NavViewState::Map3D));
        // The tilted view is a map of its own, opened at its section's perspective: the first step
        // from flat is the gentlest tilt, on that map.
        id = ops.MainMapId();
        if (id <= 0) return;
        next = kPitchFloor;
    } else if (next > kPitchCeiling) {
        next = kPitchCeiling;
    }
    ops.SetPitch(id, next);
}

void ChangeConvergence(double factor, QorWidget* source) {
    MapControlOps& ops = GetMapControlOps();
    const int32_t id = ops.MainMapId();
    double pitch = 0.0, convergence = 0.0;
    // Convergence is changed only on a tilted map. The negated test also stops a pitch that is not
    // a number.
    if (id <= 0 || !ops.Pitch(id, &pitch) || !(pitch > kFlatPitch)) return;
    if (!ops.Convergence(id, &convergence)) return;
    // Floor first, then ceiling: 30 times 1.41421 is about 42.4 and becomes 32, while 0.04 times
    // 0.7071 is about 0.028 and becomes 0.03125.
    const double next = std::fmin(std::fmax(convergence * factor, kConvergenceFloor), kConvergenceCeiling);
    ops.SetConvergence(id, next);
    Redraw(source);
}

} // namespace NavDlgView

int32_t MapZoomIn(QorWidget* source, QorWidget* dialog) {
    return ZoomAndFocus(source, dialog, kZoomInFactor);
}

int32_t MapZoomOut(QorWidget* source, QorWidget* dialog) {
    return ZoomAndFocus(source, dialog, kZoomOutFactor);
}

int32_t MapRotate(QorWidget* source, QorWidget*) {
    MapControlOps& ops = GetMapControlOps();
    const int32_t id = ops.MainMapId();
    if (id <= 0) return 0;
    // One handler serves both buttons and tells them apart by the source's name. From another
    // widget the step stays 0 and the heading is not written, though the map is still marked as
    // dragged.
    double step = 0.0;
    if (source != nullptr && source->Name().EqualsText(u"MapRotate_Right"))
        step = -kRotateStepDegrees;
    else if (source != nullptr && source->Name().EqualsText(u"MapRotate_Left"))
        step = kRotateStepDegrees;
    double heading = 0.0;
    if (step != 0.0 && ops.Heading(id, &heading)) {
        // The remainder keeps its sign, so a negative one needs a full turn added: 5 minus 10
        // gives -5 and then 355, while 355 plus 10 wraps to 5.
        heading = std::fmod(heading + step, 360.0);
        ops.SetHeading(id, heading < 0.0 ? heading + 360.0 : heading);
    }
    ops.SetDragged(id, true);
    // Peek is used so that rotating a map does not create the driving screen.
    if (NavDlg* screen = NavDlg::Peek()) Redraw(screen->Dialog());
    return 0;
}

int32_t MapPowerToysPerspectiveUp(QorWidget* source, QorWidget*) {
    NavDlgView::PerspectiveUp();
    Redraw(source);
    return 0;
}

int32_t MapPowerToysPerspectiveDown(QorWidget* source, QorWidget*) {
    NavDlgView::PerspectiveDown();
    Redraw(source);
    return 0;
}

int32_t MapPowerToysConvergenceUp(QorWidget* source, QorWidget*) {
    // The factor above 1 raises the convergence, although its name speaks of the pitch; the Down
    // handler takes the factor below 1.
    NavDlgView::ChangeConvergence(kPitchStepDown, source);
    return 0;
}

int32_t MapPowerToysConvergenceDown(QorWidget* source, QorWidget*) {
    NavDlgView::ChangeConvergence(kPitchStepUp, source);
    return 0;
}

void BindMapControlHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"MapZoomIn", &MapZoomIn},
        {u"MapZoomOut", &MapZoomOut},
        {u"MapRotate", &MapRotate},
        {u"MapPowerToysPerspectiveUp", &MapPowerToysPerspectiveUp},
        {u"MapPowerToysPerspectiveDown", &MapPowerToysPerspectiveDown},
        {u"MapPowerToysConvergenceUp", &MapPowerToysConvergenceUp},
        {u"MapPowerToysConvergenceDown", &MapPowerToysConvergenceDown},
    };
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
