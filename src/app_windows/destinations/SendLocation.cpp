/*
 * Runs the pages of a wizard that texts a place to a phone number or e-mail address. The click
 * handlers of the select page put a stop and its source into WizMgr, or send the wizard down a
 * fork. The entry and contact pages leave the recipient in the entry page's text field, and it is
 * read back from there at sending. The message is composed from WizMgr's stop, shown and edited in
 * text boxes, then passed through Send and Deliver to the text-message sender. Because recipient
 * and message live in widgets, the entry page has to be open when sending, and the preview page
 * while its text is edited.
 */
#include "app_windows/destinations/SendLocation.h"

#include <atomic>
#include <iterator>

#include "app/AppHub.h"
#include "app/WizMgr.h"
#include "app_windows/driving/RouteScreenEngines.h"
#include "app_windows/settings/CommonPages.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageRequest.h"
#include "dqorutil/SmsSender.h"
#include "dqorutil/WideLiteral.h"
#include "geocode/address/StopSnap.h"
#include "gpsdata/GPSData.h"
#include "grfxengine/GrfxEngineModule.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "guidance/GuidanceModule.h"
#include "guidance/gpsmanager/GpsManager.h"
#include "language/ArgumentSubstitution.h"
#include "language/Language.h"
#include "language/LanguageModule.h"
#include "map/InteractionDrawers.h"
#include "map/MapControl.h"
#include "map/MapModule.h"
#include "stopmgr/StopList.h"
#include "stopmgr/StopTexts.h"
#include "trip/CTrip.h"
#include "trip/TripApi.h"
#include "trip/TripManager.h"
#include "trip/TripModule.h"
#include "widgets/GuiRoot.h"
#include "widgets/WidgetLookup.h"

namespace {

using wideliteral::Wide;
using widgetlookup::Child;

constexpr const char16_t* kSelectPage = u"send_location_select";
constexpr const char16_t* kEnterPage = u"send_location_enter";
constexpr const char16_t* kPreviewPage = u"send_location_preview";
constexpr const char16_t* kTripPage = u"tripdlg";
constexpr const char16_t* kConfirmationPopup = u"popup_send_location_confirmation";
constexpr const char16_t* kErrorPopup = u"popup_send_location_error";
constexpr const char16_t* kMainMenuWizard = u"SendSMSLocFromMainMenu";
constexpr const char16_t* kFromConfirmationWizard = u"SendLoc";
constexpr const char16_t* kRecipient = u"PhoneNumber";
constexpr const char16_t* kPreviewText = u"TextBoxMessage";
constexpr const char16_t* kEditText = u"TextMessageBox";
constexpr const char16_t* kContactList = u"ContactList";
constexpr const char16_t* kTextSection = u"text";
constexpr int32_t kNoTrip = -1;
// Fewer stops than this leave no next destination after the start.
constexpr int32_t kTripWithNextStop = 2;
// Stop 0 is the start of the trip, so the next destination is stop 1 and a trip needs at least two
// stops to have one.
constexpr int32_t kNextStopIndex = 1;
// Counted in char16_t units, not bytes, as the formatters in DateLine are given it.
constexpr uint32_t kTimeTextUnits = 64;

// Null in either pointer means the program's own source or sender. The setters store with release
// and the readers load with acquire, so a table filled before it is set is seen filled.
std::atomic<const SendLocationSources*> g_sources{nullptr};
std::atomic<SmsSender*> g_sender{nullptr};

// GetPosition takes latitude first while the sources take longitude first, so the arguments are
// crossed here on purpose. Any positive result becomes 1.
int ProgramPosition(int32_t* longitude, int32_t* latitude) {
    return GPSData::Instance().GetPosition(latitude, longitude, nullptr) > 0 ? 1 : 0;
}

// Guidance has to be initialised before its GPS manager is asked for. On false both outputs are
// left as they were.
bool ProgramFixTime(int32_t* date, int32_t* time) {
    if (!GuidanceModule::Instance().IsInitialised()) return false;
    GpsManager* gps = Guidance_GetGpsManager();
    if (gps == nullptr || gps->HasValidFixTime() == 0) return false;
    *date = gps->fix.utcDate;
    *time = gps->fix.utcTime;
    return true;
}

// The two members of the table fall back separately: a table with only fixTime set still takes the
// position from the program's GPS.
bool Position(int32_t* longitude, int32_t* latitude) {
    const SendLocationSources* given = g_sources.load(std::memory_order_acquire);
    auto position = given != nullptr && given->position != nullptr ? given->position : &ProgramPosition;
    return position(longitude, latitude) > 0;
}

bool FixTime(int32_t* date, int32_t* time) {
    const SendLocationSources* given = g_sources.load(std::memory_order_acquire);
    auto fixTime = given != nullptr && given->fixTime != nullptr ? given->fixTime : &ProgramFixTime;
    return fixTime(date, time);
}

// Looked up again for each delivery, so a sender set while the wizard is open is used by the next
// send.
SmsSender* Sender() {
    SmsSender* given = g_sender.load(std::memory_order_acquire);
    return given != nullptr ? given : GetSmsSender();
}

void SetDisabled(QorWidget* widget, bool disabled) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, disabled);
}

