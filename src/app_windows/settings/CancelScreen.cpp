#include "app_windows/settings/CancelScreen.h"

#include "app/AppContainerRoot.h"
#include "app/AppEvent.h"
#include "app/QorAppContainer.h"
#include "app/WizMgr.h"
#include "config/ConfigStore.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CritSectionLock.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/WideLiteral.h"
#include "platform/kernel/WaitObjects.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"

namespace {

using wideliteral::Wide;

// The root's one-second tick and the cancel request of the running call.
constexpr uint32_t kEventSecondsTick = 4;
constexpr uint32_t kEventCancelRequest = 69;
constexpr char kSoapSection[] = "gSOAP";
// Seconds; the bar's range is the largest, so it is full when the slowest of them ran out.
constexpr const char* kTimeoutKeys[] = {"ConnectTimeout", "SendTimeout", "ReceiveTimeout"};
constexpr int32_t kFullPercent = 100;

QorWidget* OpenScreen() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->FindDialog(Wide(kCancelScreenDialog)) : nullptr;
}

QorWidget* Descendant(QorWidget* dialog, const char16_t* name) {
    return dialog != nullptr ? dialog->FindChild(Wide(name), true) : nullptr;
}

int32_t LongestTimeout() {
    ConfigStore* store = GetConfigStore();
    if (store == nullptr) return 0;
    int32_t longest = 0;
    for (const char* key : kTimeoutKeys) {
        const int32_t seconds = store->GetInt(kSoapSection, key);
        if (seconds > longest) longest = seconds;
    }
    return longest;
}

int32_t RangeOf(const ProgressHandle& bar) {
    CProgress* progress = bar.GetProgress();
    if (progress == nullptr) return 0;
    CLockGuard guard(*progress->Owner());
    return progress->Range();
}

QorAppContainer* Application() {
    if (QorAppContainer* app = QorAppContainer::Registered()) return app;
    auto* root = dynamic_cast<AppContainerRoot*>(GetGuiRoot());
    return root != nullptr ? &root->App() : nullptr;
}

const UIFunctionEntry kCancelScreenFunctions[] = {
    {u"OnShowCancelScreen", OnShowCancelScreen},
    {u"OnUnloadCancelScreen", OnUnloadCancelScreen},
    {u"OnClickCancelScreenCancel", OnClickCancelScreenCancel},
};

} // namespace

const UIFunctionEntry* CancelScreenFunctions(uint32_t* count) {
    if (count != nullptr) *count = uint32_t(sizeof kCancelScreenFunctions / sizeof kCancelScreenFunctions[0]);
    return kCancelScreenFunctions;
}

int32_t ShowCancelScreen(const CWideString& message) {
    if (WizMgr* state = WizMgr::Instance()) state->CancelScreenText = message;
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr || OpenScreen() != nullptr) return kCancelScreenRefused;
    QorWidget* screen = root->ShowDialog(Wide(kCancelScreenDialog), false);
    if (screen == nullptr) return kCancelScreenRefused;
    // The nested loop closes the screen (running its unload) and deletes it once the run ends.
    return root->RunModal(screen);
}

void CloseCancelScreen(int32_t result) {
    ProgressHandle bar(kCancelScreenProgress);
    // The end is shown as a nearly full bar, whatever share of the time-out the call took.
    if (bar.GetPercent() < kFullPercent) bar.SetPosition(RangeOf(bar) - 1);
    QorWidget* screen = OpenScreen();
    if (screen == nullptr) return;
    if (GuiRoot* root = GetGuiRoot()) root->EndModal(screen, result);
}

void EnableCancelScreenCancel() {
    QorWidget* screen = OpenScreen();
    QorWidget* cancel = Descendant(screen, u"CancelButton");
    if (cancel == nullptr) return;
    if (cancel->SetState(WidgetState::kDisabled, false) != 0) screen->SetState(WidgetState::kNeedsRedraw, true);
}

int32_t NotifyCancelScreenConnected(uint32_t, CEventPayload*) {
    // The client's worker sends event 68: the screen itself changes only on the UI thread.
    if (QorAppContainer* app = Application())
        app->PostEvent(kAppEventCancelEnabled, 0, AppPoint{}, nullptr, false);
    return 0;
}

int32_t AdvanceCancelScreenProgress(uint32_t, CEventPayload*) {
    ProgressHandle bar(kCancelScreenProgress);
    if (bar.GetPercent() >= kFullPercent)
        bar.SetPosition(0);
    else
        bar.Advance(1);
    return 0;
}

int32_t OnShowCancelScreen(QorWidget*, QorWidget* dialog) {
    if (dialog == nullptr) return 0;
    if (QorWidget* text = Descendant(dialog, u"PopUp"))
        if (WizMgr* state = WizMgr::Instance()) text->SetText(state->CancelScreenText);
    if (QorWidget* cancel = Descendant(dialog, u"CancelButton")) cancel->SetState(WidgetState::kDisabled, true);
    SubscribeEventCallback(&AdvanceCancelScreenProgress, kEventSecondsTick);
    const int32_t range = LongestTimeout();
    // Time-outs of 0 or below say nothing about how long the call may take: the bar keeps what it has.
    if (range > 0) ProgressHandle(kCancelScreenProgress).SetRange(range);
    return 0;
}

int32_t OnUnloadCancelScreen(QorWidget*, QorWidget*) {
    if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&AdvanceCancelScreenProgress);
    // No tick update may still be drawing into the screen that goes.
    if (GuiRoot* root = GetGuiRoot()) platform::WaitForSingleObject(&root->UpdateIdleEvent(), platform::kInfinite);
    return 0;
}

int32_t OnClickCancelScreenCancel(QorWidget*, QorWidget*) {
    if (CEventBus* bus = GetEventBus()) bus->Send(kEventCancelRequest, nullptr);
    return 0;
}
