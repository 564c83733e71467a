#include "app_windows/driving/DrivingScreen.h"

#include "app/AppHub.h"
#include "app/UiStartUp.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"

void RegisterDrivingScreen() {
    AppHub::RegisterMaker(HubRow::kNavScreenController, &MakeNavScreenController);
    SetDrivingScreenDestroyer(&NavDlg::DeleteInstance);
}
