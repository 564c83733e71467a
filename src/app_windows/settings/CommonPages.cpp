#include "app_windows/settings/CommonPages.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "app/AppContainerRoot.h"
#include "app/AppEvent.h"
#include "app/QorAppContainer.h"
#include "app/UiThreadState.h"
#include "app/WizMgr.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/MessageBoxHandler.h"
#include "dqorutil/WideLiteral.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorListBox.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

constexpr const char16_t* kDriveScreenMark = u"navdlg_";
// How often a caller off the UI thread looks whether the user interface still runs while it waits.
constexpr auto kWaitSliceMs = std::chrono::milliseconds(20);
// The application event that carries popup requests to the UI thread: one the shell dispatches to
// nothing, so only its completion acts; a request posted while one waits rides with the waiting one.
constexpr int32_t kPopupRequestCode = 127;
// Wizards that refuse to end are not asked forever.
constexpr int32_t kMaxWizardCancels = 64;
// Nor dialogs that refuse to close.
constexpr int32_t kMaxDialogCloses = 256;

using wideliteral::Wide;

QorWidget* Descendant(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(Wide(name), true) : nullptr;
}

void EnableIfNotEmpty(QorWidget* source, QorWidget* dialog, const char16_t* button) {
    QorWidget* target = Descendant(dialog, button);
    if (target == nullptr) return;
    const bool empty = source == nullptr || source->Text().GetLength() == 0;
    target->SetState(WidgetState::kDisabled, empty);
}

constexpr const char16_t* kPopupButtons[] = {u"OkBtn_1", u"OkBtn_2", u"CancelBtn", u"YesBtn", u"NoBtn"};

bool HasAnyButton(QorWidget* popup) {
    for (const char16_t* name : kPopupButtons)
        if (popup->FindChild(Wide(name), true) != nullptr) return true;
    return false;
}

// ---- requests from other threads ----

struct PopupRequest {
    uint32_t type = 0;
    CWideString text;
    CWideString title;
    bool done = false;
    int32_t result = MsgPopupResult::kOther;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::shared_ptr<PopupRequest>> g_pending;

void Finish(PopupRequest& request, int32_t result) {
    if (request.done) return;
    request.done = true;
    request.result = result;
    g_changed.notify_all();
}

bool UiEnded(QorAppContainer& app) {
    return app.QuitRequested() || !DQorUtil::Instance().IsUiRunning();
}

// Runs on the UI thread after the carrier event: every request waiting then gets its popup in turn.
void RunPendingPopups(int32_t status, void*) {
    if (status != kAppEventHandled) return;
    for (;;) {
        std::shared_ptr<PopupRequest> request;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (g_pending.empty()) return;
            request = g_pending.front();
            g_pending.erase(g_pending.begin());
            if (request->done) continue;
        }
        const int32_t result = ShowMessagePopup(int32_t(request->type), request->text, request->title);
        std::lock_guard<std::mutex> guard(g_lock);
        Finish(*request, result);
    }
}

int32_t AskThroughUiThread(uint32_t type, const CWideString& text, const CWideString& title) {
    // The application object outlives its root: the wait may go on while the root goes.
    auto* root = dynamic_cast<AppContainerRoot*>(GetGuiRoot());
    if (root == nullptr) return MsgPopupResult::kOther;
    QorAppContainer* app = &root->App();
    if (UiEnded(*app)) return MsgPopupResult::kOther;
    auto request = std::make_shared<PopupRequest>();
    request->type = type;
    request->text = text;
    request->title = title;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_pending.push_back(request);
    }
    AppEventCompletion completion{&RunPendingPopups, nullptr};
    app->PostEvent(kPopupRequestCode, 0, AppPoint{}, &completion, false);
    std::unique_lock<std::mutex> guard(g_lock);
    while (!request->done) {
        if (UiEnded(*app))
            Finish(*request, MsgPopupResult::kOther);
        else
            g_changed.wait_for(guard, kWaitSliceMs);
    }
    return request->result;
}

const UIFunctionEntry kCommonPageFunctions[] = {
    {u"MessageScreenClose", MessageScreenClose},     {u"EnableOKIfNotEmpty", EnableOKIfNotEmpty},
    {u"EnableNextIfClicked", EnableNextIfClicked},   {u"EnableNextIfItemSelected", EnableNextIfItemSelected},
    {u"EnableNextIfNotEmpty", EnableNextIfNotEmpty}, {u"OnLoadMsgScreen", OnLoadMsgScreen},
    {u"CloseOutToNavDlg", CloseOutToNavDlg},         {u"ScrollToTop", ScrollToTop},
    {u"UtilCloseDlg", UtilCloseDlg},
};

} // namespace

