// The address wizard's city, street and house-number pages ("Address", and the same pages in "Home"
// and "Work"): each page is a dialog with the text entry "AddressEntry" and the list "AddressList" (the
// house-number page chooses from "Validation_Group"), and the handlers below start and cancel the
// searches of the application's address search session as the user types and moves between pages, and
// hand a chosen row to the shell's type-ahead choice step, which fills the wizard's stop and moves on.
// The four stop actions at the end hand the finished stop on (home, work, the trip).
//
// The pages keep no state of their own: the first address page, the prefill texts, the type-anything
// and over-the-air flags and the stop are the wizard manager's; the lists and the kept stop the search
// session's. What the handlers ask of the session goes through AddressSearchSteps, so that a test can
// script it.
//
// User-interface thread only; the searches run on the lists' workers.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"
#include "dqorutil/StopRecord.h"

class CResultList;
class QorWidget;
class StopList;

namespace AddressPage {
constexpr int32_t kCity = 0;
constexpr int32_t kStreet = 1;
constexpr int32_t kHouseNumber = 2;
constexpr int32_t kChoice = 3;
constexpr int32_t kSecondStreet = 4;
constexpr int32_t kNone = -1;
} // namespace AddressPage

namespace AddressStopCode {
constexpr uint8_t kHome = 2;
constexpr uint8_t kWork = 3;
} // namespace AddressStopCode

// The stop type a postcode point gives the working stop.
constexpr uint16_t kPostcodePointStopType = 8;
constexpr uint32_t kFavouritesList = 1;

// What the pages ask of the address search (the lists by their event numbers, 91 to 97).
class AddressSearchSteps {
public:
    virtual ~AddressSearchSteps() = default;
    // The stop the steps write into, null when the session has none.
    virtual StopRecord* WorkingStop() = 0;
    // The city list's jobs for the state text (empty: every state); cancels its search first.
    virtual void PrepareCitySearch(const CWideString& state) = 0;
    // The street list's jobs for the working stop's area (withCity: its recent streets too; near: the
    // nearby places and the order by match); cancels its search first.
    virtual void PrepareStreetSearch(bool withCity, bool near) = 0;
    // The house-number list's job for the chosen street: whether the street has numbers.
    virtual bool PrepareHouseNumbers() = 0;
    virtual void StartSearch(uint32_t listId, const CWideString& text) = 0;
    virtual void CancelSearch(uint32_t listId) = 0;
    // The street search kept for reuse is forgotten.
    virtual void DiscardLastStreetSearch() = 0;
    // Row i of the house-number list: 1 when it is one place (copied into the working stop), else 0
    // with the exact-match list readied.
    virtual int32_t SelectResult(uint32_t index) = 0;
    virtual void ShowExactMatches() = 0;
    // The place of the exact-match list's first entry; false without one.
    virtual bool FirstExactMatch(StopRecord* out) = 0;
    // The stop kept on entering the house-number page; null without a session.
    virtual StopRecord* SavedStop() = 0;
    virtual CResultList* List(uint32_t listId) = 0;
    // The intersection list's job for the chosen street (its cross streets).
    virtual void PrepareCrossStreets() {}
    // The street list's jobs for the stop's area and place (the intersection wizard's first street).
    virtual void PrepareIntersectionStreets(const StopRecord&) {}
    // The place of exact match i; false without one.
    virtual bool ExactMatchAt(uint32_t, StopRecord*) { return false; }
    // A whole address matched and the stop rewritten with the match: the first part the user must give
    // (0 city, 1 street, 2 house number, 5 none).
    virtual int32_t ParseStop(StopRecord*) { return AddressPage::kCity; }
};

// What the choice page asks of the wizard's map: fit the view to the numbered points north up, and
// take the points away (before the exact-match list can go).
class AddressChoiceMap {
public:
    virtual ~AddressChoiceMap() = default;
    virtual void FitToNumberedPoints() = 0;
    virtual void ClearNumberedPoints() = 0;
};
// The map in force: the hub's current map unless a test installed its own (null puts it back).
AddressChoiceMap& GetAddressChoiceMap();
void SetAddressChoiceMap(AddressChoiceMap* map);

// The steps in force: the hub's search session unless a test installed its own (null puts it back).
AddressSearchSteps& GetAddressSearchSteps();
void SetAddressSearchSteps(AddressSearchSteps* steps);

