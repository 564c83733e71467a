/*
 * Runs the place search pages, from the choice of category, brand and search area through the
 * result list and map to the details, where the chosen place becomes the wizard's stop. Handlers
 * keep the user's choices in two shared objects, the wizard (category or brand, name, result row,
 * stop) and the search session (parent category, location mode, shown place), and
 * PoiWizStartSearch reads both. Search events arrive over the event bus and are passed on as
 * application notifications. Callbacks are registered before a search starts; on leaving the
 * results page the search is stopped and waited for, then the callbacks go, then the results are
 * reset.
 */
#include "app_windows/destinations/PoiWizard.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "app/AppHub.h"
#include "app/AppPoiSearchSession.h"
#include "app/WizMgr.h"
#include "app_windows/destinations/PoiListSources.h"
#include "app_windows/driving/AppNotifications.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CEventBus.h"
#include "dqorutil/CEventPayload.h"
#include "dqorutil/DQorUtil.h"
#include "dqorutil/ProgressHandle.h"
#include "dqorutil/StopRecord.h"
#include "gpsdata/GPSData.h"
#include "language/Translation.h"
#include "map/MapControl.h"
#include "map/NumberedPointDrawer.h"
#include "map/NumberedPointSource.h"
#include "poi/POICategory.h"
#include "poi/POIRecords.h"
#include "poi/POISetManager.h"
#include "poi/PoiSearchSession.h"
#include "widgets/GuiRoot.h"
#include "widgets/QorWidget.h"
#include "widgets/WidgetLookup.h"