const UIFunctionEntry* CommonPageFunctions(uint32_t* count) {
    if (count != nullptr) *count = uint32_t(sizeof kCommonPageFunctions / sizeof kCommonPageFunctions[0]);
    return kCommonPageFunctions;
}

// ---- the page functions ----

int32_t EnableNextIfItemSelected(QorWidget* source, QorWidget* dialog) {
    QorWidget* next = Descendant(dialog, u"Next");
    if (next == nullptr) return 0;
    const bool none = source == nullptr || source->GetSelectedIndex() == -1;
    next->SetState(WidgetState::kDisabled, none);
    return 0;
}

int32_t EnableNextIfNotEmpty(QorWidget* source, QorWidget* dialog) {
    EnableIfNotEmpty(source, dialog, u"Next");
    return 0;
}

int32_t EnableOKIfNotEmpty(QorWidget* source, QorWidget* dialog) {
    EnableIfNotEmpty(source, dialog, u"OK");
    return 0;
}

int32_t EnableNextIfClicked(QorWidget*, QorWidget* dialog) {
    if (QorWidget* next = Descendant(dialog, u"Next")) next->SetState(WidgetState::kDisabled, false);
    return 0;
}

int32_t ScrollToTop(QorWidget* source, QorWidget*) {
    if (source != nullptr && source->Kind() == WidgetKind::kListBox)
        static_cast<QorListBox*>(source)->EnsureRowVisible(0);
    return 0;
}

int32_t CloseOutToNavDlg(QorWidget*, QorWidget*) {
    if (WizMgr* wizards = WizMgr::Instance()) {
        const CWideString any;
        for (int32_t i = 0; i < kMaxWizardCancels && wizards->IsRunning(any); ++i)
            wizards->Cancel();
    }
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return 0;
    // A dialog that runs modally is only told to end its run: its own loop closes and deletes it once
    // the run is over, and a dialog deleted under a loop that still holds it would be used after it went.
    // The walk passes over it to the dialogs beneath.
    uint32_t passed = 0;
    for (int32_t i = 0; i < kMaxDialogCloses; ++i) {
        const uint32_t count = root->DialogCount();
        if (count <= passed) break;
        QorWidget* top = root->DialogAt(count - 1 - passed);
        if (top == nullptr) break;
        if (top->Name().Find(kDriveScreenMark) >= 0) break;
        if (top->TestState(WidgetState::kModal, false)) {
            root->EndModal(top, 0);
            ++passed;
            continue;
        }
        // The new top is shown: the driving screen, hidden under the full-screen dialogs above it, comes
        // back.
        top->Close(1, 1);
        if (root->DialogCount() == count) ++passed;
    }
    return 0;
}

// ---- the message popup ----

int32_t OnLoadMsgScreen(QorWidget*, QorWidget* dialog) {
    WizMgr* state = WizMgr::Instance();
    if (dialog == nullptr || state == nullptr) return 0;
    const char16_t* shown[2] = {u"OkBtn_1", nullptr};
    if (state->MsgPopupButtons == MsgPopupButtons::kOkCancel) {
        shown[0] = u"OkBtn_2";
        shown[1] = u"CancelBtn";
    } else if (state->MsgPopupButtons == MsgPopupButtons::kYesNo) {
        shown[0] = u"YesBtn";
        shown[1] = u"NoBtn";
    }
    QorWidget* first = nullptr;
    for (const char16_t* name : shown) {
        if (name == nullptr) continue;
        QorWidget* button = dialog->GetChildByName(Wide(name), true);
        if (button == nullptr) continue;
        button->SetState(WidgetState::kVisible, true);
        if (first == nullptr) first = button;
    }
    if (GuiRoot* root = GetGuiRoot())
        if (first != nullptr) root->SetFocusWidget(first);
    if (QorWidget* text = dialog->GetChildByName(Wide(u"MsgDescription"), true))
        text->SetText(state->MsgPopupText);
    if (QorWidget* header = dialog->GetChildByName(Wide(u"Header"), true))
        header->SetText(state->MsgPopupHeader);
    return 0;
}

