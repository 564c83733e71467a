// The live service's settings page (the account, the device's name, the connection switch, the panic
// button and the tracked trip) and the data-connection question every online screen asks first.
//
// The account: the password entry is masked and never filled from the store; left empty it keeps the
// stored password, typed it must have 6 characters or more; the account is checked before anything is
// written. A tracked trip's end is sent first; the guided trip loses its next stop and its route only
// when the end was sent.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "dqorutil/CDynArray.h"
#include "dqorutil/CWideString.h"

class QorWidget;
class SettingBindingTable;
struct UIFunctionEntry;

// The minimum length of a typed password.
constexpr uint32_t kLivePasswordMinUnits = 6;

int32_t OnLoadLiveSettingsPage(QorWidget* source, QorWidget* page);
int32_t OnShowLiveSettingsPage(QorWidget* source, QorWidget* page);
int32_t LiveLoadAccountInfo(QorWidget* source, QorWidget* page);
int32_t LiveRestartComm(QorWidget* source, QorWidget* page);
int32_t LiveToggleConnection(QorWidget* source, QorWidget* page);
int32_t LivePanic(QorWidget* source, QorWidget* page);
int32_t StartEndTrip(QorWidget* source, QorWidget* page);
int32_t DataConnectMsgOk(QorWidget* source, QorWidget* page);
int32_t DataConnectMsgCancel(QorWidget* source, QorWidget* page);

// 1: go on online; 0: stay offline. Never asks twice at once.
int32_t ConfirmDataConnection();
// A tracked trip's start (0) or end (1): Generic Data 2 or 3, then a position report of the fix; nonzero
// when the first was sent.
int32_t SendTripStartStop(int32_t action);

// How the page tells a refused account (the message popup; tests put their own).
using LiveMessageFn = int32_t (*)(int32_t buttons, const CWideString& text, const CWideString& header);
void SetLiveMessagePopup(LiveMessageFn popup);

// The "DataConnectCheckBoxGroup" binding of the question's "do not ask again" box.
void RegisterLiveBindings(SettingBindingTable& table);

// The live page's share of the live-service screens' functions, until those screens hand theirs over.
const UIFunctionEntry* LivePageFunctions(uint32_t* count);