namespace {

using namespace PoiWiz;

// While set, this function answers HasLastFix in place of the GPS data; null means the real last
// fix is asked.
std::atomic<bool (*)()> g_lastFixTest{nullptr};

using wideliteral::Wide;
using widgetlookup::Child;

// Handlers called from events get no dialog argument, so they look up the top one at the moment
// they run. It may be a page without the widget they want, which is why their child lookups have
// to cope with null.
QorWidget* TopDialog() {
    GuiRoot* root = GetGuiRoot();
    return root != nullptr ? root->GetTopDialog(false) : nullptr;
}

// Null is accepted so that a Child lookup can be passed straight in: a page that lacks the widget
// is skipped. SetDisabled keeps the same rule.
void SetVisible(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(WidgetState::kVisible, on);
}

void SetDisabled(QorWidget* widget, bool on) {
    if (widget != nullptr) widget->SetState(WidgetState::kDisabled, on);
}

// Folds "no session" and "no search object" into one null. A non-null result therefore also proves
// that the session is non-null, which LoadChosen and PoiWizShowSearchMessage rely on.
POISearchWrapper* Search(PoiSearchSession* session) {
    return session != nullptr ? session->SearchObject() : nullptr;
}

bool OverTheAir(const WizMgr* wiz) {
    return wiz != nullptr && wiz->OtaMode != 0;
}

// A stored fix object alone is not enough: its Get must also report non-zero. The two null
// arguments mean that only the yes or no is wanted here, not the position.
bool HasLastFix() {
    if (bool (*test)() = g_lastFixTest.load(std::memory_order_acquire)) return test();
    LastFix* last = GPSData::Instance().GetLastFix();
    return last != nullptr && last->Get(nullptr, nullptr) != 0;
}

void SendBus(uint32_t id, CEventPayload* payload = nullptr) {
    if (CEventBus* bus = GetEventBus()) bus->Send(id, payload);
}

// The category the session holds becomes the wizard's choice too, and the brand list follows it.
void ChooseCategory(PoiSearchSession* session, WizMgr* wiz, uint16_t id) {
    if (session != nullptr) session->category = id;
    // Both ids are made equal here. PoiWizBrandListClicked later changes only the wizard's id, and
    // PoiWizBuildHeaderText takes a difference between the two as "a brand was chosen".
    if (wiz != nullptr) wiz->PoiCategory = id;
    SendBus(kEventCategoryChosen);
}

// Quick stops search along the route when there is one to follow, else around the position.
void ChooseDefaultMode(PoiSearchSession* session, const WizMgr* wiz) {
    if (session == nullptr) return;
    // The route wins over the position when both are possible, but not in over-the-air mode. With
    // neither a usable route nor a last fix, the session keeps the mode it had before.
    if (session->CanSearchAlongRoute() && !OverTheAir(wiz))
        session->locationMode = PoiWizMode::kAlongRoute;
    else if (HasLastFix())
        session->locationMode = PoiWizMode::kNearPosition;
}

// ---- the search's events ----

int32_t PostNotification(int32_t code) {
    AppEventPayload payload(uint32_t(code), 0, 0, 0);
    SendBus(kEventToApplication, &payload);
    return 0;
}

int32_t OnSearchPass(uint32_t, CEventPayload*) {
    return PostNotification(kNotifySearching);
}

int32_t OnSearchEnded(uint32_t, CEventPayload*) {
    return PostNotification(kNotifySearchDone);
}

int32_t OnTick(uint32_t, CEventPayload*) {
    // Steps the wait animation by one frame per tick: from frame kWaitFrames - 1 the remainder
    // brings it back to 0. On a top dialog without the circle the tick does nothing.
    if (QorWidget* circle = Child(TopDialog(), u"WaitCircle")) {
        circle->SetIconIndex((circle->IconIndex() + 1) % kWaitFrames);
        circle->SetState(WidgetState::kNeedsRedraw, true);
    }
    return 0;
}

// How many search callbacks are registered: 3 after PoiWizWatchSearch, 0 after Unwatch. The map
// page's OnResultsReset is registered separately and not counted.
std::atomic<uint32_t> g_subscriptions{0};

void Unwatch() {
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    bus->RemoveCallback(&OnSearchPass);
    bus->RemoveCallback(&OnSearchEnded);
    bus->RemoveCallback(&OnTick);
    g_subscriptions.store(0, std::memory_order_release);
}

// Ends a running search: its progress cancelled (also asked of the thread when stopAsked), and the
// thread waited for without limit. The result list stays as the last merge left it.
void StopSearch(PoiSearchSession* session, bool stopAsked) {
    POISearchWrapper* search = Search(session);
    if (search == nullptr) return;
    ProgressHandle progress(kProgressName);
    // The cancel must come before the wait, otherwise Wait would last as long as the search
    // itself. The cancelled mark stays on the shared named progress, so whoever starts or widens a
    // search next has to clear it first.
    progress.Cancel();
    if (stopAsked) search->Cancel();
    search->Wait();
}

bool SearchRunning(PoiSearchSession* session) {
    POISearchWrapper* search = Search(session);
    return search != nullptr && search->IsRunning();
}

// The caller must have checked the search for null. The count holds only for the moment of the
// lock, as a running search can change the list right after.
uint32_t ResultCount(POISearchWrapper* search) {
    search->LockResults();
    const uint32_t n = search->GetCount();
    search->UnlockResults();
    return n;
}

// ---- all results on the map ----

// The results as the map's numbered points, read under the result lock.
class ResultPoints final : public NumberedPointSource {
public:
    // Takes no lock itself: the caller brackets its reads with Lock and Unlock. The index is
    // checked against the present count, because the list may have shrunk since the caller asked
    // for it; for an index outside the list the result is 0 and the output point stays untouched.
    int GetPoint(GeoPoint* out, int32_t index, void*) override {
        POISearchWrapper* search = Search(PoiLists_Session());
        if (search == nullptr || index < 0 || uint32_t(index) >= search->GetCount()) return 0;
        search->GetPoint(uint32_t(index), &out->x, &out->y);
        return 1;
    }
    int32_t GetCount() override {
        POISearchWrapper* search = Search(PoiLists_Session());
        return search != nullptr ? int32_t(search->GetCount()) : 0;
    }
    int32_t GetCurrent() override { return m_current; }
    void SetCurrent(int32_t index) override { m_current = index; }
    // The locked search is remembered so that Unlock releases exactly that object, even if the
    // session would give another one, or none, by then. Without a search both calls do nothing.
    void Lock(void*) override {
        m_locked = Search(PoiLists_Session());
        if (m_locked != nullptr) m_locked->LockResults();
    }
    void Unlock() override {
        if (m_locked != nullptr) m_locked->UnlockResults();
        m_locked = nullptr;
    }
    uint32_t AcceptsTap(RectPoint, MapHitInfo*, uint32_t) override { return 0; }
    uint32_t TapResult(int32_t, int32_t) override { return 0; }

private:
    // Index of the current point, -1 for none. It is stored as given and not checked against the
    // number of results.
    int32_t m_current = -1;
    POISearchWrapper* m_locked = nullptr;
};

// Lives as long as the program because the map is given its address: PoiWizOnLoadMapAll attaches
// it and PoiWizOnUnloadMapAll detaches it.
ResultPoints g_resultPoints;

int32_t HubMap() {
    AppHub* hub = GetAppHub();
    return hub != nullptr ? hub->CurrentMapId() : -1;
}

// Fits the map to the bounds of the numbered points, with heading 0. The drawer is found by name,
// and the cast holds because that name is NumberedPointDrawer's own. Without a map or such a
// drawer the view stays as it is.
void RefitMap() {
    const int32_t map = HubMap();
    MapDrawer* drawer = nullptr;
    if (map < 0 || Map_GetDrawer(map, NumberedPointDrawer::kName, &drawer) != 0 || drawer == nullptr) return;
    Rect extent{};
    static_cast<NumberedPointDrawer*>(drawer)->GetPointsBounds(&extent);
    Map_SetCenterAndHeading(map, &extent, 0.0, nullptr);
}

// New results move the map only while the page with all results is on top; under another dialog
// the view is left alone.
int32_t OnResultsReset(uint32_t, CEventPayload*) {
    QorWidget* top = TopDialog();
    if (top != nullptr && top->Name().EqualsText(u"poi_results_map_all")) RefitMap();
    return 0;
}

// ---- the chosen result ----

// The chosen result's full record (loaded from its set), or false without a result there.
bool LoadChosen(PoiSearchSession* session, const WizMgr* wiz, POIRecord& out) {
    POISearchWrapper* search = Search(session);
    if (search == nullptr || wiz == nullptr || wiz->PoiResultIndex < 0) return false;
    // Only the set id and the index within the set are copied under the lock, which is enough to
    // identify the place. The full record is then loaded from the set after the unlock, so the
    // search is not held up by the load. Past the unlock the result pointer is only compared with
    // null, never followed, since the list may have changed.
    search->LockResults();
    const POIPlainRecord* result = uint32_t(wiz->PoiResultIndex) < search->GetCount()
                                       ? search->GetResultAt(uint32_t(wiz->PoiResultIndex))
                                       : nullptr;
    if (result != nullptr) {
        out.setId = result->setId;
        out.poiIndex = result->poiIndex;
    }
    search->UnlockResults();
    if (result == nullptr) return false;
    POISetManager* manager = session->Manager();
    return manager != nullptr && manager->LoadRecord(out, 0) != 0;
}

// The reset comes before the over-the-air mode is cleared and the wizard started, so the new run
// does not begin with the last one's choices. A caller passing false leaves the mode as it stands
// after the reset.
int32_t StartWizard(const char16_t* name, bool clearOverTheAir) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    wiz->Reset(nullptr);
    if (clearOverTheAir) wiz->OtaMode = 0;
    wiz->StartWizard_Internal(Wide(name), false, false);
    return 0;
}

