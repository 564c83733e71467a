// The common step of every type-ahead list of the destination wizards: the chosen row's entry is
// applied to the wizard manager's stop by the kind of the source that made it, and the running wizard
// takes the fork that leads on from that kind (a place: "city"; a street: "street" or "citycenter"; a
// recent city or street, a place of interest, a favourite, a contact) or moves on one page.
//
// Entries do not name their source, so the kind is read from the entry's class (and, for a located
// result, from the sources of the list that holds it).
//
// User-interface thread only.
#pragma once

#include <cstdint>

class CResultEntry;
class CResultList;
class QorWidget;

namespace TypeAheadKind {
constexpr int32_t kNone = -1;
constexpr int32_t kFirstPlace = 1;
constexpr int32_t kLastPlace = 4;
constexpr int32_t kStreet = 5;
constexpr int32_t kHouseNumber = 6;
constexpr int32_t kCandidate = 7;
constexpr int32_t kLocatedResult = 8;
constexpr int32_t kPoiName = 9;
constexpr int32_t kPoiCategory = 10;
constexpr int32_t kRecentCity = 11;
constexpr int32_t kRecentStreet = 12;
constexpr int32_t kFavourite = 14;
constexpr int32_t kContact = 16;
} // namespace TypeAheadKind

// The kind of the source that made an entry of the list, kNone when it cannot be told.
int32_t TypeAheadSourceKind(CResultList& list, const CResultEntry* entry);

// Applies the entry of the widget's first selected row in results; nothing without a widget, a list,
// a selection, or for a row past the list's entries.
void ApplyTypeAheadChoice(QorWidget* listWidget, CResultList* results);
