/*
 * Turns clicks in the itinerary view and the avoid popup into avoids recorded by the navigation
 * screen controller. Handlers that avoid a road end in AvoidRow and those that allow roads again
 * end in ClearAvoids; both speak a prompt first and then call the controller. The dialog handlers
 * refresh the allow button afterwards, because it follows the engine's count of avoided segments.
 * The popup handlers read the selection from the driving screen's own list, so that row must stay
 * selected while the popup is open. The only state kept here is the prompt sink.
 */
#include "app_windows/driving/AvoidControls.h"

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/NavDlg.h"
#include "app_windows/driving/NavScreenController.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "speech/SpeechMgr.h"
#include "speech/SpeechModule.h"
#include "speech/SpeechPlayer.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetLookup.h"

namespace {

// The turn list's rows carry the instruction in their first text.
constexpr uint32_t kInstructionColumn = 0;

AvoidPromptSink g_sink = nullptr;

using wideliteral::Wide;

} // namespace

// An installed sink takes the prompt instead of the speech manager, never in addition to it;
// without either the prompt is dropped.
void SayAvoidPrompt(int32_t prompt) {
    if (g_sink != nullptr) {
        g_sink(prompt);
        return;
    }
    if (SpeechMgr* speech = GetSpeechMgr()) speech->SayPrompt(prompt);
}

namespace {

using widgetlookup::Child;

// Looked up by name at each call, so a preview bound later is picked up; while none is bound this
// does nothing.
void RunDetourPreview(QorWidget* source, QorWidget* dialog) {
    GuiRoot* root = GetGuiRoot();
    if (root == nullptr) return;
    if (UIFunction preview = root->GetUIFunction(Wide(u"OnShowDetourPreview"))) preview(source, dialog);
}

QorWidget* DrivingList() {
    NavDlg* screen = NavDlg::Peek();
    return screen != nullptr ? screen->Widget(DrivingWidget::ItinList) : nullptr;
}

// The list's selected row, -1 for none.
int32_t SelectedRow(QorWidget* list) {
    return list != nullptr ? list->GetSelectedIndex() : -1;
}

// Speaks, records the avoid with the controller and arms the route's warnings.
void AvoidRow(int32_t row) {
    // Without a controller the prompt is still spoken and the warnings are still armed; only the
    // recording is skipped.
    SayAvoidPrompt(kPromptAvoidRoad);
    if (NavScreenController* controller = NavScreenController::Get())
        controller->AvoidItineraryRow(row, kAvoidKindItineraryRow);
    ArmRouteWarnings();
}

void ClearAvoids() {
    SayAvoidPrompt(kPromptAvoidCancel);
    if (NavScreenController* controller = NavScreenController::Get()) controller->AllowAvoidedRows();
}

} // namespace

void SetAvoidPromptSink(AvoidPromptSink sink) {
    g_sink = sink;
}

CWideString GetSelectedInstruction() {
    QorWidget* list = DrivingList();
    const int32_t row = SelectedRow(list);
    UIDataSource* source = list != nullptr ? list->DataSource() : nullptr;
    // The sign is tested before the casts to unsigned. The count test covers a selection that
    // points past the rows the source now holds.
    if (row < 0 || source == nullptr || uint32_t(row) >= source->GetCount()) return CWideString();
    DSItem item;
    source->GetRow(uint32_t(row), item);
    // A row made from the turn list's template shows the instruction in its own widget.
    if (QorWidget* instruction = Child(source->GetRowWidget(uint32_t(row)), u"instruction"))
        return instruction->Text();
    return item.Column(kInstructionColumn);
}

void RefreshAllowButton(QorWidget* dialog) {
    if (QorWidget* allow = Child(dialog, u"Itin_Allow"))
        allow->SetState(WidgetState::kDisabled, GetDrivingEngines().AvoidedSegmentCount() <= 0);
}

int32_t AvoidHighlightedSegment(QorWidget*, QorWidget* dialog) {
    QorWidget* list = Child(dialog, u"Itin_List");
    const int32_t row = SelectedRow(list);
    if (row >= 0) {
        // The row is recorded before the selection is cleared, and the button is refreshed after
        // both so that its count can include the new avoid. With no row selected, the refresh and
        // the preview still run.
        AvoidRow(row);
        if (UIDataSource* source = list->DataSource()) source->ClearSelection();
    }
    RefreshAllowButton(dialog);
    RunDetourPreview(Child(dialog, u"Itin_Allow"), dialog);
    return 0;
}

int32_t AllowHighlightedSegment(QorWidget*, QorWidget* dialog) {
    ClearAvoids();
    RefreshAllowButton(dialog);
    return 0;
}

int32_t ClearAllAvoidedSegments(QorWidget* source, QorWidget* dialog) {
    // With nothing avoided there is no prompt, no warning and no preview; only the button state is
    // brought up to date.
    if (GetDrivingEngines().AvoidedSegmentCount() > 0) {
        ClearAvoids();
        ArmRouteWarnings();
        RunDetourPreview(source, dialog);
    }
    RefreshAllowButton(dialog);
    return 0;
}

int32_t OnShowPopupAvoidRoad(QorWidget*, QorWidget* dialog) {
    if (dialog == nullptr) return 0;
    // The root pane stands in for a missing child: the text then goes nowhere visible.
    if (QorWidget* name = dialog->GetChildByName(Wide(u"Roadname"), true))
        name->SetText(GetSelectedInstruction());
    return 0;
}

int32_t OnClickPopupAvoidRoadOK(QorWidget*, QorWidget*) {
    // The row comes from the driving screen's list, not from the popup's dialog, and is read again
    // at the click. If the selection has gone by then, nothing is avoided.
    const int32_t row = SelectedRow(DrivingList());
    if (row >= 0) AvoidRow(row);
    return 0;
}

void BindAvoidControlHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"AvoidHighlightedSegment", &AvoidHighlightedSegment},
        {u"AllowHighlightedSegment", &AllowHighlightedSegment},
        {u"ClearAllAvoidedSegments", &ClearAllAvoidedSegments},
        {u"OnShowPopupAvoidRoad", &OnShowPopupAvoidRoad},
        {u"OnClickPopupAvoidRoadOK", &OnClickPopupAvoidRoadOK},
    };
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