// Ties the handler names to the functions. The row count passed on in RegisterPoiScreens is
// computed from the array, so a new handler needs only its row here.
const UIFunctionEntry kPoiSearchFunctions[] = {
    {u"PoiWizMoreCategories", PoiWizMoreCategories},
    {u"PoiWizOnShowCategory", PoiWizOnShowCategory},
    {u"PoiWizCatListClicked", PoiWizCatListClicked},
    {u"PoiWizOnShowSearchLocation", PoiWizOnShowSearchLocation},
    {u"PoiWizOnShowBrand", PoiWizOnShowBrand},
    {u"PoiWizSearchTypeChanged", PoiWizSearchTypeChanged},
    {u"PoiWizBrandListClicked", PoiWizBrandListClicked},
    {u"PoiWizOnLoadResults", PoiWizOnLoadResults},
    {u"PoiWizOnShowResults", PoiWizOnShowResults},
    {u"PoiWizOnUnloadResults", PoiWizOnUnloadResults},
    {u"PoiWizResultsListClicked", PoiWizResultsListClicked},
    {u"PoiWizCancelClicked", PoiWizCancelClicked},
    {u"PoiWizExpandSearch", PoiWizExpandSearch},
    {u"PoiWizNameSearch", PoiWizNameSearch},
    {u"PoiWizOnLoadDetails", PoiWizOnLoadDetails},
    {u"OnLoadPopupPoiCall", OnLoadPopupPoiCall},
    {u"PoiWizMapAllClicked", PoiWizMapAllClicked},
    {u"PoiWizCall", PoiWizCall},
    {u"PoiWizDetailsClicked", PoiWizDetailsClicked},
    {u"PoiWizDetailsOkClicked", PoiWizDetailsOkClicked},
    {u"PoiWizOnLoadMapAll", PoiWizOnLoadMapAll},
    {u"PoiWizOnShowMapAll", PoiWizOnShowMapAll},
    {u"PoiWizOnUnloadMapAll", PoiWizOnUnloadMapAll},
    {u"PoiWizMapAllBack", PoiWizMapAllBack},
    {u"PoiWizOnLoadNameSearch", PoiWizOnLoadNameSearch},
    {u"PoiWizSearchNameChanged", PoiWizSearchNameChanged},
    {u"PoiWizSearchNameBack", PoiWizSearchNameBack},
    {u"PoiWizQuickStopClicked", PoiWizQuickStopClicked},
    {u"PoiWizQuickStopMoreCategories", PoiWizQuickStopMoreCategories},
    {u"ShowPoiWizard", ShowPoiWizard},
    {u"ShowQuickStopWizard", ShowQuickStopWizard},
    {u"ShowPoiSearchWizard", ShowPoiSearchWizard},
};

} // namespace

// ---- launchers ----

int32_t ShowPoiWizard(QorWidget*, QorWidget*) {
    return StartWizard(u"POI", true);
}

int32_t ShowQuickStopWizard(QorWidget*, QorWidget*) {
    return StartWizard(u"QuickStop", true);
}

