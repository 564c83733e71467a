/*
 * Shows the events of the place-approach alert type one at a time and switches the driving
 * screen's two alert indicators. The position lives in the alert type's currentIndex: loading the
 * dialog filters the list and resets it, paging moves it, and both then redraw through
 * UpdatePOIAlertDialog. The alert-status event takes another path: OnAlertStatus turns its value
 * into an indicator switch and passes what it does not know to the entry installed before it.
 * RegisterPoiAlertScreens has to run first, since it connects both the dialog functions and the
 * event entry.
 */
#include "app_windows/destinations/PoiAlertDialog.h"

#include <cstdio>

#include "alert/AlertMgr.h"
#include "alert/AlertType.h"
#include "alert/TrafficEvent.h"
#include "app/AppEventHandler.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventPayload.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using namespace PoiAlert;

AppEventEntry g_previousEntry = nullptr;

using wideliteral::Wide;
using widgetlookup::Child;

AlertType* PlaceAlerts() {
    return AlertMgr_GetAlertType(AlertTypeIndex::kPoiApproach);
}

CWideString Translated(const CWideString& text) {
    Language* language = GetLanguage();
    return language != nullptr ? language->TranslateMarkedText(text) : text;
}

int32_t OnAlertStatus(uint32_t id, CEventPayload* payload) {
    // The kind is checked before the cast: only a kPayloadValue payload may be read as a
    // ValueEventPayload. A null payload, another kind or an unlisted value goes on to the previous
    // entry, or answers 0 when there is none.
    if (payload != nullptr && payload->kind == kPayloadValue) {
        switch (int32_t(static_cast<ValueEventPayload*>(payload)->value)) {
        case AlertCode::kPlacesAhead:
            SetPOIAlertIndicator(true);
            return 0;
        case AlertCode::kNoPlaces:
            SetPOIAlertIndicator(false);
            return 0;
        case AlertCode::kTruckAhead:
            SetTruckAlertIndicator(true);
            return 0;
        case AlertCode::kNoTruck:
            SetTruckAlertIndicator(false);
            return 0;
        default:
            break;
        }
    }
    return g_previousEntry != nullptr ? g_previousEntry(id, payload) : 0;
}

// Moves the index by step when the result is still an entry of the shown list.
void Page(int32_t step, QorWidget* dialog) {
    if (AlertType* type = PlaceAlerts()) {
        AlertTypeLock hold(*type);
        // Signed 64-bit, so stepping back from index 0 gives -1 and is refused, where the unsigned
        // index would wrap to a huge value. With 3 shown events, index 2 and step 1 give 3, which
        // is refused too, and the page stays.
        const int64_t next = int64_t(type->currentIndex) + step;
        if (next >= 0 && next < type->ShownCount()) type->currentIndex = uint32_t(next);
    }
    UpdatePOIAlertDialog(dialog);
}

const UIFunctionEntry kPoiAlertFunctions[] = {
    {u"POIAlertOnLoadDlg", POIAlertOnLoadDlg},     {u"POIAlertShowPrev", POIAlertShowPrev},
    {u"POIAlertShowNext", POIAlertShowNext},       {u"POIAlertAddStop", POIAlertAddStop},
    {u"POIAlertOnUnloadDlg", POIAlertOnUnloadDlg},
};

} // namespace

void SetPOIAlertIndicator(bool on) {
    NavDlg* nav = NavDlg::GetInstance();
    // An unchanged state ends here, so a repeated event does not speak the prompt again; the
    // prompt belongs to the change from off to on.
    if (nav == nullptr || nav->Alerts().poiAlertPending == on) return;
    nav->Alerts().poiAlertPending = on;
    nav->UpdatePanelVisibility();
    if (on) GetDrivingInfoEngines().SayPrompt(kPromptPlaceAhead);
}

void SetTruckAlertIndicator(bool on) {
    NavDlg* nav = NavDlg::GetInstance();
    if (nav == nullptr || nav->Alerts().truckWarningPending == on) return;
    nav->Alerts().truckWarningPending = on;
    nav->UpdatePanelVisibility();
}

int32_t POIAlertOnLoadDlg(QorWidget*, QorWidget* dialog) {
    SetPOIAlertIndicator(false);
    if (AlertType* type = PlaceAlerts()) {
        AlertTypeLock hold(*type);
        // Filter, flag and index change under one lock, so a guidance tick cannot come between the
        // new list and the reset of its index.
        const int32_t shown = type->FilterEvents(false, kStateNew, true);
        type->dialogOpen.store(1);
        if (shown > 0) type->currentIndex = 0;
    }
    UpdatePOIAlertDialog(dialog);
    return 0;
}

