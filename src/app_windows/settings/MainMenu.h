// The main menu's and the destination menus' show handlers: each time such a page is shown they decide
// which of its items are enabled, visible or present (what needs a route, a position, places or an SDK
// client's leave, what the fleet settings allow while driving, how the mute item reads), and the reset
// that tells the destination screens they were opened for nothing in particular.
//
// What the handlers read of the engines goes through MenuFacts, the program's engines unless a test
// installs its own; settings are read from the store at each show. Items are found by name in the page:
// a missing one is skipped, or logged where the item is one every such page has (MenuItemOrLog).
//
// User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;
struct UIFunctionEntry;

// What the menus read of the engines.
class MenuFacts {
public:
    virtual ~MenuFacts() = default;
    // The SDK messenger has a server connection up and logged in.
    virtual bool SdkServerConnected();
    // The SDK core's menu flag: 0 while a client program keeps the menu to itself.
    virtual int32_t SdkMenuFlag();
    // The vehicle type of the current trip (7 bicycle, 8 walking); 0 without one.
    virtual int32_t CurrentTripVehicle();
    // The trip the GPS manager guides along exists and has stops.
    virtual bool GuidedTripHasStops();
    // See IsRouteDemoActive.
    virtual bool RouteDemoActive();
    virtual bool SpeechMuted();
    // The GPS data has a last fix.
    virtual bool HasLastFix();
    // The current position, the latest stored one, or the last known one.
    virtual bool PositionKnown();
    // The vehicle's speed and the guidance state's moving threshold (5 as built), in miles per hour:
    // above the threshold the vehicle moves.
    virtual double CurrentSpeedMph();
    virtual double MovingSpeedMph();
    // The driving screen's fix status: 0 none, 1 2D, 2 or more 3D (the driving screen made if missing).
    virtual int32_t DrivingFixStatus();
    // Places of the POI sets a search covers.
    virtual int32_t SearchablePlaces();
    virtual bool HasLastKnownPosition();
    // The kind of the current fix (0 or below: none).
    virtual int32_t CurrentFixKind();
    // The data region of the region tables (4 North America).
    virtual int32_t DataRegion();
    // The installed map data's vendor (DataVendor; 1 the maker's own data).
    virtual int32_t MapDataVendor();
    // The POI sets of the type mask hold places of the category or of one beneath it.
    virtual bool HasPoiCategory(uint16_t id, int32_t typeMask);
    // The program's language id (18 Arabic); -1 without one.
    virtual int32_t ProgramLanguage();
    // A time-zone service exists and says the device has no time zones.
    virtual bool TimeZonesUnsupported();
};

// The facts the handlers read: the installed ones, else the program's engines. Null restores those.
void SetMenuFacts(MenuFacts* facts);
MenuFacts& GetMenuFacts();

// A route demonstration plays or pauses (a GPS track playback does not count).
bool IsRouteDemoActive();

// The parts of the main menu's show handler.
void UpdateQuitHideButtons(QorWidget* page);
void UpdateNearbyPoiItem(QorWidget* page, bool demoActive);
void ApplyMenuAccessLimits(QorWidget* page);

// The item of that name; a missing one is logged and answered as none (not the page's root pane, so
// that a page without it is not disabled or hidden whole).
QorWidget* MenuItemOrLog(QorWidget* page, const char16_t* name);

int32_t OnShowMainMenu(QorWidget* source, QorWidget* page);
int32_t OnShowMenuDestination(QorWidget* source, QorWidget* page);
int32_t OnShowMenuDestinationWithCurLoc(QorWidget* source, QorWidget* page);
int32_t OnShowMenuCoordinates(QorWidget* source, QorWidget* page);
// Bound under four names: the wizard manager's pick purpose back to none.
int32_t CancelAddingNewFavorite(QorWidget* source, QorWidget* page);

// The menus' share of the registry's functions.
const UIFunctionEntry* MenuFunctions(uint32_t* count);