int32_t ShowPoiSearchWizard(QorWidget*, QorWidget*) {
    return StartWizard(u"MapViewer_SearchPOI", false);
}

// ---- categories and brands ----

int32_t PoiWizOnShowCategory(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    // Sets the defaults each time the page is shown, also on coming back to it: any category and
    // the path without the brand page. A category picked earlier is dropped.
    wiz->TakeFork(Wide(u"NoBrand"), false);
    ChooseCategory(PoiLists_Session(), wiz, kAnyCategory);
    return 0;
}

int32_t PoiWizCatListClicked(QorWidget*, QorWidget* dialog) {
    QorWidget* list = Child(dialog, u"category_list");
    if (list == nullptr || list->GetSelectedIndex() < 0) return kNoSelection;
    const uint16_t id = uint16_t(list->GetSelectedValue());
    PoiSearchSession* session = PoiLists_Session();
    WizMgr* wiz = WizMgr::Instance();
    ChooseCategory(session, wiz, id);
    // Stays 0 when there is no manager or the id is not in the tree, and 0 then leads past the
    // brand page below.
    uint32_t rows = 0;
    if (POISetManager* manager = session != nullptr ? session->Manager() : nullptr) {
        const POICategoryRef tree = manager->GetCategoryTree(1);
        POICategoryRef found;
        if (POICategory::FindById(tree, id, found, false) && !found.IsNull())
            rows = POICategoryRef::GetEntryCount(found);
    }
    if (wiz == nullptr) return 0;
    // The brand page is worth a step only for a category with at least kBrandPageRows entries: one
    // entry fewer takes "NoBrand", exactly that many takes "Brand". Any category skips the page
    // whatever its count. The fork must be set before Next, which follows it.
    wiz->TakeFork(Wide(rows < kBrandPageRows || id == kAnyCategory ? u"NoBrand" : u"Brand"), false);
    wiz->Next(1);
    return 0;
}

int32_t PoiWizMoreCategories(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"ShowAllCategories"), true);
    return 0;
}

int32_t PoiWizOnShowBrand(QorWidget*, QorWidget* dialog) {
    QorWidget* header = Child(dialog, u"HeaderBar");
    PoiSearchSession* session = PoiLists_Session();
    POISetManager* manager = session != nullptr ? session->Manager() : nullptr;
    if (header == nullptr || manager == nullptr) return 0;
    POICategoryRef found;
    // The header names the session's category, the parent of the brands listed, and not the
    // wizard's, which a brand chosen earlier may have replaced.
    if (POICategory::FindById(manager->GetCategoryTree(0), session->category, found, false) &&
        !found.IsNull())
        header->SetText(found->GetName());
    return 0;
}

int32_t PoiWizBrandListClicked(QorWidget*, QorWidget* dialog) {
    QorWidget* list = Child(dialog, u"brand_list");
    if (list == nullptr || list->GetSelectedIndex() < 0) return kNoSelection;
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    // Only the wizard's id becomes the brand. The session keeps the parent category, so the search
    // runs for the brand while the header can still show both names.
    wiz->PoiCategory = uint16_t(list->GetSelectedValue());
    wiz->Next(1);
    return 0;
}

// ---- where to search ----

int32_t PoiWizOnShowSearchLocation(QorWidget*, QorWidget* dialog) {
    const WizMgr* wiz = WizMgr::Instance();
    PoiSearchSession* session = PoiLists_Session();
    const bool overTheAir = OverTheAir(wiz);
    SetDisabled(Child(dialog, u"NearCurrentLocation"), !HasLastFix());
    // Along the route needs both a route that can be searched and a search on the device: over the
    // air the button stays off even with a route.
    SetDisabled(Child(dialog, u"AlongMyRoute"),
                session == nullptr || !session->CanSearchAlongRoute() || overTheAir);
    SetDisabled(Child(dialog, u"PickFromMap"), overTheAir);
    return 0;
}

int32_t PoiWizSearchTypeChanged(QorWidget* source, QorWidget*) {
    if (source == nullptr) return 0;
    // One row per button: the widget's name, the mode the search will use and the wizard path that
    // gathers what this mode needs. Position and route share a path because neither asks for a
    // place, while the other three each lead to a page of their own. A widget with another name
    // changes nothing.
    static const struct {
        const char16_t* button;
        int32_t mode;
        const char16_t* fork;
    } kModes[] = {{u"NearCurrentLocation", PoiWizMode::kNearPosition, u"RouteOrLocation"},
                  {u"AlongMyRoute", PoiWizMode::kAlongRoute, u"RouteOrLocation"},
                  {u"PickFromMap", PoiWizMode::kPickedOnMap, u"PickFromMap"},
                  {u"NearAnAddress", PoiWizMode::kNearAddress, u"NearAnAddress"},
                  {u"InACity", PoiWizMode::kInCity, u"InACity"}};
    for (const auto& m : kModes) {
        if (!source->Name().EqualsText(m.button)) continue;
        if (PoiSearchSession* session = PoiLists_Session()) session->locationMode = m.mode;
        if (WizMgr* wiz = WizMgr::Instance()) {
            wiz->TakeFork(Wide(m.fork), false);
            wiz->Next(1);
        }
        return 0;
    }
    return 0;
}

