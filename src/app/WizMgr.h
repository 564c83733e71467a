// The application's wizard manager: the running of wizards is the widget framework's; what this adds is
// the state a wizard's screens hand to each other (the stop a destination wizard builds, what it is for
// and which entry chose it, the selections of the place, contact and routing-profile screens, the texts
// of the message popup and the cancel screen). The screens read and write the fields directly; they
// call Reset before they start a wizard.
//
// User-interface thread only, no lock.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"
#include "widgets/WizMgrBase.h"

class QorWidget;

class WizMgr final : public WizMgrBase {
public:
    static constexpr int32_t kMsgPopupButtonMask = 0xF;

    // The one manager, made on the first call; null when it could not be allocated, and for a call made
    // while the manager is being made.
    static WizMgr* Instance();
    // The UI end's step (after the hub): deletes the manager; a later Instance makes a new one.
    static void DeleteInstance();

    // Reads the wizard declarations, sets the fields and runs Reset without a stop.
    WizMgr();
    ~WizMgr() override = default;

    // Prepares the wizard state before a wizard starts: with a stop, Stop becomes its copy; without,
    // Stop is cleared and ClarifyLevel is -1. The search session (once it exists) writes into Stop.
    void Reset(const StopRecord* stop);
    // The popup's button set is the low four bits of the caller's flags.
    void SetMsgPopupButtons(int32_t flags) { MsgPopupButtons = flags & kMsgPopupButtonMask; }

    StopRecord Stop;
    StopRecord MapShownStop;
    int32_t Purpose = 0;
    int32_t DestSource = 0;
    int32_t ContactIndex = -1;
    int32_t ClarifyLevel = -1;
    CWideString ClarifyStreet;
    CWideString ClarifyHouseNumber;
    uint16_t PoiCategory = 0;
    int32_t PoiSet = -1;
    CWideString PoiSearchName;
    int32_t PoiNameMatchMode = 1;
    // Set before they are read; -1 until then.
    int32_t PoiResultIndex = -1;
    uint8_t NewRoutingProfile = 0;
    uint8_t PreviewOnAdd = 1;
    uint8_t TypeAnythingMode = 0;
    int32_t OtaMode = 0;
    int32_t DimensionOption = -1;
    void* ConfigEditEntry = nullptr;
    int32_t MsgPopupButtons = 0;
    CWideString MsgPopupText;
    CWideString MsgPopupHeader;
    CWideString CancelScreenText;
};

// The UI function "WizMgrNext" (also "POIManagePhoneOnNext"): the running wizard one page on.
int32_t WizMgrNext(QorWidget* source, QorWidget* dialog);
// The wizards' generic "WizMgrBack" (one page back) and "WizMgrCancel" (the running wizard ended).
int32_t WizMgrBack(QorWidget* source, QorWidget* dialog);
int32_t WizMgrCancel(QorWidget* source, QorWidget* dialog);