// Finds a dialog that already exists and does not create one; null therefore also serves as the
// answer to whether a page is open, as in ComposeLocationMessage.
QorWidget* OpenDialog(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->FindDialog(Wide(name)) : nullptr;
}

// Without a language object the text comes back as it went in, marks included.
CWideString Translated(const CWideString& text) {
    Language* language = GetLanguage();
    return language != nullptr ? language->TranslateMarkedText(text) : text;
}

CWideString GuiText(const char16_t* key) {
    return GetGuiDataString(Wide(kTextSection), Wide(key));
}

// Looks up and translates in one step. RecipientLine uses GuiText instead, because its placeholder
// has to be filled before the translation.
CWideString T(const char16_t* key) {
    return Translated(GuiText(key));
}

// While the GPS manager plans, the trip shown is the one meant; otherwise the one it follows.
int32_t CurrentTripId() {
    // With guidance not initialised there is no mode to ask, so the trip of the hub's current view
    // is used, as in planning.
    GpsManager* gps = GuidanceModule::Instance().IsInitialised() ? Guidance_GetGpsManager() : nullptr;
    if (gps != nullptr && gps->GuidanceMode() != SendLoc::kPlanningMode) return gps->TripId();
    AppHub* hub = PeekAppHub();
    HubCurrentView* view = hub != nullptr ? hub->GetCurrentView() : nullptr;
    return view != nullptr ? view->tripId : kNoTrip;
}

// Thousandths of an hour along the routed trip; -1 without a route.
int32_t TripTravelTime(int32_t tripId) {
    // Legs that are missing or have no positive time are skipped, so a routed trip can give 0,
    // which still counts as a route; only -1 means none. Legs of 500 and 1000 give 1500, an hour
    // and a half.
    TripManager* manager = Trip_GetManager();
    const CTrip* trip = manager != nullptr && tripId != kNoTrip ? manager->GetTrip(tripId) : nullptr;
    if (trip == nullptr || !trip->IsRouted()) return -1;
    int32_t sum = 0;
    for (int32_t i = 0; i < trip->GetLegCount(); ++i)
        if (const RouteLeg* leg = trip->GetLeg(i); leg != nullptr && leg->time > 0) sum += leg->time;
    return sum;
}

// A null out searches into a local record, which lets the select page ask only whether home or
// work exists.
bool FindFavourite(uint8_t code, StopRecord* out) {
    StopRecord found;
    return GetRouteScreenEngines().FindFavourite(code, out != nullptr ? out : &found);
}

// The stop becomes the wizard's, with where it came from, and the wizard goes on one page.
void TakeStop(const StopRecord& stop, int32_t source) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return;
    StopRecord_Copy(&wiz->Stop, &stop);
    wiz->DestSource = source;
    wiz->Next(1);
}

// Without such a favourite the wizard stays on its page and its stop and source are unchanged.
int32_t ChooseFavourite(uint8_t code, int32_t source) {
    StopRecord stop;
    ResetStopRecord(&stop);
    if (FindFavourite(code, &stop)) TakeStop(stop, source);
    return 0;
}