// ---- the search ----

void PoiWizWatchSearch() {
    // Starting from none makes a second call harmless: the results page and the name page both
    // call this, and without the removal each event could be handled twice.
    Unwatch();
    CEventBus* bus = GetEventBus();
    if (bus == nullptr) return;
    const uint32_t pass = kEventPOISearchPass, ended = kEventPOISearchEnded, tick = kEventTick;
    bus->AddCallback(&OnSearchPass, &pass, 1);
    bus->AddCallback(&OnSearchEnded, &ended, 1);
    bus->AddCallback(&OnTick, &tick, 1);
    g_subscriptions.store(3, std::memory_order_release);
}

uint32_t PoiWiz_Subscriptions() {
    return g_subscriptions.load(std::memory_order_acquire);
}

// Starts a search from what the wizard and the session hold now. It does not stop an earlier one;
// PoiWizSearchNameChanged and PoiWizSearchNameBack do that before they call it. A mode outside the
// five known ones starts nothing.
void PoiWizStartSearch() {
    PoiSearchSession* session = PoiLists_Session();
    const WizMgr* wiz = WizMgr::Instance();
    if (session == nullptr || wiz == nullptr) return;
    ProgressHandle progress(kProgressName);
    // A cancel ended the last search; this one starts afresh on the same named progress.
    if (CProgress* shared = progress.GetProgress()) shared->ClearCancelled();
    const POIProgressSpec spec{&progress};
    const bool overTheAir = OverTheAir(wiz);
    switch (session->locationMode) {
    case PoiWizMode::kNearPosition:
        session->SearchNearPosition(wiz->PoiCategory, wiz->PoiSearchName, wiz->PoiNameMatchMode, overTheAir,
                                    &spec);
        break;
    // This search takes no over-the-air flag: in that mode the route button is disabled and
    // ChooseDefaultMode does not pick the route.
    case PoiWizMode::kAlongRoute:
        session->SearchAlongRoute(wiz->PoiCategory, wiz->PoiSearchName, wiz->PoiNameMatchMode, &spec);
        break;
    // These three modes differ only in how the wizard came by its stop; the search runs around
    // that stop in the same way.
    case PoiWizMode::kPickedOnMap:
    case PoiWizMode::kNearAddress:
    case PoiWizMode::kInCity:
        session->Search(wiz->Stop, wiz->PoiCategory, wiz->PoiSearchName, false, wiz->PoiNameMatchMode,
                        overTheAir, &spec);
        break;
    default:
        return;
    }
    if (SearchRunning(session)) SetVisible(Child(TopDialog(), u"SearchingGroup"), true);
}

int32_t PoiWizOnLoadResults(QorWidget*, QorWidget* dialog) {
    const bool overTheAir = OverTheAir(WizMgr::Instance());
    SetVisible(Child(dialog, u"PoiResultsMapAll"), !overTheAir);
    SetVisible(Child(dialog, u"PoiResultsMore"), overTheAir);
    // The callbacks go in before the search starts, so that its first events are not missed.
    PoiWizWatchSearch();
    if (QorWidget* header = Child(dialog, u"HeaderBar")) header->SetText(PoiWizBuildHeaderText());
    PoiWizStartSearch();
    return 0;
}

int32_t PoiWizOnShowResults(QorWidget*, QorWidget* dialog) {
    // Taken from the search's actual state, so a page shown again after the search has ended does
    // not go on saying that it is searching.
    SetVisible(Child(dialog, u"SearchingGroup"), SearchRunning(PoiLists_Session()));
    return 0;
}

// Ends the search but stays on the page: the callbacks remain registered and the places found so
// far stay listed.
int32_t PoiWizCancelClicked(QorWidget*, QorWidget*) {
    StopSearch(PoiLists_Session(), true);
    return 0;
}

int32_t PoiWizOnUnloadResults(QorWidget*, QorWidget*) {
    PoiSearchSession* session = PoiLists_Session();
    // The search thread has to be finished before the results are reset below, or it could still
    // add places to a list being emptied.
    StopSearch(session, false);
    // Before the clear: a worker's event after this reaches no callback.
    Unwatch();
    if (POISearchWrapper* search = Search(session)) search->Reset();
    return 0;
}

