// The buttons of the destination menus that start the destination wizards by their declared names,
// each in its ordinary or its over-the-air form, and the menu's compass switch.
//
// Every launcher sets the wizard manager's over-the-air flag, resets the manager without a stop (the
// first address page back to none, whatever a contacts prefill left) and starts its wizard without a
// modal run.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"

class QorWidget;

namespace CompassSetting {
constexpr int32_t kHidden = 0;
constexpr int32_t kCompass = 1;
constexpr int32_t kQibla = 2;
// The language whose drivers get the qibla compass.
constexpr int32_t kQiblaLanguage = 18;
} // namespace CompassSetting

// One launcher: the handler name, the wizard it starts and the over-the-air flag it sets.
struct DestinationLauncher {
    const char16_t* handler;
    const char16_t* wizard;
    int32_t overTheAir;
};
const DestinationLauncher* DestinationLaunchers(uint32_t* count);

// The launcher's three steps for a wizard.
int32_t LaunchDestinationWizard(const char16_t* wizard, int32_t overTheAir);

int32_t ShowFavoriteWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowRecentWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowAddressWiz(QorWidget* source, QorWidget* dialog);
int32_t ShowAddressSearchWiz(QorWidget* source, QorWidget* dialog);
int32_t ShowIntersectionWiz(QorWidget* source, QorWidget* dialog);
int32_t ShowContactWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowLatLonWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowOTAAddressWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowOTAPoiWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowOTAFavoriteWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowOTARecentWizard(QorWidget* source, QorWidget* dialog);
// "User Settings\ShowCompass": 1 or 2 to 0; 0 to 2 with the qibla language, else 1; other values stay.
int32_t ShowCompass(QorWidget* source, QorWidget* dialog);

const UIFunctionEntry* DestinationLauncherFunctions(uint32_t* count);

// Hands the launchers' and the address wizard's functions to the handler registry, and registers the
// address search session the pages work on; before the user interface starts.
void RegisterDestinationScreens();