// Sets the source but leaves the wizard's stop alone. The source is stored before the fork is
// taken, so it is already in place when the branch's first page opens.
int32_t Fork(int32_t source, const char16_t* fork) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    wiz->DestSource = source;
    wiz->TakeFork(Wide(fork), true);
    return 0;
}

// The reset comes before the start, so the new run begins with the given stop, or with none for
// null, and not with what an earlier wizard left.
void StartWizard(const StopRecord* stop, const char16_t* name) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return;
    wiz->Reset(stop);
    wiz->StartWizard_Internal(Wide(name), false, false);
}

CWideString TextOf(QorWidget* widget) {
    return widget != nullptr ? widget->Text() : CWideString();
}

// Reads the entry page's field at the moment of the call. Contact pages write their choice into
// the same field, so both ways of choosing a recipient end here; with the page closed the result
// is empty.
CWideString Recipient() {
    return TextOf(Child(OpenDialog(kEnterPage), kRecipient));
}

// Shows the wait cursor for the length of a scope, so early returns also take it down. The surface
// manager is fetched once, so the one that showed the cursor is the one that hides it.
class WaitCursor {
public:
    WaitCursor() : m_surfaces(GetSurfaceMgr()) {
        if (m_surfaces != nullptr) m_surfaces->ShowWaitCursor(true);
    }
    ~WaitCursor() {
        if (m_surfaces != nullptr) m_surfaces->ShowWaitCursor(false);
    }
    // A copy would hide the cursor a second time when it is destroyed.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    CQorSurfaceMgr* m_surfaces;
};

// True only when the sender reports exactly 1. An unavailable sender, an empty text, an empty
// recipient and a failed allocation all give false, which Send treats alike.
bool Deliver(const CWideString& recipient, const CWideString& body) {
    SmsSender* sender = Sender();
    MessageRequest request;
    // An empty recipient is not appended, so the list stays at count 0 and the check before
    // sending refuses the request.
    if (!recipient.IsEmpty()) {
        CWideString* to = HeapNew<CWideString>();
        if (to == nullptr) return false;
        *to = recipient;
        request.recipients.Append(to);
    }
    request.text = body;
    // The cursor is gone again when this function returns, so it does not stay up behind the popup
    // that Send may show afterwards.
    WaitCursor wait;
    if (sender == nullptr || !sender->IsAvailable()) return false;
    if (request.text.IsEmpty() || request.recipients.Count() == 0) return false;
    return sender->Send(request) == 1;
}

// A popup that is already open is not opened a second time, and a dialog that could not be shown
// is not run.
void ShowPopup(const char16_t* name) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || root->FindDialog(Wide(name)) != nullptr) return;
    if (QorWidget* popup = root->ShowDialog(Wide(name), false)) root->RunModal(popup);
}

// Failure shows the error popup and cancels the wizard; success moves it on one page. The popup is
// run before the wizard leaves its page. The result is 0 in both cases, so callers cannot tell
// them apart by it.
int32_t Send(const CWideString& body, bool confirm) {
    WizMgr* wiz = WizMgr::Instance();
    if (!Deliver(Recipient(), body)) {
        ShowPopup(kErrorPopup);
        if (wiz != nullptr) wiz->Cancel();
        return 0;
    }
    if (confirm) ShowPopup(kConfirmationPopup);
    if (wiz != nullptr) wiz->Next(1);
    return 0;
}

// The fix's moment in local time, else the device's clock.
CalendarTime MessageMoment() {
    CalendarTime moment{};
    int32_t date = 0, time = 0;
    // Both steps have to succeed: a fix whose date or time does not convert falls back to the
    // clock just as a missing fix does.
    if (FixTime(&date, &time) && SendLocationFixToLocal(date, time, &moment)) return moment;
    GetClockLocalTimeFields(&moment);
    return moment;
}

// Gives label, short date and time separated by spaces. The buffers start zeroed, so a formatter
// that writes nothing adds an empty string. Only the time goes through a CWideString, because it
// is translated before it is appended.
CWideString DateLine() {
    const CalendarTime moment = MessageMoment();
    char16_t date[kTimeTextUnits] = {};
    char16_t time[kTimeTextUnits] = {};
    SystemTime_FormatShortDate(&moment, date, int(kTimeTextUnits));
    SystemTime_FormatTime(0, &moment, time, int(kTimeTextUnits));
    CWideString timeText;
    timeText.Assign(time);
    CWideString line = T(u"SendSMSDate");
    line.Append(u" ");
    line.Append(date);
    line.Append(u" ");
    line.Append(Translated(timeText));
    return line;
}

