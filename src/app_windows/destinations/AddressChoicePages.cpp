// The address wizard's choice page ("address_choose": the places a house number matched, drawn as
// numbered points on the wizard's map), its cross-street page ("address_crossstreet") and the two
// pages of the intersection wizard ("intersection_street1", "intersection_street2"). The searches are
// the address search session's, through AddressSearchSteps; the map through AddressChoiceMap.
#include <atomic>

#include "app/AppHub.h"
#include "app/TypeAheadChoice.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/AddressWizard.h"
#include "app_windows/settings/CommonPages.h"
#include "dqorutil/Rect.h"
#include "geocode/address/SearchSession.h"
#include "grfxengine/qorsurfacemgr_common/CQorSurfaceMgr.h"
#include "map/MapControl.h"
#include "map/MapInstance.h"
#include "map/MapView.h"
#include "map/NumberedPointDrawer.h"
#include "map/NumberedPointSource.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/UIDataSource.h"

namespace {

namespace SL = SearchSessionLists;

// The handlers below look the choice list up by this name on each call, so a page's layout must
// use the same name for its list.
constexpr const char16_t* kList = u"AddressList";
constexpr int32_t kHandled = 1;
constexpr double kNorthUp = 0.0;

// A null page gives a null child, so the handlers hand their page on unchecked and deal only with
// a missing list.
QorWidget* Child(QorWidget* page, const char16_t* name) {
    if (page == nullptr) return nullptr;
    CWideString text;
    text.Assign(name);
    return page->FindChild(text, true);
}

CWideString W(const char16_t* text) {
    CWideString s;
    s.Assign(text);
    return s;
}

// Keeps the wait cursor up for the length of a scope. The destructor takes it down on each way
// out, early returns included, and copying is barred because a copy's end would hide the cursor
// while the first object still stands.
class WaitCursor {
public:
    WaitCursor() { Show(true); }
    ~WaitCursor() { Show(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    static void Show(bool on) {
        GuiRoot* root = GetGuiRoot();
        if (root != nullptr && root->SurfaceManager() != nullptr) root->SurfaceManager()->ShowWaitCursor(on);
    }
};

// The hub's current map (the one the wizard's pages show).
class HubChoiceMap final : public AddressChoiceMap {
public:
    // Fits in two stages: the numbered-point drawer supplies the bounds, then the map's view takes
    // them. Without a hub there is no current map, and nothing happens.
    void FitToNumberedPoints() override {
        AppHub* hub = GetAppHub();
        if (hub == nullptr) return;
        const int32_t id = hub->CurrentMapId();
        // Stays all zero unless the drawer fills it, and one non-zero side is enough to count as
        // points: 0, 0, 500, 300 is fitted, 0, 0, 0, 0 is not.
        Rect bounds{};
        MapDrawer* drawer = nullptr;
        if (Map_GetDrawer(id, NumberedPointDrawer::kName, &drawer) >= 0 && drawer != nullptr)
            if (auto* points = dynamic_cast<NumberedPointDrawer*>(drawer)) points->GetPointsBounds(&bounds);
        // The instance is acquired here and must be given back by the Release at the end, so a new
        // early return in between would have to release it too.
        MapInstance* map = Map_AcquireInstance(id);
        if (map == nullptr) return;
        if (MapView* view = map->View()) {
            // No points (no drawer, or no list in it): the view stays where it was rather than at 0, 0.
            if (bounds.left != 0 || bounds.top != 0 || bounds.right != 0 || bounds.bottom != 0)
                view->SetExtent(bounds);
            // The heading is reset even when there were no points to fit, so the page opens with
            // the map at the same heading either way.
            map->SetHeading(kNorthUp);
        }
        map->Release();
    }
    void ClearNumberedPoints() override {
        if (AppHub* hub = GetAppHub()) Map_SetNumberedPoints(hub->CurrentMapId(), nullptr);
    }
};

HubChoiceMap g_hubMap;
// Null stands for the hub's map. The pointer is not owned: whoever installs a map keeps it alive
// and puts null back before destroying it.
std::atomic<AddressChoiceMap*> g_map{nullptr};

// A missing list, or one without a data source, counts as empty. The null tests come first because
// the row count is asked of the list itself.
bool HasNoRows(QorWidget* list) {
    return list == nullptr || list->DataSource() == nullptr || list->GetRowCount() == 0;
}

// The first intersection page's search (both variants).
void SearchFirstStreet(QorWidget* page) {
    // The order matters: the street search is prepared from the wizard's stop before the rows are
    // looked at and a search is started on the street list.
    AddressSearchSteps& steps = GetAddressSearchSteps();
    if (WizMgr* wizards = WizMgr::Instance()) steps.PrepareIntersectionStreets(wizards->Stop);
    AddressPageStep(page, AddressPage::kStreet, CWideString());
    QorWidget* list = Child(page, kList);
    // A list that already shows rows is not searched again. The text is empty because nothing has
    // been typed at this point; AWInter1Input searches with the typed text later.
    if (HasNoRows(list) && steps.WorkingStop() != nullptr) steps.StartSearch(SL::kStreets, CWideString());
    SelectFirstRowIfNone(list);
}

} // namespace

// Always gives a usable map, so callers need no null test. The pointer is loaded once, so a change
// between the test and the return cannot yield a null reference.
AddressChoiceMap& GetAddressChoiceMap() {
    AddressChoiceMap* map = g_map.load(std::memory_order_acquire);
    return map != nullptr ? *map : g_hubMap;
}

void SetAddressChoiceMap(AddressChoiceMap* map) {
    g_map.store(map, std::memory_order_release);
}

// ---- the choice page ----

int32_t AWChooseShow(QorWidget*, QorWidget* page) {
    AddressPageStep(page, AddressPage::kChoice, CWideString());
    // The matches are put up before the map is fitted, because the fit takes its bounds from the
    // points the drawer holds at that moment.
    GetAddressSearchSteps().ShowExactMatches();
    GetAddressChoiceMap().FitToNumberedPoints();
    SelectFirstRowIfNone(Child(page, kList));
    return kHandled;
}

int32_t AWChooseClicked(QorWidget*, QorWidget* page) {
    WaitCursor busy;
    QorWidget* list = Child(page, kList);
    const int32_t row = list != nullptr ? list->GetSelectedIndex() : -1;
    // Without a selected row the page stays open and the stop is untouched. The test also has to
    // come before the cast below, which would turn -1 into a huge index.
    if (row < 0) return kHandled;
    AddressSearchSteps& steps = GetAddressSearchSteps();
    // A row past the matches the list holds leaves the stop as it is.
    if (StopRecord* working = steps.WorkingStop()) steps.ExactMatchAt(uint32_t(row), working);
    // The wizard moves on whether or not a match was copied, since the result of ExactMatchAt is
    // not looked at.
    if (WizMgr* wizards = WizMgr::Instance()) wizards->Next(1);
    return kHandled;
}

int32_t AWChooseUnload(QorWidget*, QorWidget*) {
    // The drawer reads the exact-match list without a reference: it lets go first.
    GetAddressChoiceMap().ClearNumberedPoints();
    GetAddressSearchSteps().CancelSearch(SL::kCandidates);
    return kHandled;
}

// ---- the cross-street page ----

int32_t AWCrossStreetShow(QorWidget*, QorWidget* page) {
    AddressPageStep(page, AddressPage::kChoice, CWideString());
    AddressSearchSteps& steps = GetAddressSearchSteps();
    WizMgr* wizards = WizMgr::Instance();
    const bool forward = AddressWizardMovedForward();
    // Coming back undoes a cross street chosen and then abandoned.
    if (StopRecord* saved = steps.SavedStop(); saved != nullptr && wizards != nullptr) {
        // Going forward keeps a copy of the wizard's stop as it was before this page; any other
        // arrival writes that copy back. Swapping the two directions would overwrite the copy with
        // the choice it is meant to undo.
        if (forward)
            StopRecord_Copy(saved, &wizards->Stop);
        else
            StopRecord_Copy(&wizards->Stop, saved);
    }
    // The search is prepared and started only on the way forward. On the way back the list is left
    // as it is, and only the stop is restored.
    if (forward) {
        steps.PrepareCrossStreets();
        steps.StartSearch(SL::kCrossStreets, CWideString());
        SelectFirstRowIfNone(Child(page, kList));
    }
    return kHandled;
}

int32_t AWCrossStreetClicked(QorWidget* source, QorWidget*) {
    // The click comes from the list itself, so the source serves as the list widget. It has to be
    // paired with the cross-street results, the list this page searched.
    ApplyTypeAheadChoice(source, GetAddressSearchSteps().List(SL::kCrossStreets));
    return kHandled;
}

int32_t AWCrossStreetUnload(QorWidget*, QorWidget*) {
    GetAddressSearchSteps().CancelSearch(SL::kCrossStreets);
    return kHandled;
}

// ---- the intersection wizard ----

int32_t AWInter1Show(QorWidget*, QorWidget* page) {
    WizMgr* wizards = WizMgr::Instance();
    const StopRecord* working = GetAddressSearchSteps().WorkingStop();
    // A stop that is already a postcode point takes no first street here: the fork is set before
    // the page closes and the skip is requested, so that the repeated move follows the new path.
    if (wizards != nullptr && working != nullptr && working->Type == kPostcodePointStopType) {
        wizards->TakeFork(W(u"fullpostcode"), false);
        if (page != nullptr) page->Close(0, 0);
        wizards->SetSkip(true);
        return kHandled;
    }
    SearchFirstStreet(page);
    return kHandled;
}

int32_t AWInter1PostCodeShow(QorWidget*, QorWidget* page) {
    // Makes the same search as AWInter1Show but without its test for a postcode point, so this
    // variant stays open for such a stop.
    SearchFirstStreet(page);
    return kHandled;
}

int32_t AWInter1Input(QorWidget* source, QorWidget* page) {
    AddressSearchSteps& steps = GetAddressSearchSteps();
    // Typing starts the search again even if the list has rows, unlike the page's show. A missing
    // source searches with empty text.
    if (steps.WorkingStop() != nullptr)
        steps.StartSearch(SL::kStreets, source != nullptr ? source->Text() : CWideString());
    SelectFirstRowIfNone(Child(page, kList));
    return kHandled;
}

int32_t AWInter1Clicked(QorWidget* source, QorWidget*) {
    ApplyTypeAheadChoice(source, GetAddressSearchSteps().List(SL::kStreets));
    return kHandled;
}

int32_t AWInter2Show(QorWidget* source, QorWidget* page) {
    AddressPageStep(page, AddressPage::kSecondStreet, CWideString());
    // Only a forward move prepares the cross streets and searches; coming back keeps the list and
    // its selection.
    if (AddressWizardMovedForward()) {
        AddressSearchSteps& steps = GetAddressSearchSteps();
        steps.PrepareCrossStreets();
        // The page's own show hands the page as the source: its list is the one meant.
        QorWidget* list = source != nullptr && source->DataSource() != nullptr ? source : Child(page, kList);
        // Rows already present are kept, so showing the page does not replace them with a second
        // search.
        if (HasNoRows(list)) steps.StartSearch(SL::kCrossStreets, CWideString());
        SelectFirstRowIfNone(list);
    }
    return kHandled;
}

int32_t AWInter2Input(QorWidget* source, QorWidget* page) {
    GetAddressSearchSteps().StartSearch(SL::kCrossStreets,
                                        source != nullptr ? source->Text() : CWideString());
    SelectFirstRowIfNone(Child(page, kList));
    return kHandled;
}

int32_t AWInter2Clicked(QorWidget*, QorWidget* page) {
    // The list is found by name on the page instead of being taken from the source, so the handler
    // works whichever widget raised the click.
    ApplyTypeAheadChoice(Child(page, kList), GetAddressSearchSteps().List(SL::kCrossStreets));
    return kHandled;
}
