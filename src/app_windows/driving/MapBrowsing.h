// The map-browsing screens: the popups of the places tapped on a map (a list when several lie under
// the finger, the details of one with Add, Call and more details), the popup of a location picked on
// the map, the restricted-road and walking or cycling warnings, the map dialogs on which a destination
// is confirmed or picked, the pick-on-map wizard and its start page, and the return trip.
//
// What they ask of the engines goes through MapBrowsingEngines. The location travels as the wizard
// manager's stop; the map dialogs put the map module in its pick-stop mode while they show.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class GuiRoot;
class QorWidget;

namespace MapBrowsing {
constexpr uint16_t kRecentDestinationCategory = 2005;
constexpr int32_t kMapViewerState = 12;
constexpr int32_t kSendLocationPurpose = 4;
constexpr int32_t kVehicleBicycle = 7;
constexpr int32_t kVehicleWalking = 8;
// The address wizard's map page zooms in this far about the centre after fitting the stop.
constexpr double kAddressMapZoom = 0.07;
constexpr uint32_t kShortTextChars = 63;
// A coordinate of the picked-location label: degrees with six decimals in at most 15 characters.
constexpr uint32_t kDegreeChars = 15;
constexpr uint32_t kMicroDegrees = 1000000;
// The application notification of a place tapped on a map.
constexpr uint32_t kPlaceTappedEvent = 17;
} // namespace MapBrowsing

// ---- places on the map ----
// The places under a point of the current map: none, nothing; one, its details; several, the list.
void ShowPoiPopupAt(int32_t x, int32_t y);
// "popup_poi_details", or the map viewer's "mapviewer_popup_poi_details" in its view state.
void ShowPoiDetailsPopup();
int32_t OnClickPOIToolTipDlgListbox(QorWidget* source, QorWidget* dialog);
int32_t OnShowPopupPOIDetails(QorWidget* source, QorWidget* dialog);
int32_t AddCurrentPOIToTrip(QorWidget* source, QorWidget* dialog);
int32_t OnClickMapPopupAddStop(QorWidget* source, QorWidget* dialog);
int32_t OnClickPOIToolTipDetailsCall(QorWidget* source, QorWidget* dialog);
int32_t OnShowPOIMoreDetails(QorWidget* source, QorWidget* dialog);
int32_t OnClickPopupPOIDetailsOK(QorWidget* source, QorWidget* dialog);

// ---- picked location and warnings ----
// The picked location's label: the non-empty ones of Address, City, State and Zip joined by ", ";
// without any, the latitude and longitude in degrees when neither is 0, else empty.
CWideString PickedLocationLabel(const StopRecord& stop);
int32_t OnShowPopupPickOnMap(QorWidget* source, QorWidget* dialog);
int32_t OnShowWarningsPopup(QorWidget* source, QorWidget* dialog);
// The walking or cycling warning for a vehicle type (empty for the others).
CWideString RouteWarningText(int32_t vehicleType, bool walkingTooFast);
int32_t OnShowRouteWarningPopup(QorWidget* source, QorWidget* dialog);

// ---- map dialogs and the pick-on-map wizard ----
int32_t OnLoadPickOnMapDlg(QorWidget* source, QorWidget* dialog);
int32_t OnShowMapDlg(QorWidget* source, QorWidget* dialog);
int32_t OnShowAddressWizPickOnMapDlg(QorWidget* source, QorWidget* dialog);
int32_t StartPickOnMapWizard(QorWidget* source, QorWidget* dialog);
int32_t OnLoadPickOnMapStartLocation(QorWidget* source, QorWidget* dialog);
int32_t OnClickPickOnMapChangeLocation(QorWidget* source, QorWidget* dialog);
// The fork of a start button's name ("MapStartCity" takes "ByCity"); null for any other name.
const char16_t* PickOnMapFork(const CWideString& button);
int32_t ChangePickOnMapLocation(QorWidget* source, QorWidget* dialog);
int32_t PickOnMapOk(QorWidget* source, QorWidget* dialog);
// The wizard's stop becomes the picked one and the wizard moves one page on.
void TakePickedStop(const StopRecord& stop);
int32_t ReturnTripHandler(QorWidget* source, QorWidget* dialog);
int32_t OnLoadSetupTraffic(QorWidget* source, QorWidget* dialog);
int32_t TripLoadEntrySelected(QorWidget* source, QorWidget* dialog);

// The names above bound in the root's table, and the place-tap notification's entry installed.
void BindMapBrowsingHandlers(GuiRoot* root);
void RegisterMapBrowsing();
