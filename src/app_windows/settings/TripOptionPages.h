// The trip-option pages for breaks and fuel cost, and the state report of the trip in use. The breaks'
// and the fuel-cost page's lists load and save through their settings bindings; these handlers set
// the fuel labels for the units and the country of the trip, keep the typed consumption and price,
// enable the widgets that depend on a tick and write "state_report.htm" into "LRSaveDir".
//
// The trip in use: the current view's trip while the GPS manager plans on the map (guidance mode 1),
// else the manager's guided trip; the current trip without a running guidance module.
//
// User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;
struct UIFunctionEntry;

int32_t LoadBreakTripOptions(QorWidget* source, QorWidget* page);
int32_t UpdateBreakEvery(QorWidget* source, QorWidget* page);
int32_t LoadFuelTripOptions(QorWidget* source, QorWidget* page);
int32_t UpdateFuelCheck(QorWidget* source, QorWidget* page);
int32_t SaveFuelTripOptions(QorWidget* source, QorWidget* page);
int32_t CreateStateReport(QorWidget* source, QorWidget* page);

// The four currency rows "$", "£", "€", "¥" with the values 0 to 3, in place of the widget's rows (its
// source made when missing), refreshed once.
void FillCurrencyList(QorWidget* currency);
int32_t TripInUse();
// The text keys of the consumption and price labels: kilometres (metric), miles in the jurisdiction
// that counts fuel in litres per mile, else miles per gallon.
const char16_t* FuelConsumptionLabel(bool metric, int32_t jurisdiction);
const char16_t* FuelPriceLabel(bool metric, int32_t jurisdiction);

const UIFunctionEntry* TripOptionPageFunctions(uint32_t* count);
