// The driving warnings of each guidance tick and the instruction line of the panel record.
#include <cstring>

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/DrivingInfoEngines.h"
#include "app_windows/driving/NavScreenController.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/WideLiteral.h"
#include "guidance/GuidanceModule.h"
#include "guidance/GuidanceTexts.h"
#include "guidance/gpsmanager/GuidanceTick.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "widgets/QorWidget.h"

namespace {

// Program events of the truck warnings and of the named dialogs.
constexpr uint32_t kEventShowDialog = 2;
constexpr uint32_t kEventTruckWarning = 44;
// Codes of event 40.
constexpr uint32_t kAlertRestrictedDestination = 13;
constexpr uint32_t kAlertRestrictedRoad = 14;
constexpr uint32_t kAlertRouteFailed = 15;
constexpr uint32_t kAlertOnRestrictedRoad = 16;
// Codes of event 44 and the restriction kinds that choose them.
constexpr int32_t kKindCommercialProhibited = 4;
constexpr int32_t kKindHazmat = 10;
constexpr uint32_t kCodeCommercial = 4;
constexpr uint32_t kCodeHazmat = 3;
constexpr uint32_t kCodeRestricted = 5;
// The SDK's truck-warning message.
constexpr uint32_t kSdkTruckWarningMessage = 0xF100032B;
// "SDKTruckWarning": 0 popup unless a client takes the message, 1 always the popup, 2+ silent.
constexpr int32_t kSdkTruckPopupUnlessSubscribed = 0;
constexpr int32_t kSdkTruckPopupAlways = 1;
// Message box types: exclamation with OK, plain OK, Yes and No; the Yes answer.
constexpr uint32_t kBoxExclamation = 0x30;
constexpr uint32_t kBoxOk = 0;
constexpr uint32_t kBoxYesNo = 4;
constexpr int32_t kAnswerYes = 6;
// Congestion-zone flags of a trip and the bits of the zone check request.
constexpr uint32_t kZoneRoute = 1;
constexpr uint32_t kZoneStop = 2;
constexpr uint32_t kZoneLondon = 4;
constexpr uint32_t kCheckStops = 1;
constexpr uint32_t kCheckRoute = 2;
// Zone choices: none set, ask.
constexpr int32_t kZoneChoiceNone = 0;
constexpr int32_t kZoneChoiceAsk = 2;
// Prompts of the zone messages.
constexpr int32_t kPromptZoneStop = 18;
constexpr int32_t kPromptZoneRoute = 19;
// Vehicles the zones and restrictions never concern: bicycle, walking, straight line.
constexpr int32_t kVehicleBicycle = 7;
constexpr int32_t kVehicleStraightLine = 9;
// Languages whose full instructions fit the safety view: US, UK and Australian English.
constexpr int32_t kEnglishUs = 0;
constexpr int32_t kEnglishUk = 1;
constexpr int32_t kEnglishAustralia = 6;
// Distance texts of the restricted-road message: the number's and the unit's buffers.
constexpr int32_t kDistanceNumberChars = 31;
constexpr int32_t kDistanceUnitChars = 11;
constexpr double kKilometresPerMile = 1.609344;
// Roundabout exits named in the instruction line.
constexpr int32_t kNamedExits = 10;
// The exit's words, then " - <<road>>" when the road has a name: the language translates the whole
// line as one marked text ("first exit - %s"), so the words stand where its grammar puts them.
constexpr const char16_t* kExitWords[kNamedExits] = {
    u"first exit",   u"second exit", u"third exit", u"fourth exit", u"fifth exit",
    u"sixth exit",   u"seventh exit", u"eighth exit", u"ninth exit", u"tenth exit"};
constexpr const char* kWarningCaption = "Warning";
constexpr const char16_t* kRestrictedPrompt = u"restricted";

int32_t UserSetting(const char* key) {
    ConfigStore* store = GetConfigStore();
    return store != nullptr ? store->GetInt("User Settings", key) : 0;
}

CWideString Text(const char16_t* key) {
    CWideString section;
    section.Assign(u"text");
    CWideString name;
    name.Assign(key);
    return GetGuiDataString(section, name);
}

using wideliteral::Wide;

// Replaces the first "%s" at or after from; the index behind the inserted text, -1 when there was none.
int32_t ReplaceArgument(CWideString* text, const CWideString& with, int32_t from) {
    const int32_t at = text->Find(u"%s", from);
    if (at < 0) return -1;
    CWideString result = text->Mid(0, at);
    result.Append(with);
    result.Append(text->Mid(at + 2));
    *text = result;
    return at + int32_t(with.GetLength());
}

void OpenWarningPopup() {
    TextEventPayload payload(0, Wide(u"popup_warning"));
    GetDrivingEngines().SendEvent(kEventShowDialog, &payload);
}

bool SlowOrStraightLine(int32_t vehicle) {
    return vehicle >= kVehicleBicycle && vehicle <= kVehicleStraightLine;
}

} // namespace

