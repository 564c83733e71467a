// The send-location wizard: the driver picks a place (the position, the trip's next stop, home, work,
// a favourite, a recent stop, a place of interest or a point on the map), gives a phone number or an
// e-mail address, sees the composed message over a map of the place, may edit it, and sends it through
// the utility library's text-message sender. The pages are documents of the wizards
// "SendSMSLocFromMainMenu", "SendLoc" and "SendSMSLoc" (content/ui/wizmgr.cfg); these are the UI
// functions they name. The wizard's state is WizMgr's: its stop, DestSource and Purpose 4.
//
// User-interface thread only; the send runs synchronously under the wait cursor.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/TimeHelpers.h"

class QorWidget;
class SmsSender;
struct StopRecord;

namespace SendLoc {
// Where the wizard's stop came from (WizMgr::DestSource); 0 address, 4 contact and 7 photo are set by
// the destination wizards.
constexpr int32_t kSourceHome = 1;
constexpr int32_t kSourceWork = 2;
constexpr int32_t kSourcePlace = 3;
constexpr int32_t kSourceFavourite = 5;
constexpr int32_t kSourceRecent = 6;
constexpr int32_t kSourcePosition = 8;
constexpr int32_t kSourceNextStop = 9;
constexpr int32_t kSourcePickedOnMap = 10;
constexpr int32_t kPurpose = 4;
// The GPS manager's guidance mode in which the trip shown is the one planned.
constexpr int32_t kPlanningMode = 1;
} // namespace SendLoc

// What the wizard asks of the receiver; the program's GPS by default. position: 1 with the position
// (micro-degrees); fixTime: true with the fix's UTC date (ddmmyy) and time (hhmmss).
struct SendLocationSources {
    int (*position)(int32_t* longitude, int32_t* latitude) = nullptr;
    bool (*fixTime)(int32_t* date, int32_t* time) = nullptr;
};
// Null restores the program's; the table stays the caller's.
void SendLocation_SetSources(const SendLocationSources* sources);
// The sender sends go to (null: the utility library's).
void SendLocation_SetSender(SmsSender* sender);

// A fix's UTC date (ddmmyy: years 0-80 are 20yy, 81-99 19yy) and time (hhmmss) in the device's local
// time; false for a date or time that is not valid.
bool SendLocationFixToLocal(int32_t date, int32_t time, CalendarTime* local);
// The message text for the stop (null: none), lines joined by a line feed.
CWideString ComposeLocationMessage(const StopRecord* stop);

int32_t SendLocWizard(QorWidget* source, QorWidget* dialog);
int32_t SendLocFromDestConf(QorWidget* source, QorWidget* dialog);
int32_t OnStartSendSMSLocationWizard(QorWidget* source, QorWidget* dialog);
int32_t OnShowSendLocSelect(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocCurrent(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocNext(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocHome(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocWork(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocPOI(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocFav(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocRecent(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSSelectLocPickOnMap(QorWidget* source, QorWidget* dialog);
int32_t OnShowSendLocEnter(QorWidget* source, QorWidget* dialog);
int32_t SendSMS_VerifyPhoneNum(QorWidget* source, QorWidget* dialog);
int32_t SendSMS_VerifyEmail(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendLocEnterPhoneNext(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendLocEnterContact(QorWidget* source, QorWidget* dialog);
int32_t OnShowPhoneBook1(QorWidget* source, QorWidget* dialog);
int32_t OnShowEmailBook1(QorWidget* source, QorWidget* dialog);
int32_t ContactWizEntryChanged(QorWidget* source, QorWidget* dialog);
int32_t PhoneContactsListClicked(QorWidget* source, QorWidget* dialog);
int32_t EmailContactsListClicked(QorWidget* source, QorWidget* dialog);
int32_t OnClickPhoneBook1Next(QorWidget* source, QorWidget* dialog);
int32_t OnClickEmailBook1Next(QorWidget* source, QorWidget* dialog);
int32_t OnLoadSendSMSPreview(QorWidget* source, QorWidget* dialog);
int32_t OnShowSendSMSPreview(QorWidget* source, QorWidget* dialog);
int32_t OnLoadSendSMSEdit(QorWidget* source, QorWidget* dialog);
int32_t OnClickSMSEditOK(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSPreviewSend(QorWidget* source, QorWidget* dialog);
int32_t OnClickSendSMSEnterNumberSend(QorWidget* source, QorWidget* dialog);

// Hands the functions to the handler registry (with every wizard's Back and Cancel).
void RegisterSendLocation();
