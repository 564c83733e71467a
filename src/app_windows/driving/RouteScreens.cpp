#include "app_windows/driving/RouteScreens.h"

#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/driving/DestinationConfirm.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/driving/RoutePreview.h"
#include "app_windows/settings/UIHandlerRegistry.h"

namespace {

// An alias of the tables ("OnUnloadDestinationConfirm", "OnUnloadRouteCalcDlg") finds its function
// under the name it runs.
constexpr UIFunctionEntry kRouteScreenFunctions[] = {
    {u"AddCurrentLocation", &AddCurrentLocation},
    {u"AddHome", &AddHome},
    {u"AddWork", &AddWork},
    {u"OnShowDestinationConfirm", &OnShowDestinationConfirm},
    {u"OnStartWizMgrAddress", &OnStartWizMgrAddress},
    {u"OnClickSetAsFavorite", &OnClickSetAsFavorite},
    {u"OnClickConfirmDestGo", &OnClickConfirmDestGo},
    {u"PrepareForGuidance", &PrepareForGuidance},
    {u"OnLoadRouteCalcDlg", &OnLoadRouteCalcDlg},
    {u"OnShowRouteCalcDlg", &OnShowRouteCalcDlg},
    {u"OnShowItinerary", &OnShowItinerary},
};

// The address wizard's finished stop goes to the trip (and the route preview or guidance).
int32_t HandOverWizardStop(int32_t keepOut, int32_t insert) {
    GoToWizardStop(keepOut != 0, insert != 0);
    return 0;
}

} // namespace

const UIFunctionEntry* RouteScreenFunctions(uint32_t* count) {
    if (count != nullptr) *count = uint32_t(sizeof kRouteScreenFunctions / sizeof kRouteScreenFunctions[0]);
    return kRouteScreenFunctions;
}

void RegisterRouteScreens() {
    uint32_t count = 0;
    const UIFunctionEntry* functions = RouteScreenFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kRouteScreens, functions, count);
    SetStartGuidanceEntry(&StartGuidance);
    SetWizardStopHandOver(&HandOverWizardStop);
}