// The description's lines as one line of the message, a line that repeats the one before left out (a
// place without an address repeats its name as the short text).
CWideString OneLine(const CWideString& lines) {
    // For example "Cafe\nCafe\nMain St 5" becomes "Cafe, Main St 5". Only neighbours are compared,
    // so A, B, A keeps all three.
    CWideString out;
    CWideString previous;
    int32_t start = 0;
    const int32_t length = int32_t(lines.GetLength());
    // The bound includes length so that the last line, which has no line feed after it, is handled
    // too. An empty text or a trailing line feed costs one pass with an empty line, which is
    // skipped.
    while (start <= length) {
        int32_t end = lines.Find(u"\n", start);
        if (end < 0) end = length;
        const CWideString line = lines.Mid(start, end - start);
        // Empty lines do not become the previous one, so two equal lines with a blank between them
        // still count as a repeat.
        if (!line.IsEmpty() && !line.Equals(previous)) {
            if (!out.IsEmpty()) out.Append(u", ");
            out.Append(line);
            previous = line;
        }
        start = end + 1;
    }
    return out;
}

CWideString Number(int32_t n) {
    return CWideString::FromInt(n);
}

// The travel-time line of the current trip; empty when it has no route.
CWideString TravelTimeLine() {
    const int32_t total = TripTravelTime(CurrentTripId());
    // Both start at -1, so if the split leaves either unset the line is dropped and no wrong
    // number reaches the message.
    int32_t hours = -1, minutes = -1;
    if (total >= 0) SplitHoursMinutes(total, &hours, &minutes);
    if (total < 0 || hours < 0 || minutes < 0) return CWideString();
    CWideString line = T(u"SendSMSETA");
    line.Append(u" ");
    line.Append(Number(hours));
    line.Append(u" ");
    line.Append(GuiText(u"CustomETT_hr"));
    line.Append(u" ");
    line.Append(Number(minutes));
    line.Append(u" ");
    line.Append(GuiText(u"CustomETT_min"));
    return line;
}

// The recipient is wrapped and put in place of %s first, and the finished line is translated once
// at the end. A text without %s is shown without the recipient.
CWideString RecipientLine() {
    CWideString recipient = Recipient();
    WrapTranslationKey(recipient);
    CWideString text = GuiText(u"SendSMSTo");
    const int32_t at = text.Find(u"%s");
    if (at >= 0) {
        CWideString out;
        // In "To %s now" the placeholder is at 3: three units are copied, then the recipient, then
        // everything from 5 on, past the two units of %s.
        out.Assign(text.GetBuffer(), at);
        out.Append(recipient);
        out.Append(text.GetBuffer() + at + 2);
        text = out;
    }
    return Translated(text);
}

// The recipient check of a contact row; no contact source is in the program yet, so no row passes.
bool ContactRowPasses(QorWidget* list, bool email) {
    if (list == nullptr || list->GetSelectedIndex() < 0) return false;
    const CWideString text = list->GetRowText(list->GetSelectedIndex());
    return email ? text.IsEmailAddress() : text.IsPhoneNumber();
}

// The first row is selected before the check, so that the next button reflects a row the user can
// see selected.
int32_t ContactsPage(QorWidget* dialog, bool email) {
    WaitCursor wait;
    QorWidget* list = Child(dialog, kContactList);
    SelectFirstRowIfNone(list);
    SetDisabled(Child(dialog, u"next"), !ContactRowPasses(list, email));
    return 0;
}

// Here source is the list itself. A click that leaves no row selected changes nothing, including
// the state of the button.
int32_t ContactClicked(QorWidget* source, QorWidget* dialog, bool email) {
    if (source == nullptr || source->GetSelectedIndex() < 0) return 0;
    SetDisabled(Child(dialog, u"next"), !ContactRowPasses(source, email));
    return 0;
}

