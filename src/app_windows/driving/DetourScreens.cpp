/*
 * Runs the detour menu and its preview: entries are enabled from the state of guidance, detours
 * are started and ended by the navigation screen controller, and the changed route is drawn and
 * framed on the map. BindDetourHandlers registers the handlers by name. DetourStart asks for the
 * detour before it opens the preview popup, because the preview reads the box and the added
 * distance and minutes that the detour left behind. The avoid page ends in the same preview code,
 * so both pages frame the route alike.
 */
#include "app_windows/driving/DetourScreens.h"

#include <cmath>
#include <cstdio>

#include "app_windows/driving/AvoidControls.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/MenuPages.h"
#include "dqorutil/WideLiteral.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using wideliteral::Wide;
using widgetlookup::Child;

constexpr int32_t kNoDetour = -1;
// Guidance mode 0 drives the route; any other previews it (planned on the map, or a straight line).
constexpr int32_t kDrivingMode = 0;
// The detour's texts fit the widget's record of 63 characters.
constexpr size_t kInfoChars = 64;
constexpr double kThousandths = 0.001;
constexpr int32_t kDistancePrecision = 1;
// Minutes beyond this read as many; the text stays short however long the detour.
constexpr double kDistanceLimit = 1e7;

const char16_t* const kDetourPreview = u"detour_preview";

// A menu entry found through the look-up that answers with the page itself when the entry is missing.
QorWidget* Entry(QorWidget* page, const char16_t* name) {
    return page != nullptr ? page->GetChildByName(Wide(name), true) : nullptr;
}

void Disable(QorWidget* widget, bool disabled) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, disabled);
}

// With no controller nothing counts as offered, which keeps "AllowRouteParts" disabled.
bool DetourOffered() {
    NavScreenController* controller = NavScreenController::Peek();
    return controller != nullptr && controller->Services().detourOffered;
}

} // namespace

CWideString DetourInfoText(int32_t distance, int32_t minutes) {
    char text[kInfoChars * 2] = {};
    const double d = double(distance) * kThousandths;
    int used = 0;
    if (!(d >= 1.0))
        used = std::snprintf(text, kInfoChars, "<1");
    else
        used = std::snprintf(text, kInfoChars, "+%.*lf", kDistancePrecision, std::fmin(d, kDistanceLimit));
    // snprintf answers with a negative number on failure; taken as 0 it keeps the start and the
    // remaining size of the second write inside the buffer.
    if (used < 0) used = 0;
    char minutesText[24] = {};
    if (minutes < 1)
        std::snprintf(minutesText, sizeof minutesText, "<1");
    else
        std::snprintf(minutesText, sizeof minutesText, "+%d", int(minutes));
    std::snprintf(text + used, sizeof text - size_t(used), " <<DistUnit:A>> / %s %s", minutesText,
                  minutes > 1 ? "mins" : "min");
    CWideString wide;
    wide.AssignNarrow(text);
    return wide;
}

// While previewing, the first three entries are disabled and "AllowRouteParts" depends only on a
// detour being offered. While driving, all four need a routed trip; "EndDetour" also needs a
// detour road, and "AllowRouteParts" an offered detour.
int32_t OnShowMenuDetour(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    UpdateMenuPage(source, page);
    DrivingEngines& engines = GetDrivingEngines();
    const bool previewing = engines.GuidanceMode() != kDrivingMode;
    const bool routed = engines.NavigatorTripRouted();
    const bool followed = !previewing && routed;
    Disable(Entry(page, u"StartDetour"), previewing || !routed);
    Disable(Entry(page, u"EndDetour"), !(followed && engines.NavigatorDetourRoad() != kNoDetour));
    Disable(Entry(page, u"AvoidRoutePart"), previewing || !routed);
    Disable(Entry(page, u"AllowRouteParts"), !DetourOffered() || (!previewing && !followed));
    return 0;
}

int32_t DetourStart(QorWidget*, QorWidget*) {
    SayAvoidPrompt(kPromptDetourStart);
    // The detour is requested before the popup is opened, so that the preview finds its results.
    // The popup opens even when there is no controller.
    if (NavScreenController* controller = NavScreenController::Get()) controller->StartDetour();
    ArmRouteWarnings();
    GetDrivingEngines().OpenPopup(kDetourPreview);
    return 0;
}

int32_t DetourEnd(QorWidget*, QorWidget*) {
    SayAvoidPrompt(kPromptDetourEnd);
    if (NavScreenController* controller = NavScreenController::Get()) controller->EndDetour();
    ArmRouteWarnings();
    return 0;
}

// Ends the detour as DetourEnd does, but says nothing and does not arm the route warnings again.
int32_t DetourDecline(QorWidget*, QorWidget*) {
    if (NavScreenController* controller = NavScreenController::Get()) controller->EndDetour();
    return 0;
}

int32_t OnShowDetourPreview(QorWidget*, QorWidget* page) {
    DrivingEngines& engines = GetDrivingEngines();
    int32_t box[4] = {};
    // Without a trip there is no box: the map and the "DetourInfo" text are left as they are.
    if (!engines.DetourBox(box)) return 0;
    const int32_t tripId = engines.DetourTripId();
    engines.DrawDetourRoute(tripId);
    // Opposite edges that coincide span no area, as in a box of four zeros, so the whole route is
    // framed instead. Otherwise the map is centred first and then zoomed out by 1.5 around that
    // centre.
    if (box[2] == box[0] || box[3] == box[1]) {
        engines.FitMapToRoute(tripId);
    } else {
        engines.CentreMapOn(box);
        engines.ZoomMap(kDetourPreviewZoom);
        // The box is dropped once the map has been framed by it, so it does not frame a later
        // preview.
        engines.ClearDetourBox();
    }
    engines.RedrawMapFully();
    if (QorWidget* info = Child(page, u"DetourInfo"))
        info->SetText(DetourInfoText(engines.DetourAddedDistance(), engines.DetourAddedMinutes()));
    return 0;
}

int32_t OnShowAvoidRoutePart(QorWidget* source, QorWidget* page) {
    if (page == nullptr) return 0;
    RefreshAllowButton(page);
    SelectFirstRowIfNone(Child(page, u"Itin_List"));
    return OnShowDetourPreview(source, page);
}

void BindDetourHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"OnShowMenuDetour", &OnShowMenuDetour},     {u"DetourStart", &DetourStart},
        {u"DetourEnd", &DetourEnd},                   {u"DetourDecline", &DetourDecline},
        {u"OnShowDetourPreview", &OnShowDetourPreview}, {u"OnShowAvoidRoutePart", &OnShowAvoidRoutePart},
    };
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
