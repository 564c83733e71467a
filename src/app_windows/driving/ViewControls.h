// The driving screen's view controls: safety or itinerary, 2D or 3D, the toolbar and vehicle popups,
// the compass, the return from a dragged map, the lane-assist close and the cursor mode. They keep no
// state: every decision is the navigation screen controller's view state and preference.
//
// The view switches of the menus ("MenuViewWhereAmI", "MenuView3D", "MenuViewHybrid") and the
// "vehicletype" binding are run by name through the root's table and the settings bindings: until
// their owners bind them nothing happens.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class QorWidget;
struct StopRecord;

// What the controls ask beyond the driving engines: the program's answers reach the trip manager,
// the route calculation screen, the speech folder, the display, the hub's map and guidance; tests
// install recording ones (SetViewControlOps).
class ViewControlOps {
public:
    virtual ~ViewControlOps() = default;
    virtual void SaveActiveProfile();
    // The route calculation screen's calculation.
    virtual void Recalculate();
    // The speech folder has an "asr" subfolder (the voice recogniser is installed).
    virtual bool RecognizerInstalled();
    // The display's width and height and its orientation test; false without a surface manager.
    virtual bool Display(int32_t* width, int32_t* height, bool* orientationTest);
    // The follow mode of guidance: 0 the map follows the vehicle again.
    virtual void SetFollowMode(int32_t mode);
    // The hub's current map: its dragged flag cleared; the route progress of the latest position and
    // the map re-centred on it.
    virtual void ClearMapDragged();
    virtual void RecentreOnLatestPosition();
    // The best known position, (longitude, latitude): the fix, the second source, the last known one,
    // else the centre of the current map's visible rectangle. false when none of them answers.
    virtual bool BestKnownPosition(int32_t* longitude, int32_t* latitude);
    // The application wizard's stop becomes the record.
    virtual void SetWizardStop(const StopRecord& stop);
};
void SetViewControlOps(ViewControlOps* ops);
ViewControlOps& GetViewControlOps();

// Vehicle types by button name, without regard to case and accents: "Auto" 0, "RV" 2, "Truck" 3,
// "Motorcycle" 6, "Bicycle" 7, "Walking" 8; any other name 0.
int32_t VehicleTypeFromName(const CWideString& name);
// The popup's buttons by the view state, the trips and the display.
void UpdateToolbarPopup(QorWidget* dialog);
void SnapMapBackToPosition();
void SeedWizardStopWithPosition();

int32_t OnClickSafetyItinerary(QorWidget* source, QorWidget* dialog);
int32_t OnClick2D3D(QorWidget* source, QorWidget* dialog);
int32_t OnShowPopupToolbar(QorWidget* source, QorWidget* dialog);
int32_t OnClickVehiclePopup(QorWidget* source, QorWidget* dialog);
int32_t OnShowPopupVehicle(QorWidget* source, QorWidget* dialog);
int32_t OnClickCompass(QorWidget* source, QorWidget* dialog);
int32_t OnClickSnapBackFromDrag(QorWidget* source, QorWidget* dialog);
int32_t OnCloseLaneAssist(QorWidget* source, QorWidget* dialog);
int32_t OnClickSPCursorMode(QorWidget* source, QorWidget* dialog);
int32_t OnClickSPCursorModeClose(QorWidget* source, QorWidget* dialog);
int32_t OnClickHeaderClose(QorWidget* source, QorWidget* dialog);

class GuiRoot;
void BindViewControlHandlers(GuiRoot* root);