void NavScreenController::RunDrivingWarnings(const NextTurnInfo& next, NavPanelInfo*) {
    DrivingEngines& engines = GetDrivingEngines();
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    if (next.regulationNotice != 0) {
        const int32_t kind = info.RestrictionKind(next);
        uint32_t code = kCodeRestricted;
        const char16_t* name = u"Restricted";
        if (kind == kKindCommercialProhibited) {
            code = kCodeCommercial;
            name = u"CommercialProhibited";
        } else if (kind == kKindHazmat) {
            code = kCodeHazmat;
            name = u"HazmatRestricted";
        }
        m_lastWarningName.Assign(name);
        if (m_sdkTruckWarning == kSdkTruckPopupUnlessSubscribed ||
            m_sdkTruckWarning == kSdkTruckPopupAlways) {
            SendDrivingEventValue(kEventTruckWarning, code);
            if (code == kCodeRestricted) SendDrivingEventCodeValue(kEventAlert, kAlertRestrictedRoad, 0);
            if (m_sdkTruckWarning == kSdkTruckPopupAlways || !info.SdkSubscribed(kSdkTruckWarningMessage))
                OpenWarningPopup();
        }
    }

    // Warned once on the way up through the cut-off, again only after falling below it.
    const double cutoff = UserSetting("HighSpeedCutoff");
    const double speed = info.FixSpeed();
    if (cutoff > 0 && speed > cutoff && m_services.previousSpeed < cutoff) {
        m_lastWarningName.Assign(u"ExcessiveSpeed");
        OpenWarningPopup();
        engines.PlaySound(kRestrictedPrompt);
    }
    m_services.previousSpeed = speed;

    CheckCongestionZone();

    // Each bit as it stands when it is its turn: a message may clear the others.
    if ((m_pendingWarnings & PendingWarning::kRestrictedDestination) != 0) ShowRestrictedDestination();
    if ((m_pendingWarnings & PendingWarning::kRestrictedRoad) != 0) ShowRestrictedAhead();
    if ((m_pendingWarnings & PendingWarning::kRouteFailed) != 0) ShowRouteCalcFailure();
}

void NavScreenController::ShowRouteCalcFailure() {
    if (!m_routeCalculationFailed) return;
    DrivingEngines& engines = GetDrivingEngines();
    SendDrivingEventCodeValue(kEventAlert, kAlertRouteFailed, 0);
    // Without popups the failure is only published, on every tick while it lasts.
    if (UserSetting("ShowPopups") == 0) return;
    engines.PlaySound(kRestrictedPrompt);
    engines.ShowMessage(Text(u"routecalc_fail"), kTrovelaCaption, kBoxExclamation);
    m_pendingWarnings &= ~PendingWarning::kRouteFailed;
}

void NavScreenController::ShowRestrictedDestination() {
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    TripWarnings trip;
    if (!info.ReadTripWarnings(&trip) || !trip.restrictedDestination) return;
    CWideString message = Text(u"restricteddest");
    CWideString road = trip.destinationRoad;
    WrapTranslationKey(road);
    ReplaceArgument(&message, road, 0);
    DrivingEngines& engines = GetDrivingEngines();
    engines.PlaySound(kRestrictedPrompt);
    engines.ShowMessage(message, kWarningCaption, kBoxExclamation);
    info.ClearTripRestrictions(true, true);
    m_pendingWarnings &= ~(PendingWarning::kRestrictedRoad | PendingWarning::kRestrictedDestination);
    SendDrivingEventCodeValue(kEventAlert, kAlertRestrictedDestination, 0);
}

void NavScreenController::ShowRestrictedAhead() {
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    TripWarnings trip;
    if (!info.ReadTripWarnings(&trip) || !trip.restrictedAhead) return;
    CWideString message = Text(u"restrictedahead");
    CWideString road = trip.aheadRoad.IsEmpty() ? Text(u"UnnamedRoad") : trip.aheadRoad;
    WrapTranslationKey(road);

    const int32_t units = UserSetting("DistUnits") == 1 ? 1 : 0;
    const double distance = units == 1 ? trip.aheadDistance * kKilometresPerMile : trip.aheadDistance;
    // The running guidance's style (yards, walking); asking for it must not start guidance.
    const DistanceStyle style =
        GuidanceModule::Instance().IsInitialised() ? CurrentDistanceStyle() : DistanceStyle{};
    char16_t number[kDistanceNumberChars + 1] = {};
    FormatDistanceNumber(number, kDistanceNumberChars + 1, units, distance, 0.0, nullptr, &style);
    char16_t unit[kDistanceUnitChars + 1] = {};
    FormatDistanceWithUnit(unit, kDistanceUnitChars + 1, units, distance, 0.0, true, &style);
    CWideString distanceText;
    const bool unitFirst = info.RightToLeft();
    distanceText.Assign(unitFirst ? unit : number);
    distanceText.Append(u" ");
    distanceText.Append(unitFirst ? number : unit);
    WrapTranslationKey(distanceText);

    const int32_t behindRoad = ReplaceArgument(&message, road, 0);
    if (behindRoad >= 0) ReplaceArgument(&message, distanceText, behindRoad);
    DrivingEngines& engines = GetDrivingEngines();
    engines.PlaySound(kRestrictedPrompt);
    engines.ShowMessage(message, kWarningCaption, kBoxExclamation);
    info.ClearTripRestrictions(false, true);
    m_pendingWarnings &= ~PendingWarning::kRestrictedRoad;
    SendDrivingEventCodeValue(kEventAlert, kAlertRestrictedRoad, 0);
}

