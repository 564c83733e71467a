// The routing profiles' screens and the pages of the "Routing" wizard: the profile list of the settings
// menu's "Profiles" page ("Profile_Select" over RoutingProfilesDS: Load, Edit, New, Delete), the profile
// editing menu, and the vehicle, dimension, hazardous-load, toll, restriction, road-speed, truck-warning,
// RV-height, routing-type and save pages, each usable inside the wizard (Next and Back) and alone (OK and
// Back). Every value lives in the current trip as a trip option; a profile is the trip manager's named
// copy of the trips' settings in "LRSaveDir".
//
// Profile names become two file names: a name the trip manager refuses (a separator, "..", a drive
// colon, a control character) keeps the save page's confirm button disabled and is never saved. A save
// that did not happen (an empty or refused name, or No to replacing a profile) keeps the wizard on the
// save page, where the name can be changed.
//
// User-interface thread only, like the pages and the trip manager's profile list.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"

class QorWidget;
class SettingBindingTable;

// The Part's handlers, each bound under its own name ("ShowRoutingWizard" runs
// OnClickRoutingSettingsBtn).
int32_t ShowSettingRoutingProfile(QorWidget* source, QorWidget* page);
int32_t UpdateLoadProfileOptions(QorWidget* source, QorWidget* page);
int32_t LoadProfileFromList(QorWidget* source, QorWidget* page);
int32_t DeleteProfileFromList(QorWidget* source, QorWidget* page);
int32_t OnClickProfileDelete(QorWidget* source, QorWidget* page);
int32_t ShowRoutingProfileEdit(QorWidget* source, QorWidget* page);
int32_t ShowRoutingProfileNew(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingEditProfile(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingSaveProfile(QorWidget* source, QorWidget* page);
int32_t OnChangeProfileNameText(QorWidget* source, QorWidget* page);
int32_t SaveRoutingProfileOptions(QorWidget* source, QorWidget* page);
int32_t CancelRoutingSettings(QorWidget* source, QorWidget* page);
int32_t CancelRoutingProfile(QorWidget* source, QorWidget* page);

int32_t OnClickRoutingSettingsBtn(QorWidget* source, QorWidget* page);
int32_t ShowRoutingWizardTruck(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingVehicle(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingTruckDims(QorWidget* source, QorWidget* page);
int32_t ShowRoutingInputDims(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingVehicleDims(QorWidget* source, QorWidget* page);
int32_t OnFocusMinor(QorWidget* source, QorWidget* page);
int32_t SaveRoutingVehicleDims(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingAvoidFavors(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingTruckHazmat(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingTolls(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingMoreOptions(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingTruckWarnings(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingRouteOptions(QorWidget* source, QorWidget* page);
int32_t OnLoadRoutingRVHeightRestr(QorWidget* source, QorWidget* page);
int32_t SaveRoutingSettings(QorWidget* source, QorWidget* page);
int32_t OnClickProfileOptions(QorWidget* source, QorWidget* page);
int32_t OnClickRoutingMoreOptions(QorWidget* source, QorWidget* page);

// The function of a name of the routing-profile group, null for any other name.
UIFunction RoutingProfileFunction(const char16_t* name);

// The truck-warning page's binding: "truckwarnings", row 0 "TruckWarnings\Enabled".
void RegisterRoutingProfileBindings(SettingBindingTable& table);

// The Yes/No questions (replace a profile, delete one): the program's message box unless a test gives
// its own (null: the box). Answers 6 for Yes.
using RoutingProfileQuestion = int32_t (*)(const CWideString& text, const CWideString& caption);
void SetRoutingProfileQuestion(RoutingProfileQuestion ask);

// The page's title: the translated "RoutingTitle", " - ", and the name ("Default" translated).
CWideString RoutingPageTitle(const CWideString& name);
// A dimension text read as the user typed it: a decimal (',' taken for '.'), or an integer; false when
// it does not start with a number.
bool ReadDimensionDecimal(const CWideString& text, double* value);
bool ReadDimensionInteger(const CWideString& text, int32_t* value);
