// The paged main menu's handlers: the footer's page title, the page indicator (one cell a page, the
// current one selected), the arrows, the keypad form's header and "more", the page turns; and the
// day/night map switch. The menu and the indicator are grids ("mainmenu", "page_icon_group"): any other
// widget of those names is not theirs and is left alone. User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "widgets/WidgetHost.h"

class QorGrid;
class QorWidget;
struct UIFunctionEntry;

int32_t UpdateMenuPage(QorWidget* source, QorWidget* page);
int32_t UpdateSPMenuPage(QorWidget* source, QorWidget* page);
int32_t MenuNext(QorWidget* source, QorWidget* page);
int32_t MenuBack(QorWidget* source, QorWidget* page);
int32_t TurnSPMenuPage(QorWidget* source, QorWidget* page);
int32_t ToggleDayNightMap(QorWidget* source, QorWidget* page);

// The page's menu grid, laid out when its cells are stale; null when the page has none.
QorGrid* FindMenuGrid(QorWidget* page, const char16_t* name);
// The title of the page in "guidata\Menu_Page_Titles" (empty when it has none).
CWideString MenuPageTitle(QorWidget* page);

// The settings pages' share of the registry's functions (the ones built so far).
const UIFunctionEntry* SettingsPageFunctions(uint32_t* count);

// The driving-views menu's buttons for the current trip's vehicle, the guided route and the day/night
// mode: called by that menu's show handler.
void UpdateDrivingViewsMenu(QorWidget* page);
// The rules of UpdateDrivingViewsMenu with what it reads given: vehicle type (9 straight line, 7 bicycle,
// 8 walking), whether a guided trip with stops exists, and "User Settings\DayNightMode".
void ApplyDrivingViewsRules(QorWidget* page, int32_t vehicleType, bool hasRoute, int32_t dayNightMode);
