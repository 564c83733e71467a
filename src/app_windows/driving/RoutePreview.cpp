/*
 * Carries out the choice made in the destination wizard. GoToWizardStop branches on the wizard's
 * purpose, changes the trip and the stop lists through DrivingInfoEngines and, whichever branch
 * ran, ends by refreshing the route drawer and calling PostDepartureStatus. Guidance is reached
 * through one shared function pointer, filled by SetStartGuidanceEntry; while it is null, the
 * direct start does nothing.
 */
#include "app_windows/driving/RoutePreview.h"

#include <atomic>

#include "app/WizMgr.h"
#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"

namespace {

// Wizard purposes: add a place, pick a favourite (anything else routes to the stop).
constexpr int32_t kPurposeAddPlace = 1;
constexpr int32_t kPurposeFavourite = 2;
// Stop lists and the Code a stop filed by a destination gets.
constexpr int32_t kListRecents = 0;
constexpr int32_t kListFavourites = 1;
constexpr int32_t kListOtaRecents = 2;
constexpr uint8_t kCodeOrdinary = 1;
// Event 40's code of a refreshed route.
constexpr uint32_t kAlertRouteRefreshed = 11;
// Translation flags of the status's two phrases.
constexpr uint32_t kDrivingToFlags = 17;
constexpr uint32_t kEtaFlags = 20;

std::atomic<StartGuidanceEntry> g_startGuidance{nullptr};

// The list answers 0 also for nothing added: only a later place is taken as added.
void FileStop(DrivingInfoEngines& info, int32_t list, const StopRecord& stop, bool front) {
    const int32_t at = info.AddListStop(list, stop, front, true);
    if (at > 0) info.SetListStopCode(list, at, kCodeOrdinary);
}

} // namespace

void SetStartGuidanceEntry(StartGuidanceEntry entry) {
    g_startGuidance.store(entry, std::memory_order_release);
}

// The installed start of guidance, if any.
void StartInstalledGuidance() {
    // The pointer is loaded once into a local, so the null test and the call use the same value
    // even if the entry is replaced in between.
    if (StartGuidanceEntry entry = g_startGuidance.load(std::memory_order_acquire)) entry();
}

void GoToWizardStop(bool keepOutOfFavourites, bool insertAsNext) {
    WizMgr* wizard = WizMgr::Instance();
    if (wizard == nullptr) return;
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    // The wizard may be reset below: the stop is kept as it was chosen.
    const StopRecord stop = wizard->Stop;
    // With keepOutOfFavourites set nothing is filed here, yet the drawer refresh and the departure
    // status at the end still run.
    if (wizard->Purpose == kPurposeFavourite) {
        if (!keepOutOfFavourites) FileStop(info, kListFavourites, stop, false);
    } else if (wizard->Purpose == kPurposeAddPlace) {
        info.StartWizard(u"AddPOI");
    } else {
        // Read before the trip changes and before a preview or guidance starts. The reload further
        // down needs the screen to have been open at this point and to be open still.
        const bool routeScreenOpen = info.DialogOpen(u"route_calc");
        FileStop(info, wizard->OtaMode == 1 ? kListOtaRecents : kListRecents, stop, true);
        const int32_t stops = info.ViewTripStopCount();
        const bool tripScreenOpen = info.DialogOpen(u"tripdlg");
        // An open trip screen outranks insertAsNext: the stop goes to the end, and neither preview
        // nor guidance is started below.
        if (tripScreenOpen) {
            info.ViewTripAppend(stop);
        } else if (insertAsNext && stops >= 2) {
            // Index 1 is right behind the start: a trip [start, A] becomes [start, new, A]. With
            // fewer than two stops there is no leg to split, so the trip is rebuilt instead.
            info.ViewTripInsert(1, stop);
        } else {
            info.ViewTripClear();
            StopRecord here;
            ResetStopRecord(&here);
            // Without a current location the rebuilt trip holds the destination alone.
            if (info.CurrentLocationStop(&here)) info.ViewTripAppend(here);
            info.ViewTripAppend(stop);
        }
        info.SaveGpsTrip();
        SendDrivingEventCodeValue(kEventAlert, kAlertRouteRefreshed, 0);
        if (!tripScreenOpen) {
            if (wizard->PreviewOnAdd != 0) {
                // PreviewOnAdd has to be read before this reset; the stop itself was copied at the
                // top.
                wizard->Reset(nullptr);
                info.StartWizard(u"PreviewRoute");
            } else {
                StartInstalledGuidance();
            }
        }
        info.ResetTrafficAlerts();
        if (NavScreenController* controller = NavScreenController::Get()) controller->ArmRouteWarnings();
        if (routeScreenOpen) {
            if (info.DialogOpen(u"route_preview_turnmaps")) info.CloseDialogNamed(u"route_preview_turnmaps");
            if (info.DialogOpen(u"route_calc")) info.RunDialogHandler(u"OnLoadRouteCalcDlg", u"route_calc");
        }
    }
    info.RefreshActiveRouteDrawer();
    PostDepartureStatus();
}

void PostDepartureStatus() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr || store->GetInt("User Settings", "AutoPostFacebookStatus") == 0) return;
    NavScreenController* controller = NavScreenController::Get();
    if (controller == nullptr) return;
    // One element more than kFieldChars, zeroed, leaves room for the terminator.
    char16_t destination[NavScreenController::kFieldChars + 1] = {};
    if (!controller->GetDestinationText(destination)) return;
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    CWideString text = info.Translate("driving to", kDrivingToFlags);
    text.Append(destination);
    const CWideString eta = controller->GetTimeText(0);
    // Without an arrival time the text is just the first phrase, the destination and the full
    // stop.
    if (!eta.IsEmpty()) {
        text.Append(info.Translate("with an ETA of", kEtaFlags));
        text.Append(eta);
    }
    text.Append(u".");
    info.PostSocialStatus(text);
}