int32_t MessageScreenResult(const CWideString& name) {
    if (name.EqualsText(u"OkBtn_1") || name.EqualsText(u"OkBtn_2") || name.EqualsText(u"Ok"))
        return MsgPopupResult::kOk;
    if (name.EqualsText(u"CancelBtn") || name.EqualsText(u"Cancel")) return MsgPopupResult::kCancel;
    if (name.EqualsText(u"YesBtn")) return MsgPopupResult::kYes;
    if (name.EqualsText(u"NoBtn")) return MsgPopupResult::kNo;
    return MsgPopupResult::kOther;
}

int32_t UtilCloseDlg(QorWidget* source, QorWidget* dialog) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return 0;
    QorWidget* page = dialog != nullptr ? dialog : (source != nullptr ? source->GetDialog(0) : nullptr);
    if (page == nullptr) page = root->GetTopDialog(true);
    if (page == nullptr || page == root->GetRootPane()) return 0;
    // A wizard's page is left the wizard's way: a page closed under it would leave the wizard standing
    // on a page that is gone, and the page beneath would answer nothing.
    if (WizMgr* wizards = WizMgr::Instance())
        if (WizardInstance* current = wizards->GetCurrent())
            if (const CWideString* shown = current->PageAt(current->pageIndex))
                if (shown->Compare(page->Name(), true) == 0) return WizMgrBack(source, page);
    const bool modal = page->TestState(WidgetState::kModal, false);
    if (!modal && root->DialogAt(0) == page) return 0;
    page->Close(1, 1);
    return 1;
}

int32_t MessageScreenClose(QorWidget* source, QorWidget* dialog) {
    const int32_t result = source != nullptr ? MessageScreenResult(source->Name()) : MsgPopupResult::kOther;
    if (GuiRoot* root = GetGuiRoot()) root->EndModal(dialog, result);
    return 0;
}

int32_t ShowMessagePopup(int32_t buttons, const CWideString& text, const CWideString& header) {
    // Making the wizard manager or the popup can itself report a document fault as a message box: that
    // one is refused rather than made again inside the first.
    static thread_local bool preparing = false;
    if (preparing) return MsgPopupResult::kOther;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return MsgPopupResult::kOther;
    // Before any page is up (a start whose first documents are missing) a popup would stand alone with
    // nothing behind it and hold the start for ever: the platform's box says it and answers.
    if (root->GetTopDialog(true) == nullptr) {
        return CurrentMessageBoxHandler().Show(text.GetBuffer(), header.GetNarrowText(), uint32_t(buttons));
    }
    preparing = true;
    WizMgr* state = WizMgr::Instance();
    QorWidget* popup = nullptr;
    if (state != nullptr) {
        state->SetMsgPopupButtons(buttons);
        state->MsgPopupText = text;
        state->MsgPopupHeader = header;
        const CWideString name = Wide(kMsgPopupDialog);
        if (root->FindDialog(name) == nullptr) popup = root->ShowDialog(name, false);
        // A device without the popup's document gets the stand-in screen in its place, which has no
        // button to end the run: the popup could not be opened.
        if (popup != nullptr && !HasAnyButton(popup)) {
            root->CloseDialog(popup, 1, 1);
            popup = nullptr;
        }
    }
    preparing = false;
    if (popup == nullptr) return MsgPopupResult::kOther;
    const int32_t result = root->RunModal(popup);
    // A run ended by a quit, or without an end of its own, is no button's answer.
    switch (result) {
    case MsgPopupResult::kOk:
    case MsgPopupResult::kCancel:
    case MsgPopupResult::kYes:
    case MsgPopupResult::kNo:
        return result;
    default:
        return MsgPopupResult::kOther;
    }
}

int32_t AnswerMessageBox(uint32_t, CEventPayload* payload) {
    if (payload == nullptr || payload->kind != kPayloadMessageBox) return MsgPopupResult::kOther;
    auto* box = static_cast<MessageBoxPayload*>(payload);
    box->result = IsUiThread() ? ShowMessagePopup(int32_t(box->type), box->text, box->title)
                               : AskThroughUiThread(box->type, box->text, box->title);
    return box->result;
}

void SetTextOrAltText(QorWidget* widget, const CWideString& text) {
    if (widget == nullptr) return;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || root->touchScreen != 0)
        widget->SetText(text);
    else
        widget->SetAltText(text);
}

void SelectFirstRowIfNone(QorWidget* list) {
    if (list == nullptr) return;
    GuiRoot* root = GetGuiRoot();
    if (root != nullptr && root->touchScreen != 0) return;
    UIDataSource* rows = list->DataSource();
    if (rows == nullptr || rows->RowCount() == 0 || rows->Selection().Count() != 0) return;
    rows->Select(0);
}