// Copies the chosen row into the entry page's recipient field, where Recipient reads it for the
// preview and for sending, then takes the same fork as a typed number.
int32_t ContactNext(QorWidget* dialog, bool email) {
    WaitCursor wait;
    QorWidget* list = Child(dialog, kContactList);
    if (list == nullptr || list->GetSelectedIndex() < 0) return 0;
    if (QorWidget* entry = Child(OpenDialog(kEnterPage), kRecipient))
        entry->SetText(list->GetRowText(list->GetSelectedIndex()));
    (void)email;
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"sendpreview"), true);
    return 0;
}

// Ties the function names used in the page documents to the handlers. The spelling is the link
// between them, so renaming an entry means changing the documents too, and a new handler needs a
// row here to be registered.
const UIFunctionEntry kSendLocationFunctions[] = {
    {u"WizMgrBack", &WizMgrBack},
    {u"WizMgrCancel", &WizMgrCancel},
    {u"SendLocWizard", &SendLocWizard},
    {u"SendLocFromDestConf", &SendLocFromDestConf},
    {u"OnStartSendSMSLocationWizard", &OnStartSendSMSLocationWizard},
    {u"OnShowSendLocSelect", &OnShowSendLocSelect},
    {u"OnClickSendSMSSelectLocCurrent", &OnClickSendSMSSelectLocCurrent},
    {u"OnClickSendSMSSelectLocNext", &OnClickSendSMSSelectLocNext},
    {u"OnClickSendSMSSelectLocHome", &OnClickSendSMSSelectLocHome},
    {u"OnClickSendSMSSelectLocWork", &OnClickSendSMSSelectLocWork},
    {u"OnClickSendSMSSelectLocPOI", &OnClickSendSMSSelectLocPOI},
    {u"OnClickSendSMSSelectLocFav", &OnClickSendSMSSelectLocFav},
    {u"OnClickSendSMSSelectLocRecent", &OnClickSendSMSSelectLocRecent},
    {u"OnClickSendSMSSelectLocPickOnMap", &OnClickSendSMSSelectLocPickOnMap},
    {u"OnShowSendLocEnter", &OnShowSendLocEnter},
    {u"SendSMS_VerifyPhoneNum", &SendSMS_VerifyPhoneNum},
    {u"SendSMS_VerifyEmail", &SendSMS_VerifyEmail},
    {u"OnClickSendLocEnterPhoneNext", &OnClickSendLocEnterPhoneNext},
    {u"OnClickSendLocEnterContact", &OnClickSendLocEnterContact},
    {u"OnShowPhoneBook1", &OnShowPhoneBook1},
    {u"OnShowEmailBook1", &OnShowEmailBook1},
    {u"ContactWizEntryChanged", &ContactWizEntryChanged},
    {u"PhoneContactsListClicked", &PhoneContactsListClicked},
    {u"EmailContactsListClicked", &EmailContactsListClicked},
    {u"OnClickPhoneBook1Next", &OnClickPhoneBook1Next},
    {u"OnClickEmailBook1Next", &OnClickEmailBook1Next},
    {u"OnLoadSendSMSPreview", &OnLoadSendSMSPreview},
    {u"OnShowSendSMSPreview", &OnShowSendSMSPreview},
    {u"OnLoadSendSMSEdit", &OnLoadSendSMSEdit},
    {u"OnClickSMSEditOK", &OnClickSMSEditOK},
    {u"OnClickSendSMSPreviewSend", &OnClickSendSMSPreviewSend},
    {u"OnClickSendSMSEnterNumberSend", &OnClickSendSMSEnterNumberSend},
};

} // namespace

// Only the pointer is kept, so the table has to outlive its use, until another call replaces it.
void SendLocation_SetSources(const SendLocationSources* sources) {
    g_sources.store(sources, std::memory_order_release);
}

// The sender is not copied or owned here, so it must stay alive while it is set.
void SendLocation_SetSender(SmsSender* sender) {
    g_sender.store(sender, std::memory_order_release);
}