// Builds the line shown while searching. Along the route it is the text and the route words only,
// as no radius applies; the other modes add a colon, the radius and its unit.
CWideString PoiWizSearchingText(int32_t mode, double radiusMiles, bool kilometres) {
    CWideString text =
        TranslateString(GetGuiDataString(Wide(u"text"), Wide(u"SearchingForPOIs")).GetNarrowText(), 1);
    if (mode == PoiWizMode::kAlongRoute) {
        text.Append(
            TranslateString(GetGuiDataString(Wide(u"text"), Wide(u"AlongCurrentRoute")).GetNarrowText(), 0));
        return text;
    }
    const double radius = kilometres ? radiusMiles * PoiLists::kKilometresPerMile : radiusMiles;
    text.Append(u": ");
    // Small radii get one decimal, built by hand from tenths: 0.3 gives lround(3.0) = 3 and so
    // "0.3". From kWholeRadius on the number is rounded to a whole one, so 25.4 would read "25".
    // The comparison uses the converted radius, so the limit applies to the unit shown.
    if (radius < kWholeRadius) {
        text.Append(u"0.");
        text.Append(CWideString::FromInt(int32_t(std::lround(radius * 10))));
    } else {
        text.Append(CWideString::FromInt(int32_t(std::lround(radius))));
    }
    text.Append(u" ");
    // The unit the radius was converted to: the trip's unit text can differ from the setting.
    const CWideString unit = TranslateString(kilometres ? "km" : "mi", 0);
    text.Append(unit);
    return text;
}

void PoiWizShowSearchMessage() {
    QorWidget* message = Child(TopDialog(), u"SearchMessage");
    PoiSearchSession* session = PoiLists_Session();
    POISearchWrapper* search = Search(session);
    if (message == nullptr || search == nullptr) return;
    message->SetText(PoiWizSearchingText(session->locationMode, search->PassRadius(), PoiLists_Kilometres()));
}

void PoiWizShowSearchDone() {
    QorWidget* top = TopDialog();
    POISearchWrapper* search = Search(PoiLists_Session());
    // No search object counts as no results. The null test must stand first because ResultCount
    // does not make it.
    SetVisible(Child(top, u"NoResults"), search == nullptr || ResultCount(search) == 0);
    SetVisible(Child(top, u"SearchingGroup"), false);
    // Gives back the button that PoiWizExpandSearch turned off when it was pressed.
    SetDisabled(Child(top, u"PoiResultsMore"), false);
}

int32_t PoiWizExpandSearch(QorWidget* source, QorWidget*) {
    // Turned off at once so that a second press cannot ask for more while this widening runs;
    // PoiWizShowSearchDone turns it on again.
    SetDisabled(source, true);
    POISearchWrapper* search = Search(PoiLists_Session());
    if (search == nullptr) return 0;
    ProgressHandle progress(kProgressName);
    // An earlier cancel leaves its mark on the shared progress, and the wider search would start
    // out as cancelled.
    if (CProgress* shared = progress.GetProgress()) shared->ClearCancelled();
    const POIProgressSpec spec{&progress};
    search->More(&spec);
    return 0;
}

int32_t PoiWizResultsListClicked(QorWidget* source, QorWidget*) {
    if (source == nullptr || source->GetSelectedIndex() < 0) return kNoSelection;
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    // What is kept is the row number, not the place. LoadChosen turns it into a record when the
    // details page loads.
    wiz->PoiResultIndex = source->GetSelectedIndex();
    wiz->TakeFork(Wide(u"Details"), true);
    return 0;
}

// ---- by name ----

int32_t PoiWizNameSearch(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"NameSearch"), true);
    return 0;
}

int32_t PoiWizOnLoadNameSearch(QorWidget*, QorWidget*) {
    PoiWizWatchSearch();
    return 0;
}

int32_t PoiWizSearchNameChanged(QorWidget*, QorWidget* dialog) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    // The old search must have ended before the name changes and a new one starts. As each change
    // of the text comes through here, the interface waits for the old thread every time.
    StopSearch(PoiLists_Session(), true);
    QorWidget* entry = Child(dialog, u"NameEntry");
    wiz->PoiSearchName = entry != nullptr ? entry->Text() : CWideString();
    PoiWizStartSearch();
    return 0;
}

int32_t PoiWizSearchNameBack(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    if (wiz == nullptr) return 0;
    // Leaving the name page also drops the name filter: the search is run again with an empty name
    // before going back, so the results page is not left with the filtered list.
    StopSearch(PoiLists_Session(), true);
    wiz->PoiSearchName = CWideString();
    PoiWizStartSearch();
    wiz->Back(1);
    return 0;
}

// ---- on the map ----

int32_t PoiWizMapAllClicked(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"MapAll"), true);
    return 0;
}

int32_t PoiWizOnLoadMapAll(QorWidget*, QorWidget*) {
    const int32_t map = HubMap();
    if (map >= 0) Map_SetNumberedPoints(map, &g_resultPoints);
    if (CEventBus* bus = GetEventBus()) {
        // Removed before it is added, so loading the page twice still leaves one callback.
        bus->RemoveCallback(&OnResultsReset);
        const uint32_t id = kEventResultsReset;
        bus->AddCallback(&OnResultsReset, &id, 1);
    }
    return 0;
}

