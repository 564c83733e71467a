// The settings menu (its short and full form, the entries the map data, the device, the language and
// the fleet settings leave), the map-settings page's compass entry, the driving views' switches from the
// menus and the screen orientation page.
//
// The view switches set the navigation screen controller's view mode (which keeps the 2D/3D choice and
// the hybrid pane, writes "User Settings\HybridView" and remembers the previous mode unless the current
// one is a turn view or a route demonstration) and apply it.
//
// What the menu reads of the engines goes through MenuFacts (MainMenu.h). User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;
struct UIFunctionEntry;

// The entries the short form takes off, in this order.
constexpr const char16_t* kShortFormRemovals[] = {u"poi_alerts",    u"managepois", u"guidance",
                                                  u"safety_view",   u"voice",      u"routing_profiles",
                                                  u"trackplayback", u"dataregion"};

int32_t OnShowSettingsMenu(QorWidget* source, QorWidget* page);
int32_t OnShowMenuManagePOIs(QorWidget* source, QorWidget* page);
int32_t OnClickToggleShowHideSettings(QorWidget* source, QorWidget* page);
int32_t OnShowSettingsMap(QorWidget* source, QorWidget* page);
int32_t OnShowDrivingViewsMenu(QorWidget* source, QorWidget* page);

int32_t MenuViewSafety(QorWidget* source, QorWidget* page);
int32_t MenuViewWhereAmI(QorWidget* source, QorWidget* page);
int32_t MenuViewNextTurn(QorWidget* source, QorWidget* page);
int32_t MenuView3D(QorWidget* source, QorWidget* page);
int32_t MenuViewDestination(QorWidget* source, QorWidget* page);
int32_t MenuViewItinerary(QorWidget* source, QorWidget* page);
int32_t MenuViewHybrid(QorWidget* source, QorWidget* page);
int32_t MenuViewSafetyItin(QorWidget* source, QorWidget* page);
int32_t MenuViewMap(QorWidget* source, QorWidget* page);
// The map screen's cursor mode; bound under no name.
int32_t EnterCursorView(QorWidget* source, QorWidget* page);

int32_t OnShowSettingsScreenOrientation(QorWidget* source, QorWidget* page);
int32_t SetScreenOrientation(QorWidget* source, QorWidget* page);
int32_t ToggleScreenOrientation(QorWidget* source, QorWidget* page);

// The settings menu's and the view switches' share of the menus' functions, and the orientation
// handlers with the menu's toggle (the registry's "other screens").
const UIFunctionEntry* SettingsMenuFunctions(uint32_t* count);
const UIFunctionEntry* OtherScreenFunctions(uint32_t* count);
