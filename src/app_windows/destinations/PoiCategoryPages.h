// The category page and the type page under which a POI set files its places, as the wizard "AddPOI"
// shows them: the category page lists the top categories ("category_list"), the type page the types
// of the chosen category ("Brand"); each row's value is a category id. Next gives WizMgr's current set
// the chosen category (taken out of the manager and handed back) and keeps it as WizMgr's chosen
// category, which the place is stored with. A category with two rows or more below it goes on to the
// type page (fork "PickType", the session's category to search set and event 107 sent, which the type
// list follows); one with a single row takes that row; the others go on along "common".
//
// User-interface thread only.
#pragma once

#include <cstdint>

class QorWidget;

namespace PoiCategoryPages {
// Sent after the session's category to search changed: the type list shows its types.
constexpr uint32_t kEventSearchCategoryChanged = 107;
// The parents followed up from a place's category at most (the tree is never deeper; a bad parent
// chain in a set's file must not loop).
constexpr int32_t kMaxCategoryDepth = 32;
} // namespace PoiCategoryPages

// Selects the first row of the list whose category is the edited place's category or one of its
// parents, and scrolls it into view; without an edited place (a new one) nothing is selected.
void PreselectPOICategoryRow(QorWidget* list);

int32_t POIIntCatOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIIntCatListNextClicked(QorWidget* source, QorWidget* dialog);
int32_t POIIntTypeOnLoad(QorWidget* source, QorWidget* dialog);
int32_t POIIntTypeListNextClicked(QorWidget* source, QorWidget* dialog);
