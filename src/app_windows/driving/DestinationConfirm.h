// The destination confirmation page of the destination wizards ("confirm_destination") with its Go and
// Save-as-favourite buttons, and the three shortcuts that fill the wizard's stop from the current
// position, the home favourite or the work favourite. The stop, its kind and the wizard's purpose are the
// application wizard manager's (WizMgr).
//
// UI functions, user-interface thread only; each skips the steps whose widgets or objects are missing.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"

class QorWidget;

// The destination kinds (WizMgr::DestSource).
namespace DestinationKind {
constexpr int32_t kAddress = 0;
constexpr int32_t kHome = 1;
constexpr int32_t kWork = 2;
constexpr int32_t kPlace = 3;
constexpr int32_t kContact = 4;
constexpr int32_t kFavourite = 5;
constexpr int32_t kRecent = 6;
constexpr int32_t kPhoto = 7;
} // namespace DestinationKind

// The wizard purposes (WizMgr::Purpose): only 0 drives to the stop.
namespace WizardPurpose {
constexpr int32_t kDrive = 0;
constexpr int32_t kAddPlace = 1;
constexpr int32_t kPickFavourite = 2;
constexpr int32_t kAddTripStop = 3;
constexpr int32_t kSendLocation = 4;
} // namespace WizardPurpose

constexpr const char16_t* kConfirmDestinationPage = u"confirm_destination";
constexpr const char16_t* kConfirmDestinationWizard = u"ConfirmDestination";
constexpr const char16_t* kHomeWizard = u"Home";
constexpr const char16_t* kWorkWizard = u"Work";

// The confirmation page's picture of a destination kind (a place's is its category's).
CWideString DestinationIcon(int32_t kind, uint16_t category);

int32_t AddCurrentLocation(QorWidget* source, QorWidget* dialog);
int32_t AddHome(QorWidget* source, QorWidget* dialog);
int32_t AddWork(QorWidget* source, QorWidget* dialog);
int32_t OnShowDestinationConfirm(QorWidget* source, QorWidget* page);
// Also bound as "OnUnloadDestinationConfirm": the destination kind back to 0.
int32_t OnStartWizMgrAddress(QorWidget* source, QorWidget* dialog);
int32_t OnClickSetAsFavorite(QorWidget* source, QorWidget* page);
int32_t OnClickConfirmDestGo(QorWidget* source, QorWidget* page);