// Date and time are decoded into separate records, since each decoder fills its own part, and the
// clock fields are then merged into the date. Merging before the zone change lets the date roll
// over: 310124 with 233000 is 31 January 23:30 UTC, and one hour ahead that is 1 February 00:30.
bool SendLocationFixToLocal(int32_t date, int32_t time, CalendarTime* local) {
    CalendarTime utc{};
    CalendarTime clock{};
    if (local == nullptr || !GPSData::FixDateToCalendar(date, &utc) || !GPSData::FixTimeToCalendar(time, &clock))
        return false;
    utc.hour = clock.hour;
    utc.minute = clock.minute;
    utc.second = clock.second;
    return SystemTime_UtcToLocal(&utc, local) != 0;
}

// Builds the introduction, the date line, the label with the place, and for the next stop a
// travel-time line. The wizard is consulted only for the source; the place comes from the
// argument.
CWideString ComposeLocationMessage(const StopRecord* stop) {
    CWideString text = T(u"SendSMSCPMessage");
    text.Append(u"\n");
    text.Append(DateLine());
    const WizMgr* wiz = WizMgr::Instance();
    bool travelTime = false;
    CWideString label;
    // DestSource is used for the label only while the select page is open, where its handlers set
    // it. Otherwise the label depends on whether the trip page is open. With the select page open,
    // source 8 gives SendSMSLoc, 9 gives SendSMSDest and the travel time, and the rest, such as
    // home with 1, give SendSMSRdmLoc.
    if (OpenDialog(kSelectPage) != nullptr) {
        const int32_t source = wiz != nullptr ? wiz->DestSource : 0;
        if (source == SendLoc::kSourcePosition) {
            label = T(u"SendSMSLoc");
        } else if (source == SendLoc::kSourceNextStop) {
            label = T(u"SendSMSDest");
            travelTime = true;
        } else {
            label = T(u"SendSMSRdmLoc");
        }
    } else {
        label = T(stop != nullptr && OpenDialog(kTripPage) != nullptr ? u"SendSMSDest" : u"SendSMSRdmLoc");
    }
    CWideString description = stop != nullptr ? OneLine(StopRecord_Describe(stop, true, true)) : CWideString();
    // Used for a missing stop and also for a stop that describes to nothing, so the label is never
    // left without text after it.
    if (description.IsEmpty()) description = T(u"GPSStatusNoSignal");
    text.Append(u"\n");
    text.Append(label);
    text.Append(u" ");
    text.Append(description);
    if (travelTime) {
        const CWideString line = TravelTimeLine();
        // A trip without a route leaves the line out entirely, with no blank line at the end of
        // the message.
        if (!line.IsEmpty()) {
            text.Append(u"\n");
            text.Append(line);
        }
    }
    return text;
}

int32_t SendLocWizard(QorWidget*, QorWidget*) {
    StartWizard(nullptr, kMainMenuWizard);
    return 0;
}

// The stop is copied out first because StartWizard resets the wizard; handing over the wizard's
// own stop would give Reset a pointer into the object it is resetting.
int32_t SendLocFromDestConf(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    StopRecord stop;
    StopRecord_Copy(&stop, &wiz->Stop);
    StartWizard(&stop, kFromConfirmationWizard);
    return 0;
}

int32_t OnStartSendSMSLocationWizard(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->Purpose = SendLoc::kPurpose;
    return 0;
}

// Disables the choices that cannot give a stop right now. The click handlers check again, because
// the position or the trip can change while the page is open.
int32_t OnShowSendLocSelect(QorWidget*, QorWidget* dialog) {
    if (Child(dialog, u"SelectLocation") == nullptr) return 0;
    QorWidget* current = Child(dialog, u"CurrentLocation");
    QorWidget* next = Child(dialog, u"NextDestination");
    // Position and next stop are handled as a pair: if either button is missing, neither is
    // touched.
    if (current != nullptr && next != nullptr) {
        int32_t longitude = 0, latitude = 0;
        SetDisabled(current, !Position(&longitude, &latitude));
        SetDisabled(next, TripApi_GetStopCount(CurrentTripId()) < kTripWithNextStop);
    }
    SetDisabled(Child(dialog, u"Home"), !FindFavourite(kStopCodeHome, nullptr));
    SetDisabled(Child(dialog, u"Work"), !FindFavourite(kStopCodeWork, nullptr));
    return 0;
}

