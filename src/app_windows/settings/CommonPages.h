// The small UI functions many wizard pages share (enabling "Next" or "OK" once the page has an answer,
// a list back to its top, every screen left for the driving screen) and the program's message popup: a
// modal box with a header, a text and one of three button sets that answers which button closed it.
//
// The popup's state is the application wizard manager's (button set, text, header): ShowMessagePopup
// writes it, the popup's load function reads it. Results are the platform message box's: 1 OK, 2 Cancel,
// 6 Yes, 7 No, -1 any other way of closing, a popup already open, or one that could not be opened.
//
// Threads: the UI functions and ShowMessagePopup run on the user-interface thread. AnswerMessageBox (the
// message-box event's entry) may be called on any thread: on the UI thread the popup runs at once; from
// any other the request is handed to the UI thread and the caller waits for its result, or for -1 as
// soon as the user interface ends (a quit, the shut-down) before the popup closed.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"

class CEventPayload;
class QorWidget;

constexpr const char16_t* kMsgPopupDialog = u"popup_msgscreen";

namespace MsgPopupButtons {
constexpr int32_t kOk = 0;
constexpr int32_t kOkCancel = 1;
constexpr int32_t kYesNo = 4;
} // namespace MsgPopupButtons

namespace MsgPopupResult {
constexpr int32_t kOk = 1;
constexpr int32_t kCancel = 2;
constexpr int32_t kYes = 6;
constexpr int32_t kNo = 7;
constexpr int32_t kOther = -1;
} // namespace MsgPopupResult

// The registered functions.
int32_t EnableNextIfItemSelected(QorWidget* source, QorWidget* dialog);
int32_t EnableNextIfNotEmpty(QorWidget* source, QorWidget* dialog);
int32_t EnableOKIfNotEmpty(QorWidget* source, QorWidget* dialog);
int32_t EnableNextIfClicked(QorWidget* source, QorWidget* dialog);
int32_t ScrollToTop(QorWidget* source, QorWidget* dialog);
int32_t CloseOutToNavDlg(QorWidget* source, QorWidget* dialog);
// Every page's Back and close button, and the dialogs' Back key (Escape): the page closes, a modal one
// by ending its run. The screen at the bottom of the stack, the one a driver comes back to, stays.
int32_t UtilCloseDlg(QorWidget* source, QorWidget* dialog);
int32_t OnLoadMsgScreen(QorWidget* source, QorWidget* dialog);
int32_t MessageScreenClose(QorWidget* source, QorWidget* dialog);

// This library's share of the registry's functions.
const UIFunctionEntry* CommonPageFunctions(uint32_t* count);

// Stores the three values, opens the popup and runs it modally; the result code.
int32_t ShowMessagePopup(int32_t buttons, const CWideString& text, const CWideString& header);
// The result a closing button gives, by its name (exact, with case).
int32_t MessageScreenResult(const CWideString& name);
// The message-box event's entry (a kind-4 payload): the result, also stored in the payload.
int32_t AnswerMessageBox(uint32_t id, CEventPayload* payload);

// Row 0 of a list that has rows and no selection, on a device without a touch screen (where the
// keys move from a selected row); nothing on a touch screen or without a list.
void SelectFirstRowIfNone(QorWidget* list);
// The widget's text on a touch-screen device, its alternative text otherwise; nothing without a widget.
void SetTextOrAltText(QorWidget* widget, const CWideString& text);