bool NavScreenController::CheckCongestionZone() {
    uint32_t& request = m_services.zoneCheckRequest;
    if (request == 0) return false;
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    TripWarnings trip;
    if (!info.ReadTripWarnings(&trip) || !trip.routed) return false;
    if (trip.zoneChoice != kZoneChoiceNone && trip.zoneChoice != kZoneChoiceAsk) return false;
    DrivingEngines& engines = GetDrivingEngines();
    if (SlowOrStraightLine(engines.CurrentVehicleType())) {
        request = 0;
        return false;
    }
    const uint32_t zones = trip.zoneFlags;
    const bool london = (zones & kZoneLondon) != 0;
    bool askedYesNo = false;
    int32_t answer = 0;
    if ((request & kCheckStops) != 0 && (zones & kZoneStop) != 0) {
        info.SayPrompt(kPromptZoneStop);
        const CWideString caption = Text(u"CongestionZoneTitle");
        answer = engines.ShowMessage(Text(london ? u"LCZStopInLondonZone" : u"LCZStopInZone"),
                                     caption.GetNarrowText(), kBoxOk);
    } else if ((request & kCheckRoute) != 0 && (zones & kZoneRoute) != 0 && (zones & kZoneStop) == 0) {
        info.SayPrompt(kPromptZoneRoute);
        const CWideString caption = Text(u"CongestionZoneTitle");
        answer = engines.ShowMessage(Text(london ? u"LCZRouteInLondonZone" : u"LCZRouteInZone"),
                                     caption.GetNarrowText(), kBoxYesNo);
        askedYesNo = true;
    } else {
        request = 0;
        return false;
    }
    // Only the route's question offers Yes: a stop inside a zone is told, never changes the trip.
    const bool avoid = askedYesNo && answer == kAnswerYes;
    if (avoid) info.AvoidTripZones();
    request = 0;
    return avoid;
}

void NavScreenController::ArmRouteWarnings() {
    m_pendingWarnings |= PendingWarning::kRestrictedRoad | PendingWarning::kRouteFailed;
    m_routeCalculationFailed = false;
}

void NavScreenController::FillInstructionText(const NextTurnInfo& next, NavPanelInfo* display) {
    if (CountRoutePoints() < 2) return;
    DrivingInfoEngines& info = GetDrivingInfoEngines();
    bool shortForm = true;
    if (m_viewState == int32_t(NavViewState::Safety)) {
        const int32_t language = info.LanguageId();
        const bool english =
            language == kEnglishUs || language == kEnglishUk || language == kEnglishAustralia;
        shortForm = UserSetting("UseFullTurnInstructions") == 0 && !english;
    }
    auto set = [display](const CWideString& text) {
        CopyPanelText(display->turnInstruction, NavPanelInfo::kInstructionChars, text.GetBuffer());
    };
    if (info.OnRestrictedRoad()) {
        set(Text(u"RestrictedRoad"));
        SendDrivingEventCodeValue(kEventAlert, kAlertOnRestrictedRoad, 0);
        return;
    }
    // Bit 0 of the guidance byte: the record carries the stop's group of texts.
    if (!shortForm || (next.guidanceByte & 1u) != 0) {
        CopyPanelText(display->turnInstruction, NavPanelInfo::kInstructionChars, next.statusText);
        display->exitNumber.Release();
        return;
    }
    // The road of the next maneuver, as the spoken instruction names it: the driver sees the road
    // being driven.
    CWideString road;
    road.Assign(next.nextRoadText);
    int32_t exit = 0;
    if (info.Roundabout(&exit)) {
        if (exit >= 1 && exit <= kNamedExits) {
            CWideString line = Wide(kExitWords[exit - 1]);
            if (!road.IsEmpty()) {
                line.Append(u" - <<");
                line.Append(road);
                line.Append(u">>");
            }
            Language* language = GetLanguage();
            set(language != nullptr ? language->TranslateMarkedText(line) : line);
        } else {
            set(road);
        }
        return;
    }
    if (!road.IsEmpty()) {
        set(road);
        display->exitNumber.Assign(next.signText1);
        display->signText.Assign(next.signText2);
    } else if (next.statusText[0] != 0) {
        CopyPanelText(display->turnInstruction, NavPanelInfo::kInstructionChars, next.statusText);
    } else {
        set(Text(u"UnnamedRoad"));
    }
}