// The record is reset before snapping, so its other fields are defined even when no road is found
// and only the coordinates are filled in.
int32_t OnClickSendSMSSelectLocCurrent(QorWidget*, QorWidget*) {
    int32_t longitude = 0, latitude = 0;
    if (!Position(&longitude, &latitude)) return 0;
    StopRecord here;
    ResetStopRecord(&here);
    // Off the roads the stop keeps the position itself.
    if (Geo_SnapStopAndNameStreet(longitude, latitude, &here) <= 0) {
        here.Longitude = longitude;
        here.Latitude = latitude;
    }
    TakeStop(here, SendLoc::kSourcePosition);
    return 0;
}

// The trip id is read once, so that the count and the stop come from the same trip even if the
// current trip changes.
int32_t OnClickSendSMSSelectLocNext(QorWidget*, QorWidget*) {
    const int32_t trip = CurrentTripId();
    if (TripApi_GetStopCount(trip) < kTripWithNextStop) return 0;
    StopRecord stop;
    if (TripApi_GetStop(trip, kNextStopIndex, &stop) == 0) return 0;
    TakeStop(stop, SendLoc::kSourceNextStop);
    return 0;
}

int32_t OnClickSendSMSSelectLocHome(QorWidget*, QorWidget*) {
    return ChooseFavourite(kStopCodeHome, SendLoc::kSourceHome);
}

int32_t OnClickSendSMSSelectLocWork(QorWidget*, QorWidget*) {
    return ChooseFavourite(kStopCodeWork, SendLoc::kSourceWork);
}

int32_t OnClickSendSMSSelectLocPOI(QorWidget*, QorWidget*) {
    return Fork(SendLoc::kSourcePlace, u"poi");
}

int32_t OnClickSendSMSSelectLocFav(QorWidget*, QorWidget*) {
    return Fork(SendLoc::kSourceFavourite, u"favorite");
}

int32_t OnClickSendSMSSelectLocRecent(QorWidget*, QorWidget*) {
    return Fork(SendLoc::kSourceRecent, u"recent");
}

int32_t OnClickSendSMSSelectLocPickOnMap(QorWidget*, QorWidget*) {
    return Fork(SendLoc::kSourcePickedOnMap, u"pickonmap");
}

int32_t OnShowSendLocEnter(QorWidget*, QorWidget* dialog) {
    WizMgr* wiz = WizMgr::Instance();
    WizardInstance* running = wiz != nullptr ? wiz->GetCurrent() : nullptr;
    // A wizard without the select page, such as one that starts with its stop given, has no choice
    // of place to go back to, so Back is hidden.
    if (running != nullptr && !running->HasPage(Wide(kSelectPage)))
        if (QorWidget* back = Child(dialog, u"Back")) back->SetState(WidgetState::kVisible, false);
    // Runs the check once on showing, so Next matches a number already in the field before the
    // user types.
    return SendSMS_VerifyPhoneNum(Child(dialog, kRecipient), dialog);
}

// The number is read from source, which has to be the recipient field and not the button;
// OnShowSendLocEnter passes it that way.
int32_t SendSMS_VerifyPhoneNum(QorWidget* source, QorWidget* dialog) {
    SetDisabled(Child(dialog, u"Next"), !TextOf(source).IsPhoneNumber());
    return 0;
}

int32_t SendSMS_VerifyEmail(QorWidget* source, QorWidget* dialog) {
    SetDisabled(Child(dialog, u"PreviewMessage"), !TextOf(source).IsEmailAddress());
    return 0;
}

// The number is not stored anywhere: it stays in the entry page's field, from which Recipient
// takes it later.
int32_t OnClickSendLocEnterPhoneNext(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"sendpreview"), true);
    return 0;
}

int32_t OnClickSendLocEnterContact(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"contactinput"), true);
    return 0;
}

int32_t OnShowPhoneBook1(QorWidget*, QorWidget* dialog) {
    return ContactsPage(dialog, false);
}

int32_t OnShowEmailBook1(QorWidget*, QorWidget* dialog) {
    return ContactsPage(dialog, true);
}

