/*
 * Moves one selection through the turn list model and copies the selected row into the popup's
 * widgets. Opening rebuilds the rows and selects the first, the step buttons go through Step, and
 * a tapped itinerary row goes straight to Select. The selection index lives in the model, so the
 * popup and the list share it. UpdateTurnMapWidgets reads that index back, and therefore has to
 * run after the selection has moved.
 */
#include "app_windows/driving/TurnMaps.h"

#include "app_windows/driving/DrivingEngines.h"
#include "app_windows/driving/RouteCalcScreen.h"
#include "app_windows/driving/TurnListModel.h"
#include "dqorutil/CWideString.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using wideliteral::Wide;
using widgetlookup::Child;

void SetText(QorWidget* dialog, const char16_t* name, const CWideString& text) {
    if (QorWidget* w = Child(dialog, name)) {
        w->SetText(text);
        w->SetState(WidgetState::kNeedsRedraw, true);
    }
}

void SetDisabled(QorWidget* dialog, const char16_t* name, bool disabled) {
    if (QorWidget* w = Child(dialog, name)) {
        w->SetState(WidgetState::kDisabled, disabled);
        w->SetState(WidgetState::kNeedsRedraw, true);
    }
}

// Moves the selection to the row when it lies within the model, shows it and reports whether it did.
bool Select(TurnListModel* model, int32_t index) {
    if (model == nullptr || index < 0 || uint32_t(index) >= model->RowCount()) return false;
    model->SetLastShown(index);
    return model->ShowRow(index);
}

// The new index is not clamped here: from row 0 a step of -1 asks for row -1, which Select
// refuses, so the selection stays and the widgets are written again unchanged. From -1, nothing
// shown yet, a step of 1 lands on row 0.
int32_t Step(QorWidget* dialog, int32_t by) {
    TurnListModel* model = TurnListModel::Get();
    if (model == nullptr) return 0;
    Select(model, model->LastShown() + by);
    UpdateTurnMapWidgets(dialog);
    return 1;
}

} // namespace

void UpdateTurnMapWidgets(QorWidget* dialog) {
    const TurnListModel* model = TurnListModel::Get();
    if (model == nullptr || dialog == nullptr) return;
    const int32_t index = model->LastShown();
    const TurnRow* row = model->Row(index);
    if (row == nullptr) return;
    const int32_t count = int32_t(model->RowCount());
    SetDisabled(dialog, u"PrevTurn", index == 0);
    // With five rows this disables the button at index 4; a list of one row disables both buttons.
    SetDisabled(dialog, u"NextTurn", index >= count - 1);
    if (QorWidget* arrow = Child(dialog, u"navarrow")) {
        // The icon is compared first so that two turns with the same arrow cause no redraw of it.
        if (arrow->IconIndex() != row->arrow) {
            arrow->SetIconIndex(row->arrow);
            arrow->SetState(WidgetState::kNeedsRedraw, true);
        }
    }
    SetText(dialog, u"navprompt", row->name);
    SetText(dialog, u"Distance", row->distance);
    SetText(dialog, u"navunit", row->unit);
}

int32_t OnShowTurnMaps(QorWidget*, QorWidget* dialog) {
    // The wait for a fix is lifted while the turns are looked at; OnCloseTurnMaps registers it
    // again if there is still no fix.
    RemoveGpsFixWait();
    TurnListModel* model = TurnListModel::Get();
    if (model == nullptr) return 0;
    model->Build();
    if (model->RowCount() > 0) Select(model, 0);
    UpdateTurnMapWidgets(dialog);
    return 1;
}

int32_t OnCloseTurnMaps(QorWidget*, QorWidget*) {
    // Without a fix the route screen waits for one again, so that it recalculates once it comes.
    if (GetDrivingEngines().FixKind() <= 0) RegisterGpsFixWait();
    return 1;
}

int32_t OnClickNextTurnMap(QorWidget*, QorWidget* dialog) {
    return Step(dialog, 1);
}

int32_t OnClickPrevTurnMap(QorWidget*, QorWidget* dialog) {
    return Step(dialog, -1);
}

int32_t OnClickRouteCalcItinerary(QorWidget*, QorWidget* dialog) {
    QorWidget* list = Child(dialog, u"itinerarylist");
    if (list == nullptr) return 0;
    const int32_t selected = list->GetSelectedIndex();
    // A tap below the last row selects nothing: the whole route is shown instead.
    if (!Select(TurnListModel::Get(), selected)) GetDrivingEngines().ZoomToActiveRoute();
    // The redraw is asked for on both paths, since either the turn or the whole route has changed
    // the view.
    if (QorWidget* map = Child(dialog, u"Map")) map->SetState(WidgetState::kNeedsRedraw, true);
    return 1;
}

void BindTurnMapHandlers(GuiRoot* root) {
    if (root == nullptr) return;
    const struct {
        const char16_t* name;
        UIFunction function;
    } functions[] = {
        {u"OnShowTurnMaps", &OnShowTurnMaps},
        {u"OnCloseTurnMaps", &OnCloseTurnMaps},
        {u"OnCloseItinerary", &OnCloseTurnMaps},
        {u"OnClickNextTurnMap", &OnClickNextTurnMap},
        {u"OnClickPrevTurnMap", &OnClickPrevTurnMap},
        {u"OnClickRouteCalcItinerary", &OnClickRouteCalcItinerary},
    };
    for (const auto& f : functions)
        root->RegisterUIFunction(Wide(f.name), f.function);
}