int32_t PoiWizOnShowMapAll(QorWidget*, QorWidget* dialog) {
    if (QorWidget* header = Child(dialog, u"HeaderBar")) header->SetText(PoiWizBuildHeaderText());
    RefitMap();
    return 0;
}

int32_t PoiWizOnUnloadMapAll(QorWidget*, QorWidget*) {
    // The callback goes first, so a result reset arriving during the unload cannot refit a map
    // that is losing its points.
    if (CEventBus* bus = GetEventBus()) bus->RemoveCallback(&OnResultsReset);
    const int32_t map = HubMap();
    // The drawer lets go of the list before the page does.
    if (map >= 0) Map_SetNumberedPoints(map, nullptr);
    return 0;
}

int32_t PoiWizMapAllBack(QorWidget*, QorWidget*) {
    // Closes the results dialog if it is found, then takes the wizard back two steps instead of
    // one, so that Back from the map does not end on the results page.
    if (GuiRoot* root = GetGuiRoot())
        if (QorWidget* results = root->FindDialog(Wide(u"poi_results"))) root->CloseDialog(results, 1, 1);
    if (WizMgr* wiz = WizMgr::Instance()) wiz->Back(2);
    return 0;
}

// ---- the details ----

int32_t PoiWizDetailsClicked(QorWidget*, QorWidget*) {
    if (WizMgr* wiz = WizMgr::Instance()) wiz->TakeFork(Wide(u"Details"), true);
    return 0;
}

int32_t PoiWizOnLoadDetails(QorWidget*, QorWidget* dialog) {
    WizMgr* wiz = WizMgr::Instance();
    PoiSearchSession* session = PoiLists_Session();
    if (wiz == nullptr || session == nullptr || dialog == nullptr) return 0;
    QorWidget* map = Child(dialog, u"Map");
    // Over the air the map widget is hidden, and the zoom and tool tip below are skipped along
    // with it.
    SetVisible(map, !OverTheAir(wiz));
    POIRecord record;
    const bool loaded = LoadChosen(session, wiz, record);
    if (loaded && map != nullptr && !OverTheAir(wiz)) {
        StopRecord stop;
        ResetStopRecord(&stop);
        POIRecord::FillStop(&stop, record);
        const int32_t hubMap = HubMap();
        if (hubMap >= 0) {
            Map_ZoomToStop(hubMap, &stop);
            Map_Zoom(hubMap, kDetailsZoomStep);
            // The name as the map's tool tip at the middle of the map widget, cut on a character.
            char tip[kToolTipChars + 1] = {};
            const char* name = record.Name();
            int32_t n = 0;
            while (n < kToolTipChars && name[n] != 0)
                ++n;
            // Steps back when the cut falls inside a UTF-8 character. If a two-byte character has
            // its bytes C3 A9 at positions kToolTipChars - 1 and kToolTipChars, A9 is a
            // continuation byte, so n drops by one and stops at C3; the copy then ends before the
            // character. A name that ended earlier stands at its terminator and loses nothing.
            while (n > 0 && name[n] != 0 && (uint8_t(name[n]) & 0xC0) == 0x80)
                --n;
            // No terminator is copied: the buffer is one byte longer than the limit and starts out
            // zeroed.
            std::memcpy(tip, name, size_t(n));
            const ShortRect r = map->GetRect();
            // The tip is placed at the widget's centre: with left 10 and right 210, x is 110.
            Map_ShowToolTip(hubMap, 1, (r.left + r.right) / 2, (r.top + r.bottom) / 2, tip, &stop, 0);
        }
    }
    // The page "poimap" shows only the map part, so it leaves the session's selected place as it
    // was.
    if (!dialog->Name().EqualsText(u"poimap")) {
        // What OK makes the stop: the place shown here, not what the list holds at that row by then.
        if (loaded) session->SetSelectedPOI(record);
        else session->ClearSelectedPOI();
        if (QorWidget* details = Child(dialog, u"PoiDetails"))
            details->SetText(loaded ? record.Describe(true, true, true) : CWideString());
        // Calls need the phone entry, which the program does not have.
        SetDisabled(Child(dialog, u"PoiCall"), true);
    }
    if (wiz->Purpose == kPurposeSendLocation)
        if (QorWidget* ok = Child(dialog, u"OK"))
            ok->SetText(GetGuiDataString(Wide(u"text"), Wide(u"sendbuttontext")));
    return 0;
}

int32_t OnLoadPopupPoiCall(QorWidget*, QorWidget* dialog) {
    SetDisabled(Child(dialog, u"PoiCall"), true);
    return 0;
}

int32_t PoiWizCall(QorWidget*, QorWidget*) {
    return 0;
}

