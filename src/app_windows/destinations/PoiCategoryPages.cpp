/*
 * Lets the wizard choose the category a place is filed under, on a category page and, where
 * needed, a type page. Loading either page preselects the row of the edited place; Next writes the
 * choice to WizMgr and its set, then takes a wizard fork. The set is changed only while a TakenSet
 * holds it, so categories are looked up in the manager before that and the change event is sent
 * after it. The session's category links the two pages.
 */
#include "app_windows/destinations/PoiCategoryPages.h"

#include "app/WizMgr.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/destinations/PoiTakenSet.h"
#include "app_windows/settings/CommonPages.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/DQorUtil.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISet.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorListBox.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"
#include "widgets/WidgetLookup.h"

namespace {

using namespace PoiCategoryPages;

using wideliteral::Wide;
using widgetlookup::Child;

POISetManager* Manager(PoiSearchSession* session) {
    return session != nullptr ? session->Manager() : nullptr;
}

// The category of the list's selected row; 0 without a selection (the "no data" row carries 0 too).
uint16_t SelectedCategory(QorWidget* list) {
    if (list == nullptr || list->DataSource() == nullptr || list->GetSelectedIndex() < 0)
        return kPOIModuleRootId;
    return uint16_t(list->GetSelectedValue());
}

// A type page left open behind the category page lists another category's types from now on: the row
// chosen there is not carried over to them.
void ForgetChosenType() {
    GuiRoot* root = GetGuiRoot();
    for (uint32_t i = 0; root != nullptr && i < root->DialogCount(); ++i) {
        QorWidget* dialog = root->DialogAt(i);
        QorWidget* list = Child(dialog, u"Brand");
        if (list == nullptr || list->DataSource() == nullptr) continue;
        list->DataSource()->ClearSelection();
        EnableNextIfItemSelected(list, dialog);
    }
}

int32_t PreselectAndEnableNext(const char16_t* listName, QorWidget* dialog) {
    QorWidget* list = Child(dialog, listName);
    PreselectPOICategoryRow(list);
    return EnableNextIfItemSelected(list, dialog);
}

} // namespace

void PreselectPOICategoryRow(QorWidget* list) {
    PoiSearchSession* session = PoiLists_Session();
    const POIRecord* record = session != nullptr ? session->SelectedPOI() : nullptr;
    POISetManager* manager = Manager(session);
    if (record == nullptr || manager == nullptr || list == nullptr || list->DataSource() == nullptr) return;

    uint16_t chain[kMaxCategoryDepth];
    int32_t length = 0;
    // Collects the place's own category and then its parents, nearest first: type 12 under 5 gives
    // {12, 5}. The id is stored before it is looked up, so a category the manager does not know
    // can still match a row. A root, a missing category, one that is its own parent or a full
    // array ends the walk.
    for (uint16_t id = record->typeCode;
         length < kMaxCategoryDepth && id != kPOIModuleRootId && id != kPOITreeRootId;) {
        chain[length++] = id;
        POICategoryRef found;
        if (!manager->GetCategory(id, found) || found.IsNull() || found->GetParentId() == id) break;
        id = found->GetParentId();
    }

    const int32_t rows = list->GetRowCount();
    // Rows are the outer loop, so the topmost matching row wins, not the nearest category: with
    // chain {12, 5} and rows 5, 9, 12, row 0 is selected.
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t value = list->GetRowValue(row);
        for (int32_t i = 0; i < length; ++i) {
            if (value != int32_t(chain[i])) continue;
            list->DataSource()->Select(row);
            // Only a list box may be cast to QorListBox; another kind of list gets the selection
            // without the scrolling.
            if (list->Kind() == WidgetKind::kListBox) static_cast<QorListBox*>(list)->EnsureRowVisible(row);
            return;
        }
    }
}

int32_t POIIntCatOnLoad(QorWidget*, QorWidget* dialog) {
    return PreselectAndEnableNext(u"category_list", dialog);
}

int32_t POIIntTypeOnLoad(QorWidget*, QorWidget* dialog) {
    return PreselectAndEnableNext(u"Brand", dialog);
}

int32_t POIIntCatListNextClicked(QorWidget*, QorWidget* dialog) {
    WizMgr* wiz = WizMgr::Instance();
    PoiSearchSession* session = PoiLists_Session();
    POISetManager* manager = Manager(session);
    const uint16_t chosen = SelectedCategory(Child(dialog, u"category_list"));
    if (wiz == nullptr || manager == nullptr || chosen == kPOIModuleRootId) return 0;
    wiz->PoiCategory = chosen;
    // Looked up before the set goes out: its own categories leave the manager's tree with it.
    POICategoryRef category;
    const bool known = manager->GetCategory(chosen, category);

    bool pickType = false;
    {
        TakenSet set(manager, wiz->PoiSet);
        if (!set) return 0;
        if (known) set->AddCategory(category);
        // A category the manager does not know counts as having no rows, and its id becomes the
        // set's key as it stands.
        const uint32_t rows = known ? POICategoryRef::GetEntryCount(category) : 0;
        if (rows == 0) {
            set->SetKeyCategory(chosen);
        } else if (rows == 1) {
            POICategoryRef row, type;
            POICategoryRef::GetEntry(category, row, 0);
            // With 40 chosen and 41 its only row, 41 becomes both WizMgr's category and the set's
            // key. A row with the root id, or one GetCategoryOrShared cannot find, leaves 40 in
            // both places.
            if (row.Id() != kPOIModuleRootId && set->GetCategoryOrShared(row.Id(), type)) {
                set->AddCategory(type);
                wiz->PoiCategory = type.Id();
                set->SetKeyCategory(type.Id());
            } else {
                set->SetKeyCategory(chosen);
            }
        } else {
            // No key is set yet: the type page does that once a type is chosen.
            pickType = true;
        }
    }
    // The set is back: the type list reads a tree that holds its categories again.
    if (pickType) {
        // Compared before the new value is stored. Coming back with the same category keeps the
        // row chosen on the type page; a different one clears it, as that row belonged to another
        // list.
        if (session->category != chosen) ForgetChosenType();
        session->category = chosen;
        if (CEventBus* bus = GetEventBus()) bus->Send(kEventSearchCategoryChanged, nullptr);
    }
    wiz->TakeFork(Wide(pickType ? u"PickType" : u"common"), true);
    return 0;
}

int32_t POIIntTypeListNextClicked(QorWidget*, QorWidget* dialog) {
    WizMgr* wiz = WizMgr::Instance();
    POISetManager* manager = Manager(PoiLists_Session());
    const uint16_t chosen = SelectedCategory(Child(dialog, u"Brand"));
    POICategoryRef type;
    if (wiz == nullptr || manager == nullptr || chosen == kPOIModuleRootId ||
        !manager->GetCategory(chosen, type))
        return 0;
    {
        TakenSet set(manager, wiz->PoiSet);
        if (!set) return 0;
        set->AddCategory(type);
        wiz->PoiCategory = chosen;
        set->SetKeyCategory(chosen);
    }
    wiz->TakeFork(Wide(u"Common"), true);
    return 0;
}
