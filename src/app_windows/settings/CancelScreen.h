// The modal screen a web-service request runs under: a message, a progress bar that moves once a
// second and a Cancel button that becomes usable once the client reached the service.
//
// The request's owner subscribes its completion listener to bus event 70, its cancel listener to
// event 69 and NotifyCancelScreenConnected to event 68, starts the client's call and calls
// ShowCancelScreen, which returns only when the owner's completion step (on the UI thread) calls
// CloseCancelScreen with the call's result. Event 68 becomes application event 67, whose row of the
// application-notification dispatcher enables Cancel; a click on Cancel sends event 69 and leaves the
// screen up until the call ends. The bar follows the named progress "CancelScreenProgressBar", whose
// range is the largest of the gSOAP time-outs, so a full bar is a call that ran out of time.
//
// Results: the client's (0, -1 cancelled, -2 failed), or -1 when the screen was open already or could
// not be opened.
//
// Threads: everything on the user-interface thread except NotifyCancelScreenConnected, which only
// posts and may run on the client's worker.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"

class CEventPayload;
class QorWidget;

constexpr const char16_t* kCancelScreenDialog = u"popup_cancel_screen";
constexpr const char kCancelScreenProgress[] = "CancelScreenProgressBar";
// The application event that tells the UI thread the request can be cancelled now.
constexpr int32_t kAppEventCancelEnabled = 67;
constexpr int32_t kCancelScreenRefused = -1;

int32_t ShowCancelScreen(const CWideString& message);
void CloseCancelScreen(int32_t result);
void EnableCancelScreenCancel();
// An event-bus callback (event 68): posts application event 67 with 0.
int32_t NotifyCancelScreenConnected(uint32_t id, CEventPayload* payload);
// The bus's event 4: one step of the bar, back to empty after a full bar.
int32_t AdvanceCancelScreenProgress(uint32_t id, CEventPayload* payload);

// The registered functions.
int32_t OnShowCancelScreen(QorWidget* source, QorWidget* dialog);
int32_t OnUnloadCancelScreen(QorWidget* source, QorWidget* dialog);
int32_t OnClickCancelScreenCancel(QorWidget* source, QorWidget* dialog);

// This file's share of the registry's functions.
const UIFunctionEntry* CancelScreenFunctions(uint32_t* count);
