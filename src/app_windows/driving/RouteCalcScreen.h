// The route calculation screen "route_calc": it calculates the active trip's route synchronously on the
// user-interface thread, shows the trip summary (with the fuel cost), the drawn route or the itinerary,
// raises the route warnings and, without a start position, waits for the first GPS fix on the UI's
// periodic tick (program event 4). StartGuidance switches from planning to following the route.
//
// UI functions and operations, user-interface thread only; each skips the steps whose widgets or
// objects are missing. The fix wait is an event-bus callback registered at most once; it goes with the
// screen (shown as itinerary or unloaded).
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class CEventPayload;
class NavScreenController;
class QorWidget;

constexpr const char16_t* kRouteCalcDialog = u"route_calc";
constexpr const char16_t* kPreviewRouteWizard = u"PreviewRoute";
// Program event 114: the route calculation screen was updated.
constexpr uint32_t kEventRouteCalcUpdated = 114;
// Program event 4: the user interface's periodic tick.
constexpr uint32_t kEventUiTick = 4;

// Trip options read here.
constexpr int32_t kVehicleBicycle = 7;
constexpr int32_t kVehicleWalking = 8;

// Switches from planning to guidance under the main layer's hold; RegisterRouteScreens installs it as
// the route preview entry's start (RoutePreview.h).
// Hides the route screen's buttons whose pages are not there (their function is not bound).
void HideButtonsWithoutTheirPages(QorWidget* dialog);
void StartGuidance();
// Runs the calculation of the screen (and only sends event 114 when "route_calc" is not open).
void CalculateRouteForScreen();
// Pending warnings 1 and 2 set and the failure flag cleared, so that the next calculation's warnings
// show again; the controller (null without one).
NavScreenController* ArmRouteWarnings();
// The fix wait: on event 4 while "route_calc" is open, the first fix with a last known position
// recalculates. Registered at most once; removing an absent one does nothing.
int32_t WaitForGpsFix(uint32_t id, CEventPayload* payload);
void RegisterGpsFixWait();
void RemoveGpsFixWait();
bool GpsFixWaitRegistered();

// A decimal number typed by the user ("FuelCost" texts): the value, 0 for an empty or unreadable text.
double ParseFuelNumber(const char* text);
// ", <currency><cost>" for the route length in the user's unit, or empty when the consumption or the
// price is not a number above 0; at most 31 characters.
CWideString FuelCostText(double length, const char* perDistanceText, const char* pricePerUnitText,
                         const char* currency);
// Whether a route of that length (in the user's unit) warns for the vehicle: strictly above the
// vehicle's setting (miles) times the unit factor; only bicycles and walking have a threshold.
bool RouteWarningWanted(int32_t vehicleType, double length, bool kilometres);

int32_t PrepareForGuidance(QorWidget* source, QorWidget* dialog);
int32_t OnLoadRouteCalcDlg(QorWidget* source, QorWidget* dialog);
int32_t OnShowRouteCalcDlg(QorWidget* source, QorWidget* dialog);
// Also bound as "OnUnloadRouteCalcDlg": the fix wait removed.
int32_t OnShowItinerary(QorWidget* source, QorWidget* dialog);