// No contact source is in the program yet: there is no search to restart.
int32_t ContactWizEntryChanged(QorWidget*, QorWidget*) {
    return 0;
}

int32_t PhoneContactsListClicked(QorWidget* source, QorWidget* dialog) {
    return ContactClicked(source, dialog, false);
}

int32_t EmailContactsListClicked(QorWidget* source, QorWidget* dialog) {
    return ContactClicked(source, dialog, true);
}

int32_t OnClickPhoneBook1Next(QorWidget*, QorWidget* dialog) {
    return ContactNext(dialog, false);
}

int32_t OnClickEmailBook1Next(QorWidget*, QorWidget* dialog) {
    return ContactNext(dialog, true);
}

// The text is composed on loading and not in OnShowSendSMSPreview, so showing the page again does
// not overwrite an edited message.
int32_t OnLoadSendSMSPreview(QorWidget*, QorWidget* dialog) {
    const WizMgr* wiz = WizMgr::Instance();
    if (QorWidget* box = Child(dialog, kPreviewText))
        box->SetText(ComposeLocationMessage(wiz != nullptr ? &wiz->Stop : nullptr));
    return 0;
}

int32_t OnShowSendSMSPreview(QorWidget*, QorWidget* dialog) {
    const WizMgr* wiz = WizMgr::Instance();
    AppHub* hub = PeekAppHub();
    // The map part needs a wizard, a current map and an initialised map module. The recipient line
    // below is filled in even without them.
    if (wiz != nullptr && hub != nullptr && hub->CurrentMapId() > 0 && MapModule::Instance().IsInitialised()) {
        const int32_t map = hub->CurrentMapId();
        MapDrawer* drawer = nullptr;
        // The drawer is looked up by name, and the cast makes sure it is the kind that takes a
        // point. If it is not there the map still moves to the stop, without a marker being set.
        if (Map_GetDrawer(map, SendLocationDrawer::kName, &drawer) == 0)
            if (auto* marker = dynamic_cast<SendLocationDrawer*>(drawer))
                marker->SetPoint(GeoPoint{wiz->Stop.Longitude, wiz->Stop.Latitude});
        Map_ZoomToStop(map, &wiz->Stop);
        // Heading and perspective are set to 0 so that the place is shown the same way whatever
        // view the map had before.
        Map_SetHeading(map, 0.0);
        Map_SetPerspective(map, 0.0);
    }
    if (QorWidget* to = Child(dialog, u"ToText")) to->SetText(RecipientLine());
    return 0;
}

// The edit page works on its own copy of the preview's text; leaving it without OK keeps the
// preview as it was.
int32_t OnLoadSendSMSEdit(QorWidget*, QorWidget* dialog) {
    if (QorWidget* box = Child(dialog, kEditText)) box->SetText(TextOf(Child(OpenDialog(kPreviewPage), kPreviewText)));
    return 0;
}

// Writes the edit back into the preview's box, which is what OnClickSendSMSPreviewSend sends.
int32_t OnClickSMSEditOK(QorWidget*, QorWidget* dialog) {
    if (QorWidget* box = Child(OpenDialog(kPreviewPage), kPreviewText)) box->SetText(TextOf(Child(dialog, kEditText)));
    return 0;
}

// Sends the box's text as it stands, edits included, and does not compose it again. No
// confirmation popup is asked for here.
int32_t OnClickSendSMSPreviewSend(QorWidget*, QorWidget* dialog) {
    return Send(TextOf(Child(dialog, kPreviewText)), false);
}

// Sends straight from the entry page: the message is composed at this moment from the wizard's
// stop, never shown for editing, and a confirmation popup follows a successful send.
int32_t OnClickSendSMSEnterNumberSend(QorWidget*, QorWidget*) {
    const WizMgr* wiz = WizMgr::Instance();
    return Send(ComposeLocationMessage(wiz != nullptr ? &wiz->Stop : nullptr), true);
}

void RegisterSendLocation() {
    // The count is taken from the table itself, so added rows are registered without a number to
    // keep in step.
    SetOwnerUIFunctions(UIOwner::kSendLocation, kSendLocationFunctions, uint32_t(std::size(kSendLocationFunctions)));
}
