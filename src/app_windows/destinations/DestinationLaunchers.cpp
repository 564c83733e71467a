#include "app_windows/destinations/DestinationLaunchers.h"

#include "app/AppHub.h"
#include "app/AppSearchSession.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/destinations/CoordinateEntry.h"
#include "app_windows/destinations/FavoriteScreens.h"
#include "app_windows/destinations/RegistryDestination.h"
#include "app_windows/destinations/SendLocation.h"
#include "config/ConfigStore.h"
#include "dqorutil/CWideString.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/QorWidget.h"

namespace {

constexpr const char* kCompassSection = "User Settings";
constexpr const char* kCompassKey = "ShowCompass";
constexpr int32_t kStarted = 1;

const DestinationLauncher kLaunchers[] = {
    {u"ShowFavoriteWizard", u"Favorite", 0},
    {u"ShowRecentWizard", u"Recent", 0},
    {u"ShowAddressWiz", u"Address", 0},
    {u"ShowAddressSearchWiz", u"MapViewer_SearchAddress", 0},
    {u"ShowIntersectionWiz", u"Intersection", 0},
    {u"ShowContactWizard", u"Contact", 0},
    {u"ShowLatLonWizard", u"LatLon", 0},
    {u"ShowOTAAddressWizard", u"Address", 1},
    {u"ShowOTAPoiWizard", u"POI", 1},
    {u"ShowOTAFavoriteWizard", u"Favorite", 1},
    {u"ShowOTARecentWizard", u"Recent", 1},
};

int32_t Launch(uint32_t i) {
    return LaunchDestinationWizard(kLaunchers[i].wizard, kLaunchers[i].overTheAir);
}

const UIFunctionEntry kFunctions[] = {
    {u"ShowFavoriteWizard", &ShowFavoriteWizard},   {u"ShowRecentWizard", &ShowRecentWizard},
    {u"ShowAddressWiz", &ShowAddressWiz},           {u"ShowAddressSearchWiz", &ShowAddressSearchWiz},
    {u"ShowIntersectionWiz", &ShowIntersectionWiz}, {u"ShowContactWizard", &ShowContactWizard},
    {u"ShowLatLonWizard", &ShowLatLonWizard},       {u"ShowOTAAddressWizard", &ShowOTAAddressWizard},
    {u"ShowOTAPoiWizard", &ShowOTAPoiWizard},       {u"ShowOTAFavoriteWizard", &ShowOTAFavoriteWizard},
    {u"ShowOTARecentWizard", &ShowOTARecentWizard}, {u"ShowCompass", &ShowCompass},
};

} // namespace

const DestinationLauncher* DestinationLaunchers(uint32_t* count) {
    if (count != nullptr) *count = sizeof kLaunchers / sizeof kLaunchers[0];
    return kLaunchers;
}

int32_t LaunchDestinationWizard(const char16_t* wizard, int32_t overTheAir) {
    WizMgr* wizards = WizMgr::Instance();
    if (wizards == nullptr || wizard == nullptr) return 0;
    wizards->OtaMode = overTheAir;
    wizards->Reset(nullptr);
    CWideString name;
    name.Assign(wizard);
    wizards->StartWizard_Internal(name, false, false);
    return kStarted;
}

int32_t ShowFavoriteWizard(QorWidget*, QorWidget*) {
    return Launch(0);
}
int32_t ShowRecentWizard(QorWidget*, QorWidget*) {
    return Launch(1);
}
int32_t ShowAddressWiz(QorWidget*, QorWidget*) {
    return Launch(2);
}
int32_t ShowAddressSearchWiz(QorWidget*, QorWidget*) {
    return Launch(3);
}
int32_t ShowIntersectionWiz(QorWidget*, QorWidget*) {
    return Launch(4);
}
int32_t ShowContactWizard(QorWidget*, QorWidget*) {
    return Launch(5);
}
int32_t ShowLatLonWizard(QorWidget* source, QorWidget*) {
    const int32_t started = Launch(6);
    // The menu's own grid-reference button goes straight to the grid page.
    WizMgr* wizards = WizMgr::Instance();
    if (started == kStarted && wizards != nullptr && source != nullptr &&
        source->Name().EqualsText(u"OSGrid"))
        wizards->TakeFork(source->Name(), true);
    return started;
}
int32_t ShowOTAAddressWizard(QorWidget*, QorWidget*) {
    return Launch(7);
}
int32_t ShowOTAPoiWizard(QorWidget*, QorWidget*) {
    return Launch(8);
}
int32_t ShowOTAFavoriteWizard(QorWidget*, QorWidget*) {
    return Launch(9);
}
int32_t ShowOTARecentWizard(QorWidget*, QorWidget*) {
    return Launch(10);
}

int32_t ShowCompass(QorWidget*, QorWidget*) {
    if (GetAppHub() == nullptr) return 0;
    ConfigStore* store = GetConfigStore();
    const int32_t before =
        store != nullptr ? store->GetInt(kCompassSection, kCompassKey) : CompassSetting::kHidden;
    int32_t value = before;
    if (value == CompassSetting::kCompass || value == CompassSetting::kQibla)
        value = CompassSetting::kHidden;
    else if (value == CompassSetting::kHidden) {
        const Language* language = GetLanguage();
        value = language != nullptr && language->CurrentLanguageId() == CompassSetting::kQiblaLanguage
                    ? CompassSetting::kQibla
                    : CompassSetting::kCompass;
    }
    if (value != before) Config_SetUserInt(kCompassSection, kCompassKey, value);
    return 1;
}

const UIFunctionEntry* DestinationLauncherFunctions(uint32_t* count) {
    if (count != nullptr) *count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}

void RegisterDestinationScreens() {
    AppSearchSession_RegisterProgram();
    uint32_t count = 0;
    const UIFunctionEntry* launchers = DestinationLauncherFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kDestinationLaunchers, launchers, count);
    const UIFunctionEntry* pages = AddressWizardFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kAddressWizard, pages, count);
    const UIFunctionEntry* coordinates = CoordinateEntryFunctions(&count);
    SetOwnerUIFunctions(UIOwner::kCoordinates, coordinates, count);
    RegisterFavoriteScreens();
    RegisterRegistryDestination();
    RegisterSendLocation();
}