int32_t PoiWizDetailsOkClicked(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    PoiSearchSession* session = PoiLists_Session();
    POISearchWrapper* search = Search(session);
    if (wiz == nullptr || session == nullptr) return 0;
    // The stop is built in a local record and copied to the wizard only once a place is certain,
    // so a failure leaves the wizard's stop as it was.
    StopRecord stop;
    ResetStopRecord(&stop);
    // The search may still be widening behind the details: its list is re-sorted as places come in,
    // so the chosen row can hold another place by now (or none for a moment).
    if (const POIRecord* shown = session->SelectedPOI()) {
        session->MakeStop(*shown, &stop);
        StopRecord_Copy(&wiz->Stop, &stop);
        wiz->Next(1);
        return 0;
    }
    if (search == nullptr || wiz->PoiResultIndex < 0) return 0;
    bool found = false;
    // The lock is held while MakeStop reads the record, because the pointer belongs to the live
    // list and not to a copy.
    search->LockResults();
    if (uint32_t(wiz->PoiResultIndex) < search->GetCount()) {
        // The list hands out plain records, and a stop can be made only from a full one. A row
        // that is not a full record counts as not found.
        if (const auto* full =
                dynamic_cast<const POIRecord*>(search->GetResultAt(uint32_t(wiz->PoiResultIndex)))) {
            session->MakeStop(*full, &stop);
            found = true;
        }
    }
    search->UnlockResults();
    // Without a result there is no place to go to: the page stays and the stop is the one it was.
    if (!found) return 0;
    StopRecord_Copy(&wiz->Stop, &stop);
    wiz->Next(1);
    return 0;
}

// ---- quick stops ----

int32_t PoiWizQuickStopClicked(QorWidget*, QorWidget* dialog) {
    QorWidget* list = Child(dialog, u"category_list");
    if (list == nullptr || list->GetSelectedIndex() < 0) return kNoSelection;
    PoiSearchSession* session = PoiLists_Session();
    WizMgr* wiz = WizMgr::Instance();
    ChooseCategory(session, wiz, uint16_t(list->GetSelectedValue()));
    // The mode has to be settled before the fork leads on to the search, since a quick stop does
    // not ask where to search and PoiWizStartSearch reads the mode from the session.
    ChooseDefaultMode(session, wiz);
    if (wiz != nullptr) wiz->TakeFork(Wide(u"DoSearch"), true);
    return 0;
}

int32_t PoiWizQuickStopMoreCategories(QorWidget*, QorWidget*) {
    WizMgr* wiz = WizMgr::Instance();
    // The longer category list still belongs to a quick stop, so the default mode is chosen here
    // as well.
    ChooseDefaultMode(PoiLists_Session(), wiz);
    if (wiz != nullptr) wiz->TakeFork(Wide(u"ShowAllCategories"), true);
    return 0;
}

// ---- the header ----

CWideString PoiWizBuildHeaderText() {
    PoiSearchSession* session = PoiLists_Session();
    POISetManager* manager = session != nullptr ? session->Manager() : nullptr;
    const WizMgr* wiz = WizMgr::Instance();
    // A missing session also makes the manager null, so the first test guards the access to the
    // session in the second.
    if (manager == nullptr || session->category == kAnyCategory)
        return TranslateString(GetGuiDataString(Wide(u"text"), Wide(u"AnyCategory")).GetNarrowText(), 0);
    const POICategoryRef tree = manager->GetCategoryTree(0);
    POICategoryRef category;
    if (!POICategory::FindById(tree, session->category, category, false) || category.IsNull())
        return TranslateString(GetGuiDataString(Wide(u"text"), Wide(u"AnyCategory")).GetNarrowText(), 0);
    CWideString text = category->TranslatedName();
    // The ids differ once a brand was chosen. With session category 10 and wizard category 12 the
    // header reads as the name of 10, " - ", then the name of 12; if 12 is not in the tree, the
    // name of 10 stands alone.
    if (wiz != nullptr && wiz->PoiCategory != session->category) {
        POICategoryRef brand;
        if (POICategory::FindById(tree, wiz->PoiCategory, brand, false) && !brand.IsNull()) {
            text.Append(u" - ");
            text.Append(brand->TranslatedName());
        }
    }
    return text;
}

// The release store pairs with the acquire load in HasLastFix. Passing null goes back to the GPS
// data.
void PoiWiz_SetLastFixTest(bool (*hasLastFix)()) {
    g_lastFixTest.store(hasLastFix, std::memory_order_release);
}

void RegisterPoiScreens() {
    AppPoiSearchSession_Register();
    SetOwnerUIFunctions(UIOwner::kPoiSearch, kPoiSearchFunctions,
                        uint32_t(sizeof kPoiSearchFunctions / sizeof kPoiSearchFunctions[0]));
    // Hands over the two functions that update the message and the end state of a search. They
    // take no arguments and find the page themselves through TopDialog.
    SetPlaceSearchRows(&PoiWizShowSearchMessage, &PoiWizShowSearchDone);
}
