// The POI search wizard: the driver picks a category (and a brand of a large one), says where to
// search, watches the search, browses, narrows by name, maps or opens a result and confirms it, which
// leaves the place as WizMgr::Stop for the confirmation page. The quick-stop variant offers the key
// categories and searches at once. The pages are documents of the wizards "POI", "QuickStop" and
// "MapViewer_SearchPOI" (content/ui/wizmgr.cfg); these are the UI functions they name.
//
// Threads: every handler on the user-interface thread. The search runs on the search's own thread;
// its events 18 (a pass begins) and 19 (the search ended) only post application notifications 72 and
// 73, whose two routines change the widgets on the user-interface thread. The three callbacks are
// removed before the search is cleared, so a worker's late events reach nobody.
#pragma once

#include <cstdint>

#include "dqorutil/CWideString.h"
#include "widgets/WidgetHost.h"

class QorWidget;
class PoiSearchSession;

namespace PoiWiz {
constexpr uint32_t kEventTick = 4;
constexpr uint32_t kEventCategoryChosen = 107;
constexpr uint32_t kEventResultsReset = 108;
constexpr int32_t kNotifySearching = 72;
constexpr int32_t kNotifySearchDone = 73;
constexpr uint16_t kAnyCategory = 2;
// Fewer rows than this (the catch-all row counted) go straight to the search-location page.
constexpr uint32_t kBrandPageRows = 3;
constexpr int32_t kWaitFrames = 8;
// A radius below this is written "0." and its tenths.
constexpr double kWholeRadius = 0.95;
constexpr int32_t kPurposeSendLocation = 4;
constexpr int32_t kToolTipChars = 63;
constexpr double kDetailsZoomStep = 0.5;
// What a click without a selected row answers (the lists' "nothing selected").
constexpr int32_t kNoSelection = -1;
constexpr const char* kProgressName = "PoiSearch";
} // namespace PoiWiz

// The search-location modes the session holds.
namespace PoiWizMode {
constexpr int32_t kNone = 0;
constexpr int32_t kNearPosition = 1;
constexpr int32_t kAlongRoute = 2;
constexpr int32_t kPickedOnMap = 3;
constexpr int32_t kNearAddress = 4;
constexpr int32_t kInCity = 5;
} // namespace PoiWizMode

// The launchers.
int32_t ShowPoiWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowQuickStopWizard(QorWidget* source, QorWidget* dialog);
int32_t ShowPoiSearchWizard(QorWidget* source, QorWidget* dialog);

// The pages' functions.
int32_t PoiWizOnShowCategory(QorWidget* source, QorWidget* dialog);
int32_t PoiWizCatListClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizMoreCategories(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnShowBrand(QorWidget* source, QorWidget* dialog);
int32_t PoiWizBrandListClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnShowSearchLocation(QorWidget* source, QorWidget* dialog);
int32_t PoiWizSearchTypeChanged(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnLoadResults(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnShowResults(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnUnloadResults(QorWidget* source, QorWidget* dialog);
int32_t PoiWizCancelClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizResultsListClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizExpandSearch(QorWidget* source, QorWidget* dialog);
int32_t PoiWizNameSearch(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnLoadNameSearch(QorWidget* source, QorWidget* dialog);
int32_t PoiWizSearchNameChanged(QorWidget* source, QorWidget* dialog);
int32_t PoiWizSearchNameBack(QorWidget* source, QorWidget* dialog);
int32_t PoiWizMapAllClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnLoadMapAll(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnShowMapAll(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnUnloadMapAll(QorWidget* source, QorWidget* dialog);
int32_t PoiWizMapAllBack(QorWidget* source, QorWidget* dialog);
int32_t PoiWizDetailsClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizOnLoadDetails(QorWidget* source, QorWidget* dialog);
int32_t OnLoadPopupPoiCall(QorWidget* source, QorWidget* dialog);
int32_t PoiWizCall(QorWidget* source, QorWidget* dialog);
int32_t PoiWizDetailsOkClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizQuickStopClicked(QorWidget* source, QorWidget* dialog);
int32_t PoiWizQuickStopMoreCategories(QorWidget* source, QorWidget* dialog);

// The routines.
void PoiWizStartSearch();
void PoiWizWatchSearch();
// Application notifications 72 and 73.
void PoiWizShowSearchMessage();
void PoiWizShowSearchDone();
// The results' header: the category's name (" - " and the brand's), or "AnyCategory".
CWideString PoiWizBuildHeaderText();
// "Searching for POIs" with the radius and unit, or along the route.
CWideString PoiWizSearchingText(int32_t mode, double radiusMiles, bool kilometres);

// Whether a last position is known (the GPS store's last fix unless a test gives another).
void PoiWiz_SetLastFixTest(bool (*hasLastFix)());
// How many of the three callbacks are subscribed (tests).
uint32_t PoiWiz_Subscriptions();

// The program's start: the session's maker, the functions for the handler registry, and the two
// notification rows of the dispatcher.
void RegisterPoiScreens();