// How the finished stop is handed on (the route screens' step: filed, added to the trip, the route
// shown or guided); none installed: the stop stays with the wizard.
using WizardStopHandOver = int32_t (*)(int32_t keepOut, int32_t insert);
void SetWizardStopHandOver(WizardStopHandOver handOver);
// The installed hand-over with the wizard's stop; 0 without one.
int32_t HandOverFinishedStop(int32_t keepOut, int32_t insert);

// Where the stop lists come from: the StopList module's unless a test gives its own (null puts the
// module's back).
using AddressStopLists = StopList* (*)(int32_t list);
void SetAddressStopLists(AddressStopLists lists);

// The common page step: false when the page was skipped (closed, skip flag set).
bool AddressPageStep(QorWidget* page, int32_t pageType, const CWideString& label);
// The keyboard step: with the device's own soft keyboard, the page's on-screen keyboard gives way.
void AddressKeyboardStep(QorWidget* page);
// Whether a wizard runs and its last move was forward.
bool AddressWizardMovedForward();

int32_t AWCityShow(QorWidget* source, QorWidget* dialog);
int32_t AWCityInput(QorWidget* source, QorWidget* dialog);
int32_t AWCityListUpdate(QorWidget* source, QorWidget* dialog);
int32_t AWCityClicked(QorWidget* source, QorWidget* dialog);
int32_t AWRecentCityClicked(QorWidget* source, QorWidget* dialog);
int32_t AWCityUnload(QorWidget* source, QorWidget* dialog);
int32_t AWStreetShow(QorWidget* source, QorWidget* dialog);
int32_t AWStreetPostcodeShow(QorWidget* source, QorWidget* dialog);
int32_t AWStreetInput(QorWidget* source, QorWidget* dialog);
int32_t AWStreetListUpdate_PostCode(QorWidget* source, QorWidget* dialog);
int32_t AWStreetClicked(QorWidget* source, QorWidget* dialog);
int32_t AWRecentStreetClicked(QorWidget* source, QorWidget* dialog);
int32_t AWStreetUnload(QorWidget* source, QorWidget* dialog);
int32_t AWHouseNumShow(QorWidget* source, QorWidget* dialog);
int32_t AWHouseNumInput(QorWidget* source, QorWidget* dialog);
int32_t AWHouseNumNext(QorWidget* source, QorWidget* dialog);
int32_t AWHouseNumPickOnMap(QorWidget* source, QorWidget* dialog);
int32_t AWHouseNumCrossStreet(QorWidget* source, QorWidget* dialog);
int32_t AWHouseUnload(QorWidget* source, QorWidget* dialog);
// The choice, cross-street and intersection pages (AddressChoicePages.cpp).
int32_t AWChooseShow(QorWidget* source, QorWidget* dialog);
int32_t AWChooseClicked(QorWidget* source, QorWidget* dialog);
int32_t AWChooseUnload(QorWidget* source, QorWidget* dialog);
int32_t AWCrossStreetShow(QorWidget* source, QorWidget* dialog);
int32_t AWCrossStreetClicked(QorWidget* source, QorWidget* dialog);
int32_t AWCrossStreetUnload(QorWidget* source, QorWidget* dialog);
int32_t AWInter1Show(QorWidget* source, QorWidget* dialog);
int32_t AWInter1PostCodeShow(QorWidget* source, QorWidget* dialog);
int32_t AWInter1Input(QorWidget* source, QorWidget* dialog);
int32_t AWInter1Clicked(QorWidget* source, QorWidget* dialog);
int32_t AWInter2Show(QorWidget* source, QorWidget* dialog);
int32_t AWInter2Input(QorWidget* source, QorWidget* dialog);
int32_t AWInter2Clicked(QorWidget* source, QorWidget* dialog);
int32_t AddWizMgrStopAsHome(QorWidget* source, QorWidget* dialog);
int32_t AddWizMgrStopAsWork(QorWidget* source, QorWidget* dialog);
int32_t AddWizMgrStopToTrip(QorWidget* source, QorWidget* dialog);
int32_t InsertWizMgrStopIntoTrip(QorWidget* source, QorWidget* dialog);

// The pages' functions by name, for the handler registry.
const UIFunctionEntry* AddressWizardFunctions(uint32_t* count);