int32_t POIAlertShowPrev(QorWidget*, QorWidget* dialog) {
    Page(-1, dialog);
    return 0;
}

int32_t POIAlertShowNext(QorWidget*, QorWidget* dialog) {
    Page(1, dialog);
    return 0;
}

int32_t POIAlertOnUnloadDlg(QorWidget*, QorWidget*) {
    if (AlertType* type = PlaceAlerts()) {
        type->MarkEventsSeen(kAlertModeSeen, false);
        type->dialogOpen.store(0);
    }
    return 0;
}

int32_t POIAlertAddStop(QorWidget*, QorWidget*) {
    const GpsManager* gps = Guidance_GetGpsManager();
    const int32_t tripId = gps != nullptr ? gps->TripId() : -1;
    if (AlertType* type = PlaceAlerts()) {
        uint32_t index;
        {
            // The lock covers only the reading of the index and is released before ActOnEvent,
            // which gets the number read here even if currentIndex changes meanwhile.
            AlertTypeLock hold(*type);
            index = type->currentIndex;
        }
        type->ActOnEvent(tripId, int32_t(index));
    }
    return 0;
}

void UpdatePOIAlertDialog(QorWidget* dialog) {
    AlertType* type = PlaceAlerts();
    if (type == nullptr) return;
    uint32_t index;
    int32_t count;
    double range;
    TrafficEvent event;
    char distance[kDistanceChars + 1] = {};
    bool have;
    {
        // The list may shrink on a guidance tick: index, count and event are read together.
        AlertTypeLock hold(*type);
        index = type->currentIndex;
        count = type->ShownCount();
        range = type->lookAhead;
        // The type's own copy, not the manager's lookup: nothing of the manager is taken under the type's
        // lock.
        have = type->GetEvent(int32_t(index), &event);
    }
    // The buttons are set before the early return below, so they follow the index even when there
    // is no event to show; title, text and icon then keep what they had.
    if (QorWidget* prev = Child(dialog, u"Previous")) prev->SetState(WidgetState::kDisabled, index == 0);
    if (QorWidget* next = Child(dialog, u"Next"))
        next->SetState(WidgetState::kDisabled, int64_t(count) == int64_t(index) + 1);
    if (!have) return;
    AlertMgr_WriteDistanceText(event.distance, distance, kDistanceChars);

    // The fraction is cut off before the unit's form is chosen, so number and unit agree: 1.0
    // gives "in 1" with the singular key, 5.0 gives "in 5" with the plural. Index 1 of 4 events
    // reads "2 of 4 POIs".
    const int32_t whole = int32_t(range);
    char title[kTitleChars + 1];
    std::snprintf(title, sizeof title, "%d of %d POIs in %d %s\n ", int32_t(index) + 1, count, whole,
                  whole == 1 ? "<<DistUnit:S>>" : "<<DistUnit:P>>");
    CWideString titleText;
    titleText.AssignNarrow(title);
    if (QorWidget* widget = Child(dialog, u"POITitle")) widget->SetText(Translated(titleText));

    CWideString line = event.descriptionText;
    WrapTranslationKey(line);
    line.Append(u" ");
    CWideString distanceText;
    distanceText.AssignNarrow(distance);
    line.Append(distanceText);
    line.Append(u" ");
    line.Append(GetGuiDataString(Wide(u"text"), Wide(u"POIAlertAhead")));
    if (QorWidget* widget = Child(dialog, u"POIAlert")) widget->SetText(Translated(line));

    PoiSearchSession* session = PoiLists_Session();
    POISetManager* manager = session != nullptr ? session->Manager() : nullptr;
    if (QorWidget* icon = Child(dialog, u"POIIcon"); icon != nullptr && manager != nullptr)
        icon->SetIcon(manager->GetCategoryIcon(event.eventCode), 0);
}

void RegisterPoiAlertScreens() {
    SetOwnerUIFunctions(UIOwner::kPoiAlert, kPoiAlertFunctions,
                        uint32_t(sizeof kPoiAlertFunctions / sizeof kPoiAlertFunctions[0]));
    const AppEventEntry installed = GetAppEventEntry(kEventAlertStatus);
    // A second registration finds OnAlertStatus already installed; storing it as the previous
    // entry would make it call itself without end for a value it passes on.
    if (installed != &OnAlertStatus) g_previousEntry = installed;
    SetAppEventEntry(kEventAlertStatus, &OnAlertStatus);
}
