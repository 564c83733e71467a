/*
 * Connects the driving screen to the rest of the program by handing over functions instead of
 * being called directly. Registration passes makers, event entries and queries to the application
 * and gives it a binder for the user-interface handlers. That binder, once it has a GuiRoot,
 * registers the navigation dialog's own functions and then lets each feature add its handlers to
 * the same root.
 */
#include "app_windows/driving/DrivingScreen.h"

#include "app/AppEventHandler.h"
#include "app/AppHub.h"
#include "app/QorAppContainer.h"
#include "app/UiStartUp.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/driving/AvoidControls.h"
#include "app_windows/driving/BorderPopup.h"
#include "app_windows/driving/CountryInfo.h"
#include "app_windows/driving/DetourScreens.h"
#include "app_windows/driving/DemoControls.h"
#include "app_windows/driving/DrivingKeys.h"
#include "app_windows/driving/InformationFile.h"
#include "app_windows/driving/InfoBarScreens.h"
#include "app_windows/driving/MapBrowsing.h"
#include "app_windows/driving/MapControls.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RouteScreens.h"
#include "app_windows/driving/TurnListModel.h"
#include "app_windows/driving/TurnMaps.h"
#include "app_windows/driving/ViewControls.h"
#include "widgets/GuiRoot.h"

namespace {

struct NamedFunction {
    const char16_t* name;
    UIFunction function;
};

// Only the navigation dialog's functions are listed here; the other features keep their own tables
// behind their Bind functions.
constexpr NamedFunction kDrivingFunctions[] = {
    {u"OnShowNavDlg", &OnShowNavDlg},
    {u"OnShowNavDlgItinerary", &OnShowNavDlgItinerary},
    {u"OnShowNavDlgMapViewer", &OnShowNavDlgMapViewer},
    {u"NavDlgMinimizeCtrls", &NavDlgMinimizeCtrls},
    {u"NavDlgMaximizeCtrls", &NavDlgMaximizeCtrls},
};

// Whether a route demonstration runs or waits paused: the application offers no return trip then.
bool RouteDemoRunning() {
    // Without a controller there can be no demonstration to report, so the answer is false.
    const NavScreenController* controller = NavScreenController::Peek();
    if (controller == nullptr) return false;
    const int32_t state = controller->DemoStateValue();
    // A paused demonstration counts as running, so pausing does not bring the return trip offer
    // back.
    return state == DemoState::kRunning || state == DemoState::kPaused;
}

} // namespace

void BindDrivingUIHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    for (const NamedFunction& f : kDrivingFunctions) {
        // The table holds plain literals, while the root takes a CWideString, so each name is
        // converted first.
        CWideString name;
        name.Assign(f.name);
        root->RegisterUIFunction(name, f.function);
    }
    // A new group of handlers has to be added to this list, or its names stay unknown to the root.
    BindMapControlHandlers(root);
    BindViewControlHandlers(root);
    BindAvoidControlHandlers(root);
    BindDetourHandlers(root);
    BindDemoControlHandlers(root);
    BindTurnMapHandlers(root);
    BindInfoBarHandlers(root);
    BindDrivingKeyHandlers(root);
    BindMapBrowsingHandlers(root);
    BindBorderPopupHandlers(root);
}

void RegisterDrivingScreen() {
    // Before any thread parses: the parser's mode is the whole program's.
    RelaxCountryInfoParser();
    SetAppInfoWriter(&WriteInformationFile);
    AppHub::RegisterMaker(HubRow::kNavScreenController, &MakeNavScreenController);
    AppHub::RegisterMaker(HubRow::kTurnList, &MakeTurnListModel);
    SetDrivingScreenDestroyer(&NavDlg::DeleteInstance);
    SetAppNotificationEntry(&DispatchAppNotification);
    SetQuitConfirmEntry(&ConfirmQuitWhileDownloading);
    // The binder is passed on, not called, because it needs a GuiRoot and this function has none.
    SetScreenHandlerBinder(&BindDrivingUIHandlers);
    SetAppEventEntry(kEventEndDemonstration, &OnEndDemonstrationEvent);
    SetAppEventEntry(kEventResumeLiveGps, &OnResumeLiveGpsEvent);
    // Lets the application ask about a demonstration without knowing the controller or its states.
    SetRouteDemoQuery(&RouteDemoRunning);
    RegisterRouteScreens();
    RegisterMapBrowsing();
}
